// The engine's binary mix codes as quaternary raster operations and back.
#include <gtest/gtest.h>

#include "brush/brush_colors.h"

TEST(RopMix, EveryBinaryCodeGoesToItsRasterOperationAndBack) {
    for (MIX code = 1; code <= 16; ++code) {
        const MIX mix = code << 8 | code;
        EXPECT_EQ(Rop4ToMix(MixToRop4(mix)), mix) << code;
    }
    EXPECT_EQ(MixToRop4(0x0D0D), 0xF0F0u);
    EXPECT_EQ(MixToRop4(0x1010), 0xFFFFu);
    EXPECT_EQ(MixToRop4(0x0B0D), 0xAAF0u);
    // Neither byte is a binary code's operation: both become copy-pen.
    EXPECT_EQ(Rop4ToMix(0x1234), 0x0D0Du);
}
