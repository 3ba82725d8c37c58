// The colour stage: the condition flags the settings ask for, the steps of text and
// graphics colours and the order of their conversions, the gray images of stage 2, and
// the warning when a colour profile cannot be used.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cache/attribute_cache.h"
#include "cil_calls.h"
#include "color/color_conv.h"
#include "color_stage_fixture.h"
#include "setting_ids.h"
#include "support/icc_profiles.h"

namespace colortest {
namespace {

// Checks the colour stage at two levels. The condition tests call the _ColorConv_ functions
// directly with settings and parameter storage of their own, and read the noted cil_* calls to see
// the order of conversions. The other tests change settings_, start a job, feed it records through
// the parser and compare what comes out with what went in. Settings must be in place before
// start(), and the records seen so far are cleared after it. Tests that run several jobs close
// each one and put settings_ back before the next.
struct Setting {
    WORD id;
    LONG value;
};

// The same fixture under a suite name of its own. These tests start no job: they pass settings and
// storage straight to the functions that choose and run the steps.
class ColorConditionTest : public ColorStageTest {};

TEST_F(ColorConditionTest, TheFlagsFollowTheSettingsTable) {
    const struct Case {
        const char* what;
        std::vector<Setting> settings;
        const char16_t* name1;
        const char16_t* name2;
        // The bits as the cases show them: 0x01 text, 0x04 graphics and 0x10 images when 1314 is
        // 1, and 0x20 for all kinds when it is 0. 0x02, 0x08 and 0x40 are the matching gray
        // adjustments, and the cases with 270 at 1 lose them. 0x80 is white point and gamma, 0x100
        // profile 1, 0x200 profile 2, 0x400 the colour engine.
        WORD flags;
        // The values looked up from the preset indexes 287 and 288, with gamma in tenths: indexes
        // 1 and 3 give 6500 and 22. A looked-up 0 still sets flag 0x80, while an index past its
        // table (4 for the white point, 8 for gamma) clears the flag and leaves both values 0.
        int whitePoint, gamma;
    } cases[] = {
        {"nothing asked", {}, nullptr, nullptr, 0, 0, 0},
        {"text values", {{1314, 1}, {273, 1}, {275, 10}}, nullptr, nullptr, 0x01, 0, 0},
        {"text values, gray adjustment",
         {{1314, 1}, {273, 1}, {283, -4}, {1326, 1}},
         nullptr,
         nullptr,
         0x03,
         0,
         0},
        {"text gray adjustment not in gray output",
         {{270, 1}, {1314, 1}, {273, 1}, {279, 5}, {1326, 1}},
         nullptr,
         nullptr,
         0x01,
         0,
         0},
        {"text values, kind bit off", {{1314, 1}, {273, 6}, {275, 10}}, nullptr, nullptr, 0, 0, 0},
        {"graphics values", {{1314, 1}, {273, 2}, {284, -5}, {1327, 1}}, nullptr, nullptr, 0x0C, 0, 0},
        {"image values", {{1314, 1}, {273, 4}, {281, 3}}, nullptr, nullptr, 0x10, 0, 0},
        {"all kinds", {{1314, 0}, {273, 4}, {274, 7}}, nullptr, nullptr, 0x20, 0, 0},
        {"all kinds, gray", {{1314, 0}, {273, 1}, {282, 7}, {1327, 1}}, nullptr, nullptr, 0x60, 0, 0},
        {"all kinds, gray output",
         {{270, 1}, {1314, 0}, {273, 1}, {282, 7}, {1327, 1}},
         nullptr,
         nullptr,
         0x20,
         0,
         0},
        {"all-kinds values without a kind", {{1314, 0}, {273, 0}, {274, 7}}, nullptr, nullptr, 0, 0, 0},
        {"per-kind values ignored for all kinds", {{1314, 0}, {273, 7}, {275, 7}}, nullptr, nullptr, 0, 0, 0},
        {"preset 6500 K, gamma 2.2", {{286, 1}, {287, 1}, {288, 3}}, nullptr, nullptr, 0x80, 6500, 22},
        {"preset index of white point 0", {{286, 1}, {287, 3}, {288, 0}}, nullptr, nullptr, 0x80, 0, 10},
        {"preset index of gamma 0", {{286, 1}, {287, 2}, {288, 7}}, nullptr, nullptr, 0x80, 9300, 0},
        {"white point index past the table", {{286, 1}, {287, 4}, {288, 0}}, nullptr, nullptr, 0, 0, 0},
        {"gamma index past the table", {{286, 1}, {287, 0}, {288, 8}}, nullptr, nullptr, 0, 0, 0},
        {"preset asked for profiles", {{286, 2}, {287, 0}, {288, 0}}, nullptr, nullptr, 0, 0, 0},
        {"profile 1", {{286, 2}, {1303, 1}, {1304, 0}}, u"a.icc", nullptr, 0x100, 0, 0},
        {"profile 1 without a name", {{286, 2}, {1303, 1}}, nullptr, u"b.icc", 0, 0, 0},
        {"profile 1 named, preset kind", {{286, 1}, {287, 5}, {1303, 1}}, u"a.icc", nullptr, 0, 0, 0},
        {"profile 2 same as 1", {{286, 2}, {1304, 1}, {1305, 1}}, u"a.icc", nullptr, 0x200, 0, 0},
        {"profile 2 same as 1 without its name",
         {{286, 2}, {1304, 1}, {1305, 1}},
         nullptr,
         u"b.icc",
         0,
         0,
         0},
        {"profile 2 of its own", {{286, 2}, {1304, 1}, {1305, 0}}, nullptr, u"b.icc", 0x200, 0, 0},
        {"profile 2 of its own without a name", {{286, 2}, {1304, 1}, {1305, 0}}, u"a.icc", nullptr, 0, 0, 0},
        {"both profiles", {{286, 2}, {1303, 1}, {1304, 1}, {1305, 0}}, u"a.icc", u"b.icc", 0x300, 0, 0},
        {"colour engine", {{291, 2}}, nullptr, nullptr, 0x400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new copy of the fixture's settings, so values set by one case do
        // not reach the next.
        TVKDEVMODEEX settings = settings_;
        for (const Setting& s : c.settings)
            setNumber(settings, s.id, s.value);
        // Both names are written in each case, so that no name left by the fixture can decide a
        // profile flag.
        setText(settings, 1832, c.name1 != nullptr ? c.name1 : u"");
        setText(settings, 1833, c.name2 != nullptr ? c.name2 : u"");
        int whitePoint = 0, gamma = 0;
        EXPECT_EQ(_ColorConv_CheckConditionCreateParam(&settings, &whitePoint, &gamma), c.flags);
        EXPECT_EQ(whitePoint, c.whitePoint);
        EXPECT_EQ(gamma, c.gamma);
    }
}

// Every entry present (empty storage), so that the steps show what the settings select.
struct FullParam {
    ColorConvParam param{};
    // The entries point into this object's own storage, so a FullParam must not be copied: the
    // copy's entries would still point into the first one. Entries not set here stay as param{}
    // left them.
    FullParam() {
        param.cst[0].kind = param.cst[1].kind = -1;
        param.apEntry[COLORCONV_ENTRY_WPGAMMA] = &param.cst[0];
        param.apEntry[COLORCONV_ENTRY_PROFILE1] = &param.cst[1];
        param.apEntry[COLORCONV_ENTRY_ADJUST_TEXT] = &param.lcc[0];
        param.apEntry[COLORCONV_ENTRY_ADJUST_GRAPH] = &param.lcc[1];
        param.apEntry[COLORCONV_ENTRY_GRAY_TEXT] = &param.gray[0];
        param.apEntry[COLORCONV_ENTRY_GRAY_GRAPH] = &param.gray[1];
    }
};

TEST_F(ColorConditionTest, TextAndGraphicsStepsFollowGrayJudgementBlackAndColourMode) {
    constexpr WORD kGray = COLORCONV_STEP_FLATGRAY | COLORCONV_STEP_GRAY_ADJUST;
    // The colour steps stand or fall together in these cases: an object judged gray gets the gray
    // pair instead, and gray output with colour to black gets neither group.
    constexpr WORD kColor = COLORCONV_STEP_ADJUST | COLORCONV_STEP_WPGAMMA | COLORCONV_STEP_PROFILE1;
    constexpr WORD kBlack = COLORCONV_STEP_TOBLACK;
    // The two colours differ by one in a single byte, so only a strict comparison of the three
    // bytes tells them apart.
    const BYTE gray[3] = {90, 90, 90}, color[3] = {90, 91, 90};
    const struct Case {
        const char* what;
        int kind;
        // Colour mode 1 is gray output; 0 and 2 act as colour output here. In the other two
        // settings bit 1 stands for text and bit 2 for graphics, so 3 covers both. In gray output
        // the gray judgement is ignored and black replaces the colour steps; in colour output
        // black is added after the steps already chosen.
        LONG colorMode, grayJudgement, toBlack;
        const BYTE* colour;
        WORD steps;
    } cases[] = {
        {"text gray, judgement for text", COLORCONV_KIND_TEXT, 0, 1, 0, gray, kGray},
        {"text colour, judgement for text", COLORCONV_KIND_TEXT, 0, 1, 0, color, kColor},
        {"text gray, judgement for graphics only", COLORCONV_KIND_TEXT, 0, 2, 0, gray, kColor},
        {"graphics gray, judgement for graphics", COLORCONV_KIND_GRAPHICS, 2, 2, 0, gray, kGray},
        {"graphics gray, judgement for both", COLORCONV_KIND_GRAPHICS, 0, 3, 0, gray, kGray},
        {"graphics gray, judgement for text only", COLORCONV_KIND_GRAPHICS, 0, 1, 0, gray, kColor},
        {"gray output: no judgement", COLORCONV_KIND_TEXT, 1, 3, 0, gray, kColor},
        {"gray output, text to black", COLORCONV_KIND_TEXT, 1, 0, 1, color, kBlack},
        {"gray output, graphics not to black", COLORCONV_KIND_GRAPHICS, 1, 0, 1, color, kColor},
        {"gray output, both to black", COLORCONV_KIND_GRAPHICS, 1, 0, 3, color, kBlack},
        {"colour output, to black after the colour steps", COLORCONV_KIND_TEXT, 0, 0, 1, color,
         kColor | kBlack},
        {"gray judged and to black", COLORCONV_KIND_TEXT, 0, 1, 3, gray, kGray | kBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVKDEVMODEEX settings = settings_;
        setNumber(settings, DDMID_COLORMODE, c.colorMode);
        setNumber(settings, DDMID_GRAYJUDGEMENT, c.grayJudgement);
        setNumber(settings, DDMID_COLORTOBLACK, c.toBlack);
        FullParam full;
        // No judgement state is given, so the gray decision can only come from the one pixel
        // passed in.
        EXPECT_EQ(
            _ColorConv_CheckConditionTextGraph(&full.param, nullptr, &settings, c.colour, 1, 1, c.kind, 0),
            c.steps);
    }
    // Steps of entries that do not exist are left out.
    ColorConvParam empty{};
    TVKDEVMODEEX settings = settings_;
    setNumber(settings, DDMID_COLORMODE, 0);
    setNumber(settings, DDMID_GRAYJUDGEMENT, 3);
    // Flat gray needs no entry and therefore remains, while the gray adjustment drops out for lack
    // of one. The colour below needs an entry for each of its three steps, so nothing is left of
    // them.
    EXPECT_EQ(_ColorConv_CheckConditionTextGraph(&empty, nullptr, &settings, gray, 1, 1, 0, 0),
              COLORCONV_STEP_FLATGRAY);
    EXPECT_EQ(_ColorConv_CheckConditionTextGraph(&empty, nullptr, &settings, color, 1, 1, 0, 0), 0);
}

// A page whose colour is decided already leaves the judgement state "not judged" for
// every object after it (and a job of a fixed colour mode for all its objects). That
// takes none of the steps away: the gray test judges the colour itself, and the
// corrections and the colour to black stand as for any other object.
TEST_F(ColorConditionTest, ADecidedPageColourKeepsTheConversionSteps) {
    constexpr WORD kGray = COLORCONV_STEP_FLATGRAY | COLORCONV_STEP_GRAY_ADJUST;
    constexpr WORD kColor = COLORCONV_STEP_ADJUST | COLORCONV_STEP_WPGAMMA | COLORCONV_STEP_PROFILE1;
    const BYTE gray[3] = {90, 90, 90}, color[3] = {90, 91, 90};
    const struct Case {
        const char* what;
        LONG colorMode, grayJudgement, toBlack;
        const BYTE* colour;
        WORD steps;
    } cases[] = {
        {"a colour is corrected", 0, 0, 0, color, kColor},
        {"a gray is judged gray by its own bytes", 0, 1, 0, gray, kGray},
        {"a colour is corrected and turned black", 0, 0, 1, color, kColor | COLORCONV_STEP_TOBLACK},
        {"gray output turns it black", 1, 0, 1, color, COLORCONV_STEP_TOBLACK},
    };
    // The state that a decided page leaves behind. It says nothing about gray, so it must not be
    // taken for an answer.
    ColorJudgeInfo decided{COLORJUDGE_NOT_JUDGED};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVKDEVMODEEX settings = settings_;
        setNumber(settings, DDMID_COLORMODE, c.colorMode);
        setNumber(settings, DDMID_GRAYJUDGEMENT, c.grayJudgement);
        setNumber(settings, DDMID_COLORTOBLACK, c.toBlack);
        FullParam full;
        // Here a state is given and the last argument is 1, unlike in the test above. The expected
        // steps are still those of the colour's own bytes: 90, 90, 90 under judgement 1 gives the
        // gray pair, and 90, 91, 90 the colour steps.
        EXPECT_EQ(_ColorConv_CheckConditionTextGraph(&full.param, &decided, &settings, c.colour, 1, 1,
                                                     COLORCONV_KIND_TEXT, 1),
                  c.steps);
    }
}

TEST_F(ColorConditionTest, ConversionsRunInTheirFixedOrderWithTheKindsEntries) {
    FullParam full;
    ColorConvParam& p = full.param;
    const BYTE color[6] = {10, 20, 30, 255, 255, 255};
    BYTE out[6] = {};
    // The hooks serve the whole executable, so calls left by earlier tests have to go before these
    // are counted.
    clearCilCalls();
    // Taking flat gray out of the mask keeps the object on the colour path: four calls follow,
    // none of them a gray one, and the result is reported as colour.
    EXPECT_EQ(_ColorConv_ConvertTextGraphObject(&p, 0x3F & ~COLORCONV_STEP_FLATGRAY, COLORCONV_KIND_GRAPHICS,
                                                color, out, 2, 1),
              COLORCONV_RESULT_COLOR);
    std::vector<CilCall> calls = cilCalls();
    // An assertion that ends the test, since the lines below index the list and would read past
    // its end if a call were missing.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].name, "CST");
    // Both CST calls carry the same name, so only the parameter's address tells white point and
    // gamma from profile 1.
    EXPECT_EQ(calls[0].param, &p.cst[0]) << "white point and gamma first";
    EXPECT_EQ(calls[1].name, "CST");
    EXPECT_EQ(calls[1].param, &p.cst[1]) << "then profile 1";
    EXPECT_EQ(calls[2].name, "sBGR");
    EXPECT_EQ(calls[2].param, &p.lcc[1]) << "the graphics adjustment";
    EXPECT_EQ(calls[3].name, "ToBlack");

    clearCilCalls();
    // The first pixel is 10, 20, 30 and not gray, yet the result is gray: the converter follows
    // the steps it is given and does not judge the colour again. The gray bytes are made first,
    // then adjusted, and turned into ink density last.
    EXPECT_EQ(_ColorConv_ConvertTextGraphObject(&p, COLORCONV_STEP_FLATGRAY | COLORCONV_STEP_GRAY_ADJUST,
                                                COLORCONV_KIND_TEXT, color, out, 1, 1),
              COLORCONV_RESULT_GRAY);
    calls = cilCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "FlatGray");
    EXPECT_EQ(calls[1].name, "sGray");
    EXPECT_EQ(calls[1].param, &p.gray[0]) << "the text gray adjustment";
    EXPECT_EQ(calls[2].name, "SGrayToDGray");

    EXPECT_EQ(_ColorConv_ConvertTextGraphObject(nullptr, 0, 0, color, out, 1, 1), -1);
    // 65536 is one more than 16 bits can hold, and either dimension alone is enough for the
    // refusal. The buffers hold only two pixels, so the size must be refused before any pixel is
    // touched.
    EXPECT_EQ(_ColorConv_ConvertTextGraphObject(&p, 0, 0, color, out, 65536, 1), -5);
    EXPECT_EQ(_ColorConv_ConvertTextGraphObject(&p, 0, 0, color, out, 1, 65536), -5);
}

// ---- through the parser: colours, patterns and images of a job ----------------------

TEST_F(ColorStageTest, AGrayTextColourJudgedGrayBecomesOneInkByte) {
    setNumber(settings_, DDMID_COLORMODE, 0);
    // Judgement 1 covers text only, which is why the third record, the same gray as the first but
    // for graphics, must come out as it went in.
    setNumber(settings_, DDMID_GRAYJUDGEMENT, 1);
    ASSERT_TRUE(start());
    // Drops whatever was recorded while the job started, so that the indexes below count only the
    // records fed here.
    spooltest::clearSeenRecords();
    // Text gray, text colour, graphics gray (judgement for text only).
    ASSERT_TRUE(feed(StreamBuilder()
                         .record(letter("AM"), solidColor(0, 64, 64, 64))
                         .record(letter("AM"), solidColor(0, 64, 65, 64))
                         .record(letter("AM"), solidColor(1, 64, 64, 64))
                         .bytes()));
    const auto records = seen();
    ASSERT_EQ(records.size(), 3u);
    // A flat gray of equal bytes keeps its value, which becomes ink density.
    EXPECT_EQ(records[0].payload, (Bytes{0, 2, 3, 255 - 64, 0, 0, 0}));
    // Green is 65 against 64 in the other two, which is enough to fail the strict test, so the
    // record keeps its three colour bytes.
    EXPECT_EQ(records[1].payload, solidColor(0, 64, 65, 64));
    EXPECT_EQ(records[2].payload, solidColor(1, 64, 64, 64));
}

// A transparent background colour is not judged: the judgement of the object before it
// must not decide its gray test.
TEST_F(ColorStageTest, AnUnjudgedBackgroundColourIsTestedForGrayItself) {
    setNumber(settings_, DDMID_COLORMODE, 0);
    // Judgement 2 turns the gray test on for graphics, so the gray test could apply to this
    // colour.
    setNumber(settings_, DDMID_GRAYJUDGEMENT, 2);
    ASSERT_TRUE(start());
    spooltest::clearSeenRecords();
    // Planted after the start, as if an object had just been judged. If this state were used for
    // the next record, the plainly coloured 10, 200, 30 would be turned into a gray.
    job_->pColorJudge->state = COLORJUDGE_GRAY; // the last object judged gray
    const Bytes transparent{1, 2, 4, 10, 200, 30, 0};
    ASSERT_TRUE(feed(StreamBuilder().record(letter("AQ"), transparent).bytes()));
    const auto records = seen();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, transparent);
}

TEST_F(ColorStageTest, ARasterPatternJudgedGrayBecomesAGrayPattern) {
    setNumber(settings_, DDMID_COLORMODE, 0);
    setNumber(settings_, DDMID_GRAYJUDGEMENT, 2);
    ASSERT_TRUE(start());
    spooltest::clearSeenRecords();
    Bytes pattern(20, 0);
    // Kind 4 is the colour kind with three bytes a pixel; the record must come out as kind 3 with
    // one byte a pixel.
    pattern[5] = 4;
    pattern[6] = 8;
    setU16(pattern, 7, 2);
    setU16(pattern, 9, 1);
    pattern[11] = 1;
    // The length and the offset of the pixel data: two pixels of three bytes make 6, and they
    // begin right behind the 20 bytes of the header. Changing the size or the pixels means
    // changing these too.
    setU32(pattern, 12, 6);
    setU32(pattern, 16, 20);
    const Bytes pixels{10, 10, 10, 200, 200, 200};
    pattern.insert(pattern.end(), pixels.begin(), pixels.end());
    ASSERT_TRUE(feed(StreamBuilder().record(letter("AP"), pattern).bytes()));
    const auto records = seen();
    ASSERT_EQ(records.size(), 1u);
    // The header has to follow the data. The kind goes from 4 to 3 and the low byte of the length
    // from 6 to 2, while the pixels 10 and 200 become the densities 245 and 55.
    EXPECT_EQ(records[0].payload[5], 3) << "gray kind";
    EXPECT_EQ(records[0].payload[12], 2) << "one byte a pixel";
    const Bytes& data = records[0].partBytes[TVKOBJ_PATTERN_DATA];
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[0], 255 - 10);
    EXPECT_EQ(data[1], 255 - 200);
}

