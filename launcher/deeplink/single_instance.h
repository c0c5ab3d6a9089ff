#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/error.h"
#include "config/records.h"

// One launcher per user session: a second start hands its link to the first over loopback TCP.
namespace zv::deeplink {

inline constexpr uint16_t kSingleInstancePort = 48123;

struct ChannelLimits {
  std::chrono::milliseconds connect{500};  // the sender's connect
  // A connection's whole life at the listener; also how long the sender keeps its end open
  // waiting for the listener to close.
  std::chrono::milliseconds read{3000};
  size_t maxLine = size_t{64} << 10;  // the first line, its line end included
  // Connections open at once; a further one closes the one heard from longest ago, so a flood
  // of local connections costs a fixed amount of memory and never holds a link back.
  size_t maxConnections = 64;
};

// Writes the link and a line feed to 127.0.0.1:`port`; true when a listener took the line.
// Returns once the listener closed the connection (or its read limit passed).
bool SendDeeplinkToRunningInstance(const std::string& url, uint16_t port = kSingleInstancePort,
                                   const ChannelLimits& limits = {});

using RealmHandler = std::function<void(const Realm&)>;

// Listens on 127.0.0.1 only and hands every link that arrives and parses to `onRealm`, on the
// listener's own thread; connections from other users are refused. The listener stops when
// the last reference is dropped, and closes its port when accepting fails.
class Listener;
Result<std::shared_ptr<Listener>> StartSingleInstanceIPC(RealmHandler onRealm,
                                                         uint16_t port = kSingleInstancePort,
                                                         const ChannelLimits& limits = {});

// The port a listener is bound to (useful when it was asked for port 0).
uint16_t listeningPort(const Listener& listener);

}  // namespace zv::deeplink
