#pragma once

#include <string>

#include "common/error.h"
#include "patcher/settings.h"

namespace zv::patcher {

// One patch run: fetch the manifest, verify every file, repair each one of the work list by
// delta or by whole download. Every step is reported through `progress`, and every run ends
// with a "ready" or an "error" event. Runs on the caller's thread; knows nothing of windows.
Status RunGamePatcher(const std::string& gameDirectory, const std::string& manifestURL,
                      const std::string& configDomain, const ProgressFn& progress,
                      const RunSettings& settings = {});

}  // namespace zv::patcher
