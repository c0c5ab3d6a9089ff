#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "patcher/settings.h"

namespace zv::patcher {

// What a run works on, copied from the settings when the run starts.
struct PatchTarget {
  std::string gameDirectory;
  std::string configDomain;
};

// Runs patch runs one at a time on a background thread. A request made while a run works
// is remembered (several collapse into one) and served by one more run when the current one
// ends, with the settings as they are then: never two runs on the folder at once, and the
// latest settings are always patched.
//
// The worker thread is detached and owns the queue's state, so neither the destructor nor
// the closing window waits for a long download. Whatever `snapshot` and `run` refer to must
// therefore stay valid until the work is done or the process exits.
class PatchRunQueue {
 public:
  using SnapshotFn = std::function<PatchTarget()>;
  using RunFn = std::function<void(const PatchTarget&)>;

  // `snapshot` is called on the worker thread, once at the start of each run.
  PatchRunQueue(SnapshotFn snapshot, RunFn run);

  // Starts a run, or marks one to follow the current run.
  void request();

  // For tests and orderly shutdowns: waits until no run works or is pending.
  bool waitIdle(std::chrono::milliseconds timeout);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A RunFn that calls RunGamePatcher with the default manifest location.
PatchRunQueue::RunFn patchRunner(ProgressFn progress, RunSettings settings = {});

}  // namespace zv::patcher
