// Whether the printer's language version (setting 8205) supports a feature.
#pragma once

#include "winapi/windows.h"
#include "printer_data.h"
#include "settings_record.h"

// Feature versions the libraries test.
#define QF_COMPRESS_FIRST 0x01010801u  // first compression slot; granule glyph-cache records
#define QF_COMPRESS_SECOND 0x01010901u // second compression slot
#define QF_UNCHARGED_PAGE 0x01020000u  // uncharged white pages
#define QF_PAPER_DIRECTION 0x01020006u // paper-direction record at each start page

// TRUE when setting 8205 of the records is at least the feature version; FALSE when the
// setting cannot be read.
BOOL Qf_IsSupportFunction(TVKDEVMODE* devmode, PrinterData* printerData, DWORD feature);

#ifdef KAV_KERNEL
struct DEVDATA;
// The same on the physical device's own records.
BOOL Qf_IsSupportFunction(DEVDATA* pdev, DWORD feature);
#endif
