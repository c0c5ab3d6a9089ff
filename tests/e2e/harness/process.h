#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "common/error.h"

namespace zv::e2e {

struct Spawn {
  std::vector<std::string> argv;                         // argv[0] is looked up in PATH
  std::vector<std::pair<std::string, std::string>> env;  // added to this process's environment
  int fd3 = -1;                                          // passed to the child as its descriptor 3
};

// A child process in a process group of its own: stopping it ends everything it started too.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Process& operator=(Process&& other) noexcept;
  ~Process() { stop(); }

  static Result<Process> start(const Spawn& spawn);
  // SIGTERM to the group, then SIGKILL if it has not ended within a few seconds.
  void stop();
  bool running() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

}  // namespace zv::e2e
