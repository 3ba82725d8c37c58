// Bringing an incoming settings record to the current layout: taken unchanged,
// upgraded setting by setting, upgraded from a legacy layout through translation
// tables, or replaced by the model's defaults. Records for another model or from a
// newer driver are never merged.
//
// An incoming record is read only within the bytes its caller vouches for (inSize).
#pragma once

#include "ddd/printer_description.h"
#include "settings_record.h"
#include "winapi/windows.h"

// Results of UpgradeDefaultDevmode.
#define UPGRADE_DM_UPGRADED 0
#define UPGRADE_DM_UNCHANGED 1
#define UPGRADE_DM_DEFAULTS 2
#define UPGRADE_DM_FAILED (-1)

// Writes the first 1548 bytes of the out record from the incoming record (of which
// inSize bytes may be read); 0, 1, 2 or -1.
int UpgradeDefaultDevmode(const TVKDEVMODE* in, DWORD inSize, TVKDEVMODE* out, LPCWSTR deviceName,
                          Finfo* handle);
// Upgrades a favorite record read from the registry (storedSize bytes) including its
// non-device data into the 5364-byte out record; the result of UpgradeDefaultDevmode,
// or -1 when the printer's PRINTER_INFO_2 or its description cannot be opened.
int UpgradeUserSelDevmode(HANDLE hPrinter, const BYTE* stored, DWORD storedSize, TVKDEVMODE* out);

// Modes of CommonConvertDevmode.
#define CONVERT_DM_UPGRADE 1
#define CONVERT_DM_DEFAULT 4

// Converts an application's record for the printer (mode 1, the input read within its
// own dmSize + dmDriverExtra) or writes a default record (mode 4) into the out record.
// 1 upgraded, 2 copied unchanged, 3 defaults; -1 (*size set to 1548, ERROR_INSUFFICIENT_BUFFER)
// for a size below 1548; -2 for a missing argument, another mode or a failure.
int CommonConvertDevmode(LPCWSTR printerName, Finfo* handle, const TVKDEVMODE* in, TVKDEVMODE* out,
                         LPDWORD size, WORD mode);
// The printer's current record: its PRINTER_INFO_2 block (global memory, the caller
// frees it) whose devmode points at the out record, or NULL with *success 0.
LPBYTE wNTc_MakeEnvironment(HANDLE hPrinter, Finfo* handle, TVKDEVMODE* out, LPDWORD size, LPBOOL success);
// TRUE when the record is one of the driver's own (settings 2, 4, 5, 258 pass the
// mode-2 check); FALSE for NULL.
BOOL wNTc_IsDevmodeOurs(TVKDEVMODE* devmode);
