// zv-launcher-cli: the launcher's patcher without its window.
#include <CLI/CLI.hpp>

#include "cli/game_commands.h"
#include "cli/patch_command.h"
#include "cli/publish_command.h"
#include "cli/realm_commands.h"
#include "cli/release_commands.h"
#include "platform/process.h"
#include "platform/self_process.h"
#include "platform/terminal.h"

// CLI11 reports bad arguments through CLI11_PARSE; what else could escape is out of memory.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  // Done first, before any command can open files.
  zv::platform::raiseOpenFileLimit();
  CLI::App app{"ZV Emulator Launcher command-line companion", "zv-launcher-cli"};
  // Without a subcommand the parse fails, and no command code below is reached.
  app.require_subcommand(1);

  std::string gameDir, domain;
  bool json = false;
  CLI::App* patch = app.add_subcommand("patch", "Verify and repair a game folder once");
  patch->add_option("--game-dir", gameDir, "Game folder")->required();
  patch->add_option("--domain", domain, "Configuration domain, e.g. https://play.example")
      ->required();
  patch->add_flag("--json", json, "One JSON progress record per line");

  std::string oldPath, newPath, patchPath;
  CLI::App* bspatch = app.add_subcommand("bspatch", "Apply a BSDIFF40 patch file");
  bspatch->add_option("OLD", oldPath, "Old file")->required();
  bspatch->add_option("NEW", newPath, "New file to write")->required();
  bspatch->add_option("PATCH", patchPath, "BSDIFF40 patch")->required();

  // The callbacks registered below keep a reference to this variable and write to it during the
  // parse, so it has to outlive that.
  int status = 0;
  zv::cli::addPublishCommands(app, status);
  zv::cli::addRealmCommands(app, status);
  zv::cli::addGameCommands(app, status);
  zv::cli::addReleaseCommands(app, status);

  // The system's own reading of the command line: UTF-8 on every system, which argv is not on
  // Windows.
  std::vector<std::string> args{argc > 0 ? argv[0] : "zv-launcher-cli"};
  // The system's list comes without the program's name, so it is appended after the name already
  // in place. The fallback replaces the entire list instead, since argv carries the name itself.
  if (auto own = zv::platform::ownArguments()) {
    args.insert(args.end(), own->begin(), own->end());
  } else {
    args.assign(argv, argv + argc);
  }
  // These point into the strings of args, which must not grow or change until the parse is over.
  std::vector<char*> pointers;
  pointers.reserve(args.size());
  for (auto& arg : args) pointers.push_back(arg.data());
  // Returns from main on a bad argument or a help request. Otherwise the chosen subcommand's
  // callback has already run once this is done.
  CLI11_PARSE(app, static_cast<int>(pointers.size()), pointers.data());

  // patch and bspatch have no callback: they run here, after the parse, and their own result is
  // the exit code.
  if (*patch) {
    // --json wins even on a terminal; without it, output to a file or pipe gets plain lines rather
    // than redraws.
    const auto mode = json                               ? zv::cli::ViewMode::Json
                      : zv::platform::isTerminal(stdout) ? zv::cli::ViewMode::Bar
                                                         : zv::cli::ViewMode::Lines;
    return zv::cli::runPatch(gameDir, domain, mode);
  }
  if (*bspatch) return zv::cli::runBspatch(oldPath, newPath, patchPath);
  return status;
}
