#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

// What a launcher that replaces itself asks of the system beyond platform/process.h: how it
// was started, how to start its successor (whose process id it logs) and how to leave at once.
namespace zv::platform {

// This process's command-line arguments, without the program's name.
Result<std::vector<std::string>> ownArguments();

// Starts `program` with `args` (each its own argument, never through a shell) in `workDir`
// and returns its process id; it is not waited for. Descriptors other than the standard
// three stay with this process.
Result<int64_t> startDetachedProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& workDir);

// Ends this process with `status` at once: no exit handlers, no destructors.
[[noreturn]] void endOwnProcess(int status);

}  // namespace zv::platform
