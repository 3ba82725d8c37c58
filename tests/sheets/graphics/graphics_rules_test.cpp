// The rules of the Graphics tab and the colour set-up sheet that need no window: what
// the parameter list and the help text show for a matching mode, which setting an
// adjustment control shows, when the memory note is shown, the balance cells and
// colours, and the image profile items.
#include <gtest/gtest.h>

#include "dialogs/colour_balance.h"
#include "dialogs/colour_profile.h"
#include "tabs/graphics_tab.h"

namespace {

TEST(GraphicsRules, TheMatchingModeChoosesTheListAndTheHelpText) {
    struct Row {
        DWORD mode;
        int list; // 0 nothing, 1 the intent (23), 2 the preset (390)
        int help; // -1: the help text is left alone
    };
    const Row rows[] = {{0, 0, -1}, {1, 0, 0}, {2, 2, 2}, {3, 1, 1}, {4, 0, 0}, {5, 0, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        EXPECT_EQ(uiGrp_ParamListPos(r.mode), r.list);
        EXPECT_EQ(uiGrp_HelpTextPos(r.mode), r.help);
    }
}

TEST(GraphicsRules, AnAdjustmentControlShowsTheKindsOwnValueOnlyPerObject) {
    for (DWORD kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(uiHVC_DspPos(1, kind, 4), int(kind));
        EXPECT_EQ(uiHVC_DspPos(0, kind, 4), 3) << "the all-kinds setting";
    }
    EXPECT_EQ(uiHVC_DspPos(1, 4, 4), -1) << "a kind beyond the control's settings";
    EXPECT_EQ(uiHVC_DspPos(0, 0, 0), -1);
}

TEST(GraphicsRules, TheMemoryNoteShowsForOneCombinationOnly) {
    EXPECT_TRUE(uiGrp_GuaranteeShown(0, 3, 0x201));
    EXPECT_FALSE(uiGrp_GuaranteeShown(1, 3, 0x201));
    EXPECT_FALSE(uiGrp_GuaranteeShown(0, 2, 0x201));
    EXPECT_FALSE(uiGrp_GuaranteeShown(0, 3, 257));
}

TEST(ColourBalance, LevelsCellsAndColours) {
    EXPECT_EQ(local_GetBalanceRange(0x400, 1), 3);
    EXPECT_EQ(local_GetBalanceRange(0x400, 0), 0) << "no bit of range 0";
    EXPECT_EQ(local_GetBalanceRange(0x1, 0), 1);
    EXPECT_EQ(local_GetBalanceRange(0x400000, 2), 7);
    EXPECT_EQ(local_GetBalanceRange(0x80, 0), 0) << "bit 7 is no cell";
    EXPECT_EQ(local_GetBalanceRange(0x1, 3), 0);
    EXPECT_EQ(local_BitmapColorOrBackground(1247, 1, 3), 1);
    EXPECT_EQ(local_BitmapColorOrBackground(1246, 1, 3), 0);
    EXPECT_EQ(local_BitmapColorOrBackground(1242, 1, 7), 0) << "a cell of another range";
    EXPECT_EQ(local_SetBitmapColor(1, 1, 1), COLORREF(0xFFFF00));
    EXPECT_EQ(local_SetBitmapColor(0, 1, 1), COLORREF(0xFFFFFF));
    // A colour beyond the four paints white instead of reading past the tables.
    for (DWORD colour : {4u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(local_SetBitmapColor(1, colour, 0), COLORREF(0xFFFFFF)) << colour;
}

TEST(ColourProfile, ImageItemsAndTheirSettings) {
    struct Row {
        DWORD wanted, same;
        BOOL path;
        int item;
    };
    const Row rows[] = {
        {1, 1, TRUE, 0}, {0, 0, TRUE, 1}, {1, 0, TRUE, 2}, {1, 0, FALSE, 0}, {0, 1, FALSE, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(uiPro_ImageItem(r.wanted, r.same, r.path), r.item) << r.wanted << r.same << r.path;
    DWORD wanted = 9, same = 9;
    ASSERT_TRUE(uiPro_ImageSettings(0, &wanted, &same));
    EXPECT_EQ(wanted, 1u);
    EXPECT_EQ(same, 1u);
    ASSERT_TRUE(uiPro_ImageSettings(1, &wanted, &same));
    EXPECT_EQ(wanted + same, 0u);
    ASSERT_TRUE(uiPro_ImageSettings(2, &wanted, &same));
    EXPECT_EQ(wanted, 1u);
    EXPECT_EQ(same, 0u);
    EXPECT_FALSE(uiPro_ImageSettings(3, &wanted, &same));
}

} // namespace
