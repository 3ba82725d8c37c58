// Reading ICC profiles into colour-space transforms: one crafted file per refusal,
// files that are no profile files at all, matrix profiles with their tone curves and
// white, table profiles at their own grid nodes, and allocation failures.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "cil_fixture.h"
#include "winapi/kavplat.h"

namespace {

using kavtest::CilProfileTest;
using kavtest::convert;
using kavtest::convertOneByOne;
using kavtest::IccBytes;
using kavtest::IccLut;
using kavtest::IccTag;
using kavtest::OwnedTransform;

// sRGB primaries adapted to D50 (columns red, green, blue of X, Y, Z) and white D50,
// both exactly representable in s15.16.
const double kColorants[3][3] = {{0.436065673828125, 0.3851470947265625, 0.1430511474609375},
                                 {0.2224884033203125, 0.7168731689453125, 0.06060791015625},
                                 {0.013916015625, 0.097076416015625, 0.7140960693359375}};
// The colorant rows above add up to nearly these values (X: 0.96426 against 0.96417), so full red,
// green and blue together land close to this white before the reader scales anything.
const double kWhiteD50[3] = {0.96417236328125, 1.0, 0.82489013671875};

IccBytes matrixProfile() {
    return kavtest::iccMatrixProfile(kColorants, kWhiteD50, kavtest::iccGammaTag(2.2));
}

// Tests replace entries by position, so the order is fixed: 0 is the white, 1 to 3 the colorants,
// 4 to 6 the red, green and blue curves. A colorant is a column of kColorants, hence the row index
// runs within each tag.
std::vector<IccTag> matrixTags(const IccBytes& curve) {
    return {{"wtpt", kavtest::iccXyzTag(kWhiteD50[0], kWhiteD50[1], kWhiteD50[2])},
            {"rXYZ", kavtest::iccXyzTag(kColorants[0][0], kColorants[1][0], kColorants[2][0])},
            {"gXYZ", kavtest::iccXyzTag(kColorants[0][1], kColorants[1][1], kColorants[2][1])},
            {"bXYZ", kavtest::iccXyzTag(kColorants[0][2], kColorants[1][2], kColorants[2][2])},
            {"rTRC", curve},
            {"gTRC", curve},
            {"bTRC", curve}};
}

// A 17-point table of pseudo-random nodes, identity input curves and 4096-entry output
// curves with entry i = 16 i (so that the output curve at v >> 4 is (v >> 4) x 16).
IccLut randomLut(uint16_t maxValue) {
    IccLut lut;
    lut.gridPoints = 17;
    // The fixed seed makes calls with the same maxValue return the same table, so a failing node
    // can be reproduced.
    std::mt19937 random(7);
    for (int c = 0; c < 3; ++c) {
        lut.input[c] = kavtest::iccIdentityCurve(2);
        lut.output[c].resize(4096);
        for (int i = 0; i < 4096; ++i)
            lut.output[c][i] = uint16_t(i * 16);
    }
    // Values run from 0 to maxValue inclusive. The Lab test passes 65280 because that is lightness
    // 100 in a 16-bit table; a larger value would be a lightness above 100.
    for (int i = 0; i < 17 * 17 * 17 * 3; ++i)
        lut.grid.push_back(uint16_t(random() % (uint32_t(maxValue) + 1)));
    return lut;
}

// Holds no colorants and no tone curves, so a load that succeeds must have used the A2B0 table.
// The white is included because the table alone is refused with -7.
IccBytes scannerProfile(std::string_view pcs, const IccBytes& a2b0) {
    return kavtest::iccProfile(
        "scnr", "RGB", pcs,
        {{"A2B0", a2b0}, {"wtpt", kavtest::iccXyzTag(kWhiteD50[0], kWhiteD50[1], kWhiteD50[2])}});
}

// ICC numbers are big-endian: 1000 is written as 00 00 03 E8. Nothing is range-checked or grown,
// so the four bytes from at must already exist.
void putU32(IccBytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Reads exactly four characters, so shorter signatures need their padding blank, as in "Lab ".
void setSignature(IccBytes& bytes, size_t at, const char* s) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(s[i]);
}

// A refused load must leave nothing allocated behind and a transform that can still be passed to a
// conversion, which then copies the pixel unchanged.
void expectEmpty(const CSTParam& p) {
    EXPECT_EQ(p.kind, -1);
    EXPECT_EQ(p.lut, nullptr);
    EXPECT_EQ(p.matrixTables, nullptr);
    const std::vector<BYTE> pixel = {10, 20, 30};
    EXPECT_EQ(convert(p, pixel), pixel);
}

struct RefusalCase {
    const char* what;
    IccBytes bytes;
    int expected;
};

// Each case starts again from a good profile and breaks one thing, so the code can come from that
// defect alone. The offsets are those of the ICC format: device class at 12, colour space at 16,
// connection space at 20, "acsp" at 36, the tag count at 128, then 12-byte tag entries from 132
// holding signature, offset and size.
std::vector<RefusalCase> refusalCases() {
    std::vector<RefusalCase> cases;
    const IccBytes good = matrixProfile();
    // The 128-byte header and the 4-byte tag count make 132, so 131 bytes is the longest file that
    // is still too short.
    cases.push_back({"header shorter than 132 bytes", IccBytes(good.begin(), good.begin() + 131), -3});
    IccBytes b = good;
    // A count of 1000 needs 12000 bytes of tag entries, far more than this small profile has.
    putU32(b, 128, 1000);
    cases.push_back({"tag table past the end", b, -3});
    b = good;
    putU32(b, 132 + 4, uint32_t(good.size()) - 4); // wtpt starts 4 bytes before the end
    cases.push_back({"tag past the end", b, -3});
    b = good;
    // Entry 4 is rTRC and its size field lies 8 bytes in. The value is chosen to wrap: added to
    // the tag's offset in 32 bits it gives the offset minus 16, which lies inside the file, so a
    // check on the plain 32-bit sum would let it through.
    putU32(b, 132 + 12 * 4 + 8, 0xFFFFFFF0); // rTRC size
    cases.push_back({"tag size past the end", b, -3});
    b = good;
    setSignature(b, 36, "ascp");
    cases.push_back({"no acsp", b, -5});
    b = good;
    setSignature(b, 16, "GRAY");
    cases.push_back({"gray colour space", b, -6});
    b = good;
    setSignature(b, 12, "prtr");
    cases.push_back({"printer class", b, -6});
    b = good;
    // Lab is refused here because of the monitor class; the same connection space loads for a
    // scanner profile with a table, as TableProfileAtItsOwnNodes shows.
    setSignature(b, 20, "Lab ");
    cases.push_back({"monitor with Lab", b, -6});
    // Unlike the header mismatches above, this one gives -7, the code shared by the cases whose
    // tags yield no usable transform.
    cases.push_back({"scanner with an RGB connection space",
                     scannerProfile("RGB", kavtest::iccLut16Tag(randomLut(65535))), -7});
    cases.push_back({"no tags", kavtest::iccProfile("mntr", "RGB", "XYZ", {}), -7});

    std::vector<IccTag> tags = matrixTags(kavtest::iccGammaTag(2.2));
    tags.pop_back();
    cases.push_back({"no bTRC", kavtest::iccProfile("mntr", "RGB", "XYZ", tags), -7});
    // ICC function kinds run from 0 to 4. Seven parameters are supplied, as many as the largest
    // kind takes, so the kind is the reason for the refusal and not a lack of data.
    cases.push_back({"parametric tone curve of an unknown function kind",
                     kavtest::iccProfile("mntr", "RGB", "XYZ",
                                         matrixTags(kavtest::iccParametricTag(5, {2.2, 1, 0, 1, 0, 0, 0}))),
                     -7});
    // Kind 3 takes five parameters, g, a, b, c and d, and gets three.
    cases.push_back({"parametric tone curve short of its parameters",
                     kavtest::iccProfile("mntr", "RGB", "XYZ",
                                         matrixTags(kavtest::iccParametricTag(3, {2.4, 0.95, 0.05}))),
                     -7});
    IccBytes cutCurve = kavtest::iccCurveTag({0, 100, 200, 65535});
    // Drops the last 16-bit entry while the count in the tag still says 4.
    cutCurve.resize(cutCurve.size() - 2);
    cases.push_back(
        {"tone curve past its tag", kavtest::iccProfile("mntr", "RGB", "XYZ", matrixTags(cutCurve)), -7});
    tags = matrixTags(kavtest::iccGammaTag(2.2));
    tags[0].bytes = kavtest::iccXyzTag(0, 0, 0);
    cases.push_back({"white at zero", kavtest::iccProfile("mntr", "RGB", "XYZ", tags), -7});
    tags = matrixTags(kavtest::iccGammaTag(2.2));
    // Rows that sum to zero cannot be scaled to reach the white.
    for (int t = 1; t <= 3; ++t)
        tags[t].bytes = kavtest::iccXyzTag(0, 0, 0);
    cases.push_back({"colorants at zero", kavtest::iccProfile("mntr", "RGB", "XYZ", tags), -7});
    tags = matrixTags(kavtest::iccGammaTag(2.2));
    // An XYZ tag is 20 bytes: 8 of type header and three 4-byte numbers. At 16 bytes Z is missing.
    tags[1].bytes.resize(16);
    cases.push_back({"colorant tag too short", kavtest::iccProfile("mntr", "RGB", "XYZ", tags), -7});

    cases.push_back(
        {"scanner table without white or tone curves",
         kavtest::iccProfile("scnr", "RGB", "XYZ", {{"A2B0", kavtest::iccLut16Tag(randomLut(65535))}}), -7});
    IccLut four = randomLut(65535);
    four.inputChannels = 4;
    cases.push_back({"table of four inputs", scannerProfile("XYZ", kavtest::iccLut16Tag(four)), -7});
    IccBytes cutTable = kavtest::iccLut16Tag(randomLut(65535));
    cutTable.resize(cutTable.size() - 1);
    cases.push_back({"table past its tag", scannerProfile("XYZ", cutTable), -7});
    // One point per axis leaves no interval between nodes to interpolate in.
    IccLut onePoint = randomLut(65535);
    onePoint.gridPoints = 1;
    cases.push_back({"grid of one point", scannerProfile("XYZ", kavtest::iccLut16Tag(onePoint)), -7});
    return cases;
}

// Besides the code, each case checks that the transform is left empty. The null destination at the
// end gives -1, which none of the broken profiles gives.
TEST_F(CilProfileTest, EachRefusalHasItsCode) {
    for (const RefusalCase& c : refusalCases()) {
        OwnedTransform t;
        EXPECT_EQ(load(c.bytes, &t.param), c.expected) << c.what;
        expectEmpty(t.param);
    }
    EXPECT_EQ(cil_Create_CST_Param_Prof(nullptr, windowsPath("test.icm").c_str()), -1);
}

TEST_F(CilProfileTest, FilesThatAreNoProfileFiles) {
    OwnedTransform t;
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, windowsPath("missing.icm").c_str()), -2);
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, ""), -2);
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, nullptr), -2);
    // A folder counts as a file that cannot be opened (-2), while the pipe and the oversized file
    // below are refused for their size (-3).
    std::filesystem::create_directories(hostPathOf("folder.icm"));
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, windowsPath("folder.icm").c_str()), -2);
    // A pipe would block a reader: it has no size and is refused without being opened.
    ASSERT_EQ(mkfifo(hostPathOf("pipe.icm").c_str(), 0600), 0);
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, windowsPath("pipe.icm").c_str()), -3);
    // Larger than the reader takes.
    writeProfile("huge.icm", matrixProfile());
    // Growing the file adds zeros behind a valid profile, so its size is the sole reason for the
    // refusal. One byte less loads, which shows that the limit is inclusive and that bytes after
    // the last tag do no harm.
    std::filesystem::resize_file(hostPathOf("huge.icm"), kCilMaxProfileBytes + 1);
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, windowsPath("huge.icm").c_str()), -3);
    std::filesystem::resize_file(hostPathOf("huge.icm"), kCilMaxProfileBytes);
    EXPECT_EQ(cil_Create_CST_Param_Prof(&t.param, windowsPath("huge.icm").c_str()), 0);
}

