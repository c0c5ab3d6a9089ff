/*
 * Starts programs, finds them on PATH and raises this process's limit on open files. startProcess
 * checks its texts first and then hands over to spawnProgram, which does the actual start.
 * findOnPath judges each candidate with isExecutableFile, and nothing here keeps state between
 * calls.
 */
#include "platform/process.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/path_check.h"
#include "platform/posix/spawn.h"

namespace zv::platform {

void raiseOpenFileLimit() {
  rlimit limit{};
  // Raising the soft limit as far as the hard one needs no privilege; a failure leaves the old
  // limit in force.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // A folder that may be searched passes X_OK too, hence the regular-file test; stat follows
  // links, so a link to a program counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Result<std::string> executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return failf("{}", ec.message());
  return exe.string();
}

Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, const EnvironmentOverrides& env) {
  for (const auto* text : {&program, &workDir}) {
    if (auto ok = checkPath(*text); !ok) return ok;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The system takes arguments as C strings, so one holding a NUL would reach the program cut
  // short.
  for (const auto& arg : argv) {
    if (arg.find('\0') != std::string::npos) return failf("refused an argument with a NUL");
  }
  const auto started = spawnProgram(program, args, {workDir, env, /*newProcessGroup=*/true});
  // Left without a kind: here no elevated start could follow a refused one.
  if (!started) return failf("{}: {}", program, std::strerror(started.error()));
  return {};
}

Status startElevated(const std::string& program, const std::string& /*parameters*/,
                     const std::string& /*workDir*/) {
  return failf("{}: starting a program with elevation is available only on Windows", program);
}

std::string findOnPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty entry means the current folder: "/a::/b" tries "/a", then ".", then "/b".
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace zv::platform
