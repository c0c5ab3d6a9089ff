#include "deeplink/single_instance.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <list>
#include <thread>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "common/log.h"
#include "common/text.h"
#include "deeplink/first_line.h"
#include "deeplink/parse_link.h"
#include "platform/local_sockets.h"
#include "platform/stack_trace.h"

namespace zv::deeplink {

using asio::ip::tcp;

namespace {

tcp::endpoint loopback(uint16_t port) { return {asio::ip::address_v4::loopback(), port}; }

// Why the port could not be had. A port another program holds is named in Linux's words on
// every system: Windows words it otherwise, and Wine has no text at all.
std::string listenFailure(const asio::error_code& ec) {
  return ec == asio::error::address_in_use ? "Address already in use" : ec.message();
}

// Whether `line` begins with `secret` and a blank. Every byte is compared whatever the first
// difference, so the time taken tells a sender nothing of the secret.
bool carriesSecret(std::string_view line, std::string_view secret) {
  if (line.size() <= secret.size() || line[secret.size()] != ' ') return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(line[i] ^ secret[i]);
  }
  return differ == 0;
}

// Keeps the sender's end open until the listener closes its own, or `most` has passed: the
// owner of a socket closed first can no longer be told, and the listener checks who sent it.
void waitForListenerToClose(asio::io_context& io, tcp::socket& socket,
                            std::chrono::milliseconds most) {
  asio::steady_timer deadline(io, most);
  char byte = 0;
  socket.async_read_some(asio::buffer(&byte, 1),
                         [&](const asio::error_code&, size_t) { deadline.cancel(); });
  deadline.async_wait([&](const asio::error_code& ec) {
    asio::error_code ignored;
    if (!ec) (void)socket.close(ignored);
  });
  io.restart();
  io.run();
}

}  // namespace

bool SendDeeplinkToRunningInstance(const std::string& url, uint16_t port,
                                   const ChannelLimits& limits) {
  asio::io_context io;
  tcp::socket socket(io);
  asio::steady_timer deadline(io, limits.connect);
  asio::error_code connected = asio::error::timed_out;
  socket.async_connect(loopback(port), [&](const asio::error_code& ec) {
    connected = ec;
    deadline.cancel();
  });
  deadline.async_wait([&](const asio::error_code& ec) {
    if (!ec) socket.close();
  });
  io.run();
  if (connected) return false;
  // Where the system proves senders by the listener's secret, it comes first on the line.
  const std::string secret = platform::channelSecret(port);
  asio::error_code written;
  asio::write(socket, asio::buffer((secret.empty() ? "" : secret + " ") + url + "\n"), written);
  if (written) return false;
  asio::error_code ignored;
  (void)socket.shutdown(tcp::socket::shutdown_send, ignored);  // the wait below ends anyway
  waitForListenerToClose(io, socket, limits.read);
  return true;
}

class Listener {
 public:
  Listener(RealmHandler onRealm, const ChannelLimits& limits)
      : onRealm_(std::move(onRealm)), limits_(limits) {}

  ~Listener() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  Status listen(uint16_t port) {
    asio::error_code ec;
    const tcp::endpoint endpoint = loopback(port);
    if (acceptor_.open(endpoint.protocol(), ec)) {
      return failf("listen tcp 127.0.0.1:{}: {}", port, ec.message());
    }
    // Connections this listener closed first linger on the port for a while; a launcher
    // restarted in that time still takes it.
    if (auto rebind = platform::allowQuickRebind(acceptor_.native_handle()); !rebind) {
      return fail(wrap(rebind.error(), "listen tcp 127.0.0.1:{}: {}", port));
    }
    if (acceptor_.bind(endpoint, ec)) {
      return failf("listen tcp 127.0.0.1:{}: {}", port, listenFailure(ec));
    }
    port_ = acceptor_.local_endpoint().port();
    // Stored before the first connection is taken, so no sender reads an older one.
    auto secret = platform::makeChannelSecret(port_);
    if (!secret) return fail(wrap(secret.error(), "listen tcp 127.0.0.1:{}: {}", port));
    secret_ = *secret;
    if (acceptor_.listen(asio::socket_base::max_listen_connections, ec)) {
      return failf("listen tcp 127.0.0.1:{}: {}", port, ec.message());
    }
    acceptNext();
    thread_ = std::thread([this] { acceptUnderGuard(); });
    return {};
  }

  uint16_t port() const { return port_; }

