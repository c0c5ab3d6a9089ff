/*
 * Both records report Version with outer blanks trimmed, or the trimmed LatestVersion when nothing
 * is left; with both blank the result is empty.
 */
#include "config/records.h"

#include "common/text.h"

namespace zv {
namespace {

std::string preferredVersion(std::string_view version, std::string_view latest) {
  std::string_view v = trimSpace(version);
  return std::string(v.empty() ? trimSpace(latest) : v);
}

}  // namespace

std::string LauncherUpdateInfo::GetVersion() const {
  return preferredVersion(Version, LatestVersion);
}
std::string LauncherManifest::GetVersion() const {
  return preferredVersion(Version, LatestVersion);
}

}  // namespace zv
