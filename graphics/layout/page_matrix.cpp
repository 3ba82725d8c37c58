// Page layout matrices.
#include "layout/page_matrix.h"

#include <utility>

#include "layout/layout_float.h"

namespace {

// Turns a layout record into the matrix that carries page coordinates in dots, with y downwards,
// to points on the output paper, with y upwards. The record's 0.1 mm lengths first become dots in
// a PageInfoStruct; comm_Page_Layout then appends margins, turns, cell scaling and anchoring to
// one matrix, and layout_culcDeviceMatrix wraps that in the change of coordinates. Points are row
// vectors, so a product applies its left matrix first and the order of the steps matters. The
// arithmetic runs on calcxform in engine floats, and tvkxform is the plain-float form handed out.
constexpr LONG kDefaultDpi = 600;

// The result is also used as a divisor, so a resolution of zero or less must not get through.
LONG l_dpi(LONG dpi) {
    return dpi > 0 ? dpi : kDefaultDpi;
}

// A length of the layout record on one axis.
FLOATOBJ l_dev(LONG value, LONG dpi) {
    FLOATOBJ f;
    FLOATOBJ_set_dmm2device(&f, value, dpi);
    return f;
}

calcxform l_matrix(const FLOATOBJ& m11, const FLOATOBJ& m12, const FLOATOBJ& m21, const FLOATOBJ& m22,
                   const FLOATOBJ& dx, const FLOATOBJ& dy) {
    return calcxform{m11, m12, m21, m22, dx, dy};
}

calcxform l_translation(const FLOATOBJ& dx, const FLOATOBJ& dy) {
    return l_matrix(lf_long(1), lf_long(0), lf_long(0), lf_long(1), dx, dy);
}

// Whether the 180-degree mode turns a page of this paper direction.
bool l_isRotate180(BYTE mode, DWORD landscape) {
    // Mode 1 turns landscape pages, mode 2 upright ones and mode 3 both; another mode turns none.
    return (mode == 1 && landscape == 1) || (mode == 2 && landscape == 0) || mode == 3;
}

// The output edges a minimum margin guards.
enum Edge { kLeft, kRight, kBottom, kTop };

Edge l_mirror(Edge e) {
    switch (e) {
        case kLeft:
            return kRight;
        case kRight:
            return kLeft;
        case kBottom:
            return kTop;
        default:
            return kBottom;
    }
}

// Step 1: the application margins move the drawing inside its printable area.
void SetAppMarginMatrix(calcxform* p, const PageInfoStruct& pi) {
    // The space between the drawing area and the page's lower edge. Adding it to the y shift turns
    // the area's own offset into the paper's margin: with an offset of 100 dots and a top margin
    // of 150, the drawing moves down by 50.
    const FLOATOBJ below = lf_sub(pi.pageHeight, pi.area.bottom);
    FLOATOBJ dx, dy;
    if (!pi.landscape) {
        dx = lf_sub(pi.appLeft, pi.area.left);
        dy = lf_sub(below, pi.appTop);
    } else {
        // On a landscape page the paper's bottom margin lies at the drawing's left and its left
        // margin at the drawing's top.
        dx = lf_sub(pi.appBottom, pi.area.left);
        dy = lf_sub(below, pi.appLeft);
    }
    const calcxform t = l_translation(dx, dy);
    comm_Matrix_Product(p, &t);
}

// Step 2: an edge of the output area keeps at least the asked margin from the paper's
// edge. The area lies between out.top and out.bottom in the y-upward space, so the
// paper's top edge is guarded through out.bottom and its bottom edge through out.top.
void SetMarginOnOutputPaper(PageInfoStruct& pi, WORD side) {
    const DWORD mode = pi.marginMode;
    if (mode == 0 || mode > 4)
        return;
    // Modes 1 to 4 index these tables from 0; the second one serves a turned output.
    static constexpr Edge kPlain[4] = {kLeft, kRight, kBottom, kTop};
    static constexpr Edge kTurned[4] = {kBottom, kTop, kRight, kLeft};
    Edge edge = pi.outTurned ? kTurned[mode - 1] : kPlain[mode - 1];
    FLOATOBJ amount = pi.marginFront;
    // The back of a two-sided sheet has its own amount, and the edge is mirrored when the sheet is
    // turned over across it: duplex 2 exchanges left and right, duplex 1 bottom and top.
    if (side == 2 && pi.duplex != 0) {
        amount = pi.marginBack;
        const bool sideways = mode == 1 || mode == 2;
        if ((pi.duplex == 2 && sideways) || (pi.duplex == 1 && !sideways))
            edge = l_mirror(edge);
    }
    LayoutRect& o = pi.out;
    FLOATOBJ margin;
    switch (edge) {
        case kLeft:
            margin = o.left;
            break;
        case kRight:
            margin = lf_sub(pi.outWidth, o.right);
            break;
        case kBottom:
            margin = o.top;
            break;
        default:
            margin = lf_sub(pi.outHeight, o.bottom);
            break;
    }
    // Only the shortfall counts: an edge that already keeps the asked margin stays where it is.
    const FLOATOBJ d = lf_sub(amount, margin);
    if (!lf_greaterThanLong(d, 0))
        return;
    // Without shrinking, both edges move and the area keeps its size. An area from 100 to 4900
    // with an asked left margin of 250 becomes 250 to 5050; with shrinking it becomes 250 to 4900,
    // and the page is later scaled to the smaller area.
    const bool shift = pi.marginShrink == 0;
    switch (edge) {
        case kLeft:
            o.left = lf_add(o.left, d);
            if (shift)
                o.right = lf_add(o.right, d);
            break;
        case kRight:
            o.right = lf_sub(o.right, d);
            if (shift)
                o.left = lf_sub(o.left, d);
            break;
        case kBottom:
            o.top = lf_add(o.top, d);
            if (shift)
                o.bottom = lf_add(o.bottom, d);
            break;
        default:
            o.bottom = lf_sub(o.bottom, d);
            if (shift)
                o.top = lf_sub(o.top, d);
            break;
    }
}

// Step 3: the print-position adjustment moves the output area.
void SetAdjustPrintPosOnOutputPaper(PageInfoStruct& pi) {
    if (pi.adjustMode == 0)
        return;
    bool upright = pi.orientation == 0;
    // With 2, 8 or 32 pages on a sheet the axes of the adjustment are exchanged compared with the
    // other counts.
    if (pi.nupCount == 2 || pi.nupCount == 8 || pi.nupCount == 32)
        upright = !upright;
    LayoutRect& o = pi.out;
    const FLOATOBJ dx = upright ? pi.adjustX : lf_neg(pi.adjustY);
    const FLOATOBJ dy = upright ? pi.adjustY : pi.adjustX;
    // Opposite edges move by the same amount, so the adjustment does not change the scale found
    // later.
    o.left = lf_add(o.left, dx);
    o.right = lf_add(o.right, dx);
    o.bottom = lf_add(o.bottom, dy);
    o.top = lf_add(o.top, dy);
}

// The cell of page index k on the output area.
LayoutRect GetXupLogPageArea(const PageInfoStruct& pi, DWORD type, DWORD k) {
    const DWORD c = pi.nupColumns, r = pi.nupRows;
    // Indexes past the last cell start again at the first one.
    const DWORD g = k % (c * r);
    DWORD col = 0, row = 0;
    // An even type fills row by row, an odd one column by column; types 2, 3, 6 and 7 start at the
    // right, and types 4 to 7 at the highest row number. Row 0 lies at the low end of y, so on a 2
    // x 2 grid type 4 puts index 1 in column 1, row 1, the upper right cell.
    switch (type) {
        case 0:
            col = g % c;
            row = g / c;
            break;
        case 1:
            col = g / r;
            row = g % r;
            break;
        case 2:
            col = c - 1 - g % c;
            row = g / c;
            break;
        case 3:
            col = c - 1 - g / r;
            row = g % r;
            break;
        case 4:
            col = g % c;
            row = r - 1 - g / c;
            break;
        case 5:
            col = g / r;
            row = r - 1 - g % r;
            break;
        case 6:
            col = c - 1 - g % c;
            row = r - 1 - g / c;
            break;
        default:
            col = c - 1 - g / r;
            row = r - 1 - g % r;
            break;
    }
    const FLOATOBJ w = lf_divLong(lf_sub(pi.out.right, pi.out.left), LONG(c));
    const FLOATOBJ h = lf_divLong(lf_sub(pi.out.bottom, pi.out.top), LONG(r));
    LayoutRect cell;
    cell.left = lf_add(pi.out.left, lf_mulLong(w, LONG(col)));
    // The far edges are computed from the next column and row number, not from the near edge plus
    // a size, so neighbouring cells share the same edge value.
    cell.right = lf_add(pi.out.left, lf_mulLong(w, LONG(col + 1)));
    cell.top = lf_add(pi.out.top, lf_mulLong(h, LONG(row)));
    cell.bottom = lf_add(pi.out.top, lf_mulLong(h, LONG(row + 1)));
    return cell;
}

// The scale that fits the page to its cell; a page without extent on an axis is fitted
// on the other one alone (1 when it has none at all).
FLOATOBJ GetXupRatio(const PageInfoStruct& pi, const LayoutRect& cell) {
    // With zoom on, the user's percentage alone sets the size and nothing is fitted to the cell.
    if (pi.zoomOn)
        return lf_long(1);
    FLOATOBJ a = lf_abs(lf_sub(pi.area.bottom, pi.area.top));
    FLOATOBJ b = lf_abs(lf_sub(pi.area.right, pi.area.left));
    if (pi.landscape)
        std::swap(a, b);
    const FLOATOBJ cellH = lf_sub(cell.bottom, cell.top);
    const FLOATOBJ cellW = lf_sub(cell.right, cell.left);
    // When the page and sheet orientations differ, the page's height has to fit the cell's width
    // and the other way round.
    const bool same = (pi.orientation == 0) == (pi.outLandscape == 0);
    const FLOATOBJ c1 = same ? cellH : cellW;
    const FLOATOBJ c2 = same ? cellW : cellH;
    const bool noA = lf_isZero(a), noB = lf_isZero(b);
    if (noA && noB)
        return lf_long(1);
    if (noA)
        return lf_div(c2, b);
    if (noB)
        return lf_div(c1, a);
    // The smaller ratio keeps the page inside the cell on both axes: a 4800 x 6800 page in a 2400
    // x 3000 cell gets 3000 / 6800, about 0.44, not 0.5.
    const FLOATOBJ r1 = lf_div(c1, a);
    const FLOATOBJ r2 = lf_div(c2, b);
    return lf_lessThan(r1, r2) ? r1 : r2;
}

// Step 6: the page turned to the paper, zoomed, scaled into its cell.
void SetXupMatrix(calcxform* p, const PageInfoStruct& pi, const FLOATOBJ& z, DWORD index,
                  LayoutRect* cellOut) {
    // The turn comes first and leaves the page's upper left corner at the origin, so the zoom and
    // the fit below scale it about that corner.
    calcxform n;
    SetUnitMatrix(&n);
    if (pi.orientation == 0 && pi.landscape == 1)
        MatrixRotate90(&n, &pi.area);
    else if (pi.orientation == 1 && pi.landscape == 0)
        MatrixRotate270(&n, &pi.area);
    else
        MatrixRotate0(&n, &pi.area);
    // The offsets are scaled too, which makes this the same as appending a scaling matrix.
    for (FLOATOBJ* e : {&n.m11, &n.m12, &n.m21, &n.m22, &n.dx, &n.dy})
        *e = lf_mul(*e, z);
    const DWORD type = GetXupLayout(pi.nupCount, pi.nupOrder, pi.outLandscape);
    const LayoutRect cell = GetXupLogPageArea(pi, type, index);
    if (cellOut != nullptr)
        *cellOut = cell;
    const FLOATOBJ r = GetXupRatio(pi, cell);
    const FLOATOBJ zero = lf_long(0);
    // The page hangs below the origin, with y from minus its height to 0. Upright, it is therefore
    // attached to cell.bottom, the upper edge; for a landscape output the quarter turn makes that
    // height positive along x, so the page starts at cell.left and cell.top.
    const calcxform c = pi.outLandscape ? l_matrix(zero, r, lf_neg(r), zero, cell.left, cell.top)
                                        : l_matrix(r, zero, zero, r, cell.left, cell.bottom);
    layout_concatMatrix(&n, &n, &c);
    comm_Matrix_Product(p, &n);
}

// The anchor of the back side of a two-sided sheet.
DWORD GetPrintOriginBack(DWORD anchor, DWORD duplex, DWORD k) {
    // Anchors 0 to 3 are the corners in order around the cell and 4 is the centre, which looks the
    // same from behind.
    if (anchor >= 4)
        return anchor;
    // Flipping the lowest bit pairs corners 0 with 1 and 2 with 3, while 3 - anchor pairs 0 with 3
    // and 1 with 2. The landscape tables exchange the axes, so the two duplex values exchange
    // their rules as well.
    if ((duplex == 2 && k == 0) || (duplex == 1 && k == 3))
        return anchor ^ 1u;
    if ((duplex == 1 && k == 0) || (duplex == 2 && k == 3))
        return 3 - anchor;
    return anchor;
}

void GetDirectionToMove(DWORD anchor, DWORD k, LONG* x, LONG* y) {
    // The entries are multiples of the free space along x and y. Upright, the page starts in the
    // upper left of its cell and moves right and down; in landscape both moves are positive. The
    // last entry is used with halved space, for centring.
    static constexpr LONG kDir0[5][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {1, -1}};
    static constexpr LONG kDir3[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}};
    const LONG(*t)[2] = k == 3 ? kDir3 : kDir0;
    const DWORD a = anchor <= 4 ? anchor : 0;
    *x = t[a][0];
    *y = t[a][1];
}

