// The standard controls under the UI driver, over the gallery dialog: each user action
// as (action, resulting state, notifications in order).
#include <gtest/gtest.h>

#include <functional>

#include "support/window_system.h"

namespace {

using namespace kavtest;

// Gives each test a fresh gallery dialog whose notifications end up in heard. The list and combo
// are filled alike, so that index 0 is Apple, 1 fig and 2 pear in both.
class Controls : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        // The creation parameter reaches the procedure only with WM_INITDIALOG, so this pointer is
        // put in place before the dialog exists.
        heardBeforeInit = &heard;
        dlg = CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, recordingProcedure, LPARAM(&heard));
        ASSERT_NE(dlg, nullptr);
        for (const char16_t* s : {u"pear", u"Apple", u"fig"}) {
            SendDlgItemMessageW(dlg, kGalleryList, LB_ADDSTRING, 0, LPARAM(s));
            SendDlgItemMessageW(dlg, kGalleryCombo, CB_ADDSTRING, 0, LPARAM(s));
        }
        // Drops what creating and filling the dialog may have recorded; a test starts with no
        // lines.
        heard.clear();
    }
    void TearDown() override {
        // The dialog goes while heard, whose address it was given, is still alive.
        DestroyWindow(dlg);
        WindowSystemTest::TearDown();
    }
    LRESULT send(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        return SendDlgItemMessageW(dlg, id, msg, wp, lp);
    }
    std::u16string text(int id) {
        char16_t buf[64];
        GetDlgItemTextW(dlg, id, buf, 64);
        return buf;
    }
    // Kept as a member because some tests build a second dialog from the same template with a
    // procedure of their own.
    DialogTemplate gallery = galleryTemplate();
    Heard heard;
    HWND dlg = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(Controls, ButtonsChangeTheirStateBeforeTheyNotify) {
    // Each row: the button clicked, then the checks of Check, One, Two, Three and Other.
    struct Row {
        // The id to click; the five values after it are the whole check state expected, so a
        // button that changed by mistake shows up too.
        int click;
        UINT check, one, two, three, other;
    };
    // The rows run on one dialog and build on each other. Check goes on in the first row and off
    // in the fifth. Choosing Three in the last row clears One but leaves Other, which was set in
    // the fourth.
    const Row rows[] = {
        {kGalleryCheck, 1, 0, 0, 0, 0},      {kGalleryRadio2, 1, 0, 1, 0, 0}, {kGalleryRadio1, 1, 1, 0, 0, 0},
        {kGalleryRadioOther, 1, 1, 0, 0, 1}, // another group: the first keeps its choice
        {kGalleryCheck, 0, 1, 0, 0, 1},      {kGalleryRadio3, 0, 0, 0, 1, 1},
    };
    for (const Row& r : rows) {
        heard.clear();
        ASSERT_TRUE(act(dlg, KAVUI_CLICK, r.click)) << r.click;
        // The 0 is BN_CLICKED. The exact match also shows that moving the focus to the button adds
        // no line of its own.
        EXPECT_EQ(heard.lines, (Lines{"command " + std::to_string(r.click) + " 0"})) << r.click;
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, r.click));
        EXPECT_EQ((std::vector<UINT>{
                      IsDlgButtonChecked(dlg, kGalleryCheck), IsDlgButtonChecked(dlg, kGalleryRadio1),
                      IsDlgButtonChecked(dlg, kGalleryRadio2), IsDlgButtonChecked(dlg, kGalleryRadio3),
                      IsDlgButtonChecked(dlg, kGalleryRadioOther)}),
                  (std::vector<UINT>{r.check, r.one, r.two, r.three, r.other}))
            << r.click;
    }
    // Setting a check notifies nobody.
    heard.clear();
    // The arguments are the first and last of the group, then the one to check. Three was on after
    // the last row, so it has to be cleared here.
    CheckRadioButton(dlg, kGalleryRadio1, kGalleryRadio3, kGalleryRadio2);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kGalleryRadio2), 1u);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kGalleryRadio3), 0u);
    EXPECT_TRUE(heard.lines.empty());
}

