/*
 * Builds and parses the names of temporaries and sweeps a folder for those left by processes that
 * are gone. The sweep takes each entry through the name, the caller's filter, the file's stamp and
 * the owner's life, and only then tries a removal that refuses a file held open. tempPathFor and
 * parseTempName are two halves of one format, so a change to either must be matched in the other.
 */
#include "platform/stale_temps.h"

#include <charconv>
#include <filesystem>
#include <map>

#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempEnd = ".tmp";
// Six hex digits: the stamp is masked to 24 bits.
constexpr size_t kStampDigits = 6;

// A number as fmt writes one in `base`: digits only, no sign, no leading zero but in "0".
std::optional<uint64_t> canonicalNumber(std::string_view text, int base) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  for (char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (base == 16 && c >= 'a' && c <= 'f');
    if (!digit) return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Digits alone can still overflow: 18446744073709551616 is one past 64 bits and gives no value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string tempPathFor(std::string_view target, uint64_t pid, uint64_t counter, uint64_t stamp) {
  // Only the low 24 bits of the stamp are kept: target "a.txt", pid 42, counter 3 and stamp
  // 0x12345678 give "a.txt.42-3-345678.tmp".
  return fmt::format("{}.{}-{}-{:x}{}", target, pid, counter, stamp & 0xffffff, kTempEnd);
}

std::optional<TempName> parseTempName(std::string_view fileName) {
  if (!fileName.ends_with(kTempEnd)) return std::nullopt;
  const std::string_view body = fileName.substr(0, fileName.size() - kTempEnd.size());
  // The last dot is the one that counts, since the target may hold dots itself:
  // "a.txt.42-3-345678" splits into "a.txt" and "42-3-345678".
  const size_t dot = body.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view parts = body.substr(dot + 1);
  const size_t first = parts.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = parts.find('-', first + 1);
  if (second == std::string_view::npos || parts.find('-', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto pid = canonicalNumber(parts.substr(0, first), 10);
  const auto counter = canonicalNumber(parts.substr(first + 1, second - first - 1), 10);
  const std::string_view stamp = parts.substr(second + 1);
  if (!pid || *pid == 0 || !counter || *counter > UINT32_MAX || stamp.size() > kStampDigits ||
      !canonicalNumber(stamp, 16)) {
    return std::nullopt;
  }
  // The target is a view into `fileName`, so the result must not outlive that string.
  return TempName{body.substr(0, dot), *pid};
}

bool mayOwnTemp(const ProcessLife& owner, int64_t modifiedNs) {
  switch (owner.state) {
    case ProcessLife::State::Ended:
      return false;
    case ProcessLife::State::Unknown:
      return true;
    case ProcessLife::State::Running:
      // A start time of 0 counts as unknown, hence owned. With the five seconds of slack, a file
      // modified at 100 s may belong to a process started at 104 s but not to one started at 106
      // s.
      return owner.startedNs == 0 || owner.startedNs <= modifiedNs + kStartTimeSlackNs;
  }
  return true;
}

StaleTempSweep removeStaleTemps(const std::string& folder, const TempFilter& ours,
                                const ProcessLookUp& lookUp) {
  StaleTempSweep sweep;
  std::error_code ec;
  fs::directory_iterator it(fs::path(std::u8string(folder.begin(), folder.end())), ec);
  // One question to the system per process id, however many temporaries carry it.
  std::map<uint64_t, ProcessLife> lives;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // UTF-8, as every path the platform layer takes (not the ANSI code page on Windows).
    const auto u8 = it->path().filename().u8string();
    const std::string fileName(u8.begin(), u8.end());
    const auto name = parseTempName(fileName);
    if (!name || !ours(fileName, *name)) continue;
    const std::string path = paths::join({folder, fileName});
    auto stamp = stampOf(path);
    // A file that vanished or cannot be read since the listing is skipped, not reported as failed.
    if (!stamp || stamp->kind != FileStamp::Kind::Regular) continue;
    auto life = lives.find(name->pid);
    if (life == lives.end()) life = lives.emplace(name->pid, lookUp(name->pid)).first;
    if (mayOwnTemp(life->second, stamp->modified)) continue;
    // The stamp goes along so that another file put under this name in the meantime can be told
    // from the one examined. Outcomes other than Removed, such as Held, enter neither list.
    auto removed = file_ops::removeUnheld(path, &*stamp);
    if (!removed) {
      sweep.failed.emplace_back(path, removed.error());
    } else if (*removed == Removal::Removed) {
      sweep.removed.emplace_back(path, name->pid);
    }
  }
  return sweep;
}

Result<Removal> removeUnlessHeld(const std::string& path) {
  return file_ops::removeUnheld(path, nullptr);
}

}  // namespace zv::platform
