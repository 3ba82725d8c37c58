// Lines, figures and paths of a printer context: each call builds a path of the
// engine in device coordinates, which goes to the library's path entries, or into the
// context's path between BeginPath and EndPath.
#include <cmath>
#include <utility>

#include "gdi/drawing_state.h"
#include "gdi/memory_canvas.h"

namespace kavplat::gdi {
namespace {

using engine::PathHolder;
using engine::PathRecord;

// Turns the points of a call into a path through the world transform and either paints it at once
// or gathers it in the context's path. figure picks the target with target_path, lets the call add
// its points and leaves the painting to finish. BeginPath, EndPath and then a stroke, fill or clip
// call must follow in that order, as take_path gives up only a closed path. Drawing, mode,
// transform and clip calls share the context's DrawingState, and those that also serve memory
// contexts try that route first.
bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Where a call's figures go: the open path of the context, or a path of their own.
PATHOBJ* target_path(DrawingState& s, PathHolder& own) {
    // own stays empty while the context's path is open, and finish takes that as nothing to paint
    // yet.
    if (s.pathState == DrawingState::PathState::Open)
        return s.path.get();
    own.reset(EngCreatePath());
    return own.get();
}

// Draws the call's own path, unless the figures went into the context's path.
bool finish(engine::Device& d, DrawingState& s, PathHolder& own, Paint paint) {
    return !own || paint_path(d, s, own.get(), paint);
}

// Needs at least one point, since pts[0] is read unchecked; the callers pass two or more. The move
// at the start begins a new figure, so several calls can add to the same path, as PolyPolygon
// does.
bool add_polyline(DrawingState& s, PATHOBJ* ppo, const POINT* apt, size_t n, bool close) {
    std::vector<POINTFIX> pts;
    for (size_t i = 0; i < n; ++i)
        pts.push_back(to_device(s, apt[i].x, apt[i].y));
    if (!PATHOBJ_bMoveTo(ppo, pts[0]) || !PATHOBJ_bPolyLineTo(ppo, pts.data() + 1, ULONG(pts.size() - 1)))
        return false;
    return !close || PATHOBJ_bCloseFigure(ppo);
}

// A figure call: the points through fn into the target path, then painted.
template <class Build> BOOL figure(HDC hdc, Paint paint, Build build) {
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        PathHolder own;
        PATHOBJ* ppo = target_path(s, own);
        if (ppo == nullptr || !build(s, ppo))
            return false;
        return finish(d, s, own, paint);
    });
}

// Closes every figure of the context's path (a fill closes them all).
PathHolder closed_copy(PATHOBJ* ppo, bool closeAll) {
    // The records are copied, so the flags change in the copy alone. The closing flag goes on the
    // record that ends a figure, where it asks for the edge back to the start.
    std::vector<PathRecord> records = *engine::path_records(ppo);
    if (closeAll)
        for (PathRecord& r : records)
            if (r.flags & PD_ENDSUBPATH)
                r.flags |= PD_CLOSEFIGURE;
    return engine::path_of(records, ppo->fl);
}

// The closed path of the context, taken out of it; NULL when there is none.
PathHolder take_path(DrawingState& s) {
    if (s.pathState != DrawingState::PathState::Closed) {
        SetLastError(ERROR_CAN_NOT_COMPLETE);
        return nullptr;
    }
    // The path is spent from here on, even if the painting or clipping that follows fails; the
    // caller has to begin a new one.
    s.pathState = DrawingState::PathState::None;
    return std::move(s.path);
}

BOOL use_path(HDC hdc, Paint paint) {
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        PathHolder path = take_path(s);
        if (!path)
            return false;
        // A stroke takes the path as built, so open figures stay open. The other paints get the
        // closed copy, StrokeAndFill included.
        if (paint == Paint::Stroke)
            return paint_path(d, s, path.get(), paint);
        PathHolder closed = closed_copy(path.get(), true);
        return closed && paint_path(d, s, closed.get(), paint);
    });
}

// Sets one mode of the state: the previous value, 0 when the value is none (valid false).
int set_mode(HDC hdc, int value, bool valid, int DrawingState::*mode) {
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Stays 0 when neither kind of context runs the lambda, so a 0 result also stands for a failed
    // call.
    int previous = 0;
    auto set = [&](DrawingState& s) {
        previous = std::exchange(s.*mode, value);
        return true;
    };
    // The memory route reports through isMemory whether the context was its own; only otherwise is
    // the printer route tried, so the mode is set once.
    bool isMemory = false;
    with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return set(s); }, isMemory);
    if (!isMemory)
        with_drawing(hdc, [&](engine::Device&, DrawingState& s) { return set(s); });
    return previous;
}

} // namespace
} // namespace kavplat::gdi

using namespace kavplat::gdi;
namespace engine = kavplat::engine;
using kavplat::engine::Device;

