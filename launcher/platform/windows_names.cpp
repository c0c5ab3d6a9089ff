/*
 * Judges and folds paths purely as text, without touching the disk. windowsNameProblem cuts a path
 * into components and runs them through the kNameRules table, where the first broken rule ends the
 * search and supplies the reason. windowsCaseFold works apart from that, rewriting a whole path
 * one character at a time. The tables are constant, so calls share no changing state.
 */
#include "platform/windows_names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "common/text.h"

namespace zv::platform {
namespace {

// Windows opens these as devices whatever follows the first dot, and with blanks before it.
constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                      "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};
// Superscript one, two and three count as port digits too.
constexpr std::array<std::string_view, 13> kPortDigits = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00b9", "\u00b2", "\u00b3"};

// For "com1 .txt" the stem is "com1 ", then "COM1", whose rest "1" is a port digit, so it counts
// as a device. "COM10" leaves "10" and plain "COM" leaves nothing; neither is listed, so both
// pass.
bool isDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (std::ranges::find(kDevices, stem) != kDevices.end()) return true;
  return std::ranges::any_of(kNumberedDevices, [&](std::string_view prefix) {
    return stem.starts_with(prefix) &&
           std::ranges::find(kPortDigits, std::string_view(stem).substr(prefix.size())) !=
               kPortDigits.end();
  });
}

// The reasons are string literals, so the view returned to callers stays valid after the call.
struct NameRule {
  bool (*breaks)(std::string_view name);
  std::string_view reason;
};

// Checked against each component, in this order.
constexpr NameRule kNameRules[] = {
    {holdsControlCharacter, "control character in the name"},
    {[](std::string_view n) { return n.find(':') != std::string_view::npos; },
     "colon in a name (a drive or an alternate data stream on Windows)"},
    {[](std::string_view n) { return n.find_first_of("<>\"|?*") != std::string_view::npos; },
     "'<', '>', '\"', '|', '?' or '*' in a name (not allowed in Windows file names)"},
    {[](std::string_view n) { return n.back() == '.' || n.back() == ' '; },
     "a name ending in a dot or a blank (Windows drops it, so it lands on another file)"},
    {isDeviceName,
     "a device name on Windows, with or without an extension (CON, PRN, AUX, NUL, CONIN$, "
     "CONOUT$, COM0-9, COM\u00b9\u00b2\u00b3, LPT0-9, LPT\u00b9\u00b2\u00b3)"},
};

}  // namespace

std::string_view windowsNameProblem(std::string_view path) {
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    // Skipping empty names also protects the rule that calls back(), which needs at least one
    // character.
    if (name.empty() || name == "." || name == "..") continue;
    for (const NameRule& rule : kNameRules) {
      if (rule.breaks(name)) return rule.reason;
    }
  }
  return {};
}

std::string windowsCaseFold(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  while (!path.empty()) {
    const auto character = decodeUtf8(path);
    if (!character) {
      out += path.front();
      path.remove_prefix(1);
      continue;
    }
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    // u_toupper maps one code point to one, so "ß" stays itself, yet the byte length can change:
    // "ı" takes two bytes, its capital "I" one. The macro checks no bounds; U8_MAX_LENGTH gives
    // room for the longest encoding.
    U8_APPEND_UNSAFE(buffer, n, u_toupper(static_cast<UChar32>(character->codePoint)));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));  // NOLINT: UTF-8
    path.remove_prefix(character->length);
  }
  return out;
}

}  // namespace zv::platform
