#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace zv::updater {

// True for an address of this machine's own loopback network (127.0.0.0/8, ::1, and 127.x
// written as an IPv6-mapped address).
bool isLoopbackAddress(std::string_view address);

// How the launcher reaches the community server for its own updates. Tests shorten the
// limits, name their own certificate authority and say which addresses count as loopback.
struct UpdateNetwork {
  // Each source of the announcement has 10 s for its whole exchange.
  net::Limits announcementLimits = net::Limits::wholeExchange(std::chrono::seconds(10));
  // The executable may be large and the line slow: 120 s to connect, and 120 s without any
  // byte fail the download, but a body that keeps moving may take as long as it needs.
  net::Limits downloadLimits =
      net::Limits::connectAndStall(std::chrono::seconds(120), std::chrono::seconds(120));
  // The download may hold no more than the announced `size`, and never more than this.
  int64_t downloadCeiling = int64_t{512} << 20;
  // A sender that trickles bytes must not keep the download (and the player) for ever: it ends
  // within this, plus one second for every `downloadPace` bytes it may hold.
  std::chrono::milliseconds downloadDeadlineBase = std::chrono::seconds(120);
  int64_t downloadPace = int64_t{128} << 10;
  // Over this the announcement counts as unreadable.
  size_t announcementCap = size_t{32} << 20;
  // PEM file of the only certificate authorities to trust; empty means the system's.
  std::string certificateAuthorities;
  std::function<bool(std::string_view address)> isLoopback = isLoopbackAddress;
};

// A request nobody on the way could read or change: verified HTTPS (the client always checks
// the peer's certificate and name), or a peer on this machine.
bool isSecureHop(std::string_view url, std::string_view peerAddress, const UpdateNetwork& network);

// "User-Agent: ZVEmulatorLauncher/<version>"
std::string updaterUserAgentHeader();

// A client with the network's certificate authorities and, when asked, the User-Agent.
net::Client updaterClient(const UpdateNetwork& network, bool withUserAgent);

}  // namespace zv::updater
