// The property-sheet entry points: the document and printer sheets shown by the common
// property-sheet interface ("compstui.dll"), which calls the sheet functions back with a
// reason; their shared handler; what OK writes back; and the older entries that start
// the interface themselves.
#pragma once

#include "framework/ui_data.h"
#include "winapi/compstui.h"
#include "winapi/property_sheets.h"
#include "winapi/windows.h"

// Sheet kinds of CommonPropSheetProc (also the kinds of their window tables).
#define SHEET_PRINTER 1
#define SHEET_DOCUMENT 2

// The icon of the sheets' header in the resource file.
#define SHEET_HEADER_ICON 64082

// DM_PROMPT asks the common property-sheet interface (its result: 1 OK, 0 Cancel,
// negative on error; -1 when the interface is not there); every other mode is answered
// by SimpleDocumentProperties.
LONG PsDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                          DEVMODEW* pdmInput, DWORD fMode);
// Loads "compstui.dll", calls its "CommonPropertySheetUIW" with the four arguments and
// unloads it; its result, or -1 (the result pointer unwritten) when either is missing.
LONG CallCompstui(HWND hwnd, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult);

// The handler both sheet functions share. INIT builds the sheet's data and hands its pages
// to the sheet; GET_INFO_HEADER fills the header (flags 6, icon 64082, the printer's name
// as title); DESTROY frees the sheet's data and clears the user data; SET_RESULT answers 0
// and leaves the work to the sheet function. 1 done, -1 failure or another reason.
// header: the DOCUMENTPROPERTYHEADER (document) or DEVICEPROPERTYHEADER (printer).
LONG CommonPropSheetProc(int kind, PPROPSHEETUI_INFO info, LPARAM lParam, LPVOID header,
                         LPFNPSPCALLBACKW pageCallback);
// The pages' callback: 1 for every message (pages are always made; nothing to release).
UINT CALLBACK PrnPropSheetPageProc(HWND hwnd, UINT message, PROPSHEETPAGEW* page);
// Writes the sheet's current printer data to the printer, unless the stored printer data
// carry a higher version (setting 8203): a newer driver's data is not overwritten. 1, or
// 0 for a NULL table.
BOOL ntif_updateDeviceProperty(uiLParamTbl* table);

// The sheet functions with their trace lines, as the exports and the common interface
// call them. Document: without a call record the lParam is a document-properties header
// answered without a sheet; at SET_RESULT with OK and DM_UPDATE or DM_COPY the output
// record gets the current record, and its non-device data go to a document-property file
// (setting 374, 439 = 1) or, with DM_USER_DEFAULT, to the printer data (439 = 0).
// Printer: at SET_RESULT the printer data are written, whatever the sheet's result.
LONG DDI_DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
LONG DDI_DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
// The printer sheet of a printer handle: read-only (DPS_NOPERMISSION) when the handle
// cannot write the printer data "Permission". The sheet's result (nonzero after OK).
DWORD DDI_PrinterProperties(HWND hwnd, HANDLE hPrinter);

// The exports (entry/library_entry.cpp).
extern "C" {
LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
}
