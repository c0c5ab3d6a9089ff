/*
 * Turns a decoded request path into a regular file under the site's root and labels it by
 * extension. The path's text is checked first, then the file system resolves links, and the result
 * is compared with the root once more.
 */
#include "site_files.h"

#include <algorithm>
#include <ranges>
#include <system_error>
#include <utility>

namespace zv::demo {
namespace fs = std::filesystem;

namespace {

// True when `path` is `root` itself or lies below it, compared component by component.
bool isInside(const fs::path& root, const fs::path& path) {
  // Comparing components keeps "/srv/site2/a" out of "/srv/site", which a plain text prefix would
  // let in.
  auto [rootEnd, pathAt] = std::ranges::mismatch(root, path);
  return rootEnd == root.end();
}

}  // namespace

std::optional<fs::path> siteFile(const fs::path& root, std::string_view requestPath) {
  if (!requestPath.starts_with('/') || requestPath.find('\\') != std::string_view::npos ||
      requestPath.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  fs::path file = root;
  for (auto part : requestPath | std::views::split('/')) {
    const std::string_view name(part.begin(), part.end());
    if (name == "..") return std::nullopt;
    // Leading, doubled and trailing slashes give empty parts, so "/a//b/" names the same file as
    // "/a/b".
    if (name.empty() || name == ".") continue;
    file /= name;
  }
  // Links inside the site may point anywhere; only what they resolve to counts.
  std::error_code error;
  fs::path resolved = fs::canonical(file, error);
  if (error || !isInside(root, resolved) || !fs::is_regular_file(resolved, error)) {
    return std::nullopt;
  }
  return resolved;
}

std::string contentTypeFor(const fs::path& file) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".json", "application/json"}, {".png", "image/png"},  {".svg", "image/svg+xml"},
      {".html", "text/html"},        {".txt", "text/plain"}, {".css", "text/css"},
      {".js", "text/javascript"},    {".jpg", "image/jpeg"}, {".webp", "image/webp"},
  };
  const std::string extension = file.extension().string();
  // The comparison is case-sensitive: ".PNG" falls through to the default.
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace zv::demo
