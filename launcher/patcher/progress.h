#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/records.h"
#include "patcher/settings.h"

namespace zv::patcher {

// Download progress is reported in pieces of this many bytes at most.
inline constexpr size_t kProgressPiece = 32768;

// The one place a run's "patch_progress" events are built. It owns the run's counters:
// the work list's files, the bytes received for them (deltas and downloads alike), the
// speed, and the bar's split (verification fills it to 20 %, repairs the other 80 %).
class RunProgress {
 public:
  explicit RunProgress(ProgressFn emit);

  void fetchingManifest();
  void verifying(int64_t fileCount);
  void checking(int64_t index, int64_t fileCount, const ManifestFile& entry);

  // The repairs begin: the work list's length and announced bytes; speed counts from here.
  void startRepairs(int64_t fileCount, int64_t totalBytes);
  // The entry at `index` of the work list is repaired next; no event.
  void startFile(int64_t index, const ManifestFile& entry);
  void applyingDelta();
  void patchedByDelta(int64_t deltaBytes);
  // Bytes of the current file's download, reported in pieces of kProgressPiece at most.
  void downloaded(size_t count);
  // Bytes received without an event of their own.
  void countBytes(int64_t count) { bytesDone_ += count; }

  void ready(std::string message);
  void failed(std::string message);

  int64_t bytesDone() const { return bytesDone_; }

 private:
  ProgressFn emit_;
  int64_t fileCount_ = 0;
  int64_t totalBytes_ = 0;
  int64_t bytesDone_ = 0;
  int64_t index_ = 0;
  const ManifestFile* entry_ = nullptr;
  std::chrono::steady_clock::time_point repairStart_ = std::chrono::steady_clock::now();
};

}  // namespace zv::patcher
