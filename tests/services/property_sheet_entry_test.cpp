// The document and printer sheets through their sheet functions: a call record of the
// test stands for the common property-sheet interface (it takes the pages, and can refuse
// one), the reasons come in the system's order, and what OK writes back is read from the
// output record, the temporary folder and the printer data.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "fax_blob.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "printer_data/non_device_data.h"
#include "entry/property_sheets.h"
#include "qdlib/paper_locale.h"
#include "services_fixture.h"
#include "setting_ids.h"
#include "settings_record.h"
#include "entry/non_device_sheet.h"
#include "entry/sheet_data.h"
#include "support/setting_values.h"
#include "winapi/gdi_drawing.h"
#include "winapi/kavplat.h"

namespace {

using namespace services_test;
namespace fs = std::filesystem;

constexpr DWORD kRecordBytes = TVKDEVMODE_PUBLIC_SIZE;

// The common interface as the sheet functions see it: each page handed over is kept
// (and destroyed with the sheet), the page of index refuseAt gets no handle.
struct FakeSheet {
    PROPSHEETUI_INFO info{};
    std::vector<HPROPSHEETPAGE> pages;
    int refuseAt = -1;

    explicit FakeSheet(LPVOID header) {
        info.cbSize = sizeof info;
        info.Version = PROPSHEETUI_INFO_VERSION;
        info.hComPropSheet = this;
        info.pfnComPropSheet = comPropSheet;
        info.lParamInit = reinterpret_cast<LPARAM>(header);
    }
    FakeSheet(const FakeSheet&) = delete;
    FakeSheet& operator=(const FakeSheet&) = delete;
    ~FakeSheet() {
        for (HPROPSHEETPAGE page : pages)
            DestroyPropertySheetPage(page);
    }

    static LONG_PTR WINAPI comPropSheet(HANDLE sheet, UINT function, LPARAM page, LPARAM) {
        auto* self = static_cast<FakeSheet*>(sheet);
        if (function != CPSFUNC_ADD_HPROPSHEETPAGE || int(self->pages.size()) == self->refuseAt)
            return 0;
        self->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(page));
        return LONG_PTR(self->pages.size()); // 1, 2, ...
    }
    LONG call(PFNPROPSHEETUI function, WORD reason, LPARAM lParam = 0) {
        info.Reason = reason;
        return function(&info, lParam);
    }
    LONG result(PFNPROPSHEETUI function, LRESULT result) {
        SETRESULT_INFO set{sizeof set, 0, this, result};
        return call(function, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set));
    }
    uiLParamTbl* table() const { return reinterpret_cast<uiLParamTbl*>(info.UserData); }
};

// What stays alive between calls: global blocks, page handles, windows and GDI objects.
struct LiveCounts {
    DWORD blocks = KavPlat_LiveGlobalBlocks();
    int pages = KavUi_LivePages();
    int windows = KavUi_LiveWindows();
    DWORD gdi = KavPlat_LiveGdiObjects();
    bool operator==(const LiveCounts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LiveCounts& c) {
    return out << c.blocks << " blocks, " << c.pages << " pages, " << c.windows << " windows, " << c.gdi
               << " GDI objects";
}

class SheetEntryTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        name_ = kTestPrinter;
    }
    void TearDown() override {
        KavPlat_FailAllocations(0, 0);
        KavUi_Reset();
        ServicesTest::TearDown();
    }

    DOCUMENTPROPERTYHEADER documentHeader(DWORD mode, DEVMODEW* output, DEVMODEW* input = nullptr) {
        DOCUMENTPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer_.h;
        h.pszPrinterName = name_.data();
        h.pdmIn = input;
        h.pdmOut = output;
        h.fMode = mode;
        return h;
    }
    DEVICEPROPERTYHEADER deviceHeader(HANDLE printer, WORD flags = 0) {
        return DEVICEPROPERTYHEADER{sizeof(DEVICEPROPERTYHEADER), flags, printer, name_.data()};
    }

    // The temporary folder's "QDF" files, by Windows path.
    std::vector<std::u16string> qdfFiles() const {
        std::vector<std::u16string> files;
        const fs::path folder = host(u"C:\\Windows\\Temp\\");
        if (!fs::exists(folder))
            return files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("QDF", 0) == 0)
                files.push_back(u"C:\\Windows\\Temp\\" + kavtest::utf16(name));
        }
        return files;
    }
    static std::u16string propertyFile(DEVMODEW* record) {
        return kavtest::settingText(SHEET_DOCUMENT_PROPERTY_FILE, reinterpret_cast<TVKDEVMODE*>(record),
                                    nullptr);
    }
    static DWORD propertyKind(DEVMODEW* record) {
        return kavtest::settingNumber(SHEET_DOCUMENT_PROPERTY_KIND, reinterpret_cast<TVKDEVMODE*>(record),
                                      nullptr);
    }
    static std::u16string upper(std::u16string s) {
        for (auto& c : s)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
        return s;
    }

    std::u16string name_;
};

