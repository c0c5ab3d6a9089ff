#include "bspatch/bspatch_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bspatch/apply.h"

namespace zv {
namespace {

Error systemError(std::string_view op, const std::string& path, int err) {
  return errorf("{} {}: {}", op, path, std::strerror(err));
}

// A file's whole content: mapped when the file allows it, read otherwise (pipes).
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }

  Status open(const std::string& path, bool populate) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(systemError("open", path, errno));
    auto ok = load(fd, path, populate);
    ::close(fd);
    return ok;
  }

  std::span<const uint8_t> bytes() const {
    if (map_ != nullptr) return {static_cast<const uint8_t*>(map_), size_};
    return copy_;
  }

 private:
  Status load(int fd, const std::string& path, bool populate) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(systemError("stat", path, errno));
    if (S_ISREG(st.st_mode)) {
      if (st.st_size == 0) return {};
      void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                         MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        size_ = static_cast<size_t>(st.st_size);
        ::madvise(map_, size_, MADV_SEQUENTIAL);
        return {};
      }
    }
    uint8_t buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) return {};
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(systemError("read", path, errno));
      }
      copy_.insert(copy_.end(), buffer, buffer + n);
    }
  }

  void* map_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> copy_;
};

// The output, allocated once at its final size straight from the kernel: the pages come
// zeroed, are faulted in only as the applier writes them, and are handed back once their
// bytes are in the file.
class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }

  Status allocate(int64_t size) {
    if (size == 0) return {};
    void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return fail(bspatch::allocationError(size));
    data_ = static_cast<uint8_t*>(map);
    size_ = static_cast<size_t>(size);
    ::madvise(data_, size_, MADV_HUGEPAGE);  // fewer faults; fine if refused
    return {};
  }

  uint8_t* data() { return data_; }

  // Frees the whole pages inside `done`, which is never read again.
  void release(std::span<const uint8_t> done) {
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(done.data()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(done.data()) + done.size()) & ~(page - 1);
    // Page arithmetic has to go through integers.
    if (begin < end) {
      ::madvise(reinterpret_cast<void*>(begin),  // NOLINT(performance-no-int-to-ptr)
                end - begin, MADV_DONTNEED);
    }
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A temporary file beside the target that becomes the target only when complete; until
// then it is removed on every way out.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // Created with 0666 so the umask applies, as for any new file; an existing target lends
  // its permission bits instead.
  Status create(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    struct stat existing {};
    const bool keepMode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0;; ++attempt) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      std::string tmp = fmt::format("{}.{}-{}-{:x}.tmp", target, ::getpid(), counter++,
                                    static_cast<uint64_t>(stamp) & 0xffffff);
      fd_ = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        path_ = std::move(tmp);
        if (keepMode) ::fchmod(fd_, existing.st_mode & 07777);
        return {};
      }
      if (errno != EEXIST || attempt >= 100) {
        return fail(systemError("create temporary file for", target, errno));
      }
    }
  }

  Status append(std::span<const uint8_t> data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(systemError("write", path_, errno));
      }
      data = data.subspan(static_cast<size_t>(n));
    }
    return {};
  }

  // No fsync: like the classic tool, this guards against a failed run, not a power cut.
  Status commit(const std::string& target) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(systemError("close", path_, errno));
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      return failf("rename {} to {}: {}", path_, target, std::strerror(errno));
    }
    path_.clear();
    return {};
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

Status ApplyBsPatchFile(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath) {
  InputFile patch;
  if (auto ok = patch.open(patchPath, /*populate=*/true); !ok) return ok;
  auto header = bspatch::readHeader(patch.bytes());
  if (!header) return fail(wrap(header.error(), "{}: {}", patchPath));
  // The old file is faulted in lazily by the adder, alongside the diff decoding.
  InputFile old;
  if (auto ok = old.open(oldPath, /*populate=*/false); !ok) return ok;
  OutputBuffer out;
  if (auto ok = out.allocate(header->newSize); !ok) return ok;
  TemporaryFile file;
  if (auto ok = file.create(newPath); !ok) return ok;
  // Final bytes go to the file while the rest is still being decoded, and their memory is
  // handed back at once.
  std::optional<Error> writeError;
  auto sink = [&](std::span<const uint8_t> done) -> Status {
    if (auto ok = file.append(done); !ok) {
      writeError = ok.error();
      return ok;
    }
    out.release(done);
    return {};
  };
  if (auto ok = bspatch::applyInto(old.bytes(), *header, out.data(), sink); !ok) {
    if (writeError) return fail(*writeError);
    return fail(wrap(ok.error(), "{}: {}", patchPath));
  }
  return file.commit(newPath);
}

}  // namespace zv
