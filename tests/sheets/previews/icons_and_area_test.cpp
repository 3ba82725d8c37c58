// The margin and booklet icons, and the printable-area check of margins and user papers.
#include <gtest/gtest.h>

#include "previews/imageable_area.h"
#include "previews/margin_icons.h"
#include "previews_fixture.h"
#include "qdlib/qdlib_memory.h"

namespace previews_test {
namespace {

// Checks which icon the margin and booklet controls get, and whether margins leave a printable
// area on a paper. The icon tests first call the lookups directly over whole tables, then draw
// into the fixture's dialog and read the icon back. The area checks return 1 when an area is left,
// -1 when none is and 0 for an unusable request. The user-paper check fills a list of ids that the
// margin reset and the message builder then take, so those calls run in that order.
TEST(MarginIcons, TheWholeTable) {
    // position: 1199 A, 1199 B, 1205 A, 1205 B
    const std::vector<std::pair<WORD, std::array<DWORD, 4>>> rows = {
        {0, {363, 363, 363, 363}}, {1, {359, 999, 364, 369}}, {2, {360, 997, 365, 370}},
        {3, {359, 999, 364, 369}}, {7, {360, 997, 365, 370}}, {4, {361, 996, 366, 372}},
        {5, {362, 998, 367, 371}}, {6, {362, 998, 367, 371}}, {8, {361, 996, 366, 372}},
    };
    for (const auto& [position, icons] : rows) {
        for (BYTE rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(std::to_string(position) + " rotation " + std::to_string(rotation));
            DWORD icon = 0;
            ASSERT_EQ(GetIconID(rotation, position, 1199, &icon), 1);
            // Control 1199 has two pictures per position, and rotations 2 and 3 share the second:
            // position 1 gives 359 for rotations 0 and 1, and 999 for 2 and 3.
            EXPECT_EQ(icon, icons[rotation == 2 || rotation == 3 ? 1 : 0]);
            ASSERT_EQ(GetIconID(rotation, position, 1205, &icon), 1);
            // Control 1205 splits the rotations into even and odd instead: position 1 gives 364
            // for 0 and 2, and 369 for 1 and 3.
            EXPECT_EQ(icon, icons[rotation == 1 || rotation == 3 ? 3 : 2]);
        }
    }
    DWORD icon = 0;
    // The positions in the table end at 8, and 1508 is a booklet control, so both lookups report
    // 0.
    EXPECT_EQ(GetIconID(0, 9, 1199, &icon), 0);
    EXPECT_EQ(GetIconID(0, 1, 1508, &icon), 0);
}

TEST(BookletIcons, TheWholeTable) {
    struct Row {
        DWORD s1291, s322, icon1531, icon1508;
    };
    const Row rows[] = {{1, 1, 802, 803}, {1, 0, 808, 804}, {0, 1, 801, 805}, {0, 0, 807, 806}};
    for (const Row& r : rows) {
        DWORD icon = 0;
        ASSERT_EQ(GetBookletIconID(r.s1291, r.s322, 1531, &icon), 1);
        EXPECT_EQ(icon, r.icon1531);
        ASSERT_EQ(GetBookletIconID(r.s1291, r.s322, 1508, &icon), 1);
        EXPECT_EQ(icon, r.icon1508);
    }
    EXPECT_EQ(GetBookletIconID(0, 0, 1531, nullptr), 0);
}

class IconControlsTest : public PreviewsTest {
protected:
    // Asks the static for the icon it holds and turns the handle back into a resource id, so the
    // tests see what reached the control.
    DWORD shown(int id) {
        return KavPlat_IconResourceId(
            reinterpret_cast<HICON>(SendDlgItemMessageW(dialog_, id, STM_GETICON, 0, 0)));
    }
};

// Setting 267 is the position and 437 the rotation. Position 2 at rotation 1 takes the second
// picture for 1205, 370, but still the first for 1199, 360.
TEST_F(IconControlsTest, TheIconFollowsTheSettings) {
    set(437, 1);
    set(267, 2);
    ASSERT_EQ(bmp_DrawMarginIcon(module_, dialog_, devmode_.get(), 1205), 0);
    EXPECT_EQ(shown(1205), 370u);
    ASSERT_EQ(bmp_DrawMarginIcon(module_, dialog_, devmode_.get(), 1199), 0);
    EXPECT_EQ(shown(1199), 360u);
    // Position 0 has its icon whatever the rotation.
    set(267, 0);
    ASSERT_EQ(bmp_DrawMarginIcon(module_, dialog_, devmode_.get(), 1199), 0);
    EXPECT_EQ(shown(1199), 363u);
    set(1291, 1);
    set(322, 0);
    // The same call serves the booklet control, where settings 1291 and 322 make the choice: 1 and
    // 0 give 808.
    ASSERT_EQ(bmp_DrawMarginIcon(module_, dialog_, devmode_.get(), 1531), 0);
    EXPECT_EQ(shown(1531), 808u);
    // Without the icon in the module: 5.
    EXPECT_EQ(bmp_DrawMarginIcon(kavtest::ownModule(), dialog_, devmode_.get(), 1531), 5);
}

// ---- Printable area ----------------------------------------------------------------------

class ImageableAreaTest : public PreviewsTest {
protected:
    uiCnstIAContext context() { return {handle_.get(), devmode_.get(), &printerData_}; }
};

// A4 is 2100 wide and 2970 long.
TEST_F(ImageableAreaTest, OppositeMarginsAgainstThePaper) {
    struct Case {
        DWORD orientation;
        int index;
        DWORD first, opposite;
        int result;
    };
    // The two margins must add up to less than the side they share, so equality fails. In
    // orientation 1, indexes 0 and 2 share the 2100 side: 1049 + 1050 = 2099 passes and 1050 +
    // 1050 = 2100 does not. Orientation 2 swaps the sides, so 1050 + 1050 passes at index 0 and
    // fails at index 1.
    const Case cases[] = {
        {1, 0, 46, 46, 1},     {1, 0, 1050, 1050, -1}, {1, 2, 1049, 1050, 1},  {1, 1, 1484, 1486, -1},
        {1, 3, 1484, 1485, 1}, {2, 0, 1050, 1050, 1},  {2, 0, 1485, 1485, -1}, {2, 1, 1050, 1050, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " index " + std::to_string(c.index) + " " +
                     std::to_string(c.first));
        set(7, c.orientation);
        DWORD margins[4] = {10, 10, 10, 10};
        margins[c.index] = c.first;
        // Opposite edges are two apart in the array, so index 3 pairs with (3 + 2) % 4 = 1. The
        // other pair keeps 10 and cannot decide the result.
        margins[(c.index + 2) % 4] = c.opposite;
        const uiCnstIAContext ctx = context();
        EXPECT_EQ(local_Const_CheckImageableArea(printer_.h, &ctx, 9, c.index, margins, nullptr,
                                                 UI_IA_MODE_MARGINS),
                  c.result);
    }
}

TEST_F(ImageableAreaTest, TypedMarginsAndUserSizes) {
    set(7, 1);
    const DWORD margins[4] = {46, 46, 46, 46};
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, margins, 9, 0, 46, FALSE), 1);
    // The typed value meets the opposite margin in the array: 2054 + 46 = 2100 uses up the whole
    // width.
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, margins, 9, 2, 2054, FALSE), -1);
    // A user paper's width against its stored margins (the defaults, 46 on each edge).
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, nullptr, 262, 0, 80, TRUE), -1);
    // The stored margins take 46 + 46 = 92, so 93 leaves one unit and passes, while exactly 92
    // leaves nothing.
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, nullptr, 262, 0, 93, TRUE), 1);
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, nullptr, 262, 1, 92, TRUE), -1);
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(&info_, nullptr, 262, 2, 92, TRUE), 0);
    EXPECT_EQ(uiCnstIA_UICheckImageableArea(nullptr, margins, 9, 0, 46, FALSE), 0);
}

