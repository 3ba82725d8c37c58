// Widths of printer-resident font codes through the width cursor: the direct table,
// the explicit list's binary search, default ranges and areas, the font number text,
// and blocks whose tables point past their size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "printer_language/char_widths.h"

namespace {

// A metric block built field by field; offsets count from the block's first byte.
struct Block {
    // All 512 bytes start at zero, so a header field or table count that a case does not set reads
    // as 0. The setters go through at(), which throws when a test places something outside the
    // block.
    std::vector<BYTE> b = std::vector<BYTE>(512, 0);
    Block& u8(size_t at, BYTE v) {
        b.at(at) = v;
        return *this;
    }
    Block& u16(size_t at, WORD v) {
        // Low byte first by explicit shifts, so the stored layout does not depend on the host's
        // byte order.
        b.at(at) = BYTE(v);
        b.at(at + 1) = BYTE(v >> 8);
        return *this;
    }
    Block& u32(size_t at, DWORD v) {
        u16(at, WORD(v));
        return u16(at + 2, WORD(v >> 16));
    }
    Block& text(size_t at, const char* s) {
        std::memcpy(&b.at(at), s, std::strlen(s) + 1);
        return *this;
    }

    // Codes first..last with a direct table of widths 100 + code at 200.
    Block& direct(BYTE first, BYTE last) {
        // Widths lie at 200 + 2 * (c - first). For 32..126 the table runs to byte 389 and so
        // across the explicit list at 300; calling extended() afterwards with one entry overwrites
        // the widths of codes 82 to 84.
        u8(VFM_FIRSTCODE_OFFSET, first).u8(VFM_LASTCODE_OFFSET, last).u16(VFM_DIRECTTABLE_OFFSET, 200);
        for (unsigned c = first; c <= last; ++c)
            u16(200 + 2 * (c - first), WORD(100 + c));
        return *this;
    }
    // Extended tables at 100: explicit list at 300, default ranges at 400, areas at 440.
    Block& extended(std::vector<std::pair<WORD, WORD>> explicitWidths) {
        // The header holds a 16-bit offset to the extended tables, which in turn hold 32-bit
        // offsets to each list.
        u16(VFM_EXTTABLES_OFFSET, 100).u32(100 + VFM_EXT_EXPLICIT, 300).u32(100 + VFM_EXT_DEFAULTRANGES, 400);
        u32(100 + VFM_EXT_AREAS, 440);
        u16(300, WORD(explicitWidths.size()));
        // After the 16-bit count come pairs of code and width, four bytes each: entry 2 stands at
        // 310. Pass the codes in ascending order, since the list is searched by halving.
        for (size_t i = 0; i < explicitWidths.size(); ++i)
            u16(302 + 4 * i, explicitWidths[i].first).u16(304 + 4 * i, explicitWidths[i].second);
        return *this;
    }
};

struct WidthCase {
    const char* what;
    Block block;
    WORD code;
    SHORT width;
};

TEST(CharWidths, WidthOfACodeComesFromTheFirstTableThatListsIt) {
    // Takes the block by value and returns the changed copy, so it can wrap a temporary. The area
    // count stands at 444, four bytes into the area table, and the widths are reached through a
    // further offset: code 0x302 reads 480 + 2 * 2 = 484, width 33.
    const auto ranges = [](Block b) {
        // Two default ranges 0x100-0x1FF (width 7) and 0x180-0x2FF (width 8); one area
        // 0x300-0x302 with widths 31, 32, 33 at 480.
        b.u16(400, 2).u16(402, 0x100).u16(404, 0x1FF).u16(406, 7).u16(408, 0x180).u16(410, 0x2FF).u16(412, 8);
        b.u16(444, 1).u16(446, 0x300).u16(448, 0x302).u32(450, 480);
        b.u16(480, 31).u16(482, 32).u16(484, 33);
        return b;
    };
    // Ascending, with a gap at 0x150 that falls into the first default range. 0x180 is in this
    // list and in both default ranges, so its width 4 shows that the explicit list wins over 7 and
    // 8.
    const std::vector<std::pair<WORD, WORD>> many = {
        {0x120, 1}, {0x140, 2}, {0x160, 3}, {0x180, 4}, {0x200, 5}};
    // A width of -1 means that no table gives one. Code 65 gets it although the explicit list
    // holds 65 with width 9: a code within first..last is not looked up further when the direct
    // table is absent.
    const WidthCase cases[] = {
        {"direct first code", Block().direct(32, 126), 32, 132},
        {"direct last code", Block().direct(32, 126), 126, 226},
        {"outside the direct range, no extended tables", Block().direct(32, 126), 127, -1},
        {"in first..last without a direct table, listed explicitly",
         Block().u8(VFM_FIRSTCODE_OFFSET, 32).u8(VFM_LASTCODE_OFFSET, 126).extended({{65, 9}}), 65, -1},
        {"one explicit entry", Block().direct(32, 126).extended({{0x8140, 50}}), 0x8140, 50},
        {"explicit list, first entry", ranges(Block().extended(many)), 0x120, 1},
        {"explicit list, last entry", ranges(Block().extended(many)), 0x200, 5},
        {"explicit list, middle entry", ranges(Block().extended(many)), 0x160, 3},
        {"explicit list before a default range", ranges(Block().extended(many)), 0x180, 4},
        {"missing between entries: first default range", ranges(Block().extended(many)), 0x150, 7},
        {"second default range", ranges(Block().extended(many)), 0x250, 8},
        {"area entry", ranges(Block().extended(many)), 0x302, 33},
        {"listed nowhere", ranges(Block().extended(many)), 0x400, -1},
    };
    for (const WidthCase& c : cases) {
        TvkFontInfo cursor{};
        ASSERT_EQ(setTvkFontInfo(c.block.b.data(), &cursor, DWORD(c.block.b.size())), 0) << c.what;
        EXPECT_EQ(vfm_getCharWidth(&cursor, c.code), c.width) << c.what;
        // A code without a width is an ordinary answer and must not mark the cursor invalid.
        EXPECT_TRUE(cursor.valid) << c.what;
    }
}

TEST(CharWidths, TablesPastTheBlockSizeGiveZeroAndMarkTheCursorInvalid) {
    Block block;
    // direct() has to run first, as it sets the table offset to 200 and the next call replaces it
    // with 500.
    block.direct(32, 40).u16(VFM_DIRECTTABLE_OFFSET, 500); // widths at 500..517, block of 510
    TvkFontInfo cursor{};
    // The size given is two bytes short of the vector, so the refused entry at 510 is still memory
    // the test owns.
    ASSERT_EQ(setTvkFontInfo(block.b.data(), &cursor, 510), 0);
    EXPECT_TRUE(cursor.valid);
    EXPECT_EQ(vfm_getCharWidth(&cursor, 32), SHORT(0)); // 500..501 lies inside: its value 0
    EXPECT_TRUE(cursor.valid);
    // 500 + 2 * (37 - 32) = 510. The width is 0 as for code 32, so only the valid flag tells the
    // two apart.
    EXPECT_EQ(vfm_getCharWidth(&cursor, 37), 0); // 510..511: past the size
    EXPECT_FALSE(cursor.valid);

    Block ext;
    // The explicit offset of 300 is replaced by one so high that adding 16 would wrap to 0 in 32
    // bits.
    ext.extended({{0x200, 5}}).u32(100 + VFM_EXT_EXPLICIT, 0xFFFFFFF0u);
    ASSERT_EQ(setTvkFontInfo(ext.b.data(), &cursor, DWORD(ext.b.size())), 0);
    EXPECT_FALSE(cursor.valid); // the count of the explicit list lies past the block
}

TEST(CharWidths, HeaderFieldsAndFontNumberText) {
    struct Case {
        const char* text;
        WORD number;
    } cases[] = {{"", 0}, {"1A2f", 0x1A2F}, {"12345", 0x2345}, {"12G", 0xFFFF}};
    // The number is hexadecimal text: "12345" keeps its low 16 bits, 0x2345, empty text gives 0,
    // and the G in "12G" turns the whole into 0xFFFF.
    for (const Case& c : cases) {
        Block block;
        block.u8(VFM_PITCH_OFFSET, 0x03).u16(VFM_AVGWIDTH_OFFSET, 600).u16(VFM_FACENAME_OFFSET, 120);
        block.text(120, "Mincho").u16(VFM_FONTNUMBER_OFFSET, 140).text(140, c.text);
        TvkFontInfo cursor{};
        ASSERT_EQ(setTvkFontInfo(block.b.data(), &cursor, DWORD(block.b.size())), 0);
        EXPECT_EQ(cursor.fontNumber, c.number) << c.text;
        EXPECT_EQ(cursor.variablePitch, 1);
        EXPECT_EQ(cursor.averageWidth, 600);
        EXPECT_EQ(cursor.faceName, 120u);
        // One past the terminator: 120 + 6 letters + 1.
        EXPECT_EQ(cursor.faceNameEnd, 127u);
        EXPECT_EQ(cursor.extMetrics, DWORD(VFM_DEFAULT_EXTMETRICS));
    }
}

TEST(CharWidths, MissingBlockCursorOrSizeIsRefused) {
    Block block;
    TvkFontInfo cursor{};
    EXPECT_EQ(setTvkFontInfo(nullptr, &cursor, 100), -1);
    EXPECT_EQ(setTvkFontInfo(block.b.data(), nullptr, 100), -1);
    EXPECT_EQ(setTvkFontInfo(block.b.data(), &cursor, 0), -1);
    // The same -1 as for a code that no table lists.
    EXPECT_EQ(vfm_getCharWidth(nullptr, 65), -1);
}

} // namespace
