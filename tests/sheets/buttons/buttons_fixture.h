// Fixture of the control handlers of buttons, check boxes, radios, texts, scroll bars,
// sliders, spins and icons: a printer of a small model, a resource file of the test's
// strings and child templates, and a test page whose rows use the handlers. The page runs
// as a root tab under a frame window of the test.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/icon.h"
#include "controls/scroll.h"
#include "controls/unit_texts.h"
#include "framework/ui_apply.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "qdlib/qdlib_memory.h"
#include "services/constraints/constraints_fixture.h"
#include "support/window_system.h"

namespace buttons_test {

using namespace cnst_test;

// Setting 16 is a two-item setting of a check box. Setting 341 ("Probe"): "Warned" asks
// while 2-sided is on; "Dim" and "Hidden" are items the constraints dim and hide. While
// 2-sided is on, an A3 output size is an error (no row of the page shows the output size,
// so a Default that turns 2-sided on must move it) and the poster/booklet function does
// not open. An A4 output size is always dimmed: a constraint without related settings.
inline const char* kModel = R"json({
  "header": {"title": "Buttons Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Buttons", "base": ""},
  "printerInfo": {"4": 99, "5": 2, "26": "0x0", "30": "SOFTWARE\\KavButtonsTest\\",
                  "33": "Software\\KavButtonsTest\\"%ADDRESS%},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [42, 42], "upper": [42, 42]},
      {"id": 3, "lower": [2016, 2886], "upper": [2016, 2886]},
      {"id": 4, "lower": [2970, 4200], "upper": [2970, 4200]},
      {"id": 5, "lower": [2886, 4116], "upper": [2886, 4116]},
      {"id": 6, "lower": [0, 2970], "upper": [0, 2970]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "sizeId": 1, "imageableId": 3, "marginId": 2},
      {"id": 8, "name": "A3", "sizeId": 4, "imageableId": 5, "marginId": 2},
      {"id": 10, "name": "Zero", "sizeId": 6, "imageableId": 6, "marginId": 2}
    ],
    "documentOption": [
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "items": [
        {"name": "A4 (210 x 297 mm)", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}},
        {"name": "A3 (297 x 420 mm)", "refCategory": 10, "refId": 8, "value": {"type": 2, "value": 8}}]},
      {"id": 262, "name": "Output Size", "selectionMethod": 1, "items": [
        {"name": "Same as Paper Size", "value": {"type": 3, "value": 267}},
        {"name": "A4 (210 x 297 mm)", "value": {"type": 3, "value": 9}, "list1": [7]},
        {"name": "A3 (297 x 420 mm)", "value": {"type": 3, "value": 8}, "list1": [5]}]},
      {"id": 12, "name": "Copies", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 1}},
        {"name": "Maximum", "value": {"type": 2, "value": 999}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Checked", "value": {"type": 2, "value": 2}},
        {"name": "Unchecked", "value": {"type": 2, "value": 1}}]},
      {"id": 270, "name": "Colour", "selectionMethod": 1, "items": [
        {"name": "Auto\r\nThe printer chooses.", "value": {"type": 8, "value": 0}},
        {"name": "Mono", "value": {"type": 8, "value": 2}}]},
      {"id": 274, "name": "Brightness", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 4, "value": -100}},
        {"name": "Maximum", "value": {"type": 4, "value": 100}}]},
      {"id": 311, "name": "Angle", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 4, "value": 0}},
        {"name": "Maximum", "value": {"type": 4, "value": 3590}}]},
      {"id": 268, "name": "Shift", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 4, "value": -1000}},
        {"name": "Maximum", "value": {"type": 4, "value": 1000}}]},
      {"id": 265, "name": "Paper Source", "selectionMethod": 1, "items": [
        {"name": "Tray 1", "value": {"type": 3, "value": 1}},
        {"name": "Manual Feed Tray at the side", "value": {"type": 3, "value": 4}}]},
      {"id": 6145, "name": "Tray Paper", "selectionMethod": 1, "items": [
        {"name": "A4 (210 x 297 mm)", "value": {"type": 3, "value": 9}},
        {"name": "Unknown", "value": {"type": 3, "value": 273}}]},
      {"id": 6160, "name": "Tray Feed", "selectionMethod": 1, "items": [
        {"name": "Portrait", "value": {"type": 3, "value": 1}},
        {"name": "Landscape", "value": {"type": 3, "value": 2}}]},
      {"id": 6175, "name": "Tray Type", "selectionMethod": 1, "items": [
        {"name": "Plain (60-90 g)", "value": {"type": 3, "value": 1}},
        {"name": "User Type 3 (custom)", "value": {"type": 3, "value": 15}}]},
      {"id": 388, "name": "Manual Type", "selectionMethod": 1, "items": [
        {"name": "Thick (91-160 g)", "value": {"type": 3, "value": 3}}]},
      {"id": 341, "name": "Probe", "selectionMethod": 1, "items": [
        {"name": "Plain", "value": {"type": 8, "value": 1}},
        {"name": "Warned", "value": {"type": 8, "value": 2}, "list1": [1]},
        {"name": "Solved", "value": {"type": 8, "value": 3}},
        {"name": "Dim", "value": {"type": 8, "value": 4}, "list1": [3]},
        {"name": "Hidden", "value": {"type": 8, "value": 5}, "list1": [4]}]},
      {"id": 36891, "name": "Poster and Booklet", "selectionMethod": 1, "items": [], "list2": [6]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 2}}, "code": 3, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 2, "item": {"op": 1, "setting": 16, "value": {"type": 2, "value": 99}}, "code": 4, "solutions": [
        {"setting": 270, "value": {"type": 8, "value": 2}}]},
      {"id": 3, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 4}}, "code": 1},
      {"id": 4, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 5}}, "code": 6},
      {"id": 5, "item": {"op": 1, "setting": 262, "value": {"type": 3, "value": 8}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 6, "item": {"op": 1, "setting": 36891, "value": {"type": 0}}, "code": 7, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 7, "item": {"op": 1, "setting": 262, "value": {"type": 3, "value": 9}}, "code": 1}
    ]
  }
})json";

