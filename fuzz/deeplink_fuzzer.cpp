// A "zv-emu-launcher:" link as it arrives on the command line or the single-instance channel.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "deeplink/parse_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  auto realm = zv::deeplink::ParseDeeplinkURL(link);
  if (realm) {
    // A realm taken from a link is a place to connect to: a port and a host of printable bytes.
    if (realm->Port < 1 || realm->Port > 65535 || realm->Host.empty()) __builtin_trap();
    for (const char c : realm->Host) {
      if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) == 0x7f) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
