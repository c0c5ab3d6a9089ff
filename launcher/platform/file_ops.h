#pragma once

// The few calls a temporary file and a mapped file need of the system, one set per system;
// the logic above them (naming, retries, the commit's order, fallbacks) is written once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/file_stamp.h"
#include "platform/temp_file.h"

namespace zv::platform::file_ops {

// A descriptor on POSIX, a HANDLE on Windows.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// A new file at `path` open for writing, readable by others while it is written; `taken` tells
// a name already in use from other failures. Errors name `target`, the file it is written for.
// While the handle is open the file is held: removeUnheld leaves it alone.
Result<Handle> createNew(const std::string& path, const std::string& target, const FileMode& mode,
                         bool& taken);
// Removes whatever file is at `path`, read-only or not; none there is no failure.
Status removeIfPresent(const std::string& path, const std::string& target);
// What removeUnheld did.
enum class Removal { Removed, Held, Missing, NotTheListedFile };
// Removes the regular file at `path` unless a process holds it as createNew does, or it is not
// the file `listed` describes (when given): a folder, a link (never followed), another file.
Result<Removal> removeUnheld(const std::string& path, const FileStamp* listed);
// Some of `bytes` written; none when interrupted before any.
Result<size_t> writeSome(Handle handle, const std::string& path, std::string_view bytes);
// Starts writing `length` bytes from `offset` to the disk ahead of the sync, where it can.
void startWriteback(Handle handle, int64_t offset, int64_t length);
// Gives the finished file the mode it is to have once it replaces `target`.
Status applyMode(Handle handle, const std::string& path, const std::string& target,
                 const FileMode& mode);
Status sync(Handle handle, const std::string& path);
Status close(Handle handle, const std::string& path);
// Makes the entries of `folder` durable, where the system needs it after a rename.
void syncFolder(const std::string& folder);
// A number no other running process has, for names of its own.
uint64_t processId();

// A regular file's bytes mapped for reading.
struct Mapping {
  void* address = nullptr;
  size_t size = 0;
};
// `path` mapped whole; nothing when it cannot be (not a regular file, empty, the mapping
// refused), so that it is read instead.
Result<std::optional<Mapping>> mapWhole(const std::string& path, bool populate);
void unmap(const Mapping& mapping);

}  // namespace zv::platform::file_ops
