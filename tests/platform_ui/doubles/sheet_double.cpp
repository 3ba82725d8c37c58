// A driver's configuration library with a document sheet and a printer sheet of two
// pages each ("First", "Second"), shown through the common property-sheet interface.
// Every call of a sheet function and what the pages hear append a line to the file
// named by $KAV_SHEET_LOG. The first page sends CPSFUNC_SET_RESULT (its own handle,
// CPSUI_OK) at each PSN_APPLY, after writing its copies edit into the output record;
// the second page asks with a Yes/No box before its option goes on (No leaves it off);
// More... opens a modal dialog whose count becomes the page's copies at its OK; Browse...
// and Colour... ask a file chooser and a colour chooser.
// PrinterProperties starts the printer sheet itself, as a
// driver does. Built with KAV_SHEET_DOUBLE_BARE it has only DrvDocumentProperties.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavplat_text.h"
#include "winapi/common_dialogs.h"
#include "winapi/compstui.h"
#include "winapi/gdi_records.h"
#include "winapi/printer_driver.h"
#include "winapi/windows.h"

// C linkage keeps the plain name for a lookup by GetProcAddress, and default visibility exports it
// even when the library is built with hidden symbols.
#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

// The file is opened to append and closed again for each line, so a line can be read as soon as
// the call returns and earlier lines stay. Without the variable, or when the file cannot be
// opened, the line is dropped and the caller goes on.
void log(const std::string& line) {
    const char* file = std::getenv("KAV_SHEET_LOG");
    if (file == nullptr)
        return;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

[[maybe_unused]] std::string text(LPCWSTR s) {
    return s ? kavplat::to_utf8(s) : std::string("null");
}

} // namespace

#ifdef KAV_SHEET_DOUBLE_BARE

// Shows nothing and touches neither DEVMODE: the call is logged and answered as if the user had
// cancelled.
DOUBLE_API LONG WINAPI DrvDocumentProperties(HWND, HANDLE, LPWSTR pDeviceName, DEVMODEW*, DEVMODEW*,
                                             DWORD fMode) {
    log("DrvDocumentProperties device=" + text(pDeviceName) + " mode=" + std::to_string(fMode));
    return IDCANCEL;
}

#else

namespace {

// Dialog templates of 8 points, written field by field.
struct TemplateBytes {
    std::vector<uint8_t> b;
    // Low byte first, as the template format wants: 0x0080 becomes 80 00.
    void word(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void dword(DWORD v) {
        word(uint16_t(v));
        word(uint16_t(v >> 16));
    }
    void str(std::u16string_view s) {
        for (char16_t c : s)
            word(uint16_t(c));
        word(0);
    }
    // Writes the DLGTEMPLATE header: style, extended style, item count, x, y, width and height,
    // then zero words for no menu and the default dialog class, then the title. The items value
    // must match the number of item() calls that follow, as nothing here counts them. A style with
    // DS_SETFONT would also need a font size and face after the title.
    TemplateBytes(DWORD style, int items, int cx, int cy, std::u16string_view title) {
        dword(style);
        dword(0);
        word(uint16_t(items));
        word(0);
        word(0);
        word(uint16_t(cx));
        word(uint16_t(cy));
        word(0);
        word(0);
        str(title);
    }
    void item(DWORD style, int x, int y, int cx, int cy, int id, uint16_t cls, std::u16string_view text) {
        // Each item has to start on a multiple of 4 bytes. The header with the title "First" takes
        // 22 + 12 = 34 bytes, so two zeros bring the item to 36; with "Second" it is 36 already
        // and nothing is added.
        while (b.size() % 4)
            b.push_back(0);
        dword(style);
        dword(0);
        word(uint16_t(x));
        word(uint16_t(y));
        word(uint16_t(cx));
        word(uint16_t(cy));
        word(uint16_t(id));
        // 0xFFFF says that the class is given as an ordinal and not as a string: 0x80 button, 0x81
        // edit, 0x82 static, 0x83 list box, 0x85 combo box.
        word(0xFFFF);
        word(cls);
        str(text);
        // No creation data follows the item.
        word(0);
    }
};

// A page with a check box, a labelled edit for the copies, a disabled push button, a
// button that opens the copies dialog, two that ask a file and a colour chooser, and a
// list and a drop-down list filled when the page is made.
std::vector<uint8_t> page_template(std::u16string_view title) {
    // The 11 is the number of items below and changes with them. Their order is also the tab
    // order, and a label's mnemonic moves the focus to the control after it, so each label stands
    // right before its own control.
    TemplateBytes t(WS_CHILD, 11, 220, 100, title);
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 10, 80, 12, 300, 0x80, u"Option");
    t.item(WS_CHILD | WS_VISIBLE, 10, 28, 40, 8, 301, 0x82, u"&Copies:");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 55, 26, 40, 12, 302, 0x81, u"");
    t.item(WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 10, 44, 60, 14, 303, 0x80, u"Locked");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 80, 44, 60, 14, 304, 0x80, u"&More...");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 62, 60, 14, 305, 0x80, u"&Browse...");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 80, 62, 60, 14, 306, 0x80, u"Colo&ur...");
    t.item(WS_CHILD | WS_VISIBLE, 145, 4, 60, 8, 309, 0x82, u"&Media:");
    // LBS_USETABSTOPS makes the list expand the tab character in the first media name.
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY | LBS_USETABSTOPS, 145, 14, 70, 40,
           310, 0x83, u"");
    t.item(WS_CHILD | WS_VISIBLE, 145, 58, 60, 8, 311, 0x82, u"&Source:");
    // The height of 40 includes the room of the dropped list.
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 145, 68, 60, 40, 312, 0x85, u"");
    return t.b;
}

