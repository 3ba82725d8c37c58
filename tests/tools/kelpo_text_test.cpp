// The text drawer: hand-made glyph and string records, read by the KELPO reader and drawn
// onto a small raster with black as the text colour. Bitmap glyphs land where their origin
// says, outlines fill, kept glyphs are drawn again wherever they are shown, device strings
// advance as their records say, and damaged glyph blocks are refused with words and draw
// nothing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/kelpo_bytes.h"
#include "kelpo_reader.h"
#include "kelpo_render.h"
#include "kelpo_text.h"
#include "support/installed_machine.h"

namespace {

using kavkelpo::Content;
using kavkelpo::Item;
using kavkelpo::number;
using kavkelpo::Reader;
using kavkelpo::TextDrawer;
using Pixel = std::pair<int, int>; // x, y
using Ink = std::set<Pixel>;

using kavtest::K;

// A bitmap glyph block: rows of "#" (ink) and "." with its top-left corner at (ox, oy).
std::string bitmapBlock(float ox, float oy, const std::vector<std::string>& rows) {
    const unsigned w = rows.empty() ? 0 : unsigned(rows[0].size()), r = (w + 7) / 8;
    const unsigned size = (18 + r * unsigned(rows.size()) + 3) & ~3u;
    K k;
    k.u32(size | 1u << 22).f32(ox).f32(oy).u16(unsigned(rows.size())).u16(w).u8(r).u8(1);
    for (const std::string& row : rows)
        for (unsigned byte = 0; byte < r; ++byte) {
            unsigned v = 0;
            for (unsigned bit = 0; bit < 8; ++bit)
                if (byte * 8 + bit < w && row[byte * 8 + bit] == '#')
                    v |= 0x80u >> bit;
            k.u8(v);
        }
    while (k.b.size() < size)
        k.u8(0x11);
    return k.b;
}

// An outline glyph block of points in pixels and four-bit type codes (1 move, 2 line,
// 4 Bezier, 5 close, 6 end), in the float form or the 16-bit form (sixty-fourths).
std::string outlineBlock(const std::vector<std::pair<double, double>>& points,
                         const std::vector<unsigned>& types, bool asFloat) {
    const unsigned c = asFloat ? 8 : 4;
    const unsigned size = (8 + unsigned(points.size()) * c + (unsigned(types.size()) + 1) / 2 + 3) & ~3u;
    K k;
    k.u32(size | (asFloat ? 1u << 21 : 0)).u16(unsigned(points.size())).u16(unsigned(types.size()));
    for (auto [x, y] : points)
        if (asFloat)
            k.f32(float(x)).f32(float(y));
        else
            k.i16(int(x * 64)).i16(int(y * 64));
    for (size_t i = 0; i < types.size(); i += 2)
        k.u8(types[i] << 4 | (i + 1 < types.size() ? types[i + 1] : 0));
    while (k.b.size() < size)
        k.u8(0x22);
    return k.b;
}

// A 6 x 4 pixel rectangle from (0, -4) to (6, 0): the glyph sits on its baseline.
std::string boxOutline(bool asFloat) {
    return outlineBlock({{0, -4}, {6, -4}, {6, 0}, {0, 0}}, {1, 2, 2, 2, 5, 6}, asFloat);
}

const std::vector<std::string> kGlyphT = {"###", ".#.", ".#."};

// A compressed bitmap glyph at origin (0, 0): two rows "##......" in MMR, the first in
// horizontal mode (white 0, black 2) and vertical mode 0, the second in three vertical
// modes 0, then the end of the data (two EOLs); 18 + 6 bytes need no padding.
const std::string kCompressedBars = K().u32(24 | 1u << 22 | 1u << 25)
                                        .f32(0)
                                        .f32(0)
                                        .u16(2)
                                        .u16(8)
                                        .u8(1)
                                        .u8(1)
                                        .raw(std::string("\x26\xBF\x80\x08\x00\x80", 6))
                                        .b;

// The ink of three glyph "T"s' pixels at (x, y) for the glyph whose top-left corner is there.
Ink inkOfT(std::initializer_list<Pixel> corners) {
    Ink out;
    for (auto [x, y] : corners)
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                if (kGlyphT[size_t(row)][size_t(col)] == '#')
                    out.insert({x + col, y + row});
    return out;
}

// A white raster with black text, drawn on in the raster's own pixels.
class Raster {
public:
    explicit Raster(int w = 64, int h = 48) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    }
    ~Raster() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;
    // Draws every record of bytes; the reasons of the records refused, one each.
    std::vector<std::string> draw(TextDrawer& drawer, const std::string& bytes) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Reader reader(data, Content::PageStore);
        std::vector<std::string> refused;
        Item item;
        Reader::Result r;
        while ((r = reader.next(item)) == Reader::Result::Item) {
            std::string why;
            EXPECT_TRUE(TextDrawer::handles(item.op)) << item.op;
            cairo_save(cr_);
            if (!drawer.draw(item, data, cr_, why))
                refused.push_back(item.op + ": " + why);
            cairo_restore(cr_);
        }
        EXPECT_EQ(r, Reader::Result::End) << reader.fault();
        return refused;
    }
    Ink ink() const;
    cairo_t* cr() { return cr_; }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The pixels of an RGB24 raster that are not white.
