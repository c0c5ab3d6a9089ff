/*
 * Fetches one game file in full and puts it in place of the local copy. The body streams from the
 * HTTP client into a temporary file while two checks watch it: a byte cap derived from the
 * announced size, and an MD5 digest. The outcome is then sorted by cause, and the commit over the
 * target comes last, once those tests have passed.
 */
#include "patcher/download.h"

#include <algorithm>
#include <limits>

#include "net/download.h"
#include "patcher/backups.h"
#include "patcher/entry_paths.h"
#include "platform/temp_file.h"

namespace zv::patcher {
namespace {

// Ends the run with an event and an error that share one text.
Status report(RunProgress& progress, Error error) {
  progress.failed(error.message);
  return fail(std::move(error));
}

}  // namespace

// Without a positive announced size there is no basis for a limit, so the cap is the largest
// value. Otherwise it is twice the size plus the slack: 1000 bytes with a slack of 500 give 2500.
int64_t tempFileCap(int64_t announcedSize, int64_t slack) {
  if (announcedSize <= 0) return std::numeric_limits<int64_t>::max();
  slack = std::max<int64_t>(slack, 0);
  // Rearranged from 2 * size + slack > max so that the test itself cannot overflow; it relies on
  // the slack having been raised to zero or more.
  if (announcedSize > (std::numeric_limits<int64_t>::max() - slack) / 2) {
    return std::numeric_limits<int64_t>::max();
  }
  return 2 * announcedSize + slack;
}

Status downloadFullFile(net::Client& client, const std::string& configDomain,
                        const std::string& urlPath, const std::string& tmpPath,
                        const std::string& target, const ManifestFile& entry,
                        const std::optional<Error>& deltaFailure, RunProgress& progress,
                        const RunSettings& settings) {
  const std::string url = fmt::format("{}/files/client/{}", configDomain, urlPath);

  auto file = platform::TempFile::createAt(tmpPath, target, platform::FileMode::likeReplaced());
  if (!file) {
    progress.failed(fmt::format("Failed to create tmp file for {}", entry.Path));
    return fail(file.error());
  }
  net::FileSink sink(std::move(*file));
  const int64_t cap = tempFileCap(entry.Size, settings.tempFileSlack);
  net::SizeCap sizeCap(cap, fmt::format("{} sent more than {} bytes for an entry of {} bytes", url,
                                        cap, entry.Size));
  net::DigestCheck md5(digest::Digest::Kind::MD5, entry.MD5);

  auto got = net::download(client, {url, settings.transferLimits}, sink, {&sizeCap, &md5},
                           [&](size_t n) { progress.downloaded(n); });

  if (!got || !got->accepted) {
    if (!deltaFailure) return report(progress, errorf("Failed to download {}", entry.Path));
    return report(progress, wrap(*deltaFailure,
                                 "Failed to update {}: full file download unavailable and BSDIFF "
                                 "patch failed ({})",
                                 displayName(entry.Path)));
  }
  // Compared by address: `refusedBy` points at the check that turned the body down.
  if (got->refusedBy == &md5) {
    return report(progress, errorf("Downloaded file {} failed its MD5 check (got {}, expected {})",
                                   entry.Path, md5.got(), entry.MD5));
  }
  if (!got->body) {
    progress.failed(fmt::format("Failed to download {}: {}", entry.Path, got->body.error()));
    return fail(got->body.error());
  }

  // Left until the digest has matched, so a failed download does not touch the existing file.
  ensureWritable(target);
  if (auto committed = sink.file().commit(replaceFile); !committed) {
    // The verified bytes stay in the temporary file.
    (void)sink.file().keep();
    progress.failed(fmt::format("Failed to overwrite {}: {}", entry.Path, committed.error()));
    return fail(wrap(committed.error(), "failed to overwrite {}: {}", target));
  }
  return {};
}

}  // namespace zv::patcher
