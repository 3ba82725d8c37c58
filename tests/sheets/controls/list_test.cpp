// List and combo boxes: constrained items left out or marked, choices written, kind-2
// lines, stepping, keys, the editable font size, owner drawing and the item pictures.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "kavplat_draw_log.h"

namespace controls_test {
namespace {

// While copies is 1 the model's constraints make staple item 1 dimmed, 2 hidden, 3 an
// error and 4 a warning; the list works them out itself on activation.
class ListPage : public ControlsTest {
protected:
    void setCurrent(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, table_->current.devmode, table_->current.printerData, value);
        notify(PSN_SETACTIVE);
    }
};

TEST_F(ListPage, ItemsLeftOutAndMarkedByTheirConstraints) {
    openPage();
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
    // With two copies the constraints lift: every item has its line and none a mark.
    setCurrent(12, 2);
    EXPECT_EQ(lines(kStapleList),
              (std::vector<std::u16string>{u"Off", u"Dimmed", u"Hidden", u"Erroneous", u"Warned"}));
    for (int line = 0; line < 5; ++line)
        EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, line, 0), 0) << line;
}

TEST_F(ListPage, NamesAreCutAtTheirLastCarriageReturn) {
    openPage();
    const auto multi = lines(kMulti);
    ASSERT_EQ(multi.size(), 3u);
    EXPECT_EQ(multi[0], u"2-Sided\tOff");
    EXPECT_EQ(multi[1], u"Colour\tAuto");
    EXPECT_EQ(multi[2], u"Staple\tOff");
}

TEST_F(ListPage, SettingsOfAKindTwoListShowTheirStateAsLines) {
    openPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, UI_MSG_RESET, UI_WIND_ROOT_TAB);
    // The states of 2-sided, colour and staple, and the lines they give.
    struct Case {
        WORD actions[3];
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {{0, 15, 2}, {u"2-Sided\tOff", u"Colour\tNot available", u"Staple\tOff"}},
        {{1, 0, 6}, {u"Colour\tAuto"}}, // dimmed and hidden settings have no line
        {{6, 1, 6}, {u"There are no settings to show."}},
    };
    const WORD ids[] = {16, 270, 320};
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        for (int i = 0; i < 3; ++i) {
            ConstData* state = uiTabGetFuncConstTbl(page_, ids[i]);
            ASSERT_NE(state, nullptr);
            state->action = c.actions[i];
        }
        ASSERT_TRUE(uiLbCbDspApply(&info, row(kMulti), &kMultiTbl, FALSE, TRUE, TRUE));
        EXPECT_EQ(lines(kMulti), c.lines);
    }
}

TEST_F(ListPage, ChoosingALineWritesItsValueAndTheSelectionIsALineIndex) {
    openPage();
    Boxes boxes;                       // the warning of the item, answered OK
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

TEST_F(ListPage, DoubleClickStepsToTheNextUsableItemWithWrap) {
    openPage();
    setCurrent(16, 3);
    act(KAVUI_CHOOSE, kMulti, 0);
    act(KAVUI_DOUBLE_CLICK, kMulti, 0);
    EXPECT_EQ(current(16), 1u) << "from the last item to the first";
    act(KAVUI_DOUBLE_CLICK, kMulti, 0);
    EXPECT_EQ(current(16), 2u);
    // Staple items 1 (dimmed) and 2 (hidden) are passed over; the step to item 3 is
    // refused by the engine as an error, and the line keeps the old value.
    Boxes boxes;
    act(KAVUI_CHOOSE, kMulti, 2);
    act(KAVUI_DOUBLE_CLICK, kMulti, 2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(u"\"Erroneous\""), std::u16string::npos);
    EXPECT_EQ(current(320), 0u);
    EXPECT_EQ(lines(kMulti)[2], u"Staple\tOff");
}

// A list whose setting is constrained shows no selection; for a user who may not change
// settings it shows the current line selected all the same.
TEST_F(ListPage, AListFilledWithoutPermissionSelectsTheCurrentLine) {
    openPage();
    for (DWORD permission : {1u, 0u}) {
        SCOPED_TRACE(permission);
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kDlgNo, UI_MSG_RESET, UI_WIND_ROOT_TAB);
        info.permission = permission;
        ConstData* state = uiTabGetFuncConstTbl(page_, 320);
        ASSERT_NE(state, nullptr);
        state->action = 1; // the staple setting dimmed as a whole
        uiLbCbDspApply(&info, row(kStapleList), &LbCbNormalBitmap, FALSE, TRUE, TRUE);
        EXPECT_EQ(SendMessageW(GetDlgItem(page_, kStapleList), LB_GETCURSEL, 0, 0), permission != 0 ? -1 : 0);
    }
}

