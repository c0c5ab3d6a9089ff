/*
 * Answers GET requests from a table of paths that a test can change while the server runs.
 * handle() records each request, copies the fault set for its path and plays it out on the
 * server's threads, while the test fills the table and reads the records from its own. One mutex
 * guards the table, the records and the stopping flag, and faults that wait do so in pause(),
 * which the destructor can wake.
 */
#include "support/fault_server.h"

#include <algorithm>

namespace zv::test {

FaultServer::FaultServer() {
  server_.Get(".*",
              [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  const int port = server_.bind_to_any_port("127.0.0.1");
  base_ = "http://127.0.0.1:" + std::to_string(port);
  // The port is bound before the thread starts, so `base_` is already complete, and the loop below
  // holds the constructor back until the server is running.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FaultServer::~FaultServer() {
  {
    std::lock_guard lock(mutex_);
    // Set before stop() and join(): a handler may be sitting in an hour-long pause, and the join
    // would wait for it.
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_.stop();
  thread_.join();
}

void FaultServer::serve(const std::string& path, std::string body) {
  Fault f;
  f.kind = Fault::Kind::Status;
  f.status = 200;
  f.body = std::move(body);
  fault(path, std::move(f));
}

void FaultServer::fault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(fault);
}

void FaultServer::redirectChain(const std::string& path, int hops, const std::string& target) {
  for (int i = 0; i < hops; ++i) {
    Fault f;
    f.kind = Fault::Kind::Redirect;
    // With path "/a" and 3 hops, /a leads to /a/1, /a/1 to /a/2, and /a/2 to the target. With 0
    // hops nothing is registered.
    f.location = i + 1 == hops ? target : path + "/" + std::to_string(i + 1);
    fault(i == 0 ? path : path + "/" + std::to_string(i), std::move(f));
  }
}

void FaultServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  routes_.erase(path);
}

int FaultServer::hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string FaultServer::lastHeader(const std::string& path, const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = headers_.find(path);
  if (it == headers_.end()) return {};
  auto h = it->second.find(name);
  return h == it->second.end() ? std::string() : h->second;
}

std::vector<int> FaultServer::clientPorts() const {
  std::lock_guard lock(mutex_);
  return ports_;
}

bool FaultServer::pause(milliseconds d) {
  std::unique_lock lock(mutex_);
  // wait_for() returns the flag's value, hence the negation: true means the full time has passed.
  // The mutex is released during the wait, so other requests go on.
  return !stopping_cv_.wait_for(lock, d, [this] { return stopping_; });
}

void FaultServer::handle(const httplib::Request& req, httplib::Response& res) {
  Fault f;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so requests that end in 404 count too.
    ++hits_[req.path];
    headers_[req.path] = req.headers;
    ports_.push_back(req.remote_port);
    auto it = routes_.find(req.path);
    if (it == routes_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // A copy, so the lock is not held while the fault plays out, and a later fault() or remove()
    // does not touch this answer.
    f = it->second;
  }
  // Shared with the providers below, which run after handle() has returned.
  auto body = std::make_shared<std::string>(std::move(f.body));
  switch (f.kind) {
    case Fault::Kind::Status:
      res.status = f.status;
      res.set_content(*body, "application/octet-stream");
      return;
    case Fault::Kind::Silent:
      pause(std::chrono::hours(1));
      res.status = 500;
      return;
    case Fault::Kind::Redirect:
      res.set_redirect(f.location, 302);
      return;
    case Fault::Kind::Stall:
      res.status = f.status;
      if (!f.location.empty()) res.set_header("Location", f.location);
      res.set_content_provider(
          body->size(), "application/octet-stream",
          [this, body, head = f.head](size_t offset, size_t, httplib::DataSink& sink) {
            // `offset` grows by what has been written, so once `head` bytes are out the next call
            // falls through to the pause.
            if (offset < head) {
              return sink.write(body->data() + offset, head - offset);
            }
            pause(std::chrono::hours(1));
            return false;
          });
      return;
    case Fault::Kind::Trickle:
      res.set_content_provider(body->size(), "application/octet-stream",
                               [this, body, piece = f.piece, every = f.every](
                                   size_t offset, size_t, httplib::DataSink& sink) {
                                 // The first piece goes out at once: 10 bytes in pieces of 4 are
                                 // sent as 4, 4 and 2, with two pauses.
                                 if (offset > 0 && !pause(every)) return false;
                                 return sink.write(body->data() + offset,
                                                   std::min(piece, body->size() - offset));
                               });
      return;
    case Fault::Kind::CutWithLength:
      res.set_content_provider(
          body->size(), "application/octet-stream",
          [body, head = f.head](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= head) return false;
            return sink.write(body->data() + offset, head - offset);
          });
      return;
    case Fault::Kind::CutChunked:
      res.set_chunked_content_provider("application/octet-stream",
                                       [body, head = f.head, sent = std::make_shared<bool>(false)](
                                           size_t, httplib::DataSink& sink) {
                                         // The second call ends the answer as a failure, so no
                                         // closing chunk is sent. `head` has to stay within the
                                         // body's length.
                                         if (*sent) return false;
                                         *sent = true;
                                         return sink.write(body->data(), head);
                                       });
      return;
  }
}

}  // namespace zv::test
