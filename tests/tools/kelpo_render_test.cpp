// The KELPO renderer's own parts: the raster operations combined on the page raster
// against a plain bit-by-bit reference, the binary mixes as ternary codes, and a
// page-store file drawn from its command blocks.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "kelpo_draw.h"
#include "kelpo_render.h"

namespace {

// Flushes first, so that drawing cairo still holds back is in the memory read. The pixel is copied
// out with memcpy from the row at y times the stride, since rows may be padded. In an RGB24
// surface the top byte means nothing, so callers mask the value with 0xFFFFFF before they compare
// it.
uint32_t pixel(cairo_surface_t* s, int x, int y) {
    uint32_t v;
    cairo_surface_flush(s);
    std::memcpy(&v, cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, 4);
    return v;
}

// Writes behind cairo's back: once the pixels are set, the caller must call
// cairo_surface_mark_dirty, or cairo may go on with what it knew before.
void set(cairo_surface_t* s, int x, int y, uint32_t v) {
    std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, &v, 4);
}

// Bit i of each channel: bit ((P << 2) | (S << 1) | D) of rop3.
uint32_t reference(uint8_t rop3, uint32_t p, uint32_t s, uint32_t d) {
    // Works through the 24 colour bits one at a time and leaves the top byte 0. For rop3 0x5A, a
    // bit with P 1, S 0, D 0 gives index 4, and bit 4 of 0x5A is 1; with D 1 the index is 5 and
    // the bit is 0, so P is XORed with D.
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
        out |= uint32_t((rop3 >> index) & 1) << bit;
    }
    return out;
}

TEST(KelpoRop, EveryTernaryCodeCombinesAsThePlainReference) {
    constexpr int w = 5, h = 3;
    const uint32_t pageValues[] = {0xFFFFFF, 0x000000, 0x3366CC, 0xA5A5A5, 0x0F1E2D};
    // The alphas are only FF or 00, so the premultiplied colours ARGB32 asks for are the plain
    // ones. The value 0x00000000 stands for a spot where nothing was drawn.
    const uint32_t drawValues[] = {0xFFFFCC00, 0xFF000000, 0xFFFFFFFF, 0x00000000, 0xFF123456};
    const uint8_t pattern[3] = {0x0F, 0xF0, 0x99}; // blue, green, red
    cairo_surface_t* drawing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(drawing, x, y, drawValues[(x + y) % 5]);
    cairo_surface_mark_dirty(drawing);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        for (const bool withPattern : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (withPattern ? " with a pattern colour" : ""));
            // The page has one column and one row more than the drawing, which is laid at (1, 1).
            // Row 0 and column 0 thus lie outside it and must keep their values.
            cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w + 1, h + 1);
            // The page index steps by 2 in x where the drawing's steps by 1, so the 15 pixels
            // under the drawing meet 15 different pairs of page and drawing values.
            for (int y = 0; y <= h; ++y)
                for (int x = 0; x <= w; ++x)
                    set(page, x, y, pageValues[(2 * x + y) % 5]);
            cairo_surface_mark_dirty(page);
            kavkelpo::combine_rop3(page, drawing, 1, 1, uint8_t(code), withPattern ? pattern : nullptr);
            for (int y = 0; y <= h; ++y)
                for (int x = 0; x <= w; ++x) {
                    const uint32_t d = pageValues[(2 * x + y) % 5];
                    // The tests of x and y come first because the index would be negative in row 0
                    // or column 0. At (4, 1) the index is 3, the transparent value, so the page
                    // pixel must stay as it was whatever the code.
                    const bool covered = x >= 1 && y >= 1 && (drawValues[(x - 1 + y - 1) % 5] >> 24) != 0;
                    const uint32_t s = covered ? drawValues[(x - 1 + y - 1) % 5] & 0xFFFFFF : 0;
                    // With a pattern, P is its three bytes put together as 0x99F00F. Without one,
                    // P is the drawing's own pixel, so P and S are equal.
                    const uint32_t p = withPattern ? 0x990000u | 0xF000u | 0x0Fu : s;
                    const uint32_t want = covered ? reference(uint8_t(code), p, s, d) : d;
                    ASSERT_EQ(pixel(page, x, y) & 0xFFFFFF, want) << x << ", " << y;
                }
            cairo_surface_destroy(page);
        }
    }
    cairo_surface_destroy(drawing);
}

