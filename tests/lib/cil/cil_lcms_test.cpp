// Plausibility of the profile transforms against Little CMS (profile to sRGB, 8-bit B, G,
// R), on crafted matrix and table profiles (plain and parametric tone curves) and on the
// RGB profiles installed on the host (colord-data, icc-profiles-free).
//
// The tolerances: this system's transforms map device white to sRGB white with their own
// white adaptation (colorant rows scaled to the profile's white, then an adaptation
// space of their own), where Little CMS adapts with Bradford. The two agree closely on
// the neutral axis and drift apart in saturated colours. So the gray ramp must agree
// within 3 levels per channel, and a 16-level grid of the cube within a mean of 8 levels
// and a maximum of 100 per channel (measured: at most 2 on grays, means of 1.9 to 5.7,
// maxima up to 89 on saturated blues and reds). L*a*b* tables are looser on grays (16):
// Little CMS interpolates the grid's L*a*b* values, while the table here holds linear
// sRGB made from them, which lifts dark grays (measured: up to 14).
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "cil_fixture.h"

namespace {

using kavtest::CilProfileTest;
using kavtest::IccBytes;
using kavtest::IccLut;
using kavtest::OwnedTransform;

struct Agreement {
    int grayMax = 0;
    double gridMean = 0;
    int gridMax = 0;
};

struct Tolerance {
    int grayMax;
    double gridMean;
    int gridMax;
};
constexpr Tolerance kMatrixTolerance = {3, 8.0, 100};
constexpr Tolerance kLabTableTolerance = {16, 8.0, 100};

// Our transform against Little CMS's transform of the same profile to sRGB; false when
// Little CMS cannot build one.
bool agreement(const CSTParam& param, const IccBytes& profile, Agreement* out) {
    cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    if (in == nullptr)
        return false;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(in);
    cmsCloseProfile(srgb);
    if (t == nullptr)
        return false;
    std::vector<BYTE> gray, grid;
    for (int v = 0; v < 256; ++v)
        gray.insert(gray.end(), {BYTE(v), BYTE(v), BYTE(v)});
    for (int b = 0; b < 256; b += 17)
        for (int g = 0; g < 256; g += 17)
            for (int r = 0; r < 256; r += 17)
                grid.insert(grid.end(), {BYTE(b), BYTE(g), BYTE(r)});
    auto differences = [&](const std::vector<BYTE>& pixels, int* maximum, double* mean) {
        std::vector<BYTE> reference(pixels.size());
        cmsDoTransform(t, pixels.data(), reference.data(), cmsUInt32Number(pixels.size() / 3));
        const std::vector<BYTE> ours = kavtest::convert(param, pixels);
        long total = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int d = std::abs(int(ours[i]) - int(reference[i]));
            *maximum = std::max(*maximum, d);
            total += d;
        }
        if (mean)
            *mean = double(total) / double(pixels.size());
    };
    differences(gray, &out->grayMax, nullptr);
    differences(grid, &out->gridMax, &out->gridMean);
    cmsDeleteTransform(t);
    return true;
}

void expectAgreement(const CSTParam& param, const IccBytes& profile, const Tolerance& tolerance,
                     const std::string& what) {
    Agreement a;
    ASSERT_TRUE(agreement(param, profile, &a)) << what << ": Little CMS cannot use it";
    EXPECT_LE(a.grayMax, tolerance.grayMax) << what;
    EXPECT_LE(a.gridMean, tolerance.gridMean) << what;
    EXPECT_LE(a.gridMax, tolerance.gridMax) << what;
}

const double kSrgbD50[3][3] = {{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
const double kAdobeD50[3][3] = {{0.6097, 0.2053, 0.1492}, {0.3111, 0.6257, 0.0632}, {0.0195, 0.0609, 0.7446}};
const double kWideD50[3][3] = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0, 0.0, 0.8249}};
const double kD50[3] = {0.9642, 1.0, 0.8249};
const double kD65[3] = {0.9505, 1.0, 1.089};

std::vector<uint16_t> gammaCurve(size_t n, double gamma) {
    std::vector<uint16_t> curve(n);
    for (size_t i = 0; i < n; ++i)
        curve[i] = uint16_t(std::lround(std::pow(double(i) / double(n - 1), gamma) * 65535.0));
    return curve;
}

