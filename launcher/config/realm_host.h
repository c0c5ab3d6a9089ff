#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "config/records.h"

// A realm's host ends up as the game client's address option, so only an address may pass:
// nothing that could read as another option or break the command line's quoting.
namespace zv {

// The host as a realm stores it: a host name, an IPv4 address or an IPv6 address, which may
// come in brackets ("[::1]" gives "::1"). An empty host stays empty. Anything else, such as
// blanks, quotes, a leading '-', a port or control characters, is refused.
Result<std::string> checkRealmHost(std::string_view host);

// Keeps the realms whose host passes, each with its host as checked; logs every realm left out.
void dropRealmsWithBadHosts(std::vector<Realm>& realms);

}  // namespace zv
