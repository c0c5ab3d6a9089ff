#include "platform/page_ops.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace zv::platform::page_ops {

Result<void*> reserve(size_t size) {
  void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) return failf("{}", win32::errorText(GetLastError()));
  return memory;
}

void release(void* pages, size_t /*size*/) { VirtualFree(pages, 0, MEM_RELEASE); }

// The pages stay committed but their contents are dropped, like MADV_DONTNEED.
void drop(uintptr_t begin, uintptr_t end) {
  VirtualAlloc(reinterpret_cast<void*>(begin),  // NOLINT(performance-no-int-to-ptr)
               end - begin, MEM_RESET, PAGE_READWRITE);
}

size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

}  // namespace zv::platform::page_ops
