// The drawing records read back through the one stream reader: every record the
// writers produce decodes with its fields by name, and payloads whose counts, offsets
// or sizes disagree are refused with words.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "devdata.h"
#include "stream_writers/drawing_writers.h"
#include "stream_writers/output_buffer.h"
#include "stream_reader.h"
#include "sample_pdev_fixture.h"
#include "support/setting_values.h"

namespace {

using Bytes = std::vector<BYTE>;

using streamtest::decode;
using streamtest::Decoded;

using DrawingRecordsReadBack = streamtest::SamplePdevTest;

// The writers are chained into a single recorded stream, which is decoded, counted by opcode and
// then sampled field by field. Many inputs come as a whole and a fractional or out-of-range
// variant, so that both the upper-case and the lower-case form of a record turn up.
TEST_F(DrawingRecordsReadBack, EveryWrittenRecordDecodesByName) {
    DEVDATA* d = pdev_;
    psinitbuf(d);
    record();
    // The -40000 in far lies below the int16 minimum of -32768, so the same tvk_clipbox call that
    // gives AB for box gives Ab for far.
    const RECTL box{1, 2, 31, 42}, far{-40000, 0, 10, 20};
    const LONG dash[] = {3, 1};
    const FLOATL dashF[] = {1.5f};
    const BYTE rows[16] = {0xAA, 0x55};
    const BYTE pixels[12] = {1, 2, 3};
    const POINTL origin{5, -6};
    const POINTL pts[] = {{105, 95}, {205, -105}, {-30000, 30000}};
    // Coordinates in 28.4 fixed point, sixteenths of a unit: 0x18 is 1.5 and 0x10 is 1.
    const POINTFIX fix[] = {{0x18, 0x10}, {16, 32}, {8, 0}};
    const POINTL curve[] = {{1, 2}, {3, 4}, {5, 6}};
    const FLOATL scale[6] = {1, 0, 0, 1, 0, 0}, scaleF[6] = {0.5f, 0, 0, 1, 0, 0};
    TvkImageMask mask{{7, 8}, 9, 1, 1, {1, 0, 0, 1, 0, 0}, rows};
    const BYTE palette[6] = {1, 2, 3, 4, 5, 6};
    // The 0.5 in the last matrix element does not fit an integer field, so this image becomes a Cq
    // record. The copy named whole clears that element and becomes CQ.
    TvkImage image{
        {7, 8}, {4, 0, 0, 1, 0, 0.5f}, 4, 1, rows, TVK_IMAGE_INDEXED, 2, palette, 4, pixels, FALSE, 0, 0};
    TvkImage whole = image;
    whole.matrix[5] = 0;
    const WORD codes[] = {0x41, 0x42, 0x43};
    const POINTL pos[] = {{10, 20}, {25, 21}, {45, 20}};
    const POINTFIX opts[] = {{0, 0}, {16, 8}, {-24, 32}};
    const BYTE types[] = {TVK_OUTLINE_MOVE, TVK_OUTLINE_LINE, TVK_OUTLINE_LINE, TVK_OUTLINE_CLOSE,
                          TVK_OUTLINE_END};
    const TvkGlyph glyphs[] = {
        {TVK_GLYPH_KIND_BITMAP, 1, -8, 8, 2, rows, FALSE, 0, 0, nullptr, 0, nullptr},
        {TVK_GLYPH_KIND_OUTLINE, 0, 0, 0, 0, nullptr, TRUE, TVK_GLYPH_OUTLINE_GRAY, 3, opts, 5, types},
        {TVK_GLYPH_KIND_OUTLINE, 0, 0, 0, 0, nullptr, FALSE, 0, 3, opts, 5, types},
    };
    // The && chain stops at the first writer that fails, so ok covers the whole list. Order
    // matters for the path calls: the lineto after a whole moveto gives B0, the one after
    // tvk_movetoF gives BP.
    const bool ok =
        tvk_clipbox(d, &box) && tvk_clipbox(d, &far) && tvk_clip(d) && tvk_setlinewidth(d, 3) &&
        tvk_setlinewidthF(d, 2.5f) && tvk_setlinecap(d, 0) && tvk_setlinejoin(d, 1) &&
        tvk_setlinemiter(d, 4) && tvk_setlinemiter(d, 300) &&
        tvk_setlinestyle(d, 2, dash, 1, TVK_LA_ALTERNATE) && tvk_setlinestyle(d, 0, nullptr, 0, 0) &&
        tvk_setlinestyleF(d, 1, dashF, 0, TVK_LA_GEOMETRIC) && tvk_setstroke(d, 1) && tvk_setfillmode(d, 1) &&
        tvk_setropmode(d, 2, 0xCC) && tvk_setsolidcolor(d, 0, 2, 0x112233) && tvk_setbackcolor(d, 2, 2, 0) &&
        tvk_sethatchpattern(d, 2, 0, &origin, 2) && tvk_sethatchpatternF(d, 2, 0, nullptr, 2) &&
        tvk_setmaskpattern(d, 2, 0, &origin, 12, 2, rows) &&
        tvk_setmaskpatternF(d, 2, 0, &origin, 8, 1, rows) &&
        tvk_setrasterpattern(d, 2, &origin, 2, 2, pixels) &&
        tvk_setrasterpatternF(d, 2, &origin, 1, 1, pixels) && tvk_SetCureDrawMode(d, 1, 0) &&
        tvk_newpath(d) && tvk_moveto(d, &origin) && tvk_lineto(d, 3, pts) && tvk_movetoF(d, fix) &&
        tvk_lineto(d, 2, pts) && tvk_linetoF(d, 1, fix) && tvk_curveto(d, 3, curve) &&
        tvk_curvetoF(d, 3, fix) && tvk_closepath(d) && tvk_drawpath(d, 3) && tvk_drawellipse(d, 2, &box) &&
        tvk_drawellipseF(d, 1, 0, 0, 3, 3) && tvk_drawbox(d, 1, &box) && tvk_drawboxF(d, 1, 0, 0, 1, 1) &&
        tvk_drawimagemask(d, &mask) && tvk_drawimagemaskF(d, &mask) && tvk_drawimage(d, &image) &&
        tvk_drawimage(d, &whole) && tvk_drawimageF(d, &image) && tvk_setfont(d, 4) &&
        tvk_setfontscale(d, scale) && tvk_setfontscale(d, scaleF) &&
        tvk_drawstringA(d, &origin, 1, 10, 3, codes) && tvk_drawstringAF(d, &origin, 2, 0, 1, codes) &&
        tvk_drawstringB(d, 1, 3, pos, codes) && tvk_drawstringBF(d, 1, 3, pos, codes) &&
        tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 1, pos, glyphs) &&
        tvk_drawDirectDataHeaderBF(d, TVK_RUN_X, 1, pos, glyphs + 1) &&
        tvk_drawDirectDataHeaderB(d, TVK_RUN_XY, 3, pos, glyphs) &&
        tvk_drawDirectDataHeaderBF(d, TVK_RUN_Y, 2, pos, glyphs) && tvk_registcharb(d, 128, glyphs + 2) &&
        tvk_showcharb(d, 128, 1, 2) && tvk_showcharbF(d, 128, 1, 2);
    ASSERT_TRUE(ok);
    // Below version 1.8.1 glyphs are registered and shown by byte address (DH, DI, Di).
    kavtest::setSettingNumber(8205, &d->settings.tvk, d->printerData, 0x01010702);
    // Address 64 is expected unchanged in the DH record, whereas tvk_registcharb turns its 128
    // into granule 2.
    ASSERT_TRUE(tvk_registchar(d, 64, glyphs) && tvk_showchar(d, 64, 1, 2) && tvk_showcharF(d, 64, 1, 2));
    ASSERT_TRUE(psflush(d));
    const Bytes stream = written();

