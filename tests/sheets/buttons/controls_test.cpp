// Check boxes, radios, static and help texts, scroll bars, sliders, spins and the icon
// control on the test page.
#include <gtest/gtest.h>

#include "buttons_fixture.h"
#include "helpers/ui_units.h"

namespace buttons_test {
namespace {

// The range check of the constraints engine takes a typed setting's range from the sheet's
// edit control that shows it; while no edit control answers, a sheet's numeric settings
// outside the engine's fixed table are refused. The tests of the step controls take the
// description's ranges, as without a sheet.
void descriptionRanges() {
    uiSheet_SetLookup(nullptr);
}

// The redisplay after a change, as the dispatch runs it.
void redisplay(ButtonsTest*, HWND page) {
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page, GetParent(page), kPageDlgNo, UI_MSG_UPDATE, UI_WIND_ROOT_TAB);
    uiUpdateDisplay(&info, nullptr);
}

TEST_F(ButtonsTest, CheckBoxShowsItemZeroAsCheckedAndWritesByItsNewState) {
    openPage();
    struct Case {
        DWORD value;
        UINT shown;
    };
    // Item 0 is value 2; a third value shows unchecked.
    for (const Case& c : {Case{2, BST_CHECKED}, Case{1, BST_UNCHECKED}, Case{3, BST_UNCHECKED}}) {
        setCurrent(16, c.value);
        notify(PSN_SETACTIVE);
        EXPECT_EQ(IsDlgButtonChecked(page_, kCheck), c.shown) << c.value;
    }
    setCurrent(16, 1);
    notify(PSN_SETACTIVE);
    ASSERT_TRUE(act(KAVUI_CLICK, kCheck));
    EXPECT_EQ(current(16), 2u);
    ASSERT_TRUE(act(KAVUI_CLICK, kCheck));
    EXPECT_EQ(current(16), 1u);
    // Other notifications are not handled.
    EXPECT_EQ(toRow(kCheck, WM_COMMAND, MAKEWPARAM(kCheck, BN_DOUBLECLICKED), 0), 1);
}

TEST_F(ButtonsTest, RadioGroupShowsTheCurrentItemAndTheItemsConstraints) {
    openPage();
    setCurrent(341, 3);
    notify(PSN_SETACTIVE);
    struct Case {
        int id;
        UINT checked;
        bool visible, enabled;
    };
    const Case cases[] = {
        {kRadio1, BST_UNCHECKED, true, true},   {kRadio2, BST_UNCHECKED, true, true},
        {kRadio3, BST_CHECKED, true, true},     {kRadio4, BST_UNCHECKED, true, false}, // action 1
        {kRadio5, BST_UNCHECKED, false, false},                                        // action 6
    };
    for (const Case& c : cases) {
        HWND button = GetDlgItem(page_, c.id);
        EXPECT_EQ(IsDlgButtonChecked(page_, c.id), c.checked) << c.id;
        EXPECT_EQ(IsWindowVisible(button) != FALSE, c.visible) << c.id;
        EXPECT_EQ(IsWindowEnabled(button) != FALSE, c.enabled) << c.id;
    }
    ASSERT_TRUE(act(KAVUI_CLICK, kRadio1));
    EXPECT_EQ(current(341), 1u);
}

TEST_F(ButtonsTest, RadioRefusedByTheUserChecksTheCurrentItemAgain) {
    Boxes boxes;
    boxes.answer = IDCANCEL;
    openPage();
    setCurrent(16, 2); // "Warned" now asks
    notify(PSN_SETACTIVE);
    ASSERT_TRUE(act(KAVUI_CLICK, kRadio2));
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(current(341), 1u);
    EXPECT_EQ(IsDlgButtonChecked(page_, kRadio1), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page_, kRadio2), BST_UNCHECKED);
}

