#include "platform/file_tree.h"

#include <filesystem>

#include "platform/windows_names.h"

namespace zv::platform {
namespace fs = std::filesystem;

namespace {

// UTF-8, as every path the platform layer takes (not the ANSI code page on Windows).
std::string utf8(const fs::path& p) {
  const auto u8 = p.u8string();
  return {u8.begin(), u8.end()};
}

// The name a folder's listing gave. On Windows a name holding ':' reads as a drive, which
// replaces the folder in the listed path rather than extending it.
std::string listedName(const fs::path& folder, const fs::path& listed) {
  return utf8(listed.parent_path() == folder ? listed.filename() : listed);
}

}  // namespace

Result<std::vector<TreeEntry>> listTree(const std::string& root) {
  std::error_code ec;
  const fs::path base(root);
  if (!fs::is_directory(base, ec)) return failf("{}: not a folder", root);
  std::vector<TreeEntry> entries;
  // Folders still to list: where they are, and their path relative to `root`.
  std::vector<std::pair<fs::path, std::string>> folders = {{base, ""}};
  while (!folders.empty()) {
    const auto [folder, folderPath] = std::move(folders.back());
    folders.pop_back();
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = listedName(folder, it->path());
      TreeEntry out{folderPath, 0, false, false, {}};
      if (!out.path.empty()) out.path += '/';
      out.path += name;
      // Windows would answer for another file or a device, so no system is asked about it;
      // the caller refuses it by its name.
      if (!windowsNameProblem(name).empty()) {
        entries.push_back(std::move(out));
        continue;
      }
      auto stamp = ZV_TRY(stampOf(utf8(it->path())));
      if (stamp.kind == FileStamp::Kind::Folder) {
        folders.emplace_back(it->path(), out.path);
        continue;
      }
      out.regular = stamp.kind == FileStamp::Kind::Regular;
      out.link = stamp.kind == FileStamp::Kind::Link;
      if (out.regular) out.size = stamp.size;
      out.stamp = stamp;
      entries.push_back(std::move(out));
    }
    if (ec) return failf("list {}: {}", utf8(folder), ec.message());
  }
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
