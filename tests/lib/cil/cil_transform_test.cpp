// The white-point and gamma presets, the constant tables, and the per-pixel conversion
// of matrix transforms: exact matrices and corners, white through the white correction,
// the bytes that reach it, and the tabulated path against the per-pixel path.
#include <cmath>
#include <cstring>

#include "cil_fixture.h"

namespace {

using kavtest::convert;
using kavtest::convertOneByOne;
using kavtest::OwnedTransform;
using kavtest::samplePixels;

std::vector<LONG> matrixOf(const CSTParam& p) {
    return std::vector<LONG>(p.matrix, p.matrix + 9);
}

TEST(CilPresetTest, MatricesAndCornersAreExact) {
    OwnedTransform d65;
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&d65.param, 6500, 22), 0);
    EXPECT_EQ(d65.param.kind, 0);
    EXPECT_EQ(matrixOf(d65.param), (std::vector<LONG>{65543, 0, 5, -3, 65541, 3, -2, -1, 65535}));
    EXPECT_EQ(d65.param.whiteCorrection, 0);

    OwnedTransform d50;
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&d50.param, 5000, 22), 0);
    EXPECT_EQ(matrixOf(d50.param),
              (std::vector<LONG>{69609, 9367, -2014, -704, 62687, 1973, -314, -1771, 49684}));
    EXPECT_EQ(d50.param.whiteCorrection, 1);
    EXPECT_EQ(std::vector<LONG>(d50.param.corners, d50.param.corners + 3),
              (std::vector<LONG>{72145, 59954, 44620}));
    EXPECT_EQ(std::vector<LONG>(d50.param.corners + 21, d50.param.corners + 24),
              (std::vector<LONG>{65535, 65535, 65535}));

    OwnedTransform k9300;
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&k9300.param, 9300, 10), 0);
    EXPECT_EQ(k9300.param.whiteCorrection, 1);
    EXPECT_EQ(k9300.param.corners[21], 65535);
    EXPECT_EQ(0, std::memcmp(k9300.param.trc[1], gamma10TRC, sizeof gamma10TRC));
}

TEST(CilPresetTest, WhiteComesOutWhiteOnlyThroughTheCorrection) {
    OwnedTransform d50;
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&d50.param, 5000, 22), 0);
    const std::vector<BYTE> white = {255, 255, 255};
    EXPECT_EQ(convert(d50.param, white), (std::vector<BYTE>{255, 255, 255}));

    // The matrix alone gives the 12-bit values 4095, 3996, 2974: bytes R 255, G 252, B 221.
    EXPECT_EQ(XYZ2sRGBTrc[3996], 252);
    EXPECT_EQ(XYZ2sRGBTrc[2974], 221);
    CSTParam matrixOnly = d50.param;
    matrixOnly.whiteCorrection = 0;
    EXPECT_EQ(convert(matrixOnly, white), (std::vector<BYTE>{221, 252, 255}));
}

TEST(CilPresetTest, GammaTwoPointTwoSendsBytes248UpToTheCorrection) {
    EXPECT_LT(gamma22TRC[247], 0xF000);
    EXPECT_GE(gamma22TRC[248], 0xF000);
    OwnedTransform d50;
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&d50.param, 5000, 22), 0);
    const LONG* m = d50.param.matrix;
    const LONG* c0 = d50.param.corners;
    for (int v = 240; v < 256; ++v) {
        // A gray pixel has equal fractions: the corner path weighs corner 0 and corner 7
        // only; below the threshold the matrix applies.
        const int64_t tone = gamma22TRC[v];
        const int64_t f = tone & 0xFFF;
        BYTE expected[3];
        for (int r = 0; r < 3; ++r) {
            int64_t v12 = v >= 248
                              ? ((4096 - f) * c0[r] + f * 65535) >> 16
                              : (tone * ((m[r * 3] >> 2) + (m[r * 3 + 1] >> 2) + (m[r * 3 + 2] >> 2))) >> 18;
            v12 = v12 < 0 ? 0 : (v12 > 4095 ? 4095 : v12);
            expected[2 - r] = XYZ2sRGBTrc[v12];
        }
        const std::vector<BYTE> pixel = {BYTE(v), BYTE(v), BYTE(v)};
        EXPECT_EQ(convert(d50.param, pixel), (std::vector<BYTE>{expected[0], expected[1], expected[2]})) << v;
    }
}

