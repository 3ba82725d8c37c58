// Poster and booklet imposition.
#include "layout/imposition.h"

#include <algorithm>
#include <utility>

#include "layout/layout_float.h"
#include "layout/page_matrix.h"
#include "pdev/drawing_state.h"
#include "stream_writers/control_records.h"
#include "stream_writers/drawing_writers.h"

namespace {

// Computes the matrices that replay a stored page on poster tiles and booklet halves. For a
// poster, one layout on an imaginary paper as large as all tiles yields a matrix and a tile order,
// kept in a record; the matrix of a tile is that one shifted back by whole tiles. For a booklet,
// the page count is cut into sub-booklets, whose first and last pages then decide the number of
// surfaces and the page on each half, while the matrix of a half is worked out separately.
// Finished matrices give points.
constexpr LONG kDefaultDpi = 600;

LONG l_dpi(LONG dpi) {
    return dpi > 0 ? dpi : kDefaultDpi;
}

// 0 and -1 join with a bitwise OR: one failed step makes the whole result -1, while the later
// steps still run.
int l_ok(BOOL ok) {
    return ok ? 0 : -1;
}

// A length in 0.1 mm as points.
FLOAT l_points(LONG value) {
    return lf_get(lf_divLong(lf_mulLong(lf_long(value), 72), 254));
}

// The tile traversal from the signs of the whole-poster matrix: an upright page (m11 > 0,
// m22 < 0) and any other page whose axes are not exchanged go along the rows from the
// top row down; a page whose axes are exchanged with equal signs goes up the columns.
int _pstrJob_getDirection(PosterLayoutParam* p) {
    const tvkxform& m = p->matrix;
    const int s11 = lf_sign(lf_float(m.m11)), s12 = lf_sign(lf_float(m.m12));
    const int s21 = lf_sign(lf_float(m.m21)), s22 = lf_sign(lf_float(m.m22));
    // Exactly one entry of each row may differ from zero, so that the page's axes run along the
    // tile grid; a slanted or empty matrix fails.
    if ((s11 != 0) == (s12 != 0) || (s21 != 0) == (s22 != 0))
        return -1;
    p->rowMajor = 1;
    p->xStep = 1;
    p->yStep = -1;
    if (!(s11 > 0 && s22 < 0) && s12 != 0 && s12 == s21) {
        p->rowMajor = 0;
        p->xStep = 1;
        p->yStep = 1;
    }
    p->xStart = 0;
    p->xEnd = SHORT(p->tilesAcross - 1);
    // Tile rows count upwards from the bottom of the poster: three rows going down start at 2 and
    // end at 0.
    p->yStart = SHORT(p->yStep > 0 ? 0 : p->tilesDown - 1);
    p->yEnd = SHORT(p->yStep > 0 ? p->tilesDown - 1 : 0);
    return 0;
}

FLOATOBJ l_dev(FLOAT v) {
    return lf_float(v);
}

} // namespace

// ---- poster --------------------------------------------------------------------------