TEST_F(ButtonsTest, StaticTextsOfTheThreeKindsAndTheHelpText) {
    openPage();
    EXPECT_EQ(kavtest::utf8(textOf(kItemText)), "Plain");
    EXPECT_EQ(kavtest::utf8(textOf(kFixedText)), "A fixed text");
    EXPECT_EQ(kavtest::utf8(textOf(kConstText)), "");
    // The help text is the part of the item's name after its last carriage return.
    EXPECT_EQ(kavtest::utf8(textOf(kHelp)), "The printer chooses.");
    setCurrent(270, 2);
    setCurrent(341, 4);
    redisplay(this, page_);
    EXPECT_EQ(kavtest::utf8(textOf(kHelp)), "");
    EXPECT_EQ(kavtest::utf8(textOf(kItemText)), "Dim");
    EXPECT_EQ(kavtest::utf8(textOf(kConstText)), "");

    uiStaticTextTbl* copy = nullptr;
    EXPECT_EQ(uiStaticTextReMakeResIdTbl(&TextVersion_Com, 9950, &copy), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, UI_TXT_RESOURCE);
    EXPECT_EQ(copy->value, 9950);
    delete copy;
    EXPECT_EQ(uiStaticTextReMakeResIdTbl(&TextPboHelp, 9950, &copy), 0);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(ButtonsTest, ScrollBarRunsFromZeroAndTakesTheCodesOfItsDirection) {
    openPage();
    descriptionRanges();
    HWND bar = GetDlgItem(page_, kScroll);
    int low = 0, high = 0;
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 200);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100); // the value 0 in the middle

    struct Case {
        const uiScrollTbl* table;
        WORD code;
        int position;
        LONG start, expected;
    };
    const Case cases[] = {
        {&ScrollTbl, SB_LINEDOWN, 0, 0, 1},         {&ScrollTbl, SB_LINEUP, 0, 0, -1},
        {&ScrollTbl, SB_PAGEDOWN, 0, 0, 20},        {&ScrollTbl, SB_PAGEUP, 0, 0, -20},
        {&ScrollTbl, SB_BOTTOM, 0, 0, 100},         {&ScrollTbl, SB_TOP, 0, 0, -100},
        {&ScrollTbl, SB_THUMBPOSITION, 150, 0, 50}, {&ScrollTbl, SB_THUMBTRACK, 0, 0, -100},
        {&ScrollTbl, SB_PAGEDOWN, 0, 95, 100}, // clamped
        {&ScrollTbl, SB_ENDSCROLL, 0, 7, 7},   // not in the table
        {&kScrollUpTbl, SB_LINEUP, 0, 0, 1},        {&kScrollUpTbl, SB_PAGEDOWN, 0, 0, -20},
        {&kScrollUpTbl, SB_TOP, 0, 0, 100},
    };
    for (const Case& c : cases) {
        setCurrent(274, DWORD(c.start));
        redisplay(this, page_);
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, WM_HSCROLL, UI_WIND_ROOT_TAB);
        const UiIdTbl* row = uiSameIdTbl(page_, kPageDlgNo, kScroll);
        EXPECT_EQ(uiScrollVHscroll(&info, MAKEWPARAM(c.code, c.position), row, c.table), 0);
        uiFreeChangedIds(info.changedIds);
        EXPECT_EQ(SHORT(current(274)), c.expected) << c.code << " from " << c.start;
    }
    // The user's page down through the dispatch.
    setCurrent(274, 0);
    redisplay(this, page_);
    ASSERT_TRUE(act(KAVUI_SCROLL, kScroll, SB_PAGEUP));
    EXPECT_EQ(SHORT(current(274)), -20);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 80);
}

TEST_F(ButtonsTest, SliderWritesTheAngleTimesTenOnItsOwnCodesOnly) {
    openPage();
    descriptionRanges();
    HWND slider = GetDlgItem(page_, kSlider);
    EXPECT_EQ(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 359);
    struct Case {
        WORD code;
        INT_PTR result;
        DWORD stored;
    };
    for (const Case& c : {Case{SB_PAGEDOWN, 1, 0}, Case{SB_THUMBPOSITION, 1, 0}, Case{SB_LINEDOWN, 0, 450},
                          Case{SB_ENDSCROLL, 0, 450}}) {
        setCurrent(311, 0);
        redisplay(this, page_);
        SendMessageW(slider, TBM_SETPOS, TRUE, 45);
        EXPECT_EQ(toRow(kSlider, WM_HSCROLL, MAKEWPARAM(c.code, 0), LPARAM(slider)), c.result) << c.code;
        EXPECT_EQ(current(311), c.stored) << c.code;
    }
}