// Step 7: the page moved to its anchor inside the cell.
void SetOriginMatrix(calcxform* p, const PageInfoStruct& pi, const FLOATOBJ& z, const FLOATOBJ& r,
                     WORD side) {
    const DWORD k = pi.outLandscape ? 3 : 0;
    DWORD anchor = pi.originAnchor;
    if (side == 2 && pi.duplex != 0)
        anchor = GetPrintOriginBack(anchor, pi.duplex, k);
    LONG dirX = 0, dirY = 0;
    GetDirectionToMove(anchor, k, &dirX, &dirY);
    FLOATOBJ pw = lf_sub(pi.area.right, pi.area.left);
    FLOATOBJ ph = lf_sub(pi.area.bottom, pi.area.top);
    if (pi.landscape)
        std::swap(pw, ph);
    // The page's size as printed, after zoom and fit, is what the free space must be measured
    // against.
    pw = lf_mul(lf_mul(pw, z), r);
    ph = lf_mul(lf_mul(ph, z), r);
    if (pi.nupTurned)
        std::swap(pw, ph);
    FLOATOBJ ow = lf_sub(pi.out.right, pi.out.left);
    FLOATOBJ oh = lf_sub(pi.out.bottom, pi.out.top);
    if (pi.outTurned)
        std::swap(ow, oh);
    const FLOATOBJ cellW = lf_divLong(ow, LONG(pi.nupColumns));
    const FLOATOBJ cellH = lf_divLong(oh, LONG(pi.nupRows));
    // The free space is negative when a zoomed page is larger than its cell; the shift then runs
    // the other way and still lines up the anchored edges.
    FLOATOBJ sx = lf_sub(cellW, pw);
    FLOATOBJ sy = lf_sub(cellH, ph);
    // A cell 2400 wide with a page 2000 wide has 400 free, so centring moves the page by 200.
    if (anchor == 4) {
        sx = lf_divLong(sx, 2);
        sy = lf_divLong(sy, 2);
    }
    const calcxform t = l_translation(lf_mulLong(sx, dirX), lf_mulLong(sy, dirY));
    comm_Matrix_Product(p, &t);
}

