#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "config/records.h"
#include "updater/update_network.h"

namespace zv::updater {

inline constexpr std::string_view kLauncherManifestEndpoint =
    "/files/launcher/launcher_manifest.json";

// The newest launcher release as the community server announces it, and how it travelled.
struct Announcement {
  LauncherManifest manifest;
  // Where it was read: the manifest's URL, or the configuration's.
  std::string source;
  // Every request that brought it was a secure hop (see isSecureHop).
  bool secureTransport = false;
};

// The launcher manifest below `configDomain`, else the `launcher` section of the remote
// configuration; an error naming both URLs when neither announces a version.
Result<Announcement> fetchAnnouncement(const std::string& configDomain,
                                       const UpdateNetwork& network = {});
Result<LauncherManifest> FetchLauncherManifest(const std::string& configDomain,
                                               const UpdateNetwork& network = {});

// Says why a newer release cannot be installed here; an error withholds the offer.
using InstallGate = std::function<Status(const Announcement& announcement)>;

// Never fails: a failure is told in the result's message.
UpdateCheckResult CheckLauncherUpdate(const std::string& configDomain,
                                      const UpdateNetwork& network = {});
// The same for a launcher whose own version is `ownVersion`. A newer release that `gate`
// refuses is reported as not available: "Launcher update <version> cannot be installed: …".
UpdateCheckResult checkLauncherUpdateAs(const std::string& configDomain,
                                        const std::string& ownVersion,
                                        const UpdateNetwork& network = {},
                                        const InstallGate& gate = {});

}  // namespace zv::updater
