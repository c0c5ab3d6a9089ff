#include "platform/windows_names.h"

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

TEST(WindowsNames, EveryNameWindowsCannotHoldIsRefusedWithItsRule) {
  struct Case {
    std::string path;
    // A word of the reason; "" where Windows holds the name.
    std::string rule;
  };
  const Case cases[] = {
      // Devices, in any letter case, with any extension, with blanks before the dot.
      {"CON", "device"},
      {"con", "device"},
      {"Con.txt", "device"},
      {"PRN", "device"},
      {"AUX", "device"},
      {"aux .dat", "device"},
      {"NUL.txt", "device"},
      {"nul.tar.gz", "device"},
      {"CONIN$", "device"},
      {"conout$.log", "device"},
      {"COM0", "device"},
      {"com1", "device"},
      {"COM9.log", "device"},
      {"LPT0", "device"},
      {"lpt9", "device"},
      {"COM\u00b9", "device"},
      {"com\u00b2.txt", "device"},
      {"LPT\u00b3", "device"},
      {"bin/CON/x.dll", "device"},
      {"bin\\aux.dll", "device"},
      // Windows drops a trailing dot or blank, so these land on another file.
      {"a.dll.", "dot or a blank"},
      {"b.dll ", "dot or a blank"},
      {"folder./x", "dot or a blank"},
      {"dir /x", "dot or a blank"},
      {"...", "dot or a blank"},
      {"CON ", "dot or a blank"},
      // Drives and alternate data streams.
      {"a.dll:evil", "colon"},
      {"C:x", "colon"},
      {"data/x:", "colon"},
      // Characters Windows forbids in names.
      {"a<b", "not allowed"},
      {"a>b", "not allowed"},
      {"say \"hi\"", "not allowed"},
      {"a|b", "not allowed"},
      {"what?.txt", "not allowed"},
      {"star*", "not allowed"},
      {std::string("a\0b", 3), "control"},
      {"tab\there", "control"},
      {"bell\x07", "control"},
      {"del\x7f", "control"},
      {"next\xc2\x85line", "control"},
      // Names Windows holds.
      {"console.txt", ""},
      {"COM10", ""},
      {"LPT10.log", ""},
      {"COMA", ""},
      {"COM", ""},
      {"CONIN", ""},
      {"NULL", ""},
      {"auxiliary.dat", ""},
      {"CLOCK$", ""},
      {"COM\u2074", ""},  // superscript four
      {"xCON", ""},
      {"a..b/.hidden", ""},
      {" leading blank", ""},
      {"50% #1.txt", ""},
      {"Data Files/world map.dat", ""},
      {"\u00fcn\u00efcode/\u0444\u0430\u0439\u043b.txt", ""},
      {"a/./b/../c", ""},
      {"../x", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::string_view why = windowsNameProblem(c.path);
    if (c.rule.empty()) {
      EXPECT_EQ(why, "") << c.path;
    } else {
      EXPECT_NE(why.find(c.rule), std::string_view::npos) << c.path << ": " << why;
    }
  }
}

TEST(WindowsNames, CaseFoldMakesOneFormOfNamesWindowsTakesForOne) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"Data/A.pak", "data/a.PAK", true},
      {"\u00c4pfel.txt", "\u00e4pfel.txt", true},                      // Äpfel, äpfel
      {"\u0424\u0410\u0419\u041b", "\u0444\u0430\u0439\u043b", true},  // ФАЙЛ, файл
      {"stra\u00dfe", "STRASSE", false},  // one character at a time: ß stays
      {"a.pak", "a.pa", false},
      {"caf\xe9", "CAF\xe9", true},  // a byte that is not UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsCaseFold(c.a) == windowsCaseFold(c.b), c.same) << c.a << " / " << c.b;
  }
}

}  // namespace
}  // namespace zv::platform
