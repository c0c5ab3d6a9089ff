/*
 * Builds BSDIFF40 patches from the inside out: integers, control tuples, bzip2 blocks, then the
 * header and blocks joined. makePatch compresses raw content and hands it to assemble, which
 * callers also use directly to insert damaged blocks.
 */
#include "bspatch/patch_builder.h"

#include <bzlib.h>

#include <stdexcept>

namespace zv::testing {

// Writes the lowest byte first and the sign into the top bit of the last. A magnitude of 5 becomes
// 05, six zero bytes, then 80.
Bytes encodeNegative(uint64_t magnitude) {
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(magnitude >> (8 * i));
  out[7] = static_cast<uint8_t>((out[7] & 0x7f) | 0x80);
  return out;
}

Bytes encodeInt(int64_t value) {
  if (value < 0) return encodeNegative(static_cast<uint64_t>(-value));
  Bytes out(8);
  for (int i = 0; i < 8; ++i)
    out[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
  return out;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes bzip(std::span<const uint8_t> raw) {
  // libbz2 promises that its output fits in the input size plus 1% plus 600 bytes.
  Bytes out(raw.size() + raw.size() / 100 + 600);
  char none = 0;  // libbz2 refuses a null source, even for no bytes
  char* source = raw.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(raw.data()));
  // Holds the buffer's capacity going in and the number of bytes used coming out.
  auto length = static_cast<unsigned>(out.size());
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, source,
                                    static_cast<unsigned>(raw.size()), 9, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed");
  out.resize(length);
  return out;
}

Bytes controlOf(std::initializer_list<Tuple> tuples) {
  Bytes out;
  for (const auto& t : tuples) out = concat({out, encodeInt(t.x), encodeInt(t.y), encodeInt(t.z)});
  return out;
}

// Block lengths come from the blocks, but newSize is written as given, even if the tuples produce
// another amount.
Bytes assemble(const Bytes& control, const Bytes& diff, const Bytes& extra, int64_t newSize) {
  return concat({bytesOf("BSDIFF40"), encodeInt(static_cast<int64_t>(control.size())),
                 encodeInt(static_cast<int64_t>(diff.size())), encodeInt(newSize), control, diff,
                 extra});
}

Bytes makePatch(const Bytes& rawControl, const Bytes& rawDiff, const Bytes& rawExtra,
                int64_t newSize) {
  return assemble(bzip(rawControl), bzip(rawDiff), bzip(rawExtra), newSize);
}

Bytes binaryLike(size_t size, uint64_t seed) {
  Bytes out(size);
  uint64_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    // The state changes once in 64 bytes, so four 16-byte records in a row share the same first 4
    // bytes.
    if (i % 64 == 0) state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Mostly a repeating record layout, with a changing field now and then.
    out[i] = (i % 16 < 4) ? static_cast<uint8_t>(state >> (8 * (i % 4) + 24))
                          : static_cast<uint8_t>(i % 16 * 7);
  }
  return out;
}

}  // namespace zv::testing
