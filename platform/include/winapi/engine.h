// The graphics engine as a kernel-mode driver sees it: memory, modules and their
// resources, mapped files, code pages and debugger output, the enable records a
// graphics library fills for the engine, semaphores, printer access, floating-point
// objects, surfaces and palettes.
//
// Sizes on our 64-bit host. The records the engine and a graphics library exchange
// live only in memory, so they have natural 64-bit layouts; a size the engine passes
// with a record means "this many bytes of the record, as this layout has them":
// - DRVENABLEDATA: the engine passes sizeof(DRVENABLEDATA), 16 here (12 with 32-bit
//   pointers). The bound that says "the record holds all three members" is
//   KAVPLAT_DRVENABLEDATA_MIN_SIZE (= sizeof); a size of 8 stays too small.
// - GDIINFO: every member up to ulPanningVertRes is 32-bit, so the first 264 bytes
//   (KAVPLAT_GDIINFO_BASE_SIZE) are the same on both hosts. The engine passes
//   sizeof(GDIINFO) (the full record with the later members).
// - DEVINFO: the record of the first engines ends with hpalDefault, 296 bytes with
//   32-bit handles; here the handle is 8 bytes and aligned, so the same members take
//   KAVPLAT_DEVINFO_BASE_SIZE = 304 bytes. The engine passes sizeof(DEVINFO) (with
//   flGraphicsCaps2). A driver that copies "the first 296 bytes" copies the base size.
//
// Floating point: FLOATOBJ holds one IEEE single (FLOAT) and every FLOATOBJ_*
// operation is one single-precision operation rounded to nearest, as the 64-bit
// engine does it. The whole subsystem uses this one type, so golden values computed
// with it are reproducible.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "winapi/base.h"
#include "winapi/gdi_records.h"
#include "winapi/spooler.h"

typedef WCHAR* PWSTR;
typedef CHAR* PCHAR;
typedef ULONG* PULONG;
typedef USHORT* PUSHORT;
typedef ULONG FLONG;
typedef float FLOAT;
typedef POINTL* PPOINTL;
typedef SIZEL* PSIZEL;
typedef RECTL* PRECTL;

// ---- handles ---------------------------------------------------------------------------

struct HSURF__;
typedef HSURF__* HSURF; // a surface of the engine
struct DHSURF__;
typedef DHSURF__* DHSURF; // the driver's own identity of a surface
struct DHPDEV__;
typedef DHPDEV__* DHPDEV; // the driver's physical device (its PDEV record)
struct HDEV__;
typedef HDEV__* HDEV; // the engine's device
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HSEMAPHORE__;
typedef HSEMAPHORE__* HSEMAPHORE;
typedef ULONG HGLYPH;

// ---- memory ----------------------------------------------------------------------------

#define FL_ZERO_MEMORY 0x00000001
#define FL_NONPAGED_MEMORY 0x00000002

// Tag: four characters as a multi-character constant ('Dpsm'); counted per tag
// (KavPlat_EngineLiveBlocks). Without FL_ZERO_MEMORY the block holds a fill pattern.
KAVPLAT_API PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag);
KAVPLAT_API void APIENTRY EngFreeMem(PVOID Mem);

// ---- modules and files -----------------------------------------------------------------

// A module loaded as data: its resources can be found, nothing of it is run. A file
// that is no resource container (a description file, a settings file) loads as its
// bytes alone, for EngMapModule; a damaged container fails.
KAVPLAT_API HANDLE APIENTRY EngLoadModule(LPWSTR pwsz);
// Read-only view of the whole file of a module from EngLoadModule, valid until
// EngFreeModule; its size goes to *pulSize. NULL for anything else.
KAVPLAT_API PVOID APIENTRY EngMapModule(HANDLE h, PULONG pulSize);
KAVPLAT_API void APIENTRY EngFreeModule(HANDLE h);
// Resource iName of type iType; the size goes to *pulSize. NULL when missing.
KAVPLAT_API PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize);

// Maps a whole file for reading; cjSize 0 maps the file as it is. *piFile identifies
// the mapping for EngUnmapFile.
KAVPLAT_API PVOID APIENTRY EngMapFile(LPWSTR pwsz, ULONG cjSize, ULONG_PTR* piFile);
KAVPLAT_API BOOL APIENTRY EngUnmapFile(ULONG_PTR iFile);

// Windows paths of the machine, valid while the device lives: the graphics library of
// the printer the device context was made for, and its data file (the description
// file in the driver directory, "...\System32\spool\drivers\..."). NULL for a handle
// that is not a live device.
KAVPLAT_API LPWSTR APIENTRY EngGetDriverName(HDEV hdev);
KAVPLAT_API LPWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev);

// ---- code pages ------------------------------------------------------------------------

KAVPLAT_API void APIENTRY EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);
// Byte counts on both sides; the result is the number of bytes written, -1 on failure.
KAVPLAT_API INT APIENTRY EngMultiByteToWideChar(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString);
KAVPLAT_API INT APIENTRY EngWideCharToMultiByte(UINT CodePage, LPWSTR WideCharString,
                                                INT BytesInWideCharString, LPSTR MultiByteString,
                                                INT BytesInMultiByteString);

// A run of consecutive Unicode characters and their glyph handles.
struct WCRUN {
    WCHAR wcLow;
    USHORT cGlyphs;
    HGLYPH* phg; // cGlyphs handles; NULL when the handles are the characters themselves
};
typedef WCRUN* PWCRUN;

#define GS_UNICODE_HANDLES 0x00000001
#define GS_8BIT_HANDLES 0x00000002
#define GS_16BIT_HANDLES 0x00000004

struct FD_GLYPHSET {
    ULONG cjThis;  // bytes of the whole set: header, runs and handle arrays
    FLONG flAccel; // GS_*
    ULONG cGlyphsSupported;
    ULONG cRuns;
    WCRUN awcrun[1]; // cRuns runs, in increasing wcLow
};
typedef FD_GLYPHSET* PFD_GLYPHSET;

