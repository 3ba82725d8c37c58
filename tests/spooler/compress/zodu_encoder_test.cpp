// The ZODU encoder's exact bits for small images, its long runs and table switches, its
// refusals (depth, line length, height, full output) and its worst-case size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/zodu_decoder.h"
#include "compress/zodu_encoder.h"
#include "compress/zodu_test_support.h"

namespace {

using zodutest::CodeKind;
using zodutest::encodeImage;
using zodutest::packBits;

constexpr const char* kEnd = " 11111 111";

struct GoldenCase {
    const char* name;
    DWORD width;
    DWORD height;
    DWORD bitsPerPixel;
    std::vector<BYTE> pixels;
    std::string bits; // without the end code
};

class ZoduGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ZoduGolden, WritesTheExactBits) {
    const GoldenCase& c = GetParam();
    zodutest::Encoded e = encodeImage(c.pixels, c.width, c.height, c.bitsPerPixel);
    EXPECT_EQ(e.stream, packBits(c.bits + kEnd));
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, c.width, c.bitsPerPixel, c.height);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, c.pixels);
}

// 8-bit lines with the pixels above all 0 (F): a lone pixel is a difference to F, and a
// second one that matches no reference is a difference to the first.
INSTANTIATE_TEST_SUITE_P(
    Images, ZoduGolden,
    ::testing::Values(
        // Four zero bytes run against the left neighbour F to the line end; the pending run
        // is written at the end: symbol 1, length 4.
        GoldenCase{"FourZeroBytes", 4, 1, 8, {0, 0, 0, 0}, "0 1000"},
        GoldenCase{"Difference200", 1, 1, 8, {200}, "10 1110 1 01000"},
        GoldenCase{"DifferencePlus1", 1, 1, 8, {1}, "10 001"},
        GoldenCase{"Difference255FoldsToMinus1", 1, 1, 8, {255}, "10 010"},
        GoldenCase{"Difference3", 1, 1, 8, {3}, "10 011 0 1"},
        GoldenCase{"Difference47", 1, 1, 8, {47}, "10 110 0 11111"},
        GoldenCase{"Difference48", 1, 1, 8, {48}, "10 1110 0 00000"},
        GoldenCase{"Difference128", 1, 1, 8, {128}, "10 1111 0 110000"},
        GoldenCase{"Difference129FoldsToMinus127", 1, 1, 8, {129}, "10 1111 1 101111"},
        GoldenCase{"DifferenceMinus1", 2, 1, 8, {2, 1}, "10 011 0 0  10 010"},
        // 130 folds to -126; 2 - 130 = -128 keeps its sign, unlike +128 above.
        GoldenCase{"DifferenceMinus128", 2, 1, 8, {130, 2}, "10 1111 1 101110  10 1111 1 110000"},
        // 24-bit: the left slot of the first pixel is FF FF FF; -255 folds to +1.
        GoldenCase{"Difference24Bit", 1, 1, 24, {0xFF, 0x00, 0x7F}, "10 000 001 1111 1 110000"},
        // The first line's last pixel runs against the pixel above to the line end; in the
        // next line that run stops at once and is written with symbol 2, its reference moves
        // to the front and s becomes 1, so the second line's pending run (list position 3)
        // is written with symbol 2 at the end.
        GoldenCase{"RunPendingAcrossTheLineEnd", 2, 2, 8, {1, 0, 0, 1}, "10 001  110 00  110 010"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(ZoduEncoder, KeepsTheUnfinishedByteForTheNextCall) {
    ZoduEncoder* e = zoduEncInit(4, 1, 8);
    ASSERT_NE(e, nullptr);
    const BYTE line[4] = {0, 0, 0, 0};
    BYTE out[8];
    EXPECT_EQ(zoduEncLine(e, line, out, sizeof out), 0); // the run is still pending
    EXPECT_EQ(zoduEncTerminate(e, out, 2), 2);
    EXPECT_EQ(out[0], 0x47);
    EXPECT_EQ(out[1], 0xFF);
}

// A run with s read stale after a run continued over the line end came out as symbol 0,
// which decodes as a difference.
TEST(ZoduEncoder, RunContinuedOverTheLineEndNeverCollidesWithTheDifferenceSymbol) {
    const std::vector<BYTE> pixels = {0, 1, 1, 1, 1, 0};
    zodutest::Encoded e = encodeImage(pixels, 2, 3, 8);
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, 2, 8, 3);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, pixels);
}

// Line 1: distinct values (all differences, then the switch to table 1). Line 2: n zeros
// that run against the left neighbour and end inside the line, then the two last pixels
// of line 1 that run against the pixel above to the end. That last run is written with
// symbol 2 - s, so it shows the s the long run left.
struct LongRunCase {
    DWORD n;
    std::vector<DWORD> chunks;
    int lastSymbol;
};

class ZoduLongRun : public ::testing::TestWithParam<LongRunCase> {};

TEST_P(ZoduLongRun, CutsIntoChunksOf17057) {
    const LongRunCase& c = GetParam();
    const DWORD width = c.n + 2;
    std::vector<BYTE> pixels(size_t(width) * 2, 0);
    for (DWORD x = 0; x < width; ++x)
        pixels[x] = BYTE(x * 7 % 251 + 1);
    pixels[width + c.n] = pixels[c.n];
    pixels[width + c.n + 1] = pixels[c.n + 1];
    zodutest::Encoded e = encodeImage(pixels, width, 2, 8);
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, width, 8, 2);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, pixels);

    std::vector<DWORD> chunks;
    std::vector<int> symbols;
    for (const zodutest::Code& code : d.codes)
        if (code.kind == CodeKind::Run) {
            chunks.push_back(code.length);
            symbols.push_back(code.symbol);
        }
    ASSERT_EQ(chunks.size(), c.chunks.size() + 1);
    EXPECT_EQ(std::vector<DWORD>(chunks.begin(), chunks.end() - 1), c.chunks);
    for (size_t i = 0; i + 1 < symbols.size(); ++i)
        EXPECT_EQ(symbols[i], 1);
    EXPECT_EQ(chunks.back(), 2u);
    EXPECT_EQ(symbols.back(), c.lastSymbol);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ZoduLongRun,
                         ::testing::Values(LongRunCase{17056, {17056}, 1}, LongRunCase{17057, {17057}, 2},
                                           LongRunCase{17058, {17057, 1}, 1},
                                           LongRunCase{34114, {17057, 17057}, 2}),
                         [](const ::testing::TestParamInfo<LongRunCase>& info) {
                             return "Run" + std::to_string(info.param.n);
                         });

