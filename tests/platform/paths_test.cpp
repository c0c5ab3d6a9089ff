/*
 * Checks path rules that work on text alone: cleaning, joining, testing whether a path stays
 * inside a root, and taking the base name. The separator is an argument of the first three, so
 * Windows and POSIX rules are both tested on any system. No case needs a file to exist.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace zv::platform::paths {
namespace {

struct CleanCase {
  const char* in;
  char sep;
  const char* want;
};

TEST(Paths, CleanFollowsTheSameRulesForBothSeparators) {
  // Parent steps stop at a root but are kept at the front of a relative path. In C:\game\..\..\x
  // the first step removes game and the second has nothing left to remove, which gives C:\x. A
  // server and share together act as a root. "C:" without a slash is relative to that drive's
  // current folder, hence "C:.".
  const CleanCase cases[] = {
      {"", '/', "."},
      {"a/b/../c", '/', "a/c"},
      {"a//b///c/", '/', "a/b/c"},
      {"./a/./b", '/', "a/b"},
      {"../../a", '/', "../../a"},
      {"a/../../b", '/', "../b"},
      {"/../a", '/', "/a"},
      {"/", '/', "/"},
      {"a\\b/c", '/', "a/b/c"},
      {"C:\\game\\..\\..\\x", '\\', "C:\\x"},
      {"C:\\..", '\\', "C:\\"},
      {"C:/game//data/./a.pak", '\\', "C:\\game\\data\\a.pak"},
      {"C:", '\\', "C:."},
      {"C:..\\a", '\\', "C:..\\a"},
      {"\\\\server\\share\\..\\..\\x", '\\', "\\\\server\\share\\x"},
      {"//server/share/dir", '\\', "\\\\server\\share\\dir"},
      {"\\\\server\\share", '\\', "\\\\server\\share"},
      {"a/b\\..\\c", '\\', "a\\c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanWith(c.in, c.sep), c.want) << c.in << " with " << c.sep;
  }
}

TEST(Paths, JoinSkipsEmptyPartsAndKeepsALeadingSeparatorBelowTheBase) {
  // A later part that starts with a slash is added below the base and does not replace it.
  EXPECT_EQ(joinWith({"C:\\Games\\ZV", "/bin/client.dll"}, '\\'), "C:\\Games\\ZV\\bin\\client.dll");
  EXPECT_EQ(joinWith({"/games/zv", "data/../a.pak"}, '/'), "/games/zv/a.pak");
  EXPECT_EQ(joinWith({"", "a.pak"}, '/'), "a.pak");
  // Joining nothing stays empty, whereas cleaning an empty path gives ".".
  EXPECT_EQ(joinWith({"", ""}, '/'), "");
}

struct InsideCase {
  const char* root;
  const char* path;
  char sep;
  bool inside;
};

TEST(Paths, IsInsideRefusesEverythingThatLeavesTheRoot) {
  // The root counts as inside itself. Paths are judged after cleaning and by whole components:
  // /games/zv/a/../../zv2/x becomes /games/zv2/x, which is outside /games/zv. An empty root stands
  // for the working folder, so paths with a root or a drive fall outside it. With the backslash,
  // letter case is ignored.
  const InsideCase cases[] = {
      {"/games/zv", "/games/zv/a/b.pak", '/', true},
      {"/games/zv", "/games/zv", '/', true},
      {"/games/zv", "/games/zv/../x", '/', false},
      {"/games/zv", "/games/zv/a/../../zv2/x", '/', false},
      {"/games/zv", "/games/zv2/x", '/', false},  // sibling sharing a prefix
      {"/games/zv", "/etc/passwd", '/', false},
      {"/", "/etc/passwd", '/', true},
      {"", "a/b", '/', true},
      {".", "../a", '/', false},
      {"", "..", '/', false},
      {"", "/etc/passwd", '/', false},
      {"C:\\Games\\ZV", "C:\\Games\\ZV\\bin\\a.dll", '\\', true},
      {"C:\\Games\\ZV", "c:\\games\\zv\\bin\\a.dll", '\\', true},
      {"C:\\Games\\ZV", "C:\\Games\\ZV2\\a.dll", '\\', false},
      {"C:\\Games\\ZV", "D:\\Games\\ZV\\a.dll", '\\', false},
      {"C:\\Games\\ZV", "C:\\Games\\ZV\\..\\..\\Windows", '\\', false},
      {"", "C:\\Windows\\x.dll", '\\', false},
      {"", "C:x.dll", '\\', false},
      {"", "\\\\server\\share\\x", '\\', false},
      {"C:\\", "C:\\x", '\\', true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInsideWith(c.root, c.path, c.sep), c.inside) << c.root << " | " << c.path;
  }
}

TEST(Paths, BaseNameTakesTheLastComponentOfEitherSlash) {
  // No separator is passed here: both slashes split the name on every system, even when mixed.
  EXPECT_EQ(baseName("bin\\x64/client.dll"), "client.dll");
  EXPECT_EQ(baseName("data/sub\\a.pak"), "a.pak");
  EXPECT_EQ(baseName("plain"), "plain");
}

}  // namespace
}  // namespace zv::platform::paths
