#include "updater/endpoint.h"

#include <gtest/gtest.h>

#include "config/settings_store.h"

namespace zv::updater {
namespace {

TEST(FormatEndpointURL, JoinsBaseAndPath) {
  const std::string builtIn(DefaultConfigDomain());
  const struct {
    const char* base;
    const char* path;
    std::string expected;
  } cases[] = {
      {"https://cdn.example", "/files/a.json", "https://cdn.example/files/a.json"},
      {"  https://cdn.example///  ", "/files/a.json", "https://cdn.example/files/a.json"},
      {"https://cdn.example/", "files/a.json", "https://cdn.example/files/a.json"},
      {"https://cdn.example/prefix", "/x", "https://cdn.example/prefix/x"},
      {"https://cdn.example", "", "https://cdn.example/"},
      {"   ", "/files/a.json", builtIn + "/files/a.json"},
      {"///", "/files/a.json", builtIn + "/files/a.json"},
      {"", "/x", builtIn + "/x"},
      // Absolute URLs stand alone, and plain http is upgraded.
      {"https://cdn.example", "http://other.example/l.exe", "https://other.example/l.exe"},
      {"https://cdn.example", "https://other.example/l.exe", "https://other.example/l.exe"},
      {"", "https://other.example/l.exe", "https://other.example/l.exe"},
      // Only the lower-case prefixes count; anything else is a path.
      {"https://cdn.example", "HTTP://other.example/l.exe",
       "https://cdn.example/HTTP://other.example/l.exe"},
      {"https://cdn.example", "Https://other.example", "https://cdn.example/Https://other.example"},
      // Neither side is otherwise touched: no scheme is added, the path keeps its blanks.
      {"cdn.example", "/x", "cdn.example/x"},
      {"http://cdn.example", "/x", "http://cdn.example/x"},
      {"https://cdn.example", " /x", "https://cdn.example/ /x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatEndpointURL(c.base, c.path), c.expected)
        << "base '" << c.base << "' path '" << c.path << "'";
  }
}

}  // namespace
}  // namespace zv::updater
