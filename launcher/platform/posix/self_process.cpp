/*
 * Reads this process's arguments back, starts a further program through spawnProgram, and ends the
 * process.
 */
#include "platform/self_process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/path_check.h"
#include "platform/posix/spawn.h"
#include "platform/posix/system_error.h"

namespace zv::platform {

Result<std::vector<std::string>> ownArguments() {
  auto cmdline = ZV_TRY(readFile("/proc/self/cmdline"));
  // NUL-terminated arguments, the program's name first.
  std::vector<std::string> args;
  size_t start = 0;
  // Empty arguments survive: "prog", NUL, NUL, "x", NUL gives "prog", "" and "x". A last one
  // without its NUL runs to the end.
  while (start < cmdline.size()) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    args.emplace_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

Result<int64_t> startDetachedProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& workDir) {
  for (const auto* text : {&program, &workDir}) {
    ZV_TRY(checkPath(*text));
  }
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) return failf("{}: an argument holds a NUL", program);
  }
  // The child stays in this process's group, so the terminal's Ctrl-C reaches both.
  const auto started = spawnProgram(program, args, {workDir, {}, /*newProcessGroup=*/false});
  if (!started) return fail(posix::systemError("start", program, started.error()));
  return static_cast<int64_t>(*started);
}

void endOwnProcess(int status) {
  // _Exit runs no exit handlers or static destructors and need not flush stdio, so the buffers are
  // written out first.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace zv::platform
