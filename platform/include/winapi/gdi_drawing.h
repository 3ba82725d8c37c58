// Drawing on a printer device context: pens, brushes, regions, lines, figures, paths,
// clipping, raster operations, the world transform and bitmaps.
//
// Coordinates are the printer's device pixels from the printable area's corner, after
// the world transform (GM_ADVANCED only) and the window and viewport origins (MM_TEXT
// is the only map mode). The engine makes
// the objects of its drawing entries (engine.h) from the context's state and calls the
// graphics library's entry only when the device surface hooked it: a path stroke,
// fill or both (HOOK_STROKEPATH, HOOK_FILLPATH, HOOK_STROKEANDFILLPATH; without the
// last the fill and the stroke go as two calls), DrvBitBlt (HOOK_BITBLT), DrvCopyBits
// (HOOK_COPYBITS), DrvStretchBlt (HOOK_STRETCHBLT). A call that reaches no entry
// because nothing hooked it does nothing and succeeds, and so does one whose clip
// region is empty. Drawing outside a page goes to the library too: it decides.
//
// Figures take their corners as given: Rectangle(l, t, r, b) is the closed figure
// (l,t) (r,t) (r,b) (l,b); Ellipse is four Bezier curves in that box and its path
// alone has PO_ELLIPSE.
#pragma once

#include "winapi/base.h"

typedef DWORD COLORREF; // 0x00BBGGRR
#define RGB(r, g, b) (COLORREF(BYTE(r)) | (COLORREF(BYTE(g)) << 8) | (COLORREF(BYTE(b)) << 16))
#define CLR_INVALID 0xFFFFFFFFu

typedef POINTL POINT;
typedef POINT* LPPOINT;
typedef RECTL RECT;
typedef RECT* LPRECT;
typedef SIZEL SIZE;

typedef void* HGDIOBJ;
struct HPEN__;
typedef HPEN__* HPEN;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HRGN__;
typedef HRGN__* HRGN;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP; // the engine's bitmaps (engine.h) and the context's share the type

#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(LONG_PTR(-1)))
#define GDI_ERROR 0xFFFFFFFFL

// ---- objects ----

// Stock objects (GetStockObject); DeleteObject leaves them alone.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// Brush styles.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERNPT 6

struct LOGBRUSH {
    UINT lbStyle;      // BS_*
    COLORREF lbColor;  // BS_SOLID, BS_HATCHED
    ULONG_PTR lbHatch; // HS_* for BS_HATCHED; the packed bitmap for BS_DIBPATTERNPT
};

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// A cosmetic pen for width 0 or 1 (one pixel), else a geometric one with round joins
// and caps; a styled pen wider than one pixel is solid.
KAVPLAT_API HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
// PS_COSMETIC (width 1, a solid brush) or PS_GEOMETRIC (any brush but BS_NULL) with
// its caps and joins; PS_USERSTYLE takes cStyle (1..16) dash and gap lengths.
// Other combinations fail with ERROR_INVALID_PARAMETER.
KAVPLAT_API HPEN WINAPI ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle,
                                     const DWORD* pstyle);
KAVPLAT_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
KAVPLAT_API HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
// A brush of a packed bitmap (a BITMAPINFO, its colours and rows), which is copied.
// 1, 4, 8, 16, 24 and 32 bits per pixel, BI_RGB or BI_BITFIELDS (16 and 32),
// DIB_RGB_COLORS; anything else fails with ERROR_INVALID_PARAMETER.
KAVPLAT_API HBRUSH WINAPI CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
// A brush of a copy of a DIB section's bitmap (CreateDIBSection); another handle
// fails with ERROR_INVALID_HANDLE.
KAVPLAT_API HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
KAVPLAT_API HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
KAVPLAT_API HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
KAVPLAT_API HGDIOBJ WINAPI GetStockObject(int i);
// Pens and brushes; the previous object of the kind, NULL on failure. A region is
// selected as the clip (SelectClipRgn) and answers the region type.
KAVPLAT_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
// The handle is gone at once; a context that has the object selected keeps using it.
KAVPLAT_API BOOL WINAPI DeleteObject(HGDIOBJ ho);

