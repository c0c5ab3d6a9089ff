/*
 * Vets the text of a URL and opens nothing itself. checkExternalURL runs the checks in order and
 * returns the first failure: characters, the scheme's form, percent escapes, the refused schemes,
 * then host and port for http and https. hostOf relies on the character check having refused
 * brackets, and the views that schemeOf and hostOf return point into the caller's string.
 */
#include "shell/open_url.h"

#include <array>
#include <cstdint>

#include "common/text.h"

namespace zv::shell {
namespace {

constexpr std::string_view kShellMetacharacters = ";|`$\\<>*{}[]()~! \t\r\n";
// Compared with the lowercased scheme, so entries must be lower case.
constexpr std::array kRefusedSchemes = {"javascript", "data", "file", "ftp"};

// Code points that print as nothing or as a blank: they can hide what a URL really says.
constexpr bool isInvisibleSeparator(uint32_t cp) {
  return cp == 0x00A0 || cp == 0x00AD || cp == 0x034F || cp == 0x061C || cp == 0x115F ||
         cp == 0x1160 || cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 ||
         cp == 0x3164 || cp == 0xFEFF || cp == 0xFFA0;
}

Status checkCharacters(std::string_view url) {
  for (size_t i = 0; i < url.size();) {
    const char c = url[i];
    // The set is all ASCII, so no byte of a longer UTF-8 sequence can match it. Tab, CR and LF
    // stop here, ahead of the control character test.
    if (kShellMetacharacters.find(c) != std::string_view::npos) {
      return failf("it holds the shell metacharacter {:?}", c);
    }
    const auto character = decodeUtf8(url.substr(i));
    if (!character) return failf("it is not valid UTF-8");
    i += character->length;
    const uint32_t cp = character->codePoint;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      return failf("it holds the control character U+{:04X}", cp);
    }
    if (isInvisibleSeparator(cp)) return failf("it holds the invisible character U+{:04X}", cp);
  }
  return {};
}

bool isSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The scheme before the first ':' (empty for a reference without one).
Result<std::string_view> schemeOf(std::string_view url) {
  const size_t colon = url.find(':');
  const size_t delimiter = url.find_first_of("/?#");
  // A ':' after the first '/', '?' or '#' belongs to the path, query or fragment: "/a:b" has colon
  // 2 and delimiter 0, so no scheme. Without a delimiter the value is npos, which is never below
  // colon.
  if (colon == std::string_view::npos || colon == 0 || delimiter < colon) {
    if (colon == 0) return failf("missing protocol scheme");
    return std::string_view{};
  }
  const std::string_view scheme = url.substr(0, colon);
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (!isSchemeChar(scheme[i], i == 0)) return failf("first path segment cannot contain a colon");
  }
  return scheme;
}

Status checkEscapes(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') continue;
    // Two digits must follow: for "%4" at the end, i + 2 equals the size and the escape is refused
    // before url[i + 2] is read.
    if (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2])) {
      return failf("invalid URL escape {:?}", url.substr(i, 3));
    }
  }
  return {};
}

// The host of "scheme://[userinfo@]host[:port]..."; "" when there is no authority.
Result<std::string_view> hostOf(std::string_view afterScheme) {
  // Without "//" the host is empty, so checkExternalURL refuses "https:example.com" as naming no
  // host.
  if (!startsWith(afterScheme, "//")) return std::string_view{};
  std::string_view authority = afterScheme.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User info goes first, or its ':' could pass for the port's: "u:p@h" would give the port "p@h".
  // The last '@' counts, so "a@b@h" leaves "h".
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return authority;
  for (char c : authority.substr(colon + 1)) {
    if (c < '0' || c > '9') return failf("invalid port {:?}", authority.substr(colon));
  }
  return authority.substr(0, colon);
}

}  // namespace

Status checkExternalURL(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return failf("it holds a NUL byte");
  if (auto ok = checkCharacters(url); !ok) return ok;
  const auto scheme = schemeOf(url);
  if (!scheme) return fail(wrap(scheme.error(), "it does not parse: {}"));
  if (auto ok = checkEscapes(url); !ok) return fail(wrap(ok.error(), "it does not parse: {}"));
  if (scheme->empty()) return failf("it has no scheme");
  const std::string lower = toLowerAscii(*scheme);
  for (const char* refused : kRefusedSchemes) {
    if (lower == refused) return failf("the scheme {:?} is not a web address", lower);
  }
  if (lower == "http" || lower == "https") {
    const auto host = hostOf(url.substr(scheme->size() + 1));
    if (!host) return fail(wrap(host.error(), "it does not parse: {}"));
    if (host->empty()) return failf("it names no host");
  }
  return {};
}

}  // namespace zv::shell
