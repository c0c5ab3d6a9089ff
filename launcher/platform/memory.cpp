/*
 * Owns memory obtained from the system: zeroed pages for output, and file contents for reading.
 * Each object has one owner, and a move leaves the source empty so that its destructor frees
 * nothing. File contents are either a mapping or a string copy, and a null mapping pointer means
 * the copy is in use.
 */
#include "platform/memory.h"

#include <utility>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/page_ops.h"
#include "platform/path_check.h"

namespace zv::platform {

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  // Without this test a self-move would release the pages and then keep the pointer to them.
  if (this != &other) {
    if (data_ != nullptr) page_ops::release(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PageBuffer::~PageBuffer() {
  if (data_ != nullptr) page_ops::release(data_, size_);
}

Result<PageBuffer> PageBuffer::allocate(size_t size) {
  PageBuffer buffer;
  if (size == 0) return buffer;
  auto pages = page_ops::reserve(size);
  if (!pages) return fail(wrap(pages.error(), "cannot reserve {} bytes: {}", size));
  buffer.data_ = static_cast<uint8_t*>(*pages);
  buffer.size_ = size;
  return buffer;
}

void PageBuffer::release(std::span<const uint8_t> done) {
  static const auto page = static_cast<uintptr_t>(page_ops::pageSize());
  // The start is rounded up and the end down, so a page shared with bytes outside the span is
  // kept. With 4096-byte pages, a span from address 5000 to 13000 drops only 8192 to 12288; one
  // from 5000 to 6000 drops nothing.
  const auto begin = (reinterpret_cast<uintptr_t>(done.data()) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(done.data()) + done.size()) & ~(page - 1);
  if (begin < end) page_ops::drop(begin, end);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      copy_(std::move(other.copy_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (map_ != nullptr) file_ops::unmap({map_, size_});
    map_ = std::exchange(other.map_, nullptr);
    size_ = std::exchange(other.size_, 0);
    copy_ = std::move(other.copy_);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) file_ops::unmap({map_, size_});
}

Result<MappedFile> MappedFile::open(const std::string& path, bool populate) {
  ZV_TRY(checkPath(path));
  auto mapping = ZV_TRY(file_ops::mapWhole(path, populate));
  MappedFile file;
  if (mapping) {
    file.map_ = mapping->address;
    file.size_ = mapping->size;
    return file;
  }
  // Pipes, special files and empty ones are read instead.
  auto bytes = ZV_TRY(readFile(path));
  file.copy_ = std::move(bytes);
  return file;
}

// A short copy can live inside the string object itself, so a span taken before a move may dangle
// afterwards; ask again after moving.
std::span<const uint8_t> MappedFile::bytes() const {
  if (map_ != nullptr) return {static_cast<const uint8_t*>(map_), size_};
  return {reinterpret_cast<const uint8_t*>(copy_.data()), copy_.size()};
}

}  // namespace zv::platform
