// The tool tips of the trays and of the layout icons.
#include <gtest/gtest.h>

#include "previews/preview_tool_tips.h"
#include "previews_fixture.h"

namespace previews_test {
namespace {

// In the cases, feed kind 0 gives 3 and feed kind 3 gives 2, whatever the orientation. Kind 1
// gives 2 for orientation 1 and 1 for orientation 2, kind 2 the reverse, and the swapped flag
// turns both round. The unknown kinds -1 and 7 give 1.
TEST(TrayTips, FeedKindAndOrientation) {
    struct Case {
        int feedKind;
        WORD orientation;
        BOOL swapped;
        int kind;
    };
    const Case cases[] = {
        {0, 1, FALSE, 3}, {0, 2, TRUE, 3},  {3, 1, FALSE, 2},  {3, 2, TRUE, 2},  {1, 1, FALSE, 2},
        {1, 2, FALSE, 1}, {2, 2, FALSE, 2}, {2, 1, FALSE, 1},  {1, 1, TRUE, 1},  {1, 2, TRUE, 2},
        {2, 1, TRUE, 2},  {2, 2, TRUE, 1},  {-1, 1, FALSE, 1}, {7, 1, FALSE, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_TrayOrientKind(c.feedKind, c.orientation, c.swapped), c.kind)
            << c.feedKind << " " << c.orientation << " " << c.swapped;
}

// Icons run down a column of four, 32 pixels apart, before the second column starts. For icon 5 at
// (10, 20), left is 10 + 2 + 34 = 46 and top is 20 + 32 = 52.
TEST(LayoutTips, IconRectanglesTwoColumns34PixelsApart) {
    const POINT at{10, 20};
    const RECT expected[6] = {{12, 20, 44, 52},   {12, 52, 44, 84}, {12, 84, 44, 116},
                              {12, 116, 44, 148}, {46, 20, 78, 52}, {46, 52, 78, 84}};
    for (int i = 0; i < 6; ++i) {
        const RECT r = local_LayoutIconRect(at, i);
        EXPECT_TRUE(r.left == expected[i].left && r.top == expected[i].top && r.right == expected[i].right &&
                    r.bottom == expected[i].bottom)
            << i;
    }
}

class ToolTipsTest : public PreviewsTest {
protected:
    // Used by the tests that build the texts directly. The others look at the block that
    // data_.layoutToolTip points to.
    uiLayoutToolTip block_{};
};

// The orientation and the collation are always told; the sample names both.
TEST_F(ToolTipsTest, IconTextsFollowTheSettings) {
    set(7, 1);
    set(437, 0);
    EXPECT_EQ(local_MakeIconStrings(module_, dialog_, devmode_.get(), &block_), 1);
    EXPECT_EQ(block_.entries[0].shown, 1u);
    EXPECT_EQ(block_.entries[1].shown, 1u);
    const std::string orientation = kavtest::utf8(block_.entries[0].text);
    // The separator is tested and not the wording, so the test does not depend on the names in the
    // sample's description.
    EXPECT_NE(orientation.find(": "), std::string::npos) << orientation;
}

// The tools are added once and placed over the icons at every update; an icon that is
// not shown has no tip area.
TEST_F(ToolTipsTest, ToolsOverTheIcons) {
    // Set before the init call, which takes info_ as its one argument.
    info_.windKind = UI_WIND_ROOT_TAB;
    ASSERT_EQ(local_LayoutIconToolTipInit(&info_), 1);
    ASSERT_NE(data_.layoutToolTip, nullptr);
    ASSERT_NE(data_.rootToolTip, nullptr);
    local_LayoutIconToolTipUpdate(dialog_, 1186);
    ASSERT_EQ(data_.layoutToolTip->entries[0].shown, 1u);
    RECT placed{};
    GetWindowRect(GetDlgItem(dialog_, 1186), &placed);
    // GetWindowRect answers in screen coordinates, but a tool's rectangle is relative to the
    // client area of its hwnd, so the corner is converted before the comparison.
    POINT corner{placed.left, placed.top};
    ScreenToClient(dialog_, &corner);
    for (int i = 0; i < 6; ++i) {
        WCHAR text[300] = {};
        TOOLINFOW tool{};
        // The control checks cbSize and finds the tool by hwnd and uId together. It also copies
        // the tip text to lpszText, which therefore needs a real buffer.
        tool.cbSize = sizeof tool;
        tool.hwnd = dialog_;
        // The tools have the ids 7000 to 7005, in the order of the block's entries.
        tool.uId = UINT_PTR(7000 + i);
        tool.lpszText = text;
        ASSERT_TRUE(SendMessageW(data_.rootToolTip, TTM_GETTOOLINFOW, 0, LPARAM(&tool))) << i;
        // A hidden icon keeps its tool, which must still be found above, but with an empty
        // rectangle that the mouse cannot hit.
        const RECT want =
            data_.layoutToolTip->entries[i].shown ? local_LayoutIconRect(corner, i) : RECT{0, 0, 0, 0};
        EXPECT_TRUE(tool.rect.left == want.left && tool.rect.top == want.top &&
                    tool.rect.right == want.right && tool.rect.bottom == want.bottom)
            << i;
    }
    // Deleted while the dialog still exists. TearDown calls the same function again after
    // destroying the dialog, so it has to accept a second call.
    uiBitmapLayoutTTDelete(&data_);
}

TEST_F(ToolTipsTest, NoCollationTipOnAFax) {
    addPrinter(u"KAV F200", u"KAVF200.DDD");
    printer_test::PrinterHandle fax;
    fax.h = openPrinter(u"KAV F200", PRINTER_ALL_ACCESS);
    ASSERT_NE(fax.h, nullptr);
    printer_test::FinfoPtr faxDdd(cddd_Open(fax.h));
    ASSERT_NE(faxDdd, nullptr);
    // data_ merely borrows this description. The last statement of the test puts the sample's back
    // before faxDdd closes, because TearDown still works with data_. For that reason no fatal
    // assertion may stand between the two.
    data_.ddd = faxDdd.get();
    const int built = local_MakeIconStrings(module_, dialog_, devmode_.get(), &block_);
    EXPECT_EQ(block_.entries[1].shown, 0u);
    EXPECT_EQ(built, 1) << "no collation part is tried on a fax";
    data_.ddd = handle_.get();
}

TEST_F(ToolTipsTest, TrayToolsForTheTraysOfTheDescription) {
    ASSERT_EQ(uiCreateToolTip(dialog_), 1);
    ASSERT_NE(data_.trayToolTip, nullptr);
    EXPECT_NE(data_.trayToolTip->trayMask, 0u);
    // The tools go into the block that uiCreateToolTip has just attached to data_, so the order of
    // the two calls matters.
    ASSERT_EQ(uiAddtooltoToolTip(dialog_), 1);
    int expected = 0;
    // The table ends at a row whose tray is 0. Each row whose mask bit is set in trayMask adds one
    // expected tool, so the count follows the description and is not fixed here.
    for (const TrayToolTipRow* row = TrayToolTip_TrayInfo; row->tray != 0; ++row)
        expected += (data_.trayToolTip->trayMask & row->mask) != 0;
    EXPECT_EQ(KavUi_ToolCount(data_.trayToolTip->toolTip), expected);
    // Freed here to see the pointer become null. TearDown repeats the call with nothing left to
    // free.
    uiFreeToolTip(&data_);
    EXPECT_EQ(data_.trayToolTip, nullptr);
}

} // namespace
} // namespace previews_test
