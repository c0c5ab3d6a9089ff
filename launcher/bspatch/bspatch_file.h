#pragma once

#include <string>

#include "bspatch/bspatch.h"
#include "common/error.h"

namespace zv::bspatch {

// Applies the BSDIFF40 patch at `patchPath` to the file at `oldPath` and writes the result
// to `newPath`, like the classic bspatch tool. The result goes to a temporary file beside
// `newPath` that is renamed over it once complete, so a failure leaves `newPath` as it
// was. `newPath` may name `oldPath`.
Status ApplyBsPatchFile(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, const SinkSettings& settings = {});

}  // namespace zv::bspatch