// The 2x1 poster turns: the output area, laid out upright, is turned a quarter (1) or
// three quarters (2) so that it lies across the two sheets with its corner on the area's
// corner (left, top). Shifting by the area's right and left edges instead would move a
// quarter-turned page off the sheets by the left margin.
void Poster1by2Rotate(calcxform* l, const LayoutRect& out, DWORD turn) {
    calcxform q;
    SetUnitMatrix(&q);
    if (turn == 1)
        MatrixRotate90(&q, &out);
    else
        MatrixRotate270(&q, &out);
    // The rotation leaves the area at y from -W to 0, where W is right - left; adding top + W
    // brings it to top up to top + W, and x starts at left.
    q.dx = lf_add(q.dx, out.left);
    q.dy = lf_add(q.dy, lf_add(out.top, lf_sub(out.right, out.left)));
    comm_Matrix_Product(l, &q);
}

// A margin moved by an offset; what a 16-bit margin cannot take (an offset past the
// paper's edge) is left in rest, in 0.1 mm along the y-upward layout.
WORD l_movedMargin(WORD margin, LONG by, LONG* rest) {
    // A margin of 100 moved by -150 is kept as 0 with a rest of -50, because a cast to WORD would
    // wrap the negative value.
    const LONG moved = LONG(margin) + by;
    const LONG kept = moved < 0 ? 0 : (moved > 0xFFFF ? 0xFFFF : moved);
    *rest = moved - kept;
    return WORD(kept);
}

