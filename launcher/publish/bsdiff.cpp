#include "publish/bsdiff.h"

#include <divsufsort.h>
#include <divsufsort64.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "publish/bz_writer.h"

namespace zv::publish {
namespace {

using Bytes = std::span<const uint8_t>;

// A match must beat the current alignment by more than this many bytes to start a new run.
constexpr int64_t kMinGain = 8;
// Matches are measured up to this many bytes. A longer match is taken in pieces of this size,
// which the alignment then carries on; without the cap, long runs of one byte or of a repeated
// block make every position's search read to the end of the run, and the scan quadratic.
constexpr int64_t kLongestMatch = int64_t{4} << 10;
// A new match is carried backwards at most this far. In repeated content every match agrees
// with everything before it, and an unbounded walk back to the last run's start at each new
// run would make the scan quadratic.
constexpr int64_t kLongestBackward = int64_t{64} << 10;
// Pairs whose new content is at least this big are sampled before the search: a sample
// position counts as shared when a match of kSharedMatch bytes starts there, and the pair is
// unrelated when fewer than one in kRelatedShare sample positions are shared.
constexpr int64_t kSampleFrom = int64_t{1} << 20;
constexpr int64_t kSamples = 1024;
constexpr int64_t kSharedMatch = 32;
constexpr int64_t kRelatedShare = 100;

// One run of the patch: `addLength` bytes added to old bytes from `oldStart` on, then
// `extraLength` literal bytes. Runs follow each other without gaps in the new content.
struct Run {
  int64_t addLength;
  int64_t extraLength;
  int64_t oldStart;
};

struct Match {
  int64_t length = 0;
  int64_t oldPos = 0;
};

// Length of the common prefix of a[0, limit) and b[0, limit), known to be at least `from`;
// eight bytes at a time.
int64_t commonPrefix(const uint8_t* a, const uint8_t* b, int64_t from, int64_t limit) {
  int64_t k = from;
  while (k + 8 <= limit) {
    uint64_t x = 0;
    uint64_t y = 0;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y)
                                                                 : std::countl_zero(x ^ y);
      return k + bit / 8;
    }
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

template <class Index>
class SuffixSearch {
 public:
  // `order` holds the start of every suffix of `old`, sorted.
  SuffixSearch(Bytes old, std::unique_ptr<Index[]> order) : old_(old), order_(std::move(order)) {
    indexPairs();
  }

  // The longest prefix of `target`, up to kLongestMatch bytes, that occurs in the old content,
  // and where.
  Match longest(Bytes target) const {
    if (old_.empty() || target.empty()) return {};
    target = target.first(std::min<size_t>(target.size(), kLongestMatch));
    size_t lo = 0;
    size_t hi = old_.size() - 1;
    int64_t known = 0;
    // Every suffix that shares two or more bytes with the target lies in the range of its
    // first two bytes; starting there saves the steps that would find that range.
    if (target.size() >= 2) {
      const size_t pair = size_t{target[0]} << 8 | target[1];
      if (pairCount_[pair] > 0) {
        lo = pairStart_[pair];
        hi = lo + pairCount_[pair] - 1;
        known = 2;
      }
    }
    int64_t loCommon = common(lo, target, known);
    int64_t hiCommon = common(hi, target, known);
    // Suffixes between two that share k leading bytes with the target share them too.
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      const int64_t known = std::min(loCommon, hiCommon);
      const int64_t k = common(mid, target, known);
      if (lessThanTarget(mid, target, k)) {
        lo = mid;
        loCommon = k;
      } else {
        hi = mid;
        hiCommon = k;
      }
    }
    if (loCommon >= hiCommon) return {loCommon, static_cast<int64_t>(order_[lo])};
    return {hiCommon, static_cast<int64_t>(order_[hi])};
  }

 private:
  // Where the suffixes beginning with each pair of bytes start in the sorted order, and how
  // many there are. The last byte alone is a suffix too: it sorts just before the pairs that
  // begin with it.
  void indexPairs() {
    pairStart_.assign(size_t{1} << 16, 0);
    pairCount_.assign(size_t{1} << 16, 0);
    if (old_.size() < 2) return;
    for (size_t i = 0; i + 1 < old_.size(); ++i) ++pairCount_[size_t{old_[i]} << 8 | old_[i + 1]];
    const size_t lonePair = size_t{old_.back()} << 8;
    Index next = 0;
    for (size_t pair = 0; pair < pairStart_.size(); ++pair) {
      if (pair == lonePair) ++next;
      pairStart_[pair] = next;
      next += pairCount_[pair];
    }
  }

