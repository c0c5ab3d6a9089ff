#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace zv::platform {
namespace {

// Blocks in flight: one being consumed, one being read, one ready between them.
constexpr uint32_t kSlots = 3;

// A reader thread with its buffers, kept by the thread that hashes: a verification run reads
// hundreds of files in turn, and a thread start and three fresh buffers per file cost more
// system time than the reads themselves. Blocks change hands through two counters that each
// side waits on only when it must (a lock and condition variable cost four futex calls a
// block), so the common case is a store and a load.
class ReadAhead {
 public:
  explicit ReadAhead(size_t blockSize) : blockSize_(blockSize) {
    for (auto& slot : slots_) slot.reset(new char[blockSize]);  // never read before written
    worker_ = std::thread([this] { serve(); });
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  ~ReadAhead() {
    quit_.store(true, std::memory_order_relaxed);
    jobs_.fetch_add(1, std::memory_order_release);
    jobs_.notify_one();
    worker_.join();
  }

  size_t blockSize() const { return blockSize_; }

  Status run(FileReader& reader, const BlockFn& consume) {
    file_ = &reader;
    readError_.reset();
    filled_.store(0, std::memory_order_relaxed);
    consumed_.store(0, std::memory_order_relaxed);
    released_.store(false, std::memory_order_relaxed);
    jobs_.fetch_add(1, std::memory_order_release);
    jobs_.notify_one();

    Status status;
    for (uint32_t block = 0;; ++block) {
      uint32_t filled = filled_.load(std::memory_order_acquire);
      while (blocksIn(filled) == (block & kCountMask) && !(filled & kEnd)) {
        filled_.wait(filled, std::memory_order_acquire);
        filled = filled_.load(std::memory_order_acquire);
      }
      if (blocksIn(filled) == (block & kCountMask)) {  // the end, and every block seen
        if (readError_) status = fail(*readError_);
        break;
      }
      status = consume(std::string_view(slots_[block % kSlots].get(), sizes_[block % kSlots]));
      if (!status) {
        consumed_.store(kStop, std::memory_order_release);
        consumed_.notify_one();
        break;
      }
      consumed_.store(block + 1, std::memory_order_release);
      consumed_.notify_one();
    }
    // The reader is the caller's: wait until the worker has let go of it.
    released_.wait(false, std::memory_order_acquire);
    file_ = nullptr;
    return status;
  }

 private:
  // `filled_` holds the blocks read so far, shifted left by one, and kEnd once the worker is
  // done (end of file or `readError_`); `consumed_` the blocks the consumer is done with, or
  // kStop when it gave up. Counts wrap, and only differences are compared.
  static constexpr uint32_t kEnd = 1;
  static constexpr uint32_t kStop = ~uint32_t{0};
  static constexpr uint32_t kCountMask = kStop >> 1;
  static uint32_t blocksIn(uint32_t filled) { return filled >> 1; }
  static uint32_t packFilled(uint32_t blocks, bool end) { return (blocks << 1) | (end ? kEnd : 0); }

  void serve() {
    uint32_t jobsSeen = 0;
    for (;;) {
      jobs_.wait(jobsSeen, std::memory_order_acquire);
      jobsSeen = jobs_.load(std::memory_order_acquire);
      if (quit_.load(std::memory_order_relaxed)) return;
      readFile();
      released_.store(true, std::memory_order_release);
      released_.notify_one();
    }
  }

  void readFile() {
    for (uint32_t block = 0;; ++block) {
      uint32_t consumed = consumed_.load(std::memory_order_acquire);
      while (consumed != kStop && block - consumed >= kSlots) {
        consumed_.wait(consumed, std::memory_order_acquire);
        consumed = consumed_.load(std::memory_order_acquire);
      }
      if (consumed == kStop) return;
      auto got = file_->read(slots_[block % kSlots].get(), blockSize_);
      if (!got) {
        readError_ = got.error();
        publish(packFilled(block, true));
        return;
      }
      sizes_[block % kSlots] = *got;
      const bool end = *got < blockSize_;
      publish(packFilled(*got > 0 ? block + 1 : block, end));
      if (end) return;
    }
  }

  void publish(uint32_t filled) {
    filled_.store(filled, std::memory_order_release);
    filled_.notify_one();
  }

  const size_t blockSize_;
  std::unique_ptr<char[]> slots_[kSlots];
  size_t sizes_[kSlots] = {};
  std::thread worker_;

  FileReader* file_ = nullptr;  // set by the consumer before the job starts
  std::optional<Error> readError_;
  std::atomic<uint32_t> jobs_{0};  // files handed to the worker
  std::atomic<uint32_t> filled_{0};
  std::atomic<uint32_t> consumed_{0};
  std::atomic<bool> released_{false};  // the worker is done with this file
  std::atomic<bool> quit_{false};
};

}  // namespace

Status readBlocksAhead(FileReader& reader, size_t blockSize, const BlockFn& consume) {
#ifdef _WIN32
  // MinGW frees a thread's emulated thread-local storage before its thread_local destructors
  // run, so a reader kept per thread would crash the thread's exit: one per file there.
  std::unique_ptr<ReadAhead> ahead;
#else
  thread_local std::unique_ptr<ReadAhead> ahead;
#endif
  if (!ahead || ahead->blockSize() != blockSize) {
    ahead.reset();
    try {
      ahead = std::make_unique<ReadAhead>(blockSize);
    } catch (const std::system_error&) {
      // No second thread to be had: read in turn instead.
      std::vector<char> buffer(blockSize);
      for (;;) {
        auto got = reader.read(buffer.data(), blockSize);
        if (!got) return fail(got.error());
        if (*got == 0) return {};
        if (auto ok = consume(std::string_view(buffer.data(), *got)); !ok) return ok;
        if (*got < blockSize) return {};
      }
    }
  }
  return ahead->run(reader, consume);
}

Status readBlocksAhead(const std::string& path, size_t blockSize, const BlockFn& consume) {
  auto reader = FileReader::open(path);
  if (!reader) return fail(reader.error());
  return readBlocksAhead(*reader, blockSize, consume);
}

}  // namespace zv::platform
