// The engine's objects of a drawing call, made from a context's state: the clip, the
// transform, the pen's line attributes and the brushes, and the call of the library's
// path entries as far as the device surface hooked them.
#include <algorithm>
#include <cmath>

#include "gdi/drawing_state.h"

namespace kavplat::gdi {
namespace {

using engine::PathRecord;

// Saturates instead of overflowing. The test is written negated so that NaN, for which both
// comparisons are false, also lands in the saturating branch; it comes out as the lowest value
// because NaN > 0 is false.
LONG clamped(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0))
        return v > 0 ? 0x7FFFFFFF : LONG(0x80000000);
    return LONG(std::lround(v));
}

// Dash and gap lengths of the built-in styles, in style steps of a cosmetic pen; a
// geometric pen takes them in thirds of its width.
const std::vector<DWORD>& builtin_style(DWORD style) {
    // Indexed directly by the PS_ style number, so the rows must keep the order solid, dash, dot,
    // dash-dot, dash-dot-dot. A style past the last one gets row 0, which is empty and means an
    // unbroken line.
    static const std::vector<DWORD> kStyles[] = {
        {}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3},
    };
    return kStyles[style <= PS_DASHDOTDOT ? style : 0];
}

// The line attributes of a pen; styles land in the array.
LINEATTRS line_attrs(const Pen& pen, std::vector<FLOAT_LONG>& styles) {
    LINEATTRS la{};
    const DWORD style = pen.style & PS_STYLE_MASK;
    const std::vector<DWORD>& lengths = style == PS_USERSTYLE ? pen.userStyle : builtin_style(style);
    la.eMiterLimit = 10.0f;
    if (pen.geometric) {
        la.fl = LA_GEOMETRIC;
        la.elWidth.e = FLOATL(pen.width);
        const DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
        la.iEndCap = cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE
                     : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT
                                             : ENDCAP_ROUND;
        la.iJoin = join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND;
        for (DWORD v : lengths) {
            FLOAT_LONG f;
            // A dashed pen of width 6 gets dashes of 18 * 6 / 3 = 36 and gaps of 6 * 6 / 3 = 12.
            // User lengths are taken unscaled.
            f.e = style == PS_USERSTYLE ? FLOATL(v) : FLOATL(v) * FLOATL(pen.width) / 3;
            styles.push_back(f);
        }
        if (!styles.empty())
            la.fl |= LA_STYLED;
    } else {
        la.elWidth.l = 1;
        la.iEndCap = ENDCAP_ROUND;
        la.iJoin = JOIN_ROUND;
        if (style == PS_ALTERNATE)
            la.fl |= LA_ALTERNATE;
        for (DWORD v : lengths) {
            // Cosmetic lengths go into the integer member of the union, geometric ones into the
            // float member; LA_GEOMETRIC tells the reader which one is valid.
            FLOAT_LONG f;
            f.l = LONG(v);
            styles.push_back(f);
        }
    }
    la.cstyle = ULONG(styles.size());
    // Points into the caller's vector, so it is taken only after the last push_back, which could
    // move the storage. The caller must keep the vector alive and unchanged for as long as it uses
    // the attributes.
    la.pstyle = styles.empty() ? nullptr : styles.data();
    return la;
}

XFORML world_of(const DrawingState& s) {
    const XFORM& w = s.world;
    return XFORML{w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy};
}

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Beziers flattened to lines (each curve in 16 steps), for cutting figures.
std::vector<std::vector<POINTFIX>> polygons_of(const std::vector<PathRecord>& records) {
    std::vector<std::vector<POINTFIX>> figures;
    for (const PathRecord& r : records) {
        // A record without PD_BEGINSUBPATH continues the figure before it. The empty test opens a
        // figure for a leading record that lacks the flag, so back() is valid.
        if ((r.flags & PD_BEGINSUBPATH) || figures.empty())
            figures.emplace_back();
        std::vector<POINTFIX>& f = figures.back();
        if (!(r.flags & PD_BEZIERS)) {
            f.insert(f.end(), r.points.begin(), r.points.end());
            continue;
        }
        for (size_t i = 0; i + 2 < r.points.size(); i += 3) {
            // p0 is a copy because the push_back calls below may reallocate f, which would leave a
            // reference to its last point dangling.
            const POINTFIX p0 = f.empty() ? r.points[i] : f.back();
            const POINTFIX &p1 = r.points[i], &p2 = r.points[i + 1], &p3 = r.points[i + 2];
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                // The four weights sum to 1. At k = 16 only d is left, so the last point is
                // exactly p3 and the next curve starts from it without a gap.
                const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
                f.push_back(POINTFIX{clamped(a * p0.x + b * p1.x + c * p2.x + d * p3.x),
                                     clamped(a * p0.y + b * p1.y + c * p2.y + d * p3.y)});
            }
        }
    }
    return figures;
}

