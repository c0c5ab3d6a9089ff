#include "common/text.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceOnBothEnds) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (const Case& c : {
           Case{" \t\n\v\f\rzv\r\n", "zv"},
           Case{"\xC2\xA0https://a.example\xC2\xA0", "https://a.example"},  // U+00A0
           Case{"\xE3\x80\x80\xE3\x80\x80", ""},                            // U+3000 only
           Case{"\xC2\x85"
                "1.2\xE2\x80\xAF",
                "1.2"},  // U+0085, U+202F
           Case{"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A\xE2\x81\x9Fx",
                "x"},  // U+1680 U+2000 U+200A U+205F
           Case{"a\xC2\xA0"
                "b",
                "a\xC2\xA0"
                "b"},  // inside stays
           Case{"\xE2\x80\x8B"
                "x",
                "\xE2\x80\x8B"
                "x"},                       // U+200B is not white space
           Case{"\xA0x\xA0", "\xA0x\xA0"},  // a lone byte is not a character
           Case{"\xE2\x80", "\xE2\x80"},
       }) {
    EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
  }
}

// Text from servers, links and files on its way to a terminal or a log line.
TEST(Printable, EscapesControlCharactersAndKeepsTheRest) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  for (const Case& c : {
           Case{"realm-1 \"EU\" \\ 100%", "realm-1 \"EU\" \\ 100%"},
           Case{"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
           Case{"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
           Case{"a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
           Case{std::string_view("a\0b", 3), "a\\x00b"},
           Case{"\x7f", "\\x7f"},
           Case{"\xC2\x9B"
                "2J",
                "\\u009b2J"},  // the one-character CSI
           Case{"\xC2\x85", "\\u0085"},
           Case{"\x9b"
                "2J",
                "\xEF\xBF\xBD"
                "2J"},  // a lone byte some terminals still take as CSI
           Case{"\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE",
                "\xC2\xA0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
       }) {
    EXPECT_EQ(printable(c.in), c.out) << c.in;
  }
}

TEST(ToValidUtf8, ReplacesEachStrayByteAndKeepsWellFormedText) {
  const std::string_view fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string_view in;
    std::string out;
  };
  for (const Case& c : {
           Case{"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAE",
                "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAE"},
           Case{"caf\xE9", "caf" + std::string(fffd)},                      // Latin-1
           Case{"\xE2\x80x", std::string(fffd) + std::string(fffd) + "x"},  // cut short
           Case{"\xC0\xAF", std::string(fffd) + std::string(fffd)},         // overlong
           Case{"\xED\xA0\x80",
                std::string(fffd) + std::string(fffd) + std::string(fffd)},  // surrogate
           Case{"\xF4\x90\x80\x80", std::string(fffd) + std::string(fffd) + std::string(fffd) +
                                        std::string(fffd)},  // past U+10FFFF
           Case{std::string_view("a\0b", 3), std::string("a\0b", 3)},
       }) {
    EXPECT_EQ(toValidUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(validUtf8Prefix(c.out), c.out.size()) << c.in;
  }
}

// Every reader of outside text (URLs, manifest paths, log lines) decodes through this one.
TEST(DecodeUtf8, GivesTheCodePointOrNothing) {
  struct Case {
    std::string_view in;
    std::optional<Utf8Character> out;
  };
  for (const Case& c : {
           Case{"a", Utf8Character{U'a', 1}},
           Case{"\xC3\xA9x", Utf8Character{U'\u00E9', 2}},
           Case{"\xE6\x97\xA5", Utf8Character{U'\u65E5', 3}},
           Case{"\xF0\x9F\x8E\xAE", Utf8Character{U'\U0001F3AE', 4}},
           Case{"\xF4\x8F\xBF\xBF", Utf8Character{U'\U0010FFFF', 4}},
           Case{"", std::nullopt},
           Case{"\xE2\x80", std::nullopt},          // cut short
           Case{"\xC1\xBF", std::nullopt},          // overlong
           Case{"\xE0\x9F\xBF", std::nullopt},      // overlong
           Case{"\xED\xA0\x80", std::nullopt},      // surrogate
           Case{"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
           Case{"\xF5\x80\x80\x80", std::nullopt},
           Case{"\x80", std::nullopt},
           Case{"\xC3(", std::nullopt},
       }) {
    const auto got = decodeUtf8(c.in);
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in;
    if (!got) continue;
    EXPECT_EQ(static_cast<uint32_t>(got->codePoint), static_cast<uint32_t>(c.out->codePoint))
        << c.in;
    EXPECT_EQ(got->length, c.out->length) << c.in;
  }
}

}  // namespace
}  // namespace zv
