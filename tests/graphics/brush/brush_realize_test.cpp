// The realized brush: pattern rows of every format stored top row first and padded to
// four bytes, whatever the surface's row order; hatches without rows; the palette from
// the translation table; and the patterns that cannot be realized, refused before a
// byte is read or allocated.
#include <gtest/gtest.h>

#include <memory>

#include "brush_fixture.h"

namespace {

using brushtest::Bytes;
using brushtest::PatternSurface;
using brushtest::Realized;
using brushtest::TableXlate;

// One pattern surface and the record expected from it. Surfaces of 16 and 32 bits are stored with
// 24 bits a pixel, so storedFormat can differ from format, and rowBytes counts the padded row of
// the stored format.
struct FormatCase {
    const char* what;
    ULONG format;
    LONG width;
    std::vector<Bytes> rows; // top row first
    ULONG storedFormat;
    size_t rowBytes;
    std::string stored; // rows of rowBytes, '|' between rows
    LONG stride = 0;    // of the surface; 0: the row rounded up to four bytes
};

TEST(RealizedBrush, PatternRowsOfEveryFormatAreStoredTopRowFirst) {
    // A stored row is the pixel bytes rounded up to four: 12 one-bit pixels take 2 bytes and are
    // stored as 4, five 8-bit pixels are stored as 8. Unused bytes are expected as zero, so the
    // fourth byte of a 32-bit pixel, 99 here, must not appear.
    const std::vector<FormatCase> cases = {
        {"1 bit, 12 pixels", BMF_1BPP, 12, {{0xAB, 0xC0}, {0x12, 0x30}}, BMF_1BPP, 4, "abc00000|12300000"},
        {"4 bits, 3 pixels", BMF_4BPP, 3, {{0x12, 0x30}, {0x45, 0x60}}, BMF_4BPP, 4, "12300000|45600000"},
        {"8 bits, 5 pixels", BMF_8BPP, 5, {{1, 2, 3, 4, 5}}, BMF_8BPP, 8, "0102030405000000"},
        // Three 16-bit pixels: 9 colour bytes and 3 padding bytes a row.
        {"16 bits, 3 pixels",
         BMF_16BPP,
         3,
         {{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, {1, 0, 2, 0, 3, 0}},
         BMF_24BPP,
         12,
         "341200785600bc9a00000000|010000020000030000000000"},
        {"24 bits, taken as they are", BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}}, BMF_24BPP, 8, "0102030405060000"},
        {"32 bits, three low bytes",
         BMF_32BPP,
         2,
         {{1, 2, 3, 0x99, 4, 5, 6, 0x99}},
         BMF_24BPP,
         8,
         "0102030405060000"},
        // Strides other than the padded row: only the bytes that hold pixels are read.
        {"1 bit, rows of 2 bytes",
         BMF_1BPP,
         12,
         {{0xAB, 0xC0}, {0x12, 0x30}},
         BMF_1BPP,
         4,
         "abc00000|12300000",
         2},
        {"24 bits, rows of 3 bytes",
         BMF_24BPP,
         1,
         {{1, 2, 3}, {4, 5, 6}},
         BMF_24BPP,
         4,
         "01020300|04050600",
         3},
        {"8 bits, wide stride", BMF_8BPP, 2, {{1, 2}, {3, 4}}, BMF_8BPP, 4, "01020000|03040000", 12},
    };
    // A translation the engine did not make hands every colour back unchanged.
    const TableXlate identity;
    for (const FormatCase& c : cases) {
        // The same rows are laid out in both orders and must give the same record, so a reader of
        // the record does not need to know the surface's direction.
        for (const bool topDown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (topDown ? ", top-down" : ", bottom-up"));
            PatternSurface pattern(c.format, c.width, c.rows, topDown, c.stride);
            Realized r(pattern.so, &identity.xo, HS_DDI_MAX);
            ASSERT_TRUE(r.ok);
            const TvkRealizedBrush& rb = *r.record();
            EXPECT_EQ(rb.width, ULONG(c.width));
            EXPECT_EQ(rb.height, c.rows.size());
            EXPECT_EQ(rb.pixelFormat, c.storedFormat);
            // The flag describes the stored rows, not the surface, and is set for bottom-up
            // surfaces as well.
            EXPECT_EQ(rb.flags, ULONG(BMF_TOPDOWN));
            EXPECT_EQ(rb.hatch, ULONG(HS_DDI_MAX));
            // Computed from the stored format: three 16-bit pixels become 9 bytes of 24-bit colour
            // and so 12 bytes a row, not the 8 of the surface.
            EXPECT_EQ(RealizedBrush_RowBytes(rb.pixelFormat, rb.width), c.rowBytes);
            EXPECT_EQ(r.rows(c.rowBytes), c.stored);
            EXPECT_EQ(rb.paletteCount, 0u);
            // The offset points just past the rows even though this translation supplies no
            // entries.
            EXPECT_EQ(rb.paletteOffset, sizeof(TvkRealizedBrush) + c.rowBytes * c.rows.size());
        }
    }
}