int pstrJob_getLayoutParam(const LayoutInfo* li, PosterLayoutParam* param) {
    // The early failures leave param as it was; once the matrix has been asked for, param is
    // written even when the result is -1.
    if (li == nullptr || param == nullptr)
        return -1;
    PosterLayoutParam p{};
    p.tilesAcross = li->posterColumns;
    p.tilesDown = li->posterRows;
    if (p.tilesAcross == 0 || p.tilesDown == 0)
        return -1;
    LayoutInfo c = *li;
    PaperInfo& o = c.outputPaper;
    const PaperInfo& real = li->outputPaper;
    DWORD turn = 0;
    LONG width = 0, length = 0;
    if (p.tilesAcross == 2 && p.tilesDown == 1) {
        // The page lies across two upright sheets side by side.
        turn = li->inputLandscape ? 2 : 1;
        // The turn follows the layout, so the upright area has its sides exchanged: for a
        // printable sheet of 2000 x 2870 it is 2870 wide and 4000 long, and once turned it covers
        // two sheets of width 2000.
        width = real.printableLength;
        length = 2 * LONG(real.printableWidth);
    } else {
        width = LONG(real.printableWidth) * p.tilesAcross;
        length = LONG(real.printableLength) * p.tilesDown;
    }
    // The paper record takes 16-bit lengths, so the sums are checked before the casts below could
    // cut them: 40 tiles of 2000 make 80000 and fail.
    if (width + 2 * LONG(real.leftMargin) > 0xFFFF || length + 2 * LONG(real.topMargin) > 0xFFFF)
        return -1;
    o.printableWidth = WORD(width);
    o.printableLength = WORD(length);
    o.width = WORD(width + 2 * real.leftMargin);
    o.length = WORD(length + 2 * real.topMargin);
    int r = _setPageMatrix_byLayoutInfo(&p.matrix, &c, 0, 0, turn);
    // The tile steps come from the single sheet, not from the enlarged copy, and are in points
    // because the matrix yields points.
    p.tileWidth = l_points(real.printableWidth);
    p.tileHeight = l_points(real.printableLength);
    r |= _pstrJob_getDirection(&p);
    *param = p;
    return r;
}

int pstrJob_getPageXform(tvkxform* matrix, const PosterLayoutParam* param, DWORD tile) {
    if (matrix == nullptr || param == nullptr)
        return -1;
    const DWORD across = param->tilesAcross, down = param->tilesDown;
    if (across == 0 || down == 0 || tile >= across * down)
        return -1;
    // With 3 tiles across and 2 down, tile 4 is column 1, row 1 when rows come first, but column
    // 2, row 0 when columns do.
    const LONG column = LONG(param->rowMajor ? tile % across : tile / down);
    const LONG row = LONG(param->rowMajor ? tile / across : tile % down);
    const LONG t = column * param->xStep + param->xStart;
    const LONG u = row * param->yStep + param->yStart;
    // Catches a record whose start and step values do not match its tile counts.
    if (t < 0 || u < 0)
        return -1;
    tvkxform m = param->matrix;
    // Moving the poster back by whole tiles brings the wanted tile to where tile (0, 0) lies,
    // inside the sheet's own margins.
    m.dx = lf_get(lf_sub(lf_float(m.dx), lf_mulLong(lf_float(param->tileWidth), t)));
    m.dy = lf_get(lf_sub(lf_float(m.dy), lf_mulLong(lf_float(param->tileHeight), u)));
    *matrix = m;
    return 0;
}

void pstr_getTonboLines(LONG w, LONG h, LONG xDpi, LONG yDpi, TonboLine lines[POSTER_TONBO_LINES]) {
    const LONG xd = l_dpi(xDpi), yd = l_dpi(yDpi);
    const FLOATOBJ penX = lf_divLong(lf_mulFloat(lf_long(xd), 0.25f), 72);
    const FLOATOBJ penY = lf_divLong(lf_mulFloat(lf_long(yd), 0.25f), 72);
    // Half the quarter-point pen, rounded up, insets the marks so that the stroke stays inside the
    // printable area: at 600 dpi the pen is 2.08 dots, and (2.08 + 1.999) / 2 gives 2.
    const LONG hx = lf_getLong(lf_divLong(lf_add(penX, lf_float(1.999f)), 2));
    const LONG hy = lf_getLong(lf_divLong(lf_add(penY, lf_float(1.999f)), 2));
    const LONG mx = l_dmm2dev(100, xd), my = l_dmm2dev(100, yd);
    // Two 10 mm strokes run inwards from each corner, then one stroke is centred on each edge; at
    // 600 dpi a stroke is 236 dots long.
    const TonboLine t[POSTER_TONBO_LINES] = {
        {hx, h - hy, hx + mx, h - hy},
        {hx, h - hy, hx, h - hy - my},
        {hx, hy, hx + mx, hy},
        {hx, hy, hx, hy + my},
        {w - hx, h - hy, w - hx - mx, h - hy},
        {w - hx, h - hy, w - hx, h - hy - my},
        {w - hx, hy, w - hx - mx, hy},
        {w - hx, hy, w - hx, hy + my},
        {w / 2 - mx / 2, h - hy, w / 2 + mx / 2, h - hy},
        {w / 2 - mx / 2, hy, w / 2 + mx / 2, hy},
        {hx, h / 2 + my / 2, hx, h / 2 - my / 2},
        {w - hx, h / 2 + my / 2, w - hx, h / 2 - my / 2},
    };
    std::copy(std::begin(t), std::end(t), lines);
}

