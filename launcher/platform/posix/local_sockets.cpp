#include "platform/local_sockets.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.h"

namespace zv::platform {

using posix::systemError;

namespace {

// The user that owns the TCP socket whose own end is `local` and whose far end is `remote`, as
// the kernel's socket table tells it (the peer credentials of SO_PEERCRED exist only for
// local-domain sockets).
Result<uid_t> tcpSocketOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return fail(systemError("open the socket table", "", errno));
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = ~0U;
  ask.request.id.idiag_sport = local.sin_port;
  ask.request.id.idiag_dport = remote.sin_port;
  ask.request.id.idiag_src[0] = local.sin_addr.s_addr;
  ask.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  alignas(nlmsghdr) char answer[8192];
  ssize_t got = -1;
  if (::send(diag, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
    got = ::recv(diag, answer, sizeof answer, 0);
  }
  const int failure = errno;
  ::close(diag);
  if (got < 0) return fail(systemError("read the socket table", "", failure));
  const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
  if (!NLMSG_OK(reply, static_cast<unsigned>(got))) return failf("read the socket table: short");
  if (reply->nlmsg_type == NLMSG_ERROR) {
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
    return fail(systemError("find the peer's socket", "", -error->error));
  }
  if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return failf("find the peer's socket: unexpected answer");
  }
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
  // A socket its program already closed keeps no owner.
  if (found->idiag_inode == 0) return failf("the peer closed its end before it could be told");
  return found->idiag_uid;
}

}  // namespace

Status allowQuickRebind(SocketHandle listening) {
  // Only connections in TIME_WAIT are passed over; a live listener on the port still refuses.
  const int on = 1;
  if (setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return fail(systemError("set SO_REUSEADDR", "", errno));
  }
  return {};
}

Status requireSameUser(SocketHandle connected) {
  sockaddr_in ours{};
  sockaddr_in peer{};
  socklen_t oursSize = sizeof ours;
  socklen_t peerSize = sizeof peer;
  if (getsockname(connected, reinterpret_cast<sockaddr*>(&ours), &oursSize) != 0 ||
      getpeername(connected, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return fail(systemError("cannot tell the peer's user", "", errno));
  }
  if (ours.sin_family != AF_INET || peer.sin_family != AF_INET) {
    return failf("cannot tell the peer's user: not an IPv4 connection");
  }
  auto owner = tcpSocketOwner(peer, ours);
  if (!owner) return fail(wrap(owner.error(), "cannot tell the peer's user: {}"));
  if (*owner != geteuid()) return failf("the peer runs as user {}", *owner);
  return {};
}

// The peer's user is checked instead.
Result<std::string> makeChannelSecret(uint16_t /*port*/) { return std::string(); }

std::string channelSecret(uint16_t /*port*/) { return {}; }

}  // namespace zv::platform
