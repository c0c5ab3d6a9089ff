/*
 * Checks on a real Windows file system that files written through a temporary one land at their
 * target with the right content, access list and attributes. Each test works in its own temporary
 * folder, writes through the platform layer, then inspects the outcome with direct Win32 calls or
 * by reading the file back. The access-list test compares SIDs as text, so the user and the list
 * entries go through the same conversion.
 */
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>
#include <algorithm>

#include <vector>

#include "platform/process.h"
#include "platform/temp_file.h"
#include "platform/win32/process_user.h"
#include "platform/win32/utf16.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// A virus scanner holds the target for a moment: the commit waits it out.
TEST(WindowsTempFile, CommitReplacesAFileHeldByAnotherProgram) {
  test::TempDir dir;
  const std::string target = dir / "settings.json";
  test::writeAll(target, "old");
  // The helper gets the target's path and 250, and must be running before the commit is tried.
  ASSERT_TRUE(
      platform::startProcess(test::besideTests("file_holder.exe"), {target, "250"}, dir.str()));
  // Without this wait the commit could run before the helper has the file, and the test would pass
  // without meeting the conflict.
  test::waitForFile(target + ".held");
  auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  auto committed = file->commit();
  ASSERT_TRUE(committed) << committed.error().message;
  EXPECT_EQ(test::readAll(target), "new");
}

std::string sidText(PSID sid) {
  LPWSTR text = nullptr;
  // The call allocates the text, which the caller must release with LocalFree. A failed conversion
  // gives "?" and leaves nothing to free.
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  std::string out = platform::win32::narrow(text);
  LocalFree(text);
  return out;
}

std::string userSid() {
  auto user = platform::win32::processUser(GetCurrentProcess());
  return user ? sidText(platform::win32::sidOf(*user)) : "?";
}

// Whom the file's access list lets in.
std::vector<std::string> allowedOn(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::vector<std::string> allowed;
  // The returned list points into the security descriptor, so only the descriptor is freed, and
  // only after the loop has copied each SID to text.
  if (GetNamedSecurityInfoW(platform::win32::wide(path).c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no access list for " << path;
    return allowed;
  }
  // A null list gives an empty result, which then fails the caller's search for the user.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    const auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // Deny and other kinds of entry are passed over, since only plain allow entries grant access
    // here.
    if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // The SID is stored inside the entry itself: SidStart is merely its first DWORD, so its
    // address serves as the PSID.
    allowed.push_back(sidText(const_cast<DWORD*>(&entry->SidStart)));
  }
  LocalFree(sd);
  return allowed;
}

// A private key written 0600 is the user's alone (and the system's, as every profile file is),
// whatever the folder lets others do.
TEST(WindowsTempFile, AnOwnerOnlyModeLetsInTheUserAlone) {
  test::TempDir dir;
  const std::string key = dir / "release.key";
  ASSERT_TRUE(platform::writeFileAtomic(key, "secret", 0600));
  const std::vector<std::string> allowed = allowedOn(key);
  EXPECT_TRUE(std::ranges::find(allowed, userSid()) != allowed.end());
  for (const std::string& sid : allowed) {
    // S-1-5-18 is the well-known SID of the local system account.
    EXPECT_TRUE(sid == userSid() || sid == "S-1-5-18") << sid << " may read the key";
  }
  EXPECT_EQ(test::readAll(key), "secret");
}

// Only the owner's write bit means something here: without it the committed file is read-only.
TEST(WindowsTempFile, OnlyAModeWithoutTheOwnersWriteBitMakesItReadOnly) {
  struct Case {
    platform::FileMode mode;
    bool readOnly;
  };
  // The owner's write bit is 0200: 0444 lacks it and 0644 has it. The last case has no file to
  // take after, and must come out writable.
  const Case cases[] = {
      {platform::FileMode::exactly(0444), true},
      {platform::FileMode::exactly(0644), false},
      {platform::FileMode::likeReplaced(), false},
  };
  for (const auto& [mode, readOnly] : cases) {
    // A new folder for each case keeps an earlier read-only file from affecting the next write.
    test::TempDir dir;
    const std::string target = dir / "build_version.dat";
    ASSERT_TRUE(platform::writeFileAtomic(target, "0.28", mode));
    const DWORD attributes = GetFileAttributesW(platform::win32::wide(target).c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, readOnly) << std::oct << mode.bits;
    EXPECT_EQ(test::readAll(target), "0.28");
  }
}

}  // namespace
}  // namespace zv
