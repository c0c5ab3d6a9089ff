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

// Where the system cannot be relied on to name the process at the far end of a loopback
// connection (Windows: the connection table may not list it, Wine's never does), the listener
// proves its senders by a secret instead: fresh random bytes in a file only this user can read,
// sent before the link. POSIX checks the peer's user (requireSameUser) and has no secret.

// Draws the secret for a listener on `port` and stores it for this user's senders, replacing
// an older one; "" where the peer's user is checked instead.
Result<std::string> makeChannelSecret(uint16_t port);

// The secret the listener on `port` stored; "" when there is none or the system needs none.
std::string channelSecret(uint16_t port);

}  // namespace zv::platform
