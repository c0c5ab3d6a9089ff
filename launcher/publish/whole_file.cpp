/*
 * Reads a file into a string whose size is fixed before the first byte arrives. Both readers pass
 * their own block source to readSized, which copies each block behind the last and fails if the
 * total differs from the expected size.
 */
#include "publish/whole_file.h"

#include <cstring>

#include "platform/file_stamp.h"
#include "platform/file_tree.h"
#include "platform/files.h"

namespace zv::publish {
namespace {

using ReadFn = std::function<Status(const platform::BlockFn&)>;

// `size` bytes filled straight from the blocks `read` hands on, without clearing the buffer
// first.
Result<std::string> readSized(const std::string& path, int64_t size, const ReadFn& read) {
  std::string data;
  Status ok;
  size_t filled = 0;
  data.resize_and_overwrite(static_cast<size_t>(size), [&](char* buffer, size_t capacity) {
    ok = read([&](std::string_view block) -> Status {
      // With a capacity of 10 and 8 bytes filled, a block of 4 exceeds the 2 left and is refused
      // before memcpy can overrun the buffer.
      if (block.size() > capacity - filled) return failf("{} grew while being read", path);
      std::memcpy(buffer + filled, block.data(), block.size());
      filled += block.size();
      return {};
    });
    // The returned count becomes the string's length, so unwritten bytes are never exposed.
    return filled;
  });
  // Checked before the length, since a failed read also leaves the buffer short.
  if (!ok) return fail(ok.error());
  if (filled != static_cast<size_t>(size)) return failf("{} shrank while being read", path);
  return data;
}

constexpr size_t kBlock = size_t{1} << 20;

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
  auto size = platform::regularFileSize(path);
  if (!size) return fail(size.error());
  return readSized(path, *size, [&](const platform::BlockFn& consume) {
    return platform::readBlocks(path, kBlock, consume);
  });
}

Result<std::string> readWholeListed(const std::string& path, const platform::FileStamp& listed) {
  return readSized(path, listed.size, [&](const platform::BlockFn& consume) {
    return platform::readUnchanged(path, listed, kBlock, consume);
  });
}

}  // namespace zv::publish
