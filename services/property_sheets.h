// The property-sheet entry points as far as they work without a sheet: the document
// properties of the older entry, the call of the common property-sheet interface, and
// the document sheet function's answer to a call without a call record.
#pragma once

#include "winapi/compstui.h"
#include "winapi/windows.h"

// DM_PROMPT asks the common property-sheet interface (its result: 1 OK, 0 Cancel,
// negative on error; -1 when the interface is not there); every other mode is answered
// by SimpleDocumentProperties.
LONG PsDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                          DEVMODEW* pdmInput, DWORD fMode);
// Loads "compstui.dll", calls its "CommonPropertySheetUIW" with the four arguments and
// unloads it; its result, or -1 (the result pointer unwritten) when either is missing.
LONG CallCompstui(HWND hwnd, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult);
// The document sheet function, traced as an entry point. Without a call record the
// lParam is a document-properties header answered without a sheet; everything else
// answers -1, as the library has no sheets.
LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
