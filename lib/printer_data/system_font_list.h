// The system font list file "kavrttvk.tmp" in the system directory: the full names of
// the installed TrueType faces, written by the user-interface library each time it is
// loaded and read by the graphics library, which cannot enumerate fonts itself.
//
// Layout, little-endian:
//   offset 0  u32 N   number of bytes that follow, at most SYSTTF_LIST_MAX_BYTES
//   offset 4  N bytes the names, each a UTF-16 text with its NUL, then one more NUL
// The file is exactly N + 4 bytes long; with no TrueType face N is 2 (a single NUL).
#pragma once

#include "winapi/windows.h"

#include "printer_data/font_info_record.h"

#define SYSTTF_LIST_FILE_NAME u"kavrttvk.tmp"
#define SYSTTF_LIST_MAX_BYTES 0x100000u

#ifndef KAV_KERNEL

// Rewrites the file from the TrueType faces of the screen. fontInfo is the slot of the
// user-interface data that holds its font-information record (a record is made when
// the slot is empty); the record is freed and the slot cleared once the enumeration
// ran. TRUE when all bytes were written. The list is written whole beside the file and
// renamed over it, so that a failure leaves the earlier file as it was.
BOOL SetSystemTrueTypeFontList(UI_FONTINFO** fontInfo);

// "\\?\" + system directory + "\kavrttvk.tmp" in a new block (qdlib_memory.h), or NULL.
LPWSTR GetSysTTFListFileName();
// Creates the file anew for reading and writing, without sharing. FALSE when it cannot
// be created (*file is then INVALID_HANDLE_VALUE).
BOOL OpenSysTTFListFile(HANDLE* file);
BOOL CloseSysTTFListFile(HANDLE file);

#else

// The graphics library finds the file beside its printer's data file: the data file
// path up to and including its last "system32" (without case) + "\kavrttvk.tmp", in a
// new block; NULL when the path has no such word.
LPWSTR GetSysTTFListFileName(LPCWSTR printerDataFileName);
// The N name bytes of the file in a new block (qdlib_memory.h; its size is N), or NULL
// when the file is missing, is not exactly N + 4 bytes long, is larger than the writer
// ever writes, or does not end its list with the final NUL. printerDataFileName is
// what the engine answers for the printer (EngGetPrinterDataFileName).
LPBYTE GetSystemTrueTypeFontList(LPCWSTR printerDataFileName);

#endif
