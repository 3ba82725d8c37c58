// The user's stamps: up to 32 named stamp records (stamp_defaults.h) kept in the
// printer's per-user registry key under "Stamps", one REG_BINARY value of 308 bytes per
// stamp named after it; "Stamps\Others" holds "Stamp Version". Six stamps are built in
// and cannot be deleted. User-mode only.
//
// Stored values are outside input: a value whose data is not exactly one record, or
// whose name, text or face name is not terminated within its field, matches no stamp.
#pragma once

#include "ddd/printer_description.h"
#include "printer_data/stamp_defaults.h"
#include "winapi/windows.h"

#ifndef KAV_KERNEL

// Results of the stamp functions (16-bit).
#define QDSTAMP_OK 1             // yes / done
#define QDSTAMP_EXISTS 2         // the name is built in or already stored
#define QDSTAMP_BUILTIN 3        // a built-in stamp
#define QDSTAMP_FULL 4           // already 32 stamps
#define QDSTAMP_NOT_STORED 6     // no stored stamp of the name
#define QDSTAMP_DIFFERS 7        // the record differs from the stored stamp
#define QDSTAMP_KEY_ERROR 8      // the stamp key cannot be had
#define QDSTAMP_ENUM_ERROR 9     // enumerating the values failed
#define QDSTAMP_WRITE_FAILED 10  // a value could not be written
#define QDSTAMP_DELETE_FAILED 11 // a delete or the enumeration before it failed
#define QDSTAMP_BUFFER_SMALL 12  // the buffer is too small (the size is reported)
#define QDSTAMP_FAILURE 99       // missing argument, not found or no memory

#define STAMP_MAX_COUNT 32
#define STAMP_VERSION_TEXT u"0.01"

// Kinds of local_MakeRegName.
#define STAMP_REG_STAMPS 0 // "Stamps"
#define STAMP_REG_OTHERS 1 // "Stamps\Others"

// Number of REG_BINARY values under "Stamps" in *count. 1; 9 when the enumeration
// fails; 99 for a NULL count; the error of _qdStamp_OpenSubKey.
WORD qdStamp_GetEntryNum(HANDLE hPrinter, LPDWORD count, Finfo* handle);
// The names of the stored stamps (at most 32), each with its NUL, then a final NUL, in
// buffer (optional); *count (optional) the names, *size (in: the buffer's bytes) the
// bytes needed. Without a stamp key: the six built-in names. 1; 12 when the names do
// not fit or no buffer is given (count and size are set still); 9; 99 for a NULL size
// or no memory.
WORD qdStamp_GetStampList(HANDLE hPrinter, LPWSTR buffer, LPDWORD count, LPDWORD size, Finfo* handle);
// One record: with a name and builtInOnly 0 the stored stamp (99 when none, 9 on an
// enumeration error; without a stamp key the built-in stamp, 8 when the name is not
// built in); with a name and builtInOnly the built-in stamp; without a name, or
// builtInOnly and a name that is not built in, the fallback record. 1 when a record is
// given.
WORD qdStamp_GetStampInfo(HANDLE hPrinter, LPCWSTR name, StampInfo* record, BOOL builtInOnly, Finfo* handle);
// May a stamp of the name be stored: 1 (also without name); 2 built in or stored; 4
// when 32 are stored; 8, 9 as the search.
WORD qdStamp_RegistrationCheck(HANDLE hPrinter, LPCWSTR name, Finfo* handle);
// Stores the record under its name, overwriting a stored stamp of the name: 1; 4 when
// the name is new and 32 are stored; 10 when the write fails; 8, 9, 99.
WORD qdStamp_Registration(HANDLE hPrinter, const StampInfo* record, Finfo* handle);
// May the stamp be deleted: 1 found; 3 built in; 8 key error; 9 enumeration error; 99
// no name, no memory or not found.
WORD qdStamp_EliminationCheck(HANDLE hPrinter, LPCWSTR name, Finfo* handle);
// Deletes the stored stamp: the checks of qdStamp_EliminationCheck, then 1, or 11 when
// the delete or the enumeration fails.
WORD qdStamp_Elimination(HANDLE hPrinter, LPCWSTR name, Finfo* handle);
// Does the record differ from the stored stamp of its name: 1 equal (lfQuality is not
// compared), 7 differs, 6 none stored, 9 enumeration error, 8, 99.
WORD qdStamp_AdjustmentCheck(HANDLE hPrinter, const StampInfo* record, Finfo* handle);

// ---- Inner steps --------------------------------------------------------------------

// Opens the user's "Stamps" key in HKEY_CURRENT_USER into *key (RegCloseKey): 1. When
// it does not open, the user's key is made from the machine's template key, or from
// the built-in stamps when there is no template. 99 when a path cannot be built, 8
// when the key cannot be had.
WORD _qdStamp_OpenSubKey(HANDLE hPrinter, Finfo* handle, PHKEY key);
// Creates the user's "Stamps" and "Stamps\Others" keys with "Stamp Version" and the six
// built-in stamps: 1; 99 when a key cannot be created; 10 when a write fails (both keys
// are removed again).
WORD _qdStamp_CreateDefaultStamps(HANDLE hPrinter, Finfo* handle);
// TRUE when the name is that of a built-in stamp (exact comparison).
BOOL _qdStamp_IsDefaultStamp(LPCWSTR name);
// The template key path (relative to HKEY_LOCAL_MACHINE): the description's registry
// root of kind 0 directly followed by "Stamps" (kind 0) or "Stamps\Others" (kind 1), as
// a new string (qdlib_MemFree). FALSE when the root is missing or the kind unknown.
BOOL local_MakeRegName(Finfo* handle, WORD kind, LPWSTR* path);
// The built-in names as a list (each with its NUL, then a final NUL): with neither
// buffer nor count only *size is set (1); with a size that suffices the names are
// copied and *count is 6 (1); else 12 with *size the bytes needed.
WORD local_GetDefaultStampNameList(LPWSTR buffer, LPDWORD count, LPDWORD size);
// The built-in stamp of the name in *record: 1, or 8 when the name is not built in.
WORD local_GetDefaultStampInfo(LPCWSTR name, StampInfo* record);

#endif
