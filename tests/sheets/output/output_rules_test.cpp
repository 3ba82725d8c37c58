// The rules of the Output tab and its dialogs that decide on plain values: when the mixed
// staple dialog opens by itself, when the bypass help topic is shown, the insert-position
// text of the cover-insert dialogs, the staple note of the mixed staple dialog, the cover
// sheet's note and the fold directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/cover_insert.h"
#include "dialogs/output_dialogs.h"
#include "tabs/output_tab.h"
#include "winapi/windows.h"

namespace {

// Each changed list is an array of setting IDs ended by 0, and a null list opens nothing. A value
// counts only when its own setting is in the list: staple 9 with just 341 changed stays closed, as
// does punch 5 with just 320 changed. When both changed, the staple value decides, so staple 3
// with punch 5 does not open the dialog.
TEST(OutputTabRules, TheMixedStapleDialogOpensForMixedStaplesOrMixedPunchAlone) {
    const WORD staple[] = {320, 0};
    const WORD punch[] = {341, 0};
    const WORD both[] = {341, 320, 0};
    const WORD other[] = {8, 0};
    struct Case {
        const WORD* changed;
        DWORD staple, punch;
        BOOL opens;
    } cases[] = {
        {staple, 9, 0, TRUE}, {staple, 10, 0, TRUE},  {staple, 3, 0, FALSE}, {staple, 3, 5, FALSE},
        {punch, 0, 5, TRUE},  {punch, 9, 1, FALSE},   {both, 3, 5, FALSE},   {both, 10, 0, TRUE},
        {other, 9, 5, FALSE}, {nullptr, 9, 5, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiOut_WantsMixStaple(c.changed, c.staple, c.punch), c.opens)
            << "staple " << c.staple << " punch " << c.punch;
}

// The first row is a full match, and each FALSE row departs from it in one condition. Models 0x230
// and 0x23F match while 0x220 and 0x240 do not; the note may be any of the tested nonzero values,
// 1 or 7.
TEST(OutputTabRules, TheBypassHelpNeedsTheFullMatch) {
    struct Case {
        DWORD model;
        UINT notification;
        DWORD source, note;
        BOOL shown;
    } cases[] = {
        {0x230, CBN_SELENDOK, 4, 1, TRUE},   {0x23F, CBN_SELENDOK, 4, 7, TRUE},
        {0x240, CBN_SELENDOK, 4, 1, FALSE},  {0x220, CBN_SELENDOK, 4, 1, FALSE},
        {0x230, CBN_SELCHANGE, 4, 1, FALSE}, {0x230, CBN_SELENDOK, 2, 1, FALSE},
        {0x230, CBN_SELENDOK, 4, 0, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiOut_WantsBypassHelp(c.model, c.notification, c.source, c.note), c.shown)
            << std::hex << c.model << " " << c.notification << " " << c.source << " " << c.note;
}

// The settings' values a text gives, or the check's refusal; the characters are checked
// against the resource file's tables in the sheet scripts.
struct Parsed {
    // 0 when the text was accepted, otherwise the UI_CVI_ code of the refusal.
    int code;
    std::vector<WORD> values;
};

// The buffer starts zeroed, so slots the check leaves unfilled read as 0 and are dropped. No real
// position is lost by this, because a typed 0 is refused.
Parsed l_parse(const std::u16string& text, DWORD kind) {
    WORD values[UI_CVI_POSITIONS] = {};
    Parsed p{local_CheckDispString(text.c_str(), nullptr, kind, 0, 9999, values), {}};
    for (WORD v : values)
        if (v != 0)
            p.values.push_back(v);
    return p;
}

// Builds consecutive numbers joined by commas: l_numbers(1, 3) gives "1,2,3". Digits are widened
// one by one, which suffices for ASCII.
std::u16string l_numbers(int from, int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u',';
        for (char c : std::to_string(from + i))
            text += char16_t(c);
    }
    return text;
}

// A repeated position is refused by kind 1 but kept twice by kind 2. Empty items between commas
// are skipped, yet commas alone are refused, while an empty text passes here with no values; the
// dialogs refuse an empty field at OK. 1234567890 must be refused before it is narrowed: cut to a
// WORD it would become 722, a valid position.
TEST(CoverInsertPositions, EachDialogKindReadsTheTextItsWay) {
    struct Case {
        std::u16string text;
        Parsed first;  // dialog 37
        Parsed second; // dialog 48
    } cases[] = {
        {u"5,3,9", {0, {5, 3, 9}}, {0, {3, 5, 9}}},
        {u"3,3", {UI_CVI_DUPLICATE, {}}, {0, {3, 3}}},
        {u"1,,2", {0, {1, 2}}, {0, {1, 2}}},
        {u",,,", {UI_CVI_BAD_TEXT, {}}, {UI_CVI_BAD_TEXT, {}}},
        {u"", {0, {}}, {0, {}}},
        {u"1234567890", {UI_CVI_BAD_VALUE, {}}, {UI_CVI_BAD_VALUE, {}}},
        {u"10000", {UI_CVI_BAD_VALUE, {}}, {UI_CVI_BAD_VALUE, {}}},
        {u"0,3", {UI_CVI_BAD_VALUE, {}}, {UI_CVI_BAD_VALUE, {}}},
        {l_numbers(1, 21), {UI_CVI_TOO_MANY, {}}, {UI_CVI_TOO_MANY, {}}},
    };
    for (const Case& c : cases) {
        for (DWORD kind : {1u, 2u}) {
            const Parsed want = kind == 1 ? c.first : c.second;
            const Parsed got = l_parse(c.text, kind);
            EXPECT_EQ(got.code, want.code) << "kind " << kind;
            // After a refusal only the code is compared; the buffer's contents are not part of
            // what is expected.
            if (want.code == 0) {
                EXPECT_EQ(got.values, want.values) << "kind " << kind;
            }
        }
    }
    // Twenty positions are the most a text may hold; the table's 21 are refused.
    const Parsed twenty = l_parse(l_numbers(1, 20), 1);
    EXPECT_EQ(twenty.code, 0);
    EXPECT_EQ(twenty.values.size(), 20u);
}

TEST(CoverInsertPositions, SortingKeepsEveryValue) {
    std::vector<WORD> values = {9, 3, 3, 7, 1, 9999, 2, 5, 5, 4, 8};
    std::vector<WORD> want = values;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(local_SortData(values.data(), DWORD(values.size())), 1);
    EXPECT_EQ(values, want);
    // The duplicate check runs on the array sorted above, where the equal values 3,3 and 5,5 stand
    // next to each other.
    EXPECT_EQ(local_CheckDupliData(values.data(), DWORD(values.size())), UI_CVI_DUPLICATE);
    const WORD distinct[] = {1, 2, 3};
    EXPECT_EQ(local_CheckDupliData(distinct, 3), UI_CVI_VALID);
}

// At rotation 1, paper 9 gives 441 for orientation 1 and 442 for orientation 2; paper 8 gives the
// reverse. Rotation 0 swaps the two for paper 9. With the other unit, 748 stands in for 441 and
// 749 for 442. A result of 0 means no note, as for paper 5, orientation 0 or mixed value 3.
TEST(MixedStapleNote, PaperGroupOrientationAndRotationChooseTheNote) {
    struct Case {
        DWORD paper, orientation, mixed, rotation;
        BOOL otherUnit;
        UINT text;
    } cases[] = {
        {9, 1, 2, 1, FALSE, 441}, {9, 1, 2, 0, FALSE, 442}, {9, 1, 2, 3, FALSE, 442},
        {9, 2, 2, 1, FALSE, 442}, {9, 2, 2, 0, FALSE, 441}, {8, 2, 1, 1, FALSE, 441},
        {8, 1, 2, 1, FALSE, 442}, {9, 1, 2, 1, TRUE, 748},  {9, 2, 2, 1, TRUE, 749},
        {5, 1, 2, 1, FALSE, 0},   {9, 0, 2, 1, FALSE, 0},   {9, 1, 3, 1, FALSE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiMix_StapleHelpString(c.paper, c.orientation, c.mixed, c.rotation, c.otherUnit), c.text)
            << c.paper << " " << c.orientation << " " << c.mixed << " " << c.rotation;
}

// The first call meets every condition with the arguments 1, 4, 2, 0; each later call changes
// exactly one of them, which is enough to hide the note.
TEST(CoverSheetNote, OnlyAOneSidedCoverFromTheManualFeedOnPaperWithoutDuplex) {
    EXPECT_TRUE(uiCov_NoteShown(1, 4, 1 + 1, 0));
    EXPECT_FALSE(uiCov_NoteShown(1, 4, 1, 0)); // duplex printing: hidden
    EXPECT_FALSE(uiCov_NoteShown(1, 4, 2, 1)); // the paper type prints both sides
    EXPECT_FALSE(uiCov_NoteShown(1, 3, 2, 0));
    EXPECT_FALSE(uiCov_NoteShown(2, 4, 2, 0));
}

// Kinds that share a fold direction setting share its short-cuts too. Each setting has two
// consecutive short-cut strings, picked by the second argument; a kind or setting outside the
// tables gives 0.
TEST(FoldDirections, TheKindChoosesTheSettingAndItsShortCuts) {
    EXPECT_EQ(uiFpr_DirectionOfKind(0), 449);
    EXPECT_EQ(uiFpr_DirectionOfKind(1), 449);
    EXPECT_EQ(uiFpr_DirectionOfKind(2), 450);
    EXPECT_EQ(uiFpr_DirectionOfKind(4), 450);
    EXPECT_EQ(uiFpr_DirectionOfKind(5), 0);
    EXPECT_EQ(local_ShortCutID(449, 0), 9215u);
    EXPECT_EQ(local_ShortCutID(449, 1), 9216u);
    EXPECT_EQ(local_ShortCutID(450, 0), 9217u);
    EXPECT_EQ(local_ShortCutID(450, 1), 9218u);
    EXPECT_EQ(local_ShortCutID(448, 0), 0u);

    // One element more than the caption limit, for the terminating zero.
    WCHAR caption[UI_FPR_CAPTION_CHARS + 1] = {};
    uiFpr_MakeCaption(u"Left", u" (&L)", caption);
    EXPECT_EQ(std::u16string(caption), u"Left (&L)");
    // Both parts are cut to their limits: 63 characters in all, 7 of the short-cut.
    const std::u16string longName(80, u'n');
    // The short-cut keeps its 7 characters and the name gives way: 63 - 7 leaves 56 of the 80 n's.
    uiFpr_MakeCaption(longName.c_str(), u"0123456789", caption);
    EXPECT_EQ(std::u16string(caption), std::u16string(56, u'n') + u"0123456");
}

} // namespace
