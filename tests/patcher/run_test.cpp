/*
 * Runs RunGamePatcher against a FaultServer and a temporary game folder, then checks the recorded
 * progress events, the files left on disk and, in some tests, how often a path was requested. A
 * typical test stages local files with writeAll, registers bodies or faults under /files/client/,
 * publishes a manifest at kManifest and only then calls the patcher, which reads that manifest
 * first. Recorder keeps adding events for as long as the fixture lives, so the tests that loop
 * over cases clear it before each run. Most expectations compare whole events, so the order, texts
 * and counters of the progress reports are part of what is fixed here.
 */
#include "patcher/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "patch_fixture.h"

namespace zv::patcher {
namespace {

using namespace test;

const std::string kManifest = "/files/client/client_manifest.json";

// Fields not set here keep their defaults, so comparing a whole event with this one also checks
// that the patcher left its counters and file name alone.
PatchProgress ev(std::string status, std::string message, double progress = 0) {
  PatchProgress p;
  p.Status = std::move(status);
  p.Message = std::move(message);
  p.Progress = progress;
  return p;
}

// The check phase fills the first 20 percent, and an event counts the files finished before it:
// the second of two files has i = 1 and reports 1.0 / 2 * 20 = 10. Without the cast the division
// would be between integers and give 0. The path keeps the manifest's spelling while the message
// shows only the base name.
PatchProgress checking(const std::string& path, const std::string& name, int64_t i, int64_t n) {
  PatchProgress p = ev("checking", "Checking " + name + "...", static_cast<double>(i) / n * 20);
  p.CurrentFile = path;
  p.FilesCompleted = i;
  p.TotalFiles = n;
  return p;
}

class Run : public ::testing::Test {
 protected:
  // The domain and settings are parameters so that a table of cases can vary them while the folder
  // and the recorder stay the same.
  Status run(const std::string& domain, RunSettings settings = quickSettings()) {
    return RunGamePatcher(game.str(), "", domain, rec.fn(), settings);
  }
  Status run() { return run(server.base()); }

