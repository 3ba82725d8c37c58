// Images, raster operations and resolution conversion: the engine's bit-block calls and
// the image-link bracket around bands of one image.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

// Closes an open image link (every path, text and pattern call does so first); 1 or 0.
BOOL SendMergeImage(DEVDATA* pdev);
// The image-link state of a physical device, made and freed with it.
BOOL EnableMergeImage(DEVDATA* pdev);
void DisableMergeImage(DEVDATA* pdev);

BOOL DDI_DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                     POINTL* sourcePoint);
BOOL DDI_DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* colorAdjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                       RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL DDI_DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                   POINTL* brushOrigin, ROP4 rop4);