TEST_F(CilProfileTest, MatrixProfileTakesEachChannelsCurveAndMapsWhiteToWhite) {
    std::vector<uint16_t> stored(256);
    for (int i = 0; i < 256; ++i)
        stored[i] = uint16_t(i * 200);
    // Three kinds of curve, one per channel: an empty curve is the identity, so byte 100 becomes
    // 100 x 257 = 25700; the others are a single gamma value and a stored table. Curves swapped
    // between channels would show at once.
    std::vector<IccTag> tags = matrixTags(kavtest::iccCurveTag({}));
    tags[5].bytes = kavtest::iccGammaTag(1.8);
    // With 256 stored entries byte i falls exactly on entry i, so the values come through without
    // interpolation.
    tags[6].bytes = kavtest::iccCurveTag(stored);
    OwnedTransform t;
    ASSERT_EQ(load(kavtest::iccProfile("mntr", "RGB", "XYZ", tags), &t.param), 0);
    EXPECT_EQ(t.param.kind, 0);
    EXPECT_EQ(t.param.whiteCorrection, 0);
    EXPECT_EQ(t.param.trc[0][100], 100 * 257);
    WORD gamma[256];
    Gamma2Lut(461 / 256.0, gamma); // 1.8 in 8.8
    EXPECT_EQ(0, std::memcmp(t.param.trc[1], gamma, sizeof gamma));
    EXPECT_EQ(t.param.trc[2][255], 255 * 200);

    // Colorants at half strength: each row is scaled so that (1, 1, 1) is the white.
    double half[3][3];
    // The rows now add up to half the white, so the reader has to scale them by about 2 to get the
    // matrix of the full profile.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            half[i][j] = kColorants[i][j] / 2;
    OwnedTransform scaled;
    ASSERT_EQ(load(kavtest::iccMatrixProfile(half, kWhiteD50, kavtest::iccGammaTag(2.2)), &scaled.param), 0);
    OwnedTransform full;
    ASSERT_EQ(load(matrixProfile(), &full.param, "full.icm"), 0);
    // Matrix entries count 65536 as 1.0, so 8 is about 0.00012. The slack is needed because the
    // halved colorants are rounded again when stored in s15.16.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(scaled.param.matrix[i], full.param.matrix[i], 8) << i;
    EXPECT_EQ(convert(scaled.param, {255, 255, 255}), (std::vector<BYTE>{255, 255, 255}));
}

