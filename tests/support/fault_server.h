#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

// An HTTP server on 127.0.0.1 with an ephemeral port, serving fixed bodies and faults.
namespace zv::test {

using std::chrono::milliseconds;

struct Fault {
  enum class Kind {
    Status,         // `status` with a short text body
    Stall,          // `status` (with `location` when set), `head` bytes of `body`, then nothing
                    // until the server stops
    Trickle,        // `body` in pieces of `piece` bytes, one every `every`
    CutWithLength,  // Content-Length of the whole body, connection closed after `head` bytes
    CutChunked,     // chunked, closed after `head` bytes without the last chunk
    Redirect,       // 302 to `location`
    Silent,         // no answer at all until the server stops
  };
  Kind kind = Kind::Status;
  int status = 200;
  std::string body{};
  size_t head = 0;
  size_t piece = 1;
  milliseconds every{0};
  std::string location{};
};

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // "http://127.0.0.1:PORT"
  const std::string& base() const { return base_; }
  std::string url(const std::string& path) const { return base_ + path; }

  // 200 with `body` for GET `path` (exact, already decoded by the server).
  void serve(const std::string& path, std::string body);
  void fault(const std::string& path, Fault fault);
  // A chain of `hops` redirects from `path` that ends at `target`.
  void redirectChain(const std::string& path, int hops, const std::string& target);
  void remove(const std::string& path);

  // Requests seen for `path`.
  int hits(const std::string& path) const;
  // Value of header `name` in the last request for `path` ("" when absent).
  std::string lastHeader(const std::string& path, const std::string& name) const;
  // Client ports of every request so far, in order: equal ports mean a reused connection.
  std::vector<int> clientPorts() const;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);
  // Sleeps up to `d`; returns false once the server is stopping.
  bool pause(milliseconds d);

  httplib::Server server_;
  std::thread thread_;
  std::string base_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::string, Fault> routes_;
  std::map<std::string, int> hits_;
  std::map<std::string, httplib::Headers> headers_;
  std::vector<int> ports_;
};

}  // namespace zv::test
