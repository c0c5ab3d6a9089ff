#include "platform/local_sockets.h"

#include <winsock2.h>

namespace zv::platform {

Status allowQuickRebind(SocketHandle listening) {
  // SO_REUSEADDR on Windows would let any program bind the port beside us; this keeps it ours.
  BOOL on = TRUE;
  if (setsockopt(static_cast<SOCKET>(listening), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    return failf("set SO_EXCLUSIVEADDRUSE: error {}", WSAGetLastError());
  }
  return {};
}

}  // namespace zv::platform
