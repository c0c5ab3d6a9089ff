/*
 * Tests repairing a file by downloading a BSDIFF40 patch, applying it to a base file and writing
 * the result over the target. Each test serves a patch, often a spoiled one, runs one attempt and
 * then looks at the reason returned and at the files on disk. The rule throughout is that a failed
 * attempt leaves the target's bytes as they were. The base and the target are separate paths, so a
 * backup can serve as the base when the target is gone.
 */
#include "patcher/delta.h"

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "patch_fixture.h"

namespace zv::patcher {
namespace {

using namespace test;

TEST(ResolvePatchURL, FollowsTheFourForms) {
  struct Case {
    std::string patchURL;
    std::string url;
  };
  const Case cases[] = {
      {"", "https://d/files/client/bin/a.dll.bsdiff"},
      {"http://cdn/x.bsdiff", "http://cdn/x.bsdiff"},
      {"https://cdn/x.bsdiff", "https://cdn/x.bsdiff"},
      {"/deltas/x.bsdiff", "https://d/deltas/x.bsdiff"},
      {"deltas/x.bsdiff", "https://d/files/client/deltas/x.bsdiff"},
      {"HTTPS://cdn/x.bsdiff", "https://d/files/client/HTTPS://cdn/x.bsdiff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolvePatchURL("https://d", "bin/a.dll", c.patchURL), c.url) << c.patchURL;
  }
}

// Gives each test an old file on disk, its new content, a patch between the two and a manifest
// entry that describes the new content. Nothing is served yet, so a test that serves no patch gets
// a 404.
class Delta : public ::testing::Test {
 protected:
  void SetUp() override {
    oldData = binaryLike(20000, 1);
    newData = rebuilt(oldData, 2);
    patch = makeDelta(oldData, newData);
    ASSERT_FALSE(patch.empty());
    target = dir / "bin/a.dll";
    writeAll(target, oldData);
    entry = entryFor("bin/a.dll", newData);
  }
  static std::string reasonOf(const DeltaOutcome& out) { return out ? "" : out.error().message; }
  // `base` is what the patch is applied to; the result always goes to `target`. Each attempt has
  // its own client, so no connection carries over from one to the next.
  DeltaOutcome attempt(const std::string& base, const RunSettings& settings = quickSettings()) {
    net::Client client;
    return tryApplyBsDiffPatch(client, server.base(), target, base, "bin/a.dll", entry, settings);
  }

  TempDir dir;
  FaultServer server;
  std::string oldData, newData, patch, target;
  ManifestFile entry;
};

TEST_F(Delta, AppliesAVerifiedPatchOverTheTarget) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  entry.PatchMD5 = md5Of(patch);
  const DeltaOutcome out = attempt(target);
  ASSERT_TRUE(out) << reasonOf(out);
  // Success yields the size of the patch that was fetched, not the size of the rebuilt file.
  EXPECT_EQ(*out, static_cast<int64_t>(patch.size()));
  EXPECT_EQ(readAll(target), newData);
}

TEST_F(Delta, ReadOnlyTargetIsRewritten) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  namespace fs = std::filesystem;
  // The target starts at 0444, which a plain open for writing would refuse to an ordinary user.
  fs::permissions(fsPath(target),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(attempt(target).has_value());
  EXPECT_EQ(readAll(target), newData);
  const auto mode = fs::status(fsPath(target)).permissions() & fs::perms::mask;
#ifdef _WIN32  // the read-only attribute is all there is
  EXPECT_NE(mode & fs::perms::owner_write, fs::perms::none);
#else
  EXPECT_EQ(mode, static_cast<fs::perms>(0644));  // owner write added, the rest kept
#endif
}

TEST_F(Delta, EachFailureHasItsReasonAndLeavesTheTarget) {
  const std::string delta = "/files/client/bin/a.dll.bsdiff";
  std::string corrupt = patch;
  // The BSDIFF40 header takes 32 bytes: 8 of magic and three 8-byte numbers. Byte 40 is therefore
  // the ninth of the control block, and the header itself stays valid, so the error comes from
  // decoding.
  corrupt[40] ^= 0x55;  // inside the control block's bzip2 stream
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string reason;   // a prefix of the reason
    bool caused = false;  // the step below's error stays attached
  };
  // The setups hold references to the fixture and run inside the loop, so they can alter `entry`
  // for their own case. The "short" patch has the right magic but only 8 + 12 = 20 bytes, less
  // than a header.
  const std::vector<Case> cases = {
      {"404", [&] {}, "patch URL returned HTTP 404"},
      {"500",
       [&] { server.fault(delta, Fault{.kind = Fault::Kind::Status, .status = 500, .body = ""}); },
       "patch URL returned HTTP 500"},
      {"short", [&] { server.serve(delta, "BSDIFF40" + std::string(12, '\0')); },
       "invalid BSDIFF40 header in patch file"},
      {"magic", [&] { server.serve(delta, "BSDIFF41" + patch.substr(8)); },
       "invalid BSDIFF40 header in patch file"},
      {"patch md5",
       [&] {
         server.serve(delta, patch);
         entry.PatchMD5 = std::string(32, '0');
       },
       "patch file MD5 mismatch (got " + md5Of(patch) + ", expected " + std::string(32, '0') + ")"},
      {"decode", [&] { server.serve(delta, corrupt); }, "bspatch decode error (", true},
      {"result md5",
       [&] {
         server.serve(delta, patch);
         entry.MD5 = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
       },
       "reconstructed MD5 mismatch (got " + md5Of(newData) +
           ", expected FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF)"},
      {"stalled",
       [&] { server.fault(delta, Fault{.kind = Fault::Kind::Stall, .body = patch, .head = 100}); },
       "failed to read patch response body (no data received for 1000 ms)", true},
      {"redirect to file",
       [&] {
         server.fault(delta,
                      Fault{.kind = Fault::Kind::Redirect, .location = "file:///etc/hostname"});
       },
       "failed to fetch patch URL (GET ", true},
  };
  for (const Case& c : cases) {
    // The order matters: the last case's reply and entry are cleared before the new setup changes
    // them. The "404" case has an empty setup and relies on this removal.
    server.remove(delta);
    entry = entryFor("bin/a.dll", newData);
    c.setup();
    const DeltaOutcome out = attempt(target);
    ASSERT_FALSE(out) << c.name;
    EXPECT_TRUE(reasonOf(out).starts_with(c.reason)) << c.name << ": " << reasonOf(out);
    ASSERT_EQ(out.error().cause != nullptr, c.caused) << c.name;
    if (c.caused) {
      // The lower error is kept as an object and also quoted in the reason, so a log of the
      // message alone still tells what happened.
      EXPECT_NE(reasonOf(out).find(out.error().cause->message), std::string::npos) << c.name;
    }
    EXPECT_EQ(readAll(target), oldData) << c.name;
  }
}

TEST_F(Delta, OverTheCapFailsBeforeApplying) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  RunSettings settings = quickSettings();
  // One byte under the patch's size, the smallest excess that must be refused.
  settings.deltaCap = patch.size() - 1;
  const DeltaOutcome out = attempt(target, settings);
  EXPECT_FALSE(out);
  EXPECT_EQ(reasonOf(out), "failed to read patch response body (response body exceeds " +
                               std::to_string(patch.size() - 1) + " bytes)");
  EXPECT_EQ(readAll(target), oldData);
}