Ink inkOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Ink out;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
            uint32_t px = 0;
            std::memcpy(&px, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            if ((px & 0xFFFFFF) != 0xFFFFFF)
                out.insert({x, y});
        }
    return out;
}

Ink Raster::ink() const {
    return inkOf(surface_);
}

Ink shifted(const Ink& ink, int dx, int dy) {
    Ink out;
    for (auto [x, y] : ink)
        out.insert({x + dx, y + dy});
    return out;
}

// ---- glyph runs ----------------------------------------------------------------------------

struct RunCase {
    const char* what;
    std::string bytes;
    Ink expected;
};

TEST(KelpoText, BitmapGlyphsLandWhereTheirPositionAndOriginSay) {
    const std::string t = bitmapBlock(-2, -5, kGlyphT);
    const std::vector<RunCase> cases = {
        {"DE", K().op("DE").i16(10).i16(20).u8(1).i16(0).i16(1).raw(t).b, inkOfT({{8, 15}})},
        {"De", K().op("De").f32(10).f32(20).u8(1).f32(0).i16(1).raw(t).b, inkOfT({{8, 15}})},
        {"DF run mode 1: x offsets",
         K().op("DF").i16(10).i16(20).u8(1).u8(1).u16(2).i16(5).i16(12).raw(t).raw(t).raw(t).b,
         inkOfT({{8, 15}, {13, 15}, {20, 15}})},
        {"DF run mode 2: y offsets", K().op("DF").i16(10).i16(20).u8(1).u8(2).u16(1).i16(9).raw(t).raw(t).b,
         inkOfT({{8, 15}, {8, 24}})},
        {"DE with an MMR-compressed bitmap",
         K().op("DE").i16(4).i16(5).u8(1).i16(0).i16(1).raw(kCompressedBars).b,
         Ink{{4, 5}, {5, 5}, {4, 6}, {5, 6}}},
        {"Df run mode 3: x, y pairs",
         K().op("Df").f32(10).f32(20).u8(1).u8(3).u16(2).f32(20).f32(-10).raw(t).raw(t).b,
         inkOfT({{8, 15}, {28, 5}})},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        Raster raster;
        TextDrawer drawer;
        EXPECT_TRUE(raster.draw(drawer, c.bytes).empty());
        EXPECT_EQ(raster.ink(), c.expected);
    }
}

