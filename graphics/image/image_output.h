// Images, raster operations and resolution conversion: the engine's bit-block calls and
// the image-link bracket around bands of one image. The link's end and its state, which the
// path and text calls and the job control share, are declared in pdev/drawing_state.h.
#pragma once

#include "devdata.h"
#include "pdev/drawing_state.h"
#include "winapi/engine.h"

BOOL DDI_DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                     POINTL* sourcePoint);
BOOL DDI_DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       COLORADJUSTMENT* colorAdjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                       RECTL* sourceRect, POINTL* maskPoint, ULONG mode);
BOOL DDI_DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                   POINTL* brushOrigin, ROP4 rop4);

// ---- inside the image layer -------------------------------------------------------------

// The entry point of an image, as the link remembers it.
#define IMAGE_ENTRY_STRETCH 0
#define IMAGE_ENTRY_COPY 1
#define IMAGE_ENTRY_BITBLT 2
#define IMAGE_ENTRY_NONE 3

// The link records 0xFAFF and 0xF9FF, which open and close the link bracket.
BOOL tvk_linkimagestart(DEVDATA* pdev);
BOOL tvk_linkimageend(DEVDATA* pdev);
// Continues the open link with this image, or closes it and opens a new one; an image
// that cannot be linked (not 16, 24 or 32 bits, or not a plain copy: kind 2, 0xCC)
// closes it. w and h: the image's size as the entry point gives it.
BOOL CheckLinkImage(DEVDATA* pdev, SURFOBJ* source, const RECTL* targetRect, BYTE kind, DWORD rop,
                    ULONG entry, ULONG w, ULONG h);

// The body of DrvBitBlt: boxes for the operations without a source, nothing for 0xAAAA,
// a source copy for the rest.
BOOL Image_DrawROP_pdl(DEVDATA* pdev, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                       RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                       POINTL* brushOrigin, ROP4 rop4, LONG width, LONG height);
// The source copy of the three entry points: a one-bit mask painted with the brush
// (CP/Cp) under 0xB8 and 0xE2 with a black-and-white source, else the image (CQ/Cq).
// kind 2: rop is a ternary operation, kind 3 the whole 16-bit code.
BOOL DoSourceCopy(DEVDATA* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, LONG width, LONG height,
                  const POINTL* sourcePoint, const POINTL* maskPoint, const RECTL* targetRect,
                  XLATEOBJ* xlate, BRUSHOBJ* brush, const POINTL* brushOrigin, BYTE kind, DWORD rop);
// TRUE for kind 2 with 0xB8 or 0xE2, a solid brush and a source whose pixels of the
// w x h part at (x, y) are all black or white after translation.
BOOL IsRop184(SURFOBJ* source, LONG x, LONG y, LONG w, LONG h, XLATEOBJ* xlate, BRUSHOBJ* brush, BYTE kind,
              DWORD rop);
// A rectangular clip that the target rectangle does not lie inside; the rectangle is
// then cut to it instead of sending the clip.
BOOL IsSelfClipImage(const CLIPOBJ* clip, const RECTL* rect);
void SelfClipImage(const CLIPOBJ* clip, RECTL* rect);