namespace {

// Aa from a matrix of the stream.
int l_setCoordinate(DEVDATA* pdev, const tvkxform& m) {
    FLOATOBJ_XFORM x = tvkxform_toFloatObjXform(m);
    return l_ok(pdl_setcoordinate(pdev, &x));
}

// A thin dashed black pen; the cap and join are round.
int pstr_selectTonboPen(DEVDATA* pdev, LONG xDpi, LONG yDpi, LONG resolution) {
    const LONG px = lf_getLong(lf_divLong(lf_mulFloat(lf_long(xDpi), 0.25f), 72));
    const LONG py = lf_getLong(lf_divLong(lf_mulFloat(lf_long(yDpi), 0.25f), 72));
    // The dashes keep their length on paper when the resolution changes: 40 dots on and 10 off at
    // 600 dpi, 80 and 20 at 1200.
    const LONG dash[2] = {resolution * 40 / 600, resolution * 10 / 600};
    int r = l_ok(tvk_setlinewidth(pdev, (px + py + 1) / 2));
    r |= l_ok(tvk_setlinejoin(pdev, 0));
    r |= l_ok(tvk_setlinecap(pdev, 0));
    r |= l_ok(tvk_setlinestyle(pdev, 2, dash, 0, TVK_LA_GEOMETRIC));
    r |= l_ok(tvk_setdrawmode(pdev, 1));
    r |= l_ok(tvk_setropmode(pdev, 1, 13));
    r |= l_ok(tvk_setsolidcolor(pdev, TVK_COLOUR_USE_OTHER, TVK_TARGET_PEN, 0));
    return r;
}

int pstr_drawTonboLine(DEVDATA* pdev, const TonboLine& line) {
    const POINTL from = {line.x1, line.y1};
    const POINTL to = {line.x2, line.y2};
    return l_ok(tvk_newpath(pdev)) | l_ok(tvk_moveto(pdev, &from)) | l_ok(tvk_lineto(pdev, 1, &to)) |
           l_ok(tvk_drawpath(pdev, 1));
}

} // namespace

int pstrJob_drawPosterTonbo(DEVDATA* pdev) {
    if (pdev == nullptr)
        return -1;
    const LayoutInfo& li = pdev->layoutInfo;
    const LONG xd = l_dpi(li.xResolution), yd = l_dpi(li.yResolution);
    int r = init_cgs(pdev, FALSE) | l_ok(pdl_initclip(pdev));
    tvkxform paper;
    r |= pagemat_setPageMatrix_outputPaper(pdev, &paper, 0, 0, li.inputLandscape);
    r |= l_setCoordinate(pdev, paper);
    LONG w = l_dmm2dev(li.outputPaper.printableWidth, xd);
    LONG h = l_dmm2dev(li.outputPaper.printableLength, yd);
    // In landscape the x axis runs along the paper's length, so the two sizes change places.
    if (li.inputLandscape)
        std::swap(w, h);
    r |= pstr_selectTonboPen(pdev, xd, yd, xd);
    TonboLine lines[POSTER_TONBO_LINES];
    pstr_getTonboLines(w, h, xd, yd, lines);
    for (const TonboLine& line : lines)
        r |= pstr_drawTonboLine(pdev, line);
    // The identity replaces the paper's matrix, so that later drawing does not inherit it.
    tvkxform identity;
    _tvkxform_setBaseMatrix(&identity);
    r |= l_setCoordinate(pdev, identity);
    return r | init_cgs(pdev, FALSE);
}

