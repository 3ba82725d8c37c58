// The printer-interface contract between the spooler (and applications) and a printer
// driver's configuration library (the "Configuration File" of its driver): the records
// the spooler passes, the mode and event numbers, and the entry points it calls by name.
// Records use the natural layouts of a 64-bit build.
#pragma once

#include "winapi/base.h"

struct DEVMODEW;

// ---- Modes of DocumentPropertiesW and of a driver's DrvDocumentProperties ----
#define DM_UPDATE 0x01
#define DM_COPY 0x02
#define DM_PROMPT 0x04
#define DM_MODIFY 0x08
#define DM_ADVANCED 0x10
#define DM_NOPERMISSION 0x20
#define DM_USER_DEFAULT 0x40
#define DM_OUT_DEFAULT DM_UPDATE
#define DM_OUT_BUFFER DM_COPY
#define DM_IN_PROMPT DM_PROMPT
#define DM_IN_BUFFER DM_MODIFY

// ---- Conversion modes of DrvConvertDevMode ----
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04

// ---- Printer events of DrvPrinterEvent ----
#define PRINTER_EVENT_ADD_CONNECTION 1
#define PRINTER_EVENT_DELETE_CONNECTION 2
#define PRINTER_EVENT_INITIALIZE 3
#define PRINTER_EVENT_DELETE 4
#define PRINTER_EVENT_CACHE_REFRESH 5
#define PRINTER_EVENT_CACHE_DELETE 6
#define PRINTER_EVENT_ATTRIBUTES_CHANGED 7
#define PRINTER_EVENT_FLAG_NO_UI 0x00000001

// Level 1 of DrvUpgradePrinter.
struct DRIVER_UPGRADE_INFO_1W {
    LPWSTR pPrinterName;
    LPWSTR pOldDriverDirectory;
};
typedef DRIVER_UPGRADE_INFO_1W* PDRIVER_UPGRADE_INFO_1W;

// The job's record as DevQueryPrintEx sees it; the driver writes a refusal's text into
// pszErrorStr (cchErrorStr characters) and the characters it needed into cchNeeded.
struct DEVQUERYPRINT_INFO {
    WORD cbSize;
    WORD Level; // 1
    HANDLE hPrinter;
    DEVMODEW* pDevMode;
    LPWSTR pszErrorStr;
    DWORD cchErrorStr;
    DWORD cchNeeded;
};
typedef DEVQUERYPRINT_INFO* PDEVQUERYPRINT_INFO;

// The document-properties call as a record: what DrvDocumentProperties receives as
// arguments, handed to a sheet function or answered without a sheet.
struct DOCUMENTPROPERTYHEADER {
    WORD cbSize;
    WORD Reserved;
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
    DEVMODEW* pdmIn;
    DEVMODEW* pdmOut;
    DWORD cbOut;
    DWORD fMode;
};
typedef DOCUMENTPROPERTYHEADER* PDOCUMENTPROPERTYHEADER;

#define DPS_NOPERMISSION 0x0001

// The printer-properties call as a record.
struct DEVICEPROPERTYHEADER {
    WORD cbSize;
    WORD Flags; // DPS_NOPERMISSION
    HANDLE hPrinter;
    LPWSTR pszPrinterName;
};
typedef DEVICEPROPERTYHEADER* PDEVICEPROPERTYHEADER;

// ---- Entry points of a configuration library, looked up by these names ----
typedef BOOL(WINAPI* PFN_DrvConvertDevMode)(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut,
                                            LONG* pcbNeeded, DWORD fMode);
