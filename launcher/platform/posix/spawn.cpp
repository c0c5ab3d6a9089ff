/*
 * Starts a program through posix_spawn with its own arguments, environment, folder and signal
 * state. The texts are built first as strings, and the call takes arrays of pointers into them.
 * File actions and attributes are filled in, used for one start and destroyed whether it worked or
 * not. A detached thread per child then collects its exit status.
 */
#include "platform/posix/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

extern char** environ;

namespace zv::platform {
namespace {

// This process's environment with `overrides` replacing or adding their variables.
std::vector<std::string> environmentWith(const EnvironmentOverrides& overrides) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    // An entry without '=' is compared whole, since find then gives npos.
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : overrides) replaced = replaced || key == name;
    if (!replaced) out.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) out.push_back(key + "=" + value);
  return out;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged; the null at the end
// is how the system finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::expected<pid_t, int> spawnProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const SpawnOptions& options) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto envTexts = environmentWith(options.env);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(envTexts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.workDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
  }
  // The launcher's own descriptors (its listening socket among them) stay with the launcher.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The caller's thread may block signals and the launcher may ignore SIGPIPE; the program
  // starts clean.
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // The group id in fresh attributes is 0, which makes the child the leader of a new group
  // numbered by its own id.
  if (options.newProcessGroup) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argvPointers.data(),
                                envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (err != 0) return std::unexpected(err);
  // The thread has its own copy of the id and blocks until the child ends; only an interrupted
  // wait is repeated.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return pid;
}

}  // namespace zv::platform
