#include "bspatch/bspatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "bspatch/apply.h"
#include "bspatch/bz_reader.h"
#include "platform/memory.h"

namespace zv::bspatch {
namespace {

// The classic applier reads diff bytes in pieces of this size; whether a short read ended
// on a piece boundary decides between "EOF" and "unexpected EOF".
constexpr int64_t kDiffPiece = 8192;

// The diff worker decodes at most this much per step, so that the adder can follow it
// closely and a stop request is seen quickly.
constexpr int64_t kDiffStep = int64_t{256} << 10;
constexpr int64_t kPublishEvery = int64_t{64} << 10;

// Below this output size a second thread costs more than it saves.
constexpr int64_t kThreadedMin = int64_t{1} << 20;

struct Tuple {
  int64_t x = 0;
  int64_t y = 0;
  int64_t z = 0;
};

Result<Tuple> readTuple(BzReader& control) {
  static constexpr const char* kNames[] = {"x", "y", "z"};
  int64_t values[3];
  for (int i = 0; i < 3; ++i) {
    uint8_t bytes[8];
    if (auto ok = control.readExactly(bytes, sizeof bytes); !ok) {
      return fail(wrap(ok.error(), "error reading ctrl tuple {}: {}", kNames[i]));
    }
    values[i] = decodeInt(bytes);
  }
  return Tuple{values[0], values[1], values[2]};
}

std::optional<Error> checkX(int64_t x, int64_t room) {
  if (x > room) return makeError("patch output overflow on x (add bytes)");
  return std::nullopt;
}

std::optional<Error> checkY(int64_t y, int64_t room) {
  if (y > room) return makeError("patch output overflow on y (extra bytes)");
  if (y < 0) return makeError("patch control tuple has negative y (extra bytes)");
  return std::nullopt;
}

// Adds old bytes into out[from, to), where out[from] lines up with old[oldPos]; old bytes
// outside the old content count as 0. The old position is 128-bit so that no sequence of
// seeks in a hostile patch can overflow it.
void addOld(uint8_t* out, int64_t from, int64_t to, std::span<const uint8_t> old, __int128 oldPos) {
  const __int128 n = to - from;
  const __int128 lo = std::max<__int128>(0, -oldPos);
  const __int128 hi = std::min<__int128>(n, static_cast<__int128>(old.size()) - oldPos);
  if (lo >= hi) return;
  uint8_t* __restrict dst = out + from + static_cast<int64_t>(lo);
  const uint8_t* __restrict src = old.data() + static_cast<int64_t>(oldPos + lo);
  const size_t count = static_cast<size_t>(hi - lo);
  for (size_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(dst[i] + src[i]);
}

// Walks the control stream on its own and decodes every tuple's diff bytes into their
// place in the output, stopping where the sequential walk would stop. It runs ahead of the
// adder; everything it writes before `progress()` is final diff data.
class DiffFiller {
 public:
  DiffFiller(const Header& header, uint8_t* out)
      : control_(header.control), diff_(header.diff), out_(out), newSize_(header.newSize) {}

  // One bounded piece of work; false once the walk is over (complete or failed).
  bool step() {
    if (finished_) return false;
    if (!inTuple_) {
      if (outPos_ >= newSize_) return finish(std::nullopt);
      auto tuple = readTuple(control_);
      if (!tuple) return finish(tuple.error());
      if (auto e = checkX(tuple->x, newSize_ - outPos_)) return finish(e);
      inTuple_ = true;
      addLeft_ = std::max<int64_t>(tuple->x, 0);
      addDone_ = 0;
      y_ = tuple->y;
      return true;
    }
    if (addLeft_ > 0) {
      const int64_t want = std::min(addLeft_, kDiffStep);
      auto got = diff_.readUpTo(out_ + outPos_, static_cast<size_t>(want));
      if (!got) return finish(wrap(got.error(), "error reading diff block: {}"));
      const auto n = static_cast<int64_t>(*got);
      outPos_ += n;
      addDone_ += n;
      addLeft_ -= n;
      if (n < want) {
        const auto inPiece = static_cast<size_t>(addDone_ % kDiffPiece);
        return finish(wrap(endOfStreamError(inPiece), "error reading diff block: {}"));
      }
      return true;
    }
    if (auto e = checkY(y_, newSize_ - outPos_)) return finish(e);
    outPos_ += y_;
    inTuple_ = false;
    return true;
  }

  int64_t progress() const { return outPos_; }
  const std::optional<Error>& error() const { return error_; }

 private:
  bool finish(std::optional<Error> error) {
    finished_ = true;
    error_ = std::move(error);
    return false;
  }

  BzReader control_;
  BzReader diff_;
  uint8_t* out_;
  int64_t newSize_;
  int64_t outPos_ = 0;
  bool inTuple_ = false;
  int64_t addLeft_ = 0;
  int64_t addDone_ = 0;
  int64_t y_ = 0;
  bool finished_ = false;
  std::optional<Error> error_;
};

// Hands diff progress to the adder: from a worker thread for large outputs, else by
// running the filler on demand. The worker publishes its progress p as p while running
// and as ~p (negative) once finished. A mutex and condition, not the atomic's own wait: the
// MinGW library's atomic wait can miss a wake-up, which hung the adder for good.
class DiffFeed {
 public:
  DiffFeed(const Header& header, uint8_t* out) : filler_(header, out) {
    if (header.newSize < kThreadedMin) return;
    try {
      worker_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    } catch (const std::system_error&) {
      // No thread to be had: the filler runs on demand instead.
    } catch (const std::bad_alloc&) {
    }
  }

  // Waits until diff bytes past output position `pos` are in place and returns how far
  // they reach, or the error that ended the diff walk before reaching past `pos`.
  Result<int64_t> reachBeyond(int64_t pos) {
    if (!worker_.joinable()) {
      while (filler_.progress() <= pos && filler_.step()) {
      }
      return reached(filler_.progress(), pos);
    }
    int64_t state = state_.load(std::memory_order_acquire);
    if (state <= pos && state >= 0) {
      std::unique_lock lock(mu_);
      published_.wait(lock, [&] {
        state = state_.load(std::memory_order_acquire);
        return state > pos || state < 0;
      });
    }
    if (state > pos) return state;
    return reached(~state, pos);
  }

 private:
  void run(const std::stop_token& stop) {
    int64_t published = 0;
    while (!stop.stop_requested() && filler_.step()) {
      if (filler_.progress() - published >= kPublishEvery) {
        published = filler_.progress();
        publish(published);
      }
    }
    publish(~filler_.progress());
  }

  void publish(int64_t state) {
    {
      std::lock_guard lock(mu_);
      state_.store(state, std::memory_order_release);
    }
    published_.notify_one();
  }

  Result<int64_t> reached(int64_t progress, int64_t pos) {
    if (progress > pos) return progress;
    if (filler_.error()) return fail(*filler_.error());
    return failf("diff walk stopped early at output position {}", progress);
  }

  DiffFiller filler_;
  std::atomic<int64_t> state_{0};
  std::mutex mu_;
  std::condition_variable published_;
  std::jthread worker_;  // last: joined before the filler it uses goes away
};

}  // namespace

int64_t decodeInt(const uint8_t* b) {
  uint64_t magnitude = uint64_t{b[7] & 0x7fu} << 56;
  for (int i = 6; i >= 0; --i) magnitude |= uint64_t{b[i]} << (8 * i);
  const auto value = static_cast<int64_t>(magnitude);
  return (b[7] & 0x80u) ? -value : value;
}

Result<Header> readHeader(std::span<const uint8_t> patch) {
  if (patch.size() < kHeaderSize) return failf("invalid patch: header too short");
  if (std::memcmp(patch.data(), "BSDIFF40", 8) != 0) {
    return failf("invalid patch header magic: expected BSDIFF40");
  }
  const int64_t controlLen = decodeInt(patch.data() + 8);
  const int64_t diffLen = decodeInt(patch.data() + 16);
  const int64_t newSize = decodeInt(patch.data() + 24);
  const uint64_t body = patch.size() - kHeaderSize;
  if (controlLen < 0 || diffLen < 0 || newSize < 0 || static_cast<uint64_t>(controlLen) > body ||
      static_cast<uint64_t>(diffLen) > body - static_cast<uint64_t>(controlLen)) {
    return failf("corrupt bsdiff patch header parameters");
  }
  if (newSize > kMaxNewSize) {
    return failf("bsdiff patch new size {} exceeds the largest supported output of {} bytes",
                 newSize, kMaxNewSize);
  }
  const auto blocks = patch.subspan(kHeaderSize);
  return Header{blocks.first(static_cast<size_t>(controlLen)),
                blocks.subspan(static_cast<size_t>(controlLen), static_cast<size_t>(diffLen)),
                blocks.subspan(static_cast<size_t>(controlLen + diffLen)), newSize};
}

Error allocationError(int64_t size) {
  return errorf("cannot allocate {} bytes for the patched output", size);
}

Status applyInto(std::span<const uint8_t> old, const Header& header, uint8_t* out,
                 const FinalBytesSink& sink, int64_t sinkPiece) {
  const int64_t newSize = header.newSize;
  if (newSize == 0) return {};
  DiffFeed diff(header, out);
  BzReader control(header.control);
  BzReader extra(header.extra);
  int64_t outPos = 0;
  __int128 oldPos = 0;
  int64_t sunk = 0;
  auto feedSink = [&](int64_t minimum) -> Status {
    if (!sink || outPos - sunk < minimum || outPos == sunk) return {};
    auto ok = sink({out + sunk, static_cast<size_t>(outPos - sunk)});
    sunk = outPos;
    return ok;
  };
  while (outPos < newSize) {
    auto tuple = ZV_TRY(readTuple(control));
    if (auto e = checkX(tuple.x, newSize - outPos)) return fail(*e);
    const int64_t addEnd = outPos + std::max<int64_t>(tuple.x, 0);
    while (outPos < addEnd) {
      auto reach = ZV_TRY(diff.reachBeyond(outPos));
      const int64_t to = std::min(addEnd, reach);
      addOld(out, outPos, to, old, oldPos);
      oldPos += to - outPos;
      outPos = to;
      if (auto ok = feedSink(sinkPiece); !ok) return ok;
    }
    if (auto e = checkY(tuple.y, newSize - outPos)) return fail(*e);
    if (auto ok = extra.readExactly(out + outPos, static_cast<size_t>(tuple.y)); !ok) {
      return fail(wrap(ok.error(), "error reading extra block: {}"));
    }
    outPos += tuple.y;
    oldPos += tuple.z;
    if (auto ok = feedSink(sinkPiece); !ok) return ok;
  }
  return feedSink(0);
}

Result<std::vector<uint8_t>> ApplyBsPatchBytes(std::span<const uint8_t> oldData,
                                               std::span<const uint8_t> patch) {
  auto header = ZV_TRY(bspatch::readHeader(patch));
  std::vector<uint8_t> out;
  try {
    out.resize(static_cast<size_t>(header.newSize));
  } catch (const std::bad_alloc&) {
    return fail(bspatch::allocationError(header.newSize));
  } catch (const std::length_error&) {
    return fail(bspatch::allocationError(header.newSize));
  }
  ZV_TRY(bspatch::applyInto(oldData, header, out.data()));
  return out;
}

Result<int64_t> BsPatchOutputSize(std::span<const uint8_t> patch) {
  auto header = ZV_TRY(bspatch::readHeader(patch));
  return header.newSize;
}

Status ApplyBsPatchToSink(std::span<const uint8_t> oldData, std::span<const uint8_t> patch,
                          const PatchedBytesSink& sink, const SinkSettings& settings) {
  auto header = ZV_TRY(bspatch::readHeader(patch));
  auto out = platform::PageBuffer::allocate(static_cast<size_t>(header.newSize));
  if (!out) return fail(bspatch::allocationError(header.newSize));
  return bspatch::applyInto(
      oldData, header, out->data(),
      [&](std::span<const uint8_t> done) -> Status {
        if (auto ok = sink(done); !ok) return ok;
        out->release(done);
        return {};
      },
      settings.piece);
}

}  // namespace zv::bspatch
