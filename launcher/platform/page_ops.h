#pragma once

// The calls a page buffer needs of the system, one set per system.

#include <cstddef>
#include <cstdint>

#include "common/error.h"

namespace zv::platform::page_ops {

// `size` bytes of zeroed pages, reserved whole; the error holds the system's reason alone.
Result<void*> reserve(size_t size);
void release(void* pages, size_t size);
// Drops the contents of the whole pages from `begin` to `end`, both on page boundaries.
void drop(uintptr_t begin, uintptr_t end);
size_t pageSize();

}  // namespace zv::platform::page_ops