TEST_F(ButtonsTest, SpinStepsFromAValidTypedValueOnly) {
    openPage();
    descriptionRanges();
    HWND spin = GetDlgItem(page_, kSpin);
    HWND buddy = GetDlgItem(page_, kBuddy);
    struct Case {
        const char16_t* typed;
        DWORD stored, position, expected;
    };
    const Case cases[] = {
        {u"7", 1, 2, 8},    // from the typed value
        {u"x7", 1, 2, 2},   // invalid: from the stored value
        {u"2000", 1, 2, 2}, // out of range: from the stored value
        {u" 5", 1, 2, 2},   // a blank is no digit
    };
    for (const Case& c : cases) {
        setCurrent(12, c.stored);
        redisplay(this, page_);
        SetWindowTextW(buddy, c.typed);
        SendMessageW(spin, UDM_SETPOS32, 0, LPARAM(c.position));
        toRow(kSpin, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, c.position), LPARAM(spin));
        EXPECT_EQ(current(12), c.expected) << kavtest::utf8(c.typed);
    }
    // A read-only buddy: nothing happens.
    setCurrent(12, 1);
    redisplay(this, page_);
    SendMessageW(buddy, EM_SETREADONLY, TRUE, 0);
    SendMessageW(spin, UDM_SETPOS32, 0, 2);
    toRow(kSpin, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), LPARAM(spin));
    EXPECT_EQ(current(12), 1u);
}

TEST_F(ButtonsTest, SpinInInchesStepsByTheLastDecimal) {
    openPage();
    setCurrent(268, 100); // 10 mm: 0.4 inch
    redisplay(this, page_);
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, WM_VSCROLL, UI_WIND_ROOT_TAB);
    const UiIdTbl* row = uiSameIdTbl(page_, kPageDlgNo, kRangeText); // a row of setting 268
    HWND spin = GetDlgItem(page_, kSpin);
    SendMessageW(spin, UDM_SETRANGE32, WPARAM(-100), 100);
    SendMessageW(spin, UDM_SETPOS32, 0, 11); // one step up from 10
    LONG stored = 0;
    ASSERT_EQ(uiSpin_GetVscrollData(page_, &info, 0, LPARAM(spin), row, &SpinTblMgn, TRUE, &stored), 1);
    EXPECT_EQ(uiMMToInchByDdmId(stored / 10, 268), 5); // 0.5 inch
    SendMessageW(spin, UDM_SETPOS32, 0, 10);
    EXPECT_EQ(uiSpin_GetVscrollData(page_, &info, 0, LPARAM(spin), row, &SpinTblMgn, TRUE, &stored), 2);
}

TEST_F(ButtonsTest, IconIsSubclassedWhileActiveAndRepaintsOnAForeignPaletteChange) {
    openPage();
    HWND icon = GetDlgItem(page_, kIcon);
    EXPECT_EQ(GetWindowLongPtrW(icon, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(uiIconSelectDispProc));
    RECT window{}, client{};
    GetWindowRect(icon, &window);
    GetClientRect(icon, &client);
    EXPECT_EQ(client.right - client.left, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(client.bottom - client.top, GetSystemMetrics(SM_CYICON));

    KavUi_PaintInvalid();
    RECT update{};
    toRow(kIcon, UI_MSG_PALETTE_CHANGED, WPARAM(icon));
    EXPECT_FALSE(GetUpdateRect(icon, &update, FALSE)); // its own change
    toRow(kIcon, UI_MSG_PALETTE_CHANGED, WPARAM(page_));
    EXPECT_TRUE(GetUpdateRect(icon, &update, FALSE)); // another window's

    const uiIconTbl* table = nullptr;
    EXPECT_EQ(toRow(kIcon, UI_MSG_TARGET_1, kIcon, reinterpret_cast<LPARAM>(&table)), 0);
    EXPECT_EQ(table, &IconPrintArea);
    EXPECT_EQ(toRow(kIcon, UI_MSG_TARGET_1, kIcon, 0), 1);

    // Apply and Cancel give the procedure back and are not refused.
    NMHDR reset{frame_, 0, PSN_RESET};
    EXPECT_EQ(toRow(kIcon, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset)), 0);
    EXPECT_NE(GetWindowLongPtrW(icon, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(uiIconSelectDispProc));
}

} // namespace
} // namespace buttons_test
