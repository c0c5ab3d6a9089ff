#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/error.h"
#include "platform/file_version.h"

// The version resource of a PE image (PE32 or PE32+), read from the file as it lies on disk.
// Every offset and size is checked against the file, so a damaged or hostile file gives an
// error, never a read outside it.
namespace zv::platform {

// Copies `size` bytes at `offset` into `out`; an error when the file has fewer there.
using ReadAtFn = std::function<Status(uint64_t offset, size_t size, char* out)>;

Result<FileVersion> readPeFileVersion(uint64_t fileSize, const ReadAtFn& readAt);
Result<FileVersion> readPeFileVersion(std::string_view image);

}  // namespace zv::platform
