#pragma once

#include <span>
#include <string_view>

namespace zv::shell {

// One file of the page, laid into the executable at build time.
struct PageAsset {
  std::string_view path;  // relative to the page's root: "index.html", "assets/index-1a2b.js"
  std::string_view mimeType;
  std::span<const unsigned char> bytes;
};

// The asset a request path names: "/" and "" give index.html; query and fragment are ignored,
// %XX escapes decoded ("Tactical%20Map%20Panel.png"). Null when the page has no such file, and
// for a path with a broken escape, a NUL or a ".." component.
const PageAsset* findPageAsset(std::span<const PageAsset> assets, std::string_view requestPath);

// What every window backend answers a request for the page: the asset the path names, or 404
// "Not Found" as plain text.
struct PageResponse {
  int status;
  std::string_view reason;
  std::string_view mimeType;
  std::span<const unsigned char> body;
};
PageResponse pageResponse(std::span<const PageAsset> assets, std::string_view requestPath);

// Sent with every answer: a launcher replaced by its update brings another page under the same
// names, which the view must not take from its cache.
inline constexpr std::string_view kPageCacheControl = "no-cache";

}  // namespace zv::shell

namespace zv::shell {

// The launcher's own page, laid in by the build (frontend/dist); defined by the zv_page library.
std::span<const PageAsset> embeddedPage();

}  // namespace zv::shell
