// Conversion between wide text and multibyte text of a code page.
//
// Every block a function here returns is zero-initialised memory of qdlib/qdlib_memory.h
// (global memory, engine memory in the kernel variant) that the caller frees.
#pragma once

#include "winapi/windows.h"

// New multibyte copy of a wide string in the code page (0 or unknown: the ANSI code
// page); *length gets its byte count without the NUL. On failure *out is NULL.
BOOL qdlib_WideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length, UINT codePage);
// New wide copy of a multibyte string; *length gets its character count with the NUL.
BOOL qdlib_MultiByteToWideChar(LPCSTR multiByte, LPWSTR* out, LPDWORD length, UINT codePage);
// Number of characters of a multibyte string (a double-byte pair counts once). With
// capacity >= 1 the string is also converted into out, cut after the last whole
// character that fits with the NUL; the result is then the number of characters
// converted.
int CopyStr2WideChar(UINT codePage, LPWSTR out, LPCSTR multiByte, int capacity);
// Multibyte length of a wide string in the code page; size 0 answers that length plus 1.
// With a buffer the text is converted into it, cut after the last whole character
// that fits with the NUL (never inside a double-byte character), and the result is
// the length written. A negative size, or a NULL buffer with a positive size: 0.
int copyWideCharStr2MultiByteStr(UINT codePage, LPCWSTR wide, LPSTR out, int size);
// New copies in the other encoding; NULL without memory or for a NULL string.
LPSTR allocAndCopyWC2MB(UINT codePage, LPCWSTR wide);
// *characters (optional) gets the number of characters without the NUL.
LPWSTR allocAndCopyMB2WC(UINT codePage, LPCSTR multiByte, int* characters);
// The code page when the system knows it and it is not 0, else the ANSI code page.
UINT GetValidCodePage(UINT codePage);
