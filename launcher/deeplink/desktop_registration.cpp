#include <fmt/format.h>

#include "deeplink/registration.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/temp_file.h"
#include "platform/user_environment.h"

namespace zv::deeplink {
namespace {

constexpr std::string_view kSchemeMime = "x-scheme-handler/zv-emu-launcher";
constexpr std::string_view kIconName = "zv-emu-launcher";
constexpr std::string_view kDefaultsSection = "[Default Applications]";

// Exec's quoting: a path holding a reserved character is put in double quotes, inside which
// a backslash escapes `"`, backquote, `$` and itself; then the whole value is a desktop-entry
// string, whose own escaping doubles each backslash. A literal percent sign is written "%%".
// A plain path stays unquoted, which simple openers (xdg-open's generic mode) also read.
std::string execArgument(const std::string& path) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string arg;
  const bool quote = path.find_first_of(kReserved) != std::string::npos;
  if (quote) arg += '"';
  for (char c : path) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
    if (c == '%') arg += '%';
    arg += c;
  }
  if (quote) arg += '"';
  std::string value;
  for (char c : arg) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The desktop's lists and our own entry and icons are small; a FIFO or a huge file in their
// place is an error rather than a hang.
const platform::ReadLimits kOwnFileLimits = platform::ReadLimits::regularFile(size_t{4} << 20);

// Writes `text` to `path` unless it already holds exactly that.
Status writeIfChanged(const std::string& path, std::string_view text, mode_t mode) {
  if (auto old = platform::readFile(path, kOwnFileLimits); old && *old == text) return {};
  if (auto ok = platform::makeFolders(platform::paths::dirName(path), 0755); !ok) return ok;
  return platform::writeFileAtomic(path, text, platform::FileMode{mode, false, true});
}

std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

Result<DesktopFolders> userDesktopFolders() {
  const platform::UserEnvironment env = platform::userEnvironment();
  if (env.dataHome.empty() || env.configHome.empty()) {
    return failf("the home folder is not known (HOME is not set)");
  }
  return DesktopFolders{env.dataHome, env.configHome};
}

Result<std::string> desktopEntryText(const std::string& exePath) {
  for (unsigned char c : exePath) {
    if (c < 0x20 || c == 0x7F) {
      return failf("the launcher's path holds a control character and cannot be registered");
    }
  }
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=ZV Emulator Launcher\n"
      "Comment=Zentrovane Emulator Launcher\n"
      "Exec={} %u\n"
      "Icon={}\n"
      "Terminal=false\n"
      "Categories=Game;\n"
      "MimeType={};\n",
      execArgument(exePath), kIconName, kSchemeMime);
}

std::string withDefaultHandler(std::string_view mimeapps) {
  const std::string entry = fmt::format("{}={}", kSchemeMime, kDesktopEntryName);
  std::string out;
  bool inDefaults = false;
  bool written = false;
  while (!mimeapps.empty()) {
    const size_t end = mimeapps.find('\n');
    const std::string_view line = mimeapps.substr(0, end);
    mimeapps.remove_prefix(end == std::string_view::npos ? mimeapps.size() : end + 1);
    const std::string_view bare = trimmedLine(line);
    if (!bare.empty() && bare.front() == '[') {
      // Leaving the defaults section without our line: it goes at the section's end.
      if (inDefaults && !written) {
        out += entry + "\n";
        written = true;
      }
      inDefaults = bare == kDefaultsSection;
    } else if (inDefaults) {
      const size_t eq = bare.find('=');
      if (eq != std::string_view::npos && trimmedLine(bare.substr(0, eq)) == kSchemeMime) {
        if (!written) out += entry + "\n";
        written = true;
        continue;
      }
    }
    out += line;
    out += '\n';
  }
  if (inDefaults && !written) {
    out += entry + "\n";
    written = true;
  }
  if (!written) {
    if (!out.empty()) out += '\n';
    out += fmt::format("{}\n{}\n", kDefaultsSection, entry);
  }
  return out;
}

Status registerProtocolDesktop(const std::string& exePath, const DesktopFolders& folders,
                               std::span<const IconFile> icons) {
  auto entry = ZV_TRY(desktopEntryText(exePath));
  for (const auto& icon : icons) {
    const std::string path = platform::paths::join({folders.dataHome, "icons", "hicolor",
                                                    fmt::format("{0}x{0}", icon.size), "apps",
                                                    fmt::format("{}.png", kIconName)});
    const std::string_view png(reinterpret_cast<const char*>(icon.png.data()), icon.png.size());
    if (auto ok = writeIfChanged(path, png, 0644); !ok) return ok;
  }
  if (auto ok = writeIfChanged(
          platform::paths::join({folders.dataHome, "applications", kDesktopEntryName}), entry,
          0644);
      !ok) {
    return ok;
  }
  const std::string mimeapps = platform::paths::join({folders.configHome, "mimeapps.list"});
  auto old = platform::readFile(mimeapps, kOwnFileLimits);
  if (!old && platform::pathState(mimeapps) != platform::PathState::Missing) {
    // Never replace a list we could not read: the player's other defaults are in it.
    return fail(wrap(old.error(), "cannot read {}: {}", mimeapps));
  }
  return writeIfChanged(mimeapps, withDefaultHandler(old ? *old : std::string()), 0644);
}

// Away from Windows the scheme is the desktop's: an entry and its icons in the user's folders.
Status RegisterProtocolHandler() {
  auto exe = platform::executablePath();
  if (!exe) return fail(wrap(exe.error(), "failed to get executable path: {}"));
  auto folders = ZV_TRY(userDesktopFolders());
  return registerProtocolDesktop(*exe, folders, launcherIcons());
}

}  // namespace zv::deeplink
