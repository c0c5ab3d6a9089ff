#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"

// Starting programs, and what the running program knows of itself.
namespace zv::platform {

// Lets this process hold as many open files and sockets as the system allows it: the latency
// probe keeps one socket per realm open at once, and the usual soft limit is far below that.
void raiseOpenFileLimit();

// Full path of the running executable.
Result<std::string> executablePath();

// Variables set for a started program on top of this process's own environment.
using EnvironmentOverrides = std::vector<std::pair<std::string, std::string>>;

// Starts `program` with `args` (each one argument of its own; never through a shell) in
// `workDir`, and returns once it runs; it is not waited for. On Windows the command line is
// built with the quoting that the C runtime's argument parsing undoes exactly.
Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, const EnvironmentOverrides& env = {});

// Starts `program` asking the user for elevation ("runas"); `parameters` is the command line
// after the program's name. Windows only: elsewhere an error.
Status startElevated(const std::string& program, const std::string& parameters,
                     const std::string& workDir);

// One argument quoted so that the C runtime (and CommandLineToArgvW) reads it back unchanged.
std::string quoteWindowsArgument(std::string_view arg);
// The arguments quoted and joined by single blanks.
std::string windowsCommandLine(const std::vector<std::string>& args);

#ifndef _WIN32
// The folders of PATH searched for `name`; "" when no executable file of that name is found.
// A name with a slash is taken as it is (when it is executable).
std::string findOnPath(const std::string& name);
#endif

}  // namespace zv::platform
