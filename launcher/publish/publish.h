#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"

namespace zv::publish {

struct PublishOptions {
  std::string buildDir;
  // Empty: no deltas.
  std::string previousDir;
  std::string version;
  // The site's root folder; everything goes below files/client/ in it.
  std::string siteDir;
  unsigned threads = 1;
  // Reads every file, even one whose size, time and file number match the last run's.
  bool checksum = false;
  // What a run keeps for the next one (digests, which pair each delta was made from). Never
  // inside the site, whose every file a web server shows; empty: "<site>.publish-state"
  // beside it.
  std::string stateDir;
};

// What happened to one file.
enum class FileOutcome { Copied, CopiedWithDelta, Unchanged, UnchangedWithDelta };

struct PublishProgress {
  std::string path;
  FileOutcome outcome = FileOutcome::Copied;
  int64_t patchSize = 0;
  int64_t filesDone = 0;
  int64_t totalFiles = 0;
  int64_t bytesDone = 0;
  int64_t totalBytes = 0;
};

// Called once per finished file, from one thread at a time.
using PublishProgressFn = std::function<void(const PublishProgress&)>;

struct PublishSummary {
  int64_t files = 0;
  int64_t bytes = 0;
  int64_t copied = 0;
  int64_t unchanged = 0;
  int64_t deltas = 0;
  int64_t deltaBytes = 0;
  std::string manifestPath;
};

// Writes the build as a site a static web server can serve: every file whole, a BSDIFF40
// delta from the previous build where one is smaller than the file, and the client manifest
// last, so the manifest never names a file that is not there yet. On any failure the
// manifest already in the site stays as it was.
Result<PublishSummary> PublishBuild(const PublishOptions& options,
                                    const PublishProgressFn& progress);

}  // namespace zv::publish
