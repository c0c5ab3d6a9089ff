/*
 * Decides which paths a build may publish and how refused ones are shown. `pathProblem` judges one
 * path alone and returns the first reason it meets; `caseCollisions` then compares the accepted
 * paths with each other under their case-folded forms. The UTF-8 check and `printable` walk the
 * bytes through the same decoder loop, so they agree on which bytes are malformed.
 */
#include "publish/path_rules.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.h"
#include "platform/windows_names.h"

namespace zv::publish {
namespace {

// Code points of `s` in order, each with its bytes; a byte that does not start a well-formed
// UTF-8 character is -1 on its own.
template <class Fn>
void forEachCodePoint(std::string_view s, Fn&& fn) {
  while (!s.empty()) {
    const auto character = decodeUtf8(s);
    // A malformed byte is passed over alone, so decoding resumes at the very next one.
    const size_t length = character ? character->length : 1;
    fn(character ? static_cast<int32_t>(character->codePoint) : -1, s.substr(0, length));
    s.remove_prefix(length);
  }
}

bool validUtf8(std::string_view s) {
  bool valid = true;
  forEachCodePoint(s, [&](int32_t c, std::string_view) { valid &= c >= 0; });
  return valid;
}

// The -1 of a malformed byte also counts as control here, so callers must sort that case out
// first.
bool isControl(int32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

struct PartRule {
  bool (*breaks)(std::string_view part);
  const char* reason;
};

// Checked against each '/'-separated component, in this order.
constexpr PartRule kPartRules[] = {
    {[](std::string_view p) { return p == ".."; }, "'..' component"},
    {[](std::string_view p) { return p.empty() || p == "."; }, "empty or '.' component"},
};

}  // namespace

std::string pathProblem(std::string_view path) {
  if (path.empty()) return "empty path";
  if (!validUtf8(path)) return "not valid UTF-8 (the manifest cannot name it)";
  if (path.front() == '/') return "absolute path";
  if (path.find('\\') != std::string_view::npos) {
    return "backslash in a name (the launcher reads it as a folder separator)";
  }
  size_t start = 0;
  // The `<=` gives a trailing slash its empty last component: for "a/" the second turn starts at
  // 2, equal to the size, and the empty part is refused. For "a/b" the start moves from 2 to 4 and
  // the loop ends.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    for (const PartRule& rule : kPartRules) {
      if (rule.breaks(part)) return rule.reason;
    }
    start = end + 1;
  }
  if (auto why = platform::windowsNameProblem(path); !why.empty()) return std::string(why);
  if (path.find_first_of("#%") != std::string_view::npos) {
    return "'#' or '%' in a name (the launcher puts names into URLs unescaped)";
  }
  return {};
}

std::vector<RefusedPath> caseCollisions(const std::vector<std::string>& paths) {
  // Every file and every folder above one, by its case-folded form.
  std::map<std::string, std::vector<std::string>> files;
  std::map<std::string, std::string> folders;
  for (const std::string& p : paths) {
    // "Data/a.txt" and "data/A.txt" share one key here, which is how the clash shows.
    files[platform::windowsCaseFold(p)].push_back(p);
    for (size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
      // "a/b/c.txt" enters "a" and "a/b". `emplace` keeps the first spelling seen, and that is the
      // one the message names.
      folders.emplace(platform::windowsCaseFold(p.substr(0, slash)), p.substr(0, slash));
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
    // Checked apart from the clash between files, so one path can be refused for both reasons.
    // Only the file is reported, not what lies in the folder.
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
  forEachCodePoint(path, [&](int32_t c, std::string_view bytes) {
    if (c < 0) {
      for (char b : bytes) out += fmt::format("\\x{:02x}", static_cast<unsigned char>(b));
    } else if (c < 0x100 && isControl(c)) {
      // Shows the code point, not its bytes: U+0085, stored as C2 85, comes out as \x85.
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(c));
    } else {
      out += bytes;
    }
  });
  return out;
}

}  // namespace zv::publish
