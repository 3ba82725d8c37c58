// The engine's binary mix codes and the ternary raster operations they stand for.
#include "brush/brush_colors.h"

namespace {

// Indexed by the low four bits of a binary code (code 16 at index 0).
constexpr BYTE kRop2ToRop3[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                  0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};
constexpr MIX kCopyPen = 13;

MIX l_rop3ToRop2(ULONG rop3) {
    for (MIX i = 0; i < 16; ++i)
        if (kRop2ToRop3[i] == rop3)
            return i == 0 ? 16 : i;
    return kCopyPen;
}

} // namespace

ROP4 MixToRop4(MIX mix) {
    return ROP4(kRop2ToRop3[(mix >> 8) & 15]) << 8 | kRop2ToRop3[mix & 15];
}

MIX Rop4ToMix(ROP4 rop4) {
    return l_rop3ToRop2((rop4 >> 8) & 0xFF) << 8 | l_rop3ToRop2(rop4 & 0xFF);
}
