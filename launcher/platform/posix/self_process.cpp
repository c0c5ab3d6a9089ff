#include "platform/self_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files.h"
#include "platform/path_check.h"

extern char** environ;

namespace zv::platform {

Result<std::vector<std::string>> ownArguments() {
  auto cmdline = readFile("/proc/self/cmdline");
  if (!cmdline) return fail(cmdline.error());
  // NUL-terminated arguments, the program's name first.
  std::vector<std::string> args;
  size_t start = 0;
  while (start < cmdline->size()) {
    size_t end = cmdline->find('\0', start);
    if (end == std::string::npos) end = cmdline->size();
    args.emplace_back(cmdline->substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

Result<int64_t> startDetachedProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& workDir) {
  for (const auto* text : {&program, &workDir}) {
    if (auto ok = checkPath(*text); !ok) return fail(ok.error());
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvPointers;
  for (auto& arg : argv) {
    if (arg.find('\0') != std::string::npos) return failf("{}: an argument holds a NUL", program);
    argvPointers.push_back(arg.data());
  }
  argvPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The caller's thread may block signals and the program may ignore SIGPIPE; the successor
  // starts clean.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int err =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) return failf("start {}: {}", program, std::strerror(err));
  // Reaped if this process outlives it, so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<int64_t>(pid);
}

void endOwnProcess(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace zv::platform
