/*
 * Replaces the running launcher's executable with an announced release and starts it.
 * updateLauncherFrom fetches the announcement and hands it to PerformLauncherSelfUpdate, which
 * admits the release, downloads it to a file beside the executable and checks its digest; then the
 * files are swapped, the new program is started and this process is told to end.
 * checkInstallableUpdate applies the same admission when looking for updates, so that the offer
 * and the installation agree. cleanupLegacyUpdateFiles removes what an earlier or interrupted
 * update left behind. Process and most file operations go through SelfUpdateSystem, so they can be
 * substituted.
 */
#include "updater/self_update.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/log.h"
#include "common/text.h"
#include "config/settings_store.h"
#include "net/download.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/self_process.h"
#include "platform/stale_temps.h"
#include "updater/endpoint.h"
#include "updater/release_signature.h"
#include "version/version.h"

namespace zv::updater {
namespace {

// The check runs at every refresh; one line per distinct refusal is enough.
bool firstTimeSaid(const std::string& text) {
  // Lives as long as the process and is guarded by its own mutex, so checks on several threads
  // share one memory. The set grows by one entry for each distinct line.
  static std::mutex mu;
  static std::set<std::string> said;
  std::lock_guard lock(mu);
  return said.insert(text).second;
}

}  // namespace

SelfUpdateSystem SelfUpdateSystem::real() {
  // The values are matched to the members by position, so they must follow the order in which
  // SelfUpdateSystem declares them.
  return {platform::executablePath,
          platform::ownArguments,
          platform::renameFile,
          platform::startDetachedProcess,
          [](int status) { platform::endOwnProcess(status); },
          platform::canWriteFolder};
}

SelfUpdateOptions SelfUpdateOptions::launcher() {
  SelfUpdateOptions options;
  options.releaseKey = std::string(BuiltInReleaseKey());
  options.runningVersion = ResolveLauncherVersion();
  options.system = SelfUpdateSystem::real();
  return options;
}

// Returns text for the player in every case, success included; nothing is thrown or reported by
// another way here.
std::string updateLauncherFrom(const std::string& configDomain, const SelfUpdateOptions& options) {
  // A blank domain counts as none and gives way to the default one.
  std::string domain(trimSpace(configDomain));
  if (domain.empty()) domain = DefaultConfigDomain();
  logf("[App] [DEBUG] UpdateLauncher requested with domainURL: '{}'", domain);

  // Fetched anew and not taken from an earlier check, so the release installed may be later than
  // the one the player was offered. It therefore has to be admitted again.
  auto announcement = fetchAnnouncement(domain, options.network);
  // The order matters: the manifest may be read only once the fetch is known to have succeeded.
  if (!announcement || announcement->manifest.DownloadURL.empty()) {
    // The player's text, made here once; an announcement without a URL has no cause to name.
    const std::string text =
        announcement ? std::string(
                           "No launcher update URL configured: the update announcement names no "
                           "download_url")
                     : fmt::format("No launcher update URL configured: {}", announcement.error());
    logf("[App] [ERROR] UpdateLauncher failed: {}", text);
    return text;
  }
  const LauncherManifest& manifest = announcement->manifest;
  const std::string downloadURL = FormatEndpointURL(domain, manifest.DownloadURL);
  logf("[App] [DEBUG] UpdateLauncher proceeding with downloadURL: '{}', checksum: '{}'",
       downloadURL, manifest.ChecksumSHA256);

  // The digest is passed beside the announcement it comes from. The two must stay the same,
  // because the signature is checked on the announcement's digest and the file on this argument.
  if (auto ok =
          PerformLauncherSelfUpdate(downloadURL, manifest.ChecksumSHA256, *announcement, options);
      !ok) {
    const std::string text = fmt::format("Update failed: {}", ok.error());
    logf("[App] [ERROR] PerformLauncherSelfUpdate error: {}", text);
    return text;
  }
  // swapAndRestartBinary has asked the process to end by now, so a caller sees this text only
  // where exitProcess returns.
  return "Update initiated";
}

UpdateCheckResult checkInstallableUpdate(const std::string& configDomain,
                                         const SelfUpdateOptions& options) {
  // Captures `options` by reference, which is sound because checkLauncherUpdateAs uses the gate
  // during the call below and does not keep it.
  const InstallGate gate = [&](const Announcement& announcement) -> Status {
    // The checks sit in an inner function so that each of their early returns passes through the
    // one logging step that follows.
    Status installable = [&]() -> Status {
      // The rule itself is of no use yet; only the refusal counts here, and
      // PerformLauncherSelfUpdate asks again for the rule.
      if (auto rule = admitRelease(announcement, options.runningVersion, options.releaseKey);
          !rule) {
        return fail(rule.error());
      }
      auto exe = options.system.executablePath();
      if (!exe) return fail(wrap(exe.error(), "failed to get executable path: {}"));
      const std::string folder = platform::paths::dirName(*exe);
      // The update creates and renames files beside the executable, so writing the folder is what
      // counts, not writing the executable.
      if (!options.system.canWriteFolder(folder)) {
        return failf(
            "this launcher cannot write its folder {}, so it cannot replace itself; install the "
            "update where the launcher lies, or move the launcher to a folder you can write",
            folder);
      }
      return {};
    }();
    if (!installable) {
      const LogText line = logText("[LauncherUpdater] [ERROR] Update {} not offered: {}",
                                   announcement.manifest.GetVersion(), installable.error());
      // The whole line is the key, so the same refusal for another version, or another reason for
      // the same version, is logged once more.
      if (firstTimeSaid(line.str())) logLine(line);
    }
    return installable;
  };
  return checkLauncherUpdateAs(configDomain, options.runningVersion, options.network, gate);
}

Status PerformLauncherSelfUpdate(const std::string& downloadURL, const std::string& expectedSHA256,
                                 const Announcement& announcement,
                                 const SelfUpdateOptions& options) {
  logf(
      "[LauncherUpdater] [DEBUG] PerformLauncherSelfUpdate started. DownloadURL: '{}', SHA256: "
      "'{}'",
      downloadURL, expectedSHA256);

  auto exe = options.system.executablePath();
  if (!exe) {
    logf("[LauncherUpdater] [ERROR] Cannot resolve the launcher's own executable path: {}",
         exe.error());
    return fail(wrap(exe.error(), "failed to get executable path: {}"));
  }
  // Placed in the executable's own folder so that the swap can be a plain rename, which would fail
  // across file systems.
  const std::string newPath = *exe + ".new";
  logf("[LauncherUpdater] [DEBUG] Executable path: '{}', Temp new file: '{}'", *exe, newPath);

  // Comes before the download, so a refused release costs no traffic and leaves no file. The rule
  // it returns decides how strict the download's hop check is.
  auto rule = admitRelease(announcement, options.runningVersion, options.releaseKey);
  if (!rule) {
    logf("[LauncherUpdater] [ERROR] Update refused: {}", rule.error());
    return fail(rule.error());
  }

  // The verified file is returned as an owned TempFile; it is moved into the swap below, and until
  // then any failure removes it.
  auto download = downloadAndUpdateBinary(downloadURL, expectedSHA256, newPath, *exe, *rule,
                                          options.network, announcement.manifest.Size);
  if (!download) {
    logf("[LauncherUpdater] [ERROR] Download and update failed: {}", download.error());
    return fail(download.error());
  }
  logf(
      "[LauncherUpdater] [DEBUG] Binary downloaded and verified successfully. Swapping binary "
      "and restarting natively...");
  return swapAndRestartBinary(*exe, std::move(*download), options.system);
}

Result<platform::TempFile> downloadAndUpdateBinary(const std::string& downloadURL,
                                                   const std::string& expectedSHA256,
                                                   const std::string& newPath,
                                                   const std::string& executablePath,
                                                   DownloadRule rule, const UpdateNetwork& network,
                                                   int64_t announcedSize) {
  // Without an expected digest there is nothing to compare the bytes with, so this stops before a
  // file is created or a request sent.
  if (expectedSHA256.empty()) return fail(missingChecksumError());

  // Dropped on every way out but the last, which removes the file.
  auto file =
      platform::TempFile::createAt(newPath, executablePath, platform::FileMode::likeReplaced());
  if (!file) return fail(wrap(file.error(), "failed to create update file: {}"));

  if (!net::isHttpUrl(downloadURL)) {
    return fail(
        wrap(makeError("unsupported protocol scheme"), "failed to create download request: {}"));
  }

  net::Client client = updaterClient(network, /*withUserAgent=*/true);
  // Keeps the hop check's own error, because the one net::download returns would be worded as a
  // failed transfer and hide what the community has to change.
  std::optional<Error> refused;
  // Under AnyTransport no hop check is set, since the signed digest already decides whether the
  // bytes are accepted.
  if (rule == DownloadRule::SecureTransportOnly) {
    client.setHopCheck([&](std::string_view url, std::string_view peer) -> Status {
      // Unlike the check made for announcements, this one fails the request, so an insecure
      // redirect is not followed.
      if (isSecureHop(url, peer, network)) return {};
      refused = errorf(
          "the download was to come from {} without verified HTTPS, so anyone on the way could "
          "change it; the community must serve its launcher downloads over HTTPS, redirects "
          "included",
          url);
      return fail(*refused);
    });
  }

  // The size is not covered by a release signature, so even an announced one stays under the
  // ceiling.
  const bool announced = announcedSize > 0 && announcedSize <= network.downloadCeiling;
  const int64_t cap = announced ? announcedSize : network.downloadCeiling;
  net::SizeCap sizeCap(cap, announced ? fmt::format("the download is larger than the {} bytes "
                                                    "its announcement names",
                                                    cap)
                                      : fmt::format("the download is larger than {} bytes", cap));
  // The time allowed grows with the size: a cap of 50,000,000 bytes at a pace of 1,000,000 bytes
  // per second adds 50 seconds to the base. The pace is raised to at least 1, so a setting of 0
  // cannot divide by zero.
  const auto deadline = network.downloadDeadlineBase +
                        std::chrono::seconds(cap / std::max<int64_t>(network.downloadPace, 1));
  const net::Limits limits = network.downloadLimits.withDeadline(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline));

