#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct CommandLine {
  // Every argument after the program's name, as given: a deeplink counts only as the first.
  std::vector<std::string> args;
  // WebKitWebDriver may drive the window.
  bool automation = false;
  // Where the single-instance channel listens, and where a link is forwarded to.
  uint16_t channelPort = 0;
};

// The flags only end-to-end tests pass: "--automation" counts only as the first argument, so
// a link never switches it on; "--single-instance-port=N" keeps tests off the player's port.
// Neither is taken out of `args`, so what comes first stays first.
CommandLine readCommandLine(int argc, const char* const* argv);

}  // namespace zv
