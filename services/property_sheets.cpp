// The property-sheet entry points without a sheet.
#include "property_sheets.h"

#include "common/trace_log.h"
#include "document_properties.h"

// Answers document-property requests directly or through the system's common property-sheet
// interface. Without DM_PROMPT the header goes straight to SimpleDocumentProperties. With it,
// CallCompstui loads compstui.dll and hands over DrvDocumentPropertySheets together with the
// header's address, which that callback reads as a header only when it gets no sheet information.
LONG PsDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                          DEVMODEW* pdmInput, DWORD fMode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.Reserved = 0;
    header.hPrinter = hPrinter;
    header.pszPrinterName = pDeviceName;
    header.pdmIn = pdmInput;
    header.pdmOut = pdmOutput;
    header.cbOut = 0;
    header.fMode = fMode;
    if (!(fMode & DM_PROMPT))
        return SimpleDocumentProperties(&header);
    DWORD result = 0;
    // The header lives on this stack frame, so its address is valid only until this function
    // returns. A negative answer means failure; otherwise the value left in result is returned.
    if (CallCompstui(hwnd, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0)
        return -1;
    return LONG(result);
}

LONG CallCompstui(HWND hwnd, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
    HMODULE library = LoadLibraryW(u"compstui.dll");
    if (library == nullptr)
        return -1;
    auto entry = reinterpret_cast<PFN_CommonPropertySheetUIW>(
        reinterpret_cast<void*>(GetProcAddress(library, "CommonPropertySheetUIW")));
    // Stays -1 when the export is not found; the library is released in either case.
    LONG result = -1;
    if (entry != nullptr)
        result = entry(hwnd, pfnPropSheetUI, lParam, pResult);
    FreeLibrary(library);
    return result;
}

LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
    Logout_InDDIFunctionTraceLog(u"DrvDocumentPropertySheets");
    LONG result = -1;
    if (pPSUIInfo == nullptr && lParam != 0)
        result = SimpleDocumentProperties(reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam));
    Logout_OutDDIFunctionTraceLog(u"DrvDocumentPropertySheets RetValue = %ld", result);
    return result;
}