// A header's output size is checked against the manifest before anything is allocated.
TEST_F(Delta, OutputSizeMustMatchTheManifest) {
  std::string claimsMore = patch;
  const uint64_t eightGiB = uint64_t{8} << 30;
  // Bytes 24 to 31 of the header hold the output size, lowest byte first, after the magic and the
  // two block lengths. 8 GiB is 2^33, so byte 28 becomes 2 and the other seven become 0.
  for (int i = 0; i < 8; ++i) claimsMore[24 + i] = static_cast<char>(eightGiB >> (8 * i));
  struct Case {
    const char* name;
    std::string patch;
    int64_t size;
    std::string reason;  // a prefix of the reason
  };
  const Case cases[] = {
      {"one byte more declared", patch, static_cast<int64_t>(newData.size()) + 1,
       fmt::format("patch output size {} does not match the manifest size {}", newData.size(),
                   newData.size() + 1)},
      {"8 GiB claimed", claimsMore, static_cast<int64_t>(newData.size()),
       fmt::format("patch output size {} does not match the manifest size {}", eightGiB,
                   newData.size())},
      // Without a declared size the claim stands, but costs nothing until bytes arrive.
      {"8 GiB claimed, no size declared", claimsMore, 0, "bspatch decode error ("},
  };
  for (const Case& c : cases) {
    server.serve("/files/client/bin/a.dll.bsdiff", c.patch);
    entry = entryFor("bin/a.dll", newData);
    // Replaces the true size set by entryFor, while the digest stays that of the real content.
    entry.Size = c.size;
    const DeltaOutcome out = attempt(target);
    EXPECT_FALSE(out) << c.name;
    EXPECT_TRUE(reasonOf(out).starts_with(c.reason)) << c.name << ": " << reasonOf(out);
    EXPECT_EQ(readAll(target), oldData) << c.name;
    // The listing also shows that no temporary file is left beside the target.
    EXPECT_EQ(listFiles(dir / "bin"), std::vector<std::string>{"a.dll"}) << c.name;
  }
}

