#include "cli/progress_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "config/json_forms.h"
#include "platform/terminal.h"

namespace zv::cli {
namespace {

size_t terminalWidth(std::FILE* out) {
  const size_t columns = platform::terminalColumns(out);
  return columns > 0 ? columns : 80;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double clampPercent(double p) { return std::isfinite(p) ? std::clamp(p, 0.0, 100.0) : 0; }

}  // namespace

std::string formatBar(const PatchProgress& p, size_t width) {
  const double percent = clampPercent(p.Progress);
  constexpr size_t kBarCells = 24;
  const auto filled = static_cast<size_t>(percent / 100 * kBarCells);
  const std::string bar =
      fmt::format("[{}{}]", std::string(filled, '#'), std::string(kBarCells - filled, '-'));
  std::string line = fmt::format("{} {:5.1f}% ", bar, percent);
  if (p.SpeedMBs > 0) line += fmt::format("{:7.2f} MiB/s ", p.SpeedMBs);
  line += p.Message;
  if (line.size() > width - 1) line.resize(width - 1);
  return line;
}

ProgressView::ProgressView(ViewMode mode, std::FILE* out) : mode_(mode), out_(out) {}

void ProgressView::show(const PatchProgress& p) {
  switch (mode_) {
    case ViewMode::Json:
      std::fputs((json::encode(p) + "\n").c_str(), out_);
      std::fflush(out_);
      return;
    case ViewMode::Lines: {
      const long percent = std::lround(std::floor(clampPercent(p.Progress)));
      const bool download = p.Status == "patching" && p.SpeedMBs > 0;
      if (download && p.CurrentFile == lastFile_ && percent == lastPercent_) return;
      lastFile_ = p.CurrentFile;
      lastPercent_ = percent;
      std::string line =
          fmt::format("{:>8} {:5.1f}% {}", p.Status, clampPercent(p.Progress), p.Message);
      if (download) line += fmt::format(" ({:.2f} MiB/s)", p.SpeedMBs);
      std::fputs((line + "\n").c_str(), out_);
      std::fflush(out_);
      return;
    }
    case ViewMode::Bar:
      drawBar(p);
      return;
  }
}

void ProgressView::drawBar(const PatchProgress& p) {
  // Redraw at most 20 times a second, but always on a new phase or file.
  const double now = nowSeconds();
  const bool news = p.Status != lastStatus_ || p.CurrentFile != lastFile_;
  if (!news && now - lastDraw_ < 0.05) return;
  lastDraw_ = now;
  lastStatus_ = p.Status;
  lastFile_ = p.CurrentFile;
  const std::string line = formatBar(p, terminalWidth(out_));
  std::fputs(("\r\x1b[2K" + line).c_str(), out_);
  barOpen_ = true;
  if (p.Status == "ready" || p.Status == "error") finish();
  std::fflush(out_);
}

void ProgressView::finish() {
  if (!barOpen_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  barOpen_ = false;
}

}  // namespace zv::cli
