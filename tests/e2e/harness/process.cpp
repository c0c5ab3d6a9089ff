/*
 * Starts child processes in groups of their own and ends them as a group, and finds unused
 * loopback ports for them. A process object owns one pid, with -1 meaning none; moving hands the
 * pid over, so just one destructor stops the child. Stopping also collects the exit status, so no
 * zombie stays behind.
 */
#include "e2e/harness/process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zv::e2e {

// The child held so far is stopped before the new pid is taken over.
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

Result<Process> Process::start(const Spawn& spawn) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Comparing with the "=" included keeps longer names: DISPLAY replaces "DISPLAY=:0" but not
    // "DISPLAY_X=1".
    for (const auto& [key, value] : spawn.env) replaced |= entry.starts_with(key + "=");
    if (!replaced) envText.push_back(entry);
  }
  for (const auto& [key, value] : spawn.env) envText.push_back(key + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into `envText`, so it must be complete by now: growing it could move the
  // strings.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = spawn.argv;
  std::vector<char*> argv;
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spawn.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, spawn.fd3, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // With group 0 the child's pid becomes its group id, which the negative pid in stop() relies on.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  Process p;
  const int rc = posix_spawnp(&p.pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // After a failed spawn the pid is unspecified, and the destructor must not signal it.
    p.pid_ = -1;
    return failf("cannot start {}: {}", spawn.argv[0], std::strerror(rc));
  }
  return p;
}

bool Process::running() const {
  if (pid_ <= 0) return false;
  // Zero means the child still runs. Once it has exited, this call collects its status.
  return waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Process::stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool reaped = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t r = waitpid(pid_, nullptr, WNOHANG);
    // ECHILD means the status was already collected, for instance by running().
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      reaped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Whatever the group started and left behind ends with it.
  kill(-pid_, SIGKILL);
  if (!reaped) waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, and getsockname then tells which port it chose.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace zv::e2e