// ---- state ----

// Binary raster operations (SetROP2), the foreground code of a MIX.
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

#define ALTERNATE 1
#define WINDING 2

#define GM_COMPATIBLE 1
#define GM_ADVANCED 2

// The previous value, 0 on failure.
KAVPLAT_API int WINAPI SetROP2(HDC hdc, int rop2);
KAVPLAT_API int WINAPI SetPolyFillMode(HDC hdc, int mode);
KAVPLAT_API int WINAPI SetGraphicsMode(HDC hdc, int iMode);

struct XFORM {
    float eM11;
    float eM12;
    float eM21;
    float eM22;
    float eDx;
    float eDy;
};
// Needs GM_ADVANCED and a transform with an inverse (else ERROR_INVALID_PARAMETER).
KAVPLAT_API BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf);
KAVPLAT_API BOOL WINAPI GetWorldTransform(HDC hdc, XFORM* lpxf);

// ---- the context's saved state, mapping and origins ----

// SaveDC keeps the selected pen, brush and font, the current position, the raster
// operation, fill and graphics modes, the world transform, the clip, the text and
// background colours, background mode, text alignment, map mode and the viewport and
// window origins; it answers the new depth (1 for the first), 0 on failure.
// RestoreDC(n): n > 0 returns to the state saved at depth n, n < 0 to the one -n levels
// back; the states saved after it are dropped. FALSE for a depth that is not there.
KAVPLAT_API int WINAPI SaveDC(HDC hdc);
KAVPLAT_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);

// Map modes: only MM_TEXT (one logical unit is one device pixel, y down); the others
// fail with ERROR_NOT_SUPPORTED.
#define MM_TEXT 1
// The mode before, 0 on failure.
KAVPLAT_API int WINAPI SetMapMode(HDC hdc, int iMode);
KAVPLAT_API int WINAPI GetMapMode(HDC hdc);
// A device point is the page point (after the world transform) minus the window origin
// plus the viewport origin. The old origin goes into lppt when it is given.
KAVPLAT_API BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
KAVPLAT_API BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
KAVPLAT_API BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
KAVPLAT_API BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);

struct LOGPEN {
    UINT lopnStyle;  // PS_*
    POINT lopnWidth; // x is the width; y is not used
    COLORREF lopnColor;
};
// CreatePen of the record's style, width (x) and colour.
KAVPLAT_API HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);

// ---- lines and figures ----

KAVPLAT_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
KAVPLAT_API BOOL WINAPI LineTo(HDC hdc, int x, int y);
KAVPLAT_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
// 1 + 3n points: a start point and n curves.
KAVPLAT_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt);
KAVPLAT_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt);
KAVPLAT_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz);
KAVPLAT_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
KAVPLAT_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom);

// ---- paths ----

// Between BeginPath and EndPath the line and figure calls build the context's path
// instead of drawing. StrokePath, FillPath and StrokeAndFillPath draw it and drop it;
// SelectClipPath makes it the clip. Without a closed path they fail with
// ERROR_CAN_NOT_COMPLETE.
KAVPLAT_API BOOL WINAPI BeginPath(HDC hdc);
KAVPLAT_API BOOL WINAPI EndPath(HDC hdc);
KAVPLAT_API BOOL WINAPI StrokePath(HDC hdc);
KAVPLAT_API BOOL WINAPI FillPath(HDC hdc);
KAVPLAT_API BOOL WINAPI StrokeAndFillPath(HDC hdc);

// ---- clipping ----

#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

#ifndef ERROR_CAN_NOT_COMPLETE
#define ERROR_CAN_NOT_COMPLETE 1003L
#endif