KAVPLAT_API BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    if (BOOL done = FALSE; memory_move_to(hdc, x, y, lppt, done))
        return done;
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        if (lppt)
            *lppt = s.position;
        // The position is kept in the caller's units and converted when a line starts from it, so
        // a transform set in between applies to the start point as well.
        s.position = POINTL{x, y};
        // LineTo adds only its end point to an open path, so the path must be told of the new
        // start here.
        if (s.pathState == DrawingState::PathState::Open)
            return PATHOBJ_bMoveTo(s.path.get(), to_device(s, x, y)) != 0;
        return true;
    });
}

KAVPLAT_API BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    if (BOOL done = FALSE; memory_line_to(hdc, x, y, done))
        return done;
    return with_drawing(hdc, [&](Device& d, DrawingState& s) {
        POINTFIX to = to_device(s, x, y);
        bool ok;
        if (s.pathState == DrawingState::PathState::Open) {
            ok = PATHOBJ_bPolyLineTo(s.path.get(), &to, 1) != 0;
        } else {
            // Outside a path each line is a path of two points, painted by itself; successive
            // lines are not joined into one figure.
            PathHolder own(EngCreatePath());
            ok = own && PATHOBJ_bMoveTo(own.get(), to_device(s, s.position.x, s.position.y)) &&
                 PATHOBJ_bPolyLineTo(own.get(), &to, 1) && paint_path(d, s, own.get(), Paint::Stroke);
        }
        // The position moves on even if the line could not be painted.
        s.position = POINTL{x, y};
        return ok;
    });
}

KAVPLAT_API BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    if (apt == nullptr || cpt < 2)
        return fail(ERROR_INVALID_PARAMETER);
    if (BOOL done = FALSE; memory_figure(hdc, Figure::Polyline, apt, size_t(cpt), done))
        return done;
    return figure(hdc, Paint::Stroke, [&](DrawingState& s, PATHOBJ* ppo) {
        return add_polyline(s, ppo, apt, size_t(cpt), false);
    });
}

KAVPLAT_API BOOL WINAPI PolyBezier(HDC hdc, const POINT* apt, DWORD cpt) {
    // One start point and three points for each curve: 4, 7 or 10 pass, while 8 leaves a remainder
    // of 1 and is refused. The test for less than 4 must stay in front, because 0 - 1 wraps in a
    // DWORD to 4294967295, which is a multiple of 3.
    if (apt == nullptr || cpt < 4 || (cpt - 1) % 3 != 0)
        return fail(ERROR_INVALID_PARAMETER);
    return figure(hdc, Paint::Stroke, [&](DrawingState& s, PATHOBJ* ppo) {
        std::vector<POINTFIX> pts;
        for (DWORD i = 1; i < cpt; ++i)
            pts.push_back(to_device(s, apt[i].x, apt[i].y));
        return PATHOBJ_bMoveTo(ppo, to_device(s, apt[0].x, apt[0].y)) &&
               PATHOBJ_bPolyBezierTo(ppo, pts.data(), ULONG(pts.size()));
    });
}

KAVPLAT_API BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    if (apt == nullptr || cpt < 2)
        return fail(ERROR_INVALID_PARAMETER);
    if (BOOL done = FALSE; memory_figure(hdc, Figure::Polygon, apt, size_t(cpt), done))
        return done;
    return figure(hdc, Paint::StrokeAndFill, [&](DrawingState& s, PATHOBJ* ppo) {
        return add_polyline(s, ppo, apt, size_t(cpt), true);
    });
}

KAVPLAT_API BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    if (apt == nullptr || asz == nullptr || csz < 1)
        return fail(ERROR_INVALID_PARAMETER);
    // All counts are checked before a point is added, so a bad one later in the array leaves an
    // open path of the context untouched.
    for (int i = 0; i < csz; ++i)
        if (asz[i] < 2)
            return fail(ERROR_INVALID_PARAMETER);
    return figure(hdc, Paint::StrokeAndFill, [&](DrawingState& s, PATHOBJ* ppo) {
        const POINT* at = apt;
        for (int i = 0; i < csz; ++i) {
            if (!add_polyline(s, ppo, at, size_t(asz[i]), true))
                return false;
            // The figures lie one after another in apt: counts 4 and 3 use points 0 to 3, then 4
            // to 6.
            at += asz[i];
        }
        return true;
    });
}

KAVPLAT_API BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    const POINT box[] = {{left, top}, {right, bottom}};
    if (BOOL done = FALSE; memory_figure(hdc, Figure::Rectangle, box, 2, done))
        return done;
    return figure(hdc, Paint::StrokeAndFill, [&](DrawingState& s, PATHOBJ* ppo) {
        // The four corners pass through the transform one by one, so a rotated or sheared
        // rectangle keeps its true shape; two opposite corners alone would not describe it.
        const POINT corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        return add_polyline(s, ppo, corners, 4, true);
    });
}