    const std::vector<Decoded> records = decode(stream);
    std::map<std::string, int> seen;
    for (const Decoded& r : records)
        ++seen[r.op];
    // AK has no call of its own above; tvk_drawpath, tvk_drawellipse and tvk_drawbox send it ahead
    // of their figure. A missing opcode reads as 0 from the map and is reported by name, without
    // ending the loop.
    for (const char* op :
         {"AB", "Ab", "AC", "AD", "Ad", "AE", "AF", "AG", "Ag", "AH", "Ah", "AI", "AJ", "AK", "AL",
          "AM", "AN", "An", "AO", "Ao", "AP", "Ap", "AQ", "FF", "BA", "BB", "Bb", "B0", "BP", "Bp",
          "BU", "Bu", "BC", "BD", "CC", "Cc", "CG", "Cg", "CP", "Cp", "CQ", "Cq", "DA", "DB", "Db",
          "DC", "Dc", "DD", "Dd", "DE", "De", "DF", "Df", "DH", "DL", "DI", "Di", "DM", "Dm"})
        EXPECT_GT(seen[op], 0) << op;

    // Returns a copy of the fields of the nth record with this opcode, counting from 0. The &&
    // decrements nth for matching records alone, so other opcodes in between do not use it up.
    const auto find = [&](const std::string& op, int nth = 0) {
        for (const Decoded& r : records)
            if (r.op == op && nth-- == 0)
                return r.fields;
        // An opcode that is absent gives an empty map, so the lookup yields an empty string and
        // the comparison fails.
        return std::map<std::string, std::string>{};
    };
    // The current point is (5,-6): 105-5=100 and 95+6=101, then 205-105=100 and -105-95=-200, then
    // -30000-205=-30205 and 30000+105=30105.
    EXPECT_EQ(find("B0")["deltas"], "[[100,101],[100,-200],[-30205,30105]]");
    EXPECT_EQ(find("BP")["points"], "[[105,95],[205,-105]]");
    EXPECT_EQ(find("Bp")["points"], "[[1.5,1]]");
    EXPECT_EQ(find("AH")["elements"], "[3,1]");
    EXPECT_EQ(find("Ah")["elements"], "[1.5]");
    EXPECT_EQ(find("AM")["red"], "17");
    // Offsets count from the first character, not from the one before: 25-10=15 and 45-10=35.
    EXPECT_EQ(find("DD")["offsets"], "[15,35]");
    EXPECT_EQ(find("DD")["codes"], "[65,66,67]");
    EXPECT_EQ(find("Db")["m11"], "0.5");
    EXPECT_EQ(find("Cq")["dy"], "0.5");
    EXPECT_EQ(find("Cq")["palette"], "\"010203040506\"");
    EXPECT_EQ(find("DF")["offsets"], "[[15,1],[35,0]]");
    // Float outline size: 8 head bytes, 3 points of 8 bytes and 5 codes packed two to a byte make
    // 8+24+3=35, padded to 36. The points are the 28.4 values divided by 16, so -24 reads as -1.5.
    EXPECT_EQ(find("De")["glyphs"],
              "[{\"kind\":\"outline\",\"size\":36,\"float\":true,\"gray\":true,\"bold\":0,"
              "\"points\":[[0,0],[1,0.5],[-1.5,2]],\"types\":[1,2,2,5,6]}]");
    // Bitmap size: 18 head bytes and 2 rows of 1 byte make 20, already a multiple of 4.
    EXPECT_EQ(
        find("DE")["glyphs"],
        "[{\"kind\":\"bitmap\",\"size\":20,\"origin_x\":1,\"origin_y\":-8,\"h\":2,\"w\":8,\"row_bytes\":1,"
        "\"rows\":\"aa55\"}]");
    EXPECT_EQ(find("DL")["granule"], "2");
    EXPECT_EQ(find("DH")["address"], "64");
}

