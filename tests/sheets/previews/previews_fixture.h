// Fixture of the preview pictures: the sample printer with its description and a default
// settings record, the driver's own resource file with the pictures, and a dialog whose
// DWLP_USER holds a page parameter over them, with the preview statics of the tabs.
#pragma once

#include <memory>
#include <tuple>
#include <vector>

#include "common/resource_service.h"
#include "framework/ui_data.h"
#include "framework/ui_tool_tips.h"
#include "kavplat_ui_driver.h"
#include "previews/preview_pictures.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "support/setting_values.h"
#include "support/window_system.h"

namespace previews_test {

inline constexpr char16_t kSample[] = u"KAV C3520";

struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

// (bitmap id, x, y) of a layer or slot.
using Placed = std::tuple<DWORD, int, int>;

class PreviewsTest : public printer_test::SamplePrinterTest {
protected:
    PreviewsTest() : SamplePrinterTest(kSample) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        devmode_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        table_.data = &data_;
        table_.current.devmode = devmode_.get();
        table_.current.printerData = &printerData_;

        kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 300, 200, u"Previews");
        for (int id : {1186, 1187, 1310, 1105, 1766, 1285, 1199, 1205, 1531, 1282})
            t.add(kavtest::kStatic, id, u"", WS_CHILD | WS_VISIBLE, 2, 2, 140, 90);
        dialog_ = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
        ASSERT_NE(dialog_, nullptr);
        SetWindowLongPtrW(dialog_, DWLP_USER, LONG_PTR(&table_));

        info_.dialog = dialog_;
        info_.ddd = handle_.get();
        info_.devmode = devmode_.get();
        info_.printerData = &printerData_;
        info_.permission = 1;
        module_ = resource_get_hInstance();
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (dialog_ != nullptr && IsWindow(dialog_))
            DestroyWindow(dialog_);
        bmp_FreePreviewState(&data_);
        uiBitmapLayoutTTDelete(&data_);
        uiFreeToolTip(&data_);
        KavUi_Reset();
        SamplePrinterTest::TearDown();
    }

    static INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, devmode_.get(), &printerData_, value); }
    DWORD setting(WORD id) { return kavtest::settingNumber(id, devmode_.get(), &printerData_); }

    RecordPtr devmode_;
    PrinterData printerData_{};
    uiData data_{};
    uiLParamTbl table_{};
    uiMsgInfo info_{};
    HWND dialog_ = nullptr;
    HINSTANCE module_ = nullptr;
};

// The layers of a list as (bitmap resource id, x, y).
inline std::vector<Placed> placed(const uiBmpLayer* list) {
    std::vector<Placed> out;
    for (const uiBmpLayer* layer = list; layer != nullptr && layer->bitmap != nullptr; ++layer)
        out.emplace_back(KavPlat_BitmapResourceId(layer->bitmap), int(layer->x), int(layer->y));
    return out;
}

} // namespace previews_test
