/*
 * Checks how the launcher makes itself the handler of its link scheme, on Windows and on a
 * freedesktop desktop. The Windows tests hand registerProtocolWindows an in-memory registry whose
 * keys write back into shared containers, so a test can compare the stored values, the order of
 * opens and closes, and what an injected failure leaves behind. The desktop tests first compare
 * generated text with exact expectations, then run registerProtocolDesktop on a temporary folder
 * and read the files back.
 */
#include "deeplink/registration.h"

#include <map>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zv::deeplink {
namespace {

// An in-memory registry under the current user: "key|value" → data.
struct MemoryRegistry {
  std::map<std::string, std::string> values;
  std::vector<std::string> log;
  std::string failCreate;  // a key whose creation fails
  std::string failSet;     // a "key|value" whose write fails

  // The returned function and the keys it makes refer to this object, so it must outlive both.
  platform::RegistryCreateFn creator() {
    return [this](const std::string& key) -> Result<std::unique_ptr<platform::RegistryKey>> {
      // Refused before logging, so a failed creation leaves no "open" entry.
      if (key == failCreate) return failf("Access is denied.");
      log.push_back("open " + key);
      return std::unique_ptr<platform::RegistryKey>(new Key(*this, key));
    };
  }

 private:
  struct Key : platform::RegistryKey {
    Key(MemoryRegistry& r, std::string k) : registry(r), key(std::move(k)) {}
    // Logging from the destructor makes the log show how long each key was held.
    ~Key() override { registry.log.push_back("close " + key); }
    Status setString(const std::string& name, const std::string& data) override {
      // Returns before storing, so a failed write adds nothing to the values.
      if (key + "|" + name == registry.failSet) return failf("The disk is full.");
      registry.values[key + "|" + name] = data;
      return {};
    }
    MemoryRegistry& registry;
    std::string key;
  };
};

const std::string kScheme = R"(Software\Classes\zv-emu-launcher)";
const std::string kCommand = kScheme + R"(\shell\open\command)";

TEST(RegistryRegistration, ThreeValuesRewrittenOnEveryStart) {
  MemoryRegistry reg;
  // A stale command already in place shows that registration overwrites rather than skips.
  reg.values[kCommand + "|"] = "edited by hand";
  ASSERT_TRUE(registerProtocolWindows(R"(C:\Program Files\ZV\launcher.exe)", reg.creator()));
  // Comparing the whole map also catches any extra value.
  EXPECT_EQ(reg.values, (std::map<std::string, std::string>{
                            {kScheme + "|", "URL:Zentrovane Emulator Launcher Protocol"},
                            {kScheme + "|URL Protocol", ""},
                            {kCommand + "|", R"("C:\Program Files\ZV\launcher.exe" "%1")"},
                        }));
  // The command key is opened while the scheme key is still held, and they close in reverse order.
  EXPECT_EQ(reg.log, (std::vector<std::string>{"open " + kScheme, "open " + kCommand,
                                               "close " + kCommand, "close " + kScheme}));
  ASSERT_TRUE(registerProtocolWindows(R"(D:\moved\launcher.exe)", reg.creator()));
  EXPECT_EQ(reg.values[kCommand + "|"], R"("D:\moved\launcher.exe" "%1")");
}

TEST(RegistryRegistration, FailuresStopWhereTheyHappen) {
  const struct {
    std::string failCreate, failSet, message;
    // Writes go scheme default, URL Protocol, command. A failure at the second leaves 1 value, and
    // a refused command key leaves 2.
    size_t valuesLeft;
  } cases[] = {
      {kScheme, "", "failed to create registry key " + kScheme + ": Access is denied.", 0},
      {"", kScheme + "|", "The disk is full.", 0},
      {"", kScheme + "|URL Protocol", "The disk is full.", 1},
      {kCommand, "", "failed to create command registry key: Access is denied.", 2},
      {"", kCommand + "|", "The disk is full.", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryRegistry reg;
    reg.failCreate = c.failCreate;
    reg.failSet = c.failSet;
    auto ok = registerProtocolWindows("x.exe", reg.creator());
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().message, c.message);
    EXPECT_EQ(reg.values.size(), c.valuesLeft);
  }
}

TEST(DesktopRegistration, ExecQuotesAPathWithReservedCharacters) {
  const struct {
    const char* path;
    // Two escapings stack up: quoting puts a backslash before a quote, dollar, backtick or
    // backslash, then each backslash is doubled. One backslash in the path thus becomes four. A
    // percent sign is doubled but does not call for quotes by itself.
    const char* exec;
  } cases[] = {
      {"/opt/zv/zv-launcher", R"(Exec=/opt/zv/zv-launcher %u)"},
      {"/opt/zv/100%", R"(Exec=/opt/zv/100%% %u)"},
      {"/home/a b/zv", R"(Exec="/home/a b/zv" %u)"},
      {R"(/x/"q"$v`c`\d%e)", R"(Exec="/x/\\"q\\"\\$v\\`c\\`\\\\d%%e" %u)"},
  };
  for (const auto& c : cases) {
    auto text = desktopEntryText(c.path);
    ASSERT_TRUE(text);
    // The line feeds on both sides make the whole line match, not just a part of it.
    EXPECT_NE(text->find(std::string("\n") + c.exec + "\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/zv-emu-launcher;\n"), std::string::npos);
  }
  // A line break in the path would split the Exec line, so no text is produced.
  EXPECT_FALSE(desktopEntryText("/x/line\nbreak"));
}

TEST(DesktopRegistration, DefaultHandlerKeepsEverythingElse) {
  const std::string ours = "x-scheme-handler/zv-emu-launcher=zv-emu-launcher.desktop\n";
  const struct {
    const char* what;
    // A new line goes at the end of its section, not of the file, and a missing final line end is
    // supplied first.
    std::string before, after;
  } cases[] = {
      {"no file", "", "[Default Applications]\n" + ours},
      {"other sections only", "[Added Associations]\ntext/plain=a.desktop\n",
       "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\n" + ours},
      {"appended to the section",
       "[Default Applications]\ntext/html=b.desktop\n[Added Associations]\nx=y\n",
       "[Default Applications]\ntext/html=b.desktop\n" + ours + "[Added Associations]\nx=y\n"},
      {"replaced in place",
       "[Default Applications]\nx-scheme-handler/zv-emu-launcher=old.desktop\ntext/html=b\n",
       "[Default Applications]\n" + ours + "text/html=b\n"},
      {"already ours", "[Default Applications]\n" + ours, "[Default Applications]\n" + ours},
      {"section at the end without a line end", "# c\n[Default Applications]\na=b",
       "# c\n[Default Applications]\na=b\n" + ours},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withDefaultHandler(c.before), c.after) << c.what;
  }
}

