// Fixture of the property-sheet framework: a printer of a small model (a probe setting
// whose values pass, warn or bring a solution, two-sided printing, colour and copies), a
// sheet's root data and page parameter over a settings record of it, and a test page
// whose rows record what they hear. The page runs under a frame window of the test that
// counts PSM_CHANGED, or as a child dialog.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui_apply.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "qdlib/qdlib_memory.h"
#include "services/constraints/constraints_fixture.h"
#include "support/window_system.h"

namespace framework_test {

using namespace cnst_test;

// The model. %COLOR% and %CAPS% are put in by modelSource.
inline const char* kSheetModel = R"json({
  "header": {"title": "Sheet Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Sheet", "base": ""},
  "printerInfo": {"4": 99, "5": %COLOR%, "26": "%CAPS%", "30": "SOFTWARE\\KavSheetTest\\",
                  "33": "Software\\KavSheetTest\\"},
  "records": {
    "documentOption": [
      {"id": 12, "name": "Copies", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 1}},
        {"name": "Maximum", "value": {"type": 2, "value": 999}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "On", "value": {"type": 2, "value": 2}}]},
      {"id": 270, "name": "Colour", "selectionMethod": 1, "items": [
        {"name": "Auto", "value": {"type": 8, "value": 0}},
        {"name": "Mono", "value": {"type": 8, "value": 2}}]},
      {"id": 341, "name": "Probe", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Plain", "value": {"type": 8, "value": 1}},
        {"name": "Warned", "value": {"type": 8, "value": 2}, "list1": [1]},
        {"name": "Solved", "value": {"type": 8, "value": 3}, "list1": [2]},
        {"name": "Hidden", "value": {"type": 8, "value": 4}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 2}}, "code": 3, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 2, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 3}}, "code": 4, "solutions": [
        {"setting": 16, "value": {"type": 2, "value": 2}}]}
    ]
  }
})json";

inline std::string modelSource(int color, const char* caps) {
    std::string s = kSheetModel;
    s.replace(s.find("%COLOR%"), 7, std::to_string(color));
    s.replace(s.find("%CAPS%"), 6, caps);
    return s;
}

// Control ids of the test page.
enum : int {
    kProbe = 1001,
    kCopies = 1002,
    kDuplex = 1003,
    kBoth = 1004, // shows 341 or 16, whichever is shown
    kProbeLabel = 1101,
    kCopiesLabel = 1102,
    kDuplexLabel = 1103,
    kAdminButton = 1201, // stays usable without permission
    kPlainButton = 1202,
    kDimmed = 1203, // in the dim-out list
};
inline constexpr int kTestDlgNo = 40;

// What the rows heard, one line per call: "<control> <message>" and, for the
// redisplay, the changed ids: "1001 redisplay 341 16".
struct RowLog {
    std::vector<std::string> lines;
    // The value the probe row sets at its next WM_COMMAND.
    DDMSLOT nextProbe = 0;
    int lastResult = 0;
    // What a click on the administrator's button does.
    std::function<void(uiMsgInfo*)> onAdmin;
};
inline RowLog* g_log = nullptr;

INT_PTR recordRow(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void*);

inline const uiDspInfo kProbeInfo[] = {{341, 3}};
inline const uiDspInfo kCopiesInfo[] = {{12, 3}};
inline const uiDspInfo kDuplexInfo[] = {{16, 3}};
inline const uiDspInfo kBothInfo[] = {{341, 3}, {16, 3}};

inline const UiIdTbl kTestRows[] = {
    {kProbe, 1, kProbeInfo, UI_CTL_COMBOBOX, recordRow, nullptr, kProbeLabel, UI_NONE, nullptr},
    {kCopies, 1, kCopiesInfo, UI_CTL_EDIT, recordRow, nullptr, kCopiesLabel, UI_NONE, nullptr},
    {kDuplex, 1, kDuplexInfo, UI_CTL_COMBOBOX, recordRow, nullptr, kDuplexLabel, UI_NONE, nullptr},
    {kBoth, 2, kBothInfo, UI_CTL_COMBOBOX, recordRow, nullptr, UI_NONE, UI_NONE, nullptr},
    {kAdminButton, 0, nullptr, UI_CTL_BUTTON, recordRow, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin},
    {kPlainButton, 0, nullptr, UI_CTL_BUTTON, recordRow, nullptr, UI_NONE, UI_NONE, nullptr},
};
inline const int kTestDimOut[] = {kDimmed, UI_NONE};
inline const uiControlInfo kTestControlInfo = {
    kTestRows, sizeof kTestRows / sizeof kTestRows[0], 5, nullptr, kTestDimOut, 0};