  // The sink takes over the temporary file, so each error return below drops it together with the
  // sink.
  net::FileSink sink(std::move(*file));
  net::DigestCheck sha256(digest::Digest::Kind::SHA256, expectedSHA256);
  // Both checks see the bytes as they arrive. They are passed by address and must live until the
  // result has been read, since `refusedBy` is compared with one of them.
  auto got = net::download(client, {downloadURL, limits}, sink, {&sizeCap, &sha256});
  // Looked at before `got`, because a refused hop also shows up there as an ordinary failure.
  if (refused) return fail(*refused);
  if (!got) {
    return fail(wrap(got.error(), "failed to download launcher update from {} (HTTP 0, err: {})",
                     downloadURL));
  }
  // An answer with another status brings no executable; its code is reported in place of a digest
  // mismatch.
  if (!got->accepted) {
    return failf("failed to download launcher update from {}: the server answered HTTP {}",
                 downloadURL, got->status);
  }
  // The body can fail through the connection, the size cap or the digest. The first two are
  // reported here with their own cause; the digest goes on, so that both values are logged and
  // named in the message.
  if (!got->body && got->refusedBy != &sha256) {
    return fail(wrap(got->body.error(), "download interrupted: {}"));
  }
  logf("[LauncherUpdater] [DEBUG] Downloaded SHA256: '{}', Expected SHA256: '{}'", sha256.got(),
       expectedSHA256);
  if (!got->body) {
    return failf("checksum mismatch: expected {}, got {}", expectedSHA256, sha256.got());
  }
  // Moves the file out of the sink, so its removal is now up to the caller.
  return std::move(sink.file());
}

