/*
 * Runs ApplyBsPatchBytes over hand-built and real BSDIFF40 patches and compares its output or its
 * exact error text. The hand-built ones come from the patch builder's helpers. Failure tables go
 * through errorOf, which turns a result into one string, so a wrong success and a wrong message
 * fail the same way. Their expected messages also fix the order in which the header, control, diff
 * and extra data are checked. The last tests compare with a model computed alongside the patch,
 * and with the installed bsdiff and bspatch programs, which exchange files with the test through a
 * temporary folder.
 */
#include "bspatch/bspatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "bspatch/patch_builder.h"

namespace zv::bspatch {
namespace {

using namespace zv::testing;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// Two of these already exceed the int64_t range: 2 * 2^62 is 2^63, one more than kMax. The
// far-seek cases rely on that.
constexpr int64_t k2p62 = int64_t{1} << 62;

// Builds the 32 header bytes alone, 8 of magic and three 8-byte integers, so that a test can state
// lengths that disagree with what follows. assemble can't do that, as it takes the lengths from
// the blocks.
Bytes header(int64_t control, int64_t diff, int64_t newSize) {
  return concat({bytesOf("BSDIFF40"), encodeInt(control), encodeInt(diff), encodeInt(newSize)});
}

Bytes filled(size_t size, uint8_t value) { return Bytes(size, value); }

// Takes its argument by value and cuts the copy, so the caller's bytes stay whole. n must not
// exceed the size, or resize would append zeros instead of cutting.
Bytes firstBytes(Bytes bytes, size_t n) {
  bytes.resize(n);
  return bytes;
}

// Gives the error message, or for a success a text in angle brackets that matches none of the
// expected messages. A patch that wrongly yields 4 bytes shows up in the test log as "<success, 4
// bytes>".
std::string errorOf(const Bytes& old, const Bytes& patch) {
  auto result = ApplyBsPatchBytes(old, patch);
  if (result) return "<success, " + std::to_string(result->size()) + " bytes>";
  return result.error().message;
}

// A bzip2 stream with a flipped bit in its first block's header magic, or in the block's
// CRC (which only shows once the whole block has been decoded).
Bytes corruptBzip(const Bytes& raw) {
  // A bzip2 stream opens with a 4-byte header, so index 4 is the first byte of the 6-byte block
  // magic. The decoder meets the damage before it has produced any output.
  Bytes z = bzip(raw);
  z[4] ^= 0x10;
  return z;
}
Bytes badCrcBzip(const Bytes& raw) {
  // The block magic takes bytes 4 to 9, so index 10 is the first byte of the block's CRC. raw must
  // not be empty, since an empty stream has no block there.
  Bytes z = bzip(raw);
  z[10] ^= 0x10;
  return z;
}

// One patch that must be refused, with the complete message expected. The name appears only in the
// test log.
struct FailureCase {
  const char* name;
  Bytes old;
  Bytes patch;
  std::string message;
};

// Uses EXPECT, not ASSERT, so that one wrong message doesn't hide the results of the remaining
// rows.
void expectFailures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf(c.old, c.patch), c.message) << c.name;
  }
}

