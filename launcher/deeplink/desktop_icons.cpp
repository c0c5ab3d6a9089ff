// The launcher's icon files, laid into the executable for the desktop registration.
#include "deeplink/registration.h"

// The assembler copies the PNG into read-only data between two labels, the second marking its end.
// extern "C" keeps the C++ names equal to those labels, and .previous returns to the section the
// compiler was using.
#define ZV_ICON(size)                                                            \
  asm(".section .rodata\n.balign 16\nzv_icon_" #size ":\n.incbin \"" ZV_ICON_DIR \
      "/zv-emu-launcher-" #size ".png\"\nzv_icon_" #size "_end:\n.previous\n");  \
  extern "C" const unsigned char zv_icon_##size[], zv_icon_##size##_end[];

ZV_ICON(16)
ZV_ICON(24)
ZV_ICON(32)
ZV_ICON(48)
ZV_ICON(64)
ZV_ICON(128)
ZV_ICON(256)

namespace zv::deeplink {

// The length is the distance between the two labels, so a size listed here needs its ZV_ICON line
// above.
#define ZV_ICON_ROW(size)                                                                \
  IconFile {                                                                             \
    size, { zv_icon_##size, static_cast<size_t>(zv_icon_##size##_end - zv_icon_##size) } \
  }

std::span<const IconFile> launcherIcons() {
  // Static, because the returned span only points at this array.
  static const IconFile icons[] = {ZV_ICON_ROW(16), ZV_ICON_ROW(24), ZV_ICON_ROW(32),
                                   ZV_ICON_ROW(48), ZV_ICON_ROW(64), ZV_ICON_ROW(128),
                                   ZV_ICON_ROW(256)};
  return icons;
}

}  // namespace zv::deeplink
