#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/file_ops.h"
#include "platform/process_life.h"

// Temporaries that TempFile::createBeside left behind when its process was killed: how they are
// named, how one that no running process owns is told, and their removal.
namespace zv::platform {

// "<target>.<pid>-<counter>-<stamp in lower-case hex>.tmp": the name of a temporary for `target`
// (a path or a file name), made by the process `pid`.
std::string tempPathFor(std::string_view target, uint64_t pid, uint64_t counter, uint64_t stamp);

struct TempName {
  // The file name the temporary was made for.
  std::string_view target;
  uint64_t pid = 0;
};
// The parts of a file name that tempPathFor gives, exactly as it writes them (digits without
// leading zeros, a stamp of at most six hex digits); none for any other name.
std::optional<TempName> parseTempName(std::string_view fileName);

// How far a process's start, as the system tells it, and a file's time as the file system keeps
// it may stray from the truth: whole seconds of boot time, two-second file times on FAT.
inline constexpr int64_t kStartTimeSlackNs = int64_t{5} * 1'000'000'000;

// Whether the process `owner` describes may be the one that wrote a temporary last modified at
// `modifiedNs`. The writer of a file started before its last write: a process under the same id
// that started later (beyond the slack) is another one. Whatever cannot be told is owned.
bool mayOwnTemp(const ProcessLife& owner, int64_t modifiedNs);

// Which temporaries of a folder a caller may remove, by their file name and its parts.
using TempFilter = std::function<bool(std::string_view fileName, const TempName& name)>;
using ProcessLookUp = std::function<ProcessLife(uint64_t pid)>;

struct StaleTempSweep {
  // Full paths of the temporaries removed, each with the process id its name carries.
  std::vector<std::pair<std::string, uint64_t>> removed;
  // Those that could not be removed, with the reason.
  std::vector<std::pair<std::string, Error>> failed;
};

// Removes the regular files directly in `folder` that are named as tempPathFor names them, that
// `ours` accepts, that no running process may own (mayOwnTemp) and that no writer holds open.
// Folders, links and any other name are left alone; an unreadable folder is an empty one.
StaleTempSweep removeStaleTemps(const std::string& folder, const TempFilter& ours,
                                const ProcessLookUp& lookUp = processLife);

using file_ops::Removal;
// Removes the file at `path` unless a writer holds it open (file_ops::removeUnheld).
Result<Removal> removeUnlessHeld(const std::string& path);

}  // namespace zv::platform