  // GoogleTest builds a new fixture for each test, so these start fresh per test but are shared by
  // all the cases looped over inside one.
  TempDir game;
  FaultServer server;
  Recorder rec;
};

TEST_F(Run, AllFilesInOrder) {
  writeAll(game / "a.dll", "alpha");
  writeAll(game / "data/b.pak", "beta");
  ManifestFile a = entryFor("a.dll", "alpha");
  for (char& c : a.MD5) c = static_cast<char>(std::toupper(c));  // letter case is ignored
  // The second entry is spelled with a backslash although the file was written as data/b.pak. It
  // must still be found locally, and its event must repeat the manifest's spelling.
  server.serve(kManifest, manifestJson("1.0", {a, entryFor("data\\b.pak", "beta")}));
  ASSERT_TRUE(run());
  PatchProgress verifying = ev("checking", "Verifying local game files...");
  verifying.TotalFiles = 2;
  // Comparing the full list also shows that nothing is repaired when both hashes match: no
  // patching event may stand between the last check and the ready event.
  EXPECT_EQ(rec.events, (std::vector<PatchProgress>{ev("checking", "Fetching game manifest..."),
                                                    verifying, checking("a.dll", "a.dll", 0, 2),
                                                    checking("data\\b.pak", "b.pak", 1, 2),
                                                    ev("ready", "Your game is up to date!", 100)}));
}

// Failing to get a manifest does not fail the run: it succeeds, jumps to 100 percent and touches
// no file list. The final message depends on whether the server gave an HTTP answer that was not a
// success (notOk) or no usable answer came at all (noResponse).
TEST_F(Run, NoManifestEndsReady) {
  const std::string noResponse = "Game is ready to play (No remote manifest found).";
  const std::string notOk = "Game is ready (Remote patch server returned status OK).";
  struct Case {
    std::string domain;
    std::function<void()> setup;
    std::string message;
  };
  const std::vector<Case> cases = {
      {server.base(), [] {}, notOk},
      {server.base(),
       [&] {
         server.fault(kManifest, Fault{.kind = Fault::Kind::Status, .status = 500, .body = ""});
       },
       notOk},
      {"", [] {}, noResponse},
      {server.base().substr(7), [] {}, noResponse},  // no scheme
      {server.base(),
       [&] {
         // The redirect points back at itself, so following it can never reach a final answer.
         server.fault(kManifest, Fault{.kind = Fault::Kind::Redirect, .location = kManifest});
       },
       noResponse},
  };
  for (const Case& c : cases) {
    // The server is shared by the cases, so each starts without a served manifest and its setup
    // adds only the fault it needs.
    server.remove(kManifest);
    c.setup();
    rec.events.clear();
    EXPECT_TRUE(run(c.domain));
    EXPECT_EQ(rec.events, (std::vector<PatchProgress>{ev("checking", "Fetching game manifest..."),
                                                      ev("ready", c.message, 100)}))
        << c.domain << " " << c.message;
  }
}

// A manifest that arrives but can't be decoded ends the run with an error, unlike one that can't
// be fetched, which still ends ready.
TEST_F(Run, UndecodableManifestEndsInError) {
  RunSettings small = quickSettings();
  // Only the "over the cap" case uses this copy. Its manifest is valid JSON and would decode under
  // the usual settings, so the 64-byte cap alone must be what refuses it.
  small.manifestCap = 64;
  struct Case {
    std::string name;
    std::string body;
    RunSettings settings;
  };
  // "wrong type" gives the size as a string instead of a number. "deep" opens 100000 arrays and
  // closes none, which would exhaust the stack of a parser that recursed without a limit. "cut"
  // has no body here because the loop sets up its fault.
  const std::vector<Case> cases = {
      {"not json", "<html>", quickSettings()},
      {"wrong type", R"({"files":[{"path":"a","size":"12"}]})", quickSettings()},
      {"deep", std::string(100000, '['), quickSettings()},
      {"over the cap", manifestJson("1", {entryFor("a_rather_long_file_name.dll", "x")}), small},
      {"cut", "", quickSettings()},
  };
  for (const Case& c : cases) {
    // The transfer breaks off after 100 of 500 bytes. A success status followed by a broken body
    // must count as a bad manifest, not as a missing one. This case stands last, so its fault
    // can't reach another case.
    if (c.name == "cut") {
      server.fault(
          kManifest,
          Fault{.kind = Fault::Kind::CutWithLength, .body = std::string(500, ' '), .head = 100});
    } else {
      server.serve(kManifest, c.body);
    }
    rec.events.clear();
    EXPECT_FALSE(run(server.base(), c.settings)) << c.name;
    EXPECT_EQ(rec.events,
              (std::vector<PatchProgress>{ev("checking", "Fetching game manifest..."),
                                          ev("error", "Failed to parse game manifest.")}))
        << c.name;
  }
}

// Decoding stops at the end of the first JSON value, and a null file list counts as an empty one.
// The run therefore has a fetch event, a verify event with a total of 0, no per-file checks, and
// then ready.
TEST_F(Run, ExtraTextAfterTheManifestIsIgnored) {
  server.serve(kManifest, R"({"version":"1","files":null} trailing garbage {)");
  ASSERT_TRUE(run());
  EXPECT_EQ(rec.statuses(), (std::vector<std::string>{"checking", "checking", "ready"}));
  EXPECT_EQ(rec.events[1].TotalFiles, 0);
}

// When files are repaired by delta, progress moves by entries finished and not by bytes, while the
// byte counter adds up the patches fetched.
TEST_F(Run, ThreeDeltasAdvanceByEntries) {
  std::vector<ManifestFile> files;
  int64_t deltaBytes = 0;
  std::vector<std::string> wanted;
  for (int i = 0; i < 3; ++i) {
    const std::string name = fmt::format("f{}.bin", i);
    // Each file gets its own seeds, 10 + i for the old content and 20 + i for the new, so a patch
    // applied to the wrong file could not give the wanted result.
    const std::string old = binaryLike(5000, 10 + i);
    wanted.push_back(rebuilt(old, 20 + i));
    writeAll(game / name, old);
    const std::string patch = makeDelta(old, wanted.back());
    deltaBytes += static_cast<int64_t>(patch.size());
    server.serve("/files/client/" + name + ".bsdiff", patch);
    files.push_back(entryFor(name, wanted.back()));
  }
  server.serve(kManifest, manifestJson("3.1", files));
  ASSERT_TRUE(run());

  // The first five events are the fetch, the verify and three checks. The remaining seven are a
  // before and after pair for each file, then the ready event, so file i owns repair[2 * i] and
  // repair[2 * i + 1].
  std::vector<PatchProgress> repair(rec.events.begin() + 5, rec.events.end());
  ASSERT_EQ(repair.size(), 7u);
  // Repair fills the 80 percent left after checking, so one, two and three finished files give
  // about 46.67, 73.33 and 100.
  const double expected[] = {20 + 80.0 / 3, 20 + 160.0 / 3, 100};
  for (int i = 0; i < 3; ++i) {
    const PatchProgress& before = repair[2 * i];
    // The lambda is called on the spot to build the expected event. It sets only the file, so the
    // counters and progress of a "before" event must still be at their defaults.
    EXPECT_EQ(before, [&] {
      PatchProgress p = ev("patching", "Applying BSDIFF patch to " + files[i].Path + "...");
      p.CurrentFile = files[i].Path;
      return p;
    }());
    const PatchProgress& after = repair[2 * i + 1];
    // The old 5000-byte file survives under a name that carries the manifest's version, here 3.1.
    EXPECT_EQ(readAll(game / (files[i].Path + ".v3.1.bak")).size(), 5000u);
    EXPECT_EQ(after.Status, "patching");
    EXPECT_TRUE(after.Message.starts_with("Patched " + files[i].Path + " via BSDIFF delta ("));
    EXPECT_EQ(after.FilesCompleted, i + 1);
    EXPECT_EQ(after.TotalFiles, 3);
    // The total is the size of the rebuilt files, although only the patches travel over the
    // network.
    EXPECT_EQ(after.TotalBytes, files[0].Size + files[1].Size + files[2].Size);
    EXPECT_DOUBLE_EQ(after.Progress, expected[i]);
    EXPECT_EQ(readAll(game / files[i].Path), wanted[i]);
  }
  // Index 5 is the last "after" event, so its counter must hold the sum of all three patches.
  EXPECT_EQ(repair[5].BytesDownloaded, deltaBytes);
  EXPECT_EQ(repair[6], ev("ready", "Game patched successfully! Ready to play.", 100));
}

// One run covers three outcomes: ok.dll already matches, delta.dll is rebuilt from a patch, and
// sub/new.pak has no local copy and is downloaded whole. The download must go on counting from the
// patch bytes instead of starting again at zero.
TEST_F(Run, MixedRunSharesTheByteCounter) {
  const std::string old = binaryLike(8000, 3);
  const std::string next = rebuilt(old, 4);
  const std::string patch = makeDelta(old, next);
  const std::string whole = binaryLike(70000, 5);
  writeAll(game / "ok.dll", "fine");
  writeAll(game / "delta.dll", old);
  server.serve("/files/client/delta.dll.bsdiff", patch);
  server.serve("/files/client/sub/new.pak", whole);
  server.serve(kManifest,
               manifestJson("2", {entryFor("ok.dll", "fine"), entryFor("delta.dll", next),
                                  entryFor("sub/new.pak", whole)}));
  ASSERT_TRUE(run());

  // ok.dll needs no repair, so its size is left out of the total.
  const int64_t total = static_cast<int64_t>(next.size() + whole.size());
  const auto& events = rec.events;
  // 1, 4, three 5s, then 8 and 9 for the delta, 8 and downloads for the new file, 12.
  EXPECT_EQ(events[5].Message, "Applying BSDIFF patch to delta.dll...");
  EXPECT_EQ(events[6].Message,
            "Patched delta.dll via BSDIFF delta (" + std::to_string(patch.size()) + " bytes)");
  // One of two repairs is done, so progress is 20 + 80 / 2 = 60, whatever the sizes of the two
  // files.
  EXPECT_DOUBLE_EQ(events[6].Progress, 60);
  EXPECT_EQ(events[6].TotalBytes, total);
  EXPECT_EQ(events[7].Message, "Applying BSDIFF patch to new.pak...");
  // Ten events or more mean that at least one download event lies between index 8 and the final
  // ready event. Without this guard the loop below could pass without checking anything.
  ASSERT_GT(events.size(), 9u);
  for (size_t i = 8; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].Message, "Downloading new.pak");
    EXPECT_EQ(events[i].FilesCompleted, 2);
  }
  // The event before ready is the last download report. Unlike the delta's, its progress comes
  // from bytes: everything fetched so far over the total, scaled to 80 and added to 20.
  const PatchProgress& lastPiece = events[events.size() - 2];
  EXPECT_EQ(lastPiece.BytesDownloaded, static_cast<int64_t>(patch.size() + whole.size()));
  EXPECT_DOUBLE_EQ(lastPiece.Progress,
                   static_cast<double>(patch.size() + whole.size()) / total * 80 + 20);
  EXPECT_EQ(events.back(), ev("ready", "Game patched successfully! Ready to play.", 100));
  EXPECT_EQ(readAll(game / "sub/new.pak"), whole);
  EXPECT_EQ(readAll(game / "delta.dll.v2.bak"), old);
}

