// Printer events, driver upgrade and form registration of the user-interface library:
// naming the spooler-side library, bringing stored printer data, non-device data and the
// TrueType substitution table to the current layout, storing "SupportJobOwnerTool" and
// adding the description's papers to the spooler's forms database.
#pragma once

#include "ddd/printer_description.h"
#include "winapi/windows.h"

// The workers of the DrvPrinterEvent and DrvUpgradePrinter exports (without their trace
// lines). The event answers TRUE in every case.
BOOL DDI_DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
BOOL DDI_DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);

// Upgrades the printer's stored records. full 0 only keeps or stores the TrueType
// substitution table; full 1 also rewrites printer data and non-device data and stores
// "SupportJobOwnerTool". 1 on success, 0 on the first failing step (0 at once for a
// NULL handle).
BOOL UpgradePrinterProperties(HANDLE hPrinter, Finfo* handle, BOOL full);
// Adds every paper of the description that the forms database lacks. 1 when every
// missing form was added, 0 when one could not be (the others are added still).
BOOL AddPrinterForms(HANDLE hPrinter, Finfo* handle);

// Name buffer of AddPrinterForms, in characters.
#define PRINTER_FORM_NAME_CHARS 31
// Entries a stored fax address blob may hold for its size to fit 16 bits.
#define PRINTER_FAX_BLOB_MAX_ENTRIES 86