// The copies dialog: an edit whose text goes into the page's copies at OK.
std::vector<uint8_t> more_template() {
    TemplateBytes t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 4, 150, 60, u"More");
    t.item(WS_CHILD | WS_VISIBLE, 10, 12, 40, 8, 400, 0x82, u"Count:");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 55, 10, 40, 12, 401, 0x81, u"");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 30, 38, 50, 14, IDOK, 0x80, u"OK");
    t.item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 90, 38, 50, 14, IDCANCEL, 0x80, u"Cancel");
    return t.b;
}

// Runs the modal copies dialog. The page's window arrives as the init parameter and is kept in
// DWLP_USER, because the OK comes in a later message.
INT_PTR CALLBACK more_procedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(dlg, DWLP_USER, lp);
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        if (LOWORD(wp) == IDOK) {
            // Room for seven characters and the terminator; a longer text is cut.
            char16_t count[8] = {};
            GetDlgItemTextW(dlg, 401, count, 8);
            // 302 is the copies edit of the page, not of this dialog. Cancel skips this step, so
            // the page keeps its old text.
            SetDlgItemTextW(reinterpret_cast<HWND>(GetWindowLongPtrW(dlg, DWLP_USER)), 302, count);
        }
        // The button's id becomes the return value of DialogBoxIndirectParamW, which the page then
        // logs.
        EndDialog(dlg, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

// The one sheet open at a time.
struct Sheet {
    const char* kind = "";
    // The interface's own function, kept from INIT so that a page can call back into the sheet
    // later.
    PFNCOMPROPSHEET function = nullptr;
    HANDLE sheet = nullptr;
    HANDLE first = nullptr; // the first page as the interface named it
    // Stays null for the printer sheet, so code shared by both sheets tests it before use.
    DOCUMENTPROPERTYHEADER* document = nullptr;
    // The pages are created with PSP_DLGINDIRECT and point into these bytes, so they have to live
    // as long as the sheet does.
    std::vector<uint8_t> templates[2];
    // The sheet's header points into this string, so it too must outlast the header call.
    std::u16string title;
};
// Shared by the sheet function and the page procedure. Each INIT replaces it whole, which frees
// the previous templates, so a second sheet must not start while one is open.
Sheet current;

INT_PTR CALLBACK page_procedure(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Reads 0 until WM_INITDIALOG has stored the index, which is why that case takes the index
    // from its own lParam.
    const int page = int(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG: {
            // A property page gets its PROPSHEETPAGEW at WM_INITDIALOG; the lParam inside it is
            // the index, 0 or 1, set when the page was made.
            const int index = int(reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
            SetWindowLongPtrW(dlg, DWLP_USER, index);
            for (const char16_t* media : {u"Plain\t(80 g)", u"Thick", u"Envelope"})
                SendDlgItemMessageW(dlg, 310, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(media));
            for (const char16_t* source : {u"Tray 1", u"Tray 2"})
                SendDlgItemMessageW(dlg, 312, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source));
            SendDlgItemMessageW(dlg, 312, CB_SETCURSEL, 0, 0);
            log(std::string("page ") + std::to_string(index) + " init");
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wp) == 304 && HIWORD(wp) == BN_CLICKED) {
                // The bytes must stay alive for the whole modal call, so they have a name here.
                const std::vector<uint8_t> more = more_template();
                const INT_PTR answer =
                    DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(more.data()), dlg,
                                            more_procedure, reinterpret_cast<LPARAM>(dlg));
                log("page " + std::to_string(page) + " more " + std::to_string(answer));
                return TRUE;
            }
            if (LOWORD(wp) == 305 && HIWORD(wp) == BN_CLICKED) {
                // The buffer starts empty because the chooser takes its content as the name to
                // suggest.
                char16_t path[260] = {};
                OPENFILENAMEW file{};
                file.lStructSize = sizeof file;
                file.hwndOwner = dlg;
                file.lpstrFile = path;
                file.nMaxFile = 260;
                const BOOL chosen = GetOpenFileNameW(&file);
                log("page " + std::to_string(page) + " file " + (chosen ? kavplat::to_utf8(path) : "none"));
                return TRUE;
            }
            if (LOWORD(wp) == 306 && HIWORD(wp) == BN_CLICKED) {
                // ChooseColorW needs an array of 16 custom colours even when none is set.
                COLORREF custom[16] = {};
                CHOOSECOLORW colour{};
                colour.lStructSize = sizeof colour;
                colour.hwndOwner = dlg;
                colour.lpCustColors = custom;
                const BOOL chosen = ChooseColorW(&colour);
                // The colour is logged as a decimal COLORREF: pure red gives 255, pure blue
                // 16711680.
                log("page " + std::to_string(page) + " colour " +
                    (chosen ? std::to_string(colour.rgbResult) : "none"));
                return TRUE;
            }
            // The second page asks before its option goes on.
            if (page == 1 && LOWORD(wp) == 300 && HIWORD(wp) == BN_CLICKED &&
                IsDlgButtonChecked(dlg, 300) == BST_CHECKED) {
                // An automatic check box has already changed by the time BN_CLICKED arrives, so a
                // checked state means it was just turned on; turning it off asks nothing.
                // CheckDlgButton sends no BN_CLICKED, so taking the tick back does not ask again.
                const int answer =
                    MessageBoxW(dlg, u"Turn the option on?", u"Second", MB_YESNO | MB_ICONQUESTION);
                log("page 1 box " + std::to_string(answer));
                if (answer != IDYES)
                    CheckDlgButton(dlg, 300, BST_UNCHECKED);
            }
            return FALSE;
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
            if (n->hdr.code == PSN_APPLY) {
                log("page " + std::to_string(page) + " apply");
                // The first page's copies go into the output record.
                char16_t copies[8] = {};
                // The edit is read last, once the page, the record and DM_COPY are settled. An
                // empty edit gives length 0 and leaves the record's copies alone; "12" sets
                // dmCopies to 12.
                if (page == 0 && current.document && current.document->pdmOut &&
                    (current.document->fMode & DM_COPY) && GetDlgItemTextW(dlg, 302, copies, 8) > 0) {
                    current.document->pdmOut->dmCopies = short(std::atoi(kavplat::to_utf8(copies).c_str()));
                    // The flag tells readers of the record that dmCopies holds a value.
                    current.document->pdmOut->dmFields |= DM_COPIES;
                }
                // Sent after the copies are written. The interface hands it on to the sheet
                // function as SET_RESULT, which adds its own mark to the same record. One page
                // sends it, so an apply across both pages gives one result.
                if (page == 0)
                    current.function(current.sheet, CPSFUNC_SET_RESULT,
                                     reinterpret_cast<LPARAM>(current.first), CPSUI_OK);
            }
            // A dialog procedure returns a notification's answer through DWLP_MSGRESULT, and TRUE
            // says that it is there. At PSN_APPLY, 0 is PSNRET_NOERROR and lets the sheet close.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 0);
            return TRUE;
        }
    }
    return FALSE;
}

