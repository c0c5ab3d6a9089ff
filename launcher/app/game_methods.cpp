// The bound methods of the game: its folder, its installed build and its launch.
#include <optional>

#include <fmt/format.h>

#include "app/app.h"
#include "config/settings_store.h"
#include "game/installed_version.h"
#include "game/launch.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace zv {

// Dialog errors count as a cancel; a picked file stands for its folder.
std::string App::SelectGameDirectory() {
  auto* s = shell();
  std::string chosen;
  if (s) {
    auto file = s->openFileDialog("Select Zentrovane.exe Executable or Game Folder",
                                  {{"Zentrovane Executable (*.exe)", {"*.exe"}}});
    if (file) chosen = *file;
    if (chosen.empty()) {
      auto folder = s->openFolderDialog("Select Zentrovane.exe Root Folder");
      if (folder) chosen = *folder;
    }
  }
  if (chosen.empty()) {
    std::lock_guard lock(mu);
    return settings.GameDirectory;
  }
  if (platform::pathState(chosen) == platform::PathState::Present && !platform::isFolder(chosen)) {
    chosen = platform::paths::dirName(chosen);
  }
  std::lock_guard lock(mu);
  settings.GameDirectory = chosen;
  (void)saveUserSettingsTo(settingsPath_, settings);
  return chosen;
}

std::string App::requiredGameVersion() const {
  if (!remoteConfig || remoteConfigIsMock_) return {};
  return remoteConfig->ExpectedGameVersion;
}

GameVersionStatus App::CheckGameVersion() {
  std::string gameDir;
  std::string expected;
  {
    std::lock_guard lock(mu);
    gameDir = settings.GameDirectory;
    expected = requiredGameVersion();
  }
  return gameVersionStatus(GetInstalledGameVersion(gameDir), expected);
}

// The configuration's default arguments are not part of the client's command line: the
// client gets exactly the list that gameArguments builds.
std::string App::LaunchGameClient(const std::string& realmID) {
  std::optional<Realm> realm;
  UserSettings current;
  {
    std::lock_guard lock(mu);
    if (remoteConfig && remoteConfig->Realms && !realmID.empty()) {
      for (const auto& r : *remoteConfig->Realms) {
        if (r.ID == realmID) {
          realm = r;
          break;
        }
      }
    }
    current = settings;
  }
  // Starting some other realm in its place would put the player where the window does not
  // say, and report it as a success.
  if (!realm) {
    return fmt::format(
        "Error: Realm \"{}\" is not in the realm list. Refresh the realm list and choose a "
        "realm.",
        realmID);
  }

  const GameVersionStatus version = CheckGameVersion();
  if (!version.Match && !version.ExpectedVersion.empty()) {
    return fmt::format(
        "Error: Installed client version ({}) does not match required server version ({}). The "
        "client may crash or fail to function due to version mismatch.",
        version.InstalledVersion, version.ExpectedVersion);
  }
  if (auto launched = LaunchGame(current.GameDirectory, *realm, current, gameStarter); !launched) {
    return fmt::format("Error launching game: {}", launched.error());
  }
  return "Game launched successfully!";
}

}  // namespace zv
