// The engine's path calls: strokes, fills and both, after the clip. An ellipse and a single
// rectangle go as the printer's own figures (CC, CG) where the pen allows; every other
// path goes as path records and BD.
#include <algorithm>
#include <cstdint>

#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "path/path_clip.h"
#include "stream_writers/control_records.h"
#include "stream_writers/drawing_writers.h"

namespace {

constexpr DWORD kErrorInvalidParameter = 87;
constexpr BYTE kStroke = 1, kFill = 2, kStrokeAndFill = 3;

// The device pixel after a stroke's last 28.4 coordinate, (v + 16) >> 4, in 64 bits: any
// 28.4 value the engine gives, up to the largest, has its pixel (at most 2^27).
LONG l_pixelAfterStroke(FIX v) {
    return LONG((int64_t(v) + 16) >> 4);
}

// A clip edge in 28.4, held to the range of a 28.4 value.
FIX l_fixOf(LONG edge) {
    return FIX(std::clamp<int64_t>(int64_t(edge) * 16, INT32_MIN, INT32_MAX));
}

// The first record of the path; TRUE when it is the only one.
bool l_onlyRecord(PATHOBJ* path, PATHDATA* pd) {
    PATHOBJ_vEnumStart(path);
    const BOOL more = PATHOBJ_bEnum(path, pd);
    PATHOBJ_vEnumStart(path);
    return !more && pd->count != 0;
}

// The rectangle of a path that is one rectangle, normalised (28.4).
bool l_oneRect(PATHOBJ* path, RECTFX* rect) {
    PATHDATA pd{};
    if (!l_onlyRecord(path, &pd) || !IsOneRect(pd.flags, pd.count, pd.pptfx))
        return false;
    const POINTFIX* p = pd.pptfx;
    RECTL r;
    TVK_WinRect2DevRectLONG(&r, p[3].x, p[1].y, p[1].x, p[3].y);
    *rect = RECTFX{r.left, r.top, r.right, r.bottom};
    return true;
}

// A figure in a 28.4 box: the 16-bit writer when the four values are whole numbers that
// fit, else the float writer.
BOOL l_figureFX(DEVDATA* pdev, BYTE mode, const RECTFX& r, BOOL (*whole)(DEVDATA*, BYTE, const RECTL*),
                BOOL (*asFloat)(DEVDATA*, BYTE, FLOATL, FLOATL, FLOATL, FLOATL)) {
    const POINTFIX corners[2] = {{r.xLeft, r.yTop}, {r.xRight, r.yBottom}};
    if (CheckPointfixParam(corners, 2)) {
        const RECTL box{r.xLeft >> 4, r.yTop >> 4, r.xRight >> 4, r.yBottom >> 4};
        return whole(pdev, mode, &box);
    }
    return asFloat(pdev, mode, Fix2Float(r.xLeft), Fix2Float(r.yTop), Fix2Float(r.xRight),
                   Fix2Float(r.yBottom));
}

// CG or Cg.
BOOL l_drawBoxFX(DEVDATA* pdev, BYTE mode, const RECTFX& r) {
    return l_figureFX(pdev, mode, r, tvk_drawbox, tvk_drawboxF);
}

// The ellipse in the path's bounds: CC or Cc (the writer takes the float form for an
// odd size too).
BOOL l_drawEllipseFX(DEVDATA* pdev, BYTE mode, PATHOBJ* path) {
    RECTFX r{};
    PATHOBJ_vGetBounds(path, &r);
    return l_figureFX(pdev, mode, r, tvk_drawellipse, tvk_drawellipseF);
}

// Steps shared by strokes and stroke-and-fills: the ellipse, the single rectangle, or
// the path with the geometric pen's matrix around BD.
BOOL l_strokeFigure(DEVDATA* pdev, PATHOBJ* path, XFORMOBJ* xform, const LINEATTRS* la, BYTE mode) {
    if ((path->fl & PO_ELLIPSE) != 0 && IsDirect(la, xform, DIRECT_ELLIPSE))
        return l_drawEllipseFX(pdev, mode, path);
    RECTFX rect;
    if (l_oneRect(path, &rect) && IsDirect(la, xform, DIRECT_RECTANGLE)) {
        if (rect.xLeft == rect.xRight && rect.yTop == rect.yBottom) {
            // A point: one 28.4 unit wide and high, drawn with round joins; at the last
            // 28.4 value the unit lies before the point.
            if (rect.xRight < INT32_MAX)
                ++rect.xRight;
            else
                --rect.xLeft;
            if (rect.yBottom < INT32_MAX)
                ++rect.yBottom;
            else
                --rect.yTop;
            tvk_setlinejoin(pdev, JOIN_ROUND);
        }
        return l_drawBoxFX(pdev, mode, rect);
    }
    BOOL segments = FALSE;
    if (!DrvCommonPath(pdev, path, nullptr, 0, &segments))
        return FALSE;
    // A stroke of moves alone draws nothing; a stroke-and-fill path is always drawn.
    if (!segments && mode == kStroke)
        return TRUE;
    const bool geometric = (la->fl & LA_GEOMETRIC) != 0;
    if (geometric && !pdev->coordinatesChanged)
        pdev->keptMatrix = pdev->currentMatrix;
    if (geometric)
        tvk_geolinexform(pdev, la, xform);
    const BOOL ok = tvk_drawpath(pdev, mode);
    if (pdev->coordinatesChanged) {
        pdl_setcoordinate(pdev, &pdev->keptMatrix);
        pdev->coordinatesChanged = 0;
    }
    return ok;
}

// Steps 1 to 7 of every path call. TRUE in go when the body is to run; otherwise the
// call's result.
struct Prologue {
    DEVDATA* pdev = nullptr;
    bool go = false;
    BOOL result = FALSE;
    RECTL bounds{}; // of the drawing, in device pixels
};

Prologue l_prologue(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, bool stroke, const LINEATTRS* la,
                    XFORMOBJ* xform, bool selfClip) {
    Prologue p;
    if (surface == nullptr || path == nullptr ||
        (stroke && (la == nullptr || ((la->fl & LA_GEOMETRIC) != 0 && xform == nullptr)))) {
        EngSetLastError(kErrorInvalidParameter);
        return p;
    }
    DEVDATA* pdev = reinterpret_cast<DEVDATA*>(surface->dhpdev);
    // Nothing can be drawn on a device that is not valid or whose output failed.
    if (!bValidatePDEV(pdev)) {
        EngSetLastError(kErrorInvalidParameter);
        return p;
    }
    if ((pdev->deviceFlags & PDEV_OUTPUT_FAILED) != 0)
        return p;
    p.pdev = pdev;
    SendMergeImage(pdev);
    if (page_isSkipFlag(pdev)) {
        p.result = TRUE;
        return p;
    }
    if (jobCtrl_informStartDDI(pdev) != 0)
        return p;
    RECTFX fx{};
    PATHOBJ_vGetBounds(path, &fx);
    // A stroke reaches one pixel further than its last point; a fill covers that pixel.
    const RECTL bounds = p.bounds =
        stroke ? RECTL{fx.xLeft >> 4, fx.yTop >> 4, l_pixelAfterStroke(fx.xRight),
                       l_pixelAfterStroke(fx.yBottom)}
               : RECTL{fx.xLeft >> 4, fx.yTop >> 4, (fx.xRight >> 4) + 1, (fx.yBottom >> 4) + 1};
    if (!jobCtrl_isPhysicalStampMode(pdev)) {
        CLIPOBJ* sent = selfClip && IsSelfClip(path, clip, &bounds) ? nullptr : clip;
        if (!bDoClipObj(pdev, sent, &bounds))
            return p;
    }
    p.go = true;
    return p;
}

} // namespace

