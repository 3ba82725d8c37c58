// Fixture of the control handlers: a printer of a small model (copies, a margin, texts, a
// password, item lists with constrained items, a font size), a sheet's root data and
// page parameter over a settings record of it, and a test page with one row of each
// kind, run as a root tab under a frame of the test.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/ui_controls.h"
#include "framework/ui_apply.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "qdlib/qdlib_memory.h"
#include "services/constraints/constraints_fixture.h"
#include "support/window_system.h"

namespace controls_test {

using namespace cnst_test;

// Staple (320) item 1 is dimmed, 2 hidden, 3 an error, 4 a warning while copies (12) is 1.
inline const char* kControlsModel = R"json({
  "header": {"title": "Controls Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Controls", "base": ""},
  "printerInfo": {"4": 99, "5": 2, "26": "0x0", "30": "SOFTWARE\\KavControlsTest\\",
                  "33": "Software\\KavControlsTest\\"},
  "records": {
    "documentOption": [
      {"id": 12, "name": "Copies", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 1}},
        {"name": "Maximum", "value": {"type": 2, "value": 999}}]},
      {"id": 268, "name": "Margin", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 3, "value": 0}},
        {"name": "Maximum", "value": {"type": 3, "value": 200}}]},
      {"id": 297, "name": "Stamp Name", "selectionMethod": 6, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 1}},
        {"name": "Maximum", "value": {"type": 2, "value": 8}}]},
      {"id": 5147, "name": "Mail Address", "selectionMethod": 6, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 0}},
        {"name": "Maximum", "value": {"type": 2, "value": 20}}]},
      {"id": 5185, "name": "Password", "selectionMethod": 6, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 0}},
        {"name": "Maximum", "value": {"type": 2, "value": 12}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Off\rone side only", "value": {"type": 2, "value": 1}},
        {"name": "Long Edge", "value": {"type": 2, "value": 2}},
        {"name": "Short Edge", "value": {"type": 2, "value": 3}}]},
      {"id": 320, "name": "Staple", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 8, "value": 0}},
        {"name": "Dimmed", "value": {"type": 8, "value": 1}},
        {"name": "Hidden", "value": {"type": 8, "value": 2}},
        {"name": "Erroneous", "value": {"type": 8, "value": 3}},
        {"name": "Warned", "value": {"type": 8, "value": 4}}]},
      {"id": 270, "name": "Colour", "selectionMethod": 1, "items": [
        {"name": "Auto", "value": {"type": 8, "value": 0}},
        {"name": "Mono", "value": {"type": 8, "value": 1}},
        {"name": "Colour", "value": {"type": 8, "value": 2}}]},
      {"id": 385, "name": "Font Size", "selectionMethod": 1, "items": [
        {"name": "8", "value": {"type": 3, "value": 80}},
        {"name": "10", "value": {"type": 3, "value": 100}},
        {"name": "12", "value": {"type": 3, "value": 120}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 320, "value": {"type": 8, "value": 1}}, "code": 1, "conditions": [
        {"op": 1, "setting": 12, "value": {"type": 2, "value": 1}, "link": 3}]},
      {"id": 2, "item": {"op": 1, "setting": 320, "value": {"type": 8, "value": 2}}, "code": 6, "conditions": [
        {"op": 1, "setting": 12, "value": {"type": 2, "value": 1}, "link": 3}]},
      {"id": 3, "item": {"op": 1, "setting": 320, "value": {"type": 8, "value": 3}}, "code": 2, "conditions": [
        {"op": 1, "setting": 12, "value": {"type": 2, "value": 1}, "link": 3}]},
      {"id": 4, "item": {"op": 1, "setting": 320, "value": {"type": 8, "value": 4}}, "code": 3, "conditions": [
        {"op": 1, "setting": 12, "value": {"type": 2, "value": 1}, "link": 3}]}
    ]
  }
})json";

// The template, the rows and the tests all refer to the controls by these ids. A new control needs
// an entry in both kRows and pageTemplate; the button with id 1 has no row.
enum : int {
    kCopies = 2001,
    kMargin = 2002,
    kStampName = 2003,
    kMail = 2004,
    kPassword = 2005,
    kStapleList = 2006,
    kMulti = 2007,
    kDummy = 2008,
    kFontSize = 2009,
};
// The window table and the dialog procedure must carry the same number, as the dispatch is told by
// it which page it serves.
inline constexpr int kDlgNo = 39;

