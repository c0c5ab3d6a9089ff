/*
 * Builds the run's progress events and hands them to the callback. The run sets the totals with
 * startRepairs, then names the current file with startFile; the delta and download events draw on
 * both and on a running byte count. Checking moves the bar through its first 20 percent, and
 * repairs use the range above that.
 */
#include "patcher/progress.h"

#include <algorithm>

#include "patcher/entry_paths.h"

namespace zv::patcher {
namespace {

PatchProgress event(std::string status, std::string message) {
  PatchProgress p;
  p.Status = std::move(status);
  p.Message = std::move(message);
  return p;
}

// `whole` must not be zero. The casts keep integer division from cutting the share to 0.
double share(int64_t part, int64_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

RunProgress::RunProgress(ProgressFn emit) : emit_(std::move(emit)) {}

void RunProgress::fetchingManifest() { emit_(event("checking", "Fetching game manifest...")); }

void RunProgress::verifying(int64_t fileCount) {
  PatchProgress p = event("checking", "Verifying local game files...");
  p.TotalFiles = fileCount;
  emit_(p);
}

void RunProgress::checking(int64_t index, int64_t fileCount, const ManifestFile& entry) {
  PatchProgress p = event("checking", fmt::format("Checking {}...", displayName(entry.Path)));
  p.CurrentFile = entry.Path;
  p.FilesCompleted = index;
  p.TotalFiles = fileCount;
  // `index` counts the files before this one, so the bar stays below 20: the last of 4 files gives
  // 3 / 4 * 20 = 15.
  p.Progress = share(index, fileCount) * 20;
  emit_(p);
}

void RunProgress::startRepairs(int64_t fileCount, int64_t totalBytes) {
  fileCount_ = fileCount;
  totalBytes_ = totalBytes;
  repairStart_ = std::chrono::steady_clock::now();
}

void RunProgress::startFile(int64_t index, const ManifestFile& entry) {
  index_ = index;
  // Kept as a pointer, so the entry must stay alive and in place while events for this file are
  // sent. The delta and download events need it set.
  entry_ = &entry;
}

void RunProgress::applyingDelta() {
  PatchProgress p =
      event("patching", fmt::format("Applying BSDIFF patch to {}...", displayName(entry_->Path)));
  p.CurrentFile = entry_->Path;
  emit_(p);
}

void RunProgress::patchedByDelta(int64_t deltaBytes) {
  bytesDone_ += deltaBytes;
  PatchProgress p = event("patching", fmt::format("Patched {} via BSDIFF delta ({} bytes)",
                                                  displayName(entry_->Path), deltaBytes));
  p.CurrentFile = entry_->Path;
  p.FilesCompleted = index_ + 1;
  p.TotalFiles = fileCount_;
  p.BytesDownloaded = bytesDone_;
  p.TotalBytes = totalBytes_;
  // Counts this file as finished: the second of 4 gives 2 / 4 * 80 + 20 = 60.
  p.Progress = share(index_ + 1, fileCount_) * 80 + 20;
  emit_(p);
}

void RunProgress::downloaded(size_t count) {
  const std::string message = fmt::format("Downloading {}", displayName(entry_->Path));
  for (size_t off = 0; off < count; off += kProgressPiece) {
    // The last piece may be shorter: 70000 bytes make events for 32768, 32768 and 4464. A count of
    // 0 makes none.
    bytesDone_ += static_cast<int64_t>(std::min(kProgressPiece, count - off));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - repairStart_).count();
    PatchProgress p = event("patching", message);
    p.CurrentFile = entry_->Path;
    p.FilesCompleted = index_ + 1;
    p.TotalFiles = fileCount_;
    p.BytesDownloaded = bytesDone_;
    p.TotalBytes = totalBytes_;
    // With no announced bytes there is nothing to divide by: count the files finished
    // before this one, so the bar still moves and never passes 100.
    p.Progress = totalBytes_ > 0 ? share(bytesDone_, totalBytes_) * 80 + 20
                                 : share(index_, fileCount_) * 80 + 20;
    // An average since startRepairs, not the current rate; the guard covers a clock that has not
    // advanced yet.
    p.SpeedMBs = seconds > 0 ? static_cast<double>(bytesDone_) / 1024 / 1024 / seconds : 0;
    emit_(p);
  }
}

void RunProgress::ready(std::string message) {
  PatchProgress p = event("ready", std::move(message));
  p.Progress = 100;
  emit_(p);
}

void RunProgress::failed(std::string message) { emit_(event("error", std::move(message))); }

}  // namespace zv::patcher