// The first-opening check lists the user papers that have no printable area, at their
// places; the defaults go back and the message has one line of the template per paper.
TEST_F(ImageableAreaTest, UserPapersAtFirstOpening) {
    const uiCnstIAContext ctx = context();
    // Stale ids go in first, so the loop below shows that a passing check also clears the list.
    WORD papers[UI_USER_PAPER_LIST] = {1, 2, 3};
    ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_.h, devmode_.get(), &printerData_, &ctx, papers),
              1);
    for (WORD id : papers)
        EXPECT_EQ(id, 0);

    set(5889, 80);     // slot 0 (paper 262): too narrow
    set(5909 + 1, 90); // slot 1 (paper 263): too short
    ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(printer_.h, devmode_.get(), &printerData_, &ctx, papers),
              -1);
    std::vector<WORD> listed;
    for (WORD id : papers)
        if (id != 0)
            listed.push_back(id);
    EXPECT_EQ(listed, (std::vector<WORD>{262, 263}));

    ASSERT_EQ(uiCnstIA_SetUsrDfnPprMrgn_Default(printer_.h, &ctx, papers), 1);

    LPWSTR message = nullptr;
    ASSERT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &ctx, -3, papers, &message, FALSE), 1);
    ASSERT_NE(message, nullptr);
    const std::string text = kavtest::utf8(message);
    qdlib_MemFree(message);
    // Builds one expected line. The paper's name comes from setting 5929 plus the slot, and sizes
    // in tenths of a millimetre are cut to whole ones, so 80 prints as 8.
    const auto line = [&](int slot, DWORD width, DWORD length) {
        return kavtest::utf8(kavtest::settingText(WORD(5929 + slot), devmode_.get(), &printerData_)) + " (" +
               std::to_string(width / 10) + " x " + std::to_string(length / 10) +
               "mm) margins are back to their defaults; the default margin is: 4.6 mm\n";
    };
    EXPECT_EQ(text, line(0, 80, setting(5909)) + line(1, setting(5890), 90));

    // Appended to a text given.
    LPWSTR before = static_cast<LPWSTR>(qdlib_MemAlloc(8 * sizeof(WCHAR)));
    before[0] = u'X';
    // Eight characters cannot hold the result, so the function has to put a larger block in the
    // pointer, and the test frees that one.
    ASSERT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &ctx, -3, papers, &before, TRUE), 1);
    EXPECT_EQ(kavtest::utf8(before), "X" + text);
    qdlib_MemFree(before);

    // Nothing listed: nothing to say.
    const WORD none[UI_USER_PAPER_LIST] = {};
    message = nullptr;
    EXPECT_EQ(uiCnstIA_MkErrMsg_UsrDfnPprIA(module_, &ctx, -3, none, &message, FALSE), 1);
    EXPECT_EQ(message, nullptr);
}