inline const uiDspInfo kCopiesInfo[] = {{12, 3}};
inline const uiDspInfo kMarginInfo[] = {{268, 3}};
inline const uiDspInfo kStampNameInfo[] = {{297, 3}};
inline const uiDspInfo kMailInfo[] = {{5147, 3}};
inline const uiDspInfo kPasswordInfo[] = {{5185, 3}};
inline const uiDspInfo kStapleInfo[] = {{320, 3}};
// This list shows three settings at once, so its row gives the count 3, which has to grow with
// this array.
inline const uiDspInfo kMultiInfo[] = {{16, 3}, {270, 3}, {320, 3}};
inline const uiDspInfo kDummyInfo[] = {{16, 3}};
inline const uiDspInfo kFontInfo[] = {{385, 3}};

// The edit tables point to the program's own edit descriptions, so the tests run the real rules of
// these fields on the small model.
inline const EditTbl kCopiesTbl = {&EditInfoCopies};
inline const EditTbl kMarginTbl = {&EditInfoNumMgn};
inline const EditTbl kStampNameTbl = {&EditInfoEspStampName};
inline const EditTbl kMailTbl = {&EditInfoMailAddress};
inline const EditTbl kPasswordTbl = {&EditInfoChargeUserIDPassword};
// A kind-2 list of names and values, stepped by a double-click.
inline const UiLbCbTbl kMultiTbl = {UI_LBCB_MANY_SETTINGS,
                                    UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE,
                                    60,
                                    UI_LBCB_STEP,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

// The type handlers are the rows' own here, so that the rows are served whatever the
// framework's type table holds.
inline const UiIdTbl kRows[] = {
    {kCopies, 1, kCopiesInfo, UI_CTL_EDIT, uiEdit, &kCopiesTbl, UI_NONE, UI_NONE, nullptr},
    {kMargin, 1, kMarginInfo, UI_CTL_EDIT, uiEdit, &kMarginTbl, UI_NONE, UI_NONE, nullptr},
    {kStampName, 1, kStampNameInfo, UI_CTL_EDIT, uiEdit, &kStampNameTbl, UI_NONE, UI_NONE, nullptr},
    {kMail, 1, kMailInfo, UI_CTL_EDIT, uiEdit, &kMailTbl, UI_NONE, UI_NONE, nullptr},
    {kPassword, 1, kPasswordInfo, UI_CTL_EDIT, uiEdit, &kPasswordTbl, UI_NONE, UI_NONE, nullptr},
    {kStapleList, 1, kStapleInfo, UI_CTL_LISTBOX, uiListBox, &LbCbNormalBitmap, UI_NONE, UI_NONE, nullptr},
    {kMulti, 3, kMultiInfo, UI_CTL_LISTBOX, uiListBox, &kMultiTbl, UI_NONE, UI_NONE, nullptr},
    {kDummy, 1, kDummyInfo, UI_CTL_DUMMY, uiCtDmy, nullptr, UI_NONE, UI_NONE, nullptr},
    {kFontSize, 1, kFontInfo, UI_CTL_COMBOBOX, uiComboBox, &LbCbTblFntFontSize, UI_NONE, UI_NONE, nullptr},
};
// The count is taken from the array, so a row added to kRows is served without a change here.
inline const uiControlInfo kControlInfo = {kRows, sizeof kRows / sizeof kRows[0], 0, nullptr, nullptr, 0};
inline const uiWndInfo kWindow = {kDlgNo, &kControlInfo, nullptr};
inline const uiWndInfo* const kWindows[] = {&kWindow};

// A null list gives an empty vector and the closing 0 is left out. The result is a copy, so it
// stays valid after the list is freed.
inline std::vector<WORD> idsOf(const WORD* ids) {
    std::vector<WORD> v;
    for (const WORD* p = ids; p != nullptr && *p != 0; ++p)
        v.push_back(*p);
    return v;
}

// A dialog procedure has a fixed signature with no place for the kind of window, so the kind is a
// template argument and each kind gets its own procedure.
template <WORD Kind> INT_PTR CALLBACK page(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, kDlgNo, Kind);
}
// TRUE for WM_INITDIALOG lets the system set the focus; FALSE for the rest leaves the messages to
// the dialog manager.
inline INT_PTR CALLBACK frameProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

