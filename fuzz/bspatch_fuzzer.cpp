// Input: a 2-byte little-endian length n, then n bytes of old content (fewer if the input
// ends), then the patch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bspatch/apply.h"
#include "bspatch/bspatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t oldLen = std::min<size_t>(data[0] | data[1] << 8, size - 2);
  const std::span<const uint8_t> old(data + 2, oldLen);
  const std::span<const uint8_t> patch(data + 2 + oldLen, size - 2 - oldLen);
  // Outputs up to a few MiB take both the single-thread and the two-thread path; larger
  // ones would only measure the fuzzer's memory limit.
  if (patch.size() >= zv::bspatch::kHeaderSize &&
      zv::bspatch::decodeInt(patch.data() + 24) > (int64_t{4} << 20)) {
    return 0;
  }
  auto result = zv::bspatch::ApplyBsPatchBytes(old, patch);
  if (result && static_cast<int64_t>(result->size()) != zv::bspatch::decodeInt(patch.data() + 24)) {
    std::abort();  // the output must have exactly the size the header names
  }
  return 0;
}
