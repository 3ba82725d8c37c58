// The common property-sheet interface ("compstui.dll" of the platform): a sheet
// function's reasons in order, its pages run as one sheet, each CPSFUNC_SET_RESULT
// forwarded to it; and the spooler's calls that open a configuration library's sheets
// (DocumentPropertiesW with DM_IN_PROMPT, PrinterProperties) with the sheet double.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/printers.h"
#include "support/window_system.h"
#include "winapi/compstui.h"
#include "winapi/gdi_records.h"
#include "winapi/printer_driver.h"

namespace fs = std::filesystem;

namespace {

using namespace kavtest;
using Lines = std::vector<std::string>;

// Loads the module, looks up the entry by name, calls it and frees the module once the sheet is
// done. Without an entry it answers -1, which a caller sees as a failure of the interface.
LONG WINAPI callInterface(HWND owner, PFNPROPSHEETUI function, LPARAM lParam, LPDWORD result) {
    HMODULE compstui = LoadLibraryW(u"COMPSTUI.DLL"); // found without regard to case
    EXPECT_NE(compstui, nullptr);
    // The step through void (*)() is the usual way to turn one function pointer type into another
    // without a compiler warning.
    auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void (*)()>(GetProcAddress(compstui, "CommonPropertySheetUIW")));
    EXPECT_NE(entry, nullptr);
    const LONG r = entry ? entry(owner, function, lParam, result) : -1;
    FreeLibrary(compstui);
    return r;
}

// The sheet function under test: three pages, each sending CPSFUNC_SET_RESULT with its
// own handle at PSN_APPLY; what it hears goes to `heard`.
struct SheetFunction {
    Lines heard;
    WORD headerFlags = 0;
    // Returned for the INIT reason; a value below zero makes the sheet fail before it is shown.
    LONG initAnswer = 1;
    int pages = 3;
    // In the order the pages were added, so a page's number is also the index of its handle.
    std::vector<LONG_PTR> handles;
    // Kept so that the page procedure, which is not handed this record, can send its result
    // through pfnComPropSheet.
    PROPSHEETUI_INFO* info = nullptr;
    // The pages refer to these templates by pointer, so they must stay in place until the sheet
    // has ended.
    std::vector<DialogTemplate> templates;
    // Called from WM_INITDIALOG of each page with the sheet's frame, so a test can look at the
    // frame while it exists.
    std::function<void(HWND frame)> onPageInit;
    int released = 0;
}* sheet = nullptr;

INT_PTR CALLBACK pageProcedure(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    // The page number is stored here by WM_INITDIALOG; until then the value is not yet that of the
    // page.
    const int page = int(GetWindowLongPtrW(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        // For a property page, lParam of WM_INITDIALOG points to its PROPSHEETPAGEW, whose own
        // lParam is the page number given when it was added.
        SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
        if (sheet->onPageInit)
            sheet->onPageInit(GetParent(dlg));
        return TRUE;
    }
    // A click on the option marks the page as changed, which is what enables the Apply button.
    if (msg == WM_COMMAND) {
        PropSheet_Changed(GetParent(dlg), dlg);
        return TRUE;
    }
    if (msg == WM_NOTIFY && reinterpret_cast<const PSHNOTIFY*>(lp)->hdr.code == PSN_APPLY) {
        PROPSHEETUI_INFO* info = sheet->info;
        // Sent under the page's own handle, so the sheet function can tell which page the result
        // came from.
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, LPARAM(sheet->handles[size_t(page)]),
                              CPSUI_OK);
        // A dialog procedure's return value only says that the message was handled; the answer to
        // the notification itself goes into DWLP_MSGRESULT.
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
    }
    return FALSE;
}

// Counts the pages being freed. The callback is also asked before a page is created, and there a
// zero would prevent it, hence the constant 1.
UINT CALLBACK release(HWND, UINT msg, PROPSHEETPAGEW*) {
    if (msg == PSPCB_RELEASE)
        ++sheet->released;
    return 1;
}