// The table switches after a line whose balance passes 7 either way. Line 1 holds
// `width` differences; line 2 alternates pairs copied from above and pairs repeating the
// left pixel: the first pair is symbol 2, the last stays pending, the others are all
// symbol 1, so the balance of line 2 is width / 2 - 2.
struct SwitchCase {
    DWORD width;
    bool toTable1;
    bool backToTable0;
};

class ZoduTableSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ZoduTableSwitch, AfterABalanceBeyondSeven) {
    const SwitchCase& c = GetParam();
    std::vector<BYTE> pixels(size_t(c.width) * 2);
    for (DWORD x = 0; x < c.width; ++x) {
        pixels[x] = BYTE(x * 7 % 251 + 1);
        pixels[c.width + x] = (x / 2) % 2 == 0 ? pixels[x] : pixels[x - x % 2 - 1];
    }
    zodutest::Encoded e = encodeImage(pixels, c.width, 2, 8);
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, c.width, 8, 2);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.pixels, pixels);

    std::vector<int> switchedAt; // indexes of the switch codes
    for (size_t i = 0; i < d.codes.size(); ++i)
        if (d.codes[i].kind == CodeKind::Switch)
            switchedAt.push_back(int(i));
    std::vector<int> expected;
    if (c.toTable1)
        expected.push_back(int(c.width)); // right after the line of differences
    if (c.backToTable0)
        expected.push_back(int(d.codes.size()) - 2); // before the pending run of line 2
    EXPECT_EQ(switchedAt, expected);
}

INSTANTIATE_TEST_SUITE_P(Balances, ZoduTableSwitch,
                         ::testing::Values(SwitchCase{7, false, false}, // -7 stays in table 0
                                           SwitchCase{8, true, false},  // -8 goes to table 1
                                           SwitchCase{18, true, false}, // +7 stays
                                           SwitchCase{20, true, true}), // +8 goes back
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                             return "Width" + std::to_string(info.param.width);
                         });

TEST(ZoduEncoder, RefusesDepthsAndLinesItCannotHold) {
    struct Case {
        DWORD width;
        DWORD bitsPerPixel;
        bool made;
    };
    const Case cases[] =
        {
            {65515, 8, true},        {65516, 8, false},  {16378, 24, true}, {16379, 24, false},
            {16378, 32, true},       {16379, 32, false}, {10, 1, false},    {10, 16, false},
            {0x40000001, 24, false}, // 4 x width wraps around in 32 bits
        };
    for (const Case& c : cases) {
        ZoduEncoder* e = zoduEncInit(c.width, 1, c.bitsPerPixel);
        EXPECT_EQ(e != nullptr, c.made) << c.width << " x " << c.bitsPerPixel;
        EXPECT_EQ(zoduEncMaxOutputSize(c.width, 1, c.bitsPerPixel) != 0, c.made);
        if (e != nullptr) {
            EXPECT_EQ(zoduEncTerminate(e, nullptr, 0), 0);
        }
    }
}

