// The client manifest as it comes from the patch server: the first JSON value of the body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_forms.h"
#include "config/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = zv::json::decode<zv::GameManifest>(text, /*firstValueOnly=*/true);
  if (manifest) {
    // What decodes must survive a round trip through its own JSON form.
    auto again = zv::json::decode<zv::GameManifest>(zv::json::encode(*manifest));
    if (!again || !(*again == *manifest)) __builtin_trap();
  }
  return 0;
}