TEST(KelpoRop, RecordCodesAsTernaryCodes) {
    struct Case {
        // Kind 1 takes codes 1 to 16, with 0 and 17 refused on either side. Kind 2 must fit a
        // byte, so 0x1CC is refused; kind 3 keeps the low byte, 0xAAF0 giving 0xF0; kind 4 is
        // refused. Code 2 of kind 1 is 0x05 because NOT (P OR D) is 1 only at indexes 0 and 2,
        // where P and D are both 0.
        int kind;
        uint32_t code;
        bool ok;
        // Compared only when ok is true; in the refused cases it is a filler.
        uint8_t rop3;
    };
    // The binary mixes: black, not merge pen, not (destination), xor pen, copy pen, white;
    // a ternary code as it is; a quaternary one by its foreground byte.
    const Case cases[] = {{1, 1, true, 0x00},   {1, 2, true, 0x05},      {1, 6, true, 0x55},
                          {1, 7, true, 0x5A},   {1, 13, true, 0xF0},     {1, 16, true, 0xFF},
                          {1, 0, false, 0},     {1, 17, false, 0},       {2, 0xCC, true, 0xCC},
                          {2, 0x1CC, false, 0}, {3, 0xAAF0, true, 0xF0}, {4, 13, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.code));
        uint8_t rop3 = 0;
        ASSERT_EQ(kavkelpo::rop3_of(c.kind, c.code, rop3), c.ok);
        if (c.ok) {
            EXPECT_EQ(rop3, c.rop3);
        }
    }
}

// Page-store bytes: little-endian block fields and big-endian KELPO operands.
struct Bytes {
    std::string b;
    // Stops at the first zero byte, as a C string does. Bytes that may hold zeros go in through
    // le, be or b itself.
    Bytes& raw(const char* s) {
        b += s;
        return *this;
    }
    // Lowest byte first: le(56, 2) adds 38 00. Bits above the width are dropped.
    Bytes& le(uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            b += char(v >> (8 * i));
        return *this;
    }
    Bytes& lef(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return le(v, 4);
    }
    // Highest byte first: be(100, 2) adds 00 64. The condition tests i before it is lowered, so
    // the body runs from width - 1 down to 0.
    Bytes& be(uint32_t v, int width) {
        for (int i = width; i-- > 0;)
            b += char(v >> (8 * i));
        return *this;
    }
};

// A page store of one page: start page (the colour argument 1, grey, the paper argument
// and sizes given, paper direction 1), the page matrix (hundredths of an inch, y down)
// in a set-coordinate block, a black rectangle, show page and end page.
std::string one_page_store(uint8_t paperArgument, float widthMm, float lengthMm) {
    // The matrix is made for paper 50 mm long, whatever lengthMm says. Pixel positions can be
    // checked only for that length; the other cases check sizes alone.
    const float heightPt = float(50 * 72 / 25.4);
    Bytes store;
    // In this block and the next, the second field counts the bytes that follow the 8-byte head,
    // and the third the whole stretch including the head and any records: here 8 + 56 = 64. The 56
    // are the 12 bytes of arguments and sizes, 32 zeros and 12 bytes more.
    store.le(0, 2)
        .le(56, 2)
        .le(64, 4)
        .le(1, 1)
        .le(0, 1)
        .le(paperArgument, 1)
        .le(0, 1)
        .lef(widthMm)
        .lef(lengthMm);
    store.b.append(32, '\0');
    store.le(0, 2).le(0, 2).le(2, 4).le(1, 4);
    // 24 is the six floats of the matrix, and 50 is 8 + 24 + 18, the 18 being the AM, AK and CG
    // records below (5, 3 and 10 bytes). A change to these records must change the 50 too.
    store.le(3, 2).le(24, 2).le(50, 4);
    // A point (10, 10) comes to 7.2 points from the left and 141.73 - 7.2 = 134.53 up from the
    // foot, which is 10 pixels from the left and the top at 100 dpi.
    for (float f : {0.72f, 0.f, 0.f, -0.72f, 0.f, heightPt})
        store.lef(f);
    store.raw("AM").be(2, 1).be(3, 1).be(0, 1).raw("AK").be(2, 1).raw("CG").be(10, 2).be(10, 2).be(60, 2).be(
        40, 2);
    store.le(1, 2).le(0, 2).le(8, 4).le(2, 2).le(0, 2).le(0, 4);
    return store.b;
}

