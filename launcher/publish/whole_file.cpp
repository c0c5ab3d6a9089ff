#include "publish/whole_file.h"

#include <cstring>

#include "platform/file_tree.h"
#include "platform/files.h"

namespace zv::publish {

Result<std::string> readWholeFile(const std::string& path) {
  auto size = platform::regularFileSize(path);
  if (!size) return fail(size.error());
  std::string data(static_cast<size_t>(*size), '\0');
  size_t filled = 0;
  auto ok = platform::readBlocks(path, size_t{1} << 20, [&](std::string_view block) -> Status {
    if (block.size() > data.size() - filled) return failf("{} grew while being read", path);
    std::memcpy(data.data() + filled, block.data(), block.size());
    filled += block.size();
    return {};
  });
  if (!ok) return fail(ok.error());
  if (filled != data.size()) return failf("{} shrank while being read", path);
  return data;
}

}  // namespace zv::publish