// A value that is no item of its setting steps to the first usable item, also when that
// is the last one.
TEST_F(ListPage, DoubleClickFromAValueThatIsNoItemTriesEveryItemToTheLast) {
    openPage();
    setCurrent(320, 77);
    for (int item = 0; item < 4; ++item) {
        ConstData* state = uiTabGetItemConstTbl(page_, 320, item);
        ASSERT_NE(state, nullptr);
        state->action = 6; // hidden
    }
    Boxes boxes; // the warning of item 4, answered OK
    ASSERT_EQ(lines(kMulti).size(), 3u);
    SendMessageW(GetDlgItem(page_, kMulti), LB_SETCURSEL, 2, 0); // the staple line
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, WM_COMMAND, UI_WIND_ROOT_TAB);
    EXPECT_EQ(uiLbCbToggle(&info, row(kMulti), &kMultiTbl, FALSE), UI_SET_DONE);
    EXPECT_EQ(current(320), 4u);
    uiFreeChangedIds(info.changedIds);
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

// A colour memory surface with a font of the machine selected, filled white.
class DrawSurface {
public:
    static constexpr int kWidth = 200, kHeight = 26;
    DrawSurface() {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(nullptr, kWidth, kHeight);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        LOGFONTW lf{};
        lf.lfHeight = -12;
        std::u16string(u"DejaVu Sans").copy(lf.lfFaceName, LF_FACESIZE - 1);
        font_ = CreateFontIndirectW(&lf);
        oldFont_ = SelectObject(dc_, font_);
        clear();
    }
    DrawSurface(const DrawSurface&) = delete;
    DrawSurface& operator=(const DrawSurface&) = delete;
    ~DrawSurface() {
        SelectObject(dc_, oldFont_);
        DeleteObject(font_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    void clear() {
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, white);
        DeleteObject(white);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    // The leftmost column holding a pixel of the colour at or right of x0, -1 when none.
    int firstColumnOf(COLORREF colour, int x0) const {
        for (int x = x0; x < kWidth; ++x)
            for (int y = 0; y < kHeight; ++y)
                if (at(x, y) == colour)
                    return x;
        return -1;
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr;
};

// The entries of the draw log since it was started.
std::vector<KAVPLAT_DRAW_ENTRY> drawLog() {
    std::vector<KAVPLAT_DRAW_ENTRY> v;
    for (int i = 0; i < KavPlat_DrawLogCount(); ++i) {
        KAVPLAT_DRAW_ENTRY e{};
        KavPlat_DrawLogEntry(i, &e);
        v.push_back(e);
    }
    return v;
}

class ListDraw : public ListPage {
protected:
    void SetUp() override {
        ListPage::SetUp();
        writeHostFile(host(u"C:\\Windows\\Fonts") + "/DejaVuSans.ttf",
                      readHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    }
    void TearDown() override {
        KavPlat_ResetDrawLog();
        ListPage::TearDown();
    }
};

struct DrawCase {
    const UiLbCbTbl* table;
    BOOL combo;
    UINT state;
    ULONG_PTR data;
    LONG textX;
    int text, background; // system colour indexes
};

TEST_F(ListDraw, OwnerDrawnLinesPutTextAndColoursAsTheirFlagsSay) {
    openPage();
    DrawSurface surface;
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, WM_DRAWITEM, UI_WIND_ROOT_TAB);
    const COLORREF swatch = RGB(0x12, 0x9A, 0xE0);
    const DrawCase cases[] = {
        {&LbCbNormal, FALSE, 0, 0, 4, COLOR_WINDOWTEXT, COLOR_WINDOW},
        {&LbCbNormalBitmap, FALSE, ODS_SELECTED, 0, 20, COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT},
        {&Lbcb_Duplex, FALSE, ODS_DISABLED, 0, 47, COLOR_GRAYTEXT, COLOR_WINDOW}, // mark and picture room
        {&LbCbNormal, TRUE, ODS_DISABLED, 0, 4, COLOR_GRAYTEXT, COLOR_BTNFACE},   // a combo's face
        {&UiLbCbTblStampColor, FALSE, 0, swatch, 20, COLOR_WINDOWTEXT, COLOR_WINDOW},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        surface.clear();
        DRAWITEMSTRUCT item{};
        item.CtlType = c.combo ? ODT_COMBOBOX : ODT_LISTBOX;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = c.state;
        item.hDC = surface.dc();
        item.rcItem = RECT{0, 0, DrawSurface::kWidth, DrawSurface::kHeight};
        item.itemData = c.data;
        KavPlat_StartDrawLog();
        ASSERT_TRUE(
            Lcbx_OwnerDrawItem(&info, row(kStapleList), c.table, &item, c.combo, nullptr, u"Line", c.data));
        const COLORREF text = GetSysColor(c.text), background = GetSysColor(c.background);
        int texts = 0, rectangles = 0;
        for (const KAVPLAT_DRAW_ENTRY& e : drawLog()) {
            if (e.kind == KAVPLAT_DRAW_TEXT) {
                ++texts;
                EXPECT_EQ(std::u16string(e.text), u"Line");
                EXPECT_EQ(e.rect.left, c.textX);
                EXPECT_EQ(e.textColour, text);
                EXPECT_EQ(e.bkColour, background);
            }
            if (e.kind == KAVPLAT_DRAW_RECTANGLE) {
                ++rectangles;
                EXPECT_EQ(e.penColour, RGB(0, 0, 0));
                EXPECT_EQ(e.brushColour, swatch);
            }
        }
        KavPlat_ResetDrawLog();
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(rectangles, c.table == &UiLbCbTblStampColor ? 1 : 0);
        // The pixels: the whole item in the background, the text's ink starting just right
        // of its x, and the old colours of the context back.
        EXPECT_EQ(surface.at(DrawSurface::kWidth - 1, 0), background);
        EXPECT_EQ(surface.at(DrawSurface::kWidth - 1, DrawSurface::kHeight - 1), background);
        const int ink = surface.firstColumnOf(text, c.textX > 4 ? c.textX - 2 : 0);
        EXPECT_GE(ink, c.textX);
        EXPECT_LE(ink, c.textX + 3);
        EXPECT_EQ(SetTextColor(surface.dc(), RGB(0, 0, 0)), RGB(0, 0, 0));
        EXPECT_EQ(SetBkColor(surface.dc(), RGB(255, 255, 255)), RGB(255, 255, 255));
        if (c.table == &UiLbCbTblStampColor) {
            // A square of the font's height at the left, centred, framed black.
            TEXTMETRICW metrics{};
            GetTextMetricsW(surface.dc(), &metrics);
            const int side = metrics.tmHeight;
            const int top = (DrawSurface::kHeight - side) / 2;
            EXPECT_EQ(surface.at(0, top), RGB(0, 0, 0));
            EXPECT_EQ(surface.at(side - 1, top + side - 1), RGB(0, 0, 0));
            EXPECT_EQ(surface.at(side / 2, top + side / 2), swatch);
            EXPECT_EQ(surface.at(side / 2, top - 1), background);
        }
    }
    // A line of no item is not drawn.
    DRAWITEMSTRUCT none{};
    none.itemID = UINT(-1);
    none.itemAction = ODA_DRAWENTIRE;
    none.hDC = surface.dc();
    EXPECT_FALSE(Lcbx_OwnerDrawItem(&info, row(kStapleList), &LbCbNormal, &none, FALSE, nullptr, u"x", 0));
}

TEST_F(ListDraw, TheCustomStampColourPaintsTheColourOfItsSetting) {
    openPage();
    HWND combo = GetDlgItem(page_, kStampColour);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    const int custom = int(SendMessageW(combo, CB_FINDSTRING, WPARAM(-1), LPARAM(u"Custom")));
    ASSERT_EQ(custom, 2);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), custom);
    EXPECT_EQ(COLORREF(SendMessageW(combo, CB_GETITEMDATA, custom, 0)), COLORREF(0x00336699));
    EXPECT_EQ(COLORREF(SendMessageW(combo, CB_GETITEMDATA, 1, 0)), RGB(51, 102, 204))
        << "Blue, from the table";
    // Drawn through the page as the combo asks for it.
    DrawSurface surface;
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = kStampColour;
    item.itemID = UINT(custom);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = combo;
    item.hDC = surface.dc();
    item.rcItem = RECT{0, 0, DrawSurface::kWidth, DrawSurface::kHeight};
    item.itemData = ULONG_PTR(SendMessageW(combo, CB_GETITEMDATA, custom, 0));
    KavPlat_StartDrawLog();
    SendMessageW(page_, WM_DRAWITEM, kStampColour, reinterpret_cast<LPARAM>(&item));
    bool swatch = false, text = false;
    for (const KAVPLAT_DRAW_ENTRY& e : drawLog()) {
        if (e.kind == KAVPLAT_DRAW_RECTANGLE && e.brushColour == 0x00336699 && e.penColour == RGB(0, 0, 0))
            swatch = true;
        if (e.kind == KAVPLAT_DRAW_TEXT && std::u16string(e.text) == u"Custom" && e.rect.left == 20)
            text = true;
    }
    EXPECT_TRUE(swatch);
    EXPECT_TRUE(text);
    EXPECT_EQ(surface.at(6, DrawSurface::kHeight / 2), COLORREF(0x00336699));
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