// ---- the small tests -------------------------------------------------------------------

BOOL IsDirect(const LINEATTRS* la, XFORMOBJ* xform, int kind) {
    // A pen with a style pattern of its own; the alternate style has none and goes direct
    // with the line style its attributes set.
    if (la->cstyle != 0 && la->pstyle != nullptr)
        return FALSE;
    if ((la->fl & LA_GEOMETRIC) == 0)
        return TRUE;
    if (kind == DIRECT_ELLIPSE)
        return FALSE;
    XFORML m{};
    return xform != nullptr && XFORMOBJ_iGetXform(xform, &m) == GX_IDENTITY;
}

BOOL IsOneRect(FLONG flags, ULONG count, const POINTFIX* p) {
    if (count != 4 || p == nullptr || (flags & PD_CLOSEFIGURE) == 0 || (flags & PD_BEZIERS) != 0)
        return FALSE;
    return p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
}

BOOL IsSelfClip(PATHOBJ* path, CLIPOBJ* clip, const RECTL* bounds) {
    if (clip == nullptr || clip->iDComplexity != DC_RECT || bounds == nullptr)
        return FALSE;
    const RECTL& c = clip->rclBounds;
    if (c.left <= bounds->left && c.top <= bounds->top && c.right >= bounds->right &&
        c.bottom >= bounds->bottom)
        return FALSE;
    if (path == nullptr)
        return TRUE;
    RECTFX rect;
    return l_oneRect(path, &rect);
}