// A copy of the layout record that describes the output paper itself, shifted by an
// offset in dots; restX and restY get the part of the shift the margins could not hold.
LayoutInfo l_outputPaperLayout(const LayoutInfo& li, LONG x, LONG y, DWORD landscape, LONG* restX,
                               LONG* restY) {
    LayoutInfo c = li;
    // With the output paper as the input too, page and paper have the same size, and the layout
    // reduces to placing the page on its own sheet.
    c.inputPaper = li.outputPaper;
    // Dots to 0.1 mm in whole numbers, cutting the fraction towards zero: 600 dots at 600 dpi give
    // 254.
    const LONG dx = x * 254 / l_dpi(li.xResolution);
    const LONG dy = y * 254 / l_dpi(li.yResolution);
    PaperInfo& o = c.outputPaper;
    // A larger top margin lies higher in the y-upward layout.
    o.leftMargin = l_movedMargin(o.leftMargin, landscape ? dy : dx, restX);
    // The offset's y runs downwards, so upright it lowers the area and takes a minus sign; in
    // landscape the offset's x runs up the paper's length and its y across the width.
    o.topMargin = l_movedMargin(o.topMargin, landscape ? dx : -dy, restY);
    c.inputPaper.rightMargin = c.inputPaper.leftMargin;
    c.inputPaper.bottomMargin = c.inputPaper.topMargin;
    c.inputLandscape = landscape;
    // The job's 180-degree mode, zoom, page count and minimum margin must not act on the paper
    // itself. The cell grid, the orientation and the position adjustment stay as the record has
    // them.
    c.rotate180 = 0;
    c.zoomOn = 0;
    c.zoomPercent = 100;
    c.nupCount = 1;
    c.nupOrder = 0;
    c.marginMode = 0;
    return c;
}

// The part of a paper offset the margins could not hold, added to a matrix in points.
int l_shiftByRest(tvkxform* m, LONG restX, LONG restY) {
    if (restX == 0 && restY == 0)
        return 0;
    calcxform c;
    _conv_tvkxform_calcxform(&c, m);
    // The matrix already yields points, so the rest is converted and added directly to its
    // offsets: -50 becomes about -14.2 points.
    c.dx = lf_add(c.dx, lf_divLong(lf_mulLong(lf_long(restX), 72), 254));
    c.dy = lf_add(c.dy, lf_divLong(lf_mulLong(lf_long(restY), 72), 254));
    return _conv_calcxform_tvkxform(m, &c);
}

int l_toTvk(tvkxform* out, const calcxform& m) {
    return _conv_calcxform_tvkxform(out, &m);
}

} // namespace

// ---- units ---------------------------------------------------------------------------

void FLOATOBJ_set_dmm2device(FLOATOBJ* out, LONG value, LONG dpi) {
    // 254 units make an inch, and the fraction is kept: 2100 at 600 dpi is about 4960.6 dots.
    FLOATOBJ_SetLong(out, value);
    FLOATOBJ_MulLong(out, l_dpi(dpi));
    FLOATOBJ_DivLong(out, 254);
}

// Whole dots, with the fraction dropped: 100 at 600 dpi is 236.2 and gives 236.
LONG l_dmm2dev(LONG value, LONG dpi) {
    FLOATOBJ f = l_dev(value, dpi);
    return FLOATOBJ_GetLong(&f);
}

FLOAT f_dmm2dev(LONG value, LONG dpi) {
    const FLOATOBJ f = l_dev(value, dpi);
    return layout_FLOATOBJ_GetFloat(&f);
}

// ---- the matrix family ---------------------------------------------------------------

int SetUnitMatrix(calcxform* m) {
    if (m == nullptr)
        return -1;
    *m = l_translation(lf_long(0), lf_long(0));
    return 0;
}

int layout_setBaseMatrix(calcxform* m) {
    return SetUnitMatrix(m);
}

int _tvkxform_setBaseMatrix(tvkxform* m) {
    if (m == nullptr)
        return -1;
    *m = tvkxform{1, 0, 0, 1, 0, 0};
    return 0;
}

