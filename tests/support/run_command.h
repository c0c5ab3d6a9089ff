#pragma once

#include <string>

namespace zv::test {

struct CommandRun {
  int status = -1;  // the exit code, or -1 when the command did not exit normally
  std::string out;  // standard output, byte for byte
};

// Runs a command line written for a POSIX shell: words in single quotes, redirections as
// `2>'file'` or `2>/dev/null`. On Windows the same line goes through cmd.exe, so tests name
// their commands once for both systems.
CommandRun runCommand(const std::string& line);

}  // namespace zv::test
