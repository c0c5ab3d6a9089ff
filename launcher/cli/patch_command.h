#pragma once

#include <string>

#include "cli/progress_view.h"

namespace zv::cli {

// One patch run against a domain as typed (see normaliseDomain); 0 when it ends "ready", 1
// when it ends "error", 2 when the server gave no manifest.
int runPatch(const std::string& gameDir, const std::string& typedDomain, ViewMode mode);

// Applies a BSDIFF40 patch file like the classic bspatch; 0 on success, 1 on any fault.
int runBspatch(const std::string& oldPath, const std::string& newPath,
               const std::string& patchPath);

}  // namespace zv::cli
