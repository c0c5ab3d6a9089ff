#pragma once

#include <cstddef>
#include <cstdio>

// What a command-line program asks about the terminal it writes to.
namespace zv::platform {

// Whether `out` is a terminal (rather than a file or a pipe).
bool isTerminal(std::FILE* out);

// The terminal's width in columns; 0 when `out` is no terminal or says nothing.
size_t terminalColumns(std::FILE* out);

}  // namespace zv::platform