// A two-pixel row of 4 bits takes one byte and is padded to four, so the palette starts four bytes
// after the header. The hatch code is kept as passed in, also above HS_DDI_MAX.
TEST(RealizedBrush, PaletteComesFromTheTranslationTable) {
    PatternSurface pattern(BMF_4BPP, 2, {{0x01}});
    const TableXlate table({0x112233, 0x445566, 0x778899});
    Realized r(pattern.so, &table.xo, HS_DDI_MAX + 3);
    ASSERT_TRUE(r.ok);
    const TvkRealizedBrush* rb = r.record();
    EXPECT_EQ(rb->paletteCount, 3u);
    EXPECT_EQ(rb->paletteOffset, sizeof(TvkRealizedBrush) + 4);
    EXPECT_EQ(rb->hatch, ULONG(HS_DDI_MAX + 3));
    EXPECT_EQ(RealizedBrush_Colour(rb, 0), 0x112233u);
    EXPECT_EQ(RealizedBrush_Colour(rb, 2), 0x778899u);
    // Past the palette's end a pixel value reads as black, never past the record.
    EXPECT_EQ(RealizedBrush_Colour(rb, 3), 0u);
    // 15 is the largest value a 4-bit pixel can hold, so with three palette entries a pattern can
    // really ask for it.
    EXPECT_EQ(RealizedBrush_Colour(rb, 15), 0u);
}

TEST(RealizedBrush, HatchesKeepTheirCodeAndPaletteAndNoRows) {
    // The pattern's format does not matter for a hatch, even one a pattern cannot have.
    PatternSurface pattern(BMF_1BPP, 8, std::vector<Bytes>(8, Bytes{0xEF}));
    // A run-length format makes a pattern fail, as the refusal test shows; a hatch has to get
    // through because its surface is not used.
    pattern.so.iBitmapFormat = BMF_4RLE;
    const TableXlate table({0x0000FF, 0xFF0000});
    for (ULONG hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        SCOPED_TRACE(hatch);
        ULONG size = 0;
        ASSERT_TRUE(RealizedBrush_Size(&pattern.so, &table.xo, hatch, &size));
        // The header and two palette entries of four bytes each. Rows would make the size larger.
        EXPECT_EQ(size, sizeof(TvkRealizedBrush) + 8);
        Realized r(pattern.so, &table.xo, hatch);
        ASSERT_TRUE(r.ok);
        const TvkRealizedBrush& rb = *r.record();
        EXPECT_EQ(rb.hatch, hatch);
        // Joining the fields with OR checks in one comparison that each of them is zero.
        EXPECT_EQ(rb.width | rb.height | rb.pixelFormat | rb.flags, 0u);
        // With no rows in between, the palette follows the header directly.
        EXPECT_EQ(rb.paletteOffset, sizeof(TvkRealizedBrush));
        EXPECT_EQ(RealizedBrush_Colour(&rb, 1), 0xFF0000u);
    }
}