// Version-4 profiles give their tone curves as parametric curves: such a profile gives
// the transform of the same profile with plain curves of the same values.
TEST_F(CilProfileTest, ProfileWithParametricToneCurvesGivesATransform) {
    OwnedTransform plain;
    ASSERT_EQ(load(kavtest::iccMatrixProfile(kColorants, kWhiteD50, kavtest::iccGammaTag(2.2)), &plain.param,
                   "plain.icm"),
              0);
    OwnedTransform parametric;
    // A plain gamma is stored in 8.8, where 2.2 becomes 563 / 256 = 2.19921875. The parametric
    // curve has to use that value; with 2.2 itself the tone tables would not match to the bit.
    ASSERT_EQ(load(kavtest::iccMatrixProfile(kColorants, kWhiteD50, kavtest::iccParametricTag(563 / 256.0)),
                   &parametric.param, "parametric.icm"),
              0);
    EXPECT_EQ(parametric.param.kind, 0);
    EXPECT_EQ(0, std::memcmp(parametric.param.trc, plain.param.trc, sizeof plain.param.trc));
    EXPECT_EQ(0, std::memcmp(parametric.param.matrix, plain.param.matrix, sizeof plain.param.matrix));

    // One kind per channel: each channel takes its own curve.
    std::vector<IccTag> tags =
        matrixTags(kavtest::iccParametricTag(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}));
    // Kind 1 is (a x + b) to the power g, here (1.25 x - 0.25) squared: x = 0.6 gives 0.25 and x =
    // 1 gives 1.
    tags[5].bytes = kavtest::iccParametricTag(1, {2.0, 1.25, -0.25});
    tags[6].bytes = kavtest::iccCurveTag({});
    OwnedTransform mixed;
    ASSERT_EQ(load(kavtest::iccProfile("mntr", "RGB", "XYZ", tags), &mixed.param, "mixed.icm"), 0);
    WORD expected[3][256];
    // The expected curves come from the tag decoder itself, so this checks that each channel gets
    // its own tag. The curve's shape is checked separately by the zero at byte 51.
    for (int c = 0; c < 3; ++c)
        ASSERT_EQ(TrcTag2Trc(tags[4 + c].bytes.data(), DWORD(tags[4 + c].bytes.size()), expected[c]), 1);
    EXPECT_EQ(0, std::memcmp(mixed.param.trc, expected, sizeof expected));
    EXPECT_EQ(mixed.param.trc[1][51], 0); // kind 1 is 0 up to x = 0.2
    EXPECT_EQ(convert(mixed.param, {255, 255, 255}), (std::vector<BYTE>{255, 255, 255}));
}

