/*
 * Supplies page-aligned memory and read-only access to whole files, each owned by an object that
 * frees it when destroyed and is left empty when moved from. PageBuffer wraps VirtualAlloc.
 * MappedFile prefers a mapping and otherwise holds a copy read through readFile; a null map_ tells
 * bytes to use the copy.
 */
#include "platform/memory.h"

#include <windows.h>

#include <utility>

#include "platform/files.h"
#include "platform/path_check.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    // MEM_RELEASE demands a size of 0 and the exact address VirtualAlloc returned, so data_ must
    // not be moved along the buffer.
    if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

Result<PageBuffer> PageBuffer::allocate(size_t size) {
  PageBuffer buffer;
  // VirtualAlloc refuses a size of zero, so an empty buffer with null data is returned as a
  // success.
  if (size == 0) return buffer;
  void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    return failf("cannot reserve {} bytes: {}", size, win32::errorText(GetLastError()));
  }
  buffer.data_ = static_cast<uint8_t*>(memory);
  buffer.size_ = size;
  return buffer;
}

void PageBuffer::release(std::span<const uint8_t> done) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const auto page = static_cast<uintptr_t>(info.dwPageSize);
  // Rounds the start up and the end down, so that a page shared with bytes outside the range is
  // kept. With 4096-byte pages, addresses 5000 to 13000 give 8192 to 12288, a single page. A range
  // within one page gives nothing to drop.
  const auto begin = (reinterpret_cast<uintptr_t>(done.data()) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(done.data()) + done.size()) & ~(page - 1);
  // The pages stay committed but their contents are dropped, like MADV_DONTNEED.
  if (begin < end) {
    VirtualAlloc(reinterpret_cast<void*>(begin),  // NOLINT(performance-no-int-to-ptr)
                 end - begin, MEM_RESET, PAGE_READWRITE);
  }
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (map_ != nullptr) UnmapViewOfFile(map_);
    map_ = std::exchange(other.map_, nullptr);
    size_ = std::exchange(other.size_, 0);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) UnmapViewOfFile(map_);
}

Result<MappedFile> MappedFile::open(const std::string& path, bool /*populate*/) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  MappedFile file;
  HANDLE handle = CreateFileW(win32::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return failf("open {}: {}", path, win32::errorText(GetLastError()));
  }
  LARGE_INTEGER size{};
  // An empty file cannot be mapped and a pipe or device has no file size, so these go to the copy
  // below, as does a file whose mapping fails.
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
    HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
      void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      // The view keeps the mapping alive by itself, so both handles can be closed while it is in
      // use.
      CloseHandle(mapping);
      if (view != nullptr) {
        CloseHandle(handle);
        file.map_ = view;
        file.size_ = static_cast<size_t>(size.QuadPart);
        return file;
      }
    }
  }
  CloseHandle(handle);
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  file.copy_ = std::move(*bytes);
  return file;
}

// The span is borrowed and ends with this object. Take it again after a move, since a short copy_
// may be stored inside the object.
std::span<const uint8_t> MappedFile::bytes() const {
  if (map_ != nullptr) return {static_cast<const uint8_t*>(map_), size_};
  return {reinterpret_cast<const uint8_t*>(copy_.data()), copy_.size()};
}

}  // namespace zv::platform
