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
    // UTF-8, as every path the platform layer takes (not the ANSI code page on Windows).
    const auto native = entry.path().u8string();
    auto stamp = ZV_TRY(stampOf(std::string(native.begin(), native.end())));
    if (stamp.kind == FileStamp::Kind::Folder) continue;
    TreeEntry out{text(entry.path().lexically_relative(base)), 0, false, false, stamp};
    if (stamp.kind == FileStamp::Kind::Regular) {
      out.regular = true;
      out.size = stamp.size;
    }
    out.link = stamp.kind == FileStamp::Kind::Link;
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
