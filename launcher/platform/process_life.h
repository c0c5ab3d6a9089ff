#pragma once

#include <cstdint>

// Whether a process id names a running process, and since when: enough to tell the process
// that made a file from a later one that was given the same id.
namespace zv::platform {

struct ProcessLife {
  enum class State { Ended, Running, Unknown };
  State state = State::Unknown;
  // When the running process started, in nanoseconds since the epoch by the system's clock as
  // it reads now; 0 when the system does not tell.
  int64_t startedNs = 0;
};

// What the system says of `pid` now. A process that cannot be asked about (another user's, on
// some systems) is Running with no start time; a zombie, which can write nothing more, Ended.
ProcessLife processLife(uint64_t pid);

}  // namespace zv::platform
