/*
 * Sets up loopback listeners on port 0, so that the system picks a free port, and reads the chosen
 * number back from the socket. The accepting kind needs an event loop on its own thread, while the
 * full one runs none, because it must leave its queue untouched.
 */
#include "support/tcp_ports.h"

#include <atomic>
#include <functional>
#include <thread>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zv::test {

using asio::ip::tcp;

struct AcceptingPort::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Atomic because the loop's thread counts while a test reads.
  std::atomic<int> accepted{0};
  std::thread thread;

  void acceptNext() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket peer) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) ++accepted;
      asio::error_code ignored;
      peer.close(ignored);
      acceptNext();
    });
  }
};

AcceptingPort::AcceptingPort(const std::string& address) : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->acceptNext();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

AcceptingPort::~AcceptingPort() {
  // Stops the loop without waiting for the pending accept; the join must come before `impl_` goes,
  // as the thread still uses it.
  impl_->io.stop();
  impl_->thread.join();
}

uint16_t AcceptingPort::port() const { return impl_->acceptor.local_endpoint().port(); }
int AcceptingPort::accepted() const { return impl_->accepted; }

struct BlackHolePort::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::socket filler{io};
};

BlackHolePort::BlackHolePort() : impl_(std::make_unique<Impl>()) {
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(0);
  // The kernel completes this connect without an accept, and `filler` then holds its place in the
  // queue for the object's lifetime.
  impl_->filler.connect(impl_->acceptor.local_endpoint());
}

BlackHolePort::~BlackHolePort() = default;
uint16_t BlackHolePort::port() const { return impl_->acceptor.local_endpoint().port(); }

uint16_t closedPort() {
  asio::io_context io;
  // Closed on return, so nothing reserves the number afterwards.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace zv::test
