#include "platform/file_tree.h"

#include <filesystem>

namespace zv::platform {
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& p) {
  const auto u8 = p.generic_u8string();
  return {u8.begin(), u8.end()};
}

}  // namespace

Result<std::vector<TreeEntry>> listTree(const std::string& root) {
  std::error_code ec;
  const fs::path base(root);
  if (!fs::is_directory(base, ec)) return failf("{}: not a folder", root);
  std::vector<TreeEntry> entries;
  fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
  if (ec) return failf("list {}: {}", root, ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return failf("list {}: {}", root, ec.message());
    const fs::directory_entry& entry = *it;
    std::error_code kindError;
    const bool link = entry.is_symlink(kindError);
    if (entry.is_directory(kindError)) {
      if (link) {
        it.disable_recursion_pending();
        entries.push_back({text(entry.path().lexically_relative(base)), 0, false});
      }
      continue;
    }
    TreeEntry out{text(entry.path().lexically_relative(base)), 0, false};
    if (entry.is_regular_file(kindError)) {
      out.regular = true;
      out.size = static_cast<int64_t>(entry.file_size(kindError));
      if (kindError) return failf("stat {}: {}", entry.path().string(), kindError.message());
    }
    entries.push_back(std::move(out));
  }
  if (ec) return failf("list {}: {}", root, ec.message());
  return entries;
}

Result<int64_t> regularFileSize(const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) return failf("stat {}: {}", path, ec.message());
  if (!fs::is_regular_file(status)) return failf("{}: not a regular file", path);
  const auto size = fs::file_size(path, ec);
  if (ec) return failf("stat {}: {}", path, ec.message());
  return static_cast<int64_t>(size);
}

}  // namespace zv::platform
