/*
 * Builds in memory a 32-bit or 64-bit PE image whose one section holds a single version resource.
 * The buffer starts as 1024 zero bytes and fields are written in place by offset, so whatever is
 * not set reads as zero. The section lies at file offset 0x200 but at address 0x1000, so each
 * pointer must use the right base; the result pairs the bytes with the record's file offset.
 */
#include "support/pe_builder.h"

#include <string_view>

namespace zv::test {
namespace {

void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A resource directory with one numeric entry at `at` (relative to the section).
void directory(std::string& b, size_t section, size_t at, uint32_t id, uint32_t target) {
  // A 16-byte header, with its count of numeric entries at 14, and one 8-byte entry make 24 bytes
  // (0x18) a level, which gives the offsets 0x00, 0x18, 0x30 and 0x48 used below.
  put16(b, section + at + 14, 1);
  put32(b, section + at + 16, id);
  put32(b, section + at + 20, target);
}

}  // namespace

PeImage buildPeWithVersion(bool pe32Plus, uint16_t major, uint16_t minor, uint16_t build,
                           uint16_t revision) {
  constexpr size_t kHeaders = 0x200, kSection = 0x200, kRva = 0x1000;
  // The high bit of an entry's target marks another directory; without it the target is a data
  // entry.
  constexpr uint32_t kSub = 0x80000000u;
  std::string b(kHeaders + kSection, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3C, 0x40);
  b.replace(0x40, 4, std::string_view("PE\0\0", 4));
  // Sixteen 8-byte data directories follow 112 or 96 bytes of fields: 112 + 128 = 240 and 96 + 128
  // = 224.
  const size_t optionalSize = pe32Plus ? 240 : 224;
  put16(b, 0x44, pe32Plus ? 0x8664 : 0x14C);
  put16(b, 0x46, 1);
  put16(b, 0x54, static_cast<uint16_t>(optionalSize));
  put16(b, 0x56, pe32Plus ? 0x0022 : 0x0102);
  const size_t opt = 0x58;
  put16(b, opt, pe32Plus ? 0x20B : 0x10B);
  if (pe32Plus) {
    put32(b, opt + 24, 0x40000000);  // image base, low half
  } else {
    put32(b, opt + 28, 0x400000);
  }
  put32(b, opt + 32, 0x1000);  // section alignment
  put32(b, opt + 36, 0x200);   // file alignment
  put16(b, opt + 40, 6);
  put16(b, opt + 48, 6);
  put32(b, opt + 56, 0x2000);  // size of image
  put32(b, opt + 60, kHeaders);
  put16(b, opt + 68, 2);  // GUI
  const size_t dirs = opt + (pe32Plus ? 112 : 96);
  put32(b, dirs - 4, 16);

  // The resource section: type 16 → name 1 → language 0x409 → data entry → record.
  const size_t s = kHeaders;
  directory(b, s, 0x00, 16, kSub | 0x18);
  directory(b, s, 0x18, 1, kSub | 0x30);
  directory(b, s, 0x30, 0x409, 0x48);
  constexpr size_t kRecord = 0x58;
  constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
  // Three 16-bit fields and the key's 15 characters with their terminator take 6 + 32 = 38 bytes,
  // padded to 40 for 4-byte alignment.
  constexpr size_t kFixed = kRecord + 40;
  put16(b, s + kRecord, 40 + 52);
  put16(b, s + kRecord + 2, 52);
  for (size_t i = 0; i < kKey.size(); ++i) put16(b, s + kRecord + 6 + i * 2, kKey[i]);
  put32(b, s + kFixed, 0xFEEF04BD);
  put32(b, s + kFixed + 4, 0x00010000);
  put32(b, s + kFixed + 8, (uint32_t{major} << 16) | minor);
  put32(b, s + kFixed + 12, (uint32_t{build} << 16) | revision);
  put32(b, s + kFixed + 16, (uint32_t{major} << 16) | minor);  // product version
  put32(b, s + kFixed + 20, (uint32_t{build} << 16) | revision);
  put32(b, s + kFixed + 28, 0x00040004);  // NT, Windows32
  put32(b, s + kFixed + 32, 1);           // application
  const uint32_t used = kFixed + 52;
  // The data entry takes an address, not an offset in the section: 0x1000 + 0x58 = 0x1058.
  put32(b, s + 0x48, kRva + kRecord);
  put32(b, s + 0x4C, used - kRecord);
  put32(b, dirs + 16, kRva);
  put32(b, dirs + 20, used);

  const size_t sec = opt + optionalSize;
  b.replace(sec, 6, ".rsrc\0", 6);
  put32(b, sec + 8, used);
  put32(b, sec + 12, kRva);
  put32(b, sec + 16, kSection);
  put32(b, sec + 20, kHeaders);
  put32(b, sec + 36, 0x40000040);  // initialised data, readable
  return {b, s + kRecord};
}

}  // namespace zv::test
