#pragma once

#include <string>
#include <vector>

namespace zv::test {

struct ProgramRun {
  int status = -1;  // the exit code, or -1 when the program did not start or exit normally
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
};

// Runs `program` with `args`, each one argument of its own (no shell on either system), with
// nothing on its standard input, and waits for it. On Windows the C runtime ends a text line
// with CR LF; those come back as LF, so a test states one output for both systems.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace zv::test
