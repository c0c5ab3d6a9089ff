// user_settings.json as the player's disk holds it: whatever reads as settings must come back
// the same after the launcher saves it and reads it again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_forms.h"
#include "config/records.h"
#include "config/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = zv::json::decode<zv::UserSettings>(text);
  if (settings) {
    auto again = zv::json::decode<zv::UserSettings>(zv::formatUserSettings(*settings));
    if (!again || !(*again == *settings)) __builtin_trap();
  }
  return 0;
}