// The characters nFirstChar .. nFirstChar + cChars - 1 of a single-byte reading of
// code page nCodePage as a glyph set: each code that maps to a character gets the
// handle of the code itself (GS_8BIT_HANDLES). One block of engine memory (tag
// 'Gkav'), freed with EngFreeMem. NULL for an unknown code page or bad range.
KAVPLAT_API FD_GLYPHSET* APIENTRY EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars);

// ---- errors and debugger ---------------------------------------------------------------

// The thread's last error, the same value as GetLastError.
KAVPLAT_API void APIENTRY EngSetLastError(ULONG iError);
KAVPLAT_API ULONG APIENTRY EngGetLastError(void);

// printf-style; the prefix and the formatted text go to the machine's debugger log.
KAVPLAT_API void APIENTRY EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap);

#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif
#ifndef ERROR_BAD_DRIVER_LEVEL
#define ERROR_BAD_DRIVER_LEVEL 119L // an engine older than the driver asks for
#endif

// ---- semaphores ------------------------------------------------------------------------

// Re-entrant: the owning thread may acquire again; each acquire needs a release.
KAVPLAT_API HSEMAPHORE APIENTRY EngCreateSemaphore(void);
KAVPLAT_API void APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem);
KAVPLAT_API void APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem);
KAVPLAT_API void APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem);

// ---- printer access --------------------------------------------------------------------

// Kernel-mode names of the forms records (Unicode only).
typedef FORM_INFO_1W FORM_INFO_1;
typedef FORM_INFO_1W* PFORM_INFO_1;

// hPrinter is the printer handle the engine gave DrvEnablePDEV.
// The printer's printer data, as GetPrinterDataW answers it (an error code).
KAVPLAT_API DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                             DWORD cSize, LPDWORD pcbNeeded);
// The forms database as EnumFormsW answers it (level 1): a NULL buffer or one too
// small fails with ERROR_INSUFFICIENT_BUFFER and sets *pcbNeeded.
KAVPLAT_API BOOL APIENTRY EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                       LPDWORD pcbNeeded, LPDWORD pcReturned);
// Appends the bytes to the printer's current job (the spooler's WritePrinter).
KAVPLAT_API BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);

// ---- arithmetic ------------------------------------------------------------------------

// a * b / c with a 64-bit product, rounded to the nearest integer, halves away from
// zero. c == 0 or a quotient outside 32 bits gives -1 (as MulDiv).
KAVPLAT_API INT APIENTRY EngMulDiv(INT a, INT b, INT c);

// FIX: 28.4 fixed point.
typedef LONG FIX;
typedef FIX* PFIX;
struct POINTFIX {
    FIX x;
    FIX y;
};
typedef POINTFIX* PPOINTFIX;
struct RECTFX {
    FIX xLeft;
    FIX yTop;
    FIX xRight;
    FIX yBottom;
};
typedef RECTFX* PRECTFX;

// FLOATL: an IEEE single as the engine passes one by value.
typedef FLOAT FLOATL;
union FLOAT_LONG {
    FLOATL e;
    LONG l;
};
typedef FLOAT_LONG* PFLOAT_LONG;

// The engine's floating-point number: one IEEE single (see the head of this file).
// Reach it only through the FLOATOBJ_* operations.
struct FLOATOBJ {
    FLOAT e;
};
typedef FLOATOBJ* PFLOATOBJ;
static_assert(sizeof(FLOATOBJ) == 4);

struct FLOATOBJ_XFORM {
    FLOATOBJ eM11;
    FLOATOBJ eM12;
    FLOATOBJ eM21;
    FLOATOBJ eM22;
    FLOATOBJ eDx;
    FLOATOBJ eDy;
};
typedef FLOATOBJ_XFORM* PFLOATOBJ_XFORM;

