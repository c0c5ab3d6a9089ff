// The command-line companion, run as a program against a real server.

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "patcher/md5.h"
#include "support/fault_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::FaultServer;
using test::readAll;
using test::TempDir;
using test::writeAll;

using Outcome = test::ProgramRun;

// ZV_CLI_PATH must be defined by the build as the path of the companion program.
Outcome runCli(const std::vector<std::string>& args) { return test::runProgram(ZV_CLI_PATH, args); }

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// A delta from `old` to `made` written to `patch`: by Debian's bsdiff, an outside peer, where
// there is one; Windows has none, the companion's own stands in.
bool writeDelta(const std::string& old, const std::string& made, const std::string& patch) {
#ifdef _WIN32
  return runCli({"bsdiff", old, made, patch}).status == 0;
#else
  return test::runProgram("/usr/bin/bsdiff", {old, made, patch}).status == 0;
#endif
}

// Decodes one PatchProgress from each line. A line that doesn't decode fails the test but is left
// out of the result, so the rest can still be examined.
std::vector<PatchProgress> jsonLines(const std::string& out) {
  std::vector<PatchProgress> events;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto p = json::decode<PatchProgress>(line);
    EXPECT_TRUE(p) << line;
    if (p) events.push_back(*p);
  }
  return events;
}

// A manifest for one file, whose checksum is computed from `content`. The size is passed
// separately and written as given; nothing compares it with the content.
std::string manifestOf(const std::string& path, const std::string& content, int64_t size) {
  GameManifest m;
  m.Version = "1";
  m.Files = std::vector<ManifestFile>{{path, patcher::CalculateBytesMD5(content), size, "", "", 0}};
  return json::encode(m);
}

// The cases share one game folder and build on each other. The first has to download g.pak, and
// the second, with the same manifest, finds it in place and reports that nothing is to be done.
// Reordering them breaks the expected messages.
TEST(CliPatch, JsonLinesAndExitStatus) {
  FaultServer server;
  TempDir game;
  const std::string body(100000, 'g');
  server.serve("/files/client/data/g.pak", body);
  struct Case {
    std::string name;
    std::string manifest;
    int status;
    std::string last;
  };
  const Case cases[] = {
      {"repaired", manifestOf("data/g.pak", body, 100000), 0,
       "Game patched successfully! Ready to play."},
      {"up to date", manifestOf("data/g.pak", body, 100000), 0, "Your game is up to date!"},
      {"broken manifest", "{", 1, "Failed to parse game manifest."},
      {"missing file", manifestOf("data/none.pak", body, 1), 1,
       "Failed to update none.pak: full file download unavailable and BSDIFF patch failed "
       "(base file none.pak does not exist on client)"},
  };
  // Puts up the case's manifest before its run. none.pak is neither served nor in the game folder,
  // so the full download and the delta both fail, and the message names both.
  for (const Case& c : cases) {
    server.serve("/files/client/client_manifest.json", c.manifest);
    const Outcome o =
        runCli({"patch", "--json", "--game-dir", game.str(), "--domain", server.base()});
    EXPECT_EQ(o.status, c.status) << c.name;
    const auto events = jsonLines(o.out);
    // ASSERT, because front() and back() must not be called on an empty vector.
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.front().Message, "Fetching game manifest...") << c.name;
    EXPECT_EQ(events.back().Message, c.last) << c.name;
  }
  // The two failing runs must leave the file from the first one untouched.
  EXPECT_EQ(readAll(game / "data/g.pak"), body);
}

