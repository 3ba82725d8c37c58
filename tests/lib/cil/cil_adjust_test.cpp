// Brightness, contrast and saturation adjustments and the small conversions: factors at
// the bounds of the settings, clamping of out-of-range values, the fixed-point
// application, flat gray, inverted gray and black.
#include <vector>

#include "cil/cil.h"
#include "cil_fixture.h"

namespace {

// Checks the colour and gray adjustments in two stages. A create call turns settings into
// fixed-point factors and offsets, which the tests compare with exact integers, and a convert call
// applies such a parameter block to pixels, which the tests compare byte by byte. Each test builds
// its own parameters and buffers, so they can run in any order. The last test needs no parameters
// and feeds the gray result of one conversion into the next.
struct FactorCase {
    int brightness, saturation, contrast;
    // Rows and columns run R, G, B although pixels are stored B, G, R. An entry is (l - s) x
    // weight (0.30, 0.59, 0.11), plus s on the diagonal, times 65536 and cut toward zero: for s =
    // 0.5, l = 1 the first is 0.15 + 0.5 = 0.65, giving 42598. Green's diagonal is a further 0.009
    // x s lower.
    LONG m[9];
    // One value for all three channels, in 1/65536 of a level. Contrast gives (1 - l) x 255, which
    // keeps white in place: 0.7 x 255 + 76.5 = 255. Brightness 100 adds 50, so the last case holds
    // 50 - 76.5 = -26.5 levels.
    LONG offset;
};

// saturation -100: s = 0.5; +100: s = 2; contrast -100: l = 0.7; +100: l = 1.3.
const FactorCase kFactorCases[] = {
    {0, -100, 0, {42598, 19333, 3604, 9830, 51806, 3604, 9830, 19333, 36372}, 0},
    {0, 100, 0, {111411, -38666, -7208, -19660, 91226, -7208, -19660, -38666, 123863}, 0},
    {0, 0, -100, {59637, -11599, -2162, -5898, 53346, -2162, -5898, -11599, 63373}, 5013504},
    {0, 0, 100, {71434, 11599, 2162, 5898, 76546, 2162, 5898, 11599, 67698}, -5013504},
    {100, -100, 100, {48496, 30932, 5767, 15728, 63406, 5767, 15728, 30932, 38535}, -1736704},
};

TEST(CilAdjustTest, FactorsAtTheBoundsOfTheSettings) {
    for (const FactorCase& c : kFactorCases) {
        LCCParam p{};
        ASSERT_EQ(cil_Create_LCC_Param_sBGR(&p, c.brightness, c.saturation, c.contrast), 0);
        EXPECT_EQ(std::vector<LONG>(p.m, p.m + 9), std::vector<LONG>(c.m, c.m + 9))
            << c.brightness << " " << c.saturation << " " << c.contrast;
        EXPECT_EQ(std::vector<LONG>(p.o, p.o + 3), std::vector<LONG>(3, c.offset));
    }
    LCCGrayParam gray{};
    ASSERT_EQ(cil_Create_LCC_Param_sGray(&gray, 0, -100), 0);
    EXPECT_EQ(gray.factor, 45875); // 0.7 x 65536
    EXPECT_EQ(gray.offset, 5013504);
}

TEST(CilAdjustTest, ValuesBeyondTheBoundsActAsTheBounds) {
    LCCParam wide{}, bound{}, inside{};
    cil_Create_LCC_Param_sBGR(&wide, -150, 1000, -101);
    cil_Create_LCC_Param_sBGR(&bound, -100, 100, -100);
    cil_Create_LCC_Param_sBGR(&inside, -99, 100, -99);
    EXPECT_EQ(std::vector<LONG>(wide.m, wide.m + 9), std::vector<LONG>(bound.m, bound.m + 9));
    EXPECT_EQ(wide.o[0], bound.o[0]);
    // Settings one step inside the bounds must still differ, so limiting may not start early.
    EXPECT_NE(inside.o[0], bound.o[0]);
    LCCGrayParam grayWide{}, grayBound{};
    cil_Create_LCC_Param_sGray(&grayWide, 250, 101);
    cil_Create_LCC_Param_sGray(&grayBound, 100, 100);
    EXPECT_EQ(grayWide.factor, grayBound.factor);
    EXPECT_EQ(grayWide.offset, grayBound.offset);
    EXPECT_EQ(cil_Create_LCC_Param_sBGR(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(cil_Create_LCC_Param_sGray(nullptr, 0, 0), -1);
}

TEST(CilAdjustTest, NeutralSettingsAndBrightnessOnBlack) {
    // At 0, 0, 0 red and blue stay; green is weighed 0.59 + 0.401 = 0.991, so it loses
    // up to 2 levels (232 becomes 230).
    const std::vector<BYTE> pixels = kavtest::samplePixels(5000);
    LCCParam neutral{};
    cil_Create_LCC_Param_sBGR(&neutral, 0, 0, 0);
    std::vector<BYTE> out(pixels.size());
    cil_LCC_Conv_sBGR(&neutral, pixels.data(), out.data(), DWORD(pixels.size() / 3));
    for (size_t i = 0; i < pixels.size(); i += 3) {
        ASSERT_EQ(out[i], pixels[i]);
        ASSERT_EQ(out[i + 2], pixels[i + 2]);
        ASSERT_LE(pixels[i + 1] - out[i + 1], 2);
        // The bytes are promoted to int before subtracting, so a green that rose would show as a
        // negative difference.
        ASSERT_GE(pixels[i + 1] - out[i + 1], 0);
    }
    const BYTE green[3] = {0, 232, 0};
    BYTE weighed[3] = {};
    cil_LCC_Conv_sBGR(&neutral, green, weighed, 1);
    // 232 x 0.991 = 229.9, so this expects rounding to nearest; truncation would give 229.
    EXPECT_EQ(weighed[1], 230);

    LCCParam bright{};
    cil_Create_LCC_Param_sBGR(&bright, 100, 0, 0);
    const BYTE black[3] = {0, 0, 0};
    BYTE lifted[3] = {};
    cil_LCC_Conv_sBGR(&bright, black, lifted, 1);
    EXPECT_EQ(std::vector<BYTE>(lifted, lifted + 3), (std::vector<BYTE>{50, 50, 50}));

    LCCGrayParam grayBright{};
    cil_Create_LCC_Param_sGray(&grayBright, 100, 0);
    const BYTE grays[3] = {0, 200, 255};
    BYTE grayOut[3] = {};
    cil_LCC_Conv_sGray(&grayBright, grays, grayOut, 3);
    // Brightness adds 50 levels here: 200 becomes 250, while 255 would reach 305 and stops at 255.
    EXPECT_EQ(std::vector<BYTE>(grayOut, grayOut + 3), (std::vector<BYTE>{50, 250, 255}));

    // Full saturation pushes a colour apart and clamps at the ends.
    LCCParam saturated{};
    cil_Create_LCC_Param_sBGR(&saturated, 0, 100, 0);
    const BYTE orange[3] = {0, 128, 255};
    BYTE vivid[3] = {};
    // Red is 1.7 x 255 - 0.59 x 128 = 358, blue is -0.3 x 255 - 0.59 x 128 = -152, and green falls
    // to about 102.
    cil_LCC_Conv_sBGR(&saturated, orange, vivid, 1);
    EXPECT_EQ(vivid[0], 0);
    EXPECT_EQ(vivid[2], 255);
    EXPECT_LT(vivid[1], 128);
}

TEST(CilAdjustTest, NullParametersCopy) {
    const BYTE bgr[6] = {1, 2, 3, 4, 5, 6};
    BYTE out[6] = {};
    cil_LCC_Conv_sBGR(nullptr, bgr, out, 2);
    EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>(bgr, bgr + 6));
    BYTE grayOut[6] = {};
    // The count is in pixels: six one-byte grays here, two three-byte colours above.
    cil_LCC_Conv_sGray(nullptr, bgr, grayOut, 6);
    EXPECT_EQ(std::vector<BYTE>(grayOut, grayOut + 6), std::vector<BYTE>(bgr, bgr + 6));
}

TEST(CilConversionsTest, FlatGrayInvertedGrayAndBlack) {
    // Two lines of three pixels: B, G, R.
    const BYTE bgr[18] = {0, 0, 255, 0, 255, 0, 10, 20, 30, 77, 77, 77, 255, 255, 255, 255, 255, 254};
    BYTE gray[6] = {};
    // Lines are packed without padding: 3 pixels take 9 bytes. The weights 85 + 86 + 85 sum to
    // 256, which is why equal channels survive the shift.
    cil_ColorToFlatGray(bgr, gray, 3, 2);
    // ((R + B) x 85 + G x 86) >> 8; equal channels keep their value.
    EXPECT_EQ(std::vector<BYTE>(gray, gray + 6), (std::vector<BYTE>{84, 85, 20, 77, 255, 254}));

    BYTE inverted[6] = {};
    cil_SGrayToDGray(gray, inverted, 3, 2);
    // Each value is 255 minus the gray computed above, so 84 gives 171.
    EXPECT_EQ(std::vector<BYTE>(inverted, inverted + 6), (std::vector<BYTE>{171, 170, 235, 178, 0, 1}));

    BYTE black[18] = {};
    cil_ColorToBlack(bgr, black, 3, 2);
    std::vector<BYTE> expected(18, 0);
    // Bytes 12 to 14 are the fifth pixel, the middle of the second line.
    for (int i = 12; i < 15; ++i)
        expected[i] = 255; // only the white pixel stays white; (254, 255, 255) turns black
    EXPECT_EQ(std::vector<BYTE>(black, black + 18), expected);
}

} // namespace
