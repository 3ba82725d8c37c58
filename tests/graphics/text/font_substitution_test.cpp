// Font substitution scores over device-font lists, the alias sets, the style bits of a
// substitute, and the thresholds that choose how TrueType glyphs are sent.
#include "text_fixture.h"

#include "text/font_substitution.h"

namespace texttest {
namespace {

struct DeviceFace {
    std::u16string name;
    BYTE pitchAndFamily = 0x21;
    BYTE charSet = 0;
    WORD weight = 400;
    DWORD number = 0x10;
};

class Substitution : public TextTest {
protected:
    void TearDown() override {
        if (saved_) {
            pdev_->deviceFonts = savedFonts_;
            pdev_->allFontCount = savedCount_;
        }
        common_set_Fontset(1);
        TextTest::TearDown();
    }
    // The device's information list replaced by faces.
    void useFaces(const std::vector<DeviceFace>& faces) {
        if (!saved_) {
            savedFonts_ = pdev_->deviceFonts;
            savedCount_ = pdev_->allFontCount;
            saved_ = true;
        }
        entries_.assign(faces.size(), DeviceFontEntry{});
        for (size_t i = 0; i < faces.size(); ++i) {
            faces[i].name.copy(entries_[i].faceName, 31);
            entries_[i].pitchAndFamily = faces[i].pitchAndFamily;
            entries_[i].charSet = faces[i].charSet;
            entries_[i].weight = faces[i].weight;
            entries_[i].fontNumber = faces[i].number;
        }
        pdev_->deviceFonts = entries_.data();
        pdev_->allFontCount = DWORD(entries_.size());
    }
    // The index the score chooses for a TrueType face, or -1 when nothing is found.
    int chosen(const EmulatedFont::Look& look) {
        EmulatedFont font(look);
        DWORD index = 99;
        const int r = common_selectDevFont(pdev_, font.fo(), look.family.c_str(), &index);
        return r == SUBST_FOUND ? int(index) : -r;
    }