TEST(KelpoText, OutlineGlyphsFillTheirPathInBothPointForms) {
    Ink box;
    for (int y = 16; y < 20; ++y)
        for (int x = 10; x < 16; ++x)
            box.insert({x, y});
    for (bool asFloat : {false, true}) {
        SCOPED_TRACE(asFloat ? "float points" : "16-bit points");
        Raster raster;
        TextDrawer drawer;
        EXPECT_TRUE(
            raster.draw(drawer, K().op("DE").i16(10).i16(20).u8(1).i16(0).i16(1).raw(boxOutline(asFloat)).b)
                .empty());
        EXPECT_EQ(raster.ink(), box);
    }
    // A Bezier bulge on a square's top: the ink reaches above the square only in its middle.
    Raster raster;
    TextDrawer drawer;
    const std::string bulge =
        outlineBlock({{0, 0}, {0, -10}, {4, -20}, {16, -20}, {20, -10}, {20, 0}}, {1, 2, 4, 2, 5, 6}, true);
    EXPECT_TRUE(raster.draw(drawer, K().op("De").f32(20).f32(40).u8(1).f32(0).i16(1).raw(bulge).b).empty());
    const Ink ink = raster.ink();
    EXPECT_TRUE(ink.count({30, 25}) && ink.count({30, 39}) && ink.count({21, 31}));
    EXPECT_FALSE(ink.count({21, 21}) || ink.count({39, 21}) || ink.count({30, 19}) || ink.count({19, 30}));
}

// ---- the glyph memory -----------------------------------------------------------------------

TEST(KelpoText, KeptGlyphsAreDrawnWhereverTheyAreShown) {
    const std::string t = bitmapBlock(0, 0, kGlyphT);
    const std::vector<RunCase> cases = {
        {"DL kept at a granule, DM and Dm show it",
         K().op("DL").i16(7).raw(t).op("DM").i16(4).i16(5).i16(7).op("Dm").f32(30).f32(9).i16(7).b,
         inkOfT({{4, 5}, {30, 9}})},
        {"DH kept at an address, DI and Di show it; the same glyph by its granule",
         K().op("DH")
             .u32(640)
             .raw(t)
             .op("DI")
             .i16(4)
             .i16(5)
             .u32(640)
             .op("Di")
             .f32(11)
             .f32(5)
             .u32(640)
             .op("DM")
             .i16(18)
             .i16(5)
             .i16(10)
             .b,
         inkOfT({{4, 5}, {11, 5}, {18, 5}})},
        {"a later glyph at the same granule takes its place",
         K().op("DL")
             .i16(7)
             .raw(bitmapBlock(0, 0, {"#"}))
             .op("DL")
             .i16(7)
             .raw(t)
             .op("DM")
             .i16(4)
             .i16(5)
             .i16(7)
             .b,
         inkOfT({{4, 5}})},
        {"DJ moves a glyph to another address, DN to another granule",
         K().op("DH")
             .u32(64)
             .raw(t)
             .op("DJ")
             .u32(64)
             .u32(128)
             .op("DI")
             .i16(4)
             .i16(5)
             .u32(128)
             .op("DN")
             .i16(2)
             .i16(9)
             .op("DM")
             .i16(20)
             .i16(5)
             .i16(9)
             .b,
         inkOfT({{4, 5}, {20, 5}})},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        Raster raster;
        TextDrawer drawer;
        EXPECT_TRUE(raster.draw(drawer, c.bytes).empty());
        EXPECT_EQ(raster.ink(), c.expected);
    }
}

TEST(KelpoText, AGlyphNotKeptIsRefusedAndANewJobForgetsTheKeptOnes) {
    const std::string t = bitmapBlock(0, 0, kGlyphT);
    Raster raster;
    TextDrawer drawer;
    EXPECT_EQ(
        raster.draw(drawer,
                    K().op("DH").u32(64).raw(t).op("DJ").u32(64).u32(128).op("DI").i16(4).i16(5).u32(64).b),
        std::vector<std::string>{"DI: no glyph is kept at address 64"});
    drawer.reset();
    EXPECT_EQ(raster.draw(drawer, K().op("DM").i16(4).i16(5).i16(2).op("DN").i16(2).i16(3).b),
              (std::vector<std::string>{"DM: no glyph is kept at address 128",
                                        "DN: no glyph is kept at address 128"}));
    EXPECT_TRUE(raster.ink().empty());
}

// ---- damaged glyph blocks -------------------------------------------------------------------

