/*
 * Tests how user settings travel between a UserSettings record and a JSON file, and which folder
 * that file belongs in. The fixture's tests place raw text or a record at one path, then compare
 * the loaded record or the exact bytes on disk. Loading answers bad input with the defaults and
 * leaves the file alone; it is the next save that sets a damaged file aside. The last two tests
 * cover portable and installed copies.
 */
#include "config/settings_store.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so no test sees another's files. writeRaw and
// readRaw bypass the store, to plant input it would not write itself and to see exactly what it
// wrote.
class SettingsStore : public ::testing::Test {
 protected:
  void writeRaw(const std::string& text) { test::writeAll(path, text); }
  std::string readRaw() const { return test::readAll(path); }
  // Must stay ahead of dir and path: members are initialised in declaration order, and both are
  // made from it.
  test::TempDir temp;
  const fs::path& dir = temp.path();
  std::string path = temp / "user_settings.json";
};

// The expected text is the file format: two-space indent, this key order, no line feed at the end,
// and no custom_realms key when there are none.
TEST_F(SettingsStore, DefaultsAreWrittenByteForByte) {
  ASSERT_TRUE(saveUserSettingsTo(path, DefaultUserSettings()));
  EXPECT_EQ(readRaw(),
            "{\n"
            "  \"config_domain\": \"https://zentrovane.example\",\n"
            "  \"game_directory\": \"\",\n"
            "  \"selected_realm\": \"\",\n"
            "  \"windowed\": true,\n"
            "  \"resolution_x\": 1280,\n"
            "  \"resolution_y\": 720,\n"
            "  \"language\": \"EN\"\n"
            "}");
}

