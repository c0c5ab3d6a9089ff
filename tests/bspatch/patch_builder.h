#pragma once

// Hand-built BSDIFF40 patches, for the faults bsdiff never makes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::testing {

using Bytes = std::vector<uint8_t>;

struct Tuple {
  int64_t x;
  int64_t y;
  int64_t z;
};

// Sign and magnitude, 8 bytes.
Bytes encodeInt(int64_t value);
// A set sign bit over `magnitude`, including the "negative zero" the format allows.
Bytes encodeNegative(uint64_t magnitude);

Bytes bytesOf(std::string_view text);
Bytes concat(std::initializer_list<Bytes> parts);

// One bzip2 stream holding `raw`.
Bytes bzip(std::span<const uint8_t> raw);
// The decompressed control block for `tuples`.
Bytes controlOf(std::initializer_list<Tuple> tuples);

// Header for the given lengths followed by the three blocks as they are.
Bytes assemble(const Bytes& control, const Bytes& diff, const Bytes& extra, int64_t newSize);
// Header + blocks, each block compressed from its raw content.
Bytes makePatch(const Bytes& rawControl, const Bytes& rawDiff, const Bytes& rawExtra,
                int64_t newSize);

// Deterministic bytes that look like a binary: repeated structures with varying values.
Bytes binaryLike(size_t size, uint64_t seed);

}  // namespace zv::testing