// The parametric curves start at black: Little CMS compensates a lifted black point
// towards its (version-4) sRGB, which this system does not.
TEST_F(CilProfileTest, CraftedMatrixProfilesAgreeWithLittleCms) {
    const struct {
        const char* what;
        IccBytes profile;
    } cases[] = {
        {"sRGB primaries, gamma 2.2", kavtest::iccMatrixProfile(kSrgbD50, kD50, kavtest::iccGammaTag(2.2))},
        {"sRGB primaries, linear", kavtest::iccMatrixProfile(kSrgbD50, kD50, kavtest::iccCurveTag({}))},
        {"sRGB primaries, white D65", kavtest::iccMatrixProfile(kSrgbD50, kD65, kavtest::iccGammaTag(2.2))},
        {"wide primaries, 1024 entries",
         kavtest::iccMatrixProfile(kAdobeD50, kD50, kavtest::iccCurveTag(gammaCurve(1024, 2.2)))},
        {"very wide primaries, 256 entries",
         kavtest::iccMatrixProfile(kWideD50, kD50, kavtest::iccCurveTag(gammaCurve(256, 1.8)))},
        {"sRGB primaries, 7 entries",
         kavtest::iccMatrixProfile(kSrgbD50, kD50, kavtest::iccCurveTag(gammaCurve(7, 1.0)))},
        {"sRGB primaries, parametric gamma 2.2 (kind 0)",
         kavtest::iccMatrixProfile(kSrgbD50, kD50, kavtest::iccParametricTag(2.2))},
        {"wide primaries, parametric kind 1",
         kavtest::iccMatrixProfile(kAdobeD50, kD50, kavtest::iccParametricTag(1, {2.0, 1.05, -0.05}))},
        {"sRGB primaries, parametric kind 2",
         kavtest::iccMatrixProfile(kSrgbD50, kD50, kavtest::iccParametricTag(2, {1.8, 1.0, 0.01, -0.01}))},
        {"sRGB primaries, parametric sRGB curve (kind 3)",
         kavtest::iccMatrixProfile(
             kSrgbD50, kD50,
             kavtest::iccParametricTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}))},
        {"very wide primaries, parametric kind 4",
         kavtest::iccMatrixProfile(kWideD50, kD50,
                                   kavtest::iccParametricTag(4, {2.2, 0.95, 0.05, 0.1, 0.05, -0.002, 0.0}))},
    };
    for (const auto& c : cases) {
        OwnedTransform t;
        ASSERT_EQ(load(c.profile, &t.param), 0) << c.what;
        ASSERT_EQ(t.param.kind, 0);
        expectAgreement(t.param, c.profile, kMatrixTolerance, c.what);
    }
}

// An sRGB-like scanner table: gamma 2.2 input curves, a 17-point grid of the D50
// colorants applied to linear values, in XYZ or L*a*b*.
IccLut srgbLikeTable(bool lab, bool eightBit) {
    IccLut lut;
    lut.gridPoints = 17;
    for (int c = 0; c < 3; ++c) {
        lut.input[c] = gammaCurve(256, 2.2);
        lut.output[c] = eightBit ? kavtest::iccIdentityCurve(256) : kavtest::iccIdentityCurve(2);
    }
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            for (int k = 0; k < 17; ++k) {
                const double rgb[3] = {i / 16.0, j / 16.0, k / 16.0};
                double xyz[3];
                for (int row = 0; row < 3; ++row)
                    xyz[row] =
                        kSrgbD50[row][0] * rgb[0] + kSrgbD50[row][1] * rgb[1] + kSrgbD50[row][2] * rgb[2];
                if (!lab) {
                    for (double v : xyz)
                        lut.grid.push_back(uint16_t(std::lround(std::min(v * 32768.0, 65535.0))));
                    continue;
                }
                auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
                const double fx = f(xyz[0] / kD50[0]), fy = f(xyz[1] / kD50[1]), fz = f(xyz[2] / kD50[2]);
                const double L = 116 * fy - 16, a = 500 * (fx - fy), b = 200 * (fy - fz);
                auto clamp16 = [](double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 65535.0))); };
                if (eightBit) {
                    // 8-bit L*a*b*: L x 255 / 100, a + 128, b + 128, stored as the high byte.
                    lut.grid.push_back(uint16_t(std::lround(L * 255 / 100)) << 8);
                    lut.grid.push_back(uint16_t(std::lround(std::clamp(a + 128, 0.0, 255.0))) << 8);
                    lut.grid.push_back(uint16_t(std::lround(std::clamp(b + 128, 0.0, 255.0))) << 8);
                } else {
                    lut.grid.push_back(clamp16(L * 65280 / 100));
                    lut.grid.push_back(clamp16((a + 128) * 256));
                    lut.grid.push_back(clamp16((b + 128) * 256));
                }
            }
    return lut;
}

