// The non-device data NONDEVDAT (3816 bytes) outside a settings record: as printer data
// of the printer ("N_Dev", "KWZInfo"; "FaxSendList" is only read) or in a
// document-property file, with the fax address blob and the hidden-mark data.
//
//   "NDEV001" record: WCHAR[8] name, u32 version (0x5040), u32 size (3816), the data.
//   "KWZINFO" record: WCHAR[8] name, u32 size, the hidden-mark data.
//   Document-property file: "NDEV001" + data, "KWZINFO" + data, then the fax blob.
#pragma once

#include "winapi/windows.h"

#define NDEV_RECORD_HEAD 24u
#define KWZ_RECORD_HEAD 20u
#define NDEV_VERSION 0x5040u

// Without a path: "N_Dev" (the "NDEV001" record, then the fax blob when given) and
// "KWZInfo"; with one: the existing file is truncated and written (never created).
BOOL nonDev_SaveNonDevDat(HANDLE hPrinter, LPVOID reserved1, LPCWSTR path, LPVOID reserved2, LPCVOID faxBlob,
                          WORD faxBlobSize, LPCVOID nonDevData, LPCVOID hiddenMark, DWORD hiddenMarkSize);
// Reads what nonDev_SaveNonDevDat wrote into the 3816-byte buffer; the fax blob and the
// hidden-mark data, when asked for, come as new blocks (GlobalAlloc, the caller frees
// them). An older record lies over the defaults; a newer one is refused and leaves the
// buffer untouched.
BOOL nonDev_LoadNonDevDat(HANDLE hPrinter, LPVOID reserved1, LPCWSTR path, LPVOID reserved2, LPBYTE* faxBlob,
                          LPVOID nonDevData, LPBYTE* hiddenMark, LPDWORD hiddenMarkSize);
// The model's default non-device data into the 3816-byte buffer.
BOOL nonDev_SetDefaultData(HANDLE hPrinter, LPVOID nonDevData);
// The chunked value "FaxSendList" into a new zero-filled block (GlobalAlloc) of its
// stored size. FALSE, with nothing allocated, when it cannot be read.
BOOL nonDev_LoadFaxData_v1(HANDLE hPrinter, LPBYTE* block, LPDWORD size);