TEST_F(SettingsStore, CustomRealmsAreWrittenLastAndDroppedWhenEmpty) {
  UserSettings s = DefaultUserSettings();
  s.GameDirectory = "C:\\Games\\Zentrovane";
  s.SelectedRealm = "custom-play-example-28000";
  s.CustomRealms = std::vector<Realm>{
      {"custom-play-example-28000", "Play", "play.example", 28000, "online", "EU", "", true},
      {"custom-10-0-0-2-7000", "LAN <test>", "10.0.0.2", 7000, "", "", "home", true}};
  ASSERT_TRUE(saveUserSettingsTo(path, s));
  EXPECT_EQ(readRaw(),
            "{\n"
            "  \"config_domain\": \"https://zentrovane.example\",\n"
            "  \"game_directory\": \"C:\\\\Games\\\\Zentrovane\",\n"
            "  \"selected_realm\": \"custom-play-example-28000\",\n"
            "  \"windowed\": true,\n"
            "  \"resolution_x\": 1280,\n"
            "  \"resolution_y\": 720,\n"
            "  \"language\": \"EN\",\n"
            "  \"custom_realms\": [\n"
            "    {\n"
            "      \"id\": \"custom-play-example-28000\",\n"
            "      \"name\": \"Play\",\n"
            "      \"host\": \"play.example\",\n"
            "      \"port\": 28000,\n"
            "      \"status\": \"online\",\n"
            "      \"region\": \"EU\",\n"
            "      \"is_custom\": true\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"custom-10-0-0-2-7000\",\n"
            "      \"name\": \"LAN \\u003ctest\\u003e\",\n"
            "      \"host\": \"10.0.0.2\",\n"
            "      \"port\": 7000,\n"
            "      \"status\": \"\",\n"
            "      \"region\": \"\",\n"
            "      \"description\": \"home\",\n"
            "      \"is_custom\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(loadUserSettingsFrom(path), s);

  // An empty list is saved like no list at all, so after a load it would be unset.
  s.CustomRealms->clear();
  ASSERT_TRUE(saveUserSettingsTo(path, s));
  EXPECT_EQ(readRaw().find("custom_realms"), std::string::npos);
}

struct LoadCase {
  const char* name;
  std::string content;
};

// One bad field spoils the whole file: "1920" as a string gives the defaults for everything, not
// just for resolution_x. The 100000-level rows must also end as defaults, without exhausting the
// stack.
TEST_F(SettingsStore, DamagedFilesLoadAsDefaults) {
  const LoadCase cases[] = {
      {"empty", ""},
      {"NUL bytes", std::string(64, '\0')},
      {"truncated", R"({"config_domain": "https://a.example", "game_dir)"},
      {"wrong type", R"({"resolution_x": "1920"})"},
      {"not an object", R"(["https://a.example"])"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
      {"deep unclosed", std::string(100000, '{')},
  };
  for (const auto& c : cases) {
    writeRaw(c.content);
    EXPECT_EQ(loadUserSettingsFrom(path), DefaultUserSettings()) << c.name;
    EXPECT_EQ(readRaw(), c.content) << c.name << ": a damaged file is never rewritten on load";
  }
  fs::remove(path);
  EXPECT_EQ(loadUserSettingsFrom(path), DefaultUserSettings()) << "missing";
}

// Loaded at every start, so what stands in the file's place must neither hang nor exhaust it.
TEST_F(SettingsStore, AFifoADeviceOrAHugeFileLoadsAsDefaults) {
#ifndef _WIN32  // FIFOs and /dev/zero are POSIX things
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
  // open would hang.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(loadUserSettingsFrom(path), DefaultUserSettings()) << "FIFO";
  fs::remove(path);
  // /dev/zero has no end, so a loader that read to the end of the file would not stop.
  fs::create_symlink("/dev/zero", path);
  EXPECT_EQ(loadUserSettingsFrom(path), DefaultUserSettings()) << "/dev/zero";
  fs::remove(path);
#endif
  // Valid JSON apart from its size, since the filler alone is kSettingsFileCeiling bytes. "DE"
  // differs from the default "EN", so a file that was read after all would show.
  std::string huge = R"({"language": "DE", "game_directory": ")";
  huge += std::string(kSettingsFileCeiling, 'x') + "\"}";
  writeRaw(huge);
  EXPECT_EQ(loadUserSettingsFrom(path), DefaultUserSettings()) << "over the ceiling";
}

// A file that parses is not filled up from the defaults: Windowed comes back false and ResolutionX
// 0, where DefaultUserSettings has true and 1280.
TEST_F(SettingsStore, MissingFieldsStayEmptyAndOnlyABlankDomainIsDefaulted) {
  writeRaw(R"({"game_directory": "/games/zv"})");
  UserSettings s = loadUserSettingsFrom(path);
  EXPECT_EQ(s.ConfigDomain, DefaultConfigDomain());
  EXPECT_EQ(s.GameDirectory, "/games/zv");
  EXPECT_FALSE(s.Windowed);
  EXPECT_EQ(s.ResolutionX, 0);
  EXPECT_EQ(s.ResolutionY, 0);
  EXPECT_EQ(s.Language, "");
  EXPECT_FALSE(s.CustomRealms);

  // The first two are raw strings, so the JSON parser decodes their escapes; the third holds the
  // UTF-8 bytes of U+00A0 and U+2003 directly. Blank thus includes Unicode spaces.
  for (const std::string blank : {R"( \t )", R"(\u00a0\u3000)", "\xC2\xA0\xE2\x80\x83"}) {
    writeRaw(R"({"config_domain": ")" + blank + R"("})");
    EXPECT_EQ(loadUserSettingsFrom(path).ConfigDomain, DefaultConfigDomain()) << blank;
  }
  writeRaw(R"({"config_domain": " https://a.example "})");
  EXPECT_EQ(loadUserSettingsFrom(path).ConfigDomain, " https://a.example ");
}

TEST_F(SettingsStore, LegacyEncodedFilesKeepTheirSettings) {
  // Saved by an editor in Latin-1: "é" is the single byte E9.
  writeRaw(
      "{\"config_domain\": \"https://a.example\", \"game_directory\": \"/games/Zentrovan\xE9\"}");
  const UserSettings s = loadUserSettingsFrom(path);
  EXPECT_EQ(s.ConfigDomain, "https://a.example");
  // EF BF BD is U+FFFD, the replacement character: only the invalid byte is lost, and the file
  // does not count as damaged.
  EXPECT_EQ(s.GameDirectory, "/games/Zentrovan\xEF\xBF\xBD");
}

// A damaged file loads as the defaults; the save that follows must not take the player's realms
// with it. One copy is kept, the latest damaged one.
TEST_F(SettingsStore, ASaveKeepsAnUnreadableFileAsBad) {
  const std::string bad = path + ".bad";
  const std::string truncated = R"({"custom_realms": [{"id": "custom-1-2-3-4-7777", "ho)";
  const std::string wrongType = R"({"resolution_x": "1920", "game_directory": "/games/zv"})";
  UserSettings changed = DefaultUserSettings();
  changed.Language = "DE";

  writeRaw(truncated);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(saveUserSettingsTo(path, changed));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(test::readAll(bad), truncated);
  EXPECT_EQ(readRaw(), formatUserSettings(changed));
  EXPECT_NE(log.find("could not be read"), std::string::npos) << log;
  EXPECT_NE(log.find(bad), std::string::npos) << log;

  // The file now holds what the previous save wrote, so it is readable and must not displace the
  // copy.
  ASSERT_TRUE(saveUserSettingsTo(path, DefaultUserSettings()));
  EXPECT_EQ(test::readAll(bad), truncated) << "a readable file is replaced as usual";

  writeRaw(wrongType);
  ASSERT_TRUE(saveUserSettingsTo(path, changed));
  EXPECT_EQ(test::readAll(bad), wrongType) << "the latest damaged file replaces the older copy";
  // The settings and the .bad copy, with no temporary file left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
}

TEST_F(SettingsStore, AFailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(saveUserSettingsTo(path, DefaultUserSettings()));
  const std::string before = readRaw();
  UserSettings changed = DefaultUserSettings();
  changed.Language = "DE";
  // Passed in place of the function that writes the file, so a failed write can be produced at
  // will.
  auto refuse = [](const std::string&, const std::string&) -> Status { return failf("disk gone"); };
  EXPECT_FALSE(saveUserSettingsTo(path, changed, refuse));
  EXPECT_EQ(readRaw(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(SettingsStore, SaveIntoAMissingFolderReportsTheSystemError) {
  auto r =
      saveUserSettingsTo((dir / "nope" / "user_settings.json").string(), DefaultUserSettings());
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
}

// A writable folder outside /usr and /bin keeps the settings beside the program; otherwise the
// config folder is used, or the program's own folder if there is none. "/usrlocal/zv" shows that
// whole path parts are compared: it begins with the letters of "/usr" but does not lie inside it.
TEST(SettingsFolder, PortableCopiesKeepTheirSettingsAndInstalledOnesUseTheConfigFolder) {
  const std::string config = "/home/p/.config";
  // Joined with the system's separator, as every path the launcher builds.
  const std::string installed = platform::paths::join({config, "zv-emu-launcher"});
  struct Case {
    std::string exeDir;
    bool writable;
    std::string configHome;
    std::string expected;
  };
  const Case cases[] = {
      {"/home/p/games/zv", true, config, "/home/p/games/zv"},
      {"/usr/bin", false, config, installed},
      // Root may write there, but the package owns the folder.
      {"/usr/bin", true, config, installed},
      {"/usr/local/games/zv", true, config, installed},
      {"/bin", true, config, installed},
      {"/usrlocal/zv", true, config, "/usrlocal/zv"},
      {"/opt/zv", false, config, installed},
      {"/opt/zv", true, config, "/opt/zv"},
      // Nowhere else to go: the save reports why it cannot write.
      {"/usr/bin", false, "", "/usr/bin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsFolderFor(c.exeDir, c.writable, c.configHome), c.expected)
        << c.exeDir << " writable=" << c.writable;
  }
}

// Holds only while the test binary lies in a writable folder outside the system ones, as a build
// folder normally does.
TEST(SettingsFolder, ABuildFolderKeepsTheSettingsBesideTheExecutable) {
  const auto exe = platform::executablePath();
  ASSERT_TRUE(exe);
  EXPECT_EQ(*GetSettingsPath(), (fs::path(*exe).parent_path() / kSettingsFileName).string());
}

}  // namespace
}  // namespace zv
