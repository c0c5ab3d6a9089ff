#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/error.h"

namespace zv::publish {

struct BsDiffSettings {
  // The new content is searched in slices of this size, each on its own. The patch depends
  // on it, so it stays the same from one release to the next.
  int64_t sliceSize = int64_t{4} << 20;
};

// Builds a BSDIFF40 patch that turns `oldData` into `newData`: a suffix array of the old
// content finds long matches, the new content is described as runs of bytes added to old
// bytes plus literal runs, and the three blocks are bzip2-compressed. `threads` workers
// search the new content in fixed-size slices, so the patch is the same on every machine
// whatever the count.
Result<std::string> CreateBsDiffPatch(std::span<const uint8_t> oldData,
                                      std::span<const uint8_t> newData, unsigned threads,
                                      const BsDiffSettings& settings = {});

// The same patch, or nullopt without searching the whole new content when a sample of it
// finds almost nothing in the old one (a recompressed archive, say): such a pair costs the
// slowest search for a delta that is no better than the compressed file.
Result<std::optional<std::string>> CreateBsDiffPatchIfRelated(std::span<const uint8_t> oldData,
                                                              std::span<const uint8_t> newData,
                                                              unsigned threads,
                                                              const BsDiffSettings& settings = {});

}  // namespace zv::publish
