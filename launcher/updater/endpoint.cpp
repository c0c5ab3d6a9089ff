#include "updater/endpoint.h"

#include "common/text.h"
#include "config/settings_store.h"

namespace zv::updater {

std::string FormatEndpointURL(const std::string& base, const std::string& path) {
  std::string_view root = trimSpace(base);
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  if (root.empty()) root = DefaultConfigDomain();

  // Only the lower-case prefixes count: a manifest that writes "HTTP://" names a path.
  std::string joined = path;
  if (startsWith(joined, "http://")) joined.replace(0, 7, "https://");
  if (startsWith(joined, "https://")) return joined;
  if (!startsWith(joined, "/")) joined.insert(0, "/");
  return std::string(root) + joined;
}

}  // namespace zv::updater