KAVPLAT_API BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    const POINT box[] = {{left, top}, {right, bottom}};
    if (BOOL done = FALSE; memory_figure(hdc, Figure::Ellipse, box, 2, done))
        return done;
    return figure(hdc, Paint::StrokeAndFill, [&](DrawingState& s, PATHOBJ* ppo) {
        // Four quarter curves from the rightmost point, clockwise on the page; the
        // control points sit at 0.5523 of the half axes (a circle's quarter).
        // In doubles: the sums and differences of two ints need not fit an int.
        const double cx = (double(left) + right) / 2.0, cy = (double(top) + bottom) / 2.0;
        const double rx = (double(right) - left) / 2.0, ry = (double(bottom) - top) / 2.0;
        const double k = 0.5522847498;
        // The world point of the unit ellipse's (ux, uy), through the transform.
        auto pt = [&](double ux, double uy) { return to_device(s, cx + ux * rx, cy + uy * ry); };
        // Twelve points make four curves, each starting where the one before ended and the first
        // at the move to pt(1, 0). For a box from (0, 0) to (200, 100) the centre is (100, 50) and
        // the half axes are 100 and 50, so pt(1, k) is about (200, 77.6) before the transform.
        const POINTFIX curves[] = {
            pt(1, k),   pt(k, 1),   pt(0, 1),  pt(-k, 1), pt(-1, k), pt(-1, 0),
            pt(-1, -k), pt(-k, -1), pt(0, -1), pt(k, -1), pt(1, -k), pt(1, 0),
        };
        if (!PATHOBJ_bMoveTo(ppo, pt(1, 0)) ||
            !PATHOBJ_bPolyBezierTo(ppo, const_cast<POINTFIX*>(curves), 12) || !PATHOBJ_bCloseFigure(ppo))
            return false;
        // Only an ellipse drawn as one is flagged: in the context's path it is a figure.
        // The flag tells the library that the path's bounds are the ellipse, which holds
        // only while the transform keeps the axes upright: a rotated or sheared ellipse
        // goes as its curves.
        const XFORM& w = s.world;
        // The second case is a quarter turn, with or without a mirror: it exchanges the axes but
        // leaves them along the edges of the page.
        const bool upright = (w.eM12 == 0 && w.eM21 == 0) || (w.eM11 == 0 && w.eM22 == 0);
        if (s.pathState != DrawingState::PathState::Open && upright)
            ppo->fl |= PO_ELLIPSE;
        return true;
    });
}

KAVPLAT_API BOOL WINAPI BeginPath(HDC hdc) {
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        // An earlier path of the context, open or closed, is discarded here.
        s.path.reset(EngCreatePath());
        if (!s.path) {
            s.pathState = DrawingState::PathState::None;
            return false;
        }
        s.pathState = DrawingState::PathState::Open;
        return true;
    });
}

KAVPLAT_API BOOL WINAPI EndPath(HDC hdc) {
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        if (s.pathState != DrawingState::PathState::Open)
            return fail(ERROR_CAN_NOT_COMPLETE);
        // Figures drawn after this paint at once again, since target_path looks only for the open
        // state; the closed path waits for take_path.
        s.pathState = DrawingState::PathState::Closed;
        return true;
    });
}

KAVPLAT_API BOOL WINAPI StrokePath(HDC hdc) {
    return use_path(hdc, Paint::Stroke);
}

KAVPLAT_API BOOL WINAPI FillPath(HDC hdc) {
    return use_path(hdc, Paint::Fill);
}

KAVPLAT_API BOOL WINAPI StrokeAndFillPath(HDC hdc) {
    return use_path(hdc, Paint::StrokeAndFill);
}

KAVPLAT_API BOOL WINAPI SelectClipPath(HDC hdc, int iMode) {
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        if (iMode != RGN_COPY && iMode != RGN_AND)
            return fail(ERROR_NOT_SUPPORTED);
        // The state holds a single clip path, so a second cannot be intersected with it, only
        // replaced by RGN_COPY. Both mode checks come before take_path, which lets a refused call
        // keep the path for another use.
        if (iMode == RGN_AND && s.clipPathSet)
            return fail(ERROR_NOT_SUPPORTED);
        PathHolder path = take_path(s);
        if (!path)
            return false;
        PathHolder closed = closed_copy(path.get(), true);
        if (!closed)
            return false;
        // The clip keeps its own copy of the records, as both path objects are freed on return.
        s.clipPath = *engine::path_records(closed.get());
        s.clipPathSet = true;
        // RGN_COPY replaces the whole clip, so the rectangle goes too; with RGN_AND it stays and
        // cuts together with the path.
        if (iMode == RGN_COPY)
            s.clipRectSet = false;
        return true;
    });
}

