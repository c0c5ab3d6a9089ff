/*
 * Decides whether a request's route counts as secure and builds the HTTP client for update
 * requests, both from the settings in `UpdateNetwork`.
 */
#include "updater/update_network.h"

#include <asio/ip/address.hpp>

#include "common/text.h"
#include "version/version.h"

namespace zv::updater {

bool isLoopbackAddress(std::string_view address) {
  asio::error_code ec;
  const auto parsed = asio::ip::make_address(std::string(address), ec);
  // Text that is no literal IP address, such as a host name or an empty string, is not loopback.
  if (ec) return false;
  if (parsed.is_v6() && parsed.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, parsed.to_v6()).is_loopback();
  }
  return parsed.is_loopback();
}

bool isSecureHop(std::string_view url, std::string_view peerAddress, const UpdateNetwork& network) {
  if (url.size() >= 8 && equalFold(url.substr(0, 8), "https://")) return true;
  return network.isLoopback && network.isLoopback(peerAddress);
}

std::string updaterUserAgentHeader() {
  return "User-Agent: ZVEmulatorLauncher/" + ResolveLauncherVersion();
}

net::Client updaterClient(const UpdateNetwork& network, bool withUserAgent) {
  net::Client client;
  if (withUserAgent) client.setHeader(updaterUserAgentHeader());
  client.setCertificateAuthorities(network.certificateAuthorities);
  return client;
}

}  // namespace zv::updater