// Puts the optional printerInfo entry "29" into the model. The marker stands directly behind the
// last value of that object, so the inserted text brings its own leading comma, and an empty
// address leaves valid JSON. The address goes in unescaped and must not contain quotes or
// backslashes.
inline std::string modelSource(const std::string& address) {
    std::string s = kModel;
    const std::string extra = address.empty() ? "" : ", \"29\": \"" + address + "\"";
    // 9 is the length of the marker %ADDRESS%. If the marker were missing from kModel, replace
    // would throw, since find would return npos.
    s.replace(s.find("%ADDRESS%"), 9, extra);
    return s;
}

// Strings of the tests, put over the resource file's own.
inline const std::map<unsigned, std::string> kTestStrings = {
    {341, "Test Driver"},
    {5188, "&"},
    {466, ":"},
    {460, "mm"},
    {461, "inch"},
    {730, " (%1s to %2s %3s)"},
    {477, "..."},
    {448, "dir %1d-%2d (%3d/%4d) name %5d"},
    {449, "Forms"},
    {450, "*.frm"},
    {451, "frm"},
    {726, "Choose a form"},
    {9242, " -> "},
    {9243, " (%d%%)"},
    {9244, " (Auto)"},
    {9950, "A fixed text"},
    {9951, "http://192.0.2.7/"},
    {9960, "Sub-sheet"},
    {9970, "(&S)"},
};

// Control ids of the test page (dialog 41) and of its child (42).
enum : int {
    // These ids tie three places together: the rows of kPageRows, the controls of pageTemplate and
    // the tests' actions. The child's ids are written as plain numbers in the dialog texts below
    // and have to be changed there too.
    kCheck = 2001,
    kRadio1 = 2011,
    kRadio2,
    kRadio3,
    kRadio4,
    kRadio5,
    kItemText = 2021,
    kFixedText,
    kConstText,
    kHelp = 2031,
    kScroll = 2041,
    kScrollUp = 2042, // direction 0
    kSlider = 2051,
    kSpin = 2061,
    kBuddy = 2062,
    kIcon = 2071,
    kDefaultBtn = 2103,
    kSubBtn = 2104,
    kSubRefusedBtn = 2105,
    kSheetBtn = 2106,
    kFileBtn = 2107,
    kUrlBtn = 2108,
    kUrlFixedBtn = 2109,
    kRangeText = 2201,
    kUnitText = 2202,
    kUnitMm = 2203,
    kUnitInch = 2204,
    kZoomText = 2205,
    kTrayList = 2206,
    // the child
    kChildCheck = 3001,
    kChildObject = 3002,
    kChildOk = 3003,
    kChildCancel = 3004,
};
// Each dialog number is used twice, as an argument of testProc and in a uiWndInfo entry. Both have
// to name the same number for the dispatch to find the rows of the dialog.
inline constexpr int kPageDlgNo = 41;
inline constexpr int kChildDlgNo = 42;
inline constexpr int kSheetPage1DlgNo = 43;
inline constexpr int kSheetPage2DlgNo = 44;
// The template ids are repeated as numbers in the first lines of kChildDlg, kSheetDlg1 and
// kSheetDlg2.
inline constexpr DWORD kChildTemplate = 9002;
inline constexpr DWORD kSheetTemplate1 = 9003;
inline constexpr DWORD kSheetTemplate2 = 9004;

// Whether the child's objecting row objects to OK.
inline bool g_childObjects = false;
// Answers 1 only to the OK check and only while the flag is set, and 0 to every other message. A
// test can so make the child refuse OK without changing a setting.
inline INT_PTR objectingRow(uiMsgInfo*, UINT message, WPARAM, LPARAM, const UiIdTbl*, const void*) {
    return message == UI_MSG_OK_CHECK && g_childObjects ? 1 : 0;
}