// Answers the reasons in turn and notes each in `heard`: INIT adds the pages, the header reason
// gives caption and flags, SET_RESULT names the sending page, DESTROY ends it. The state is
// reached through the global `sheet`, so a test must have set that pointer first.
LONG WINAPI sheetFunction(PPROPSHEETUI_INFO info, LPARAM lParam) {
    sheet->info = info;
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            // The caller's value arrives twice, as the argument and in the record; 42 is noted as
            // "init 42 42".
            sheet->heard.push_back("init " + std::to_string(lParam) + " " + std::to_string(info->lParamInit));
            for (int i = 0; i < sheet->pages; ++i) {
                PROPSHEETPAGEW r{};
                r.dwSize = sizeof r;
                r.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK;
                r.pResource = sheet->templates[size_t(i)].get();
                r.pfnDlgProc = pageProcedure;
                r.lParam = i;
                r.pfnCallback = release;
                const LONG_PTR h = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                         LPARAM(CreatePropertySheetPageW(&r)), 0);
                // The handle returned for an added page is zero when adding failed.
                EXPECT_NE(h, 0);
                sheet->handles.push_back(h);
            }
            return sheet->initAnswer;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            EXPECT_EQ(header->cbSize, sizeof(PROPSHEETUI_INFO_HEADER));
            // The interface reads the title after this function has returned, so it cannot be a
            // local array.
            static char16_t title[] = u"Printer";
            header->pTitle = title;
            header->Flags = sheet->headerFlags;
            sheet->heard.push_back("header");
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto* r = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            // Stays -1 when no page has this handle, which would then show in the noted line.
            int page = -1;
            for (size_t i = 0; i < sheet->handles.size(); ++i)
                if (reinterpret_cast<HANDLE>(sheet->handles[i]) == r->hSetResult)
                    page = int(i);
            sheet->heard.push_back("set_result " + std::to_string(page) + " " + std::to_string(r->Result));
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY:
            sheet->heard.push_back("destroy");
            return 1;
    }
    return -1;
}

// Chooses a page by its index from zero, as a user would on the row of tabs.
KAVUI_ACTION tab(int index) {
    return {KAVUI_CHOOSE, KAVUI_SHEET_TABS, index, 0, nullptr};
}
KAVUI_ACTION click(int id) {
    return {KAVUI_CLICK, id, 0, 0, nullptr};
}
constexpr WORD kOption = 300;

class CommonSheets : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        // Three templates to match the default of three pages; a test may lower `pages` but not
        // raise it above the number of templates.
        function.templates = {page(u"One"), page(u"Two"), page(u"Three")};
        // The callbacks find their state through this pointer, so it is set before any sheet is
        // opened.
        sheet = &function;
    }
    void TearDown() override {
        // From here on a page or sheet callback would go through a null pointer, so every sheet
        // must have ended within its test.
        sheet = nullptr;
        WindowSystemTest::TearDown();
    }
    static DialogTemplate page(std::u16string_view title) {
        DialogTemplate t(WS_CHILD, 150, 80, title);
        // All pages use the same control id, so click(kOption) acts on whichever page is in front.
        t.add(kButton, kOption, u"Option", BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 10, 10, 80, 12);
        return t;
    }
    static void push(const std::vector<KAVUI_ACTION>& actions) {
        KavUi_SetDriverPresent(TRUE);
        for (const KAVUI_ACTION& a : actions)
            KavUi_PushAction(&a);
    }
    SheetFunction function;
};

