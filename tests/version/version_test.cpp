/*
 * Checks version handling mostly through tables: how text becomes a semver, when one version
 * counts as newer than another, what a comparison logs, and which text the launcher reports as its
 * own version. Unreadable parts become zeros instead of errors, so the ordering cases also cover
 * texts that hold no version.
 */
#include "version/version.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct ParseCase {
  const char* text;
  semver want;
};

TEST(Version, ParseReadsWhatItCanAndZeroesTheRest) {
  // Each part is read by itself: only a lower-case v is skipped, so V1 gives 0 while 2 and 3
  // survive, and a number too large gives 0 as well. Only the exact suffix -dev sets the flag.
  const ParseCase cases[] = {
      {"1.2.3", {1, 2, 3, false}},
      {"v1.2.3", {1, 2, 3, false}},
      {"V1.2.3", {0, 2, 3, false}},
      {"  1.2.3  ", {1, 2, 3, false}},
      {"1.2", {1, 2, 0, false}},
      {"1.2.3.4", {1, 2, 3, false}},
      {"1.2.3-dev", {1, 2, 3, true}},
      {"1.2.3-DEV", {1, 2, 3, false}},
      {"1.2.3-beta", {1, 2, 3, false}},
      {"-dev", {0, 0, 0, true}},
      {"", {0, 0, 0, false}},
      {"1.x.3", {1, 0, 3, false}},
      {"1.2.3rc1", {1, 2, 3, false}},
      {"+4.-5. 6", {4, -5, 6, false}},
      {"99999999999999999999.1.1", {0, 1, 1, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseSemver(c.text), c.want) << '"' << c.text << '"';
  }
}

struct OrderCase {
  const char* latest;
  const char* current;
  bool newer;
};

TEST(Version, OrderTable) {
  // Read as 0.0.0, "not provided" and "" would make 1.0.1 newer, yet both cases expect false.
  const OrderCase cases[] = {
      {"1.10.0", "1.9.9", true},
      {"1.9.9", "1.10.0", false},
      {"2.0.0", "1.99.99", true},
      {"1.2.3", "1.2.3-dev", true},
      {"1.2.3-dev", "1.2.3", false},
      {"1.2.3", "1.2.3", false},
      {"1.2.3-beta", "1.2.3", false},
      {" 1.0.1 ", "1.0.0", true},
      {"1.0.1", "not provided", false},
      {"1.0.1", "", false},
      {"", "1.0.0", false},
      {"v0.1.12", "0.1.11", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewerVersion(c.latest, c.current), c.newer) << c.latest << " vs " << c.current;
  }
}

#ifndef _WIN32  // the Windows log sink writes to the handle it found, which capturing stderr does
                // not move
TEST(Version, ComparisonIsLoggedWithBothParsedForms) {
  ::testing::internal::CaptureStderr();
  isNewerVersion("0.1.12", "0.1.11");
  isNewerVersion("0.1.12", "not provided");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[LauncherUpdater] [DEBUG] Semver compare: latest '0.1.12' "
                     "({major:0 minor:1 patch:12 isDev:false}) vs current '0.1.11' "
                     "({major:0 minor:1 patch:11 isDev:false}) -> isNewer=true"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("not provided"), std::string::npos);
}
#endif

TEST(Version, ResolveTable) {
  EXPECT_EQ(launcherVersionFrom(" 0.2.0 ", "0.1.11"), "0.2.0");
  // A blank first argument falls back to the second, marked -dev just once; with both blank the
  // answer is "not provided".
  EXPECT_EQ(launcherVersionFrom("  ", "0.1.11"), "0.1.11-dev");
  EXPECT_EQ(launcherVersionFrom("", "0.1.11-dev"), "0.1.11-dev");
  EXPECT_EQ(launcherVersionFrom("", " "), "not provided");
  EXPECT_EQ(ResolveLauncherVersion(), "0.1.11");  // the default build setting
}

}  // namespace
}  // namespace zv
