// The numeric builders of the colour transforms: tone curves from tags (plain and
// parametric) and gammas, curve resampling, the table-tag views, tetrahedral grid
// interpolation, L*a*b*, the 3x3 operations and the white adaptation.
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "cil_fixture.h"

namespace {

using kavtest::IccBytes;
using kavtest::IccLut;

std::vector<WORD> curveOf(const IccBytes& tag) {
    std::vector<WORD> out(256, 0xABCD);
    EXPECT_EQ(TrcTag2Trc(tag.data(), DWORD(tag.size()), out.data()), 1);
    return out;
}

TEST(CilCurveTest, ToneCurveTagsOfEveryCount) {
    // Count 0: identity.
    const std::vector<WORD> identity = curveOf(kavtest::iccCurveTag({}));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity[i], i * 257);
    // Count 1: the 8.8 gamma through Gamma2Lut.
    const std::vector<WORD> gamma = curveOf(kavtest::iccCurveTag({563})); // 2.19921875
    WORD expected[256];
    Gamma2Lut(563 / 256.0, expected);
    EXPECT_EQ(gamma, std::vector<WORD>(expected, expected + 256));
    EXPECT_EQ(gamma[128], WORD(std::pow(128 / 255.0, 563 / 256.0) * 65535.0));
    // Count 256: as stored.
    std::vector<uint16_t> stored(256);
    for (int i = 0; i < 256; ++i)
        stored[i] = uint16_t(65535 - i * 3);
    const std::vector<WORD> asStored = curveOf(kavtest::iccCurveTag(stored));
    EXPECT_EQ(asStored, std::vector<WORD>(stored.begin(), stored.end()));
    // Other counts: linear resampling between neighbouring entries, truncated.
    const std::vector<WORD> three = curveOf(kavtest::iccCurveTag({0, 1000, 65535}));
    EXPECT_EQ(three[0], 0);
    EXPECT_EQ(three[1], 7);
    EXPECT_EQ(three[127], 996);
    EXPECT_EQ(three[128], 1253);
    EXPECT_EQ(three[254], 65028);
    EXPECT_EQ(three[255], 65535);
}

// The parametric curve kinds, each with parameters that reach every branch of its
// function and, for kind 4, both limits of the curve's range.
struct ParametricCase {
    uint16_t kind;
    std::vector<double> parameters; // g, a, b, c, d, e, f as far as the kind has them
};
const ParametricCase kParametricCases[] = {
    {0, {2.2}},
    {1, {2.0, 1.25, -0.25}},                                  // 0 below x = 0.2
    {2, {1.8, 1.0, -0.1, 0.05}},                              // 0.05 below x = 0.1
    {3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}}, // sRGB
    {4, {2.2, 0.9, 0.1, 0.5, 0.1, 0.05, -0.01}},              // below 0 near black, above 1 at white
};

// Y at x of the kind's function, from the parameters as the tag stores them.
double parametricReference(const ParametricCase& c, double x) {
    double p[7] = {};
    for (size_t i = 0; i < c.parameters.size(); ++i)
        p[i] = kavtest::iccS15(c.parameters[i]);
    const double g = p[0], a = p[1], b = p[2], cc = p[3], d = p[4], e = p[5], f = p[6];
    switch (c.kind) {
        case 0:
            return std::pow(x, g);
        case 1:
            return x >= -b / a ? std::pow(a * x + b, g) : 0.0;
        case 2:
            return x >= -b / a ? std::pow(a * x + b, g) + cc : cc;
        case 3:
            return x >= d ? std::pow(a * x + b, g) : cc * x;
        default:
            return x >= d ? std::pow(a * x + b, g) + e : cc * x + f;
    }
}

