#include "patcher/run.h"

#include <chrono>

#include "patcher/backups.h"
#include "patcher/delta.h"
#include "patcher/download.h"
#include "patcher/entry_paths.h"
#include "patcher/manifest.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zv::patcher {
namespace {

PatchProgress event(std::string status, std::string message) {
  PatchProgress p;
  p.Status = std::move(status);
  p.Message = std::move(message);
  return p;
}

PatchProgress finished(std::string status, std::string message) {
  PatchProgress p = event(std::move(status), std::move(message));
  p.Progress = 100;
  return p;
}

}  // namespace

Status RunGamePatcher(const std::string& gameDirectory, const std::string& manifestURL,
                      const std::string& configDomain, const ProgressFn& progress,
                      const RunSettings& settings) {
  progress(event("checking", "Fetching game manifest..."));
  net::Client client;

  ManifestFetch fetched = fetchRemoteManifest(client, manifestURL, configDomain, settings);
  if (fetched.error) {
    progress(event("error", fetched.message));
    return fail(*fetched.error);
  }
  if (!fetched.manifest) {
    progress(finished("ready", fetched.message));
    return {};
  }
  const GameManifest& manifest = *fetched.manifest;
  static const std::vector<ManifestFile> kNoFiles;
  const WorkList work =
      verifyLocalFiles(gameDirectory, manifest.Files ? *manifest.Files : kNoFiles, progress);
  if (work.entries.empty()) {
    progress(finished("ready", "Your game is up to date!"));
    return {};
  }

  const auto repairStart = std::chrono::steady_clock::now();
  int64_t bytesDone = 0;
  const auto count = static_cast<int64_t>(work.entries.size());
  for (int64_t k = 0; k < count; ++k) {
    const ManifestFile& entry = work.entries[static_cast<size_t>(k)];
    // Verification kept only entries that stay inside the game folder.
    const std::string target = *localPath(gameDirectory, entry.Path);
    const std::string tmpPath = target + ".tmp";
    const std::string name(displayName(entry.Path));

    if (auto made = platform::makeFolders(paths::dirName(target), 0755); !made) {
      progress(event("error", fmt::format("Failed to create folder for {}", entry.Path)));
      return made;
    }
    const std::string url = urlPath(entry.Path);
    ensureFileBackups(target, manifest.Version);
    const std::string base = selectBaseFileForPatch(target, manifest.Version);

    PatchProgress attempt = event("patching", fmt::format("Applying BSDIFF patch to {}...", name));
    attempt.CurrentFile = entry.Path;
    progress(attempt);

    const DeltaOutcome delta =
        tryApplyBsDiffPatch(client, configDomain, target, base, url, entry, settings);
    if (delta.applied) {
      bytesDone += delta.bytes;
      PatchProgress done = event(
          "patching", fmt::format("Patched {} via BSDIFF delta ({} bytes)", name, delta.bytes));
      done.CurrentFile = entry.Path;
      done.FilesCompleted = k + 1;
      done.TotalFiles = count;
      done.BytesDownloaded = bytesDone;
      done.TotalBytes = work.totalBytes;
      done.Progress = static_cast<double>(k + 1) / static_cast<double>(count) * 80 + 20;
      progress(done);
      continue;
    }

    DownloadContext ctx{entry,           k,           count,        bytesDone,
                        work.totalBytes, repairStart, delta.reason, progress};
    if (auto ok = downloadFullFile(client, configDomain, url, tmpPath, target, ctx, settings);
        !ok) {
      return ok;
    }
  }

  progress(finished("ready", "Game patched successfully! Ready to play."));
  return {};
}

}  // namespace zv::patcher
