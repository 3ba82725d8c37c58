// The drawing state that every drawing call sets before it draws: the paint of a pen or
// brush, the clip in effect on the printer, and the end of an open image link; and its
// reset at a page or graphics-state start. The brush, path and image folders define
// these calls and page sequencing the reset; they are declared here, below all of them,
// so that each drawing folder and the job control reach them without including one
// another.
#pragma once

#include "devdata.h"
#include "pdev/kernel_services.h"
#include "winapi/engine.h"

// ---- paint (brush/) ----------------------------------------------------------------------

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

// ---- the clip (path/) --------------------------------------------------------------------

// Clip states of DEVDATA::clipState.
#define CLIPSTATE_NONE 0u // the printer clips to the whole page
#define CLIPSTATE_RECT 1u
#define CLIPSTATE_PATH 2u
#define CLIPSTATE_UNKNOWN 3u // the next clip call first sends AR

// 1 when the clip (none, trivial, rectangle or complex) is in effect on the printer for
// a drawing within bounds (device coordinates, or NULL); 0 on failure.
BOOL bDoClipObj(DEVDATA* pdev, CLIPOBJ* clip, const RECTL* bounds);
// The rectangle of two corners, normalised.
void TVK_WinRect2DevRectLONG(RECTL* out, LONG x0, LONG y0, LONG x1, LONG y1);

// The clip state at a graphics-state reset: unknown, no cached path, the kept coordinate
// matrix the identity and the coordinates unchanged.
inline void ClipCache_Reset(DEVDATA* pdev) {
    if (pdev == nullptr)
        return;
    if (pdev->clipPath != nullptr)
        HEAPFREE(pdev->heap, pdev->clipPath);
    pdev->clipPath = nullptr;
    pdev->clipPathSize = 0;
    pdev->clipPathRecords = 0;
    pdev->clipState = CLIPSTATE_UNKNOWN;
    pdev->clipPage = DWORD(pdev->pageControl.logicalPagesDone) + 1;
    FLOATOBJ_XFORM identity{};
    FLOATOBJ_SetLong(&identity.eM11, 1);
    FLOATOBJ_SetLong(&identity.eM22, 1);
    pdev->keptMatrix = identity;
    pdev->coordinatesChanged = 0;
}

// ---- the image link (image/) -------------------------------------------------------------

// Closes an open image link (every path, text and pattern call does so first); 1 or 0.
BOOL SendMergeImage(DEVDATA* pdev);
// The image-link state of a physical device, made and freed with it.
BOOL EnableMergeImage(DEVDATA* pdev);
void DisableMergeImage(DEVDATA* pdev);

// ---- the reset (pages/) ------------------------------------------------------------------

// The drawing-state reset; with sendSettings the settings record and the document
// name (0xFCFF, 0xFBFF) go out again.
int init_cgs(DEVDATA* pdev, BOOL sendSettings);