  int64_t common(size_t rank, Bytes target, int64_t from) const {
    const auto start = static_cast<int64_t>(order_[rank]);
    const int64_t limit =
        std::min(static_cast<int64_t>(old_.size()) - start, static_cast<int64_t>(target.size()));
    return commonPrefix(old_.data() + start, target.data(), from, limit);
  }

  // Whether the suffix at `rank`, which shares `k` leading bytes with the target, sorts
  // before it.
  bool lessThanTarget(size_t rank, Bytes target, int64_t k) const {
    if (k == static_cast<int64_t>(target.size())) return false;
    const auto start = static_cast<int64_t>(order_[rank]);
    if (start + k == static_cast<int64_t>(old_.size())) return true;
    return old_[start + k] < target[k];
  }

  Bytes old_;
  std::unique_ptr<Index[]> order_;
  std::vector<Index> pairStart_;
  std::vector<Index> pairCount_;
};

template <class Index>
Result<SuffixSearch<Index>> buildSearch(Bytes old) {
  // Left uninitialised: the sort writes every entry, and clearing 4 bytes per old byte first
  // would cost a noticeable share of the whole run.
  std::unique_ptr<Index[]> order(new Index[old.size()]);
  if (!old.empty()) {
    int rc = 0;
    if constexpr (sizeof(Index) == 4) {
      rc = divsufsort(old.data(), order.get(), static_cast<saidx_t>(old.size()));
    } else {
      rc = divsufsort64(old.data(), order.get(), static_cast<saidx64_t>(old.size()));
    }
    if (rc != 0) return failf("suffix sorting failed (code {})", rc);
  }
  return SuffixSearch<Index>(old, std::move(order));
}

// Describes new[begin, end) as runs, each extended forwards and backwards around the long
// matches while the extension agrees with the old bytes more often than not.
template <class Index>
std::vector<Run> describeSlice(const SuffixSearch<Index>& search, Bytes old, Bytes neu,
                               int64_t begin, int64_t end) {
  const auto oldSize = static_cast<int64_t>(old.size());
  std::vector<Run> runs;
  int64_t scan = begin;
  int64_t length = 0;
  int64_t pos = 0;
  int64_t lastScan = begin;
  int64_t lastPos = 0;
  // The alignment of the slice's first run: its bytes are added to old bytes from the start.
  // An offset that disagreed with that run (0 past the first slice) would count the slice's
  // unchanged bytes as explained, and leave them all to that run, which cannot explain them.
  int64_t lastOffset = lastPos - lastScan;
  auto alignedEqual = [&](int64_t at) {
    return at + lastOffset < oldSize && old[at + lastOffset] == neu[at];
  };

  while (scan < end) {
    // Bytes of the candidate match that the current alignment already explains.
    int64_t explained = 0;
    int64_t counted = scan += length;
    for (; scan < end; ++scan) {
      const Match m = search.longest(neu.subspan(scan, end - scan));
      length = m.length;
      pos = m.oldPos;
      for (; counted < scan + length; ++counted) {
        if (alignedEqual(counted)) ++explained;
      }
      if ((length == explained && length != 0) || length > explained + kMinGain) break;
      if (alignedEqual(scan)) --explained;
    }
    if (length == explained && scan != end) {
      // A match cut at kLongestMatch that the alignment explains most likely goes on: follow
      // the alignment in one pass rather than search again every few KiB.
      if (length == kLongestMatch) {
        const int64_t limit = std::min(end - scan, oldSize - (scan + lastOffset));
        length = commonPrefix(old.data() + scan + lastOffset, neu.data() + scan, length, limit);
      }
      continue;
    }

    // How far the previous alignment carries forwards from the last run's start...
    int64_t forward = 0;
    {
      int64_t same = 0;
      int64_t best = 0;
      for (int64_t i = 0; lastScan + i < scan && lastPos + i < oldSize;) {
        if (old[lastPos + i] == neu[lastScan + i]) ++same;
        ++i;
        if (same * 2 - i > best * 2 - forward) {
          best = same;
          forward = i;
        }
      }
    }
    // ...and how far the new match carries backwards.
    int64_t backward = 0;
    if (scan < end) {
      int64_t same = 0;
      int64_t best = 0;
      for (int64_t i = 1; scan >= lastScan + i && pos >= i && i <= kLongestBackward; ++i) {
        if (old[pos - i] == neu[scan - i]) ++same;
        if (same * 2 - i > best * 2 - backward) {
          best = same;
          backward = i;
        }
      }
    }
    // Where the two overlap, split them at the point that keeps the most agreeing bytes.
    if (lastScan + forward > scan - backward) {
      const int64_t overlap = (lastScan + forward) - (scan - backward);
      int64_t score = 0;
      int64_t bestScore = 0;
      int64_t keep = 0;
      for (int64_t i = 0; i < overlap; ++i) {
        if (neu[lastScan + forward - overlap + i] == old[lastPos + forward - overlap + i]) {
          ++score;
        }
        if (neu[scan - backward + i] == old[pos - backward + i]) --score;
        if (score > bestScore) {
          bestScore = score;
          keep = i + 1;
        }
      }
      forward += keep - overlap;
      backward -= keep;
    }
    runs.push_back({forward, (scan - backward) - (lastScan + forward), lastPos});
    lastScan = scan - backward;
    lastPos = pos - backward;
    lastOffset = pos - scan;
  }
  return runs;
}

template <class Index>
bool unrelated(const SuffixSearch<Index>& search, Bytes neu) {
  const auto newSize = static_cast<int64_t>(neu.size());
  if (newSize < kSampleFrom) return false;
  int64_t shared = 0;
  for (int64_t i = 0; i < kSamples; ++i) {
    const int64_t at = i * (newSize - kSharedMatch) / kSamples;
    if (search.longest(neu.subspan(at, kSharedMatch)).length == kSharedMatch) ++shared;
  }
  return shared * kRelatedShare < kSamples;
}

// The runs describing the new content, or nullopt when `skipUnrelated` and the pair is.
template <class Index>
Result<std::optional<std::vector<Run>>> describe(Bytes old, Bytes neu, unsigned threads,
                                                 int64_t sliceSize, bool skipUnrelated) {
  auto search = buildSearch<Index>(old);
  if (!search) return fail(search.error());
  if (skipUnrelated && unrelated(*search, neu)) return std::nullopt;
  const auto newSize = static_cast<int64_t>(neu.size());
  const size_t slices = static_cast<size_t>((newSize + sliceSize - 1) / sliceSize);
  std::vector<std::vector<Run>> perSlice(slices);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < slices;) {
      const int64_t begin = static_cast<int64_t>(i) * sliceSize;
      perSlice[i] = describeSlice(*search, old, neu, begin, std::min(newSize, begin + sliceSize));
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < std::max(1u, threads) && t < slices; ++t) helpers.emplace_back(work);
  work();
  helpers.clear();
  std::vector<Run> runs;
  for (auto& part : perSlice) {
    // A slice whose start the search explains opens with a run of nothing; each control
    // entry costs bytes, and the next run says where to seek anyway.
    std::copy_if(part.begin(), part.end(), std::back_inserter(runs),
                 [](const Run& r) { return r.addLength != 0 || r.extraLength != 0; });
  }
  return runs;
}

