/*
 * Implements reading, probing and changing files and folders on POSIX. The readers here open
 * through openForReading, which checks the path first, and then take the contents whole
 * (readFile), block by block (readBlocks) or on demand through a FileReader that owns its
 * descriptor. readFile and FileReader::read share readInto, so a short count from it means the end
 * of the file. Probes such as pathState and canWriteFolder fold failures into their answer, while
 * the rest report them as a Status or Result.
 */
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_check.h"
#include "platform/paths.h"
#include "platform/posix/system_error.h"
#include "platform/user_environment.h"

namespace zv::platform {

using posix::systemError;

namespace {

// `nonBlocking` keeps the open itself from waiting for a FIFO's writer.
Result<int> openForReading(const std::string& path, bool nonBlocking = false) {
  ZV_TRY(checkPath(path));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) return fail(systemError("open", path, errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

// The size of the regular file open at `fd`; anything else is refused.
Result<size_t> regularFileSize(int fd, const std::string& path) {
  struct stat st {};
  // On failure the descriptor stays open; closing it is left to the caller.
  if (::fstat(fd, &st) != 0) return fail(systemError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return failf("read {}: not a regular file", path);
  // Reads of a regular file never wait, but the flag is dropped for clarity of what follows.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return static_cast<size_t>(st.st_size);
}

Error tooLarge(const std::string& path, size_t maxBytes) {
  return errorf("read {}: larger than {} bytes", path, maxBytes);
}

// Fills `buffer` unless the file ends first; returns the bytes read.
Result<size_t> readInto(int fd, const std::string& path, std::span<char> buffer) {
  size_t filled = 0;
  // One read may return less than asked before the end, so only a read of 0 bytes counts as the
  // end.
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("read", path, errno));
    }
    filled += static_cast<size_t>(n);
  }
  return filled;
}

}  // namespace

// The link names the running program's file, independent of the working directory and of how it
// was started. An empty string means it could not be read.
std::string executableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path().string();
}

std::string workingDir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

// access() judges by the real user ID, not the effective one, and also reports a read-only file
// system as not writable.
bool canWriteFolder(const std::string& dir) {
  if (!checkPath(dir)) return false;
  return ::access(dir.c_str(), W_OK) == 0;
}

std::string userConfigHome() { return userEnvironment().configHome; }

// Failures are gathered in `status` instead of returned, so the descriptor is closed in one place.
// When a failure is already known, the read loop does not run at all.
Result<std::string> readFile(const std::string& path, const ReadLimits& limits) {
  auto fd = ZV_TRY(openForReading(path, limits.regularOnly));
  std::string out;
  Status status;
  // The size is a hint only: the file may grow or shrink while it is read.
  size_t chunk = size_t{1} << 16;
  if (limits.regularOnly) {
    auto size = regularFileSize(fd, path);
    if (!size) status = fail(size.error());
    if (size && *size > limits.maxBytes) status = fail(tooLarge(path, limits.maxBytes));
    // The extra byte lets one pass prove the end: a 1000-byte file is asked for 1001 and returns
    // 1000, a short read that stops the loop.
    if (size && *size > 0) chunk = *size + 1;
  } else {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      chunk = static_cast<size_t>(st.st_size) + 1;
    }
  }
  while (status) {
    // One byte past the ceiling is enough to know the file is over it.
    const size_t room = limits.maxBytes - std::min(limits.maxBytes, out.size());
    // With no limit set, room + 1 would wrap to 0, so that case uses room as it is.
    chunk = std::min(chunk, room == std::numeric_limits<size_t>::max() ? room : room + 1);
    const size_t used = out.size();
    out.resize(used + chunk);
    auto got = readInto(fd, path, std::span<char>(out.data() + used, chunk));
    if (!got) {
      status = fail(got.error());
      break;
    }
    // Cuts off the zero bytes that resize added beyond what was read.
    out.resize(used + *got);
    if (out.size() > limits.maxBytes) status = fail(tooLarge(path, limits.maxBytes));
    if (*got < chunk) break;
    // A full chunk means the file outgrew its hint; going on in steps of at least 64 KiB avoids
    // many tiny reads.
    chunk = std::max(chunk, size_t{1} << 16);
  }
  ::close(fd);
  if (!status) return fail(status.error());
  return out;
}

// The view given to `consume` lasts only for that call, since the buffer is reused. A block may be
// shorter than blockSize before the end. A failure from `consume` stops the reading and is
// returned. blockSize must be above 0, because a read of 0 bytes looks like the end.
Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume) {
  auto fd = ZV_TRY(openForReading(path));
  std::vector<char> buffer(blockSize);
  Status status;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      status = fail(systemError("read", path, errno));
      break;
    }
    status = consume(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (!status) break;
  }
  ::close(fd);
  return status;
}

Result<FileReader> FileReader::open(const std::string& path) {
  auto fd = ZV_TRY(openForReading(path));
  FileReader reader;
  reader.handle_ = fd;
  reader.path_ = path;
  return reader;
}

// The source is left with -1, so its destructor closes nothing.
FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  // Without this test, a move to itself would close the descriptor it is meant to keep.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileReader::~FileReader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Returns less than `size` only when the file ends, and 0 once it is at the end.
Result<size_t> FileReader::read(char* buffer, size_t size) {
  return readInto(static_cast<int>(handle_), path_, std::span<char>(buffer, size));
}

PathState pathState(const std::string& path) {
  if (!checkPath(path)) return PathState::Unknown;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return PathState::Present;
  // Only ENOENT proves absence; a denied folder on the way, for example, gives Unknown. Because
  // stat follows links, a dangling link counts as Missing.
  return errno == ENOENT ? PathState::Missing : PathState::Unknown;
}

Status makeFolders(const std::string& dir, mode_t mode) {
  if (auto ok = checkPath(dir); !ok) return ok;
  const std::string clean = paths::clean(dir);
  // Makes each parent in turn: "/a/b" stops at pos 2 for "/a" and at pos 4 for the whole. Starting
  // at 1 skips the leading separator, which would give an empty name.
  for (size_t pos = 1; pos <= clean.size(); ++pos) {
    if (pos != clean.size() && clean[pos] != paths::kSeparator) continue;
    const std::string part = clean.substr(0, pos);
    if (::mkdir(part.c_str(), mode) == 0 || errno == EEXIST) continue;
    return fail(systemError("mkdir", part, errno));
  }
  struct stat st {};
  // mkdir reports EEXIST for a plain file too, so the final path still has to be shown to be a
  // folder.
  if (::stat(clean.c_str(), &st) != 0) return fail(systemError("stat", clean, errno));
  if (!S_ISDIR(st.st_mode)) return failf("mkdir {}: not a directory", clean);
  return {};
}

// A missing file is an error here, unlike in file_ops::removeIfPresent.
Status removeFile(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return ok;
  if (::unlink(path.c_str()) != 0) return fail(systemError("remove", path, errno));
  return {};
}

// A missing file counts as success. Only the owner's write bit is added: 0444 becomes 0644.
Status makeOwnerWritable(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return ok;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? Status{} : fail(systemError("stat", path, errno));
  }
  if ((st.st_mode & S_IWUSR) != 0) return {};
  if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
    return fail(systemError("chmod", path, errno));
  }
  return {};
}

}  // namespace zv::platform
