#include "config/settings_store.h"

#include <algorithm>

#include "common/log.h"
#include "common/text.h"
#include "config/json_forms.h"
#include "platform/paths.h"

#ifndef ZV_DEFAULT_CONFIG_DOMAIN
#define ZV_DEFAULT_CONFIG_DOMAIN "https://zentrovane.example"
#endif

namespace zv {

std::string_view DefaultConfigDomain() { return ZV_DEFAULT_CONFIG_DOMAIN; }

std::string settingsFolderFor(const std::string& exeDir, bool exeDirWritable,
                              const std::string& configHome) {
  // Packages own these folders; even root's launcher must not leave its settings there.
  static constexpr std::string_view kSystemFolders[] = {"/usr", "/bin", "/sbin"};
  const bool system = std::ranges::any_of(kSystemFolders, [&](std::string_view root) {
    return platform::paths::isInsideWith(root, exeDir, '/');
  });
  if (configHome.empty() || (exeDirWritable && !system)) return exeDir;
  return platform::paths::join({configHome, "zv-emu-launcher"});
}

Result<std::string> GetSettingsPath() {
  std::string dir = platform::executableDir();
  if (dir.empty()) dir = platform::workingDir();
  const std::string folder =
      settingsFolderFor(dir, platform::canWriteFolder(dir), platform::userConfigHome());
  // A failure here shows at the first save, with the system's reason.
  if (folder != dir) (void)platform::makeFolders(folder, 0700);
  dir = folder;
  return platform::paths::join({dir, kSettingsFileName});
}

UserSettings DefaultUserSettings() {
  UserSettings s;
  s.ConfigDomain = std::string(DefaultConfigDomain());
  s.Windowed = true;
  s.ResolutionX = 1280;
  s.ResolutionY = 720;
  s.Language = "EN";
  return s;
}

namespace {

// The file's settings as written, or why they cannot be had.
Result<UserSettings> readSettingsFile(const std::string& path) {
  auto text =
      ZV_TRY(platform::readFile(path, platform::ReadLimits::regularFile(kSettingsFileCeiling)));
  return json::decode<UserSettings>(text);
}

// A file that loaded as the defaults still holds the player's realms and folder: it is moved
// aside before anything replaces it, so they can be recovered by hand.
Status keepUnreadableSettings(const std::string& path) {
  if (platform::pathState(path) != platform::PathState::Present) return {};
  auto read = readSettingsFile(path);
  if (read) return {};
  const std::string kept = path + std::string(kUnreadableSettingsSuffix);
  if (auto moved = platform::renameFile(path, kept); !moved) {
    return fail(wrap(moved.error(), "cannot keep the unreadable settings file as {}: {}", kept));
  }
  logf("[App] The settings file could not be read ({}); it was kept as {}", read.error(), kept);
  return {};
}

}  // namespace

UserSettings loadUserSettingsFrom(const std::string& path) {
  auto read = readSettingsFile(path);
  if (!read) return DefaultUserSettings();
  UserSettings s = std::move(*read);
  if (trimSpace(s.ConfigDomain).empty()) s.ConfigDomain = std::string(DefaultConfigDomain());
  return s;
}

std::string formatUserSettings(const UserSettings& settings) { return json::encode(settings, 2); }

Status saveUserSettingsTo(const std::string& path, const UserSettings& settings,
                          const platform::RenameFn& rename) {
  if (auto kept = keepUnreadableSettings(path); !kept) return kept;
  return platform::writeFileAtomic(path, formatUserSettings(settings), 0644, rename);
}

}  // namespace zv
