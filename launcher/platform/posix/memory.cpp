/*
 * Owns memory obtained from mmap: PageBuffer holds writable anonymous pages, and MappedFile gives
 * read-only access to a file, mapped where possible and otherwise copied. In both, a null pointer
 * means there is nothing to unmap, which is the state a move leaves behind, so each mapping is
 * released once.
 */
#include "platform/memory.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/path_check.h"

namespace zv::platform {

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first, while size_ still holds its length.
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

// Pages arrive zeroed and take up memory only once touched. Size 0 gives an empty buffer, because
// mmap rejects a zero length.
Result<PageBuffer> PageBuffer::allocate(size_t size) {
  PageBuffer buffer;
  if (size == 0) return buffer;
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return failf("cannot reserve {} bytes: {}", size, std::strerror(errno));
  buffer.data_ = static_cast<uint8_t*>(map);
  buffer.size_ = size;
  ::madvise(map, size, MADV_HUGEPAGE);  // fewer faults; fine if refused
  return buffer;
}

// Gives back only pages lying wholly inside `done`, so the start rounds up and the end rounds
// down. With 4096-byte pages, 10000 bytes at address 5000 release just 8192 to 12288. Released
// pages read as zero afterwards, so their contents must no longer be needed. A span without a
// whole page releases nothing.
void PageBuffer::release(std::span<const uint8_t> done) {
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(done.data()) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(done.data()) + done.size()) & ~(page - 1);
  // Page arithmetic has to go through integers.
  if (begin < end) {
    ::madvise(reinterpret_cast<void*>(begin),  // NOLINT(performance-no-int-to-ptr)
              end - begin, MADV_DONTNEED);
  }
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (map_ != nullptr) ::munmap(map_, size_);
    map_ = std::exchange(other.map_, nullptr);
    size_ = std::exchange(other.size_, 0);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) ::munmap(map_, size_);
}

Result<MappedFile> MappedFile::open(const std::string& path, bool populate) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  MappedFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failf("open {}: {}", path, std::strerror(errno));
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A zero-length mapping would fail, and the default object already stands for an empty file.
  if (regular && st.st_size == 0) {
    ::close(fd);
    return file;
  }
  if (regular) {
    const auto size = static_cast<size_t>(st.st_size);
    void* map =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (map != MAP_FAILED) {
      ::close(fd);
      ::madvise(map, size, MADV_SEQUENTIAL);
      file.map_ = map;
      file.size_ = size;
      return file;
    }
  }
  ::close(fd);
  // Reached for things that are not regular files, such as pipes, and when the mapping is refused;
  // the contents are then held in copy_.
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  file.copy_ = std::move(*bytes);
  return file;
}

// The span borrows from this object and must not be used after it is destroyed or assigned to.
// Callers need not know whether the bytes are mapped or copied.
std::span<const uint8_t> MappedFile::bytes() const {
  if (map_ != nullptr) return {static_cast<const uint8_t*>(map_), size_};
  return {reinterpret_cast<const uint8_t*>(copy_.data()), copy_.size()};
}

}  // namespace zv::platform
