/*
 * Decides which requests go wrong and how, repeatably from a seed, and damages delta bodies on
 * demand. FaultPlan::next draws a fault or none for each request, and its salt can seed
 * spoiltDelta so the same damage comes out again. Names and kinds convert both ways through one
 * table.
 */
#include "faults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zv::demo {
namespace {

// A kind must be listed here to be found by name or returned by allFaultKinds.
constexpr std::array<std::pair<FaultKind, std::string_view>, 6> kNames{{
    {FaultKind::Cut, "cut"},
    {FaultKind::Stall, "stall"},
    {FaultKind::Status, "status"},
    {FaultKind::WrongDelta, "wrong-delta"},
    {FaultKind::Redirect, "redirect"},
    {FaultKind::Trickle, "trickle"},
}};

}  // namespace

std::string_view faultName(FaultKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  return "unknown";
}

std::optional<FaultKind> faultNamed(std::string_view name) {
  for (const auto& [k, n] : kNames) {
    if (n == name) return k;
  }
  return std::nullopt;
}

std::vector<FaultKind> allFaultKinds() {
  std::vector<FaultKind> all;
  for (const auto& entry : kNames) all.push_back(entry.first);
  return all;
}

FaultPlan::FaultPlan(uint64_t seed, double rate, std::vector<FaultKind> kinds)
    : random_(seed), rate_(rate), kinds_(std::move(kinds)) {}

std::optional<Fault> FaultPlan::next(bool isDelta) {
  // The generator's state changes with each draw, so concurrent calls take turns.
  std::lock_guard lock(mutex_);
  // Every request draws the same numbers, faulted or not, so the sequence depends on the seed
  // and the order of requests alone.
  std::uniform_real_distribution<double> unit(0, 1);
  const double roll = unit(random_);
  const double pick = unit(random_);
  // Braces evaluate their values from left to right, which fixes the order of these draws.
  Fault fault{FaultKind::Cut, unit(random_), unit(random_) < 0.5 ? 500 : 503, random_()};
  // The roll lies in [0, 1), so a rate of 0 never faults and a rate of 1 lets every roll through.
  if (roll >= rate_) return std::nullopt;
  std::vector<FaultKind> usable;
  std::copy_if(kinds_.begin(), kinds_.end(), std::back_inserter(usable),
               [isDelta](FaultKind k) { return isDelta || k != FaultKind::WrongDelta; });
  // Happens when WrongDelta is the only kind enabled and the request is not for a delta.
  if (usable.empty()) return std::nullopt;
  // A pick of 0.7 among 3 kinds gives index 2; min guards against rounding up to the size.
  fault.kind = usable[std::min(usable.size() - 1, static_cast<size_t>(pick * usable.size()))];
  return fault;
}

std::string spoiltDelta(std::string body, uint64_t salt) {
  if (body.empty()) return "not a delta";
  std::mt19937_64 random(salt);
  const size_t length = std::min<size_t>(16, body.size());
  // The damaged run fits inside the body: with 100 bytes, 16 are changed from an offset between 0
  // and 84.
  const size_t offset = random() % (body.size() - length + 1);
  for (size_t i = 0; i < length; ++i) {
    // Never the same byte again, so the body always differs from the delta.
    body[offset + i] = static_cast<char>(body[offset + i] ^ static_cast<char>(1 + random() % 255));
  }
  return body;
}

}  // namespace zv::demo
