#include "publish/path_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.h"

namespace zv::publish {
namespace {

// Code points of `s` in order, each with its bytes; a byte that does not start a well-formed
// UTF-8 character is -1 on its own.
template <class Fn>
void forEachCodePoint(std::string_view s, Fn&& fn) {
  while (!s.empty()) {
    const auto character = decodeUtf8(s);
    const size_t length = character ? character->length : 1;
    fn(character ? static_cast<UChar32>(character->codePoint) : UChar32{-1}, s.substr(0, length));
    s.remove_prefix(length);
  }
}

bool validUtf8(std::string_view s) {
  bool valid = true;
  forEachCodePoint(s, [&](UChar32 c, std::string_view) { valid &= c >= 0; });
  return valid;
}

bool isControl(UChar32 c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// Windows compares names through one upper-case table, so two names collide when their
// upper-case forms match; this is that form (invalid bytes never reach here).
std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  forEachCodePoint(s, [&](UChar32 c, std::string_view) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, u_toupper(c));
    out.append(reinterpret_cast<const char*>(buffer), n);  // NOLINT: UTF-8 bytes
  });
  return out;
}

// Names Windows keeps for devices, whatever follows the first dot.
bool isDeviceName(std::string_view part) {
  std::string stem(part.substr(0, part.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

struct PartRule {
  bool (*breaks)(std::string_view part);
  const char* reason;
};

// Checked against each '/'-separated component, in this order.
constexpr PartRule kPartRules[] = {
    {[](std::string_view p) { return p == ".."; }, "'..' component"},
    {[](std::string_view p) { return p.empty() || p == "."; }, "empty or '.' component"},
    {[](std::string_view p) { return p.back() == '.' || p.back() == ' '; },
     "a name ending in a dot or a space (Windows drops it, so it lands on another file)"},
    {isDeviceName, "a device name on Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9)"},
};

}  // namespace

std::string pathProblem(std::string_view path) {
  if (path.empty()) return "empty path";
  if (!validUtf8(path)) return "not valid UTF-8 (the manifest cannot name it)";
  bool control = false;
  forEachCodePoint(path, [&](UChar32 c, std::string_view) { control |= isControl(c); });
  if (control) return "control character in the name";
  if (path.front() == '/') return "absolute path";
  if (path.find('\\') != std::string_view::npos) {
    return "backslash in a name (the launcher reads it as a folder separator)";
  }
  if (path.find(':') != std::string_view::npos) {
    return "colon in a name (a drive or stream on Windows)";
  }
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    for (const PartRule& rule : kPartRules) {
      if (rule.breaks(part)) return rule.reason;
    }
    start = end + 1;
  }
  if (path.find_first_of("#?%") != std::string_view::npos) {
    return "'#', '?' or '%' in a name (the launcher puts names into URLs unescaped)";
  }
  if (path.find_first_of("<>\"|*") != std::string_view::npos) {
    return "'<', '>', '\"', '|' or '*' in a name (not allowed in Windows file names)";
  }
  return {};
}

std::vector<RefusedPath> caseCollisions(const std::vector<std::string>& paths) {
  // Every file and every folder above one, by its case-folded form.
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, std::string> folders;
  for (const std::string& p : paths) {
    files[foldCase(p)].push_back(p);
    for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
      folders.emplace(foldCase(p.substr(0, slash)), p.substr(0, slash));
    }
  }
  std::vector<RefusedPath> refused;
  for (const auto& [folded, names] : files) {
    if (names.size() > 1) {
      for (const std::string& n : names) {
        std::vector<std::string> others;
        for (const std::string& o : names) {
          if (o != n) others.push_back(printable(o));
        }
        refused.push_back(
            {n, fmt::format("differs only in letter case from {}", fmt::join(others, ", "))});
      }
    }
    if (auto folder = folders.find(folded); folder != folders.end()) {
      for (const std::string& n : names) {
        refused.push_back({n, fmt::format("same name as the folder {} apart from letter case",
                                          printable(folder->second))});
      }
    }
  }
  return refused;
}

std::string printable(std::string_view path) {
  std::string out;
  forEachCodePoint(path, [&](UChar32 c, std::string_view bytes) {
    if (c < 0) {
      for (char b : bytes) out += fmt::format("\\x{:02x}", static_cast<unsigned char>(b));
    } else if (c < 0x100 && isControl(c)) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
    } else {
      out += bytes;
    }
  });
  return out;
}

}  // namespace zv::publish
