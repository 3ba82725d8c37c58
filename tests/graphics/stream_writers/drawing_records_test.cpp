// The drawing records as the writers put them into the command stream of a physical
// device of the sample printer: golden bytes of every record in both forms, the
// whole-number rule at its edges, the B0 delta code and path state, splitting of long
// point lists, strings and glyph runs, and writers that fail without a record cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devdata.h"
#include "printer_language/language_features.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "stream_writers/drawing_writers.h"
#include "stream_writers/output_buffer.h"
#include "sample_pdev_fixture.h"
#include "support/setting_values.h"

namespace {

using Bytes = std::vector<BYTE>;

// Expected bytes, built field by field: the stream's own byte order, independent of the
// writers' code.
struct B {
    // Grows as the chained calls append. Each method returns the builder by reference, and a chain
    // ends in .b to copy the finished bytes out before the temporary builder goes away.
    Bytes b;
    B& u8(unsigned v) {
        b.push_back(BYTE(v));
        return *this;
    }
    // Low byte first: 0x1234 becomes 34 12.
    B& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Two's complement in 16 bits, so -6 becomes FA FF. A value outside the range is cut to its
    // low 16 bits without notice, so callers must pass values that fit.
    B& i16(int v) { return u16(unsigned(v) & 0xFFFF); }
    B& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Copies the bit pattern of the float instead of converting its value: 1.5f is 0x3FC00000 and
    // is written 00 00 C0 3F.
    B& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // High byte first. The be forms are for the inside of glyph blocks; the record fields around
    // those blocks use the low-byte-first forms.
    B& be16(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    B& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    B& bef32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return be32(v);
    }
    B& fill(unsigned v, size_t n) {
        b.insert(b.end(), n, BYTE(v));
        return *this;
    }
    B& raw(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // A record head: the two opcode letters in reading order, then the payload length.
    B& head(const char* op, uint32_t length) { return u8(BYTE(op[0])).u8(BYTE(op[1])).u32(length); }
    // Takes blue first, although the writers take a number with red in the high byte: 0x112233 is
    // expected as colour(0x33, 0x22, 0x11).
    B& colour(unsigned blue, unsigned green, unsigned red) { return u8(4).u8(blue).u8(green).u8(red).u8(0); }
};

// Comparing hex text makes a mismatch show up as readable bytes in the failure message.
std::string hex(const Bytes& b) {
    return streamtest::hexText(b);
}

class DrawingRecords : public streamtest::SamplePdevTest {
protected:
    // The base SetUp has to come first because pdev_ is used right after it. The resolution is
    // fixed at 600 because the expected cosmetic dash lengths depend on it.
    void SetUp() override {
        SamplePdevTest::SetUp();
        ASSERT_EQ(DDMS_SetShort(pdev_, DDMID_YRESOLUTION, 600), DDM_OK);
    }

    // The bytes that write puts into the stream, and its result in *result.
    Bytes stream(const std::function<BOOL()>& write, BOOL* result = nullptr) {
        // The buffer is set up and recording started anew on every call, so one case does not see
        // the bytes of another. Settings changed on pdev_ do carry over to later calls.
        psinitbuf(pdev_);
        record();
        // The result is kept apart from the bytes, and the flush below runs even when the writer
        // fails. That lets a test check that a failed writer left nothing in the stream.
        const BOOL r = write();
        if (result != nullptr)
            *result = r;
        EXPECT_TRUE(psflush(pdev_));
        return written();
    }

    void setLanguageVersion(DWORD version) {
        // A fatal assertion in a helper leaves the helper alone; the calling test would go on with
        // the version it had before.
        ASSERT_TRUE(ddm_SetNumber(DDMID_PDLVERSION, nullptr, pdev_->printerData, version));
    }

