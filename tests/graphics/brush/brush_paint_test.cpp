// The paint records of every brush kind as the stream reader reads them back: the raster
// operation and background mode from the mix, solid colours, hatches, one-bit and colour
// patterns with their origins in both forms, the brush of a source copy, the stamp
// colour patterns, and the brushes that cannot be sent.
#include <gtest/gtest.h>

#include <memory>

#include "brush_fixture.h"

namespace {

using brushtest::Bytes;
using brushtest::PatternSurface;
using brushtest::Realized;
using brushtest::TableXlate;
using Records = std::vector<std::string>;

// Both bytes are F0, the copy operation, for foreground and background alike. Patterns set with it
// therefore follow "AL 1/13" and an opaque mode 1.
constexpr ROP4 kCopyPen = 0xF0F0;

// One brush of each kind, with the surfaces and translations its realization came from.
struct Brushes {
    TableXlate hatchColours{{0x0000FF, 0xFF0000}}; // entry 0 background, entry 1 hatch
    TableXlate palette{{0x000000, 0x010203, 0x040506, 0x070809}};
    TableXlate identity;
    // These rows back both the hatches and the brush with the solid hatch code. None of the
    // expected records shows the 0xEF bits.
    PatternSurface eight{BMF_1BPP, 8, std::vector<Bytes>(8, Bytes{0xEF})};
    // Twelve pixels fill a byte and a half, so a row is sent as the two bytes AB C0 although its
    // stored form is padded to four.
    PatternSurface oneBit{BMF_1BPP, 12, {{0xAB, 0xC0}, {0x12, 0x30}}};
    // Stored bottom-up, with pixels 1, 2 and 3. Pixel 1 finds palette entry 0x010203, which is
    // sent low byte first as 03 02 01.
    PatternSurface fourBit{BMF_4BPP, 3, {{0x12, 0x30}}, false};
    PatternSurface eightBit{BMF_8BPP, 2, {{2, 0}}};
    PatternSurface trueColour{BMF_24BPP, 2, {{1, 2, 3, 4, 5, 6}}, false};
    // The first pixel is 0x1234, low byte first. The identity translation leaves its value alone,
    // and it is sent as the three bytes 34 12 00.
    PatternSurface highColour{BMF_16BPP, 2, {{0x34, 0x12, 0, 0}}};
    // A brush with the solid hatch code takes its colour from entry 1, so the expected records
    // show 00ff00 and not entry 0.
    TableXlate solidSix{{0x0000FF, 0x00FF00}};

    BRUSHOBJ solid{0x00112233, nullptr, 0};
    // The realized brushes are built from the surfaces and translations above. Members are
    // initialized in declaration order, so these have to stay below them.
    std::vector<std::unique_ptr<Realized>> hatches;
    // HS_DDI_MAX as the hatch code makes a realized brush paint as a solid colour; the code one
    // above it, used for the next ones, makes it a pattern.
    Realized six{eight.so, &solidSix.xo, HS_DDI_MAX};
    Realized mask{oneBit.so, &hatchColours.xo, HS_DDI_MAX + 1};
    Realized four{fourBit.so, &palette.xo, HS_DDI_MAX + 1};
    Realized byte{eightBit.so, &palette.xo, HS_DDI_MAX + 1};
    Realized rgb{trueColour.so, &identity.xo, HS_DDI_MAX + 1};
    Realized high{highColour.so, &identity.xo, HS_DDI_MAX + 1};