TEST_F(CommonSheets, EverySetResultReachesTheSheetFunction) {
    // The option click marks page 0 as changed, the tab creates page 1, and then Apply and OK each
    // go through both. Page 2 is never opened, so it sends no result.
    push({click(kOption), tab(1), click(ID_APPLY_NOW), click(IDOK)});
    // A value the interface does not produce here, so an unwritten result can be told from a
    // written one.
    DWORD result = 77;
    EXPECT_GT(callInterface(nullptr, sheetFunction, 42, &result), 0);
    EXPECT_EQ(result, DWORD(CPSUI_OK));
    // Apply on two created pages, then OK: one SET_RESULT per page and cycle.
    EXPECT_EQ(function.heard, (Lines{"init 42 42", "header", "set_result 0 1", "set_result 1 1",
                                     "set_result 0 1", "set_result 1 1", "destroy"}));
    HANDLE handle = nullptr;
    LRESULT r = 0;
    // The call returns how many results were recorded, 2 pages times 2 cycles, and fills in number
    // 3, the last one, which came from page 1.
    ASSERT_EQ(KavUi_SheetSetResults(3, &handle, &r), 4);
    EXPECT_EQ(handle, reinterpret_cast<HANDLE>(function.handles[1]));
    EXPECT_EQ(r, CPSUI_OK);
    // The third page was never shown but was added, so it is released as well.
    EXPECT_EQ(function.released, 3); // the pages went with the sheet
}