// A model with 21 user-definable papers: the range paper 256 and the 20 user paper ids.
// Only the first 20 take part.
TEST_F(ImageableAreaTest, OnlyTheFirstTwentyUserPapersTakePart) {
    printer_test::ModelOptions options;
    std::vector<WORD> ids;
    for (WORD id = 262; id <= 266; ++id)
        ids.push_back(id);
    // With the five ids above this makes 20. Slots count on across the gap: 287 is slot 5 and 301
    // is slot 19.
    for (WORD id = 287; id <= 301; ++id)
        ids.push_back(id);
    for (WORD id : ids)
        options.extraPaper += ", {\"id\": " + std::to_string(id) + ", \"name\": \"User " +
                              std::to_string(id) + "\", \"sizeId\": 6, \"imageableId\": 6, \"marginId\": 5}";
    makePrinter(options, u"Many Papers");
    printer_test::PrinterHandle many(openPrinter(u"Many Papers", PRINTER_ALL_ACCESS));
    ASSERT_NE(many.h, nullptr);
    printer_test::FinfoPtr ddd(cddd_Open(many.h));
    ASSERT_NE(ddd, nullptr);
    // The sample's settings record holds the user papers' sizes.
    TVKDEVMODE* devmode = devmode_.get();
    PrinterData& printerData = printerData_;
    const uiCnstIAContext ctx{ddd.get(), devmode, &printerData};
    WORD papers[UI_USER_PAPER_LIST] = {};
    ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(many.h, devmode, &printerData, &ctx, papers), 1);

    // The 21st paper (301, slot 19) has no printable width, but is not checked.
    kavtest::setSettingNumber(5889 + 19, devmode, &printerData, 80);
    EXPECT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(many.h, devmode, &printerData, &ctx, papers), 1);
    // The 20th (300, slot 18) is, at its place in the list.
    kavtest::setSettingNumber(5889 + 18, devmode, &printerData, 80);
    ASSERT_EQ(uiCnstIA_CheckUsrDfnPpr_ImageableArea(many.h, devmode, &printerData, &ctx, papers), -1);
    // Slot 18 lands at place 19 because the range paper takes a place ahead of the user papers.
    for (int i = 0; i < UI_USER_PAPER_LIST; ++i)
        EXPECT_EQ(papers[i], i == 19 ? 300 : 0) << i;
}

} // namespace
} // namespace previews_test
