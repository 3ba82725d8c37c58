// Settings records without a sheet: the record's size, the printer's record merged with
// an application's, the driver's default record, a converted record, and whether a
// job's record can print on the printer.
#pragma once

#include "winapi/windows.h"

// The workers of the exports (without their trace lines).
LONG DDI_DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                               DEVMODEW* pdmInput, DWORD fMode);
// The value the export's TRUE/FALSE is derived from (TRUE when above 0).
LONG DDI_DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                       DEVMODEW* pdmInput);
BOOL DDI_DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded,
                           DWORD fMode);
BOOL DDI_DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);

// The dialog-less answer to a document-properties header: 1548 for a size request, 1
// when the output record was written, -1 on failure (the output is then unwritten).
// After the first success in the process the printer's spooler-side library name is
// checked, and repaired when missing.
LONG SimpleDocumentProperties(PDOCUMENTPROPERTYHEADER pDPHdr);

// A small wide-character formatter for the driver's own texts: %! a resource string of
// the module (id argument), %X %x %u %d a 32-bit number, %s a string, %c a character;
// any other character after % is copied. Stops writing where the buffer (size
// characters, the last kept for the NUL) is full; with needed it counts on to the end,
// NUL included. A NULL buffer only counts. The characters written.
int DQPsprintf(HINSTANCE module, LPWSTR buffer, DWORD size, LPDWORD needed, LPCWSTR format, ...);

// ---- for tests only ---------------------------------------------------------------
// Forgets that the registry check ran, as in a freshly loaded library.
void SimpleDocumentProperties_ResetForTest();
