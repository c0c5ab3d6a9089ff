// Publishing a build into a site, and the launcher's own patch run against that site.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "patcher/md5.h"
#include "publish/path_rules.h"
#include "publish/publish.h"
#include "support/fault_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using publish::FileOutcome;
using test::FaultServer;
using test::readAll;
using test::TempDir;
using test::writeAll;

using Outcome = test::ProgramRun;

Outcome runCli(const std::vector<std::string>& args) { return test::runProgram(ZV_CLI_PATH, args); }

// A folder for each site's publish state, removed with the others when the tests end; the
// default, beside the site, would outlive the site's own temporary folder.
std::string stateFor(const fs::path& site) {
  static const TempDir states;
  return (states.path() / site.filename()).string();
}

// A symbolic link to a file or a folder; false when the system makes none.
bool makeLink(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  if (fs::is_directory(target)) {
    fs::create_directory_symlink(target, link, ec);
  } else {
    fs::create_symlink(target, link, ec);
  }
  return !ec;
}

void put(const fs::path& root, const std::string& rel, const std::string& content) {
  fs::create_directories((root / rel).parent_path());
  writeAll((root / rel).string(), content);
}

// Looks like a program: mostly repeating layout, so a rebuild diffs small.
std::string program(size_t size, char version) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7) % 251);
  for (size_t i = 1000; i < size; i += 4000) s[i] = version;
  return s;
}

std::string noise(size_t size, uint64_t seed) {
  std::string s(size, '\0');
  for (char& c : s) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    c = static_cast<char>(seed >> 33);
  }
  return s;
}

GameManifest manifestIn(const fs::path& site) {
  auto m =
      json::decode<GameManifest>(readAll((site / "files/client/client_manifest.json").string()));
  EXPECT_TRUE(m);
  return m ? *m : GameManifest{};
}

std::map<std::string, ManifestFile> byPath(const GameManifest& m) {
  std::map<std::string, ManifestFile> out;
  if (m.Files) {
    for (const auto& f : *m.Files) out[f.Path] = f;
  }
  return out;
}

// Everything under SITE/files/client/, served as a static web server would.
void serveSite(FaultServer& server, const fs::path& site) {
  const fs::path client = site / "files/client";
  for (const auto& e : fs::recursive_directory_iterator(client)) {
    if (e.is_regular_file()) {
      server.serve("/files/client/" + e.path().lexically_relative(client).generic_string(),
                   readAll(e.path().string()));
    }
  }
}

std::vector<PatchProgress> jsonLines(const std::string& out) {
  std::vector<PatchProgress> events;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (auto p = json::decode<PatchProgress>(line)) events.push_back(*p);
  }
  return events;
}

// Two builds: a program rebuilt (small delta), a data file replaced by other bytes (a delta
// would not be smaller), an unchanged file, a new file, a removed one.
struct Builds {
  TempDir v1;
  TempDir v2;
  Builds() {
    put(v1.path(), "bin/client.exe", program(300000, 'a'));
    put(v2.path(), "bin/client.exe", program(300000, 'b'));
    put(v1.path(), "Data Files/world map.dat", noise(50000, 1));
    put(v2.path(), "Data Files/world map.dat", noise(50000, 2));
    put(v1.path(), "readme.txt", "same in both\n");
    put(v2.path(), "readme.txt", "same in both\n");
    put(v2.path(), "data/new.pak", noise(70000, 3));
    put(v1.path(), "data/old.pak", "only in the first build");
  }
};