// One record buffer of an application, larger than the record so that a copy past it
// would show.
struct Output {
    std::vector<BYTE> bytes = std::vector<BYTE>(kRecordBytes + 64, 0xEE);
    DEVMODEW* record() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    bool untouched() const {
        for (BYTE b : bytes)
            if (b != 0xEE)
                return false;
        return true;
    }
};

// ---- the document sheet ------------------------------------------------------------

// INIT makes one page a tab, in the tab list's order, each with the sheet's table, the
// resource file and the page callback, handed over in order; DESTROY frees the data.
TEST_F(SheetEntryTest, InitHandsThePagesOverInOrder) {
    Output out;
    for (DWORD kind : {DWORD(SHEET_DOCUMENT), DWORD(SHEET_PRINTER)}) {
        SCOPED_TRACE(kind);
        DOCUMENTPROPERTYHEADER doc = documentHeader(DM_UPDATE | DM_PROMPT, out.record());
        DEVICEPROPERTYHEADER device = deviceHeader(printer_.h);
        const bool document = kind == SHEET_DOCUMENT;
        FakeSheet sheet(document ? static_cast<LPVOID>(&doc) : static_cast<LPVOID>(&device));
        PFNPROPSHEETUI function = document ? DrvDocumentPropertySheets : DrvDevicePropertySheets;
        ASSERT_EQ(sheet.call(function, PROPSHEETUI_REASON_INIT), 1);
        uiLParamTbl* table = sheet.table();
        ASSERT_NE(table, nullptr);
        uiData* data = table->data;
        EXPECT_EQ(sheet.info.Result, 0u);
        EXPECT_EQ(data->sheetKind, document ? UI_SHEET_KIND_APP_DOC : UI_SHEET_KIND_PRINTER);
        EXPECT_EQ(data->permission, 1u);
        EXPECT_NE(data->ddd, nullptr);
        EXPECT_NE(data->drvUiDoc, nullptr);

        // The tab sheets of the sheet's window table, in its order.
        DWORD count = 0;
        const uiWndInfo** windows = uiTabDef_AllocWndInfoTbl(int(kind), data, &count, 0);
        ASSERT_TRUE(uiTabDef_MakeWndInfoTbl(int(kind), data, windows, 0));
        std::vector<DWORD> templates;
        for (DWORD i = 0; i < count; ++i)
            if (windows[i]->tabSheet != nullptr)
                templates.push_back(windows[i]->tabSheet->templateId);
        delete[] windows;
        ASSERT_EQ(sheet.pages.size(), templates.size());
        for (size_t i = 0; i < templates.size(); ++i) {
            PROPSHEETPAGEW page{};
            ASSERT_TRUE(KavUi_PageRecord(sheet.pages[i], &page));
            EXPECT_EQ(reinterpret_cast<ULONG_PTR>(page.pszTemplate), templates[i]) << i;
            EXPECT_EQ(page.dwSize, sizeof page);
            EXPECT_TRUE(page.dwFlags & PSP_USECALLBACK);
            EXPECT_EQ(page.hInstance, resource_get_hInstance());
            EXPECT_EQ(page.lParam, LPARAM(table));
            EXPECT_EQ(page.pfnCallback, PrnPropSheetPageProc);
            EXPECT_EQ(data->pageHandles[i], LONG_PTR(i + 1));
        }
        EXPECT_EQ(sheet.call(function, PROPSHEETUI_REASON_DESTROY), 1);
        EXPECT_EQ(sheet.info.UserData, 0u);
        // A second DESTROY finds nothing to free.
        EXPECT_EQ(sheet.call(function, PROPSHEETUI_REASON_DESTROY), -1);
    }
}

