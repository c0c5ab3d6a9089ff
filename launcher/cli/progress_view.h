#pragma once

#include <cstdio>
#include <string>

#include "cli/terminal_bar.h"
#include "config/records.h"

namespace zv::cli {

enum class ViewMode { Bar, Json, Lines };

// Shows patch progress: a one-line bar redrawn in place on a terminal, one JSON record per
// line, or plain lines (downloads only when their whole percentage changes).
class ProgressView {
 public:
  ProgressView(ViewMode mode, std::FILE* out);
  void show(const PatchProgress& p);
  // Ends the bar's line.
  void finish();

 private:
  void drawBar(const PatchProgress& p);

  ViewMode mode_;
  std::FILE* out_;
  std::string lastFile_;
  std::string lastStatus_;
  long lastPercent_ = -1;
  TerminalBar bar_;
};

// The bar's text for a terminal `width` columns wide.
std::string formatBar(const PatchProgress& p, size_t width);

}  // namespace zv::cli