TEST(Publish, SiteRepairsAnOldInstallByDeltasAndDownloads) {
  Builds builds;
  TempDir site;
  const Outcome pub =
      runCli({"publish", "--build", builds.v2.str(), "--previous", builds.v1.str(), "--version",
              "2.0", "--out", site.str(), "--state", stateFor(site.path())});
  ASSERT_EQ(pub.status, 0) << pub.err;
  EXPECT_NE(pub.out.find("[4/4] "), std::string::npos) << pub.out;  // plain lines, not a bar
  EXPECT_NE(pub.out.find("Published 4 files"), std::string::npos) << pub.out;

  const GameManifest manifest = manifestIn(site.path());
  EXPECT_EQ(manifest.Version, "2.0");
  std::vector<std::string> paths;
  for (const auto& f : *manifest.Files) paths.push_back(f.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Data Files/world map.dat", "bin/client.exe",
                                             "data/new.pak", "readme.txt"}));
  auto files = byPath(manifest);
  const std::string exe = readAll(builds.v2 / "bin/client.exe");
  EXPECT_EQ(files["bin/client.exe"].MD5, patcher::CalculateBytesMD5(exe));
  EXPECT_EQ(files["bin/client.exe"].Size, 300000);
  const std::string delta = readAll(site / "files/client/bin/client.exe.bsdiff");
  EXPECT_EQ(files["bin/client.exe"].PatchMD5, patcher::CalculateBytesMD5(delta));
  EXPECT_EQ(files["bin/client.exe"].PatchSize, static_cast<int64_t>(delta.size()));
  EXPECT_LT(delta.size(), 5000u);
  for (const char* noDelta : {"Data Files/world map.dat", "data/new.pak", "readme.txt"}) {
    EXPECT_EQ(files[noDelta].PatchSize, 0) << noDelta;
    EXPECT_FALSE(fs::exists(site.path() / "files/client" / (std::string(noDelta) + ".bsdiff")));
  }
  EXPECT_EQ(readAll(site / "files/client/data/new.pak"), readAll(builds.v2 / "data/new.pak"));

  // An install of the first build, repaired by the launcher's own patch run.
  TempDir game;
  for (const auto& e : fs::directory_iterator(builds.v1.path())) {
    fs::copy(e.path(), game.path() / e.path().filename(), fs::copy_options::recursive);
  }
  FaultServer server;
  serveSite(server, site.path());
  const std::vector<std::string> patchArgs = {"patch",    "--json",   "--game-dir",
                                              game.str(), "--domain", server.base()};
  const Outcome first = runCli(patchArgs);
  EXPECT_EQ(first.status, 0) << first.out;
  bool byDelta = false;
  for (const auto& e : jsonLines(first.out)) {
    byDelta |= e.Message.starts_with("Patched client.exe via BSDIFF delta");
  }
  EXPECT_TRUE(byDelta) << first.out;
  for (const char* p :
       {"bin/client.exe", "Data Files/world map.dat", "data/new.pak", "readme.txt"}) {
    EXPECT_EQ(readAll(game / p), readAll(builds.v2 / p)) << p;
  }
  const Outcome second = runCli(patchArgs);
  EXPECT_EQ(second.status, 0);
  ASSERT_FALSE(jsonLines(second.out).empty());
  EXPECT_EQ(jsonLines(second.out).back().Message, "Your game is up to date!");
}

struct PublishRun {
  std::map<std::string, FileOutcome> outcomes;
  Result<publish::PublishSummary> summary;
};

PublishRun publishInto(const fs::path& site, const fs::path& build, const fs::path& previous,
                       const std::string& version = "2") {
  PublishRun run;
  publish::PublishOptions options{build.string(), previous.string(), version, site.string(), 3};
  options.stateDir = stateFor(site);
  run.summary = publish::PublishBuild(
      options, [&](const publish::PublishProgress& p) { run.outcomes[p.path] = p.outcome; });
  return run;
}

