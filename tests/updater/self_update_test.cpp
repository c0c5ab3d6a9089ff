// Download, verification, swap and start-up clean-up of the self-update, against real servers
// on 127.0.0.1 and real files; the process calls are stand-ins that record what they were asked.
#include "updater/self_update.h"

#include <filesystem>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "digest/digest.h"
#include "platform/file_ops.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"
#include "version/version.h"

namespace zv::updater {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::FaultServer;
using test::readAll;
using test::TempDir;
using test::writeAll;

namespace fs = std::filesystem;

// Its 100000 bytes lie above both the 1000 and the 50000 byte limits used in
// SizeAndTotalTimeAreBounded; a smaller value could let those cases pass the size check.
const std::string kNewBinary(100000, 'N');

std::string sha256Of(std::string_view bytes) {
  return digest::hexDigest(digest::Digest::Kind::SHA256, bytes);
}

// A running launcher's folder: the executable and whatever an update leaves beside it.
struct LauncherFolder {
  // Members are initialised in the order they are declared, and each path is built from the one
  // before: `exe` needs `dir`, and the other two need `exe`. Keep this order.
  TempDir dir;
  std::string exe = dir / "launcher";
  std::string newFile = exe + ".new";
  std::string oldFile = exe + ".old";

  // Tests recognise the untouched executable by this text. The 0755 bits are what a swapped-in
  // executable is later expected to take over.
  LauncherFolder() {
    writeAll(exe, "old launcher");
    fs::permissions(exe, fs::perms(0755));
  }
  bool has(const std::string& path) const { return fs::exists(path); }
};

// The process calls, recorded; renames go through `renameFails` first.
struct RecordingSystem {
  std::string exe;
  // Gets the path being renamed from, which is enough to tell the steps of a swap apart. By
  // default no rename fails.
  std::function<bool(const std::string& from)> renameFails = [](const std::string&) {
    return false;
  };
  bool startFails = false;
  std::vector<std::string> startedProgram;  // program, then its arguments, then its folder
  // -1 means that nobody asked to exit; 0 would not do as a start value, because it is the status
  // of a successful restart.
  int exitStatus = -1;

