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
#define FW_SEMIBOLD 600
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

// Device contexts. pwszDriver "DISPLAY" (without case) makes one of the display. Any
// other driver (NULL, "WINSPOOL", ...) makes one of the printer named pwszDevice: the
// engine loads the printer's graphics library (its driver file) and enables a physical
// device with pdm as the settings record (NULL: the printer's default devmode, else
// none). The engine copies dmSize + dmDriverExtra bytes of pdm; a record whose dmSize
// is below 72 (it has no dmFields) fails with ERROR_INVALID_PARAMETER, and so does a
// missing printer name. An unknown
// printer fails with ERROR_INVALID_PRINTER_NAME; a library that cannot be loaded or
// enabled fails with the error it left (ERROR_MOD_NOT_FOUND, ...). An information
// context (CreateICW) is the same for what the system asks of it. Freed with DeleteDC.
// Calls on one device context are serialised; several may be used from several threads.
KAVPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort,
                                 const DEVMODEW* pdm);
KAVPLAT_API HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
KAVPLAT_API BOOL WINAPI DeleteDC(HDC hdc);
// A printer context with a new settings record: a new physical device is enabled, the
// library moves what it keeps from the old one (DrvResetPDEV), the old one is
// disabled. On failure the context keeps its old device and the result is NULL.
KAVPLAT_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm);

// Documents on a printer context. StartDocW opens a job of the context's printer (of
// the data type KAVPLAT_STREAM_DATATYPE: its bytes are what the graphics library
// writes, despooled at the end through the printer's spooler-side library) and calls
// DrvStartDoc; it answers the job id,
// or SP_ERROR. StartPage and EndPage call DrvStartPage and DrvSendPage; EndDoc calls
// DrvEndDoc and ends the job; AbortDoc calls DrvEndDoc with ED_ABORTDOC and deletes the
// job. A call out of order fails with ERROR_INVALID_PARAMETER; a failure of the library
// aborts the job. DeleteDC aborts a document still open; ResetDCW keeps it (the
// library moves the job to the new device).
struct DOCINFOW {
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;   // a file that receives the printer's bytes, or NULL
    LPCWSTR lpszDatatype; // NULL: the context's own data type
    DWORD fwType;
};
typedef DOCINFOW* LPDOCINFOW;
#define SP_ERROR (-1)
KAVPLAT_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
KAVPLAT_API int WINAPI StartPage(HDC hdc);
KAVPLAT_API int WINAPI EndPage(HDC hdc);
KAVPLAT_API int WINAPI EndDoc(HDC hdc);
KAVPLAT_API int WINAPI AbortDoc(HDC hdc);

// Escapes on a printer context: DrvEscape of the context's library with the buffers as
// given (Escape passes no output size: its output is taken as unsized, size 0). The
// answer is the library's, or 0 with ERROR_INVALID_HANDLE for a context that is no
// printer's and ERROR_NOT_SUPPORTED for a library without the entry.
KAVPLAT_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput,
                                 LPSTR lpOutData);
KAVPLAT_API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);

// GetDeviceCaps indices.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115

// TECHNOLOGY (GDIINFO.ulTechnology).
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4

// RASTERCAPS (GDIINFO.flRaster).
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// TEXTCAPS (GDIINFO.flTextCaps).
#define TC_OP_CHARACTER 0x00000001
#define TC_OP_STROKE 0x00000002
#define TC_CP_STROKE 0x00000004
#define TC_CR_90 0x00000008
#define TC_CR_ANY 0x00000010
#define TC_SF_X_YINDEP 0x00000020
#define TC_SA_DOUBLE 0x00000040
#define TC_SA_INTEGER 0x00000080
#define TC_SA_CONTIN 0x00000100
#define TC_EA_DOUBLE 0x00000200
#define TC_IA_ABLE 0x00000400
#define TC_UA_ABLE 0x00000800
#define TC_SO_ABLE 0x00001000
#define TC_RA_ABLE 0x00002000
#define TC_VA_ABLE 0x00004000
#define TC_SCROLLBLT 0x00010000

// Halftoning members of GDIINFO.
#define HT_FORMAT_1BPP 0
#define HT_FORMAT_4BPP 2
#define HT_FORMAT_4BPP_IRGB 3
#define HT_FORMAT_8BPP 4
#define HT_FORMAT_16BPP 5
#define HT_FORMAT_24BPP 6
#define HT_FORMAT_32BPP 7
#define HT_PATSIZE_2x2 0
#define HT_PATSIZE_2x2_M 1
#define HT_PATSIZE_4x4 2
#define HT_PATSIZE_4x4_M 3
#define HT_PATSIZE_6x6 4
#define HT_PATSIZE_6x6_M 5
#define HT_PATSIZE_8x8 6
#define HT_PATSIZE_8x8_M 7
#define HT_PATSIZE_10x10 8
#define HT_PATSIZE_10x10_M 9
#define HT_PATSIZE_12x12 10
#define HT_PATSIZE_12x12_M 11
#define HT_PATSIZE_14x14 12
#define HT_PATSIZE_14x14_M 13
#define HT_PATSIZE_16x16 14
#define HT_PATSIZE_16x16_M 15
#define HT_FLAG_SQUARE_DEVICE_PEL 0x00000001
#define HT_FLAG_HAS_BLACK_DYE 0x00000002
#define HT_FLAG_ADDITIVE_PRIMS 0x00000004
#define HT_FLAG_OUTPUT_CMY 0x00000100
#define PRIMARY_ORDER_ABC 0
#define PRIMARY_ORDER_ACB 1
#define PRIMARY_ORDER_BAC 2
#define PRIMARY_ORDER_BCA 3
#define PRIMARY_ORDER_CBA 4
#define PRIMARY_ORDER_CAB 5

// What the device context reports, from the GDIINFO its library filled (printers) or
// fixed values of the display (96 dots per inch). 0 for an index it does not know;
// NUMCOLORS is -1 for more than 8 bits per pixel.
KAVPLAT_API int WINAPI GetDeviceCaps(HDC hdc, int index);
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
#include "winapi/gdi_drawing.h"
#include "winapi/gdi_text.h"

// ---- font enumeration with a LOGFONTW ----

struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[LF_FULLFACESIZE];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
};
typedef ENUMLOGFONTEXW* LPENUMLOGFONTEXW;
static_assert(sizeof(ENUMLOGFONTEXW) == 348);
// As EnumFontFamiliesW with lpLogfont->lfFaceName as the family (empty: one call per
// family), the LOGFONTW handed to the callback being the elfLogFont of an
// ENUMLOGFONTEXW (elfScript empty). A character set other than DEFAULT_CHARSET takes
// only the faces of that set. dwFlags must be 0 (else ERROR_INVALID_PARAMETER).
KAVPLAT_API int WINAPI EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lpLogfont, FONTENUMPROCW lpProc,
                                           LPARAM lParam, DWORD dwFlags);
