#include "support/run_command.h"

#include <cstdio>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace zv::test {

namespace {

#ifdef _WIN32
// cmd.exe quotes with double quotes, has NUL for /dev/null, and drops the outermost pair of
// quotes of a line that starts with one.
std::string forCmd(const std::string& line) {
  std::string converted;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 9, "/dev/null") == 0) {
      converted += "NUL";
      i += 8;
    } else {
      converted += line[i] == '\'' ? '"' : line[i];
    }
  }
  return '"' + converted + '"';
}
#endif

}  // namespace

CommandRun runCommand(const std::string& line) {
  CommandRun run;
#ifdef _WIN32
  std::FILE* pipe = ::_popen(forCmd(line).c_str(), "rb");
#else
  std::FILE* pipe = ::popen(line.c_str(), "r");
#endif
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
#ifdef _WIN32
  run.status = ::_pclose(pipe);
#else
  const int raw = ::pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  return run;
}

}  // namespace zv::test
