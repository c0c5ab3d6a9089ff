/*
 * Asks whether a stream is a terminal and how wide it is.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zv::platform {

bool isTerminal(std::FILE* out) { return ::isatty(::fileno(out)) != 0; }

size_t terminalColumns(std::FILE* out) {
  winsize ws{};
  // Fails when the stream is no terminal; 0 then means unknown width.
  if (::ioctl(::fileno(out), TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

}  // namespace zv::platform
