// Resolution conversion: the new size, the weight tables, the weighted means of a row,
// and a large true-colour image lowered to the target resolution on its way out.
#include "image_fixture.h"
#include "image/reso_conversion.h"

namespace {

using imagetest::Bitmap;
using imagetest::ImageTest;

TEST(ResoConvSize, NewSizesFollowTheTargetResolutionWithTheRatioHeld) {
    struct Case {
        ULONG w, dots, dpi, target, expected;
    };
    const Case cases[] = {
        {3000, 1000, 600, 300, 500},   // ratio 6
        {3000, 100, 600, 300, 215},    // ratio 60 held to 14: 3000 / 14 + 1
        {3000, 10000, 600, 300, 3000}, // never above the source size
        {10, 1, 600, 300, 1},          // at least 1
        // 300 x 60000 is far past 16 bits.
        {60000, 60000, 600, 300, 30000},
    };
    for (const Case& c : cases) {
        ULONG w = 0, h = 0;
        // Both axes get the same input, so one expected value serves for width and height. The
        // return value is not looked at here, only the sizes.
        ResoConv_GetNewSize(c.w, c.w, c.dots, c.dots, c.dpi, c.dpi, c.target, &w, &h);
        EXPECT_EQ(w, c.expected) << c.w << " over " << c.dots;
        EXPECT_EQ(h, c.expected);
    }
    ULONG w = 0, h = 0;
    // 100 dots at 300 with a target of 300 come to 100 again, so there is nothing to lower. The
    // next call has a zero resolution in one axis only.
    EXPECT_FALSE(ResoConv_GetNewSize(100, 100, 100, 100, 300, 300, 300, &w, &h));
    EXPECT_FALSE(ResoConv_GetNewSize(100, 100, 100, 100, 0, 300, 300, &w, &h));
}

TEST(ResoConvWeights, TablesMatchTheHandComputedOnes) {
    struct Case {
        ULONG n, m;
        std::vector<ResoWeight> expected;
    };
    // Each entry spans n / m source pixels in units of 1/256; those between first and last count
    // in full. For 5 to 3 the span is 1.67: pixel 1 gives 170 to entry 0 and the remaining 86 to
    // entry 1, pixel 3 splits into 85 and 171. The two shares of a split pixel must add up to 256.
    const Case cases[] = {
        {6, 4, {{0, 256, 1, 128}, {1, 128, 2, 256}, {3, 256, 4, 128}, {4, 128, 5, 256}}},
        {5, 3, {{0, 256, 1, 170}, {1, 86, 3, 85}, {3, 171, 4, 256}}},
        {6, 2, {{0, 256, 2, 256}, {3, 256, 5, 256}}},
    };
    for (const Case& c : cases) {
        std::vector<ResoWeight> table(c.m);
        ASSERT_TRUE(_rv_ComputeDDA(c.n, c.m, table.data()));
        for (ULONG i = 0; i < c.m; ++i) {
            SCOPED_TRACE(std::to_string(c.n) + " to " + std::to_string(c.m) + " entry " + std::to_string(i));
            EXPECT_EQ(table[i].first, c.expected[i].first);
            EXPECT_EQ(table[i].firstWeight, c.expected[i].firstWeight);
            EXPECT_EQ(table[i].last, c.expected[i].last);
            EXPECT_EQ(table[i].lastWeight, c.expected[i].lastWeight);
        }
    }
}

TEST(ResoConvRows, WeightedMeansRoundHalfUpAndSharedRowsStayBuffered) {
    // 6 x 2 pixels of one channel reduced to 4 x 1; then 3 channels, 5 rows to 3.
    ResoConv* conv = ResoConv_GetHandle(600, 600, 300);
    ASSERT_NE(conv, nullptr);
    ASSERT_TRUE(ResoConv_CreateConvParam(conv, 6, 2, 4, 1, 1));
    const BYTE row0[] = {0, 3, 10, 20, 21, 255};
    const BYTE row1[] = {1, 1, 1, 1, 1, 1};
    // Both source rows feed the single output row, so the first call has nothing to return yet.
    EXPECT_EQ(ResoConv_PutRow(conv, row0), nullptr);
    const BYTE* out = ResoConv_PutRow(conv, row1);
    ASSERT_NE(out, nullptr);
    // Row 0: (0*256 + 3*128) / 384 = 1; (3*128 + 10*256) / 384 = 7.67 -> 8;
    // (20*256 + 21*128) / 384 = 20.33 -> 20; (21*128 + 255*256) / 384 = 177. Row 1: all 1.
    // Vertically the two rows count alike: (1+1)/2 = 1, (8+1)/2 = 4.5 -> 5, 10.5 -> 11, 89.
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{1, 5, 11, 89}));
    ResoConv_ReleaseHandle(conv);

    conv = ResoConv_GetHandle(600, 600, 300);
    // One column stays one column, so only the vertical weights act on the values.
    ASSERT_TRUE(ResoConv_CreateConvParam(conv, 1, 5, 1, 3, 3));
    std::vector<std::vector<BYTE>> outputs;
    for (BYTE v : {BYTE(0), BYTE(100), BYTE(200), BYTE(50), BYTE(250)}) {
        const BYTE row[3] = {v, BYTE(v / 2), 7};
        // Five rows go in and three come out, as a row is returned only once its last source row
        // has arrived. It is copied at once, so the test does not depend on the pointer after the
        // next call.
        if (const BYTE* o = ResoConv_PutRow(conv, row))
            outputs.emplace_back(o, o + 3);
    }
    // 5 to 3: rows {0 w256, 1 w170}, {1 w86, 2, 3 w85}, {3 w171, 4}.
    ASSERT_EQ(outputs.size(), 3u);
    // 213 is half the weight sum and rounds to nearest: 17213 / 426 gives 40, where 17000 / 426
    // would be cut to 39. The sums are 256 + 170 = 426 and 86 + 256 + 85 = 427.
    EXPECT_EQ(outputs[0][0], BYTE((100 * 170 + 213) / 426));
    EXPECT_EQ(outputs[1][0], BYTE((100 * 86 + 200 * 256 + 50 * 85 + 213) / 427));
    EXPECT_EQ(outputs[2][0], BYTE((50 * 171 + 250 * 256 + 213) / 427));
    // A constant channel must come through unchanged, which fails if divisor and weights disagree.
    EXPECT_EQ(outputs[1][2], 7);
    ResoConv_ReleaseHandle(conv);
}

