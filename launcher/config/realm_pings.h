#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/records.h"

namespace zv {

// Every realm's connect time in whole milliseconds (-1: unreachable), probed all at once; the
// call ends when the slowest probe has. When two realms share an id, the probe that finished
// last decides.
std::map<std::string, int64_t> pingRealms(const std::vector<Realm>& realms);

// "host:port", or "[host]:port" for a host with a colon.
std::string realmAddress(const std::string& host, int64_t port);

}  // namespace zv