// Serves both exported sheet functions. The interface calls it once per reason, starting with
// INIT, which fills the shared state the later reasons read. A handled reason returns 1, an
// unknown one -1.
LONG sheet_function(const char* kind, PPROPSHEETUI_INFO info, LPARAM lParam) {
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT: {
            current = Sheet{};
            current.kind = kind;
            current.function = info->pfnComPropSheet;
            current.sheet = info->hComPropSheet;
            std::string line = std::string(kind) + " INIT";
            // The kind decides which record lParamInit points to, so it has to match the function
            // the sheet was started with.
            if (std::string(kind) == "document") {
                current.document = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
                current.title = kavplat::wview(current.document->pszPrinterName);
                line += " printer=" + text(current.document->pszPrinterName) +
                        " mode=" + std::to_string(current.document->fMode) +
                        " out=" + std::to_string(current.document->cbOut);
            } else {
                const auto* device = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
                current.title = u"Printer";
                line += " flags=" + std::to_string(device->Flags);
            }
            log(line);
            const char16_t* titles[2] = {u"First", u"Second"};
            for (int i = 0; i < 2; ++i) {
                // Stored before the pointer is taken, so that the page refers to the lasting copy.
                current.templates[i] = page_template(titles[i]);
                PROPSHEETPAGEW r{};
                r.dwSize = sizeof r;
                r.dwFlags = PSP_DLGINDIRECT;
                r.pResource = reinterpret_cast<const DLGTEMPLATE*>(current.templates[i].data());
                r.pfnDlgProc = page_procedure;
                r.lParam = i;
                // The interface answers with its own handle for the page. The first one is kept,
                // since a result must be sent in that name and is compared with it later.
                const LONG_PTR h =
                    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                          reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&r)), 0);
                if (i == 0)
                    current.first = reinterpret_cast<HANDLE>(h);
            }
            info->UserData = 1;
            info->Result = 0;
            return 1;
        }
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
            // PROPTITLE lets the system add its "Properties" wording to the title; NOAPPLYNOW
            // leaves out the Apply button.
            header->Flags = PSUIHDRF_PROPTITLE | PSUIHDRF_NOAPPLYNOW;
            header->pTitle = current.title.data();
            log(std::string(kind) + " GET_INFO_HEADER");
            return 1;
        }
        case PROPSHEETUI_REASON_SET_RESULT: {
            const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
            log(std::string(kind) + " SET_RESULT " +
                (result->hSetResult == current.first ? "first" : "other") + " " +
                std::to_string(result->Result));
            // Marks the output record as having passed through this sheet. The 12 bytes are the
            // five letters of "sheet" and the terminator, two bytes each.
            if (current.document && current.document->pdmOut && (current.document->fMode & DM_COPY))
                std::memcpy(current.document->pdmOut->dmDeviceName, u"sheet", 12);
            // Passes the page's result on as the sheet's, so it reaches whoever started the sheet.
            info->Result = ULONG_PTR(result->Result);
            return 1;
        }
        case PROPSHEETUI_REASON_DESTROY:
            log(std::string(kind) + " DESTROY");
            return 1;
    }
    return -1;
}

} // namespace

