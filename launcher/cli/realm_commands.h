#pragma once

#include <CLI/CLI.hpp>

namespace zv::cli {

// Adds `link`, `config` and `ping`: what a community operator checks before players do. A
// command that runs stores its exit status in `status`.
void addRealmCommands(CLI::App& app, int& status);

}  // namespace zv::cli