KAVPLAT_API void APIENTRY FLOATOBJ_SetFloat(PFLOATOBJ pf, FLOATL f);
KAVPLAT_API void APIENTRY FLOATOBJ_SetLong(PFLOATOBJ pf, LONG l);
// The integer part, truncated toward zero (saturated at the LONG range).
KAVPLAT_API LONG APIENTRY FLOATOBJ_GetLong(PFLOATOBJ pf);
// The IEEE single bits of the value.
KAVPLAT_API LONG APIENTRY FLOATOBJ_GetFloat(PFLOATOBJ pf);
KAVPLAT_API void APIENTRY FLOATOBJ_Add(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API void APIENTRY FLOATOBJ_AddFloat(PFLOATOBJ pf, FLOATL f);
KAVPLAT_API void APIENTRY FLOATOBJ_AddLong(PFLOATOBJ pf, LONG l);
KAVPLAT_API void APIENTRY FLOATOBJ_Sub(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API void APIENTRY FLOATOBJ_SubFloat(PFLOATOBJ pf, FLOATL f);
KAVPLAT_API void APIENTRY FLOATOBJ_SubLong(PFLOATOBJ pf, LONG l);
KAVPLAT_API void APIENTRY FLOATOBJ_Mul(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API void APIENTRY FLOATOBJ_MulFloat(PFLOATOBJ pf, FLOATL f);
KAVPLAT_API void APIENTRY FLOATOBJ_MulLong(PFLOATOBJ pf, LONG l);
// Division by zero gives the IEEE result (an infinity or NaN); GetLong saturates it.
KAVPLAT_API void APIENTRY FLOATOBJ_Div(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API void APIENTRY FLOATOBJ_DivFloat(PFLOATOBJ pf, FLOATL f);
KAVPLAT_API void APIENTRY FLOATOBJ_DivLong(PFLOATOBJ pf, LONG l);
KAVPLAT_API void APIENTRY FLOATOBJ_Neg(PFLOATOBJ pf);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_Equal(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_EqualLong(PFLOATOBJ pf, LONG l);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_GreaterThan(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_GreaterThanLong(PFLOATOBJ pf, LONG l);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_LessThan(PFLOATOBJ pf, PFLOATOBJ pf1);
KAVPLAT_API BOOL APIENTRY FLOATOBJ_LessThanLong(PFLOATOBJ pf, LONG l);

// ---- surfaces and palettes -------------------------------------------------------------

// Bitmap formats.
#define BMF_1BPP 1L
#define BMF_4BPP 2L
#define BMF_8BPP 3L
#define BMF_16BPP 4L
#define BMF_24BPP 5L
#define BMF_32BPP 6L
#define BMF_4RLE 7L
#define BMF_8RLE 8L
#define BMF_JPEG 9L
#define BMF_PNG 10L
// fjBitmap bits.
#define BMF_TOPDOWN 0x0001
#define BMF_NOZEROINIT 0x0002
#define BMF_DONTCACHE 0x0004
#define BMF_USERMEM 0x0008
// Surface kinds.
#define STYPE_BITMAP 0L
#define STYPE_DEVICE 1L
#define STYPE_DEVBITMAP 3L

// Drawing calls a device surface hooks (EngAssociateSurface).
#define HOOK_BITBLT 0x00000001
#define HOOK_STRETCHBLT 0x00000002
#define HOOK_PLGBLT 0x00000004
#define HOOK_TEXTOUT 0x00000008
#define HOOK_PAINT 0x00000010
#define HOOK_STROKEPATH 0x00000020
#define HOOK_FILLPATH 0x00000040
#define HOOK_STROKEANDFILLPATH 0x00000080
#define HOOK_LINETO 0x00000100
#define HOOK_COPYBITS 0x00000400
#define HOOK_MOVEPANNING 0x00000800
#define HOOK_SYNCHRONIZE 0x00001000
#define HOOK_STRETCHBLTROP 0x00002000
#define HOOK_TRANSPARENTBLT 0x00008000
#define HOOK_ALPHABLEND 0x00010000
#define HOOK_GRADIENTFILL 0x00020000

// Palette modes.
#define PAL_INDEXED 0x00000001
#define PAL_BITFIELDS 0x00000002
#define PAL_RGB 0x00000004
#define PAL_BGR 0x00000008
#define PAL_CMYK 0x00000010

// The engine's view of a surface; the driver reads it, only the engine changes it.
struct SURFOBJ {
    DHSURF dhsurf;
    HSURF hsurf;
    DHPDEV dhpdev; // the PDEV of the device the surface is associated with
    HDEV hdev;
    SIZEL sizlBitmap;
    ULONG cjBits;  // bytes of a bitmap's bits; 0 for a device surface
    PVOID pvBits;  // a bitmap's bits; NULL for a device surface
    PVOID pvScan0; // the first scan line
    LONG lDelta;   // bytes from one scan line to the next (negative: bottom-up)
    ULONG iUniq;
    ULONG iBitmapFormat; // BMF_1BPP .. BMF_32BPP
    USHORT iType;        // STYPE_*
    USHORT fjBitmap;     // BMF_TOPDOWN and the other fj bits
};
typedef SURFOBJ* PSURFOBJ;

// A surface the driver draws itself; the engine keeps no bits. Counted live
// (KavPlat_EngineLiveSurfaces) until EngDeleteSurface.
KAVPLAT_API HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
// A bitmap of the engine. lWidth is the scan-line width in bytes (0: the engine
// picks it, 4-byte aligned); pvBits NULL lets the engine allocate the bits (zeroed
// unless BMF_NOZEROINIT). fl: BMF_TOPDOWN and BMF_NOZEROINIT.
KAVPLAT_API HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits);
// Ties a surface to a device (its PDEV goes into SURFOBJ.dhpdev) with the drawing
// calls it hooks.
KAVPLAT_API BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
KAVPLAT_API BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
KAVPLAT_API SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf);
KAVPLAT_API void APIENTRY EngUnlockSurface(SURFOBJ* pso);
// Fills prcl of a bitmap surface with iColor (in the surface's format). A device
// surface has no bits: nothing changes and the result is TRUE.
KAVPLAT_API BOOL APIENTRY EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor);

// Counted live (KavPlat_EngineLivePalettes) until EngDeletePalette. PAL_INDEXED needs
// cColors colours; PAL_BITFIELDS takes the masks; PAL_RGB and PAL_BGR take nothing.
KAVPLAT_API HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                               FLONG flGreen, FLONG flBlue);
KAVPLAT_API BOOL APIENTRY EngDeletePalette(HPALETTE hpal);

// ---- the enable records of a graphics library ------------------------------------------

typedef LONG_PTR(APIENTRY* PFN)();

// One row of a driver's entry table.
struct DRVFN {
    ULONG iFunc; // INDEX_Drv*
    PFN pfn;
};
typedef DRVFN* PDRVFN;

struct DRVENABLEDATA {
    ULONG iDriverVersion; // the engine version the driver was written for
    ULONG c;              // rows of pdrvfn
    DRVFN* pdrvfn;
};
typedef DRVENABLEDATA* PDRVENABLEDATA;

#define KAVPLAT_DRVENABLEDATA_MIN_SIZE sizeof(DRVENABLEDATA)
static_assert(sizeof(DRVENABLEDATA) == 16);

// Engine versions. Our engine calls DrvEnableDriver with KAVPLAT_ENGINE_VERSION.
#define DDI_DRIVER_VERSION_NT4 0x00020000
#define DDI_DRIVER_VERSION_SP3 0x00020003
#define DDI_DRIVER_VERSION_NT5 0x00030000
#define DDI_DRIVER_VERSION_NT5_01 0x00030100
#define KAVPLAT_ENGINE_VERSION DDI_DRIVER_VERSION_NT4

// Entry indices of DRVFN.iFunc.
#define INDEX_DrvEnablePDEV 0L
#define INDEX_DrvCompletePDEV 1L
#define INDEX_DrvDisablePDEV 2L
#define INDEX_DrvEnableSurface 3L
#define INDEX_DrvDisableSurface 4L
#define INDEX_DrvAssertMode 5L
#define INDEX_DrvOffset 6L
#define INDEX_DrvResetPDEV 7L
#define INDEX_DrvDisableDriver 8L
#define INDEX_DrvCreateDeviceBitmap 10L
#define INDEX_DrvDeleteDeviceBitmap 11L
#define INDEX_DrvRealizeBrush 12L
#define INDEX_DrvDitherColor 13L
#define INDEX_DrvStrokePath 14L
#define INDEX_DrvFillPath 15L
#define INDEX_DrvStrokeAndFillPath 16L
#define INDEX_DrvPaint 17L
#define INDEX_DrvBitBlt 18L
#define INDEX_DrvCopyBits 19L
#define INDEX_DrvStretchBlt 20L
#define INDEX_DrvSetPalette 22L
#define INDEX_DrvTextOut 23L
#define INDEX_DrvEscape 24L
#define INDEX_DrvDrawEscape 25L
#define INDEX_DrvQueryFont 26L
#define INDEX_DrvQueryFontTree 27L
#define INDEX_DrvQueryFontData 28L
#define INDEX_DrvSetPointerShape 29L
#define INDEX_DrvMovePointer 30L
#define INDEX_DrvLineTo 31L
#define INDEX_DrvSendPage 32L
#define INDEX_DrvStartPage 33L
#define INDEX_DrvEndDoc 34L
#define INDEX_DrvStartDoc 35L
#define INDEX_DrvGetGlyphMode 37L
#define INDEX_DrvSynchronize 38L
#define INDEX_DrvSaveScreenBits 40L
#define INDEX_DrvGetModes 41L
#define INDEX_DrvFree 42L
#define INDEX_DrvDestroyFont 43L
#define INDEX_DrvQueryFontCaps 44L
#define INDEX_DrvLoadFontFile 45L
#define INDEX_DrvUnloadFontFile 46L
#define INDEX_DrvFontManagement 47L
#define INDEX_DrvQueryTrueTypeTable 48L
#define INDEX_DrvQueryTrueTypeOutline 49L
#define INDEX_DrvGetTrueTypeFile 50L
#define INDEX_DrvQueryFontFile 51L
#define INDEX_DrvMovePanning 52L
#define INDEX_DrvQueryAdvanceWidths 53L
#define INDEX_LAST 89L

// Pattern surfaces the engine hands DrvEnablePDEV (one per hatch style).
#define HS_DDI_MAX 6

// Colour of the device in CIE terms (LDECI4: four decimal places, 10000 = 1.0).
typedef LONG LDECI4;
struct CIECHROMA {
    LDECI4 x;
    LDECI4 y;
    LDECI4 Y;
};
struct COLORINFO {
    CIECHROMA Red;
    CIECHROMA Green;
    CIECHROMA Blue;
    CIECHROMA Cyan;
    CIECHROMA Magenta;
    CIECHROMA Yellow;
    CIECHROMA AlignmentWhite;
    LDECI4 RedGamma;
    LDECI4 GreenGamma;
    LDECI4 BlueGamma;
    LDECI4 MagentaInCyanDye;
    LDECI4 YellowInCyanDye;
    LDECI4 CyanInMagentaDye;
    LDECI4 YellowInMagentaDye;
    LDECI4 CyanInYellowDye;
    LDECI4 MagentaInYellowDye;
};
static_assert(sizeof(COLORINFO) == 120);

// The device's capabilities as DrvEnablePDEV reports them; GetDeviceCaps answers
// from it.
struct GDIINFO {
    ULONG ulVersion;
    ULONG ulTechnology; // DT_*
    ULONG ulHorzSize;   // millimetres (negative: micrometres)
    ULONG ulVertSize;
    ULONG ulHorzRes; // printable width in pixels
    ULONG ulVertRes;
    ULONG cBitsPixel;
    ULONG cPlanes;
    ULONG ulNumColors;
    ULONG flRaster;     // RC_*
    ULONG ulLogPixelsX; // dots per inch
    ULONG ulLogPixelsY;
    ULONG flTextCaps; // TC_*
    ULONG ulDACRed;
    ULONG ulDACGreen;
    ULONG ulDACBlue;
    ULONG ulAspectX;
    ULONG ulAspectY;
    ULONG ulAspectXY;
    LONG xStyleStep;
    LONG yStyleStep;
    LONG denStyleStep;
    POINTL ptlPhysOffset; // printable area's offset from the paper's corner, pixels
    SIZEL szlPhysSize;    // the paper in pixels
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI;
    ULONG ulPrimaryOrder;   // PRIMARY_ORDER_*
    ULONG ulHTPatternSize;  // HT_PATSIZE_*
    ULONG ulHTOutputFormat; // HT_FORMAT_*
    ULONG flHTFlags;        // HT_FLAG_*
    ULONG ulVRefresh;
    ULONG ulBltAlignment;
    ULONG ulPanningHorzRes;
    ULONG ulPanningVertRes;
    // ---- the members of later engines (KAVPLAT_GDIINFO_BASE_SIZE ends above)
    ULONG xPanningAlignment;
    ULONG yPanningAlignment;
    ULONG cxHTPat;
    ULONG cyHTPat;
    LPBYTE pHTPatA;
    LPBYTE pHTPatB;
    LPBYTE pHTPatC;
    ULONG flShadeBlend;
    ULONG ulPhysicalPixelCharacteristics;
    ULONG ulPhysicalPixelGamma;
};
typedef GDIINFO* PGDIINFO;
#define KAVPLAT_GDIINFO_BASE_SIZE 264
static_assert(offsetof(GDIINFO, ptlPhysOffset) == 88);
static_assert(offsetof(GDIINFO, ciDevice) == 108);
static_assert(offsetof(GDIINFO, xPanningAlignment) == KAVPLAT_GDIINFO_BASE_SIZE);

// Graphics capabilities (DEVINFO.flGraphicsCaps).
#define GCAPS_BEZIERS 0x00000001
#define GCAPS_GEOMETRICWIDE 0x00000002
#define GCAPS_ALTERNATEFILL 0x00000004
#define GCAPS_WINDINGFILL 0x00000008
#define GCAPS_HALFTONE 0x00000010
#define GCAPS_COLOR_DITHER 0x00000020
#define GCAPS_HORIZSTRIKE 0x00000040
#define GCAPS_VERTSTRIKE 0x00000080
#define GCAPS_OPAQUERECT 0x00000100
#define GCAPS_VECTORFONT 0x00000200
#define GCAPS_MONO_DITHER 0x00000400
#define GCAPS_ASYNCMOVE 0x00001000
#define GCAPS_DONTJOURNAL 0x00002000
#define GCAPS_ARBRUSHOPAQUE 0x00008000
#define GCAPS_HIGHRESTEXT 0x00040000
#define GCAPS_PALMANAGED 0x00080000
#define GCAPS_DITHERONREALIZE 0x00200000
#define GCAPS_FORCEDITHER 0x00800000
#define GCAPS_GRAY16 0x01000000
#define GCAPS_ICM 0x02000000
#define GCAPS_CMYKCOLOR 0x04000000
#define GCAPS_ARBRUSHTEXT 0x10000000
#define GCAPS_FONT_RASTERIZER 0x40000000
#define GCAPS_NUP 0x80000000

// The device as the engine treats it: what it draws itself, its fonts, its palette.
struct DEVINFO {
    FLONG flGraphicsCaps; // GCAPS_*
    LOGFONTW lfDefaultFont;
    LOGFONTW lfAnsiVarFont;
    LOGFONTW lfAnsiFixFont;
    ULONG cFonts;        // device fonts
    ULONG iDitherFormat; // BMF_*
    USHORT cxDither;
    USHORT cyDither;
    HPALETTE hpalDefault; // from EngCreatePalette; the driver deletes it
    // ---- later engines (KAVPLAT_DEVINFO_BASE_SIZE ends above)
    FLONG flGraphicsCaps2;
};
typedef DEVINFO* PDEVINFO;
#define KAVPLAT_DEVINFO_BASE_SIZE 304
static_assert(offsetof(DEVINFO, cFonts) == 280);
static_assert(offsetof(DEVINFO, hpalDefault) + sizeof(HPALETTE) == KAVPLAT_DEVINFO_BASE_SIZE);

// The lifecycle entries of a graphics library, as the engine calls them.
typedef BOOL(APIENTRY* PFN_DrvEnableDriver)(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
typedef DHPDEV(APIENTRY* PFN_DrvEnablePDEV)(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat,
                                            HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                                            ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                                            HANDLE hDriver);
typedef void(APIENTRY* PFN_DrvCompletePDEV)(DHPDEV dhpdev, HDEV hdev);
typedef HSURF(APIENTRY* PFN_DrvEnableSurface)(DHPDEV dhpdev);
typedef void(APIENTRY* PFN_DrvDisableSurface)(DHPDEV dhpdev);
typedef void(APIENTRY* PFN_DrvDisablePDEV)(DHPDEV dhpdev);
typedef BOOL(APIENTRY* PFN_DrvResetPDEV)(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
typedef void(APIENTRY* PFN_DrvDisableDriver)(void);
// The document entries, which the device context's document calls reach.
typedef BOOL(APIENTRY* PFN_DrvStartDoc)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
typedef BOOL(APIENTRY* PFN_DrvStartPage)(SURFOBJ* pso);
typedef ULONG(APIENTRY* PFN_DrvEscape)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut,
                                       PVOID pvOut);
typedef BOOL(APIENTRY* PFN_DrvSendPage)(SURFOBJ* pso);
typedef BOOL(APIENTRY* PFN_DrvEndDoc)(SURFOBJ* pso, FLONG fl);
#define ED_ABORTDOC 0x00000001

// ---- drawing objects -------------------------------------------------------------------
//
// The objects the engine hands a graphics library's drawing entries. Each is the
// engine's own: the library reads it and asks the engine about it through the calls
// below; a call given an object the engine did not make answers as for an empty one.

// MIX: low byte the foreground binary raster code (R2_*, 1..16), high byte the
// background code. ROP4: low byte the foreground ternary code, high byte the
// background one.
typedef ULONG MIX;
typedef ULONG ROP4;

// PATHOBJ.fl
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002 // the path is an ellipse the application drew as one
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008
// PATHDATA.flags
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010
#define PD_ALL (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_RESETSTYLE | PD_CLOSEFIGURE | PD_BEZIERS)

// A path in device coordinates (28.4). Records come out one per PATHOBJ_bEnum: a
// subpath's first record starts with its start point (PD_BEGINSUBPATH); every later
// record of the subpath continues from the last point of the one before. A Bezier
// record (PD_BEZIERS) holds three points per curve. The last record of a subpath has
// PD_ENDSUBPATH, and PD_CLOSEFIGURE when the figure is closed.
struct PATHOBJ {
    FLONG fl;      // PO_*
    ULONG cCurves; // line segments and curves of the whole path
};
typedef PATHOBJ* PPATHOBJ;

struct PATHDATA {
    FLONG flags;     // PD_*
    ULONG count;     // points at pptfx
    POINTFIX* pptfx; // the engine's points, valid until the next enumeration call
};
typedef PATHDATA* PPATHDATA;

// An empty path, owned by the caller (EngDeletePath). Counted live
// (KavPlat_EngineLivePaths).
KAVPLAT_API PATHOBJ* APIENTRY EngCreatePath(void);
KAVPLAT_API void APIENTRY EngDeletePath(PATHOBJ* ppo);
// Building a path: a move ends the figure before it and starts one at pptfx; lines and
// curves (cptfx a multiple of 3) continue the current figure, a figure that was closed
// going on from its start point.
KAVPLAT_API BOOL APIENTRY PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx);
KAVPLAT_API BOOL APIENTRY PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
KAVPLAT_API BOOL APIENTRY PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx);
KAVPLAT_API BOOL APIENTRY PATHOBJ_bCloseFigure(PATHOBJ* ppo);
// Enumeration from the first record; a path may be enumerated any number of times.
KAVPLAT_API void APIENTRY PATHOBJ_vEnumStart(PATHOBJ* ppo);
// The next record into *ppd; TRUE while more records follow it. At the end (or for
// an empty path) the record has count 0 and the result is FALSE.
KAVPLAT_API BOOL APIENTRY PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The bounds of every point of the path (control points included), in 28.4; all
// zero for an empty path.
KAVPLAT_API void APIENTRY PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);

