// The user-side temporary-file lists: temporary files that the user-interface library
// makes for an application window are registered in the current user's registry with
// that window, so that files left behind by a window that went away are deleted later.
//
// Lists (keys in HKEY_CURRENT_USER):
//   REGFILE_TEMP_KEY      the current list, written and purged
//   REGFILE_OLD_TEMP_KEY  an earlier list, only purged
// Entry: value "DFaxInfo_<n>" (n from 1), REG_BINARY, REGFILE_ENTRY_BYTES bytes,
// little-endian:
//   offset 0    524 bytes  path of the file, UTF-16, NUL-terminated (at most 261 characters)
//   offset 524  u32        owning top-level window
//   offset 528  u32        that window's instance handle at registration
// Other values of the keys are left alone.
//
// Only files the library made itself are ever deleted: a file directly in the
// temporary folder whose name is REGFILE_TEMP_PREFIX, hexadecimal digits and ".TMP"
// (what GetTempFileNameW makes for that prefix). The lists are outside input; an
// entry naming any other file is dropped when it is stale, and the file is kept.
#pragma once

#include "winapi/windows.h"

#define REGFILE_TEMP_KEY u"Software\\Solvi Dalmor\\QD Printer Driver Data\\TempFile"
#define REGFILE_OLD_TEMP_KEY u"Software\\Solvi Dalmor\\QD TVK Printer Driver\\VuraraZad\\TempFile"
#define REGFILE_ENTRY_PREFIX u"DFaxInfo_"
#define REGFILE_ENTRY_BYTES 532
#define REGFILE_PATH_CHARS 262 // with the NUL
#define REGFILE_WINDOW_OFFSET 524
#define REGFILE_INSTANCE_OFFSET 528
// Age after which a file of a window that went away is deleted: 7 days.
#define REGFILE_MAX_AGE_SECONDS 604800u
// Prefix of the temporary names the user-interface library makes.
#define REGFILE_TEMP_PREFIX u"QDF"

// Purges both lists, then registers the file for the top-level window above `window`.
// The registry result: ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a missing path or
// one longer than 261 characters.
LONG RegFile_SetTmpFile(HWND window, LPCWSTR path, DWORD unused);
// Purges both lists; the result of the second purge.
LONG RegFile_DeleteTmpFile();

// Inner steps.
// Purges one list: an entry stays while its file exists and its window lives with the
// stored instance handle, or while its file is younger than 7 days; a stale entry is
// removed, and its file deleted when it is one of the library's own. A file that is
// in use (open without shared reading, or not deletable for sharing) keeps its entry.
// The key's open error, else the result of closing it.
LONG _RegTempFile_TryAllDelete(LPCWSTR keyPath);
// Registers {path, window, instance} under the lowest free "DFaxInfo_<n>" of the
// current list, unless an entry with the same path (without case), window and
// instance is there.
LONG _RegTempFile_Add(LPCWSTR path, HWND window, LONG_PTR instance);
BOOL _IsDFaxInfoEntry(LPCWSTR valueName);
BOOL _IsThereFile(LPCWSTR path);
// TRUE for a path the library itself made (see above).
BOOL _RegTempFile_IsOwnFile(LPCWSTR path);

// How the lists learn about windows. The platform has no window system yet: until it
// has, no window exists (a window has no parent and no instance handle), so an entry
// stays only while its file is younger than 7 days.
struct RegFileWindowQueries {
    HWND (*getParent)(HWND window);
    BOOL (*isWindow)(HWND window);
    LONG_PTR (*getInstance)(HWND window); // GWL_HINSTANCE
};
// Test only: answers window questions from `queries` (NULL: the built-in answers).
void RegFile_SetWindowQueriesForTest(const RegFileWindowQueries* queries);
