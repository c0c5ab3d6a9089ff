#include "platform/process_life.h"

#include <windows.h>

namespace zv::platform {
namespace {

// Windows counts 100 ns ticks from 1601.
constexpr int64_t kTicksTo1970 = 116'444'736'000'000'000;

int64_t nanoseconds(const FILETIME& t) {
  const int64_t ticks = static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  return (ticks - kTicksTo1970) * 100;
}

}  // namespace

ProcessLife processLife(uint64_t pid) {
  // Windows ignores an id's two low bits and keeps ids below 2^32: any other number would name
  // another process than the one that wrote it.
  if (pid == 0 || pid > 0xffffffffu || pid % 4 != 0) return {ProcessLife::State::Ended, 0};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    return {GetLastError() == ERROR_INVALID_PARAMETER ? ProcessLife::State::Ended
                                                      : ProcessLife::State::Running,
            0};
  }
  ProcessLife life{ProcessLife::State::Running, 0};
  DWORD exitCode = 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  // An ended process lives on as long as someone holds a handle to it, but writes nothing more.
  if (GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE) {
    life.state = ProcessLife::State::Ended;
  } else if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    life.startedNs = nanoseconds(created);
  }
  CloseHandle(process);
  return life;
}

}  // namespace zv::platform
