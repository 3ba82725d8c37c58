// Paths, clipping and line attributes: the engine's path calls, the clip that comes with
// every drawing call (with a cache of the clip last sent) and the path writer that the
// image and text calls share.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

// A cached path entry: one per record of the engine's path enumeration.
struct CachedPathEntry {
    ULONG flags;
    ULONG count;
    POINTFIX* points;
};

// 1 when the clip (none, trivial, rectangle or complex) is in effect on the printer for
// a drawing within bounds (device coordinates, or NULL); 0 on failure.
BOOL bDoClipObj(DEVDATA* pdev, CLIPOBJ* clip, const RECTL* bounds);
// Writes a path: the engine's path when given, else count cached entries. hasSegments
// (optional) tells whether any line or curve was written. 1 or 0.
BOOL DrvCommonPath(DEVDATA* pdev, PATHOBJ* path, const CachedPathEntry* entries, ULONG count,
                   BOOL* hasSegments);
// The clip state at a graphics-state reset: unknown, no cached path.
void ClipCache_Reset(DEVDATA* pdev);

BOOL DDI_DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                       POINTL* brushOrigin, LINEATTRS* lineAttrs, MIX mix);
BOOL DDI_DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                     MIX mix, FLONG options);
BOOL DDI_DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                              BRUSHOBJ* strokeBrush, LINEATTRS* lineAttrs, BRUSHOBJ* fillBrush,
                              POINTL* brushOrigin, MIX mix, FLONG options);