TEST_F(CilProfileTest, CraftedTableProfilesAgreeWithLittleCms) {
    const struct {
        const char* what;
        const char* pcs;
        IccBytes tag;
        Tolerance tolerance;
    } cases[] = {
        {"16-bit XYZ table", "XYZ", kavtest::iccLut16Tag(srgbLikeTable(false, false)), kMatrixTolerance},
        {"16-bit Lab table", "Lab", kavtest::iccLut16Tag(srgbLikeTable(true, false)), kLabTableTolerance},
        {"8-bit Lab table", "Lab", kavtest::iccLut8Tag(srgbLikeTable(true, true)), kLabTableTolerance},
    };
    for (const auto& c : cases) {
        const IccBytes profile = kavtest::iccProfile(
            "scnr", "RGB", c.pcs, {{"A2B0", c.tag}, {"wtpt", kavtest::iccXyzTag(kD50[0], kD50[1], kD50[2])}});
        OwnedTransform t;
        ASSERT_EQ(load(profile, &t.param), 0) << c.what;
        ASSERT_EQ(t.param.kind, 1);
        expectAgreement(t.param, profile, c.tolerance, c.what);
    }
}

// Every RGB profile the host has is either converted plausibly or refused with a
// profile error; none crashes the reader.
TEST_F(CilProfileTest, InstalledProfilesAreConvertedOrRefused) {
    const std::filesystem::path folder = "/usr/share/color/icc";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no installed profiles in " << folder;
    int converted = 0, refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (!entry.is_regular_file() || (extension != ".icc" && extension != ".icm"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const IccBytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        OwnedTransform t;
        const int result = load(profile, &t.param);
        const std::string what = entry.path().string();
        if (result != 0) {
            EXPECT_TRUE(result == -3 || result == -5 || result == -6 || result == -7)
                << what << ": " << result;
            EXPECT_EQ(t.param.kind, -1) << what;
            ++refused;
            continue;
        }
        ++converted;
        Agreement a;
        if (!agreement(t.param, profile, &a))
            continue;
        const bool labTable = t.param.kind == 1 && profile[20] == 'L';
        const Tolerance& tolerance = labTable ? kLabTableTolerance : kMatrixTolerance;
        EXPECT_LE(a.grayMax, tolerance.grayMax) << what;
        EXPECT_LE(a.gridMean, tolerance.gridMean) << what;
        EXPECT_LE(a.gridMax, tolerance.gridMax) << what;
    }
    RecordProperty("converted", converted);
    RecordProperty("refused", refused);
    EXPECT_GE(converted, 3);
}

// The type of a profile's tag, or "" when the profile has no such tag.
std::string tagType(const IccBytes& profile, const char* signature) {
    const std::span<const uint8_t> bytes(profile);
    const uint32_t count = kav_u32be(bytes, 128);
    for (uint32_t i = 0; i < count && kav_fits(bytes.size(), 132 + 12 * size_t(i), 12); ++i) {
        const size_t entry = 132 + 12 * size_t(i);
        if (std::memcmp(profile.data() + entry, signature, 4) != 0)
            continue;
        const size_t offset = kav_u32be(bytes, entry + 4);
        if (!kav_fits(bytes.size(), offset, 4))
            return "";
        return std::string(reinterpret_cast<const char*>(profile.data() + offset), 4);
    }
    return "";
}

// The version-4 RGB profiles installed on the host (colord's sRGB, AdobeRGB1998,
// ProPhoto and the others) give their tone curves as parametric curves: each becomes a
// matrix transform that agrees with Little CMS as the plain-curve profiles do (measured
// on Debian's 22: at most 1 level on the gray ramp, grid means up to 3.95 and maxima up
// to 66 per channel, where the plain-curve profiles reach 5.52 and 89).
TEST_F(CilProfileTest, InstalledProfilesWithParametricToneCurvesAreConverted) {
    const std::filesystem::path folder = "/usr/share/color/icc";
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no installed profiles in " << folder;
    int converted = 0;
    Agreement worst;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const IccBytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (profile.size() < 132 || std::memcmp(profile.data() + 12, "mntrRGB XYZ ", 12) != 0 ||
            tagType(profile, "rTRC") != "para")
            continue;
        const std::string what = entry.path().string();
        OwnedTransform t;
        ASSERT_EQ(load(profile, &t.param), 0) << what;
        EXPECT_EQ(t.param.kind, 0) << what;
        Agreement a;
        ASSERT_TRUE(agreement(t.param, profile, &a)) << what << ": Little CMS cannot use it";
        EXPECT_LE(a.grayMax, kMatrixTolerance.grayMax) << what;
        EXPECT_LE(a.gridMean, kMatrixTolerance.gridMean) << what;
        EXPECT_LE(a.gridMax, kMatrixTolerance.gridMax) << what;
        worst.grayMax = std::max(worst.grayMax, a.grayMax);
        worst.gridMean = std::max(worst.gridMean, a.gridMean);
        worst.gridMax = std::max(worst.gridMax, a.gridMax);
        ++converted;
    }
    if (converted == 0)
        GTEST_SKIP() << "no installed profile with parametric tone curves in " << folder;
    RecordProperty("converted", converted);
    RecordProperty("grayMax", worst.grayMax);
    RecordProperty("gridMean", std::to_string(worst.gridMean));
    RecordProperty("gridMax", worst.gridMax);
}

} // namespace
