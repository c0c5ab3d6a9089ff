/*
 * Tests the full download used when a file cannot be repaired by a patch. The body goes to a
 * temporary file next to the target, is checked against the manifest's digest and only then takes
 * the target's place, with progress events sent on the way. Most tests spoil one of these steps
 * and check three things: the last event, the untouched old content and that no temporary file
 * remains. The one failure that keeps the temporary file is a target that cannot be replaced.
 */
#include "patcher/download.h"

#include <optional>

#ifndef _WIN32
#include <sys/mount.h>
#endif
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "patch_fixture.h"
#include "support/raw_server.h"

namespace zv::patcher {
namespace {

using namespace test;

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    content = binaryLike(300000, 7);
    entry = entryFor("bin/a.dll", content);
    target = dir / "bin/a.dll";
    // Different from the served content, so a test can tell whether the old file survived.
    writeAll(target, "damaged but precious");
  }

  // Runs one repair as the only file of its list. The reporter has to be started first, as it
  // supplies the totals for the events. `deltaFailure` is why the patch before it failed;
  // std::nullopt stands for no such reason.
  Status download(const std::string& domain, const std::optional<Error>& deltaFailure =
                                                 makeError("patch URL returned HTTP 404")) {
    net::Client client;
    reporter.startRepairs(1, entry.Size);
    reporter.startFile(0, entry);
    return downloadFullFile(client, domain, "bin/a.dll", target + ".tmp", target, entry,
                            deltaFailure, reporter, settings);
  }

  void expectTargetUntouched(const std::string& what) {
    EXPECT_EQ(readAll(target), "damaged but precious") << what;
    EXPECT_EQ(listFiles((dir / "bin")), std::vector<std::string>{"a.dll"}) << what;
  }

  TempDir dir;
  FaultServer server;
  std::string content, target;
  ManifestFile entry;
  RunSettings settings = quickSettings();
  Recorder rec;
  // Built from `rec`, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  RunProgress reporter{rec.fn()};
};

TEST_F(Download, StreamsReportsAndReplacesTheTarget) {
  server.serve("/files/client/bin/a.dll", content);
  // Counted before download() starts the repairs, and still part of the sum below, so starting
  // does not reset the bytes.
  reporter.countBytes(1000);  // a delta of an earlier entry
  ASSERT_TRUE(download(server.base()));
  EXPECT_EQ(readAll(target), content);
  EXPECT_EQ(listFiles(dir / "bin"), std::vector<std::string>{"a.dll"});
  EXPECT_EQ(reporter.bytesDone(), 1000 + static_cast<int64_t>(content.size()));

  ASSERT_GE(rec.events.size(), content.size() / kProgressPiece);
  int64_t previous = 1000;
  for (const PatchProgress& e : rec.events) {
    EXPECT_EQ(e.Status, "patching");
    EXPECT_EQ(e.Message, "Downloading a.dll");
    EXPECT_EQ(e.CurrentFile, "bin/a.dll");
    EXPECT_EQ(e.FilesCompleted, 1);
    EXPECT_EQ(e.TotalFiles, 1);
    // Each event moves forward by at least one byte and at most one progress piece, counting from
    // the 1000 already there.
    EXPECT_GT(e.BytesDownloaded, previous);
    EXPECT_LE(e.BytesDownloaded - previous, static_cast<int64_t>(kProgressPiece));
    // The download fills the range from 20 upwards. With 300000 bytes announced, the last event
    // stands at 301000 / 300000 * 80 + 20, about 100.27.
    EXPECT_DOUBLE_EQ(
        e.Progress,
        static_cast<double>(e.BytesDownloaded) / static_cast<double>(entry.Size) * 80 + 20);
    previous = e.BytesDownloaded;
  }
  // More bytes than announced: the bar is not clamped.
  EXPECT_GT(rec.events.back().Progress, 100);
}