// Several rows carry two faults at once, and the expected message tells which check comes first:
// length, then magic, then the signs and block lengths, then the limit on the new size. Swapping
// two checks in the implementation breaks such a row, for example "bad lengths before a huge new
// size".
TEST(ApplyBsPatchBytes, HeaderChecksInOrder) {
  // Sixteen bytes after the header are the room for the blocks. A control length of 17 is one too
  // many, and 8 + 9 = 17 is too many as a sum though each part would fit. With kMax twice, a
  // wrapped 64-bit sum would be -2 and seem to fit, so the check must not depend on a plain
  // addition.
  const Bytes tail = filled(16, 0);
  expectFailures({
      {"empty patch", {}, {}, "invalid patch: header too short"},
      {"31 bytes with the magic",
       {},
       firstBytes(header(0, 0, 0), 31),
       "invalid patch: header too short"},
      {"31 bytes of anything", {}, filled(31, 'x'), "invalid patch: header too short"},
      {"wrong magic",
       {},
       concat({bytesOf("BSDIFF41"), filled(24, 0)}),
       "invalid patch header magic: expected BSDIFF40"},
      {"wrong magic before negative lengths",
       {},
       concat({bytesOf("bsdiff40"), encodeInt(-1), encodeInt(-1), encodeInt(-1)}),
       "invalid patch header magic: expected BSDIFF40"},
      {"negative control length",
       {},
       concat({header(-1, 0, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"negative diff length",
       {},
       concat({header(0, -1, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"negative new size",
       {},
       concat({header(0, 0, -1), tail}),
       "corrupt bsdiff patch header parameters"},
      {"control beyond the patch",
       {},
       concat({header(17, 0, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"control and diff beyond the patch",
       {},
       concat({header(8, 9, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"lengths whose sum overflows",
       {},
       concat({header(kMax, kMax, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"diff length near the limit",
       {},
       concat({header(1, kMax, 4), tail}),
       "corrupt bsdiff patch header parameters"},
      {"bad lengths before a huge new size",
       {},
       concat({header(17, 0, k2p62), tail}),
       "corrupt bsdiff patch header parameters"},
      {"new size 2^62",
       {},
       header(0, 0, k2p62),
       "bsdiff patch new size 4611686018427387904 exceeds the largest supported output of "
       "1099511627776 bytes"},
      {"new size just past the limit",
       {},
       header(0, 0, (int64_t{1} << 40) + 1),
       "bsdiff patch new size 1099511627777 exceeds the largest supported output of "
       "1099511627776 bytes"},
  });
}

// A patch that must apply, with the complete output expected.
struct SuccessCase {
  const char* name;
  Bytes old;
  Bytes patch;
  Bytes expected;
};

// Covers the meaning of a tuple (x, y, z): add x diff bytes to old bytes, copy y extra bytes, then
// move the old position by z. In "add, extra, then add further on", x = 2 gives "ab", y = 1 gives
// "-", and the old position goes from 2 to 2 + 3 = 5, where the second tuple finds "fg". Sums are
// kept modulo 256: 200 + 100 = 300 becomes 44.
TEST(ApplyBsPatchBytes, BuildsOutput) {
  const Bytes abcd = bytesOf("abcd");
  // Old positions outside the old content count as 0 there. After a seek of -2, the first two of
  // four bytes are 0 + 1 and the next two are 'a' + 1 and 'b' + 1. The far-seek rows go to 3 *
  // 2^62, beyond int64_t, and back to 0, so the position must neither saturate nor lose bits on
  // the way. The last row fills its 4 bytes with the first tuple, so the partial tuple, the 96
  // spare diff bytes and the unreadable extra block must go unnoticed.
  const SuccessCase cases[] = {
      {"header only, all zero", abcd, header(0, 0, 0), {}},
      {"new size 0 reads no block",
       abcd,
       assemble(bytesOf("junk"), bytesOf("more junk"), bytesOf("x"), 0),
       {}},
      {"negative zero new size is 0",
       abcd,
       concat({bytesOf("BSDIFF40"), encodeInt(0), encodeInt(0), encodeNegative(0)}),
       {}},
      {"diff added to old", bytesOf("hello"),
       makePatch(controlOf({{5, 0, 0}}), filled(5, 1), {}, 5), bytesOf("ifmmp")},
      {"additions wrap", {200}, makePatch(controlOf({{1, 0, 0}}), {100}, {}, 1), {44}},
      {"empty old passes diff bytes through",
       {},
       makePatch(controlOf({{3, 0, 0}}), bytesOf("xyz"), {}, 3),
       bytesOf("xyz")},
      {"extra bytes copied", abcd, makePatch(controlOf({{0, 3, 0}}), {}, bytesOf("XYZ"), 3),
       bytesOf("XYZ")},
      {"add, extra, then add further on", bytesOf("abcdefgh"),
       makePatch(controlOf({{2, 1, 3}, {2, 0, 0}}), filled(4, 0), bytesOf("-"), 5),
       bytesOf("ab-fg")},
      {"old position before the start adds 0",
       abcd,
       makePatch(controlOf({{0, 0, -2}, {4, 0, 0}}), filled(4, 1), {}, 4),
       {1, 1, 'a' + 1, 'b' + 1}},
      {"old position past the end adds 0",
       bytesOf("ab"),
       makePatch(controlOf({{1, 0, 5}, {2, 0, 0}}), filled(3, 1), {}, 3),
       {'a' + 1, 1, 1}},
      {"negative x adds nothing and moves nothing", bytesOf("abc"),
       makePatch(controlOf({{-5, 1, 0}, {2, 0, 0}}), filled(2, 0), bytesOf("Z"), 3),
       bytesOf("Zab")},
      {"far seeks forward come back exactly", abcd,
       makePatch(controlOf({{0, 0, k2p62},
                            {0, 0, k2p62},
                            {0, 0, k2p62},
                            {0, 0, -k2p62},
                            {0, 0, -k2p62},
                            {0, 0, -k2p62},
                            {4, 0, 0}}),
                 filled(4, 0), {}, 4),
       abcd},
      {"far seeks backward come back exactly", abcd,
       makePatch(controlOf({{0, 0, -k2p62},
                            {0, 0, -k2p62},
                            {0, 0, -k2p62},
                            {0, 0, k2p62},
                            {0, 0, k2p62},
                            {0, 0, k2p62},
                            {4, 0, 0}}),
                 filled(4, 0), {}, 4),
       abcd},
      {"a seek of 2^62 leaves the old content", abcd,
       makePatch(controlOf({{0, 0, k2p62}, {4, 0, 0}}), filled(4, 7), {}, 4), filled(4, 7)},
      {"exact fill ends the loop; what follows is ignored", abcd,
       assemble(bzip(concat({controlOf({{4, 0, 0}}), bytesOf("partial")})), bzip(filled(100, 0)),
                bytesOf("not bzip2"), 4),
       abcd},
  };
  for (const auto& c : cases) {
    auto result = ApplyBsPatchBytes(c.old, c.patch);
    // ASSERT ends the test here, because the next line dereferences the result, which holds no
    // value after an error.
    ASSERT_TRUE(result) << c.name << ": " << result.error().message;
    EXPECT_EQ(*result, c.expected) << c.name;
  }
}

// A tuple is three 8-byte integers, and the message names the one being read. Running out exactly
// between integers is "EOF", and running out within one is "unexpected EOF". Errors of the bzip2
// decoder take the place of that ending behind the same prefix.
TEST(ApplyBsPatchBytes, ControlReadFailuresNameTheInteger) {
  const Bytes tuple = controlOf({{4, 4, 0}});
  // Keeps the first n of the tuple's 24 raw bytes, then compresses them, so the bzip2 stream
  // itself is intact and only its content is short. Cuts at 0, 8 and 16 fall on boundaries; 4, 12
  // and 20 fall inside x, y and z. The diff and extra data suffice for the whole tuple (4 + 4 =
  // 8), leaving the cut as the one fault.
  auto cut = [&](size_t n) {
    return makePatch(firstBytes(tuple, n), filled(4, 0), filled(4, 0), 8);
  };
  const Bytes abcd = bytesOf("abcd");
  expectFailures({
      {"empty control stream", abcd, cut(0), "error reading ctrl tuple x: EOF"},
      {"ends inside x", abcd, cut(4), "error reading ctrl tuple x: unexpected EOF"},
      {"ends after x", abcd, cut(8), "error reading ctrl tuple y: EOF"},
      {"ends inside y", abcd, cut(12), "error reading ctrl tuple y: unexpected EOF"},
      {"ends after y", abcd, cut(16), "error reading ctrl tuple z: EOF"},
      {"ends inside z", abcd, cut(20), "error reading ctrl tuple z: unexpected EOF"},
      {"ends after a tuple that leaves room", abcd,
       makePatch(controlOf({{2, 0, 0}}), filled(2, 0), {}, 4), "error reading ctrl tuple x: EOF"},
      {"all three read before the bound on x", abcd,
       makePatch(concat({encodeInt(100), encodeInt(0), filled(3, 0)}), {}, {}, 4),
       "error reading ctrl tuple z: unexpected EOF"},
      {"control block of zero bytes", abcd, assemble({}, bzip({}), bzip({}), 4),
       "error reading ctrl tuple x: bzip2 data truncated"},
      {"control block not bzip2", abcd, assemble(bytesOf("plain text here"), {}, {}, 4),
       "error reading ctrl tuple x: bzip2 data invalid: bad stream magic"},
      {"control block cut short", abcd,
       assemble(firstBytes(bzip(tuple), bzip(tuple).size() / 2), {}, {}, 4),
       "error reading ctrl tuple x: bzip2 data truncated"},
      {"control block corrupt", abcd, assemble(corruptBzip(tuple), {}, {}, 4),
       "error reading ctrl tuple x: bzip2 data corrupt"},
  });
}

// Fixes the order within one tuple: the bound on x, then the diff bytes, then the bound on y. The
// row with x = 5 for 4 bytes of output has an unreadable diff block that must not be reported,
// while the row with y = 100 and no diff data must report the diff. In the "wrap" rows 2 bytes are
// already written, so position + kMax would overflow to a negative number and slip under a simple
// comparison.
TEST(ApplyBsPatchBytes, OutputBoundsChecks) {
  const Bytes abcd = bytesOf("abcd");
  const std::string overX = "patch output overflow on x (add bytes)";
  const std::string overY = "patch output overflow on y (extra bytes)";
  expectFailures({
      {"x past the end, before any diff byte is read", abcd,
       assemble(bzip(controlOf({{5, 0, 0}})), bytesOf("not bzip2"), {}, 4), overX},
      {"x = 2^63-1", abcd, makePatch(controlOf({{kMax, 0, 0}}), {}, {}, 4), overX},
      {"x that would wrap the output position", abcd,
       makePatch(controlOf({{0, 2, 0}, {kMax, 0, 0}}), {}, bytesOf("--"), 4), overX},
      {"y past the end", abcd, makePatch(controlOf({{2, 3, 0}}), filled(2, 0), {}, 4), overY},
      {"y after an exact fill by x", abcd, makePatch(controlOf({{4, 1, 0}}), filled(4, 0), {}, 4),
       overY},
      {"y = 2^63-1", abcd, makePatch(controlOf({{1, kMax, 0}}), filled(1, 0), {}, 4), overY},
      {"y that would wrap the output position", abcd,
       makePatch(controlOf({{0, 2, 0}, {0, kMax, 0}}), {}, bytesOf("--"), 4), overY},
      {"negative y", abcd, makePatch(controlOf({{1, -1, 0}}), filled(1, 0), {}, 4),
       "patch control tuple has negative y (extra bytes)"},
      {"diff read before the bound on y", abcd, makePatch(controlOf({{2, 100, 0}}), {}, {}, 4),
       "error reading diff block: EOF"},
  });
}

// Diff bytes are read in pieces of up to 8192. A stream that ends before the first byte of a piece
// gives "EOF", and one that ends within a piece gives "unexpected EOF". The sizes here sit on both
// sides of that boundary, so changing the piece size changes the messages expected.
TEST(ApplyBsPatchBytes, DiffAndExtraReadFailures) {
  const Bytes abcd = bytesOf("abcd");
  // One tuple that wants x diff bytes from a stream holding `have`. For x = 8202, having 8192 ends
  // exactly after the first piece, and 8195 ends three bytes into the second.
  auto diffOnly = [](int64_t x, size_t have) {
    return makePatch(controlOf({{x, 0, 0}}), filled(have, 1), {}, x);
  };
  // Pieces start afresh with each tuple. The first takes 100 bytes, so the second one's first
  // piece ends at 100 + 8192 = 8292 in the stream. Pieces counted from the start of the stream
  // would end at 8192 instead, and the row with 8292 bytes would then report "unexpected EOF".
  auto twoTuples = [](size_t have) {
    return makePatch(controlOf({{100, 0, 0}, {8192 + 10, 0, 0}}), filled(have, 1), {}, 8302);
  };
  // Takes the extra block as it will stand in the patch, not its raw content, so that rows can
  // pass a damaged or empty block. The tuple asks for 10 extra bytes and no diff.
  auto extraOnly = [](Bytes extra) {
    return assemble(bzip(controlOf({{0, 10, 0}})), bzip({}), extra, 10);
  };
  expectFailures({
      {"diff stream empty", abcd, diffOnly(3, 0), "error reading diff block: EOF"},
      {"diff ends inside the first piece", abcd, diffOnly(3, 2),
       "error reading diff block: unexpected EOF"},
      {"diff ends on a piece boundary", abcd, diffOnly(8192 + 10, 8192),
       "error reading diff block: EOF"},
      {"diff ends inside the second piece", abcd, diffOnly(8192 + 10, 8195),
       "error reading diff block: unexpected EOF"},
      {"pieces count from the tuple's start: boundary", abcd, twoTuples(100 + 8192),
       "error reading diff block: EOF"},
      {"pieces count from the tuple's start: inside", abcd, twoTuples(100 + 8191),
       "error reading diff block: unexpected EOF"},
      {"diff block corrupt", abcd,
       assemble(bzip(controlOf({{4, 0, 0}})), corruptBzip(binaryLike(4000, 1)), {}, 4),
       "error reading diff block: bzip2 data corrupt"},
      {"diff block whose CRC is wrong, read to its end", abcd,
       assemble(bzip(controlOf({{4000, 0, 0}})), badCrcBzip(binaryLike(4000, 1)), {}, 4000),
       "error reading diff block: bzip2 data corrupt"},
      {"diff block not bzip2", abcd, assemble(bzip(controlOf({{4, 0, 0}})), bytesOf("raw"), {}, 4),
       "error reading diff block: bzip2 data invalid: bad stream magic"},
      {"extra stream empty", abcd, extraOnly(bzip({})), "error reading extra block: EOF"},
      {"extra ends early", abcd, extraOnly(bzip(filled(4, 'e'))),
       "error reading extra block: unexpected EOF"},
      {"extra block of zero bytes", abcd, extraOnly({}),
       "error reading extra block: bzip2 data truncated"},
      {"extra block corrupt", abcd, extraOnly(corruptBzip(binaryLike(4000, 2))),
       "error reading extra block: bzip2 data corrupt"},
  });
}

// The diff stream is decoded ahead of the rest for large outputs; whatever runs ahead,
// the first fault in reading order is the one reported.
TEST(ApplyBsPatchBytes, FirstFaultWinsAtEverySize) {
  // The same faults run with outputs of 2000 to 3000 bytes and of about 1.4 to 2.2 million, so
  // that both the plain path and the one that decodes ahead must give the same message.
  for (int64_t n : {int64_t{1000}, int64_t{700} << 10}) {
    const Bytes old = binaryLike(static_cast<size_t>(2 * n), 3);
    const auto half = static_cast<size_t>(n / 2);
    const auto full = static_cast<size_t>(n);
    // Most rows hold a second fault that reading in order would meet later or not at all. In the
    // first, with n = 1000, the first tuple uses up all 1000 diff bytes and then finds 500 of its
    // 1000 extra bytes. The second tuple's missing diff bytes are known early to a decoder running
    // ahead, but must not be reported.
    const FailureCase cases[] = {
        {"extra fault before a later diff fault", old,
         makePatch(controlOf({{n, n, 0}, {n, 0, 0}}), filled(full, 1), filled(half, 2), 3 * n),
         "error reading extra block: unexpected EOF"},
        {"diff fault before an extra fault", old,
         assemble(bzip(controlOf({{n, n, 0}})), bzip(filled(half, 1)), {}, 2 * n),
         "error reading diff block: unexpected EOF"},
        {"control fault before a later diff fault", old,
         makePatch(controlOf({{n, 0, 0}}), filled(full, 1), {}, 3 * n),
         "error reading ctrl tuple x: EOF"},
        {"y bound after a complete diff", old,
         assemble(bzip(controlOf({{n, 2 * n, 0}})), bzip(filled(full, 1)), bytesOf("junk"), 2 * n),
         "patch output overflow on y (extra bytes)"},
        {"diff fault before the y bound", old,
         makePatch(controlOf({{n, 2 * n, 0}}), filled(half, 1), {}, 2 * n),
         "error reading diff block: unexpected EOF"},
        {"x bound before the diff runs out", old,
         makePatch(controlOf({{n, 0, 0}, {2 * n, 0, 0}}), filled(full, 1), {}, 2 * n),
         "patch output overflow on x (add bytes)"},
    };
    for (const auto& c : cases) {
      // Adds n to the log, since the same row names occur at both sizes. That is why
      // expectFailures isn't used here.
      EXPECT_EQ(errorOf(c.old, c.patch), c.message) << c.name << ", n = " << n;
    }
  }
}

TEST(ApplyBsPatchBytes, LargeMixedPatch) {
  // Enough output for the diff worker, with tuples of many sizes and seeks both ways.
  const Bytes old = binaryLike(3 << 20, 4);
  Bytes control, diff, extra, expected;
  // The model's own old position. It is moved by the same rule as the patch format, independently
  // of the code under test.
  int64_t oldPos = 0;
  uint64_t r = 12345;
  // Stops once there are at least 4 MiB of output. The last tuple is kept whole, so the size
  // varies with the sequence and the new size is taken from expected.size() afterwards.
  for (int i = 0; expected.size() < (4u << 20); ++i) {
    // A fixed generator with a fixed start, so every run builds the same patch. The values below
    // are taken from its higher bits, because the low bits of such a generator repeat after short
    // periods.
    r = r * 6364136223846793005ull + 1;
    const int64_t x = static_cast<int64_t>((r >> 33) % 70000);
    const int64_t y = static_cast<int64_t>((r >> 20) % 300);
    // Ranges from -10000 to 9999, so seeks go both ways, while x moves the position forward by up
    // to 69999.
    const int64_t z = static_cast<int64_t>((r >> 40) % 20000) - 10000;
    control = concat({control, controlOf({{x, y, z}})});
    for (int64_t k = 0; k < x; ++k) {
      // Changes every third byte by the tuple's number and leaves the others as in the old
      // content, so a diff byte applied at the wrong place or in the wrong tuple shows up.
      const auto d = static_cast<uint8_t>(k % 3 == 0 ? i : 0);
      diff.push_back(d);
      const int64_t p = oldPos + k;
      // Outside the old content the old byte counts as 0. The position can pass the end, as the
      // old content is 3 MiB and the output over 4 MiB.
      const uint8_t o = (p >= 0 && p < static_cast<int64_t>(old.size())) ? old[p] : 0;
      expected.push_back(static_cast<uint8_t>(o + d));
    }
    for (int64_t k = 0; k < y; ++k) {
      extra.push_back(static_cast<uint8_t>(k ^ i));
      expected.push_back(static_cast<uint8_t>(k ^ i));
    }
    // Extra bytes don't move the old position, so y is left out.
    oldPos += x + z;
  }
  auto result = ApplyBsPatchBytes(
      old, makePatch(control, diff, extra, static_cast<int64_t>(expected.size())));
  ASSERT_TRUE(result) << result.error().message;
  // Compares inside EXPECT_TRUE so that a failure reports just that the two differ, without
  // printing any of the content.
  EXPECT_TRUE(*result == expected);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif

// Asks for the largest new size the header check accepts, so the run gets as far as reserving the
// memory. The failure must come back as an error message and not leave the function as an
// exception.
TEST(ApplyBsPatchBytes, OutputThatCannotBeAllocatedIsAnError) {
  if (kSanitizer) GTEST_SKIP() << "sanitizers abort in a failing operator new instead of throwing";
  std::ifstream mode("/proc/sys/vm/overcommit_memory");
  // Starts as 1, the value that skips the test. Where the file can't be opened the read leaves it
  // alone, so systems without this setting are skipped as well.
  int overcommit = 1;
  mode >> overcommit;
  if (overcommit == 1) GTEST_SKIP() << "the kernel promises any amount of memory";
  const int64_t limit = int64_t{1} << 40;
  // The extra stream is empty though the tuple wants one byte. Should the memory be granted after
  // all, the run stops there with a different message instead of filling a terabyte.
  EXPECT_EQ(errorOf({}, makePatch(controlOf({{0, 1, 0}}), {}, {}, limit)),
            "cannot allocate 1099511627776 bytes for the patched output");
}

// Real patches from Debian's bsdiff: our output must equal the new file and bspatch's.
class RealPatches : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Debian's bsdiff and bspatch are Linux programs";
#else
    // scripts/setup installs them; without them this comparison would pass unseen.
    ASSERT_EQ(std::system("command -v bsdiff >/dev/null && command -v bspatch >/dev/null"), 0)
        << "bsdiff/bspatch not installed";
#endif
    // The process id and the test's name keep runs that go on at the same time out of each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv-bspatch-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp failed or skipped. dir_ is then still empty, and
    // there is nothing to remove.
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The stream is a temporary that closes at the end of its statement. The data is therefore
  // flushed to the file before the path is handed to another program.
  std::filesystem::path write(const std::string& name, const Bytes& data) {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return path;
  }

  // A file that can't be opened gives empty Bytes and no error, so callers notice a missing file
  // through the comparison that follows.
  static Bytes read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Lets bsdiff make a patch, applies it both with bspatch and with ApplyBsPatchBytes, and
  // compares the two. All calls in one test reuse the same four file names. A failed ASSERT leaves
  // this function only, so the test's later calls still run and overwrite them.
  void roundTrip(const char* name, const Bytes& oldData, const Bytes& newData) {
    const auto oldPath = write("old", oldData);
    const auto newPath = write("new", newData);
    const auto patchPath = dir_ / "patch";
    const auto theirsPath = dir_ / "theirs";
    // Runs the command through the shell, which is why the paths are put in single quotes.
    auto run = [](const std::string& cmd) { return std::system(cmd.c_str()); };
    ASSERT_EQ(run("bsdiff '" + oldPath.string() + "' '" + newPath.string() + "' '" +
                  patchPath.string() + "'"),
              0)
        << name;
    ASSERT_EQ(run("bspatch '" + oldPath.string() + "' '" + theirsPath.string() + "' '" +
                  patchPath.string() + "'"),
              0)
        << name;
    auto ours = ApplyBsPatchBytes(oldData, read(patchPath));
    ASSERT_TRUE(ours) << name << ": " << ours.error().message;
    EXPECT_TRUE(*ours == newData) << name;
    EXPECT_TRUE(*ours == read(theirsPath)) << name;
  }

  // Stays empty until SetUp has found both programs, and TearDown relies on that.
  std::filesystem::path dir_;
};

// A rebuild of `base`: the same bytes with scattered changes, insertions and deletions.
Bytes edited(const Bytes& base, uint64_t seed) {
  Bytes out;
  uint64_t r = seed;
  auto next = [&r] { return r = r * 6364136223846793005ull + 1442695040888963407ull; };
  // Has no step of its own: i moves by the copied run, which is at least one byte, and by the edit
  // after it.
  for (size_t i = 0; i < base.size();) {
    // A run is 200 to 3199 bytes long, cut to what is left of base.
    const size_t run = std::min(base.size() - i, static_cast<size_t>(200 + (next() >> 40) % 3000));
    out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(i),
               base.begin() + static_cast<std::ptrdiff_t>(i + run));
    i += run;
    // Picks one of four edits with equal chance: change 4 bytes in place, insert 50, drop 40, or
    // nothing.
    switch ((next() >> 60) % 4) {
      case 0:
        for (int k = 0; k < 4 && i < base.size(); ++k, ++i) out.push_back(base[i] + 3);
        break;
      case 1:
        for (int k = 0; k < 50; ++k) out.push_back(static_cast<uint8_t>(next() >> 56));
        break;
      case 2:
        // Drops up to 40 bytes by skipping them. The limit keeps i from passing the end, where
        // base.size() - i would wrap to a huge number.
        i += std::min<size_t>(base.size() - i, 40);
        break;
      default:
        break;
    }
  }
  return out;
}

// Besides two rebuilds, this takes the extremes of one byte on either side. The last pair differs
// by seed, which alters the 4 varying bytes of a 16-byte record and leaves the other 12 alike.
TEST_F(RealPatches, MatchDebianBspatch) {
  const Bytes small = binaryLike(64 << 10, 5);
  const Bytes large = binaryLike(3 << 20, 6);
  roundTrip("small rebuild", small, edited(small, 1));
  roundTrip("large rebuild", large, edited(large, 2));
  roundTrip("one-byte old", {7}, binaryLike(100 << 10, 7));
  roundTrip("one-byte new", small, {7});
  roundTrip("unrelated files", binaryLike(200 << 10, 8), binaryLike(300 << 10, 9));
}

}  // namespace
}  // namespace zv::bspatch
