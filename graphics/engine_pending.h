// Temporary: the engine services and records the graphics library calls that the
// platform layer does not declare yet. Removed once the engine's own headers have them.
#pragma once

#include "winapi/engine.h"
#include "winapi/windows.h"

// This and DHSURF are plain void pointers, so a driver's own block converts to them without a
// cast; getting it back takes one, as l_surfacePdev does with dhpdev. The engine handles below
// point to distinct tag structs, so passing one kind for another fails to compile.
typedef void* DHPDEV;
typedef void* DHSURF;
typedef struct HDEV__* HDEV;
typedef struct HSURF__* HSURF;
typedef struct HPALETTE__* HPALETTE;
typedef struct HSEMAPHORE__* HSEMAPHORE;
// A placeholder signature: an entry point is cast to it for the table and must be called through
// its real type.
typedef LONG_PTR (*PFN)();
typedef ULONG FLONG;

struct DRVFN {
    ULONG iFunc;
    PFN pfn;
};
// Holds only a pointer to the table, so the c entries must outlive every reader of this record.
struct DRVENABLEDATA {
    ULONG iDriverVersion;
    ULONG c;
    DRVFN* pdrvfn;
};

struct CIECHROMA {
    LONG x;
    LONG y;
    LONG Y;
};
struct COLORINFO {
    CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
    LONG RedGamma, GreenGamma, BlueGamma;
    LONG MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye, YellowInMagentaDye, CyanInYellowDye,
        MagentaInYellowDye;
};
struct GDIINFO {
    ULONG ulVersion, ulTechnology, ulHorzSize, ulVertSize, ulHorzRes, ulVertRes, cBitsPixel, cPlanes,
        ulNumColors, flRaster, ulLogPixelsX, ulLogPixelsY, flTextCaps, ulDACRed, ulDACGreen, ulDACBlue,
        ulAspectX, ulAspectY, ulAspectXY;
    LONG xStyleStep, yStyleStep, denStyleStep;
    POINTL ptlPhysOffset;
    SIZEL szlPhysSize;
    ULONG ulNumPalReg;
    COLORINFO ciDevice;
    ULONG ulDevicePelsDPI, ulPrimaryOrder, ulHTPatternSize, ulHTOutputFormat, flHTFlags, ulVRefresh,
        ulBltAlignment, ulPanningHorzRes, ulPanningVertRes;
};
// Everything before ciDevice takes 108 bytes, the colour record 120 and the nine last fields 36,
// which makes 264. Swapping two fields of equal size would still pass.
static_assert(sizeof(GDIINFO) == 264);
struct DEVINFO {
    ULONG flGraphicsCaps;
    LOGFONTW lfDefaultFont, lfAnsiVarFont, lfAnsiFixFont;
    ULONG cFonts, iDitherFormat;
    USHORT cxDither, cyDither;
    // Pointer-sized, so the record's size and the offsets from here on differ between 32-bit and
    // 64-bit builds.
    HPALETTE hpalDefault;
    ULONG flGraphicsCaps2;
};

struct FLOATOBJ {
    double value;
};

#define PAL_BGR 0x08
// A format code, not a bit depth.
#define BMF_24BPP 5
// The hook bits are ORed into flHooks of EngAssociateSurface; bit blits and copies together give
// 0x401. The engine draws an operation itself when its bit is absent.
#define HOOK_BITBLT 0x1
#define HOOK_STRETCHBLT 0x2
#define HOOK_TEXTOUT 0x8
#define HOOK_STROKEPATH 0x20
#define HOOK_FILLPATH 0x40
#define HOOK_STROKEANDFILLPATH 0x80
#define HOOK_COPYBITS 0x400

KAVPLAT_API void APIENTRY EngSetLastError(ULONG iError);
KAVPLAT_API HSEMAPHORE APIENTRY EngCreateSemaphore();
// Each acquire needs a release on every return path, or the next thread waits forever.
KAVPLAT_API void APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem);
KAVPLAT_API void APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem);
KAVPLAT_API PVOID APIENTRY EngMapModule(HANDLE h, PULONG pSize);
KAVPLAT_API PWSTR APIENTRY EngGetDriverName(HDEV hdev);
KAVPLAT_API PWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev);
KAVPLAT_API DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                             DWORD nSize, LPDWORD pcbNeeded);
KAVPLAT_API BOOL APIENTRY EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                       LPDWORD pcbNeeded, LPDWORD pcReturned);
// iMode decides whether the colour list or the three channel masks describe the palette.
KAVPLAT_API HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed,
                                               FLONG flGreen, FLONG flBlue);
KAVPLAT_API BOOL APIENTRY EngDeletePalette(HPALETTE hpal);
// The surface must exist before EngAssociateSurface can tie it to its device, and EngDeleteSurface
// ends its life.
KAVPLAT_API HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat);
KAVPLAT_API BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks);
KAVPLAT_API BOOL APIENTRY EngDeleteSurface(HSURF hsurf);
// Sets the starting value; the multiply and divide calls then change the same object in place.
KAVPLAT_API void APIENTRY FLOATOBJ_SetLong(FLOATOBJ* pf, LONG l);
KAVPLAT_API void APIENTRY FLOATOBJ_MulLong(FLOATOBJ* pf, LONG l);
KAVPLAT_API void APIENTRY FLOATOBJ_DivLong(FLOATOBJ* pf, LONG l);
KAVPLAT_API LONG APIENTRY FLOATOBJ_GetLong(FLOATOBJ* pf);
