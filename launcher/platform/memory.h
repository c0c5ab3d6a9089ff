#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/error.h"

namespace zv::platform {

// Memory taken straight from the system for a large output: its pages come zeroed, are
// faulted in only as they are written, and can be handed back early, so claiming a large
// size costs nothing until it is used.
class PageBuffer {
 public:
  PageBuffer() = default;
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer();

  // Refused (without touching memory) when the system will not reserve `size` bytes.
  static Result<PageBuffer> allocate(size_t size);

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }

  // Hands back the whole pages inside `done`, which must lie in this buffer and is never
  // read again.
  void release(std::span<const uint8_t> done);

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A file's whole content for reading: mapped when the file allows it, read otherwise
// (pipes, special files). A mapped file that shrinks while in use is the caller's risk, as
// with any mapping.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // `populate` reads the whole file in at once; otherwise pages come in as they are used.
  static Result<MappedFile> open(const std::string& path, bool populate);

  std::span<const uint8_t> bytes() const;

 private:
  void* map_ = nullptr;
  size_t size_ = 0;
  std::string copy_;
};

}  // namespace zv::platform