// Colorants of a very wide gamut make the matrix entries large; the conversion of many
// pixels must still agree with the per-pixel formula.
TEST_F(CilProfileTest, WideGamutProfileConvertsExactly) {
    const double wide[3][3] = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0, 0.0, 0.8249}};
    OwnedTransform t;
    ASSERT_EQ(load(kavtest::iccMatrixProfile(wide, kWhiteD50, kavtest::iccGammaTag(1.8)), &t.param), 0);
    EXPECT_GT(t.param.matrix[0], 2 * 65536); // red is far outside sRGB
    const std::vector<BYTE> pixels = kavtest::samplePixels(20000);
    EXPECT_EQ(convert(t.param, pixels), convertOneByOne(t.param, pixels));
    // Pixels are stored blue, green, red, so this is pure red. Its red output exceeds 1 and is
    // capped at 255, and the negative green and blue results are raised to 0.
    EXPECT_EQ(convert(t.param, {0, 0, 255}), (std::vector<BYTE>{0, 0, 255}));
}

// At its own 17 nodes the grid is sampled without interpolation: each node of the
// transform's table is the grid node through the output curve and the connection-space
// conversion, adapted from the profile's white.
TEST_F(CilProfileTest, TableProfileAtItsOwnNodes) {
    for (const char* pcs : {"XYZ ", "Lab "}) {
        const bool lab = pcs[0] == 'L';
        const IccLut lut = randomLut(lab ? 65280 : 65535);
        OwnedTransform t;
        ASSERT_EQ(load(scannerProfile(pcs, kavtest::iccLut16Tag(lut)), &t.param), 0) << pcs;
        ASSERT_EQ(t.param.kind, 1);
        ASSERT_NE(t.param.lut, nullptr);
        EXPECT_EQ(t.param.trc[0][255], 65535);
        double adaptation[3][3];
        MakeXYZ2sRGBFloatMatrix(adaptation, kWhiteD50[0], kWhiteD50[1], kWhiteD50[2]);
        // Profile grid and transform table share one node order, so the same index addresses both.
        // This holds because the profile grid has 17 points per axis like the table.
        for (int node = 0; node < 17 * 17 * 17; ++node) {
            double u[3], xyz[3];
            // Applies the output curve of randomLut by hand: the upper 12 bits pick the entry and
            // the lower 4 are lost, so 0x1237 becomes 0x1230.
            for (int c = 0; c < 3; ++c)
                u[c] = double((lut.grid[node * 3 + c] >> 4) * 16);
            if (lab) {
                // Undoes the 16-bit Lab encoding of these tables: 65280 is lightness 100, and
                // 32768 is zero for a and b.
                Lab2XYZ(u[0] * 100.0 / 65280.0, u[1] / 256.0 - 128.0, u[2] / 256.0 - 128.0, d50XYZ[0],
                        d50XYZ[1], d50XYZ[2], &xyz[0], &xyz[1], &xyz[2]);
            } else {
                // XYZ is stored with 32768 as 1.0, so the range reaches almost 2.
                for (int c = 0; c < 3; ++c)
                    xyz[c] = u[c] / 32768.0;
            }
            // Connection-space values are relative to D50. Scaling by the ratio of the whites
            // makes them relative to the profile's white, the one the adaptation matrix was built
            // from.
            for (int c = 0; c < 3; ++c)
                xyz[c] *= kWhiteD50[c] / d50XYZ[c];
            for (int c = 0; c < 3; ++c) {
                const double v =
                    (adaptation[c][0] * xyz[0] + adaptation[c][1] * xyz[1] + adaptation[c][2] * xyz[2]) *
                    65535.0;
                // The fraction is cut off, not rounded: 1234.7 gives 1234. The comparison is
                // exact, so rounding here would be off by one at many nodes. The range is limited
                // before the cast because converting an out-of-range double to WORD is undefined.
                const WORD expected = v <= 0 ? 0 : (v >= 65535 ? 65535 : WORD(v));
                ASSERT_EQ(t.param.lut[node * 3 + c], expected) << pcs << " node " << node << " channel " << c;
            }
        }
    }
}