TEST_F(Run, TraversalEntriesAreNeverWritten) {
  TempDir outside;
  // The game folder sits one level inside the temporary folder, so an entry that climbed out of it
  // would show up in the listing of outside.
  const std::string gameDir = outside / "game";
  std::filesystem::create_directories(gameDir);
  writeAll(gameDir + "/client.dll", "old");
  server.serve("/files/client/abs.txt", "payload");
  server.serve("/files/client/client.dll", "payload");
  std::vector<ManifestFile> files;
  // All six leave the game folder by parent steps or name a drive, and must be dropped before the
  // total is counted. Of the eight entries only the two added below remain.
  for (const char* path : {"../x", "..\\x", "a/../../x", "/../x", "C:\\x", "c:x"}) {
    files.push_back(entryFor(path, "payload"));
  }
  // A leading slash does not make an entry absolute: this one lands in the game folder as abs.txt.
  files.push_back(entryFor("/abs.txt", "payload"));
  files.push_back(entryFor("client.dll", "payload"));
  // The version becomes part of a backup's file name, so it must not bring in folders. Its slashes
  // turn into underscores, and "1/../.." gives client.dll.v1_.._...bak.
  server.serve(kManifest, manifestJson("1/../..", files));

  ASSERT_TRUE(RunGamePatcher(gameDir, "", server.base(), rec.fn(), quickSettings()));
  EXPECT_EQ(rec.events[1].TotalFiles, 2);
  EXPECT_EQ(rec.events.back().Status, "ready");
  // abs.txt has no backup because no older file stood in its place.
  EXPECT_EQ(listFiles(outside.str()),
            (std::vector<std::string>{"game/abs.txt", "game/client.dll", "game/client.dll.bak",
                                      "game/client.dll.v1_.._...bak"}));
  EXPECT_EQ(readAll(gameDir + "/abs.txt"), "payload");
}