// The result applies a first and then b: if a doubles x and b adds 10, then 3 becomes 16, while
// the other order gives 26.
int layout_concatMatrix(calcxform* out, const calcxform* a, const calcxform* b) {
    if (out == nullptr || a == nullptr || b == nullptr)
        return -1;
    // Both operands are copied first, so out may be one of them, as many callers here rely on.
    const calcxform x = *a, y = *b;
    out->m11 = lf_add(lf_mul(x.m11, y.m11), lf_mul(x.m12, y.m21));
    out->m12 = lf_add(lf_mul(x.m11, y.m12), lf_mul(x.m12, y.m22));
    out->m21 = lf_add(lf_mul(x.m21, y.m11), lf_mul(x.m22, y.m21));
    out->m22 = lf_add(lf_mul(x.m21, y.m12), lf_mul(x.m22, y.m22));
    out->dx = lf_add(lf_add(lf_mul(x.dx, y.m11), lf_mul(x.dy, y.m21)), y.dx);
    out->dy = lf_add(lf_add(lf_mul(x.dx, y.m12), lf_mul(x.dy, y.m22)), y.dy);
    return 0;
}

// Appends q to p, so q acts on the output of the steps p already holds.
int comm_Matrix_Product(calcxform* p, const calcxform* q) {
    return layout_concatMatrix(p, p, q);
}

int _tvkxform_concatMatrix(tvkxform* out, const tvkxform* a, const tvkxform* b) {
    if (out == nullptr || a == nullptr || b == nullptr)
        return -1;
    calcxform x, y;
    _conv_tvkxform_calcxform(&x, a);
    _conv_tvkxform_calcxform(&y, b);
    layout_concatMatrix(&x, &x, &y);
    return l_toTvk(out, x);
}

int _tvkxform_scaleMatrix_xy(tvkxform* m, FLOAT sx, FLOAT sy) {
    if (m == nullptr)
        return -1;
    calcxform c;
    _conv_tvkxform_calcxform(&c, m);
    // Scales the output axes but leaves the offsets alone, so the image of the origin stays in
    // place. For a quarter turn {0, 1, -1, 0}, doubling x changes m21.
    c.m11 = lf_mulFloat(c.m11, sx);
    c.m21 = lf_mulFloat(c.m21, sx);
    c.m12 = lf_mulFloat(c.m12, sy);
    c.m22 = lf_mulFloat(c.m22, sy);
    return l_toTvk(m, c);
}

int _scaleMatrix_xy(calcxform* m, const FLOATOBJ* sx, const FLOATOBJ* sy) {
    if (m == nullptr || sx == nullptr || sy == nullptr)
        return -1;
    // Scales the input axes before the matrix acts, unlike the tvkxform function above: for the
    // same quarter turn, doubling x changes m12.
    m->m11 = lf_mul(m->m11, *sx);
    m->m12 = lf_mul(m->m12, *sx);
    m->m21 = lf_mul(m->m21, *sy);
    m->m22 = lf_mul(m->m22, *sy);
    return 0;
}

int _shiftMatrix(calcxform* m, const FLOATOBJ* p, const FLOATOBJ* q) {
    if (m == nullptr || p == nullptr || q == nullptr)
        return -1;
    // The shift happens in input coordinates, so it passes through the matrix: with m11 = 2, m21 =
    // 0 and dx = 5, a shift of 3 gives dx = 11.
    m->dx = lf_add(m->dx, lf_add(lf_mul(m->m11, *p), lf_mul(m->m21, *q)));
    m->dy = lf_add(m->dy, lf_add(lf_mul(m->m12, *p), lf_mul(m->m22, *q)));
    return 0;
}

int _tvkxform_shiftMatrix(tvkxform* m, FLOAT p, FLOAT q) {
    if (m == nullptr)
        return -1;
    calcxform c;
    _conv_tvkxform_calcxform(&c, m);
    const FLOATOBJ fp = lf_float(p), fq = lf_float(q);
    _shiftMatrix(&c, &fp, &fq);
    return l_toTvk(m, c);
}

int _upSideDownMatrix(calcxform* m) {
    if (m == nullptr)
        return -1;
    // Negating the second row flips y before the matrix acts: (x, y) now lands where (x, -y) did,
    // and the offsets stay.
    m->m21 = lf_neg(m->m21);
    m->m22 = lf_neg(m->m22);
    return 0;
}

int _tvkxform_upSideDownMatrix(tvkxform* m) {
    if (m == nullptr)
        return -1;
    calcxform c;
    _conv_tvkxform_calcxform(&c, m);
    _upSideDownMatrix(&c);
    return l_toTvk(m, c);
}

int _conv_tvkxform_calcxform(calcxform* out, const tvkxform* in) {
    if (out == nullptr || in == nullptr)
        return -1;
    *out = l_matrix(lf_float(in->m11), lf_float(in->m12), lf_float(in->m21), lf_float(in->m22),
                    lf_float(in->dx), lf_float(in->dy));
    return 0;
}

int _conv_calcxform_tvkxform(tvkxform* out, const calcxform* in) {
    if (out == nullptr || in == nullptr)
        return -1;
    *out = tvkxform{layout_FLOATOBJ_GetFloat(&in->m11), layout_FLOATOBJ_GetFloat(&in->m12),
                    layout_FLOATOBJ_GetFloat(&in->m21), layout_FLOATOBJ_GetFloat(&in->m22),
                    layout_FLOATOBJ_GetFloat(&in->dx),  layout_FLOATOBJ_GetFloat(&in->dy)};
    return 0;
}

