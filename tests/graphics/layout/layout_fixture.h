// Layout records built directly, and where the corners of a logical page land on the
// output paper through a matrix.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "command_stream.h"
#include "job_records.h"

namespace layouttest {

struct PaperSize {
    const char* name;
    uint16_t width, length; // 0.1 mm
};
inline constexpr PaperSize kA4 = {"A4", 2100, 2970};
inline constexpr PaperSize kA3 = {"A3", 2970, 4200};
inline constexpr PaperSize kLetter = {"Letter", 2159, 2794};
inline constexpr uint16_t kEdge = 42; // the printable area leaves 4.2 mm on each side

inline PaperInfo paper(const PaperSize& p) {
    PaperInfo i{};
    i.width = p.width;
    i.length = p.length;
    i.printableWidth = uint16_t(p.width - 2 * kEdge);
    i.printableLength = uint16_t(p.length - 2 * kEdge);
    i.leftOffset = i.topOffset = kEdge;
    i.leftMargin = i.rightMargin = i.topMargin = i.bottomMargin = kEdge;
    i.flag = 1;
    return i;
}

// One page per sheet at 600 dpi, the same paper in and out.
inline LayoutInfo layout(const PaperSize& in = kA4, const PaperSize& out = kA4) {
    LayoutInfo li{};
    li.inputPaper = paper(in);
    li.outputPaper = paper(out);
    li.zoomPercent = 100;
    li.nupCount = 1;
    li.nupColumns = li.nupRows = 1;
    li.xResolution = li.yResolution = 600;
    li.posterColumns = li.posterRows = 1;
    li.bookletBinding = 1;
    return li;
}

// N-up as the job start fills it: the grid, the turn of 2, 8 and 32 pages and the page
// direction (landscape pages come with the landscape paper flag).
inline void setNup(LayoutInfo& li, uint16_t count, uint32_t order, uint32_t orientation) {
    static constexpr struct {
        uint16_t count, columns, rows;
    } kGrid[] = {{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {8, 2, 4}, {16, 4, 4}, {32, 4, 8}};
    for (const auto& g : kGrid)
        if (g.count == count) {
            li.nupColumns = g.columns;
            li.nupRows = g.rows;
        }
    li.nupCount = count;
    li.nupOrder = order;
    li.nupTurned = count == 2 || count == 8 || count == 32 ? 1 : 0;
    li.orientation = orientation;
    li.inputLandscape = orientation;
    li.outLandscape = orientation ^ li.nupTurned;
}

inline double points(double tenthMm) {
    return tenthMm * 72.0 / 254.0;
}

struct Point {
    double x, y;
};

inline Point apply(const tvkxform& m, double x, double y) {
    return {x * m.m11 + y * m.m21 + m.dx, x * m.m12 + y * m.m22 + m.dy};
}

// The drawing area of the page in dots (landscape pages are drawn across).
inline Point drawingSize(const LayoutInfo& li) {
    const double w = li.inputPaper.printableWidth * 600.0 / 254.0;
    const double h = li.inputPaper.printableLength * 600.0 / 254.0;
    return li.inputLandscape ? Point{h, w} : Point{w, h};
}

struct Box {
    double left, bottom, right, top;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
    Point centre() const { return {(left + right) / 2, (bottom + top) / 2}; }
};

// Where a logical page lands: its four corners on the output paper, in points.
struct Placement {
    Point topLeft, topRight, bottomLeft, bottomRight;
    Box box() const {
        const std::array<Point, 4> c = {topLeft, topRight, bottomLeft, bottomRight};
        Box b{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const Point& p : c) {
            b.left = std::min(b.left, p.x);
            b.right = std::max(b.right, p.x);
            b.bottom = std::min(b.bottom, p.y);
            b.top = std::max(b.top, p.y);
        }
        return b;
    }
    // The direction in which the page's top lies on the paper: 'N', 'S', 'E' or 'W'.
    char up() const {
        const double dx = topLeft.x - bottomLeft.x, dy = topLeft.y - bottomLeft.y;
        if (std::fabs(dx) > std::fabs(dy))
            return dx > 0 ? 'E' : 'W';
        return dy > 0 ? 'N' : 'S';
    }
};

inline Placement place(const tvkxform& m, Point size) {
    return {apply(m, 0, 0), apply(m, size.x, 0), apply(m, 0, size.y), apply(m, size.x, size.y)};
}

// The output printable area in points.
inline Box printableArea(const LayoutInfo& li) {
    const PaperInfo& o = li.outputPaper;
    return {points(o.leftMargin), points(o.length - o.topMargin - o.printableLength),
            points(o.leftMargin + o.printableWidth), points(o.length - o.topMargin)};
}

// A mirrored page would read backwards: drawing y runs down, paper y up.
inline bool mirrored(const tvkxform& m) {
    return m.m11 * m.m22 - m.m12 * m.m21 > 0;
}

} // namespace layouttest