// 8-bit tables enter as value x 256: an "mft1" gives the table of the "mft2" whose
// curves and grid hold the bytes times 256.
TEST_F(CilProfileTest, EightBitTableEqualsTheSixteenBitTableOfItsValues) {
    IccLut lut8 = randomLut(65535);
    for (int c = 0; c < 3; ++c) {
        lut8.input[c] = kavtest::iccIdentityCurve(256);
        lut8.output[c] = kavtest::iccIdentityCurve(256);
    }
    IccLut lut16 = lut8;
    // Keeps the high byte and clears the low one, 0x12AB to 0x1200, which is the byte 0x12 times
    // 256.
    auto high = [](std::vector<uint16_t>& values) {
        for (uint16_t& v : values)
            v = uint16_t((v >> 8) << 8);
    };
    for (int c = 0; c < 3; ++c) {
        high(lut16.input[c]);
        high(lut16.output[c]);
    }
    high(lut16.grid);
    OwnedTransform t8, t16;
    ASSERT_EQ(load(scannerProfile("XYZ", kavtest::iccLut8Tag(lut8)), &t8.param, "eight.icm"), 0);
    ASSERT_EQ(load(scannerProfile("XYZ", kavtest::iccLut16Tag(lut16)), &t16.param, "sixteen.icm"), 0);
    // The top byte enters as 255 x 256 = 65280, not 65535: 8-bit values are not stretched to the
    // full 16-bit range.
    EXPECT_EQ(t8.param.trc[0][255], 0xFF00);
    EXPECT_EQ(0, std::memcmp(t8.param.trc, t16.param.trc, sizeof t8.param.trc));
    EXPECT_EQ(0, std::memcmp(t8.param.lut, t16.param.lut, kCilLutBytes));
}

