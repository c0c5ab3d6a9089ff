#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/error.h"
#include "config/records.h"
#include "net/http_client.h"

namespace zv {

inline constexpr std::string_view kRemoteConfigEndpoint = "/files/server/config.json";

// The community server is outside input: the document's exchange and size have ceilings.
struct RemoteConfigLimits {
  net::Limits exchange = net::Limits::wholeExchange(std::chrono::seconds(10));
  // Over this the body counts as unreadable.
  size_t maxBody = size_t{32} << 20;
};

// Fetches "<domain>/files/server/config.json" (plain joining: a trailing "/" stays) with a
// client of its own. An empty domain means the built-in one. Only status 200 counts.
Result<RemoteConfig> FetchRemoteConfig(const std::string& configDomain,
                                       const RemoteConfigLimits& limits = {});
// The same through `client`, for a caller that needs its transport checks.
Result<RemoteConfig> FetchRemoteConfigWith(net::Client& client, const std::string& configDomain,
                                           const RemoteConfigLimits& limits = {});

// What the player sees when the community server cannot be reached; a new record each call.
RemoteConfig DefaultMockConfig();

}  // namespace zv
