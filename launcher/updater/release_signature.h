#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// Ed25519 signatures over launcher releases. A community that builds its launchers with a
// release key signs each release it announces; those launchers install nothing else.
namespace zv::updater {

// The release key this launcher was built with: the raw 32-byte Ed25519 public key in
// base64, or empty when the build names none.
std::string_view BuiltInReleaseKey();

// The exact bytes a release signature covers:
//   "zv-launcher-release\nversion=<version>\nsha256=<digest in lower case>\n"
std::string releaseMessage(std::string_view version, std::string_view sha256Hex);

// Succeeds only when `signatureBase64` is `publicKeyBase64`'s signature of the release.
Status verifyReleaseSignature(std::string_view publicKeyBase64, std::string_view version,
                              std::string_view sha256Hex, std::string_view signatureBase64);

struct ReleaseKeyPair {
  std::string privateKeyPem;    // PKCS#8, unencrypted
  std::string publicKeyBase64;  // the value of the build setting
};
Result<ReleaseKeyPair> generateReleaseKey();

// The base64 signature of the release with the private key in `privateKeyPem`.
Result<std::string> signRelease(std::string_view privateKeyPem, std::string_view version,
                                std::string_view sha256Hex);

// Standard base64 with padding; decoding refuses anything else (blanks included).
std::string encodeBase64(std::string_view bytes);
Result<std::string> decodeBase64(std::string_view text);

}  // namespace zv::updater
