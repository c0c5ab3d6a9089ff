/*
 * Serves HTTP connections for httplib with one time limit over each request, where a limit on
 * single reads would start again with every byte. The library hands an accepted socket to
 * process_and_close_socket, which waits for a request's first byte, starts its deadline on the
 * stream and lets the library parse and answer through that stream. Reads get only the time left
 * until the deadline, while writes have their own timeout. The loop repeats until keep-alive ends,
 * and the socket is closed there.
 */
#include "deadline_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace zv::demo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether `sock` is ready for `events` within `wait` (none past zero).
bool ready(int sock, short events, milliseconds wait) {
  pollfd p{sock, events, 0};
  // poll takes a negative timeout as "wait for ever", so a deadline already past must become 0,
  // which only checks the socket.
  const int ms = static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0));
  int rc = 0;
  do {
    rc = poll(&p, 1, ms);
  } while (rc < 0 && errno == EINTR);
  // A hang-up or socket error also counts as ready; the recv or send that follows then reports it.
  return rc > 0;
}

// For a family other than IPv4 and IPv6 the text is empty and the port keeps its old value.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A connection whose reads end at the current request's deadline; writes wait a while for
// room, as the library's own stream does.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, milliseconds writeWait) : sock_(sock), writeWait_(writeWait) {}
  // One stream serves the whole connection, so this must be called before each request; the
  // initial deadline is the clock's epoch, long past.
  void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
  bool expired() const { return Clock::now() >= deadline_; }

  bool is_readable() const override {
    // The time left shrinks with each read: 3 s into a 10 s deadline, the next read may wait at
    // most 7 s.
    return ready(sock_, POLLIN, std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now()));
  }
  bool is_writable() const override { return ready(sock_, POLLOUT, writeWait_); }
  ssize_t read(char* ptr, size_t size) override {
    // A missed deadline looks like a failed read to the library, while 0 from recv means the
    // client closed its side.
    if (!is_readable()) return -1;
    ssize_t got = 0;
    do {
      got = recv(sock_, ptr, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent = 0;
    do {
      // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end
      // the process. Fewer bytes than asked may go out, so the count is returned.
      sent = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      addressOf(address, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      addressOf(address, ip, port);
    }
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  milliseconds writeWait_;
  Clock::time_point deadline_;
};

}  // namespace

DeadlineServer::DeadlineServer(milliseconds requestDeadline) : requestDeadline_(requestDeadline) {}

bool DeadlineServer::awaitRequest(socket_t sock) const {
  // Idle time between requests is measured here and does not count against the request deadline.
  const auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
  // In short steps, so a stopping server does not wait for idle connections.
  while (svr_sock_ != INVALID_SOCKET && Clock::now() < until) {
    if (ready(sock, POLLIN, milliseconds(100))) return true;
  }
  return false;
}

bool DeadlineServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, std::chrono::seconds(write_timeout_sec_));
  bool closed = false;
  for (size_t left = keep_alive_max_count_; left > 0 && !closed; --left) {
    if (!awaitRequest(sock)) break;
    stream.startRequest(Clock::now() + requestDeadline_);
    // On the last permitted request the second argument is true, which tells the library to close
    // the connection after the answer.
    if (!process_request(stream, left == 1, closed, [](httplib::Request&) {})) break;
    // A request cut off by its deadline leaves the rest of the stream unreadable.
    if (stream.expired()) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return true;
}

}  // namespace zv::demo
