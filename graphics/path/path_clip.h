// Paths, clipping and line attributes: the engine's path calls, the clip that comes with
// every drawing call (with a cache of the clip last sent) and the path writer that the
// image and text calls share. The clip call and the clip reset, which the image and text
// calls and page sequencing share, are declared in pdev/drawing_state.h.
#pragma once

#include "devdata.h"
#include "pdev/drawing_state.h"
#include "pdev/kernel_services.h"
#include "winapi/engine.h"

// A cached path entry: one per record of the engine's path enumeration.
struct CachedPathEntry {
    ULONG flags;
    ULONG count;
    POINTFIX* points;
};

// Writes a path: the engine's path when given, else count cached entries. hasSegments
// (optional) tells whether any line or curve was written. 1 or 0.
BOOL DrvCommonPath(DEVDATA* pdev, PATHOBJ* path, const CachedPathEntry* entries, ULONG count,
                   BOOL* hasSegments);

// ---- the small tests and routines of the path calls --------------------------------------

#define DIRECT_ELLIPSE 1
#define DIRECT_RECTANGLE 2
// Whether the pen lets a figure of the kind go as CC or CG: not for a styled pen, nor
// for a geometric pen on an ellipse or through a transform other than the identity.
BOOL IsDirect(const LINEATTRS* lineAttrs, XFORMOBJ* xform, int kind);
// A closed record of exactly four points, not Bezier, that is an axis-parallel rectangle.
BOOL IsOneRect(FLONG flags, ULONG count, const POINTFIX* points);
// A rectangular clip that the bounds stick out of, for a path that is one rectangle (or
// no path): such a fill is clipped by shrinking the rectangle.
BOOL IsSelfClip(PATHOBJ* path, CLIPOBJ* clip, const RECTL* bounds);
// The 28.4 rectangle within the clip's bounds.
void SelfClipFX(RECTFX* out, const RECTFX* rect, const CLIPOBJ* clip);

// The pen of a stroke: AF, AE, AG or Ag, AD or Ad, AH or Ah for a geometric pen; AD and
// AH for a cosmetic one. 0 (nothing written) when no memory for the converted dashes.
BOOL tvk_setlineattrs(DEVDATA* pdev, const LINEATTRS* lineAttrs);
// The geometric pen's transform combined with the page matrix in force, as a coordinate
// record (nothing for the identity).
BOOL tvk_geolinexform(DEVDATA* pdev, const LINEATTRS* lineAttrs, XFORMOBJ* xform);
// The product that applies a first and b second.
void CombineXform(FLOATOBJ_XFORM* out, const FLOATOBJ_XFORM* a, const FLOATOBJ_XFORM* b);

// The bodies of the three path calls after clipping.
BOOL StrokePath_pdl(DEVDATA* pdev, PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                    LINEATTRS* lineAttrs, MIX mix);
BOOL FillPath_pdl(DEVDATA* pdev, PATHOBJ* path, CLIPOBJ* clip, const RECTL* bounds, BRUSHOBJ* brush,
                  POINTL* brushOrigin, MIX mix, FLONG options);
BOOL StrokeAndFillPath_pdl(DEVDATA* pdev, PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* strokeBrush,
                           LINEATTRS* lineAttrs, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix,
                           FLONG options);

BOOL DDI_DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                       POINTL* brushOrigin, LINEATTRS* lineAttrs, MIX mix);
BOOL DDI_DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                     MIX mix, FLONG options);
BOOL DDI_DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                              BRUSHOBJ* strokeBrush, LINEATTRS* lineAttrs, BRUSHOBJ* fillBrush,
                              POINTL* brushOrigin, MIX mix, FLONG options);
