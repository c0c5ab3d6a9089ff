#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// Without white space on both ends: the Unicode space separators (U+00A0, U+3000, ...) as well
// as tab, line feed, vertical tab, form feed, carriage return and U+0085, all in UTF-8.
std::string_view trimSpace(std::string_view s);
// `s` with each byte that is not part of a well-formed UTF-8 character replaced by U+FFFD, as
// lenient readers of hand-edited or legacy-encoded documents do.
std::string toValidUtf8(std::string_view s);
// One well-formed UTF-8 character: its code point and its length in bytes.
struct Utf8Character {
  char32_t codePoint;
  size_t length;
};
// The character `s` starts with; nullopt when `s` is empty or starts with no well-formed one
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::optional<Utf8Character> decodeUtf8(std::string_view s);
// The length of the well-formed UTF-8 that `s` starts with.
size_t validUtf8Prefix(std::string_view s);
// `s` fit for a terminal or a log line: each control character written as an escape ("\x1b",
// "\u009b") and each byte that is not UTF-8 as U+FFFD, so outside text can neither steer the
// terminal nor start a line of its own.
std::string printable(std::string_view s);
// Whether `s` holds a C0 control, DEL, or a C1 control as UTF-8 writes it (0xC2 0x80-0x9F).
bool holdsControlCharacter(std::string_view s);
bool equalFold(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace zv
