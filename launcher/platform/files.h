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

using RenameFn = std::function<Status(const std::string& from, const std::string& to)>;
Status renameFile(const std::string& from, const std::string& to);

// Replaces `path` with `data` so that a crash at any moment leaves either the old file or the
// new one, never a mix: a temporary file beside it is written, flushed to disk and renamed
// over it, then the folder is synced. `rename` is replaceable for tests.
Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename = renameFile);

}  // namespace zv::platform