    Brushes() {
        // HS_HORIZONTAL is 0 and the codes are consecutive, so each brush lands at the index equal
        // to its code, which hatch() relies on.
        for (ULONG h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h)
            hatches.push_back(std::make_unique<Realized>(eight.so, &hatchColours.xo, h));
    }
    BRUSHOBJ* hatch(ULONG h) { return &hatches[h]->bo; }
};

class BrushPaint : public brushtest::BrushPdevTest {
protected:
    Brushes b;
    // Two different magnitudes, one of them negative, make a swapped coordinate or a lost sign
    // visible in the expected text.
    const POINTL origin{5, -6};
};

TEST_F(BrushPaint, EveryBrushKindGivesItsRecords) {
    struct Case {
        const char* what;
        ULONG target;
        BRUSHOBJ* brush;
        Records expected;
    };
    // The target number given to the call comes back in the colour, mode and pattern records. The
    // two-colour kinds use their translation in opposite ways: a hatch is drawn in entry 1 over a
    // background of entry 0, while a one-bit pattern carries entry 0 in its own record and entry 1
    // as the background. A null brush still gets its raster operation and succeeds.
    const std::vector<Case> cases = {
        {"no brush", 2, nullptr, {"AL 1/13"}},
        {"solid: blue in the low byte", 2, &b.solid, {"AL 1/13", "AM 1 2 #112233"}},
        {"solid pen", 1, &b.solid, {"AL 1/13", "AM 1 1 #112233"}},
        {"realized with the solid hatch code", 2, &b.six.bo, {"AL 1/13", "AM 1 2 #00ff00"}},
        {"hatch",
         2,
         b.hatch(HS_FDIAGONAL),
         {"AL 1/13", "AQ 2 mode 1 #0000ff", "AN 2 #ff0000 style 4 at 5,-6"}},
        {"hatch pen",
         1,
         b.hatch(HS_CROSS),
         {"AL 1/13", "AQ 1 mode 1 #0000ff", "AN 1 #ff0000 style 6 at 5,-6"}},
        {"one-bit pattern: rows without their padding",
         2,
         &b.mask.bo,
         {"AL 1/13", "AQ 2 mode 1 #ff0000", "AO 2 #0000ff 12x2 at 5,-6 abc01230"}},
        {"4-bit pattern through the palette",
         2,
         &b.four.bo,
         {"AL 1/13", "AP 2 3x1 at 5,-6 030201060504090807"}},
        {"8-bit pattern through the palette", 2, &b.byte.bo, {"AL 1/13", "AP 2 2x1 at 5,-6 060504000000"}},
        {"24-bit pattern as it is", 2, &b.rgb.bo, {"AL 1/13", "AP 2 2x1 at 5,-6 010203040506"}},
        {"16-bit pattern as translated", 2, &b.high.bo, {"AL 1/13", "AP 2 2x1 at 5,-6 341200000000"}},
    };
    for (const Case& c : cases) {
        // Starts as FALSE so that the success checked below has to come from the call.
        BOOL ok = FALSE;
        EXPECT_EQ(paint([&] { return SetObjectColor(pdev_, c.target, &origin, c.brush, kCopyPen); }, &ok),
                  c.expected)
            << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

// The style is the hatch code plus 2: HS_HORIZONTAL, 0, becomes style 2 and HS_DIAGCROSS, 5,
// becomes style 7. Style 1 is the one a source copy uses for a solid colour. A null origin is sent
// as 0,0.
TEST_F(BrushPaint, HatchCodesGiveTheirStyles) {
    for (ULONG h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h) {
        const Records got = paint([&] { return SetObjectColor(pdev_, 2, nullptr, b.hatch(h), kCopyPen); });
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2], "AN 2 #ff0000 style " + std::to_string(h + 2) + " at 0,0");
    }
}

// The low byte of the mix is the foreground operation and selects the number in the AL record; the
// high byte is the background operation. For 0xAA5A, 5A gives 7 and AA gives the transparent mode
// 2. For 0x55AA the AA is in the foreground, so it gives 11 and the mode stays opaque. A
// foreground byte that is no binary operation, such as 34 or 12, falls back to 13.
TEST_F(BrushPaint, MixCodesGiveTheRasterOperationAndBackgroundMode) {
    struct Case {
        ROP4 rop4;
        const char* al;
        const char* backMode;
    };
    // The background mode is transparent only where the background leaves the target.
    const std::vector<Case> cases = {
        {0xAAF0, "AL 1/13", "2"}, {0xF0F0, "AL 1/13", "1"}, {0x0000, "AL 1/1", "1"},
        {0xFFFF, "AL 1/16", "1"}, {0xAA5A, "AL 1/7", "2"},  {0x55AA, "AL 1/11", "1"},
        {0x1234, "AL 1/13", "1"}, {0xAA12, "AL 1/13", "2"},
    };
    for (const Case& c : cases) {
        for (BRUSHOBJ* brush : {b.hatch(HS_VERTICAL), &b.mask.bo}) {
            const Records got = paint([&] { return SetObjectColor(pdev_, 2, nullptr, brush, c.rop4); });
            ASSERT_EQ(got.size(), 3u) << std::hex << c.rop4;
            EXPECT_EQ(got[0], c.al) << std::hex << c.rop4;
            // Eleven characters reach just past the mode digit. The colour after it is cut off
            // because the hatch and the one-bit pattern have different backgrounds.
            EXPECT_EQ(got[1].substr(0, 11), std::string("AQ 2 mode ") + c.backMode) << std::hex << c.rop4;
        }
        // A solid brush has no background, so the mix shows in the AL record alone and no AQ
        // record appears.
        const Records solid = paint([&] { return SetObjectColor(pdev_, 2, nullptr, &b.solid, c.rop4); });
        EXPECT_EQ(solid, (Records{c.al, "AM 1 2 #112233"})) << std::hex << c.rop4;
    }
}

// One coordinate outside -32768 to 32767 is enough to move the whole record to the float form,
// whose name ends in a lower-case letter. 32768 and -32769 are the first values past each end;
// 32767 and -32768 still fit the short form.
TEST_F(BrushPaint, OriginsOutsideInt16TakeTheFloatForm) {
    struct Case {
        POINTL origin;
        BRUSHOBJ* brush;
        std::string last;
    };
    const std::vector<Case> cases = {
        {{32768, 5}, b.hatch(HS_HORIZONTAL), "An 2 #ff0000 style 2 at 32768,5"},
        {{32768, 5}, &b.mask.bo, "Ao 2 #0000ff 12x2 at 32768,5 abc01230"},
        {{5, -32769}, &b.rgb.bo, "Ap 2 2x1 at 5,-32769 010203040506"},
        {{32767, -32768}, b.hatch(HS_HORIZONTAL), "AN 2 #ff0000 style 2 at 32767,-32768"},
        {{32767, -32768}, &b.mask.bo, "AO 2 #0000ff 12x2 at 32767,-32768 abc01230"},
        {{32767, -32768}, &b.rgb.bo, "AP 2 2x1 at 32767,-32768 010203040506"},
    };
    for (const Case& c : cases) {
        // The origin changes nothing but the last record, so the ones before it are not compared.
        const Records got = paint([&] { return SetObjectColor(pdev_, 2, &c.origin, c.brush, kCopyPen); });
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), c.last);
        // A source copy's brush follows the same rule.
        const Records copy = paint([&] { return tvk_setpattern(pdev_, c.brush, &c.origin); });
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(copy.back(), c.last);
    }
}