inline const uiWndInfo kTestWindow = {kTestDlgNo, &kTestControlInfo, nullptr};
inline const uiWndInfo* const kTestWindows[] = {&kTestWindow};

inline std::string idsText(const WORD* ids) {
    std::string s;
    for (const WORD* id = ids; id != nullptr && *id != 0; ++id)
        s += " " + std::to_string(*id);
    return s;
}

inline INT_PTR recordRow(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl* row,
                         const void*) {
    if (g_log == nullptr)
        return 0;
    std::string line = std::to_string(row->controlId) + " ";
    switch (message) {
        case WM_INITDIALOG:
            line += "init";
            break;
        case WM_COMMAND:
            line += "command";
            break;
        case WM_NOTIFY:
            line += "notify " + std::to_string(int(reinterpret_cast<const NMHDR*>(lParam)->code));
            break;
        case UI_MSG_UPDATE:
            line += "redisplay" + idsText(reinterpret_cast<const WORD*>(lParam));
            break;
        case UI_MSG_RESET:
            line += "reset";
            break;
        default:
            line += std::to_string(message);
    }
    g_log->lines.push_back(line);
    // The probe row and the plain button change the probe setting on a command, as a
    // list's handler would; the administrator's button runs the test's action.
    if (message == WM_COMMAND && (row->controlId == kProbe || row->controlId == kPlainButton)) {
        const UiIdTbl* probe = uiSameIdTbl(info->dialog, info->dlgNo, kProbe);
        LPWORD ids = nullptr;
        g_log->lastResult = uiSetRightData(info, nullptr, uiGetNowDmData(info->dialog, probe), nullptr,
                                           &g_log->nextProbe, &ids);
        if (g_log->lastResult == UI_SET_DONE)
            uiSetUpDateMsgInfo(info, 1, ids, probe);
    }
    if (message == WM_COMMAND && row->controlId == kAdminButton && g_log->onAdmin)
        g_log->onAdmin(info);
    return 0;
}

// The page procedure of the tests' dialog number, as the sheets' procedures are.
template <WORD Kind, int Number = kTestDlgNo>
INT_PTR CALLBACK testPage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, Number, Kind);
}

// The frame of a page: counts PSM_CHANGED.
inline int g_changed = 0;
inline INT_PTR CALLBACK frameProcedure(HWND, UINT message, WPARAM, LPARAM) {
    if (message == PSM_CHANGED)
        ++g_changed;
    return message == WM_INITDIALOG;
}

inline kavtest::DialogTemplate testTemplate(DWORD style) {
    kavtest::DialogTemplate t(style, 300, 200, u"Test page");
    const DWORD child = WS_CHILD | WS_VISIBLE;
    t.add(kavtest::kComboBox, kProbe, u"", child | CBS_DROPDOWNLIST, 60, 4, 80, 60);
    t.add(kavtest::kEdit, kCopies, u"", child, 60, 20, 80, 12);
    t.add(kavtest::kComboBox, kDuplex, u"", child | CBS_DROPDOWNLIST, 60, 36, 80, 60);
    t.add(kavtest::kComboBox, kBoth, u"", child | CBS_DROPDOWNLIST, 60, 52, 80, 60);
    t.add(kavtest::kStatic, kProbeLabel, u"x", child, 4, 4, 50, 10);
    t.add(kavtest::kStatic, kCopiesLabel, u"x", child, 4, 20, 50, 10);
    t.add(kavtest::kStatic, kDuplexLabel, u"x", child, 4, 36, 50, 10);
    t.add(kavtest::kButton, kAdminButton, u"Admin", child | BS_PUSHBUTTON, 4, 70, 50, 14);
    t.add(kavtest::kButton, kPlainButton, u"Plain", child | BS_PUSHBUTTON, 60, 70, 50, 14);
    t.add(kavtest::kButton, kDimmed, u"Dimmed", child | BS_PUSHBUTTON, 120, 70, 50, 14);
    t.add(kavtest::kButton, UI_ID_OK, u"OK", child | BS_PUSHBUTTON, 4, 90, 50, 14);
    t.add(kavtest::kButton, UI_ID_DEFAULT, u"Default", child | BS_PUSHBUTTON, 60, 90, 50, 14);
    return t;
}

