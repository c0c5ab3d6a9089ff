#include "platform/page_ops.h"

#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace zv::platform::page_ops {

Result<void*> reserve(size_t size) {
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return failf("{}", std::strerror(errno));
  ::madvise(map, size, MADV_HUGEPAGE);  // fewer faults; fine if refused
  return map;
}

void release(void* pages, size_t size) { ::munmap(pages, size); }

// Page arithmetic has to go through integers.
void drop(uintptr_t begin, uintptr_t end) {
  ::madvise(reinterpret_cast<void*>(begin),  // NOLINT(performance-no-int-to-ptr)
            end - begin, MADV_DONTNEED);
}

size_t pageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

}  // namespace zv::platform::page_ops