TEST(Publish, RerunSkipsUnchangedFilesAndKeepsItsDeltas) {
  Builds builds;
  TempDir site;
  const fs::path client = site.path() / "files/client";
  ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), builds.v1.path()).summary);
  const auto deltaTime = fs::last_write_time(client / "bin/client.exe.bsdiff");
  const std::string manifestBefore = readAll((client / "client_manifest.json").string());

  const PublishRun same = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_TRUE(same.summary) << same.summary.error().message;
  EXPECT_EQ(same.summary->unchanged, 4);
  EXPECT_EQ(same.outcomes.at("bin/client.exe"), FileOutcome::UnchangedWithDelta);
  EXPECT_EQ(same.outcomes.at("data/new.pak"), FileOutcome::Unchanged);
  EXPECT_EQ(fs::last_write_time(client / "bin/client.exe.bsdiff"), deltaTime);
  EXPECT_EQ(readAll((client / "client_manifest.json").string()), manifestBefore);

  // One file changes, one goes away: only the change is copied, the leftover is removed.
  put(builds.v2.path(), "readme.txt", "changed\n");
  fs::remove(builds.v2.path() / "data/new.pak");
  const PublishRun changed = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_TRUE(changed.summary);
  EXPECT_EQ(changed.outcomes.at("readme.txt"), FileOutcome::Copied);
  EXPECT_EQ(changed.summary->copied, 1);
  EXPECT_EQ(readAll((client / "readme.txt").string()), "changed\n");
  EXPECT_FALSE(fs::exists(client / "data/new.pak"));
  EXPECT_EQ(byPath(manifestIn(site.path())).count("data/new.pak"), 0u);

  // Another previous build: the delta is made again from it.
  put(builds.v1.path(), "bin/client.exe", program(300000, 'c'));
  const PublishRun rebased = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_TRUE(rebased.summary);
  const std::string delta = readAll((client / "bin/client.exe.bsdiff").string());
  EXPECT_EQ(byPath(manifestIn(site.path()))["bin/client.exe"].PatchMD5,
            patcher::CalculateBytesMD5(delta));

  // Without a previous build no delta is offered, and the old one goes.
  ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), "").summary);
  EXPECT_EQ(byPath(manifestIn(site.path()))["bin/client.exe"].PatchSize, 0);
  EXPECT_FALSE(fs::exists(client / "bin/client.exe.bsdiff"));
}

TEST(Publish, PathsThatCannotBeNamedSafelyAreRefused) {
  struct Case {
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"data/a.pak", false},
      {"Data Files/x y.dat", false},
      {"../up.dll", true},
      {"a/../b", true},
      {"/abs/file", true},
      {"a\\..\\b", true},
      {"C:/windows/x", true},
      {"tab\there", true},
      {"bell\x07", true},
      {"a//b", true},
      {"./a", true},
      {"50%.txt", true},
      {"what?.txt", true},
      {"x#y", true},
      {"", true},
      {"ünïcode/файл.txt", false},
      {"caf\xe9.txt", true},       // Latin-1, not UTF-8
      {"over\xc0\xaflong", true},  // an overlong '/'
      {"next\xc2\x85line", true},  // a C1 control character
      {"name.", true},
      {"folder /x", true},
      {"a..b/.hidden", false},
      {"con", true},
      {"Data/NUL.txt", true},
      {"lpt9.log", true},
      {"aux .dat", true},
      {"console.txt", false},
      {"com10", false},
      {"a|b", true},
      {"star*", true},
      {"<x>", true},
      {"say \"hi\"", true},
      // Devices Windows opens whatever the extension, streams, and names it would shorten.
      {"CONIN$", true},
      {"conout$.log", true},
      {"COM0", true},
      {"LPT0.dat", true},
      {"COM\u00b9", true},
      {"lpt\u00b3.txt", true},
      {"a.dll:evil", true},
      {"b.dll ", true},
      {"COM\u2074", false},  // superscript four
      {"CLOCK$", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!publish::pathProblem(c.path).empty(), c.refused) << publish::printable(c.path);
  }
  const auto collisions =
      publish::caseCollisions({"Data/A.pak", "data/a.pak", "ok.txt", "Bin", "bin/x.dll",
                               "Äpfel.txt", "äpfel.txt", "ФАЙЛ/x", "файл/x", "straße", "STRASSE"});
  std::vector<std::string> named;
  for (const auto& r : collisions) named.push_back(r.path);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"Bin", "Data/A.pak", "data/a.pak", "Äpfel.txt",
                                             "äpfel.txt", "ФАЙЛ/x", "файл/x"}));
}