TEST_F(DrawingRecordsReadBack, PayloadsThatDisagreeWithTheirFieldsAreMalformed) {
    // Payloads are written by hand without the opcode and length head, and each breaks a rule on
    // sizes, counts or offsets. The first BP case claims 2 points, which need 6+2*4=14 bytes, but
    // carries 10. In the cut-short B0 case, 0x05 is a complete delta and 0x80 asks for a byte that
    // is not there.
    struct Case {
        const char* what;
        uint16_t opcode;
        Bytes payload;
        const char* words; // part of the error text
    } cases[] = {
        {"AB one byte short", TVKOP_CLIPBOX, Bytes(7, 0), "fixed part needs 8"},
        {"AD one byte long", TVKOP_LINEWIDTH, Bytes(3, 0), "its fields give 2"},
        {"BP count past the payload", TVKOP_LINETO, {2, 0, 6, 0, 0, 0, 1, 0, 2, 0}, "its fields give 14"},
        {"BP points offset wrong", TVKOP_LINETO, {1, 0, 7, 0, 0, 0, 1, 0, 2, 0}, "points_offset 7"},
        {"B0 delta code cut short", TVKOP_LINETOV, {1, 0, 2, 0, 0, 0, 10, 0, 0, 0, 0x05, 0x80}, "runs past"},
        {"B0 bytes left over", TVKOP_LINETOV, {1, 0, 3, 0, 0, 0, 10, 0, 0, 0, 0x05, 0x05, 0x05}, "left over"},
        {"DC odd code bytes", TVKOP_DRAWSTRINGA, {0, 0, 0, 0, 1, 0, 0, 3, 0, 13, 0, 0, 0, 0, 0, 0}, "odd"},
        {"DD offsets and codes disagree",
         TVKOP_DRAWSTRINGB,
         {0, 0, 0, 0, 1, 2, 0, 17, 0, 0, 0, 2, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "2 offsets for 1 characters"},
        {"DE glyph block larger than the payload",
         TVKOP_DRAWDATAA,
         {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 19, 0, 0, 0, 8, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0, 0, 0, 0},
         "gives a size of 64"},
        {"CQ image bytes past the payload", TVKOP_DRAWIMAGE,
         [] {
             // 58 zero bytes are just the fixed part of a CQ record. The palette offset at 33 and
             // the image offset at 48 point to its end, and the image length at 40 is 1, so the
             // fields add up to 59 bytes.
             Bytes b(58, 0);
             b[33] = 58;
             b[48] = 58;
             b[40] = 1;
             return b;
         }(),
         "its fields give 59"},
    };
    // fields and error are new in each round, so words left by an earlier case cannot satisfy the
    // search below.
    for (const Case& c : cases) {
        kavstream::Fields fields;
        std::string error;
        EXPECT_EQ(kavstream::describe_drawing_record(c.opcode, c.payload, fields, error),
                  kavstream::Describe::Malformed)
            << c.what;
        EXPECT_NE(error.find(c.words), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