// A NUL ends the path for the system: "..\0" would name the game folder's parent.
TEST_F(Run, EntriesWithControlCharactersAreDropped) {
  TempDir outside;
  const std::string gameDir = outside / "game";
  std::filesystem::create_directories(gameDir);
#ifndef _WIN32  // POSIX modes: the folders' own must not change
  ::chmod(outside.str().c_str(), 0700);
  ::chmod(gameDir.c_str(), 0755);
#endif
  std::vector<ManifestFile> files;
  // The explicit lengths keep the NUL inside the string. Built from the bare literal, "..\0" would
  // end after two characters and test something else.
  for (const std::string& path : {std::string("..\0", 3), std::string("\0", 1),
                                  std::string("a/..\0x", 6), std::string("b\x1b.bin")}) {
    files.push_back(entryFor(path, "payload"));
  }
  files.push_back(entryFor("ok.bin", "payload"));
  server.serve("/files/client/ok.bin", "payload");
  server.serve(kManifest, manifestJson("1", files));

  ASSERT_TRUE(RunGamePatcher(gameDir, "", server.base(), rec.fn(), quickSettings()));
  EXPECT_EQ(rec.events[1].TotalFiles, 1);
  EXPECT_EQ(rec.events.back().Status, "ready");
  EXPECT_EQ(listFiles(outside.str()), std::vector<std::string>{"game/ok.bin"});
#ifndef _WIN32
  // Both folders must still have the modes set above, 0700 and 0755. An entry taken for the folder
  // itself or its parent could show up as a changed mode even though no file was added.
  struct stat st {};
  ::stat(outside.str().c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::stat(gameDir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
#endif
}

// On Windows these names open a device, land on another entry's file or write into a stream of
// it: such entries take no part on any system, each with a log line, and the rest is repaired.
TEST_F(Run, EntriesWindowsCannotHoldAreLeftOutAndTheRestRepaired) {
  writeAll(game / "a.dll", "old a");
  writeAll(game / "b.dll", "old b");
  // Each pair is a path and the reason its log line must give. The extension does not save a
  // device name, as in NUL.txt, and the superscript one in the com entry counts as a port digit on
  // Windows.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"CON", "a device name"},
      {"NUL.txt", "a device name"},
      {"aux", "a device name"},
      {"CONIN$", "a device name"},
      {"bin/com\u00b9.dll", "a device name"},
      {"a.dll.", "a name ending in a dot or a blank"},
      {"b.dll ", "a name ending in a dot or a blank"},
      {"a.dll:evil", "colon in a name"},
      {"A.DLL", "differs only in letter case from a.dll"},
  };
  // a.dll comes before the refused entries, so A.DLL is the later of the two and the one left out.
  // b.dll comes after them, which shows that the run carries on past a refusal.
  std::vector<ManifestFile> files = {entryFor("a.dll", "new a")};
  for (const auto& [path, rule] : refused) {
    files.push_back(entryFor(path, "written through " + path));
    // The refused paths are served too, so zero hits later prove they were never asked for.
    server.serve("/files/client/" + path, "written through " + path);
  }
  files.push_back(entryFor("b.dll", "new b"));
  server.serve("/files/client/a.dll", "new a");
  server.serve("/files/client/b.dll", "new b");
  server.serve(kManifest, manifestJson("1", files));

  // The capture ends before the first assertion, because an ASSERT returns from the test and would
  // otherwise leave stderr captured.
  testing::internal::CaptureStderr();
  const Status ok = run();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(rec.events[1].TotalFiles, 2);
  EXPECT_EQ(rec.events.back(), ev("ready", "Game patched successfully! Ready to play.", 100));
  EXPECT_EQ(listFiles(game.str()),
            (std::vector<std::string>{"a.dll", "a.dll.bak", "a.dll.v1.bak", "b.dll", "b.dll.bak",
                                      "b.dll.v1.bak"}));
  EXPECT_EQ(readAll(game / "a.dll"), "new a");
  EXPECT_EQ(readAll(game / "b.dll"), "new b");
  for (const auto& [path, rule] : refused) {
    EXPECT_EQ(server.hits("/files/client/" + path), 0) << path;
    // The {:?} format quotes and escapes the path as the log does, which makes the trailing blank
    // of "b.dll " visible.
    EXPECT_NE(log.find(fmt::format("Manifest entry {:?} left out: {}", path, rule)),
              std::string::npos)
        << path << "\n"
        << log;
  }
}

TEST_F(Run, MovingDownloadOutlastsTheStallLimit) {
  // With a 1 s stall limit, a body that moves for ~2.5 s still completes.
  const std::string body = binaryLike(25, 9);
  // The 25 bytes arrive one at a time, 100 ms apart. Each gap is well under the limit, so only a
  // limit on the whole transfer would end this download.
  server.fault("/files/client/slow.bin", Fault{.kind = Fault::Kind::Trickle,
                                               .body = body,
                                               .piece = 1,
                                               .every = std::chrono::milliseconds(100)});
  server.serve(kManifest, manifestJson("1", {entryFor("slow.bin", body)}));
  ASSERT_TRUE(run());
  EXPECT_EQ(rec.events.back().Status, "ready");
  EXPECT_EQ(readAll(game / "slow.bin"), body);
}

// The first file that fails ends the run. later.bin is served and would download, so its absence
// and its zero hits show that the run stopped before it.
TEST_F(Run, FailuresEndTheRunWithAnErrorEvent) {
  const std::string body = binaryLike(100000, 11);
  // A plain file with this name makes it impossible to create the folder that blocker/x.bin needs.
  writeAll(game / "blocker", "a file where a folder should be");
  struct Case {
    std::string name;
    std::vector<ManifestFile> files;
    std::string message;
  };
  server.fault("/files/client/cut.bin",
               Fault{.kind = Fault::Kind::CutWithLength, .body = body, .head = 5000});
  server.serve("/files/client/later.bin", body);
  const std::vector<Case> cases = {
      {"cut",
       {entryFor("cut.bin", body), entryFor("later.bin", body)},
       "Failed to download cut.bin: "},
      {"folder",
       {entryFor("blocker/x.bin", body), entryFor("later.bin", body)},
       "Failed to create folder for blocker/x.bin"},
  };
  for (const Case& c : cases) {
    server.serve(kManifest, manifestJson("1", c.files));
    rec.events.clear();
    EXPECT_FALSE(run()) << c.name;
    EXPECT_EQ(rec.events.back().Status, "error") << c.name;
    // Only the start is compared, since the download error goes on with its cause.
    EXPECT_TRUE(rec.events.back().Message.starts_with(c.message)) << rec.events.back().Message;
    EXPECT_EQ(server.hits("/files/client/later.bin"), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(game / "later.bin")) << c.name;
  }
}

TEST_F(Run, EmptyGameDirectoryMeansTheWorkingFolder) {
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(game.path());
  server.serve("/files/client/sub/w.bin", "work");
  // With an empty game directory the leading slash must still lead below the working folder, not
  // to the root of the file system.
  server.serve(kManifest, manifestJson("", {entryFor("/sub/w.bin", "work")}));
  const Status ok = RunGamePatcher("", "", server.base(), rec.fn(), quickSettings());
  // The working folder belongs to the whole process. It is restored before the first assertion,
  // since an early return would leave later tests in a folder that is about to be removed.
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(ok);
  EXPECT_EQ(readAll(game / "sub/w.bin"), "work");
}

}  // namespace
}  // namespace zv::patcher
