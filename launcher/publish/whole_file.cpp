#include "publish/whole_file.h"

#include <cstring>

#include "platform/file_tree.h"
#include "platform/files.h"

namespace zv::publish {

Result<std::string> readWholeFile(const std::string& path) {
  auto size = platform::regularFileSize(path);
  if (!size) return fail(size.error());
  std::string data;
  Status ok;
  size_t filled = 0;
  // Filled straight from the blocks, without clearing the buffer first.
  data.resize_and_overwrite(static_cast<size_t>(*size), [&](char* buffer, size_t capacity) {
    ok = platform::readBlocks(path, size_t{1} << 20, [&](std::string_view block) -> Status {
      if (block.size() > capacity - filled) return failf("{} grew while being read", path);
      std::memcpy(buffer + filled, block.data(), block.size());
      filled += block.size();
      return {};
    });
    return filled;
  });
  if (!ok) return fail(ok.error());
  if (filled != static_cast<size_t>(*size)) return failf("{} shrank while being read", path);
  return data;
}

}  // namespace zv::publish