TEST(RealizedBrush, PatternsThatCannotBeRealizedAreRefused) {
    const TableXlate identity;
    // The table claims 0x40000000 entries, which at four bytes each is exactly 2^32 bytes and
    // wraps to 0 in 32 bits. One entry really exists, so the refusal has to come from the count
    // before the table is read.
    ULONG huge[1] = {0};
    XLATEOBJ hugeTable{0, XO_TABLE, PAL_INDEXED, PAL_BGR, 0x40000000u, huge};
    struct Refusal {
        const char* what;
        // Changes a surface that is otherwise valid, so that the refusal comes from the change.
        std::function<void(SURFOBJ&)> spoil;
        const XLATEOBJ* xlate;
    };
    // The starting surface holds 2 rows of 24 bytes, 48 in all. A third row would need 72 bytes, a
    // seventh pixel makes a row of 28, and a negated stride from the same first scan line puts the
    // second row before the buffer.
    const std::vector<Refusal> cases = {
        {"run-length format", [](SURFOBJ& so) { so.iBitmapFormat = BMF_8RLE; }, &identity.xo},
        {"format 0", [](SURFOBJ& so) { so.iBitmapFormat = 0; }, &identity.xo},
        {"negative width", [](SURFOBJ& so) { so.sizlBitmap.cx = -4; }, &identity.xo},
        {"negative height", [](SURFOBJ& so) { so.sizlBitmap.cy = -1; }, &identity.xo},
        {"stride shorter than a row", [](SURFOBJ& so) { so.lDelta = 8; }, &identity.xo},
        {"more rows than the bits hold", [](SURFOBJ& so) { so.sizlBitmap.cy = 3; }, &identity.xo},
        {"wider than the stride", [](SURFOBJ& so) { so.sizlBitmap.cx = 7; }, &identity.xo},
        {"one row wider than the bits",
         [](SURFOBJ& so) {
             // A single row of 13 pixels needs 52 bytes, more than the 48 the buffer holds.
             so.sizlBitmap = SIZEL{13, 1};
         },
         &identity.xo},
        {"bottom-up rows before the bits", [](SURFOBJ& so) { so.lDelta = -so.lDelta; }, &identity.xo},
        {"first scan line outside the bits",
         [](SURFOBJ& so) { so.pvScan0 = static_cast<BYTE*>(so.pvBits) + 64; }, &identity.xo},
        {"no scan lines", [](SURFOBJ& so) { so.pvScan0 = nullptr; }, &identity.xo},
        // 65536 x 65536 pixels of 24 bits need 12 GB; the record's size is 32 bits.
        {"rows past 32 bits",
         [](SURFOBJ& so) {
             // The stored rows would take 65536 x 65536 x 3 bytes, exactly three times 2^32. Cut
             // to 32 bits that is 0, which would pass for a tiny record.
             so.sizlBitmap = SIZEL{65536, 65536};
             // Exactly one row of 32-bit pixels, so the stride is long enough and cannot be the
             // ground for the refusal.
             so.lDelta = 65536 * 4;
             so.pvBits = nullptr;
         },
         &identity.xo},
        {"the largest surface",
         [](SURFOBJ& so) {
             // A single row of this width at three bytes a pixel already exceeds 32 bits, before
             // it is multiplied by the height.
             so.sizlBitmap = SIZEL{0x7FFFFFFF, 0x7FFFFFFF};
             so.lDelta = 0x7FFFFFFF;
             so.pvBits = nullptr;
         },
         &identity.xo},
        {"palette past 32 bits", [](SURFOBJ&) {}, &hugeTable},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Two rows of six 32-bit pixels, 24 bytes each, top-down.
        PatternSurface pattern(BMF_32BPP, 6, {Bytes(24, 1), Bytes(24, 2)});
        c.spoil(pattern.so);
        ULONG size = 0;
        // The size is asked for directly, because the refusal must come at this step, before a
        // record could be allocated from a wrong size.
        EXPECT_FALSE(RealizedBrush_Size(&pattern.so, c.xlate, HS_DDI_MAX, &size));
    }
}

