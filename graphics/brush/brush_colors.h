// Brushes and colours: the realized brush the engine keeps with a brush object, and the
// graphics-state records (raster operation, colour, hatch, patterns, background) that
// paint a figure, an image or a string. The paint calls that the path, image and text
// calls share are declared in pdev/drawing_state.h.
#pragma once

#include "devdata.h"
#include "pdev/drawing_state.h"
#include "winapi/engine.h"

// The stamp brackets of the stamp-mode escape (empty control records 0xF8FF and 0xF7FF).
BOOL pdl_beginstamp(DEVDATA* pdev);
BOOL pdl_endstamp(DEVDATA* pdev);

BOOL DDI_DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                         ULONG hatch);

// ---- the realized brush ------------------------------------------------------------------

// The record DDI_DrvRealizeBrush builds in the memory the engine keeps with the brush:
// this head, then the pattern rows (none for a hatch), top row first, each padded to a
// multiple of four bytes, then paletteCount device colours at paletteOffset. It lives
// only in memory.
struct TvkRealizedBrush {
    ULONG width;         // pixels per pattern row (patterns only)
    ULONG height;        // pattern rows (patterns only)
    ULONG pixelFormat;   // BMF_1BPP, BMF_4BPP, BMF_8BPP or BMF_24BPP (patterns only)
    ULONG flags;         // the pattern's fjBitmap with BMF_TOPDOWN set (patterns only)
    ULONG paletteCount;  // device colours of the translation table
    ULONG paletteOffset; // bytes from the start of the record to the palette
    ULONG hatch;         // HS_HORIZONTAL..HS_DIAGCROSS, or HS_DDI_MAX and above: a pattern
};
static_assert(sizeof(TvkRealizedBrush) == 28);

// Bytes of one stored row of a pattern width pixels wide in a realized pixel format.
ULONGLONG RealizedBrush_RowBytes(ULONG pixelFormat, ULONG width);
// Bytes of the realization of the pattern for the hatch code and translation; FALSE when
// it cannot be made: an unsupported pattern format, a size that does not fit 32 bits, or
// rows that do not lie in the pattern surface.
BOOL RealizedBrush_Size(const SURFOBJ* pattern, const XLATEOBJ* xlate, ULONG hatch, ULONG* size);
// Fills size bytes at record (the size RealizedBrush_Size gave for the same arguments).
BOOL RealizedBrush_Build(TvkRealizedBrush* record, ULONG size, const SURFOBJ* pattern, XLATEOBJ* xlate,
                         ULONG hatch);
// Palette entry index, 0 past the palette's end.
ULONG RealizedBrush_Colour(const TvkRealizedBrush* rb, ULONG index);
// The first byte of the stored rows.
const BYTE* RealizedBrush_Bits(const TvkRealizedBrush* rb);

// AO, or Ao when the origin does not fit int16: the one-bit rows of a realized pattern
// painted in colour. FALSE with nothing written when its width or height does not fit
// int16 or the engine refuses memory for the rows.
BOOL SendMaskPattern(DEVDATA* pdev, ULONG target, ULONG colour, const POINTL* origin,
                     const TvkRealizedBrush* rb);
