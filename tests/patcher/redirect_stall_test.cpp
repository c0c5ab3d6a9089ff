#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "patch_fixture.h"
#include "patcher/manifest.h"
#include "patcher/run.h"

namespace zv::patcher {
namespace {

using namespace test;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kLimit = 500ms;

const std::string kManifest = "/files/client/client_manifest.json";
const std::string kDelta = "/files/client/a.dll.bsdiff";
const std::string kFile = "/files/client/a.dll";

// Each of a run's three fetches, redirected to a hop that never answers or stalled inside the
// redirect's own body, fails within its limit, leaving the game file as it was.
TEST(RedirectStall, EveryFetchFailsWithinItsLimit) {
  const std::string oldData = binaryLike(20000, 1);
  const std::string newData = rebuilt(oldData, 2);
  const std::string patch = makeDelta(oldData, newData);
  ASSERT_FALSE(patch.empty());
  const std::string manifest = manifestJson("2", {entryFor("a.dll", newData)});

  RunSettings manifestShort = quickSettings();
  manifestShort.manifestLimits = net::Limits::wholeExchange(kLimit);
  RunSettings transferShort = quickSettings();
  transferShort.transferLimits = net::Limits::connectAndStall(5s, kLimit);
  const std::string failedUpdate =
      "Failed to update a.dll: full file download unavailable and BSDIFF patch failed (";

  struct Fetch {
    std::string name;
    std::string path;
    // What a redirect's Location leads to: the fetch's sound answer.
    std::string body;
    RunSettings settings;
    std::string status;
    std::string message;   // a prefix of the run's last message
    std::string mentions;  // also in that message
  };
  const Fetch fetches[] = {
      {"manifest", kManifest, manifest, manifestShort, "ready", kNoManifestMessage, ""},
      // The whole file is not served either, so the delta's reason ends the run.
      {"delta", kDelta, patch, transferShort, "error",
       failedUpdate + "failed to fetch patch URL (GET ",
       fmt::format("no data received for {} ms", kLimit.count())},
      {"full download", kFile, newData, transferShort, "error",
       failedUpdate + "patch URL returned HTTP 404)", ""},
  };
  struct Stall {
    std::string name;
    std::function<void(FaultServer&, const std::string& path)> setup;
  };
  const Stall stalls[] = {
      {"silent hop",
       [](FaultServer& s, const std::string& path) {
         s.fault(path, Fault{.kind = Fault::Kind::Redirect, .location = "/silent"});
         s.fault("/silent", Fault{.kind = Fault::Kind::Silent});
       }},
      {"stalled redirect body",
       [](FaultServer& s, const std::string& path) {
         s.fault(path, Fault{.kind = Fault::Kind::Stall,
                             .status = 302,
                             .body = std::string(100, 'r'),
                             .head = 10,
                             .location = "/answer"});
       }},
  };

  // The six runs go side by side; each has its own server and game folder.
  struct Attempt {
    std::string name;
    const Fetch* fetch;
    TempDir game;
    std::optional<FaultServer> server{std::in_place};
    Recorder rec;
    std::future<Status> run;
  };
  std::vector<std::unique_ptr<Attempt>> attempts;
  for (const Fetch& fetch : fetches) {
    for (const Stall& stall : stalls) {
      auto& a = *attempts.emplace_back(std::make_unique<Attempt>());
      a.name = fetch.name + ", " + stall.name;
      a.fetch = &fetch;
      writeAll(a.game / "a.dll", oldData);
      if (fetch.path != kManifest) a.server->serve(kManifest, manifest);
      a.server->serve("/answer", fetch.body);
      stall.setup(*a.server, fetch.path);
      a.run = std::async(std::launch::async, [&a, domain = a.server->base()] {
        return RunGamePatcher(a.game.str(), "", domain, a.rec.fn(), a.fetch->settings);
      });
    }
  }

  // Only a guard against hanging for ever: stopping a server frees its stuck fetch.
  const auto deadline = std::chrono::steady_clock::now() + 10 * kLimit;
  for (auto& attempt : attempts) {
    Attempt& a = *attempt;
    const bool hung = a.run.wait_until(deadline) == std::future_status::timeout;
    if (hung) a.server.reset();
    const Status ended = a.run.get();
    EXPECT_FALSE(hung) << a.name << ": the fetch ignored its limit";

    EXPECT_EQ(bool(ended), a.fetch->status == "ready") << a.name;
    ASSERT_FALSE(a.rec.events.empty()) << a.name;
    const PatchProgress& last = a.rec.events.back();
    EXPECT_EQ(last.Status, a.fetch->status) << a.name;
    EXPECT_TRUE(last.Message.starts_with(a.fetch->message)) << a.name << ": " << last.Message;
    EXPECT_NE(last.Message.find(a.fetch->mentions), std::string::npos)
        << a.name << ": " << last.Message;
    EXPECT_EQ(readAll(a.game / "a.dll"), oldData) << a.name;
    for (const std::string& file : listFiles(a.game.str())) {
      EXPECT_FALSE(file.ends_with(".tmp")) << a.name << ": " << file;
    }
  }
}

}  // namespace
}  // namespace zv::patcher
