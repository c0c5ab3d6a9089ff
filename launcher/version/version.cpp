/*
 * Chooses the launcher's version text and decides which of two versions is newer. `isNewerVersion`
 * has `parseSemver` turn each text into three numbers and a dev flag, then orders them by those.
 * Parsing never fails: a part it cannot read counts as 0.
 */
#include "version/version.h"

#include <charconv>
#include <vector>

#include "common/log.h"
#include "common/text.h"

namespace zv {
namespace {

constexpr std::string_view kNotProvided = "not provided";
constexpr std::string_view kDevSuffix = "-dev";

// Reads like a "%d" scan: blanks skipped, optional sign, digits up to the first other
// character. Anything unreadable, or too large for the field, is 0.
int64_t scanInt(std::string_view part) {
  size_t i = 0;
  while (i < part.size() && (part[i] == ' ' || part[i] == '\t' || part[i] == '\n' ||
                             part[i] == '\r' || part[i] == '\v' || part[i] == '\f')) {
    ++i;
  }
  part.remove_prefix(i);
  if (part.starts_with('+')) {
    part.remove_prefix(1);  // from_chars takes a minus sign but not a plus
    // Without this "+-5" would read as -5, since from_chars accepts the minus that is left.
    if (part.starts_with('-')) return 0;
  }
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  return ec == std::errc() ? value : 0;
}

}  // namespace

std::string launcherVersionFrom(std::string_view current, std::string_view fallback) {
  if (auto v = trimSpace(current); !v.empty()) return std::string(v);
  auto f = trimSpace(fallback);
  if (f.empty()) return std::string(kNotProvided);
  // A fallback already marked is not marked twice; "0.1.11" becomes "0.1.11-dev".
  if (f.ends_with(kDevSuffix)) return std::string(f);
  return std::string(f) + std::string(kDevSuffix);
}

std::string ResolveLauncherVersion() {
  return launcherVersionFrom(CurrentLauncherVersion(), FallbackLauncherVersion);
}

semver parseSemver(std::string_view text) {
  semver v;
  text = trimSpace(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  // Taken off before the split, so "v1.2.3-dev" gives 1, 2, 3 and the flag.
  if (text.size() >= kDevSuffix.size() && text.ends_with(kDevSuffix)) {
    v.isDev = true;
    text.remove_suffix(kDevSuffix.size());
  }
  int64_t* fields[] = {&v.major, &v.minor, &v.patch};
  size_t index = 0;
  size_t start = 0;
  while (index < 3) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    *fields[index++] = scanInt(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return v;
}

bool semver::IsNewerThan(const semver& other) const {
  if (major != other.major) return major > other.major;
  if (minor != other.minor) return minor > other.minor;
  if (patch != other.patch) return patch > other.patch;
  // With equal numbers a release is newer than its dev build and never the reverse, so 0.1.11
  // beats 0.1.11-dev.
  return other.isDev && !isDev;
}

bool isNewerVersion(std::string_view latest, std::string_view current) {
  latest = trimSpace(latest);
  current = trimSpace(current);
  // An unknown version on either side means no update is reported, and nothing is logged.
  if (latest.empty() || current.empty() || current == kNotProvided) return false;
  const semver l = parseSemver(latest);
  const semver c = parseSemver(current);
  const bool newer = l.IsNewerThan(c);
  logf(
      "[LauncherUpdater] [DEBUG] Semver compare: latest '{}' ({}) vs current '{}' ({}) -> "
      "isNewer={}",
      latest, l, current, c, newer);
  return newer;
}

}  // namespace zv
