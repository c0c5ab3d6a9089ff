#include "patcher/download.h"

#include <algorithm>
#include <limits>

#include "common/text.h"
#include "patcher/backups.h"
#include "patcher/entry_paths.h"
#include "patcher/md5.h"
#include "platform/files.h"

namespace zv::patcher {
namespace {

PatchProgress errorEvent(std::string message) {
  PatchProgress p;
  p.Status = "error";
  p.Message = std::move(message);
  return p;
}

// Ends the run with an event and an error that share one text.
Status report(const DownloadContext& ctx, std::string message) {
  ctx.progress(errorEvent(message));
  return fail(makeError(std::move(message)));
}

double progressOf(const DownloadContext& ctx) {
  // With no announced bytes there is nothing to divide by: count the files finished before
  // this one, so the bar still moves and never passes 100.
  if (ctx.totalBytes <= 0) {
    return static_cast<double>(ctx.index) / static_cast<double>(ctx.count) * 80 + 20;
  }
  return static_cast<double>(ctx.bytesDone) / static_cast<double>(ctx.totalBytes) * 80 + 20;
}

void reportPiece(DownloadContext& ctx, size_t n) {
  ctx.bytesDone += static_cast<int64_t>(n);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - ctx.repairStart).count();
  PatchProgress p;
  p.Status = "patching";
  p.Message = fmt::format("Downloading {}", displayName(ctx.entry.Path));
  p.CurrentFile = ctx.entry.Path;
  p.FilesCompleted = ctx.index + 1;
  p.TotalFiles = ctx.count;
  p.BytesDownloaded = ctx.bytesDone;
  p.TotalBytes = ctx.totalBytes;
  p.Progress = progressOf(ctx);
  p.SpeedMBs = seconds > 0 ? static_cast<double>(ctx.bytesDone) / 1024 / 1024 / seconds : 0;
  ctx.progress(p);
}

}  // namespace

int64_t tempFileCap(int64_t announcedSize) {
  constexpr int64_t kSlack = int64_t{64} << 20;
  const int64_t size = std::max<int64_t>(announcedSize, 0);
  if (size > (std::numeric_limits<int64_t>::max() - kSlack) / 2) {
    return std::numeric_limits<int64_t>::max();
  }
  return 2 * size + kSlack;
}

Status downloadFullFile(net::Client& client, const std::string& configDomain,
                        const std::string& urlPath, const std::string& tmpPath,
                        const std::string& target, DownloadContext& ctx,
                        const RunSettings& settings) {
  const ManifestFile& entry = ctx.entry;
  const std::string url = fmt::format("{}/files/client/{}", configDomain, urlPath);

  auto file =
      platform::TempFile::createAt(tmpPath, target, platform::FileMode::likeReplaced());
  if (!file) {
    ctx.progress(errorEvent(fmt::format("Failed to create tmp file for {}", entry.Path)));
    return fail(file.error());
  }

  const int64_t cap = tempFileCap(entry.Size);
  const net::BodyFn toFile = [&](std::string_view data) -> Status {
    if (static_cast<int64_t>(data.size()) > cap - file->bytesWritten()) {
      return failf("{} sent more than {} bytes for an entry of {} bytes", url, cap, entry.Size);
    }
    if (auto ok = file->write(data); !ok) return ok;
    for (size_t off = 0; off < data.size(); off += kProgressPiece) {
      reportPiece(ctx, std::min(kProgressPiece, data.size() - off));
    }
    return {};
  };
  auto response = client.stream(
      url, settings.transferLimits, [](long status) { return status == 200; }, toFile);

  if (!response || response->status != 200) {
    const std::string message =
        ctx.deltaReason.empty()
            ? fmt::format("Failed to download {}", entry.Path)
            : fmt::format(
                  "Failed to update {}: full file download unavailable and BSDIFF patch failed "
                  "({})",
                  displayName(entry.Path), ctx.deltaReason);
    return report(ctx, message);
  }
  if (!response->read) {
    ctx.progress(errorEvent(
        fmt::format("Failed to download {}: {}", entry.Path, response->read.error().message)));
    return fail(response->read.error());
  }
  if (!entry.MD5.empty()) {
    auto digest = CalculateFileMD5(tmpPath);
    if (!digest || !equalFold(*digest, entry.MD5)) {
      return report(ctx, digest ? fmt::format("Downloaded file {} failed its MD5 check (got {}, "
                                              "expected {})",
                                              entry.Path, *digest, entry.MD5)
                                : fmt::format("Downloaded file {} failed its MD5 check ({}, "
                                              "expected {})",
                                              entry.Path, digest.error(), entry.MD5));
    }
  }

  ensureWritable(target);
  if (auto committed = file->commit(replaceFile); !committed) {
    // The verified bytes stay in the temporary file.
    (void)file->keep();
    const Error err = wrap(committed.error(), "failed to overwrite {}: {}", target);
    ctx.progress(
        errorEvent(fmt::format("Failed to overwrite {}: {}", entry.Path, committed.error())));
    return fail(err);
  }
  return {};
}

}  // namespace zv::patcher