TEST(Publish, ABuildWithRefusedPathsWritesNothingAndListsThem) {
  TempDir build;
  TempDir site;
  put(build.path(), "tool.exe", "4");
  put(build.path(), "tool.exe.bsdiff", "5");
  put(build.path(), "client_manifest.json", "6");
  put(build.path(), "fine.txt", "7");
  size_t refused = 2;
  std::vector<std::string> listed = {"tool.exe.bsdiff: the name of the delta for tool.exe",
                                     "client_manifest.json: the manifest's own name"};
  // Made as another system would: Windows itself refuses to ask about them, so each is listed by
  // its rule, not by the error of a question about another file or a device.
  const std::pair<std::string, std::string> windowsCannotHold[] = {
      {"CON", "a device name"},
      {"bin/nul.txt", "a device name"},
      {"CONIN$", "a device name"},
      {"COM\u00b9", "a device name"},
      {"a.dll.", "a name ending in a dot or a blank"},
      {"b.dll ", "a name ending in a dot or a blank"},
  };
  put(build.path(), "a.dll", "9");
  for (const auto& [name, rule] : windowsCannotHold) {
    test::writeLiteralName(build / name, name);
    listed.push_back(name + ": " + rule);
    ++refused;
  }
  // A folder of such a name is refused as it is, never entered.
  test::writeLiteralName(build / "AUX/inner.txt", "10");
  listed.push_back("AUX: a device name");
  ++refused;
#ifndef _WIN32  // names Windows cannot hold: one file under both, a line end, bytes not UTF-16
  put(build.path(), "Data/Map.pak", "1");
  put(build.path(), "data/map.pak", "2");
  put(build.path(), "line\nbreak.txt", "3");
  put(build.path(), "caf\xe9.txt", "8");
  listed.insert(listed.end(),
                {"Data/Map.pak: differs only in letter case from data/map.pak",
                 "line\\x0abreak.txt: control character", "caf\\xe9.txt: not valid UTF-8"});
  refused += 4;
#endif
  const PublishRun run = publishInto(site.path(), build.path(), "");
  ASSERT_FALSE(run.summary);
  const std::string& message = run.summary.error().message;
  EXPECT_TRUE(
      message.starts_with(fmt::format("{} files of the build cannot be published:", refused)))
      << message;
  for (const auto& line : listed) {
    EXPECT_NE(message.find(line), std::string::npos) << line << "\n" << message;
  }
  EXPECT_TRUE(run.outcomes.empty());
  EXPECT_FALSE(fs::exists(site.path() / "files"));
}