DOUBLE_API LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    if (info == nullptr) { // the record's size, asked without a sheet
        const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(lParam);
        log("document size mode=" + std::to_string(header ? header->fMode : 0));
        // The answer is 16 bytes more than a DEVMODEW, so a caller has to size its buffers by it
        // and not by the structure alone.
        return LONG(sizeof(DEVMODEW) + 16);
    }
    return sheet_function("document", info, lParam);
}

DOUBLE_API LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    return sheet_function("device", info, lParam);
}

DOUBLE_API BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    // May live on the stack, because the entry function returns only after the sheet has closed.
    DEVICEPROPERTYHEADER header{WORD(sizeof(DEVICEPROPERTYHEADER)), 0, hPrinter, nullptr};
    HMODULE compstui = LoadLibraryW(u"compstui.dll");
    // Null when the library does not load or lacks the function. The call is then skipped, -1 is
    // logged and result stays 0, so the caller gets FALSE.
    auto entry = compstui ? reinterpret_cast<PFN_CommonPropertySheetUIW>(reinterpret_cast<void (*)()>(
                                GetProcAddress(compstui, "CommonPropertySheetUIW")))
                          : nullptr;
    DWORD result = 0;
    const LONG r =
        entry ? entry(hWnd, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result) : -1;
    // Released only after the sheet has closed, as its code runs until then.
    if (compstui)
        FreeLibrary(compstui);
    log("PrinterProperties " + std::to_string(r) + " result=" + std::to_string(result));
    // CPSUI_CANCEL is 0, so a cancelled sheet gives FALSE and the CPSUI_OK sent by the first page
    // gives TRUE.
    return result != 0;
}

#endif
