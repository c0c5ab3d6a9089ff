// The single-instance channel's line: limits and line ends, whatever the chunking.
#include "deeplink/first_line.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zv::deeplink {
namespace {

// The limit of 4 includes the line feed, so "abc\n" just fits. "abcd" is refused even when the
// peer closes, as its line end would be the fifth byte. Rows that do not close must be done from
// their bytes alone.
TEST(FirstLine, TheLimitCountsTheLineEndAndChunkingChangesNothing) {
  const struct {
    const char* name;
    std::string bytes;
    bool peerCloses;
    std::optional<std::string> line;
  } cases[] = {
      {"fits with its line feed", "abc\n", false, "abc"},
      {"one byte over", "abcd\n", false, std::nullopt},
      {"CR LF", "ab\r\n", false, "ab"},
      {"later lines ignored", "a\nbcdefgh", false, "a"},
      {"closed without a line feed", "abc", true, "abc"},
      {"closed at the limit", "abcd", true, std::nullopt},
      {"closed having sent nothing", "", true, std::nullopt},
  };
  constexpr size_t kMaxLine = 4;
  for (const auto& c : cases) {
    // One byte at a time, three, then all at once. Three splits "ab\r\n" between CR and LF, and
    // the last size hands over bytes beyond the line, which must not push the buffer past the
    // limit.
    for (const size_t chunk : {size_t{1}, size_t{3}, c.bytes.size() + 1}) {
      SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
      FirstLineReader reader(kMaxLine);
      for (size_t at = 0; at < c.bytes.size() && !reader.done(); at += chunk) {
        reader.add(std::string_view(c.bytes).substr(at, chunk));
        EXPECT_LE(reader.buffered(), kMaxLine);
      }
      if (c.peerCloses) reader.finish();
      EXPECT_TRUE(reader.done());
      EXPECT_EQ(reader.line(), c.line);
    }
  }
}

}  // namespace
}  // namespace zv::deeplink