// Takes ownership of the download. Success means the new program was started and exitProcess was
// called; an error can come before or after the swap.
Status swapAndRestartBinary(const std::string& executablePath, platform::TempFile download,
                            const SelfUpdateSystem& system) {
  // A leftover from an earlier update is removed first to free the name for the rename. The result
  // is ignored because a leftover that really blocks it shows up as that rename's error.
  const std::string oldPath = executablePath + ".old";
  (void)platform::removeFile(oldPath);

  // The download is made durable first, so the executable that replaces ours is whole.
  const platform::RenameFn swap = [&](const std::string& from, const std::string& to) -> Status {
    // For launcher.exe, first launcher.exe becomes launcher.exe.old, then launcher.exe.new becomes
    // launcher.exe. The running file is moved aside and not overwritten, since Windows lets a
    // running executable be renamed but not replaced.
    if (auto ok = system.rename(to, oldPath); !ok) {
      return fail(wrap(ok.error(), "failed to rename current binary to {}: {}", oldPath));
    }
    // If the second rename fails, the old executable is moved back to its name, so that the player
    // still has a launcher to start. The error returned is that of the failed move, not of the
    // move back.
    if (auto ok = system.rename(from, to); !ok) {
      (void)system.rename(oldPath, to);
      return fail(wrap(ok.error(), "failed to move updated binary to {}: {}", to));
    }
    return {};
  };
  // A failed swap drops the download, which removes it.
  if (auto ok = download.commit(swap); !ok) return ok;

  // Reading the arguments and starting the program share one result, so a failure of either is
  // logged and returned in the same way.
  auto started = [&]() -> Result<int64_t> {
    auto args = system.arguments();
    if (!args) return fail(args.error());
    // The new program gets this process's arguments and starts in the executable's folder,
    // whatever the current folder is.
    return system.startProcess(executablePath, *args, platform::paths::dirName(executablePath));
  }();
  // The swap stands when the start fails: the new executable is already in place, this process
  // goes on, and the caller gets the reason.
  if (!started) {
    logf("[LauncherUpdater] [ERROR] Failed to start updated binary directly: {}", started.error());
    return fail(wrap(started.error(), "failed to launch updated binary: {}"));
  }
  logf(
      "[LauncherUpdater] [DEBUG] Updated binary launched natively (PID {}). Exiting old "
      "process...",
      *started);
  system.exitProcess(0);
  // Reached only where the system's exitProcess returns.
  return {};
}