inline kavtest::DialogTemplate pageTemplate() {
    kavtest::DialogTemplate t(WS_CHILD | WS_VISIBLE, 300, 220, u"Controls");
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // The lists are drawn by their owner but keep their strings, which lets lines() read them back
    // with LB_GETTEXT. LBS_NOTIFY makes a list report double-clicks, which the stepping list
    // needs.
    const DWORD list = child | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT;
    t.add(kavtest::kEdit, kCopies, u"", child, 60, 4, 80, 12);
    t.add(kavtest::kEdit, kMargin, u"", child, 60, 18, 80, 12);
    t.add(kavtest::kEdit, kStampName, u"", child, 60, 32, 80, 12);
    t.add(kavtest::kEdit, kMail, u"", child, 60, 46, 80, 12);
    t.add(kavtest::kEdit, kPassword, u"", child | ES_PASSWORD, 60, 60, 80, 12);
    t.add(kavtest::kListBox, kStapleList, u"", list, 150, 4, 100, 60);
    t.add(kavtest::kListBox, kMulti, u"", list, 150, 70, 140, 60);
    t.add(kavtest::kStatic, kDummy, u"dummy", child, 4, 80, 50, 10);
    t.add(kavtest::kComboBox, kFontSize, u"", child | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 60,
          100, 60, 80);
    // A control outside the rows that can take the focus; typeAndLeave moves there to leave a
    // field.
    t.add(kavtest::kButton, 1, u"Other", child | BS_PUSHBUTTON, 4, 140, 50, 14);
    return t;
}

// The boxes shown while it lives: {text, caption}; each answered with OK.
struct Boxes {
    std::vector<std::u16string> shown;
    // The lambda captures nothing, so that it converts to a plain callback; the object reaches it
    // through the context pointer.
    Boxes() {
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT, void* context) -> int {
                static_cast<Boxes*>(context)->shown.push_back(text ? text : u"");
                return IDOK;
            },
            this);
    }
    // The answerer holds this object's address. A copy would not be the one that records, and its
    // destructor would remove the answerer of the first.
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

