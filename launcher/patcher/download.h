#pragma once

#include <optional>
#include <string>

#include "config/records.h"
#include "net/http_client.h"
#include "patcher/progress.h"
#include "patcher/settings.h"

namespace zv::patcher {

// Streams the entry's whole file into `tmpPath`, digesting it as it arrives, and moves it
// over `target` once its MD5 matched. `deltaFailure` tells why no delta served (none when
// none was tried). Every failure ends with an "error" event; the target changes only after
// the MD5 matched.
Status downloadFullFile(net::Client& client, const std::string& configDomain,
                        const std::string& urlPath, const std::string& tmpPath,
                        const std::string& target, const ManifestFile& entry,
                        const std::optional<Error>& deltaFailure, RunProgress& progress,
                        const RunSettings& settings = {});

}  // namespace zv::patcher