// Only a view: the string must outlive every use of the span, here until render returns.
std::span<const uint8_t> span(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(KelpoRender, PageStoreBlocksOpenShowAndEndTheirSide) {
    const std::string store = one_page_store(81, 100, 50);
    const std::span<const uint8_t> bytes = span(store);

    std::vector<std::string> seen;
    kavkelpo::RenderOptions options;
    // At 100 dpi one unit of the page matrix is one pixel, so the rectangle's corners can be read
    // straight off the picture: it covers x 10 to 59 and y 10 to 39.
    options.dpi = 100;
    const kavkelpo::RenderResult r =
        kavkelpo::render(bytes, kavkelpo::Content::PageStore, options, [&](const kavkelpo::Side& side) {
            EXPECT_EQ(side.notDrawn, std::vector<std::string>{});
            EXPECT_FALSE(side.colour);
            EXPECT_NEAR(side.widthMm, 100, 1e-3);
            EXPECT_NEAR(side.heightMm, 50, 1e-3);
            // 100 mm at 100 dpi is 393.7 pixels and 50 mm is 196.85, and the raster has whole
            // ones.
            EXPECT_EQ(cairo_image_surface_get_width(side.surface), 394);
            EXPECT_EQ(cairo_image_surface_get_height(side.surface), 197);
            // Inside the rectangle black, outside white paper.
            for (const auto& [x, y, v] : {std::tuple{30, 20, 0u},
                                          {10, 10, 0u},
                                          {59, 39, 0u},
                                          {60, 20, 0xFFFFFFu},
                                          {5, 5, 0xFFFFFFu},
                                          {30, 45, 0xFFFFFFu}})
                EXPECT_EQ(pixel(side.surface, x, y) & 0xFFFFFF, v) << x << ", " << y;
            seen.push_back(std::to_string(side.sheet) + "/" + std::to_string(side.side));
            return true;
        });
    EXPECT_FALSE(r.fault) << r.words;
    // The checks in the callback run only if a side is handed over, so the count and the list
    // below are what prove that one came.
    EXPECT_EQ(r.sides, 1u);
    EXPECT_EQ(seen, std::vector<std::string>{"1/1"});
}

TEST(KelpoRender, PaperComesFromTheSizesElseFromThePaperArgument) {
    struct Case {
        const char* what;
        uint8_t paperArgument;
        float widthMm, lengthMm;
        double dpi;
        double wantWidth, wantLength;
        int pixelsAcross;
        const char* note; // the start of the side's one not-drawn text, or nullptr for none
    };
    // Sizes that are zero, negative or not a number give way to the paper argument, and an unknown
    // argument to 210 x 297 mm with a note. 5000 mm at 1200 dpi would be about 236220 pixels each
    // way: the side then keeps its size in millimetres, but its raster is 1 pixel wide and a note
    // tells why.
    const Case cases[] = {
        {"sizes given", 81, 100, 50, 100, 100, 50, 394, nullptr},
        {"Letter by its argument", 2, 0, 0, 100, 215.9, 279.4, 850, nullptr},
        {"A4 by its argument", 26, 0, 0, 100, 210, 297, 827, nullptr},
        {"an unknown argument", 99, 0, 0, 100, 210, 297, 827, "start page at 0: paper argument 99 unknown"},
        {"sizes no paper has", 26, -5, std::numeric_limits<float>::quiet_NaN(), 100, 210, 297, 827, nullptr},
        {"a raster too large to draw", 81, 5000, 5000, 1200, 5000, 5000, 1, "the page raster of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string store = one_page_store(c.paperArgument, c.widthMm, c.lengthMm);
        kavkelpo::RenderOptions options;
        options.dpi = c.dpi;
        int sides = 0;
        kavkelpo::render(span(store), kavkelpo::Content::PageStore, options, [&](const kavkelpo::Side& side) {
            ++sides;
            EXPECT_NEAR(side.widthMm, c.wantWidth, 1e-3);
            EXPECT_NEAR(side.heightMm, c.wantLength, 1e-3);
            EXPECT_EQ(cairo_image_surface_get_width(side.surface), c.pixelsAcross);
            if (c.note == nullptr) {
                EXPECT_EQ(side.notDrawn, std::vector<std::string>{});
            } else {
                EXPECT_EQ(side.notDrawn.size(), 1u);
                // An ASSERT cannot stand in a lambda that returns a value, so this test keeps the
                // index below from reading an empty list.
                if (!side.notDrawn.empty()) {
                    // A search that may match only at position 0: it returns 0 when the text
                    // starts with the note.
                    EXPECT_EQ(side.notDrawn[0].rfind(c.note, 0), 0u) << side.notDrawn[0];
                }
            }
            return true;
        });
        EXPECT_EQ(sides, 1);
    }
}

// A job of the head line, three pages of Letter (with "FC" before the second when asked)
// and the tail's duplex comment when given.
std::string three_page_job(const std::string& headLine, bool newSection, const std::string& duplexType) {
    std::string job = "\x1b%-12345X" + headLine + "\n%QDTVK-1.8.2%\nEA\x90";
    for (int page = 0; page < 3; ++page) {
        if (page == 1 && newSection)
            job += "FC";
        // The length 5 is given because the arguments hold a zero byte, at which a plain literal
        // would end.
        job += std::string("Ec\x01\x00\x02", 5) + "FBED";
    }
    job += "EB\x1b%-12345X";
    // This comment follows all the pages, after the printer language has been left; an empty type
    // leaves it out.
    if (!duplexType.empty())
        job += "@PJL COMMENT QDJOBINFO DUPLEXTYPE=" + duplexType + "\n";
    return job + "@PJL EOJ\n";
}

TEST(KelpoRender, SidesOfTwoSidedJobsFollowTheirSheets) {
    struct Case {
        const char* what;
        std::string job;
        std::vector<std::string> sides; // sheet/side
    };
    const std::string on = "@PJL SET JOBATTR=\"@DUPX=ON\"", off = "@PJL SET JOBATTR=\"@DUPX=OFF\"";
    // Three pages leave the last sheet of a two-sided job with its front only. With a new section,
    // page two must start sheet 2, so no 1/2 comes. In the booklet case the head says off and only
    // the tail tells of two sides, yet the second side must already come as 1/2, so the tail has
    // to be known before that side is handed over.
    const Case cases[] = {
        {"one-sided", three_page_job(off, false, "SIMPLEX"), {"1/1", "2/1", "3/1"}},
        {"two-sided", three_page_job(on, false, "DUPLEX"), {"1/1", "1/2", "2/1"}},
        {"a new section leaves a back blank", three_page_job(on, true, "DUPLEX"), {"1/1", "2/1", "2/2"}},
        {"a booklet, two-sided by its tail", three_page_job(off, false, "TUMBLE"), {"1/1", "1/2", "2/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        const kavkelpo::RenderResult r =
            kavkelpo::render(span(c.job), kavkelpo::Content::Job, {}, [&](const kavkelpo::Side& side) {
                seen.push_back(std::to_string(side.sheet) + "/" + std::to_string(side.side));
                // Compared after the push, so the indexes must count from 1 without a gap.
                EXPECT_EQ(side.index, seen.size());
                return true;
            });
        EXPECT_FALSE(r.fault) << r.offset << ": " << r.words;
        EXPECT_EQ(seen, c.sides);
    }
}

// One colour page of 100 x 50 mm at a pattern resolution of 100 dpi, its coordinates
// hundredths of an inch: the given paint records, then a filled 40 x 40 rectangle at the
// corner.
std::string painted_page(const std::string& paint) {
    const float heightPt = float(50 * 72 / 25.4);
    Bytes job;
    // The pattern resolution equals the dpi the test draws at, so one pattern pixel is one raster
    // pixel. The first argument of Ec is 2 here, where the grey page store has 1.
    job.raw("FA").be(1, 1).be(100, 2).raw("Ec").be(2, 1).be(0, 1).be(81, 1);
    // In a job the floats are big-endian like the other operands, unlike the block fields of a
    // page store, so their bits go through be and not lef.
    for (float f : {100.f, 50.f}) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        job.be(v, 4);
    }
    job.raw("Aa");
    for (float f : {0.72f, 0.f, 0.f, -0.72f, 0.f, heightPt}) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        job.be(v, 4);
    }
    job.raw("AK").be(2, 1);
    // Added to b directly, since the paint records hold zero bytes that raw would stop at. They
    // must come before the rectangle, which is filled with the paint then in force.
    job.b += paint;
    job.raw("CG").be(0, 2).be(0, 2).be(40, 2).be(40, 2).raw("FBED");
    return job.b;
}

TEST(KelpoRender, PaintsLayTheirPixelsFromTheirOrigin) {
    constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, black = 0, white = 0xFFFFFF;
    struct Case {
        const char* what;
        std::string paint;
        // A plain function pointer, so the lambdas below may capture nothing; they can still use
        // the colours because those are constexpr.
        uint32_t (*want)(int x, int y);
    };
    // The 8 and 2 added before the remainders keep the left side from going negative. The hatch is
    // blue at x = 7, 15 and so on; x = 0 gives 5, so green. The 1-bit pattern's rows start with
    // bits 10 and 01, so a set bit, which lets the white paper through, falls where x and y are
    // both even or both odd. The colour pattern is blue then red from x = 1, so x = 0 is red.
    const Case cases[] = {
        {"a solid colour (blue, green, red bytes)", std::string("AM\x02\x04\x00\x00\xFF", 7),
         [](int, int) { return red; }},
        {"a vertical hatch from x = 3 on an opaque green background",
         std::string("AQ\x02\x01\x04\x00\xFF\x00", 8) +
             std::string("AN\x00\x03\x00\x00\x02\x04\xFF\x00\x00\x03", 12),
         [](int x, int) { return (x - 3 + 8) % 8 == 4 ? blue : green; }},
        {"a 1-bit pattern, clear bits in its colour, set bits transparent",
         std::string("AQ\x02\x02\x04\x00\x00\x00", 8) +
             std::string("AO\x00\x00\x00\x00\x02\x04\x00\x00\x00\x01\x00\x02\x00\x02\x80\x40", 18),
         [](int x, int y) { return x % 2 == y % 2 ? white : black; }},
        {"a colour pattern from x = 1",
         std::string("AP\x00\x01\x00\x00\x02\x04\x08\x00\x02\x00\x01\x01\x00\x00\x00\x06", 18) +
             std::string("\xFF\x00\x00\x00\x00\xFF", 6),
         [](int x, int) { return (x - 1 + 2) % 2 == 0 ? blue : red; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string job = painted_page(c.paint);
        kavkelpo::RenderOptions options;
        options.dpi = 100;
        int sides = 0;
        const kavkelpo::RenderResult r =
            kavkelpo::render(span(job), kavkelpo::Content::Job, options, [&](const kavkelpo::Side& side) {
                ++sides;
                EXPECT_EQ(side.notDrawn, std::vector<std::string>{});
                // Counts the wrong pixels so that only the first three are reported, not up to
                // 1600 for one bad paint.
                int wrong = 0;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 40; ++x)
                        if ((pixel(side.surface, x, y) & 0xFFFFFF) != c.want(x, y) && wrong++ < 3)
                            ADD_FAILURE()
                                << "pixel " << x << ", " << y << ": " << std::hex
                                << (pixel(side.surface, x, y) & 0xFFFFFF) << ", not " << c.want(x, y);
                // This pixel lies right of the rectangle, which ends at x = 40, so the paint must
                // not have reached it.
                EXPECT_EQ(pixel(side.surface, 45, 20) & 0xFFFFFF, white);
                return true;
            });
        EXPECT_FALSE(r.fault) << r.offset << ": " << r.words;
        EXPECT_EQ(sides, 1);
    }
}

} // namespace
