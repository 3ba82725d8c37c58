// The path records of a path (BA, moves, lines, curves and closes), from the engine's
// path or from a cached block, and the pen of a stroke.
#include <cmath>

#include "path/path_clip.h"
#include "stream_writers/control_records.h"
#include "stream_writers/drawing_writers.h"

namespace {

constexpr ULONG kTagPoints = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('p') << 24; // "Dpsp"
constexpr DWORD kErrorInvalidParameter = 87;

// Whole-number 28.4 points as device points, in memory of the engine; NULL without it.
POINTL* l_wholePoints(const POINTFIX* points, ULONG count) {
    auto* out = static_cast<POINTL*>(EngAllocMem(0, count * sizeof(POINTL), kTagPoints));
    if (out == nullptr)
        return nullptr;
    for (ULONG i = 0; i < count; ++i)
        out[i] = POINTL{points[i].x >> 4, points[i].y >> 4};
    return out;
}

// Lines or curves of 28.4 points: the 16-bit forms when every point is whole, else the
// float forms. FALSE when the converted points find no memory.
BOOL l_segments(DEVDATA* pdev, bool curves, ULONG count, const POINTFIX* points) {
    if (!CheckPointfixParam(points, count))
        return curves ? tvk_curvetoF(pdev, count, points) : tvk_linetoF(pdev, count, points);
    POINTL* whole = l_wholePoints(points, count);
    if (whole == nullptr)
        return FALSE;
    const BOOL ok = curves ? tvk_curveto(pdev, count, whole) : tvk_lineto(pdev, count, whole);
    EngFreeMem(whole);
    return ok;
}

// One record of a path.
BOOL l_record(DEVDATA* pdev, FLONG flags, ULONG count, const POINTFIX* points, BOOL* segments) {
    if (count == 0)
        return TRUE;
    if ((flags & PD_BEGINSUBPATH) != 0) {
        if (CheckPointfixParam(points, 1)) {
            const POINTL p{points[0].x >> 4, points[0].y >> 4};
            tvk_moveto(pdev, &p);
        } else {
            tvk_movetoF(pdev, points);
        }
        ++points;
        --count;
    }
    const bool curves = (flags & PD_BEZIERS) != 0;
    if (curves && count % 3 != 0) {
        EngSetLastError(kErrorInvalidParameter);
        return FALSE;
    }
    if (count != 0) {
        if (!l_segments(pdev, curves, count, points))
            return FALSE;
        *segments = TRUE;
    }
    if ((flags & PD_ENDSUBPATH) != 0 && (flags & PD_CLOSEFIGURE) != 0)
        tvk_closepath(pdev);
    return TRUE;
}

} // namespace

BOOL DrvCommonPath(DEVDATA* pdev, PATHOBJ* path, const CachedPathEntry* entries, ULONG count,
                   BOOL* hasSegments) {
    BOOL segments = FALSE;
    if (hasSegments != nullptr)
        *hasSegments = FALSE;
    if (pdev == nullptr)
        return FALSE;
    tvk_newpath(pdev);
    if (path == nullptr && (entries == nullptr || count == 0))
        return FALSE;
    if (path != nullptr) {
        PATHDATA pd{};
        PATHOBJ_vEnumStart(path);
        for (BOOL more = TRUE; more;) {
            more = PATHOBJ_bEnum(path, &pd);
            if (!l_record(pdev, pd.flags, pd.count, pd.pptfx, &segments))
                return FALSE;
        }
    } else {
        for (ULONG i = 0; i < count; ++i)
            if (!l_record(pdev, entries[i].flags, entries[i].count, entries[i].points, &segments))
                return FALSE;
    }
    if (hasSegments != nullptr)
        *hasSegments = segments;
    return TRUE;
}

// ---- the pen ---------------------------------------------------------------------------

namespace {

bool l_whole(FLOATL v) {
    return CheckFloatParam(v) != FALSE;
}

// The dash pattern of a geometric pen: AH when the elements and the style state are
// whole numbers in range, else Ah. dashes holds room for cstyle integers.
BOOL l_geometricStyle(DEVDATA* pdev, const LINEATTRS* la, LONG* dashes) {
    const ULONG n = la->cstyle;
    bool whole = l_whole(la->elStyleState.e);
    for (ULONG i = 0; i < n && whole; ++i)
        whole = l_whole(la->pstyle[i].e);
    if (!whole) {
        FLOATL* elements = reinterpret_cast<FLOATL*>(dashes);
        static_assert(sizeof(FLOATL) == sizeof(LONG));
        for (ULONG i = 0; i < n; ++i)
            elements[i] = la->pstyle[i].e;
        return tvk_setlinestyleF(pdev, n, elements, la->elStyleState.e, la->fl);
    }
    for (ULONG i = 0; i < n; ++i)
        dashes[i] = LONG(la->pstyle[i].e);
    return tvk_setlinestyle(pdev, n, dashes, LONG(la->elStyleState.e), la->fl);
}

} // namespace

