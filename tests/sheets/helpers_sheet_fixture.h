// Fixture of the sheets' common helpers: the sample printer with its description and a
// default settings record, a dialog window whose DWLP_USER holds a page parameter over
// them, and a resource file of the machine's own strings with the texts the helpers
// read (mnemonic marker, access keys, device font stand-ins, message templates).
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "framework/ui_data.h"
#include "kavplat_ui_driver.h"
#include "qdlib/qdlib_memory.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "support/setting_values.h"
#include "support/window_system.h"

namespace sheet_helpers_test {

inline constexpr char16_t kSample[] = u"KAV C3520";

// Strings of the tests, put over the resource file's own.
inline const std::map<unsigned, std::string> kTestStrings = {
    {5188, "&"},    // the mnemonic marker
    {466, ":"},     // the label suffix
    {9901, "(&P)"}, // access keys
    {9902, "(&z)"},
    {9903, "Q"},   // no marker
    {9904, "(&"},  // a marker without its key
    {731, "Helv"}, // device fonts with a fixed stand-in
    {732, "Tms Rmn"},
    {733, "Arial"},
    {734, "Times New Roman"},
    {735, "Arial"},    // the default face
    {9910, "%1s-%2s"}, // message templates
    {9911, "%2s then %1s"},
    {9912, "Hello"},
};

// A settings record freed when it goes.
struct RecordFree {
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

class SheetHelpersTest : public printer_test::SamplePrinterTest {
protected:
    SheetHelpersTest() : SamplePrinterTest(kSample) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        makeLibrary("kavrodhr.vrz", resourceStrings());
        // The resource file is read again with the test's strings.
        stopLibraryServices();
        ASSERT_NO_FATAL_FAILURE(startLibraryServices());
        devmode_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        table_.data = &data_;
        table_.current.devmode = devmode_.get();
        table_.current.printerData = &printerData_;

        kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 100, u"Helpers");
        t.add(kavtest::kStatic, 1001, u"Bold", WS_CHILD | WS_VISIBLE, 4, 4, 60, 10);
        t.add(kavtest::kStatic, 1002, u"Italic", WS_CHILD | WS_VISIBLE, 4, 20, 60, 10);
        dialog_ = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, quiet, 0);
        ASSERT_NE(dialog_, nullptr);
        SetWindowLongPtrW(dialog_, DWLP_USER, LONG_PTR(&table_));

        info_.dialog = dialog_;
        info_.ddd = handle_.get();
        info_.devmode = devmode_.get();
        info_.printerData = &printerData_;
        info_.permission = 1;
    }
    void TearDown() override {
        if (dialog_ != nullptr && IsWindow(dialog_))
            DestroyWindow(dialog_);
        KavUi_Reset();
        SamplePrinterTest::TearDown();
    }

    static INT_PTR CALLBACK quiet(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

    // The source tree's string table with the test's strings in place of the same ids.
    static std::string resourceStrings() {
        std::ifstream file(std::string(KAV_MODELS_DIR) + "/../resources/strings.txt");
        std::ostringstream out;
        for (std::string line; std::getline(file, line);) {
            const size_t blank = line.find(' ');
            if (line.empty() || line[0] == '#' || blank == std::string::npos) {
                out << line << "\n";
                continue;
            }
            if (kTestStrings.count(unsigned(std::stoul(line.substr(0, blank)))) == 0)
                out << line << "\n";
        }
        for (const auto& [id, text] : kTestStrings)
            out << id << " " << text << "\n";
        return out.str();
    }

    DWORD setting(WORD id) { return kavtest::settingNumber(id, devmode_.get(), &printerData_); }
    std::string text(WORD id) {
        return kavtest::utf8(kavtest::settingText(id, devmode_.get(), &printerData_));
    }
    void setText(WORD id, const char16_t* value) {
        kavtest::setSettingText(id, devmode_.get(), &printerData_, value);
    }

    RecordPtr devmode_;
    PrinterData printerData_{};
    uiData data_{};
    uiLParamTbl table_{};
    uiMsgInfo info_{};
    HWND dialog_ = nullptr;
};

// A block of the library freed when it goes, read as text.
inline std::string takeText(LPWSTR text) {
    std::string s = text != nullptr ? kavtest::utf8(text) : std::string("<none>");
    qdlib_MemFree(text);
    return s;
}

} // namespace sheet_helpers_test
