/*
 * Decides from an announcement alone whether its release may be installed and what its download
 * must still prove. With a release key the proof is a signature over version and digest, and the
 * transport no longer matters; without one the proof is that the announcement came over secure
 * hops. The returned rule carries that choice on to the download, and refusals are worded for the
 * player to pass on.
 */
#include "updater/release_trust.h"

#include "updater/release_signature.h"
#include "version/version.h"

namespace zv::updater {

Error missingChecksumError() {
  return makeError(
      "the update announcement has no checksum_sha256, so the download could not be verified; "
      "the community must publish the executable's SHA-256 with the release");
}

Result<DownloadRule> admitRelease(const Announcement& announcement, std::string_view runningVersion,
                                  std::string_view releaseKey) {
  const LauncherManifest& m = announcement.manifest;
  // Both ways depend on the digest: the signature covers it, and the download is compared with it.
  if (m.ChecksumSHA256.empty()) return fail(missingChecksumError());
  const std::string version = m.GetVersion();

  if (!releaseKey.empty()) {
    if (m.SignatureEd25519.empty()) {
      return failf(
          "the announcement of version {} carries no signature_ed25519, and this launcher "
          "installs only releases signed with its community's release key; the community must "
          "sign the release (zv-launcher-cli sign-update) and publish the signature",
          version);
    }
    // URL and size are not part of the signed message, so a change to them goes unnoticed here;
    // the digest check after the download is what ties the bytes to the signature.
    if (auto ok = verifyReleaseSignature(releaseKey, version, m.ChecksumSHA256, m.SignatureEd25519);
        !ok) {
      return fail(wrap(ok.error(),
                       "the signature_ed25519 of version {} is not valid for this launcher's "
                       "release key ({}); the community must sign the release with the key its "
                       "launchers are built with",
                       version));
    }
    // An old release keeps its valid signature, so replaying its announcement could otherwise
    // bring a launcher back to it. Running 1.5.0, a signed 1.4.0 is refused, and so is 1.5.0
    // itself.
    if (!isNewerVersion(version, runningVersion)) {
      return failf(
          "signed version {} is not newer than the running version {}, so it is not installed "
          "again; the community must announce a newer release",
          version, runningVersion);
    }
    return DownloadRule::AnyTransport;
  }

  // Without a key the digest is worth no more than the way it came: whoever could alter the
  // announcement could alter the digest too.
  if (!announcement.secureTransport) {
    return failf(
        "the update announcement from {} did not arrive over verified HTTPS, so anyone on the "
        "way could have changed it; the community must serve its launcher updates over HTTPS, "
        "or sign its releases for launchers built with its release key",
        announcement.source);
  }
  return DownloadRule::SecureTransportOnly;
}

}  // namespace zv::updater
