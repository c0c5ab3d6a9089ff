#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/error.h"

namespace zv::platform {

using RenameFn = std::function<Status(const std::string& from, const std::string& to)>;
// Moves `from` over `to`. On Windows a file held for a moment by another program (a virus
// scanner, an indexer) is retried briefly before the move fails.
Status renameFile(const std::string& from, const std::string& to);

// The permission bits a committed file ends up with. POSIX only: on Windows a file is
// read-only exactly when `exact` is set and the owner's write bit is not.
struct FileMode {
  // For a new file; the umask applies unless `exact`.
  mode_t bits = 0666;
  // `bits` as given, whatever the umask or the file being replaced.
  bool exact = false;
  // A file that replaces a regular file keeps that file's bits.
  bool keepReplaced = true;

  // What a program that rewrites a file is expected to do.
  static FileMode likeReplaced() { return {}; }
  static FileMode exactly(mode_t bits) { return {bits, true, false}; }
};

// A file written beside its target that becomes the target only when complete:
//
//   auto file = TempFile::createBeside(target, FileMode::likeReplaced());
//   if (!file) return fail(file.error());
//   if (auto ok = file->write(bytes); !ok) return ok;   // as often as needed
//   return file->commit();                              // synced, then renamed over target
//
// Until `commit` succeeds the target is untouched, and the temporary file is removed when
// the object is dropped, on every way out. A failed `commit` leaves the object uncommitted:
// drop it to remove the temporary, or `keep` it.
class TempFile {
 public:
  // A fresh, uniquely named temporary in the target's folder.
  static Result<TempFile> createBeside(const std::string& target, FileMode mode);
  // The temporary at `tempPath` (which should lie beside `target`); a stale file there is
  // replaced.
  static Result<TempFile> createAt(const std::string& tempPath, const std::string& target,
                                   FileMode mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  Status write(std::string_view bytes);

  // Makes the bytes durable, closes the file and renames it over the target; then the
  // folder's entry is made durable too. `rename` is replaceable for tests.
  Status commit(const RenameFn& rename = renameFile);
  // Unsynced skips making the bytes durable: the target is still replaced whole or not at
  // all by a failed run, but a power cut may leave it empty. For tools that promise no more.
  enum class Durability { Synced, Unsynced };
  Status commit(Durability durability, const RenameFn& rename = renameFile);

  // Gives up the temporary without removing it (after a failed commit, say, when the bytes
  // are worth more than a clean folder); returns its path.
  std::string keep();

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  int64_t bytesWritten() const { return written_; }

 private:
  TempFile() = default;
  Status closeHandle();
  void discard();

  // A descriptor on POSIX, a HANDLE on Windows; -1 when closed.
  intptr_t handle_ = -1;
  std::string path_;
  std::string target_;
  FileMode mode_;
  int64_t written_ = 0;
  // Bytes already handed to the disk ahead of the commit's sync.
  int64_t writebackStarted_ = 0;
};

// Replaces `path` with `data` through a TempFile, so a crash at any moment leaves either the
// old file or the new one, never a mix.
Status writeFileAtomic(const std::string& path, std::string_view data, FileMode mode,
                       const RenameFn& rename = renameFile);
// A bare mode_t means these exact bits.
Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename = renameFile);

// Copies `from` to `to` through a TempFile, so `to` appears whole or not at all.
Status copyFileWhole(const std::string& from, const std::string& to, FileMode mode);
Status copyFileWhole(const std::string& from, const std::string& to, mode_t mode);

}  // namespace zv::platform
