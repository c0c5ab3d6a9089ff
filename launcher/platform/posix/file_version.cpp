/*
 * Reads the version of an executable on disk by handing readPeFileVersion a callback that reads
 * from the open file, and separately tests a file for the MZ mark. Both functions open without
 * blocking, accept only regular files and close the descriptor at a single point.
 */
#include "platform/file_version.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_check.h"
#include "platform/pe_version.h"
#include "platform/posix/system_error.h"

namespace zv::platform {

using posix::systemError;

Result<FileVersion> executableFileVersion(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  // Non-blocking, so a FIFO in the executable's place is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(systemError("open", path, errno));
  struct stat st {};
  // A placeholder that each branch below overwrites. The branches assign instead of returning so
  // that the close at the end is reached.
  Result<FileVersion> version = fail(Error{});
  if (::fstat(fd, &st) != 0) {
    version = fail(systemError("stat", path, errno));
  } else if (!S_ISREG(st.st_mode)) {
    version = failf("{} is not a file", path);
  } else {
    version = readPeFileVersion(static_cast<uint64_t>(st.st_size), [&](uint64_t offset, size_t size,
                                                                       char* out) {
      size_t done = 0;
      // pread may deliver less than asked, while ReadAtFn promises all of `size` or an error.
      while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Status(fail(systemError("read", path, errno)));
        // The file shrank after fstat; without this test the loop would never end.
        if (n == 0) return Status(failf("read {}: the file ended early", path));
        done += static_cast<size_t>(n);
      }
      return Status{};
    });
  }
  ::close(fd);
  return version;
}

}  // namespace zv::platform

namespace zv::platform {

// Any failure, from a bad path to a file shorter than two bytes, reads as false. True means only
// that the file starts with MZ; the PE signature is not looked at.
bool isPeImage(const std::string& path) {
  if (!checkPath(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[2] = {};
  struct stat st {};
  const bool pe = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, magic, 2, 0) == 2 &&
                  magic[0] == 'M' && magic[1] == 'Z';
  ::close(fd);
  return pe;
}

}  // namespace zv::platform
