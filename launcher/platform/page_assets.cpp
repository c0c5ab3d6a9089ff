/*
 * Finds an asset by request path without its query, fragment and leading slashes: "//app.js?v=2"
 * looks up "app.js", and "/" looks up "index.html".
 */
#include "platform/page_assets.h"

namespace zv::platform {

const PageAsset* findPageAsset(std::span<const PageAsset> assets, std::string_view requestPath) {
  std::string_view path = requestPath.substr(0, requestPath.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = "index.html";
  for (const PageAsset& asset : assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

}  // namespace zv::platform
