#include "patcher/entry_paths.h"

#include "platform/paths.h"

namespace zv::patcher {

namespace {

// C0 controls, DEL, and C1 controls as UTF-8 encodes them (0xC2 0x80-0x9F).
bool hasControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> localPath(std::string_view gameDir, std::string_view entryPath) {
  if (hasControlCharacter(entryPath)) return std::nullopt;
  std::string_view rel = entryPath;
  while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);

  // Judged by the Windows rules, which are the stricter ones, so a manifest behaves alike
  // on every build.
  if (platform::paths::volumeLengthWith(rel, '\\') > 0) return std::nullopt;
  const std::string windowsForm = platform::paths::cleanWith(rel, '\\');
  if (windowsForm == "." || windowsForm == ".." || windowsForm.starts_with("..\\")) {
    return std::nullopt;
  }

  std::string local = platform::paths::join({gameDir, rel});
  if (!platform::paths::isInside(gameDir, local) || local == platform::paths::clean(gameDir)) {
    return std::nullopt;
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