// CLIPOBJ.iDComplexity
#define DC_TRIVIAL 0 // nothing needs clipping
#define DC_RECT 1    // clip to rclBounds
#define DC_COMPLEX 3 // clip to the region CLIPOBJ_ppoGetPath describes
// CLIPOBJ.iFComplexity
#define FC_RECT 1
#define FC_RECT4 2
#define FC_COMPLEX 3
// CLIPOBJ.iMode
#define TC_RECTANGLES 0
#define TC_PATHOBJ 2
// CLIPOBJ.fjOptions
#define OC_BANK_CLIP 1

// The clip region of one drawing call, in device pixels.
struct CLIPOBJ {
    ULONG iUniq;
    RECTL rclBounds;   // bounds of the region (right and bottom exclusive)
    BYTE iDComplexity; // DC_*
    BYTE iFComplexity; // FC_*
    BYTE iMode;        // TC_*
    BYTE fjOptions;
};
typedef CLIPOBJ* PCLIPOBJ;

// The clip region as a path of closed figures, owned by the caller (EngDeletePath):
// the rectangle for DC_RECT, the region's figures for DC_COMPLEX. NULL for a trivial
// clip, which has no region.
KAVPLAT_API PATHOBJ* APIENTRY CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// BRUSHOBJ.iSolidColor of a brush that is no solid colour (a hatch or a pattern):
// the library asks for its realization.
#define KAVPLAT_BRUSH_NOT_SOLID 0xFFFFFFFFu