TEST(ResoConvRows, ParametersOutsideTheLimitsAreRefused) {
    ResoConv* conv = ResoConv_GetHandle(600, 600, 300);
    ASSERT_NE(conv, nullptr);
    // Only the width breaks the limit of 14 here. The size calculation stays inside it by adding
    // 1: 3000 / 214 is just over 14, 3000 / 215 just under.
    EXPECT_FALSE(ResoConv_CreateConvParam(conv, 150, 10, 10, 10, 3)); // ratio 15
    EXPECT_FALSE(ResoConv_CreateConvParam(conv, 10, 10, 11, 10, 3));  // would grow
    EXPECT_FALSE(ResoConv_CreateConvParam(conv, 10, 10, 5, 5, 2));    // two channels
    ResoConv_ReleaseHandle(conv);
}

TEST_F(ImageTest, ALargeTrueColourImageIsLoweredToTheTargetResolution) {
    setSetting(20, 600);
    setSetting(21, 600);
    setSetting(1302, 1);
    setSetting(350, 300);
    // The low byte is stored first, so even columns are black and odd ones have 200 in blue.
    Bitmap photo(BMF_24BPP, 3000, 40, false,
                 [](LONG x, LONG) { return ULONG(x % 2 == 0 ? 0x000000 : 0x0000C8); });
    struct Case {
        LONG dots;
        std::string w, m11;
    };
    // m11 is image pixels per device dot: 500 / 1000 and 215 / 100.
    const Case cases[] = {{1000, "500", "0.5"}, {100, "215", "2.15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dots);
        // Drops the previous case's records; find() returns the first match and would otherwise
        // see the old image.
        record();
        ASSERT_TRUE(stretch(photo.so(), nullptr, nullptr, RECTL{0, 0, c.dots, 20}, RECTL{0, 0, 3000, 40}));
        const auto rs = records();
        const auto* image = find(rs, "Cq");
        ASSERT_NE(image, nullptr) << names(rs);
        EXPECT_EQ(image->fields.at("w"), c.w);
        EXPECT_EQ(image->fields.at("h"), "10"); // 300 x 20 / 600
        // Compared as a prefix, so further digits of the quotient do not matter.
        EXPECT_EQ(image->fields.at("m11").substr(0, c.m11.size()), c.m11);
        EXPECT_EQ(image->fields.at("m22"), "0.5");
        // Six source pixels of 0 and 200 in blue to one output pixel: 100.
        if (c.dots == 1000) {
            // The field opens with a quote, hence position 1; 0x64 is 100. With 215 columns the
            // ratio is no whole number, so the first pixel is no even mean of the two values and
            // is left unchecked.
            EXPECT_EQ(image->fields.at("image").substr(1, 6), "640000");
        }
    }
    // A raster operation other than the plain copy keeps the source size.
    record();
    // The 1000 dots take 1000 source columns one to one; lowering to 300 would have made them 500.
    ASSERT_TRUE(blt(photo.so(), nullptr, RECTL{0, 0, 1000, 20}, 0x6666));
    const auto rs = records();
    const auto* image = find(rs, "CQ");
    ASSERT_NE(image, nullptr) << names(rs);
    EXPECT_EQ(image->fields.at("w"), "1000");
}

} // namespace