TEST(CilCurveTest, ParametricToneCurvesOfEveryKindAreRead) {
    for (const ParametricCase& c : kParametricCases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        const std::vector<WORD> curve = curveOf(kavtest::iccParametricTag(c.kind, c.parameters));
        // Little CMS evaluates the same functions on its own (its kinds count from 1).
        double lcmsParameters[7] = {};
        for (size_t i = 0; i < c.parameters.size(); ++i)
            lcmsParameters[i] = kavtest::iccS15(c.parameters[i]);
        const std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> lcms(
            cmsBuildParametricToneCurve(nullptr, c.kind + 1, lcmsParameters), &cmsFreeToneCurve);
        ASSERT_NE(lcms, nullptr);
        for (int i = 0; i < 256; ++i) {
            const double y = std::clamp(parametricReference(c, i / 255.0), 0.0, 1.0);
            ASSERT_EQ(curve[i], WORD(y * 65535.0)) << "entry " << i;
            // Within the truncation and the rounding of Little CMS's float evaluation.
            const double theirs =
                std::clamp(double(cmsEvalToneCurveFloat(lcms.get(), float(i / 255.0))), 0.0, 1.0);
            ASSERT_NEAR(curve[i], theirs * 65535.0, 1.01) << "entry " << i;
        }
    }
    // Kind 0 is a gamma, the same curve as the gamma of a one-entry plain curve.
    WORD gamma[256];
    Gamma2Lut(563 / 256.0, gamma);
    EXPECT_EQ(curveOf(kavtest::iccParametricTag(563 / 256.0)), std::vector<WORD>(gamma, gamma + 256));
    // The limits: kind 4 starts at 0 (c x + f below 0) and ends at 1 ((a + b) ^ g + e above 1).
    const std::vector<WORD> limited = curveOf(kavtest::iccParametricTag(4, kParametricCases[4].parameters));
    EXPECT_EQ(limited[0], 0);
    EXPECT_EQ(limited[5], 0);
    EXPECT_GT(limited[6], 0);
    EXPECT_EQ(limited[255], 65535);
}

TEST(CilCurveTest, ToneCurveTagsThatCannotBeReadAreRefused) {
    WORD out[256];
    // Parametric curves: a kind above 4, and each kind cut one byte short of its
    // parameters (a tag that holds them exactly is read).
    const IccBytes unknownKind = kavtest::iccParametricTag(5, {2.2, 1, 0, 1, 0, 0, 0});
    EXPECT_EQ(TrcTag2Trc(unknownKind.data(), DWORD(unknownKind.size()), out), 0);
    for (const ParametricCase& c : kParametricCases) {
        const IccBytes tag = kavtest::iccParametricTag(c.kind, c.parameters);
        EXPECT_EQ(tag.size(), 12 + 4 * c.parameters.size());
        EXPECT_EQ(TrcTag2Trc(tag.data(), DWORD(tag.size() - 1), out), 0) << "kind " << c.kind;
        EXPECT_EQ(TrcTag2Trc(tag.data(), DWORD(tag.size()), out), 1) << "kind " << c.kind;
    }
    const IccBytes gammaOnly = kavtest::iccParametricTag(3, {2.2});
    EXPECT_EQ(TrcTag2Trc(gammaOnly.data(), DWORD(gammaOnly.size()), out), 0);
    EXPECT_EQ(TrcTag2Trc(unknownKind.data(), 11, out), 0);
    // Other types are refused.
    IccBytes otherType = kavtest::iccCurveTag({0, 65535});
    otherType[3] = 'x';
    EXPECT_EQ(TrcTag2Trc(otherType.data(), DWORD(otherType.size()), out), 0);
    IccBytes cut = kavtest::iccCurveTag({1, 2, 3, 4, 5});
    EXPECT_EQ(TrcTag2Trc(cut.data(), DWORD(cut.size() - 1), out), 0);
    IccBytes huge = kavtest::iccCurveTag({1});
    huge[8] = 0xFF; // count 0xFF000001 with two bytes of entries
    EXPECT_EQ(TrcTag2Trc(huge.data(), DWORD(huge.size()), out), 0);
    EXPECT_EQ(TrcTag2Trc(cut.data(), 11, out), 0);
}

TEST(CilCurveTest, GammaCurveIsLimitedToItsRange) {
    WORD out[256];
    Gamma2Lut(0.0, out); // x ^ 0 is 1, also for x = 0
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[255], 65535);
    Gamma2Lut(-1.0, out); // above 1 everywhere: limited to 1
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[100], 65535);
    Gamma2Lut(1.8, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 65535);
}

TEST(CilCurveTest, EightBitValuesEnterTimes256) {
    const BYTE eight[3] = {0, 128, 255};
    WORD out[5];
    MakeLutfromMft8Table(out, 5, eight, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 128 * 256);
    EXPECT_EQ(out[4], 0xFF00);
    EXPECT_EQ(out[1], 64 * 256);
    const BYTE wide[4] = {0x12, 0x34, 0xFF, 0xFF}; // big-endian 0x1234, 0xFFFF
    WORD wideOut[3];
    MakeLutfromMft16Table(wideOut, 3, wide, 2);
    EXPECT_EQ(wideOut[0], 0x1234);
    EXPECT_EQ(wideOut[2], 0xFFFF);
    EXPECT_EQ(ReverseEndian16(0x1234), 0x3412);
    EXPECT_EQ(ReverseEndian32(0x12345678), 0x78563412u);
}

