#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Faults the demo server can put into its answers, chosen at random per request, so a launcher
// can be run for long against a server that misbehaves the way community hosting does.
namespace zv::demo {

enum class FaultKind { Cut, Stall, Status, WrongDelta, Redirect, Trickle };

// The names --fault-kinds takes and the log shows.
std::string_view faultName(FaultKind kind);
std::optional<FaultKind> faultNamed(std::string_view name);
std::vector<FaultKind> allFaultKinds();

struct Fault {
  FaultKind kind;
  double at = 0;      // where in the body a cut or a stall happens, 0 to 1
  int status = 500;   // for Status: 500 or 503
  uint64_t salt = 0;  // for WrongDelta: which bytes are spoilt
};

// Draws one decision per request from a generator seeded once, so a run of requests made one
// after another meets the same faults every time with the same seed.
class FaultPlan {
 public:
  // A kind named twice in `kinds` is chosen twice as often.
  FaultPlan(uint64_t seed, double rate, std::vector<FaultKind> kinds);
  // The fault for the next request, if any; a wrong body is only for deltas.
  std::optional<Fault> next(bool isDelta);

 private:
  std::mutex mutex_;
  std::mt19937_64 random_;
  double rate_;
  std::vector<FaultKind> kinds_;
};

// A delta with a stretch of its bytes replaced, so it no longer rebuilds its file.
std::string spoiltDelta(std::string body, uint64_t salt);

}  // namespace zv::demo
