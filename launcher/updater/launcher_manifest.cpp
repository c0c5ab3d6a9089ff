/*
 * Finds the newest launcher release a community server announces and tells whether it should be
 * offered. fetchAnnouncement asks the manifest endpoint first and turns to the launcher section of
 * the remote configuration when that attempt yields no version; both paths end in the same
 * Announcement. Each attempt has its own client, whose hop check records in the announcement
 * whether the requests were secure. checkLauncherUpdateAs then compares versions, lets an optional
 * gate refuse the release, and fills in a result that carries any failure as a message.
 */
#include "updater/launcher_manifest.h"

#include "common/log.h"
#include "config/json_forms.h"
#include "config/remote_config.h"
#include "updater/endpoint.h"
#include "version/version.h"

namespace zv::updater {
namespace {

// Watches every request of `client` and clears `secure` at the first one that is not a
// secure hop. Nothing is refused: whether to trust the answer is decided later.
void watchTransport(net::Client& client, const UpdateNetwork& network, bool& secure) {
  // The check keeps references to `network` and `secure`, so both must outlive the requests made
  // with this client. The callers ensure it by declaring the announcement before the client in the
  // same function.
  client.setHopCheck([&network, &secure](std::string_view url, std::string_view peer) -> Status {
    // The flag can go from true to false but not back: after one insecure hop the left operand is
    // false and isSecureHop is no longer called. A redirect chain of https, http, https therefore
    // ends as insecure.
    secure = secure && isSecureHop(url, peer, network);
    // Success is returned even for an insecure hop, so the request goes on and the announcement
    // can still be judged by its signature in admitRelease.
    return {};
  });
}

// Any error returned here, be it transport, status, body or content, makes fetchAnnouncement go on
// to the remote configuration.
Result<Announcement> fromPrimary(const std::string& url, const UpdateNetwork& network) {
  Announcement out;
  out.source = url;
  // Starts as true because the hop check can only clear it. It must be set before the first
  // request, or a cleared flag would be overwritten.
  out.secureTransport = true;
  net::Client client = updaterClient(network, /*withUserAgent=*/true);
  watchTransport(client, network, out.secureTransport);

  auto response = client.get(url, network.announcementLimits, network.announcementCap);
  if (!response) {
    logf("[LauncherUpdater] [DEBUG] Error executing primary manifest request: {}",
         response.error());
    return fail(response.error());
  }
  // The status is judged before the body, so an error page is reported by its HTTP code and not as
  // a broken manifest.
  if (response->status != 200) {
    logf("[LauncherUpdater] [DEBUG] Primary manifest endpoint returned HTTP {}", response->status);
    return failf("HTTP {}", response->status);
  }
  // A 200 answer may still have broken off or passed the cap while its body was read; such a
  // partial body must not reach the decoder.
  if (!response->read) return fail(response->read.error());
  logf("[LauncherUpdater] [DEBUG] Received HTTP 200 from primary manifest: {}", response->body);

  auto manifest = json::decode<LauncherManifest>(response->body);
  if (!manifest) {
    logf("[LauncherUpdater] [DEBUG] Failed to unmarshal primary manifest or version empty: {}",
         manifest.error());
    return fail(withCause("no version", manifest.error()));
  }
  // A document can decode well and still announce nothing, as `{}` would if no field is required.
  // Without this test it would count as success and keep the fallback from being asked.
  if (manifest->GetVersion().empty()) {
    logf("[LauncherUpdater] [DEBUG] Primary manifest names no version");
    return failf("no version");
  }
  logf(
      "[LauncherUpdater] [DEBUG] Successfully parsed primary manifest: Version='{}', "
      "DownloadURL='{}'",
      manifest->GetVersion(), manifest->DownloadURL);
  // The move comes after the log line above, which still reads the version and URL from the
  // manifest.
  out.manifest = std::move(*manifest);
  return out;
}

// Brings the configuration's section into the manifest type, so that version comparison, admission
// and download need not know which source answered. A field added to both types must be copied
// here too, or it is lost on the fallback path.
LauncherManifest fromLauncherSection(const LauncherUpdateInfo& section) {
  LauncherManifest m;
  // Version and mandatory flag are read through the accessors, so the manifest stores the
  // section's resolved answers and not its raw fields.
  m.Version = section.GetVersion();
  m.DownloadURL = section.DownloadURL;
  m.ChecksumSHA256 = section.ChecksumSHA256;
  m.Mandatory = section.IsMandatory();
  m.SignatureEd25519 = section.SignatureEd25519;
  m.Size = section.Size;
  return m;
}

// The configuration is fetched as the realms' fetch does it (plain joining, no User-Agent);
// `loggedUrl` is what the log names.
Result<Announcement> fromConfiguration(const std::string& configDomain,
                                       const std::string& loggedUrl, const UpdateNetwork& network) {
  Announcement out;
  out.source = loggedUrl;
  // The flag starts afresh for this attempt: an insecure hop during the failed manifest request
  // does not count against an announcement read from the configuration.
  out.secureTransport = true;
  net::Client client = updaterClient(network, /*withUserAgent=*/false);
  watchTransport(client, network, out.secureTransport);

  RemoteConfigLimits limits;
  limits.exchange = network.announcementLimits;
  limits.maxBody = network.announcementCap;
  // The request address is built from `configDomain` by the callee; `loggedUrl` does not steer it.
  // The limits are the same ones the manifest request uses.
  auto config = FetchRemoteConfigWith(client, configDomain, limits);
  if (!config) {
    logf("[LauncherUpdater] [DEBUG] Fallback server config fetch error: {}", config.error());
    return fail(config.error());
  }
  const LauncherUpdateInfo& section = config->Launcher;
  // A configuration without launcher information is a normal answer, but as a source of updates it
  // counts as a failure.
  if (section.GetVersion().empty()) return failf("no version");
  logf(
      "[LauncherUpdater] [DEBUG] Fallback server config provided launcher update info: "
      "Version='{}', DownloadURL='{}'",
      section.GetVersion(), section.DownloadURL);
  out.manifest = fromLauncherSection(section);
  return out;
}

}  // namespace

Result<Announcement> fetchAnnouncement(const std::string& configDomain,
                                       const UpdateNetwork& network) {
  const std::string primaryUrl =
      FormatEndpointURL(configDomain, std::string(kLauncherManifestEndpoint));
  logf("[LauncherUpdater] [DEBUG] Fetching launcher manifest from primary URL: '{}'", primaryUrl);
  if (auto primary = fromPrimary(primaryUrl, network)) return primary;

  // Used for the log, the announcement's source and the final error, not for the request itself.
  const std::string fallbackUrl =
      FormatEndpointURL(configDomain, std::string(kRemoteConfigEndpoint));
  logf(
      "[LauncherUpdater] [DEBUG] Primary manifest missing/failed. Querying fallback server "
      "config: '{}'",
      fallbackUrl);
  if (auto fallback = fromConfiguration(configDomain, fallbackUrl, network)) return fallback;

  // The causes of the two failures are not repeated in this error; they are found in the debug log
  // lines written by each attempt.
  return failf("failed to fetch valid launcher manifest from {} or {}", primaryUrl, fallbackUrl);
}

// Drops the source and the transport flag. Code that goes on to admitRelease needs both and must
// call fetchAnnouncement instead.
Result<LauncherManifest> FetchLauncherManifest(const std::string& configDomain,
                                               const UpdateNetwork& network) {
  auto announcement = fetchAnnouncement(configDomain, network);
  if (!announcement) return fail(announcement.error());
  return std::move(announcement->manifest);
}

// Passes no gate, so each newer release is offered without asking whether it could be installed
// here.
UpdateCheckResult CheckLauncherUpdate(const std::string& configDomain,
                                      const UpdateNetwork& network) {
  return checkLauncherUpdateAs(configDomain, ResolveLauncherVersion(), network);
}

UpdateCheckResult checkLauncherUpdateAs(const std::string& configDomain,
                                        const std::string& ownVersion, const UpdateNetwork& network,
                                        const InstallGate& gate) {
  UpdateCheckResult result;
  result.CurrentVersion = ownVersion;
  logf(
      "[LauncherUpdater] [DEBUG] CheckLauncherUpdate triggered. domainURL: '{}', CurrentVer: "
      "'{}'",
      configDomain, result.CurrentVersion);

  auto announcement = fetchAnnouncement(configDomain, network);
  if (!announcement) {
    logf("[LauncherUpdater] [DEBUG] CheckLauncherUpdate failed: {}", announcement.error());
    result.Message = fmt::format("Update check failed: {}", announcement.error());
    return result;
  }
  const LauncherManifest* manifest = &announcement->manifest;

  // Set before the comparison, so the up-to-date and the refused results name the announced
  // version as well.
  result.LatestVersion = manifest->GetVersion();
  // The candidate comes first and the running version second; swapping them would offer older
  // releases as updates.
  const bool newer = isNewerVersion(result.LatestVersion, result.CurrentVersion);
  logf(
      "[LauncherUpdater] [DEBUG] CheckLauncherUpdate result: RemoteVer='{}', CurrentVer='{}', "
      "HasUpdate={}",
      result.LatestVersion, result.CurrentVersion, newer);
  if (!newer) {
    result.Message = "Launcher is up to date";
    return result;
  }
  // Offering what the update would refuse asks the player again at every refresh.
  if (gate) {
    // The gate receives the whole announcement, since its verdict may depend on the source and
    // transport as well as on the manifest. It runs only for a newer release, which spares
    // signature and folder checks at every other refresh.
    if (auto installable = gate(*announcement); !installable) {
      result.Message = fmt::format("Launcher update {} cannot be installed: {}",
                                   result.LatestVersion, installable.error());
      return result;
    }
  }

  // HasUpdate is set only past all refusals, so the early returns above leave it as the result was
  // created.
  result.HasUpdate = true;
  // Resolved against the same domain the announcement came from, as updateLauncherFrom does when
  // it downloads.
  result.DownloadURL = FormatEndpointURL(configDomain, manifest->DownloadURL);
  result.MandatoryUpdate = manifest->IsMandatory();
  result.Message = fmt::format("New launcher version {} is available!", result.LatestVersion);
  logf("[LauncherUpdater] [DEBUG] Update available! Final download URL: '{}'", result.DownloadURL);
  return result;
}

}  // namespace zv::updater