// The boxes shown while it lives, each answered by `answer`.
struct Boxes {
    std::vector<std::u16string> shown;
    int answer = IDOK;
    Boxes() {
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT, void* context) -> int {
                auto* self = static_cast<Boxes*>(context);
                self->shown.push_back(text ? text : u"");
                return self->answer;
            },
            this);
    }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

class FrameworkTest : public EngineTest {
protected:
    void SetUp() override { SetUpModel(2, "0x0"); }
    void SetUpModel(int color, const char* caps) {
        ServicedPrinterTest::SetUp();
        KavUi_Reset();
        ASSERT_NO_FATAL_FAILURE(openModel(modelSource(color, caps), u"KAV Sheet", "SHEET.DDD"));
        set(12, 1);
        set(16, 1);
        set(270, 0);
        set(341, 1);
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        data_.allConstCheckDone = 1; // the whole-record check has its own tests
        uiData_InitDDDCapabilities(&data_, handle_->mainContext);
        data_.drvUiDoc = uiData_CreateDrvUiDoc(kTestWindows, 1);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        SettingData source{devmode_, &printerData_, 0, nullptr};
        table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
        ASSERT_NE(table_, nullptr);
        g_log = &log_;
        g_changed = 0;
    }
    void TearDown() override {
        closePage();
        g_log = nullptr;
        uiLParamDeleteLParamTbl(&table_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        uiData_FreeRootTabTitle(&data_);
        KavUi_Reset();
        EngineTest::TearDown();
    }

    // The test page as a root tab under a frame of the test, made and activated.
    HWND openRootPage() {
        frameTemplate_ = std::make_unique<kavtest::DialogTemplate>(WS_POPUP | WS_VISIBLE, 320, 240, u"Frame");
        frame_ = CreateDialogIndirectParamW(nullptr, frameTemplate_->get(), nullptr, frameProcedure, 0);
        pageTemplate_ = std::make_unique<kavtest::DialogTemplate>(testTemplate(WS_CHILD | WS_VISIBLE));
        pageRecord_ = PROPSHEETPAGEW{};
        pageRecord_.dwSize = sizeof pageRecord_;
        pageRecord_.lParam = reinterpret_cast<LPARAM>(table_);
        page_ = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), frame_, testPage<UI_WIND_ROOT_TAB>,
                                           reinterpret_cast<LPARAM>(&pageRecord_));
        notify(PSN_SETACTIVE);
        return page_;
    }
    // The test page as a child dialog over the table (activated at its WM_INITDIALOG).
    HWND openChildDialog() {
        pageTemplate_ = std::make_unique<kavtest::DialogTemplate>(testTemplate(WS_POPUP | WS_VISIBLE));
        page_ = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), nullptr,
                                           testPage<UI_WIND_CHILD_DLG>, reinterpret_cast<LPARAM>(table_));
        return page_;
    }
    // The page's tables go as at Cancel, then the page.
    void closePage() {
        if (page_ != nullptr && IsWindow(page_)) {
            uiMsgInfo info{};
            uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
            uiTabFreeAllDataTbl(&info, kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
            DestroyWindow(page_);
        }
        if (frame_ != nullptr && IsWindow(frame_))
            DestroyWindow(frame_);
        page_ = frame_ = nullptr;
    }
    LRESULT notify(UINT code, LPARAM lParam = 0) {
        PSHNOTIFY n{};
        n.hdr.hwndFrom = frame_;
        n.hdr.code = code;
        n.lParam = lParam;
        SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        return GetWindowLongPtrW(page_, DWLP_MSGRESULT);
    }
    const UiIdTbl* row(int id) const {
        for (const UiIdTbl& r : kTestRows)
            if (r.controlId == id)
                return &r;
        return nullptr;
    }
    std::u16string textOf(int id) {
        WCHAR text[300] = {};
        GetDlgItemTextW(page_, id, text, 300);
        return text;
    }
    std::vector<BYTE> record() const {
        const auto* p = reinterpret_cast<const BYTE*>(table_->current.devmode);
        return std::vector<BYTE>(p, p + 5364);
    }

    uiData data_{};
    uiLParamTbl* table_ = nullptr;
    RowLog log_;
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    std::unique_ptr<kavtest::DialogTemplate> frameTemplate_;
    std::unique_ptr<kavtest::DialogTemplate> pageTemplate_;
    PROPSHEETPAGEW pageRecord_{};
};

} // namespace framework_test
