#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/error.h"

namespace zv::bspatch {

// One bzip2 stream read forwards out of a block held in memory. Nothing is decoded until
// the first read. The stream's end marker ends it; bytes after it are ignored.
class BzReader {
 public:
  explicit BzReader(std::span<const uint8_t> block) : rest_(block) {}
  ~BzReader();
  BzReader(const BzReader&) = delete;
  BzReader& operator=(const BzReader&) = delete;

  // Decodes up to `n` bytes into `dst`; fewer only when the stream has ended cleanly.
  // Fails with the decompressor's own text on corrupt or truncated data.
  Result<size_t> readUpTo(uint8_t* dst, size_t n);

  // Decodes exactly `n` bytes. A clean end before the first byte is "EOF", after it
  // "unexpected EOF".
  Status readExactly(uint8_t* dst, size_t n);

 private:
  Status start();

  std::span<const uint8_t> rest_;  // compressed bytes not yet handed to libbz2
  bz_stream stream_{};
  bool started_ = false;
  bool ended_ = false;
};

// The texts a short read yields, chosen by how many bytes it delivered.
Error endOfStreamError(size_t delivered);

}  // namespace zv::bspatch