KAVPLAT_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    int result = ERROR;
    auto intersect = [&](DrawingState& s) {
        const RECTL box = device_box(s, left, top, right, bottom);
        if (s.clipRectSet) {
            const RECTL& c = s.clipRect;
            // The new rectangle is complete before it is assigned, so c, a reference to clipRect
            // itself, still gives the old edges. In x, 0 to 100 cut with 50 to 150 leaves 50 to
            // 100.
            s.clipRect = RECTL{std::max(c.left, box.left), std::max(c.top, box.top),
                               std::min(c.right, box.right), std::min(c.bottom, box.bottom)};
        } else {
            s.clipRect = box;
        }
        s.clipRectSet = true;
        const RECTL& c = s.clipRect;
        // Rectangles that do not meet leave crossed edges, such as left 200 and right 100,
        // reported as NULLREGION. clipRectSet stays true, so an empty clip is not mistaken for no
        // clip.
        result = c.left < c.right && c.top < c.bottom ? (s.clipPathSet ? COMPLEXREGION : SIMPLEREGION)
                                                      : NULLREGION;
        return true;
    };
    // A memory context's clip cuts its bitmap the same way.
    bool isMemory = false;
    with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return intersect(s); }, isMemory);
    if (!isMemory)
        with_drawing(hdc, [&](Device&, DrawingState& s) { return intersect(s); });
    return result;
}

KAVPLAT_API int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    std::shared_ptr<GdiObject> o;
    if (hrgn != nullptr) {
        // The shared pointer keeps the region alive until the selection is done. Without a region
        // it stays empty, and select_clip_region receives null.
        o = find_object(hrgn);
        if (!o || o->kind != GdiObject::Kind::Region) {
            SetLastError(ERROR_INVALID_HANDLE);
            return ERROR;
        }
    }
    int result = ERROR;
    auto select = [&](DrawingState& s) {
        result = select_clip_region(s, static_cast<const Region*>(o.get()));
        return true;
    };
    bool isMemory = false;
    with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return select(s); }, isMemory);
    if (!isMemory)
        with_drawing(hdc, [&](Device&, DrawingState& s) { return select(s); });
    return result;
}

KAVPLAT_API int WINAPI SetROP2(HDC hdc, int rop2) {
    return set_mode(hdc, rop2, rop2 >= R2_BLACK && rop2 <= R2_WHITE, &DrawingState::rop2);
}

KAVPLAT_API int WINAPI SetPolyFillMode(HDC hdc, int mode) {
    return set_mode(hdc, mode, mode == ALTERNATE || mode == WINDING, &DrawingState::fillMode);
}

KAVPLAT_API int WINAPI SetGraphicsMode(HDC hdc, int iMode) {
    int previous = 0;
    if (iMode != GM_COMPATIBLE && iMode != GM_ADVANCED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    with_drawing(hdc, [&](Device&, DrawingState& s) {
        // Leaving the advanced mode needs the identity transform, as it cannot stay.
        const XFORM& w = s.world;
        // Compared exactly, so a transform that is only nearly the identity after rounding still
        // keeps the context in the advanced mode.
        const bool identity =
            w.eM11 == 1 && w.eM12 == 0 && w.eM21 == 0 && w.eM22 == 1 && w.eDx == 0 && w.eDy == 0;
        if (iMode == GM_COMPATIBLE && !identity)
            return fail(ERROR_INVALID_PARAMETER);
        previous = s.graphicsMode;
        s.graphicsMode = iMode;
        return true;
    });
    return previous;
}

KAVPLAT_API BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* lpxf) {
    if (lpxf == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    // A zero determinant would flatten the page to a line or a point: 2, 4, 1, 2 gives 2 * 2 - 4 *
    // 1 = 0 and is refused. An infinity or NaN in one of the four factors makes the determinant
    // non-finite as well, so only the offsets need tests of their own.
    const double det = double(lpxf->eM11) * lpxf->eM22 - double(lpxf->eM12) * lpxf->eM21;
    if (!std::isfinite(det) || det == 0 || !std::isfinite(lpxf->eDx) || !std::isfinite(lpxf->eDy))
        return fail(ERROR_INVALID_PARAMETER);
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        // Together with the identity check in SetGraphicsMode this keeps other transforms out of
        // the compatible mode.
        if (s.graphicsMode != GM_ADVANCED)
            return fail(ERROR_INVALID_PARAMETER);
        // The new transform replaces the old one and is not combined with it.
        s.world = *lpxf;
        return true;
    });
}

KAVPLAT_API BOOL WINAPI GetWorldTransform(HDC hdc, XFORM* lpxf) {
    if (lpxf == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    return with_drawing(hdc, [&](Device&, DrawingState& s) {
        *lpxf = s.world;
        return true;
    });
}
