// The apply cycle of a sheet of five framework pages run by the platform's common
// property-sheet interface: the sheet results that OK, Apply and Cancel send, the
// settings they keep, a child dialog's OK inside the sheet, and the hidden-mark check
// without its library.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ui_helpers.h"
#include "framework_fixture.h"
#include "outside/optional_components_fixture.h"
#include "winapi/compstui.h"

namespace {

using namespace framework_test;

constexpr int kPages = 5;

const uiWndInfo kPageWindows[kPages] = {{41, &kTestControlInfo, nullptr},
                                        {42, &kTestControlInfo, nullptr},
                                        {43, &kTestControlInfo, nullptr},
                                        {44, &kTestControlInfo, nullptr},
                                        {45, &kTestControlInfo, nullptr}};
const uiWndInfo* const kSheetWindows[] = {&kPageWindows[0], &kPageWindows[1], &kPageWindows[2],
                                          &kPageWindows[3], &kPageWindows[4], &kTestWindow};
const DLGPROC kPageProcs[kPages] = {testPage<UI_WIND_ROOT_TAB, 41>, testPage<UI_WIND_ROOT_TAB, 42>,
                                    testPage<UI_WIND_ROOT_TAB, 43>, testPage<UI_WIND_ROOT_TAB, 44>,
                                    testPage<UI_WIND_ROOT_TAB, 45>};

KAVUI_ACTION tab(int index) {
    return {KAVUI_CHOOSE, KAVUI_SHEET_TABS, index, 0, nullptr};
}
KAVUI_ACTION click(int id) {
    return {KAVUI_CLICK, id, 0, 0, nullptr};
}

class FrameworkSheet : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        if (HasFatalFailure())
            return;
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        data_.drvUiDoc = uiData_CreateDrvUiDoc(kSheetWindows, 6);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        pageTemplate_ = std::make_unique<kavtest::DialogTemplate>(testTemplate(WS_CHILD));
        sheet = this;
    }
    void TearDown() override {
        sheet = nullptr;
        FrameworkTest::TearDown();
    }

    // The sheet as the user plays it; the number of sheet results sent.
    int run(const std::vector<KAVUI_ACTION>& actions) {
        setResults_ = 0;
        handles_.clear();
        KavUi_SetDriverPresent(TRUE);
        for (const KAVUI_ACTION& a : actions)
            KavUi_PushAction(&a);
        HMODULE compstui = LoadLibraryW(u"compstui.dll");
        auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
            reinterpret_cast<void (*)()>(GetProcAddress(compstui, "CommonPropertySheetUIW")));
        DWORD result = 0;
        EXPECT_GT(entry(nullptr, sheetFunction, 0, &result), 0);
        FreeLibrary(compstui);
        EXPECT_EQ(KavUi_RefusedActions(), 0);
        return setResults_;
    }

    static LONG WINAPI sheetFunction(PPROPSHEETUI_INFO info, LPARAM lParam) {
        FrameworkSheet* self = sheet;
        switch (info->Reason) {
            case PROPSHEETUI_REASON_INIT:
                self->data_.pfnComPropSheet = info->pfnComPropSheet;
                self->data_.hComPropSheet = info->hComPropSheet;
                for (int i = 0; i < kPages; ++i) {
                    PROPSHEETPAGEW r{};
                    r.dwSize = sizeof r;
                    r.dwFlags = PSP_DLGINDIRECT;
                    r.pResource = self->pageTemplate_->get();
                    r.pfnDlgProc = kPageProcs[i];
                    r.lParam = reinterpret_cast<LPARAM>(self->table_);
                    self->handles_.push_back(info->pfnComPropSheet(info->hComPropSheet,
                                                                   CPSFUNC_ADD_HPROPSHEETPAGE,
                                                                   LPARAM(CreatePropertySheetPageW(&r)), 0));
                }
                self->data_.pageHandles = self->handles_.data();
                return 1;
            case PROPSHEETUI_REASON_GET_INFO_HEADER: {
                static char16_t title[] = u"Sheet";
                reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)->pTitle = title;
                return 1;
            }
            case PROPSHEETUI_REASON_SET_RESULT:
                if (reinterpret_cast<const SETRESULT_INFO*>(lParam)->hSetResult ==
                    reinterpret_cast<HANDLE>(self->handles_[0]))
                    ++self->setResults_;
                return 1;
            default:
                return 1;
        }
    }

    // A fresh sheet over the opened settings: nothing applied, no cycle begun.
    void freshSheet() {
        uiLParamCancelSettingData(table_, TRUE);
        uiSetDat_FreeSettingData(&table_->applied);
        data_.applied = 0;
        data_.endCopy = 0;
    }

    DWORD current(WORD id) {
        return kavtest::settingNumber(id, table_->current.devmode, table_->current.printerData);
    }

    // A child dialog over the page's settings that ends with OK, as a button opens it:
    // its check and apply roads, its settings back into the page's, and the page's
    // activation road again.
    void childOk(uiMsgInfo* info) {
        HWND parentPage = info->dialog;
        uiLParamTbl* child = uiLParamMakeLParamTbl(parentPage, &data_, &table_->current, nullptr);
        ASSERT_NE(child, nullptr);
        childTemplate_ = std::make_unique<kavtest::DialogTemplate>(testTemplate(WS_POPUP));
        HWND dialog =
            CreateDialogIndirectParamW(nullptr, childTemplate_->get(), parentPage,
                                       testPage<UI_WIND_CHILD_DLG>, reinterpret_cast<LPARAM>(child));
        ASSERT_NE(dialog, nullptr);
        for (UINT code : {PSN_KILLACTIVE, PSN_APPLY}) {
            PSHNOTIFY n{};
            n.hdr.hwndFrom = dialog;
            n.hdr.code = code;
            n.lParam = TRUE;
            SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        }
        DestroyWindow(dialog);
        uiSetDat_MemcpySettingData(&table_->current, &child->current);
        uiLParamDeleteLParamTbl(&child);
        PSHNOTIFY n{};
        n.hdr.hwndFrom = GetParent(parentPage);
        n.hdr.code = PSN_SETACTIVE;
        SendMessageW(parentPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    }

    static inline FrameworkSheet* sheet = nullptr;
    std::vector<LONG_PTR> handles_;
    int setResults_ = 0;
    std::unique_ptr<kavtest::DialogTemplate> childTemplate_;
};

