/*
 * Builds small Windows images in memory and checks that the version reader returns their four
 * numbers, refuses damaged images and copes with cut or scrambled ones. buildPeWithVersion
 * supplies the bytes and the offset of the version record. The damage cases overwrite bytes at
 * fixed places in that layout, so a change to the builder's layout means changing those offsets
 * too.
 */
#include "platform/pe_version.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/file_version.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace zv::platform {
namespace {

using test::buildPeWithVersion;

TEST(PeVersion, ReadsTheFixedFileVersionOfBothImageKinds) {
  for (bool pe32Plus : {false, true}) {
    SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
    const auto image = buildPeWithVersion(pe32Plus, 1, 2, 3, 4);
    auto version = readPeFileVersion(image.bytes);
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(*version, (FileVersion{1, 2, 3, 4}));

    // Each part is an unsigned 16-bit number, so 65535 is the largest, and 40000 would turn
    // negative if it were read as signed.
    const auto wide = buildPeWithVersion(pe32Plus, 65535, 0, 40000, 65535);
    EXPECT_EQ(*readPeFileVersion(wide.bytes), (FileVersion{65535, 0, 40000, 65535}));
  }
}

TEST(PeVersion, ReadsFromDisk) {
  test::TempDir dir;
  test::writeAll(dir / "client.exe", buildPeWithVersion(true, 7, 0, 1, 2).bytes);
  auto version = executableFileVersion(dir / "client.exe");
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(*version, (FileVersion{7, 0, 1, 2}));
  // A missing file and a folder both give an error instead of a version.
  EXPECT_FALSE(executableFileVersion(dir / "missing.exe"));
  EXPECT_FALSE(executableFileVersion(dir.str()));
#ifndef _WIN32  // where the system itself cannot tell a Windows program from a script
  EXPECT_TRUE(isPeImage(dir / "client.exe"));
  test::writeAll(dir / "script.sh", "#!/bin/sh\n");
  EXPECT_FALSE(isPeImage(dir / "script.sh"));
#endif
}

TEST(PeVersion, DamagedImagesAreRefused) {
  const auto good = buildPeWithVersion(false, 1, 2, 3, 4);
  // Overwrites as many bytes as it is given, so the image keeps its length and every other offset
  // stays valid. Each call starts from a fresh copy, so a case holds one kind of damage.
  const auto patched = [&](size_t at, std::string_view bytes) {
    std::string b = good.bytes;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  const size_t rec = good.versionRecordAt;
  // Offset 0x3C holds the position of the PE header, here 0x40. The optional header follows the
  // 4-byte signature and the 20-byte file header, at 0x58. Its data directories start 96 bytes in
  // only for PE32, which is why the image is built with false. Strings with NUL bytes are given an
  // explicit length so that they are not cut short.
  const struct {
    const char* what;
    std::string image;
  } cases[] = {
      {"empty", ""},
      {"no MZ", patched(0, "ZM")},
      {"PE header past the end", patched(0x3C, std::string("\xF0\xFF\xFF\x7F", 4))},
      {"no PE signature", patched(0x40, "PX")},
      {"unknown optional header", patched(0x58, std::string("\x07\x01", 2))},
      {"resource directory outside every section",
       patched(0x58 + 96 + 16, std::string("\x00\x90\x00\x00", 4))},
      {"no version type", patched(0x200 + 16, std::string("\x0E\x00", 2))},
      {"leaf where a directory belongs", patched(0x200 + 20 + 3, std::string("\x00", 1))},
      {"record size past the section", patched(0x200 + 0x4C, std::string("\x00\x10\x00\x00", 4))},
      {"record size huge", patched(0x200 + 0x4C, std::string("\xFF\xFF\xFF\xFF", 4))},
      {"wrong key", patched(rec + 6, "W")},
      {"no fixed information", patched(rec + 2, std::string("\x00\x00", 2))},
      {"bad signature", patched(rec + 40, std::string("\x00\x00\x00\x00", 4))},
      {"truncated inside the record", good.bytes.substr(0, rec + 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(readPeFileVersion(c.image));
  }
}

// Every cut and random damage gives an answer, never a read outside the file (the sanitizer
// build checks that).
TEST(PeVersion, CutOrScrambledImagesNeverReadOutside) {
  for (bool pe32Plus : {false, true}) {
    const auto built = buildPeWithVersion(pe32Plus, 1, 2, 3, 4);
    // The record is 40 bytes of header, key and padding, then 52 bytes of fixed version
    // information: 92 in all.
    const std::string& good = built.bytes;
    // Only the section's padding after the record may go.
    const size_t recordEnd = built.versionRecordAt + 92;
    // Tries every shorter length. One byte less than recordEnd must fail, and from recordEnd on
    // the version must be found.
    for (size_t n = 0; n < good.size(); ++n) {
      EXPECT_EQ(readPeFileVersion(std::string_view(good).substr(0, n)).has_value(), n >= recordEnd)
          << n;
    }
    // The fixed seeds make the damage the same on every run, so a failure can be repeated.
    std::mt19937 rng(pe32Plus ? 7 : 11);
    // The result is ignored, because random damage may miss everything the reader looks at and
    // leave a valid version.
    for (int round = 0; round < 3000; ++round) {
      std::string b = good;
      for (int k = 0; k < 4; ++k) {
        b[rng() % b.size()] = static_cast<char>(rng());
      }
      (void)readPeFileVersion(b);
    }
  }
}

}  // namespace
}  // namespace zv::platform
