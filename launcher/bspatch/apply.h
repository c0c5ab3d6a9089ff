#pragma once

// The applier's steps, shared by the in-memory and the file entry points.

#include <cstdint>
#include <functional>
#include <span>

#include "bspatch/bspatch.h"
#include "common/error.h"

namespace zv::bspatch {

inline constexpr size_t kHeaderSize = 32;

// The largest output accepted from a header: 1 TiB. Nothing this launcher patches comes
// near it, and a bigger claim can only come from a corrupt or hostile patch.
inline constexpr int64_t kMaxNewSize = int64_t{1} << 40;

struct Header {
  std::span<const uint8_t> control;
  std::span<const uint8_t> diff;
  std::span<const uint8_t> extra;
  int64_t newSize = 0;
};

// Decodes a sign-and-magnitude integer of 8 bytes.
int64_t decodeInt(const uint8_t* bytes);

// Checks the header and splits the patch into its three blocks.
Result<Header> readHeader(std::span<const uint8_t> patch);

// The text used when an output of `size` bytes cannot be allocated.
Error allocationError(int64_t size);

// Receives the output in order, in pieces, as soon as each piece is final; a failure stops
// the application with that error. Called on the applying thread.
using FinalBytesSink = std::function<Status(std::span<const uint8_t> bytes)>;

// Writes the new content into `out` (header.newSize bytes). Every byte of `out` is written
// on success; on failure its content is unspecified. With a sink, the pieces it receives
// cover the whole output on success, each but the last at least `sinkPiece` bytes; `out`
// below what it has received is not read again.
Status applyInto(std::span<const uint8_t> oldData, const Header& header, uint8_t* out,
                 const FinalBytesSink& sink = nullptr, int64_t sinkPiece = SinkSettings{}.piece);

}  // namespace zv::bspatch
