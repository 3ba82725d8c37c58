// Device contexts of the display and the enumeration of the machine's fonts. The
// fonts are the TrueType faces (.ttf, .ttc and .otf files with TrueType outlines) of
// the machine's Fonts folder C:\Windows\Fonts, read with FreeType.
#pragma once

#include <cstddef>

#include "winapi/base.h"
#include "winapi/gdi_records.h"

#ifndef ERROR_INVALID_WINDOW_HANDLE
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#endif

#define LF_FULLFACESIZE 64

// Font types handed to a font enumeration callback.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128

#define OUT_STROKE_PRECIS 3
#define CLIP_STROKE_PRECIS 2
#define DRAFT_QUALITY 1

// lfPitchAndFamily: pitch in the low two bits, family in the high nibble.
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable-pitch font.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

#define FW_NORMAL 400
#define FW_BOLD 700

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICW* LPTEXTMETRICW;
static_assert(sizeof(TEXTMETRICW) == 60);
static_assert(offsetof(TEXTMETRICW, tmFirstChar) == 44);
static_assert(offsetof(TEXTMETRICW, tmItalic) == 52);
static_assert(offsetof(TEXTMETRICW, tmCharSet) == 56);

struct ENUMLOGFONTW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
};
typedef ENUMLOGFONTW* LPENUMLOGFONTW;
static_assert(sizeof(ENUMLOGFONTW) == 284);
static_assert(offsetof(ENUMLOGFONTW, elfFullName) == 92);
static_assert(offsetof(ENUMLOGFONTW, elfStyle) == 220);

// The LOGFONTW is the elfLogFont of an ENUMLOGFONTW, which the callback may take.
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* lpelf, const TEXTMETRICW* lpntm, DWORD FontType,
                                     LPARAM lParam);

// A device context of the display: pwszDriver "DISPLAY" (without case); any other
// driver fails with ERROR_INVALID_PARAMETER. An information context (CreateICW) is
// the same for what the system asks of it. Freed with DeleteDC.
KAVPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort,
                                 const DEVMODEW* pdm);
KAVPLAT_API HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
KAVPLAT_API BOOL WINAPI DeleteDC(HDC hdc);
// GetDC(NULL) is a device context of the screen, given back with ReleaseDC (1 when
// released, 0 for anything else). There are no windows, so any other window fails
// with ERROR_INVALID_WINDOW_HANDLE.
KAVPLAT_API HDC WINAPI GetDC(HWND hWnd);
KAVPLAT_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

// With no family (NULL or ""), calls lpProc once per font family, with the family's
// regular face where it has one, else its first; with a family name (compared
// without case, as a LOGFONTW face name), once per face of that family, the full name
// in elfFullName and the style in elfStyle. Files are taken in the order of their
// names (without case), faces in their order within a file; families in the order
// they are first met. A callback's 0 stops the enumeration and is returned; otherwise
// the result is the last callback's value, 1 when nothing was enumerated. 0 with
// ERROR_INVALID_HANDLE for a device context that is not one, ERROR_INVALID_PARAMETER
// without a callback.
KAVPLAT_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam);
