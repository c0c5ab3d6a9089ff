#pragma once

#include <span>
#include <string>

#include "common/error.h"
#include "platform/registry.h"

namespace zv::deeplink {

inline constexpr std::string_view kSchemeKey = R"(Software\Classes\zv-emu-launcher)";

// Registers the "zv-emu-launcher" scheme for the current user, naming the running executable;
// run on every start, so a moved launcher is found again.
Status RegisterProtocolHandler();

// The three registry values under the current user.
Status registerProtocolWindows(
    const std::string& exePath,
    const platform::RegistryCreateFn& createKey = platform::createUserRegistryKey);

// The freedesktop way: a desktop entry for the scheme in the user's applications folder, the
// icon in the hicolor sizes, and the entry made the scheme's default handler.
struct DesktopFolders {
  std::string dataHome;    // $XDG_DATA_HOME, else ~/.local/share
  std::string configHome;  // $XDG_CONFIG_HOME, else ~/.config
};
Result<DesktopFolders> userDesktopFolders();

struct IconFile {
  int size;  // pixels per side
  std::span<const unsigned char> png;
};

Status registerProtocolDesktop(const std::string& exePath, const DesktopFolders& folders,
                               std::span<const IconFile> icons);

// The desktop entry's text for an executable at `exePath`; an error for a path that a desktop
// entry cannot carry (control characters).
Result<std::string> desktopEntryText(const std::string& exePath);

// `mimeapps` with the scheme's default handler set to our entry, everything else kept.
std::string withDefaultHandler(std::string_view mimeapps);

// The launcher's icon, laid into the executable in the hicolor sizes.
std::span<const IconFile> launcherIcons();

inline constexpr std::string_view kDesktopEntryName = "zv-emu-launcher.desktop";

}  // namespace zv::deeplink