// One edge of Sutherland-Hodgman: keeps the side where inside(p) holds.
template <class Inside, class Cross>
std::vector<POINTFIX> cut(const std::vector<POINTFIX>& in, Inside inside, Cross cross) {
    std::vector<POINTFIX> out;
    for (size_t i = 0; i < in.size(); ++i) {
        // The edge runs from the previous point to this one; for i = 0 that is the last point,
        // which closes the figure. With no points the loop never runs, so the modulo by zero is
        // not reached.
        const POINTFIX& s = in[(i + in.size() - 1) % in.size()];
        const POINTFIX& e = in[i];
        // The crossing goes out before the end point, which keeps the points in drawing order.
        // cross is called only when s and e lie on different sides of the edge.
        if (inside(e)) {
            if (!inside(s))
                out.push_back(cross(s, e));
            out.push_back(e);
        } else if (inside(s)) {
            out.push_back(cross(s, e));
        }
    }
    return out;
}

} // namespace

POINTFIX to_device(const DrawingState& s, double x, double y) {
    const XFORM& w = s.world;
    // The world transform applies first, then the window and viewport origins shift the result.
    // With an identity transform, window origin 2 and viewport origin 5, x = 10 becomes 13 pixels,
    // stored as 208.
    const double dx = x * w.eM11 + y * w.eM21 + w.eDx - s.windowOrg.x + s.viewportOrg.x;
    const double dy = x * w.eM12 + y * w.eM22 + w.eDy - s.windowOrg.y + s.viewportOrg.y;
    return POINTFIX{clamped(dx * 16), clamped(dy * 16)};
}

POINTFIX to_device(const DrawingState& s, LONG x, LONG y) {
    return to_device(s, double(x), double(y));
}

RECTL device_box(const DrawingState& s, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const POINTFIX a = to_device(s, double(left), double(top)),
                   b = to_device(s, double(right), double(bottom));
    // Rounds to the nearest pixel, halves away from zero: 24 (1.5 pixels) gives 2 and -24 gives
    // -2. The 64-bit sum keeps a saturated coordinate from overflowing when 8 is added.
    auto pixel = [](FIX f) { return LONG((int64_t(f) + (f >= 0 ? 8 : -8)) / 16); };
    // A mirroring transform swaps the corners, so the minimum and maximum restore the order of the
    // sides.
    return RECTL{std::min(pixel(a.x), pixel(b.x)), std::min(pixel(a.y), pixel(b.y)),
                 std::max(pixel(a.x), pixel(b.x)), std::max(pixel(a.y), pixel(b.y))};
}