// A link in the build would put any file of the machine on the public site; one in the
// previous build would make a delta from whatever it points at.
TEST(Publish, SymbolicLinksAreRefusedNotFollowed) {
  TempDir outside;
  put(outside.path(), "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  put(outside.path(), "keys/other", "secret");
  Builds builds;
  TempDir site;
  fs::create_directories(builds.v2.path() / "binaries");
  if (!makeLink(outside.path() / "id_rsa", builds.v2.path() / "binaries/config.ini")) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  ASSERT_TRUE(makeLink(outside.path() / "keys", builds.v2.path() / "keys"));
  const PublishRun linked = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_FALSE(linked.summary);
  EXPECT_EQ(linked.summary.error().message,
            "2 files of the build cannot be published:\n"
            "  binaries/config.ini: a symbolic link\n"
            "  keys: a symbolic link");
  EXPECT_FALSE(fs::exists(site.path() / "files"));

  fs::remove(builds.v2.path() / "binaries/config.ini");
  fs::remove(builds.v2.path() / "keys");
  put(builds.v2.path(), "binaries/config.ini", "-----BEGIN OPENSSH PRIVATE KEY-----\n[client]\n");
  fs::create_directories(builds.v1.path() / "binaries");
  ASSERT_TRUE(makeLink(outside.path() / "id_rsa", builds.v1.path() / "binaries/config.ini"));
  const PublishRun base = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_FALSE(base.summary);
  EXPECT_EQ(base.summary.error().message,
            "1 file of the previous build cannot be used for deltas:\n"
            "  binaries/config.ini: a symbolic link");
  EXPECT_FALSE(fs::exists(site.path() / "files"));
}

// The run rewrites files/client/ while it reads the builds, so neither may overlap it.
TEST(Publish, FoldersThatOverlapTheSiteAreRefused) {
  Builds builds;
  TempDir site;
  const fs::path client = site.path() / "files/client";
  ASSERT_TRUE(publishInto(site.path(), builds.v1.path(), "", "1").summary);
  struct Case {
    fs::path site, build, previous;
    const char* says;
  };
  // Links are seen through: a site that is a link into the build, a previous build that is a
  // link to the site's files.
  TempDir links;
  fs::create_directories(builds.v2.path() / "site");
  std::vector<Case> cases = {
      {builds.v2.path() / "site", builds.v2.path(), "", "lies inside the build"},
      {site.path(), client, "", "the build"},
      {site.path(), builds.v2.path(), client, "the previous build"},
      {site.path(), builds.v2.path(), client / "bin/..", "the previous build"},
      {site.path(), builds.v2.path(), site.path(), "the previous build"},
  };
  // Wine makes no links; Linux and Windows do.
  if (makeLink(builds.v2.path() / "site", links.path() / "out") &&
      makeLink(client, links.path() / "previous")) {
    cases.insert(
        cases.end(),
        {{links.path() / "out", builds.v2.path(), "", "lies inside the build"},
         {links.path() / "out" / "deeper", builds.v2.path(), "", "lies inside the build"},
         {site.path(), builds.v2.path(), links.path() / "previous", "the previous build"}});
  }
  for (const Case& c : cases) {
    const PublishRun run = publishInto(c.site, c.build, c.previous);
    ASSERT_FALSE(run.summary) << c.site << " " << c.previous;
    EXPECT_NE(run.summary.error().message.find(c.says), std::string::npos)
        << run.summary.error().message;
    EXPECT_TRUE(run.outcomes.empty());
  }
  EXPECT_EQ(manifestIn(site.path()).Version, "1");
  EXPECT_TRUE(fs::is_empty(builds.v2.path() / "site"));
}

TEST(Publish, AFailureHalfWayLeavesTheOldManifest) {
  Builds builds;
  TempDir site;
  const fs::path client = site.path() / "files/client";
  ASSERT_TRUE(publishInto(site.path(), builds.v1.path(), "", "1").summary);
  const std::string manifestBefore = readAll((client / "client_manifest.json").string());
  // Something in the site that the new file cannot replace.
  put(client, "data/new.pak/keep", "not a file");

  const PublishRun run = publishInto(site.path(), builds.v2.path(), builds.v1.path());
  ASSERT_FALSE(run.summary);
  const std::string& message = run.summary.error().message;
  EXPECT_TRUE(
      message.starts_with("publish failed, the site's manifest is unchanged: data/new.pak: "))
      << message;
  EXPECT_EQ(readAll((client / "client_manifest.json").string()), manifestBefore);
  EXPECT_EQ(manifestIn(site.path()).Version, "1");
}

// A manifest that disagrees with the site's files fails every player's check, so a build that
// changes under the run fails it.
TEST(Publish, AFileChangedDuringTheRunFailsIt) {
  Builds builds;
  TempDir site;
  const fs::path client = site.path() / "files/client";
  ASSERT_TRUE(publishInto(site.path(), builds.v1.path(), "", "1").summary);
  const std::string manifestBefore = readAll((client / "client_manifest.json").string());
  for (const char* changed : {"readme.txt", "data/new.pak"}) {
    // One thread, biggest file first: a smaller file changes once the first is done.
    publish::PublishOptions options{builds.v2.str(), "", "2", site.str(), 1};
    options.stateDir = stateFor(site.path());
    auto summary = publish::PublishBuild(options, [&](const publish::PublishProgress& p) {
      if (p.filesDone == 1) put(builds.v2.path(), changed, "written after the listing\n");
    });
    ASSERT_FALSE(summary) << changed;
    const std::string& message = summary.error().message;
    EXPECT_TRUE(message.starts_with(
        fmt::format("publish failed, the site's manifest is unchanged: {}: ", changed)))
        << message;
    EXPECT_NE(message.find("changed since it was listed"), std::string::npos) << message;
    EXPECT_EQ(readAll((client / "client_manifest.json").string()), manifestBefore);
  }
}

using Stamp = fs::file_time_type;

// Files written long before a run, so their times alone tell a later write apart.
const Stamp kLongAgo =
    Stamp::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000))) +
    std::chrono::nanoseconds(123'456'789);

