#pragma once

#include <string>
#include <string_view>

namespace zv {

// Trims what Go-style TrimSpace trims: ASCII white space on both ends.
std::string_view trimSpace(std::string_view s);
bool equalFold(std::string_view a, std::string_view b);
std::string toLowerAscii(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

}  // namespace zv