TEST_F(ColorStageTest, ImagesBecomeGrayInStageTwoWhereTheSettingsAndPaletteSay) {
    const Bytes bw{0, 0, 0, 255, 255, 255};
    const Bytes colours{0, 0, 255, 255, 255, 255};
    const Bytes pixels{10, 20, 30, 200, 100, 50};
    const struct Case {
        const char* what;
        LONG colorMode;
        BYTE kind;
        const Bytes* palette;
        // Source copy matters only in colour output: there it keeps a black and white index image
        // as it is, which would otherwise become gray. In gray output the index image is converted
        // all the same.
        bool sourceCopy;
        BYTE kindAfter;
    } cases[] = {
        {"colour image, gray output", 1, 4, nullptr, false, 3},
        {"colour image, colour output", 2, 4, nullptr, false, 4},
        {"index image, gray output", 1, 11, &colours, true, 10},
        {"black and white index image", 2, 11, &bw, false, 10},
        {"black and white index image under source copy", 2, 11, &bw, true, 11},
        {"colour index image", 2, 11, &colours, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // start() works from the fixture's settings_, so the case changes that object and keeps
        // the old values here to put back at the end.
        TVKDEVMODEEX settings = settings_;
        setNumber(settings_, DDMID_COLORMODE, c.colorMode);
        ASSERT_TRUE(start());
        LPBYTE rop = nullptr;
        if (c.sourceCopy) {
            rop = TVKAllocObj(job_, 5, letter("AL"), nullptr);
            ASSERT_NE(rop, nullptr);
            rop[0] = 2;
            // 204 is 0xCC, the raster operation byte of SRCCOPY. The object goes straight into the
            // job's attribute cache, as if an earlier record had set it.
            rop[1] = 204;
            job_->attrCache.apSlots[CGS_SLOT_ROP] = rop;
        }
        spooltest::clearSeenRecords();
        const Bytes palette = c.palette != nullptr ? *c.palette : Bytes{};
        // The index image has one bit a pixel: 0x40 is 01 in its two highest bits, so the first
        // pixel uses entry 0 and the second entry 1.
        const Bytes data = c.kind == 4 ? pixels : Bytes{0x40};
        ASSERT_TRUE(
            feed(StreamBuilder()
                     .record(letter("CQ"), imageRecord(2, 1, c.kind, c.kind == 4 ? 8 : 1, palette, data))
                     .bytes()));
        const auto records = seen();
        ASSERT_EQ(records.size(), 1u);
        const Bytes& head = records[0].payload;
        EXPECT_EQ(head[27], c.kindAfter);
        if (c.kindAfter == 3) {
            EXPECT_EQ(head[38], 8) << "eight bits a sample";
            EXPECT_EQ(head[40], 2) << "one byte a pixel";
            // 255 - ((77 R + 151 G + 28 B) >> 8)
            const Bytes& gray = records[0].partBytes[TVKOBJ_IMAGE_DATA];
            ASSERT_GE(gray.size(), 2u);
            // The bytes are in the order B, G, R, so 10, 20, 30 gives (2310 + 3020 + 280) >> 8 =
            // 21 and a density of 234. The second pixel gives 24550 >> 8 = 95 and a density of
            // 160.
            EXPECT_EQ(gray[0], 255 - ((77 * 30 + 151 * 20 + 28 * 10) >> 8));
            EXPECT_EQ(gray[1], 255 - ((77 * 50 + 151 * 100 + 28 * 200) >> 8));
        }
        if (c.kindAfter == 10) {
            // Only the palette is converted, from two entries of three bytes to two of one byte;
            // the indexes can stay. Red gives 19635 >> 8 = 76, so 179. The weights add up to 256,
            // so white gives exactly 255 and a density of 0.
            EXPECT_EQ(head[31], 2) << "one byte a palette entry";
            const Bytes& gray = records[0].partBytes[TVKOBJ_IMAGE_PALETTE];
            ASSERT_GE(gray.size(), 2u);
            const BYTE first = BYTE(255 - ((77 * palette[2] + 151 * palette[1] + 28 * palette[0]) >> 8));
            EXPECT_EQ(gray[0], first);
            EXPECT_EQ(gray[1], 0) << "white is no ink";
        }
        if (rop != nullptr) {
            // The slot is emptied before the object is freed, so that the close below does not
            // find a pointer to freed memory in the cache.
            job_->attrCache.apSlots[CGS_SLOT_ROP] = nullptr;
            TVKFreeObj(job_, rop);
        }
        DrvSplClose(job_);
        // Cleared so that nothing later uses the closed job; the next case starts a new one.
        job_ = nullptr;
        settings_ = settings;
    }
}

TEST_F(ColorStageTest, AnImageWhoseColoursAreNotProcessedPassesUnchanged) {
    setNumber(settings_, DDMID_COLORMODE, 1);
    ASSERT_TRUE(start());
    spooltest::clearSeenRecords();
    // The same pixels in the same gray output become kind 3 in the test above. The last argument,
    // 0, is what makes the difference here.
    const Bytes record = imageRecord(2, 1, 4, 8, {}, {10, 20, 30, 200, 100, 50}, 0);
    ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), record).bytes()));
    const auto records = seen();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload[27], 4);
    EXPECT_EQ(records[0].partBytes[TVKOBJ_IMAGE_DATA], (Bytes{10, 20, 30, 200, 100, 50}));
}