// OK on the document sheet, over the modes an application and the user's defaults use.
TEST_F(SheetEntryTest, WhatOkWritesBackPerMode) {
    struct Case {
        const char* what;
        DWORD mode;
        LRESULT sheetResult;
        bool written; // the output record holds the sheet's record
        bool file;    // a new "QDF" file named by setting 374, 439 = 1
        bool printer; // the non-device data went to the printer data (439 = 0)
    } cases[] = {
        {"an application's OK with DM_UPDATE", DM_UPDATE | DM_PROMPT, CPSUI_OK, true, true, false},
        {"an application's OK with DM_COPY", DM_COPY | DM_PROMPT, CPSUI_OK, true, true, false},
        {"the user's defaults", DM_UPDATE | DM_PROMPT | DM_USER_DEFAULT, CPSUI_OK, true, false, true},
        {"OK without DM_UPDATE or DM_COPY", DM_PROMPT, CPSUI_OK, false, false, false},
        {"Cancel", DM_UPDATE | DM_PROMPT, CPSUI_CANCEL, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(clearPrinterData(kTestPrinter));
        for (const auto& f : qdfFiles())
            fs::remove(host(f));
        Output out;
        DOCUMENTPROPERTYHEADER header = documentHeader(c.mode, out.record());
        FakeSheet sheet(&header);
        ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
        EXPECT_EQ(sheet.table()->data->sheetKind,
                  (c.mode & DM_USER_DEFAULT) ? UI_SHEET_KIND_DEFAULT_DOC : UI_SHEET_KIND_APP_DOC);
        EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, c.sheetResult), 1);
        EXPECT_EQ(sheet.info.Result, ULONG_PTR(c.sheetResult));
        const std::vector<std::u16string> files = qdfFiles();
        const bool nonDevStored = printerDataOf(kTestPrinter).count(u"N_DevSize") != 0;
        if (!c.written) {
            EXPECT_TRUE(out.untouched());
            EXPECT_TRUE(files.empty());
            EXPECT_FALSE(nonDevStored);
        } else {
            // The record as the sheet holds it, and not a byte past it.
            EXPECT_EQ(std::memcmp(out.bytes.data(), sheet.table()->current.devmode, kRecordBytes), 0);
            EXPECT_EQ(out.bytes[kRecordBytes], 0xEE);
            EXPECT_EQ(propertyKind(out.record()), c.file ? 1u : 0u);
            EXPECT_EQ(nonDevStored, c.printer);
            if (c.file) {
                ASSERT_EQ(files.size(), 1u);
                EXPECT_EQ(upper(propertyFile(out.record())), upper(files[0]));
                // The file holds the record's non-device data.
                BYTE nonDev[NONDEVDAT_SIZE] = {};
                EXPECT_TRUE(nonDev_LoadNonDevDat(nullptr, nullptr, files[0].c_str(), nullptr, nullptr, nonDev,
                                                 nullptr, nullptr));
                EXPECT_EQ(
                    std::memcmp(nonDev,
                                reinterpret_cast<LPBYTE>(sheet.table()->current.devmode) + NONDEVDAT_OFFSET,
                                NONDEVDAT_SIZE),
                    0);
                // A second OK (after an Apply) writes the same file again.
                EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), 1);
                EXPECT_EQ(qdfFiles(), files);
                EXPECT_EQ(upper(propertyFile(out.record())), upper(files[0]));
            } else {
                EXPECT_TRUE(files.empty());
                EXPECT_EQ(propertyFile(out.record()), u"");
            }
        }
        EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    }
}

// The application hands the record of the last OK to its next sheet: that sheet reads the
// non-device data from the file, and its OK writes the same file again.
TEST_F(SheetEntryTest, TheNextSheetReusesTheFileOfTheRecord) {
    Output first;
    {
        DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, first.record());
        FakeSheet sheet(&header);
        ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
        // A mark in the non-device data, to see it come back from the file.
        LPBYTE nonDev = reinterpret_cast<LPBYTE>(sheet.table()->current.devmode) + NONDEVDAT_OFFSET;
        nonDev[100] ^= 0x5A;
        ASSERT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), 1);
        EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    }
    const std::vector<std::u16string> files = qdfFiles();
    ASSERT_EQ(files.size(), 1u);
    Output second;
    DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, second.record(), first.record());
    FakeSheet sheet(&header);
    ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
    BYTE stored[NONDEVDAT_SIZE] = {};
    ASSERT_TRUE(
        nonDev_LoadNonDevDat(nullptr, nullptr, files[0].c_str(), nullptr, nullptr, stored, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(reinterpret_cast<LPBYTE>(sheet.table()->current.devmode) + NONDEVDAT_OFFSET, stored,
                          NONDEVDAT_SIZE),
              0);
    ASSERT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), 1);
    EXPECT_EQ(qdfFiles(), files);
    EXPECT_EQ(upper(propertyFile(second.record())), upper(files[0]));
    EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
}

