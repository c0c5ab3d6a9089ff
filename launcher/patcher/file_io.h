#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/error.h"

// The few file operations the patcher needs beyond platform/files.h.
namespace zv::patcher {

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

}  // namespace zv::patcher
