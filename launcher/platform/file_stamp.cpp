/*
 * Tells files apart by the stamps the system gives them, and paths by where they really lead. A
 * verified read takes the open file's stamp before the first byte and after the last, and both
 * must match. The containment test compares resolved path texts first, then asks the file system
 * about each folder on the way up.
 */
#include "platform/file_stamp.h"

#include <filesystem>

#include "platform/paths.h"

namespace zv::platform {
namespace fs = std::filesystem;

bool sameFile(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.index == b.index;
}

bool sameContentStamp(const FileStamp& a, const FileStamp& b) {
  return sameFile(a, b) && a.kind == b.kind && a.size == b.size && a.modified == b.modified &&
         a.changed == b.changed;
}

Status readUnchanged(const std::string& path, const FileStamp& listed, size_t blockSize,
                     const BlockFn& consume) {
  auto reader = ZV_TRY(FileReader::openRegular(path));
  auto before = ZV_TRY(reader.stamp());
  if (!sameContentStamp(before, listed)) return failf("{} changed since it was listed", path);
  int64_t seen = 0;
  auto read = readBlocksAhead(reader, blockSize, [&](std::string_view block) {
    seen += static_cast<int64_t>(block.size());
    return consume(block);
  });
  if (!read) return read;
  auto after = ZV_TRY(reader.stamp());
  // The byte count catches a read that ended early although both stamps agree.
  if (!sameContentStamp(after, before) || seen != before.size) {
    return failf("{} changed while it was read", path);
  }
  return {};
}

namespace {

fs::path resolved(const std::string& utf8) {
  const fs::path path(std::u8string(utf8.begin(), utf8.end()));
  std::error_code ec;
  // Resolves links in the part that exists and only tidies the rest, so a missing path still gets
  // an answer.
  fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path, ec).lexically_normal() : out;
}

}  // namespace

bool liesWithin(const std::string& inner, const std::string& outer) {
  const fs::path in = resolved(inner);
  const fs::path out = resolved(outer);
  if (paths::isInside(out.string(), in.string())) return true;
  for (fs::path p = in;; p = p.parent_path()) {
    std::error_code ec;
    if (fs::equivalent(p, out, ec) && !ec) return true;
    // The parent of a root is the root itself, so without this exit the climb would never end.
    if (!p.has_relative_path()) return false;
  }
}

}  // namespace zv::platform