struct BRUSHOBJ {
    ULONG iSolidColor; // device colour (0x00RRGGBB of the BGR palette) or 0xFFFFFFFF
    PVOID pvRbrush;    // the library's realization, NULL until realized
    FLONG flColorType;
};
typedef BRUSHOBJ* PBRUSHOBJ;

// The realization of a hatch or pattern brush for the call's surface. Without one
// the engine calls the library's DrvRealizeBrush(pbo, target surface, pattern
// surface, NULL, XLATEOBJ of the pattern's colours, hatch index) first; the
// realization (the memory of BRUSHOBJ_pvAllocRbrush) is kept with the brush for that
// surface and freed with the brush. NULL when the realization failed, for a solid
// brush, and for a BRUSHOBJ the engine did not make (its pvRbrush then).
KAVPLAT_API PVOID APIENTRY BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// cj bytes of memory owned by the brush, for DrvRealizeBrush; the block becomes the
// realization when DrvRealizeBrush succeeds. NULL outside a realization.
KAVPLAT_API PVOID APIENTRY BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
KAVPLAT_API ULONG APIENTRY BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);

// Hatch styles: DrvRealizeBrush's iHatch for a hatch brush; any value from
// HS_DDI_MAX up means a pattern.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// XLATEOBJ.flXlate
#define XO_TRIVIAL 0x00000001 // source colours are device colours
#define XO_TABLE 0x00000002   // pulXlate maps source indices to device colours
#define XO_TO_MONO 0x00000004
#define XO_FROM_CMYK 0x00000008
// XLATEOBJ_cGetPalette
#define XO_SRCPALETTE 1
#define XO_DESTPALETTE 2

