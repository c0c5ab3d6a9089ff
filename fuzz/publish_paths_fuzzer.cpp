// Names found in an operator's build folder. A path the rules accept is one the patcher can
// write inside the game folder: relative, no empty, "." or ".." step, no control character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  for (const char c : zv::publish::printable(path)) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) {
      __builtin_trap();
    }
  }
  if (!zv::publish::pathProblem(path).empty()) return 0;
  if (path.empty() || path.front() == '/') __builtin_trap();
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view step = path.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") __builtin_trap();
    if (end == path.size()) break;
    start = end + 1;
  }
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') __builtin_trap();
  }
  return 0;
}