// A procedure that reads the button's state while it hears BN_CLICKED.
UINT stateAtClick = 99;
// Only the low and high words of wParam are used: the control's id and the notification code. The
// result goes into a global that starts at 99, a value no check state has, so a click that was not
// heard cannot pass for one.
INT_PTR CALLBACK readsStateAtClick(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED)
        stateAtClick = IsDlgButtonChecked(dlg, LOWORD(wp));
    // TRUE only for WM_INITDIALOG, so a WM_COMMAND is looked at but reported as not handled.
    return msg == WM_INITDIALOG;
}

TEST_F(Controls, AClickedCheckBoxIsAlreadyToggledInItsNotification) {
    // A second dialog beside the fixture's; the actions name it, so the first one takes no part.
    HWND other = CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, readsStateAtClick, 0);
    ASSERT_TRUE(act(other, KAVUI_CLICK, kGalleryCheck));
    EXPECT_EQ(stateAtClick, 1u);
    ASSERT_TRUE(act(other, KAVUI_CLICK, kGalleryRadio3));
    EXPECT_EQ(stateAtClick, 1u);
    DestroyWindow(other);
}

// A procedure whose edit warns in a message box when it loses the focus, and which counts
// the clicks of the push button it hears.
int pushClicks = 0;
// The box is opened from inside the EN_KILLFOCUS notification, that is, in the middle of the click
// that moves the focus. This is what puts it between the press and the button's BN_CLICKED.
INT_PTR CALLBACK warnsOnLeavingTheEdit(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wp) == kGalleryEdit && HIWORD(wp) == EN_KILLFOCUS)
        MessageBoxW(dlg, u"Not a number.", u"Check", MB_OK);
    if (msg == WM_COMMAND && LOWORD(wp) == kGalleryPush && HIWORD(wp) == BN_CLICKED)
        ++pushClicks;
    return msg == WM_INITDIALOG;
}

// A click that moves the focus out of a field whose leaving shows a box is taken by that
// box: the button hears nothing; the next click goes through.
TEST_F(Controls, AModalBoxShownByTheFocusMoveTakesTheClick) {
    HWND other = CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, warnsOnLeavingTheEdit, 0);
    ASSERT_NE(other, nullptr);
    // The counter is a global, so it is reset before use.
    pushClicks = 0;
    // The edit must hold the focus first, or the click would not make it lose any and no box would
    // come.
    SetFocus(GetDlgItem(other, kGalleryEdit));
    // TRUE means that the click was made, not that the button heard it: the count below is still
    // 0.
    ASSERT_TRUE(act(other, KAVUI_CLICK, kGalleryPush));
    EXPECT_EQ(pushClicks, 0);
    // The focus has left the edit by now, so no box gets in the way.
    ASSERT_TRUE(act(other, KAVUI_CLICK, kGalleryPush));
    EXPECT_EQ(pushClicks, 1);
    DestroyWindow(other);
}

