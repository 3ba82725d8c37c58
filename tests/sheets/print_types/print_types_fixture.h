// Fixture of the print-type dialogs and the margin sheet: the sample printer with a
// default settings record, the document sheet's tables, a host page whose DWLP_USER
// holds the page parameter, and a user played step by step from inside the modal loops.
#pragma once

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "dialogs/margin_sheet.h"
#include "framework/ui_data.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "support/fonts.h"
#include "support/setting_values.h"
#include "support/window_system.h"
#include "winapi/window_painting.h"

namespace print_types_test {

inline constexpr char16_t kSample[] = u"KAV C3520";

struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

// The message boxes shown while it lives, answered with `answer`.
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

// A step of the user on the window of the modal loop that asks (a dialog or a sheet).
using Step = std::function<void(HWND)>;

class PrintTypesTest : public printer_test::SamplePrinterTest {
protected:
    PrintTypesTest() : SamplePrinterTest(kSample) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        // Pictures for people need the templates' face.
        if (std::getenv("KAV_TEST_PNG_DIR") != nullptr)
            writeHostFile(host(u"C:\\Windows\\Fonts") + "/LiberationSans-Regular.ttf",
                          readHostFile(kavtest::kLiberation + "LiberationSans-Regular.ttf"));
        devmode_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        data_.allConstCheckDone = 1;
        uiData_InitDDDCapabilities(&data_, handle_->mainContext);
        DWORD count = 0;
        const uiWndInfo** windows = uiTabDef_AllocWndInfoTbl(UI_TABLE_DOCUMENT, &data_, &count, 0);
        ASSERT_NE(windows, nullptr);
        ASSERT_TRUE(uiTabDef_MakeWndInfoTbl(UI_TABLE_DOCUMENT, &data_, windows, 0));
        data_.drvUiDoc = uiData_CreateDrvUiDoc(windows, count);
        delete[] windows;
        ASSERT_NE(data_.drvUiDoc, nullptr);
        SettingData source{devmode_.get(), &printerData_, 0, nullptr};
        table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
        ASSERT_NE(table_, nullptr);
        kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 300, 200, u"Host");
        host_ = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
        ASSERT_NE(host_, nullptr);
        SetWindowLongPtrW(host_, DWLP_USER, LONG_PTR(table_));
    }
    void TearDown() override {
        KavUi_SetLoopHook(nullptr, nullptr);
        if (host_ != nullptr && IsWindow(host_))
            DestroyWindow(host_);
        uiLParamDeleteLParamTbl(&table_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        uiFll_FreeWork(&data_);
        KavUi_Reset();
        SamplePrinterTest::TearDown();
    }

    static INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

    // The settings the dialogs change.
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, current(), currentData(), value); }
    void setText(WORD id, const std::u16string& text) {
        kavtest::setSettingText(id, current(), currentData(), text);
    }
    DWORD setting(WORD id) { return kavtest::settingNumber(id, current(), currentData()); }
    std::u16string text(WORD id) { return kavtest::settingText(id, current(), currentData()); }
    TVKDEVMODE* current() { return table_->current.devmode; }
    // What an open dialog (or a page of the sheet) works on.
    static DWORD settingOf(HWND dialog, WORD id) {
        const uiLParamTbl* t = uiTabGetUiLParamTblPtr(dialog);
        return kavtest::settingNumber(id, t->current.devmode, t->current.printerData);
    }
    static std::u16string textOf(HWND dialog, WORD id) {
        const uiLParamTbl* t = uiTabGetUiLParamTblPtr(dialog);
        return kavtest::settingText(id, t->current.devmode, t->current.printerData);
    }
    PrinterData* currentData() { return table_->current.printerData; }

    // Opens the dialog of the button as the print-type button does and plays the steps in
    // it; when they run out the dialog is closed as Escape would. Its result.
    INT_PTR openDialog(const uiButtonTbl& button, std::vector<Step> steps) {
        const auto* make = static_cast<const uiMakeDialogTbl*>(button.kindTable);
        return play(std::move(steps), [&] {
            uiLParamTbl* child = uiLParamMakeLParamTbl(host_, &data_, &table_->current, nullptr);
            const INT_PTR r = uiButtonMakeDialog(host_, make->entries, child);
            uiSetDat_MemcpySettingData(&table_->current, &child->current);
            uiLParamDeleteLParamTbl(&child);
            return r;
        });
    }
    // Opens the margin sheet as the margin button does; 1 OK, 2 cancelled.
    INT_PTR openMarginSheet(std::vector<Step> steps) {
        return play(std::move(steps), [&] {
            uiLParamTbl* child = uiLParamMakeLParamTbl(host_, &data_, &table_->current, nullptr);
            const INT_PTR r = uiButtonMakeTabSheet(host_, &ButtonMakeDispMarginPap, child);
            uiSetDat_MemcpySettingData(&table_->current, &child->current);
            uiLParamDeleteLParamTbl(&child);
            return r;
        });
    }

    // Steps.
    static Step type(int id, const std::u16string& value) {
        return [id, value](HWND w) { doAction(w, {KAVUI_TYPE, id, 0, 0, value.c_str()}); };
    }
    // Typed, then the focus goes to `next`.
    static Step enter(int id, const std::u16string& value, int next) {
        return [id, value, next](HWND w) {
            doAction(w, {KAVUI_TYPE, id, 0, 0, value.c_str()});
            doAction(w, {KAVUI_FOCUS, next, 0, 0, nullptr});
        };
    }
    static Step click(int id) {
        return [id](HWND w) { doAction(w, {KAVUI_CLICK, id, 0, 0, nullptr}); };
    }
    static Step spin(int id, int direction) {
        return [id, direction](HWND w) { doAction(w, {KAVUI_SPIN, id, direction, 0, nullptr}); };
    }
    static Step check(std::function<void(HWND)> f) { return f; }
    // With KAV_TEST_PNG_DIR set, the window as it is now into that folder as NAME.png, for
    // people to look at; without it nothing.
    static Step picture(const std::string& name) {
        return [name](HWND w) {
            if (const char* dir = std::getenv("KAV_TEST_PNG_DIR"))
                KavPlat_SaveWindowPng(w, (std::string(dir) + "/" + name + ".png").c_str());
        };
    }
    // The page of the sheet now shown.
    static HWND page(HWND sheet) { return PropSheet_GetCurrentPageHwnd(sheet); }

    static std::u16string windowText(HWND dialog, int id) {
        WCHAR t[300] = {};
        GetDlgItemTextW(dialog, id, t, 300);
        return t;
    }

    RecordPtr devmode_;
    PrinterData printerData_{};
    uiData data_{};
    uiLParamTbl* table_ = nullptr;
    HWND host_ = nullptr;