  // The calls hold a pointer to this object, so it must stay in place and outlive whatever uses
  // them. `exe` and the failure switches are read at the time of each call, not when the calls are
  // handed out.
  SelfUpdateSystem calls() {
    SelfUpdateSystem s;
    s.executablePath = [this]() -> Result<std::string> { return exe; };
    s.arguments = []() -> Result<std::vector<std::string>> {
      return std::vector<std::string>{"zv-emu-launcher://join?host=a&port=1", "two words"};
    };
    // A rename that is not made to fail is carried out for real, so the tests can judge the
    // outcome by the files in the folder.
    s.rename = [this](const std::string& from, const std::string& to) -> Status {
      if (renameFails(from)) return failf("rename {}: device busy", from);
      return platform::renameFile(from, to);
    };
    s.startProcess = [this](const std::string& program, const std::vector<std::string>& args,
                            const std::string& workDir) -> Result<int64_t> {
      // A failing start records nothing. Otherwise the assignment below drops what an earlier
      // start left before the arguments and the folder are added.
      if (startFails) return failf("start {}: permission denied", program);
      startedProgram = {program};
      startedProgram.insert(startedProgram.end(), args.begin(), args.end());
      startedProgram.push_back(workDir);
      return 4242;
    };
    s.exitProcess = [this](int status) { exitStatus = status; };
    return s;
  }
};

// The 300 ms stall limit keeps the silent case short, and its error text quotes that number, so
// the two have to change together.
UpdateNetwork quickNetwork() {
  UpdateNetwork n;
  n.announcementLimits = net::Limits::wholeExchange(5s);
  n.downloadLimits = net::Limits::connectAndStall(2s, 300ms);
  return n;
}

TEST(DownloadAndUpdateBinary, Failures) {
  const std::string good = sha256Of(kNewBinary);
  const struct {
    const char* name;
    Fault fault;
    // Compared without regard to case but otherwise as it stands: a valid digest with a blank
    // after it is a mismatch, and the message shows both values unaltered.
    std::string expected;  // digest announced
    std::string urlPath;   // "" serves at /l.exe
    std::string error;     // the whole message, or its start when it ends in "…"
  } cases[] = {
      {"no checksum",
       {Fault::Kind::Status, 200, kNewBinary},
       "",
       "",
       "the update announcement has no checksum_sha256…"},
      {"not found",
       {Fault::Kind::Status, 404, "nope"},
       good,
       "",
       "failed to download launcher update from {url}: the server answered HTTP 404"},
      {"server error",
       {Fault::Kind::Status, 500, "oops"},
       good,
       "",
       "failed to download launcher update from {url}: the server answered HTTP 500"},
      {"cut short",
       {Fault::Kind::CutWithLength, 200, kNewBinary, 5000},
       good,
       "",
       "download interrupted: …"},
      {"silent past the stall limit",
       {Fault::Kind::Stall, 200, kNewBinary, 10},
       good,
       "",
       "download interrupted: no data received for 300 ms"},
      {"digest differs",
       {Fault::Kind::Status, 200, kNewBinary + "x"},
       good,
       "",
       "checksum mismatch: expected " + good + ", got " + sha256Of(kNewBinary + "x")},
      {"a trailing blank never matches",
       {Fault::Kind::Status, 200, kNewBinary},
       good + " ",
       "",
       "checksum mismatch: expected " + good + " , got " + good},
      {"not a web address",
       {Fault::Kind::Status, 200, kNewBinary},
       good,
       "ftp://x/l.exe",
       "failed to create download request: unsupported protocol scheme"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server;
    server.fault("/l.exe", c.fault);
    LauncherFolder folder;
    // Planted so that the end of the test can tell a refusal that touched nothing from a failure
    // that cleaned up. Without it the file would be missing in both.
    writeAll(folder.newFile, "stale half download");
    const std::string url = c.urlPath.empty() ? server.url("/l.exe") : c.urlPath;

    auto got = downloadAndUpdateBinary(url, c.expected, folder.newFile, folder.exe,
                                       DownloadRule::AnyTransport, quickNetwork());
    ASSERT_FALSE(got);
    std::string error = c.error;
    // The server's address is known only at run time, so the table carries a placeholder;
    // `replace` takes the 5 characters of "{url}".
    if (auto at = error.find("{url}"); at != std::string::npos) error.replace(at, 5, url);
    // The ellipsis is longer than one byte in UTF-8, so it is cut off by the length of its own
    // string, not by a single character.
    if (error.ends_with("…")) {
      error.resize(error.size() - std::string("…").size());
      EXPECT_TRUE(got.error().message.starts_with(error)) << got.error().message;
    } else {
      EXPECT_EQ(got.error().message, error);
    }
    // A refused checksum touches nothing; every other failure removes the download file.
    EXPECT_EQ(folder.has(folder.newFile), c.expected.empty()) << c.name;
    EXPECT_EQ(readAll(folder.exe), "old launcher");
  }
}

// The upper-case digest must be accepted. The file stays because the returned result owns it, and
// the end of the test lets go of that result to show it.
TEST(DownloadAndUpdateBinary, VerifiedDownloadStaysUntilSwapped) {
  FaultServer server;
  server.serve("/l.exe", kNewBinary);
  LauncherFolder folder;
  writeAll(folder.newFile, std::string(300000, 'S'));  // a longer stale file is not appended to
  std::string upper = sha256Of(kNewBinary);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

  auto got = downloadAndUpdateBinary(server.url("/l.exe"), upper, folder.newFile, folder.exe,
                                     DownloadRule::AnyTransport, quickNetwork());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(readAll(folder.newFile), kNewBinary);
  EXPECT_EQ(server.lastHeader("/l.exe", "User-Agent"),
            "ZVEmulatorLauncher/" + ResolveLauncherVersion());
  // Assigning an error destroys the download the result held, and its file goes with it. A caller
  // that gives up before the swap therefore leaves no `.new` behind.
  got = fail(makeError("dropped"));
  EXPECT_FALSE(folder.has(folder.newFile));
}

// The stall limit counts the silence between pieces, not the time in all: each 25 ms gap stays
// well below 300 ms, so the download must succeed.
TEST(DownloadAndUpdateBinary, ABodyThatKeepsMovingOutlastsTheStallLimit) {
  FaultServer server;
  const std::string body(40, 'T');
  // 40 pieces 25 ms apart: a second in all, more than three stall limits.
  server.fault("/l.exe", {Fault::Kind::Trickle, 200, body, 0, 1, 25ms});
  LauncherFolder folder;
  auto got = downloadAndUpdateBinary(server.url("/l.exe"), sha256Of(body), folder.newFile,
                                     folder.exe, DownloadRule::AnyTransport, quickNetwork());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(readAll(folder.newFile), body);
}

// A sender cannot fill the disk or hold the download for ever: the body is bounded by the
// announced size (itself under the ceiling) and the whole download by a deadline.
TEST(DownloadAndUpdateBinary, SizeAndTotalTimeAreBounded) {
  const std::string trickled(4000, 'T');
  const struct {
    const char* name;
    Fault fault;
    std::string body;  // what the digest is of
    // 0 means that no size was announced, and the ceiling alone applies. Otherwise the smaller of
    // the two counts: 1000 against 512 MiB gives 1000, and 2 to the power of 40 against 50000
    // gives 50000. The message mentions the announcement only where its size was the limit.
    int64_t announcedSize;
    int64_t ceiling;
    std::string error;
  } cases[] = {
      {"over the announced size",
       {Fault::Kind::Status, 200, kNewBinary},
       kNewBinary,
       1000,
       int64_t{512} << 20,
       "download interrupted: the download is larger than the 1000 bytes its announcement "
       "names"},
      {"no size announced: the ceiling",
       {Fault::Kind::Status, 200, kNewBinary},
       kNewBinary,
       0,
       50000,
       "download interrupted: the download is larger than 50000 bytes"},
      {"an announced size above the ceiling is cut to it",
       {Fault::Kind::Status, 200, kNewBinary},
       kNewBinary,
       int64_t{1} << 40,
       50000,
       "download interrupted: the download is larger than 50000 bytes"},
      // A byte every 5 ms never trips the stall limit, but would take 20 s in all.
      {"trickling past the deadline",
       {Fault::Kind::Trickle, 200, trickled, 0, 1, 5ms},
       trickled,
       0,
       4000,
       "download interrupted: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server;
    server.fault("/l.exe", c.fault);
    LauncherFolder folder;
    UpdateNetwork network = quickNetwork();
    network.downloadCeiling = c.ceiling;
    // Set low for the trickling case, whose 4000 bytes at 5 ms each would need 20 s. Its ceiling
    // equals the body's 4000 bytes, so it is not the size limit that ends it.
    network.downloadDeadlineBase = 300ms;
    network.downloadPace = int64_t{1} << 40;  // no time for the size: the base alone
    auto got =
        downloadAndUpdateBinary(server.url("/l.exe"), sha256Of(c.body), folder.newFile, folder.exe,
                                DownloadRule::AnyTransport, network, c.announcedSize);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message.starts_with(c.error)) << got.error().message;
    // Bytes had already been written when the limit struck, so the partial file has to be removed.
    EXPECT_FALSE(folder.has(folder.newFile));
  }

  // A body of exactly the announced size is taken.
  FaultServer server;
  // The boundary itself: 100000 bytes announced and 100000 sent. Only a body larger than the limit
  // is refused.
  server.serve("/l.exe", kNewBinary);
  LauncherFolder folder;
  auto got = downloadAndUpdateBinary(server.url("/l.exe"), sha256Of(kNewBinary), folder.newFile,
                                     folder.exe, DownloadRule::AnyTransport, quickNetwork(),
                                     static_cast<int64_t>(kNewBinary.size()));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(readAll(folder.newFile), kNewBinary);
}

// Runs the swap of a download already written to `.new`.
Status swapIn(LauncherFolder& folder, RecordingSystem& system) {
  // Created the way a download is: at `.new`, with the running executable as the file whose mode
  // it takes over. An early return below destroys `file` and so removes it again.
  auto file =
      platform::TempFile::createAt(folder.newFile, folder.exe, platform::FileMode::likeReplaced());
  if (!file) return fail(file.error());
  if (auto ok = file->write(kNewBinary); !ok) return ok;
  system.exe = folder.exe;
  // The swap takes ownership of the file. From here on it either becomes the executable or is
  // cleaned up by the swap, and the tests check that `.new` is gone in both cases.
  return swapAndRestartBinary(folder.exe, std::move(*file), system.calls());
}

TEST(SwapAndRestartBinary, ReplacesAndRestartsWithTheSameArguments) {
  LauncherFolder folder;
  // A leftover `.old` must not block the update: the first rename has to replace it, so that it
  // ends up holding "old launcher".
  writeAll(folder.oldFile, "stale previous launcher");
  RecordingSystem system;
  ASSERT_TRUE(swapIn(folder, system));
  EXPECT_EQ(readAll(folder.exe), kNewBinary);
#ifndef _WIN32  // POSIX modes
  // The word `struct` is needed because the function stat hides the type of the same name.
  struct stat st {};
  ASSERT_EQ(::stat(folder.exe.c_str(), &st), 0);
  // The mask drops the file type, which st_mode also carries, and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the new executable takes the running one's bits";
#endif
  EXPECT_EQ(readAll(folder.oldFile), "old launcher");
  EXPECT_FALSE(folder.has(folder.newFile));
  // The program is started by its old path, which holds the new content by now. The link and the
  // argument with a blank arrive as separate, unchanged entries, and the working folder is the
  // executable's own.
  EXPECT_EQ(system.startedProgram,
            (std::vector<std::string>{folder.exe, "zv-emu-launcher://join?host=a&port=1",
                                      "two words", folder.dir.str()}));
  EXPECT_EQ(system.exitStatus, 0);
}

// A swap moves the executable to `.old`, moves `.new` into its place and starts it. A case breaks
// one of these steps, and the expectations say how far the swap must be undone.
TEST(SwapAndRestartBinary, Failures) {
  const struct {
    const char* name;
    bool failFirstRename, failSecondRename, failStart;
    std::string errorStart;
    std::string exeHolds;  // "" for kNewBinary
    // After a failed second rename the old executable is moved back, so `.old` is gone again. When
    // only the start fails, the new executable stays in place and the old one stays beside it.
    bool oldKept;
  } cases[] = {
      {"running executable cannot be moved", true, false, false,
       "failed to rename current binary to {old}: rename", "old launcher", false},
      {"new executable cannot be moved in", false, true, false,
       "failed to move updated binary to {exe}: rename", "old launcher", false},
      {"new process cannot start", false, false, true, "failed to launch updated binary: start", "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherFolder folder;
    RecordingSystem system;
    system.startFails = c.failStart;
    // The steps are told apart by their source path. Moving the old launcher back starts from
    // `.old`, which matches neither test, so that step still works in the second case.
    system.renameFails = [&](const std::string& from) {
      return (c.failFirstRename && from == folder.exe) ||
             (c.failSecondRename && from == folder.newFile);
    };
    auto got = swapIn(folder, system);
    ASSERT_FALSE(got);
    std::string start = c.errorStart;
    if (auto at = start.find("{old}"); at != std::string::npos)
      start.replace(at, 5, folder.oldFile);
    if (auto at = start.find("{exe}"); at != std::string::npos) start.replace(at, 5, folder.exe);
    EXPECT_TRUE(got.error().message.starts_with(start)) << got.error().message;
    EXPECT_EQ(readAll(folder.exe), c.exeHolds.empty() ? kNewBinary : c.exeHolds);
    EXPECT_EQ(folder.has(folder.oldFile), c.oldKept);
    EXPECT_FALSE(folder.has(folder.newFile));
    // No failure may end the running launcher, not even a failed start after both renames: without
    // a successor there would be no launcher left on the screen.
    EXPECT_EQ(system.exitStatus, -1);
  }
}

TEST(CleanupLegacyUpdateFiles, RemovesWhatAnUpdateLeft) {
  LauncherFolder folder;
  writeAll(folder.oldFile, "previous");
  writeAll(folder.dir / "update_launcher.bat", "@echo off");
  writeAll(folder.newFile, "cut off when the window closed");
  RecordingSystem system;
  // The clean-up works out the folder and the file names from the executable's path, so this must
  // be set before calls() is used.
  system.exe = folder.exe;

  ::testing::internal::CaptureStderr();
  cleanupLegacyUpdateFiles(system.calls());
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(folder.has(folder.oldFile));
  EXPECT_FALSE(folder.has(folder.dir / "update_launcher.bat"));
  EXPECT_FALSE(folder.has(folder.newFile));
  EXPECT_NE(
      log.find(" [App] Successfully cleaned up legacy update binary: " + folder.oldFile + "\n"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(" [App] Successfully cleaned up unfinished update download: " +
                     folder.newFile + "\n"),
            std::string::npos)
      << log;
  // Three files go but only two lines are written: the batch file is removed without a word.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

  // Nothing left: nothing said.
  ::testing::internal::CaptureStderr();
  cleanupLegacyUpdateFiles(system.calls());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A launcher killed while it wrote left temporaries beside itself; one still downloading an
// update (another launcher started without a link) keeps its download.
TEST(CleanupLegacyUpdateFiles, RemovesTemporariesOfEndedLaunchersButNotARunningDownload) {
  LauncherFolder folder;
  constexpr uint64_t kEnded = 2147483644;  // no process has this id
  // A process that is certainly running, namely this one. Its temporary has to stay even though
  // its name otherwise follows the same pattern as those removed.
  const std::string self = std::to_string(platform::file_ops::processId());
  const std::string ended = std::to_string(kEnded);
  // The names put the process id after the name of the file being written, as in
  // "user_settings.json.2147483644-1-b.tmp". Both parts count: the process must have ended, and
  // the file must be one the launcher writes.
  const std::vector<std::string> left = {folder.exe + "." + ended + "-0-a.tmp",
                                         folder.dir / ("user_settings.json." + ended + "-1-b.tmp")};
  const std::vector<std::string> stay = {
      folder.dir / ("user_settings.json." + self + "-0-c.tmp"),  // this launcher's, being saved
      folder.dir / ("notes.txt." + ended + "-0-d.tmp"),          // not a file the launcher writes
  };
  for (const auto& f : left) writeAll(f, "left");
  for (const auto& f : stay) writeAll(f, "stays");
  // This object stands for the download in progress and must stay alive until after the clean-up.
  // In the test above `.new` was a plain file that nobody held, and there it was removed.
  auto download =
      platform::TempFile::createAt(folder.newFile, folder.exe, platform::FileMode::likeReplaced());
  ASSERT_TRUE(download) << download.error().message;
  RecordingSystem system;
  system.exe = folder.exe;

  ::testing::internal::CaptureStderr();
  cleanupLegacyUpdateFiles(system.calls());
  const std::string log = ::testing::internal::GetCapturedStderr();

  for (const auto& f : left) {
    EXPECT_FALSE(folder.has(f)) << f;
    EXPECT_NE(log.find(" [App] Successfully cleaned up temporary file of ended process " + ended +
                       ": " + f + "\n"),
              std::string::npos)
        << log;
  }
  for (const auto& f : stay) EXPECT_TRUE(folder.has(f)) << f;
  EXPECT_TRUE(folder.has(folder.newFile));
  // One line for each of the two removed temporaries; the files that stay are not mentioned.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

}  // namespace
}  // namespace zv::updater