TEST_F(Download, BrokenTransfersLeaveTheTargetAndNoTempFile) {
  const std::string path = "/files/client/bin/a.dll";
  struct Case {
    const char* name;
    Fault fault;
    // For 404 and 500 no file came at all, so the message gives the patch's failure as well; the
    // other cases name the fault of the download itself.
    std::string message;  // prefix of the error event's message
  };
  const Case cases[] = {
      {"cut with length",
       Fault{.kind = Fault::Kind::CutWithLength, .body = content, .head = 100000},
       "Failed to download bin/a.dll: "},
      {"cut chunked", Fault{.kind = Fault::Kind::CutChunked, .body = content, .head = 100000},
       "Failed to download bin/a.dll: "},
      {"stalled", Fault{.kind = Fault::Kind::Stall, .body = content, .head = 100000},
       "Failed to download bin/a.dll: no data received for 1000 ms"},
      {"wrong digest", Fault{.kind = Fault::Kind::Status, .status = 200, .body = content + "x"},
       "Downloaded file bin/a.dll failed its MD5 check (got " + md5Of(content + "x") +
           ", expected " + entry.MD5 + ")"},
      {"404", Fault{.kind = Fault::Kind::Status, .status = 404, .body = "no"},
       "Failed to update a.dll: full file download unavailable and BSDIFF patch failed (patch "
       "URL returned HTTP 404)"},
      {"500", Fault{.kind = Fault::Kind::Status, .status = 500, .body = "no"},
       "Failed to update a.dll: full file download unavailable and BSDIFF patch failed (patch "
       "URL returned HTTP 404)"},
  };
  for (const Case& c : cases) {
    server.fault(path, c.fault);
    // The recorder is shared by all cases, so without this an earlier case's error could pass for
    // the current one.
    rec.events.clear();
    EXPECT_FALSE(download(server.base())) << c.name;
    ASSERT_FALSE(rec.events.empty()) << c.name;
    const PatchProgress& last = rec.events.back();
    EXPECT_EQ(last.Status, "error") << c.name;
    EXPECT_TRUE(last.Message.starts_with(c.message)) << c.name << ": " << last.Message;
    EXPECT_EQ(last.CurrentFile, "") << c.name;
    expectTargetUntouched(c.name);
  }
}

TEST_F(Download, BodyCutWithoutAnyLengthFailsItsDigest) {
  const std::string half = content.substr(0, 1000);
  // With neither a length nor chunks, the close looks like a regular end and the transfer counts
  // as complete. Only the digest shows that 299000 bytes are missing.
  zv::test::RawServer raw(
      [&](const std::string&) { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + half; });
  const std::string domain = raw.url("");
  EXPECT_FALSE(download(domain));
  EXPECT_EQ(rec.events.back().Status, "error");
  EXPECT_NE(rec.events.back().Message.find("failed its MD5 check"), std::string::npos);
  expectTargetUntouched("no length");
}

TEST_F(Download, UnavailableWithoutReasonNamesThePath) {
  EXPECT_FALSE(download(server.base(), std::nullopt));
  EXPECT_EQ(rec.messages(), std::vector<std::string>{"Failed to download bin/a.dll"});
}

TEST_F(Download, UnavailableAfterADeltaKeepsWhyTheDeltaFailed) {
  const Status result = download(server.base());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, rec.events.back().Message);
  // The patch's error stays attached as the cause, so callers can reach it without taking the
  // message apart.
  ASSERT_NE(result.error().cause, nullptr);
  EXPECT_EQ(result.error().cause->message, "patch URL returned HTTP 404");
}

TEST_F(Download, StaleTempFileIsTruncatedAndEmptyBodyNeedsMatchingDigest) {
  // Left over from an earlier run and longer than the new body, so writing without truncating
  // would leave old bytes at the end.
  writeAll(target + ".tmp", std::string(5000, 's'));
  server.serve("/files/client/bin/a.dll", "");
  EXPECT_FALSE(download(server.base()));  // md5 of the real content
  EXPECT_TRUE(rec.events.size() == 1 && rec.events[0].Status == "error");
  expectTargetUntouched("empty body");

  writeAll(target + ".tmp", std::string(5000, 's'));
  // With the digest of empty content, the same empty body is a valid file and replaces the target.
  entry.MD5 = md5Of("");
  rec.events.clear();
  EXPECT_TRUE(download(server.base()));
  EXPECT_TRUE(rec.events.empty());  // no bytes, no progress
  EXPECT_EQ(readAll(target), "");
}

TEST_F(Download, OversizedBodyStopsAtTheTempFileCap) {
  entry.Size = 10;
  entry.MD5 = "";
  // The cap is twice the announced size plus a slack, 64 MiB by default: 2 * 10 + 67108864 =
  // 67108884.
  EXPECT_EQ(tempFileCap(10), 20 + (int64_t{64} << 20));
  EXPECT_EQ(tempFileCap(0), INT64_MAX);  // no announced size, no cap tied to it
  EXPECT_EQ(tempFileCap(-5), INT64_MAX);
  // Doubling this size would overflow, so the cap stops at the largest value.
  EXPECT_EQ(tempFileCap(INT64_MAX), INT64_MAX);

  // A small slack brings the cap down to 2 * 10 + 1000 = 1020, so a body of 1021 bytes is enough
  // to pass it.
  settings.tempFileSlack = 1000;
  const int64_t cap = tempFileCap(10, settings.tempFileSlack);
  EXPECT_EQ(cap, 1020);
  server.serve("/files/client/bin/a.dll", std::string(static_cast<size_t>(cap) + 1, 'z'));
  EXPECT_FALSE(download(server.base()));
  EXPECT_EQ(rec.events.back().Status, "error");
  EXPECT_NE(rec.events.back().Message.find("sent more than"), std::string::npos)
      << rec.events.back().Message;
  expectTargetUntouched("over the cap");
}