TEST(CilPresetTest, OtherWhitePointsAndGammasGiveNoTransform) {
    const int cases[][2] = {{6000, 22}, {0, 22}, {5000, 20}, {5000, 0}, {9300, 100}};
    for (const auto& c : cases) {
        OwnedTransform t;
        t.param.kind = 0;
        EXPECT_EQ(cil_Create_CST_Param_WpGm(&t.param, c[0], c[1]), -1) << c[0] << " " << c[1];
        EXPECT_EQ(t.param.kind, -1);
        const std::vector<BYTE> pixel = {1, 2, 3};
        EXPECT_EQ(convert(t.param, pixel), pixel);
    }
    EXPECT_EQ(cil_Create_CST_Param_WpGm(nullptr, 6500, 22), -1);
}

TEST(CilPresetTest, DisposeLeavesAnEmptyTransform) {
    CSTParam p{};
    ASSERT_EQ(cil_Create_CST_Param_WpGm(&p, 9300, 18), 0);
    p.lut = static_cast<WORD*>(cil_MAlloc(kCilLutBytes));
    EXPECT_EQ(cil_Dispose_CST_Param(&p), 0);
    EXPECT_EQ(p.kind, -1);
    EXPECT_EQ(p.lut, nullptr);
    EXPECT_EQ(p.matrixTables, nullptr);
    EXPECT_EQ(p.whiteCorrection, 0);
    EXPECT_EQ(cil_Dispose_CST_Param(nullptr), -1);
    // Without a transform a conversion copies, also in place.
    std::vector<BYTE> pixels = {10, 20, 30, 40, 50, 60};
    cil_CST_Conv_sBGR(nullptr, pixels.data(), pixels.data(), 2);
    EXPECT_EQ(pixels, (std::vector<BYTE>{10, 20, 30, 40, 50, 60}));
}

TEST(CilTablesTest, ToneCurvesAndOutputTableFollowTheirFormulas) {
    const struct {
        const WORD* table;
        double gamma;
    } curves[] = {
        {gamma10TRC, 1.0}, {gamma14TRC, 1.4}, {gamma18TRC, 1.8}, {gamma22TRC, 2.2}, {gamma26TRC, 2.6}};
    for (const auto& c : curves) {
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(c.table[i], std::lround(std::pow(i / 255.0, c.gamma) * 65535.0)) << c.gamma << " " << i;
    }
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(gamma10TRC[i], i * 257);
    for (int i = 0; i < 4096; ++i) {
        const double x = i / 4095.0;
        const double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        ASSERT_EQ(XYZ2sRGBTrc[i], std::lround(s * 255.0)) << i;
    }
}

// Many pixels go through per-byte tables of products, one pixel through the formula;
// both must agree to the bit, also when converting in place.
TEST(CilTransformTest, TabulatedMatrixPathEqualsThePerPixelPath) {
    const std::vector<BYTE> pixels = samplePixels(20000);
    for (int white : {5000, 6500, 9300}) {
        for (int gamma : {10, 14, 18, 22, 26}) {
            OwnedTransform t;
            ASSERT_EQ(cil_Create_CST_Param_WpGm(&t.param, white, gamma), 0);
            const std::vector<BYTE> batch = convert(t.param, pixels);
            ASSERT_EQ(batch, convertOneByOne(t.param, pixels)) << white << " " << gamma;
            std::vector<BYTE> inPlace = pixels;
            cil_CST_Conv_sBGR(&t.param, inPlace.data(), inPlace.data(), DWORD(inPlace.size() / 3));
            ASSERT_EQ(inPlace, batch);
        }
    }
}

