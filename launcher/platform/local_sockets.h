#pragma once

#include <cstdint>

#include "common/error.h"

// What the launcher's loopback channel asks of the system beyond what its socket library offers.
namespace zv::platform {

#ifdef _WIN32
using SocketHandle = std::uintptr_t;
#else
using SocketHandle = int;
#endif

// Lets a listening socket, before it is bound, take a port that closed connections of an
// earlier listener still linger on; no other program may share the port once it is bound.
Status allowQuickRebind(SocketHandle listening);

// Succeeds when the process at the other end of an accepted loopback TCP connection runs as
// the same user as this one; the error says who it is, or why that cannot be told.
Status requireSameUser(SocketHandle connected);

}  // namespace zv::platform