// Both profiles carry identical tags, so the device class alone decides between table and matrix.
TEST_F(CilProfileTest, ScannerTableWinsOverMatrixTagsOnlyForScanners) {
    std::vector<IccTag> tags = matrixTags(kavtest::iccGammaTag(2.2));
    tags.push_back({"A2B0", kavtest::iccLut16Tag(randomLut(65535))});
    OwnedTransform scanner, monitor;
    ASSERT_EQ(load(kavtest::iccProfile("scnr", "RGB", "XYZ", tags), &scanner.param, "s.icm"), 0);
    EXPECT_EQ(scanner.param.kind, 1);
    ASSERT_EQ(load(kavtest::iccProfile("mntr", "RGB", "XYZ", tags), &monitor.param, "m.icm"), 0);
    EXPECT_EQ(monitor.param.kind, 0);
    EXPECT_EQ(monitor.param.lut, nullptr);
}

// A table that is linear in the three tone values is reproduced exactly by the
// tetrahedral conversion, whatever the cell and tetrahedron: output = sum >> 16.
TEST(CilTableConversionTest, LinearTableIsInterpolatedExactly) {
    CSTParam p{};
    p.kind = 1;
    std::vector<WORD> table(17 * 17 * 17 * 3);
    // The largest node value is 3800 x 16 = 60800, so no table entry overflows a WORD. Weights
    // that add up to more than 4095 per output would wrap and break the linearity.
    const int weights[3][3] = {{2048, 1024, 512}, {100, 3000, 400}, {0, 0, 3800}}; // per output, per axis
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 17; ++j)
            for (int k = 0; k < 17; ++k)
                for (int c = 0; c < 3; ++c)
                    table[((i * 17 + j) * 17 + k) * 3 + c] =
                        WORD(weights[c][0] * i + weights[c][1] * j + weights[c][2] * k);
    p.lut = table.data();
    // Random tones in place of real curves spread the pixels over many cells and over different
    // orderings of the three fractions, which select the tetrahedron.
    std::mt19937 random(3);
    for (auto& trc : p.trc)
        for (WORD& v : trc)
            v = WORD(random());
    const std::vector<BYTE> pixels = kavtest::samplePixels(3000);
    const std::vector<BYTE> out = convert(p, pixels);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        const int64_t r = p.trc[0][pixels[i + 2]], g = p.trc[1][pixels[i + 1]], b = p.trc[2][pixels[i]];
        for (int c = 0; c < 3; ++c) {
            // A tone t lies at node position t / 4096, and the 16-bit result loses 4 more bits to
            // index the output table, together a shift of 16. With r = 32768 and the others 0,
            // output 0 is 2048 x 8 = 16384 at node 8, and 16384 >> 4 = 1024 = (2048 x 32768) >>
            // 16.
            int64_t v = (weights[c][0] * r + weights[c][1] * g + weights[c][2] * b) >> 16;
            v = v > 4094 ? 4095 : v;
            ASSERT_EQ(out[i + 2 - c], XYZ2sRGBTrc[v]) << i << " " << c;
        }
    }
}

