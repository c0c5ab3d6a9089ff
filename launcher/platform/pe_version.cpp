/*
 * Finds the four-part file version of a PE image by walking from the DOS header through the COFF
 * and optional headers to the section table, then three levels down the resource tree to the
 * version record. Reads go through Image, which checks the range against the file size before it
 * calls the caller's ReadAtFn. Resource addresses are relative to the loaded image, so the section
 * table has to be loaded before fileOffset can turn them into file positions. The first check that
 * fails ends the walk with an error. The string_view overload runs the same walk over bytes
 * already in memory.
 */
#include "platform/pe_version.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace zv::platform {
namespace {

constexpr uint16_t kPe32 = 0x10b;
constexpr uint16_t kPe32Plus = 0x20b;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kVersionResourceType = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;
// Sections and directory entries are bounded by their 16-bit counts; these caps only keep a
// hostile file from making us read megabytes of tables.
constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxEntriesPerDirectory = 4096;
// A version record is a few kilobytes; anything far larger is not one.
constexpr uint32_t kMaxVersionRecord = 1 << 20;

Error notPe(std::string_view why) { return errorf("not a readable PE file: {}", why); }

// Each byte passes through uint8_t because char may be signed, and a byte such as 0x90 would
// otherwise sign-extend over the high half. The bytes 0x0b 0x01 give 0x010b whatever the host's
// byte order.
uint16_t le16(const char* p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
uint32_t le32(const char* p) { return le16(p) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

struct Section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawSize;
  uint32_t rawOffset;
};

// Holds a reference to the read function, not a copy, so that function must outlive the Image.
class Image {
 public:
  Image(uint64_t size, const ReadAtFn& readAt) : size_(size), readAt_(readAt) {}

  template <size_t N>
  Status read(uint64_t offset, std::array<char, N>& out) const {
    return readSpan(offset, N, out.data());
  }
  Status readSpan(uint64_t offset, size_t n, char* out) const {
    // Written as a subtraction so that offset + n cannot wrap; the first test keeps size_ - offset
    // from going below zero. With size_ 100, offset 96 and n 8, only 4 bytes remain and the read
    // is refused.
    if (offset > size_ || n > size_ - offset) return fail(notPe("a table lies past the end"));
    return readAt_(offset, n, out);
  }
  Result<uint32_t> u32(uint64_t offset) const {
    std::array<char, 4> b{};
    ZV_TRY(read(offset, b));
    return le32(b.data());
  }
  Result<uint16_t> u16(uint64_t offset) const {
    std::array<char, 2> b{};
    ZV_TRY(read(offset, b));
    return le16(b.data());
  }

 private:
  uint64_t size_;
  const ReadAtFn& readAt_;
};

// File offset of `size` bytes at `rva`, when they lie inside one section's raw data.
Result<uint64_t> fileOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t size) {
  for (const auto& s : sections) {
    const uint64_t start = s.virtualAddress;
    const uint64_t rel = static_cast<uint64_t>(rva) - start;
    // Measured against the raw size, not the virtual size, because bytes past the raw data exist
    // only in memory. A section at 0x3000 with raw offset 0x1200 maps rva 0x3010 to 0x1210.
    if (rva < start || rel >= s.rawSize) continue;
    // The range starts in this section but runs past its data, so the search ends in the error
    // below.
    if (size > s.rawSize - rel) break;
    return s.rawOffset + rel;
  }
  return fail(notPe("a resource lies outside the sections"));
}

// The first entry of a resource directory, or the one with `wantedId` when given.
Result<uint32_t> directoryEntry(const Image& image, uint64_t resourceBase, uint64_t dirOffset,
                                const uint32_t* wantedId) {
  std::array<char, 16> header{};
  ZV_TRY(image.read(resourceBase + dirOffset, header));
  // Named entries are counted at offset 12 and numeric ones at 14; they form one run of 8-byte
  // entries after the 16-byte header. Widening first keeps the sum of two 16-bit counts from
  // wrapping.
  const uint32_t count = uint32_t{le16(header.data() + 12)} + le16(header.data() + 14);
  if (count > kMaxEntriesPerDirectory) return fail(notPe("a resource directory is too long"));
  for (uint32_t i = 0; i < count; ++i) {
    std::array<char, 8> entry{};
    if (auto ok = image.read(resourceBase + dirOffset + 16 + uint64_t{i} * 8, entry); !ok) {
      return fail(ok.error());
    }
    const uint32_t name = le32(entry.data());
    // Named entries (high bit set) never match a numeric type.
    if (wantedId && name != *wantedId) continue;
    // The raw value is returned with its high bit intact, since the caller needs that bit to tell
    // a subdirectory from a data entry.
    return le32(entry.data() + 4);
  }
  return fail(notPe("no version resource"));
}

}  // namespace