// A dialog procedure has no parameter for its kind and number, so both are built in at compile
// time. Each pair of arguments gives a procedure of its own that forwards everything to the common
// dispatch.
template <WORD Kind, int Number>
INT_PTR CALLBACK testProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, Number, Kind);
}

// Each of these tables has a single entry, so the rows that point to one give 1 as their count.
// The first number is the id of the setting in kModel.
inline const uiDspInfo kInfo16[] = {{16, 3}};
inline const uiDspInfo kInfo341[] = {{341, 3}};
inline const uiDspInfo kInfo270[] = {{270, 3}};
inline const uiDspInfo kInfo274[] = {{274, 3}};
inline const uiDspInfo kInfo311[] = {{311, 3}};
inline const uiDspInfo kInfo12[] = {{12, 3}};
inline const uiDspInfo kInfo268[] = {{268, 3}};
inline const uiDspInfo kInfo8[] = {{8, 3}};
inline const uiDspInfo kInfo265[] = {{265, 3}};

// Same order as the items of setting 341 in kModel and as the captions in pageTemplate: Plain,
// Warned, Solved, Dim, Hidden. Change all three together.
inline const int kRadioIds[] = {kRadio1, kRadio2, kRadio3, kRadio4, kRadio5};
// The count is written by hand and has to match the number of ids in kRadioIds.
inline const uiRadioTbl kRadioTbl = {5, kRadioIds};
// 9950 is "A fixed text" in kTestStrings, so what this row shows comes from the resource file and
// not from an item of setting 341.
inline const uiStaticTextTbl kFixedTextTbl = {UI_TXT_RESOURCE, 9950};
inline const uiScrollTbl kScrollUpTbl = {0, 20};
inline const uiSpinTbl kSpinTbl = {0};
inline const int kUnitIds[] = {kUnitMm, kUnitInch};
inline const uiRadioTbl kUnitTbl = {2, kUnitIds};

// The list carries no count here; the empty entry at its end closes it and must stay last.
inline const uiDialogEntry kChildEntries[] = {
    {kChildTemplate, testProc<UI_WIND_CHILD_DLG, kChildDlgNo>, DWORD(kChildDlgNo), UI_NONE, 0}, {}};
inline const uiMakeDialogTbl kMakeChild = {kChildEntries, 0, 0};
// Opens the same child, but names setting 36891. Constraint 6 of the model applies to that setting
// while setting 16 is 2, so this button opens the child with 2-sided off and is refused with it
// on.
inline const uiMakeDialogTbl kMakeChildChecked = {kChildEntries, 1, 36891};
// Both pages run as child tabs with different dialog numbers, which is how activationRow can tell
// them apart although they share their rows.
inline const uiDialogEntry kSheetPages[] = {
    {kSheetTemplate1, testProc<UI_WIND_CHILD_TAB, kSheetPage1DlgNo>, DWORD(kSheetPage1DlgNo), UI_NONE, 0},
    {kSheetTemplate2, testProc<UI_WIND_CHILD_TAB, kSheetPage2DlgNo>, DWORD(kSheetPage2DlgNo), UI_NONE, 0},
    {}};
// The 2 is the number of real pages in kSheetPages, without the closing empty entry. 9960 is the
// string "Sub-sheet" of kTestStrings.
inline const uiMakeSheetTbl kMakeSheet = {kSheetPages, 2, int(kSheetTemplate2), 0, 0, 9960, 0};
// The first member says what kind of table the second points to, so the two have to agree: a
// dialog table with UI_BTN_DIALOG, a sheet table with UI_BTN_SHEET, an address table with
// UI_BTN_URL.
inline const uiButtonTbl kChildButton = {UI_BTN_DIALOG, &kMakeChild};
inline const uiButtonTbl kChildCheckedButton = {UI_BTN_DIALOG, &kMakeChildChecked};
inline const uiButtonTbl kSheetButton = {UI_BTN_SHEET, &kMakeSheet};
inline const uiUrlTbl kFixedUrl = {9951};
inline const uiButtonTbl kFixedUrlButton = {UI_BTN_URL, &kFixedUrl};

// Fills the members of UiIdTbl by position and sets the last one to null. The macro is undefined
// again after the row tables, so the short name does not reach files that include this header.
#define ROW(id, n, info, type, func, param, label, string)                                                   \
    UiIdTbl {                                                                                                \
        id, n, info, type, func, param, label, string, nullptr                                               \
    }
