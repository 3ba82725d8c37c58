// Figures drawn into the bitmap of a memory context, rasterised exactly without
// antialiasing. Each call first marks the pixels its pen and its brush cover (the pen's
// over the brush's), then paints each marked pixel once through the context's ROP2 with
// the pen's colour or the brush's pixel (patterns tile from the brush origin 0,0).
// - Rectangle covers the pixels [left, right) x [top, bottom): the pen's width inside
//   the edge, the brush the rest (all of it with a null pen).
// - Ellipse covers the pixels whose centres lie in the ellipse inscribed in that box; the
//   pen the ring between it and the ellipse inset by the pen's width.
// - Polygon fills the pixels whose centres lie inside (the fill mode's rule) and outlines
//   its closed edges; Polyline and LineTo draw lines only.
// - A line steps along its longer axis one pixel at a time, the end point left out (a
//   closed figure's edges so meet once at each corner); a pen wider than one pixel is a
//   square of its width around each step. Dashed styles draw as solid.
// - A null pen (PS_NULL) draws no outline, a hollow brush (BS_NULL) no inside.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/memory_canvas.h"
#include "kavplat_draw_log.h"

namespace kavplat::gdi {
namespace {

// The ternary operation of a binary one: R2_* (1 to 16) is 1 + the result bits for
// (pen, destination) = (0,0), (0,1), (1,0), (1,1).
BYTE rop3_of_rop2(int rop2) {
    const int table = std::clamp(rop2, R2_BLACK, R2_WHITE) - 1;
    BYTE out = 0;
    for (int i = 0; i < 8; ++i) {
        const int p = (i >> 2) & 1, d = i & 1;
        if ((table >> (p * 2 + d)) & 1)
            out = BYTE(out | 1 << i);
    }
    return out;
}

// What a figure covers within the visible area: 1 the brush, 2 the pen.
struct Coverage {
    RECTL area{};
    std::vector<BYTE> marks;
    explicit Coverage(const RECTL& a) : area(a) {
        if (area.right > area.left && area.bottom > area.top)
            marks.assign(size_t(area.right - area.left) * size_t(area.bottom - area.top), 0);
        else
            area = RECTL{0, 0, 0, 0};
    }
    bool inside(LONG x, LONG y) const {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
    }
    BYTE& at(LONG x, LONG y) {
        return marks[size_t(y - area.top) * size_t(area.right - area.left) + size_t(x - area.left)];
    }
    void mark(LONG x, LONG y, BYTE what) {
        if (inside(x, y))
            at(x, y) = std::max(at(x, y), what);
    }
};

struct Tools {
    bool pen = false;
    LONG width = 1;
    bool brush = false;
};

Tools tools_of(const DrawingState& s) {
    Tools t;
    t.pen = (s.pen->style & PS_STYLE_MASK) != PS_NULL;
    t.width = LONG(std::max<DWORD>(1, std::min<DWORD>(s.pen->width, 0x4000)));
    t.brush = s.brush->style != BS_NULL;
    return t;
}

// The pen's square of its width around a pixel.
void stamp(Coverage& cov, LONG x, LONG y, LONG width) {
    if (width == 1) {
        cov.mark(x, y, 2);
        return;
    }
    const LONG from = -(width - 1) / 2;
    for (LONG j = from; j < from + width; ++j)
        for (LONG i = from; i < from + width; ++i)
            cov.mark(x + i, y + j, 2);
}

// A line from a to b, b left out, stepped only where it can reach the area.
void mark_line(Coverage& cov, POINT a, POINT b, LONG width) {
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    if (dx == 0 && dy == 0)
        return;
    const int64_t reach = width;
    // The other coordinate at step n along the major axis, rounded half up.
    auto along = [](int64_t from, int64_t n, int64_t minor, int64_t major) {
        const int64_t num = 2 * n * minor + (major > 0 ? major : -major);
        const int64_t den = 2 * major;
        // floor(num / den) for den of either sign
        const int64_t q = num / den, r = num % den;
        return from + ((r != 0 && ((r < 0) != (den < 0))) ? q - 1 : q);
    };
    if (std::llabs(dx) >= std::llabs(dy)) {
        const int64_t step = dx > 0 ? 1 : -1;
        const int64_t lo = std::max<int64_t>(std::min<int64_t>(a.x, b.x), cov.area.left - reach);
        const int64_t hi = std::min<int64_t>(std::max<int64_t>(a.x, b.x), cov.area.right + reach);
        for (int64_t x = lo; x <= hi; ++x) {
            const int64_t n = (x - a.x) * step;
            if (n < 0 || n >= std::llabs(dx))
                continue;
            const int64_t y = along(a.y, n, dy, std::llabs(dx));
            stamp(cov, LONG(x), LONG(std::clamp<int64_t>(y, -0x7FFFFFF, 0x7FFFFFF)), width);
        }
    } else {
        const int64_t step = dy > 0 ? 1 : -1;
        const int64_t lo = std::max<int64_t>(std::min<int64_t>(a.y, b.y), cov.area.top - reach);
        const int64_t hi = std::min<int64_t>(std::max<int64_t>(a.y, b.y), cov.area.bottom + reach);
        for (int64_t y = lo; y <= hi; ++y) {
            const int64_t n = (y - a.y) * step;
            if (n < 0 || n >= std::llabs(dy))
                continue;
            const int64_t x = along(a.x, n, dx, std::llabs(dy));
            stamp(cov, LONG(std::clamp<int64_t>(x, -0x7FFFFFF, 0x7FFFFFF)), LONG(y), width);
        }
    }
}

void mark_rectangle(Coverage& cov, const RECTL& box, const Tools& t) {
    for (LONG y = std::max(box.top, cov.area.top); y < std::min(box.bottom, cov.area.bottom); ++y)
        for (LONG x = std::max(box.left, cov.area.left); x < std::min(box.right, cov.area.right); ++x) {
            const bool edge = x < box.left + t.width || x >= box.right - t.width || y < box.top + t.width ||
                              y >= box.bottom - t.width;
            if (t.pen && edge)
                cov.mark(x, y, 2);
            else if (t.brush)
                cov.mark(x, y, 1);
        }
}

void mark_ellipse(Coverage& cov, const RECTL& box, const Tools& t) {
    const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
    const double rx = (double(box.right) - box.left) / 2, ry = (double(box.bottom) - box.top) / 2;
    const double ix = rx - (t.pen ? t.width : 0), iy = ry - (t.pen ? t.width : 0);
    auto in = [](double dx, double dy, double ax, double ay) {
        return ax > 0 && ay > 0 && (dx / ax) * (dx / ax) + (dy / ay) * (dy / ay) <= 1.0;
    };
    for (LONG y = std::max(box.top, cov.area.top); y < std::min(box.bottom, cov.area.bottom); ++y)
        for (LONG x = std::max(box.left, cov.area.left); x < std::min(box.right, cov.area.right); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (!in(dx, dy, rx, ry))
                continue;
            if (in(dx, dy, ix, iy)) {
                if (t.brush)
                    cov.mark(x, y, 1);
            } else if (t.pen) {
                cov.mark(x, y, 2);
            }
        }
}

// The pixels whose centres lie inside the polygon by the fill mode's rule.
void mark_polygon_fill(Coverage& cov, const std::vector<POINT>& pts, int fillMode) {
    const size_t n = pts.size();
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> crossings;
    for (LONG y = cov.area.top; y < cov.area.bottom; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const POINT& a = pts[i];
            const POINT& b = pts[(i + 1) % n];
            if (a.y == b.y)
                continue;
            const bool down = a.y < b.y;
            const double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
            if (yc < y0 || yc >= y1)
                continue;
            const double x = a.x + (yc - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            crossings.push_back(Crossing{x, down ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            winding += fillMode == WINDING ? crossings[k].dir : 1;
            const bool filled = fillMode == WINDING ? winding != 0 : (winding & 1) != 0;
            if (!filled)
                continue;
            // Pixels whose centre x + 0.5 lies in [from, to).
            const double from = std::max<double>(crossings[k].x, cov.area.left - 1.0);
            const double to = std::min<double>(crossings[k + 1].x, cov.area.right + 1.0);
            for (LONG x = LONG(std::ceil(from - 0.5)); x < LONG(std::ceil(to - 0.5)); ++x)
                cov.mark(x, y, 1);
        }
    }
}

// Paints what the figure covers: the pen's pixels in its colour, the brush's from it.
void paint(Canvas& c, DrawingState& s, Coverage& cov) {
    const BYTE rop3 = rop3_of_rop2(s.rop2);
    const ULONG mask = c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
    const ULONG pen = s.pen->brush ? canvas_raw(c, device_colour(s.pen->brush->colour)) : 0;
    BrushSource brush;
    open_brush(c, s, brush);
    for (LONG y = cov.area.top; y < cov.area.bottom; ++y)
        for (LONG x = cov.area.left; x < cov.area.right; ++x) {
            const BYTE what = cov.at(x, y);
            if (what == 0)
                continue;
            const ULONG p = what == 2 ? pen : brush.at(c, x, y);
            const ULONG d = engine::get_pixel(*c.so, x, y);
            engine::put_pixel(*c.so, x, y, apply_rop3(rop3, p, 0, d) & mask);
        }
    close_canvas(brush.pattern);
}

RECTL ordered_box(const POINT& a, const POINT& b) {
    return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void log_figure(int kind, const DrawingState& s, const Bitmap& bitmap, const RECTL& box,
                std::vector<POINT> points) {
    if (!draw_log_on())
        return;
    DrawLogEntry entry;
    entry.kind = kind;
    draw_log_colours(s, &bitmap, entry);
    entry.rect = box;
    entry.points = std::move(points);
    draw_log_add(std::move(entry));
}

RECTL bounds_of(const std::vector<POINT>& pts) {
    RECTL r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const POINT& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

bool draw(Canvas& c, DrawingState& s, const Bitmap& bitmap, Figure figure, const std::vector<POINT>& pts) {
    const Tools t = tools_of(s);
    Coverage cov(cut(c, s, RECTL{0, 0, c.width(), c.height()}));
    switch (figure) {
        case Figure::Rectangle:
        case Figure::Ellipse: {
            const RECTL box = ordered_box(pts[0], pts[1]);
            if (figure == Figure::Rectangle)
                mark_rectangle(cov, box, t);
            else
                mark_ellipse(cov, box, t);
            paint(c, s, cov);
            log_figure(figure == Figure::Rectangle ? KAVPLAT_DRAW_RECTANGLE : KAVPLAT_DRAW_ELLIPSE, s, bitmap,
                       box, pts);
            return true;
        }
        case Figure::Polygon:
            if (t.brush)
                mark_polygon_fill(cov, pts, s.fillMode);
            if (t.pen)
                for (size_t i = 0; i < pts.size(); ++i)
                    mark_line(cov, pts[i], pts[(i + 1) % pts.size()], t.width);
            paint(c, s, cov);
            log_figure(KAVPLAT_DRAW_POLYGON, s, bitmap, bounds_of(pts), pts);
            return true;
        case Figure::Polyline:
            if (t.pen)
                for (size_t i = 0; i + 1 < pts.size(); ++i)
                    mark_line(cov, pts[i], pts[i + 1], t.width);
            paint(c, s, cov);
            log_figure(KAVPLAT_DRAW_LINE, s, bitmap, bounds_of(pts), pts);
            return true;
    }
    return true;
}

} // namespace

bool memory_figure(HDC hdc, Figure figure, const POINT* points, size_t count, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return true; // the first bitmap has no pixels to draw on
            const bool ok = draw(c, s, *bitmap, figure, std::vector<POINT>(points, points + count));
            close_canvas(c);
            return ok;
        },
        isMemory);
    return isMemory;
}

bool memory_move_to(HDC hdc, int x, int y, POINT* previous, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>&, DrawingState& s) {
            if (previous != nullptr)
                *previous = s.position;
            s.position = POINTL{x, y};
            return true;
        },
        isMemory);
    return isMemory;
}

bool memory_line_to(HDC hdc, int x, int y, BOOL& done) {
    bool isMemory = false;
    done = with_memory_drawing(
        hdc,
        [&](std::shared_ptr<Bitmap>& bitmap, DrawingState& s) {
            const std::vector<POINT> pts = {s.position, POINT{x, y}};
            s.position = POINTL{x, y};
            Canvas c;
            if (!bitmap || !open_canvas(*bitmap, c))
                return true;
            const bool ok = draw(c, s, *bitmap, Figure::Polyline, pts);
            close_canvas(c);
            return ok;
        },
        isMemory);
    return isMemory;
}

} // namespace kavplat::gdi
