// The tips of the trays over the printer picture of the sample printer: each fitted tray's
// rectangle from its picture record, offset by the picture's place, an empty one for a
// tray that is not fitted, and the text of the paper loaded in it.
#include <gtest/gtest.h>

#include "previews/preview_tool_tips.h"
#include "sheets/previews/previews_fixture.h"

namespace previews_test {
namespace {

class TrayTipsTest : public PreviewsTest {
protected:
    void SetUp() override {
        PreviewsTest::SetUp();
        data_.drvUiDoc = uiData_CreateDrvUiDoc(nullptr, 0);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        ASSERT_EQ(uiCreateToolTip(dialog_), 1);
        ASSERT_EQ(uiAddtooltoToolTip(dialog_), 1);
    }
    void TearDown() override {
        uiFreeToolTip(&data_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        data_.drvUiDoc = nullptr;
        PreviewsTest::TearDown();
    }
    // The tool of a tray: its rectangle and text.
    bool tool(WORD tray, RECT* rect, std::u16string* text) {
        WCHAR buffer[300] = {};
        TOOLINFOW t{};
        t.cbSize = sizeof t;
        t.hwnd = dialog_;
        t.uId = tray;
        t.lpszText = buffer;
        if (!SendMessageW(data_.trayToolTip->toolTip, TTM_GETTOOLINFOW, 0, LPARAM(&t)))
            return false;
        *rect = t.rect;
        // The text the tool was given is the block's.
        for (const TrayToolTipRow* row = TrayToolTip_TrayInfo; row->tray != 0; ++row)
            if (row->tray == tray)
                *text = data_.trayToolTip->texts[row->text - 1];
        return true;
    }
    POINT picture() {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog_, 1187), &r);
        POINT p{r.left, r.top};
        ScreenToClient(dialog_, &p);
        return p;
    }
};

TEST_F(TrayTipsTest, FittedTraysGetTheirRectanglesAndPapers) {
    set(8, 9); // A4
    set(7, 1); // portrait
    set(265, 2);
    ASSERT_EQ(uiSettooltoToolTip(&info_, dialog_), 1);
    const POINT at = picture();
    struct Case {
        WORD tray;
        RECT rect; // as the sample's size-data records 801-804 give the corners
    } cases[] = {{1, {24, 62, 36, 70}}, {2, {40, 56, 96, 63}}, {3, {38, 72, 98, 82}}, {4, {40, 40, 60, 46}}};
    for (const Case& c : cases) {
        RECT r{};
        std::u16string text;
        ASSERT_TRUE(tool(c.tray, &r, &text)) << c.tray;
        EXPECT_TRUE(r.left == at.x + c.rect.left && r.top == at.y + c.rect.top &&
                    r.right == at.x + c.rect.right && r.bottom == at.y + c.rect.bottom)
            << c.tray;
        EXPECT_FALSE(text.empty()) << c.tray;
    }
    // The manual feed names its paper-source item; the others their loaded paper (A4 in
    // the bypass tray is fed as portrait, so its orientation is named too).
    RECT r{};
    std::u16string text;
    ASSERT_TRUE(tool(4, &r, &text));
    EXPECT_EQ(text, u"Manual Feed");
    ASSERT_TRUE(tool(1, &r, &text));
    EXPECT_EQ(text, u"A4 Portrait");
}

TEST_F(TrayTipsTest, ATrayThatIsNotFittedHasNoTipArea) {
    set(4610, 0); // Tray 2
    ASSERT_EQ(uiSettooltoToolTip(&info_, dialog_), 1);
    RECT r{1, 1, 1, 1};
    std::u16string text;
    ASSERT_TRUE(tool(3, &r, &text));
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    ASSERT_TRUE(tool(2, &r, &text));
    EXPECT_NE(r.right, 0);
}

} // namespace
} // namespace previews_test