// The clip is a rectangle, possibly with a path region inside it. Each answers the
// region type of the new clip (ERROR on failure).
// The rectangle's corners go through the world transform; the clip becomes the
// clip within the box of the transformed corners.
KAVPLAT_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// A rectangle region (in device pixels) replaces the clip; NULL removes it.
KAVPLAT_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
// RGN_COPY makes the path the clip region; RGN_AND keeps the clip rectangle and
// takes the path within it (a clip that already has a path region fails with
// ERROR_NOT_SUPPORTED). The other modes fail with ERROR_NOT_SUPPORTED.
KAVPLAT_API BOOL WINAPI SelectClipPath(HDC hdc, int iMode);

// ---- bitmaps and raster operations ----

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// The raster operation's code is its third byte (rop >> 16 & 0xFF); the library gets
// it as a ROP4 with the same code in both bytes. PatBlt takes the operations that use
// no source; others fail with ERROR_INVALID_PARAMETER.
KAVPLAT_API BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
// A memory context: the source of BitBlt and StretchBlt, with the bitmap of a DIB
// section or a compatible bitmap selected into it. Its first bitmap has no pixels and
// counts as monochrome (GetDeviceCaps BITSPIXEL 1). PatBlt, BitBlt, StretchBlt (nearest
// pixel; a negative width or height mirrors, the corner pixel included), FillRect, GetPixel and SetPixel draw
// into the selected bitmap, cut to it and to a clip region selected with SelectObject;
// brushes are solid, hatched (8x8, gaps in the background colour) or patterns
// (tiled from the bitmap's origin; a monochrome pattern takes the text colour for 0
// and the background colour for 1). Any ternary raster operation runs on the raw
// pixel values; a source of another layout is converted first: monochrome to colour
// gives the destination's text colour for 0 and background colour for 1, colour to
// monochrome gives 1 where the source pixel is the source context's background colour
// and 0 elsewhere, colour to colour the nearest colour. The figure and text calls do
// not draw on it (ERROR_INVALID_HANDLE). Freed with DeleteDC.
KAVPLAT_API HDC WINAPI CreateCompatibleDC(HDC hdc);
// A bitmap of cx x cy pixels, zeroed: monochrome (black 0, white 1) for a memory
// context whose first bitmap is selected, of the selected bitmap's layout for another
// memory context, else of the screen's depth (machine setting "ScreenBitsPerPixel":
// 8 bits with the standard 256 colours of GetDIBits, 16 bits as 5-5-5, 24 or 32 bits;
// 32 when absent). Freed with DeleteObject.
KAVPLAT_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// A pixel of a memory context's bitmap as a COLORREF; CLR_INVALID outside the bitmap
// or the clip, and for any other context (ERROR_INVALID_HANDLE). SetPixel answers the
// colour the pixel got (the nearest the bitmap holds).
KAVPLAT_API COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
KAVPLAT_API COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
// Fills a rectangle of a memory context's bitmap with a brush (PATCOPY): 1, or 0 with
// ERROR_INVALID_HANDLE for another context.
KAVPLAT_API int WINAPI FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
// The rows of a bitmap. lpvBits NULL fills the header with the bitmap's own format
// (biBitCount 1, 8, 16, 24 or 32; BI_BITFIELDS for 16) and answers 1. Otherwise the
// header asks for BI_RGB rows of 1, 4, 8, 24 or 32 bits and the bitmap's width; rows
// from start (in the picture's order: bottom-up unless biHeight is negative) are
// written, and for 8 bits or fewer the colour table too (the bitmap's own at its
// depth, else black and white, 16 colours of the standard table, or the standard 256
// colours: a 6x6x6 cube at index r*36 + g*6 + b of levels 0, 51, ..., 255, then 40
// greys). The answer is the number of rows written.
KAVPLAT_API int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                                 BITMAPINFO* lpbmi, UINT usage);
// Writes a bitmap as a 24-bit PNG (8 bits per colour, no alpha) at a host path:
// TRUE, or FALSE with ERROR_INVALID_HANDLE for no bitmap with pixels and the error
// of the file otherwise.
KAVPLAT_API BOOL KavPlat_SaveBitmapPng(HBITMAP hbm, const char* hostPath);
// A bitmap of the screen's depth from the picture (resource type 2, a packed bitmap
// of 1 to 32 bits, BI_RGB) of a module's resources, named by MAKEINTRESOURCEW(id).
// NULL with FindResourceW's error when there is none, and with ERROR_INVALID_DATA when
// its header, colours or rows do not fit the resource. Freed with DeleteObject.
#define RT_BITMAP_ID 2
#define RT_BITMAP MAKEINTRESOURCEW(RT_BITMAP_ID)
KAVPLAT_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// The resource id a bitmap was loaded from with LoadBitmapW; 0 for any other.
KAVPLAT_API DWORD KavPlat_BitmapResourceId(HBITMAP hbm);
// The number of live drawing objects (pens, brushes, regions, bitmaps, fonts,
// palettes made and not deleted; stock objects not counted).
KAVPLAT_API DWORD KavPlat_LiveGdiObjects(void);
// A bitmap of the layout of pbmi (as for CreateDIBPatternBrushPt), zeroed, whose rows
// the application writes at *ppvBits. hSection must be NULL. Freed with DeleteObject;
// a memory context that has it selected keeps it.
KAVPLAT_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                            HANDLE hSection, DWORD offset);
// With hdcSrc NULL, an operation without source, as PatBlt. With a memory context, its
// bitmap's part from (x1, y1) (top row 0) as StretchDIBits takes a bitmap; the part
// must lie inside the bitmap. Any other source fails with ERROR_INVALID_HANDLE.
KAVPLAT_API BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
KAVPLAT_API BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc,
                                   int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop);