    // One table row. The write function runs later, inside expectGolden, so the locals that its
    // lambda captures by reference must live until that call returns.
    struct Golden {
        const char* what;
        std::function<BOOL()> write;
        Bytes expected;
    };
    // Runs the rows in table order, each in a stream of its own. The checks are not fatal, so one
    // wrong record does not hide those after it, and what names the row at fault.
    void expectGolden(const std::vector<Golden>& cases) {
        for (const Golden& c : cases) {
            BOOL ok = FALSE;
            const Bytes got = stream(c.write, &ok);
            EXPECT_TRUE(ok) << c.what;
            EXPECT_EQ(hex(got), hex(c.expected)) << c.what;
        }
    }
};

TEST_F(DrawingRecords, GraphicsStateRecordsInBothForms) {
    DEVDATA* d = pdev_;
    const RECTL box{1, 2, 300, 400}, far{-40000, 0, 10, 20};
    // With the start gap, the two elements swap to {1, 3} and the start grows by the gap now in
    // front: 2+1=3. At 600 dpi the cosmetic unit is 24, which gives start 72 and lengths 24 and
    // 72. The geometric case keeps 3, 1 and start 0 unscaled.
    const LONG dash[] = {3, 1};
    // The float form follows the same start-gap rule without scaling: {1.5, 0.5} becomes {0.5,
    // 1.5}, and the start goes from 1.0 to 1.0+0.5=1.5.
    const FLOATL dashF[] = {1.5f, 0.5f};
    const BYTE rows[] = {0xAA, 0x55, 0xF0, 0x0F}; // 12 x 2 pixels: rows of 2 bytes
    // Three bytes a pixel give the image length 2*1*3=6. The data begins after the fixed part, at
    // 20 in AP and at 24 in Ap, whose two origin floats take 4 bytes more than two int16 values.
    const BYTE pixels[] = {1, 2, 3, 4, 5, 6};     // 2 x 1 pixels
    // The y of farOrigin does not fit int16, which moves the hatch record to its float form. A
    // null origin is expected as 0, 0.
    const POINTL origin{5, -6}, farOrigin{0, 70000};
    // The miter rows show the limits of the one-byte form: 0.5 is raised to 1, 255 still fits, and
    // 300 or the fraction 2.5 goes to Ag. In the last row, an argument of -1 counts as success
    // with an empty stream, so a caller gets TRUE although no record was written.
    expectGolden({
        {"AB", [&] { return tvk_clipbox(d, &box); }, B().head("AB", 8).i16(1).i16(2).i16(300).i16(400).b},
        {"AB out of range goes as Ab", [&] { return tvk_clipbox(d, &far); },
         B().head("Ab", 16).f32(-40000).f32(0).f32(10).f32(20).b},
        {"Ab", [&] { return tvk_clipboxF(d, &box); }, B().head("Ab", 16).f32(1).f32(2).f32(300).f32(400).b},
        {"AC", [&] { return tvk_clip(d); }, B().head("AC", 0).b},
        {"AD", [&] { return tvk_setlinewidth(d, 7); }, B().head("AD", 2).i16(7).b},
        {"Ad", [&] { return tvk_setlinewidthF(d, 2.5f); }, B().head("Ad", 4).f32(2.5f).b},
        {"AE engine round, square, flat",
         [&] { return tvk_setlinecap(d, 0) && tvk_setlinecap(d, 1) && tvk_setlinecap(d, 2); },
         B().head("AE", 1).u8(2).head("AE", 1).u8(3).head("AE", 1).u8(1).b},
        {"AF engine round, bevel, miter",
         [&] { return tvk_setlinejoin(d, 0) && tvk_setlinejoin(d, 1) && tvk_setlinejoin(d, 2); },
         B().head("AF", 1).u8(2).head("AF", 1).u8(3).head("AF", 1).u8(1).b},
        {"AG 0.5 is raised to 1", [&] { return tvk_setlinemiter(d, 0.5f); }, B().head("AG", 1).u8(1).b},
        {"AG 255", [&] { return tvk_setlinemiter(d, 255.0f); }, B().head("AG", 1).u8(255).b},
        {"Ag 300", [&] { return tvk_setlinemiter(d, 300.0f); }, B().head("Ag", 4).f32(300).b},
        {"Ag 2.5", [&] { return tvk_setlinemiter(d, 2.5f); }, B().head("Ag", 4).f32(2.5f).b},
        {"AH solid", [&] { return tvk_setlinestyle(d, 0, nullptr, 0, 0); },
         B().head("AH", 8).u8(1).fill(0, 7).b},
        {"AH {3, 1}, start gap, cosmetic, 600 dpi",
         [&] { return tvk_setlinestyle(d, 2, dash, 2, TVK_LA_STARTGAP); },
         B().head("AH", 12).u8(6).i16(24 * (2 + 1)).u8(2).u32(8).i16(24).i16(72).b},
        {"AH geometric: unit 1", [&] { return tvk_setlinestyle(d, 2, dash, 0, TVK_LA_GEOMETRIC); },
         B().head("AH", 12).u8(6).i16(0).u8(2).u32(8).i16(3).i16(1).b},
        {"Ah solid", [&] { return tvk_setlinestyleF(d, 0, nullptr, 0, 0); },
         B().head("Ah", 10).u8(1).fill(0, 9).b},
        {"Ah geometric with a start gap",
         [&] { return tvk_setlinestyleF(d, 2, dashF, 1.0f, TVK_LA_GEOMETRIC | TVK_LA_STARTGAP); },
         B().head("Ah", 18).u8(6).f32(1.5f).u8(2).u32(10).f32(0.5f).f32(1.5f).b},
        {"AI", [&] { return tvk_setstroke(d, 1); }, B().head("AI", 1).u8(1).b},
        {"AJ alternate, winding", [&] { return tvk_setfillmode(d, 1) && tvk_setfillmode(d, 2); },
         B().head("AJ", 1).u8(1).head("AJ", 1).u8(2).b},
        {"AK", [&] { return tvk_setdrawmode(d, 3); }, B().head("AK", 1).u8(3).b},
        {"AL", [&] { return tvk_setropmode(d, 3, 0xAACC); }, B().head("AL", 5).u8(3).u32(0xAACC).b},
        {"AM text", [&] { return tvk_setsolidcolor(d, TVK_COLOUR_USE_TEXT, TVK_TARGET_BRUSH, 0x112233); },
         B().head("AM", 7).u8(0).u8(2).colour(0x33, 0x22, 0x11).b},
        {"AM other", [&] { return tvk_setsolidcolor(d, TVK_COLOUR_USE_OTHER, TVK_TARGET_PEN, 0xFF0000); },
         B().head("AM", 7).u8(1).u8(1).colour(0, 0, 0xFF).b},
        {"AN engine hatch 5, no origin", [&] { return tvk_sethatchpattern(d, 2, 0x010203, nullptr, 5); },
         B().head("AN", 11).i16(0).i16(0).u8(2).colour(3, 2, 1).u8(7).b},
        {"AN unknown hatch", [&] { return tvk_sethatchpattern(d, 2, 0, &origin, 9); },
         B().head("AN", 11).i16(5).i16(-6).u8(2).colour(0, 0, 0).u8(1).b},
        {"An for an origin out of range", [&] { return tvk_sethatchpattern(d, 2, 0, &farOrigin, 0); },
         B().head("An", 15).f32(0).f32(70000).u8(2).colour(0, 0, 0).u8(2).b},
        {"AO", [&] { return tvk_setmaskpattern(d, 2, 0x0000FF, &origin, 12, 2, rows); },
         B().head("AO", 23)
             .i16(5)
             .i16(-6)
             .u8(2)
             .colour(0xFF, 0, 0)
             .u8(1)
             .u16(12)
             .u16(2)
             .u32(19)
             .u8(0xAA)
             .u8(0x55)
             .u8(0xF0)
             .u8(0x0F)
             .b},
        {"Ao", [&] { return tvk_setmaskpatternF(d, 1, 0, &origin, 12, 2, rows); },
         B().head("Ao", 27)
             .f32(5)
             .f32(-6)
             .u8(1)
             .colour(0, 0, 0)
             .u8(1)
             .u16(12)
             .u16(2)
             .u32(23)
             .u8(0xAA)
             .u8(0x55)
             .u8(0xF0)
             .u8(0x0F)
             .b},
        {"AP", [&] { return tvk_setrasterpattern(d, 2, &origin, 2, 1, pixels); },
         B().head("AP", 26)
             .i16(5)
             .i16(-6)
             .u8(2)
             .u8(4)
             .u8(8)
             .u16(2)
             .u16(1)
             .u8(1)
             .u32(6)
             .u32(20)
             .u8(1)
             .u8(2)
             .u8(3)
             .u8(4)
             .u8(5)
             .u8(6)
             .b},
        {"Ap", [&] { return tvk_setrasterpatternF(d, 2, nullptr, 2, 1, pixels); },
         B().head("Ap", 30)
             .f32(0)
             .f32(0)
             .u8(2)
             .u8(4)
             .u8(8)
             .u16(2)
             .u16(1)
             .u8(1)
             .u32(6)
             .u32(24)
             .u8(1)
             .u8(2)
             .u8(3)
             .u8(4)
             .u8(5)
             .u8(6)
             .b},
        {"AQ", [&] { return tvk_setbackcolor(d, 2, 1, 0xABCDEF); },
         B().head("AQ", 7).u8(2).u8(1).colour(0xEF, 0xCD, 0xAB).b},
        {"FF", [&] { return tvk_SetCureDrawMode(d, 1, 1); }, B().head("FF", 1).u8(5).b},
        {"FF with a value -1 writes nothing", [&] { return tvk_SetCureDrawMode(d, -1, 1); }, B().b},
    });
}

// Pins down when a coordinate may go as a 16-bit integer: it must have no fraction and lie from
// -32768 to 32767. The writers called at the end show the choice of record that follows.
TEST_F(DrawingRecords, WholeNumberRuleAtItsEdges) {
    struct LongCase {
        LONG v;
        BOOL whole;
    } longs[] = {{-32768, TRUE}, {32767, TRUE}, {32768, FALSE}, {-32769, FALSE}, {0, TRUE}};
    // The same number goes through three checks: as a plain LONG, as a point and, multiplied by
    // 16, as a 28.4 point. The y stays 0, so x alone decides the result.
    for (const LongCase& c : longs) {
        EXPECT_EQ(Check2Byte(c.v), c.whole) << c.v;
        const POINTL pt{c.v, 0};
        EXPECT_EQ(CheckPointlParam(&pt, 1), c.whole) << c.v;
        const POINTFIX fx{c.v * 16, 0};
        EXPECT_EQ(CheckPointfixParam(&fx, 1), c.whole) << c.v;
    }
    // Negative zero counts as whole. NaN and 1e30f must be turned down before any conversion,
    // since converting a float that does not fit the integer type is undefined in C++.
    struct FloatCase {
        FLOATL v;
        BOOL whole;
    } floats[] = {{-32768.0f, TRUE},
                  {32767.0f, TRUE},
                  {32768.0f, FALSE},
                  {0.5f, FALSE},
                  {-0.0f, TRUE},
                  {1e30f, FALSE},
                  {std::numeric_limits<float>::quiet_NaN(), FALSE}};
    for (const FloatCase& c : floats)
        EXPECT_EQ(CheckFloatParam(c.v), c.whole) << c.v;
    // 28.4: a fraction in the low four bits fails; a whole value goes to the float form
    // divided by 16.
    const POINTFIX half{0x8, 0}, whole{16 * 100, -16 * 5};
    EXPECT_FALSE(CheckPointfixParam(&half, 1));
    // Negative values pass too: -16*5 is -80, which ends in the hex digit 0 in two's complement,
    // so its low four bits are clear.
    EXPECT_TRUE(CheckPointfixParam(&whole, 1));
    EXPECT_EQ(Fix2Float(0x8), 0.5f);
    EXPECT_EQ(Fix2Float(-0x18), -1.5f);

    DEVDATA* d = pdev_;
    // The first point sits on both limits and stays in the 4-byte BB record. The second is one
    // past the upper limit in x, which moves y to a float as well.
    const POINTL edges[] = {{-32768, 32767}, {32768, 0}};
    const POINTFIX fix{0x18, 0x20};
    expectGolden({
        {"BB at -32768, 32767", [&] { return tvk_moveto(d, &edges[0]); },
         B().head("BB", 4).i16(-32768).i16(32767).b},
        {"BB of 32768 goes as Bb", [&] { return tvk_moveto(d, &edges[1]); },
         B().head("Bb", 8).f32(32768).f32(0).b},
        {"Bb from 28.4", [&] { return tvk_movetoF(d, &fix); }, B().head("Bb", 8).f32(1.5f).f32(2).b},
        {"DB whole",
         [&] {
             // Both limits appear in one matrix and six int16 values still hold it, 12 bytes in
             // all.
             const FLOATL m[6] = {-32768, 0, 0, 32767, 1, 2};
             return tvk_setfontscale(d, m);
         },
         B().head("DB", 12).i16(-32768).i16(0).i16(0).i16(32767).i16(1).i16(2).b},
        {"DB with 0.5 goes as Db",
         [&] {
             // One fraction is enough to send all six elements as floats, 24 bytes instead of 12.
             const FLOATL m[6] = {0.5f, 0, 0, 1, 0, 0};
             return tvk_setfontscale(d, m);
         },
         B().head("Db", 24).f32(0.5f).f32(0).f32(0).f32(1).f32(0).f32(0).b},
        {"DB with 32768 goes as Db",
         [&] {
             // 32768 has no fraction but is one above the int16 maximum, so the range alone forces
             // the float form.
             const FLOATL m[6] = {32768, 0, 0, 1, 0, 0};
             return tvk_setfontscale(d, m);
         },
         B().head("Db", 24).f32(32768).f32(0).f32(0).f32(1).f32(0).f32(0).b},
    });
}

// tvk_lineto has three forms to choose from: B0 deltas when the current point is known and the
// deltas fit int16, BP when only the points themselves fit, and Bp floats when a point does not.
// The rows walk through these conditions by way of the path calls that come before.
TEST_F(DrawingRecords, LineListsChooseDeltasIntegersOrFloats) {
    DEVDATA* d = pdev_;
    const POINTL start{100, 100};
    // From start these points are 5, -5 and then 100, -200 away. The codes take 1+1+2+2=6 bytes,
    // so the B0 payload is 10+6=16. Without a known current point the same list goes as BP with
    // its absolute values.
    const POINTL near[] = {{105, 95}, {205, -105}};
    // From leftEdge the first x is 7232+32768=40000 away, more than a 16-bit delta can hold. One
    // such delta turns the whole list into BP, whose absolute points still fit.
    const POINTL jump[] = {{40000 - 32768, 100}, {32767, 100}}; // second delta 32767 - 7232 fits
    // y is one past the int16 maximum, so BP is ruled out as well and floats remain.
    const POINTL far[] = {{100, 32768}};
    const POINTL leftEdge{-32768, 100};
    const POINTFIX fix[] = {{0x18, 0x10}};
    expectGolden({
        // Deltas from the current point: +5, -5, then +100, -200.
        {"B0 after BA and BB",
         [&] { return tvk_newpath(d) && tvk_moveto(d, &start) && tvk_lineto(d, 2, near); },
         B().head("BA", 0)
             .head("BB", 4)
             .i16(100)
             .i16(100)
             .head("B0", 16)
             .u16(2)
             .u32(6)
             .u32(10)
             .u8(0x05)
             .u8(0x45)
             .u8(0x80)
             .u8(0x64)
             .u8(0xC1)
             .u8(0x48)
             .b},
        {"BP when the current point is unknown",
         [&] { return tvk_movetoF(d, fix) && tvk_lineto(d, 2, near); },
         B().head("Bb", 8)
             .f32(1.5f)
             .f32(1)
             .head("BP", 14)
             .u16(2)
             .u32(6)
             .i16(105)
             .i16(95)
             .i16(205)
             .i16(-105)
             .b},
        {"B0 again after a closed subpath that started whole",
         [&] {
             // tvk_linetoF leaves the path at (1.5, 1), from where no B0 could follow. Closing the
             // subpath returns the current point to its start (100,100), so the next line is coded
             // as +5, -5 again.
             return tvk_moveto(d, &start) && tvk_linetoF(d, 1, fix) && tvk_closepath(d) &&
                    tvk_lineto(d, 1, near);
         },
         B().head("BB", 4)
             .i16(100)
             .i16(100)
             .head("Bp", 14)
             .u16(1)
             .u32(6)
             .f32(1.5f)
             .f32(1)
             .head("BC", 0)
             .head("B0", 12)
             .u16(1)
             .u32(2)
             .u32(10)
             .u8(0x05)
             .u8(0x45)
             .b},
        {"BP when a delta passes int16", [&] { return tvk_moveto(d, &leftEdge) && tvk_lineto(d, 2, jump); },
         B().head("BB", 4)
             .i16(-32768)
             .i16(100)
             .head("BP", 14)
             .u16(2)
             .u32(6)
             .i16(7232)
             .i16(100)
             .i16(32767)
             .i16(100)
             .b},
        {"Bp when a point passes int16", [&] { return tvk_newpath(d) && tvk_lineto(d, 1, far); },
         B().head("BA", 0).head("Bp", 14).u16(1).u32(6).f32(100).f32(32768).b},
        {"Bp from 28.4", [&] { return tvk_linetoF(d, 1, fix); },
         B().head("Bp", 14).u16(1).u32(6).f32(1.5f).f32(1).b},
        {"BU",
         [&] {
             // The count field holds curves, not points: three points make one curve, and the
             // length is 6+3*4=18.
             const POINTL c[] = {{1, 2}, {3, 4}, {5, 6}};
             return tvk_curveto(d, 3, c);
         },
         B().head("BU", 18).u16(1).u32(6).i16(1).i16(2).i16(3).i16(4).i16(5).i16(6).b},
        {"Bu from 28.4",
         [&] {
             // Each value is divided by 16: 8 becomes 0.5, -16 becomes -1 and 48 becomes 3.
             const POINTFIX c[] = {{16, 32}, {8, 0}, {-16, 48}};
             return tvk_curvetoF(d, 3, c);
         },
         B().head("Bu", 30).u16(1).u32(6).f32(1).f32(2).f32(0.5f).f32(0).f32(-1).f32(3).b},
        {"BD sends AK first", [&] { return tvk_drawpath(d, 2); }, B().head("AK", 1).u8(2).head("BD", 0).b},
    });
}

// In the first byte 0x80 means that more bytes follow, 0x40 is the sign, and six bits hold the top
// of the magnitude; following bytes hold seven bits each. So -200 is C1 48, since 1*128+72=200.
// One byte reaches 62 and two bytes 8190: the next values, 63 and 8191, already take the longer
// form.
TEST_F(DrawingRecords, DeltaCodeLengthsAtTheirBoundaries) {
    struct Case {
        LONG value;
        Bytes code;
    } cases[] = {
        {5, {0x05}},
        {-5, {0x45}},
        {62, {0x3E}},
        {-62, {0x7E}},
        {63, {0x80, 0x3F}},
        {100, {0x80, 0x64}},
        {-200, {0xC1, 0x48}},
        {8190, {0xBF, 0x7E}},
        {-8190, {0xFF, 0x7E}},
        {8191, {0x80, 0xBF, 0x7F}},
        {-8191, {0xC0, 0xBF, 0x7F}},
        {32767, {0x81, 0xFF, 0x7F}},
        {-32768, {0xC2, 0x80, 0x00}},
    };
    for (const Case& c : cases) {
        // Three bytes are enough for the longest code in the table: -32768 is C2 80 00, since
        // 2*16384=32768.
        BYTE out[3] = {};
        // The return value is the code length, so just the bytes that were written are compared.
        const DWORD n = tvk_putvarint(c.value, out);
        EXPECT_EQ(hex(Bytes(out, out + n)), hex(c.code)) << c.value;
    }
}

// The count field of a point list is 16 bits wide, so 65535 is the most that one record can state.
// The lists here sit on that limit and one past it.
TEST_F(DrawingRecords, LongPointListsAreSplit) {
    struct Count {
        std::vector<std::pair<std::string, DWORD>> records; // opcode name, count field
    };
    // Reads the records of a stream of point-list records: name and first u16.
    const auto heads = [](const Bytes& s) {
        std::vector<std::pair<std::string, DWORD>> out;
        // Steps from record to record by the six head bytes and the payload length, and stops when
        // no complete head is left.
        for (size_t at = 0; at + 6 <= s.size();) {
            // The top byte is widened to DWORD before the shift; as an int, a value of 0x80 or
            // more would be shifted into the sign bit.
            DWORD len = s[at + 2] | s[at + 3] << 8 | s[at + 4] << 16 | DWORD(s[at + 5]) << 24;
            // A record without payload, such as BA, has no count to read. It is listed with 0,
            // which also keeps the read from going past the end of the stream.
            out.push_back(
                {std::string{char(s[at]), char(s[at + 1])}, len < 2 ? 0 : DWORD(s[at + 6] | s[at + 7] << 8)});
            at += 6 + len;
        }
        return out;
    };
    const auto points = [](size_t n) {
        std::vector<POINTL> p(n);
        // Small, repeating coordinates keep the points and their deltas well within int16, so the
        // length of the list is what causes a split.
        for (size_t i = 0; i < n; ++i)
            p[i] = {LONG(i % 1000), LONG(i % 7)};
        return p;
    };
    using Heads = std::vector<std::pair<std::string, DWORD>>;
    DEVDATA* d = pdev_;
    std::vector<POINTL> p = points(65536);
    // tvk_movetoF leaves the current point unknown even for whole values, which selects BP over
    // B0. The zeros also make the first two payload bytes of Bb read as count 0.
    POINTFIX fx[2] = {};
    EXPECT_EQ(heads(stream([&] { return tvk_movetoF(d, fx) && tvk_lineto(d, 65535, p.data()); })),
              (Heads{{"Bb", 0}, {"BP", 65535}}));
    EXPECT_EQ(heads(stream([&] { return tvk_movetoF(d, fx) && tvk_lineto(d, 65536, p.data()); })),
              (Heads{{"Bb", 0}, {"BP", 65535}, {"BP", 1}}));
    // After tvk_newpath the current point counts as known, so the same points go as B0, with the
    // same split into 65535 and 1.
    EXPECT_EQ(heads(stream([&] { return tvk_newpath(d) && tvk_lineto(d, 65536, p.data()); })),
              (Heads{{"BA", 0}, {"B0", 65535}, {"B0", 1}}));
    std::vector<POINTL> c = points(3 * 65536);
    EXPECT_EQ(heads(stream([&] { return tvk_curveto(d, 3 * 65535, c.data()); })), (Heads{{"BU", 65535}}));
    // One curve more than a record can count. The first record takes 21845 curves, which are 65535
    // points, and the second the other 43691; together they make 65536.
    EXPECT_EQ(heads(stream([&] { return tvk_curveto(d, 3 * 65536, c.data()); })),
              (Heads{{"BU", 21845}, {"BU", 43691}}));

    // The second B0 record continues from the last point of the first.
    const Bytes s = stream([&] { return tvk_newpath(d) && tvk_lineto(d, 65536, p.data()); });
    // The last point differs from the one before by 535-534=1 in x and 1-0=1 in y, so the stream
    // must end in 01 01. Had the second record been counted from another point, such as (0,0), x
    // would need the two-byte code for 535.
    const Bytes tail(s.end() - 2, s.end());
    const LONG dx = p[65535].x - p[65534].x, dy = p[65535].y - p[65534].y;
    // Room for two codes of up to three bytes each.
    BYTE code[6];
    DWORD n = tvk_putvarint(dx, code);
    n += tvk_putvarint(dy, code + n);
    EXPECT_EQ(hex(tail), hex(Bytes(code + n - 2, code + n)));
}

TEST_F(DrawingRecords, FiguresAndImagesInBothForms) {
    DEVDATA* d = pdev_;
    // The images of this table ask for no compression: sample kind 1 (setting 330 = 0).
    kavtest::setSettingNumber(330, &d->settings.tvk, d->printerData, 0);
    // An ellipse is sent as centre and radii, so halving decides its form. box gives centre
    // (20,40) and radii 10 and 20, all whole. odd is 21 wide, which gives 20.5 and 10.5 and so Cc.
    // flat has no height, and its zero radius makes it a box record.
    const RECTL box{10, 20, 30, 60}, odd{10, 20, 31, 60}, flat{10, 20, 30, 20}, big{-40000, 0, 0, 10};
    const BYTE rows[] = {0x80, 0x01};
    // Nine pixels need two bytes a row. The CP data begins at 29 after the integer fields, and at
    // 45 in Cp, where eight values grow from 2 to 4 bytes each.
    TvkImageMask mask{{7, 8}, 9, 1, 1, {1, 0, 0, 1, 0, 0}, rows};
    TvkImageMask maskF = mask;
    // Just this one element is fractional, but the position and the whole matrix follow it into
    // floats.
    maskF.matrix[4] = 0.5f;
    // Serves twice: as the two palette entries of the indexed image and as the pixel data of
    // directF, whose single pixel takes the first three bytes.
    const BYTE palette[] = {1, 2, 3, 4, 5, 6};
    const BYTE pixels[] = {0x01, 0x10}; // 4 x 1 four-bit pixels
    const BYTE mrow[] = {0xF0};
    TvkImage indexed{
        {7, 8}, {4, 0, 0, 1, 0, 0}, 4, 1, mrow, TVK_IMAGE_INDEXED, 2, palette, 4, pixels, FALSE, 1, 0};
    // 70000 in the destination forces Cq although the matrix is whole. Its fixed part is 74 bytes
    // against 58 in CQ, and with 3 pixel bytes the payload is 77.
    TvkImage directF{
        {70000, 8}, {1, 0, 0, 1, 0, 0}, 1, 1, nullptr, TVK_IMAGE_DIRECT, 0, nullptr, 8, palette, FALSE, 1, 0};
    // A JPEG image of 100 x 70 pixels, its 5 bytes sent in two parts.
    TvkImage jpeg{{0, 0}, {1, 0, 0, 1, 0, 0}, 100, 70, nullptr, 5, 0, nullptr, 8, nullptr, FALSE, 1, 4};
    const BYTE part1[] = {0xFF, 0xD8, 0xFF}, part2[] = {0xD9, 0x00};
    expectGolden({
        {"CC", [&] { return tvk_drawellipse(d, 2, &box); },
         B().head("AK", 1).u8(2).head("CC", 12).i16(20).i16(40).i16(10).i16(20).i16(0).i16(360).b},
        {"odd width goes as Cc", [&] { return tvk_drawellipse(d, 1, &odd); },
         B().head("AK", 1).u8(1).head("Cc", 24).f32(20.5f).f32(40).f32(10.5f).f32(20).f32(0).f32(360).b},
        {"radius 0 goes as CG", [&] { return tvk_drawellipse(d, 3, &flat); },
         B().head("AK", 1).u8(3).head("CG", 8).i16(10).i16(20).i16(30).i16(20).b},
        {"float radius 0 goes as Cg", [&] { return tvk_drawellipseF(d, 1, 1.5f, 2, 1.5f, 4); },
         B().head("AK", 1).u8(1).head("Cg", 16).f32(1.5f).f32(2).f32(1.5f).f32(4).b},
        {"CG", [&] { return tvk_drawbox(d, 2, &box); },
         B().head("AK", 1).u8(2).head("CG", 8).i16(10).i16(20).i16(30).i16(60).b},
        {"CG out of range goes as Cg", [&] { return tvk_drawbox(d, 2, &big); },
         B().head("AK", 1).u8(2).head("Cg", 16).f32(-40000).f32(0).f32(0).f32(10).b},
        {"CP", [&] { return tvk_drawimagemask(d, &mask); },
         B().head("CP", 31)
             .i16(7)
             .i16(8)
             .u16(9)
             .u16(1)
             .u8(1)
             .i16(1)
             .i16(0)
             .i16(0)
             .i16(1)
             .i16(0)
             .i16(0)
             .u32(2)
             .u32(29)
             .u8(0x80)
             .u8(0x01)
             .b},
        {"Cp for a fractional matrix", [&] { return tvk_drawimagemask(d, &maskF); },
         B().head("Cp", 47)
             .f32(7)
             .f32(8)
             .u16(9)
             .u16(1)
             .u8(1)
             .f32(1)
             .f32(0)
             .f32(0)
             .f32(1)
             .f32(0.5f)
             .f32(0)
             .u32(2)
             .u32(45)
             .u8(0x80)
             .u8(0x01)
             .b},
        // m = 1, p = 6, i = 2: palette at 59, image at 65; the rotation hint needs w, h > 64.
        {"CQ indexed with a mask", [&] { return tvk_drawimage(d, &indexed); },
         B().head("CQ", 67)
             .i16(7)
             .i16(8)
             .i16(4)
             .i16(0)
             .i16(0)
             .i16(1)
             .i16(0)
             .i16(0)
             .u16(4)
             .u16(1)
             .u8(2)
             .u8(0)
             .u32(1)
             .u8(2)
             .u8(11)
             .u8(8)
             .u16(2)
             .u16(6)
             .u32(59)
             .u8(1)
             .u8(4)
             .u8(1)
             .u32(2)
             .u32(58)
             .u32(65)
             .u16(1)
             .u32(0)
             .u8(0xF0)
             .u8(1)
             .u8(2)
             .u8(3)
             .u8(4)
             .u8(5)
             .u8(6)
             .u8(0x01)
             .u8(0x10)
             .b},
        {"Cq direct for a destination out of range", [&] { return tvk_drawimage(d, &directF); },
         B().head("Cq", 77)
             .f32(70000)
             .f32(8)
             .f32(1)
             .f32(0)
             .f32(0)
             .f32(1)
             .f32(0)
             .f32(0)
             .u16(1)
             .u16(1)
             .u8(1)
             .u8(0)
             .u32(0)
             .u8(2)
             .u8(4)
             .u8(0)
             .u16(0)
             .u16(0)
             .u32(74)
             .u8(1)
             .u8(8)
             .u8(1)
             .u32(3)
             .u32(0)
             .u32(74)
             .u16(1)
             .u32(0)
             .u8(1)
             .u8(2)
             .u8(3)
             .b},
        {"direct image: the Cq head, then the parts as they come",
         [&] {
             // The head goes out first and already states 74+5=79 bytes, so the parts that follow
             // have to add up to the 5 announced: 3 and then 2. No second head appears between
             // them.
             return tvkc_beginimage(d, &jpeg, 5) && tvkc_drawscanline(d, part1, 3) &&
                    tvkc_drawscanline(d, part2, 2);
         },
         B().head("Cq", 79)
             .f32(0)
             .f32(0)
             .f32(1)
             .f32(0)
             .f32(0)
             .f32(1)
             .f32(0)
             .f32(0)
             .u16(100)
             .u16(70)
             .u8(1)
             .u8(0)
             .u32(0)
             .u8(2)
             .u8(5)
             .u8(0)
             .u16(0)
             .u16(0)
             .u32(74)
             .u8(1)
             .u8(8)
             .u8(1)
             .u32(5)
             .u32(0)
             .u32(74)
             .u16(4)
             .u32(1)
             .u8(0xFF)
             .u8(0xD8)
             .u8(0xFF)
             .u8(0xD9)
             .u8(0x00)
             .b},
    });
}

// Strings carry their lengths in bytes, two for each character. Positions after the first travel
// as offsets from the first character, so n characters have n-1 offsets.
TEST_F(DrawingRecords, TextRecordsInBothForms) {
    DEVDATA* d = pdev_;
    const POINTL at{10, 20}, far{40000, 20};
    const WORD codes[] = {0x41, 0x42, 0x43};
    // Offsets are 25-10=15 and 45-10=35. The fixed part is 17 bytes, the codes begin at 17+2*2=21,
    // and six code bytes bring the payload to 27.
    const POINTL pos[] = {{10, 20}, {25, 20}, {45, 20}};
    // The second offset is 40000-10=39990. It passes int16, so the start point, which would fit by
    // itself, goes as floats too.
    const POINTL posFar[] = {{10, 20}, {40000, 20}};
    expectGolden({
        {"DA sets bit 0", [&] { return tvk_setfont(d, 0x1234); }, B().head("DA", 2).u16(0x1235).b},
        {"DC", [&] { return tvk_drawstringA(d, &at, TVK_SPACING_ADVANCE, 12, 2, codes); },
         B().head("DC", 17).i16(10).i16(20).u8(1).i16(12).u16(4).u32(13).u16(0x41).u16(0x42).b},
        {"Dc for a start out of range",
         [&] { return tvk_drawstringA(d, &far, TVK_SPACING_SINGLE, 0, 1, codes); },
         B().head("Dc", 21).f32(40000).f32(20).u8(2).f32(0).u16(2).u32(19).u16(0x41).b},
        {"DD", [&] { return tvk_drawstringB(d, 1, 3, pos, codes); },
         B().head("DD", 27)
             .i16(10)
             .i16(20)
             .u8(1)
             .u16(2)
             .u32(17)
             .u16(6)
             .u32(21)
             .i16(15)
             .i16(35)
             .u16(0x41)
             .u16(0x42)
             .u16(0x43)
             .b},
        {"Dd for an offset out of range", [&] { return tvk_drawstringB(d, 1, 2, posFar, codes); },
         B().head("Dd", 29)
             .f32(10)
             .f32(20)
             .u8(1)
             .u16(1)
             .u32(21)
             .u16(4)
             .u32(25)
             .f32(39990)
             .u16(0x41)
             .u16(0x42)
             .b},
        {"DD of one character", [&] { return tvk_drawstringB(d, 1, 1, pos, codes); },
         B().head("DD", 19).i16(10).i16(20).u8(1).u16(0).u32(17).u16(2).u32(17).u16(0x41).b},
    });
}

// An 8 x 8 bitmap glyph: 18 head bytes, 8 rows of one byte, two 0x11 bytes.
Bytes bitmapBlock8x8(const BYTE* rows) {
    B b;
    // The first word combines the block size with the kind flag, so the size has to include head,
    // rows and padding: 18+8+2=28. The fields here are high byte first, unlike those of the record
    // around the block.
    b.be32(28 | TVK_GLYPH_BITMAP).bef32(1).bef32(-8).be16(8).be16(8).u8(1).u8(1);
    // Reads eight bytes through a bare pointer, so the caller must pass at least that many.
    for (int i = 0; i < 8; ++i)
        b.u8(rows[i]);
    // Bitmap blocks are padded to a multiple of 4 with 0x11, while the outline blocks below are
    // padded with 0x22.
    return b.fill(0x11, 2).b;
}

TEST_F(DrawingRecords, GlyphBlocksAndGlyphRecords) {
    DEVDATA* d = pdev_;
    const BYTE rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const TvkGlyph bitmap{TVK_GLYPH_KIND_BITMAP, 1, -8, 8, 8, rows, FALSE, 0, 0, nullptr, 0, nullptr};
    // Checked first and fatally, because the expected records below build on a block of 28 bytes.
    ASSERT_EQ(tvk_glyphblocksize(&bitmap), 28u);
    // A triangle: move, line, line, close, end (five codes: the last in a high nibble).
    const POINTFIX pts[] = {{0, 0}, {16, 8}, {-24, 32}};
    const BYTE types[] = {TVK_OUTLINE_MOVE, TVK_OUTLINE_LINE, TVK_OUTLINE_LINE, TVK_OUTLINE_CLOSE,
                          TVK_OUTLINE_END};
    const TvkGlyph outline{TVK_GLYPH_KIND_OUTLINE, 0, 0,   0, 0,    nullptr, FALSE,
                           TVK_GLYPH_OUTLINE_GRAY, 3, pts, 5, types};
    // Same points and codes in the other form and with the other flag, so the two blocks differ in
    // their first word, their point encoding and their size.
    TvkGlyph outlineF = outline;
    outlineF.floatForm = TRUE;
    outlineF.flags = TVK_GLYPH_OUTLINE_BOLD;
    // 8 + 3 x 4 + 3 = 23 -> 24; float: 8 + 24 + 3 = 35 -> 36.
    const Bytes outlineBlock = B().be32(24 | TVK_GLYPH_OUTLINE_GRAY)
                                   .be16(3)
                                   .be16(5)
                                   .be16(0)
                                   .be16(0)
                                   .be16(64)
                                   .be16(32)
                                   .be16(0xFFA0)
                                   .be16(128)
                                   .u8(0x12)
                                   .u8(0x25)
                                   .u8(0x60)
                                   .fill(0x22, 1)
                                   .b;
    const Bytes outlineBlockF = B().be32(36 | TVK_GLYPH_OUTLINE_FLOAT | TVK_GLYPH_OUTLINE_BOLD)
                                    .be16(3)
                                    .be16(5)
                                    .bef32(0)
                                    .bef32(0)
                                    .bef32(1)
                                    .bef32(0.5f)
                                    .bef32(-1.5f)
                                    .bef32(2)
                                    .u8(0x12)
                                    .u8(0x25)
                                    .u8(0x60)
                                    .fill(0x22, 1)
                                    .b;
    // 28.4 x 4 of 0x2000 passes int16: the glyph asked for in the 16-bit form goes in floats.
    const POINTFIX wide[] = {{0x2000, 0}};
    const BYTE endOnly[] = {TVK_OUTLINE_MOVE};
    const TvkGlyph tooWide{TVK_GLYPH_KIND_OUTLINE, 0, 0, 0, 0, nullptr, FALSE, 0, 1, wide, 1, endOnly};
    const Bytes tooWideBlock =
        B().be32(20 | TVK_GLYPH_OUTLINE_FLOAT).be16(1).be16(1).bef32(512).bef32(0).u8(0x10).fill(0x22, 3).b;
    const Bytes bm = bitmapBlock8x8(rows);
    const POINTL one[] = {{100, 200}};
    const POINTL line[] = {{100, 200}, {130, 200}};
    const POINTL column[] = {{100, 200}, {100, 230}};
    // Both coordinates change, so each further glyph needs an x and a y offset, here -10 and 30.
    // The count field counts values, not pairs: 2 for two glyphs, against 1 in the single-axis
    // modes.
    const POINTL scattered[] = {{100, 200}, {90, 230}};
    // 40000-100=39900 does not fit int16, so the run goes as Df.
    const POINTL farOff[] = {{100, 200}, {40000, 200}};
    const TvkGlyph two[] = {bitmap, bitmap};
    // Blocks of either form may share a record, since the form of a glyph is separate from that of
    // the record: 24+36=60 glyph bytes, and 22+60=82 for the payload.
    const TvkGlyph mixed[] = {outline, outlineF};
    expectGolden({
        {"DE: one glyph, run mode 1, count 1",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 1, one, &bitmap); },
         B().head("DE", 47).i16(100).i16(200).u8(1).i16(0).i16(0).u16(1).u32(19).u32(28).raw(bm).b},
        {"De", [&] { return tvk_drawDirectDataHeaderBF(d, TVK_RUN_X, 1, one, &bitmap); },
         B().head("De", 55).f32(100).f32(200).u8(1).f32(0).u32(0).u16(1).u32(27).u32(28).raw(bm).b},
        {"DF on one baseline: mode 1, one x offset",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 2, line, two); },
         B().head("DF", 78)
             .i16(100)
             .i16(200)
             .u8(1)
             .u8(1)
             .u16(1)
             .u32(20)
             .u32(22)
             .u32(56)
             .i16(30)
             .raw(bm)
             .raw(bm)
             .b},
        {"DF in one column: mode 2",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_Y, 2, column, mixed); },
         B().head("DF", 82)
             .i16(100)
             .i16(200)
             .u8(1)
             .u8(2)
             .u16(1)
             .u32(20)
             .u32(22)
             .u32(60)
             .i16(30)
             .raw(outlineBlock)
             .raw(outlineBlockF)
             .b},
        {"DF mode 3: pairs", [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_XY, 2, scattered, two); },
         B().head("DF", 80)
             .i16(100)
             .i16(200)
             .u8(1)
             .u8(3)
             .u16(2)
             .u32(20)
             .u32(24)
             .u32(56)
             .i16(-10)
             .i16(30)
             .raw(bm)
             .raw(bm)
             .b},
        {"Df for an offset out of range",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 2, farOff, two); },
         B().head("Df", 84)
             .f32(100)
             .f32(200)
             .u8(1)
             .u8(1)
             .u16(1)
             .u32(24)
             .u32(28)
             .u32(56)
             .f32(39900)
             .raw(bm)
             .raw(bm)
             .b},
        {"16-bit outline points that do not fit go as floats",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 1, one, &tooWide); },
         B().head("DE", 39).i16(100).i16(200).u8(1).i16(0).i16(0).u16(1).u32(19).u32(20).raw(tooWideBlock).b},
        {"DL",
         [&] {
             // Address 128 is sent as granule 128/64=2 by all three calls. The second show call
             // asks for floats and gives Dm with the same granule.
             return tvk_registcharb(d, 128, &bitmap) && tvk_showcharb(d, 128, 1, 2) &&
                    tvk_showcharbF(d, 128, 1, 2);
         },
         B().head("DL", 38)
             .u16(2)
             .u32(28)
             .u32(10)
             .raw(bm)
             .head("DM", 6)
             .i16(1)
             .i16(2)
             .u16(2)
             .head("Dm", 10)
             .f32(1)
             .f32(2)
             .u16(2)
             .b},
        {"DI / Di", [&] { return tvk_showcharF(d, 128, 1, 2); }, B().head("Di", 12).f32(1).f32(2).u32(128).b},
    });

    // The printer-language version chooses between the address and the granule records.
    setLanguageVersion(0x01010800);
    expectGolden({{"DH and DI below 0x01010801",
                   [&] {
                       // The 40000 in the last call is out of int16 range, so Di follows DI; the
                       // address stays 128 in both.
                       return tvk_registchar(d, 128, &bitmap) && tvk_showchar(d, 128, 1, 2) &&
                              tvk_showchar(d, 128, 1, 40000);
                   },
                   B().head("DH", 40)
                       .u32(128)
                       .u32(28)
                       .u32(12)
                       .raw(bm)
                       .head("DI", 8)
                       .i16(1)
                       .i16(2)
                       .u32(128)
                       .head("Di", 12)
                       .f32(1)
                       .f32(40000)
                       .u32(128)
                       .b}});
    // The first version on the other side of the limit. The same register and show calls now carry
    // granule 2 in 16 bits where they had address 128 in 32 bits.
    setLanguageVersion(0x01010801);
    expectGolden({{"DL and DM from 0x01010801",
                   [&] { return tvk_registchar(d, 128, &bitmap) && tvk_showchar(d, 128, 1, 2); },
                   B().head("DL", 38).u16(2).u32(28).u32(10).raw(bm).head("DM", 6).i16(1).i16(2).u16(2).b}});
}