// ---- booklet -------------------------------------------------------------------------

int booklet_getBookletPartitionList(WORD pages, BOOL reverse, WORD sheetsPerBooklet, BookletPartition* list) {
    // Four pages go on a sheet and a started sheet counts, so 50 pages need 13 sheets.
    const DWORD sheets = (DWORD(pages) + 3) / 4;
    // No size cuts nothing: the whole document is one booklet.
    const DWORD perBooklet = sheetsPerBooklet != 0 ? sheetsPerBooklet : std::max<DWORD>(sheets, 1);
    const DWORD count = (sheets + perBooklet - 1) / perBooklet;
    if (list == nullptr)
        return int(count);
    if (count == 0)
        return 0;
    // The sheets are spread evenly instead of filling the first booklets: 13 sheets at up to 5
    // each make 3 booklets of 5, 4 and 4 sheets, or pages 0-19, 20-35 and 36-49, the last one cut
    // from 51.
    const DWORD q = sheets / count, rest = sheets % count;
    DWORD first = 0;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD size = 4 * (i < rest ? q + 1 : q);
        const DWORD last = std::min<DWORD>(first + size - 1, DWORD(pages) - 1);
        // Reversing changes the order of the booklets in the list, not the pages within one.
        list[reverse ? count - 1 - i : i] = BookletPartition{WORD(first), WORD(last)};
        first += size;
    }
    return 0;
}

int booklet_checkSession(WORD first, WORD last, WORD sheetsPerBooklet, BOOL cover) {
    if (sheetsPerBooklet == 0)
        return 2;
    const LONG pages = 4 * LONG(sheetsPerBooklet);
    // A first booklet with a cover holds two pages fewer, since one surface is not counted: 5
    // sheets are full at 18 pages instead of 20.
    if (cover && first == 0)
        return LONG(last) + 1 >= pages - 2 ? 1 : 2;
    return LONG(last) - LONG(first) + 1 >= pages ? 1 : 2;
}

int booklet_getNumOfPaperSurfaces(WORD first, WORD last, BOOL cover) {
    if (cover && first == 0)
        return ((LONG(last) + 6) / 4) * 2 - 1;
    return ((LONG(last) - LONG(first) + 4) / 4) * 2;
}

// With orderFlag the surfaces run from the outermost pair of pages inwards, otherwise from the
// middle pair outwards. For 8 pages on 4 surfaces, surface 0 holds pages 0 and 7 in the first
// case, 3 and 4 in the second. A bad range or surface gives -1, which is not the blank-page value.
int booklet_getLogicalPage(WORD first, WORD last, WORD surface, DWORD binding, DWORD half, BOOL orderFlag,
                           BOOL cover) {
    if (last < first)
        return -1;
    const LONG n = booklet_getNumOfPaperSurfaces(first, last, cover);
    const LONG k = surface;
    if (k >= n)
        return -1;
    const bool coverStart = cover && first == 0;
    LONG kk = k;
    LONG page = 0;
    if (orderFlag) {
        // The uncounted surface follows the cover, so the surfaces after it move on by one to keep
        // their front and back parity.
        if (coverStart && k != 0)
            kk = k + 1;
        // The two pages change halves from one surface to the next. With 8 pages, binding 0 and
        // half 0, surface 0 takes page 0 and surface 1 takes 2 x 4 - 1 - 1 = 6.
        const bool t = ((kk & 1) != 0) ^ (binding == 1) ^ (half == 1);
        page = t ? first + 2 * n - 1 - k : first + k;
    } else {
        if (coverStart && k == n - 1)
            kk = k + 1;
        const bool t = ((kk & 1) != 0) ^ (binding == 1) ^ (half == 1);
        page = t ? first + n - k - 1 : first + n + k;
    }
    return page > last ? BOOKLET_BLANK_PAGE : int(page);
}

