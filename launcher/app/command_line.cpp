/*
 * Walks argv once, copying each argument after the program's name into `args` even when it also
 * sets a flag.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

#include "deeplink/single_instance.h"

namespace zv {
namespace {

constexpr std::string_view kAutomationFlag = "--automation";
constexpr std::string_view kChannelPortFlag = "--single-instance-port=";

// The caller has already matched the prefix, which is cut off here by length alone.
uint16_t channelPortFrom(std::string_view flag) {
  unsigned port = 0;
  const std::string_view digits = flag.substr(kChannelPortFlag.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // "80x" parses as 80 but stops before the end, so it gets the default port, as do "", "0" and
  // "65536".
  if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
    return deeplink::kSingleInstancePort;
  }
  return static_cast<uint16_t>(port);
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  line.channelPort = deeplink::kSingleInstancePort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i == 1 && arg == kAutomationFlag) line.automation = true;
    // The last port flag wins, so a malformed repeat brings back the default.
    if (arg.starts_with(kChannelPortFlag)) line.channelPort = channelPortFrom(arg);
    line.args.emplace_back(arg);
  }
  return line;
}

}  // namespace zv