TEST(DesktopRegistration, WritesEntryIconsAndDefaultAndFollowsAMove) {
  test::TempDir dir;
  const DesktopFolders folders{dir / "data", dir / "config"};
  test::writeAll(dir / "config/mimeapps.list", "[Default Applications]\ntext/html=web.desktop\n");
  ASSERT_TRUE(registerProtocolDesktop("/opt/one/zv-launcher", folders, launcherIcons()));
  const std::string entry = test::readAll(dir / "data/applications/zv-emu-launcher.desktop");
  EXPECT_NE(entry.find("Exec=/opt/one/zv-launcher %u"), std::string::npos);
  EXPECT_NE(entry.find("Icon=zv-emu-launcher"), std::string::npos);
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string png =
        test::readAll(dir / ("data/icons/hicolor/" + std::to_string(size) + "x" +
                             std::to_string(size) + "/apps/zv-emu-launcher.png"));
    // A PNG file starts with one non-text byte, then these three letters.
    EXPECT_EQ(png.substr(1, 3), "PNG") << size;
  }
  EXPECT_EQ(test::readAll(dir / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=web.desktop\n"
            "x-scheme-handler/zv-emu-launcher=zv-emu-launcher.desktop\n");

  // Same folders again: the entry must now carry the new path, quoted because of its space.
  ASSERT_TRUE(registerProtocolDesktop("/opt/two dir/zv-launcher", folders, launcherIcons()));
  EXPECT_NE(test::readAll(dir / "data/applications/zv-emu-launcher.desktop")
                .find("Exec=\"/opt/two dir/zv-launcher\" %u"),
            std::string::npos);
}

TEST(DesktopRegistration, AnUnreadableDefaultsListIsLeftAlone) {
  test::TempDir dir;
  // A directory under this name exists but cannot be read as a list, unlike a missing file, which
  // counts as empty.
  std::filesystem::create_directories(dir.path() / "config/mimeapps.list");  // not a file
  auto ok = registerProtocolDesktop("/opt/zv", {dir / "data", dir / "config"}, {});
  ASSERT_FALSE(ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "config/mimeapps.list"));
}

}  // namespace
}  // namespace zv::deeplink
