/*
 * Works on text as UTF-8 bytes: decoding, trimming, repairing, escaping and ASCII case folding.
 * The strict decoder is the base of the repair path: validUtf8Prefix steps through the text with
 * it, toValidUtf8 copies each valid run and replaces the byte that stopped it, and printable
 * escapes control characters in that repaired copy. The case helpers share one byte-wise folding
 * function. Nothing here keeps state between calls. trimSpace returns a slice of its argument, so
 * the caller's buffer must outlive the result.
 */
#include "common/text.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace zv {
namespace {

// UTF-8 forms of the white-space characters.
constexpr std::array<std::string_view, 23> kSpaces = {" ",
                                                      "\t",
                                                      "\n",
                                                      "\v",
                                                      "\f",
                                                      "\r",
                                                      "\xC2\x85",
                                                      "\xC2\xA0",
                                                      "\xE1\x9A\x80",
                                                      "\xE2\x80\x80",
                                                      "\xE2\x80\x81",
                                                      "\xE2\x80\x82",
                                                      "\xE2\x80\x83",
                                                      "\xE2\x80\x84",
                                                      "\xE2\x80\x85",
                                                      "\xE2\x80\x86",
                                                      "\xE2\x80\x87",
                                                      "\xE2\x80\x88",
                                                      "\xE2\x80\x89",
                                                      "\xE2\x80\x8A",
                                                      "\xE2\x80\xAF",
                                                      "\xE2\x81\x9F",
                                                      "\xE3\x80\x80"};

// Length of the white-space character `s` starts (or ends) with; 0 when there is none.
size_t leadingSpace(std::string_view s) {
  // No entry is a prefix or a suffix of another, so the order of the table does not affect the
  // length found here or in trailingSpace.
  for (std::string_view space : kSpaces) {
    if (s.starts_with(space)) return space.size();
  }
  return 0;
}

size_t trailingSpace(std::string_view s) {
  // Whole sequences are compared, not single bytes: "\xC3\xA0" ends in 0xA0 but matches no entry,
  // so that letter is not cut in half.
  for (std::string_view space : kSpaces) {
    if (s.ends_with(space)) return space.size();
  }
  return 0;
}

// Changes A to Z whatever the C locale is; bytes from 0x80 up pass unchanged, so UTF-8 sequences
// stay intact.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<Utf8Character> decodeUtf8(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Character{lead, 1};
  // The second byte's range depends on the lead: it rules out overlong forms, surrogates and
  // code points past U+10FFFF.
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t codePoint = 0;
  // 0xC0 and 0xC1 could start only overlong forms, and 0x80 to 0xBF are continuation bytes; they
  // all end in the last branch, as does everything above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  // The size test must come first, since byte(1) would otherwise read past the end of a cut-off
  // character.
  if (s.size() < length || byte(1) < low || byte(1) > high) return std::nullopt;
  // Each continuation byte adds six bits: for E2 82 AC the code point goes from 0x2 to 0x82 to
  // 0x20AC. The loop starts at 1 because the lead's bits are already in.
  for (size_t i = 1; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return std::nullopt;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  return Utf8Character{codePoint, length};
}

std::string_view trimSpace(std::string_view s) {
  while (const size_t n = leadingSpace(s)) s.remove_prefix(n);
  while (const size_t n = trailingSpace(s)) s.remove_suffix(n);
  return s;
}

size_t validUtf8Prefix(std::string_view s) {
  size_t at = 0;
  while (at < s.size()) {
    const auto character = decodeUtf8(s.substr(at));
    if (!character) break;
    at += character->length;
  }
  return at;
}

std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    // Each round copies a valid run and then replaces exactly one byte, so the loop always
    // advances. A cut-off E2 82 at the end therefore becomes two U+FFFD, one for each byte.
    const size_t valid = validUtf8Prefix(s);
    out.append(s.substr(0, valid));
    s.remove_prefix(valid);
    if (s.empty()) break;
    out += "\xEF\xBF\xBD";
    s.remove_prefix(1);
  }
  return out;
}

std::string printable(std::string_view s) {
  // Repairing first guarantees that 0xC2 is followed by its continuation byte, which the two-byte
  // test below relies on.
  const std::string valid = toValidUtf8(s);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F
      out += fmt::format("\\u{:04x}", next);
      ++i;
    } else {
      out += valid[i];
    }
  }
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many bytes from `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

bool holdsControlCharacter(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return true;
    // The text is not repaired here, so 0xC2 may be the last byte and the bound has to be checked.
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      return true;
    }
  }
  return false;
}

}  // namespace zv
