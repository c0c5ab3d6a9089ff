#pragma once

#include <cstdint>
#include <string>

#include "config/records.h"
#include "net/http_client.h"
#include "patcher/settings.h"

namespace zv::patcher {

// Where an entry's BSDIFF40 delta lies; prefix tests are exact and case-sensitive.
std::string resolvePatchURL(const std::string& configDomain, const std::string& urlPath,
                            const std::string& patchURL);

// The size of the delta that was applied, or why none was: the error's message is the reason
// the run reports, its cause what the step below said.
using DeltaOutcome = Result<int64_t>;

// Fetches the entry's delta, checks it, applies it to `baseFile` and writes the result over
// `target`. Nothing but a checked result ever reaches the target.
DeltaOutcome tryApplyBsDiffPatch(net::Client& client, const std::string& configDomain,
                                 const std::string& target, const std::string& baseFile,
                                 const std::string& urlPath, const ManifestFile& entry,
                                 const RunSettings& settings = {});

}  // namespace zv::patcher
