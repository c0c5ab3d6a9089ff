/*
 * Turns a manifest path into the forms the patcher needs: a Windows-style relative path, a local
 * file path, a URL path and a short name. The local form is built on the Windows one, so the same
 * refusals apply to both.
 */
#include "patcher/entry_paths.h"

#include "platform/paths.h"
#include "platform/windows_names.h"

namespace zv::patcher {

Result<std::string> windowsRelativePath(std::string_view entryPath) {
  std::string_view rel = entryPath;
  while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
  // Every component as written, before ".." hides one; the rule on ':' refuses drives too.
  if (auto why = platform::windowsNameProblem(rel); !why.empty()) return failf("{}", why);
  std::string windowsForm = platform::paths::cleanWith(rel, '\\');
  if (windowsForm == ".") return failf("names the game folder itself");
  // Cleaning leaves a climb at the front: "a\..\..\b" becomes "..\b". The separator in the test
  // keeps it from matching a plain name such as "..data".
  if (windowsForm == ".." || windowsForm.starts_with("..\\")) {
    return failf("climbs above the game folder");
  }
  return windowsForm;
}

Result<std::string> localPath(std::string_view gameDir, std::string_view entryPath) {
  auto rel = windowsRelativePath(entryPath);
  if (!rel) return fail(rel.error());
  std::string local = platform::paths::join({gameDir, *rel});
  // A second check, on the joined result, which must lie below the folder and not be the folder
  // itself.
  if (!platform::paths::isInside(gameDir, local) || local == platform::paths::clean(gameDir)) {
    return failf("lies outside the game folder");
  }
  return local;
}

std::string urlPath(std::string_view entryPath) {
  std::string out(entryPath);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  if (!out.empty() && out.front() == '/') out.erase(0, 1);
  return out;
}

std::string_view displayName(std::string_view entryPath) {
  return platform::paths::baseName(entryPath);
}

}  // namespace zv::patcher