// One row per control of the page. Rows that show a setting give one entry of an info table;
// buttons, the unit radios and the zoom text give 0 and null. The edit field beside the spin and
// the tray list have no handler function of their own, only a type and a setting.
inline const UiIdTbl kPageRows[] = {
    ROW(kCheck, 1, kInfo16, UI_CTL_CHECKBOX, uiCheckBox, nullptr, UI_NONE, UI_NONE),
    ROW(kRadio1, 1, kInfo341, UI_CTL_RADIO, uiRadio, &kRadioTbl, UI_NONE, UI_NONE),
    ROW(kRadio2, 1, kInfo341, UI_CTL_RADIO, uiRadio, &kRadioTbl, UI_NONE, UI_NONE),
    ROW(kRadio3, 1, kInfo341, UI_CTL_RADIO, uiRadio, &kRadioTbl, UI_NONE, UI_NONE),
    ROW(kRadio4, 1, kInfo341, UI_CTL_RADIO, uiRadio, &kRadioTbl, UI_NONE, UI_NONE),
    ROW(kRadio5, 1, kInfo341, UI_CTL_RADIO, uiRadio, &kRadioTbl, UI_NONE, UI_NONE),
    ROW(kItemText, 1, kInfo341, UI_CTL_STATIC_TEXT, uiStaticText, &TextPboHelp, UI_NONE, UI_NONE),
    ROW(kFixedText, 1, kInfo341, UI_CTL_STATIC_TEXT, uiStaticText, &kFixedTextTbl, UI_NONE, UI_NONE),
    ROW(kConstText, 1, kInfo341, UI_CTL_STATIC_TEXT, uiStaticText, &TxtConst_Com, UI_NONE, UI_NONE),
    ROW(kHelp, 1, kInfo270, UI_CTL_HELP_TEXT, uiHelpText, nullptr, UI_NONE, UI_NONE),
    ROW(kScroll, 1, kInfo274, UI_CTL_SCROLL, uiScroll, &ScrollTbl, UI_NONE, UI_NONE),
    ROW(kSlider, 1, kInfo311, UI_CTL_SLIDER, uiSlider, &SldTblAngle, UI_NONE, UI_NONE),
    ROW(kSpin, 1, kInfo12, UI_CTL_SPIN, uiSpin, &kSpinTbl, UI_NONE, UI_NONE),
    ROW(kBuddy, 1, kInfo12, UI_CTL_EDIT, nullptr, nullptr, UI_NONE, UI_NONE),
    ROW(kIcon, 1, kInfo8, UI_CTL_ICON, uiIcon, &IconPrintArea, UI_NONE, UI_NONE),
    ROW(kDefaultBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &ButtonDefault, UI_NONE, UI_NONE),
    ROW(kSubBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &kChildButton, UI_NONE, UI_NONE),
    ROW(kSubRefusedBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &kChildCheckedButton, UI_NONE, UI_NONE),
    ROW(kSheetBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &kSheetButton, UI_NONE, UI_NONE),
    ROW(kFileBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &ButtonFormDirectory, UI_NONE, UI_NONE),
    ROW(kUrlBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &ButtonURLJump, UI_NONE, UI_NONE),
    ROW(kUrlFixedBtn, 0, nullptr, UI_CTL_BUTTON, uiButton, &kFixedUrlButton, UI_NONE, UI_NONE),
    ROW(kRangeText, 1, kInfo268, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, nullptr, UI_NONE, 9970),
    ROW(kUnitText, 1, kInfo268, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, nullptr, UI_NONE, UI_NONE),
    ROW(kUnitMm, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &kUnitTbl, UI_NONE, UI_NONE),
    ROW(kUnitInch, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &kUnitTbl, UI_NONE, UI_NONE),
    ROW(kZoomText, 0, nullptr, UI_CTL_STATIC_TEXT, uiZoomCondition, nullptr, UI_NONE, UI_NONE),
    ROW(kTrayList, 1, kInfo265, UI_CTL_LISTBOX, nullptr, nullptr, UI_NONE, UI_NONE),
};
// The check box shows setting 16 just as the one on the page does, so a change confirmed or
// cancelled in the child can be followed in a setting the page displays.
inline const UiIdTbl kChildRows[] = {
    ROW(kChildCheck, 1, kInfo16, UI_CTL_CHECKBOX, uiCheckBox, nullptr, UI_NONE, UI_NONE),
    ROW(kChildObject, 0, nullptr, UI_CTL_DUMMY, objectingRow, nullptr, UI_NONE, UI_NONE),
    ROW(kChildOk, 0, nullptr, UI_CTL_BUTTON, uiButton, &ButtonOk, UI_NONE, UI_NONE),
    ROW(kChildCancel, 0, nullptr, UI_CTL_BUTTON, uiButton, &ButtonCancel, UI_NONE, UI_NONE),
};
// The dialog numbers of the sub-sheet's pages as they become active.
inline std::vector<int> g_activated;
// lParam is read as a notification header only after the message is known to be WM_NOTIFY; for
// other messages it may not be a pointer at all. The result is 0 in every case, so the row watches
// without affecting the activation.
inline INT_PTR activationRow(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl*,
                             const void*) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE)
        g_activated.push_back(info->dlgNo);
    return 0;
}
// The second row belongs to no control: its id is UI_NONE and its type 0. It is there only for its
// function, which records the activations.
inline const UiIdTbl kSheetRows[] = {
    ROW(kChildCheck, 1, kInfo16, UI_CTL_CHECKBOX, uiCheckBox, nullptr, UI_NONE, UI_NONE),
    ROW(UI_NONE, 0, nullptr, 0, activationRow, nullptr, UI_NONE, UI_NONE),
};
#undef ROW

