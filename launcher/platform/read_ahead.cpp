#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace zv::platform {
namespace {

// Blocks in flight: one being consumed, one being read, one ready between them.
constexpr size_t kSlots = 3;

// A reader thread with its buffers, kept by the thread that hashes: a verification run reads
// hundreds of files in turn, and a thread start and three fresh buffers per file cost more
// system time than the reads themselves.
class ReadAhead {
 public:
  explicit ReadAhead(size_t blockSize) : blockSize_(blockSize) {
    for (auto& slot : slots_) slot.reset(new char[blockSize]);  // never read before written
    worker_ = std::thread([this] { serve(); });
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  size_t blockSize() const { return blockSize_; }

  Status run(FileReader& reader, const BlockFn& consume) {
    {
      std::lock_guard lock(mutex_);
      file_ = &reader;
      filled_ = consumed_ = 0;
      atEnd_ = stop_ = false;
      readError_.reset();
    }
    changed_.notify_all();

    Status status;
    for (size_t block = 0;; ++block) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return filled_ > block || atEnd_; });
        if (filled_ <= block) {
          if (readError_) status = fail(*readError_);
          break;
        }
      }
      status = consume(std::string_view(slots_[block % kSlots].get(), sizes_[block % kSlots]));
      std::lock_guard lock(mutex_);
      consumed_ = block + 1;
      if (!status) {
        stop_ = true;
        break;
      }
      changed_.notify_all();
    }
    // The reader is the caller's: wait until the worker has let go of it.
    std::unique_lock lock(mutex_);
    changed_.notify_all();
    changed_.wait(lock, [&] { return file_ == nullptr; });
    return status;
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return quit_ || file_ != nullptr; });
      if (quit_) return;
      for (size_t block = 0;; ++block) {
        changed_.wait(lock, [&] { return stop_ || block - consumed_ < kSlots; });
        if (stop_) break;
        lock.unlock();
        auto got = file_->read(slots_[block % kSlots].get(), blockSize_);
        lock.lock();
        if (!got) {
          readError_ = got.error();
          atEnd_ = true;
        } else {
          sizes_[block % kSlots] = *got;
          if (*got > 0) filled_ = block + 1;
          atEnd_ = *got < blockSize_;
        }
        changed_.notify_all();
        if (atEnd_) break;
      }
      // Until the consumer has seen every block or given up, the file stays in use.
      changed_.wait(lock, [&] { return stop_ || consumed_ >= filled_; });
      file_ = nullptr;
      changed_.notify_all();
    }
  }

  const size_t blockSize_;
  std::unique_ptr<char[]> slots_[kSlots];
  size_t sizes_[kSlots] = {};
  std::thread worker_;

  std::mutex mutex_;
  std::condition_variable changed_;
  FileReader* file_ = nullptr;  // the file being read, until the worker lets go of it
  size_t filled_ = 0;           // blocks the worker has finished
  size_t consumed_ = 0;         // blocks the consumer has finished
  bool atEnd_ = false;          // the worker is done: end of file or `readError_`
  bool stop_ = false;           // the consumer gave up or saw the end
  bool quit_ = false;
  std::optional<Error> readError_;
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
        auto got = ZV_TRY(reader.read(buffer.data(), blockSize));
        if (got == 0) return {};
        if (auto ok = consume(std::string_view(buffer.data(), got)); !ok) return ok;
        if (got < blockSize) return {};
      }
    }
  }
  return ahead->run(reader, consume);
}

Status readBlocksAhead(const std::string& path, size_t blockSize, const BlockFn& consume) {
  auto reader = ZV_TRY(FileReader::open(path));
  return readBlocksAhead(reader, blockSize, consume);
}

}  // namespace zv::platform