TEST(ZoduEncoder, RefusesMissingArguments) {
    BYTE line[4] = {};
    BYTE out[16];
    EXPECT_EQ(zoduEncLine(nullptr, line, out, sizeof out), -1);
    EXPECT_EQ(zoduEncTerminate(nullptr, out, sizeof out), -1);
    ZoduEncoder* e = zoduEncInit(4, 0, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(zoduEncLine(e, nullptr, out, sizeof out), -1);
    EXPECT_EQ(zoduEncLine(e, line, nullptr, sizeof out), -1);
    EXPECT_EQ(zoduEncLine(e, line, out, sizeof out), 0); // still usable
    EXPECT_EQ(zoduEncTerminate(e, out, sizeof out), 2);
}

TEST(ZoduEncoder, RefusesLinesPastTheHeight) {
    const std::vector<BYTE> pixels = {5, 6, 7, 5, 6, 7, 1, 2, 3};
    zodutest::Encoded e = encodeImage(pixels, 3, 3, 8, /*encoderHeight=*/2);
    EXPECT_GE(e.lineResults[0], 0);
    EXPECT_GE(e.lineResults[1], 0);
    EXPECT_EQ(e.lineResults[2], -1);
    ASSERT_GT(e.endResult, 0);
    zodutest::Decoded d = zodutest::zoduDecode(e.stream, 3, 8, 3);
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.lines, 2u);
    EXPECT_EQ(d.pixels, std::vector<BYTE>(pixels.begin(), pixels.begin() + 6));
}

// One 24-bit line of differences and the room it needs; with one byte less the line
// fails, and the encoder refuses every later line and its end.
TEST(ZoduEncoder, OutputBufferTooSmall) {
    std::vector<BYTE> line(3 * 40);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = BYTE(i * 37 + 11);
    std::vector<BYTE> out(1024);
    ZoduEncoder* probe = zoduEncInit(40, 0, 24);
    ASSERT_NE(probe, nullptr);
    const int needed = zoduEncLine(probe, line.data(), out.data(), DWORD(out.size()));
    zoduEncTerminate(probe, nullptr, 0);
    ASSERT_GT(needed, 1);

    ZoduEncoder* exact = zoduEncInit(40, 0, 24);
    EXPECT_EQ(zoduEncLine(exact, line.data(), out.data(), DWORD(needed)), needed);
    EXPECT_GT(zoduEncTerminate(exact, out.data(), DWORD(out.size())), 0);

    ZoduEncoder* small = zoduEncInit(40, 0, 24);
    EXPECT_EQ(zoduEncLine(small, line.data(), out.data(), DWORD(needed - 1)), -1);
    EXPECT_EQ(zoduEncLine(small, line.data(), out.data(), DWORD(out.size())), -1);
    EXPECT_EQ(zoduEncTerminate(small, out.data(), DWORD(out.size())), -1);

    // The end code alone can find no room either.
    ZoduEncoder* noRoom = zoduEncInit(40, 0, 24);
    EXPECT_EQ(zoduEncTerminate(noRoom, out.data(), 0), -1);
}

// A line in which every pixel is a difference with the longest codes, still in table 0,
// and then the switch to table 1: the worst case is reached exactly.
TEST(ZoduEncoder, WorstCaseSizeIsReached) {
    for (DWORD bitsPerPixel : {8u, 24u}) {
        const DWORD width = 60;
        const DWORD bytes = zodutest::feedBytes(bitsPerPixel);
        std::vector<BYTE> line(size_t(width) * bytes);
        for (DWORD x = 0; x < width; ++x)
            for (DWORD b = 0; b < bytes; ++b)
                line[x * bytes + b] = BYTE(100 * (x + 1) + 0xFF * (bitsPerPixel != 8)); // steps of 100
        zodutest::Encoded e = encodeImage(line, width, 1, bitsPerPixel);
        EXPECT_EQ(e.stream.size(), zoduEncMaxOutputSize(width, 1, bitsPerPixel)) << bitsPerPixel;
        zodutest::Decoded d = zodutest::zoduDecode(e.stream, width, bitsPerPixel, 1);
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(d.pixels, line);
    }
    EXPECT_EQ(zoduEncMaxOutputSize(10, 0, 8), 1u); // the end code
}

} // namespace
