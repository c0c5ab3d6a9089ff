/*
 * Starts the demo server as a child process with its standard error on a pipe, and learns its
 * ports from the line it logs once it is serving. start() reads the pipe itself up to that line,
 * then leaves it to a thread that keeps later lines for log(). On destruction the child is ended
 * first, so the thread meets the end of the pipe and can be joined before the read end is closed.
 */
#include "support/demo_server.h"

#include <mutex>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zv::test {

// Reads the server's standard error line by line until it closes.
struct DemoServer::Reader {
  explicit Reader(int fd) : fd(fd) {}
  ~Reader() {
    if (thread.joinable()) thread.join();
    close(fd);
  }
  // The next whole line; false at the end.
  bool readLine(std::string& line) {
    for (;;) {
      // One read can bring several lines or part of one; the rest stays in `pending` for the next
      // call. At the end of the pipe, text without a newline is not returned and `line` keeps its
      // earlier value.
      if (auto end = pending.find('\n'); end != std::string::npos) {
        line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
      }
      char buf[4096];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      pending.append(buf, static_cast<size_t>(n));
    }
  }
  void keep(const std::string& line) {
    // "2026/12/15 18:40:48 message": the message alone.
    std::lock_guard lock(mu);
    // Date, space, time and space are 10 + 1 + 8 + 1 = 20 characters; a line no longer than that
    // is kept whole.
    lines.push_back(line.size() > 20 ? line.substr(20) : line);
  }

  int fd;
  std::string pending;
  mutable std::mutex mu;
  std::vector<std::string> lines;
  std::thread thread;
};

Result<std::unique_ptr<DemoServer>> DemoServer::start(const DemoServerOptions& options) {
  std::vector<std::string> args = {options.binary, "--root", options.root, "--port",
                                   std::to_string(options.port)};
  for (int i = 0; i < options.realmPorts; ++i) args.insert(args.end(), {"--realm-port", "0"});
  args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return failf("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::unique_ptr<DemoServer> server(new DemoServer());
  const int rc = posix_spawn(&server->pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or the reader would not see the end of the pipe
  // when the child exits.
  close(fds[1]);
  server->reader_ = std::make_unique<Reader>(fds[0]);
  if (rc != 0) {
    server->pid_ = -1;
    return failf("cannot start {}: {}", options.binary, strerror(rc));
  }

  // "zv-demo-community: serving ROOT at http://127.0.0.1:P, realms on ports A, B"
  std::string line;
  std::smatch match;
  static const std::regex kStarted(R"(serving .* at http://[^:]+:(\d+)(, realms on ports (.*))?$)");
  while (server->reader_->readLine(line)) {
    server->reader_->keep(line);
    if (!std::regex_search(line, match, kStarted)) continue;
    server->port_ = std::stoi(match[1]);
    const std::string realms = match[3];
    static const std::regex kNumber(R"(\d+)");
    for (std::sregex_iterator it(realms.begin(), realms.end(), kNumber), end; it != end; ++it) {
      server->realmPorts_.push_back(std::stoi(it->str()));
    }
    server->reader_->thread = std::thread([reader = server->reader_.get()] {
      std::string next;
      while (reader->readLine(next)) reader->keep(next);
    });
    return server;
  }
  return failf("zv-demo-community did not start: {}", line);
}

DemoServer::~DemoServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> DemoServer::log() const {
  std::lock_guard lock(reader_->mu);
  return reader_->lines;
}

}  // namespace zv::test
