/*
 * Starts the game client for a chosen realm. The launch call finds the executable, builds its
 * arguments from realm and settings, and starts it directly or through Wine. When that start fails
 * for lack of rights, the same arguments go to an elevated start instead. System calls go through
 * the starter passed in, so a recorder can take their place.
 */
#include "game/launch.h"

#include <fmt/format.h>

#include "game/find_executable.h"
#include "platform/paths.h"
#include "platform/windows_programs.h"

namespace zv {
namespace {

// The client is a Windows program: away from Windows it runs under Wine, in the prefix whose
// drive holds it (else the environment's own).
Status startUnderWine(const std::string& exe, const std::vector<std::string>& args,
                      const std::string& workDir, const ProcessStarter& starter) {
  const std::string wine = platform::findWine();
  if (wine.empty()) {
    return failf(
        "Wine is needed to run {} on this system and was not found: install the wine "
        "package, or set ZV_WINE to the wine program",
        exe);
  }
  platform::EnvironmentOverrides env;
  // The prefix is what precedes the last "/drive_c/": "/home/u/.wine/drive_c/Games/a.exe" gives
  // "/home/u/.wine". A match at position 0 would give an empty prefix, so it is left out and
  // WINEPREFIX is not overridden.
  if (const size_t drive = exe.rfind("/drive_c/"); drive != std::string::npos && drive > 0) {
    env.emplace_back("WINEPREFIX", exe.substr(0, drive));
  }
  // Wine takes the program as its first argument, and the client's own arguments must follow it in
  // order.
  std::vector<std::string> wineArgs{exe};
  wineArgs.insert(wineArgs.end(), args.begin(), args.end());
  return starter.start(wine, wineArgs, workDir, env);
}

Status startClient(const std::string& exe, const std::vector<std::string>& args,
                   const std::string& workDir, const ProcessStarter& starter) {
  if (platform::needsWine(exe)) return startUnderWine(exe, args, workDir, starter);
  return starter.start(exe, args, workDir, {});
}

}  // namespace

Realm localRealm() {
  Realm realm;
  realm.ID = "default";
  realm.Name = "Local Realm";
  realm.Host = "127.0.0.1";
  realm.Port = 28000;
  return realm;
}

// An empty host or a zero port falls back to the same address and port as localRealm, so a partly
// filled realm still gives a complete address.
std::vector<std::string> gameArguments(const Realm& realm, const UserSettings& settings) {
  std::vector<std::string> args{
      "-game",
      "-log",
      "-OVERRIDEYAKAADDRESS",
      fmt::format("-YAKAADDRESS={}", realm.Host.empty() ? "127.0.0.1" : realm.Host),
      fmt::format("-YAKAPORT={}", realm.Port == 0 ? 28000 : realm.Port),
      "-seekfreeloading",
      "-nosplash",
      "-nomoviestartup",
  };
  if (settings.Windowed) args.emplace_back("-windowed");
  // The resolution is passed as a pair or not at all: 1920 by 0 adds neither argument.
  if (settings.ResolutionX > 0 && settings.ResolutionY > 0) {
    args.push_back(fmt::format("-resX={}", settings.ResolutionX));
    args.push_back(fmt::format("-resY={}", settings.ResolutionY));
  }
  return args;
}

Status LaunchGame(const std::string& gameDir, const Realm& realm, const UserSettings& settings,
                  const ProcessStarter& starter) {
  const GameExecutable exe = FindGameExecutable(gameDir);
  if (exe.path.empty()) {
    return failf(
        "Zentrovane.exe not found in '{}'. Please set your valid game directory in Options",
        gameDir.empty() ? "configured folder" : gameDir);
  }
  const auto args = gameArguments(realm, settings);
  auto started = startClient(exe.path, args, exe.folder, starter);
  if (started) return {};
  // Read from the kind, never the words: the program's path is in them, and may hold any.
  if (const ErrorKind kind = started.error().kind;
      kind == ErrorKind::ElevationRequired || kind == ErrorKind::AccessDenied) {
    // From here the elevated start decides the outcome: if it fails too, its error is returned and
    // the first one is dropped.
    return launchElevated(exe.path, args, exe.folder, starter);
  }
  return fail(wrap(started.error(), "failed to start game process: {}"));
}

Status launchElevated(const std::string& exePath, const std::vector<std::string>& args,
                      const std::string& workDir, const ProcessStarter& starter) {
  // The elevated start takes one parameter string rather than a list, so the arguments are joined
  // and quoted here first.
  auto started = starter.startElevated(exePath, platform::windowsCommandLine(args), workDir);
  if (!started) return fail(wrap(started.error(), "elevated game launch failed: {}"));
  return {};
}

}  // namespace zv