BOOL tvk_setlineattrs(DEVDATA* pdev, const LINEATTRS* la) {
    if (pdev == nullptr || la == nullptr)
        return FALSE;
    const ULONG n = la->pstyle != nullptr ? la->cstyle : 0;
    LINEATTRS attrs = *la;
    attrs.cstyle = n;
    // The converted elements are taken before the first record goes out.
    LONG* dashes = nullptr;
    if (n != 0) {
        dashes = static_cast<LONG*>(EngAllocMem(0, n * sizeof(LONG), kTagPoints));
        if (dashes == nullptr)
            return FALSE;
    }
    BOOL ok;
    if ((la->fl & LA_GEOMETRIC) != 0) {
        tvk_setlinejoin(pdev, la->iJoin);
        tvk_setlinecap(pdev, la->iEndCap);
        tvk_setlinemiter(pdev, la->eMiterLimit);
        const FLOATL width = la->elWidth.e;
        if (l_whole(width))
            tvk_setlinewidth(pdev, LONG(width));
        else
            tvk_setlinewidthF(pdev, width);
        ok = l_geometricStyle(pdev, &attrs, dashes);
    } else {
        tvk_setlinewidth(pdev, la->elWidth.l);
        static const LONG alternate[2] = {1, 1};
        if ((la->fl & LA_ALTERNATE) != 0) {
            ok = tvk_setlinestyle(pdev, 2, alternate, la->elStyleState.l, la->fl);
        } else {
            for (ULONG i = 0; i < n; ++i)
                dashes[i] = la->pstyle[i].l;
            ok = tvk_setlinestyle(pdev, n, dashes, la->elStyleState.l, la->fl);
        }
    }
    if (dashes != nullptr)
        EngFreeMem(dashes);
    return ok;
}

void CombineXform(FLOATOBJ_XFORM* out, const FLOATOBJ_XFORM* a, const FLOATOBJ_XFORM* b) {
    FLOATOBJ_XFORM x = *a, y = *b;
    // p x q + r x s, one single-precision operation at a time.
    auto sum = [](FLOATOBJ p, FLOATOBJ q, FLOATOBJ r, FLOATOBJ s) {
        FLOATOBJ_Mul(&p, &q);
        FLOATOBJ_Mul(&r, &s);
        FLOATOBJ_Add(&p, &r);
        return p;
    };
    FLOATOBJ_XFORM m;
    m.eM11 = sum(x.eM11, y.eM11, x.eM12, y.eM21);
    m.eM12 = sum(x.eM11, y.eM12, x.eM12, y.eM22);
    m.eM21 = sum(x.eM21, y.eM11, x.eM22, y.eM21);
    m.eM22 = sum(x.eM21, y.eM12, x.eM22, y.eM22);
    m.eDx = sum(x.eDx, y.eM11, x.eDy, y.eM21);
    FLOATOBJ_Add(&m.eDx, &y.eDx);
    m.eDy = sum(x.eDx, y.eM12, x.eDy, y.eM22);
    FLOATOBJ_Add(&m.eDy, &y.eDy);
    *out = m;
}

BOOL tvk_geolinexform(DEVDATA* pdev, const LINEATTRS* /*lineAttrs*/, XFORMOBJ* xform) {
    FLOATOBJ_XFORM m{};
    const ULONG kind = XFORMOBJ_iGetFloatObjXform(xform, &m);
    pdev->penMatrix = m;
    pdev->coordinatesChanged = 0;
    if (kind == GX_IDENTITY || kind == DDI_ERROR)
        return TRUE;
    if (kind == GX_SCALE) {
        FLOATOBJ_SetLong(&m.eM12, 0);
        FLOATOBJ_SetLong(&m.eM21, 0);
        FLOATOBJ_SetLong(&m.eDx, 0);
        FLOATOBJ_SetLong(&m.eDy, 0);
    }
    FLOATOBJ_XFORM combined;
    CombineXform(&combined, &m, &pdev->currentMatrix);
    const BOOL ok = pdl_setcoordinate(pdev, &combined);
    pdev->coordinatesChanged = 1;
    return ok;
}