// The tables of the matrix path are made with the transform and serve every call: a
// picture converted line by line, in place or not, gives the bytes of one call over the
// whole picture, also for a copy of the transform without its white correction.
TEST(CilTransformTest, LineByLineEqualsOneCall) {
    constexpr size_t kWidth = 600, kLines = 7;
    const std::vector<BYTE> picture = samplePixels(kWidth * kLines - 8 - 256);
    ASSERT_EQ(picture.size(), kWidth * kLines * 3);
    for (int white : {5000, 6500, 9300}) {
        OwnedTransform t;
        ASSERT_EQ(cil_Create_CST_Param_WpGm(&t.param, white, 18), 0);
        CSTParam matrixOnly = t.param;
        matrixOnly.whiteCorrection = 0;
        for (const CSTParam* param : {&t.param, &matrixOnly}) {
            const std::vector<BYTE> whole = convert(*param, picture);
            std::vector<BYTE> lines(picture.size()), inPlace = picture;
            for (size_t line = 0; line < kLines; ++line) {
                const size_t at = line * kWidth * 3;
                cil_CST_Conv_sBGR(param, picture.data() + at, lines.data() + at, kWidth);
                cil_CST_Conv_sBGR(param, inPlace.data() + at, inPlace.data() + at, kWidth);
            }
            ASSERT_EQ(lines, whole) << white << " " << param->whiteCorrection;
            ASSERT_EQ(inPlace, whole) << white << " " << param->whiteCorrection;
            ASSERT_EQ(whole, convertOneByOne(*param, picture)) << white << " " << param->whiteCorrection;
        }
    }
}

// Matrix entries of 3.0 and -2.5 make 32-bit sums of products wrap; the results must
// be those of exact arithmetic.
TEST(CilTransformTest, LargeMatrixEntriesDoNotOverflow) {
    CSTParam p{};
    p.kind = 0;
    for (auto& trc : p.trc)
        std::memcpy(trc, gamma10TRC, sizeof trc);
    const LONG m[9] = {196608, -163840, 0, 0, 65536, 0, 0, 0, 65536};
    std::memcpy(p.matrix, m, sizeof m);
    const std::vector<BYTE> cases = {
        0, 0,   255, // red: 3.0 -> 255
        0, 255, 0,   // green: -2.5 in the red row -> 0
        0, 255, 255, // (65535 x 8192) >> 18 = 2047
    };
    const std::vector<BYTE> expected = {0, 0, 255, 0, 255, 0, 0, 255, XYZ2sRGBTrc[2047]};
    EXPECT_EQ(convertOneByOne(p, cases), expected);
    std::vector<BYTE> many;
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), cases.begin(), cases.end());
    const std::vector<BYTE> batch = convert(p, many);
    for (size_t i = 0; i < batch.size(); i += expected.size())
        ASSERT_EQ(std::vector<BYTE>(batch.begin() + i, batch.begin() + i + expected.size()), expected) << i;

    // Entries near the 32-bit limit: sums far beyond any output, still exact.
    const LONG extreme[9] = {0x7FFFFFFF, LONG(0x80000000), 0x40000000, 0,         65536,
                             0,          -0x40000000,      0,          0x7FFFFFFF};
    std::memcpy(p.matrix, extreme, sizeof extreme);
    const std::vector<BYTE> pixels = samplePixels(2000);
    EXPECT_EQ(convert(p, pixels), convertOneByOne(p, pixels));
    EXPECT_EQ(convertOneByOne(p, {0, 0, 255}), (std::vector<BYTE>{0, 0, 255}));
    EXPECT_EQ(convertOneByOne(p, {0, 255, 0}), (std::vector<BYTE>{0, 255, 0}));
}

} // namespace