TEST_F(Controls, EditsNotifyEveryChangeOfTheirText) {
    const std::string e = std::to_string(kGalleryEdit);
    // 768, 256 and 512 are EN_CHANGE, EN_SETFOCUS and EN_KILLFOCUS.
    const std::string change = "command " + e + " 768", gain = "command " + e + " 256",
                      lose = "command " + e + " 512";
    // Four characters: "12.5" just fits, and "123456" is cut to "1234".
    send(kGalleryEdit, EM_LIMITTEXT, 4);
    struct Row {
        const char* what;
        // A callable, so that driver actions and plain messages can share one table. It returns
        // TRUE when the step answered as expected, which for the refused undo means an answer of
        // 0.
        std::function<BOOL()> step;
        std::u16string text;
        Lines lines;
    };
    // The rows follow on from each other. Typing replaces the whole text instead of adding to it.
    // WM_SETTEXT leaves nothing to undo, so the first undo fails, while the one after typing "xy"
    // restores "abcdef". In the last row the edit reports its loss before the list reports its
    // gain with 4, LBN_SETFOCUS.
    const Row rows[] = {
        {"typing gains the focus, then changes",
         [&] { return act(dlg, KAVUI_TYPE, kGalleryEdit, 0, u"12.5"); },
         u"12.5",
         {gain, change}},
        {"the limit holds for typing",
         [&] { return act(dlg, KAVUI_TYPE, kGalleryEdit, 0, u"123456"); },
         u"1234",
         {change}},
        {"WM_SETTEXT ignores the limit and notifies too",
         [&] { return SetDlgItemTextW(dlg, kGalleryEdit, u"abcdef"); },
         u"abcdef",
         {change}},
        {"undo needs typing since the last WM_SETTEXT",
         [&] { return BOOL(send(kGalleryEdit, EM_UNDO) == 0); },
         u"abcdef",
         {}},
        {"typing again", [&] { return act(dlg, KAVUI_TYPE, kGalleryEdit, 0, u"xy"); }, u"xy", {change}},
        {"undo brings the text back", [&] { return BOOL(send(kGalleryEdit, EM_UNDO)); }, u"abcdef", {change}},
        {"the focus leaves for the list",
         [&] { return act(dlg, KAVUI_FOCUS, kGalleryList); },
         u"abcdef",
         {lose, "command " + std::to_string(kGalleryList) + " 4"}},
    };
    for (const Row& r : rows) {
        // Clearing per row keeps the focus line of the first one out of the rows after it.
        heard.clear();
        EXPECT_TRUE(r.step()) << r.what;
        EXPECT_EQ(text(kGalleryEdit), r.text) << r.what;
        EXPECT_EQ(heard.lines, r.lines) << r.what;
    }
    // Read-only: typing is refused; the style is readable.
    send(kGalleryEdit, EM_SETREADONLY, TRUE);
    EXPECT_TRUE(GetWindowLongW(GetDlgItem(dlg, kGalleryEdit), GWL_STYLE) & ES_READONLY);
    EXPECT_FALSE(act(dlg, KAVUI_TYPE, kGalleryEdit, 0, u"no"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The refused typing left the text as it was.
    EXPECT_EQ(text(kGalleryEdit), u"abcdef");
}

// In the kill-focus notification the focus is already on the window that gains it.
HWND focusAtKill = nullptr;
// Looks only at the code, not at the id, so it would note the focus for any edit in the dialog
// that loses it.
INT_PTR CALLBACK readsFocusAtKill(HWND, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && HIWORD(wp) == EN_KILLFOCUS)
        focusAtKill = GetFocus();
    return msg == WM_INITDIALOG;
}

TEST_F(Controls, InAKillFocusNotificationTheFocusIsTheGainingWindow) {
    HWND other = CreateDialogIndirectParamW(nullptr, gallery.get(), nullptr, readsFocusAtKill, 0);
    // Gives the edit the focus so that the click on the button takes it away.
    ASSERT_TRUE(act(other, KAVUI_FOCUS, kGalleryEdit));
    ASSERT_TRUE(act(other, KAVUI_CLICK, kGalleryPush));
    EXPECT_EQ(focusAtKill, GetDlgItem(other, kGalleryPush));
    DestroyWindow(other);
}

TEST_F(Controls, ListsNotifyOnlyAUsersChoice) {
    const std::string l = std::to_string(kGalleryList);
    // The codes are LBN_SELCHANGE, 1, and LBN_SETFOCUS, 4.
    const std::string sel = "command " + l + " 1", gain = "command " + l + " 4";
    // Sorted without case: Apple, fig, pear.
    char16_t buf[16];
    send(kGalleryList, LB_GETTEXT, 0, LPARAM(buf));
    EXPECT_EQ(std::u16string(buf), u"Apple");
    struct Row {
        const char* what;
        std::function<BOOL()> step;
        // The index selected after the step, with -1 for none.
        int selection;
        Lines lines;
    };
    // The first two rows move the selection by message and stay silent, and "PE" finds "pear" at
    // index 2. The user's first choice brings the focus line once. Down is key 40: the parent is
    // asked before the selection goes from 0 to 1. The double click selects first, then sends 2,
    // LBN_DBLCLK. Clearing answers LB_ERR although it succeeds.
    const Row rows[] = {
        {"LB_SETCURSEL is silent", [&] { return BOOL(send(kGalleryList, LB_SETCURSEL, 1) == 1); }, 1, {}},
        {"LB_SELECTSTRING is silent and finds by prefix",
         [&] { return BOOL(send(kGalleryList, LB_SELECTSTRING, WPARAM(-1), LPARAM(u"PE")) == 2); },
         2,
         {}},
        {"a user's choice notifies", [&] { return act(dlg, KAVUI_CHOOSE, kGalleryList, 0); }, 0, {gain, sel}},
        {"choosing the same item again does not",
         [&] { return act(dlg, KAVUI_CHOOSE, kGalleryList, -1, u"APPLE"); },
         0,
         {}},
        {"a key asks the parent first, then moves",
         [&] { return act(dlg, KAVUI_KEY, kGalleryList, VK_DOWN); },
         1,
         {"vkey 40 0", sel}},
        {"a double click chooses, then says so",
         [&] { return act(dlg, KAVUI_DOUBLE_CLICK, kGalleryList, 2); },
         2,
         {sel, "command " + l + " 2"}},
        {"LB_SETCURSEL -1 clears, with LB_ERR",
         [&] { return BOOL(send(kGalleryList, LB_SETCURSEL, WPARAM(-1)) == LB_ERR); },
         -1,
         {}},
    };
    for (const Row& r : rows) {
        heard.clear();
        EXPECT_TRUE(r.step()) << r.what;
        EXPECT_EQ(send(kGalleryList, LB_GETCURSEL), r.selection) << r.what;
        EXPECT_EQ(heard.lines, r.lines) << r.what;
    }
    // The parent's answer to WM_VKEYTOITEM: -2 handled, an index moves there.
    heard.vkeyAnswer = -2;
    // The parent's answer is set before this call and still counts after it: clearing drops the
    // lines, not the answer.
    heard.clear();
    EXPECT_TRUE(act(dlg, KAVUI_KEY, kGalleryList, VK_DOWN));
    // Nothing was selected before either, and -2 tells the list that the parent has dealt with the
    // key, so it stays that way.
    EXPECT_EQ(send(kGalleryList, LB_GETCURSEL), -1);
    heard.vkeyAnswer = 2;
    EXPECT_TRUE(act(dlg, KAVUI_KEY, kGalleryList, VK_DOWN));
    // The list goes straight to the index answered; one step down from no selection could not have
    // reached 2.
    EXPECT_EQ(send(kGalleryList, LB_GETCURSEL), 2);
    // Items keep their data; out of range is LB_ERR.
    EXPECT_EQ(send(kGalleryList, LB_SETITEMDATA, 1, 0x1234), TRUE);
    EXPECT_EQ(send(kGalleryList, LB_GETITEMDATA, 1), 0x1234);
    // Three items end at index 2.
    EXPECT_EQ(send(kGalleryList, LB_GETITEMDATA, 3), LB_ERR);
    // Deleting answers how many items are left.
    EXPECT_EQ(send(kGalleryList, LB_DELETESTRING, 0), 2);
    // An index of -1 appends. "aaa" would sort to the front, yet it gets index 2, the end of the
    // two remaining items.
    EXPECT_EQ(send(kGalleryList, LB_INSERTSTRING, WPARAM(-1), LPARAM(u"aaa")), 2); // never sorted
}

TEST_F(Controls, ACombosChoiceEndsOkBeforeItClosesUp) {
    // Ends in a space so that the rows only add the code.
    const std::string c = "command " + std::to_string(kGalleryCombo) + " ";
    struct Row {
        const char* what;
        // The whole driver action. An item is given either by index or by text, with -1 as the
        // index when the text decides.
        KAVUI_ACTION action;
        int selection;
        std::u16string text;
        Lines lines;
    };
    // The codes are 3 for the focus, 7 drop-down, 1 selection change, 9 end with OK, 10 end with
    // cancel and 8 close-up. A repeated choice leaves out the 1. The selection carries over from
    // row to row, so "pear" stands until the last one picks "fig".
    const Row rows[] = {
        {"a choice",
         {KAVUI_CHOOSE, kGalleryCombo, 2, 0, nullptr},
         2,
         u"pear",
         {c + "3", c + "7", c + "1", c + "9", c + "8"}},
        {"the same item again: no selection change",
         {KAVUI_CHOOSE, kGalleryCombo, -1, 0, u"pear"},
         2,
         u"pear",
         {c + "7", c + "9", c + "8"}},
        {"opened and closed without a choice",
         {KAVUI_DROP_CANCEL, kGalleryCombo, 0, 0, nullptr},
         2,
         u"pear",
         {c + "7", c + "10", c + "8"}},
        {"by text, without case",
         {KAVUI_CHOOSE, kGalleryCombo, -1, 0, u"FIG"},
         1,
         u"fig",
         {c + "7", c + "1", c + "9", c + "8"}},
    };
    for (const Row& r : rows) {
        heard.clear();
        EXPECT_TRUE(KavUi_Do(dlg, &r.action)) << r.what;
        EXPECT_EQ(send(kGalleryCombo, CB_GETCURSEL), r.selection) << r.what;
        EXPECT_EQ(text(kGalleryCombo), r.text) << r.what;
        // The focus came first ("3") only while it was elsewhere.
        Lines lines = heard.lines;
        // A leading focus line is dropped only where the row does not expect one; the first row
        // does and is compared whole. Reading r.lines.front() requires that no row has an empty
        // list.
        if (!lines.empty() && lines.front() == c + "3" && r.lines.front() != c + "3")
            lines.erase(lines.begin());
        EXPECT_EQ(lines, r.lines) << r.what;
    }
    heard.clear();
    // Selecting by message answers the new index and changes the text, but sends no notification.
    EXPECT_EQ(send(kGalleryCombo, CB_SETCURSEL, 0), 0);
    EXPECT_EQ(text(kGalleryCombo), u"Apple");
    EXPECT_EQ(send(kGalleryCombo, CB_GETLBTEXTLEN, 2), 4); // "pear"
    // Index 3 is one past the last item.
    EXPECT_EQ(send(kGalleryCombo, CB_GETLBTEXTLEN, 3), CB_ERR);
    EXPECT_TRUE(heard.lines.empty());
    EXPECT_FALSE(act(dlg, KAVUI_TYPE, kGalleryCombo, 0, u"x")); // a drop-down list has no edit part
}

TEST_F(Controls, ADropDownCombosEditPartTakesTypingWithinItsLimit) {
    DialogTemplate t(WS_POPUP | WS_VISIBLE, 100, 60, u"Edit part");
    // CBS_DROPDOWN gives the combo an edit part, which the gallery's combo lacks.
    t.add(kComboBox, 7, u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 4, 4, 80, 60);
    // A recorder for this dialog alone. It is declared before the dialog, which is destroyed at
    // the end of the test while the recorder is still alive.
    Heard own;
    HWND box = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, recordingProcedure, LPARAM(&own));
    SendDlgItemMessageW(box, 7, CB_ADDSTRING, 0, LPARAM(u"Letter"));
    SendDlgItemMessageW(box, 7, CB_LIMITTEXT, 3, 0);
    own.clear();
    EXPECT_TRUE(act(box, KAVUI_TYPE, 7, 0, u"abcdef"));
    char16_t buf[16];
    GetDlgItemTextW(box, 7, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // 3 is CBN_SETFOCUS and 5 is CBN_EDITCHANGE; the six letters typed make one change.
    EXPECT_EQ(own.lines, (Lines{"command 7 3", "command 7 5"}));
    EXPECT_EQ(SendDlgItemMessageW(box, 7, CB_GETCURSEL, 0, 0), CB_ERR); // typing chooses nothing
    EXPECT_TRUE(act(box, KAVUI_CHOOSE, 7, 0));
    GetDlgItemTextW(box, 7, buf, 16);
    // "Letter" has six characters: the limit of 3 binds typing, not choosing an item.
    EXPECT_EQ(std::u16string(buf), u"Letter");
    DestroyWindow(box);
}

TEST_F(Controls, StepsAreClampedAndTheThumbMovesFirst) {
    // The low word is the minimum and the high word the maximum: 0 to 10.
    send(kGalleryTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
    send(kGalleryTrack, TBM_SETPAGESIZE, 0, 4);
    // The up-down takes its lower end in wParam and its upper end in lParam: 0 to 3.
    send(kGalleryUpDown, UDM_SETRANGE32, 0, 3);
    SetScrollRange(GetDlgItem(dlg, kGalleryScroll), SB_CTL, 0, 50, FALSE);
    struct Row {
        KAVUI_ACTION action;
        // Where the three controls stand after the row. The two not acted on are checked as well.
        int track, spin, scroll;
        Lines lines;
    };
    // The rows run in order. The track goes from 0 to 4 by a page, to 10 when 40 is asked for,
    // stays at 10 on a further step, and returns to 0. A step that cannot move still notifies. The
    // position is sent only with code 4, and already clamped; code 8 ends the action. The scroll
    // bar reports 20 but stays at 0, since its parent has to move it.
    const Row rows[] = {
        {{KAVUI_SCROLL, kGalleryTrack, SB_PAGEDOWN, 0, nullptr}, 4, 0, 0, {"hscroll 3 0", "hscroll 8 0"}},
        {{KAVUI_SCROLL, kGalleryTrack, SB_THUMBPOSITION, 40, nullptr},
         10,
         0,
         0,
         {"hscroll 4 10", "hscroll 8 0"}},
        {{KAVUI_SCROLL, kGalleryTrack, SB_LINEDOWN, 0, nullptr}, 10, 0, 0, {"hscroll 1 0", "hscroll 8 0"}},
        {{KAVUI_SCROLL, kGalleryTrack, SB_TOP, 0, nullptr}, 0, 0, 0, {"hscroll 6 0", "hscroll 8 0"}},
        {{KAVUI_SPIN, kGalleryUpDown, +1, 0, nullptr}, 0, 1, 0, {"vscroll 4 1", "vscroll 8 0"}},
        {{KAVUI_SPIN, kGalleryUpDown, -1, 0, nullptr}, 0, 0, 0, {"vscroll 4 0", "vscroll 8 0"}},
        {{KAVUI_SPIN, kGalleryUpDown, -1, 0, nullptr}, 0, 0, 0, {"vscroll 4 0", "vscroll 8 0"}},
        // A scroll bar leaves its moving to the parent.
        {{KAVUI_SCROLL, kGalleryScroll, SB_THUMBPOSITION, 20, nullptr}, 0, 0, 0, {"hscroll 4 20"}},
    };
    for (const Row& r : rows) {
        heard.clear();
        EXPECT_TRUE(KavUi_Do(dlg, &r.action));
        EXPECT_EQ(send(kGalleryTrack, TBM_GETPOS), r.track);
        EXPECT_EQ(send(kGalleryUpDown, UDM_GETPOS32), r.spin);
        EXPECT_EQ(GetScrollPos(GetDlgItem(dlg, kGalleryScroll), SB_CTL), r.scroll);
        EXPECT_EQ(heard.lines, r.lines);
    }
    // Set messages clamp too, and say nothing.
    heard.clear();
    // 99 is cut to the maximum of 10, and the -5 below is raised to the minimum of 0.
    send(kGalleryTrack, TBM_SETPOS, TRUE, 99);
    send(kGalleryUpDown, UDM_SETPOS32, 0, -5);
    EXPECT_EQ(send(kGalleryTrack, TBM_GETPOS), 10);
    EXPECT_EQ(send(kGalleryUpDown, UDM_GETPOS32), 0);
    EXPECT_TRUE(heard.lines.empty());
    // A scroll bar with a page stops where the page reaches the end of its range.
    HWND bar = GetDlgItem(dlg, kGalleryScroll);
    // The mask names only page and position, so the zeros given for minimum and maximum are
    // ignored and the range stays 0 to 50.
    SCROLLINFO si{sizeof si, SIF_PAGE | SIF_POS, 0, 0, 10, 99, 0};
    SetScrollInfo(bar, SB_CTL, &si, FALSE);
    // The last position is 50 - (10 - 1) = 41, where a page of 10 just reaches the end.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 41);
}

TEST_F(Controls, ATabSwitchCanBeKeptByTheParent) {
    for (const char16_t* name : {u"Paper", u"Finish", u"Colour"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(name);
        // Because each tab is appended, the order of the names is the order of the indices: Paper
        // 0, Finish 1, Colour 2.
        send(kGalleryTabs, TCM_INSERTITEMW, 99, LPARAM(&item)); // past the end: appended
    }
    const std::string tabs = "notify " + std::to_string(kGalleryTabs) + " ";
    struct Row {
        // Nonzero keeps the present tab.
        LONG_PTR answer; // to TCN_SELCHANGING
        int choose, selection;
        Lines lines;
    };
    // -552 is TCN_SELCHANGING and -551 is TCN_SELCHANGE, which follows only if the parent agreed.
    // The refused row still ends on tab 2, so the last row chooses a tab that is already shown and
    // hears nothing.
    const Row rows[] = {
        {0, 2, 2, {tabs + "-552", tabs + "-551"}},
        {1, 1, 2, {tabs + "-552"}}, // kept
        {0, 2, 2, {}},              // already there
    };
    for (const Row& r : rows) {
        heard.clear();
        heard.notifyAnswer = r.answer;
        // TRUE even for the refused switch, since the click itself took place.
        EXPECT_TRUE(act(dlg, KAVUI_CHOOSE, kGalleryTabs, r.choose));
        EXPECT_EQ(send(kGalleryTabs, TCM_GETCURSEL), r.selection);
        EXPECT_EQ(heard.lines, r.lines);
    }
    char16_t text[8];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    // The size given counts, not the array's: four characters leave "Fin" and the terminator out
    // of "Finish".
    item.cchTextMax = 4;
    ASSERT_TRUE(send(kGalleryTabs, TCM_GETITEMW, 1, LPARAM(&item)));
    EXPECT_EQ(std::u16string(text), u"Fin");
    // Answers the tab selected before.
    EXPECT_EQ(send(kGalleryTabs, TCM_SETCURSEL, 0), 2); // silent
    EXPECT_EQ(send(kGalleryTabs, TCM_GETITEMCOUNT), 3);
}

TEST_F(Controls, HiddenAndDisabledControlsRefuseTheDriver) {
    struct Row {
        const char* what;
        KAVUI_ACTION action;
        DWORD error;
    };
    // The errors separate the reasons: a control the user cannot reach now, an id that is not in
    // the dialog, and a control that does not support the action.
    const Row rows[] = {
        {"a disabled button", {KAVUI_CLICK, kGalleryDisabled, 0, 0, nullptr}, ERROR_ACCESS_DENIED},
        {"a hidden edit", {KAVUI_TYPE, kGalleryHidden, 0, 0, u"x"}, ERROR_ACCESS_DENIED},
        {"a missing control", {KAVUI_CLICK, 999, 0, 0, nullptr}, ERROR_CONTROL_ID_NOT_FOUND},
        {"a group box", {KAVUI_CLICK, kGalleryGroup, 0, 0, nullptr}, ERROR_INVALID_PARAMETER},
    };
    for (const Row& r : rows) {
        heard.clear();
        EXPECT_FALSE(KavUi_Do(dlg, &r.action)) << r.what;
        EXPECT_EQ(GetLastError(), r.error) << r.what;
        EXPECT_TRUE(heard.lines.empty()) << r.what;
    }
    // Disabled at run time, and enabled again.
    HWND list = GetDlgItem(dlg, kGalleryList);
    // EnableWindow answers whether the window was disabled before the call, not whether it worked:
    // FALSE here and TRUE when it is enabled again.
    EXPECT_FALSE(EnableWindow(list, FALSE));
    EXPECT_FALSE(act(dlg, KAVUI_CHOOSE, kGalleryList, 1));
    // The refused choice left the list with nothing selected.
    EXPECT_EQ(send(kGalleryList, LB_GETCURSEL), -1);
    EXPECT_TRUE(EnableWindow(list, TRUE));
    EXPECT_TRUE(act(dlg, KAVUI_CHOOSE, kGalleryList, 1));
    // Hidden with its dialog.
    ShowWindow(dlg, SW_HIDE);
    // The list itself was not hidden; a window counts as visible only if its parents are as well.
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_FALSE(act(dlg, KAVUI_CLICK, kGalleryCheck));
}

TEST_F(Controls, StaticsAndToolTipsKeepWhatTheyAreGiven) {
    // A made-up value: the control is only expected to store the handle and give it back.
    HICON icon = reinterpret_cast<HICON>(uintptr_t(0x5150));
    EXPECT_EQ(send(kGalleryIcon, STM_SETICON, WPARAM(icon)), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(send(kGalleryIcon, STM_GETICON)), icon);
    // Setting 0 removes the icon and hands back the old one, which leaves the control empty for
    // the next part.
    EXPECT_EQ(send(kGalleryIcon, STM_SETICON, 0), LRESULT(icon));
    // Images by type: each answers the one before of its type; other types nothing.
    HBITMAP picture = reinterpret_cast<HBITMAP>(uintptr_t(0x5154));
    EXPECT_EQ(send(kGalleryIcon, STM_SETIMAGE, IMAGE_ICON, LPARAM(icon)), 0);
    EXPECT_EQ(send(kGalleryIcon, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(picture)), 0);
    EXPECT_EQ(send(kGalleryIcon, STM_GETIMAGE, IMAGE_BITMAP), LRESULT(picture));
    // The icon set by STM_SETIMAGE is the one STM_GETICON reads, and the bitmap set after it did
    // not displace it.
    EXPECT_EQ(send(kGalleryIcon, STM_GETICON), LRESULT(icon));
    EXPECT_EQ(send(kGalleryIcon, STM_SETIMAGE, IMAGE_ICON, 0), LRESULT(icon));
    EXPECT_EQ(send(kGalleryIcon, STM_GETIMAGE, IMAGE_CURSOR), 0);
    EXPECT_EQ(send(kGalleryIcon, STM_SETIMAGE, IMAGE_BITMAP, 0), LRESULT(picture));

    HWND tip = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dlg,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    // An array and not a literal, because the test changes it after the tool is added.
    char16_t words[] = u"Paper size";
    TOOLINFOW t{};
    t.cbSize = sizeof t;
    // TTF_IDISHWND makes uId a window handle instead of a number, which is why the combo's handle
    // is stored there.
    t.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    t.hwnd = dlg;
    t.uId = UINT_PTR(GetDlgItem(dlg, kGalleryCombo));
    t.rect = {1, 2, 3, 4};
    t.lpszText = words;
    EXPECT_EQ(SendMessageW(tip, TTM_ADDTOOLW, 0, LPARAM(&t)), TRUE);
    words[0] = u'X'; // the tool keeps a copy
    t.rect = {5, 6, 7, 8};
    // The tool is found again by its hwnd and uId, so the same structure can be sent with a new
    // rectangle.
    SendMessageW(tip, TTM_NEWTOOLRECTW, 0, LPARAM(&t));
    // Answers the former width, and -1 means that none was set.
    EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
    TOOLINFOW got{};
    ASSERT_TRUE(KavUi_Tool(tip, 0, &got));
    EXPECT_EQ(KavUi_ToolCount(tip), 1);
    EXPECT_EQ(std::u16string(got.lpszText), u"Paper size");
    // The rectangle is the later one, whereas the text is still that of the first call.
    EXPECT_EQ(got.rect.left, 5);
    EXPECT_EQ(got.uId, t.uId);
    // TTM_GETTEXTW within the buffer's size (wParam, in characters).
    char16_t back[6] = u"-----";
    // The structure now points at the buffer to be filled; its hwnd and uId still name the tool.
    t.lpszText = back;
    SendMessageW(tip, TTM_GETTEXTW, 0, LPARAM(&t));
    // A size of 0 leaves no room even for a terminator, so the buffer stays untouched.
    EXPECT_EQ(std::u16string(back), u"-----");
    SendMessageW(tip, TTM_GETTEXTW, 6, LPARAM(&t));
    // Six characters hold "Paper" and the terminator.
    EXPECT_EQ(std::u16string(back), u"Paper");
    // Deleting goes by hwnd and uId too; the changed text pointer does not matter.
    SendMessageW(tip, TTM_DELTOOLW, 0, LPARAM(&t));
    EXPECT_EQ(KavUi_ToolCount(tip), 0);
    // The tip is a popup owned by the dialog and goes with it.
    EXPECT_EQ(GetParent(tip), dlg);
}

} // namespace
