#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
  if (auto ok = rename(tmp, path); !ok) {
    ::unlink(tmp.c_str());
    return ok;
  }
  // The rename is durable only once the folder's entry is on disk too.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace zv::platform
