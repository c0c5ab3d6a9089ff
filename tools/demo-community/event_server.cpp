/*
 * Runs each HTTP connection as two coroutines that share one Connection: serveConnection reads
 * requests and sends answers, and watch closes the socket once the current step's deadline passes.
 * Every step sets its deadline before it waits, and sees a timeout as an ordinary socket error. A
 * request's head is read, its body is dropped, the service makes an Answer, and the head goes out
 * with the text body or ahead of a file sent in chunks. The connection stays open only if the
 * answer went out whole and the request could be read to its end. The shared state has no locks,
 * so a connection's coroutines must not run on several threads at once.
 */
#include "event_server.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <variant>

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "common/text.h"
#include "http_request.h"

namespace zv::demo {
namespace {

using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Tested before each read of up to 4096 bytes, so the buffer can pass this limit by at most one
// read.
constexpr size_t kMaxHead = 64 << 10;
constexpr uint64_t kMaxRequestBody = 1 << 20;
constexpr uint64_t kChunk = 64 << 10;

// A status missing from this table is still sent, with "Unknown" as its reason.
std::string_view reasonFor(int status) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {200, "OK"},
      {204, "No Content"},
      {302, "Found"},
      {400, "Bad Request"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
      {505, "HTTP Version Not Supported"},
  };
  for (const auto& [code, reason] : kReasons) {
    if (code == status) return reason;
  }
  return "Unknown";
}

Answer plainAnswer(int status) {
  Answer answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "text/plain"}};
  answer.body = fmt::format("{}\n", reasonFor(status));
  return answer;
}

// One connection, and the deadline of the step it is at: a watchdog closes the socket when
// that passes, which ends whatever the connection waits for.
struct Connection {
  explicit Connection(tcp::socket s)
      : socket(std::move(s)), watchdog(socket.get_executor()), pace(socket.get_executor()) {}

  // Setting the timer wakes the watchdog, which then waits for the new time.
  void setDeadline(Clock::time_point when) {
    // The watchdog wakes both on expiry and when the timer is moved. It tells them apart by this
    // field, so the field and the timer must change together.
    deadline = when;
    watchdog.expires_at(when);
  }
  void close() {
    asio::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    // Cancelling both timers wakes the coroutines waiting on them, which then find the socket
    // closed and finish.
    watchdog.cancel();
    pace.cancel();
  }

  tcp::socket socket;
  asio::steady_timer watchdog;
  asio::steady_timer pace;  // holds back a throttled body
  Clock::time_point deadline = Clock::time_point::max();
  // Clients may send several requests at once, so bytes beyond the current one must survive until
  // the next readHead.
  std::string received;  // read and not yet used: the start of the next request
};

// The pointer is taken by value: this coroutine shares ownership, so the connection outlives
// whichever of the two ends first.
awaitable<void> watch(std::shared_ptr<Connection> c) {
  while (c->socket.is_open()) {
    asio::error_code ec;
    co_await c->watchdog.async_wait(redirect_error(use_awaitable, ec));
    // A wake caused by a moved deadline fails the time test and goes round to wait again.
    if (c->socket.is_open() && Clock::now() >= c->deadline) c->close();
  }
}

using Head = std::variant<RequestHead, HeadError>;

// The next request's head; none when the connection ends first, stays idle too long, or does
// not deliver the head within the request deadline from its first byte.
awaitable<std::optional<Head>> readHead(Connection& c, const Service& service) {
  // Bytes left over from the last read mean the next request has already begun, so it gets the
  // request deadline and not the idle one.
  bool begun = !c.received.empty();
  c.setDeadline(Clock::now() + (begun ? service.requestDeadline : service.idleTimeout));
  std::array<char, 4096> chunk{};
  for (;;) {
    // The buffer is searched before reading, as a whole head may be waiting there already and the
    // client may send nothing more.
    if (const auto length = headLength(c.received)) {
      Head head = parseHead(std::string_view(c.received).substr(0, *length));
      c.received.erase(0, *length);
      co_return head;
    }
    if (c.received.size() > kMaxHead) co_return HeadError{431};
    asio::error_code ec;
    const size_t got =
        co_await c.socket.async_read_some(asio::buffer(chunk), redirect_error(use_awaitable, ec));
    // The client leaving and the watchdog closing the socket both end up here.
    if (ec) co_return std::nullopt;
    if (!begun) {
      begun = true;
      // The deadline is set once, at the first byte. Later bytes do not extend it, so a slow
      // trickle still runs out of time.
      c.setDeadline(Clock::now() + service.requestDeadline);
    }
    c.received.append(chunk.data(), got);
  }
}

