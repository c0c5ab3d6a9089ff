#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How long it takes to open a TCP connection, for many addresses at once.
namespace zv::net {

class NameLookups;

inline constexpr std::chrono::milliseconds kProbeLimit{2000};

struct ProbeTarget {
  std::string host;  // name or IP literal, used as given
  int64_t port = 0;
};

struct ProbeResult {
  size_t index;    // the target's place in the list
  int64_t millis;  // whole milliseconds (truncated), or -1
};

// Connects to every target at once and closes each connection as soon as it is made. A
// result is the time from the probe's start to the close, or -1 when no connection was made
// within `limit` (name lookup included) or the target has no host or no valid port; such a
// target never touches the network. Results come in the order the probes finished.
//
// The calling thread runs every connect; name lookups share the process's lookup threads
// (net/name_lookup.h), so a list of thousands costs no more threads than a short one.
std::vector<ProbeResult> probeConnectAll(std::span<const ProbeTarget> targets,
                                         std::chrono::milliseconds limit = kProbeLimit);
// The same, with names looked up by `lookups`.
std::vector<ProbeResult> probeConnectAll(std::span<const ProbeTarget> targets,
                                         std::chrono::milliseconds limit, NameLookups& lookups);

int64_t probeConnect(const std::string& host, int64_t port,
                     std::chrono::milliseconds limit = kProbeLimit);

}  // namespace zv::net
