#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "config/records.h"
#include "net/http_client.h"

namespace zv::patcher {

using ProgressFn = std::function<void(const PatchProgress&)>;

// Limits of one patch run. The community server is outside input: every body it sends has
// a ceiling, so a mistake or an attacker there cannot fill memory or the disk.
struct RunSettings {
  // The manifest is small: its whole exchange has 15 s.
  net::Limits manifestLimits = net::Limits::wholeExchange(std::chrono::seconds(15));
  // Deltas and whole files may be large: 15 s to connect and 15 s without any byte fail
  // them, but a body that keeps moving may take as long as it needs.
  net::Limits transferLimits =
      net::Limits::connectAndStall(std::chrono::seconds(15), std::chrono::seconds(15));
  // Over this the manifest counts as undecodable.
  size_t manifestCap = size_t{32} << 20;
  // Over this a delta fails and the whole file is downloaded instead.
  size_t deltaCap = size_t{256} << 20;
  // What a whole file may add to twice its announced size before its download is stopped.
  int64_t tempFileSlack = int64_t{64} << 20;
};

// How far a downloaded file may grow beyond the size its entry announces before the
// download is stopped: twice that size plus `slack`. An entry that announces no size has no
// cap (a full disk still fails the download cleanly).
int64_t tempFileCap(int64_t announcedSize, int64_t slack = RunSettings{}.tempFileSlack);

}  // namespace zv::patcher
