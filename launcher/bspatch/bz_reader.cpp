#include "bspatch/bz_reader.h"

#include <algorithm>
#include <climits>

namespace zv::bspatch {
namespace {

// libbz2 counts in unsigned int; larger spans are fed in slices of this size.
constexpr size_t kSlice = size_t{1} << 30;

Error bzipError(int code) {
  switch (code) {
    case BZ_DATA_ERROR:
      return makeError("bzip2 data corrupt");
    case BZ_DATA_ERROR_MAGIC:
      return makeError("bzip2 data invalid: bad stream magic");
    case BZ_MEM_ERROR:
      return makeError("bzip2 decompressor out of memory");
    default:
      return errorf("bzip2 decompressor failed (code {})", code);
  }
}

}  // namespace

Error endOfStreamError(size_t delivered) {
  return makeError(delivered == 0 ? "EOF" : "unexpected EOF");
}

BzReader::~BzReader() {
  if (started_) BZ2_bzDecompressEnd(&stream_);
}

Status BzReader::start() {
  int rc = BZ2_bzDecompressInit(&stream_, 0, 0);
  if (rc != BZ_OK) return fail(bzipError(rc));
  started_ = true;
  return {};
}

Result<size_t> BzReader::readUpTo(uint8_t* dst, size_t n) {
  if (!started_ && n > 0) {
    if (auto ok = start(); !ok) return fail(ok.error());
  }
  size_t got = 0;
  while (got < n && !ended_) {
    if (stream_.avail_in == 0 && !rest_.empty()) {
      size_t slice = std::min(rest_.size(), kSlice);
      // libbz2 never writes through next_in; its type just predates const.
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(rest_.data()));
      stream_.avail_in = static_cast<unsigned>(slice);
      rest_ = rest_.subspan(slice);
    }
    const unsigned want = static_cast<unsigned>(std::min(n - got, kSlice));
    const unsigned inBefore = stream_.avail_in;
    stream_.next_out = reinterpret_cast<char*>(dst + got);
    stream_.avail_out = want;
    int rc = BZ2_bzDecompress(&stream_);
    const unsigned made = want - stream_.avail_out;
    got += made;
    if (rc == BZ_STREAM_END) {
      ended_ = true;
      break;
    }
    if (rc != BZ_OK) return fail(bzipError(rc));
    if (made == 0 && stream_.avail_in == inBefore && stream_.avail_in == 0 && rest_.empty()) {
      return fail(makeError("bzip2 data truncated"));
    }
  }
  return got;
}

Status BzReader::readExactly(uint8_t* dst, size_t n) {
  auto got = readUpTo(dst, n);
  if (!got) return fail(got.error());
  if (*got < n) return fail(endOfStreamError(*got));
  return {};
}

}  // namespace zv::bspatch
