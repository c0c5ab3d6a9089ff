#pragma once

#include <CLI/CLI.hpp>

namespace zv::cli {

// Adds `keygen` and `sign-update`: how a community signs the launcher releases it announces.
// A command that runs stores its exit status in `status`.
void addReleaseCommands(CLI::App& app, int& status);

}  // namespace zv::cli
