#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

// A TCP server on 127.0.0.1 that answers each connection with fixed bytes and closes it,
// for answers no HTTP library will send (a body that ends early without any length).
namespace zv::test {

class RawServer {
 public:
  // `answer` gets the request head and returns the bytes to send.
  explicit RawServer(std::function<std::string(const std::string& request)> answer);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url(const std::string& path) const { return base_ + path; }

 private:
  struct Impl;
  void acceptNext();

  std::function<std::string(const std::string&)> answer_;
  std::unique_ptr<Impl> impl_;
  std::string base_;
  std::thread thread_;
};

}  // namespace zv::test