IccLut linearLut(int points) {
    IccLut lut;
    lut.gridPoints = uint8_t(points);
    for (int c = 0; c < 3; ++c) {
        lut.input[c] = kavtest::iccIdentityCurve(2);
        lut.output[c] = kavtest::iccIdentityCurve(2);
    }
    // Node (p, q, r): 1000 p + 300 q + 20 r, and two other linear functions.
    for (int p = 0; p < points; ++p)
        for (int q = 0; q < points; ++q)
            for (int r = 0; r < points; ++r)
                lut.grid.insert(lut.grid.end(), {uint16_t(1000 * p + 300 * q + 20 * r),
                                                 uint16_t(2000 * r + 10 * q), uint16_t(40000 - 1500 * q)});
    return lut;
}

TEST(CilGridTest, TetrahedralInterpolationOfTheGrid) {
    const IccBytes tag = kavtest::iccLut16Tag(linearLut(5));
    LutView view{};
    ASSERT_EQ(Lut16Type2Mft(tag.data(), DWORD(tag.size()), &view), 1);
    WORD out[3];
    // At a node every fraction is 0.
    TetraHydraHokanMft16(view.grid, view.gridPoints, 0.5, 0.25, 1.0, out);
    EXPECT_EQ(std::vector<WORD>(out, out + 3), (std::vector<WORD>{2000 + 300 + 80, 8000 + 10, 40000 - 1500}));
    // A linear grid is reproduced exactly inside its cells, in every tetrahedron.
    const double points[][3] = {{0.1, 0.2, 0.3},  {0.3, 0.2, 0.1},  {0.2, 0.3, 0.1},   {0.9, 0.05, 0.6},
                                {0.6, 0.9, 0.05}, {0.05, 0.6, 0.9}, {0.99, 0.99, 0.99}};
    for (const auto& c : points) {
        TetraHydraHokanMft16(view.grid, view.gridPoints, c[0], c[1], c[2], out);
        const double a = 4 * c[0], b = 4 * c[1], d = 4 * c[2];
        EXPECT_NEAR(out[0], 1000 * a + 300 * b + 20 * d, 0.51) << c[0] << c[1] << c[2];
        EXPECT_NEAR(out[1], 2000 * d + 10 * b, 0.51);
        EXPECT_NEAR(out[2], 40000 - 1500 * b, 0.51);
    }
    // 8-bit grid values enter times 256.
    IccLut lut8 = linearLut(2);
    for (int c = 0; c < 3; ++c) {
        lut8.input[c] = kavtest::iccIdentityCurve(256);
        lut8.output[c] = kavtest::iccIdentityCurve(256);
    }
    const IccBytes tag8 = kavtest::iccLut8Tag(lut8);
    ASSERT_EQ(Lut8Type2Mft(tag8.data(), DWORD(tag8.size()), &view), 1);
    TetraHydraHokanMft8(view.grid, view.gridPoints, 1.0, 1.0, 1.0, out);
    EXPECT_EQ(out[2], ((40000 - 1500) >> 8) * 256);
}

