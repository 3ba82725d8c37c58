// Metrics blocks built from VFM records: the IFIMETRICS values, the widths and the
// kerning pairs, and the refusal of records whose offsets point outside them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/device_font_metrics.h"
#include "fonts/vfm_builder.h"
#include "pdev/kernel_services.h"
#include "support/machine.h"

namespace {

using fonttest::VfmFields;

// Gives the builder a device of which only the heap is filled in, so metrics blocks are built from
// bytes in memory with no printer or device context.
class DeviceFontMetricsTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        pdev_.heap = HEAPCREATE();
        // A fatal failure here keeps the test body from running without a heap.
        ASSERT_NE(pdev_.heap, nullptr);
    }
    void TearDown() override {
        HEAPDESTROY(pdev_.heap);
        kavtest::MachineTest::TearDown();
    }
    // The vector's size is passed as the record's length, so a shortened vector stands for a
    // record cut short. Null means the record was refused.
    BYTE* build(const std::vector<BYTE>& vfm) {
        return pntfmConvertVfmToNtm(&pdev_, vfm.data(), DWORD(vfm.size()));
    }
    // The name fields are byte offsets from the start of the IFIMETRICS, hence the step through
    // BYTE* before adding. Reading stops at the terminating zero.
    static std::u16string name(IFIMETRICS* ifi, PTRDIFF at) {
        return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<BYTE*>(ifi) + at));
    }

    DEVDATA pdev_{};
};

TEST_F(DeviceFontMetricsTest, ProportionalFontGivesItsMetricsWidthsAndKerningPairs) {
    VfmFields fields;
    fields.first = 0x20;
    fields.last = 0x23;
    // Counted from the first code: 0x20 + 1 gives 0x21, whose width of 300 then fills the codes
    // outside the table.
    fields.defaultChar = 1;
    fields.widths = {250, 300, -5, 400};
    fields.kerns = {{'A', 'V', -80}, {0x80, 'T', -20}};
    fields.ext[4] = 6;
    fields.ext[9] = 900;
    fields.ext[11] = 0;
    fields.ext[17] = 51;
    fields.ext[23] = 40;
    fields.average = 0;
    fields.maximum = 200;
    BYTE* block = build(fields.bytes());
    ASSERT_NE(block, nullptr);
    const DeviceFontMetrics* head = fontMetricsOf(block);
    EXPECT_EQ(head->version, 0x10000u);
    EXPECT_EQ(head->fontNumber, 0x1Au);
    EXPECT_TRUE(head->widthTablesOpen);
    // Every code gets the default character's width, then the table's; negative is 0.
    EXPECT_EQ(head->widths[0x00], 300);
    EXPECT_EQ(head->widths[0x20], 250);
    EXPECT_EQ(head->widths[0x22], 0);
    EXPECT_EQ(head->widths[0xFF], 300);

    IFIMETRICS* ifi = ifiMetricsOf(block);
    EXPECT_EQ(name(ifi, ifi->dpwszFaceName), u"Test Sans");
    EXPECT_EQ(name(ifi, ifi->dpwszFamilyName), u"TS");
    EXPECT_EQ(ifi->flInfo, 0x82010u);
    EXPECT_EQ(ifi->jWinPitchAndFamily, 0x22);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->fwdWinAscender, 750);
    // Comes to 300. The Windows descender is positive below the baseline, while the Mac one is
    // negative.
    EXPECT_EQ(ifi->fwdWinDescender, 50 - 750 + 1000);
    EXPECT_EQ(ifi->fwdMacDescender, -300);
    EXPECT_EQ(ifi->fwdMacLineGap, 30);
    // The record's average is 0, so the expected one is the mean of the table, with -5 counted as
    // 0 and half the divisor added to round: 952 / 4 = 238.
    EXPECT_EQ(ifi->fwdAveCharWidth, (250 + 300 + 0 + 400 + 2) / 4);
    EXPECT_EQ(ifi->fwdMaxCharInc, 238); // the maximum of 200 raised to the average
    EXPECT_EQ(ifi->fwdLowestPPEm, 6);
    EXPECT_EQ(ifi->fwdUnderscorePosition, -25);
    EXPECT_EQ(ifi->fwdStrikeoutPosition, 225); // w9 > 880: a quarter
    EXPECT_EQ(ifi->chDefaultChar, 0x21);
    EXPECT_EQ(ifi->wcFirstChar, 0);
    // The range is in Unicode, not in the record's codes: U+2122 is the highest character of code
    // page 1252.
    EXPECT_EQ(ifi->wcLastChar, 0x2122);
    EXPECT_EQ(ifi->ptlCaret.x, 0);
    EXPECT_EQ(ifi->ptlCaret.y, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ifi->achVendId), 4), "Unkn");
    EXPECT_EQ(ifi->panose.bWeight, 5);
    EXPECT_EQ(ifi->panose.bFamilyType, 1);
    EXPECT_EQ(ifi->panose.bProportion, 0);

    // Each offset has its own base: dpFontSim counts from the IFIMETRICS, dpBold and dpItalic from
    // the FONTSIM.
    const auto* sim = reinterpret_cast<const FONTSIM*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpFontSim);
    const auto* bold = reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(sim) + sim->dpBold);
    const auto* italic =
        reinterpret_cast<const FONTDIFF*>(reinterpret_cast<const BYTE*>(sim) + sim->dpItalic);
    EXPECT_EQ(bold->usWinWeight, 700);
    EXPECT_EQ(bold->bWeight, 6);
    EXPECT_EQ(bold->fsSelection, FM_SEL_BOLD);
    EXPECT_EQ(bold->fwdAveCharWidth, ifi->fwdAveCharWidth + 1);
    EXPECT_EQ(italic->fsSelection, FM_SEL_ITALIC);
    EXPECT_EQ(italic->ptlCaret.x, 1);
    EXPECT_EQ(italic->ptlCaret.y, 3);

    // The count leaves out the closing zero pair, so pairs[2] below is still inside the array. The
    // assertion stops the test before the reads that rely on it.
    ASSERT_EQ(head->kernPairCount, 2u);
    const auto* pairs = reinterpret_cast<const FD_KERNINGPAIR*>(block + head->kernPairOffset);
    EXPECT_EQ(pairs[0].wcFirst, u'A');
    EXPECT_EQ(pairs[0].fwdKern, -80);
    EXPECT_EQ(pairs[1].wcFirst, 0x20AC); // code 0x80 of code page 1252
    EXPECT_EQ(pairs[2].wcFirst, 0);      // the closing zero pair
    EXPECT_EQ(std::memcmp(block + head->vfmOffset, fields.bytes().data(), head->vfmSize), 0);
}

