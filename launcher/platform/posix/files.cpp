#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/paths.h"

namespace zv::platform {
namespace {

Error systemError(std::string_view op, const std::string& path, int err) {
  return errorf("{} {}: {}", op, path, std::strerror(err));
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Renames a finished temporary file over `target`; a temporary that cannot be moved is
// removed, so nothing half-done stays behind.
Status moveIntoPlace(const std::string& tmp, const std::string& target, const RenameFn& rename) {
  auto ok = rename(tmp, target);
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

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

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(systemError("open", path, errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return fail(systemError("read", path, errno));
  return buffer.str();
}

Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open", path, errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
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

Status renameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return failf("rename {} {}: {}", from, to, std::strerror(errno));
  }
  return {};
}

Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename) {
  const std::string dir = paths::dirName(paths::clean(path));
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail(systemError("create temporary file for", path, errno));
  auto discard = [&](Error e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };
  if (::fchmod(fd, mode) != 0) return discard(systemError("chmod", tmp, errno));
  if (auto ok = writeAll(fd, data, tmp); !ok) return discard(ok.error());
  if (::fsync(fd) != 0) return discard(systemError("sync", tmp, errno));
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail(systemError("close", tmp, errno));
  }
  if (auto ok = moveIntoPlace(tmp, path, rename); !ok) return ok;
  // The rename is durable only once the folder's entry is on disk too.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

PathState pathState(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return PathState::Present;
  return errno == ENOENT ? PathState::Missing : PathState::Unknown;
}

Status makeFolders(const std::string& dir, mode_t mode) {
  const std::string clean = paths::clean(dir);
  for (size_t pos = 1; pos <= clean.size(); ++pos) {
    if (pos != clean.size() && clean[pos] != paths::kSeparator) continue;
    const std::string part = clean.substr(0, pos);
    if (::mkdir(part.c_str(), mode) == 0 || errno == EEXIST) continue;
    return fail(systemError("mkdir", part, errno));
  }
  struct stat st {};
  if (::stat(clean.c_str(), &st) != 0) return fail(systemError("stat", clean, errno));
  if (!S_ISDIR(st.st_mode)) return failf("mkdir {}: not a directory", clean);
  return {};
}

Status writeWholeFile(const std::string& path, std::string_view data, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(systemError("open", path, errno));
  auto ok = writeAll(fd, data, path);
  if (::close(fd) != 0 && ok) return fail(systemError("close", path, errno));
  return ok;
}

Status copyFileWhole(const std::string& from, const std::string& to, mode_t mode) {
  std::string tmp = to + ".XXXXXX";
  const int out = ::mkstemp(tmp.data());
  if (out < 0) return fail(systemError("create temporary file for", to, errno));
  auto discard = [&](Error e) {
    ::close(out);
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };
  if (::fchmod(out, mode) != 0) return discard(systemError("chmod", tmp, errno));
  auto copied = readBlocks(from, size_t{1} << 20,
                           [&](std::string_view block) { return writeAll(out, block, tmp); });
  if (!copied) return discard(copied.error());
  if (::close(out) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail(systemError("close", tmp, err));
  }
  return moveIntoPlace(tmp, to, renameFile);
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail(systemError("remove", path, errno));
  return {};
}

}  // namespace zv::platform
