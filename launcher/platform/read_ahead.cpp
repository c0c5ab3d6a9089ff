#include <condition_variable>
#include <exception>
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

struct Ring {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<char>> slots;
  std::vector<size_t> sizes;
  size_t filled = 0;    // blocks the reader has finished
  size_t consumed = 0;  // blocks the consumer has finished
  bool atEnd = false;   // the reader is done: end of file or `readError`
  bool stop = false;    // the consumer gave up
  std::optional<Error> readError;
};

void readAll(FileReader& reader, Ring& ring, size_t blockSize) {
  for (size_t block = 0;; ++block) {
    {
      std::unique_lock lock(ring.mutex);
      ring.changed.wait(lock, [&] { return ring.stop || block - ring.consumed < kSlots; });
      if (ring.stop) return;
    }
    std::vector<char>& slot = ring.slots[block % kSlots];
    auto got = reader.read(slot.data(), blockSize);
    std::lock_guard lock(ring.mutex);
    if (!got) {
      ring.readError = got.error();
      ring.atEnd = true;
    } else if (*got == 0) {
      ring.atEnd = true;
    } else {
      ring.sizes[block % kSlots] = *got;
      ring.filled = block + 1;
      ring.atEnd = *got < blockSize;
    }
    ring.changed.notify_all();
    if (ring.atEnd) return;
  }
}

}  // namespace

Status readBlocksAhead(const std::string& path, size_t blockSize, const BlockFn& consume) {
  auto reader = FileReader::open(path);
  if (!reader) return fail(reader.error());
  return readBlocksAhead(*reader, blockSize, consume);
}

Status readBlocksAhead(FileReader& reader, size_t blockSize, const BlockFn& consume) {
  Ring ring;
  ring.slots.assign(kSlots, std::vector<char>(blockSize));
  ring.sizes.assign(kSlots, 0);
  std::thread worker;
  try {
    worker = std::thread([&] { readAll(reader, ring, blockSize); });
  } catch (const std::system_error&) {
    // No second thread to be had: read in turn instead.
    std::vector<char>& buffer = ring.slots[0];
    for (;;) {
      auto got = reader.read(buffer.data(), blockSize);
      if (!got) return fail(got.error());
      if (*got == 0) return {};
      if (auto ok = consume(std::string_view(buffer.data(), *got)); !ok) return ok;
      if (*got < blockSize) return {};
    }
  }

  Status status;
  for (size_t block = 0;; ++block) {
    {
      std::unique_lock lock(ring.mutex);
      ring.changed.wait(lock, [&] { return ring.filled > block || ring.atEnd; });
      if (ring.filled <= block) {
        if (ring.readError) status = fail(*ring.readError);
        break;
      }
    }
    status =
        consume(std::string_view(ring.slots[block % kSlots].data(), ring.sizes[block % kSlots]));
    std::lock_guard lock(ring.mutex);
    ring.consumed = block + 1;
    if (!status) ring.stop = true;
    ring.changed.notify_all();
    if (!status) break;
  }
  worker.join();
  return status;
}

}  // namespace zv::platform