// Reads a request's body and drops it, within the request's deadline; whether it came whole.
awaitable<bool> skipBody(Connection& c, uint64_t length) {
  // With a body of 100 bytes and 130 buffered, 100 are dropped and the other 30 stay as the start
  // of the next request.
  const auto buffered = static_cast<size_t>(std::min<uint64_t>(length, c.received.size()));
  c.received.erase(0, buffered);
  length -= buffered;
  std::array<char, 4096> chunk{};
  while (length > 0) {
    asio::error_code ec;
    // Each read is capped at what remains of the body, so it never swallows the start of the next
    // request. The deadline set by readHead still applies.
    const size_t got = co_await c.socket.async_read_some(
        asio::buffer(chunk.data(), static_cast<size_t>(std::min<uint64_t>(length, chunk.size()))),
        redirect_error(use_awaitable, ec));
    if (ec) co_return false;
    length -= got;
  }
  co_return true;
}

awaitable<bool> send(Connection& c, const Service& service, asio::const_buffer bytes) {
  // The whole buffer must go out within this time, which for a file means each chunk separately.
  c.setDeadline(Clock::now() + service.writeTimeout);
  asio::error_code ec;
  co_await asio::async_write(c.socket, bytes, redirect_error(use_awaitable, ec));
  co_return !ec;
}

// Sends nothing until the stall is over or the client leaves.
awaitable<void> stall(Connection& c, std::chrono::milliseconds length) {
  // The watchdog ends a full stall by closing the socket, which makes the wait below fail.
  c.setDeadline(Clock::now() + length);
  asio::error_code ec;
  co_await c.socket.async_wait(tcp::socket::wait_read, redirect_error(use_awaitable, ec));
}

// Sends a file's body as its delivery says; whether all of it went out.
awaitable<bool> sendFile(Connection& c, const Service& service, const FileBody& file) {
  const Delivery& delivery = file.delivery;
  const uint64_t rate = delivery.bytesPerSecond;
  std::ifstream in(file.path, std::ios::binary);
  std::vector<char> buffer;
  uint64_t offset = 0;
  while (offset < file.size) {
    // The cut is tested first, so it wins when both points are the same.
    if (delivery.cutAt && offset >= *delivery.cutAt) co_return false;
    if (delivery.stallAt && offset >= *delivery.stallAt) {
      co_await stall(c, delivery.stallFor);
      co_return false;
    }
    // A throttled chunk is about a twentieth of a second's worth, between 1024 bytes and 64 KiB: a
    // rate of 100000 gives 5000 bytes, while 10000 would give 500 and is raised to 1024.
    uint64_t chunk = rate == 0 ? kChunk : std::clamp<uint64_t>(rate / 20, 1024, kChunk);
    chunk = std::min(chunk, file.size - offset);
    // Chunks are shortened to stop exactly at a cut or stall. With no rate and a cut at 70000, the
    // sends are 65536 and 4464 bytes. The checks above ensure the offset is still below both
    // points, so the subtraction cannot wrap.
    for (const auto& end : {delivery.cutAt, delivery.stallAt}) {
      if (end) chunk = std::min(chunk, *end - offset);
    }
    buffer.resize(static_cast<size_t>(chunk));
    // If the file is now shorter than its stated size, the promised Content-Length cannot be met,
    // and false makes the caller close the connection.
    if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) co_return false;
    if (!co_await send(c, service, asio::buffer(buffer))) co_return false;
    offset += chunk;
    if (rate != 0) {
      // The due time comes from the total sent since the start, so delays do not add up: at 10000
      // bytes per second, offset 5120 is due 0.512 s after the start. If that has passed, the wait
      // ends at once and the body catches up.
      const auto due =
          file.started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             static_cast<double>(offset) / static_cast<double>(rate)));
      // Holding back is the server's doing, not a client that stopped reading.
      c.setDeadline(due + service.writeTimeout);
      c.pace.expires_at(due);
      asio::error_code ec;
      co_await c.pace.async_wait(redirect_error(use_awaitable, ec));
      // The timer's error is not looked at; a closed socket is what shows that the connection
      // ended during the wait.
      if (!c.socket.is_open()) co_return false;
    }
  }
  co_return true;
}

std::string statusAndHeaders(const Answer& answer, bool keepAlive) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\n", answer.status, reasonFor(answer.status));
  for (const auto& [name, value] : answer.headers) head += fmt::format("{}: {}\r\n", name, value);
  // A 204 answer must not carry a Content-Length. For the others it is the full body size, even
  // when a HEAD request gets no body.
  if (answer.status != 204) head += fmt::format("Content-Length: {}\r\n", answer.contentLength());
  head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return head;
}