// A part of a bitmap (header and colours at lpbmi, rows at lpBits) to a rectangle of
// the page. The source part has positive extents in the bitmap's own rows (for a
// bottom-up one ySrc counts from the bottom) and must lie inside it; a negative
// destination width or height mirrors. The bitmap is read as the header says, 1..32
// bits per pixel as for CreateDIBPatternBrushPt, in place. SRCCOPY of the same size
// goes to DrvCopyBits (else DrvBitBlt), of another size to DrvStretchBlt; any other
// operation goes to DrvBitBlt with the part the clip lets show stretched by the
// engine (nearest pixel). The answer is the number of source rows, 0 on failure.
KAVPLAT_API int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                                     int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                                     const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);

// ---- device bitmaps and palettes ----

// The display's bitmaps have 32 bits per pixel (blue, green, red, unused). CreateDIBitmap
// makes one of the header's width and height (rows top-down); with CBM_INIT it takes
// the packed bitmap's rows as SetDIBits does. Freed with DeleteObject.
#define CBM_INIT 0x04L
KAVPLAT_API HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit,
                                          const void* pjBits, const BITMAPINFO* pbmi, UINT iUsage);
// Sets cLines rows of the bitmap from the bitmap's own row start (counted from the
// bottom for a bottom-up source) to the packed bitmap's colours. The answer is the
// number of rows set, 0 on failure. DIB_RGB_COLORS only, formats as for
// CreateDIBPatternBrushPt; the source must be as wide as the bitmap. A bitmap of
// another depth than 32 bits takes each colour as it holds it (the nearest entry of
// its colour table).
KAVPLAT_API int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                                 const BITMAPINFO* lpbmi, UINT ColorUse);
// At most cb bytes of the bitmap's rows, top row first, each padded to 2 bytes: the
// number of bytes copied, 0 on failure.
KAVPLAT_API LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);