// Each damaged file has one way to be repaired: the server holds just a delta for client.exe and
// just the full file for main.pak. A second run over the result must then find nothing to do.
TEST(CliPatch, RepairsADamagedFolderByDeltaAndDownloadThenIsUpToDate) {
  FaultServer server;
  TempDir game;
  TempDir work;
  // The two versions differ in length as well as content, 40007 bytes against 39008, so the delta
  // has to change the file's size too.
  const std::string oldExe = std::string(20000, 'x') + "build 6" + std::string(20000, 'y');
  const std::string newExe = std::string(20000, 'x') + "build 7!" + std::string(19000, 'y');
  const std::string pak(70000, 'p');
  writeAll(work / "old", oldExe);
  writeAll(work / "new", newExe);
  ASSERT_TRUE(writeDelta(work / "old", work / "new", work / "patch"));
  std::filesystem::create_directories(game.path() / "bin");
  std::filesystem::create_directories(game.path() / "data");
  writeAll(game / "bin/client.exe", oldExe);    // outdated: repaired by delta
  writeAll(game / "data/main.pak", "damaged");  // damaged, no delta: downloaded
  GameManifest m;
  // The version also ends up in the backup's name, client.exe.v7.bak, checked below.
  m.Version = "7";
  m.Files = std::vector<ManifestFile>{
      {"bin/client.exe", patcher::CalculateBytesMD5(newExe), int64_t(newExe.size()), "", "", 0},
      {"data/main.pak", patcher::CalculateBytesMD5(pak), int64_t(pak.size()), "", "", 0}};
  server.serve("/files/client/client_manifest.json", json::encode(m));
  server.serve("/files/client/bin/client.exe.bsdiff", readAll(work / "patch"));
  server.serve("/files/client/data/main.pak", pak);
  const std::vector<std::string> args = {"patch",    "--json",   "--game-dir",
                                         game.str(), "--domain", server.base()};

  const Outcome first = runCli(args);
  EXPECT_EQ(first.status, 0);
  const auto events = jsonLines(first.out);
  ASSERT_FALSE(events.empty());
  // Flags rather than positions in the list, so the test doesn't depend on the order in which the
  // two files are reported.
  bool byDelta = false;
  bool byDownload = false;
  for (const auto& e : events) {
    byDelta |= e.Message.starts_with("Patched client.exe via BSDIFF delta");
    byDownload |= e.Message == "Downloading main.pak";
  }
  EXPECT_TRUE(byDelta);
  EXPECT_TRUE(byDownload);
  EXPECT_EQ(events.back().Message, "Game patched successfully! Ready to play.");
  EXPECT_EQ(readAll(game / "bin/client.exe"), newExe);
  EXPECT_EQ(readAll(game / "data/main.pak"), pak);
  // The outdated file must survive under its backup name with its old content.
  EXPECT_EQ(readAll(game / "bin/client.exe.v7.bak"), oldExe);

  const Outcome second = runCli(args);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(jsonLines(second.out).back().Message, "Your game is up to date!");
}

TEST(CliPatch, PlainLinesWhenNotATerminal) {
  const Outcome o = runCli({"patch", "--game-dir", "/nonexistent", "--domain", ""});
  EXPECT_EQ(o.status, 2);  // no manifest is not "up to date"
  // Compares the whole output, so the padding, the number format and the absence of anything else
  // are all fixed.
  EXPECT_EQ(o.out,
            "checking   0.0% Fetching game manifest...\n"
            "   ready 100.0% Game is ready to play (No remote manifest found).\n");
  EXPECT_NE(runCli({"patch", "--game-dir", "/x"}).status, 0);  // --domain is required
}

// A good patch must give the new file. Refused input must give status 1, one exact line on the
// error output, and no output file.
TEST(CliBspatch, AppliesAPatchAndRefusesABadOne) {
  TempDir dir;
  writeAll(dir / "old", std::string(5000, 'a') + "middle" + std::string(5000, 'b'));
  writeAll(dir / "new", std::string(5000, 'a') + "centre!" + std::string(4000, 'b'));
  ASSERT_TRUE(writeDelta(dir / "old", dir / "new", dir / "p"));
  EXPECT_EQ(runCli({"bspatch", dir / "old", dir / "out", dir / "p"}).status, 0);
  EXPECT_EQ(readAll(dir / "out"), readAll(dir / "new"));

  // Has the right magic but is 25 bytes long, short of the 32-byte header, so the length is what
  // gets reported.
  writeAll(dir / "bad", "BSDIFF40 but nothing else");
  const Outcome bad = runCli({"bspatch", dir / "old", dir / "out2", dir / "bad"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "zv-launcher-cli bspatch: " + (dir / "bad") + ": invalid patch: header too short\n");
  // A file left behind after a failure could be taken for a good result.
  EXPECT_FALSE(std::filesystem::exists(dir / "out2"));

  // Only regular files are read: a device could be read for ever.
  std::filesystem::create_directory(dir / "folder");
  const std::string device = kNullDevice;
  // Tries a device in either input position and a folder as the old file. The message has to say
  // which argument was refused, OLD or PATCH.
  const struct {
    std::string old, patch, error;
  } refused[] = {
      {dir / "old", device, "PATCH " + device + " is not a regular file"},
      {device, dir / "p", "OLD " + device + " is not a regular file"},
      {dir / "folder", dir / "p", "OLD " + (dir / "folder") + " is not a regular file"},
  };
  for (const auto& c : refused) {
    // All three cases name the same output file. None may create it, so its absence is checked
    // after each run.
    const Outcome o = runCli({"bspatch", c.old, dir / "out3", c.patch});
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.err, "zv-launcher-cli bspatch: " + c.error + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out3")) << c.error;
  }
}

}  // namespace
}  // namespace zv