// Setting 374 comes with the application's record: a file the driver did not make there
// is neither read nor written; OK makes a new one.
TEST_F(SheetEntryTest, AFileTheDriverDidNotMakeIsNeverUsed) {
    const std::u16string foreign = u"C:\\Windows\\win.ini";
    writeHostFile(host(foreign), "[windows]\r\n");
    const std::u16string lookalike = u"C:\\Windows\\QDF1A.TMP"; // the right name in another folder
    writeHostFile(host(lookalike), "not ours");
    for (const std::u16string& path : {foreign, lookalike}) {
        SCOPED_TRACE(kavtest::utf8(path));
        for (const auto& f : qdfFiles())
            fs::remove(host(f));
        Output in;
        {
            // An application's record that names the file.
            DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, in.record());
            FakeSheet sheet(&header);
            ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
            EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), 1);
            EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
        }
        for (const auto& f : qdfFiles())
            fs::remove(host(f));
        ASSERT_TRUE(SetDocumentPropertyFile(reinterpret_cast<TVKDEVMODE*>(in.record()), path.c_str()));
        const std::string before = readHostFile(host(path));
        Output out;
        DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, out.record(), in.record());
        FakeSheet sheet(&header);
        ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
        EXPECT_EQ(propertyFile(reinterpret_cast<DEVMODEW*>(sheet.table()->current.devmode)), u"");
        EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), 1);
        EXPECT_EQ(readHostFile(host(path)), before);
        const std::vector<std::u16string> files = qdfFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(upper(propertyFile(out.record())), upper(files[0]));
        EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    }
}

// Without a temporary folder no file can be made: the save fails, and no fixed file
// elsewhere takes the data.
TEST_F(SheetEntryTest, WithoutATemporaryFileTheSaveFails) {
    fs::remove_all(host(u"C:\\Windows\\Temp\\"));
    Output out;
    DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, out.record());
    FakeSheet sheet(&header);
    ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
    EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), -1);
    EXPECT_FALSE(fs::exists(host(u"c:\\qdfdp.tmp")));
    EXPECT_EQ(propertyFile(reinterpret_cast<DEVMODEW*>(sheet.table()->current.devmode)), u"");
    EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
}

// OK with DM_UPDATE but no output record: -1, and the sheet's data stay for DESTROY,
// which frees them once (the pages still hold them while the sheet runs).
TEST_F(SheetEntryTest, OkWithoutAnOutputRecordFails) {
    DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, nullptr);
    FakeSheet sheet(&header);
    ASSERT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
    EXPECT_EQ(sheet.result(DrvDocumentPropertySheets, CPSUI_OK), -1);
    EXPECT_TRUE(qdfFiles().empty());
    EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    EXPECT_EQ(sheet.info.UserData, 0u);
    EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), -1);
}

// The header of both sheets, and the permission each one's opening gives.
TEST_F(SheetEntryTest, HeaderAndPermission) {
    Output out;
    struct Case {
        const char* what;
        bool document;
        DWORD flags; // mode of the document, header flags of the printer
        DWORD permission;
    } cases[] = {
        {"document", true, DM_UPDATE | DM_PROMPT, 1},
        {"document with DM_NOPERMISSION", true, DM_UPDATE | DM_PROMPT | DM_NOPERMISSION, 0},
        {"printer", false, 0, 1},
        {"printer with DPS_NOPERMISSION", false, DPS_NOPERMISSION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DOCUMENTPROPERTYHEADER doc = documentHeader(c.flags, out.record());
        DEVICEPROPERTYHEADER device = deviceHeader(printer_.h, WORD(c.flags));
        FakeSheet sheet(c.document ? static_cast<LPVOID>(&doc) : static_cast<LPVOID>(&device));
        PFNPROPSHEETUI function = c.document ? DrvDocumentPropertySheets : DrvDevicePropertySheets;
        ASSERT_EQ(sheet.call(function, PROPSHEETUI_REASON_INIT), 1);
        EXPECT_EQ(sheet.table()->data->permission, c.permission);
        PROPSHEETUI_INFO_HEADER header{};
        header.cbSize = sizeof header;
        EXPECT_EQ(sheet.call(function, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)),
                  1);
        EXPECT_EQ(header.Flags, 6);
        EXPECT_EQ(header.IconID, 64082u);
        EXPECT_EQ(header.hInst, resource_get_hInstance());
        EXPECT_EQ(header.pTitle, name_.data());
        // Reasons the sheets do not know.
        EXPECT_EQ(sheet.call(function, 7), -1);
        EXPECT_EQ(sheet.call(function, PROPSHEETUI_REASON_DESTROY), 1);
    }
    // PrinterProperties names no printer in its header: the title is the sheet's printer.
    DEVICEPROPERTYHEADER unnamed = deviceHeader(printer_.h);
    unnamed.pszPrinterName = nullptr;
    FakeSheet byHandle(&unnamed);
    ASSERT_EQ(byHandle.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_INIT), 1);
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    EXPECT_EQ(byHandle.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_GET_INFO_HEADER,
                            reinterpret_cast<LPARAM>(&header)),
              1);
    ASSERT_NE(header.pTitle, nullptr);
    EXPECT_EQ(std::u16string(header.pTitle), name_);
    EXPECT_EQ(byHandle.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    // Without a call record or initial parameter.
    EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
    FakeSheet bare(nullptr);
    EXPECT_EQ(bare.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), -1);
    EXPECT_EQ(bare.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_INIT), -1);
}

