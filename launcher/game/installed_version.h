#pragma once

#include <string>

#include "config/records.h"
#include "game/find_executable.h"

namespace zv {

inline constexpr std::string_view kUnknownGameVersion = "Unknown";

// The installed client's build: the first line of the first non-blank "build_version.dat" of
// five places (a file over 4 KiB counts as none), else the executable's file version; "" when no
// client is found, "Unknown" when it has neither.
std::string GetInstalledGameVersion(const std::string& gameDir);
std::string GetInstalledGameVersion(const std::string& gameDir, const DetectionSources& sources);

// The installed build held against the one the realms require ("" when none is required).
GameVersionStatus gameVersionStatus(const std::string& installed, const std::string& expected);

}  // namespace zv