// The size is informative: an entry without one still downloads a large file.
TEST_F(Download, EntryWithoutSizeHasNoCap) {
  settings.tempFileSlack = 1000;
  ASSERT_GT(content.size(), 1000u);
  // Were zero taken as a real size, the cap would be 2 * 0 + 1000 bytes and this body would be
  // refused.
  entry.Size = 0;
  server.serve("/files/client/bin/a.dll", content);
  ASSERT_TRUE(download(server.base()));
  EXPECT_EQ(readAll(target), content);
}

TEST_F(Download, TargetThatCannotBeReplacedKeepsTheTempFile) {
  // A folder where the file should be: neither the rename nor the delete can succeed.
  std::filesystem::remove(target);
  // The file inside matters: an empty folder could simply be deleted to make room.
  writeAll(target + "/inside", "x");
  server.serve("/files/client/bin/a.dll", content);
  auto result = download(server.base());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("failed to overwrite " + target + ": "));
  EXPECT_EQ(rec.events.back().Status, "error");
  EXPECT_TRUE(rec.events.back().Message.starts_with("Failed to overwrite bin/a.dll: "));
  // The download was complete and had passed its check, so it is kept rather than thrown away.
  EXPECT_EQ(readAll(target + ".tmp"), content);
}

TEST_F(Download, ZeroAnnouncedBytesProgressByFiles) {
  server.serve("/files/client/bin/a.dll", content);
  entry.Size = 0;
  net::Client client;
  // Called directly because download() always reports file 0 of 1. With no bytes announced,
  // progress follows the files finished before this one: 1 / 4 * 80 + 20 = 40, the same for each
  // event of the file.
  reporter.startRepairs(4, 0);
  reporter.startFile(1, entry);
  ASSERT_TRUE(downloadFullFile(client, server.base(), "bin/a.dll", target + ".tmp", target, entry,
                               makeError("r"), reporter, quickSettings()));
  ASSERT_FALSE(rec.events.empty());
  for (const auto& e : rec.events) EXPECT_DOUBLE_EQ(e.Progress, 40.0);
}

#ifndef _WIN32  // mode bits, the umask and a tmpfs mount are POSIX's
TEST_F(Download, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask) {
  server.serve("/files/client/bin/a.dll", content);
  // Fixed so that the result does not depend on the environment: a new file gets 0666 without the
  // bits of 022, which is 0644.
  const mode_t previous = ::umask(022);
  ::chmod(target.c_str(), 0755);
  ASSERT_TRUE(download(server.base()));
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "replaced";

  // With no old file there is no mode to carry over, so the second download follows the umask.
  std::filesystem::remove(target);
  ASSERT_TRUE(download(server.base()));
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "new";
  ::umask(previous);
}
#endif

#ifndef _WIN32  // mode bits, the umask and a tmpfs mount are POSIX's
// The temporary file on a small filesystem that fills up mid-download.
TEST_F(Download, FullDiskLeavesTheTargetAndNoTempFile) {
  const std::string mnt = dir / "small";
  std::filesystem::create_directories(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  // Unmounts also when a check returns early, and before the fixture removes the folder that holds
  // the mount.
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{mnt};
  // The temporary file's path derives from the target's, so both now lie on the 64 KiB filesystem,
  // which cannot hold the 300000 bytes.
  target = mnt + "/a.dll";
  writeAll(target, "damaged but precious");
  server.serve("/files/client/bin/a.dll", content);
  EXPECT_FALSE(download(server.base()));
  EXPECT_EQ(rec.events.back().Status, "error");
  EXPECT_NE(rec.events.back().Message.find("No space left on device"), std::string::npos)
      << rec.events.back().Message;
  EXPECT_EQ(readAll(target), "damaged but precious");
  EXPECT_EQ(listFiles(mnt), std::vector<std::string>{"a.dll"});
}
#endif

}  // namespace
}  // namespace zv::patcher
