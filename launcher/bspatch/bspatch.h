#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/error.h"

namespace zv::bspatch {

// Rebuilds a file from its old content and a BSDIFF40 patch, both in memory. The result
// has exactly the size the patch header names; any fault in the patch is an error whose
// text says which check failed. Touches no file; safe to call from any thread.
Result<std::vector<uint8_t>> ApplyBsPatchBytes(std::span<const uint8_t> oldData,
                                               std::span<const uint8_t> patch);

// The output size the patch's header declares, once the header passed its checks.
Result<int64_t> BsPatchOutputSize(std::span<const uint8_t> patch);

struct SinkSettings {
  // A sink receives final output in pieces of about this size.
  int64_t piece = int64_t{8} << 20;
};

// Receives the output in order, in pieces, each as soon as it is final; an error stops the
// application and is returned as it is.
using PatchedBytesSink = std::function<Status(std::span<const uint8_t> bytes)>;

// As ApplyBsPatchBytes, but the output goes to `sink` instead of being returned. Its memory
// is reserved untouched and each piece is handed back once the sink took it, so a large
// output never sits in memory whole, and a header's claim costs nothing until bytes arrive.
Status ApplyBsPatchToSink(std::span<const uint8_t> oldData, std::span<const uint8_t> patch,
                          const PatchedBytesSink& sink, const SinkSettings& settings = {});

}  // namespace zv::bspatch