// Pitch, character set, weight and name length against what the engine is told.
TEST_F(DeviceFontMetricsTest, PitchCharacterSetWeightAndNameRules) {
    // The low pitch bit has opposite senses: set in the record it means variable pitch, so 0x21 is
    // reported as 0x22 and 0x30 as 0x31. Fixed pitch adds 0x401000 to the flInfo of 0x82010; with
    // Shift-JIS it adds 0x10400000 instead, without the 0x1000 bit. Weights of 0 and above 1000
    // become 400, and a name keeps 32 characters before its terminator.
    struct Case {
        const char* what;
        BYTE pitch, charSet;
        WORD weight;
        std::string face;
        ULONG flInfo;
        BYTE pitchAndFamily;
        USHORT usWinWeight;
        std::u16string reportedFace;
    } cases[] = {
        {"fixed pitch", 0x30, 0, 700, "Mono", 0x483010, 0x31, 700, u"Mono"},
        {"fixed Shift-JIS", 0x30, 128, 400, "Gothic", 0x10482010, 0x31, 400, u"Gothic"},
        {"weight 0", 0x21, 0, 0, "Light", 0x82010, 0x22, 400, u"Light"},
        {"weight over 1000", 0x21, 0, 1200, "Heavy", 0x82010, 0x22, 400, u"Heavy"},
        {"long name", 0x21, 0, 400, std::string(40, 'N'), 0x82010, 0x22, 400, std::u16string(32, u'N')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VfmFields fields;
        fields.pitch = c.pitch;
        fields.charSet = c.charSet;
        fields.weight = c.weight;
        fields.face = c.face;
        BYTE* block = build(fields.bytes());
        ASSERT_NE(block, nullptr);
        IFIMETRICS* ifi = ifiMetricsOf(block);
        EXPECT_EQ(ifi->flInfo, c.flInfo);
        EXPECT_EQ(ifi->jWinPitchAndFamily, c.pitchAndFamily);
        EXPECT_EQ(ifi->usWinWeight, c.usWinWeight);
        EXPECT_EQ(name(ifi, ifi->dpwszFaceName), c.reportedFace);
    }
}

// A single-byte code takes half of a double-byte cell, so a maximum of 100 gives 50 for each code
// tried.
TEST_F(DeviceFontMetricsTest, FixedShiftJisFontWithoutWidthTableGivesHalfItsMaximumWidth) {
    VfmFields fields;
    fields.pitch = 0x30;
    fields.charSet = 128;
    fields.maximum = 100;
    fields.widths.clear();
    BYTE* block = build(fields.bytes());
    ASSERT_NE(block, nullptr);
    for (int code : {0, 0x41, 0xFF})
        EXPECT_EQ(fontMetricsOf(block)->widths[code], 50) << code;
    IFIMETRICS* ifi = ifiMetricsOf(block);
    // U+FF65 is the half-width katakana middle dot, the single byte 0xA5 in code page 932, so both
    // default characters name the same glyph.
    EXPECT_EQ(ifi->wcDefaultChar, 0xFF65);
    EXPECT_EQ(ifi->chDefaultChar, 0xA5);
    EXPECT_EQ(ifi->wcLastChar, 0xFFE5);
    EXPECT_EQ(ifi->panose.bProportion, 9);
}

// Offsets and counts come from the description file: any that leads outside the
// record refuses it instead of reading past its end.
TEST_F(DeviceFontMetricsTest, RecordWithOffsetsOutsideItIsRefused) {
    const std::vector<BYTE> good = VfmFields{}.bytes();
    // Were the undamaged record refused too, the cases below would pass without testing their
    // damage.
    ASSERT_TRUE(vfm_IsSound(good.data(), DWORD(good.size())));
    // Takes the vector by value, so each case damages its own copy. It writes byte by byte, low
    // byte first, because the fields lie at odd offsets.
    auto put32 = [](std::vector<BYTE> v, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = BYTE(value >> (8 * i));
        return v;
    };
    // Offsets in a record count from its byte 6, so size - 7 lands on the last byte, leaving no
    // room for a terminator. At 0xFFFFFFF0 a 32-bit sum of offset and length can wrap round to a
    // small number.
    struct Case {
        const char* what;
        std::vector<BYTE> vfm;
    } cases[] = {
        {"cut head", std::vector<BYTE>(good.begin(), good.begin() + 60)},
        {"face name offset past the end", put32(good, 45, uint32_t(good.size()))},
        {"face name without terminator", put32(good, 45, uint32_t(good.size() - 7))},
        {"extended metrics past the end", put32(good, 59, uint32_t(good.size() - 20))},
        {"width table past the end", put32(good, 63, uint32_t(good.size() - 10))},
        {"kerning pairs past the end", put32(good, 71, 0xFFFFFFF0u)},
        {"font number past the end", put32(good, 79, 0x7FFFFFFFu)},
        {"first code above last",
         [&] {
             std::vector<BYTE> v = good;
             // The table length, last - first + 1, would be 0x20 - 0x90 + 1 = -111, a huge count
             // if taken as unsigned.
             v[35] = 0x90;
             v[36] = 0x20;
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(vfm_IsSound(c.vfm.data(), DWORD(c.vfm.size())));
        EXPECT_EQ(build(c.vfm), nullptr);
    }
    VfmFields kerned;
    kerned.kerns = {{'A', 'V', -80}};
    std::vector<BYTE> bytes = kerned.bytes();
    // The low two bytes of the 32-bit offset are enough for so short a record. The offset stays
    // valid here; only the count it leads to is changed.
    const size_t kernAt = 6 + (bytes[71] | bytes[72] << 8);
    bytes[kernAt] = 200; // a count far beyond the pairs the record holds
    EXPECT_EQ(build(bytes), nullptr);
}

TEST(DeviceFontStrings, CopyStringWTerminatesAndZeroFills) {
    WCHAR out[6];
    // A nonzero fill makes any element the copy leaves untouched show up.
    std::memset(out, 0x55, sizeof out);
    // The limit of 6 includes the terminator, so five letters remain.
    CopyStringW(out, u"Courier", 6);
    EXPECT_EQ(std::u16string(out), u"Couri");
    // The buffer still holds "Couri", so the zeros checked from index 2 on must come from this
    // copy.
    CopyStringW(out, u"Ab", 6);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_TRUE(IsDBCSCodePage(932) && IsDBCSCodePage(950) && !IsDBCSCodePage(1252));
}

} // namespace
