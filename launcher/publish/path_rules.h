#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::publish {

// A file of the build that cannot go into the manifest, and why.
struct RefusedPath {
  std::string path;
  std::string reason;
};

// Why `path` (relative, '/'-separated, as the walk found it) cannot be named safely in the
// manifest or fetched from the site, or "" when it can.
std::string pathProblem(std::string_view path);

// The paths that only letter case tells apart from another one, letters of any script
// included (they would land on the same file on a Windows player's disk), and a file whose
// name is also a folder's. The paths must have passed `pathProblem`.
std::vector<RefusedPath> caseCollisions(const std::vector<std::string>& paths);

// A path in the refusal list: control characters and bytes that are not UTF-8 shown as \xNN,
// so the list stays readable.
std::string printable(std::string_view path);

}  // namespace zv::publish
