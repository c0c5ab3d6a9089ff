#include "platform/process_life.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <signal.h>
#include <unistd.h>

#include "platform/files.h"

namespace zv::platform {
namespace {

// Small /proc files; a larger one is not what it should be.
constexpr size_t kProcFileCeiling = size_t{1} << 20;

std::optional<int64_t> number(std::string_view text) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// The `index`th blank-separated field of `text` (from 0).
std::string_view field(std::string_view text, size_t index) {
  size_t at = 0;
  for (size_t i = 0;; ++i) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return {};
    const size_t end = std::min(text.find(' ', at), text.size());
    if (i == index) return text.substr(at, end - at);
    at = end;
  }
}

// The wall-clock time the system booted, in seconds, from the clock as it reads now.
std::optional<int64_t> bootTime() {
  auto stat = readFile("/proc/stat", ReadLimits::regularFile(kProcFileCeiling));
  if (!stat) return std::nullopt;
  constexpr std::string_view kKey = "btime ";
  for (size_t at = 0; at < stat->size();) {
    const size_t end = std::min(stat->find('\n', at), stat->size());
    const std::string_view line = std::string_view(*stat).substr(at, end - at);
    if (line.starts_with(kKey)) return number(line.substr(kKey.size()));
    at = end + 1;
  }
  return std::nullopt;
}

// Without /proc: only whether the id is in use.
ProcessLife bySignal(uint64_t pid) {
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
    return {ProcessLife::State::Running, 0};
  }
  return {errno == ESRCH ? ProcessLife::State::Ended : ProcessLife::State::Unknown, 0};
}

}  // namespace

ProcessLife processLife(uint64_t pid) {
  // An id beyond what pid_t holds would wrap into another process's.
  if (pid == 0 || pid > static_cast<uint64_t>(INT32_MAX)) return {ProcessLife::State::Ended, 0};
  if (pathState("/proc/self/stat") != PathState::Present) return bySignal(pid);
  auto stat =
      readFile(fmt::format("/proc/{}/stat", pid), ReadLimits::regularFile(kProcFileCeiling));
  // Gone, or hidden from this user (/proc mounted with hidepid): the signal check tells which.
  if (!stat) return bySignal(pid);
  // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields are
  // counted from the last ')'; the state is the third field, the start the twenty-second.
  const size_t nameEnd = stat->rfind(')');
  if (nameEnd == std::string::npos) return bySignal(pid);
  const std::string_view rest = std::string_view(*stat).substr(nameEnd + 1);
  const std::string_view state = field(rest, 0);
  if (state == "Z" || state == "X" || state == "x") return {ProcessLife::State::Ended, 0};
  const auto ticks = number(field(rest, 19));
  const auto booted = bootTime();
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !booted || perSecond <= 0) return {ProcessLife::State::Running, 0};
  const int64_t sinceBoot =
      *ticks / perSecond * 1'000'000'000 + *ticks % perSecond * 1'000'000'000 / perSecond;
  return {ProcessLife::State::Running, *booted * 1'000'000'000 + sinceBoot};
}

}  // namespace zv::platform