TEST_F(FrameworkSheet, SheetResultsOfOkApplyAndCancel) {
    log_.onAdmin = [this](uiMsgInfo* info) { childOk(info); };
    struct Case {
        const char* what;
        std::vector<KAVUI_ACTION> actions;
        int results;
        DWORD probe; // setting 341 of the current set afterwards
    } cases[] = {
        {"OK after visiting the five pages", {tab(1), tab(2), tab(3), tab(4), click(IDOK)}, 1, 1},
        {"OK after a change", {click(kPlainButton), tab(3), click(IDOK)}, 1, 3},
        {"OK without a change", {click(IDOK)}, 1, 1},
        {"Apply, then Cancel on another page",
         {click(kPlainButton), click(ID_APPLY_NOW), tab(1), click(IDCANCEL)},
         2,
         3},
        {"Cancel alone", {click(kPlainButton), tab(2), click(IDCANCEL)}, 0, 1},
        {"a child dialog's OK, then the sheet's", {click(kAdminButton), click(IDOK)}, 1, 1},
        {"a child dialog's OK, a change, then the sheet's",
         {click(kAdminButton), click(kPlainButton), click(IDOK)},
         1,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        log_.nextProbe = 3;
        log_.lines.clear();
        EXPECT_EQ(run(c.actions), c.results);
        EXPECT_EQ(current(341), c.probe);
    }
}

TEST_F(FrameworkSheet, AfterApplyTheSheetKeepsTheAppliedSettings) {
    log_.nextProbe = 3;
    EXPECT_EQ(run({click(kPlainButton), click(ID_APPLY_NOW), tab(2), click(IDCANCEL)}), 2);
    // The as-opened set never changes; the applied one is the current one.
    EXPECT_EQ(kavtest::settingNumber(341, table_->opened.devmode, table_->opened.printerData), 1u);
    ASSERT_TRUE(uiSetDat_IsExistSettingData(&table_->applied));
    EXPECT_EQ(std::memcmp(table_->applied.devmode, table_->current.devmode, 5364), 0);
    EXPECT_EQ(std::memcmp(table_->applied.printerData, table_->current.printerData, sizeof(PrinterData)), 0);
    EXPECT_EQ(current(16), 2u); // the solution of the change came along
}

// Every page activation starts a new apply cycle, also one whose tables need no rebuild:
// after a child dialog's OK (which runs the cycle of its own table) the page's activation
// lets the sheet's Apply send its result and keep the settings, and the sheet's Cancel
// put back the settings of the opening.
TEST_F(FrameworkSheet, EveryPageActivationStartsANewApplyCycle) {
    log_.onAdmin = [this](uiMsgInfo* info) { childOk(info); };
    struct Case {
        const char* what;
        std::vector<KAVUI_ACTION> actions;
        int results;
        DWORD probe;
        bool applied;
    } cases[] = {
        {"a child dialog's OK, a change, Apply, then Cancel",
         {click(kAdminButton), click(kPlainButton), click(ID_APPLY_NOW), click(IDCANCEL)},
         2,
         3,
         true},
        {"a change, a child dialog's OK, then Cancel",
         {click(kPlainButton), click(kAdminButton), click(IDCANCEL)},
         0,
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        log_.nextProbe = 3;
        EXPECT_EQ(run(c.actions), c.results);
        EXPECT_EQ(current(341), c.probe);
        EXPECT_EQ(uiSetDat_IsExistSettingData(&table_->applied) != FALSE, c.applied);
    }
}

// The printable-area check of the sheet's first opening, standing in for the previews':
// it lists paper 262, and the resets of stored margins it is asked for are counted.
std::vector<WORD> g_marginResets;
int listPaper262(HANDLE, TVKDEVMODE*, PrinterData*, const uiCnstIAContext*, WORD papers[UI_USER_PAPER_LIST]) {
    papers[0] = 262;
    return -1;
}
int countResets(HANDLE, const uiCnstIAContext*, const WORD papers[UI_USER_PAPER_LIST]) {
    g_marginResets.push_back(papers[0]);
    return 1;
}
int noMessage(HINSTANCE, const uiCnstIAContext*, int, const WORD*, LPWSTR*, BOOL) {
    return 1;
}
const uiCnstIAInterface kMarginCheck{listPaper262, countResets, noMessage};

// The stored margins of a paper that leaves no printable area go back to their defaults
// when the sheet is applied, not when it opens: a Cancel keeps them.
TEST_F(FrameworkSheet, MarginsOfPapersWithoutPrintableAreaGoBackOnlyWithOkOrApply) {
    uiCnstIA_SetInterface(&kMarginCheck);
    struct Case {
        const char* what;
        std::vector<KAVUI_ACTION> actions;
        std::vector<WORD> resets;
    } cases[] = {
        {"Cancel", {tab(1), click(IDCANCEL)}, {}},
        {"OK", {tab(1), click(IDOK)}, {262}},
        {"a change, Apply, then Cancel", {click(kPlainButton), click(ID_APPLY_NOW), click(IDCANCEL)}, {262}},
        {"a change, Apply, then OK: stored once",
         {click(kPlainButton), click(ID_APPLY_NOW), click(IDOK)},
         {262}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSheet();
        data_.allConstCheckDone = 0;
        log_.nextProbe = 3;
        g_marginResets.clear();
        run(c.actions);
        EXPECT_EQ(g_marginResets, c.resets);
    }
    uiCnstIA_SetInterface(nullptr);
}

class HiddenMarkSheet : public optionaltest::WithOptionalComponents<FrameworkSheet> {
protected:
    // Hidden-mark printing on since the opening, with its settings changed since.
    void prepare() {
        data_.printerName = const_cast<LPWSTR>(u"KAV Sheet");
        for (SettingData* set : {&table_->opened, &table_->current}) {
            kavtest::setSettingText(UI_ID_MODEL_NAME, set->devmode, set->printerData, u"KAV Sheet");
            kavtest::setSettingNumber(UI_ID_KWZ_PRINT, set->devmode, set->printerData, 1);
        }
        table_->opened.kwzData = blob(0xAA, 40);
        table_->opened.kwzSize = 40;
        table_->current.kwzData = blob(0xBB, 12);
        table_->current.kwzSize = 12;
    }
    static LPBYTE blob(BYTE fill, DWORD size) {
        auto* b = static_cast<LPBYTE>(qdlib_MemAlloc(size));
        std::memset(b, fill, size);
        return b;
    }
    void TearDown() override {
        data_.printerName = nullptr;
        if (kwz_ != nullptr)
            FreeLibrary(kwz_);
        FrameworkSheet::TearDown();
    }
    HMODULE kwz_ = nullptr;
};

TEST_F(HiddenMarkSheet, TheHiddenMarkCheckAtOk) {
    struct Case {
        const char* what;
        int conflict; // the library's answer to the check; -2: no library
        std::vector<KAVUI_ACTION> actions;
        int results;
        DWORD printing; // setting 1339 afterwards
        DWORD blob;     // size of the current blob afterwards
    } cases[] = {
        {"accepted", 1, {click(IDOK)}, 1, 1, 12},
        // Refused: the sheet stays open, and its Cancel brings the opened settings back.
        {"refused", 0, {click(IDOK), click(IDCANCEL)}, 0, 1, 40},
        {"the library fails: printing goes off, the opened settings come back", -1, {click(IDOK)}, 1, 0, 40},
        {"no library", -2, {click(IDOK)}, 1, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uiLParamCancelSettingData(table_, TRUE);
        qdlib_MemFree(table_->opened.kwzData);
        qdlib_MemFree(table_->current.kwzData);
        prepare();
        if (c.conflict != -2) {
            // Installed once: the file is not written again while it is loaded.
            if (kwz_ == nullptr) {
                registerHiddenMarks(KAV_HIDDEN_MARK_DOUBLE, u"KAV Sheet");
                kwz_ =
                    LoadLibraryW((std::u16string(optionaltest::kHiddenMarkFolder) + u"kavqdkwz.dll").c_str());
            }
            ASSERT_NE(kwz_, nullptr);
            auto setAnswers = reinterpret_cast<void (*)(int, int, int, int)>(
                reinterpret_cast<void*>(GetProcAddress(kwz_, "KwzDouble_Set")));
            ASSERT_NE(setAnswers, nullptr);
            setAnswers(1, 1, c.conflict, 0);
        } else {
            optionaltest::setText(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, KWZ_VALUE_INSTALL_PATH,
                                  u"C:\\none.dll");
        }
        data_.endCopy = 0;
        data_.applied = 0;
        EXPECT_EQ(run(c.actions), c.results);
        EXPECT_EQ(current(UI_ID_KWZ_PRINT), c.printing);
        ASSERT_EQ(table_->current.kwzSize, c.blob);
        EXPECT_EQ(table_->current.kwzData[0], c.blob == 40 ? 0xAA : 0xBB);
    }
}

} // namespace