int booklet_getLayoutMatrics(tvkxform* matrix, const bookletParams* bp) {
    if (matrix == nullptr || bp == nullptr)
        return -1;
    PageInfoStruct pi{};
    const bool land = bp->landscape != 0;
    pi.pageWidth = l_dev(land ? bp->pageHeight : bp->pageWidth);
    pi.pageHeight = l_dev(land ? bp->pageWidth : bp->pageHeight);
    if (land)
        pi.area = {l_dev(bp->pageTop), l_dev(bp->pageRight), l_dev(bp->pageBottom), l_dev(bp->pageLeft)};
    else
        pi.area = {l_dev(bp->pageLeft), l_dev(bp->pageBottom), l_dev(bp->pageRight), l_dev(bp->pageTop)};
    // The sheet lies turned: its length runs along x.
    pi.outWidth = l_dev(bp->outHeight);
    pi.outHeight = l_dev(bp->outWidth);
    // The halves meet midway along the printable length, which runs along x here.
    const FLOATOBJ middle = lf_divLong(lf_add(l_dev(bp->outTop), l_dev(bp->outBottom)), 2);
    pi.out.left = bp->half == 0 ? l_dev(bp->outTop) : middle;
    pi.out.right = bp->half == 0 ? middle : l_dev(bp->outBottom);
    pi.out.top = l_dev(bp->outLeft);
    pi.out.bottom = l_dev(bp->outRight);
    pi.marginMode = bp->half == 0 ? 2 : 1;
    // The guarded edge is the one at the fold, measured from the far paper edge: with a sheet
    // length of 7000 and a gutter of 50, the first half's right edge stays at or below 7000 - 3550
    // = 3450.
    pi.marginFront = pi.marginBack = lf_add(lf_divLong(l_dev(bp->outHeight), 2), l_dev(bp->gutter));
    pi.rotate180 = bp->rotate180;
    pi.zoomOn = 0;
    pi.zoomPercent = 100;
    pi.landscape = land ? 1 : 0;
    pi.outTurned = 0;
    pi.orientation = bp->orientation;
    pi.duplex = 0;
    pi.nupOrder = 0;
    pi.nupCount = 1;
    pi.nupTurned = 0;
    pi.nupColumns = pi.nupRows = 1;
    pi.outLandscape = bp->orientation != 0 ? 1 : 0;
    pi.marginShrink = bp->shrink;
    pi.originAnchor = bp->anchor <= 4 ? bp->anchor : 4;
    pi.appLeft = l_dev(bp->marginLeft);
    pi.appRight = l_dev(bp->marginRight);
    pi.appTop = l_dev(bp->marginTop);
    pi.appBottom = l_dev(bp->marginBottom);
    pi.adjustMode = bp->adjustMode;
    pi.adjustX = bp->adjustX;
    pi.adjustY = bp->adjustY;
    calcxform m;
    int r = comm_Page_Layout(&m, &pi, 1, 1, nullptr);
    const FLOATOBJ zero = lf_long(0), one = lf_long(1), minus = lf_long(-1);
    // Turns the whole sheet by 180 degrees. It must come before the quarter turn below, because
    // its offsets are the sizes of the sheet lying on its side.
    if (bp->binding2) {
        const calcxform turn = {minus, zero, zero, minus, pi.outWidth, pi.outHeight};
        r |= comm_Matrix_Product(&m, &turn);
    }
    // Stands the sheet upright again: (x, y) goes to (outHeight - y, x), so the length runs along
    // y.
    const calcxform upright = {zero, one, minus, zero, pi.outHeight, zero};
    r |= comm_Matrix_Product(&m, &upright);
    calcxform d;
    r |= layout_culcDeviceMatrix(&m, &d, bp->xResolution, bp->yResolution, &pi.pageHeight, &pi.area.left,
                                 &pi.area.top);
    return r | _conv_calcxform_tvkxform(matrix, &d);
}
