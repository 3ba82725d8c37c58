// Images from bitmaps of every format and row order: the CQ record's palette and rows
// against a plain reference reading of the pixels, and bitmaps that must not be read.
#include "image_fixture.h"

namespace {

using imagetest::Bitmap;
using imagetest::hexField;
using imagetest::ImageTest;
using imagetest::Xlate;

constexpr LONG kW = 11, kH = 3;
constexpr POINTL kFrom{3, 1};
constexpr LONG kPartW = 6, kPartH = 2;

ULONG bitsOf(ULONG format) {
    return format == BMF_1BPP    ? 1
           : format == BMF_4BPP  ? 4
           : format == BMF_8BPP  ? 8
           : format == BMF_24BPP ? 24
                                 : 32;
}

ULONG sourcePixel(ULONG format, LONG x, LONG y) {
    const ULONG bpp = bitsOf(format);
    if (bpp <= 8)
        return ULONG(x * 3 + y * 5) % (1u << bpp);
    const ULONG colour = ULONG(x * 40) | ULONG(y * 60) << 8 | ULONG((x + y) * 20) << 16;
    return bpp == 32 ? colour | 0xAA000000u : colour;
}

std::vector<BYTE> bgr(ULONG c) {
    return {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)};
}

// The indices of the part packed at bits a pixel, each row padded with zero bits.
std::vector<BYTE> packed(ULONG format, ULONG bits) {
    std::vector<BYTE> out;
    for (LONG y = 0; y < kPartH; ++y) {
        std::vector<BYTE> row((kPartW * bits + 7) / 8, 0);
        for (LONG x = 0; x < kPartW; ++x) {
            const ULONG v = sourcePixel(format, kFrom.x + x, kFrom.y + y);
            const ULONG bit = ULONG(x) * bits;
            row[bit / 8] |= BYTE(v << (8 - bits - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

struct FormatCase {
    ULONG format;
    bool topDown;
    LONG stride;
    int xlate; // 0 none, 1 identity, 2 red and blue exchanged, 3 table
    WORD sampleSetting;
    std::string label() const {
        return "format " + std::to_string(format) + (topDown ? " top-down" : " bottom-up") + " stride " +
               std::to_string(stride) + " xlate " + std::to_string(xlate) +
               " setting 330 = " + std::to_string(sampleSetting);
    }
};

TEST_F(ImageTest, EverySourceFormatAndRowOrderGivesItsPixelsInTopRowOrder) {
    std::vector<FormatCase> cases;
    for (bool topDown : {true, false})
        for (LONG stride : {0, 64}) {
            for (ULONG f : {BMF_1BPP, BMF_8BPP})
                cases.push_back({ULONG(f), topDown, stride, 3, 0});
            for (WORD s : {0, 1, 2})
                cases.push_back({BMF_4BPP, topDown, stride, 3, s});
            for (int x : {0, 1, 2})
                cases.push_back({BMF_24BPP, topDown, stride, x, 0});
            for (int x : {1, 2})
                cases.push_back({BMF_32BPP, topDown, stride, x, 0});
        }
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label());
        setSetting(330, c.sampleSetting);
        Bitmap bm(
            c.format, kW, kH, c.topDown, [&](LONG x, LONG y) { return sourcePixel(c.format, x, y); },
            c.stride);
        ASSERT_NE(bm.so(), nullptr);
        const ULONG bpp = bitsOf(c.format);
        std::vector<ULONG> colours;
        for (ULONG i = 0; bpp <= 8 && i < (1u << bpp); ++i)
            colours.push_back((i * 0x00312A17u) & 0xFFFFFF);
        Xlate xlate = c.xlate == 1   ? Xlate::identity()
                      : c.xlate == 2 ? Xlate::redBlue()
                                     : Xlate::indexed(colours);
        record();
        ASSERT_TRUE(copy(bm.so(), c.xlate == 0 ? nullptr : xlate.get(),
                         RECTL{100, 200, 100 + kPartW, 200 + kPartH}, kFrom));
        const auto rs = records();
        const auto* image = find(rs, "CQ");
        ASSERT_NE(image, nullptr) << names(rs);
        const auto& f = image->fields;
        EXPECT_EQ(f.at("x"), "100");
        EXPECT_EQ(f.at("y"), "200");
        EXPECT_EQ(f.at("m11"), "1");
        EXPECT_EQ(f.at("m22"), "1");
        EXPECT_EQ(f.at("w"), std::to_string(kPartW));
        EXPECT_EQ(f.at("h"), std::to_string(kPartH));
        EXPECT_EQ(f.at("mask_present"), "1");
        if (bpp <= 8) {
            std::vector<BYTE> palette;
            for (ULONG colour : colours) {
                const auto b = bgr(colour);
                palette.insert(palette.end(), b.begin(), b.end());
            }
            const bool expanded = bpp == 4 && c.sampleSetting != 0;
            EXPECT_EQ(f.at("colour_kind"), "11");
            EXPECT_EQ(f.at("palette"), hexField(palette));
            EXPECT_EQ(f.at("bits_per_sample"), std::to_string(expanded ? 8 : bpp));
            EXPECT_EQ(f.at("sample_kind"), expanded || c.sampleSetting == 1 ? "8" : "1");
            EXPECT_EQ(f.at("image"), hexField(packed(c.format, expanded ? 8 : bpp)));
        } else {
            std::vector<BYTE> pixels;
            for (LONG y = 0; y < kPartH; ++y)
                for (LONG x = 0; x < kPartW; ++x) {
                    ULONG colour = sourcePixel(c.format, kFrom.x + x, kFrom.y + y) & 0xFFFFFF;
                    if (c.xlate == 2)
                        colour = (colour & 0xFF) << 16 | (colour & 0xFF00) | colour >> 16;
                    const auto b = bgr(colour);
                    pixels.insert(pixels.end(), b.begin(), b.end());
                }
            EXPECT_EQ(f.at("colour_kind"), "4");
            EXPECT_EQ(f.at("palette_entries"), "0");
            EXPECT_EQ(f.at("bits_per_sample"), "8");
            EXPECT_EQ(f.at("image"), hexField(pixels));
        }
    }
}

TEST_F(ImageTest, TheSourcePartIsCutToTheBitmap) {
    Bitmap bm(BMF_24BPP, 4, 3, false, [](LONG x, LONG y) { return ULONG(x + 10 * y); });
    struct Case {
        POINTL from;
        RECTL target;
        std::string w, h, firstPixel;
    };
    const Case cases[] = {
        // A negative corner moves to 0 and takes the width and height with it.
        {{-2, -1}, {0, 0, 4, 3}, "2", "2", "000000"},
        // Past the right and bottom edge.
        {{2, 1}, {0, 0, 4, 4}, "2", "2", "0c0000"},
    };
    for (const Case& c : cases) {
        record();
        ASSERT_TRUE(copy(bm.so(), nullptr, c.target, c.from));
        // The part no longer fills the target: the matrix is no whole number.
        const auto rs = records();
        const auto* image = find(rs, "Cq");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->fields.at("w"), c.w);
        EXPECT_EQ(image->fields.at("h"), c.h);
        EXPECT_EQ(image->fields.at("image").substr(1, 6), c.firstPixel);
    }
    // Nothing of the part lies in the bitmap: nothing to draw.
    record();
    EXPECT_TRUE(copy(bm.so(), nullptr, RECTL{0, 0, 4, 4}, POINTL{4, 0}));
    const auto rs = records();
    EXPECT_EQ(find(rs, "CQ"), nullptr);
    EXPECT_EQ(find(rs, "Cq"), nullptr);
}

TEST_F(ImageTest, BitmapsWhoseRowsLeaveTheirBitsAreRefusedUnread) {
    Bitmap bm(BMF_24BPP, 4, 4, true, [](LONG, LONG) { return 0x102030u; });
    auto refused = [&](SURFOBJ so, XLATEOBJ* xlate = nullptr) {
        record();
        SetLastError(0);
        const BOOL r = copy(&so, xlate, RECTL{0, 0, 4, 4});
        return r == FALSE && GetLastError() == ERROR_INVALID_PARAMETER && find(records(), "CQ") == nullptr;
    };
    SURFOBJ wide = *bm.so();
    wide.lDelta *= 2; // rows past the end of the bits
    EXPECT_TRUE(refused(wide));
    SURFOBJ up = *bm.so();
    up.lDelta = -up.lDelta; // rows before the start of the bits
    EXPECT_TRUE(refused(up));
    SURFOBJ narrow = *bm.so();
    narrow.lDelta = 8; // shorter than a row of 4 pixels
    EXPECT_TRUE(refused(narrow));
    SURFOBJ tall = *bm.so();
    tall.sizlBitmap.cy = 5;
    EXPECT_TRUE(refused(tall));
    SURFOBJ odd = *bm.so();
    odd.iBitmapFormat = BMF_JPEG;
    EXPECT_TRUE(refused(odd));
    // Without a translation only 24-bit device colours can be read.
    Bitmap indexed(BMF_8BPP, 4, 4, true, [](LONG, LONG) { return 1u; });
    EXPECT_TRUE(refused(*indexed.so()));
}

TEST_F(ImageTest, LargeImagesCarryThePagesRotationFlag) {
    pdev_->pageControl.imageRotation = 1;
    Bitmap big(BMF_24BPP, 65, 65, true, [](LONG, LONG) { return 0x010101u; });
    struct Case {
        LONG w, h;
        std::string hint;
    };
    for (const Case& c : {Case{65, 65, "1"}, Case{64, 65, "0"}, Case{65, 64, "0"}}) {
        record();
        ASSERT_TRUE(copy(big.so(), nullptr, RECTL{0, 0, c.w, c.h}));
        const auto rs = records();
        const auto* image = find(rs, "CQ");
        ASSERT_NE(image, nullptr) << names(rs);
        EXPECT_EQ(image->fields.at("rotation_hint"), c.hint) << c.w << " x " << c.h;
    }
    pdev_->pageControl.imageRotation = 0;
}

// The rows of a large image reach the spooler in a few writes of many rows each, in
// order; a write that fails on the way fails the call.
TEST_F(ImageTest, ALargeImagesRowsGoOutInBatchesOfManyRows) {
    constexpr LONG w = 1200, h = 400; // 3600 bytes a row, 1.4 MB in all
    Bitmap bm(BMF_24BPP, w, h, true, [](LONG x, LONG y) { return ULONG(x * 7 + y * 13) & 0xFFFFFF; });
    std::vector<BYTE> pixels;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const auto b = bgr(ULONG(x * 7 + y * 13) & 0xFFFFFF);
            pixels.insert(pixels.end(), b.begin(), b.end());
        }
    record();
    ASSERT_TRUE(copy(bm.so(), nullptr, RECTL{0, 0, w, h}));
    const DWORD drawingCalls = calls();
    const auto rs = records();
    const auto* image = find(rs, "CQ");
    ASSERT_NE(image, nullptr) << names(rs);
    EXPECT_EQ(image->fields.at("image"), hexField(pixels));
    EXPECT_LE(drawingCalls, 16u) << "one write a row or more would be hundreds";
    for (DWORD failing = 1; failing <= drawingCalls; ++failing) {
        SCOPED_TRACE("write " + std::to_string(failing) + " fails");
        psinitbuf(pdev_);
        pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
        record(failing);
        EXPECT_FALSE(copy(bm.so(), nullptr, RECTL{0, 0, w, h}));
    }
    psinitbuf(pdev_);
    pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
}

// The record carries the part's pixels row by row whatever the bitmap's layout: rows that
// follow each other in its bits (written from them), rows with padding or a scan-line
// width of their own, bottom-up rows, and parts that leave out rows or columns, each over
// more than one batch of rows with a remainder.
TEST_F(ImageTest, TheRecordCarriesThePartsRowsInAnyLayoutOfTheBitmap) {
    struct Case {
        const char* name;
        LONG w, h;
        bool topDown;
        LONG stride; // 0: the engine's own
        RECTL part;  // in the bitmap
    };
    const auto colour = [](LONG x, LONG y) { return ULONG(x * 7 + y * 13 + (x * y) % 251) & 0xFFFFFF; };
    for (const Case& c : {Case{"rows one after the other", 1200, 90, true, 0, {0, 0, 1200, 90}},
                          Case{"from a later row", 1200, 90, true, 0, {0, 7, 1200, 83}},
                          Case{"padded rows", 1201, 90, true, 0, {0, 0, 1201, 90}},
                          Case{"a scan line of its own", 1200, 90, true, 3612, {0, 0, 1200, 90}},
                          Case{"bottom-up", 1200, 90, false, 0, {0, 0, 1200, 90}},
                          Case{"columns left out", 1200, 90, true, 0, {5, 3, 1199, 90}}}) {
        SCOPED_TRACE(c.name);
        Bitmap bm(BMF_24BPP, c.w, c.h, c.topDown, colour, c.stride);
        ASSERT_NE(bm.so(), nullptr);
        std::vector<BYTE> pixels;
        for (LONG y = c.part.top; y < c.part.bottom; ++y)
            for (LONG x = c.part.left; x < c.part.right; ++x) {
                const auto b = bgr(colour(x, y));
                pixels.insert(pixels.end(), b.begin(), b.end());
            }
        record();
        ASSERT_TRUE(copy(bm.so(), nullptr,
                         RECTL{0, 0, c.part.right - c.part.left, c.part.bottom - c.part.top},
                         POINTL{c.part.left, c.part.top}));
        const auto rs = records();
        const auto* image = find(rs, "CQ");
        ASSERT_NE(image, nullptr) << names(rs);
        EXPECT_EQ(image->fields.at("image"), hexField(pixels));
    }
}

TEST_F(ImageTest, AnEngineThatRefusesMemoryFailsTheCallWithoutACutRecord) {
    Bitmap bm(BMF_24BPP, 40, 40, true, [](LONG x, LONG) { return ULONG(x); });
    for (DWORD n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        record();
        KavPlat_FailEngineAllocation(n);
        const BOOL drawn = copy(bm.so(), nullptr, RECTL{0, 0, 40, 40});
        KavPlat_FailEngineAllocation(0);
        const auto rs = records(); // decodes the stream whole, or fails
        EXPECT_EQ(drawn != FALSE, find(rs, "CQ") != nullptr) << names(rs);
    }
}

} // namespace