TEST(KelpoText, DamagedGlyphBlocksAreRefusedWithWordsAndDrawNothing) {
    const std::string good = bitmapBlock(0, 0, kGlyphT);
    // A bitmap block whose head says 9 pixels a row in rows of 1 byte.
    std::string wide = good;
    wide[15] = 9;
    // A block whose head claims 2 rows more than it holds.
    std::string tall = bitmapBlock(0, 0, kGlyphT);
    tall[13] = 9;
    const struct {
        std::string block;
        std::string words;
    } cases[] = {
        {K().u32(12 | 1u << 22).u32(0).u32(0).b,
         "glyph 2: bitmap glyph block of 12 bytes is shorter than its 18-byte head"},
        {wide, "glyph 2: bitmap glyph rows of 1 bytes cannot hold 9 pixels"},
        {tall, "glyph 2: bitmap glyph of 9 rows of 1 bytes needs 9 bytes, its block holds 6"},
        {outlineBlock({{0, 0}, {4, 0}}, {1, 2, 2, 5, 6}, false),
         "glyph 2: outline glyph's type codes need more than its 2 points"},
        {outlineBlock({{0, 0}, {4, 0}}, {1, 3, 5, 6}, true),
         "glyph 2: outline type code 3 (code 2) is none of move, line, Bezier, close and end"},
        {K().u32(16).u16(9).u16(0).u32(0).u32(0).b,
         "glyph 2: outline glyph of 9 points and 0 type codes needs 44 bytes, its block holds 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Raster raster;
        TextDrawer drawer;
        EXPECT_EQ(
            raster.draw(drawer,
                        K().op("DF").i16(10).i16(20).u8(1).u8(1).u16(1).i16(5).raw(good).raw(c.block).b),
            std::vector<std::string>{"DF: " + c.words});
        EXPECT_TRUE(raster.ink().empty());
        // Kept, the same block is refused with the same words, and nothing is kept.
        EXPECT_EQ(
            raster.draw(drawer, K().op("DL").i16(1).raw(c.block).op("DM").i16(1).i16(1).i16(1).b),
            (std::vector<std::string>{"DL: " + c.words.substr(9), "DM: no glyph is kept at address 64"}));
    }
    // A compressed bitmap is decoded before it is drawn; bits that do not decode are refused.
    std::string compressed = good;
    compressed[0] |= 0x02;
    Raster raster;
    TextDrawer drawer;
    const std::vector<std::string> refused =
        raster.draw(drawer, K().op("DE").i16(10).i16(20).u8(1).i16(0).i16(1).raw(compressed).b);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("DE: glyph 1: compressed bitmap glyph: ", 0), 0u) << refused[0];
}

// ---- device fonts -------------------------------------------------------------------------

// Db: an em of `em` pixels, y upward in the font.
K& fontSize(K& k, float em) {
    return k.op("Db").f32(em).f32(0).f32(0).f32(-em).f32(0).f32(0);
}