namespace {

// Temporaries of the files a launcher writes in its own folder (itself, its settings) that a
// launcher no longer running left there.
void removeStaleTemporaries(const std::string& executablePath) {
  // Compared by file name alone, as the sweep below covers just the executable's folder.
  const std::string exeName(platform::paths::baseName(executablePath));
  // Judges by the target name held in the temporary's parsed name, so temporaries that other
  // programs keep in the same folder are left alone.
  const auto ours = [&](std::string_view /*fileName*/, const platform::TempName& name) {
    return name.target == exeName || name.target == kSettingsFileName;
  };
  const auto sweep = platform::removeStaleTemps(platform::paths::dirName(executablePath), ours);
  for (const auto& [path, pid] : sweep.removed) {
    logf("[App] Successfully cleaned up temporary file of ended process {}: {}", pid, path);
  }
  // A file that cannot be removed is logged and left; it does not stop the sweep or the launcher.
  for (const auto& [path, error] : sweep.failed) {
    logf("[App] Failed to clean up temporary file {}: {}", path, error);
  }
}

}  // namespace

// Works to the best of its ability: it returns nothing, and a failure at one step does not keep
// the later ones from running. Only an unknown executable path ends it early, as every name is
// derived from it.
void cleanupLegacyUpdateFiles(const SelfUpdateSystem& system) {
  auto exe = system.executablePath();
  if (!exe) return;
  const std::string oldPath = *exe + ".old";
  // The .old file is the executable that swapAndRestartBinary moved aside. Its presence is tested
  // first, so a start without a preceding update logs nothing.
  if (platform::pathState(oldPath) == platform::PathState::Present) {
    if (auto ok = platform::removeFile(oldPath); ok) {
      logf("[App] Successfully cleaned up legacy update binary: {}", oldPath);
    } else {
      logf("[App] Failed to clean up legacy update binary {}: {}", oldPath, ok.error());
    }
  }
  // A download cut off by closing the window would otherwise hold its space until the next one;
  // one that another launcher is still writing stays.
  const std::string newPath = *exe + ".new";
  // Three outcomes are told apart: an error is logged, a removal is logged, and a file that was
  // absent or is still held passes in silence.
  if (auto removed = platform::removeUnlessHeld(newPath); !removed) {
    logf("[App] Failed to clean up unfinished update download {}: {}", newPath, removed.error());
  } else if (*removed == platform::Removal::Removed) {
    logf("[App] Successfully cleaned up unfinished update download: {}", newPath);
  }
  removeStaleTemporaries(*exe);
  // The swap above works without a script, so a file of this name beside the executable is
  // removed, and a failure to do so is ignored.
  const std::string script =
      platform::paths::join({platform::paths::dirName(*exe), "update_launcher.bat"});
  if (platform::pathState(script) == platform::PathState::Present) {
    (void)platform::removeFile(script);
  }
}

}  // namespace zv::updater
