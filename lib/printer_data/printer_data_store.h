// The printer's binary tables in the spooler's printer data, and the printer data record
// PrinterData kept there.
//
// Chunked values: a value named N of n bytes (0 < n <= 99 * 768) is stored as N + "Size"
// (REG_DWORD, n) and the pieces N + "1" ... N + "k" (REG_BINARY, k = ceil(n / 768), the
// number in decimal), each 768 bytes but the last. What the registry holds is outside
// input: a piece that is missing, longer or shorter than its place, or a size that the
// pieces do not cover fails the read; nothing is ever read past a value.
//
// The graphics library (kernel variant) only reads: the writers are user-mode only.
#pragma once

#include "printer_data.h"
#include "winapi/windows.h"

struct Finfo;

// Kinds of the chunked reader and writer, and their value names.
#define PD_KIND_FONT_SUB_TABLE 0     // "FontSubTable"
#define PD_KIND_SYS_TT_FONT_LIST 1   // "SysTTFontList"
#define PD_KIND_PRINTER_DATA 2       // "PrinterData"
#define PD_KIND_USER_SETTING_INFO 3  // "UserSettingInfo"
#define PD_KIND_PAPER_MARGIN_ARRAY 4 // "PaperMarginArray"

#define PD_CHUNK_BYTES 768u
#define PD_MAX_CHUNKS 99u
#define PD_MAX_VALUE_BYTES (PD_CHUNK_BYTES * PD_MAX_CHUNKS) // 76,032

// The value name of a kind, or NULL for a kind above 4.
LPCWSTR pd_ChunkValueName(WORD kind);

// Reads a chunked value. Without a buffer *size receives the stored size. With one,
// *size is its capacity, which must hold the stored size; the pieces that cover the
// stored size are read and *size receives their byte count (on failure the bytes read so
// far). FALSE for a kind above 4, a missing handle or size, a missing, zero or oversized
// size value, and any piece that is missing or does not have the bytes of its place.
BOOL qdGetPrinterDataFromRegistry(HANDLE hPrinter, WORD kind, LPVOID buffer, LPDWORD size);
// The same for a chunked value of any name (at most 24 characters), such as "N_Dev".
BOOL pd_ReadChunkedValue(HANDLE hPrinter, LPCWSTR name, LPVOID buffer, LPDWORD size);

// Reads the printer data record into *printerData. In the user-mode libraries the
// user-specific part joins first: from the user's key named by the printer identifier
// (one is made when the record knows identifiers, the printer has none and may be
// written), or, for an older record, the record's own part is kept as the user's. A
// record of another driver version is converted; one that cannot be read or converted
// gives the defaults; then the enforced preconfiguration applies. FALSE only for a
// missing argument or when the defaults cannot be built.
BOOL pd_GetPrinterData(HANDLE hPrinter, PrinterData* printerData, Finfo* handle);

#ifndef KAV_KERNEL
// Writes a chunked value: the size first, then each piece; the first failing call ends
// the write with FALSE (pieces already written stay). FALSE also for a kind above 4, a
// missing handle or data, a size of 0 or one that needs more than 99 pieces.
BOOL qdSavePrinterDataToRegistry(HANDLE hPrinter, LPCVOID data, DWORD size, WORD kind, LPVOID reserved);
// The same for a chunked value of any name (at most 24 characters).
BOOL pd_WriteChunkedValue(HANDLE hPrinter, LPCWSTR name, LPCVOID data, DWORD size);
// Reads a whole chunked value of any name into a new zero-filled block of its stored
// size (GlobalAlloc; the caller frees it with GlobalFree). FALSE, with *block NULL and
// *size 0, when an output is missing, the value cannot be read or memory is short.
BOOL pd_LoadChunkedValue(HANDLE hPrinter, LPCWSTR name, LPBYTE* block, LPDWORD size);

// Writes "SPLUserModePrinterDriver" and the user-specific part of the record to the
// user's key; with the write flag also the record as "PrinterData" (4480 bytes), its
// user-specific part set to the defaults for the write, so the stored record never
// holds a user's own settings. Without the write flag the call answers FALSE after the
// user's part is saved; with it, whether the record was written.
BOOL pd_SetPrinterData(HANDLE hPrinter, PrinterData* printerData, Finfo* handle, BOOL write);

// The spooler-side library's file name (the description's library name of kind 2) as a
// new string (qdlib_MemFree), or NULL.
LPWSTR MakeUMDllName(HANDLE hPrinter);

// Writes that name as "SPLUserModePrinterDriver" (REG_SZ, twice the name's length in
// bytes, no terminating NUL) through a second handle of the printer opened with all
// access (the given handle when that cannot be opened). TRUE when the write succeeded.
BOOL SetSPLUMName(HANDLE hPrinter);

// Size protocol of the user-interface library's export: a NULL buffer with *size 0
// answers 4480; a buffer of at least 4480 bytes receives pd_GetPrinterData's record.
BOOL GetUpgradedPrinterData(HANDLE hPrinter, LPVOID buffer, LPDWORD size, LPVOID reserved);

// Check flag: the printer names its spooler-side library.
#define PD_CHECK_SPL_NAME 8

// With flag 8: 0 when "SPLUserModePrinterDriver" reads with some bytes; otherwise two
// exclamation boxes (caption string 265 of the module; texts 397 and 398 for a user
// without administrator rights, 399 and 400 for an administrator) and 8. Other flags,
// or no handle, give 0.
WORD CheckRegistryData(HANDLE hPrinter, HMODULE resourceModule, WORD flags, LPVOID reserved);
// FALSE without a handle; TRUE without flag 8; with it SetSPLUMName's result.
BOOL ValidateRegistryData(HANDLE hPrinter, WORD flags);
#endif