std::vector<PathRecord> clip_figures(const std::vector<PathRecord>& records, const RECTL& r) {
    // The rectangle in 28.4 units, like the points. Pixel values must stay within about 134
    // million either way, or the product leaves the range of FIX.
    const FIX l = r.left * 16, t = r.top * 16, rr = r.right * 16, b = r.bottom * 16;
    auto atX = [](const POINTFIX& s, const POINTFIX& e, FIX x) {
        // The divisor cannot be zero, since cut asks for a crossing only between points on
        // opposite sides of x. From (0, 0) to (32, 16) at x = 16, y is 16 * 16 / 32 = 8.
        return POINTFIX{x, clamped(s.y + double(e.y - s.y) * (x - s.x) / double(e.x - s.x))};
    };
    auto atY = [](const POINTFIX& s, const POINTFIX& e, FIX y) {
        return POINTFIX{clamped(s.x + double(e.x - s.x) * (y - s.y) / double(e.y - s.y)), y};
    };
    std::vector<PathRecord> out;
    for (std::vector<POINTFIX> f : polygons_of(records)) {
        // Each pass works on the output of the one before. Points exactly on a side count as
        // inside. A concave figure that the rectangle splits stays one polygon, its pieces joined
        // along the border.
        f = cut(
            f, [&](const POINTFIX& p) { return p.x >= l; }, [&](auto& s, auto& e) { return atX(s, e, l); });
        f = cut(
            f, [&](const POINTFIX& p) { return p.x <= rr; }, [&](auto& s, auto& e) { return atX(s, e, rr); });
        f = cut(
            f, [&](const POINTFIX& p) { return p.y >= t; }, [&](auto& s, auto& e) { return atY(s, e, t); });
        f = cut(
            f, [&](const POINTFIX& p) { return p.y <= b; }, [&](auto& s, auto& e) { return atY(s, e, b); });
        // A figure wholly outside has no points left, and fewer than three enclose no area. Each
        // survivor becomes one complete closed record, whatever records it came from.
        if (f.size() >= 3)
            out.push_back({PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, std::move(f)});
    }
    return out;
}

// A null result has two meanings: with empty true there is nothing to draw and the caller reports
// success; with empty false the clip could not be made.
engine::ClipHolder make_clip(const DrawingState& s, const SURFOBJ& surface, bool& empty) {
    empty = false;
    const RECTL whole{0, 0, surface.sizlBitmap.cx, surface.sizlBitmap.cy};
    RECTL r = whole;
    if (s.clipRectSet)
        r = RECTL{std::max(r.left, s.clipRect.left), std::max(r.top, s.clipRect.top),
                  std::min(r.right, s.clipRect.right), std::min(r.bottom, s.clipRect.bottom)};
    if (s.clipPathSet) {
        // Figures inside the rectangle go as they are (curves stay curves).
        bool inside = true;
        // Control points are tested like any others. A Bezier curve stays within the hull of its
        // control points, so if they are all inside, the curve is too.
        for (const PathRecord& rec : s.clipPath)
            for (const POINTFIX& p : rec.points)
                inside = inside && p.x >= r.left * 16 && p.x <= r.right * 16 && p.y >= r.top * 16 &&
                         p.y <= r.bottom * 16;
        std::vector<PathRecord> region = inside ? s.clipPath : clip_figures(s.clipPath, r);
        // Must come before the bounds, which start from the first point of the first record; that
        // record therefore needs at least one point, and clip_figures gives each of its records
        // three or more.
        if (region.empty()) {
            empty = true;
            return nullptr;
        }
        // The bounds of the cut figures, whole pixels that cover them.
        FIX x0 = region[0].points[0].x, y0 = region[0].points[0].y, x1 = x0, y1 = y0;
        for (const PathRecord& rec : region)
            for (const POINTFIX& p : rec.points)
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
                y1 = std::max(y1, p.y);
        // The shift rounds left and top down, and adding 15 first rounds right and bottom up: x
        // from 24 to 40 (1.5 to 2.5 pixels) gives 1 to 3.
        const RECTL bounds{x0 >> 4, y0 >> 4, (x1 + 15) >> 4, (y1 + 15) >> 4};
        // A path without width or height can still have points: with every x at 32, left and right
        // both come to 2.
        if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
            empty = true;
            return nullptr;
        }
        return engine::clip_of(DC_COMPLEX, bounds, region);
    }
    // A clip rectangle that misses the surface leaves the sides crossed after the intersection
    // above.
    if (r.left >= r.right || r.top >= r.bottom) {
        empty = true;
        return nullptr;
    }
    // DC_TRIVIAL tells the library it need not clip at all, so it is used only when the rectangle
    // covers the surface exactly.
    const bool whole_surface =
        r.left == 0 && r.top == 0 && r.right == whole.right && r.bottom == whole.bottom;
    return engine::clip_of(whole_surface ? DC_TRIVIAL : DC_RECT, r, {});
}