void setModified(const fs::path& file, Stamp when) { fs::last_write_time(file, when); }

void ageTree(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) setModified(e.path(), kLongAgo);
  }
}

Stamp modifiedOf(const fs::path& file) { return fs::last_write_time(file); }

// Other bytes of the same size in the same file, its time put back as it was: only reading
// the file tells the change.
void rewriteKeepingStamp(const fs::path& file) {
  const Stamp before = modifiedOf(file);
  std::string content = readAll(file.string());
  content[0] = static_cast<char>(content[0] ^ 0x20);
  writeAll(file.string(), content);
  setModified(file, before);
}

std::string clientManifest(const fs::path& site) {
  return readAll((site / "files/client/client_manifest.json").string());
}

std::vector<std::string> publishArgs(const Builds& builds, const TempDir& site) {
  return {"publish", "--build", builds.v2.str(), "--previous", builds.v1.str(),      "--version",
          "2",       "--out",   site.str(),      "--state",    stateFor(site.path())};
}

// A re-run takes an MD5 from the last run for a file whose size, time and file number are as
// they were, and reads the rest; --checksum reads everything.
TEST(Publish, RerunsReadOnlyFilesThatLookChanged) {
  struct Case {
    const char* what;
    const char* file;  // below v1/ or v2/
    std::function<void(const fs::path&)> change;
    bool checksum;
    bool read;  // the change shows in the manifest
  };
  const auto rewriteNewTime = [](const fs::path& f) {
    std::string content = readAll(f.string());
    content[0] = static_cast<char>(content[0] ^ 0x20);
    writeAll(f.string(), content);
  };
  const auto grow = [](const fs::path& f) {
    const Stamp before = modifiedOf(f);
    writeAll(f.string(), readAll(f.string()) + "!");
    setModified(f, before);
  };
  const auto replace = [](const fs::path& f) {
    const Stamp before = modifiedOf(f);
    std::string content = readAll(f.string());
    content[0] = static_cast<char>(content[0] ^ 0x20);
    const fs::path other = f.string() + ".new";
    writeAll(other.string(), content);
    setModified(other, before);
    fs::rename(other, f);
  };
  const Case cases[] = {
      {"nothing changed", "v2/readme.txt", nullptr, false, true},
      {"same size and time", "v2/readme.txt", rewriteKeepingStamp, false, false},
      {"same size and time, --checksum", "v2/readme.txt", rewriteKeepingStamp, true, true},
      {"a new time", "v2/readme.txt", rewriteNewTime, false, true},
      {"another size", "v2/readme.txt", grow, false, true},
      {"another file in its place", "v2/readme.txt", replace, false, true},
      {"previous build, same size and time", "v1/bin/client.exe", rewriteKeepingStamp, false,
       false},
      {"previous build, --checksum", "v1/bin/client.exe", rewriteKeepingStamp, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builds builds;
    ageTree(builds.v1.path());
    ageTree(builds.v2.path());
    TempDir site;
    ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), builds.v1.path()).summary);
    const std::string before = clientManifest(site.path());
    const fs::path file =
        (std::string(c.file).starts_with("v1/") ? builds.v1.path() : builds.v2.path()) /
        std::string(c.file).substr(3);
    if (c.change) c.change(file);

    auto args = publishArgs(builds, site);
    if (c.checksum) args.push_back("--checksum");
    const Outcome rerun = runCli(args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    TempDir freshSite;
    ASSERT_TRUE(publishInto(freshSite.path(), builds.v2.path(), builds.v1.path()).summary);
    const std::string fresh = clientManifest(freshSite.path());
    if (c.read) {
      EXPECT_EQ(clientManifest(site.path()), fresh);
    } else {
      EXPECT_EQ(clientManifest(site.path()), before);
      EXPECT_NE(clientManifest(site.path()), fresh);
    }
  }
}

