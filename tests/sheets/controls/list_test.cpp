// List and combo boxes: constrained items left out or marked, choices written, kind-2
// lines, stepping, keys, the editable font size, owner drawing and the item pictures.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "kavplat_draw_log.h"

namespace controls_test {
namespace {

class ListPage : public ControlsTest {
protected:
    // Staple items 1 dimmed, 2 hidden, 3 an error, 4 a warning; the list shown again.
    void markStapleItems() {
        const WORD actions[] = {0, 1, 6, 2, 3};
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(uiTabSetConstInfoByAppointDdmId(page_, 320, i, actions[i]));
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kDlgNo, UI_MSG_RESET, UI_WIND_ROOT_TAB);
        ASSERT_TRUE(uiLbCbDspApply(&info, row(kStapleList), &LbCbNormalBitmap, FALSE, TRUE, TRUE));
    }
    void setCurrent(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, table_->current.devmode, table_->current.printerData, value);
        notify(PSN_SETACTIVE);
    }
};

TEST_F(ListPage, ItemsLeftOutAndMarkedByTheirConstraints) {
    openPage();
    markStapleItems();
    // Dimmed (1) and hidden (6) items have no line.
    EXPECT_EQ(lines(kStapleList), (std::vector<std::u16string>{u"Off", u"Erroneous", u"Warned"}));
    HWND list = GetDlgItem(page_, kStapleList);
    auto markOf = [&](int line) {
        return KavPlat_IconResourceId(reinterpret_cast<HICON>(SendMessageW(list, LB_GETITEMDATA, line, 0)));
    };
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(markOf(1), 859u) << "error";
    EXPECT_EQ(markOf(2), 384u) << "warning";
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ListPage, NamesAreCutAtTheirLastCarriageReturn) {
    openPage();
    const auto multi = lines(kMulti);
    ASSERT_EQ(multi.size(), 3u);
    EXPECT_EQ(multi[0], u"2-Sided\tOff");
    EXPECT_EQ(multi[1], u"Colour\tAuto");
    EXPECT_EQ(multi[2], u"Staple\tOff");
}