// Reads (opcode, first u16 after the fixed position fields) of consecutive records.
std::vector<std::string> opcodes(const Bytes& s) {
    std::vector<std::string> out;
    // Moves on by the head and the stated length, and gives back just the opcode letters in stream
    // order.
    for (size_t at = 0; at + 6 <= s.size();) {
        const DWORD len = s[at + 2] | s[at + 3] << 8 | s[at + 4] << 16 | DWORD(s[at + 5]) << 24;
        out.push_back(std::string{char(s[at]), char(s[at + 1])});
        at += 6 + len;
    }
    return out;
}

uint16_t u16At(const Bytes& s, size_t at) {
    // at() throws on an index past the end, so a stream that is too short fails the test instead
    // of giving stray bytes.
    return uint16_t(s.at(at) | s.at(at + 1) << 8);
}

TEST_F(DrawingRecords, RegressionCharacterBytesNeverWrapPast32767Characters) {
    DEVDATA* d = pdev_;
    // 32768 characters take 65536 bytes, one more than the 16-bit byte count can state; cut to 16
    // bits it would read 0.
    const ULONG n = 32768;
    std::vector<WORD> codes(n, 0x41);
    std::vector<POINTL> pos(n);
    for (ULONG i = 0; i < n; ++i)
        pos[i] = {LONG(i % 100), 5};
    const POINTL at{0, 5};
    // DC: 32,767 codes in the first record, the last at x + 32,767 x advance 1.
    const Bytes a = stream([&] { return tvk_drawstringA(d, &at, TVK_SPACING_ADVANCE, 1, n, codes.data()); });
    ASSERT_EQ(opcodes(a), (std::vector<std::string>{"DC", "DC"}));
    // The byte count follows the six head bytes, the start point (4), the spacing (1) and the
    // advance (2).
    EXPECT_EQ(u16At(a, 6 + 7), 2 * 32767);
    const size_t second = 6 + 13 + 2 * 32767;
    // The second record starts where the first stopped: 0+32767*1, which is still in range for the
    // integer form.
    EXPECT_EQ(int16_t(u16At(a, second + 6)), 32767);
    EXPECT_EQ(u16At(a, second + 6 + 7), 2);
    // DD: the second record starts at its own first character.
    const Bytes b = stream([&] { return tvk_drawstringB(d, 1, n, pos.data(), codes.data()); });
    ASSERT_EQ(opcodes(b), (std::vector<std::string>{"DD", "DD"}));
    EXPECT_EQ(u16At(b, 6 + 11), 2 * 32767);
    // The first payload has 17 fixed bytes, 32766 offsets and 32767 codes of two bytes each.
    // 17+2*32766+2*32767 is the same as 15+4*32767.
    const size_t next = 6 + 15 + 4 * 32767;
    EXPECT_EQ(u16At(b, next + 6), pos[32767].x);
    EXPECT_EQ(u16At(b, next + 6 + 5), 0); // no offsets: one character
}