private:
    static void doAction(HWND w, KAVUI_ACTION a) {
        HWND target = w;
        // A step meant for a page of a sheet goes to the page shown.
        if (GetDlgItem(w, a.control) == nullptr && a.control != 0)
            if (HWND shown = PropSheet_GetCurrentPageHwnd(w);
                shown != nullptr && GetDlgItem(shown, a.control))
                target = shown;
        EXPECT_TRUE(KavUi_Do(target, &a)) << "action " << a.kind << " on control " << a.control;
    }
    template <typename F> INT_PTR play(std::vector<Step> steps, F open) {
        steps_.assign(steps.begin(), steps.end());
        KavUi_SetLoopHook(
            [](const KAVUI_LOOP* loop, void* context) -> BOOL {
                auto* self = static_cast<PrintTypesTest*>(context);
                if (loop->event != KAVUI_LOOP_WAITING || loop->kind == KAVUI_LOOP_MESSAGE_BOX ||
                    self->steps_.empty())
                    return FALSE;
                Step step = self->steps_.front();
                self->steps_.pop_front();
                step(loop->window);
                return TRUE;
            },
            this);
        const INT_PTR r = open();
        KavUi_SetLoopHook(nullptr, nullptr);
        EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps were not played";
        return r;
    }
    std::deque<Step> steps_;
};

} // namespace print_types_test
