// Patches from our delta writer, applied by our applier and by Debian's bspatch.
#include <cstdlib>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "bspatch/bspatch.h"
#include "publish/bsdiff.h"
#include "publish/bsdiff_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::readAll;
using test::TempDir;
using test::writeAll;

#ifndef _WIN32
int debiansBspatch(const std::string& old, const std::string& out, const std::string& patch) {
  return test::runProgram("/usr/bin/bspatch", {old, out, patch}).status;
}
#endif

struct Rng {
  uint64_t state;
  uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 17;
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

std::string randomBytes(size_t size, uint64_t seed) {
  Rng rng{seed};
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng.next());
  return out;
}

// Looks like code: repeating layouts with addresses that vary.
std::string binaryLike(size_t size, uint64_t seed) {
  Rng rng{seed};
  std::string out(size, '\0');
  uint64_t word = 0;
  for (size_t i = 0; i < size; ++i) {
    if (i % 32 == 0) word = rng.next();
    out[i] = (i % 8 < 3) ? static_cast<char>(word >> (8 * (i % 8))) : static_cast<char>(i % 8 * 17);
  }
  return out;
}

// What a relink does: words shifted every few hundred bytes.
std::string scatteredEdits(std::string s, uint64_t seed) {
  Rng rng{seed};
  for (size_t i = 200 + rng.below(800); i + 4 < s.size(); i += 200 + rng.below(800)) {
    s[i] = static_cast<char>(s[i] + 16);
  }
  return s;
}

std::string insertionsAndDeletions(const std::string& s, uint64_t seed) {
  Rng rng{seed};
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t run = std::min(s.size() - i, 1000 + rng.below(5000));
    out.append(s, i, run);
    i += run;
    if (rng.below(2) == 0) {
      out += randomBytes(1 + rng.below(300), rng.next());
    } else {
      i += 1 + rng.below(300);
    }
  }
  return out;
}

