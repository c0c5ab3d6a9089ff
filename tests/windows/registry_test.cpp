// The real registry (the Wine prefix's): the URL scheme's values and detection through keys.
#include <windows.h>

#include <gtest/gtest.h>

#include "deeplink/registration.h"
#include "game/find_executable.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/win32/utf16.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using platform::readRegistryString;
using platform::RegistryHive;

const std::string kScheme = R"(Software\Classes\zv-emu-launcher)";
const std::string kCommand = kScheme + R"(\shell\open\command)";

// A key with one string value, removed again when the test ends.
struct ScopedValue {
  HKEY root;
  std::string key;
  ScopedValue(HKEY r, std::string k, const std::string& name, const std::string& data)
      : root(r), key(std::move(k)) {
    HKEY h = nullptr;
    // Missing parent keys are created too. A failure is only recorded, since gtest's ASSERT macros
    // cannot be used in a constructor.
    EXPECT_EQ(RegCreateKeyExW(root, platform::win32::wide(key).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const std::wstring text = platform::win32::wide(data);
    // The size is in bytes and counts the terminator: "ab" gives (2 + 1) * 2 = 6, as wchar_t is
    // two bytes wide on Windows.
    RegSetValueExW(h, platform::win32::wide(name).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  }
  // Deletes the key with everything below it, including values a test added later, but leaves
  // parent keys that were created on the way.
  ~ScopedValue() { RegDeleteTreeW(root, platform::win32::wide(key).c_str()); }
};

// A failed read comes back as its message in angle brackets, so the comparison with the expected
// text fails and shows the reason.
std::string userValue(const std::string& key, const std::string& name) {
  auto v = readRegistryString(RegistryHive::CurrentUser, key, name);
  return v ? *v : "<" + v.error().message + ">";
}

TEST(WindowsRegistry, SchemeValuesRewrittenAfterAMove) {
  ASSERT_TRUE(deeplink::registerProtocolWindows(R"(C:\Program Files\ZV Launcher\zv.exe)"));
  EXPECT_EQ(userValue(kScheme, ""), "URL:Zentrovane Emulator Launcher Protocol");
  EXPECT_EQ(userValue(kScheme, "URL Protocol"), "");
  EXPECT_EQ(userValue(kCommand, ""), R"("C:\Program Files\ZV Launcher\zv.exe" "%1")");

  // The second registration runs over the first one's values, and the command must now name the
  // running executable instead of the earlier path.
  ASSERT_TRUE(deeplink::RegisterProtocolHandler());
  EXPECT_EQ(userValue(kCommand, ""), "\"" + *platform::executablePath() + "\" \"%1\"");
}

TEST(WindowsRegistry, ReadsOnlyStrings) {
  ScopedValue text(HKEY_CURRENT_USER, R"(Software\ZvTest\Read)", "Text", "värde");
  EXPECT_EQ(userValue(R"(Software\ZvTest\Read)", "Text"), "värde");
  EXPECT_FALSE(readRegistryString(RegistryHive::CurrentUser, R"(Software\ZvTest\Read)", "None"));
  EXPECT_FALSE(readRegistryString(RegistryHive::CurrentUser, R"(Software\ZvTest\Nothing)", "x"));
  // A value of another type under the same key: it exists, yet reading it as a string must fail
  // like a missing one. The ScopedValue above removes it with the key.
  HKEY h = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\ZvTest\\Read", 0, KEY_SET_VALUE, &h);
  const DWORD number = 5;
  RegSetValueExW(h, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof(number));
  RegCloseKey(h);
  EXPECT_FALSE(readRegistryString(RegistryHive::CurrentUser, R"(Software\ZvTest\Read)", "Number"));
}

void installGame(const std::string& exe) { test::writeAll(exe, "MZ"); }

TEST(WindowsDetection, ThroughInstallLocationSteamAndTheWorkingFolder) {
  test::TempDir dir;
  const auto sources = systemDetectionSources();
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  SetCurrentDirectoryW(platform::win32::wide(dir / "cwd\\a\\b").c_str());

  {
    // A publisher key whose folder lacks the client does not stop the search.
    ScopedValue empty(HKEY_LOCAL_MACHINE,
                      R"(SOFTWARE\WOW6432Node\Tamrond Entertainment\Zentrovane)", "InstallLocation",
                      dir / "empty");
    // Both keys exist during this search, and the expected folder is the one above Binaries, not
    // the one holding the executable. The end of the block removes them, so this install cannot
    // answer the Steam search below.
    ScopedValue pub(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Tamrond Entertainment\Zentrovane)",
                    "InstallLocation", dir / "install");
    installGame(dir / "install\\Binaries\\Zentrovane.exe");
    EXPECT_EQ(DetectGameDirectory(sources), dir / "install");
  }
  {
    ScopedValue steam(HKEY_CURRENT_USER, R"(Software\Valve\Steam)", "SteamPath", dir / "steam");
    std::string escaped;
    // Backslashes are doubled inside the quoted VDF string: C:\lib is written as C:\\lib.
    for (char c : dir / "library") escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    test::writeAll(dir / "steam\\steamapps\\libraryfolders.vdf",
                   "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + escaped +
                       "\"\r\n\t}\r\n}\r\n");
    installGame(dir / "library\\steamapps\\common\\Zentrovane\\binaries\\Zentrovane.exe");
    EXPECT_EQ(DetectGameDirectory(sources), dir / "library\\steamapps\\common\\Zentrovane");
  }
  std::filesystem::create_directories(test::fsPath(dir / "cwd\\a\\b"));
  SetCurrentDirectoryW(platform::win32::wide(dir / "cwd\\a\\b").c_str());
  installGame(dir / "cwd\\Zentrovane.exe");
  // The search has to climb from a\b through a to cwd, where the executable lies directly.
  EXPECT_EQ(DetectGameDirectory(sources), dir / "cwd");
  // Windows refuses to delete a process's current folder, so the test leaves the temporary tree
  // before dir goes out of scope.
  SetCurrentDirectoryW(cwd);
}

}  // namespace
}  // namespace zv
