/*
 * Turns patch progress records into terminal or script output in the one mode fixed at
 * construction. JSON records and plain lines are written and flushed one by one, so a reader on a
 * pipe sees each at once, while the bar is handed to TerminalBar, which limits redraws. The
 * remembered file, status and percentage decide which records count as news.
 */
#include "cli/progress_view.h"

#include <algorithm>
#include <cmath>

#include "config/json_forms.h"

namespace zv::cli {
namespace {

// NaN and infinities become 0, since std::clamp would let NaN through.
double clampPercent(double p) { return std::isfinite(p) ? std::clamp(p, 0.0, 100.0) : 0; }

}  // namespace

std::string formatBar(const PatchProgress& p, size_t width) {
  const double percent = clampPercent(p.Progress);
  std::string line = fmt::format("{} {:5.1f}% ", barCells(percent), percent);
  if (p.SpeedMBs > 0) line += fmt::format("{:7.2f} MiB/s ", p.SpeedMBs);
  line += p.Message;
  if (line.size() > width - 1) line.resize(width - 1);
  return line;
}

ProgressView::ProgressView(ViewMode mode, std::FILE* out) : mode_(mode), out_(out), bar_(out) {}

void ProgressView::show(const PatchProgress& p) {
  switch (mode_) {
    case ViewMode::Json:
      std::fputs((json::encode(p) + "\n").c_str(), out_);
      std::fflush(out_);
      return;
    case ViewMode::Lines: {
      const long percent = std::lround(std::floor(clampPercent(p.Progress)));
      const bool download = p.Status == "patching" && p.SpeedMBs > 0;
      // Drops repeats within one download: 41.2% and 41.9% both floor to 41, so the second prints
      // nothing. Records that are not downloads are printed regardless.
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
  // Always redrawn on a new phase or file.
  const bool news = p.Status != lastStatus_ || p.CurrentFile != lastFile_;
  lastStatus_ = p.Status;
  lastFile_ = p.CurrentFile;
  // formatBar leaves one column free, so one is added back: on 80 columns lineWidth() is 79, 80 is
  // passed, and the text is cut at 79.
  bar_.draw(formatBar(p, bar_.lineWidth() + 1), news);
  // A closing record ends the line at once; a further finish() from the caller then does nothing.
  if (p.Status == "ready" || p.Status == "error") finish();
}

void ProgressView::finish() { bar_.finish(); }

}  // namespace zv::cli
