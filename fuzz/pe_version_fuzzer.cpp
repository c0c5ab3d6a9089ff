// The PE version reader over arbitrary bytes: any answer is fine, a read outside is not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)zv::platform::readPeFileVersion(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