int layout_conv_matrix_tvkxform(tvkxform* out, const calcxform* in) {
    return _conv_calcxform_tvkxform(out, in);
}

FLOAT layout_FLOATOBJ_GetFloat(const FLOATOBJ* f) {
    return lf_get(*f);
}

int MatrixRotate0(calcxform* p, const LayoutRect* r) {
    if (p == nullptr || r == nullptr)
        return -1;
    // Like the two turns below, this puts the rectangle's upper left corner, as it lies after the
    // turn, at the origin, with x from 0 upwards and y from 0 downwards. SetXupMatrix depends on
    // that common position.
    const calcxform q = l_translation(lf_neg(r->left), lf_neg(r->bottom));
    return comm_Matrix_Product(p, &q);
}

int MatrixRotate90(calcxform* p, const LayoutRect* r) {
    if (p == nullptr || r == nullptr)
        return -1;
    // (x, y) goes to (bottom - y, x - right), so the former height runs along x.
    const calcxform q =
        l_matrix(lf_long(0), lf_long(1), lf_long(-1), lf_long(0), r->bottom, lf_neg(r->right));
    return comm_Matrix_Product(p, &q);
}

int MatrixRotate270(calcxform* p, const LayoutRect* r) {
    if (p == nullptr || r == nullptr)
        return -1;
    // (x, y) goes to (y - top, left - x), the quarter turn in the opposite sense.
    const calcxform q = l_matrix(lf_long(0), lf_long(-1), lf_long(1), lf_long(0), lf_neg(r->top), r->left);
    return comm_Matrix_Product(p, &q);
}

// ---- page matrices -------------------------------------------------------------------

DWORD GetXupLayout(WORD count, DWORD order, DWORD outLandscape) {
    // A single page has one cell, for which type 4 picks column 0 and row 0 like the others.
    if (count <= 1)
        return 4;
    if (count == 2) {
        const bool plain = order == 1 || order == 3 || order == 4;
        // Type 5 starts a column at the top of the sheet and type 1 at the bottom. Changing either
        // the order group or the sheet's orientation exchanges them.
        return (plain == (outLandscape == 0)) ? 5 : 1;
    }
    static constexpr DWORD kTypes[4][2] = {{4, 1}, {5, 0}, {6, 5}, {7, 4}};
    // Orders 0 to 2 name no cell order at four pages or more: they read as the common
    // left-to-right, top-to-bottom order of order 3.
    const DWORD o = order >= 3 && order <= 6 ? order - 3 : 0;
    // Order 5 on an upright sheet reads the third row and gives type 6: row by row from the upper
    // right.
    return kTypes[o][outLandscape ? 1 : 0];
}

int pagemat_setPageInfoStruct(PageInfoStruct* info, const LayoutInfo* li) {
    if (info == nullptr || li == nullptr)
        return -1;
    const LONG xd = l_dpi(li->xResolution), yd = l_dpi(li->yResolution);
    const PaperInfo& ip = li->inputPaper;
    const PaperInfo& op = li->outputPaper;
    const bool land = li->inputLandscape != 0;
    PageInfoStruct p{};
    p.pageWidth = l_dev(land ? ip.length : ip.width, xd);
    p.pageHeight = l_dev(land ? ip.width : ip.length, yd);
    // The drawing area is the printable area of the input paper (its centred offsets); the
    // application margins of the paper then place the drawing inside it (step 1).
    if (land) {
        // The paper's length runs along x here, so the top offset becomes the left edge, and the
        // resolutions follow the drawing's axes, not the paper's.
        p.area = {l_dev(ip.topOffset, xd), l_dev(ip.leftOffset + ip.printableWidth, yd),
                  l_dev(ip.topOffset + ip.printableLength, xd), l_dev(ip.leftOffset, yd)};
    } else {
        p.area = {l_dev(ip.leftOffset, xd), l_dev(ip.topOffset + ip.printableLength, yd),
                  l_dev(ip.leftOffset + ip.printableWidth, xd), l_dev(ip.topOffset, yd)};
    }
    p.outWidth = l_dev(op.width, xd);
    p.outHeight = l_dev(op.length, yd);
    p.out = {l_dev(op.leftMargin, xd), l_dev(op.topMargin + op.printableLength, yd),
             l_dev(op.leftMargin + op.printableWidth, xd), l_dev(op.topMargin, yd)};
    p.rotate180 = li->rotate180;
    p.zoomOn = li->zoomOn;
    p.zoomPercent = li->zoomOn ? li->zoomPercent : 100;
    p.landscape = land ? 1 : 0;
    p.outTurned = 0;
    p.orientation = li->orientation;
    p.duplex = li->duplex;
    p.nupOrder = li->nupOrder;
    // Empty counts read as 1, since the cell arithmetic divides by the columns and rows.
    p.nupCount = li->nupCount != 0 ? li->nupCount : 1;
    p.nupTurned = li->nupTurned;
    p.nupColumns = li->nupColumns != 0 ? li->nupColumns : 1;
    p.nupRows = li->nupRows != 0 ? li->nupRows : 1;
    p.outLandscape = li->outLandscape;
    p.marginMode = li->marginMode;
    p.marginFront = l_dev(li->marginFront, xd);
    p.marginBack = l_dev(li->marginBack, xd);
    // A zoomed page is not fitted to its cell, so shrinking the area could not make it smaller;
    // the area is shifted instead.
    p.marginShrink = li->zoomOn ? 0 : li->marginShrink;
    p.originAnchor = li->originAnchor <= 4 ? li->originAnchor : 0;
    if (!land) {
        p.appLeft = l_dev(ip.leftMargin, xd);
        p.appRight = l_dev(ip.rightMargin, xd);
        p.appTop = l_dev(ip.topMargin, yd);
        p.appBottom = l_dev(ip.bottomMargin, yd);
    } else {
        // The left and right margins run along the drawing's y axis in landscape, hence the
        // exchanged resolutions.
        p.appLeft = l_dev(ip.leftMargin, yd);
        p.appRight = l_dev(ip.rightMargin, yd);
        p.appTop = l_dev(ip.topMargin, xd);
        p.appBottom = l_dev(ip.bottomMargin, xd);
    }
    // Mode 2 is kept but gets zero offsets below; values other than 1 and 2 switch the adjustment
    // off.
    p.adjustMode = li->adjustMode == 1 || li->adjustMode == 2 ? li->adjustMode : 0;
    // The adjustment is a signed offset kept in 16 bits.
    p.adjustX = p.adjustMode == 1 ? l_dev(SHORT(li->adjustX), xd) : lf_long(0);
    p.adjustY = p.adjustMode == 1 ? l_dev(SHORT(li->adjustY), xd) : lf_long(0);
    *info = p;
    return 0;
}

