#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace zv::platform {

// Backslashes are literal except in front of a double quote, where each pair stands for one
// backslash and an odd one escapes the quote; so runs before a quote (or before the closing
// quote) are doubled.
std::string quoteWindowsArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(arg);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    if (!line.empty()) line += ' ';
    line += quoteWindowsArgument(arg);
  }
  return line;
}

}  // namespace zv::platform
