#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Loopback TCP ports in the states a connection probe meets, on ephemeral ports.
namespace zv::test {

// Accepts every connection and closes it at once.
class AcceptingPort {
 public:
  // `address`: "127.0.0.1" or "::1".
  explicit AcceptingPort(const std::string& address = "127.0.0.1");
  ~AcceptingPort();
  AcceptingPort(const AcceptingPort&) = delete;
  AcceptingPort& operator=(const AcceptingPort&) = delete;
  uint16_t port() const;
  // Connections accepted so far.
  int accepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A listener whose queue of backlog 0 is already full: the kernel drops further SYNs, so a
// connect neither succeeds nor fails until its own time limit.
class BlackHolePort {
 public:
  BlackHolePort();
  ~BlackHolePort();
  BlackHolePort(const BlackHolePort&) = delete;
  BlackHolePort& operator=(const BlackHolePort&) = delete;
  uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port that nothing listens on (bound once, then released).
uint16_t closedPort();

}  // namespace zv::test