void putInt(int64_t value, uint8_t* out) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(magnitude & 0xff);
    magnitude >>= 8;
  }
  if (value < 0) out[7] |= 0x80;
}

std::string_view chars(const uint8_t* p, size_t n) {
  return {reinterpret_cast<const char*>(p), n};  // NOLINT: bytes viewed as chars
}

Result<std::string> compressControl(const std::vector<Run>& runs) {
  // Each run is three 8-byte numbers; they go to the compressor a few thousand at a time.
  constexpr size_t kBatch = size_t{24} * 4096;
  BzWriter writer;
  std::vector<uint8_t> buffer;
  buffer.reserve(kBatch);
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const int64_t nextOld = i + 1 < runs.size() ? runs[i + 1].oldStart : r.oldStart + r.addLength;
    const size_t at = buffer.size();
    buffer.resize(at + 24);
    putInt(r.addLength, &buffer[at]);
    putInt(r.extraLength, &buffer[at + 8]);
    putInt(nextOld - (r.oldStart + r.addLength), &buffer[at + 16]);
    if (buffer.size() >= kBatch) {
      if (auto ok = writer.write(chars(buffer.data(), buffer.size())); !ok) return fail(ok.error());
      buffer.clear();
    }
  }
  if (auto ok = writer.write(chars(buffer.data(), buffer.size())); !ok) return fail(ok.error());
  return writer.finish();
}