std::string repeated(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

std::string inserted(std::string s, size_t at, const std::string& what) {
  return s.insert(at, what);
}

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string textOf(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

struct Pair {
  std::string name;
  std::string oldData;
  std::string newData;
  // Upper bound on the patch size as a share of the new size, where the pair has a lot in
  // common; 0 when nothing is expected.
  double maxShare = 0;
};

std::vector<Pair> pairs() {
  const std::string base = binaryLike(300000, 1);
  return {
      {"both empty", "", ""},
      {"empty old", "", base},
      {"empty new", base, ""},
      {"identical", base, base, 0.01},
      {"appended", base, base + randomBytes(5000, 2), 0.05},
      {"truncated", base, base.substr(0, 170001), 0.01},
      {"scattered edits", base, scatteredEdits(base, 3), 0.1},
      {"insertions and deletions", base, insertionsAndDeletions(base, 4), 0.2},
      {"random data", randomBytes(100000, 5), randomBytes(120000, 6)},
      {"single byte", "a", "b"},
      // Padding and repeated records: every position matches far ahead.
      {"zeros with one byte inserted", std::string(2 << 20, '\0'),
       inserted(std::string(2 << 20, '\0'), 1 << 20, "x"), 0.01},
      {"a repeated 4 KiB block, shifted", repeated(randomBytes(4096, 7), 256),
       inserted(repeated(randomBytes(4096, 7), 256), 300000, "zv"), 0.01},
      {"one repeated text line, one changed", repeated("realm=Far Shore;port=28000\n", 40000),
       repeated("realm=Far Shore;port=28000\n", 20000) + "realm=Far Shore;port=28001\n" +
           repeated("realm=Far Shore;port=28000\n", 19999),
       0.01},
  };
}

TEST(Bsdiff, RoundTripsThroughOurApplierAndDebiansBspatch) {
  TempDir dir;
  for (const Pair& p : pairs()) {
    auto patch = publish::CreateBsDiffPatch(bytesOf(p.oldData), bytesOf(p.newData), 2);
    ASSERT_TRUE(patch) << p.name << ": " << patch.error().message;
    auto ours = bspatch::ApplyBsPatchBytes(bytesOf(p.oldData), bytesOf(*patch));
    ASSERT_TRUE(ours) << p.name << ": " << ours.error().message;
    EXPECT_EQ(textOf(*ours), p.newData) << p.name;
    if (p.maxShare > 0) {
      EXPECT_LT(static_cast<double>(patch->size()), p.maxShare * p.newData.size()) << p.name;
    }

#ifndef _WIN32  // Debian's bspatch is a Linux program
    writeAll(dir / "old", p.oldData);
    writeAll(dir / "patch", *patch);
    std::remove((dir / "out").c_str());
    ASSERT_EQ(debiansBspatch(dir / "old", dir / "out", dir / "patch"), 0) << p.name;
    EXPECT_EQ(readAll(dir / "out"), p.newData) << p.name;
#endif
  }
}

// Content past one slice is searched in several slices at once; the result must still
// rebuild exactly, and not depend on how many threads did the search.
TEST(Bsdiff, LargeFileIsTheSameWhateverTheThreadCount) {
  const publish::BsDiffSettings settings{.sliceSize = int64_t{64} << 10};
  const std::string oldData = binaryLike(1 << 20, 7);
  const std::string newData = insertionsAndDeletions(scatteredEdits(oldData, 8), 9);
  auto one = publish::CreateBsDiffPatch(bytesOf(oldData), bytesOf(newData), 1, settings);
  auto four = publish::CreateBsDiffPatch(bytesOf(oldData), bytesOf(newData), 4, settings);
  ASSERT_TRUE(one && four);
  EXPECT_EQ(*one, *four);
  EXPECT_LT(one->size(), newData.size() / 10);
  auto ours = bspatch::ApplyBsPatchBytes(bytesOf(oldData), bytesOf(*one));
  ASSERT_TRUE(ours) << ours.error().message;
  EXPECT_TRUE(textOf(*ours) == newData);

  TempDir dir;
  writeAll(dir / "old", oldData);
  writeAll(dir / "new", newData);
  ASSERT_TRUE(publish::CreateBsDiffFile(dir / "old", dir / "new", dir / "patch", 2, settings));
  EXPECT_EQ(readAll(dir / "patch"), *one);
#ifndef _WIN32
  ASSERT_EQ(debiansBspatch(dir / "old", dir / "out", dir / "patch"), 0);
  EXPECT_EQ(readAll(dir / "out"), newData);
#endif
}

// Compressed archives and textures look random to the search, so only its matches can keep
// their deltas small; the sizes cross the 4 MiB slices the new content is searched in.
TEST(Bsdiff, IncompressibleFilesPastOneSliceGiveDeltasAsSmallAsDebians) {
  constexpr size_t kMiB = size_t{1} << 20;
  struct Case {
    const char* name;
    std::string oldData, newData;
  };
  auto edited = [](std::string s, size_t at, size_t length) {
    for (size_t i = at; i < at + length; ++i) s[i] = static_cast<char>(~s[i]);
    return s;
  };
  const std::string twelve = randomBytes(12'000'000, 21);
  const std::string nine = randomBytes(9'000'000, 22);
  const std::string six = randomBytes(6'000'000, 23);
  const Case cases[] = {
      {"16 bytes edited in the middle of 12 MB", twelve, edited(twelve, 6'000'000, 16)},
      {"100 bytes inserted at 5 MB of 9 MB", nine, inserted(nine, 5'000'000, randomBytes(100, 24))},
      {"1000 bytes deleted at 4.5 MB of 6 MB", six,
       six.substr(0, 4'500'000) + six.substr(4'501'000)},
      {"edits across both slice ends of 9 MB", nine,
       edited(edited(nine, 4 * kMiB - 5, 10), 8 * kMiB - 3, 6)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    auto patch = publish::CreateBsDiffPatch(bytesOf(c.oldData), bytesOf(c.newData), 2);
    ASSERT_TRUE(patch) << c.name << ": " << patch.error().message;
    auto ours = bspatch::ApplyBsPatchBytes(bytesOf(c.oldData), bytesOf(*patch));
    ASSERT_TRUE(ours) << c.name << ": " << ours.error().message;
    EXPECT_TRUE(textOf(*ours) == c.newData) << c.name;
    // Debian's are a few hundred bytes for each of these.
    EXPECT_LT(patch->size(), 2048u) << c.name;
#ifndef _WIN32
    writeAll(dir / "old", c.oldData);
    writeAll(dir / "new", c.newData);
    ASSERT_EQ(
        test::runProgram("/usr/bin/bsdiff", {dir / "old", dir / "new", dir / "theirs"}).status, 0);
    EXPECT_LE(patch->size(), 3 * readAll(dir / "theirs").size()) << c.name;
#endif
  }
}

// Publishing skips the search for a pair with almost nothing in common, and only for such.
TEST(Bsdiff, UnrelatedPairsAreSkippedOnlyWhenAsked) {
  const std::string base = binaryLike(1 << 20, 10);
  const std::string other = randomBytes(1 << 20, 11);
  struct Case {
    const char* name;
    std::string oldData, newData;
    bool related;
  };
  const Case cases[] = {
      {"rebuild", base, scatteredEdits(base, 12), true},
      {"a fifth kept", base, base.substr(0, 200 << 10) + other.substr(200 << 10), true},
      {"recompressed", base, other, false},
      {"empty old", "", other, false},
      {"small and unrelated", randomBytes(1000, 13), randomBytes(1000, 14), true},
  };
  for (const Case& c : cases) {
    auto maybe = publish::CreateBsDiffPatchIfRelated(bytesOf(c.oldData), bytesOf(c.newData), 2);
    ASSERT_TRUE(maybe) << c.name;
    ASSERT_EQ(maybe->has_value(), c.related) << c.name;
    if (c.related) {
      EXPECT_EQ(**maybe, *publish::CreateBsDiffPatch(bytesOf(c.oldData), bytesOf(c.newData), 2))
          << c.name;
    }
  }
}

TEST(Bsdiff, MissingInputIsAnErrorAndWritesNothing) {
  TempDir dir;
  writeAll(dir / "new", "x");
  auto ok = publish::CreateBsDiffFile(dir / "none", dir / "new", dir / "patch", 1);
  ASSERT_FALSE(ok);
  EXPECT_NE(ok.error().message.find(dir / "none"), std::string::npos) << ok.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir / "patch"));
}

}  // namespace
}  // namespace zv