int pagemat_setBaseMatrix(tvkxform* matrix) {
    return _tvkxform_setBaseMatrix(matrix);
}

int comm_Page_Layout(calcxform* out, const PageInfoStruct* info, WORD page, WORD side, LayoutRect* cell) {
    if (out == nullptr || info == nullptr)
        return -1;
    // The margin and adjustment steps move the output area, so they work on a copy and the
    // caller's record stays reusable. Both must run before the cells are cut from that area.
    PageInfoStruct pi = *info;
    calcxform p;
    SetUnitMatrix(&p);
    SetAppMarginMatrix(&p, pi);
    SetMarginOnOutputPaper(pi, side);
    SetAdjustPrintPosOnOutputPaper(pi);
    // The turn is about the centre of the drawing area: x becomes left + right - x, so the area
    // covers itself.
    if (l_isRotate180(pi.rotate180, pi.landscape)) {
        const calcxform t =
            l_matrix(lf_long(-1), lf_long(0), lf_long(0), lf_long(-1), lf_add(pi.area.left, pi.area.right),
                     lf_add(pi.area.top, pi.area.bottom));
        comm_Matrix_Product(&p, &t);
    }
    FLOATOBJ z = lf_long(1);
    if (pi.zoomOn)
        z = lf_divLong(lf_long(pi.zoomPercent), 100);
    // Pages count from 1 here and cells from 0; page 0 reads as the first.
    const DWORD index = page >= 1 ? DWORD(page - 1) : 0;
    LayoutRect c;
    SetXupMatrix(&p, pi, z, index, &c);
    if (cell != nullptr)
        *cell = c;
    // The ratio is computed again from the same cell and therefore equals the one used for the
    // scaling; a different value would misplace anchored pages.
    SetOriginMatrix(&p, pi, z, GetXupRatio(pi, c), side);
    *out = p;
    return 0;
}

int layout_culcDeviceMatrix(const calcxform* layout, calcxform* out, LONG xDpi, LONG yDpi,
                            const FLOATOBJ* pageHeight, const FLOATOBJ* shiftX, const FLOATOBJ* shiftY) {
    if (layout == nullptr || out == nullptr || pageHeight == nullptr || shiftX == nullptr ||
        shiftY == nullptr)
        return -1;
    const calcxform t = l_translation(*shiftX, *shiftY);
    // Input y runs down from the area's top, so after the shift it is subtracted from the page
    // height: y = 0 with a shift of 100 on a 7016-dot page becomes 6916.
    const calcxform u = l_matrix(lf_long(1), lf_long(0), lf_long(0), lf_long(-1), lf_long(0), *pageHeight);
    const FLOATOBJ zero = lf_long(0);
    // Dots to points comes last, since the layout works in dots: at 600 dpi a dot is 0.12 point.
    const calcxform s = l_matrix(lf_divLong(lf_long(72), l_dpi(xDpi)), zero, zero,
                                 lf_divLong(lf_long(72), l_dpi(yDpi)), zero, zero);
    calcxform d;
    layout_concatMatrix(&d, &t, &u);
    layout_concatMatrix(&d, &d, layout);
    layout_concatMatrix(&d, &d, &s);
    *out = d;
    return 0;
}

int _setPageMatrix_byLayoutInfo(tvkxform* matrix, const LayoutInfo* li, DWORD index, DWORD side,
                                DWORD posterTurn) {
    // index and side count from 0 here and from 1 in the layout call below; 32 is the largest page
    // count of a sheet.
    if (matrix == nullptr || li == nullptr || index >= 32 || side > 1)
        return -1;
    PageInfoStruct pi;
    int r = pagemat_setPageInfoStruct(&pi, li);
    calcxform l;
    r |= comm_Page_Layout(&l, &pi, WORD(index + 1), WORD(side + 1), nullptr);
    if (r != 0)
        return -1;
    // The area is in dots, so this turn has to come before the conversion to points.
    if (posterTurn == 1 || posterTurn == 2)
        Poster1by2Rotate(&l, pi.out, posterTurn);
    calcxform d;
    r |= layout_culcDeviceMatrix(&l, &d, li->xResolution, li->yResolution, &pi.pageHeight, &pi.area.left,
                                 &pi.area.top);
    return r | l_toTvk(matrix, d);
}