TEST_F(ColorStageTest, APresetIndexOfValueZeroLeavesTheCorrectionEmpty) {
    for (const Setting index : {Setting{287, 3}, Setting{288, 5}, Setting{288, 7}}) {
        SCOPED_TRACE(index.id);
        TVKDEVMODEEX settings = settings_;
        setNumber(settings_, 286, 1);
        setNumber(settings_, 287, 1);
        setNumber(settings_, 288, 3);
        // Replaces one of two good preset indexes, so a single value of 0 in either the white
        // point or the gamma is enough to leave the entry out.
        setNumber(settings_, index.id, index.value);
        ASSERT_TRUE(start());
        // The flag is set although the entry is missing. Code that wants the correction must
        // therefore look at the entry and not rely on the flag.
        EXPECT_TRUE(job_->pColorParam->wCondition & COLORCONV_WPGAMMA);
        EXPECT_EQ(ColorConv_GetParamAddr(job_->pColorParam, 2), nullptr);
        DrvSplClose(job_);
        job_ = nullptr;
        settings_ = settings;
    }
}

// Images take the profile-2 transform; "same as profile 1" shares the profile-1
// transform, which is made only when profile 1 is wanted (setting 1303): without it the
// images stay as they are, and the profile-1 file is not even read.
TEST_F(ColorStageTest, ImagesWithProfileTwoSameAsProfileOneShareItsTransformOnlyWhenProfileOneIsWanted) {
    // The rows are X, Y and Z and the columns the red, green and blue primaries. Each row adds up
    // to the white point below within rounding, for example 0.6097 + 0.2053 + 0.1492 = 0.9642.
    // Primaries and gamma differ from those of sRGB, so a conversion shows in the pixels.
    const double wide[3][3] = {{0.6097, 0.2053, 0.1492}, {0.3111, 0.6257, 0.0632}, {0.0195, 0.0609, 0.7446}};
    const double d50[3] = {0.9642, 1.0, 0.8249};
    const kavtest::IccBytes profile = kavtest::iccMatrixProfile(wide, d50, kavtest::iccGammaTag(1.8));
    writeHostFile(host(u"C:\\Profiles\\wide.icc"), std::string(profile.begin(), profile.end()));
    const Bytes pixels{10, 20, 30, 200, 100, 50};
    for (const LONG profileOne : {0, 1}) {
        SCOPED_TRACE(profileOne);
        TVKDEVMODEEX settings = settings_;
        setNumber(settings_, DDMID_COLORMODE, 2);
        setNumber(settings_, 286, 2);
        setNumber(settings_, 1303, profileOne);
        setNumber(settings_, 1304, 1);
        setNumber(settings_, 1305, 1);
        setText(settings_, 1832, u"C:\\Profiles\\wide.icc");
        ASSERT_TRUE(start());
        ASSERT_NE(job_->pColorParam, nullptr);
        const LPVOID profileTwo = ColorConv_GetParamAddr(job_->pColorParam, 3);
        EXPECT_EQ(profileTwo != nullptr, profileOne == 1);
        // Holds in both rounds: both pointers are null without profile 1 and the same with it. One
        // transform stands behind two lookups, so it must not be released once for each.
        EXPECT_EQ(profileTwo, job_->pColorParam->apEntry[COLORCONV_ENTRY_PROFILE1]);
        spooltest::clearSeenRecords();
        ASSERT_TRUE(feed(StreamBuilder().record(letter("CQ"), imageRecord(2, 1, 4, 8, {}, pixels)).bytes()));
        const auto records = seen();
        ASSERT_EQ(records.size(), 1u);
        if (profileOne == 1)
            EXPECT_NE(records[0].partBytes[TVKOBJ_IMAGE_DATA], pixels);
        else
            EXPECT_EQ(records[0].partBytes[TVKOBJ_IMAGE_DATA], pixels);
        DrvSplClose(job_);
        job_ = nullptr;
        settings_ = settings;
    }
    // The log is read after both rounds, so it covers the job without profile 1 as well as the one
    // that loaded the file.
    EXPECT_EQ(readHostFile(KavPlat_MessageBoxLogPath()), "") << "no profile warning";
}

