#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Path texts, cleaned the same way on every system. The *With forms take the separator so
// the Windows rules (drive letters, UNC shares) are exercised on any build.
namespace zv::platform::paths {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// "." and ".." resolved, doubled separators folded, the other slash made `sep`.
// An empty path cleans to ".".
std::string cleanWith(std::string_view path, char sep);
// Joins the non-empty parts with `sep` and cleans; all parts empty gives "".
std::string joinWith(std::initializer_list<std::string_view> parts, char sep);
// True when `path` names `root` itself or something below it, after cleaning both.
// A root of "" or "." means the working folder: anything relative that does not climb out.
bool isInsideWith(std::string_view root, std::string_view path, char sep);
bool isAbsoluteWith(std::string_view path, char sep);
// Length of a leading volume ("C:" or "\\host\share"); always 0 for '/'.
size_t volumeLengthWith(std::string_view path, char sep);

inline std::string clean(std::string_view path) { return cleanWith(path, kSeparator); }
inline std::string join(std::initializer_list<std::string_view> parts) {
  return joinWith(parts, kSeparator);
}
inline bool isInside(std::string_view root, std::string_view path) {
  return isInsideWith(root, path, kSeparator);
}

// The last component: everything after the last '/' or '\'.
std::string_view baseName(std::string_view path);
// Everything before the last separator of a cleaned native path ("." when there is none).
std::string dirName(std::string_view path);

}  // namespace zv::platform::paths