// INIT failing at each of its steps answers -1 and leaves nothing alive; a page without a
// handle leaves the sheet's data to DESTROY, which frees them.
TEST_F(SheetEntryTest, AFailedInitLeavesNothingBehind) {
    Output out;
    DOCUMENTPROPERTYHEADER header = documentHeader(DM_UPDATE | DM_PROMPT, out.record());
    // The description files are read into the process's copies only once they are no
    // longer new: made older here, the first sheet keeps them, whatever the time since
    // installing.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(hostFile("KAVC3520.DDD")).parent_path()))
        if (entry.path().extension() == ".DDD")
            std::filesystem::last_write_time(entry.path(), std::filesystem::file_time_type::clock::now() -
                                                               std::chrono::seconds(10));
    {
        // Caches that the first sheet fills stay for the process.
        FakeSheet warm(&header);
        ASSERT_EQ(warm.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), 1);
        warm.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY);
    }
    const LiveCounts start;
    for (int refuseAt : {0, 2}) {
        SCOPED_TRACE(refuseAt);
        {
            FakeSheet sheet(&header);
            sheet.refuseAt = refuseAt;
            EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), -1);
            EXPECT_EQ(sheet.pages.size(), size_t(refuseAt));
            EXPECT_NE(sheet.table(), nullptr);
            EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
        }
        EXPECT_EQ(LiveCounts(), start);
    }
    // Each allocation in turn fails, until INIT gets through.
    int failures = 0;
    for (DWORD n = 0;; ++n) {
        KavPlat_FailAllocations(n, 1);
        LONG r = 0;
        {
            FakeSheet sheet(&header);
            r = sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT);
            KavPlat_FailAllocations(0, 0);
            sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_DESTROY);
        }
        ASSERT_EQ(LiveCounts(), start) << "allocation " << n;
        if (r == 1)
            break;
        ASSERT_EQ(r, -1);
        ++failures;
        ASSERT_LT(n, 5000u);
    }
    EXPECT_GT(failures, 0);
    // Without the description file.
    removeDriverFile("KAVC3520.DDD");
    FakeSheet sheet(&header);
    EXPECT_EQ(sheet.call(DrvDocumentPropertySheets, PROPSHEETUI_REASON_INIT), -1);
    EXPECT_EQ(sheet.table(), nullptr);
    EXPECT_EQ(LiveCounts(), start);
}

// The whole road of an application's prompt: the document sheet shown by the common
// interface with its real pages; OK hands the record with its file back, Cancel nothing.
TEST_F(SheetEntryTest, TheShownDocumentSheetAnswersOkAndCancel) {
    struct Case {
        int button;
        LONG answer;
    } cases[] = {{IDOK, 1}, {IDCANCEL, 0}};
    // The printer names its spooler-side library: no message box at the opening.
    ASSERT_TRUE(SetSPLUMName(printer_.h));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        for (const auto& f : qdfFiles())
            fs::remove(host(f));
        const LiveCounts start;
        Output out;
        const KAVUI_ACTION press{KAVUI_CLICK, c.button, 0, 0, nullptr};
        KavUi_SetDriverPresent(TRUE);
        KavUi_PushAction(&press);
        EXPECT_EQ(PsDocumentProperties(nullptr, printer_.h, name_.data(), out.record(), nullptr,
                                       DM_PROMPT | DM_UPDATE),
                  c.answer);
        EXPECT_EQ(KavUi_RefusedActions(), 0);
        const std::vector<std::u16string> files = qdfFiles();
        if (c.answer == 1) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(upper(propertyFile(out.record())), upper(files[0]));
            EXPECT_EQ(propertyKind(out.record()), 1u);
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_TRUE(out.untouched());
        }
        EXPECT_EQ(KavUi_LiveWindows(), start.windows);
        EXPECT_EQ(KavUi_LivePages(), start.pages);
    }
}