#ifndef _WIN32  // /proc, a file size limit and mode bits are POSIX's
// A base that cannot be read whole is never patched.
TEST_F(Delta, UnreadableBaseIsNotPatched) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  // A folder at the base's path passes a check that something exists there but cannot be read as a
  // file.
  std::filesystem::create_directories(target + ".bak");
  DeltaOutcome out = attempt(target + ".bak");
  EXPECT_FALSE(out);
  EXPECT_EQ(reasonOf(out),
            "failed to read base file a.dll.bak (read " + target + ".bak: Is a directory)");
  // A system file whose reads fail.
  entry.MD5 = "";
  // It exists, but reading from its start fails because nothing is mapped at address 0. The
  // failure thus comes from the read, not from a missing file.
  out = attempt("/proc/self/mem");
  EXPECT_FALSE(out);
  EXPECT_EQ(reasonOf(out),
            "failed to read base file mem (read /proc/self/mem: Input/output error)");
  EXPECT_EQ(readAll(target), oldData);
}
#endif

TEST_F(Delta, MissingBaseSendsNoRequest) {
  const DeltaOutcome out = attempt(dir / "bin/gone.dll");
  EXPECT_EQ(reasonOf(out), "base file gone.dll does not exist on client");
  // The base is checked before the network is used, so a patch that could not be applied is not
  // downloaded.
  EXPECT_EQ(server.hits("/files/client/bin/a.dll.bsdiff"), 0);
}

TEST_F(Delta, AppliesToABackupWhenTheTargetIsGone) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  // The target's path is now free: the patched file is created there, and the backup it was built
  // from stays as it was.
  std::filesystem::rename(target, target + ".bak");
  EXPECT_TRUE(attempt(target + ".bak").has_value());
  EXPECT_EQ(readAll(target), newData);
  EXPECT_EQ(readAll(target + ".bak"), oldData);
}

#ifndef _WIN32  // /proc, a file size limit and mode bits are POSIX's
// A write that fails part-way (here the process's file-size limit) must not cut the target.
TEST_F(Delta, AFailedWriteLeavesTheTargetWhole) {
  // 3 << 20 is 3145728 bytes, three times the limit of 1048576 set below, so the write starts and
  // then fails on the way.
  newData = binaryLike(3 << 20, 5);
  patch = makeDelta(oldData, newData);
  entry = entryFor("bin/a.dll", newData);
  server.serve("/files/client/bin/a.dll.bsdiff", patch);

  struct rlimit previous {};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with "File too large", an error the code can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 1 << 20;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so only the attempt runs under it; it is lifted before
  // the checks.
  const DeltaOutcome out = attempt(target);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(out);
  EXPECT_TRUE(reasonOf(out).starts_with("failed to write patched file to " + target + " ("))
      << reasonOf(out);
  EXPECT_NE(reasonOf(out).find("File too large"), std::string::npos) << reasonOf(out);
  EXPECT_EQ(readAll(target), oldData);
  EXPECT_EQ(listFiles(dir / "bin"), std::vector<std::string>{"a.dll"});
}
#endif

#ifndef _WIN32  // /proc, a file size limit and mode bits are POSIX's
// A repaired file keeps its permissions; the owner's write is added when it was missing.
TEST_F(Delta, RepairedFileKeepsItsMode) {
  server.serve("/files/client/bin/a.dll.bsdiff", patch);
  // Under this umask a file created in the ordinary way gets 0644, so 0755 afterwards shows that
  // the old mode was carried over.
  const mode_t previous = ::umask(022);
  ::chmod(target.c_str(), 0755);
  EXPECT_TRUE(attempt(target).has_value());
  ::umask(previous);
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask removes the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}
#endif

}  // namespace
}  // namespace zv::patcher
