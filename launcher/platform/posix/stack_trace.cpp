/*
 * Turns the calling thread's stack into text, one line per frame, innermost first and at most 64
 * frames.
 */
#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "platform/stack_trace.h"

namespace zv::platform {

std::string currentStackTrace() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  // The names share one malloc'd block, so a single free releases them; null gives an empty trace.
  std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, count),
                                                     &std::free);
  std::string trace;
  for (int i = 0; names && i < count; ++i) {
    trace += names.get()[i];
    trace += '\n';
  }
  return trace;
}

}  // namespace zv::platform
