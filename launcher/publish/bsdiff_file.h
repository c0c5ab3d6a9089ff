#pragma once

#include <string>

#include "common/error.h"
#include "publish/bsdiff.h"

namespace zv::publish {

// Writes the BSDIFF40 patch from the file at `oldPath` to the one at `newPath` to
// `patchPath`, like the classic bsdiff tool; `patchPath` appears whole or not at all.
Status CreateBsDiffFile(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, unsigned threads,
                        const BsDiffSettings& settings = {});

}  // namespace zv::publish
