#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/error.h"

namespace zv::platform {

// Folder of the running executable, or "" when the system cannot tell.
std::string executableDir();
// The process's working folder, or "" when it cannot be told.
std::string workingDir();

Result<std::string> readFile(const std::string& path);

// Reads the file front to back and hands each block of at most `blockSize` bytes to
// `consume`; stops at the first error, the consumer's included.
using BlockFn = std::function<Status(std::string_view block)>;
Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume);

using RenameFn = std::function<Status(const std::string& from, const std::string& to)>;
Status renameFile(const std::string& from, const std::string& to);

// Replaces `path` with `data` so that a crash at any moment leaves either the old file or the
// new one, never a mix: a temporary file beside it is written, flushed to disk and renamed
// over it, then the folder is synced. `rename` is replaceable for tests.
Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename = renameFile);

enum class PathState { Missing, Present, Unknown };
// Missing only when the system says so; any other failure to ask is Unknown.
PathState pathState(const std::string& path);

// Creates `dir` and every missing parent with `mode`.
Status makeFolders(const std::string& dir, mode_t mode);

// Creates or truncates `path` and writes `data`; `mode` applies when it is created.
Status writeWholeFile(const std::string& path, std::string_view data, mode_t mode);

// Copies `from` to `to` through a temporary file beside `to`, so `to` appears whole or not
// at all.
Status copyFileWhole(const std::string& from, const std::string& to, mode_t mode);

Status removeFile(const std::string& path);

}  // namespace zv::platform
