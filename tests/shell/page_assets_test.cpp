/*
 * Tests how a request path becomes a file of the page. The first two tests use small tables made
 * here, so that findPageAsset and pageResponse can be checked against known names and bytes; the
 * last one walks the table from embeddedPage and checks its types, its references and its escaped
 * names. Lookups give a pointer into the table that was passed, or null when nothing matches, and
 * pageResponse turns that into status 200 or 404.
 */
#include "shell/page_assets.h"

#include <map>

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

// As arrays these include the closing NUL, so kHtml is 7 bytes long, not 6; the size check on the
// response body counts it too.
constexpr unsigned char kHtml[] = "<html>";
constexpr unsigned char kScript[] = "let a;";

TEST(PageAssets, RequestPathsFindTheirFile) {
  // The name a%b.png serves two rows: /a%25b.png must decode to it, while /a%b.png must fail as a
  // broken escape although the raw text equals a stored name.
  const PageAsset table[] = {{"index.html", "text/html", kHtml},
                             {"assets/index-1a.js", "text/javascript", kScript},
                             {"Tactical Map Panel.png", "image/png", kHtml},
                             {"a%b.png", "image/png", kHtml}};
  const struct {
    const char* request;
    const char* found;  // nullptr: 404
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/index-1a.js", "assets/index-1a.js"},
      {"/assets/index-1a.js?v=2#top", "assets/index-1a.js"},
      {"//assets/index-1a.js", "assets/index-1a.js"},
      {"/assets/missing.js", nullptr},
      {"/assets/../index.html", nullptr},
      {"/Index.html", nullptr},
      {"/Tactical%20Map%20Panel.png", "Tactical Map Panel.png"},
      {"/Tactical Map Panel.png", "Tactical Map Panel.png"},
      {"/%61ssets/index-1a.js?x=%20", "assets/index-1a.js"},
      {"/a%25b.png", "a%b.png"},
      {"/a%b.png", nullptr},  // a broken escape
      {"/index.html%", nullptr},
      {"/index.html%00", nullptr},
      {"/assets/%2E%2E/index.html", nullptr},
      {"/..", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const PageAsset* asset = findPageAsset(table, c.request);
    if (c.found) {
      // Has to stop the test on null, because the next line reads through the pointer.
      ASSERT_NE(asset, nullptr);
      EXPECT_EQ(asset->path, c.found);
    } else {
      EXPECT_EQ(asset, nullptr);
    }
  }
}

// Every backend answers with the same response: the file, or a 404 in plain text.
TEST(PageAssets, ResponsesCarryTheFileOrANotFound) {
  const PageAsset table[] = {{"index.html", "text/html", kHtml}};
  const PageResponse found = pageResponse(table, "/index.html?v=1");
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.reason, "OK");
  EXPECT_EQ(found.mimeType, "text/html");
  // Compares addresses, not contents: the body must point at the table's own bytes, so the table's
  // data has to outlive the response.
  EXPECT_EQ(found.body.data(), kHtml);
  EXPECT_EQ(found.body.size(), sizeof kHtml);

  const PageResponse missing = pageResponse(table, "/../secrets.txt");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.reason, "Not Found");
  EXPECT_EQ(missing.mimeType, "text/plain");
  EXPECT_EQ(
      std::string_view(reinterpret_cast<const char*>(missing.body.data()), missing.body.size()),
      "Not Found");
}

// The page that the build laid into the executable.
TEST(PageAssets, EmbeddedPageHasItsStartDocumentAndTypes) {
  const std::map<std::string, std::string> types = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},  {".svg", "image/svg+xml"},  {".woff2", "font/woff2"}};
  const auto page = embeddedPage();
  const PageAsset* index = findPageAsset(page, "/");
  ASSERT_NE(index, nullptr);
  const std::string_view html(reinterpret_cast<const char*>(index->bytes.data()),
                              index->bytes.size());
  EXPECT_NE(html.find("<div id=\"root\">"), std::string_view::npos);
  for (const PageAsset& asset : page) {
    SCOPED_TRACE(std::string(asset.path));
    // An empty file would still be found by name, so its size is checked separately.
    EXPECT_FALSE(asset.bytes.empty());
    const std::string path(asset.path);
    const auto dot = path.rfind('.');
    ASSERT_NE(dot, std::string::npos);
    // An extension that is not in the map is passed over, so a new kind of file does not fail
    // here; a name without a dot does, one step earlier.
    if (auto it = types.find(path.substr(dot)); it != types.end()) {
      EXPECT_EQ(asset.mimeType, it->second);
    }
  }
  // Every file that index.html names by a relative path is laid in.
  int named = 0;
  for (size_t at = html.find("=\"./"); at != std::string_view::npos;
       at = html.find("=\"./", at + 1)) {
    // Skips the four characters of the match: in src="./a.js" the path starts at the a and runs to
    // the next quote, giving a.js. It is looked up without a leading slash.
    const size_t start = at + 4;
    const std::string_view path = html.substr(start, html.find('"', start) - start);
    SCOPED_TRACE(std::string(path));
    EXPECT_NE(findPageAsset(page, path), nullptr);
    ++named;
  }
  // Guards against a loop that matched nothing and so checked nothing.
  EXPECT_GE(named, 2);  // the script and the style sheet
  // The page asks for names with blanks ("Tactical Map Panel.png") escaped.
  for (const PageAsset& asset : page) {
    std::string escaped = "/";
    for (const char c : asset.path) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    // Expects the very same entry, not just an equal one, so two entries with one path would fail
    // as well.
    EXPECT_EQ(findPageAsset(page, escaped), &asset) << escaped;
  }
}

}  // namespace
}  // namespace zv::shell
