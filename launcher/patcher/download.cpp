#include "patcher/download.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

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

void discard(const std::string& tmpPath) {
  ensureWritable(tmpPath);
  (void)platform::removeFile(tmpPath);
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

  ensureWritable(tmpPath);
  const int fd = ::open(tmpPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const Error cause = errorf("open {}: {}", tmpPath, std::strerror(errno));
    ctx.progress(errorEvent(fmt::format("Failed to create tmp file for {}", entry.Path)));
    return fail(cause);
  }

  const int64_t cap = tempFileCap(entry.Size);
  int64_t written = 0;
  const net::BodyFn toFile = [&](std::string_view data) -> Status {
    if (static_cast<int64_t>(data.size()) > cap - written) {
      return failf("{} sent more than {} bytes for an entry of {} bytes", url, cap, entry.Size);
    }
    for (std::string_view rest = data; !rest.empty();) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return failf("write {}: {}", tmpPath, std::strerror(errno));
      }
      rest.remove_prefix(static_cast<size_t>(n));
    }
    written += static_cast<int64_t>(data.size());
    for (size_t off = 0; off < data.size(); off += kProgressPiece) {
      reportPiece(ctx, std::min(kProgressPiece, data.size() - off));
    }
    return {};
  };
  auto response = client.stream(
      url, settings.transferLimits, [](long status) { return status == 200; }, toFile);

  if (!response || response->status != 200) {
    ::close(fd);
    discard(tmpPath);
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
    ::close(fd);
    discard(tmpPath);
    ctx.progress(errorEvent(
        fmt::format("Failed to download {}: {}", entry.Path, response->read.error().message)));
    return fail(response->read.error());
  }
  if (::close(fd) != 0) {
    const Error cause = errorf("close {}: {}", tmpPath, std::strerror(errno));
    discard(tmpPath);
    ctx.progress(errorEvent(fmt::format("Failed to download {}: {}", entry.Path, cause)));
    return fail(cause);
  }

  if (!entry.MD5.empty()) {
    auto digest = CalculateFileMD5(tmpPath);
    if (!digest || !equalFold(*digest, entry.MD5)) {
      discard(tmpPath);
      return report(ctx, digest ? fmt::format("Downloaded file {} failed its MD5 check (got {}, "
                                              "expected {})",
                                              entry.Path, *digest, entry.MD5)
                                : fmt::format("Downloaded file {} failed its MD5 check ({}, "
                                              "expected {})",
                                              entry.Path, digest.error(), entry.MD5));
    }
  }

  ensureWritable(target);
  ensureWritable(tmpPath);
  if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
    ensureWritable(target);
    (void)platform::removeFile(target);
    if (::rename(tmpPath.c_str(), target.c_str()) != 0) {
      const Error cause = errorf("rename {} {}: {}", tmpPath, target, std::strerror(errno));
      const Error err = wrap(cause, "failed to overwrite {}: {}", target);
      ctx.progress(errorEvent(fmt::format("Failed to overwrite {}: {}", entry.Path, cause)));
      return fail(err);
    }
  }
  return {};
}

}  // namespace zv::patcher