bool make_brush(engine::Device& d, SURFOBJ* surface, const Brush& b, CallBrush& out) {
    engine::BrushRequest request;
    request.target = surface;
    request.realize = d.entries.realizeBrush;
    // The brush's own store of realizations, shared by pointer, goes with each request made for
    // it.
    request.keep = b.realized;
    if (b.style == BS_SOLID) {
        request.solidColour = device_colour(b.colour);
    } else if (b.style == BS_HATCHED) {
        // Entry 0 is the background (white), entry 1 the hatch colour, as graphics
        // libraries read a hatch brush's translation.
        out.xlate = engine::xlate_of(PAL_INDEXED, {0xFFFFFF, device_colour(b.colour)});
        request.hatch = b.hatch;
        if (d.patterns[b.hatch] != nullptr)
            request.pattern = EngLockSurface(d.patterns[b.hatch]);
    } else {
        out.xlate = engine::xlate_of(b.palType, b.palette);
        request.pattern = EngLockSurface(b.pattern);
    }
    // A solid brush has no colour translation, so a null one is a failure only for the other
    // styles.
    if (b.style != BS_SOLID && !out.xlate)
        return false;
    // The request gets a bare pointer while out keeps ownership, so the caller must hold the
    // CallBrush until the library call has returned.
    request.xlate = out.xlate.get();
    out.brush = engine::brush_of(request);
    return out.brush != nullptr;
}

bool paint_path(engine::Device& d, DrawingState& s, PATHOBJ* ppo, Paint paint) {
    const bool stroke = paint != Paint::Fill && (s.pen->style & PS_STYLE_MASK) != PS_NULL;
    const bool fill = paint != Paint::Stroke && s.brush->style != BS_NULL;
    if (!stroke && !fill)
        return true;
    SURFOBJ* so = d.surface ? EngLockSurface(d.surface) : nullptr;
    if (so == nullptr)
        return fail(ERROR_INVALID_HANDLE);
    const FLONG hooks = engine::surface_hooks(d.surface);
    const engine::DriverEntries& e = d.entries;
    // An entry is used only if the surface hooked it and the library supplied it.
    const bool canStroke = stroke && (hooks & HOOK_STROKEPATH) && e.strokePath;
    const bool canFill = fill && (hooks & HOOK_FILLPATH) && e.fillPath;
    const bool canBoth = stroke && fill && (hooks & HOOK_STROKEANDFILLPATH) && e.strokeAndFillPath;
    if (!canStroke && !canFill && !canBoth)
        return true;
    bool empty = false;
    engine::ClipHolder clip = make_clip(s, *so, empty);
    if (empty)
        return true;
    if (!clip)
        return false;
    engine::XformHolder xform = engine::xform_of(world_of(s));
    std::vector<FLOAT_LONG> styles;
    LINEATTRS la = line_attrs(*s.pen, styles);
    CallBrush pen, brush;
    // Only the brushes this call needs are made; the other CallBrush stays empty.
    if ((stroke && !make_brush(d, so, *s.pen->brush, pen)) || (fill && !make_brush(d, so, *s.brush, brush)) ||
        !xform)
        return false;
    POINTL origin{0, 0};
    // The background code leaves the destination as it is in the transparent mode, so
    // that hatches and patterns paint their lines alone.
    const MIX mix = MIX(s.rop2) | MIX(s.bkMode == TRANSPARENT ? R2_NOP : s.rop2) << 8;
    const FLONG options = s.fillMode == WINDING ? FP_WINDINGMODE : FP_ALTERNATEMODE;
    // Rewinds the path, so the library reads it from its first record even if something has
    // enumerated it before.
    PATHOBJ_vEnumStart(ppo);
    // The combined entry wins when available; otherwise the fill goes first and the stroke second,
    // so that the outline lies on top of the interior.
    if (canBoth)
        return e.strokeAndFillPath(so, ppo, clip.get(), xform.get(), pen.brush.get(), &la, brush.brush.get(),
                                   &origin, mix, options) != 0;
    bool ok = true;
    if (canFill)
        ok = e.fillPath(so, ppo, clip.get(), brush.brush.get(), &origin, mix, options) != 0;
    // A failed fill skips the stroke. The path is rewound again because the fill may have read it
    // to the end.
    if (ok && canStroke) {
        PATHOBJ_vEnumStart(ppo);
        ok = e.strokePath(so, ppo, clip.get(), xform.get(), pen.brush.get(), &origin, &la, mix) != 0;
    }
    return ok;
}

} // namespace kavplat::gdi
