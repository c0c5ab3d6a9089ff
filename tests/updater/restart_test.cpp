// Whole update cycles with real processes: a stand-in launcher (update_standin.cpp) updates
// itself from a server on 127.0.0.1, restarts into the new copy, and does so again.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "digest/digest.h"
#include "platform/self_process.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"

namespace zv::updater {
namespace {

using namespace std::chrono_literals;
using test::FaultServer;
using test::readAll;
using test::TempDir;
using test::writeAll;

namespace fs = std::filesystem;

// The stand-in as release `version`: its own bytes with the version after them.
std::string release(int version) {
  return readAll(ZV_UPDATE_STANDIN) + "\nstandin-version:" + std::to_string(version) + "\n";
}

std::string sha256Of(std::string_view bytes) {
  return digest::hexDigest(digest::Digest::Kind::SHA256, bytes);
}

// Waits for `path` to appear, for up to `limit`.
bool appears(const std::string& path, std::chrono::milliseconds limit) {
  for (auto waited = 0ms; waited < limit; waited += 10ms) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return fs::exists(path);
}

TEST(SelfUpdateRestart, TwentyCyclesInARow) {
  constexpr int kLast = 21;  // twenty updates: 1 -> 2 -> ... -> 21
  FaultServer server;
  for (int v = 1; v < kLast; ++v) {
    const std::string next = release(v + 1);
    const std::string domain = "/from/" + std::to_string(v);
    server.serve(domain + "/files/launcher/launcher_manifest.json",
                 R"({"version":"1.0.)" + std::to_string(v + 1) + R"(","download_url":"/l.exe",)" +
                     R"("checksum_sha256":")" + sha256Of(next) + R"("})");
    server.serve(domain + "/l.exe", next);
  }

  TempDir install, records, elsewhere;
  const std::string exe = install / "launcher";
  writeAll(exe, release(1));
  fs::permissions(exe, fs::perms(0755));
  const std::vector<std::string> args{server.base(), records.str(),
                                      "zv-emu-launcher://join?host=a.example&port=1",
                                      "an argument with blanks", ""};
  ASSERT_TRUE(platform::startDetachedProcess(exe, args, elsewhere.str()));

  ASSERT_TRUE(appears(records / "result", 60s)) << "the chain of updates stopped";
  const std::string result = readAll(records / "result");
  EXPECT_TRUE(result.starts_with(std::to_string(kLast) + "\nNo launcher update URL configured: "))
      << result;
  EXPECT_EQ(readAll(exe), release(kLast));
  EXPECT_FALSE(fs::exists(exe + ".new"));

  for (int v = 1; v <= kLast; ++v) {
    SCOPED_TRACE(v);
    const std::string start = readAll(records / ("start-" + std::to_string(v)));
    std::string expected;
    for (const auto& a : args) expected += "arg=" + a + "\n";
    // The first start is the test's; every restart runs in the executable's folder.
    expected += "cwd=" + (v == 1 ? elsewhere.str() : install.str()) + "\n";
    expected += "old=0\nnew=0\n";
    EXPECT_EQ(start, expected);
  }
}

}  // namespace
}  // namespace zv::updater
