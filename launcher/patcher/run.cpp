/*
 * Drives one patch run from manifest to finished files. It fetches the manifest, clears stale
 * temporaries, verifies the local files and repairs those that differ, trying a delta before a
 * full download. The first file that cannot be repaired stops the run. An outer layer turns
 * escaping exceptions into an error event and a returned error.
 */
#include "patcher/run.h"

#include <exception>
#include <variant>

#include "patcher/backups.h"
#include "patcher/delta.h"
#include "patcher/download.h"
#include "patcher/entry_paths.h"
#include "patcher/leftovers.h"
#include "patcher/manifest.h"
#include "patcher/progress.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zv::patcher {
namespace {

Status runPatcher(const std::string& gameDirectory, const std::string& manifestURL,
                  const std::string& configDomain, RunProgress& progress,
                  const RunSettings& settings) {
  progress.fetchingManifest();
  net::Client client;

  auto fetched = fetchRemoteManifest(client, manifestURL, configDomain, settings);
  if (!fetched) {
    progress.failed("Failed to parse game manifest.");
    return fail(fetched.error());
  }
  // A server without a manifest does not block play: the run ends as ready, and no local file is
  // checked.
  if (const auto* absent = std::get_if<NoManifest>(&*fetched)) {
    progress.ready(*absent == NoManifest::NoResponse ? kNoManifestMessage
                                                     : kManifestNotServedMessage);
    return {};
  }
  const GameManifest& manifest = std::get<GameManifest>(*fetched);
  // Static, so the reference below can bind to it without a copy. A manifest with no file list
  // then ends as up to date.
  static const std::vector<ManifestFile> kNoFiles;
  const std::vector<ManifestFile>& files = manifest.Files ? *manifest.Files : kNoFiles;
  // Housekeeping outside the events, which stay as they were.
  removeStaleTemporaries(gameDirectory, files);
  const WorkList work = verifyLocalFiles(gameDirectory, files, progress);
  if (work.entries.empty()) {
    progress.ready("Your game is up to date!");
    return {};
  }

  const auto count = static_cast<int64_t>(work.entries.size());
  progress.startRepairs(count, work.totalBytes);
  // `work` does not change during the loop, so the entry that startFile keeps a pointer to stays
  // valid.
  for (int64_t k = 0; k < count; ++k) {
    const ManifestFile& entry = work.entries[static_cast<size_t>(k)];
    progress.startFile(k, entry);
    // Verification kept only entries that can be written safely.
    const std::string target = *localPath(gameDirectory, entry.Path);

    if (auto made = platform::makeFolders(platform::paths::dirName(target), 0755); !made) {
      progress.failed(fmt::format("Failed to create folder for {}", entry.Path));
      return made;
    }
    const std::string url = urlPath(entry.Path);
    // Backups and base choice come before the delta or download replaces the target, while the
    // file is still as this step found it.
    ensureFileBackups(target, manifest.Version);
    const std::string base = selectBaseFileForPatch(target, manifest.Version);

    progress.applyingDelta();
    const DeltaOutcome delta =
        tryApplyBsDiffPatch(client, configDomain, target, base, url, entry, settings);
    // Success holds the number of delta bytes; failure holds the reason, which the full download
    // can put in its own message.
    if (delta) {
      progress.patchedByDelta(*delta);
      continue;
    }
    if (auto ok = downloadFullFile(client, configDomain, url, target + ".tmp", target, entry,
                                   delta.error(), progress, settings);
        !ok) {
      // Files repaired before this one stay in place, so a later run with the same manifest finds
      // them in order and goes on with the rest.
      return ok;
    }
  }

  progress.ready("Game patched successfully! Ready to play.");
  return {};
}

}  // namespace

Status RunGamePatcher(const std::string& gameDirectory, const std::string& manifestURL,
                      const std::string& configDomain, const ProgressFn& progress,
                      const RunSettings& settings) {
  RunProgress reporter(progress);
  // Whatever escapes a step (memory running out on a large file, say) ends this run, not
  // the launcher.
  std::string cause;
  try {
    return runPatcher(gameDirectory, manifestURL, configDomain, reporter, settings);
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
    cause = "unknown exception";
  }
  const std::string message = fmt::format("Patching stopped by an unexpected error: {}", cause);
  // Sending the event calls the progress callback, which may be what threw in the first place.
  try {
    reporter.failed(message);
  } catch (...) {
    // The page cannot be told; the returned error still says it.
  }
  return failf("{}", message);
}

}  // namespace zv::patcher
