#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "config/records.h"

namespace zv::deeplink {

inline constexpr std::string_view kScheme = "zv-emu-launcher";
// What a command-line argument must begin with to count as a link.
inline constexpr std::string_view kSchemePrefix = "zv-emu-launcher:";

// True for a trimmed command-line argument that is a link of our scheme.
bool isDeeplinkArgument(std::string_view trimmed);

// The realm a "zv-emu-launcher:" link describes, marked custom; the link may be wrapped in
// quotes. Logs nothing and stores nothing.
Result<Realm> ParseDeeplinkURL(std::string_view url);

}  // namespace zv::deeplink