// The row count is computed, so rows can be added to kPageRows without touching this line.
// kSheetInfo below gives its count as a plain 2 and does need the change.
inline const uiControlInfo kPageInfo = {
    kPageRows, sizeof kPageRows / sizeof kPageRows[0], 0, nullptr, nullptr, 0};
inline const uiControlInfo kChildInfo = {
    kChildRows, sizeof kChildRows / sizeof kChildRows[0], 0, nullptr, nullptr, 0};
inline const uiControlInfo kSheetInfo = {kSheetRows, 2, 0, nullptr, nullptr, 0};
// Links a dialog number to its rows. The two pages of the sub-sheet have separate entries that
// point to the same kSheetInfo.
inline const uiWndInfo kPageWindow = {kPageDlgNo, &kPageInfo, nullptr};
inline const uiWndInfo kChildWindow = {kChildDlgNo, &kChildInfo, nullptr};
inline const uiWndInfo kSheetWindow1 = {kSheetPage1DlgNo, &kSheetInfo, nullptr};
inline const uiWndInfo kSheetWindow2 = {kSheetPage2DlgNo, &kSheetInfo, nullptr};
// SetUpModel passes the length of this list as a literal 4, so a window added here has to be
// counted there as well.
inline const uiWndInfo* const kWindows[] = {&kPageWindow, &kChildWindow, &kSheetWindow1, &kSheetWindow2};

// The templates of the child dialog and of the two sub-sheet pages.
inline const char* kChildDlg = R"dlg(dialog 9002
caption "Child"
style 0x80C80080
rect 0 0 200 80
control Button 3001 "Two-sided" 0x50010003 7 7 80 10
control Static 3002 "" 0x50000000 7 20 10 10
control Button 3003 "OK" 0x50010000 7 60 50 14
control Button 3004 "Cancel" 0x50010000 60 60 50 14
)dlg";
// The check box has id 3001 on both sheet pages and in the child, because kSheetRows serves both
// pages with a single row for it.
inline const char* kSheetDlg1 = R"dlg(dialog 9003
caption "First"
style 0x40000000
rect 0 0 200 80
control Button 3001 "Two-sided" 0x50010003 7 7 80 10
)dlg";
inline const char* kSheetDlg2 = R"dlg(dialog 9004
caption "Second"
style 0x40000000
rect 0 0 200 80
control Button 3001 "Two-sided" 0x50010003 7 7 80 10
)dlg";

// Every control id used in kPageRows needs a control here. The positions matter little to the
// handlers, but the order of adding does: radio groups are formed from neighbouring controls.
inline kavtest::DialogTemplate pageTemplate() {
    kavtest::DialogTemplate t(WS_CHILD | WS_VISIBLE, 400, 300, u"Test page");
    const DWORD child = WS_CHILD | WS_VISIBLE;
    t.add(kavtest::kButton, kCheck, u"Two-sided", child | BS_AUTOCHECKBOX, 4, 4, 80, 10);
    // WS_GROUP starts the group of five radios, and the same style on the item text after them
    // ends it. Without the second one, the automatic radio buttons would not be bounded there.
    t.add(kavtest::kButton, kRadio1, u"Plain", child | BS_AUTORADIOBUTTON | WS_GROUP, 4, 16, 60, 10);
    t.add(kavtest::kButton, kRadio2, u"Warned", child | BS_AUTORADIOBUTTON, 4, 28, 60, 10);
    t.add(kavtest::kButton, kRadio3, u"Solved", child | BS_AUTORADIOBUTTON, 4, 40, 60, 10);
    t.add(kavtest::kButton, kRadio4, u"Dim", child | BS_AUTORADIOBUTTON, 4, 52, 60, 10);
    t.add(kavtest::kButton, kRadio5, u"Hidden", child | BS_AUTORADIOBUTTON, 4, 64, 60, 10);
    t.add(kavtest::kStatic, kItemText, u"", child | WS_GROUP, 90, 4, 100, 10);
    t.add(kavtest::kStatic, kFixedText, u"", child, 90, 16, 100, 10);
    t.add(kavtest::kStatic, kConstText, u"", child, 90, 28, 100, 10);
    t.add(kavtest::kStatic, kHelp, u"x", child, 90, 40, 100, 10);
    t.add(kavtest::kScrollBar, kScroll, u"", child, 90, 52, 100, 10);
    t.add(u"msctls_trackbar32", kSlider, u"", child, 90, 64, 100, 15);
    t.add(u"msctls_updown32", kSpin, u"", child, 150, 80, 10, 12);
    t.add(kavtest::kEdit, kBuddy, u"", child | WS_BORDER, 90, 80, 60, 12);
    t.add(kavtest::kStatic, kIcon, u"", child | SS_ICON, 200, 4, 20, 20);
    t.add(kavtest::kButton, kDefaultBtn, u"Default", child, 4, 100, 50, 14);
    t.add(kavtest::kButton, kSubBtn, u"Sub", child, 60, 100, 50, 14);
    t.add(kavtest::kButton, kSubRefusedBtn, u"Checked", child, 116, 100, 50, 14);
    t.add(kavtest::kButton, kSheetBtn, u"Sheet", child, 172, 100, 50, 14);
    t.add(kavtest::kButton, kFileBtn, u"Forms", child, 4, 120, 50, 14);
    t.add(kavtest::kButton, kUrlBtn, u"Web", child, 60, 120, 50, 14);
    t.add(kavtest::kButton, kUrlFixedBtn, u"Web 2", child, 116, 120, 50, 14);
    t.add(kavtest::kStatic, kRangeText, u"", child, 4, 140, 200, 10);
    t.add(kavtest::kStatic, kUnitText, u"", child, 210, 140, 40, 10);
    // A second radio group with just the two units, closed by WS_GROUP on the zoom text. Choosing
    // a unit therefore leaves the five radios of setting 341 alone.
    t.add(kavtest::kButton, kUnitMm, u"mm", child | BS_AUTORADIOBUTTON | WS_GROUP, 4, 152, 40, 10);
    t.add(kavtest::kButton, kUnitInch, u"inch", child | BS_AUTORADIOBUTTON, 50, 152, 40, 10);
    t.add(kavtest::kStatic, kZoomText, u"", child | WS_GROUP, 4, 164, 300, 10);
    // An owner-drawn list normally keeps only item data; LBS_HASSTRINGS makes it store the texts
    // too, so that they can be read back from the list.
    t.add(kavtest::kListBox, kTrayList, u"", child | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 4, 176, 300, 40);
    return t;
}