// A file written as the run began may be written again within the same tick of the file
// clock, so its time is no proof of a later run.
TEST(Publish, AFileWrittenAsTheRunBeganIsReadAgain) {
  Builds builds;
  ageTree(builds.v1.path());
  ageTree(builds.v2.path());
  const fs::path readme = builds.v2.path() / "readme.txt";
  setModified(readme, Stamp::clock::now());
  TempDir site;
  ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), builds.v1.path()).summary);
  rewriteKeepingStamp(readme);
  ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), builds.v1.path()).summary);
  EXPECT_EQ(byPath(manifestIn(site.path()))["readme.txt"].MD5,
            patcher::CalculateBytesMD5(readAll(readme.string())));
}

// The cache lives in a folder others may write to: whatever it holds, a file whose entry is
// not a sound one of ours is read again.
TEST(Publish, ADamagedOrForeignHashCacheIsNotTrusted) {
  using Edit = std::function<void(json::Value&)>;
  const auto entryEdit = [](const char* key, json::Value value) -> Edit {
    return [=](json::Value& doc) { doc["build"]["readme.txt"][key] = value; };
  };
  struct Case {
    const char* what;
    std::string text;  // replaces the cache when not empty
    Edit edit;         // otherwise applied to the cache the last run wrote
  };
  const Case cases[] = {
      {"not JSON", "{\"build\": {\"readme.txt\": ", nullptr},
      {"bytes", std::string("\xff\xfe\0\x01garbage", 11), nullptr},
      {"an array", "[1, 2, 3]", nullptr},
      {"sections of another kind", R"({"build": [], "previous": "x"})", nullptr},
      {"an entry of another kind", "", [](json::Value& d) { d["build"]["readme.txt"] = 7; }},
      {"no MD5", "", [](json::Value& d) { d["build"]["readme.txt"].erase("md5"); }},
      {"an MD5 that is a number", "", entryEdit("md5", 12345)},
      {"an MD5 in capitals", "",
       [](json::Value& d) {
         auto& md5 = d["build"]["readme.txt"]["md5"];
         std::string upper = md5.get<std::string>();
         for (char& ch : upper)
           ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         md5 = upper;
       }},
      {"a size as text", "", entryEdit("size", "13")},
      {"a negative size", "", entryEdit("size", -13)},
      {"a time as a fraction", "", entryEdit("modified", 1.5)},
      {"a negative file number", "", entryEdit("index", -1)},
      {"a device beyond 64 bits", "", entryEdit("device", 1e30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Builds builds;
    ageTree(builds.v1.path());
    ageTree(builds.v2.path());
    TempDir site;
    ASSERT_TRUE(publishInto(site.path(), builds.v2.path(), builds.v1.path()).summary);
    const fs::path cache = fs::path(stateFor(site.path())) / "hashes.json";
    const std::string written = readAll(cache.string());
    if (c.edit) {
      auto doc = json::parse(written);
      ASSERT_TRUE(doc && doc->contains("build") && (*doc)["build"].contains("readme.txt"))
          << written;
      c.edit(*doc);
      writeAll(cache.string(), doc->dump());
    } else {
      writeAll(cache.string(), c.text);
    }
    const fs::path readme = builds.v2.path() / "readme.txt";
    rewriteKeepingStamp(readme);

    const PublishRun rerun = publishInto(site.path(), builds.v2.path(), builds.v1.path());
    ASSERT_TRUE(rerun.summary) << rerun.summary.error().message;
    EXPECT_EQ(byPath(manifestIn(site.path()))["readme.txt"].MD5,
              patcher::CalculateBytesMD5(readAll(readme.string())));
    // The run writes a sound cache again.
    EXPECT_TRUE(json::parse(readAll(cache.string()))) << readAll(cache.string());
  }
}

std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.insert(e.path().lexically_relative(root).generic_string());
  }
  return files;
}

