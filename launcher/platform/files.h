#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/error.h"
#include "platform/temp_file.h"

// Every function here refuses a path holding a NUL character before the system sees it.
namespace zv::platform {

// Folder of the running executable, or "" when the system cannot tell.
std::string executableDir();
// The process's working folder, or "" when it cannot be told.
std::string workingDir();

// The whole file; any failure to read it, part-way included, is an error.
Result<std::string> readFile(const std::string& path);

// Reads the file front to back and hands each block of at most `blockSize` bytes to
// `consume`; stops at the first error, the consumer's included.
using BlockFn = std::function<Status(std::string_view block)>;
Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume);

enum class PathState { Missing, Present, Unknown };
// Missing only when the system says so; any other failure to ask is Unknown.
PathState pathState(const std::string& path);

// Creates `dir` and every missing parent with `mode`.
Status makeFolders(const std::string& dir, mode_t mode);

Status removeFile(const std::string& path);

// Lets the owner write an existing file (POSIX: adds the owner's write bit and keeps the
// others; Windows: clears the read-only attribute). Missing files are left alone.
Status makeOwnerWritable(const std::string& path);

}  // namespace zv::platform