typedef BOOL(WINAPI* PFN_DrvPrinterEvent)(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
typedef BOOL(WINAPI* PFN_DrvUpgradePrinter)(DWORD Level, LPBYTE pDriverUpgradeInfo);
typedef LONG(WINAPI* PFN_DrvDocumentProperties)(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                DEVMODEW* pdmOutput, DEVMODEW* pdmInput, DWORD fMode);
typedef BOOL(WINAPI* PFN_DevQueryPrintEx)(PDEVQUERYPRINT_INFO pDQPInfo);
typedef BOOL(WINAPI* PFN_DrvAdvancedDocumentProperties)(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                        DEVMODEW* pdmOutput, DEVMODEW* pdmInput);

// An application's way to the driver's settings record: the printer's configuration
// library answers through its sheet function DrvDocumentPropertySheets (without a call
// record, or through the common property-sheet interface with DM_IN_PROMPT), else
// through DrvDocumentProperties. fMode 0 (or a NULL output) asks the
// size of the record; otherwise IDOK (1), IDCANCEL (2) or a negative value on failure.
// -1 with ERROR_INVALID_HANDLE for a handle that is no printer's, and -1 with
// ERROR_UNKNOWN_PRINTER_DRIVER when the driver has no configuration library, the
// library does not load or it lacks the entry point. The library is loaded for the call
// and freed after it.
KAVPLAT_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                            DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput, DWORD fMode);
// The advanced document settings through the library's DrvAdvancedDocumentProperties:
// 1 when it answered TRUE, 0 for FALSE; -1 with the errors of DocumentPropertiesW when
// the printer, its library or the entry is missing.
KAVPLAT_API LONG WINAPI AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                    DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput);

// ---- Document events: what the drawing interface tells a printer's configuration
// library about each of its device contexts, through its export "DrvDocumentEvent" ----
#define DOCUMENTEVENT_CREATEDCPRE 1
#define DOCUMENTEVENT_CREATEDCPOST 2
#define DOCUMENTEVENT_RESETDCPRE 3
#define DOCUMENTEVENT_RESETDCPOST 4
#define DOCUMENTEVENT_STARTDOC 5
#define DOCUMENTEVENT_STARTPAGE 6
#define DOCUMENTEVENT_ENDPAGE 7
#define DOCUMENTEVENT_ENDDOC 8
#define DOCUMENTEVENT_ABORTDOC 9
#define DOCUMENTEVENT_DELETEDC 10
#define DOCUMENTEVENT_ESCAPE 11
#define DOCUMENTEVENT_ENDDOCPOST 12
#define DOCUMENTEVENT_STARTDOCPOST 13
// Answers of an event.
#define DOCUMENTEVENT_SUCCESS 1
#define DOCUMENTEVENT_UNSUPPORTED 0
#define DOCUMENTEVENT_FAILURE (-1)

// The input of CREATEDCPRE: the CreateDCW/CreateICW arguments.
struct DOCEVENT_CREATEDCPRE {
    LPWSTR pszDriver;
    LPWSTR pszDevice;
    DEVMODEW* pdm; // the application's record, or NULL
    BOOL bIC;      // TRUE for an information context
};
typedef DOCEVENT_CREATEDCPRE* PDOCEVENT_CREATEDCPRE;

// hPrinter is the context's own printer handle, the same from CREATEDCPRE to DELETEDC;
// hdc is NULL at CREATEDCPRE, else the context. The buffers, each a slot of a pointer
// where not said otherwise:
// CREATEDCPRE  in DOCEVENT_CREATEDCPRE; out DEVMODEW* slot, NULL unless the library hands
//              out the record to use instead of the application's
// CREATEDCPOST in the DEVMODEW* slot of CREATEDCPRE (the library frees what it handed
//              out); hdc NULL when the context could not be made
// RESETDCPRE   in const DEVMODEW* slot (the new record); out as at CREATEDCPRE
// RESETDCPOST  in the DEVMODEW* slot of RESETDCPRE
// STARTDOC, STARTDOCPOST  in const DOCINFOW* slot (the application's document information)
// STARTPAGE, ENDPAGE, ENDDOC, ENDDOCPOST, ABORTDOC, DELETEDC  no buffers
// DOCUMENTEVENT_FAILURE from CREATEDCPRE, RESETDCPRE, STARTDOC or STARTDOCPOST fails the call.
typedef int(WINAPI* PFN_DrvDocumentEvent)(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn,
                                          ULONG cbOut, PVOID pvOut);
