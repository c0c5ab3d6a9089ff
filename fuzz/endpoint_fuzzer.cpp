// A configuration domain from the settings and a path from a community document, joined and
// escaped as the launcher requests them. Input: the domain, a NUL byte, then the path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "updater/endpoint.h"

namespace {

// "scheme://host[:port]" up to the first '/', '?' or '#' after the scheme.
std::string_view origin(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return url.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const std::string base(input.substr(0, split));
  const std::string path(input.substr(split + 1));

  const std::string url = zv::net::escapeUrl(zv::updater::FormatEndpointURL(base, path));
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7e) __builtin_trap();
  }
  // A relative path stays on the domain's own host.
  const bool absolute = path.starts_with("http://") || path.starts_with("https://");
  bool plainBase = base.starts_with("https://") && base.size() > 8 &&
                   base.find_first_of("/?#", 8) == std::string::npos;
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7e) plainBase = false;
  }
  if (!absolute && plainBase && origin(url) != origin(base)) __builtin_trap();
  return 0;
}
