/*
 * Works on path text alone and never asks the file system, so symbolic links are not resolved.
 * Joining and the containment test both go through the cleaning step, which sets the volume aside
 * before it resolves "..". The separator passed in selects the rules: a backslash turns on drives,
 * shares and comparison without letter case.
 */
#include "platform/paths.h"

#include <vector>

#include "common/text.h"

namespace zv::platform::paths {
namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

// Both slashes are converted for either separator, so with '/' the name "a\b" becomes two
// components, "a/b".
std::string nativeSlashes(std::string_view path, char sep) {
  std::string out(path);
  for (char& c : out) {
    if (isSlash(c)) c = sep;
  }
  return out;
}

}  // namespace

size_t volumeLengthWith(std::string_view path, char sep) {
  if (sep != '\\') return 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'))) {
    return 2;
  }
  // \\host\share: both names must be present and non-empty.
  if (path.size() >= 5 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2])) {
    size_t hostEnd = 2;
    while (hostEnd < path.size() && !isSlash(path[hostEnd])) ++hostEnd;
    // Refuses a host without a share, such as "\\abc" or "\\abc\", and keeps the index of the
    // share's first character in range.
    if (hostEnd >= path.size() - 1) return 0;
    size_t shareStart = hostEnd + 1;
    if (isSlash(path[shareStart])) return 0;
    size_t shareEnd = shareStart;
    while (shareEnd < path.size() && !isSlash(path[shareEnd])) ++shareEnd;
    return shareEnd;
  }
  return 0;
}

bool isAbsoluteWith(std::string_view path, char sep) {
  size_t vol = volumeLengthWith(path, sep);
  if (sep == '\\') {
    // "C:x" is relative to the drive's current folder, which is still outside our control.
    return vol > 0 || (!path.empty() && isSlash(path[0]));
  }
  return !path.empty() && isSlash(path[0]);
}

std::string cleanWith(std::string_view raw, char sep) {
  const std::string path = nativeSlashes(raw, sep);
  const size_t vol = volumeLengthWith(path, sep);
  std::string volume = path.substr(0, vol);
  std::string_view rest = std::string_view(path).substr(vol);
  if (rest.empty()) {
    // A bare UNC share stays as it is; a bare drive means its current folder.
    if (vol > 2) return volume;
    return volume + ".";
  }
  const bool rooted = rest.front() == sep;

  std::vector<std::string_view> parts;
  // These sit at the front of the list, and a later ".." must not remove them. "a/../../b" drops
  // "a", keeps one ".." and ends as "../b"; a rooted "/../b" becomes "/b", since nothing lies
  // above the root.
  size_t climbs = 0;  // leading ".." kept for relative paths
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(sep, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.size() > climbs) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
        ++climbs;
      }
      continue;
    }
    parts.push_back(part);
  }

  std::string out = volume;
  if (rooted) out += sep;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  // Nothing was left after the volume: "a/.." becomes ".".
  if (out.size() == volume.size()) out += '.';
  return out;
}

std::string joinWith(std::initializer_list<std::string_view> parts, char sep) {
  std::string joined;
  // A later part with a leading slash does not start over: "a" and "/b" join as "a/b".
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += sep;
    joined += part;
  }
  if (joined.empty()) return {};
  return cleanWith(joined, sep);
}

bool isInsideWith(std::string_view rootRaw, std::string_view pathRaw, char sep) {
  const std::string root = cleanWith(rootRaw, sep);
  const std::string path = cleanWith(pathRaw, sep);
  const auto same = [sep](std::string_view a, std::string_view b) {
    return sep == '\\' ? equalFold(a, b) : a == b;
  };
  // A cleaned relative path has no "./" in front to compare, so only climbing out is tested. The
  // separator after ".." matters: "..x" is an ordinary name and stays inside.
  if (root == ".") {
    if (isAbsoluteWith(path, sep)) return false;
    return path != ".." && !path.starts_with(std::string("..") + sep);
  }
  if (same(root, path)) return true;
  // The closing separator keeps "/gamedata" from counting as inside "/game". A root such as "/"
  // already ends with one.
  std::string prefix = root;
  if (prefix.back() != sep) prefix += sep;
  return path.size() > prefix.size() &&
         same(std::string_view(path).substr(0, prefix.size()), prefix);
}

std::string_view baseName(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

std::string dirName(std::string_view path) {
  size_t pos = path.find_last_of(kSeparator);
  if (pos == std::string_view::npos) return ".";
  // The parent of "/a" is "/", not an empty text.
  if (pos == 0) return std::string(1, kSeparator);
  return std::string(path.substr(0, pos));
}

}  // namespace zv::platform::paths