// The entries that reach the library through the spooler: the advanced settings, and the
// document settings without a prompt, which the sheet function answers alone.
TEST_F(SheetEntryTest, TheSpoolerReachesTheSheetFunctionAndTheAdvancedSettings) {
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_.h, name_.data(), nullptr, nullptr, 0),
              LONG(kRecordBytes));
    Output out;
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_.h, name_.data(), out.record(), nullptr, DM_OUT_BUFFER),
              1);
    EXPECT_EQ(kavtest::utf8(out.record()->dmDeviceName), kavtest::utf8(name_));
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer_.h, name_.data(), nullptr, nullptr), 1);
}

// PrinterProperties traces its entry and the sheet's result it answers from; the sheet
// functions it starts trace their own lines between.
TEST_F(SheetEntryTest, PrinterPropertiesIsTraced) {
    traceEntryPoints();
    EXPECT_FALSE(PrinterProperties(nullptr, nullptr));
    const std::string trace = traced();
    EXPECT_EQ(trace.rfind("IN <<PrinterProperties\n", 0), 0u) << trace;
    const std::string end = "OUT>>PrinterProperties RetValue = 0\n\n";
    ASSERT_GE(trace.size(), end.size());
    EXPECT_EQ(trace.substr(trace.size() - end.size()), end) << trace;
    EXPECT_NE(trace.find("IN <<DrvDevicePropertySheets\nOUT>>DrvDevicePropertySheets RetValue = -1"),
              std::string::npos)
        << trace;
}

// ---- the printer sheet -------------------------------------------------------------

class PrinterSheetTest : public SheetEntryTest {
protected:
    // The stored printer data record, empty when there is none.
    std::vector<BYTE> storedPrinterData() {
        DWORD size = 0;
        if (!qdGetPrinterDataFromRegistry(printer_.h, PD_KIND_PRINTER_DATA, nullptr, &size))
            return {};
        std::vector<BYTE> bytes(size < PRINTERDATA_SIZE ? PRINTERDATA_SIZE : size);
        if (!qdGetPrinterDataFromRegistry(printer_.h, PD_KIND_PRINTER_DATA, bytes.data(), &size))
            return {};
        return bytes;
    }
    static DWORD setting(std::vector<BYTE>& record, WORD id) {
        return kavtest::settingNumber(id, nullptr, reinterpret_cast<PrinterData*>(record.data()));
    }
};

// The printer data of the sheet go to the printer after OK and after Cancel, unless the
// stored ones carry a higher version.
TEST_F(PrinterSheetTest, TheSheetsPrinterDataAreWrittenUnlessNewerOnesAreStored) {
    constexpr WORD kFinisher = 4101;
    struct Case {
        const char* what;
        int storedVersionStep; // stored 8203 against the sheet's
        LRESULT sheetResult;
        bool written;
    } cases[] = {
        {"OK", 0, CPSUI_OK, true},
        {"Cancel", 0, CPSUI_CANCEL, true},
        {"OK over older data", -1, CPSUI_OK, true},
        {"OK over newer data", 1, CPSUI_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(clearPrinterData(kTestPrinter));
        DEVICEPROPERTYHEADER header = deviceHeader(printer_.h);
        FakeSheet sheet(&header);
        ASSERT_EQ(sheet.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_INIT), 1);
        PrinterData* current = sheet.table()->current.printerData;
        const DWORD version = kavtest::settingNumber(DDMID_PD_DRIVERVERSION, nullptr, current);
        // Stored data with the finisher off and a version of their own.
        std::vector<BYTE> stored(PRINTERDATA_SIZE);
        std::memcpy(stored.data(), current, PRINTERDATA_SIZE);
        auto* storedRecord = reinterpret_cast<PrinterData*>(stored.data());
        ASSERT_TRUE(ddm_SetNumber(kFinisher, nullptr, storedRecord, 0));
        ASSERT_TRUE(ddm_SetNumber(DDMID_PD_DRIVERVERSION, nullptr, storedRecord,
                                  DWORD(int(version) + c.storedVersionStep)));
        ASSERT_TRUE(qdSavePrinterDataToRegistry(printer_.h, stored.data(), PRINTERDATA_SIZE,
                                                PD_KIND_PRINTER_DATA, nullptr));
        // The sheet's own: the finisher installed.
        ASSERT_TRUE(ddm_SetNumber(kFinisher, nullptr, current, 1));
        EXPECT_EQ(sheet.result(DrvDevicePropertySheets, c.sheetResult), 1);
        EXPECT_EQ(sheet.info.Result, ULONG_PTR(c.sheetResult));
        std::vector<BYTE> after = storedPrinterData();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(setting(after, kFinisher), c.written ? 1u : 0u);
        EXPECT_EQ(setting(after, DDMID_PD_DRIVERVERSION) & 0xFFFF,
                  DWORD(int(version) + (c.written ? 0 : c.storedVersionStep)) & 0xFFFF);
        EXPECT_EQ(sheet.call(DrvDevicePropertySheets, PROPSHEETUI_REASON_DESTROY), 1);
    }
}