TEST(KelpoText, DeviceStringsAdvanceAsTheirRecordsSay) {
    // One "I" of Helvetica's stand-in at (10, 40); the strings below put more at their
    // advances, each the same ink moved by whole pixels.
    K one;
    fontSize(one.op("DA").i16(5), 40).op("DC").i16(10).i16(40).u8(2).i16(0).u16(2).u16('I');
    Raster single(160, 64);
    TextDrawer drawer;
    ASSERT_TRUE(single.draw(drawer, one.b).empty());
    const Ink i = single.ink();
    ASSERT_GT(i.size(), 40u);
    const auto three = [&](int a, int b) {
        Ink out = i;
        for (const Pixel& p : shifted(i, a, 0))
            out.insert(p);
        for (const Pixel& p : shifted(i, b, 0))
            out.insert(p);
        return out;
    };
    const struct {
        const char* what;
        std::string bytes;
        Ink expected;
    } cases[] = {
        {"DC at an advance of 30",
         K().op("DC").i16(10).i16(40).u8(1).i16(30).u16(6).u16('I').u16('I').u16('I').b, three(30, 60)},
        {"Dc at an advance of 25",
         K().op("Dc").f32(10).f32(40).u8(1).f32(25).u16(6).u16('I').u16('I').u16('I').b, three(25, 50)},
        {"DD at offsets from the first",
         K().op("DD").i16(10).i16(40).u8(1).u16(2).i16(20).i16(70).u16(6).u16('I').u16('I').u16('I').b,
         three(20, 70)},
        {"Dd with the ANSI text and an advance for each character",
         K().op("Dd").f32(10).f32(40).u8(2).u16(3).f32(33).f32(44).f32(5).u16(3).raw("III").b, three(33, 77)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Raster raster(160, 64);
        K k;
        fontSize(k.op("DA").i16(5), 40).raw(c.bytes);
        EXPECT_TRUE(raster.draw(drawer, k.b).empty());
        EXPECT_EQ(raster.ink(), c.expected);
    }
}

TEST(KelpoText, DeviceStringsTakeTheSelectedFaceAndSize) {
    const auto inkOf = [](const std::string& bytes) {
        Raster raster(200, 80);
        TextDrawer drawer;
        EXPECT_TRUE(raster.draw(drawer, bytes).empty());
        return raster.ink();
    };
    const auto word = [](int font, float em) {
        K k;
        fontSize(k.op("DA").i16(font), em).op("DC").i16(4).i16(60).u8(2).i16(0).u16(2).u16('W');
        return k.b;
    };
    const Ink helvetica = inkOf(word(5, 40)), times = inkOf(word(3, 40)), big = inkOf(word(5, 60)),
              bold = inkOf(word(5 + 0x30, 40));
    EXPECT_NE(helvetica, times);
    EXPECT_GT(big.size(), helvetica.size() * 2);
    EXPECT_GT(bold.size(), helvetica.size());
    // The glyph stands on its baseline: its ink ends above y 60 and reaches up by about
    // the cap height (0.7 em).
    ASSERT_FALSE(helvetica.empty());
    int top = 80, bottom = 0;
    for (auto [x, y] : helvetica) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_EQ(bottom, 59);
    EXPECT_NEAR(60 - top, 28, 2);
}

// The send sheet's text is in the job's code page: Shift-JIS bytes of "日本" in code page
// 932 draw as the two characters' codes do, from the face that has them.
TEST(KelpoText, SendSheetTextIsReadInTheJobsCodePage) {
    const auto inkOf = [](const std::string& bytes, unsigned codePage) {
        Raster raster(160, 64);
        TextDrawer drawer;
        drawer.setCodePage(codePage);
        K k;
        fontSize(k.op("DA").i16(1), 40).raw(bytes);
        EXPECT_TRUE(raster.draw(drawer, k.b).empty());
        return raster.ink();
    };
    const Ink codes =
        inkOf(K().op("DD").i16(10).i16(50).u8(1).u16(1).i16(45).u16(4).u16(0x65E5).u16(0x672C).b, 1252);
    ASSERT_GT(codes.size(), 100u);
    EXPECT_EQ(
        inkOf(K().op("Dd").f32(10).f32(50).u8(2).u16(2).f32(45).f32(45).u16(4).raw("\x93\xfa\x96\x7b").b,
              932),
        codes);
    Raster raster;
    TextDrawer drawer;
    K k;
    fontSize(k.op("DA").i16(1), 40).op("Dd").f32(10).f32(50).u8(2).u16(1).f32(45).u16(1).raw("\x81");
    drawer.setCodePage(932);
    EXPECT_EQ(raster.draw(drawer, k.b), std::vector<std::string>{"Dd: the text is not in code page 932"});
}

TEST(KelpoText, DeviceStringsWithoutAFontOrSizeAreRefused) {
    Raster raster;
    TextDrawer drawer;
    const std::string text = K().op("DC").i16(4).i16(20).u8(2).i16(0).u16(2).u16('A').b;
    K sized;
    fontSize(sized, 20).raw(text);
    EXPECT_EQ(raster.draw(drawer, text), std::vector<std::string>{"DC: no device font is selected"});
    EXPECT_EQ(raster.draw(drawer, K().op("DA").i16(1).raw(text).b),
              std::vector<std::string>{"DC: no font size is set"});
    EXPECT_EQ(raster.draw(drawer, K(sized).op("DC").i16(4).i16(20).u8(3).i16(0).u16(2).u16('A').b),
              std::vector<std::string>{"DC: spacing 3 is neither 1 (advance) nor 2 (single)"});
    EXPECT_EQ(raster.draw(drawer, K().op("DD").i16(4).i16(20).u8(1).u16(0).u16(4).u16('A').u16('B').b),
              std::vector<std::string>{"DD: 2 characters with 0 offsets"});
}

// ---- the README's sample letter ------------------------------------------------------------

// A glyph's cell in the printer's pixels: its bitmap's rectangle, or the box of its
// outline's points (a Bezier lies inside its points' box).
struct Cell {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool holds(double x, double y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

Cell cellOf(std::span<const uint8_t> block) {
    const auto be = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v << 8 | block[at + i];
        return v;
    };
    const auto f32 = [&](size_t at) {
        const uint32_t v = be(at, 4);
        float f;
        std::memcpy(&f, &v, 4);
        return double(f);
    };
    const uint32_t head = be(0, 4);
    if ((head & 1u << 22) != 0) {
        const double x = f32(4), y = f32(8);
        return {x, y, x + be(14, 2), y + be(12, 2)};
    }
    const bool asFloat = (head & 1u << 21) != 0;
    Cell c{1e9, 1e9, -1e9, -1e9};
    for (uint32_t i = 0, n = be(4, 2); i < n; ++i) {
        const size_t at = 8 + size_t(i) * (asFloat ? 8 : 4);
        const double x = asFloat ? f32(at) : int16_t(be(at, 2)) / 64.0;
        const double y = asFloat ? f32(at + 4) : int16_t(be(at + 2, 2)) / 64.0;
        c = {std::min(c.left, x), std::min(c.top, y), std::max(c.right, x), std::max(c.bottom, y)};
    }
    return c;
}

class KelpoLetter : public kavtest::InstalledMachineTest {};

// The letter prints as glyph outlines kept in the printer's glyph memory and shown by
// their granules; kavrod's renderer draws its one side at 150 dpi. The glyphs' cells, taken
// from the records (position plus the box of the glyph's points), are placed on the side
// by the logical page's matrix ("Aa": printer pixels to points, y upward) on paper of the
// side's size: each ink pixel's centre lies in a cell, every cell shows ink, and the cells
// are as many as the letter's characters that are not white space.
TEST_F(KelpoLetter, EveryGlyphsInkLiesInsideItsCell) {
    const std::string source = std::string(KAV_SOURCE_DIR) + "/docs/examples/letter.txt";
    const std::string letter = readHostFile(source);
    kavtest::ToolResult r =
        print("--output " + kavtest::quoted(file("letter.kelpo")) + " " + kavtest::quoted(source));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = readHostFile(file("letter.kelpo"));
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    std::map<double, Cell> kept; // by granule
    std::vector<Cell> cells;     // in printer pixels
    std::vector<double> page;    // the "Aa" matrix
    Reader reader(data, Content::Job);
    Item item;
    size_t shown = 0;
    while (reader.next(item) == Reader::Result::Item) {
        if (item.op == "AA") {
            ASSERT_EQ(kavkelpo::numbers(item, "matrix"), (std::vector<double>{1, 0, 0, -1, 0, 0}));
        }
        if (item.op == "Aa")
            page = kavkelpo::numbers(item, "matrix");
        if (item.kind != kavkelpo::ItemKind::Record || !TextDrawer::handles(item.op))
            continue;
        if (item.op == "DL") {
            const kavkelpo::Part* block = kavkelpo::part(item, "glyph block");
            ASSERT_NE(block, nullptr);
            kept[number(item, "granule")] = cellOf(data.subspan(block->offset, block->size));
            continue;
        }
        ASSERT_EQ(item.op, "DM") << "the letter's text is kept glyphs, shown by granule";
        Cell c = kept.at(number(item, "granule"));
        const double x = number(item, "x"), y = number(item, "y");
        ++shown;
        if (!c.empty())
            cells.push_back({c.left + x, c.top + y, c.right + x, c.bottom + y});
    }
    ASSERT_EQ(page.size(), 6u);
    size_t characters = 0;
    for (unsigned char c : letter)
        characters += !std::isspace(c) && (c & 0xC0) != 0x80; // UTF-8: one count a character
    EXPECT_EQ(cells.size(), characters);
    EXPECT_GT(shown, cells.size()); // the spaces are glyphs without ink

    kavkelpo::RenderOptions options;
    options.dpi = 150;
    Ink ink;
    double heightMm = 0;
    cairo_surface_t* picture = nullptr;
    const kavkelpo::RenderResult rendered =
        kavkelpo::render(data, Content::Job, options, [&](const kavkelpo::Side& side) {
            EXPECT_TRUE(side.notDrawn.empty()) << side.notDrawn.front();
            ink = inkOf(side.surface);
            heightMm = side.heightMm;
            picture = cairo_surface_create_similar_image(side.surface, CAIRO_FORMAT_RGB24,
                                                         cairo_image_surface_get_width(side.surface),
                                                         cairo_image_surface_get_height(side.surface));
            cairo_t* cr = cairo_create(picture);
            cairo_set_source_surface(cr, side.surface, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            return true;
        });
    ASSERT_FALSE(rendered.fault) << rendered.words;
    ASSERT_EQ(rendered.sides, 1u);

    // The cells on the side: printer pixels to points by "Aa", points (y upward from the
    // paper's foot) to the picture's pixels.
    const double scale = options.dpi / 72, paper = heightMm * 72 / 25.4;
    const auto place = [&](double x, double y, double& px, double& py) {
        px = (page[0] * x + page[2] * y + page[4]) * scale;
        py = (paper - (page[1] * x + page[3] * y + page[5])) * scale;
    };
    for (Cell& c : cells) {
        double x0, y0, x1, y1;
        place(c.left, c.top, x0, y0);
        place(c.right, c.bottom, x1, y1);
        c = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    size_t outside = 0;
    std::vector<size_t> inked(cells.size());
    for (auto [px, py] : ink) {
        bool in = false;
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].holds(px + 0.5, py + 0.5)) {
                in = true;
                ++inked[i];
            }
        outside += !in;
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(std::count(inked.begin(), inked.end(), 0u), 0);
    EXPECT_GT(ink.size(), 20 * cells.size());
    if (HasFailure() && picture != nullptr) {
        const std::string png = ::testing::TempDir() + "kelpo_letter.png";
        cairo_surface_write_to_png(picture, png.c_str());
        ADD_FAILURE() << "the letter as drawn: " << png;
    }
    cairo_surface_destroy(picture);
}

// The words of a text, lower case, each a run of ASCII letters and digits.
std::multiset<std::string> wordsOf(const std::string& text) {
    std::multiset<std::string> out;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && (c & 0x80) == 0) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            out.insert(word);
            word.clear();
        }
    }
    return out;
}

