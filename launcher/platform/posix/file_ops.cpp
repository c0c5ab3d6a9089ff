/*
 * Supplies the POSIX steps for replacing a file by way of a temporary one: createNew makes and
 * locks it, writeSome fills it, applyMode sets its bits, sync and close finish it, and renameFile
 * puts it in place. removeUnheld uses the same lock to tell a leftover from a file whose writer is
 * still alive. mapWhole and unmap stand apart and give a read-only view of a file. The functions
 * keep no state between calls; the caller carries the handle and the paths.
 */
#include "platform/file_ops.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_check.h"
#include "platform/posix/system_error.h"

namespace zv::platform {

using posix::systemError;

// An existing file at `to` is replaced in one step, so a reader opens either the old file or the
// new one. Across file systems the rename fails; nothing is copied instead.
Status renameFile(const std::string& from, const std::string& to) {
  if (auto ok = checkPath(from); !ok) return ok;
  if (auto ok = checkPath(to); !ok) return ok;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail(systemError("rename", from + " " + to, errno));
  }
  return {};
}

namespace file_ops {
namespace {

// The bits the file gets before it replaces `target`, or -1 to leave what the umask gave.
int modeToSet(const std::string& target, const FileMode& mode) {
  // Exact bits win over keepReplaced. The mask 07777 keeps setuid, setgid and sticky along with
  // the permissions.
  if (mode.exact) return static_cast<int>(mode.bits & 07777);
  struct stat replaced {};
  if (mode.keepReplaced && ::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
    return static_cast<int>(replaced.st_mode & 07777);
  }
  return -1;
}

int fd(Handle handle) { return static_cast<int>(handle); }

}  // namespace

// The bits are settled at the commit, from the file replaced then. The hold is a lock on the
// open file, which ends with it, however the process ends; where the file system has no locks
// the file is written unheld.
Result<Handle> createNew(const std::string& path, const std::string& target, const FileMode& mode,
                         bool& taken) {
  // O_EXCL makes the open fail if the name exists at all, even as a dangling link, so an existing
  // file is never written to. The umask still trims these bits.
  const int created =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.bits & 0777);
  // Lets the caller tell a name clash from other failures.
  taken = created < 0 && errno == EEXIST;
  if (created < 0) return fail(systemError("create temporary file for", target, errno));
  (void)::flock(created, LOCK_EX | LOCK_NB);
  return Handle{created};
}

// Holding the lock shows that no writer from createNew still has the file. The descriptor stays
// open until after the unlink, so the lock covers the removal. With `listed` null, any regular
// file qualifies.
Result<Removal> removeUnheld(const std::string& path, const FileStamp* listed) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  // O_NOFOLLOW turns a link at the path into ELOOP, and O_NONBLOCK keeps a FIFO from stalling the
  // open.
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) {
    if (errno == ENOENT) return Removal::Missing;
    if (errno == ELOOP) return Removal::NotTheListedFile;
    return fail(systemError("open", path, errno));
  }
  struct stat st {};
  Result<Removal> outcome = Removal::Removed;
  if (::fstat(file, &st) != 0) {
    outcome = fail(systemError("stat", path, errno));
  } else if (!S_ISREG(st.st_mode) ||
             (listed && (listed->device != static_cast<uint64_t>(st.st_dev) ||
                         listed->index != static_cast<uint64_t>(st.st_ino)))) {
    outcome = Removal::NotTheListedFile;
  } else if (::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Any other failure means a file system without locks, where no writer could hold it.
    outcome = Removal::Held;
  } else if (::unlink(path.c_str()) != 0) {
    // Someone else may have removed the name after the open; that counts as Missing, not as a
    // failure.
    outcome = errno == ENOENT ? Result<Removal>(Removal::Missing)
                              : fail(systemError("remove", path, errno));
  }
  ::close(file);
  return outcome;
}

Status removeIfPresent(const std::string& path, const std::string& target) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail(systemError("create temporary file for", target, errno));
  }
  return {};
}

// May take fewer bytes than given, so the caller has to loop and advance by the result. An
// interrupted write returns 0, which means the same bytes are to be offered again.
Result<size_t> writeSome(Handle handle, const std::string& path, std::string_view bytes) {
  const ssize_t n = ::write(fd(handle), bytes.data(), bytes.size());
  if (n >= 0) return static_cast<size_t>(n);
  if (errno == EINTR) return size_t{0};
  return fail(systemError("write", path, errno));
}

// Only starts the disk writes early and ignores the outcome; durability comes from sync.
void startWriteback(Handle handle, int64_t offset, int64_t length) {
#ifdef __linux__
  ::sync_file_range(fd(handle), offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle, (void)offset, (void)length;
#endif
}

// fchmod is not subject to the umask, so it can set bits that the open in createNew could not.
Status applyMode(Handle handle, const std::string& path, const std::string& target,
                 const FileMode& mode) {
  if (const int bits = modeToSet(target, mode); bits >= 0 && ::fchmod(fd(handle), bits) != 0) {
    return fail(systemError("chmod", path, errno));
  }
  return {};
}

// Belongs before the rename; otherwise a crash could leave the new name on incomplete contents.
Status sync(Handle handle, const std::string& path) {
  if (::fsync(fd(handle)) != 0) return fail(systemError("sync", path, errno));
  return {};
}

// The handle is spent even when this fails: Linux has released the descriptor by then, and a retry
// could close an unrelated one.
Status close(Handle handle, const std::string& path) {
  if (::close(fd(handle)) != 0) return fail(systemError("close", path, errno));
  return {};
}

// The new name is stored in the folder, so the folder needs its own flush to keep a rename across
// a crash. Best effort: failures are not reported.
void syncFolder(const std::string& folder) {
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

uint64_t processId() { return static_cast<uint64_t>(::getpid()); }

// Only a failed open is an error. An empty file, something other than a regular file or a refused
// mapping gives an empty optional. A mapping outlives the descriptor closed here and lasts until
// unmap.
Result<std::optional<Mapping>> mapWhole(const std::string& path, bool populate) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return fail(systemError("open", path, errno));
  struct stat st {};
  std::optional<Mapping> mapping;
  if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<size_t>(st.st_size);
    void* map =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), file, 0);
    if (map != MAP_FAILED) {
      ::madvise(map, size, MADV_SEQUENTIAL);
      mapping = Mapping{map, size};
    }
  }
  ::close(file);
  return mapping;
}

void unmap(const Mapping& mapping) { ::munmap(mapping.address, mapping.size); }

}  // namespace file_ops
}  // namespace zv::platform