TEST(CilGridTest, TableTagViewsRefuseWhatTheyCannotRead) {
    const IccLut good = linearLut(3);
    const IccBytes tag = kavtest::iccLut16Tag(good);
    LutView view{};
    ASSERT_EQ(Lut16Type2Mft(tag.data(), DWORD(tag.size()), &view), 1);
    EXPECT_EQ(view.gridPoints, 3u);
    EXPECT_EQ(view.inputEntries, 2u);
    EXPECT_EQ(view.input[1], tag.data() + 52 + 4);
    EXPECT_EQ(view.grid, tag.data() + 52 + 12);
    EXPECT_EQ(view.output[0], tag.data() + 52 + 12 + 27 * 6);
    EXPECT_EQ(Lut16Type2Mft(tag.data(), DWORD(tag.size() - 1), &view), 0);

    IccLut fourIn = good;
    fourIn.inputChannels = 4;
    IccLut onePoint = good;
    onePoint.gridPoints = 1;
    onePoint.grid.resize(3);
    IccLut oneEntry = good;
    for (auto& curve : oneEntry.input)
        curve = {0};
    for (const IccLut& bad : {fourIn, onePoint, oneEntry}) {
        const IccBytes b = kavtest::iccLut16Tag(bad);
        EXPECT_EQ(Lut16Type2Mft(b.data(), DWORD(b.size()), &view), 0);
    }
    EXPECT_EQ(Lut8Type2Mft(tag.data(), DWORD(tag.size()), &view), 0); // an "mft2" is no "mft1"

    IccLut eight = good;
    for (int c = 0; c < 3; ++c) {
        eight.input[c] = kavtest::iccIdentityCurve(256);
        eight.output[c] = kavtest::iccIdentityCurve(256);
    }
    const IccBytes tag8 = kavtest::iccLut8Tag(eight);
    EXPECT_EQ(Lut8Type2Mft(tag8.data(), DWORD(tag8.size()), &view), 1);
    EXPECT_EQ(Lut8Type2Mft(tag8.data(), DWORD(tag8.size() - 1), &view), 0);
}

TEST(CilMathTest, LabToXyz) {
    double X, Y, Z;
    Lab2XYZ(100, 0, 0, 0.9642, 1.0, 0.8294, &X, &Y, &Z);
    EXPECT_NEAR(X, 0.9642, 1e-12);
    EXPECT_NEAR(Y, 1.0, 1e-12);
    EXPECT_NEAR(Z, 0.8294, 1e-12);
    Lab2XYZ(0, 0, 0, 0.9642, 1.0, 0.8294, &X, &Y, &Z);
    EXPECT_NEAR(X, 0.0, 1e-6);
    EXPECT_EQ(Y, 0.0);
    EXPECT_NEAR(Z, 0.0, 1e-6);
    // Below L 8 the linear part: Y = L / 903.29.
    Lab2XYZ(4, 0, 0, 1, 1, 1, &X, &Y, &Z);
    EXPECT_DOUBLE_EQ(Y, 4 * 0.0011070641765103123);
    // The 16-bit connection value (65280, 32768, 32768) is L 100, a 0, b 0.
    EXPECT_EQ(65280 * 100.0 / 65280.0, 100.0);
    EXPECT_EQ(32768 / 256.0 - 128.0, 0.0);
}

TEST(CilMathTest, MatrixOperations) {
    const double m[3][3] = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};
    EXPECT_DOUBLE_EQ(det33(m), 25);
    EXPECT_DOUBLE_EQ(yoinshi33(m, 0, 1), -4); // -(1 x 4 - 0 x 0)
    EXPECT_DOUBLE_EQ(yoinshi33(m, 2, 0), -3); // 0 x 0 - 1 x 3
    double inverse[3][3];
    ASSERT_EQ(inv33(inverse, m), 1);
    double product[3][3];
    mulmat33(product, m, inverse);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    double untouched[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(inv33(untouched, singular), 0);
    EXPECT_EQ(untouched[1][2], 7);
    const double factors[3] = {1, 10, 100};
    double scaled[3][3];
    mulcoemat33(scaled, m, factors);
    EXPECT_EQ(scaled[1][1], 30);
    EXPECT_EQ(scaled[2][2], 400);
}

TEST(CilMathTest, TheD65WhiteNeedsNoAdaptation) {
    double adaptation[3][3];
    MakeXYZ2sRGBFloatMatrix(adaptation, d65XYZ[0], d65XYZ[1], d65XYZ[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(adaptation[i][j], XYZ2sRGBMatrix[i][j], 1e-12);
    // Another white is taken to D65: the adapted matrix maps it to what D65 gives.
    MakeXYZ2sRGBFloatMatrix(adaptation, d50XYZ[0], d50XYZ[1], d50XYZ[2]);
    for (int i = 0; i < 3; ++i) {
        const double fromD50 =
            adaptation[i][0] * d50XYZ[0] + adaptation[i][1] * d50XYZ[1] + adaptation[i][2] * d50XYZ[2];
        const double fromD65 = XYZ2sRGBMatrix[i][0] * d65XYZ[0] + XYZ2sRGBMatrix[i][1] * d65XYZ[1] +
                               XYZ2sRGBMatrix[i][2] * d65XYZ[2];
        EXPECT_NEAR(fromD50, fromD65, 1e-12);
    }
}

} // namespace
