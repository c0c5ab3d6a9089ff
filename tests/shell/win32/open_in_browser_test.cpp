// Open-in-browser through the system under Wine: a stand-in browser (stand_in_browser.cpp),
// registered for the current user as the handler of the schemes a link could name, records
// what the system hands it.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/win32/dialog_answerer.h"
#include "shell/win32/webview_runtime.h"
#include "shell/win32/win32_shell.h"

namespace zv::shell::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr const wchar_t* kSchemes[] = {L"http",       L"https", L"mailto", L"file",
                                       L"javascript", L"data",  L"ftp"};
constexpr wchar_t kStandInName[] = L"stand_in_browser.exe";

fs::path ownFolder() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(self).parent_path();
}

// A registry value as it was, put back when the test ends.
struct SavedValue {
  HKEY root;
  std::wstring key, name;
  bool existed = false;
  std::wstring text;
};

SavedValue saveAndSet(HKEY root, const std::wstring& key, const wchar_t* name,
                      const std::wstring& text) {
  SavedValue saved{root, key, name ? name : L""};
  wchar_t old[1024] = {};
  DWORD size = sizeof(old);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS) {
    saved.existed = true;
    saved.text = old;
  }
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  return saved;
}

void restore(const SavedValue& saved) {
  const wchar_t* name = saved.name.empty() ? nullptr : saved.name.c_str();
  if (saved.existed) {
    RegSetKeyValueW(saved.root, saved.key.c_str(), name, REG_SZ, saved.text.c_str(),
                    static_cast<DWORD>((saved.text.size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteKeyValueW(saved.root, saved.key.c_str(), name);
  }
}

class OpenInBrowser : public ::testing::Test {
 protected:
  // Wine's ShellExecute reads the classes root, where Wine's own browser hands a web address
  // to the host's; the stand-in takes its place for every scheme, and the host's browsers are
  // out of Wine's reach while the test runs.
  void SetUp() override {
    const std::wstring command = L"\"" + (ownFolder() / kStandInName).wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : kSchemes) {
      const std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
      saved_.push_back(saveAndSet(HKEY_CLASSES_ROOT, key, nullptr, command));
    }
    for (const wchar_t* list : {L"Browsers", L"Mailers"}) {
      saved_.push_back(
          saveAndSet(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", list, L"zv-no-browser"));
    }
    fs::remove_all(records());
  }

  void TearDown() override {
    for (const SavedValue& saved : saved_) restore(saved);
  }

  static fs::path records() { return ownFolder() / "browser-records"; }

  // Waits for every stand-in started so far to end (each started before the call that started
  // it returned), then takes what they were handed: one entry per start, its arguments
  // joined by newlines.
  static std::vector<std::string> handed() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      if (_wcsicmp(entry.szExeFile, kStandInName) != 0) continue;
      if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
        EXPECT_EQ(WaitForSingleObject(process, 60'000), WAIT_OBJECT_0) << "a stand-in hangs";
        CloseHandle(process);
      }
    }
    CloseHandle(snapshot);
    std::vector<std::string> got;
    if (!fs::exists(records())) return got;
    for (const auto& file : fs::directory_iterator(records())) {
      std::ifstream in(file.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      std::string record = text.str();
      if (!record.empty() && record.back() == '\n') record.pop_back();
      got.push_back(record);
    }
    fs::remove_all(records());
    return got;
  }

 private:
  std::vector<SavedValue> saved_;
};

TEST_F(OpenInBrowser, WebAddressesReachTheBrowserAsTheyAre) {
  const SystemSeams seams = systemSeams();
  const struct {
    std::string url;
    std::string arrives;
  } cases[] = {
      {"https://example.com/news?id=7&lang=en#top", ""},
      {"http://127.0.0.1:8088/files/server/config.json", ""},
      {"https://example.com/caf%C3%A9?q=%25%31&x=%2F", ""},
      {"https://例え.jp/パス", ""},
      {"mailto:someone@example.com", ""},
      // The handler's command line quotes the address: a quote of its own would be lost.
      {"https://example.com/say\"hi\"?q=\"x\"", "https://example.com/say%22hi%22?q=%22x%22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    seams.browser(c.url);
    EXPECT_EQ(handed(), std::vector<std::string>{c.arrives.empty() ? c.url : c.arrives});
  }
}

TEST_F(OpenInBrowser, WhatThePlatformRefusesNeverReachesIt) {
  const SystemSeams seams = systemSeams();
  for (const std::string url : {
           "file:///C:/nowhere/page.html"s,
           "javascript:void"s,
           "JavaScript:alert"s,
           "data:text/html,hi"s,
           "ftp://example.com/file"s,
           "https://example.com/a b"s,
           "https://example.com/\n--new-window"s,
           "https://example.com/\ta"s,
           "https://example.com/\x01"s,
           "https://example.com/\xe2\x80\xae"s,
           "https://example.com/$(calc)"s,
           "example.com"s,
           ""s,
       }) {
    SCOPED_TRACE(url);
    seams.browser(url);
    EXPECT_EQ(handed(), std::vector<std::string>{});
  }
}

// The launcher itself, answered "Yes" at the runtime question, hands the download page over.
TEST_F(OpenInBrowser, TheLauncherOpensTheRuntimesDownloadPage) {
  if (auto version = installedWebViewRuntime()) {
    GTEST_SKIP() << "a WebView2 runtime is installed here: " << *version;
  }
  const auto run = runAnswering(L"\"" ZV_LAUNCHER_EXE_W L"\"", IDYES);
  ASSERT_TRUE(run) << "the launcher did not start or did not end";
  EXPECT_EQ(run->exitCode, 0u);
  EXPECT_EQ(run->dialogsAnswered, 1);
  EXPECT_EQ(handed(), std::vector<std::string>{std::string(kRuntimeDownloadPage)});
}

}  // namespace
}  // namespace zv::shell::win32