TEST_F(ListPage, DISABLED_ChoosingALineWritesItsValueAndTheSelectionIsALineIndex) {
    openPage();
    markStapleItems();
    Boxes boxes;
    act(KAVUI_CHOOSE, kStapleList, 2); // "Warned": the fifth item on the third line
    EXPECT_EQ(current(320), 4u);
    EXPECT_EQ(SendMessageW(GetDlgItem(page_, kStapleList), LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListPage, ARefusedChoiceShowsTheOldValue) {
    openPage();
    data_.busy = 1; // another change is under way: the write is refused
    act(KAVUI_CHOOSE, kStapleList, 3);
    data_.busy = 0;
    EXPECT_EQ(current(320), 0u);
    EXPECT_EQ(SendMessageW(GetDlgItem(page_, kStapleList), LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ListPage, DISABLED_DoubleClickStepsToTheNextUsableItemWithWrap) {
    openPage();
    setCurrent(16, 3);
    act(KAVUI_CHOOSE, kMulti, 0);
    act(KAVUI_DOUBLE_CLICK, kMulti, 0);
    EXPECT_EQ(current(16), 1u) << "from the last item to the first";
    act(KAVUI_DOUBLE_CLICK, kMulti, 0);
    EXPECT_EQ(current(16), 2u);
    Boxes boxes;
    markStapleItems();
    act(KAVUI_CHOOSE, kMulti, 2);
    act(KAVUI_DOUBLE_CLICK, kMulti, 2);
    EXPECT_EQ(current(320), 3u) << "staple items 1 and 2 passed over";
}

struct KeyCase {
    int key;
    int result;
};

TEST_F(ListPage, KeysOfAListAndTheirAnswers) {
    openPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, WM_VKEYTOITEM, UI_WIND_ROOT_TAB);
    HWND list = GetDlgItem(page_, kStapleList);
    const KeyCase cases[] = {{'A', -1}, {VK_RETURN, -1}, {VK_UP, -2}, {VK_HOME, -2}, {VK_SPACE, -2}};
    for (const KeyCase& c : cases)
        EXPECT_EQ(
            uiLbCbVkeyToItem(&info, WPARAM(c.key), LPARAM(list), row(kStapleList), &LbCbNormalBitmap, FALSE),
            c.result)
            << c.key;
    EXPECT_EQ(uiLbCbVkeyToItem(&info, VK_DOWN, 0, row(kFontSize), &LbCbTblFntFontSize, TRUE), -2)
        << "a combo";
    Boxes boxes;
    markStapleItems();
    act(KAVUI_KEY, kStapleList, VK_END);
    EXPECT_EQ(current(320), 4u) << "the last line, Warned";
    act(KAVUI_KEY, kStapleList, VK_HOME);
    EXPECT_EQ(current(320), 0u);
    uiFreeChangedIds(info.changedIds);
}

TEST_F(ListPage, EditableFontSizeCommitsTheHalfStepAndRestoresTheMethod) {
    openPage();
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(page_, row(kFontSize));
    ASSERT_NE(selInfo, nullptr);
    const WORD method = selInfo->method;
    act(KAVUI_FOCUS, kFontSize);
    act(KAVUI_TYPE, kFontSize, 0, u"10.3");
    act(KAVUI_FOCUS, 1);
    EXPECT_EQ(current(385), 100u);
    EXPECT_EQ(selInfo->method, method);
    Boxes boxes;
    act(KAVUI_FOCUS, kFontSize);
    act(KAVUI_TYPE, kFontSize, 0, u"x");
    act(KAVUI_FOCUS, 1);
    EXPECT_EQ(current(385), 100u);
    EXPECT_EQ(selInfo->method, method) << "also after a refusal";
}

struct DrawCase {
    const UiLbCbTbl* table;
    UINT state;
    ULONG_PTR data;
    LONG textX;
    COLORREF text, background;
};

TEST_F(ListPage, DISABLED_OwnerDrawnLinesPutTextAndColoursAsTheirFlagsSay) {
    openPage();
    kavtest::setSettingNumber(1855, table_->current.devmode, table_->current.printerData, 0x00336699);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 200, 26);
    HGDIOBJ old = SelectObject(dc, bitmap);
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, WM_DRAWITEM, UI_WIND_ROOT_TAB);
    const DrawCase cases[] = {
        {&LbCbNormal, 0, 0, 4, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)},
        {&LbCbNormalBitmap, ODS_SELECTED, 0, 20, GetSysColor(COLOR_HIGHLIGHTTEXT),
         GetSysColor(COLOR_HIGHLIGHT)},
        {&Lbcb_Duplex, ODS_DISABLED, 0, 47, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_WINDOW)},
        {&UiLbCbTblStampColor, 0, 0x00336699, 20, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.itemID = 0;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = c.state;
        item.hDC = dc;
        item.rcItem = RECT{0, 0, 200, 26};
        item.itemData = c.data;
        KavPlat_StartDrawLog();
        ASSERT_TRUE(
            Lcbx_OwnerDrawItem(&info, row(kStapleList), c.table, &item, FALSE, nullptr, u"Line", c.data));
        bool text = false, swatch = false;
        for (int i = 0; i < KavPlat_DrawLogCount(); ++i) {
            KAVPLAT_DRAW_ENTRY e{};
            KavPlat_DrawLogEntry(i, &e);
            if (e.kind == KAVPLAT_DRAW_TEXT) {
                text = true;
                EXPECT_EQ(e.rect.left, c.textX);
                EXPECT_EQ(e.textColour, c.text);
                EXPECT_EQ(e.bkColour, c.background);
            }
            if (e.kind == KAVPLAT_DRAW_RECTANGLE) {
                swatch = true;
                EXPECT_EQ(e.penColour, RGB(0, 0, 0));
                EXPECT_EQ(e.brushColour, COLORREF(c.data));
            }
        }
        KavPlat_ResetDrawLog();
        EXPECT_TRUE(text);
        EXPECT_EQ(swatch, c.table == &UiLbCbTblStampColor);
    }
    // A line of no item is not drawn.
    DRAWITEMSTRUCT none{};
    none.itemID = UINT(-1);
    none.itemAction = ODA_DRAWENTIRE;
    none.hDC = dc;
    EXPECT_FALSE(Lcbx_OwnerDrawItem(&info, row(kStapleList), &LbCbNormal, &none, FALSE, nullptr, u"x", 0));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

struct SelectorCase {
    DWORD (*selector)(int, const WORD*, TVKDEVMODE*, PrinterData*);
    WORD value;
    DWORD orientation, pages, layout, holes;
    DWORD icon;
};

TEST_F(ListPage, ItemPicturesFollowValueOrientationAndHoles) {
    const SelectorCase cases[] = {
        {ItemIcon_SelectIconResID_Duplex, 2, 1, 2, 0, 0, 2406}, // 2-up turns the sheet
        {ItemIcon_SelectIconResID_Duplex, 2, 1, 4, 0, 0, 2355},
        {ItemIcon_SelectIconResID_Duplex, 2, 1, 2, 2, 0, 2355}, // a booklet keeps it
        {ItemIcon_SelectIconResID_Punch, 3, 1, 1, 0, 2, 2415},
        {ItemIcon_SelectIconResID_Punch, 3, 1, 1, 0, 1, 2419},
        {ItemIcon_SelectIconResID_Punch, 3, 1, 1, 0, 0, 2411},
        {ItemIcon_SelectIconResID_Punch, 5, 2, 1, 0, 0, 2422},
        {ItemIcon_SelectIconResID_NupOrient, 0, 1, 1, 0, 0, 0},
        {ItemIcon_SelectIconResID_Nup, 4, 2, 1, 0, 0, 2361},
        {ItemIcon_SelectIconResID_Staple, 9, 2, 1, 0, 0, 2391},
        {ItemIcon_SelectIconResID_PboDivision, 771, 1, 1, 0, 0, 2380},
        {ItemIcon_SelectIconResID_FoldPaper, 5, 1, 1, 0, 0, 2426},
        {ItemIcon_SelectIconResID_ColorMode, 7, 1, 1, 0, 0, 0},
    };
    for (const SelectorCase& c : cases) {
        set(7, c.orientation);
        set(295, c.pages);
        set(321, c.layout);
        set(445, c.holes);
        EXPECT_EQ(c.selector(1012, &c.value, devmode_, &printerData_), c.icon) << "case " << (&c - cases);
    }
    EXPECT_EQ(ItemIcon_SelectIconResID_VUQ(1012, nullptr, devmode_, &printerData_), 0u);
    EXPECT_EQ(uiLcbx_SetHeight(1225), 26u);
    EXPECT_EQ(uiLcbx_SetHeight(1226), 15u);
}

} // namespace
} // namespace controls_test
