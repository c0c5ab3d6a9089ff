#pragma once

#include <string>

namespace zv::updater {

// Joins a configuration domain and an endpoint path, or takes an absolute URL from a manifest
// as it stands ("http://" upgraded to "https://"). The base loses surrounding blanks and every
// trailing "/"; a blank base means the built-in domain. Never fails.
std::string FormatEndpointURL(const std::string& base, const std::string& path);

}  // namespace zv::updater
