// The text interface of a device context: logical fonts, text colours and background,
// text output and its measures. On a printer context a font whose face is one of the
// device's own faces (the library's DrvQueryFont) is realised as a device font; any
// other font as a TrueType face of the machine's Fonts folder (the face of its name,
// else a default face). Either is drawn by the library's DrvTextOut; the reference point
// of a string is the top left of its cell. Logical units are device pixels.
#pragma once

#include "winapi/gdi.h"
#include "winapi/gdi_records.h"

struct HFONT__;
typedef HFONT__* HFONT;

typedef SIZEL SIZE;
typedef SIZE* LPSIZE;

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// ExtTextOutW options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010 // the string holds glyph handles of the font, not characters

// A font object of the logical font; NULL with ERROR_INVALID_PARAMETER without one.
KAVPLAT_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
// The colour before; CLR_INVALID for a context that is not one.
#define CLR_INVALID 0xFFFFFFFFu
KAVPLAT_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
KAVPLAT_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
// The mode before (TRANSPARENT or OPAQUE); 0 for a bad mode or context.
KAVPLAT_API int WINAPI SetBkMode(HDC hdc, int mode);

KAVPLAT_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// lpDx (NULL: the font's advances) gives each character's advance in logical units;
// ETO_OPAQUE fills lprect with the background colour first.
KAVPLAT_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                    UINT c, const INT* lpDx);
KAVPLAT_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// The metrics of the selected font as the context realises it.
KAVPLAT_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
