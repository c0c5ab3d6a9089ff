/*
 * Answers page requests from a table of files in memory. pageResponse asks findPageAsset, which
 * decodes the path, drops leading slashes and compares it exactly, case included, with each
 * asset's path; a refused path and an unknown one both end as the 404. The results point into the
 * caller's table, so its data must outlive them.
 */
#include "shell/page_assets.h"

#include <algorithm>
#include <optional>
#include <string>

namespace zv::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path with its %XX escapes decoded; none for a broken escape, a NUL or a ".." component.
std::optional<std::string> decodePath(std::string_view raw) {
  std::string path;
  path.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      path += raw[i];
      continue;
    }
    const int high = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
    const int low = i + 2 < raw.size() ? hexValue(raw[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    // "%20" gives 2 * 16 + 0 = 32, a space. The output is not decoded again, so "%2520" ends as
    // "%20".
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // Runs on the decoded text, so "%2e%2e" is caught too. Whole components are compared: "a..b"
  // passes, "a/.." does not.
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (std::string_view(path).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

}  // namespace

const PageAsset* findPageAsset(std::span<const PageAsset> assets, std::string_view requestPath) {
  // Cut before decoding, so an escaped "%3F" stays part of the file name.
  const auto decoded = decodePath(requestPath.substr(0, requestPath.find_first_of("?#")));
  if (!decoded) return nullptr;
  std::string_view path = *decoded;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const PageAsset& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

PageResponse pageResponse(std::span<const PageAsset> assets, std::string_view requestPath) {
  // Static because the response's body still points at these bytes after the return.
  static constexpr std::string_view kNotFound = "Not Found";
  if (const PageAsset* asset = findPageAsset(assets, requestPath)) {
    return {200, "OK", asset->mimeType, asset->bytes};
  }
  return {404,
          kNotFound,
          "text/plain",
          {reinterpret_cast<const unsigned char*>(kNotFound.data()), kNotFound.size()}};
}

}  // namespace zv::shell
