#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/files.h"
#include "platform/temp_file.h"
#include "updater/launcher_manifest.h"
#include "updater/release_trust.h"
#include "updater/update_network.h"

namespace zv::updater {

// The system calls a self-update makes; tests put stand-ins in their place.
struct SelfUpdateSystem {
  std::function<Result<std::string>()> executablePath;
  std::function<Result<std::vector<std::string>>()> arguments;
  platform::RenameFn rename;
  std::function<Result<int64_t>(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workDir)>
      startProcess;
  // Does not return in the launcher; a test's stand-in may.
  std::function<void(int status)> exitProcess;
  std::function<bool(const std::string& folder)> canWriteFolder = platform::canWriteFolder;

  static SelfUpdateSystem real();
};

struct SelfUpdateOptions {
  UpdateNetwork network;
  // Base64 Ed25519 public key; empty means the release is trusted on its transport.
  std::string releaseKey;
  std::string runningVersion;
  SelfUpdateSystem system;

  // The launcher's own: its build's release key and version, the real system.
  static SelfUpdateOptions launcher();
};

// The whole self-update for a configuration domain, as the page's UpdateLauncher asks for it:
// the result for the page, "Update failed: …" or "No launcher update URL configured: …". On
// success the process has ended before this returns.
std::string updateLauncherFrom(const std::string& configDomain, const SelfUpdateOptions& options);

// The page's update check: a newer release is offered only when the self-update would install
// it, by the same trust rule and into a folder it can write; why not is logged once.
UpdateCheckResult checkInstallableUpdate(const std::string& configDomain,
                                         const SelfUpdateOptions& options);

// Admits, downloads, verifies and swaps in the announced release and restarts into it.
Status PerformLauncherSelfUpdate(const std::string& downloadURL, const std::string& expectedSHA256,
                                 const Announcement& announcement,
                                 const SelfUpdateOptions& options);

// Downloads into `newPath` (beside `executablePath`, whose permission bits it takes) while
// computing its SHA-256, and hands back the verified file still uncommitted: dropping it removes
// `newPath`. Every failure leaves no file at `newPath`. The body may hold `announcedSize` bytes
// (when above 0) and never more than the network's ceiling, within a deadline that grows with it.
Result<platform::TempFile> downloadAndUpdateBinary(const std::string& downloadURL,
                                                   const std::string& expectedSHA256,
                                                   const std::string& newPath,
                                                   const std::string& executablePath,
                                                   DownloadRule rule, const UpdateNetwork& network,
                                                   int64_t announcedSize = 0);

// Moves the running executable to ".old", the download into its place, starts it with this
// process's arguments in the executable's folder, and ends this process with status 0.
Status swapAndRestartBinary(const std::string& executablePath, platform::TempFile download,
                            const SelfUpdateSystem& system);

// At start: removes the ".old" an update left, a ".new" an interrupted one left unless a running
// launcher still writes it, and temporaries that ended launchers left for the executable or the
// settings file in its folder (all logged), and a stale "update_launcher.bat" (silently).
void cleanupLegacyUpdateFiles(const SelfUpdateSystem& system = SelfUpdateSystem::real());

}  // namespace zv::updater