// PrinterProperties tests the user's right by writing "Permission": a handle that may not
// write printer data opens the sheet read-only, and its OK stores no printer data.
TEST_F(PrinterSheetTest, PrinterPropertiesOpensReadOnlyWithoutTheRightToWrite) {
    const KAVUI_ACTION ok{KAVUI_CLICK, IDOK, 0, 0, nullptr};
    struct Case {
        const char* what;
        ACCESS_MASK access;
        DWORD administrator; // the machine's user
        bool stored;
    } cases[] = {
        {"a handle with all access", PRINTER_ALL_ACCESS, 1, true},
        {"a handle that may only print", PRINTER_ACCESS_USE, 1, false},
        {"a user who is no administrator", PRINTER_ACCESS_USE, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(clearPrinterData(kTestPrinter));
        ASSERT_TRUE(SetSPLUMName(printer_.h));
        setDword(u"IsAdministrator", c.administrator);
        PrinterHandle printer(openPrinter(kTestPrinter, c.access));
        KavUi_SetDriverPresent(TRUE);
        KavUi_PushAction(&ok);
        EXPECT_TRUE(PrinterProperties(nullptr, printer.h));
        const auto values = printerDataOf(kTestPrinter);
        EXPECT_EQ(values.count(u"Permission"), c.stored ? 1u : 0u);
        EXPECT_EQ(values.count(u"PrinterDataSize"), c.stored ? 1u : 0u);
    }
}

// ---- the sheet's data --------------------------------------------------------------

// The user-defined sizes come from the forms of their default names, in tenths of a
// millimetre; a size whose form is missing is A4.
TEST_F(SheetEntryTest, UserDefinedSizesComeFromTheForms) {
    WCHAR changed[64] = {}, missing[64] = {};
    ASSERT_TRUE(qdLib_GetUsrDefPap_DefaultName(3, changed, 64));
    ASSERT_TRUE(qdLib_GetUsrDefPap_DefaultName(7, missing, 64));
    FORM_INFO_1W form{};
    form.pName = changed;
    form.Size = {150000, 200500};
    form.ImageableArea = {0, 0, 150000, 200500};
    ASSERT_TRUE(SetFormW(printer_.h, changed, 1, reinterpret_cast<LPBYTE>(&form)));
    // A form gone from the database; the sheet of a user who may not add forms cannot
    // put it back.
    HKEY forms = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0,
                            KEY_SET_VALUE, &forms),
              ERROR_SUCCESS);
    RegDeleteValueW(forms, missing);
    RegCloseKey(forms);
    DWORD needed = 0;
    GetFormW(printer_.h, missing, 1, nullptr, 0, &needed);
    ASSERT_EQ(needed, 0u);
    PrinterHandle user(openPrinter(kTestPrinter, PRINTER_ACCESS_USE));
    uiLParamTbl* table = FillUiLParam(user.h, nullptr, 0);
    ASSERT_NE(table, nullptr);
    struct {
        WORD slot;
        DWORD width, length;
    } cases[] = {{3, 1500, 2005}, {7, 2100, 2970}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(kavtest::settingNumber(WORD(5889 + c.slot), nullptr, table->current.printerData), c.width);
        EXPECT_EQ(kavtest::settingNumber(WORD(5909 + c.slot), nullptr, table->current.printerData), c.length);
    }
    destroyUiLParam(table);
}

// ---- the fax address list ----------------------------------------------------------

struct FaxListFree {
    void operator()(uiFaxAdrListInfo* block) const {
        uiNonDev_FreeFaxAdrEntries(block);
        qdlib_MemFree(block);
    }
};
using FaxList = std::unique_ptr<uiFaxAdrListInfo, FaxListFree>;

FaxList faxList(int entries) {
    FaxList block(uiNonDev_AllocFaxAdrList());
    std::memcpy(block->comment1, u"first comment", 28);
    std::memcpy(block->comment2, u"second", 14);
    for (int i = 0; i < entries; ++i) {
        auto* entry = static_cast<DFaxEntry*>(qdlib_MemAlloc(DFAX_ENTRY_SIZE));
        entry->wNumberKind = 2;
        const std::u16string number = kavtest::utf16("0312345" + std::to_string(i));
        std::memcpy(entry->szNumber, number.c_str(), number.size() * 2);
        entry->wCommMode = WORD(i);
        uiComChainListAdd(block->list, 0, UI_CHAIN_ANY_KEY, entry);
    }
    return block;
}