// A static server hands out every file of the site: the run's own state (file numbers, times,
// the last build's digests) stays beside it, and a state an earlier version left inside moves.
TEST(Publish, TheSiteHoldsOnlyWhatPlayersFetch) {
  Builds builds;
  TempDir root;
  const fs::path site = root.path() / "site";
  const std::set<std::string> expected = {"files/client/Data Files/world map.dat",
                                          "files/client/bin/client.exe",
                                          "files/client/bin/client.exe.bsdiff",
                                          "files/client/client_manifest.json",
                                          "files/client/data/new.pak",
                                          "files/client/readme.txt"};
  const auto publishDefault = [&] {
    return runCli({"publish", "--build", builds.v2.str(), "--previous", builds.v1.str(),
                   "--version", "2", "--out", site.string()});
  };
  const Outcome first = publishDefault();
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(filesBelow(site), expected);
  const fs::path state = root.path() / "site.publish-state";
  EXPECT_EQ(filesBelow(state), (std::set<std::string>{"hashes.json", "state.json"}));

  // A site as earlier versions left it: the state inside, none beside.
  fs::rename(state / "state.json", site / ".publish-state.json");
  fs::rename(state / "hashes.json", site / ".publish-hashes.json");
  const fs::path delta = site / "files/client/bin/client.exe.bsdiff";
  const auto deltaTime = fs::last_write_time(delta);
  const Outcome moved = publishDefault();
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(filesBelow(site), expected);
  EXPECT_EQ(filesBelow(state), (std::set<std::string>{"hashes.json", "state.json"}));
  // What it held was used: the delta made from the same pair was kept, not made again.
  EXPECT_EQ(fs::last_write_time(delta), deltaTime);

  // A state folder inside the site, or inside a build, is refused before anything is written.
  for (const fs::path& inside : {site / "state", builds.v2.path() / "state"}) {
    const Outcome refused = runCli({"publish", "--build", builds.v2.str(), "--version", "3",
                                    "--out", site.string(), "--state", inside.string()});
    EXPECT_EQ(refused.status, 1) << inside;
    EXPECT_NE(refused.err.find("the publish state folder"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(inside));
  }
  EXPECT_EQ(manifestIn(site).Version, "2");
}

TEST(Publish, CommandLineErrors) {
  TempDir scratch;
  TempDir site;
  const Outcome missing =
      runCli({"publish", "--build", "/nonexistent/build", "--version", "1", "--out", site.str()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "zv-launcher-cli publish: cannot read the build: /nonexistent/build: not a folder\n");
  EXPECT_NE(runCli({"publish", "--build", "x", "--out", "y"}).status, 0);  // --version is required
  // A mistyped previous build is an error, not a publish without deltas.
  const Outcome noPrevious = runCli({"publish", "--build", scratch.str(), "--previous",
                                     "/nonexistent/prev", "--version", "1", "--out", site.str()});
  EXPECT_EQ(noPrevious.status, 1);
  EXPECT_EQ(noPrevious.err,
            "zv-launcher-cli publish: cannot read the previous build: "
            "/nonexistent/prev: not a folder\n");
  EXPECT_FALSE(fs::exists(site.path() / "files"));

  writeAll(scratch / "old", "abc");
  const Outcome bad = runCli({"bsdiff", scratch / "old", scratch / "none", scratch / "p"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(bad.err.starts_with("zv-launcher-cli bsdiff: ")) << bad.err;
  EXPECT_FALSE(fs::exists(scratch / "p"));
}

}  // namespace
}  // namespace zv