// SetUp fills a settings record from the model and builds the sheet's root data and page parameter
// over it, without a window. A test then calls openPage, acts on the controls and reads results
// from the page or from table_->current. TearDown closes what is open.
class ControlsTest : public EngineTest {
protected:
    // ServicedPrinterTest's set-up is called, not that of the direct base EngineTest, and the
    // fixture opens its own model. Copies start at 1, so the four staple constraints of the model
    // apply from the beginning; staple starts at 0, which none of them names.
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        KavUi_Reset();
        // A fatal failure inside openModel returns from that function alone; the macro makes it
        // end SetUp too, before handle_ is used.
        ASSERT_NO_FATAL_FAILURE(openModel(kControlsModel, u"KAV Controls", "CONTROLS.DDD"));
        set(12, 1);
        set(268, 50);
        // The model gives the stamp name a minimum of 1 and the mail address and password 0, so
        // only the stamp name needs a text to start with.
        setText(297, u"Draft");
        setText(5147, u"");
        setText(5185, u"");
        set(16, 1);
        set(320, 0);
        set(270, 0);
        set(385, 100);
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        data_.allConstCheckDone = 1;
        // Reads from the model's main context, so it has to follow openModel.
        uiData_InitDDDCapabilities(&data_, handle_->mainContext);
        data_.drvUiDoc = uiData_CreateDrvUiDoc(kWindows, 1);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        // The values must be set before this, because the page parameter is built from this
        // record. Later reads go through table_->current.
        SettingData source{devmode_, &printerData_, 0, nullptr};
        table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
        ASSERT_NE(table_, nullptr);
    }
    // The page goes first, because it works on table_ and on the root data. The base comes last,
    // since data_ refers to its printer and model handles.
    void TearDown() override {
        closePage();
        uiLParamDeleteLParamTbl(&table_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        uiData_FreeRootTabTitle(&data_);
        KavUi_Reset();
        EngineTest::TearDown();
    }

    // The frame is created first, as the page is a child window and needs a parent.
    HWND openPage() {
        frameTemplate_ = std::make_unique<kavtest::DialogTemplate>(WS_POPUP | WS_VISIBLE, 320, 240, u"Frame");
        frame_ = CreateDialogIndirectParamW(nullptr, frameTemplate_->get(), nullptr, frameProcedure, 0);
        pageTemplate_ = std::make_unique<kavtest::DialogTemplate>(pageTemplate());
        record_ = PROPSHEETPAGEW{};
        record_.dwSize = sizeof record_;
        record_.lParam = reinterpret_cast<LPARAM>(table_);
        // No property sheet runs here, so the test passes what a sheet would: the page record,
        // whose lParam leads to table_. The activation that a sheet sends is sent by hand as well.
        page_ = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), frame_, page<UI_WIND_ROOT_TAB>,
                                           reinterpret_cast<LPARAM>(&record_));
        notify(PSN_SETACTIVE);
        return page_;
    }
    // Works without an open page and when called twice, since the handles are checked and then
    // cleared; TearDown can call it after a test has closed the page itself.
    void closePage() {
        if (page_ != nullptr && IsWindow(page_)) {
            notify(PSN_APPLY);
            DestroyWindow(page_);
        }
        if (frame_ != nullptr && IsWindow(frame_))
            DestroyWindow(frame_);
        page_ = frame_ = nullptr;
    }
    // The return value of a dialog procedure only tells whether a message was handled. The answer
    // to a notification, such as a refusal, is in DWLP_MSGRESULT, so that is read.
    LRESULT notify(UINT code) {
        PSHNOTIFY n{};
        n.hdr.hwndFrom = frame_;
        n.hdr.code = code;
        SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        return GetWindowLongPtrW(page_, DWLP_MSGRESULT);
    }
    BOOL act(int kind, int control, int value = 0, LPCWSTR text = nullptr) {
        KAVUI_ACTION a{kind, control, value, 0, text};
        return KavUi_Do(page_, &a);
    }
    // Types the text into the field, then moves the focus to the other button.
    void typeAndLeave(int control, LPCWSTR text) {
        act(KAVUI_FOCUS, control);
        act(KAVUI_TYPE, control, 0, text);
        // An edit control sends EN_KILLFOCUS to the page when the focus leaves it, which typing
        // alone does not cause.
        act(KAVUI_FOCUS, 1);
    }
    std::u16string textOf(int id) {
        WCHAR text[300] = {};
        GetDlgItemTextW(page_, id, text, 300);
        return text;
    }
    // For text settings only, because the slot is read as the address of a text. "?" marks a value
    // that could not be read and keeps it apart from an empty one.
    std::u16string storedText(WORD id) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        if (ddm_GetValue(id, table_->current.devmode, table_->current.printerData, &type, &size, &slot) !=
            DDM_OK)
            return u"?";
        return reinterpret_cast<LPCWSTR>(slot);
    }
    DWORD current(WORD id) {
        return kavtest::settingNumber(id, table_->current.devmode, table_->current.printerData);
    }
    std::vector<std::u16string> lines(int id) {
        std::vector<std::u16string> v;
        HWND list = GetDlgItem(page_, id);
        const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT takes no buffer size, so a line has to stay under 200 characters.
            WCHAR text[200] = {};
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            v.push_back(text);
        }
        return v;
    }
    // Gives null for an id without a row, such as the button's 1. The pointer leads into kRows and
    // stays valid for the whole run.
    const UiIdTbl* row(int id) const {
        for (const UiIdTbl& r : kRows)
            if (r.controlId == id)
                return &r;
        return nullptr;
    }

    uiData data_{};
    uiLParamTbl* table_ = nullptr;
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    std::unique_ptr<kavtest::DialogTemplate> frameTemplate_;
    std::unique_ptr<kavtest::DialogTemplate> pageTemplate_;
    // A member and not a local of openPage, because the page is given its address.
    PROPSHEETPAGEW record_{};
};

} // namespace controls_test
