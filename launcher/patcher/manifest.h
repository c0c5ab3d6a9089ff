#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/records.h"
#include "net/http_client.h"
#include "patcher/progress.h"
#include "patcher/settings.h"

namespace zv::patcher {

inline constexpr const char* kManifestEndpoint = "/files/client/client_manifest.json";

// How a run ends when the server gives no manifest: no response at all, or another status.
inline constexpr const char* kNoManifestMessage =
    "Game is ready to play (No remote manifest found).";
inline constexpr const char* kManifestNotServedMessage =
    "Game is ready (Remote patch server returned status OK).";

// Why the server offered no manifest; neither ends the run as a failure.
enum class NoManifest { NoResponse, NotServed };

// An empty `manifestURL` means the manifest endpoint under `configDomain` (plain
// concatenation). No response or a status other than 200 is no manifest, not an error; a body
// that cannot be read or decoded is.
Result<std::variant<GameManifest, NoManifest>> fetchRemoteManifest(
    net::Client& client, const std::string& manifestURL, const std::string& configDomain,
    const RunSettings& settings = {});

struct WorkList {
  std::vector<ManifestFile> entries;
  // Sum of the entries' announced sizes.
  int64_t totalBytes = 0;
};

// Checks every entry that the run may write (keptEntries) against its MD5, reporting progress
// from 0 to below 20 %; missing, unreadable and differing files make up the work list.
WorkList verifyLocalFiles(const std::string& gameDir, const std::vector<ManifestFile>& files,
                          RunProgress& progress);

}  // namespace zv::patcher