TEST_F(DrawingRecords, RegressionGlyphsPastTheRunLimitContinueInFurtherRecords) {
    DEVDATA* d = pdev_;
    const BYTE row = 0xFF;
    const TvkGlyph g{TVK_GLYPH_KIND_BITMAP, 0, 0, 1, 1, &row, FALSE, 0, 0, nullptr, 0, nullptr};
    // Two glyphs past the limit for pairs, so the second record has one offset pair and its count
    // can be checked.
    const ULONG n = TVK_MAX_RUN_GLYPHS_PAIRS + 2;
    std::vector<TvkGlyph> glyphs(n, g);
    std::vector<POINTL> pos(n);
    for (ULONG i = 0; i < n; ++i)
        pos[i] = {LONG(i % 50), LONG(i % 30)};
    const Bytes s =
        stream([&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_XY, n, pos.data(), glyphs.data()); });
    ASSERT_EQ(opcodes(s), (std::vector<std::string>{"DF", "DF"}));
    // 32768 glyphs have 32767 pairs, or 65534 values, the largest even number that a 16-bit count
    // can hold.
    EXPECT_EQ(u16At(s, 6 + 6), 2 * 32768 - 2);
    // Skips the first record: 6 head bytes, 20 fixed bytes, 4 bytes a pair and 20 a glyph, since
    // 18+1=19 is padded to 20.
    const size_t second = 6 + 20 + 4ull * 32767 + 20ull * 32768;
    // The second run starts at its own first glyph: 32768%50=18 here and 32768%30=8 for y.
    EXPECT_EQ(u16At(s, second + 6), pos[32768].x);
    EXPECT_EQ(u16At(s, second + 6 + 2), pos[32768].y);
    EXPECT_EQ(u16At(s, second + 6 + 6), 2);
}