// How colours of a source (a bitmap or a pattern) become device colours.
struct XLATEOBJ {
    ULONG iUniq;
    FLONG flXlate;   // XO_*
    USHORT iSrcType; // PAL_* of the source
    USHORT iDstType; // PAL_* of the device
    ULONG cEntries;  // entries of pulXlate (XO_TABLE)
    ULONG* pulXlate;
};
typedef XLATEOBJ* PXLATEOBJ;

// The device colour of a source colour: an index through the table (0 past its
// end), a bit-field pixel through its masks, an RGB colour with red and blue
// exchanged; a trivial translation keeps the colour.
KAVPLAT_API ULONG APIENTRY XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor);
// The colours of the source or device palette (XO_SRCPALETTE, XO_DESTPALETTE) in
// that palette's own form: the colours of an indexed palette, the three masks of a
// bit-field one; nothing for an RGB or BGR palette. With ppal NULL the number of
// entries; else the number copied (at most cPal).
KAVPLAT_API ULONG APIENTRY XLATEOBJ_cGetPalette(XLATEOBJ* pxlo, ULONG iPal, ULONG cPal, ULONG* ppal);

// The world-to-device transform of a drawing call.
struct XFORMOBJ {
    ULONG ulReserved;
};
typedef XFORMOBJ* PXFORMOBJ;

// x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORML {
    FLOATL eM11;
    FLOATL eM12;
    FLOATL eM21;
    FLOATL eM22;
    FLOATL eDx;
    FLOATL eDy;
};
typedef XFORML* PXFORML;

// Complexity of a transform.
#define GX_IDENTITY 0
#define GX_OFFSET 1
#define GX_SCALE 2
#define GX_GENERAL 3
#define DDI_ERROR 0xFFFFFFFFu
// XFORMOBJ_bApplyXform modes.
#define XF_LTOL 0      // POINTL to POINTL
#define XF_INV_LTOL 1  // POINTL to POINTL, inverse transform
#define XF_LTOFX 2     // POINTL to POINTFIX
#define XF_INV_FXTOL 3 // POINTFIX to POINTL, inverse transform

// The transform into *pxform and its complexity; DDI_ERROR for no transform.
KAVPLAT_API ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
KAVPLAT_API ULONG APIENTRY XFORMOBJ_iGetFloatObjXform(XFORMOBJ* pxo, FLOATOBJ_XFORM* pxfo);
// Transforms cPoints points (rounded to the nearest); FALSE for an unknown mode or a
// transform without inverse.
KAVPLAT_API BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn,
                                               PVOID pvOut);

// LINEATTRS.fl
#define LA_GEOMETRIC 0x00000001 // widths and styles in world units, through the XFORMOBJ
#define LA_ALTERNATE 0x00000002 // cosmetic: every other pixel on
#define LA_STARTGAP 0x00000004  // the style array starts with a gap
#define LA_STYLED 0x00000008
// LINEATTRS.iJoin
#define JOIN_ROUND 0
#define JOIN_BEVEL 1
#define JOIN_MITER 2
// LINEATTRS.iEndCap
#define ENDCAP_ROUND 0
#define ENDCAP_SQUARE 1
#define ENDCAP_BUTT 2

