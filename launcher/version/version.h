#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace zv {

// The release this source describes; used when the build names no version.
inline constexpr std::string_view FallbackLauncherVersion = "0.1.11";

// The version text the build wrote, possibly empty.
std::string_view CurrentLauncherVersion();

// The launcher's own version: the build's, else the fallback marked "-dev", else "not provided".
std::string ResolveLauncherVersion();
std::string launcherVersionFrom(std::string_view current, std::string_view fallback);

struct semver {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  bool isDev = false;
  bool IsNewerThan(const semver& other) const;
  bool operator==(const semver&) const = default;
};

semver parseSemver(std::string_view text);

// True when `latest` is strictly newer than `current`; logs its comparison.
bool isNewerVersion(std::string_view latest, std::string_view current);

}  // namespace zv

// "%+v" of a version: {major:0 minor:1 patch:11 isDev:false}
template <>
struct fmt::formatter<zv::semver> : fmt::formatter<std::string_view> {
  auto format(const zv::semver& v, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{{major:{} minor:{} patch:{} isDev:{}}}", v.major, v.minor,
                          v.patch, v.isDev);
  }
};
