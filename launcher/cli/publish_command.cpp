/*
 * Registers the commands that produce patches and publish a game build, and renders their progress
 * and results. Parsing fills shared option objects, then the callback runs the work on all cores
 * and stores its exit status. During a publish, each progress record goes to PublishView, which
 * either prints a line per file or redraws one bar. Results go to standard output and errors to
 * standard error.
 */
#include "cli/publish_command.h"

#include <cstdio>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "cli/terminal_bar.h"
#include "platform/terminal.h"
#include "publish/bsdiff_file.h"
#include "publish/publish.h"

namespace zv::cli {
namespace {

// hardware_concurrency() may return 0 when the count is unknown; the work still gets one thread.
unsigned allCores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string sizeText(int64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  auto value = static_cast<double>(bytes);
  size_t unit = 0;
  // Stops at the last unit, so huge sizes stay in TiB. For example, 1536 is divided once and reads
  // "1.5 KiB", while 1023 is not divided and reads "1023 bytes".
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  return unit == 0 ? fmt::format("{} bytes", bytes) : fmt::format("{:.1f} {}", value, units[unit]);
}

// Adds a plain "s" for every count but 1, so 0 gives "0 files"; it suits only nouns with a regular
// plural.
std::string counted(int64_t n, const char* noun) {
  return fmt::format("{} {}{}", n, noun, n == 1 ? "" : "s");
}

// Whether a delta exists is left out here, because show() adds it with its size.
const char* outcomeText(publish::FileOutcome outcome) {
  switch (outcome) {
    case publish::FileOutcome::Copied:
    case publish::FileOutcome::CopiedWithDelta:
      return "copied";
    case publish::FileOutcome::Unchanged:
    case publish::FileOutcome::UnchangedWithDelta:
      return "unchanged";
  }
  // Reached only by a value outside the enumerators above; the switch has no default.
  return "";
}

// One line per file, or a bar redrawn in place on a terminal.
class PublishView {
 public:
  explicit PublishView(bool bar) : bar_(bar) {}

  void show(const publish::PublishProgress& p) {
    const bool delta = p.outcome == publish::FileOutcome::CopiedWithDelta ||
                       p.outcome == publish::FileOutcome::UnchangedWithDelta;
    // Plain lines are never throttled: every record gives one line, flushed at once so a log
    // follows the run.
    if (!bar_) {
      std::string line =
          fmt::format("[{}/{}] {} {}", p.filesDone, p.totalFiles, outcomeText(p.outcome), p.path);
      if (delta) line += fmt::format(" (delta {})", sizeText(p.patchSize));
      std::fputs((line + "\n").c_str(), stdout);
      std::fflush(stdout);
      return;
    }
    // A build whose files are all empty has zero total bytes; it counts as complete instead of
    // dividing by zero.
    const double percent = p.totalBytes > 0 ? 100.0 * static_cast<double>(p.bytesDone) /
                                                  static_cast<double>(p.totalBytes)
                                            : 100.0;
    // The last argument marks the final file as news, so the finished bar is drawn even if the
    // previous redraw was under 50 ms ago.
    terminal_.draw(fmt::format("{} {:5.1f}% {}/{} {}", barCells(percent), percent, p.filesDone,
                               p.totalFiles, p.path),
                   p.filesDone == p.totalFiles);
  }

  void finish() { terminal_.finish(); }

 private:
  bool bar_;
  TerminalBar terminal_{stdout};
};

// Prints nothing on success; the patch file is the result and the exit status tells the rest.
int runBsdiff(const std::string& oldPath, const std::string& newPath,
              const std::string& patchPath) {
  if (auto ok = publish::CreateBsDiffFile(oldPath, newPath, patchPath, allCores()); !ok) {
    std::fprintf(stderr, "zv-launcher-cli bsdiff: %s\n", ok.error().message.c_str());
    return 1;
  }
  return 0;
}

// Takes the options by value, so setting the thread count does not touch the object shared with
// the parser.
int runPublish(publish::PublishOptions options) {
  options.threads = allCores();
  PublishView view(platform::isTerminal(stdout));
  auto summary = publish::PublishBuild(options, [&](const auto& p) { view.show(p); });
  // Ends the bar's line before anything else is printed, on failure too, so the error or summary
  // starts on a line of its own. In line mode no bar was drawn and this does nothing.
  view.finish();
  if (!summary) {
    std::fprintf(stderr, "zv-launcher-cli publish: %s\n", summary.error().message.c_str());
    return 1;
  }
  std::fputs(fmt::format("Published {} ({}) as version {}: {} copied, {} unchanged, {} ({}). "
                         "Manifest: {}\n",
                         counted(summary->files, "file"), sizeText(summary->bytes), options.version,
                         summary->copied, summary->unchanged, counted(summary->deltas, "delta"),
                         sizeText(summary->deltaBytes), summary->manifestPath)
                 .c_str(),
             stdout);
  return 0;
}

}  // namespace

void addPublishCommands(CLI::App& app, int& status) {
  struct BsdiffArgs {
    std::string oldPath, newPath, patchPath;
  };
  // Held by the callback as well, since the options keep references into it and are filled only
  // after this function has returned.
  auto diffArgs = std::make_shared<BsdiffArgs>();
  CLI::App* bsdiff = app.add_subcommand("bsdiff", "Write a BSDIFF40 patch from OLD to NEW");
  bsdiff->add_option("OLD", diffArgs->oldPath, "Old file")->required();
  bsdiff->add_option("NEW", diffArgs->newPath, "New file")->required();
  bsdiff->add_option("PATCH", diffArgs->patchPath, "Patch file to write")->required();
  bsdiff->callback([diffArgs, &status] {
    status = runBsdiff(diffArgs->oldPath, diffArgs->newPath, diffArgs->patchPath);
  });

  auto options = std::make_shared<publish::PublishOptions>();
  CLI::App* pub = app.add_subcommand(
      "publish", "Write a game build as a site: client manifest, whole files and deltas");
  pub->add_option("--build", options->buildDir, "Folder of the new build")->required();
  // Not required: without it the field keeps its default, and the build is published with no
  // folder given to make deltas from.
  pub->add_option("--previous", options->previousDir,
                  "Folder of the build players have now (deltas from it)");
  pub->add_option("--version", options->version, "Version of the new build")->required();
  pub->add_option("--out", options->siteDir, "Site folder (files/client/ goes in it)")->required();
  pub->add_option("--state", options->stateDir,
                  "Folder for what a run keeps for the next one, never inside the site "
                  "(default: <site>.publish-state beside it)");
  pub->add_flag("--checksum", options->checksum,
                "Read every file, even one whose size, time and file number match the last run");
  pub->callback([options, &status] { status = runPublish(*options); });
}

}  // namespace zv::cli