Result<std::string> compressDiff(const std::vector<Run>& runs, Bytes old, Bytes neu) {
  BzWriter writer;
  constexpr size_t kPiece = size_t{1} << 20;
  std::vector<uint8_t> buffer(kPiece);
  int64_t newPos = 0;
  for (const Run& r : runs) {
    for (int64_t done = 0; done < r.addLength;) {
      const auto n = static_cast<int64_t>(std::min<uint64_t>(kPiece, r.addLength - done));
      for (int64_t i = 0; i < n; ++i) {
        buffer[i] = static_cast<uint8_t>(neu[newPos + done + i] - old[r.oldStart + done + i]);
      }
      if (auto ok = writer.write(chars(buffer.data(), n)); !ok) return fail(ok.error());
      done += n;
    }
    newPos += r.addLength + r.extraLength;
  }
  return writer.finish();
}

Result<std::string> compressExtra(const std::vector<Run>& runs, Bytes neu) {
  BzWriter writer;
  int64_t newPos = 0;
  for (const Run& r : runs) {
    newPos += r.addLength;
    if (auto ok = writer.write(chars(neu.data() + newPos, r.extraLength)); !ok) {
      return fail(ok.error());
    }
    newPos += r.extraLength;
  }
  return writer.finish();
}

Result<std::optional<std::string>> createPatch(Bytes oldData, Bytes newData, unsigned threads,
                                               const BsDiffSettings& settings, bool skipUnrelated) {
  const bool narrow = oldData.size() < size_t{std::numeric_limits<int32_t>::max()};
  // A slice of nothing would never end the search.
  const int64_t sliceSize = std::max<int64_t>(settings.sliceSize, 1);
  auto described = narrow
                       ? describe<saidx_t>(oldData, newData, threads, sliceSize, skipUnrelated)
                       : describe<saidx64_t>(oldData, newData, threads, sliceSize, skipUnrelated);
  if (!described) return fail(described.error());
  if (!*described) return std::nullopt;
  const std::vector<Run>& runs = **described;

  // The diff block is the big one; the other two are compressed beside it.
  auto diff = std::async(threads > 1 ? std::launch::async : std::launch::deferred,
                         [&] { return compressDiff(runs, oldData, newData); });
  auto control = compressControl(runs);
  auto extra = compressExtra(runs, newData);
  auto diffBlock = diff.get();
  if (!control) return fail(control.error());
  if (!diffBlock) return fail(diffBlock.error());
  if (!extra) return fail(extra.error());

  std::string patch(32, '\0');
  std::memcpy(patch.data(), "BSDIFF40", 8);
  auto* header = reinterpret_cast<uint8_t*>(patch.data());  // NOLINT: header bytes
  putInt(static_cast<int64_t>(control->size()), header + 8);
  putInt(static_cast<int64_t>(diffBlock->size()), header + 16);
  putInt(static_cast<int64_t>(newData.size()), header + 24);
  patch.reserve(32 + control->size() + diffBlock->size() + extra->size());
  patch += *control;
  patch += *diffBlock;
  patch += *extra;
  return patch;
}

}  // namespace

Result<std::string> CreateBsDiffPatch(Bytes oldData, Bytes newData, unsigned threads,
                                      const BsDiffSettings& settings) {
  auto patch = createPatch(oldData, newData, threads, settings, false);
  if (!patch) return fail(patch.error());
  return std::move(**patch);
}

Result<std::optional<std::string>> CreateBsDiffPatchIfRelated(Bytes oldData, Bytes newData,
                                                              unsigned threads,
                                                              const BsDiffSettings& settings) {
  return createPatch(oldData, newData, threads, settings, true);
}

}  // namespace zv::publish
