#include "publish/path_rules.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zv::publish {
namespace {

std::string foldCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string pathProblem(std::string_view path) {
  if (path.empty()) return "empty path";
  if (std::any_of(path.begin(), path.end(), [](char c) { return isControl(c); })) {
    return "control character in the name";
  }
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
    if (part == "..") return "'..' component";
    if (part.empty() || part == ".") return "empty or '.' component";
    start = end + 1;
  }
  if (path.find_first_of("#?%") != std::string_view::npos) {
    return "'#', '?' or '%' in a name (the launcher puts names into URLs unescaped)";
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
  for (char c : path) {
    if (isControl(static_cast<unsigned char>(c))) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zv::publish
