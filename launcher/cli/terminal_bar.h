#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The command line's one progress bar: a single line redrawn in place on a terminal.
namespace zv::cli {

// "[####--------]": `percent` of the bar's cells filled.
std::string barCells(double percent);

class TerminalBar {
 public:
  explicit TerminalBar(std::FILE* out) : out_(out) {}

  // Columns a line may take: the terminal's width less one, so the cursor never wraps.
  size_t lineWidth() const;
  // Replaces the line with `line`, cut to lineWidth(); at most 20 times a second unless
  // `news` (a new phase or file, the last step) asks for it.
  void draw(std::string line, bool news);
  // Ends the bar's line, if one is drawn.
  void finish();

 private:
  std::FILE* out_;
  std::chrono::steady_clock::time_point lastDraw_{};
  bool open_ = false;
};

}  // namespace zv::cli
