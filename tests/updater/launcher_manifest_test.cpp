// The launcher's announcement and update check against real servers on 127.0.0.1.
#include "updater/launcher_manifest.h"

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "support/fault_server.h"
#include "version/version.h"

namespace zv::updater {
namespace {

using test::Fault;
using test::FaultServer;

// The launcher asks for this path first and turns to kConfig when the answer gives no usable
// version. BothSourcesFailing expects the two addresses in that order in its error text.
constexpr const char* kManifest = "/files/launcher/launcher_manifest.json";
constexpr const char* kConfig = "/files/server/config.json";

// Fills in only the launcher section and leaves the rest of RemoteConfig at its defaults, so a
// test that serves this text says nothing about the other sections.
std::string configWithLauncher(const LauncherUpdateInfo& launcher) {
  RemoteConfig config;
  config.Launcher = launcher;
  return json::encode(config);
}

// A case with an empty `config` leaves the configuration path unserved, so its version can only
// have come from the manifest itself. The fallback cases serve both paths, and their manifest is a
// 404, undecodable or without a version.
TEST(FetchLauncherManifest, PicksTheAnnouncement) {
  LauncherUpdateInfo section;
  section.LatestVersion = "0.3.0";
  section.DownloadURL = "/files/launcher/from-config.exe";
  section.ChecksumSHA256 = "abc";
  section.MandatoryUpdate = true;
  section.SignatureEd25519 = "c2ln";

  // The same announcement in the manifest's own type: LatestVersion becomes Version and
  // MandatoryUpdate becomes Mandatory, the rest keeps its name. The fallback cases compare the
  // whole struct, so a field lost in that conversion fails the test even when the version is
  // right.
  LauncherManifest fromSection;
  fromSection.Version = "0.3.0";
  fromSection.DownloadURL = "/files/launcher/from-config.exe";
  fromSection.ChecksumSHA256 = "abc";
  fromSection.Mandatory = true;
  fromSection.SignatureEd25519 = "c2ln";

  const struct {
    const char* name;
    Fault manifest;  // status 0: not served
    std::string config;
    std::string version;          // expected GetVersion
    bool fromConfig;              // expected to equal fromSection
    // Matched together with a line break, so the text must close its log line; "" skips the check.
    // In the first case this also proves that the version is logged without the blanks around "
    // 0.2.0 ".
    std::string logLineEndsWith;  // a debug line that must appear
  } cases[] = {
      {"version wins over latest_version",
       {Fault::Kind::Status, 200, R"({"version":" 0.2.0 ","latest_version":"0.9.0"})"},
       "",
       "0.2.0",
       false,
       "Successfully parsed primary manifest: Version='0.2.0', DownloadURL=''"},
      {"blank version gives latest_version",
       {Fault::Kind::Status, 200, R"({"version":"   ","latest_version":" 0.2.1 "})"},
       "",
       "0.2.1",
       false,
       ""},
      {"a 200 without a version falls back",
       {Fault::Kind::Status, 200, R"({"changelog":"x"})"},
       configWithLauncher(section),
       "0.3.0",
       true,
       "Primary manifest names no version"},
      {"undecodable primary falls back",
       {Fault::Kind::Status, 200, R"({"version":1})"},
       configWithLauncher(section),
       "0.3.0",
       true,
       ""},
      {"a 404 primary falls back to the configuration",
       {Fault::Kind::Status, 404, "gone"},
       configWithLauncher(section),
       "0.3.0",
       true,
       "Primary manifest endpoint returned HTTP 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server;
    server.fault(kManifest, c.manifest);
    if (!c.config.empty()) server.serve(kConfig, c.config);

    ::testing::internal::CaptureStderr();
    auto got = FetchLauncherManifest(server.base());
    // Taken before the ASSERT below, which leaves the test on failure and would otherwise leave
    // stderr captured for the tests that follow.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->GetVersion(), c.version);
    if (c.fromConfig) {
      EXPECT_EQ(*got, fromSection);
    }
    if (!c.logLineEndsWith.empty()) {
      EXPECT_NE(log.find(c.logLineEndsWith + "\n"), std::string::npos) << log;
    }
    EXPECT_EQ(server.lastHeader(kManifest, "User-Agent"),
              "ZVEmulatorLauncher/" + ResolveLauncherVersion());
    // The configuration is fetched as the realms' fetch does it: no User-Agent of ours.
    EXPECT_EQ(server.lastHeader(kConfig, "User-Agent").find("ZVEmulatorLauncher"),
              std::string::npos);
  }
}

// With no usable announcement the result is an error that names both addresses. The base passed in
// ends in "/", yet the message must show a single "/" before each path.
TEST(FetchLauncherManifest, BothSourcesFailing) {
  LauncherUpdateInfo noVersion;
  noVersion.DownloadURL = "/x.exe";
  for (const std::string& config : {std::string(), configWithLauncher(noVersion)}) {
    FaultServer server;
    if (!config.empty()) server.serve(kConfig, config);
    auto got = FetchLauncherManifest(server.base() + "/");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "failed to fetch valid launcher manifest from " + server.base() +
                                       kManifest + " or " + server.base() + kConfig);
    // The configuration's own joining keeps the trailing "/".
    EXPECT_EQ(server.hits(std::string("/") + kConfig), 1);
  }
}

// Versions compare by number, not as text: 0.1.2 is older than 0.1.11, although a text comparison
// would put it after. A "-dev" suffix ranks below the same version without it, so 0.1.11-dev is
// offered 0.1.11. Without an update the result still names the latest version but carries no
// download address.
TEST(CheckLauncherUpdate, Outcomes) {
  const struct {
    const char* name;
    std::string manifest;  // empty: nothing served
    std::string ownVersion;
    UpdateCheckResult expected;  // DownloadURL relative to the server's base
  } cases[] = {
      {"newer",
       R"({"version":"0.2.0","download_url":"/files/launcher/l.exe","mandatory_update":true})",
       "0.1.11",
       {true, "0.1.11", "0.2.0", "/files/launcher/l.exe", true,
        "New launcher version 0.2.0 is available!"}},
      {"a development build is older than its release",
       R"({"version":"0.1.11","download_url":"files/l.exe"})",
       "0.1.11-dev",
       {true, "0.1.11-dev", "0.1.11", "/files/l.exe", false,
        "New launcher version 0.1.11 is available!"}},
      {"equal",
       R"({"version":"0.1.11","download_url":"/files/launcher/l.exe"})",
       "0.1.11",
       {false, "0.1.11", "0.1.11", "", false, "Launcher is up to date"}},
      {"older",
       R"({"version":"0.1.2","download_url":"/l.exe"})",
       "0.1.11",
       {false, "0.1.11", "0.1.2", "", false, "Launcher is up to date"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server;
    server.serve(kManifest, c.manifest);
    UpdateCheckResult expected = c.expected;
    // The server's address is known only at run time, so the table holds just the path. An empty
    // URL has to stay empty, because it means that no download is offered.
    if (!expected.DownloadURL.empty()) expected.DownloadURL = server.base() + expected.DownloadURL;
    // A trailing "/" of the domain still gives one "/" before the path.
    EXPECT_EQ(checkLauncherUpdateAs(server.base() + "/", c.ownVersion), expected);
  }
}

// The announced 9.0.0 is far above 0.1.11 on purpose: a result without an update has an empty
// DownloadURL, and there would be no scheme to look at. Nothing is downloaded here.
TEST(CheckLauncherUpdate, AbsoluteHttpDownloadIsReportedAsHttps) {
  FaultServer server;
  server.serve(kManifest, R"({"version":"9.0.0","download_url":"http://cdn.example/l.exe"})");
  EXPECT_EQ(checkLauncherUpdateAs(server.base(), "0.1.11").DownloadURL,
            "https://cdn.example/l.exe");
}

// Goes through the public entry point, which takes no version and so must report the one
// ResolveLauncherVersion gives. A failed fetch comes back as an ordinary result without an update,
// with the reason in Message and LatestVersion left empty.
TEST(CheckLauncherUpdate, NothingAnnounced) {
  FaultServer server;
  const UpdateCheckResult got = CheckLauncherUpdate(server.base());
  EXPECT_FALSE(got.HasUpdate);
  EXPECT_EQ(got.CurrentVersion, ResolveLauncherVersion());
  EXPECT_EQ(got.LatestVersion, "");
  EXPECT_EQ(got.Message, "Update check failed: failed to fetch valid launcher manifest from " +
                             server.base() + kManifest + " or " + server.base() + kConfig);
}

}  // namespace
}  // namespace zv::updater