// The pen of a stroke.
struct LINEATTRS {
    FLONG fl;                // LA_*
    ULONG iJoin;             // JOIN_* (geometric pens)
    ULONG iEndCap;           // ENDCAP_* (geometric pens)
    FLOAT_LONG elWidth;      // l: cosmetic width in pixels (1); e: geometric width in world units
    FLOATL eMiterLimit;      // geometric miter joins
    ULONG cstyle;            // entries of pstyle; 0 for a solid line
    PFLOAT_LONG pstyle;      // dash and gap lengths: l in style steps (cosmetic), e in world units
    FLOAT_LONG elStyleState; // where in the style the line starts
};
typedef LINEATTRS* PLINEATTRS;

// COLORADJUSTMENT: passed to DrvStretchBlt, which may ignore it.
struct COLORADJUSTMENT {
    WORD caSize;
    WORD caFlags;
    WORD caIlluminantIndex;
    WORD caRedGamma;
    WORD caGreenGamma;
    WORD caBlueGamma;
    WORD caReferenceBlack;
    WORD caReferenceWhite;
    SHORT caContrast;
    SHORT caBrightness;
    SHORT caColorfulness;
    SHORT caRedGreenTint;
};
static_assert(sizeof(COLORADJUSTMENT) == 24);

// FillPath options.
#define FP_ALTERNATEMODE 1
#define FP_WINDINGMODE 2

// Stretch modes (DrvStretchBlt's iMode).
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// The drawing entries of a graphics library. The engine calls one only when the
// device surface hooked it (HOOK_*).
typedef BOOL(APIENTRY* PFN_DrvRealizeBrush)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern,
                                            SURFOBJ* psoMask, XLATEOBJ* pxlo, ULONG iHatch);
typedef BOOL(APIENTRY* PFN_DrvStrokePath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pbo, POINTL* pptlBrushOrg, LINEATTRS* plineattrs,
                                          MIX mix);
typedef BOOL(APIENTRY* PFN_DrvFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo,
                                        POINTL* pptlBrushOrg, MIX mix, FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvStrokeAndFillPath)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs,
                                                 BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                                                 FLONG flOptions);
typedef BOOL(APIENTRY* PFN_DrvBitBlt)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                                      BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
typedef BOOL(APIENTRY* PFN_DrvCopyBits)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDest, POINTL* pptlSrc);
typedef BOOL(APIENTRY* PFN_DrvStretchBlt)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                          RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);

// ---- fonts and text --------------------------------------------------------------------

typedef SHORT FWORD;      // a distance in font design units
typedef LONG_PTR PTRDIFF; // a byte offset from the start of the record that holds it
typedef USHORT FSHORT;

struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};
static_assert(sizeof(PANOSE) == 10);

// IFIMETRICS.flInfo
#define FM_INFO_TECH_BITMAP 0x00000001
#define FM_INFO_TECH_STROKE 0x00000002
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000004
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_INTEGER_WIDTH 0x00000200
#define FM_INFO_CONSTANT_WIDTH 0x00000400
#define FM_INFO_NOT_CONTIGUOUS 0x00000800
#define FM_INFO_TECH_MM 0x00001000
#define FM_INFO_RETURNS_OUTLINES 0x00002000
#define FM_INFO_RIGHT_HANDED 0x00010000
#define FM_INFO_INTEGRAL_SCALING 0x00020000
#define FM_INFO_90DEGREE_ROTATIONS 0x00040000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00080000
#define FM_INFO_TECH_TRUETYPE 0x00000008
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000

// IFIMETRICS.fsSelection
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

// A font's metrics as the engine asks a font driver (or a device's library) for them.
// The names lie behind the record; the dp* members are byte offsets from its start.
struct IFIMETRICS {
    ULONG cjThis;     // bytes of the record and everything its offsets reach
    ULONG cjIfiExtra; // 0: no IFIEXTRA
    PTRDIFF dpwszFamilyName;
    PTRDIFF dpwszStyleName;
    PTRDIFF dpwszFaceName;
    PTRDIFF dpwszUniqueName;
    PTRDIFF dpFontSim; // FONTSIM, or 0 for a font without simulations
    LONG lEmbedId;
    LONG lItalicAngle;
    LONG lCharBias;
    PTRDIFF dpCharSets;
    BYTE jWinCharSet;
    BYTE jWinPitchAndFamily;
    USHORT usWinWeight;
    ULONG flInfo;
    USHORT fsSelection;
    USHORT fsType;
    FWORD fwdUnitsPerEm;
    FWORD fwdLowestPPEm;
    FWORD fwdWinAscender;
    FWORD fwdWinDescender;
    FWORD fwdMacAscender;
    FWORD fwdMacDescender;
    FWORD fwdMacLineGap;
    FWORD fwdTypoAscender;
    FWORD fwdTypoDescender;
    FWORD fwdTypoLineGap;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    FWORD fwdCapHeight;
    FWORD fwdXHeight;
    FWORD fwdSubscriptXSize;
    FWORD fwdSubscriptYSize;
    FWORD fwdSubscriptXOffset;
    FWORD fwdSubscriptYOffset;
    FWORD fwdSuperscriptXSize;
    FWORD fwdSuperscriptYSize;
    FWORD fwdSuperscriptXOffset;
    FWORD fwdSuperscriptYOffset;
    FWORD fwdUnderscoreSize;
    FWORD fwdUnderscorePosition;
    FWORD fwdStrikeoutSize;
    FWORD fwdStrikeoutPosition;
    BYTE chFirstChar;
    BYTE chLastChar;
    BYTE chDefaultChar;
    BYTE chBreakChar;
    WCHAR wcFirstChar;
    WCHAR wcLastChar;
    WCHAR wcDefaultChar;
    WCHAR wcBreakChar;
    POINTL ptlBaseline;
    POINTL ptlAspect;
    POINTL ptlCaret;
    RECTL rclFontBox;
    BYTE achVendId[4];
    ULONG cKerningPairs;
    ULONG ulPanoseCulture;
    PANOSE panose;
    PVOID Align;
};
typedef IFIMETRICS* PIFIMETRICS;