// A source copy sends no AL record. A solid colour travels as a hatch record of style 1 at 0,0,
// ignoring the origin passed in, and a null brush sends nothing yet counts as success.
TEST_F(BrushPaint, SourceCopyBrushesGoWithoutRasterOperation) {
    struct Case {
        const char* what;
        BRUSHOBJ* brush;
        Records expected;
    };
    const std::vector<Case> cases = {
        {"no brush", nullptr, {}},
        {"solid: its colour at the page origin", &b.solid, {"AN 2 #112233 style 1 at 0,0"}},
        {"realized with the solid hatch code", &b.six.bo, {"AN 2 #00ff00 style 1 at 0,0"}},
        {"hatch, always opaque",
         b.hatch(HS_BDIAGONAL),
         {"AQ 2 mode 1 #0000ff", "AN 2 #ff0000 style 5 at 5,-6"}},
        {"one-bit pattern", &b.mask.bo, {"AQ 2 mode 1 #ff0000", "AO 2 #0000ff 12x2 at 5,-6 abc01230"}},
        {"colour pattern", &b.four.bo, {"AP 2 3x1 at 5,-6 030201060504090807"}},
    };
    for (const Case& c : cases) {
        BOOL ok = FALSE;
        EXPECT_EQ(paint([&] { return tvk_setpattern(pdev_, c.brush, &origin); }, &ok), c.expected) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

TEST_F(BrushPaint, StampColourPatterns) {
    setStampColour(0x00CC8844); // red 0x44, green 0x88, blue 0xCC
    struct Case {
        ULONG percent;
        const char* rows;
    };
    // The rows set the stated share of the 64 pixels: AA 00 55 00 has 8 of 32 bits set, AA 55 has
    // 8 of 16, and BB and EE have 6 of 8. Here the pattern record comes before the background
    // mode, and the mode is transparent.
    for (const Case& c :
         std::vector<Case>{{25, "aa005500aa005500"}, {50, "aa55aa55aa55aa55"}, {75, "bbbbeeeebbbbeeee"}}) {
        BOOL ok = FALSE;
        EXPECT_EQ(paint([&] { return SetStampColor(pdev_, 1, c.percent); }, &ok),
                  (Records{std::string("AO 1 #4488cc 8x8 at 0,0 ") + c.rows, "AQ 1 mode 2 #4488cc"}))
            << c.percent;
        EXPECT_TRUE(ok);
    }
    // Preset to TRUE so that the refusal of 30 percent must be reported by the call. No record may
    // come out with it.
    BOOL ok = TRUE;
    EXPECT_EQ(paint([&] { return SetStampColor(pdev_, 2, 30); }, &ok), Records{});
    EXPECT_FALSE(ok);
}

TEST_F(BrushPaint, TransparentStampsReplaceSolidColours) {
    setStampColour(0x00CC8844);
    const Records stamp = {"AL 1/13", "AO 2 #4488cc 8x8 at 0,0 bbbbeeeebbbbeeee", "AQ 2 mode 2 #4488cc"};
    stampTransparency(true);
    // With transparency on, a solid colour, the solid hatch code and a null brush all give the 75
    // percent stamp pattern at 0,0, whatever the origin. The cast is needed because the elements
    // of a braced list in a range loop must share one type.
    for (BRUSHOBJ* brush : {&b.solid, &b.six.bo, static_cast<BRUSHOBJ*>(nullptr)})
        EXPECT_EQ(paint([&] { return SetObjectColor(pdev_, 2, &origin, brush, kCopyPen); }), stamp);
    // Patterns keep their own records.
    EXPECT_EQ(paint([&] { return SetObjectColor(pdev_, 2, nullptr, b.hatch(HS_CROSS), kCopyPen); }).size(),
              3u);
    // Stamp drawing without transparency keeps the brush's colour.
    pdev_->jobInfo.stampTransparent = 0;
    EXPECT_EQ(paint([&] { return SetObjectColor(pdev_, 2, &origin, &b.solid, kCopyPen); }),
              (Records{"AL 1/13", "AM 1 2 #112233"}));
}

// Only the record names, for records whose rows are too long to compare.
Records names(const Records& records) {
    Records out;
    // A record without a space is kept whole, since find() then returns npos and substr() takes
    // everything.
    for (const std::string& r : records)
        out.push_back(r.substr(0, r.find(' ')));
    return out;
}

TEST_F(BrushPaint, BrushesThatCannotBeSentFailTheCall) {
    // Neither a solid colour nor a realized record: the call has to fail before its first record,
    // so even the AL record is absent.
    BRUSHOBJ unrealized{KAVPLAT_BRUSH_NOT_SOLID, nullptr, 0};
    BOOL ok = TRUE;
    EXPECT_EQ(paint([&] { return SetObjectColor(pdev_, 2, &origin, &unrealized, kCopyPen); }, &ok),
              Records{});
    EXPECT_FALSE(ok);
    ok = TRUE;
    EXPECT_EQ(paint([&] { return tvk_setpattern(pdev_, &unrealized, &origin); }, &ok), Records{});
    EXPECT_FALSE(ok);

    // One-bit patterns up to 32767 pixels a side, colour patterns up to 65535.
    struct Case {
        ULONG format;
        LONG width, height;
        Records names;
        BOOL result;
    };
    // The size is checked late. A refused one-bit pattern has already sent its AL and AQ records,
    // and a refused colour pattern its AL record; just the pattern record is held back.
    const std::vector<Case> cases = {
        {BMF_1BPP, 32768, 1, {"AL", "AQ"}, FALSE},
        {BMF_1BPP, 1, 32768, {"AL", "AQ"}, FALSE},
        {BMF_1BPP, 32767, 1, {"AL", "AQ", "AO"}, TRUE},
        {BMF_8BPP, 65536, 1, {"AL"}, FALSE},
        {BMF_8BPP, 1, 65536, {"AL"}, FALSE},
        {BMF_8BPP, 65535, 1, {"AL", "AP"}, TRUE},
    };
    for (const Case& c : cases) {
        const ULONG bpp = c.format == BMF_1BPP ? 1 : 8;
        // Rows are rounded up to four bytes: 32767 one-bit pixels need 4096 bytes, and 65535
        // eight-bit pixels need 65536.
        const size_t rowBytes = (size_t(c.width) * bpp + 31) / 32 * 4;
        PatternSurface pattern(c.format, c.width,
                               std::vector<Bytes>(size_t(c.height), Bytes(rowBytes, 0x5A)));
        Realized r(pattern.so, &b.palette.xo, HS_DDI_MAX + 1);
        // Realizing works beyond the limits too, so a failure below belongs to the painting call.
        ASSERT_TRUE(r.ok);
        const Records got = paint([&] { return SetObjectColor(pdev_, 2, nullptr, &r.bo, kCopyPen); }, &ok);
        EXPECT_EQ(names(got), c.names) << c.width << "x" << c.height;
        EXPECT_EQ(ok, c.result) << c.width << "x" << c.height;
        if (c.result) {
            // The accepted cases are one row high, hence the fixed "x1". The spaces around the
            // size keep a longer number from matching.
            EXPECT_NE(got.back().find(" " + std::to_string(c.width) + "x1 "), std::string::npos);
        }
    }
}

// A failed allocation loses the record that needed it, while records sent earlier in the same call
// remain. The stamp pattern comes first in its call, so nothing is sent there, not even the
// background mode.
TEST_F(BrushPaint, RefusedMemoryLeavesNoPatternRecord) {
    setStampColour(0x00CC8844);
    struct Case {
        const char* what;
        std::function<BOOL()> call;
        Records expected;
    };
    const std::vector<Case> cases = {
        {"one-bit rows",
         [&] { return SetObjectColor(pdev_, 2, nullptr, &b.mask.bo, kCopyPen); },
         {"AL 1/13", "AQ 2 mode 1 #ff0000"}},
        {"colour pixels",
         [&] { return SetObjectColor(pdev_, 2, nullptr, &b.four.bo, kCopyPen); },
         {"AL 1/13"}},
        {"the stamp pattern", [&] { return SetStampColor(pdev_, 2, 75); }, {}},
    };
    for (const Case& c : cases) {
        BOOL ok = TRUE;
        const Records got = paint(
            [&] {
                // Armed right around the call and disarmed before the result returns to paint(),
                // so that allocations made by the fixture are not the ones refused.
                KavPlat_FailEngineAllocation(1);
                const BOOL r = c.call();
                KavPlat_FailEngineAllocation(0);
                return r;
            },
            &ok);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST_F(BrushPaint, StampBracketsAreEmptyControlRecords) {
    // The stream functions write into a buffer, so it is set up first and flushed before written()
    // is compared.
    psinitbuf(pdev_);
    record();
    EXPECT_TRUE(pdl_beginstamp(pdev_));
    EXPECT_TRUE(pdl_endstamp(pdev_));
    EXPECT_TRUE(psflush(pdev_));
    // Each bracket is a two-byte code followed by four zero bytes: FF F8 opens the stamp and FF F7
    // closes it.
    EXPECT_EQ(streamtest::hexText(written()), "FF F8 00 00 00 00 FF F7 00 00 00 00");
}

} // namespace