// A person reads the rendered letter as the letter: OCR (tesseract, which scripts/setup
// installs) of kavrod render's picture at 300 dpi finds nearly all of its words.
TEST_F(KelpoLetter, ReadsAsTheLetterItWasPrintedFrom) {
    const std::string source = std::string(KAV_SOURCE_DIR) + "/docs/examples/letter.txt";
    ASSERT_EQ(
        print("--output " + kavtest::quoted(file("letter.kelpo")) + " " + kavtest::quoted(source)).status, 0);
    kavtest::ToolResult r =
        run(kavrod() + " render --dpi 300 --out " + kavtest::quoted(file("letter-%d.png")) + " " +
            kavtest::quoted(file("letter.kelpo")));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("tesseract " + kavtest::quoted(file("letter-1.png")) + " -");
    ASSERT_EQ(r.status, 0) << "tesseract (scripts/setup installs tesseract-ocr): " << r.err;
    const std::multiset<std::string> printed = wordsOf(readHostFile(source)), read = wordsOf(r.out);
    size_t found = 0;
    for (auto w = printed.begin(); w != printed.end(); w = printed.upper_bound(*w))
        found += std::min(printed.count(*w), read.count(*w));
    EXPECT_GE(found * 100, printed.size() * 95) << "read " << found << " of " << printed.size() << " words:\n"
                                                << r.out;
}

} // namespace