 private:
  struct Connection {
    Connection(tcp::socket s, size_t maxLine)
        : socket(std::move(s)), deadline(socket.get_executor()), reader(maxLine) {}
    tcp::socket socket;
    asio::steady_timer deadline;
    FirstLineReader reader;
    std::array<char, 4096> chunk{};
    std::chrono::steady_clock::time_point lastHeard;
    std::list<std::shared_ptr<Connection>>::iterator place;
    bool closed = false;
  };

  // A failure of the listener's thread ends listening, never the launcher.
  void acceptUnderGuard() {
    try {
      io_.run();
    } catch (const std::exception& e) {
      logf("[IPC] Listener stopped by an unexpected failure: {}\n{}", e.what(),
           platform::currentStackTrace());
    } catch (...) {
      logf("[IPC] Listener stopped by an unexpected failure: {}\n{}", "unknown failure",
           platform::currentStackTrace());
    }
    stopListening();
  }

  void stopListening() {
    asio::error_code ignored;
    (void)acceptor_.close(ignored);
  }

  void acceptNext() {
    acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      if (ec) {
        // No further connections are taken; closing the port makes senders fail at once
        // instead of handing links to a queue nobody reads.
        logf("[IPC] Listener stopped: accepting failed: {}", ec.message());
        stopListening();
        return;
      }
      // With a secret, the line itself proves the sender (see deliver).
      if (auto same =
              secret_.empty() ? platform::requireSameUser(socket.native_handle()) : Status{};
          !same) {
        logf("[IPC] Refused a connection: {}", same.error());
      } else {
        serve(std::make_shared<Connection>(std::move(socket), limits_.maxLine));
      }
      acceptNext();
    });
  }

  // Every connection runs on its own deadline beside the others. Beyond the bound, the one
  // heard from longest ago makes room, so idle connections never keep a link out.
  void serve(const std::shared_ptr<Connection>& conn) {
    conn->lastHeard = std::chrono::steady_clock::now();
    conn->place = open_.insert(open_.end(), conn);
    if (open_.size() > limits_.maxConnections) {
      close(*std::ranges::min_element(open_, {}, [](const auto& c) { return c->lastHeard; }));
    }
    conn->deadline.expires_after(limits_.read);
    conn->deadline.async_wait([this, conn](const asio::error_code& ec) {
      if (!ec) close(conn);
    });
    readMore(conn);
  }

  void readMore(const std::shared_ptr<Connection>& conn) {
    conn->socket.async_read_some(
        asio::buffer(conn->chunk), [this, conn](const asio::error_code& ec, size_t size) {
          if (conn->closed) return;
          conn->lastHeard = std::chrono::steady_clock::now();
          if (!conn->reader.add(std::string_view(conn->chunk.data(), size))) {
            if (!ec) {
              readMore(conn);
              return;
            }
            if (ec == asio::error::eof) conn->reader.finish();
          }
          if (const auto& line = conn->reader.line()) deliver(*line);
          close(conn);
        });
  }

  void close(const std::shared_ptr<Connection>& conn) {
    if (conn->closed) return;
    conn->closed = true;
    conn->deadline.cancel();
    asio::error_code ignored;
    (void)conn->socket.close(ignored);
    open_.erase(conn->place);
  }

  void deliver(std::string_view line) {
    if (!secret_.empty()) {
      if (!carriesSecret(line, secret_)) {
        logf("[IPC] Refused a connection: {}", "it did not carry this user's channel secret");
        return;
      }
      line.remove_prefix(secret_.size() + 1);
    }
    const std::string_view link = trimSpace(line);
    if (link.empty()) return;
    logf("[IPC] Received incoming deeplink URL: {}", link);
    auto realm = ParseDeeplinkURL(link);
    if (realm) onRealm_(*realm);
  }

  RealmHandler onRealm_;
  ChannelLimits limits_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  uint16_t port_ = 0;
  // What every sender's line begins with; empty where the peer's user is checked instead.
  std::string secret_;
  // Open connections in the order they came; touched only on the listener's thread.
  std::list<std::shared_ptr<Connection>> open_;
};

Result<std::shared_ptr<Listener>> StartSingleInstanceIPC(RealmHandler onRealm, uint16_t port,
                                                         const ChannelLimits& limits) {
  auto listener = std::make_shared<Listener>(std::move(onRealm), limits);
  if (auto ok = listener->listen(port); !ok) return fail(ok.error());
  return listener;
}

uint16_t listeningPort(const Listener& listener) { return listener.port(); }

}  // namespace zv::deeplink