// The simulations a font allows; each offset (from the FONTSIM) reaches a FONTDIFF,
// 0 for a simulation the font does not allow.
struct FONTSIM {
    PTRDIFF dpBold;
    PTRDIFF dpItalic;
    PTRDIFF dpBoldItalic;
};
struct FONTDIFF {
    BYTE jReserved1;
    BYTE jReserved2;
    BYTE jReserved3;
    BYTE bWeight; // PANOSE weight
    USHORT usWinWeight;
    FSHORT fsSelection;
    FWORD fwdAveCharWidth;
    FWORD fwdMaxCharInc;
    POINTL ptlCaret;
};

struct FD_KERNINGPAIR {
    WCHAR wcFirst;
    WCHAR wcSecond;
    FWORD fwdKern;
};
static_assert(sizeof(FD_KERNINGPAIR) == 6);

// FONTOBJ.flFontType
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000

// A font realised for one device and one transform.
struct FONTOBJ {
    ULONG iUniq;      // the same for every use of one realisation
    ULONG iFace;      // device fonts: the library's 1-based face index
    ULONG cxMax;      // widest glyph, in device pixels
    FLONG flFontType; // FO_*
    ULONG_PTR iTTUniq;
    ULONG_PTR iFile;
    SIZEL sizLogResPpi;
    ULONG ulStyleSize;
    PVOID pvConsumer; // the library's own, kept with the realisation
    PVOID pvProducer;
};

struct GLYPHBITS {
    POINTL ptlOrigin; // of the bitmap's top left, relative to the glyph's position
    SIZEL sizlBitmap;
    BYTE aj[1]; // rows of (cx + 7) / 8 bytes, most significant bit leftmost
};

union GLYPHDEF {
    GLYPHBITS* pgb;
    PATHOBJ* ppo;
};

struct GLYPHPOS {
    HGLYPH hg;
    GLYPHDEF* pgdf;
    POINTL ptl; // the glyph's origin in device pixels
};
typedef GLYPHPOS* PGLYPHPOS;

struct POINTQF {
    LONGLONG x; // 32.32
    LONGLONG y;
};

struct GLYPHDATA {
    GLYPHDEF gdf;
    HGLYPH hg;
    FIX fxD;  // advance width
    FIX fxA;  // leading bearing
    FIX fxAB; // advance of the black box's right edge
    FIX fxInkTop;
    FIX fxInkBottom;
    RECTL rclInk;
    POINTQF ptqD; // the advance as a vector
};

struct POINTE {
    FLOATL x;
    FLOATL y;
};
struct FD_XFORM {
    FLOATL eXX;
    FLOATL eXY;
    FLOATL eYX;
    FLOATL eYY;
};

// A realised font's extents as the library reports them for QFD_MAXEXTENTS.
struct FD_DEVICEMETRICS {
    FLONG flRealizedType;
    POINTE pteBase; // unit vector along the baseline
    POINTE pteSide; // unit vector up the ascender
    LONG lD;        // advance of a fixed-pitch font, 0 for a variable one
    FIX fxMaxAscender;
    FIX fxMaxDescender;
    POINTL ptlUnderline1;
    POINTL ptlStrikeOut;
    POINTL ptlULThickness;
    POINTL ptlSOThickness;
    ULONG cxMax;
    ULONG cyMax;
    ULONG cjGlyphMax;
    FD_XFORM fdxQuantized;
    LONG lNonLinearExtLeading;
    LONG lNonLinearIntLeading;
    LONG lNonLinearMaxCharWidth;
    LONG lNonLinearAvgCharWidth;
    LONG lMinA;
    LONG lMinC;
    LONG lMinD;
    LONG alReserved[1];
};
static_assert(sizeof(FD_DEVICEMETRICS) == 124);

// DrvQueryFontTree modes.
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L
// DrvQueryFontData modes.
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
// DrvQueryAdvanceWidths modes.
#define QAW_GETWIDTHS 0
#define QAW_GETEASYWIDTHS 1
// DrvGetGlyphMode results; FONTOBJ_cGetGlyphs modes.
#define FO_HGLYPHS 0L
#define FO_GLYPHBITS 1L
#define FO_PATHOBJ 2L

// The transform from the font's notional space (design units) to device pixels.
KAVPLAT_API XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo);
// The realised font's metrics; NULL for a device font (the library has them).
KAVPLAT_API PIFIMETRICS APIENTRY FONTOBJ_pifi(FONTOBJ* pfo);
// Glyph data of the first of cGlyph handles in iMode (FO_HGLYPHS, FO_GLYPHBITS,
// FO_PATHOBJ): *ppvGlyph gets a GLYPHDATA valid until the font's next call. The count
// given (1), 0 when the glyph or the mode cannot be had.
KAVPLAT_API ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                              PVOID* ppvGlyph);

typedef PIFIMETRICS(APIENTRY* PFN_DrvQueryFont)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
typedef PVOID(APIENTRY* PFN_DrvQueryFontTree)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                              ULONG_PTR* pid);
typedef LONG(APIENTRY* PFN_DrvQueryFontData)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg,
                                             GLYPHDATA* pgd, PVOID pv, ULONG cjSize);
typedef BOOL(APIENTRY* PFN_DrvQueryAdvanceWidths)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                                  PVOID pvWidths, ULONG cGlyphs);

// STROBJ.flAccel
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_GLYPHINDEX_TEXTOUT 0x00000100

// A string of glyphs as the engine hands it to DrvTextOut: each glyph's handle and its
// origin in device pixels.
struct STROBJ {
    ULONG cGlyphs;
    FLONG flAccel;   // SO_*
    ULONG ulCharInc; // fixed advance of every glyph, 0 when they differ
    RECTL rclBkGround;
    GLYPHPOS* pgp;  // every glyph, or NULL: then only STROBJ_bEnum gives them
    LPWSTR pwszOrg; // the string's characters, or NULL
};
typedef STROBJ* PSTROBJ;

// Restarts the enumeration of a string's glyphs.
KAVPLAT_API void APIENTRY STROBJ_vEnumStart(STROBJ* pstro);
// The next batch of glyphs: its count and positions. TRUE when more batches follow.
KAVPLAT_API BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);

typedef BOOL(APIENTRY* PFN_DrvTextOut)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                       RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                       BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
