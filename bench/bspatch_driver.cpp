// bspatch OLD NEW PATCH through the launcher's applier, for timing against the classic tool.
#include <cstdio>

#include "bspatch/bspatch_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OLD NEW PATCH\n", argv[0]);
    return 2;
  }
  if (auto ok = zv::bspatch::ApplyBsPatchFile(argv[1], argv[2], argv[3]); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message.c_str());
    return 1;
  }
  return 0;
}
