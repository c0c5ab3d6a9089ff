// make_edited_copy IN OUT: writes a "rebuild" of IN, the same bytes with scattered edits a
// relink would make: shifted 32-bit words, replaced runs, inserted and deleted chunks.
// Deterministic: the same IN always gives the same OUT.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return 1;
  SplitMix rng{0x5eed};
  std::vector<uint8_t> out;
  out.reserve(src.size() + src.size() / 64);
  size_t i = 0;
  while (i < src.size()) {
    // Copy an unchanged stretch, then make one edit.
    size_t run = 512 + rng.below(6 * 1024);
    size_t end = std::min(src.size(), i + run);
    out.insert(out.end(), src.begin() + i, src.begin() + end);
    i = end;
    if (i + 4 > src.size()) continue;
    uint64_t kind = rng.below(100);
    if (kind < 80) {  // an address moved by the relink
      uint32_t word = src[i] | src[i + 1] << 8 | src[i + 2] << 16 | uint32_t{src[i + 3]} << 24;
      word += 16 * (1 + rng.below(64));
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(word >> (8 * b)));
      i += 4;
    } else if (kind < 92) {  // a few instructions replaced
      size_t n = 1 + rng.below(48);
      for (size_t k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(rng.next()));
      i = std::min(src.size(), i + n);
    } else if (kind < 96) {  // new code inserted
      size_t n = 16 + rng.below(4096);
      for (size_t k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(rng.next()));
    } else {  // code removed
      i = std::min(src.size(), i + 16 + rng.below(4096));
    }
  }
  std::ofstream o(argv[2], std::ios::binary);
  o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return o ? 0 : 1;
}
