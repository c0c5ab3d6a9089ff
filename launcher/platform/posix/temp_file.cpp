/*
 * Writes a file under a temporary name and puts it in the target's place only at the commit.
 * createBeside or createAt opens it, write appends to it, and commit sets the mode, syncs if
 * asked, closes and renames. A TempFile owns the descriptor in handle_ and the name on disk in
 * path_; -1 and an empty path mean it owns neither. Until commit or keep gives up the name,
 * dropping the object deletes the file.
 */
#include "platform/temp_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_check.h"
#include "platform/paths.h"

namespace zv::platform {
namespace {

constexpr int64_t kWritebackPiece = int64_t{8} << 20;

Error systemError(std::string_view op, const std::string& path, int err) {
  return errorf("{} {}: {}", op, path, std::strerror(err));
}

// The bits the file gets after creation, or -1 to leave what the umask gave.
int modeToSet(const std::string& target, const FileMode& mode) {
  // Exact bits win over those of the replaced file. With keepReplaced, a target of mode 0640
  // passes 0640 on; a missing or non-regular one gives -1.
  if (mode.exact) return static_cast<int>(mode.bits & 07777);
  struct stat replaced {};
  if (mode.keepReplaced && ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    return static_cast<int>(replaced.st_mode & 07777);
  }
  return -1;
}

// `openErrno` tells a name already taken (EEXIST) from other failures.
// The bits are settled at the commit, from the file replaced then.
Result<int> openNew(const std::string& path, const std::string& target, const FileMode& mode,
                    int& openErrno) {
  // O_EXCL fails on a name that exists, even as a dangling link, so no existing file is opened
  // here. The umask still trims these bits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.bits & 0777);
  openErrno = fd < 0 ? errno : 0;
  if (fd < 0) return fail(systemError("create temporary file for", target, openErrno));
  return fd;
}

}  // namespace

Status renameFile(const std::string& from, const std::string& to) {
  if (auto ok = checkPath(from); !ok) return ok;
  if (auto ok = checkPath(to); !ok) return ok;
  // An existing `to` is replaced in one step; a move to another file system fails instead of
  // copying.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return failf("rename {} {}: {}", from, to, std::strerror(errno));
  }
  return {};
}

Result<TempFile> TempFile::createBeside(const std::string& target, FileMode mode) {
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // A name in the target's own folder keeps the rename within one file system. The process id
    // and counter keep processes and threads apart, and the clock's low 24 bits help to avoid
    // leftovers of an earlier process with the same id.
    std::string tmp = fmt::format("{}.{}-{}-{:x}.tmp", target, ::getpid(), counter++,
                                  static_cast<uint64_t>(stamp) & 0xffffff);
    int openErrno = 0;
    auto fd = openNew(tmp, target, mode, openErrno);
    if (fd) {
      TempFile file;
      file.handle_ = *fd;
      file.path_ = std::move(tmp);
      file.target_ = target;
      file.mode_ = mode;
      return file;
    }
    // Only a taken name is worth another try, with a new counter value: attempts 0 to 100 make at
    // most 101 opens.
    if (openErrno != EEXIST || attempt >= 100) return fail(fd.error());
  }
}

Result<TempFile> TempFile::createAt(const std::string& tempPath, const std::string& target,
                                    FileMode mode) {
  if (auto ok = checkPath(tempPath); !ok) return fail(ok.error());
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  // A stale file is removed rather than truncated: whatever its mode or owner, ours is new.
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) {
    return fail(systemError("create temporary file for", target, errno));
  }
  int openErrno = 0;
  auto fd = openNew(tempPath, target, mode, openErrno);
  if (!fd) return fail(fd.error());
  TempFile file;
  file.handle_ = *fd;
  file.path_ = tempPath;
  file.target_ = target;
  file.mode_ = mode;
  return file;
}

// A moved-from string need not be empty, so path_ is exchanged for an empty one; otherwise the old
// object could delete the file the new one owns.
TempFile::TempFile(TempFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::exchange(other.path_, {})),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      written_(other.written_),
      writebackStarted_(other.writebackStarted_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is closed and deleted before the other's is taken over; the self check
    // keeps an object from deleting its own.
    discard();
    handle_ = std::exchange(other.handle_, -1);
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
  if (handle_ >= 0) ::close(static_cast<int>(std::exchange(handle_, -1)));
  if (!path_.empty()) ::unlink(std::exchange(path_, {}).c_str());
}

Status TempFile::closeHandle() {
  // handle_ is given up before the close, so a failed close is not repeated on a number that may
  // by then belong to another file.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (fd >= 0 && ::close(fd) != 0) return fail(systemError("close", path_, errno));
  return {};
}

Status TempFile::write(std::string_view bytes) {
  if (handle_ < 0) return failf("write {}: file is closed", path_);
  const int fd = static_cast<int>(handle_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path_, errno));
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
    written_ += n;
  }
#ifdef __linux__
  // A large file goes to the disk while it is still being written, so the commit's sync
  // has little left to wait for.
  if (written_ - writebackStarted_ >= kWritebackPiece) {
    ::sync_file_range(fd, writebackStarted_, written_ - writebackStarted_, SYNC_FILE_RANGE_WRITE);
    // With three writes of 3 MiB, the third makes 9 MiB, past the 8 MiB piece, so all 9 are sent
    // off and counting restarts there.
    writebackStarted_ = written_;
  }
#endif
  return {};
}

Status TempFile::commit(const RenameFn& rename) { return commit(Durability::Synced, rename); }

Status TempFile::commit(Durability durability, const RenameFn& rename) {
  if (path_.empty()) return failf("commit {}: nothing to commit", target_);
  if (handle_ >= 0) {
    const int fd = static_cast<int>(handle_);
    // The mode is set through the open descriptor and before the sync, so that it reaches the disk
    // with the data.
    if (const int bits = modeToSet(target_, mode_); bits >= 0 && ::fchmod(fd, bits) != 0) {
      return fail(systemError("chmod", path_, errno));
    }
    if (durability == Durability::Synced && ::fsync(fd) != 0) {
      return fail(systemError("sync", path_, errno));
    }
  }
  // A close can report a late write error, so it comes before the rename: on failure the target is
  // untouched and the temporary file is still ours to delete.
  if (auto ok = closeHandle(); !ok) return ok;
  if (auto ok = rename(path_, target_); !ok) return ok;
  // The temporary name is gone now; clearing it leaves discard nothing to delete and makes a
  // second commit an error.
  path_.clear();
  if (durability == Durability::Unsynced) return {};
  // The rename is durable only once the folder's entry is on disk too.
  const std::string dir = paths::dirName(paths::clean(target_));
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

std::string TempFile::keep() {
  (void)closeHandle();
  // From here the caller has to remove the file; after a commit the result is "".
  return std::exchange(path_, {});
}

}  // namespace zv::platform
