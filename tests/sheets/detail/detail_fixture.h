// Fixture of the Detail tab's dialogs: the sample printer with the machine's resource
// file, TrueType faces in its Fonts folder, a sheet's root data and page parameter over
// a default settings record, and the dialogs run as the sheet runs them (the Detail tab
// as a page under a frame of the test, the sub-dialogs as modal dialogs played step by
// step through the window system's loop hook).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_helpers.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "previews/preview_pictures.h"
#include "qdlib/qdlib_memory.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "support/setting_values.h"
#include "support/window_system.h"
#include "tabs/detail_tab.h"
#include "winapi/property_sheets.h"

namespace detail_test {

inline constexpr char16_t kSample[] = u"KAV C3520";

struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};

// Boxes shown while it lives, each answered with OK.
struct Boxes {
    std::vector<std::u16string> shown;
    Boxes() {
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT, void* context) -> int {
                static_cast<Boxes*>(context)->shown.push_back(text ? text : u"");
                return IDOK;
            },
            this);
    }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

class DetailTest : public printer_test::SamplePrinterTest {
protected:
    DetailTest() : SamplePrinterTest(kSample) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        char fonts[4096] = {};
        ASSERT_TRUE(KavPlat_HostPathOf(u"C:\\Windows\\Fonts", fonts, sizeof fonts));
        std::filesystem::create_directories(fonts);
        for (const char* face : {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"})
            std::filesystem::copy_file(face,
                                       std::filesystem::path(fonts) / std::filesystem::path(face).filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        devmode_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        name_ = kSample;
        data_.printerName = name_.data();
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        data_.allConstCheckDone = 1;
        uiData_InitDDDCapabilities(&data_, handle_->mainContext);
        static const uiWndInfo* const windows[] = {&uiWndInfoDetail, &uiWndInfoFont, &uiWndInfoVersion,
                                                   &uiWndInfoFontSubst};
        data_.drvUiDoc = uiData_CreateDrvUiDoc(windows, 4);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        SettingData source{devmode_.get(), &printerData_, 0, nullptr};
        table_ = uiLParamMakeLParamTbl(nullptr, &data_, &source, nullptr);
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override {
        if (page_ != nullptr && IsWindow(page_)) {
            notify(PSN_APPLY); // the page's tables go with the sheet's apply
            DestroyWindow(page_);
        }
        if (frame_ != nullptr && IsWindow(frame_))
            DestroyWindow(frame_);
        uiFreeFontInfo(&data_);
        bmp_FreePreviewState(&data_);
        uiLParamDeleteLParamTbl(&table_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        KavUi_Reset();
        SamplePrinterTest::TearDown();
    }

    static INT_PTR CALLBACK frameProcedure(HWND, UINT message, WPARAM, LPARAM) {
        return message == WM_INITDIALOG;
    }

    // The Detail tab as a page of a frame, activated.
    HWND openDetail() {
        frameTemplate_ = std::make_unique<kavtest::DialogTemplate>(WS_POPUP | WS_VISIBLE, 440, 400, u"Frame");
        frame_ = CreateDialogIndirectParamW(nullptr, frameTemplate_->get(), nullptr, frameProcedure, 0);
        record_ = PROPSHEETPAGEW{};
        record_.dwSize = sizeof record_;
        record_.lParam = reinterpret_cast<LPARAM>(table_);
        page_ = CreateDialogParamW(uiGetDlgHInst(nullptr), MAKEINTRESOURCEW(504), frame_, uiDlgDetail,
                                   reinterpret_cast<LPARAM>(&record_));
        ShowWindow(page_, SW_SHOW);
        notify(PSN_SETACTIVE);
        return page_;
    }
    LRESULT notify(UINT code) {
        PSHNOTIFY n{};
        n.hdr.hwndFrom = frame_;
        n.hdr.code = code;
        SendMessageW(page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        return GetWindowLongPtrW(page_, DWLP_MSGRESULT);
    }
    BOOL act(HWND window, int kind, int control, int value = 0, LPCWSTR text = nullptr) {
        KAVUI_ACTION a{kind, control, value, 0, text};
        return KavUi_Do(window, &a);
    }

    // A modal dialog of the template run with the procedure over the page parameter;
    // each step runs once the dialog waits for the user (the dialog as argument), and the
    // dialog ends as Escape would after the last. The dialog's result.
    using Step = std::function<void(HWND)>;
    INT_PTR runDialog(int templateId, DLGPROC procedure, std::vector<Step> steps) {
        struct Player {
            std::vector<Step> steps;
            size_t next = 0;
        } player{std::move(steps)};
        KavUi_SetLoopHook(
            [](const KAVUI_LOOP* loop, void* context) -> BOOL {
                auto* p = static_cast<Player*>(context);
                if (loop->event != KAVUI_LOOP_WAITING || loop->kind != KAVUI_LOOP_DIALOG ||
                    p->next >= p->steps.size())
                    return FALSE;
                p->steps[p->next++](loop->window);
                return TRUE;
            },
            &player);
        const INT_PTR result = DialogBoxParamW(uiGetDlgHInst(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                               procedure, reinterpret_cast<LPARAM>(table_));
        KavUi_SetLoopHook(nullptr, nullptr);
        return result;
    }

    static std::u16string text(HWND window, int id) {
        WCHAR buffer[1024] = {};
        GetDlgItemTextW(window, id, buffer, 1024);
        return buffer;
    }
    static std::vector<std::u16string> lines(HWND window, int id, bool combo = false) {
        std::vector<std::u16string> v;
        HWND control = GetDlgItem(window, id);
        const int n = int(SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            WCHAR buffer[300] = {};
            SendMessageW(control, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
            v.push_back(buffer);
        }
        return v;
    }

    std::unique_ptr<TVKDEVMODE, RecordFree> devmode_;
    PrinterData printerData_{};
    std::u16string name_;
    uiData data_{};
    uiLParamTbl* table_ = nullptr;
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    std::unique_ptr<kavtest::DialogTemplate> frameTemplate_;
    PROPSHEETPAGEW record_{};
};

} // namespace detail_test