Result<FileVersion> readPeFileVersion(uint64_t fileSize, const ReadAtFn& readAt) {
  const Image image(fileSize, readAt);

  std::array<char, 64> dos{};
  ZV_TRY(image.read(0, dos));
  if (dos[0] != 'M' || dos[1] != 'Z') return fail(notPe("no MZ header"));
  // Widened to 64 bits so that the offsets added to it later cannot wrap before Image checks them.
  const uint64_t pe = le32(dos.data() + 0x3C);

  std::array<char, 24> coff{};
  ZV_TRY(image.read(pe, coff));
  if (std::memcmp(coff.data(), "PE\0\0", 4) != 0) return fail(notPe("no PE signature"));
  const uint32_t sectionCount = le16(coff.data() + 6);
  const uint16_t optionalSize = le16(coff.data() + 20);
  if (sectionCount > kMaxSections) return fail(notPe("too many sections"));

  const uint64_t optional = pe + 24;
  auto magic = ZV_TRY(image.u16(optional));
  uint64_t directoriesAt = 0;
  if (magic == kPe32) {
    directoriesAt = 96;
  } else if (magic == kPe32Plus) {
    directoriesAt = 112;
  } else {
    return fail(notPe("unknown optional header"));
  }
  // The count sits in the four bytes just before the directories: at 92 for PE32 and at 108 for
  // PE32+.
  auto directoryCount = ZV_TRY(image.u32(optional + directoriesAt - 4));
  const uint64_t resourceEntry = directoriesAt + uint64_t{kResourceDirectoryIndex} * 8;
  // The entry must exist by count and also fit in the optional header. For PE32 it starts at 96 +
  // 16 = 112, so the header needs at least 120 bytes; for PE32+ it needs 136.
  if (directoryCount <= kResourceDirectoryIndex || resourceEntry + 8 > optionalSize) {
    return fail(notPe("no resource directory"));
  }
  const uint32_t resourceRva = ZV_TRY(image.u32(optional + resourceEntry));
  const uint32_t resourceSize = ZV_TRY(image.u32(optional + resourceEntry + 4));
  if (resourceRva == 0 || resourceSize == 0) return fail(notPe("no resource directory"));

  std::vector<Section> sections;
  const uint64_t table = optional + optionalSize;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    std::array<char, 40> raw{};
    ZV_TRY(image.read(table + uint64_t{i} * 40, raw));
    // The order follows Section, not the file, where the virtual size at 8 comes before the
    // virtual address at 12.
    sections.push_back({le32(raw.data() + 12), le32(raw.data() + 8), le32(raw.data() + 16),
                        le32(raw.data() + 20)});
  }

  // Directory offsets count from the start of the resource data; a directory must be a
  // subdirectory (high bit set) at the first two levels and a data entry at the third.
  auto base = ZV_TRY(fileOffset(sections, resourceRva, 16));
  constexpr uint32_t kSubdirectory = 0x80000000u;
  // Relative to `base`; 0 is the root directory.
  uint32_t next = 0;
  for (int level = 0; level < 3; ++level) {
    // Only the root level is searched by type. The two levels below, name and language, take their
    // first entry.
    const uint32_t* wanted = level == 0 ? &kVersionResourceType : nullptr;
    auto entry = ZV_TRY(directoryEntry(image, base, next, wanted));
    const bool isDirectory = (entry & kSubdirectory) != 0;
    // An entry of 0x80000030 at level 0 passes and leads to offset 0x30; the same value at level 2
    // is refused.
    if (isDirectory != (level < 2)) return fail(notPe("a resource directory is malformed"));
    next = entry & ~kSubdirectory;
  }

  std::array<char, 16> dataEntry{};
  ZV_TRY(image.read(base + next, dataEntry));
  // Unlike the directory offsets, this is an image address, so it needs its own pass through
  // fileOffset.
  const uint32_t recordRva = le32(dataEntry.data());
  const uint32_t recordSize = le32(dataEntry.data() + 4);
  if (recordSize > kMaxVersionRecord) return fail(notPe("the version record is too large"));
  auto record = ZV_TRY(fileOffset(sections, recordRva, recordSize));

  // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with its
  // terminator, padding to four bytes, then the fixed file information.
  static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
  constexpr size_t kKeyBytes = sizeof(kKey);  // terminator included
  // The key takes 32 bytes, so 6 + 32 = 38 rounds up to 40, and a record needs at least 40 + 52 =
  // 92 bytes.
  constexpr size_t kFixedAt = (6 + kKeyBytes + 3) & ~size_t{3};
  // Has to precede the read of `head`, because fileOffset vouched for only recordSize bytes.
  if (recordSize < kFixedAt + kFixedInfoSize) return fail(notPe("the version record is short"));
  std::array<char, kFixedAt + kFixedInfoSize> head{};
  ZV_TRY(image.read(record, head));
  if (le16(head.data() + 2) < kFixedInfoSize) return fail(notPe("no fixed file information"));
  for (size_t i = 0; i < std::size(kKey); ++i) {
    if (le16(head.data() + 6 + i * 2) != kKey[i]) return fail(notPe("not a version record"));
  }
  const char* fixed = head.data() + kFixedAt;
  if (le32(fixed) != kFixedInfoSignature) return fail(notPe("no fixed file information"));
  // Each word packs two parts, the higher one in the upper half: 0x00020005 gives 2 and 5.
  const uint32_t ms = le32(fixed + 8);
  const uint32_t ls = le32(fixed + 12);
  return FileVersion{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                     static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
}

Result<FileVersion> readPeFileVersion(std::string_view image) {
  // The lambda copies the view, not the bytes. The copy needs no range check of its own because
  // Image::readSpan has already compared offset and size with image.size().
  return readPeFileVersion(image.size(), [image](uint64_t offset, size_t size, char* out) {
    std::memcpy(out, image.data() + offset, size);
    return Status{};
  });
}

}  // namespace zv::platform
