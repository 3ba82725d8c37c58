// The text interface of a device context: logical fonts, text colours and background,
// text output and its measures. On a printer context a font whose face is one of the
// device's own faces (the library's DrvQueryFont) is realised as a device font; any
// other font as a TrueType face of the machine's Fonts folder (the face of its name,
// else a default face). Either is drawn by the library's DrvTextOut; the reference point
// of a string is where the text alignment puts it (the top left of its cell unless
// SetTextAlign says otherwise). A font's escapement (tenths of a degree) turns the string
// counter-clockwise about that point: the glyphs turn with it and advance along the
// turned baseline. Logical units are device pixels.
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

// Text alignment: where the reference point of TextOutW/ExtTextOutW lies on the string.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
// The alignment before, GDI_ERROR (0xFFFFFFFF) on failure. TA_UPDATECP fails with
// ERROR_NOT_SUPPORTED.
KAVPLAT_API UINT WINAPI SetTextAlign(HDC hdc, UINT align);
KAVPLAT_API UINT WINAPI GetTextAlign(HDC hdc);

KAVPLAT_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// lpDx (NULL: the font's advances) gives each character's advance in logical units;
// ETO_OPAQUE fills lprect with the background colour first.
KAVPLAT_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                    UINT c, const INT* lpDx);
KAVPLAT_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// The metrics of the selected font as the context realises it.
KAVPLAT_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);

// ---- formatted text ----

#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
// Text laid out in a rectangle with the selected font on any context: lines break at
// "\n" (and "\r\n"), and with DT_WORDBREAK also between words where a line would pass
// the rectangle's right edge; DT_SINGLELINE makes one line of everything (DT_VCENTER and
// DT_BOTTOM apply to it alone). Lines are aligned left, centred or right, the block top,
// middle or bottom. With DT_CALCRECT nothing is drawn: the rectangle's right and bottom
// become those of the text (its left and top stay). The text is not clipped. c = -1
// takes the text to its NUL. The answer is the height of the text, 0 on failure.
KAVPLAT_API int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