// A pattern with no width or no height is accepted although its surface has no bits at all. The
// same missing scan lines are refused when there are pixels to read.
TEST(RealizedBrush, EmptyPatternsStoreNoRows) {
    const TableXlate identity;
    for (const SIZEL sizl : {SIZEL{0, 5}, SIZEL{5, 0}}) {
        SURFOBJ so{};
        so.sizlBitmap = sizl;
        so.iBitmapFormat = BMF_24BPP;
        Realized r(so, &identity.xo, HS_DDI_MAX);
        ASSERT_TRUE(r.ok) << sizl.cx << "x" << sizl.cy;
        // No rows are stored, so the palette offset equals the header size even for a height of 5.
        EXPECT_EQ(r.record()->paletteOffset, sizeof(TvkRealizedBrush));
    }
}

class RealizeBrushEntry : public streamtest::SamplePdevTest {};

TEST_F(RealizeBrushEntry, MissingArgumentsAndForeignDevicesAreInvalidParameters) {
    PatternSurface pattern(BMF_1BPP, 8, {Bytes{0xAA}});
    const TableXlate table({0, 0xFFFFFF});
    // The entry point takes a non-const translation, while the table in the test is const.
    XLATEOBJ* xlate = const_cast<XLATEOBJ*>(&table.xo);
    BRUSHOBJ brush{KAVPLAT_BRUSH_NOT_SOLID, nullptr, 0};
    SURFOBJ target{};
    target.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    // A zeroed device block: the pointer is valid but the block carries no signatures, so the
    // entry point has to look inside it to refuse it.
    auto stranger = std::make_unique<DEVDATA>();
    SURFOBJ strangerTarget{};
    strangerTarget.dhpdev = reinterpret_cast<DHPDEV>(stranger.get());
    struct Call {
        const char* what;
        BRUSHOBJ* brush;
        SURFOBJ* target;
        SURFOBJ* pattern;
        XLATEOBJ* xlate;
    };
    // Each call spoils one argument and keeps the others valid, so the failure can be pinned to
    // that argument.
    for (const Call& c :
         std::vector<Call>{{"no brush", nullptr, &target, &pattern.so, xlate},
                           {"no target", &brush, nullptr, &pattern.so, xlate},
                           {"no pattern", &brush, &target, nullptr, xlate},
                           {"no translation", &brush, &target, &pattern.so, nullptr},
                           {"a device without signatures", &brush, &strangerTarget, &pattern.so, xlate}}) {
        // Cleared before each call, so that an error code left by the previous one cannot satisfy
        // the check.
        SetLastError(0);
        EXPECT_FALSE(DDI_DrvRealizeBrush(c.brush, c.target, c.pattern, nullptr, c.xlate, HS_DDI_MAX))
            << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.what;
    }

    // An unsupported format fails without an error code.
    pattern.so.iBitmapFormat = BMF_JPEG;
    SetLastError(0);
    EXPECT_FALSE(DDI_DrvRealizeBrush(&brush, &target, &pattern.so, nullptr, xlate, HS_DDI_MAX));
    EXPECT_EQ(GetLastError(), 0u);
    // A brush the engine is not realizing gets no memory for the record.
    pattern.so.iBitmapFormat = BMF_1BPP;
    // The arguments and the pattern are valid again, so this failure comes from the memory
    // request. The brush must be left without a record pointer.
    EXPECT_FALSE(DDI_DrvRealizeBrush(&brush, &target, &pattern.so, nullptr, xlate, HS_DDI_MAX));
    EXPECT_EQ(brush.pvRbrush, nullptr);
}

} // namespace
