// The community's documents: the remote configuration and the launcher announcement. The first
// byte picks which; whatever decodes must survive a round trip through its own JSON form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/json_forms.h"
#include "config/records.h"

namespace {

template <class Record>
void roundTrip(std::string_view text) {
  auto record = zv::json::decode<Record>(text);
  if (!record) return;
  auto again = zv::json::decode<Record>(zv::json::encode(*record));
  if (!again || !(*again == *record)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    roundTrip<zv::RemoteConfig>(text);
  } else {
    roundTrip<zv::LauncherManifest>(text);
  }
  return 0;
}