// ---- the warning when a profile cannot be used ----------------------------------------

TEST_F(ColorStageTest, AnUnusableProfileWarnsAndOkPrintsWithoutItCancelStopsTheJob) {
    setNumber(settings_, 286, 2);
    setNumber(settings_, 1303, 1);
    setNumber(settings_, 1304, 1);
    // Profile 2 is set to follow profile 1, so a single missing file affects both.
    setNumber(settings_, 1305, 1);
    setText(settings_, 1832, u"C:\\no such folder\\missing.icc");
    // The machine's answer is the first button: OK.
    ASSERT_TRUE(start());
    ASSERT_NE(job_->pColorParam, nullptr);
    EXPECT_EQ(ColorConv_GetParamAddr(job_->pColorParam, 3), nullptr) << "profile 2 is not made either";
    std::ifstream log(KavPlat_MessageBoxLogPath());
    std::stringstream text;
    text << log.rdbuf();
    // 0x41 is MB_OKCANCEL with MB_ICONINFORMATION. The whole log is compared, so the message must
    // appear exactly once although two profiles were asked for. The log writes the line break
    // inside the message as a backslash and an n.
    EXPECT_EQ(
        text.str(),
        "0x00000041\t警告\tICCプロファイルが使用できません。\\n色補正を実施せず印刷処理を続行します。\n");
    DrvSplClose(job_);
    job_ = nullptr;

    // Changed only after the first job is closed, since that job relies on the default answer. The
    // settings still name the missing file, so the second start asks again.
    ASSERT_TRUE(KavPlat_SetSettingDword(u"MessageBoxAnswer", IDCANCEL));
    EXPECT_FALSE(start()) << "Cancel fails the start of the job";
    // The failed start leaves job_ in place but without colour parameters.
    EXPECT_EQ(job_->pColorParam, nullptr);
}

} // namespace
} // namespace colortest