void SelfClipFX(RECTFX* out, const RECTFX* rect, const CLIPOBJ* clip) {
    const RECTL& c = clip->rclBounds;
    *out = RECTFX{std::max(rect->xLeft, l_fixOf(c.left)), std::max(rect->yTop, l_fixOf(c.top)),
                  std::min(rect->xRight, l_fixOf(c.right)), std::min(rect->yBottom, l_fixOf(c.bottom))};
}

void TVK_WinRect2DevRectLONG(RECTL* out, LONG x0, LONG y0, LONG x1, LONG y1) {
    *out = RECTL{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// ---- the bodies ------------------------------------------------------------------------

BOOL StrokePath_pdl(DEVDATA* pdev, PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                    LINEATTRS* la, MIX mix) {
    if (!tvk_setlineattrs(pdev, la) ||
        !SetObjectColor(pdev, PAINT_TARGET_PEN, brushOrigin, brush, MixToRop4(mix)))
        return FALSE;
    return l_strokeFigure(pdev, path, xform, la, kStroke);
}

BOOL FillPath_pdl(DEVDATA* pdev, PATHOBJ* path, CLIPOBJ* clip, const RECTL* bounds, BRUSHOBJ* brush,
                  POINTL* brushOrigin, MIX mix, FLONG options) {
    const bool selfClip = IsSelfClip(path, clip, bounds) != FALSE;
    if (!selfClip && !SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin, brush, MixToRop4(mix)))
        return FALSE;
    tvk_setfillmode(pdev, options);
    if ((path->fl & PO_ELLIPSE) != 0)
        return l_drawEllipseFX(pdev, kFill, path);
    RECTFX rect;
    if (l_oneRect(path, &rect)) {
        if (selfClip) {
            const POINTL zero{0, 0};
            if (!SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin != nullptr ? brushOrigin : &zero, brush,
                                MixToRop4(mix)))
                return FALSE;
            RECTFX inside;
            SelfClipFX(&inside, &rect, clip);
            // Nothing of the rectangle lies inside the clip.
            if (inside.xLeft > inside.xRight || inside.yTop > inside.yBottom)
                return TRUE;
            rect = inside;
        }
        return l_drawBoxFX(pdev, kFill, rect);
    }
    if (!DrvCommonPath(pdev, path, nullptr, 0, nullptr))
        return FALSE;
    return tvk_drawpath(pdev, kFill);
}

BOOL StrokeAndFillPath_pdl(DEVDATA* pdev, PATHOBJ* path, XFORMOBJ* xform, BRUSHOBJ* strokeBrush,
                           LINEATTRS* la, BRUSHOBJ* fillBrush, POINTL* brushOrigin, MIX mix, FLONG options) {
    const ROP4 rop4 = MixToRop4(mix);
    if (!tvk_setlineattrs(pdev, la) ||
        !SetObjectColor(pdev, PAINT_TARGET_PEN, brushOrigin, strokeBrush, rop4) ||
        !SetObjectColor(pdev, PAINT_TARGET_BRUSH, brushOrigin, fillBrush, rop4))
        return FALSE;
    tvk_setfillmode(pdev, options);
    return l_strokeFigure(pdev, path, xform, la, kStrokeAndFill);
}

// ---- the entry points ------------------------------------------------------------------

BOOL DDI_DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                       POINTL* brushOrigin, LINEATTRS* lineAttrs, MIX mix) {
    const Prologue p = l_prologue(surface, path, clip, true, lineAttrs, xform, false);
    if (!p.go)
        return p.result;
    return StrokePath_pdl(p.pdev, path, xform, brush, brushOrigin, lineAttrs, mix);
}

BOOL DDI_DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                     MIX mix, FLONG options) {
    const Prologue p = l_prologue(surface, path, clip, false, nullptr, nullptr, true);
    if (!p.go)
        return p.result;
    return FillPath_pdl(p.pdev, path, clip, &p.bounds, brush, brushOrigin, mix, options);
}

BOOL DDI_DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                              BRUSHOBJ* strokeBrush, LINEATTRS* lineAttrs, BRUSHOBJ* fillBrush,
                              POINTL* brushOrigin, MIX mix, FLONG options) {
    const Prologue p = l_prologue(surface, path, clip, true, lineAttrs, xform, false);
    if (!p.go)
        return p.result;
    return StrokeAndFillPath_pdl(p.pdev, path, xform, strokeBrush, lineAttrs, fillBrush, brushOrigin, mix,
                                 options);
}
