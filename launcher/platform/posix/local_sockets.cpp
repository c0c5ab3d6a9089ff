#include "platform/local_sockets.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zv::platform {

Status allowQuickRebind(SocketHandle listening) {
  // Only connections in TIME_WAIT are passed over; a live listener on the port still refuses.
  const int on = 1;
  if (setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return failf("set SO_REUSEADDR: {}", std::strerror(errno));
  }
  return {};
}

}  // namespace zv::platform