// The boxes shown while it lives, each answered by `answer`.
struct Boxes {
    // Texts of the boxes in the order they appeared; a null text is stored as an empty one, so
    // each box adds exactly one entry.
    std::vector<std::u16string> shown;
    // Read anew for each box, so a test may change it between two actions.
    int answer = IDOK;
    Boxes() {
        // The callback cannot capture, so the object passes its own address as context. It must
        // therefore stay where it is for as long as it is registered.
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT, void* context) -> int {
                auto* self = static_cast<Boxes*>(context);
                self->shown.push_back(text ? text : u"");
                return self->answer;
            },
            this);
    }
    // A copy would share the single registration: the answers would still go to the first object,
    // and the copy's destructor would take the answerer away from it.
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    // Clears the answerer instead of putting an earlier one back, so two of these objects must not
    // overlap in time.
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

// Returns TRUE for WM_INITDIALOG, which lets the system set the initial focus, and FALSE for the
// rest, which leaves those messages to the default dialog handling.
inline INT_PTR CALLBACK frameProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// SetUp writes the resource file, opens the model, gives the settings their start values and
// builds the table the page works on. A test then calls openPage and drives the page through act,
// push, notify or toRow, and reads the outcome with current and textOf. TearDown takes it all down
// in the reverse direction.
class ButtonsTest : public EngineTest {
protected:
    // The work is in SetUpModel, so a derived fixture can override SetUp and pass an address for
    // printerInfo entry "29".
    void SetUp() override { SetUpModel(""); }
    void SetUpModel(const std::string& address) {
        // Goes past EngineTest and calls the SetUp of ServicedPrinterTest directly; the model is
        // opened further down, after the resources are in place.
        ServicedPrinterTest::SetUp();
        // A failed ASSERT in the base returns only from the base function, so the failure has to
        // be asked for here before going on with a half-made printer.
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        ASSERT_NO_FATAL_FAILURE(makeResources());
        // The restart comes after makeResources, so that the services start with the new resource
        // file already in the driver directory.
        stopLibraryServices();
        ASSERT_NO_FATAL_FAILURE(startLibraryServices());
        // The start values set next agree with the model: A4 paper, output size 267 (same as
        // paper), one copy, Plain for the probe. Setting 16 starts at 1, unchecked, so the
        // constraints that need it to be 2 are quiet until a test turns 2-sided on.
        ASSERT_NO_FATAL_FAILURE(openModel(modelSource(address), u"KAV Buttons", "BUTTONS.DDD"));
        set(8, 9);
        set(262, 267);
        set(12, 1);
        set(16, 1);
        set(270, 0);
        set(274, 0);
        set(311, 0);
        set(268, 0);
        set(341, 1);
        set(265, 1);
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        data_.allConstCheckDone = 1;
        uiData_InitDDDCapabilities(&data_, handle_->mainContext);
        data_.drvUiDoc = uiData_CreateDrvUiDoc(kWindows, 4);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        // table_ is built from devmode_ and printerData_, so the start values have to be set
        // before this point. From here on the helpers read and write table_->current, not these
        // two.
        SettingData source{devmode_, &printerData_, 0, nullptr};
        table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
        ASSERT_NE(table_, nullptr);
        // Both globals outlive the fixture object, so a value left by an earlier test has to be
        // cleared here.
        g_childObjects = false;
        g_activated.clear();
    }
    // The page goes first, because it was created with table_ as its data and still gets messages
    // while it is being closed. The table follows, and the window list in data_ comes after that.
    void TearDown() override {
        closePage();
        uiLParamDeleteLParamTbl(&table_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        uiData_FreeRootTabTitle(&data_);
        KavUi_Reset();
        EngineTest::TearDown();
    }

    // The resource file of the driver directory: the source tree's strings with the
    // test's in place of the same ids, the templates and the sheets' pictures.
    void makeResources() {
        // The command line grows while the folders are read, and the tool runs once at the end
        // with all inputs together, writing a single kavrodhr.vrz.
        const std::string root = std::string(KAV_MODELS_DIR) + "/../resources";
        std::string command = ddd_test::kVrzc + " -o " + kavtest::quoted(hostFile("kavrodhr.vrz"));
        // Numbers the filtered copies, so that text files of the same name in the two folders do
        // not overwrite each other.
        int n = 0;
        for (const char* folder : {"", "/sheets"}) {
            // With an error code the iterator of a folder that cannot be opened is simply empty
            // instead of throwing; that folder then adds nothing to the command.
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(root + folder, ec)) {
                const std::string path = entry.path().string();
                const std::string name = entry.path().filename().string();
                // Has the extension .txt as well and would otherwise be taken for a string table.
                if (name == "CMakeLists.txt" || !entry.is_regular_file())
                    continue;
                if (entry.path().extension() != ".txt") {
                    // Templates, sheets and pictures are passed on unchanged. Files with any other
                    // extension are left out.
                    if (name.ends_with(".gset") || name.ends_with(".dlg") || name.ends_with(".png"))
                        command += " " + kavtest::quoted(path);
                    continue;
                }
                // String tables lose the ids the test gives its own text.
                std::ifstream file(path);
                std::ostringstream out;
                for (std::string line; std::getline(file, line);) {
                    // An entry has the form "466 :", the id, a blank and the text. Lines that do
                    // not start with a digit or have no blank are not entries and are copied as
                    // they are.
                    const size_t blank = line.find(' ');
                    const bool numbered = !line.empty() &&
                                          std::isdigit(static_cast<unsigned char>(line[0])) &&
                                          blank != std::string::npos;
                    // The order of the two conditions matters: stoul throws on text that is not a
                    // number and is reached only for numbered lines. "466 :" is dropped because
                    // kTestStrings has 466, so the id occurs once in the final resource file.
                    if (!numbered || kTestStrings.count(unsigned(std::stoul(line.substr(0, blank)))) == 0)
                        out << line << "\n";
                }
                const std::string copy = hostFile("strings-" + std::to_string(n++) + ".txt");
                writeHostFile(copy, out.str());
                command += " " + kavtest::quoted(copy);
            }
        }
        std::ostringstream own;
        // Writes the test's strings in the same "id text" form, replacing the entries filtered out
        // above.
        for (const auto& [id, text] : kTestStrings)
            own << id << " " << text << "\n";
        writeHostFile(hostFile("buttons-strings.txt"), own.str());
        writeHostFile(hostFile("child.dlg"), kChildDlg);
        writeHostFile(hostFile("sheet1.dlg"), kSheetDlg1);
        writeHostFile(hostFile("sheet2.dlg"), kSheetDlg2);
        for (const char* file : {"buttons-strings.txt", "child.dlg", "sheet1.dlg", "sheet2.dlg"})
            command += " " + kavtest::quoted(hostFile(file));
        std::string output;
        // The tool's own output becomes the failure message. The caller wraps this function in
        // ASSERT_NO_FATAL_FAILURE, so a failed build of the resources ends the set-up there.
        ASSERT_EQ(ddd_test::runCommand(command, &output), 0) << output;
    }

