/*
 * Draws one terminal line over and over, limiting how often, and closes it with a newline when
 * done. The open_ flag ties the calls together: draw() sets it, and finish() acts only while it is
 * set.
 */
#include "cli/terminal_bar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/terminal.h"

namespace zv::cli {

std::string barCells(double percent) {
  constexpr size_t kCells = 24;
  const double clamped = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0;
  // Rounds down, so 99.9% fills 23 of 24 cells and only 100% fills the bar.
  const auto filled = static_cast<size_t>(clamped / 100 * kCells);
  return fmt::format("[{}{}]", std::string(filled, '#'), std::string(kCells - filled, '-'));
}

size_t TerminalBar::lineWidth() const {
  const size_t columns = platform::terminalColumns(out_);
  // A width of 0 counts as unknown and becomes 80, giving 79.
  return (columns > 0 ? columns : 80) - 1;
}

void TerminalBar::draw(std::string line, bool news) {
  const auto now = std::chrono::steady_clock::now();
  // A skipped line is dropped, not queued, and leaves lastDraw_ alone, so steady updates still get
  // through.
  if (!news && open_ && now - lastDraw_ < std::chrono::milliseconds(50)) return;
  lastDraw_ = now;
  if (line.size() > lineWidth()) line.resize(lineWidth());
  // Returns to the first column and erases the old line, so a shorter text leaves no remains.
  std::fputs(("\r\x1b[2K" + line).c_str(), out_);
  std::fflush(out_);
  open_ = true;
}

void TerminalBar::finish() {
  if (!open_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  open_ = false;
}

}  // namespace zv::cli