struct HPALETTE__;
typedef HPALETTE__* HPALETTE;

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
// peFlags: the entry is kept apart from the system palette's entries.
#define PC_NOCOLLAPSE 0x04
struct LOGPALETTE {
    WORD palVersion; // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
// A palette of 1 to 256 entries; anything else fails with ERROR_INVALID_PARAMETER.
// Freed with DeleteObject.
KAVPLAT_API HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
// Up to nEntries entries from iStart; the number copied (with pe NULL: the palette's
// entry count), 0 on failure.
KAVPLAT_API UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT nEntries, PALETTEENTRY* pe);
// Selects a palette into a context: the previous one (a context starts with the
// system's default palette), NULL on failure.
KAVPLAT_API HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
// The number of entries of the context's palette mapped to the system palette
// (all of them), GDI_ERROR for a handle that is no context.
KAVPLAT_API UINT WINAPI RealizePalette(HDC hdc);

// ---- icons and pictures from resources, drawn into memory contexts ----

struct HICON__;
typedef HICON__* HICON;
// Built-in icons (LoadIconW with a NULL module), 32 x 32, each shared.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
#define RT_ICON_ID 3
#define RT_GROUP_ICON_ID 14
// The icon of a module's resources (an icon group and its image, named by
// MAKEINTRESOURCEW(id)), or a built-in icon for a NULL module: one shared icon per
// module and id, which DestroyIcon leaves alive. NULL with FindResourceW's error when
// there is none, ERROR_INVALID_DATA when it does not fit its resource, and
// ERROR_RESOURCE_NAME_NOT_FOUND for a name that is no number.
KAVPLAT_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000
// IMAGE_BITMAP: a new bitmap as LoadBitmapW makes it (LR_SHARED changes nothing: the
// caller deletes it). IMAGE_ICON: with LR_SHARED the shared icon of LoadIconW, else a
// new one of the same image that DestroyIcon frees. Icons keep their own size (cx and cy
// are not used). Files (LR_LOADFROMFILE) and cursors fail with ERROR_NOT_SUPPORTED.
KAVPLAT_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
// Draws the icon into a memory context at (x, y), stretched to cx by cy (0: its own
// size; DI_DEFAULTSIZE: 32 x 32): with DI_NORMAL the mask keeps the destination where it
// is set and the image is combined in (exclusive or) elsewhere; DI_MASK or DI_IMAGE
// alone copies that part. A brush first fills the icon's rectangle. Other contexts
// fail with ERROR_NOT_SUPPORTED, handles that are none with ERROR_INVALID_HANDLE.
KAVPLAT_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                                   UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
// DrawIconEx at the icon's own size with DI_NORMAL.
KAVPLAT_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// The resource id an icon was loaded from (LoadIconW, LoadImageW; the IDI_ number of a
// built-in icon); 0 for any other.
KAVPLAT_API DWORD KavPlat_IconResourceId(HICON hIcon);

// ---- object descriptions and bitmaps of given rows ----

struct BITMAP {
    LONG bmType; // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes; // bytes per row of bmBits (word-aligned rows when bmBits is NULL)
    WORD bmPlanes;     // 1
    WORD bmBitsPixel;
    LPVOID bmBits; // a DIB section's rows, else NULL
};
typedef BITMAP* PBITMAP;
typedef BITMAP* LPBITMAP;
// What an object is made of: a bitmap as BITMAP, a font as LOGFONTW, a pen as LOGPEN,
// a brush as LOGBRUSH. The number of bytes written; with pv NULL the number needed.
// 0 for a handle that is none of these (ERROR_INVALID_HANDLE) or a buffer smaller than
// the record (ERROR_INSUFFICIENT_BUFFER).
KAVPLAT_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// A bitmap of nWidth x nHeight pixels of 1, 4, 8, 16 (5-5-5), 24 or 32 bits in one
// plane, which memory contexts select: the rows at lpBits, top row first, each padded
// to a multiple of 2 bytes (NULL: zeroed). 1 bit reads 0 black and 1 white; 4 and 8
// bits the standard 16 and 256 colours. Other layouts fail with ERROR_INVALID_PARAMETER.
// Freed with DeleteObject.
KAVPLAT_API HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                                        const void* lpBits);