    // Builds the frame first, because the page is a child window and needs it as parent. There is
    // no real property sheet, so the function does the sheet's part itself.
    HWND openPage() {
        frameTemplate_ = std::make_unique<kavtest::DialogTemplate>(WS_POPUP | WS_VISIBLE, 420, 320, u"Frame");
        frame_ = CreateDialogIndirectParamW(nullptr, frameTemplate_->get(), nullptr, frameProcedure, 0);
        pageTemplate_ = std::make_unique<kavtest::DialogTemplate>(pageTemplate());
        // A property sheet page gets the address of its PROPSHEETPAGEW with WM_INITDIALOG and
        // finds its own data in lParam; here that is table_. The record is a member, so the
        // address stays valid after this function returns.
        pageRecord_ = PROPSHEETPAGEW{};
        pageRecord_.dwSize = sizeof pageRecord_;
        pageRecord_.lParam = reinterpret_cast<LPARAM>(table_);
        page_ = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), frame_,
                                           testProc<UI_WIND_ROOT_TAB, kPageDlgNo>,
                                           reinterpret_cast<LPARAM>(&pageRecord_));
        // Normally the property sheet sends this when a page is shown; without it the page would
        // be created but not activated.
        notify(PSN_SETACTIVE);
        return page_;
    }
    // May run twice, once from a test and again from TearDown. The handles are cleared at the end,
    // and IsWindow covers a page or frame that was destroyed in between.
    void closePage() {
        if (page_ != nullptr && IsWindow(page_)) {
            notify(PSN_RESET); // the icon gives its procedure back
            uiMsgInfo info{};
            uiInitMsgInfo(&info, page_, nullptr, kPageDlgNo, 0, UI_WIND_CHILD_DLG);
            // Frees the data kept for the rows while the window still exists, since the call is
            // given the page's handle.
            uiTabFreeAllDataTbl(&info, kPageRows, sizeof kPageRows / sizeof kPageRows[0]);
            DestroyWindow(page_);
        }
        // The page is destroyed before its parent; destroying the frame first would take the child
        // window along with it.
        if (frame_ != nullptr && IsWindow(frame_))
            DestroyWindow(frame_);
        page_ = frame_ = nullptr;
    }
    // Sends a notification the way a property sheet does, with the frame as sender. The answer of
    // a dialog procedure lies in DWLP_MSGRESULT; if the procedure stores none for this code, the
    // value read is the one left from before.
    LRESULT notify(UINT code) {
        PSHNOTIFY n{};
        n.hdr.hwndFrom = frame_;
        n.hdr.code = code;
        SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        return GetWindowLongPtrW(page_, DWLP_MSGRESULT);
    }
    // Performs one user action on the page at once. The meaning of value, position and text
    // depends on the kind, and unused ones stay 0 or null.
    BOOL act(int kind, int control, int value = 0, int position = 0, LPCWSTR text = nullptr) {
        KAVUI_ACTION a{kind, control, value, position, text};
        return KavUi_Do(page_, &a);
    }
    // Queues an action instead of performing it. Unlike act it names no window, and its position
    // is always 0.
    void push(int kind, int control, int value = 0, LPCWSTR text = nullptr) {
        KAVUI_ACTION a{kind, control, value, 0, text};
        KavUi_PushAction(&a);
    }
    // A message for one row of the page, as the dispatch hands it.
    INT_PTR toRow(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        uiMsgInfo info{};
        uiInitMsgInfo(&info, page_, frame_, kPageDlgNo, message, UI_WIND_ROOT_TAB);
        // The row is looked up by window, dialog number and control id, so the handler gets the
        // same table entry it would get from a real message.
        const UiIdTbl* row = uiSameIdTbl(page_, kPageDlgNo, id);
        const INT_PTR r = local_SendMsgToTargetCtl(&info, message, wParam, lParam, row);
        // The display is refreshed only if the handler asked for it, and for the settings it
        // listed. The list is freed afterwards in either case, since info is local and nothing
        // else would release it.
        if (uiGetUpDateFlag(&info))
            uiUpdateDisplay(&info, info.changedIds);
        uiFreeChangedIds(info.changedIds);
        return r;
    }
    // Reads the settings the page is working on. devmode_ of the base fixture is not consulted, so
    // changes made on the page are visible here.
    DWORD current(WORD id) {
        return kavtest::settingNumber(id, table_->current.devmode, table_->current.printerData);
    }
    // Writes past the handlers, and nothing here refreshes the controls; a test that wants to see
    // the new value on the page has to cause an update itself.
    void setCurrent(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, table_->current.devmode, table_->current.printerData, value);
    }
    std::u16string textOf(int id) {
        // Holds 299 characters and the terminating null; a longer text comes back cut. An unknown
        // id gives an empty text, as the buffer starts as zeros.
        WCHAR text[300] = {};
        GetDlgItemTextW(page_, id, text, 300);
        return text;
    }
    // Returns a copy of the first 5364 bytes of the current record, so a test can take it before
    // an action and compare it with a second one afterwards. Later edits do not change a copy
    // already taken.
    std::vector<BYTE> record() const {
        const auto* p = reinterpret_cast<const BYTE*>(table_->current.devmode);
        return std::vector<BYTE>(p, p + 5364);
    }
    // The counterpart of record for the printer's own data; together the two can show that an
    // action changed nothing at all.
    std::vector<BYTE> printerDataBytes() const {
        const auto* p = reinterpret_cast<const BYTE*>(table_->current.printerData);
        return std::vector<BYTE>(p, p + PRINTERDATA_SIZE);
    }

    // Its address is handed to the making of table_, and the printer and model in it belong to the
    // base fixture. It must therefore stay in place until TearDown has deleted the table.
    uiData data_{};
    uiLParamTbl* table_ = nullptr;
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    std::unique_ptr<kavtest::DialogTemplate> frameTemplate_;
    std::unique_ptr<kavtest::DialogTemplate> pageTemplate_;
    // Its lParam carries table_ to the page, and openPage resets it each time, so a page can be
    // closed and opened again within one test.
    PROPSHEETPAGEW pageRecord_{};
};

} // namespace buttons_test