// Every allocation of the reader may fail: the result is then a refusal and the
// transform stays empty.
TEST_F(CilProfileTest, AllocationFailuresLeaveTheTransformEmpty) {
    const IccBytes profile = scannerProfile("XYZ", kavtest::iccLut16Tag(randomLut(65535)));
    writeProfile("table.icm", profile);
    bool sawNoMemory = false;
    // Moves the failing allocation one further each round until a load gets past it and succeeds,
    // so the failure visits the reader's allocations in turn.
    for (DWORD successes = 0; successes < 64; ++successes) {
        OwnedTransform t;
        KavPlat_FailAllocations(successes, 1);
        const int result = cil_Create_CST_Param_Prof(&t.param, windowsPath("table.icm").c_str());
        // Switched off before any check runs, so that a leftover failure cannot hit the code that
        // inspects the result.
        KavPlat_FailAllocations(0, 0);
        if (result == 0) {
            EXPECT_EQ(t.param.kind, 1);
            break;
        }
        EXPECT_TRUE(result == -8 || result == -2) << successes << ": " << result;
        sawNoMemory = sawNoMemory || result == -8;
        expectEmpty(t.param);
    }
    // Without this the test would also pass if the injected failures never reached the reader's
    // own memory requests.
    EXPECT_TRUE(sawNoMemory);
}

// A matrix transform made while memory runs short converts as one made with all its
// memory: without its tables each conversion tabulates for itself, or converts pixel by
// pixel.
TEST_F(CilProfileTest, MatrixTransformShortOfMemoryConvertsTheSame) {
    writeProfile("matrix.icm", matrixProfile());
    const std::vector<BYTE> pixels = kavtest::samplePixels(3000);
    OwnedTransform full;
    ASSERT_EQ(cil_Create_CST_Param_Prof(&full.param, windowsPath("matrix.icm").c_str()), 0);
    ASSERT_NE(full.param.matrixTables, nullptr);
    const std::vector<BYTE> expected = convert(full.param, pixels);
    ASSERT_EQ(expected, convertOneByOne(full.param, pixels));
    bool sawWithoutTables = false;
    for (DWORD successes = 0; successes < 64; ++successes) {
        OwnedTransform t;
        KavPlat_FailAllocations(successes, 1);
        const int result = cil_Create_CST_Param_Prof(&t.param, windowsPath("matrix.icm").c_str());
        KavPlat_FailAllocations(0, 0);
        // Some allocations are essential and still cause a refusal; the rounds of interest are
        // those where the load succeeds without its tables.
        if (result != 0) {
            EXPECT_TRUE(result == -8 || result == -2) << successes << ": " << result;
            expectEmpty(t.param);
            continue;
        }
        EXPECT_EQ(t.param.kind, 0);
        sawWithoutTables = sawWithoutTables || t.param.matrixTables == nullptr;
        EXPECT_EQ(convert(t.param, pixels), expected) << successes;
        // Makes the conversion's own allocations fail too, so a transform without tables cannot
        // tabulate for the call and has to go pixel by pixel.
        KavPlat_FailAllocations(0, 1000);
        const std::vector<BYTE> withoutMemory = convert(t.param, pixels);
        KavPlat_FailAllocations(0, 0);
        EXPECT_EQ(withoutMemory, expected) << successes;
        // Tables present mean the failure point has moved past the last allocation of the load, so
        // further rounds would repeat this one.
        if (t.param.matrixTables != nullptr)
            break;
    }
    EXPECT_TRUE(sawWithoutTables);
}

} // namespace
