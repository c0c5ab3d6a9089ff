#pragma once

#include <CLI/CLI.hpp>

namespace zv::cli {

// Adds `bsdiff` and `publish`; a command that runs stores its exit status in `status`.
void addPublishCommands(CLI::App& app, int& status);

}  // namespace zv::cli