Answer answerFor(const Service& service, const Request& request) {
  // The request has been read in full by now, so after a 500 the connection can go on to the next
  // one.
  try {
    return service.answer(request);
  } catch (const std::exception&) {
    return plainAnswer(500);
  }
}

awaitable<void> serveConnection(std::shared_ptr<Connection> c,
                                std::shared_ptr<const Service> service) {
  Request request;
  asio::error_code ec;
  const tcp::endpoint remote = c->socket.remote_endpoint(ec);
  if (!ec) request.remoteAddress = remote.address().to_string();
  for (bool open = true; open;) {
    const std::optional<Head> head = co_await readHead(*c, *service);
    if (!head) break;
    Answer answer;
    // Stays false for a refused head or body: its unread bytes would otherwise be taken for the
    // next request.
    bool keepAlive = false;
    if (const auto* refused = std::get_if<HeadError>(&*head)) {
      request.method = request.target = request.path = "-";
      answer = plainAnswer(refused->status);
    } else {
      const auto& parsed = std::get<RequestHead>(*head);
      // Only the head part is replaced, so the remote address found once above stays for every
      // request.
      static_cast<RequestHead&>(request) = parsed;
      if (parsed.chunkedBody) {
        answer = plainAnswer(501);
      } else if (parsed.bodyLength > kMaxRequestBody) {
        answer = plainAnswer(413);
      } else if (!co_await skipBody(*c, parsed.bodyLength)) {
        break;
      } else {
        answer = answerFor(*service, request);
        keepAlive = parsed.keepAlive;
      }
    }
    // The shared headers go in front, so Answer::header finds them before any of the same name set
    // by the service.
    answer.headers.insert(answer.headers.begin(), service->headersOnEveryAnswer.begin(),
                          service->headersOnEveryAnswer.end());
    const bool withBody = request.method != "HEAD";
    std::string out = statusAndHeaders(answer, keepAlive);
    // A short body travels in the same write as the headers; a file follows separately.
    if (withBody && !answer.file) out += answer.body;
    bool whole = co_await send(*c, *service, asio::buffer(out));
    if (whole && withBody && answer.file) whole = co_await sendFile(*c, *service, *answer.file);
    if (service->log) service->log(request, answer);
    open = whole && keepAlive;
  }
  // Also releases the watchdog, which would otherwise hold the connection until its deadline.
  c->close();
}

awaitable<void> acceptConnections(tcp::acceptor acceptor, std::shared_ptr<const Service> service) {
  const auto executor = acceptor.get_executor();
  asio::steady_timer pause(executor);
  for (;;) {
    asio::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(redirect_error(use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) {
      // Out of descriptors, say: the connections held end in their own time.
      pause.expires_after(std::chrono::milliseconds(100));
      co_await pause.async_wait(redirect_error(use_awaitable, ec));
      continue;
    }
    auto connection = std::make_shared<Connection>(std::move(socket));
    // Must come before watch starts: a timer never set expires at once, and with the deadline
    // still at its maximum the watchdog would loop without rest.
    connection->setDeadline(Clock::now() + service->idleTimeout);
    asio::co_spawn(executor, watch(connection), asio::detached);
    asio::co_spawn(executor, serveConnection(connection, service), asio::detached);
  }
}

}  // namespace

std::string Answer::header(std::string_view name) const {
  // Names match whatever their case. The first match wins, and a missing header gives an empty
  // string.
  for (const auto& [key, value] : headers) {
    if (equalFold(key, name)) return value;
  }
  return {};
}

Result<tcp::acceptor> listenOn(asio::io_context& io, const std::string& host, int port) {
  asio::error_code ec;
  tcp::resolver resolver(io);
  const auto found = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) return failf("cannot resolve {}: {}", host, ec.message());
  // Only the first address found is used, so a host name with several listens on just one.
  const tcp::endpoint endpoint = *found.begin();
  tcp::acceptor acceptor(io);
  // Each call returns its error, so the chain stops at the first failure with ec describing it.
  // Address reuse has to be set before bind to take effect.
  if (acceptor.open(endpoint.protocol(), ec) ||
      acceptor.set_option(tcp::acceptor::reuse_address(true), ec) || acceptor.bind(endpoint, ec) ||
      acceptor.listen(asio::socket_base::max_listen_connections, ec)) {
    return failf("cannot listen on {}:{}: {}", host, port, ec.message());
  }
  return acceptor;
}

void serve(tcp::acceptor acceptor, Service service) {
  // Taken before the call below, because arguments are evaluated in no fixed order and one of them
  // moves the acceptor.
  const auto executor = acceptor.get_executor();
  asio::co_spawn(
      executor,
      acceptConnections(std::move(acceptor), std::make_shared<const Service>(std::move(service))),
      asio::detached);
}

}  // namespace zv::demo
