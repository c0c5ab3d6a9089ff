// The system's version functions and our PE reader agree.
#include <gtest/gtest.h>

#include "game/installed_version.h"
#include "platform/file_version.h"
#include "platform/pe_version.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Reads the same executables through the system and through the PE reader, first a program built
// with a version resource, then images assembled in memory. Comparing with fixed numbers as well
// catches the case where both readers are wrong in the same way.
TEST(WindowsVersion, SystemAndReaderAgree) {
  const std::string versioned = test::besideTests(ZV_VERSIONED);
  auto system = platform::executableFileVersion(versioned);
  ASSERT_TRUE(system) << system.error().message;
  EXPECT_EQ(*system, (platform::FileVersion{1, 2, 3, 4}));
  auto ours = platform::readPeFileVersion(test::readAll(versioned));
  ASSERT_TRUE(ours) << ours.error().message;
  EXPECT_EQ(*ours, *system);

  test::TempDir dir;
  // PE32 and PE32+ have optional headers of different sizes, so the reader has to find the
  // resources in both layouts.
  for (bool pe32Plus : {false, true}) {
    const std::string path = dir / (pe32Plus ? "built64.exe" : "built32.exe");
    test::writeAll(path, test::buildPeWithVersion(pe32Plus, 3, 1, 4, 15).bytes);
    auto fromSystem = platform::executableFileVersion(path);
    ASSERT_TRUE(fromSystem) << fromSystem.error().message;
    EXPECT_EQ(*fromSystem, (platform::FileVersion{3, 1, 4, 15}));
    auto fromReader = platform::readPeFileVersion(test::readAll(path));
    ASSERT_TRUE(fromReader) << fromReader.error().message;
    EXPECT_EQ(*fromReader, *fromSystem);
  }
  // This program must give an error, not a version of zeros.
  EXPECT_FALSE(platform::executableFileVersion(test::besideTests(ZV_ARGV_WRITER)));
}

TEST(WindowsVersion, InstalledGameFromTheVersionResource) {
  test::TempDir dir;
  std::filesystem::copy_file(test::fsPath(test::besideTests(ZV_VERSIONED)),
                             test::fsPath(dir / "Zentrovane.exe"));
  EXPECT_EQ(GetInstalledGameVersion(dir.str()), "1.2.3.4");
}

}  // namespace
}  // namespace zv