// ---- device faces through the whole road ----------------------------------------------------

class KelpoDeviceFaces : public kavtest::InstalledMachineTest {};

// Each printer face, printed on a page of its own as "IIII" with an em of 400 pixels at
// (400, 400), reaches the printer as itself: its own "DA" value, its advances (the face's
// width in thousandths of an em) and its baseline 0.75 em below the text's top. Drawn at
// 150 dpi, the four characters stand apart, one advance after another, and the faces'
// first glyphs differ (Symbol is drawn as Times Roman).
TEST_F(KelpoDeviceFaces, EachFaceArrivesAsItselfAndAdvancesByItsWidth) {
    const struct {
        const char* face;
        int font;     // the "DA" value
        int perMille; // the width of "I"
    } faces[] = {{"Courier", 1, 600}, {"Helvetica", 5, 556}, {"Times Roman", 3, 500}, {"Symbol", 7, 600}};
    std::string script = R"({"pages": [)";
    for (const auto& f : faces)
        script += std::string(&f == faces ? "" : ", ") + R"({"draw": [{"op": "Font", "face": ")" + f.face +
                  R"(", "height": -400}, {"op": "Background", "mode": "transparent"},
                  {"op": "Text", "x": 400, "y": 400, "text": "IIII"}]})";
    script += "]}";
    ASSERT_EQ(
        print("--output " + kavtest::quoted(file("faces.kelpo")) + " " + input("faces.json", script)).status,
        0);
    const std::string bytes = readHostFile(file("faces.kelpo"));
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    std::vector<int> fonts;
    std::vector<Item> strings;
    Reader reader(data, Content::Job);
    for (Item item; reader.next(item) == Reader::Result::Item;) {
        if (item.op == "DA")
            fonts.push_back(int(number(item, "font")));
        if (item.op == "DC" || item.op == "Dc" || item.op == "DD" || item.op == "Dd")
            strings.push_back(item);
    }
    ASSERT_EQ(fonts.size(), std::size(faces));
    ASSERT_EQ(strings.size(), std::size(faces));

    std::vector<Ink> sides;
    kavkelpo::RenderOptions options;
    options.dpi = 150;
    const kavkelpo::RenderResult rendered =
        kavkelpo::render(data, Content::Job, options, [&](const kavkelpo::Side& side) {
            EXPECT_TRUE(side.notDrawn.empty()) << side.notDrawn.front();
            sides.push_back(inkOf(side.surface));
            return true;
        });
    ASSERT_FALSE(rendered.fault) << rendered.words;
    ASSERT_EQ(sides.size(), std::size(faces));

    std::vector<Ink> firstGlyphs;
    for (size_t i = 0; i < std::size(faces); ++i) {
        SCOPED_TRACE(faces[i].face);
        EXPECT_EQ(fonts[i], faces[i].font);
        const Item& s = strings[i];
        EXPECT_EQ(s.op, "DC");
        EXPECT_EQ(number(s, "x"), 400);
        EXPECT_EQ(number(s, "y"), 400 + 300);
        EXPECT_EQ(number(s, "spacing"), 1);
        const int advance = (faces[i].perMille * 400 + 500) / 1000;
        EXPECT_EQ(number(s, "advance"), advance);
        // The inked columns form one run a character, each starting an advance (a quarter
        // of the printer's pixels) after the one before.
        std::vector<std::pair<int, int>> runs; // first and last column
        for (auto [x, y] : sides[i]) {
            auto at = std::find_if(runs.begin(), runs.end(),
                                   [x = x](auto r) { return x >= r.first - 1 && x <= r.second + 1; });
            if (at == runs.end())
                runs.push_back({x, x});
            else
                *at = {std::min(at->first, x), std::max(at->second, x)};
        }
        std::sort(runs.begin(), runs.end());
        ASSERT_EQ(runs.size(), 4u);
        for (size_t k = 1; k < runs.size(); ++k)
            EXPECT_NEAR(runs[k].first - runs[k - 1].first, advance / 4.0, 1.0) << k;
        Ink first;
        for (const Pixel& p : sides[i])
            if (p.first <= runs[0].second)
                first.insert(p);
        firstGlyphs.push_back(first);
    }
    EXPECT_NE(firstGlyphs[0], firstGlyphs[1]);
    EXPECT_NE(firstGlyphs[0], firstGlyphs[2]);
    EXPECT_NE(firstGlyphs[1], firstGlyphs[2]);
    EXPECT_EQ(firstGlyphs[3], firstGlyphs[2]);
}
