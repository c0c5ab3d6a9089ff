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

}  // namespace
}  // namespace zv
