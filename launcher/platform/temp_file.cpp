/*
 * Writes new content to a temporary and renames it over the target on commit. The object owns an
 * open handle and the temporary's path, and gives up each by swapping in its empty value, so
 * neither is released twice. A path that is not empty means there is still a temporary to remove:
 * a successful commit and keep clear it, and otherwise discard deletes the file.
 */
#include "platform/temp_file.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "platform/file_ops.h"
#include "platform/path_check.h"
#include "platform/paths.h"
#include "platform/stale_temps.h"

namespace zv::platform {
namespace {

// How much a large file may run ahead of the disk before its bytes are sent on their way.
constexpr int64_t kWritebackPiece = int64_t{8} << 20;

}  // namespace

Result<TempFile> TempFile::createBeside(const std::string& target, FileMode mode) {
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string tmp =
        tempPathFor(target, file_ops::processId(), counter++, static_cast<uint64_t>(stamp));
    bool taken = false;
    auto handle = file_ops::createNew(tmp, target, mode, taken);
    if (handle) {
      TempFile file;
      file.handle_ = *handle;
      file.path_ = std::move(tmp);
      file.target_ = target;
      file.mode_ = mode;
      return file;
    }
    // Only a name already taken is worth another try, with a new counter and a fresh stamp. Any
    // other error returns at once, and so does the 101st taken name.
    if (!taken || attempt >= 100) return fail(handle.error());
  }
}

Result<TempFile> TempFile::createAt(const std::string& tempPath, const std::string& target,
                                    FileMode mode) {
  if (auto ok = checkPath(tempPath); !ok) return fail(ok.error());
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  // A stale file is removed rather than truncated: whatever its mode or owner, ours is new.
  if (auto ok = file_ops::removeIfPresent(tempPath, target); !ok) return fail(ok.error());
  bool taken = false;
  auto handle = file_ops::createNew(tempPath, target, mode, taken);
  if (!handle) return fail(handle.error());
  TempFile file;
  file.handle_ = *handle;
  file.path_ = tempPath;
  file.target_ = target;
  file.mode_ = mode;
  return file;
}

// The source is left with no handle and an empty path, so its destructor neither closes nor
// removes what now belongs here.
TempFile::TempFile(TempFile&& other) noexcept
    : handle_(std::exchange(other.handle_, file_ops::kNoHandle)),
      path_(std::exchange(other.path_, {})),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      written_(other.written_),
      writebackStarted_(other.writebackStarted_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The temporary held so far is closed and removed before its fields are overwritten, or it
    // would stay behind in the folder.
    discard();
    handle_ = std::exchange(other.handle_, file_ops::kNoHandle);
    path_ = std::exchange(other.path_, {});
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    written_ = other.written_;
    writebackStarted_ = other.writebackStarted_;
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  (void)closeHandle();
  // The handle is closed first because Windows refuses to delete a file that is open without
  // delete sharing, as createNew opens it there.
  if (!path_.empty()) (void)file_ops::removeIfPresent(std::exchange(path_, {}), target_);
}

Status TempFile::closeHandle() {
  // The handle is forgotten before the close, so a close that fails is not tried again on the same
  // handle.
  const auto handle = std::exchange(handle_, file_ops::kNoHandle);
  if (handle == file_ops::kNoHandle) return {};
  return file_ops::close(handle, path_);
}

Status TempFile::write(std::string_view bytes) {
  if (handle_ == file_ops::kNoHandle) return failf("write {}: file is closed", path_);
  while (!bytes.empty()) {
    // One call may take less than it is offered (on Windows at most 1 GiB), so the loop goes on
    // with the rest.
    auto n = file_ops::writeSome(handle_, path_, bytes);
    if (!n) return fail(n.error());
    bytes.remove_prefix(*n);
    written_ += static_cast<int64_t>(*n);
  }
  // A large file goes to the disk while it is still being written, so the commit's sync has
  // little left to wait for.
  if (written_ - writebackStarted_ >= kWritebackPiece) {
    file_ops::startWriteback(handle_, writebackStarted_, written_ - writebackStarted_);
    writebackStarted_ = written_;
  }
  return {};
}

Status TempFile::commit(const RenameFn& rename) { return commit(Durability::Synced, rename); }

Status TempFile::commit(Durability durability, const RenameFn& rename) {
  if (path_.empty()) return failf("commit {}: nothing to commit", target_);
  // After a failed rename the handle is already closed but the path remains, so a second commit
  // goes straight to the rename.
  if (handle_ != file_ops::kNoHandle) {
    if (auto ok = file_ops::applyMode(handle_, path_, target_, mode_); !ok) return ok;
    if (durability == Durability::Synced) {
      if (auto ok = file_ops::sync(handle_, path_); !ok) return ok;
    }
  }
  // Closed before the rename, since Windows does not move a file whose open handle does not share
  // deletion.
  if (auto ok = closeHandle(); !ok) return ok;
  if (auto ok = rename(path_, target_); !ok) return ok;
  // From here the temporary's name is no longer ours: discard has nothing to remove, and another
  // commit fails.
  path_.clear();
  // The rename is durable only once the folder's entry is on disk too.
  if (durability == Durability::Synced) file_ops::syncFolder(paths::dirName(paths::clean(target_)));
  return {};
}

std::string TempFile::keep() {
  (void)closeHandle();
  return std::exchange(path_, {});
}

}  // namespace zv::platform