    std::vector<DeviceFontEntry> entries_;
    DeviceFontEntry* savedFonts_ = nullptr;
    DWORD savedCount_ = 0;
    bool saved_ = false;
};

EmulatedFont::Look face(std::u16string name, BYTE pitchAndFamily = 0x22, BYTE charSet = 0,
                        USHORT weight = 400) {
    EmulatedFont::Look s;
    s.face = s.family = std::move(name);
    s.pitchAndFamily = pitchAndFamily;
    s.charSet = charSet;
    s.weight = weight;
    return s;
}

TEST_F(Substitution, ScoresChooseTheDeviceFont) {
    struct Case {
        const char* name;
        std::vector<DeviceFace> faces;
        EmulatedFont::Look font;
        int index;
    } cases[] = {
        // The face's group holds Helvetica (2 against 1 for Times), wherever it stands.
        // (The faces of these rows are not in the printer's substitution table.)
        {"alias group", {{u"Times"}, {u"Helvetica"}}, face(u"Swiss"), 1},
        // Equal names score 4 only outside any group; inside one the group's 2 counts.
        {"same name outside the groups", {{u"Frutiger"}, {u"Univers"}}, face(u"Univers"), 1},
        // A vertical face never scores a horizontal device font by name.
        {"vertical face",
         {{u"ＭＳ 明朝", 0x11, 128}, {u"@平成明朝", 0x11, 128}},
         face(u"@ＭＳ 明朝", 0x12, 128),
         1},
        {"horizontal face",
         {{u"@ＭＳ 明朝", 0x11, 128}, {u"平成明朝", 0x11, 128}},
         face(u"ＭＳ 明朝", 0x12, 128),
         1},
        // The character set weighs more than the name.
        {"character set", {{u"Helvetica", 0x21, 128}, {u"Times", 0x11, 0}}, face(u"Swiss"), 1},
        // Of equal scores the earlier font wins.
        {"tie", {{u"Helv"}, {u"Helvetica"}}, face(u"Swiss"), 0},
        // Without a name decision, pitch and family: a fixed-pitch Modern face.
        {"pitch and family",
         {{u"Letter Gothic", 0x31}, {u"Prestige", 0x30}},
         face(u"Lucida Console", 0x31),
         1},
        // Weight: the device font not heavier than the TrueType one gains 30.
        {"weight", {{u"Helvetica Black", 0x21, 0, 900}, {u"Helvetica", 0x21, 0, 400}}, face(u"Swiss"), 1},
        // The printer's table pairs Arial with Helvetica, before any score.
        {"substitution table", {{u"Helv"}, {u"Helvetica"}}, face(u"Arial"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFaces(c.faces);
        EXPECT_EQ(chosen(c.font), c.index);
    }
}

// The set of 7 groups lacks the Bookman group; the set of 15 has it.
TEST_F(Substitution, AliasSetsOfSevenAndFifteenGroups) {
    DWORD count = 0;
    common_aliasGroups(&count);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(common_set_Fontset(2), 0);
    useFaces({{u"Times", 0x11}, {u"ITC Bookman", 0x51}});
    const EmulatedFont::Look bookman = face(u"Bookman Old Style", 0x12);
    EXPECT_EQ(chosen(bookman), 1);
    ASSERT_EQ(common_set_Fontset(0), 1);
    common_aliasGroups(&count);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(chosen(bookman), 0); // names tie at 1; the Roman family decides
}

// The substitute's number carries the TrueType font's style: italic bit 3, the weight
// in bits 4-7 for a bold face, 0x30 more (or high nibble F) for simulated bold.
TEST_F(Substitution, SubstituteNumberCarriesTheStyle) {
    struct Case {
        DWORD number;
        USHORT selection, weight;
        FLONG simulations;
        WORD sent;
    } cases[] = {
        {0x10, 0, 400, 0, 0x10},           {0x10, FM_SEL_ITALIC, 400, 0, 0x18},
        {0x10, FM_SEL_BOLD, 700, 0, 0x70}, {0x10, 0, 400, FO_SIM_BOLD | FO_SIM_ITALIC, 0x48},
        {0xD1, 0, 400, FO_SIM_BOLD, 0xF1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        useFaces({{u"Helvetica", 0x21, 0, 400, c.number}});
        EmulatedFont::Look look = face(u"Arial");
        look.selection = c.selection;
        look.weight = c.weight;
        look.type |= c.simulations;
        EmulatedFont font(look);
        WORD n = 0;
        ASSERT_TRUE(GetDevfontIDforSubstFont(pdev_, font.fo(), 0, &n));
        EXPECT_EQ(n, c.sent);
    }
    EmulatedFont font(face(u"Arial"));
    WORD n = 0;
    EXPECT_FALSE(GetDevfontIDforSubstFont(pdev_, font.fo(), 5, &n));
}

// The thresholds of the glyph road: the cache below 37 points or with outlines,
// outlines above setting 346, 16-bit points up to 40 points and 40 points of width.
TEST_F(Substitution, PointSizeThresholds) {
    setSetting(346, 60);
    struct Case {
        double points;
        ULONG cxMax;
        LONG size;
        BOOL stream, fix16;
    } cases[] = {
        {36, 50, 36, TRUE, TRUE},    {37, 50, 37, FALSE, TRUE},  {40, 333, 40, FALSE, TRUE},
        {40, 334, 40, FALSE, FALSE}, {41, 50, 41, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        EmulatedFont::Look look = face(u"Arial");
        look.points = c.points;
        look.cxMax = c.cxMax;
        EmulatedFont font(look);
        LONG size = 0;
        ASSERT_TRUE(GetPointSize(pdev_, font.fo(), &size));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(IsFontStreamPrinter(pdev_, font.fo()), c.stream);
        EXPECT_EQ(IsFIX16Outline(pdev_, font.fo()), c.fix16);
    }
    // Above setting 346 outlines are chosen, and with them the cache.
    setSetting(346, 36);
    EmulatedFont::Look look = face(u"Arial");
    look.points = 37;
    EmulatedFont font(look);
    EXPECT_TRUE(IsDrawOutline(pdev_, font.fo()));
    EXPECT_TRUE(IsFontStreamPrinter(pdev_, font.fo()));
    // TrueType as bitmaps (setting 1335) and raster fonts never go as outlines.
    setSetting(1335, 1);
    EXPECT_FALSE(IsDrawOutline(pdev_, font.fo()));
}

// Within a batch's scope the settings and the decisions of its font are asked once and
// kept: a setting changed inside the scope is not seen there, while another font (at
// the kept settings), an inner scope and the calls after the scope ends ask afresh.
TEST_F(Substitution, ABatchKeepsTheDecisionsOfItsFontOnly) {
    setSetting(346, 60);
    EmulatedFont::Look look = face(u"Arial");
    look.points = 37;
    EmulatedFont font(look);
    look.points = 61;
    EmulatedFont other(look);
    {
        const TextDecisionScope batch(pdev_, font.fo());
        EXPECT_FALSE(IsDrawOutline(pdev_, font.fo()));
        EXPECT_FALSE(IsFontStreamPrinter(pdev_, font.fo()));
        EXPECT_EQ(TextSettingShort(pdev_, 346), 60);
        setSetting(346, 36);
        EXPECT_FALSE(IsDrawOutline(pdev_, font.fo())) << "kept for the batch";
        EXPECT_FALSE(IsFontStreamPrinter(pdev_, font.fo()));
        EXPECT_TRUE(IsDrawOutline(pdev_, other.fo())) << "another font is asked, at the batch's settings";
        {
            const TextDecisionScope inner(pdev_, font.fo());
            EXPECT_TRUE(IsDrawOutline(pdev_, font.fo()));
            EXPECT_EQ(TextSettingShort(pdev_, 346), 36);
        }
        EXPECT_EQ(TextSettingShort(pdev_, 346), 60) << "the outer scope stands again";
    }
    EXPECT_TRUE(IsDrawOutline(pdev_, font.fo()));
    EXPECT_TRUE(IsFontStreamPrinter(pdev_, font.fo()));
    EXPECT_EQ(TextSettingShort(pdev_, 346), 36);
    // The answers kept from batch to batch follow a setting or a page matrix changed
    // between batches, there and back.
    const auto batch = [&] {
        const TextDecisionScope scope(pdev_, font.fo());
        return IsDrawOutline(pdev_, font.fo());
    };
    EXPECT_TRUE(batch());
    setSetting(346, 60);
    EXPECT_FALSE(batch());
    EXPECT_FALSE(batch());
    setSetting(346, 36);
    EXPECT_TRUE(batch());
    setSetting(346, 60);
    const FLOATOBJ_XFORM kept = pdev_->currentMatrix;
    FLOATOBJ_XFORM half{};
    FLOATOBJ_SetFloat(&half.eM11, FLOATL(36.0 / 600));
    FLOATOBJ_SetFloat(&half.eM22, FLOATL(-36.0 / 600));
    pdev_->currentMatrix = half;
    EXPECT_TRUE(batch()) << "a scaled page";
    pdev_->currentMatrix = kept;
    EXPECT_FALSE(batch());
}

// An answer first worked out inside a batch after a setting changed there is not kept
// past the batch, even when the settings are back as they were at the next batch; a
// batch that works nothing out keeps what the batches before it found.
TEST_F(Substitution, AnAnswerWorkedOutAfterAChangeInsideABatchEndsWithIt) {
    setSetting(346, 60);
    setSetting(1307, 0);
    EmulatedFont::Look look = face(u"Arial");
    look.points = 37;
    EmulatedFont font(look);
    const auto batch = [&](auto inside) {
        const TextDecisionScope scope(pdev_, font.fo());
        return inside();
    };
    EXPECT_FALSE(batch([&] { return IsDrawOutline(pdev_, font.fo()); }));
    EXPECT_EQ(batch([&] {
                  setSetting(1307, 1);
                  return TextSettingShort(pdev_, 1307);
              }),
              1);
    setSetting(1307, 0);
    EXPECT_EQ(batch([&] { return TextSettingShort(pdev_, 1307); }), 0)
        << "not the answer of the changed batch";
    EXPECT_FALSE(batch([&] { return IsDrawOutline(pdev_, font.fo()); }));
    EXPECT_FALSE(batch([&] {
        setSetting(346, 36);
        return IsDrawOutline(pdev_, font.fo());
    })) << "kept from the batches before";
    EXPECT_TRUE(batch([&] { return IsDrawOutline(pdev_, font.fo()); }))
        << "the change seen at the next batch";
    setSetting(346, 60);
    EXPECT_FALSE(batch([&] { return IsDrawOutline(pdev_, font.fo()); }));
}

// A page is scaled when 72 points per inch are off by more than 0.015 percent along
// either axis; a 2-up page is, and its TrueType text goes as outlines.
TEST_F(Substitution, ScaledPageBoundaries) {
    const FLOATOBJ_XFORM kept = pdev_->currentMatrix;
    struct Case {
        double perInch; // points per inch of the matrix
        BOOL scaled;
    } cases[] = {{72.0, FALSE},   {72.0105, FALSE}, {71.9895, FALSE},
                 {72.0115, TRUE}, {71.9885, TRUE},  {50.4, TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perInch);
        FLOATOBJ_XFORM m{};
        FLOATOBJ_SetFloat(&m.eM11, FLOATL(c.perInch / 600));
        FLOATOBJ_SetFloat(&m.eM22, FLOATL(-72.0 / 600));
        pdev_->currentMatrix = m;
        EXPECT_EQ(IsScale(pdev_), c.scaled);
    }
    EmulatedFont font(face(u"Arial"));
    setSetting(346, 60);
    EXPECT_TRUE(IsDrawOutline(pdev_, font.fo()));
    pdev_->currentMatrix = kept;
    EXPECT_FALSE(IsDrawOutline(pdev_, font.fo()));
}

// The gray flag of an outline glyph: setting 1307 on, copy-pen, not bold, black or no
// colour, enough points, and a size on paper strictly between 7 and 16 points.
TEST_F(Substitution, GrayFlagConditions) {
    setSetting(1307, 1);
    struct Case {
        const char* name;
        double points;
        MIX mix;
        ULONG colour, outlinePoints;
        FLONG simulations;
        BOOL gray;
    } cases[] = {
        {"all met", 10, 0x0D0D, 0, 60, 0, TRUE},
        {"no colour", 10, 0x0D0D, 0xFFFFFFFF, 60, 0, TRUE},
        {"red", 10, 0x0D0D, 0x0000FF, 60, 0, FALSE},
        {"another mix", 10, 0x0606, 0, 60, 0, FALSE},
        {"simulated bold", 10, 0x0D0D, 0, 60, FO_SIM_BOLD, FALSE},
        {"few points", 10, 0x0D0D, 0, 49, 0, FALSE},
        {"7 points", 7, 0x0D0D, 0, 60, 0, FALSE},
        {"16 points", 16, 0x0D0D, 0, 60, 0, FALSE},
        {"15 points", 15, 0x0D0D, 0, 60, 0, TRUE},
    };
    FLOATOBJ_XFORM m{};
    FLOATOBJ_SetFloat(&m.eM11, FLOATL(72.0 / 600));
    FLOATOBJ_SetFloat(&m.eM22, FLOATL(72.0 / 600));
    pdev_->currentMatrix = m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedFont::Look look = face(u"Arial");
        look.points = c.points;
        look.type |= c.simulations;
        EmulatedFont font(look);
        EXPECT_EQ(IsTextGrayFlag(pdev_, font.fo(), c.mix, c.colour, c.outlinePoints), c.gray);
    }
    setSetting(1307, 0);
    EmulatedFont font(face(u"Arial"));
    EXPECT_FALSE(IsTextGrayFlag(pdev_, font.fo(), 0x0D0D, 0, 60));
}

} // namespace
} // namespace texttest
