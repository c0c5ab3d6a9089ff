// Reads that must see one file, as it was listed, from its first byte to its last.
#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeAll;

// Links and FIFOs as POSIX makes them; the Windows side has only been cross-compiled so far.
#ifndef _WIN32
TEST(ReadUnchanged, ReadsOnlyTheListedFileAsItWas) {
  struct Case {
    const char* name;
    // Done to the file between its listing and the read.
    std::function<void(const fs::path& file, const fs::path& dir)> before;
    // Done once, while the first block is being consumed.
    std::function<void(const fs::path& file)> during;
    const char* says;  // nullptr: the read succeeds
  };
  // An empty function tests as false, so a case with {} skips that hook. The hooks under "before"
  // make the path differ from its stamp, and the one under "during" changes the file after the
  // read has begun.
  const Case cases[] = {
      {"untouched", {}, {}, nullptr},
      {"grown after the listing",
       [](const fs::path& file, const fs::path&) { writeAll(file.string(), "longer content"); },
       {},
       "changed since it was listed"},
      {"another file moved over it",
       [](const fs::path& file, const fs::path& dir) {
         // The rename puts a different file under the same name, so the path alone can't tell that
         // it is not the one listed.
         writeAll((dir / "other").string(), "0123456789ab");
         fs::rename(dir / "other", file);
       },
       {},
       "changed since it was listed"},
      {"a link to an outside file in its place",
       [](const fs::path& file, const fs::path& dir) {
         // Following the link would hand over content from another file, so the link itself must
         // be refused.
         writeAll((dir / "secret").string(), "0123456789ab");
         fs::remove(file);
         fs::create_symlink(dir / "secret", file);
       },
       {},
       "a symbolic link"},
      {"a FIFO in its place",
       [](const fs::path& file, const fs::path&) {
         // Opening a FIFO for reading normally waits for a writer, and none comes here. The
         // refusal must not depend on such an open.
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       },
       {},
       "not a regular file"},
      {"appended to while read",
       {},
       [](const fs::path& file) { std::ofstream(file, std::ios::app) << "more"; },
       "changed while it was read"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir.path() / "data.pak";
    // At 1024 bytes a block, 3000 bytes arrive as 1024, 1024 and 952, so more is still to be read
    // when the first block is being consumed.
    writeAll(file.string(), std::string(3000, 'x'));
    auto listed = stampOf(file.string());
    ASSERT_TRUE(listed) << c.name;
    EXPECT_EQ(listed->kind, FileStamp::Kind::Regular);
    if (c.before) c.before(file, dir.path());
    std::string seen;
    bool once = true;
    const Status read =
        readUnchanged(file.string(), *listed, 1024, [&](std::string_view block) -> Status {
          // The exchange lets the hook run for the first block only. Blocks may already have been
          // handed over when a change is noticed, so a caller can rely on them only once the read
          // has returned success.
          if (c.during && std::exchange(once, false)) c.during(file);
          seen.append(block);
          return {};
        });
    if (!c.says) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      EXPECT_EQ(seen, std::string(3000, 'x')) << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_NE(read.error().message.find(c.says), std::string::npos)
          << c.name << ": " << read.error().message;
    }
  }
}

// Containment is judged on where the paths lead after links are followed, not on their text, and
// the inner path need not exist yet.
TEST(LiesWithin, SeesThroughLinks) {
  TempDir root;
  const fs::path build = root.path() / "build";
  fs::create_directories(build / "sub");
  // One link leads into build from outside, the other leads from inside build back to the root
  // above it.
  fs::create_directory_symlink(build / "sub", root.path() / "into-build");
  fs::create_directory_symlink(root.path(), build / "sub" / "up");
  struct Case {
    fs::path inner, outer;
    bool within;
  };
  // into-build/not-yet/x resolves to build/sub/not-yet/x and is inside. build/sub/up/site starts
  // with build in text but resolves to site below the root, so it is outside. build-other merely
  // shares the first letters of the name.
  const Case cases[] = {
      {build / "site", build, true},
      {build, build, true},
      {root.path() / "site", build, false},
      {root.path() / "into-build", build, true},
      {root.path() / "into-build" / "not-yet" / "x", build, true},
      {build / "sub" / "up" / "site", build, false},
      {build / ".." / "site", build, false},
      {root.path() / "build-other", build, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(liesWithin(c.inner.string(), c.outer.string()), c.within) << c.inner;
  }
}

#endif

}  // namespace
}  // namespace zv::platform