TEST_F(DrawingRecords, WritersThatCannotFinishWriteNothing) {
    DEVDATA* d = pdev_;
    // Exactly the mask below: 256/8=32 bytes a row times 128 rows is 4096.
    std::vector<BYTE> rows(4096, 0xAA);
    TvkImageMask mask{{0, 0}, 256, 128, 0, {1, 0, 0, 1, 0, 0}, rows.data()};
    // One element more than the count byte of the dash record can state.
    const LONG dash[256] = {};
    const BYTE bigRow[300] = {};
    // 2056 pixels need 257 bytes a row, but the row length in a glyph block is a single byte.
    // bigRow is longer than that, so the source data is not what stops the writer.
    const TvkGlyph wide{TVK_GLYPH_KIND_BITMAP, 0, 0, 2048 + 8, 1, bigRow, FALSE, 0, 0, nullptr, 0, nullptr};
    const POINTL at{0, 0};
    struct Case {
        const char* what;
        std::function<BOOL()> write;
    } cases[] = {
        {"image mask without memory",
         [&] {
             // Armed inside the lambda, after stream() has set up the buffer and started
             // recording, so that the failure is meant for the writer and not for the setup.
             KavPlat_FailEngineAllocation(1);
             return tvk_drawimagemask(d, &mask);
         }},
        {"dash pattern of 256 elements", [&] { return tvk_setlinestyle(d, 256, dash, 0, 0); }},
        {"bitmap rows longer than 255 bytes",
         [&] { return tvk_drawDirectDataHeaderB(d, TVK_RUN_X, 1, &at, &wide); }},
        {"colour pattern past 32 bits",
         [&] { return tvk_setrasterpattern(d, 2, nullptr, 65535, 65535, rows.data()); }},
        {"granule past 16 bits", [&] { return tvk_showcharb(d, 64u * 65536u, 0, 0); }},
        {"unknown run mode", [&] { return tvk_drawDirectDataHeaderB(d, 4, 1, &at, &wide); }},
    };
    // The 65535 x 65535 pattern would need 65535*65535*3 bytes, about 12.9 thousand million, while
    // rows holds 4096, so it has to be refused before the pixels are read. Address 64*65536 gives
    // granule 65536, one past 16 bits.
    for (const Case& c : cases) {
        // Starts as TRUE, the opposite of the expected result, so FALSE has to come from the
        // writer.
        BOOL ok = TRUE;
        const Bytes s = stream(c.write, &ok);
        // Turned off again after every case, so a failure still pending does not reach the next
        // writer.
        KavPlat_FailEngineAllocation(0);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_TRUE(s.empty()) << c.what << ": " << hex(s);
    }
}

} // namespace
