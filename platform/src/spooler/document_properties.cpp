// DocumentPropertiesW, AdvancedDocumentPropertiesW and PrinterProperties: an
// application's way to the driver's settings record and to its sheets, answered by the
// printer's configuration library.
// A sheet is shown by the common property-sheet interface ("compstui.dll") with the
// library's sheet function.
#include "spooler/config_library.h"
#include "spooler/printer_handle.h"
#include "winapi/compstui.h"
#include "winapi/printer_driver.h"
#include "winapi/property_sheets.h"

using namespace kavplat;
using namespace kavplat::spooler;

namespace {

// The library's document sheet function run by the common interface: IDOK or IDCANCEL
// as the sheet ended, -1 with the interface's last error.
LONG document_sheet(HWND hWnd, PFNPROPSHEETUI sheets, DOCUMENTPROPERTYHEADER& header) {
    HMODULE compstui = LoadLibraryW(u"compstui.dll");
    auto entry = compstui ? reinterpret_cast<PFN_CommonPropertySheetUIW>(reinterpret_cast<void (*)()>(
                                GetProcAddress(compstui, "CommonPropertySheetUIW")))
                          : nullptr;
    if (!entry) {
        const DWORD e = GetLastError();
        if (compstui)
            FreeLibrary(compstui);
        SetLastError(e);
        return -1;
    }
    DWORD result = CPSUI_CANCEL;
    const LONG r = entry(hWnd, sheets, reinterpret_cast<LPARAM>(&header), &result);
    const DWORD e = GetLastError();
    FreeLibrary(compstui);
    SetLastError(e);
    if (r < 0)
        return -1;
    return result == CPSUI_OK ? IDOK : IDCANCEL;
}

} // namespace

KAVPLAT_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                            DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput, DWORD fMode) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return -1;
    ConfigLibrary library;
    const DWORD e = library.load_of_printer(printer->printerName);
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return -1;
    }
    // The library's sheet function answers: with a prompt through the common interface,
    // which shows the document sheet, and without one by itself (no call record). A
    // library without one answers through DrvDocumentProperties.
    if (auto sheets = library.entry<PFNPROPSHEETUI>("DrvDocumentPropertySheets")) {
        DOCUMENTPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.hPrinter = hPrinter;
        header.pszPrinterName = pDeviceName;
        header.pdmIn = pDevModeInput;
        header.pdmOut = pDevModeOutput;
        header.fMode = fMode;
        if (!(fMode & DM_IN_PROMPT))
            return sheets(nullptr, reinterpret_cast<LPARAM>(&header));
        if (pDevModeOutput) { // the output's size, as the library gives it without a sheet
            DOCUMENTPROPERTYHEADER ask = header;
            ask.pdmIn = ask.pdmOut = nullptr;
            ask.fMode = 0;
            const LONG size = sheets(nullptr, reinterpret_cast<LPARAM>(&ask));
            header.cbOut = size > 0 ? DWORD(size) : 0;
        }
        return document_sheet(hWnd, sheets, header);
    }
    auto entry = library.entry<PFN_DrvDocumentProperties>("DrvDocumentProperties");
    if (entry == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return -1;
    }
    return entry(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}

KAVPLAT_API BOOL WINAPI PrinterProperties(HWND hWnd, HANDLE hPrinter) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return FALSE;
    ConfigLibrary library;
    const DWORD e = library.load_of_printer(printer->printerName);
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return FALSE;
    }
    auto entry = library.entry<PFN_PrinterProperties>("PrinterProperties");
    if (entry == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return FALSE;
    }
    return entry(hWnd, hPrinter);
}

KAVPLAT_API LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                    DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return -1;
    ConfigLibrary library;
    const DWORD e = library.load_of_printer(printer->printerName);
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return -1;
    }
    auto entry = library.entry<PFN_DrvAdvancedDocumentProperties>("DrvAdvancedDocumentProperties");
    if (entry == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return -1;
    }
    return entry(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput) ? 1 : 0;
}
