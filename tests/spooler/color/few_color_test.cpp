// The few-colour count: single colours in each mode, the limit, merging, the colour code,
// and images of every depth counted through their palettes, never read past their end.
#include <gtest/gtest.h>

#include <vector>

#include "color/few_color.h"
#include "guarded_bytes.h"

namespace colortest {
namespace {

using Bytes = std::vector<BYTE>;

FewColorInfo started(WORD limit, DWORD mode) {
    FewColorInfo info;
    EXPECT_EQ(fewColor_init(&info, 1, limit, mode), 0);
    return info;
}

std::vector<DWORD> counted(const FewColorInfo& info) {
    return std::vector<DWORD>(info.colors,
                              info.colors + (info.count < FEWCOLOR_SLOTS ? info.count : FEWCOLOR_SLOTS));
}

TEST(FewColorTest, InitTakesLimitsUpTo15) {
    FewColorInfo info;
    EXPECT_EQ(fewColor_init(&info, 1, 16, 0), -1);
    EXPECT_EQ(info.active, 0u);
    ASSERT_EQ(fewColor_init(&info, 1, 15, 2), 0);
    EXPECT_EQ(info.active, 1u);
    EXPECT_EQ(info.count, 0u);
    EXPECT_EQ(info.limit, 15u);
    EXPECT_EQ(info.mode, 2u);
    for (DWORD slot : info.colors)
        EXPECT_EQ(slot, FEWCOLOR_WHITE);
}

std::vector<DWORD> distinctColors(DWORD n) {
    std::vector<DWORD> colors;
    for (DWORD i = 1; i <= n; ++i)
        colors.push_back(0x010000u * i + 0x20u);
    return colors;
}

// Colours one by one: what each mode ignores, merges and counts, and the limit; the colour
// code carries the count only while counting goes on.
TEST(FewColorTest, CountsDistinctColoursUpToTheLimit) {
    const struct {
        const char* name;
        DWORD mode;
        WORD limit;
        std::vector<DWORD> colors;
        std::vector<DWORD> expected; // empty with active false: the count has ended
        bool active;
    } cases[] = {
        {"white and black, mode 0", 0, 15, {0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000}, {0x000000}, true},
        {"white and black, mode 1", 1, 15, {0xFFFFFF, 0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, true},
        {"grays as one, mode 2",
         2,
         15,
         {0x101010, 0xFFFFFF, 0x808080, 0x102030, 0x000000},
         {0, 0x102030},
         true},
        {"grays apart, mode 0", 0, 15, {0x101010, 0x808080}, {0x101010, 0x808080}, true},
        {"the top byte is not a colour", 1, 15, {0x01102030, 0x102030}, {0x102030}, true},
        {"fifteen colours", 0, 15, distinctColors(15), distinctColors(15), true},
        {"sixteen colours", 0, 15, distinctColors(16), {}, false},
        {"limit 0", 1, 0, {0x000000}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FewColorInfo info = started(c.limit, c.mode);
        for (DWORD color : c.colors)
            fewColor_countColorsOnPixel(&info, color);
        EXPECT_EQ(info.active != 0, c.active);
        BYTE code = 0;
        ASSERT_EQ(fewColor_addColorCountBits(&info, 2, &code), 0);
        if (c.active) {
            EXPECT_EQ(counted(info), c.expected);
            EXPECT_EQ(code, BYTE(c.expected.size() * 16 + 2));
        } else {
            EXPECT_EQ(code, 2) << "no few-colour information once the count ended";
        }
        ASSERT_EQ(fewColor_addColorCountBits(&info, 1, &code), 0);
        EXPECT_EQ(code, 1);
    }
}

TEST(FewColorTest, MergingAddsTheOtherCountsColours) {
    FewColorInfo info = started(3, 0);
    fewColor_countColorsOnPixel(&info, 0x112233);
    FewColorInfo other = started(15, 0);
    fewColor_countColorsOnPixel(&other, 0x445566);
    fewColor_countColorsOnPixel(&other, 0x112233);
    fewColor_margeInfo(&info, &other);
    EXPECT_EQ(counted(info), (std::vector<DWORD>{0x112233, 0x445566}));

    fewColor_countColorsOnPixel(&other, 0x778899);
    fewColor_countColorsOnPixel(&other, 0xAABBCC);
    fewColor_margeInfo(&info, &other);
    EXPECT_EQ(info.active, 0u) << "four colours over a limit of 3";

    FewColorInfo ended = started(15, 0);
    fewColor_giveup(&other);
    fewColor_margeInfo(&ended, &other);
    EXPECT_EQ(ended.active, 0u) << "an ended count ends the merged one";
}

struct DibCase {
    const char* name;
    DWORD bits;
    DWORD width, height;
    DWORD colorFlag;
    DWORD byteOrder;
    Bytes palette;
    Bytes pixels;
    std::vector<DWORD> expected;
};

// Every depth, the image and its palette each ending at an unreadable page.
TEST(FewColorTest, CountsImagesOfEveryDepthThroughThePalette) {
    const Bytes colorPalette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03};
    const DibCase cases[] = {
        // Width 9: two bytes a line; the last pixel of each line sits in the high bit.
        {"1 bit", 1, 9, 2, 1, 0, colorPalette, {0x00, 0x00, 0x00, 0x80}, {0x102030, 0x405060}},
        {"1 bit, gray palette", 1, 3, 1, 0, 0, {0x00, 0x7F}, {0x40}, {0x000000, 0x7F7F7F}},
        // Width 3: two bytes a line, the low nibble of the second unused.
        {"4 bits", 4, 3, 2, 1, 0, colorPalette, {0x22, 0x2F, 0x31, 0x0F}, {0x010203, 0x405060, 0x102030}},
        {"4 bits, gray palette", 4, 1, 2, 0, 0, {0x00, 0x40, 0x80}, {0x2F, 0x10}, {0x808080, 0x404040}},
        {"8 bits", 8, 2, 2, 1, 0, colorPalette, {3, 2, 1, 3}, {0x010203, 0x405060}},
        {"8 bits, gray palette", 8, 3, 1, 0, 0, {0x00, 0x40, 0x80}, {2, 0, 2}, {0x808080, 0x000000}},
        {"24 bits, stored order", 24, 2, 1, 1, 0, {}, {0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF}, {0x010203}},
        {"24 bits, reversed", 24, 1, 2, 1, 1, {}, {0x01, 0x02, 0x03, 0x03, 0x02, 0x01}, {0x030201, 0x010203}},
    };
    for (const DibCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardedBytes pixels(c.pixels);
        const GuardedBytes palette(c.palette);
        const DWORD entries = DWORD(c.palette.size() / (c.colorFlag != 0 ? 3 : 1));
        FewColorInfo info = started(15, 0);
        ASSERT_EQ(fewColor_countColorsInDIB(&info, pixels.data(), c.width, c.height, c.bits, c.colorFlag,
                                            c.bits == 24 ? nullptr : palette.data(), entries, c.byteOrder),
                  0);
        EXPECT_EQ(info.active, 1u);
        EXPECT_EQ(counted(info), c.expected);
    }
}

// A 1-bit line ends once both entries were seen, and the image ends after the line that
// ended the count: here the bytes that would be read next lie on the unreadable page.
TEST(FewColorTest, StopsReadingOnceNothingMoreCanBeCounted) {
    const Bytes palette = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    const GuardedBytes guardedPalette(palette);
    const GuardedBytes firstByteOfLine(Bytes{0x40}); // pixels 0 and 1 differ; 16 pixels wide
    FewColorInfo info = started(15, 1);
    ASSERT_EQ(
        fewColor_countColorsInDIB(&info, firstByteOfLine.data(), 16, 1, 1, 1, guardedPalette.data(), 2, 0),
        0);
    EXPECT_EQ(counted(info), (std::vector<DWORD>{0x102030, 0x405060}));

    const GuardedBytes firstLine(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}); // two colours, two lines
    info = started(1, 1);
    ASSERT_EQ(fewColor_countColorsInDIB(&info, firstLine.data(), 2, 2, 24, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(info.active, 0u);
}

TEST(FewColorTest, RefusesImagesItCannotRead) {
    const Bytes pixels(16, 0);
    const Bytes palette(3 * 256, 0);
    const struct {
        const char* name;
        bool info;
        bool pixels;
        DWORD width, height, bits, colorFlag;
        bool palette;
        DWORD entries, byteOrder;
    } cases[] = {
        {"no info", false, true, 2, 2, 8, 1, true, 256, 0},
        {"no pixels", true, false, 2, 2, 8, 1, true, 256, 0},
        {"width 0", true, true, 0, 2, 8, 1, true, 256, 0},
        {"height 0", true, true, 2, 0, 8, 1, true, 256, 0},
        {"2 bits", true, true, 2, 2, 2, 1, true, 256, 0},
        {"16 bits", true, true, 2, 2, 16, 1, true, 256, 0},
        {"32 bits", true, true, 2, 2, 32, 1, true, 256, 0},
        {"colour flag 2", true, true, 2, 2, 8, 2, true, 256, 0},
        {"byte order 2", true, true, 2, 2, 24, 1, false, 0, 2},
        {"no palette", true, true, 2, 2, 8, 1, false, 256, 0},
        {"an empty palette", true, true, 2, 2, 4, 1, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FewColorInfo info = started(15, 1);
        EXPECT_EQ(fewColor_countColorsInDIB(c.info ? &info : nullptr, c.pixels ? pixels.data() : nullptr,
                                            c.width, c.height, c.bits, c.colorFlag,
                                            c.palette ? palette.data() : nullptr, c.entries, c.byteOrder),
                  -1);
        EXPECT_EQ(info.active, 1u);
        EXPECT_EQ(info.count, 0u);
    }

    // An index past the palette has no colour: the count can no longer be right.
    const GuardedBytes twoEntries(Bytes{1, 2, 3, 4, 5, 6});
    const Bytes indexes = {0, 1, 5};
    FewColorInfo info = started(15, 1);
    EXPECT_EQ(fewColor_countColorsInDIB(&info, indexes.data(), 3, 1, 8, 1, twoEntries.data(), 2, 0), -1);
    EXPECT_EQ(info.active, 0u);

    // An ended count is left as it is.
    EXPECT_EQ(fewColor_countColorsInDIB(&info, indexes.data(), 2, 1, 8, 1, twoEntries.data(), 2, 0), 0);
    EXPECT_EQ(info.count, 2u);
}

} // namespace
} // namespace colortest
