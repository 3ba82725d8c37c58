// Text helpers of the sheets that the printer-interface services call as well: the
// conversions between wide text and the system's multibyte code page, and the text
// between brackets.
#pragma once

#include "winapi/windows.h"

// New multibyte (wide) copy of a wide (multibyte) text in the system's ANSI code page;
// *length its byte length without the NUL (its character count with the NUL). The
// caller frees the copy with qdlib_MemFree. FALSE with *out NULL on failure.
BOOL uiComWideCharToMultiByte(LPCWSTR wide, LPSTR* out, LPDWORD length);
BOOL uiComMultiByteToWideChar(LPCSTR multiByte, LPWSTR* out, LPDWORD length);

// The text between the first opening and the last closing character into out (room for
// capacity characters with the NUL), *length its characters: 1 found, 0 not. A text
// shorter than 2 characters, one without both characters in that order, or one whose
// inner text does not fit gives 0; an opening character followed by the closing one at
// the very end gives an empty text and 1.
int uiCom_CutOutString(LPWSTR out, DWORD capacity, LPDWORD length, LPCWSTR text, WCHAR opening,
                       WCHAR closing);
