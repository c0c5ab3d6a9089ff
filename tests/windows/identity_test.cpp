// The launcher's identity as Windows reads it from an executable that carries it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/file_version.h"
#include "platform/win32/utf16.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

std::string stringValue(const std::vector<char>& info, const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) {
    return "<none>";
  }
  // VerQueryValueW gives a pointer into info, not a copy, so the text is converted while info is
  // alive.
  return platform::win32::narrow(text);
}

TEST(WindowsIdentity, VersionRecordIconAndManifest) {
  const std::string exe = test::besideTests(ZV_IDENTITY_PROBE);
  auto version = platform::executableFileVersion(exe);
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(*version, (platform::FileVersion{0, 1, 11, 0}));

  const std::wstring file = platform::win32::wide(exe);
  // A file without a version record gives size 0, and the read that follows then fails the test.
  std::vector<char> info(GetFileVersionInfoSizeW(file.c_str(), nullptr));
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  for (const wchar_t* name : {L"ProductName", L"FileDescription", L"Comments"}) {
    EXPECT_EQ(stringValue(info, name), "Zentrovane Emulator Launcher");
  }
  EXPECT_EQ(stringValue(info, L"ProductVersion"), "0.1.11");

  // As a data file the executable is only mapped for its resources; none of its code runs.
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // icon group
  ASSERT_NE(group, nullptr);
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(module, group)));
  // The group starts with three little-endian 16-bit words, the last being the image count: bytes
  // 9 and 0 give 9 | (0 << 8) = 9.
  EXPECT_EQ(dir[4] | (dir[5] << 8), 9);  // icon images in the group
  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  // The resource has no terminating NUL to rely on, so its length comes from SizeofResource.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  for (const char* part :
       {"level=\"asInvoker\"", "uiAccess=\"false\"", "PerMonitorV2",
        "Microsoft.Windows.Common-Controls", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  FreeLibrary(module);
}

}  // namespace
}  // namespace zv
