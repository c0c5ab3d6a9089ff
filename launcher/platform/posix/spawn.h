#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zv::platform {

struct SpawnOptions {
  // "" for this process's own.
  std::string workDir;
  // Variables set on top of this process's environment.
  EnvironmentOverrides env;
  // A process group of its own: the terminal's Ctrl-C for the launcher does not reach it.
  bool newProcessGroup = false;
};

// Starts `program` with `args` (each its own argument, never through a shell; none may hold a
// NUL) and returns its process id, or the error number of a failed start. The launcher's
// descriptors beyond the standard three stay with it; the program starts with no signal
// blocked and SIGPIPE at its default, whatever this process does with them. It is not waited
// for, but reaped when it ends, so it never lingers as a zombie.
std::expected<pid_t, int> spawnProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const SpawnOptions& options);

}  // namespace zv::platform
