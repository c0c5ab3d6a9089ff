/*
 * Registers two queries about the local game folder as subcommands. Each callback runs while the
 * command line is parsed, prints its answer and leaves 0 or 1 in the caller's status.
 */
#include "cli/game_commands.h"

#include <fmt/format.h>

#include "common/text.h"
#include "game/find_executable.h"
#include "game/installed_version.h"

namespace zv::cli {

void addGameCommands(CLI::App& app, int& status) {
  CLI::App* dir = app.add_subcommand("game-dir", "Print the game folder that detection finds");
  dir->callback([&status] {
    const std::string found = DetectGameDirectory();
    fmt::print("{}\n", found);
    // An empty result still prints a blank line, so a script should go by the status.
    status = found.empty() ? 1 : 0;
  });

  // Shared with the callback below, because parsing fills the string after this function has
  // returned and the option holds just a reference to it.
  auto gameDir = std::make_shared<std::string>();
  CLI::App* version =
      app.add_subcommand("game-version", "Print the installed client build of a game folder");
  version->add_option("--game-dir", *gameDir, "Game folder (detected when left out)");
  version->callback([&status, gameDir] {
    const std::string installed = GetInstalledGameVersion(*gameDir);
    if (installed.empty()) {
      fmt::print(stderr, "Zentrovane.exe not found in '{}'\n",
                 gameDir->empty() ? "configured folder" : *gameDir);
      status = 1;
      return;
    }
    fmt::print("{}\n", printable(installed));  // the version file's text, as found
    status = 0;
  });
}

}  // namespace zv::cli
