/*
 * Answers TCP connections on a thread of its own, through one asio event loop. The constructor
 * binds the listener and queues the first accept before that thread starts, so run() has work from
 * the beginning. Each accept handler serves its peer with blocking calls and then queues the next
 * accept.
 */
#include "support/raw_server.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

namespace zv::test {

using asio::ip::tcp;

struct RawServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

RawServer::RawServer(std::function<std::string(const std::string&)> answer)
    : answer_(std::move(answer)), impl_(std::make_unique<Impl>()) {
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(loopback.protocol());
  impl_->acceptor.bind(loopback);
  impl_->acceptor.listen(16);
  base_ = "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
  acceptNext();
  thread_ = std::thread([this] { impl_->io.run(); });
}

RawServer::~RawServer() {
  // Posted so that the acceptor is closed on the thread that runs its handlers.
  asio::post(impl_->io, [this] { impl_->acceptor.close(); });
  thread_.join();
}

// One connection at a time: its request head is read, the answer sent, the connection closed.
void RawServer::acceptNext() {
  impl_->acceptor.async_accept([this](const asio::error_code& ec, tcp::socket peer) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      asio::error_code ignored;
      std::string request;
      // This may read past the blank line, so `answer_` can also get the start of a body.
      asio::read_until(peer, asio::dynamic_buffer(request), "\r\n\r\n", ignored);
      asio::write(peer, asio::buffer(answer_(request)), ignored);
      peer.shutdown(tcp::socket::shutdown_both, ignored);
      peer.close(ignored);
    }
    acceptNext();
  });
}

}  // namespace zv::test