int pagemat_setPageMatrix_byLayoutInfo(tvkxform* matrix, const LayoutInfo* layoutInfo, DWORD index,
                                       DWORD side) {
    return _setPageMatrix_byLayoutInfo(matrix, layoutInfo, index, side, 0);
}

int pagemat_setPageMatrix_current(DEVDATA* pdev, tvkxform* matrix) {
    if (pdev == nullptr)
        return -1;
    // The position on the sheet and the face come from the page-control record, so it must be up
    // to date for the page being placed.
    const PageCtrl& pc = pdev->pageControl;
    return pagemat_setPageMatrix_byLayoutInfo(matrix, &pdev->layoutInfo, pc.logicalPageOnSheet,
                                              pc.face ? 1 : 0);
}

int pagemat_setPageMatrix_outputPaper(DEVDATA* pdev, tvkxform* matrix, LONG x, LONG y, DWORD landscape) {
    if (pdev == nullptr || matrix == nullptr)
        return -1;
    LONG restX = 0, restY = 0;
    const LayoutInfo c = l_outputPaperLayout(pdev->layoutInfo, x, y, landscape, &restX, &restY);
    const PageCtrl& pc = pdev->pageControl;
    const int r = pagemat_setPageMatrix_byLayoutInfo(matrix, &c, pc.logicalPageOnSheet, pc.face ? 1 : 0);
    return r | l_shiftByRest(matrix, restX, restY);
}

int pagemat_setPageMatrix_phsycalStamppPaper(DEVDATA* pdev, tvkxform* matrix, LONG x, LONG y,
                                             DWORD landscape) {
    if (pdev == nullptr || matrix == nullptr)
        return -1;
    const LayoutInfo& li = pdev->layoutInfo;
    LONG restX = 0, restY = 0;
    LayoutInfo c = l_outputPaperLayout(li, x, y, landscape, &restX, &restY);
    // A stamp belongs to the whole sheet, so the grid becomes a single cell and the job's position
    // adjustment is dropped.
    c.nupColumns = c.nupRows = 1;
    c.nupTurned = 0;
    c.orientation = c.outLandscape = landscape;
    c.adjustMode = 0;
    int r = pagemat_setPageMatrix_byLayoutInfo(matrix, &c, 0, pdev->pageControl.face ? 1 : 0);
    r |= l_shiftByRest(matrix, restX, restY);
    const bool booklet = pdev->jobInfo.booklet != 0;
    int turns = 0;
    // These tests read the job's own record, because the copy has its page count and 180-degree
    // mode reset.
    if (booklet && landscape == 0)
        ++turns;
    else if (li.nupCount <= 1 && !booklet && l_isRotate180(li.rotate180, landscape))
        ++turns;
    // A second half turn cancels the first, so an upright stamp in a booklet with binding 2 ends
    // up unturned.
    if (booklet && li.bookletBinding == 2)
        ++turns;
    // The turn is appended to a finished matrix, so the paper's full size is needed in points:
    // 2100 gives about 595.3.
    const FLOAT w = lf_get(lf_divLong(lf_mulLong(lf_long(li.outputPaper.width), 72), 254));
    const FLOAT h = lf_get(lf_divLong(lf_mulLong(lf_long(li.outputPaper.length), 72), 254));
    for (int i = 0; i < turns; ++i) {
        const tvkxform turn = {-1, 0, 0, -1, w, h};
        r |= _tvkxform_concatMatrix(matrix, matrix, &turn);
    }
    return r;
}

DWORD pagemat_getOutputPaperOrient(DEVDATA* pdev) {
    if (pdev == nullptr)
        return 1;
    const LayoutInfo& li = pdev->layoutInfo;
    const bool booklet = pdev->jobInfo.booklet != 0;
    DWORD o;
    // Turned n-up pages lie across the sheet, so the answer is the opposite of the orientation
    // setting.
    if (li.nupTurned)
        o = li.orientation ? 0 : 1;
    else if (li.nupCount <= 1)
        o = booklet ? li.orientation : li.inputLandscape;
    else
        o = li.orientation;
    // Brought to 0 or 1 first, since the exclusive ORs below flip only the lowest bit.
    o = o ? 1 : 0;
    if (booklet)
        o ^= 1;
    // The 2 x 1 poster lays its page across the two sheets, which exchanges the direction once
    // more.
    if (li.posterColumns == 2 && li.posterRows == 1)
        o ^= 1;
    return o;
}

// FLOATOBJ members are set through the engine's call, not by assigning a FLOAT to them.
FLOATOBJ_XFORM tvkxform_toFloatObjXform(const tvkxform& m) {
    FLOATOBJ_XFORM x;
    FLOATOBJ_SetFloat(&x.eM11, m.m11);
    FLOATOBJ_SetFloat(&x.eM12, m.m12);
    FLOATOBJ_SetFloat(&x.eM21, m.m21);
    FLOATOBJ_SetFloat(&x.eM22, m.m22);
    FLOATOBJ_SetFloat(&x.eDx, m.dx);
    FLOATOBJ_SetFloat(&x.eDy, m.dy);
    return x;
}
