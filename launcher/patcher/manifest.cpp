/*
 * Fetches the manifest and works out which local files need repair. A server that offers no
 * manifest is a normal result, while a body that cannot be read or decoded is an error.
 * Verification hashes the kept entries one after another and collects those that do not match,
 * with their byte total.
 */
#include "patcher/manifest.h"

#include <limits>

#include "common/text.h"
#include "config/json_forms.h"
#include "patcher/kept_entries.h"
#include "patcher/md5.h"
#include "platform/files.h"

namespace zv::patcher {
namespace {

// Sizes come from outside: a sum that would overflow stops at the largest value.
int64_t addSize(int64_t total, int64_t size) {
  int64_t sum = 0;
  if (__builtin_add_overflow(total, size, &sum)) {
    // A sum overflows only when both operands have the same sign, so the sign of `size` tells
    // which end was passed.
    return size > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

}  // namespace

Result<std::variant<GameManifest, NoManifest>> fetchRemoteManifest(net::Client& client,
                                                                   const std::string& manifestURL,
                                                                   const std::string& configDomain,
                                                                   const RunSettings& settings) {
  const std::string url = manifestURL.empty() ? configDomain + kManifestEndpoint : manifestURL;
  auto response = client.get(url, settings.manifestLimits, settings.manifestCap);
  if (!response) return NoManifest::NoResponse;
  // Tested before the body, so a 404 whose body broke off still counts as no manifest.
  if (response->status != 200) return NoManifest::NotServed;
  if (!response->read) return fail(response->read.error());
  auto manifest = json::decode<GameManifest>(response->body, /*firstValueOnly=*/true);
  if (!manifest) return fail(manifest.error());
  return std::move(*manifest);
}

WorkList verifyLocalFiles(const std::string& gameDir, const std::vector<ManifestFile>& files,
                          RunProgress& progress) {
  const std::vector<KeptEntry> kept = keptEntries(gameDir, files);
  const auto n = static_cast<int64_t>(kept.size());
  progress.verifying(n);

  WorkList work;
  for (int64_t i = 0; i < n; ++i) {
    const auto& [file, local] = kept[static_cast<size_t>(i)];
    progress.checking(i, n, *file);
    bool inOrder = false;
    if (platform::pathState(local) != platform::PathState::Missing) {
      auto digest = CalculateFileMD5(local);
      // A failed read leaves this false, so the file goes on the work list. Letter case is ignored
      // because the computed digest is lower case and the manifest's may not be.
      inOrder = digest && equalFold(*digest, file->MD5);
    }
    if (!inOrder) {
      work.entries.push_back(*file);
      work.totalBytes = addSize(work.totalBytes, file->Size);
    }
  }
  return work;
}

}  // namespace zv::patcher
