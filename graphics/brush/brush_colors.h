// Brushes and colours: the realized brush the engine keeps with a brush object, and the
// graphics-state records (raster operation, colour, hatch, patterns, background) that
// paint a figure, an image or a string.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

struct FONTOBJ;

#define PAINT_TARGET_PEN 1u
#define PAINT_TARGET_BRUSH 2u

// The engine's binary mix codes and quaternary raster operations, each way.
ROP4 MixToRop4(MIX mix);
MIX Rop4ToMix(ROP4 rop4);

// The records that paint target (pen or brush) with the brush (or none), its origin
// (NULL counts as (0, 0)) and the raster operation; 1, or 0 when nothing usable could
// be sent.
BOOL SetObjectColor(DEVDATA* pdev, ULONG target, const POINTL* origin, BRUSHOBJ* brush, ROP4 rop4);
// The brush of a source copy, for the brush target and without a raster-operation record.
BOOL tvk_setpattern(DEVDATA* pdev, BRUSHOBJ* brush, const POINTL* origin);
// The stamp colour as a see-through pattern of 25, 50 or 75 percent; 1 or 0.
BOOL SetStampColor(DEVDATA* pdev, ULONG target, ULONG percent);

BOOL DDI_DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                         ULONG hatch);
ULONG DDI_DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font);
