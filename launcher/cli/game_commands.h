#pragma once

#include <CLI/CLI.hpp>

namespace zv::cli {

// Adds `game-dir` (what detection finds) and `game-version` (the installed build of a game
// folder). A command that runs stores its exit status in `status`.
void addGameCommands(CLI::App& app, int& status);

}  // namespace zv::cli