TEST_F(CommonSheets, TheHeaderGivesTheCaptionAndTheApplyButton) {
    struct Row {
        WORD flags;
        const char16_t* caption;
        bool apply;
    };
    const Row rows[] = {
        {0, u"Printer", true},
        {PSUIHDRF_NOAPPLYNOW, u"Printer", false},
        {PSUIHDRF_PROPTITLE | PSUIHDRF_NOAPPLYNOW, u"Properties for Printer", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // One fixture serves all rows, and both lists only grow. Left as they are, the old handles
        // would come before those of the new pages.
        function.heard.clear();
        function.handles.clear();
        function.headerFlags = row.flags;
        std::u16string caption;
        bool apply = false;
        // Runs while the first page is created. The caption and the buttons must already be in
        // place by then, since they are read here and the frame is gone after the call.
        function.onPageInit = [&](HWND frame) {
            char16_t text[64];
            GetWindowTextW(frame, text, 64);
            caption = text;
            apply = GetDlgItem(frame, ID_APPLY_NOW) != nullptr;
        };
        push({click(IDCANCEL)});
        DWORD result = 77;
        // A cancelled sheet is not a failure: the return value is still above zero, and the choice
        // is found only in `result`.
        EXPECT_EQ(callInterface(nullptr, sheetFunction, 0, &result), 1);
        EXPECT_EQ(result, DWORD(CPSUI_CANCEL));
        EXPECT_EQ(caption, row.caption);
        EXPECT_EQ(apply, row.apply);
        EXPECT_EQ(function.heard, (Lines{"init 0 0", "header", "destroy"}));
    }
}

TEST_F(CommonSheets, FailuresAnswerBelowZeroAndStillDestroy) {
    // INIT fails after adding a page: DESTROY follows, the page is freed, no result.
    function.pages = 1;
    function.initAnswer = -1;
    push({click(IDOK)});
    DWORD result = 77;
    EXPECT_LT(callInterface(nullptr, sheetFunction, 0, &result), 0);
    // After a failure the caller's result is left as it was.
    EXPECT_EQ(result, 77u);
    EXPECT_EQ(function.heard, (Lines{"init 0 0", "destroy"}));
    EXPECT_EQ(function.released, 1);
    EXPECT_EQ(KavUi_LiveWindows(), 0);

    // A sheet without pages.
    function.heard.clear();
    function.pages = 0;
    function.initAnswer = 1;
    EXPECT_LT(callInterface(nullptr, sheetFunction, 0, &result), 0);
    // Here INIT succeeded, so the header is still asked for before the missing pages make the call
    // fail.
    EXPECT_EQ(function.heard, (Lines{"init 0 0", "header", "destroy"}));

    // Cleared first, so that the error read below can only come from the call without a function.
    SetLastError(0);
    EXPECT_LT(callInterface(nullptr, nullptr, 0, &result), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(CommonSheets, TheModuleIsThePlatformsOwn) {
    HMODULE a = LoadLibraryW(u"compstui.dll");
    // Neither the folder, the case nor a missing extension makes a difference: all three names
    // lead to one module.
    HMODULE b = LoadLibraryW(u"C:\\Windows\\System32\\CompStui.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleHandleW(u"compstui"), a);
    SetLastError(0);
    // Only the wide entry is exported.
    EXPECT_EQ(GetProcAddress(a, "CommonPropertySheetUIA"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    // Two loads, so two releases; GetModuleHandleW adds no reference and needs none.
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
}

// ---- the spooler's sheet calls with the sheet double as the configuration library ----

class SpoolerSheets : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        const std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        fs::create_directories(host(dir));
        // The same folder gets two libraries: one with the sheets and one without, each
        // configuring a printer of its own.
        fs::copy_file(KAV_SHEET_DOUBLE, host(dir + u"sheets.dll"), fs::copy_options::overwrite_existing);
        fs::copy_file(KAV_SHEET_DOUBLE_BARE, host(dir + u"bare.dll"), fs::copy_options::overwrite_existing);
        for (const char16_t* file : {u"kavrodhk.dll", u"KAVC3520.DDD"})
            writeHostFile(host(dir + file), "driver file");
        log_ = root() + "/sheets.log";
        // The sheet double finds its log through the environment, so the name is set before a
        // printer or a library is used.
        setenv("KAV_SHEET_LOG", log_.c_str(), 1);
        addPrinter(u"P1", u"sheets.dll", printer);
        addPrinter(u"Bare", u"bare.dll", bare);
    }
    void TearDown() override {
        // The variable belongs to the whole process and would otherwise still be set in the tests
        // that follow.
        unsetenv("KAV_SHEET_LOG");
        WindowSystemTest::TearDown();
    }

    // A driver named after the printer, configured by `library`, and its printer.
    void addPrinter(const char16_t* name, const char16_t* library, Printer& p) {
        // Local copies, because the records take pointers to writable text.
        std::u16string n = name, driver = u"kavrodhk.dll", data = u"KAVC3520.DDD", config = library,
                       port = u"FILE:";
        DRIVER_INFO_2W d{3, n.data(), nullptr, driver.data(), data.data(), config.data()};
        // A failed ASSERT leaves only this function; SetUp would go on to the next printer.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&d)));
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pPortName = port.data();
        info.pDriverName = n.data();
        *p.out() = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(p.get(), nullptr) << GetLastError();
    }

    // Reads the log and deletes it, so each call returns just the lines written since the one
    // before. A log that does not exist gives an empty list.
    Lines takeLog() {
        Lines lines;
        if (!hostFileExists(log_))
            return lines;
        std::string text = readHostFile(log_);
        fs::remove(log_);
        for (size_t at = 0; at < text.size();) {
            // A last line without a line end is kept: substr then takes the rest and the loop
            // stops.
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    Printer printer, bare;
    std::string log_;
};

TEST_F(SpoolerSheets, DocumentPropertiesWithAPromptShowsTheLibrarysDocumentSheet) {
    std::u16string device = u"P1";
    // The size includes the 16 bytes beyond DEVMODEW that the library asks for, as the test
    // without a prompt confirms.
    std::vector<BYTE> out(sizeof(DEVMODEW) + 16, 0);
    auto* output = reinterpret_cast<DEVMODEW*>(out.data());
    const DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER;
    struct Row {
        std::vector<KAVUI_ACTION> actions;
        LONG answer;
        Lines log;
    };
    // The two mode bits are 4 for the prompt and 2 for the output, which gives the 6 in the line.
    const std::string init = "document INIT printer=P1 mode=6 out=" + std::to_string(out.size());
    // With an output buffer the size is asked for before the sheet opens. Page 1 appears only in
    // the first row, where its tab is chosen. A cancel applies no page, so no SET_RESULT comes
    // before DESTROY.
    const Row rows[] = {
        {{tab(1), click(IDOK)},
         IDOK,
         {"document size mode=0", init, "document GET_INFO_HEADER", "page 0 init", "page 1 init",
          "page 0 apply", "document SET_RESULT first 1", "page 1 apply", "document DESTROY"}},
        {{click(IDCANCEL)},
         IDCANCEL,
         {"document size mode=0", init, "document GET_INFO_HEADER", "page 0 init", "document DESTROY"}},
    };
    for (const Row& r : rows) {
        // Cleared for each row; after the cancel the name must still be empty, which shows that no
        // settings were written.
        std::memset(out.data(), 0, out.size());
        KavUi_SetDriverPresent(TRUE);
        for (const KAVUI_ACTION& a : r.actions)
            KavUi_PushAction(&a);
        EXPECT_EQ(DocumentPropertiesW(nullptr, printer.get(), device.data(), output, nullptr, mode),
                  r.answer);
        EXPECT_EQ(takeLog(), r.log);
        EXPECT_EQ(std::u16string(output->dmDeviceName), r.answer == IDOK ? u"sheet" : u"");
    }
    // The user's defaults: the mode reaches the sheet function as given.
    const KAVUI_ACTION ok = click(IDOK);
    KavUi_PushAction(&ok);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer.get(), device.data(), nullptr, nullptr,
                                  DM_IN_PROMPT | DM_USER_DEFAULT),
              IDOK);
    const Lines log = takeLog();
    ASSERT_GE(log.size(), 1u);
    // 68 is 64 for the user's defaults and 4 for the prompt. There is no output buffer, so the log
    // begins with INIT and not with a question for the size.
    EXPECT_EQ(log[0], "document INIT printer=P1 mode=68 out=0");
}

// Without a prompt the library's sheet function answers alone, without a call record;
// the advanced settings need the library's own entry.
TEST_F(SpoolerSheets, WithoutAPromptTheSheetFunctionAnswersAlone) {
    std::u16string device = u"P1";
    // Mode 0 asks for the number of bytes the settings need, here the public record and 16 more.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer.get(), device.data(), nullptr, nullptr, 0),
              LONG(sizeof(DEVMODEW) + 16));
    EXPECT_EQ(takeLog(), Lines{"document size mode=0"});
    SetLastError(0);
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, printer.get(), device.data(), nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
    // Without a printer handle the answer is the same -1.
    EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, nullptr, device.data(), nullptr, nullptr), -1);
}

TEST_F(SpoolerSheets, PrinterPropertiesIsTheLibrarysExport) {
    struct Row {
        KAVUI_ACTION action;
        BOOL answer;
        Lines log;
    };
    // The last line of each log comes from the library's export, written once the sheet is
    // destroyed. OK and Cancel are told apart by its result, which is also what the caller gets.
    const Row rows[] = {
        {click(IDOK),
         TRUE,
         {"device INIT flags=0", "device GET_INFO_HEADER", "page 0 init", "page 0 apply",
          "device SET_RESULT first 1", "device DESTROY", "PrinterProperties 1 result=1"}},
        {click(IDCANCEL),
         FALSE,
         {"device INIT flags=0", "device GET_INFO_HEADER", "page 0 init", "device DESTROY",
          "PrinterProperties 1 result=0"}},
    };
    for (const Row& r : rows) {
        KavUi_PushAction(&r.action);
        EXPECT_EQ(PrinterProperties(nullptr, printer.get()), r.answer);
        EXPECT_EQ(takeLog(), r.log);
    }
}

TEST_F(SpoolerSheets, ALibraryWithoutTheSheetsFails) {
    std::u16string device = u"Bare";
    // Without a sheet function the prompt goes to DrvDocumentProperties.
    EXPECT_EQ(DocumentPropertiesW(nullptr, bare.get(), device.data(), nullptr, nullptr, DM_IN_PROMPT),
              IDCANCEL);
    // The library receives the mode as given, 4 for the prompt alone.
    EXPECT_EQ(takeLog(), Lines{"DrvDocumentProperties device=Bare mode=4"});
    SetLastError(0);
    // The handle is good here and the export is what is missing; the null handle below gives a
    // different error.
    EXPECT_FALSE(PrinterProperties(nullptr, bare.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
    EXPECT_FALSE(PrinterProperties(nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Neither failed call reached a library, so nothing was logged.
    EXPECT_TRUE(takeLog().empty());
}

} // namespace
