/*
 * Applies patches to real files and checks both the result and what is left in the folder. Each
 * test writes its old file and a patch from makePatch into a folder of its own, calls
 * ApplyBsPatchFile, then reads the target back or compares the error text. Listing the folder
 * afterwards is how leftover temporary files are noticed, so tests that do so must account for
 * each file they wrote themselves.
 */
#include "bspatch/bspatch_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "bspatch/patch_builder.h"

namespace zv::bspatch {
namespace {

using namespace zv::testing;
namespace fs = std::filesystem;

// The folder's name joins the process id and the test's name, so tests running at the same time in
// separate processes do not see each other's files. That matters because entries() expects to know
// everything in it.
class ApplyBsPatchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zv-bspatch-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs after a failed ASSERT too, so an aborted test leaves nothing behind.
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const Bytes& data) {
    auto path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return path.string();
  }

  // A file that cannot be opened reads as empty. A test that expects an empty result must
  // therefore also check that the file exists.
  static Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Names in the folder, so that a leftover temporary file shows up.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// "hello" -> "ifmmp!" : every byte plus one, then one extra byte.
Bytes goodPatch() { return makePatch(controlOf({{5, 1, 0}}), Bytes(5, 1), bytesOf("!"), 6); }

TEST_F(ApplyBsPatchFileTest, WritesTheNewFile) {
  const auto old = write("old", bytesOf("hello"));
  const auto patch = write("patch", goodPatch());
  const auto target = (dir_ / "new").string();
  ASSERT_TRUE(ApplyBsPatchFile(old, target, patch));
  EXPECT_EQ(read(target), bytesOf("ifmmp!"));
  EXPECT_EQ(entries(), (std::set<std::string>{"old", "patch", "new"}));
}

#ifndef _WIN32  // mode bits are POSIX's
TEST_F(ApplyBsPatchFileTest, PatchesInPlaceAndKeepsPermissions) {
  const auto old = write("file", bytesOf("hello"));
  ::chmod(old.c_str(), 0750);
  const auto patch = write("patch", goodPatch());
  // Old file and target are the same path, so the new content must replace the file without losing
  // the old bytes it is computed from. The mode has to be carried over to the new content.
  ASSERT_TRUE(ApplyBsPatchFile(old, old, patch));
  EXPECT_EQ(read(old), bytesOf("ifmmp!"));
  struct stat st {};
  ASSERT_EQ(::stat(old.c_str(), &st), 0);
  // The mask drops the file type, which st_mode also holds, and keeps the permission bits with
  // setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}
#endif

TEST_F(ApplyBsPatchFileTest, EmptyOldAndEmptyNew) {
  const auto empty = write("empty", {});
  // With no control entries and a size of 0, nothing is taken from the old file. The opposite case
  // below copies 0 bytes from the diff and 3 from the extra block, so it needs no old bytes.
  const auto toEmpty = write("to-empty", makePatch({}, {}, {}, 0));
  const auto fromEmpty =
      write("from-empty", makePatch(controlOf({{0, 3, 0}}), {}, bytesOf("abc"), 3));
  ASSERT_TRUE(ApplyBsPatchFile(write("some", bytesOf("xyz")), (dir_ / "a").string(), toEmpty));
  EXPECT_TRUE(fs::exists(dir_ / "a"));
  EXPECT_EQ(read((dir_ / "a").string()), Bytes{});
  ASSERT_TRUE(ApplyBsPatchFile(empty, (dir_ / "b").string(), fromEmpty));
  EXPECT_EQ(read((dir_ / "b").string()), bytesOf("abc"));
}

TEST_F(ApplyBsPatchFileTest, FailuresLeaveNoFileBehind) {
  const auto old = write("old", bytesOf("hello"));
  const auto good = write("good", goodPatch());
  // The control entry asks for 5 diff bytes but the block holds 3, so the fault appears only once
  // decoding has begun. The next patch is just the 8 bytes of the magic and fails before that.
  const auto truncated = write("truncated", makePatch(controlOf({{5, 1, 0}}), Bytes(3, 1), {}, 6));
  const auto shortPatch = write("short", bytesOf("BSDIFF40"));
  const auto missing = (dir_ / "missing").string();
  struct Case {
    const char* name;
    std::string old, patch;
    std::string message;
  } cases[] = {
      {"patch fault", old, truncated, truncated + ": error reading diff block: unexpected EOF"},
      {"header fault", old, shortPatch, shortPatch + ": invalid patch: header too short"},
      {"missing patch", old, missing, "open " + missing + ": No such file or directory"},
      {"missing old file", missing, good, "open " + missing + ": No such file or directory"},
      {"old file is a folder", dir_.string(), good, "read " + dir_.string() + ": Is a directory"},
  };
  // Taken after the inputs are written, so any name that appears later comes from the call under
  // test.
  const auto before = entries();
  for (const auto& c : cases) {
    auto fresh = ApplyBsPatchFile(c.old, (dir_ / "new").string(), c.patch);
    ASSERT_FALSE(fresh) << c.name;
#ifdef _WIN32
    // Windows words the system's errors itself (and refuses to open a folder): there the file
    // named is what must hold.
    if (c.message.ends_with("No such file or directory") || c.message.ends_with("Is a directory")) {
      // Cuts the path out of the expected text: it starts after the first blank and ends at the
      // last ": ". From "open /t/missing: No such file or directory" this leaves "/t/missing".
      const size_t from = c.message.find(' ') + 1;
      const std::string named = c.message.substr(from, c.message.rfind(": ") - from);
      EXPECT_NE(fresh.error().message.find(" " + named + ": "), std::string::npos)
          << c.name << ": " << fresh.error().message;
    } else {
      EXPECT_EQ(fresh.error().message, c.message) << c.name;
    }
#else
    EXPECT_EQ(fresh.error().message, c.message) << c.name;
#endif
    // An existing target keeps its content.
    const auto kept = write("kept", bytesOf("previous"));
    EXPECT_FALSE(ApplyBsPatchFile(c.old, kept, c.patch)) << c.name;
    EXPECT_EQ(read(kept), bytesOf("previous")) << c.name;
    // The test's own file has to go before the folder is compared, and so that the next case
    // starts from the same state.
    fs::remove(kept);
    EXPECT_EQ(entries(), before) << c.name;
  }
}

// Large outputs reach the file in pieces while the rest is still decoded.
TEST_F(ApplyBsPatchFileTest, LargeOutputWrittenInPieces) {
  // Pieces of 256 KiB against an output of 2 MiB make eight pieces, so writing starts long before
  // decoding ends.
  const SinkSettings settings{.piece = int64_t{256} << 10};
  const int64_t size = int64_t{2} << 20;
  const Bytes oldData = binaryLike(static_cast<size_t>(size), 11);
  const auto old = write("old", oldData);
  // Diff bytes are added to the old ones, so a diff of zeros gives the old data back and the
  // target can be compared with it directly.
  const Bytes zeros(static_cast<size_t>(size), 0);
  const auto whole = write("whole", makePatch(controlOf({{size, 0, 0}}), zeros, {}, size));
  const auto target = (dir_ / "new").string();
  ASSERT_TRUE(ApplyBsPatchFile(old, target, whole, settings));
  EXPECT_TRUE(read(target) == oldData);
  // Removed so that the listing at the end can show that the failing run made no target.
  fs::remove(target);

  // The diff runs out after more than one piece has been written.
  const Bytes part(static_cast<size_t>(size * 3 / 5 + 1), 0);
  // The diff holds 1258292 of the 2097152 bytes the control entry asks for. That is four full
  // pieces and part of a fifth, so output already written must be taken away again.
  const auto cut = write("cut", makePatch(controlOf({{size, 0, 0}}), part, {}, size));
  auto result = ApplyBsPatchFile(old, target, cut, settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, cut + ": error reading diff block: unexpected EOF");
  EXPECT_EQ(entries(), (std::set<std::string>{"old", "whole", "cut"}));
}

TEST_F(ApplyBsPatchFileTest, UnwritableTargetFolder) {
  const auto old = write("old", bytesOf("hello"));
  const auto patch = write("patch", goodPatch());
  auto result = ApplyBsPatchFile(old, (dir_ / "no-such-folder" / "new").string(), patch);
  ASSERT_FALSE(result);
  // The temporary file is what cannot be created here, so the error speaks of it. The missing
  // folder is not made on the way.
  EXPECT_NE(result.error().message.find("create temporary file for"), std::string::npos)
      << result.error().message;
  EXPECT_EQ(entries(), (std::set<std::string>{"old", "patch"}));
}

TEST_F(ApplyBsPatchFileTest, OutputThatCannotBeAllocatedIsAnError) {
  std::ifstream mode("/proc/sys/vm/overcommit_memory");
  // Starts as 1 so that the test is skipped where the file cannot be read, as well as where the
  // kernel grants every request.
  int overcommit = 1;
  mode >> overcommit;
  if (overcommit == 1) GTEST_SKIP() << "the kernel promises any amount of memory";
  const auto old = write("old", bytesOf("hello"));
  // The patch claims an output of 2^40 bytes, which is the 1099511627776 in the message, yet
  // carries no data for it. The error must come from the allocation, before the missing data is
  // noticed.
  const auto patch = write("patch", makePatch(controlOf({{0, 1, 0}}), {}, {}, int64_t{1} << 40));
  auto result = ApplyBsPatchFile(old, (dir_ / "new").string(), patch);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "cannot allocate 1099511627776 bytes for the patched output");
  EXPECT_EQ(entries(), (std::set<std::string>{"old", "patch"}));
}

}  // namespace
}  // namespace zv::bspatch
