/*
 * Builds a FileStamp from what the system reports, for a path through stampOf or for an open file
 * through FileReader::stamp. Both go through stampFrom, so their results can be compared field by
 * field. FileReader::openRegular yields a reader only for a regular file that is not reached
 * through a final link.
 */
#include "platform/file_stamp.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_check.h"
#include "platform/posix/system_error.h"

namespace zv::platform {

using posix::systemError;

namespace {

// 2 s and 5 ns become 2'000'000'005. The 64-bit result holds times up to the year 2262.
int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

FileStamp stampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.kind = S_ISREG(st.st_mode)   ? FileStamp::Kind::Regular
               : S_ISDIR(st.st_mode) ? FileStamp::Kind::Folder
               : S_ISLNK(st.st_mode) ? FileStamp::Kind::Link
                                     : FileStamp::Kind::Other;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.index = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modified = nanoseconds(st.st_mtim);
  stamp.changed = nanoseconds(st.st_ctim);
  return stamp;
}

}  // namespace

Result<FileStamp> stampOf(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  struct stat st {};
  // lstat does not follow a final link, so a link is stamped as itself, with Kind::Link.
  if (::lstat(path.c_str(), &st) != 0) return fail(systemError("stat", path, errno));
  return stampFrom(st);
}

Result<FileReader> FileReader::openRegular(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  // Without O_NONBLOCK, a FIFO at the path would block here before the type check could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return failf("{}: a symbolic link", path);
    return fail(systemError("open", path, errno));
  }
  // The reader takes the descriptor before the checks, so its destructor closes it on the early
  // returns below.
  FileReader reader;
  reader.handle_ = fd;
  reader.path_ = path;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(systemError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return failf("{}: not a regular file", path);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return reader;
}

// Describes the file that was opened, even if its path has since been renamed or replaced.
Result<FileStamp> FileReader::stamp() const {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return fail(systemError("stat", path_, errno));
  return stampFrom(st);
}

}  // namespace zv::platform
