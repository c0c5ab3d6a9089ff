#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"

namespace zv {

// Rebuilds a file from its old content and a BSDIFF40 patch, both in memory. The result
// has exactly the size the patch header names; any fault in the patch is an error whose
// text says which check failed. Touches no file; safe to call from any thread.
Result<std::vector<uint8_t>> ApplyBsPatchBytes(std::span<const uint8_t> oldData,
                                               std::span<const uint8_t> patch);

}  // namespace zv
