#pragma once

#include <string>
#include <string_view>

namespace zv::cli {

// A configuration domain as the page sends it: trimmed, "http://" in front when it names no
// scheme; a blank one is the built-in domain.
std::string normaliseDomain(std::string_view typed);

}  // namespace zv::cli
