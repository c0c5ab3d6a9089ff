#include "bspatch/bz_reader.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "platform/thread_caches.h"

namespace zv::bspatch {
namespace {

// Each decoder asks for the same few blocks (its state, then megabytes of tables for the
// block size); a patch opens three decoders and a run applies many patches. Blocks freed on a
// thread are kept for that thread's next decoder instead of going back to the system.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (Header* block : free_) std::free(block);
  }

  void* take(size_t size) {
    for (size_t i = 0; i < free_.size(); ++i) {
      Header* block = free_[i];
      if (block->size != size) continue;
      free_[i] = free_.back();
      free_.pop_back();
      kept_ -= size;
      return block + 1;
    }
    auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!block) return nullptr;
    block->size = size;
    return block + 1;
  }

  void give(void* memory) {
    Header* block = static_cast<Header*>(memory) - 1;
    if (kept_ + block->size > kMaxKept) {
      std::free(block);
      return;
    }
    kept_ += block->size;
    free_.push_back(block);
  }

 private:
  // The block's size in front of it; as wide as malloc's alignment, so the block keeps it.
  struct alignas(alignof(std::max_align_t)) Header {
    size_t size;
  };
  // Three decoders of the largest block size, with room to spare.
  static constexpr size_t kMaxKept = size_t{16} << 20;
  std::vector<Header*> free_;
  size_t kept_ = 0;
};

// Made on a thread's first use only, so a system where it cannot be kept never makes one.
BlockCache& blockCache() {
  thread_local BlockCache cache;
  return cache;
}

// Where a thread's cache cannot outlive it safely, blocks go straight back to the system.
void* takeBlock(void*, int items, int size) {
  const size_t bytes = static_cast<size_t>(items) * static_cast<size_t>(size);
  if constexpr (!platform::kThreadLocalCachesEndSafely) return std::malloc(bytes);
  return blockCache().take(bytes);
}

void giveBlock(void*, void* memory) {
  if constexpr (!platform::kThreadLocalCachesEndSafely) {
    std::free(memory);
  } else {
    blockCache().give(memory);
  }
}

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
  stream_.bzalloc = takeBlock;
  stream_.bzfree = giveBlock;
  int rc = BZ2_bzDecompressInit(&stream_, 0, 0);
  if (rc != BZ_OK) return fail(bzipError(rc));
  started_ = true;
  return {};
}

Result<size_t> BzReader::readUpTo(uint8_t* dst, size_t n) {
  if (!started_ && n > 0) {
    ZV_TRY(start());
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
  auto got = ZV_TRY(readUpTo(dst, n));
  if (got < n) return fail(endOfStreamError(got));
  return {};
}

}  // namespace zv::bspatch