// A list of n entries is stored as a blob of 1442 + 742 n bytes and reads back in the
// order the entries were added; more than 86 entries do not fit and are refused.
TEST_F(SheetEntryTest, TheFaxListRoundTripsThroughItsBlob) {
    BYTE nonDev[NONDEVDAT_SIZE] = {};
    ASSERT_TRUE(nonDev_SetDefaultData(printer_.h, nonDev));
    for (int n : {0, 1, 3, 86}) {
        SCOPED_TRACE(n);
        WCHAR file[MAX_PATH] = {};
        ASSERT_TRUE(MakeTempFileName(file));
        FaxList saved = faxList(n);
        ASSERT_TRUE(uiNonDev_SaveNonDevDat(printer_.h, handle_.get(), file, SHEET_STORAGE_FILE, saved.get(),
                                           nonDev, nullptr, 0));
        LPBYTE blob = nullptr;
        BYTE readBack[NONDEVDAT_SIZE] = {};
        ASSERT_TRUE(nonDev_LoadNonDevDat(nullptr, nullptr, file, nullptr, &blob, readBack, nullptr, nullptr));
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(GlobalSize(blob), SIZE_T(1442 + 742 * n));
        EXPECT_EQ(std::memcmp(blob, u"DFAX001", 16), 0);
        EXPECT_EQ(blob[16] | blob[17] << 8, n);
        GlobalFree(blob);

        FaxList loaded(uiNonDev_AllocFaxAdrList());
        ASSERT_TRUE(uiNonDev_LoadNonDevDat(printer_.h, handle_.get(), file, SHEET_STORAGE_FILE, loaded.get(),
                                           readBack, nullptr, nullptr));
        EXPECT_EQ(std::u16string(loaded->comment1), u"first comment");
        EXPECT_EQ(std::u16string(loaded->comment2), u"second");
        ASSERT_EQ(uiComChainListGetTblNum(loaded->list), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(std::memcmp(uiComChainListGetDataByIndex(loaded->list, DWORD(i)),
                                  uiComChainListGetDataByIndex(saved->list, DWORD(i)), DFAX_ENTRY_SIZE),
                      0)
                << i;
    }
    // 87 entries: refused, the file is left as it was.
    WCHAR file[MAX_PATH] = {};
    ASSERT_TRUE(MakeTempFileName(file));
    EXPECT_FALSE(uiNonDev_SaveNonDevDat(printer_.h, handle_.get(), file, SHEET_STORAGE_FILE,
                                        faxList(87).get(), nonDev, nullptr, 0));
    EXPECT_EQ(readHostFile(host(file)), "");
    // Missing arguments.
    EXPECT_FALSE(uiNonDev_SaveNonDevDat(nullptr, nullptr, nullptr, 2, nullptr, nonDev, nullptr, 0));
    EXPECT_FALSE(uiNonDev_SaveNonDevDat(printer_.h, nullptr, nullptr, 2, nullptr, nullptr, nullptr, 0));
    uiFaxAdrListInfo noList{};
    EXPECT_FALSE(uiNonDev_SaveNonDevDat(printer_.h, nullptr, file, 1, &noList, nonDev, nullptr, 0));
}

// Storage kinds 2 and 3 (the default, and a record whose data once lay in a file) go to
// and come from the printer data alike.
TEST_F(SheetEntryTest, StorageKindsTwoAndThreeAreAlike) {
    BYTE nonDev[NONDEVDAT_SIZE] = {};
    ASSERT_TRUE(nonDev_SetDefaultData(printer_.h, nonDev));
    for (WORD kind : {WORD(SHEET_STORAGE_DEFAULT), WORD(SHEET_STORAGE_FROM_FILE)}) {
        SCOPED_TRACE(kind);
        ASSERT_NO_FATAL_FAILURE(clearPrinterData(kTestPrinter));
        nonDev[200] = BYTE(kind);
        ASSERT_TRUE(
            uiNonDev_SaveNonDevDat(printer_.h, handle_.get(), nullptr, kind, nullptr, nonDev, nullptr, 0));
        for (WORD readKind : {WORD(SHEET_STORAGE_DEFAULT), WORD(SHEET_STORAGE_FROM_FILE)}) {
            BYTE back[NONDEVDAT_SIZE] = {};
            ASSERT_TRUE(uiNonDev_LoadNonDevDat(printer_.h, handle_.get(), nullptr, readKind, nullptr, back,
                                               nullptr, nullptr));
            EXPECT_EQ(back[200], BYTE(kind));
        }
    }
}

} // namespace
