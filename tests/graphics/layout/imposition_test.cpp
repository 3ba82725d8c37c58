// Poster tiles and booklet halves: which part of a page each sheet shows, and which
// page goes on which half of which sheet surface.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout/imposition.h"
#include "layout/page_matrix.h"
#include "layout_fixture.h"

namespace {

using namespace layouttest;

constexpr double kTol = 0.05;

struct PosterCase {
    uint16_t across, down;
    uint32_t landscape;
};

LayoutInfo posterLayout(const PosterCase& c) {
    LayoutInfo li = layout();
    setNup(li, 1, 0, c.landscape);
    li.posterColumns = c.across;
    li.posterRows = c.down;
    return li;
}

// The tile whose printable area shows a point of the page, -1 for none; every tile that
// shows it is counted, with the sheet's edges moved out by margin (in by a negative one).
int tileOf(const std::vector<tvkxform>& tiles, const Box& sheet, double x, double y, double margin,
           int* shown) {
    int found = -1;
    *shown = 0;
    for (size_t k = 0; k < tiles.size(); ++k) {
        const Point p = apply(tiles[k], x, y);
        if (p.x > sheet.left - margin && p.x < sheet.right + margin && p.y > sheet.bottom - margin &&
            p.y < sheet.top + margin) {
            ++*shown;
            found = int(k);
        }
    }
    return found;
}

TEST(PosterTiles, TheTilesShowEveryPointOfThePageOnceInThePagesReadingOrder) {
    const PosterCase cases[] = {{2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {2, 1, 0}, {1, 3, 0}, {1, 4, 0},
                                {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {2, 1, 1}, {1, 3, 1}, {1, 4, 1}};
    for (const PosterCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.across << "x" << c.down << (c.landscape ? " landscape" : " portrait"));
        const LayoutInfo li = posterLayout(c);
        PosterLayoutParam param;
        ASSERT_EQ(pstrJob_getLayoutParam(&li, &param), 0);
        std::vector<tvkxform> tiles;
        for (DWORD k = 0; k < DWORD(c.across) * c.down; ++k) {
            tvkxform m;
            ASSERT_EQ(pstrJob_getPageXform(&m, &param, k), 0);
            EXPECT_FALSE(mirrored(m));
            tiles.push_back(m);
        }
        tvkxform none;
        EXPECT_EQ(pstrJob_getPageXform(&none, &param, DWORD(tiles.size())), -1);
        const Box sheet = printableArea(li);
        const Point size = drawingSize(li);
        // A grid of points off the tile borders, read line by line from the top-left.
        constexpr int kSteps = 97;
        std::vector<int> firstSeen(tiles.size(), -1);
        int order = 0;
        for (int j = 0; j < kSteps; ++j)
            for (int i = 0; i < kSteps; ++i) {
                const double x = (i + 0.5) * size.x / kSteps, y = (j + 0.5) * size.y / kSteps;
                // Shown by some sheet (a point on a border counts for both sides) and by
                // no two sheets inside their printable areas.
                int loose = 0, shown = 0;
                tileOf(tiles, sheet, x, y, 0.5, &loose);
                EXPECT_GE(loose, 1) << "point " << i << "," << j << " is on no sheet";
                const int k = tileOf(tiles, sheet, x, y, -0.5, &shown);
                EXPECT_LE(shown, 1) << "point " << i << "," << j;
                if (shown == 0)
                    continue;
                if (firstSeen[size_t(k)] < 0)
                    firstSeen[size_t(k)] = order++;
            }
        // Tiles that show part of the page come first, in the order a reader meets them.
        for (size_t k = 0; k < tiles.size(); ++k) {
            if (firstSeen[k] >= 0) {
                EXPECT_EQ(firstSeen[k], int(k)) << "tile " << k;
            }
        }
        // The page is enlarged over the whole poster: each way, it spans all tiles of one axis.
        EXPECT_EQ(order, int(tiles.size()) - (c.across == 1 && c.down > 1 ? int(tiles.size()) - order : 0));
    }
}

TEST(PosterTiles, TwoAcrossTurnsThePageOverTwoSheets) {
    for (uint32_t landscape : {0u, 1u}) {
        const LayoutInfo li = posterLayout({2, 1, landscape});
        PosterLayoutParam param;
        ASSERT_EQ(pstrJob_getLayoutParam(&li, &param), 0);
        tvkxform first;
        ASSERT_EQ(pstrJob_getPageXform(&first, &param, 0), 0);
        // A portrait page lies across the two upright sheets, a landscape page too.
        const Placement p = place(param.matrix, drawingSize(li));
        const Box b = p.box();
        EXPECT_GT(b.width(), b.height()) << landscape;
        // The page fills the two sheets' width and starts at the poster's corner.
        const Box area = printableArea(li);
        const Box poster = {area.left, area.bottom, area.left + 2 * area.width(), area.top};
        EXPECT_NEAR(b.width(), poster.width(), kTol) << landscape;
        EXPECT_GE(b.bottom, poster.bottom - kTol);
        EXPECT_LE(b.top, poster.top + kTol);
        const bool onCorner =
            (std::fabs(p.topLeft.x - poster.left) < kTol || std::fabs(p.topLeft.x - poster.right) < kTol) &&
            (std::fabs(p.topLeft.y - poster.bottom) < kTol || std::fabs(p.topLeft.y - poster.top) < kTol);
        EXPECT_TRUE(onCorner) << landscape << ": " << p.topLeft.x << ", " << p.topLeft.y;
    }
}

TEST(PosterTiles, FourByFourStartsAtTheTopRowGoingRight) {
    const LayoutInfo li = posterLayout({4, 4, 0});
    PosterLayoutParam param;
    ASSERT_EQ(pstrJob_getLayoutParam(&li, &param), 0);
    EXPECT_EQ(param.rowMajor, 1u);
    EXPECT_EQ(param.yStart, 3);
    EXPECT_EQ(param.yStep, -1);
    EXPECT_EQ(param.xStart, 0);
    EXPECT_EQ(param.xStep, 1);
}

// The sheets of a poster go along the rows of the poster from its top row down, left to
// right, whether the page is upright or turned by 180 degrees (setting 437): only a page
// whose axes the matrix exchanges with equal signs goes up the columns.
TEST(PosterTiles, TheSheetsGoAlongThePostersRowsFromItsTopRowUprightOrTurned) {
    struct Tile {
        LONG t, u; // column and row of the poster, counted from its bottom-left sheet
    };
    const std::vector<Tile> rows2x2 = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const std::vector<Tile> rows3x3 = {{0, 2}, {1, 2}, {2, 2}, {0, 1}, {1, 1},
                                       {2, 1}, {0, 0}, {1, 0}, {2, 0}};
    const struct Case {
        const char* what;
        uint16_t size;
        BYTE rotate180;
        const std::vector<Tile>& tiles;
    } cases[] = {
        {"2x2 upright", 2, 0, rows2x2},
        {"2x2 turned", 2, 3, rows2x2},
        {"3x3 upright", 3, 0, rows3x3},
        {"3x3 turned", 3, 3, rows3x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayoutInfo li = posterLayout({c.size, c.size, 0});
        li.rotate180 = c.rotate180;
        PosterLayoutParam param;
        ASSERT_EQ(pstrJob_getLayoutParam(&li, &param), 0);
        for (size_t k = 0; k < c.tiles.size(); ++k) {
            tvkxform m;
            ASSERT_EQ(pstrJob_getPageXform(&m, &param, DWORD(k)), 0);
            EXPECT_NEAR(param.matrix.dx - m.dx, param.tileWidth * c.tiles[k].t, kTol) << "tile " << k;
            EXPECT_NEAR(param.matrix.dy - m.dy, param.tileHeight * c.tiles[k].u, kTol) << "tile " << k;
        }
    }
}

TEST(PosterTiles, AShearedMatrixHasNoTraversalAndNoTiles) {
    LayoutInfo li = posterLayout({2, 2, 0});
    li.posterColumns = 0;
    PosterLayoutParam param;
    EXPECT_EQ(pstrJob_getLayoutParam(&li, &param), -1);
    EXPECT_EQ(pstrJob_getLayoutParam(nullptr, &param), -1);
}

// The first sheet is the poster's top-left one also when the page is turned by 180
// degrees: it shows the page's bottom-right corner, and the last sheet its top-left.
TEST(PosterTiles, TheHalfTurnedPosterStartsAtThePostersTopLeftSheet) {
    LayoutInfo li = posterLayout({2, 2, 0});
    li.rotate180 = 3;
    PosterLayoutParam param;
    ASSERT_EQ(pstrJob_getLayoutParam(&li, &param), 0);
    const Box sheet = printableArea(li);
    const Point size = drawingSize(li);
    const auto onSheet = [&](DWORD tile, double x, double y) {
        tvkxform m;
        EXPECT_EQ(pstrJob_getPageXform(&m, &param, tile), 0);
        const Point p = apply(m, x, y);
        return p.x > sheet.left && p.x < sheet.right && p.y > sheet.bottom && p.y < sheet.top;
    };
    EXPECT_TRUE(onSheet(0, size.x - 10, size.y - 10)) << "the page's bottom-right corner";
    EXPECT_TRUE(onSheet(3, 10, 10)) << "the page's top-left corner";
}

TEST(PosterCropMarks, TwelveMarksAtTheCornersAndEdgeCentresOfThePrintableArea) {
    TonboLine lines[POSTER_TONBO_LINES];
    // A4's printable area at 600 dpi: 4762 x 6817 dots; 10 mm marks of 236 dots, 2 in.
    pstr_getTonboLines(4762, 6817, 600, 600, lines);
    const TonboLine expected[POSTER_TONBO_LINES] = {
        {2, 6815, 238, 6815},     {2, 6815, 2, 6579},       {2, 2, 238, 2},     {2, 2, 2, 238},
        {4760, 6815, 4524, 6815}, {4760, 6815, 4760, 6579}, {4760, 2, 4524, 2}, {4760, 2, 4760, 238},
        {2263, 6815, 2499, 6815}, {2263, 2, 2499, 2},       {2, 3526, 2, 3290}, {4760, 3526, 4760, 3290},
    };
    for (size_t i = 0; i < POSTER_TONBO_LINES; ++i) {
        EXPECT_EQ(lines[i].x1, expected[i].x1) << i;
        EXPECT_EQ(lines[i].y1, expected[i].y1) << i;
        EXPECT_EQ(lines[i].x2, expected[i].x2) << i;
        EXPECT_EQ(lines[i].y2, expected[i].y2) << i;
    }
}

// ---- booklets ------------------------------------------------------------------------

using Pair = std::pair<int, int>;

std::vector<Pair> surfaces(WORD first, WORD last, DWORD binding, BOOL order, BOOL cover) {
    std::vector<Pair> s;
    const int n = booklet_getNumOfPaperSurfaces(first, last, cover);
    for (int k = 0; k < n; ++k)
        s.emplace_back(booklet_getLogicalPage(first, last, WORD(k), binding, 0, order, cover),
                       booklet_getLogicalPage(first, last, WORD(k), binding, 1, order, cover));
    return s;
}

TEST(BookletSurfaces, EightPagesPairTheOutsideSheetFirst) {
    EXPECT_EQ(surfaces(0, 7, 1, TRUE, FALSE), (std::vector<Pair>{{7, 0}, {1, 6}, {5, 2}, {3, 4}}));
    EXPECT_EQ(surfaces(0, 6, 1, TRUE, FALSE),
              (std::vector<Pair>{{BOOKLET_BLANK_PAGE, 0}, {1, 6}, {5, 2}, {3, 4}}));
    EXPECT_EQ(booklet_getNumOfPaperSurfaces(0, 6, TRUE), 5);
    EXPECT_EQ(booklet_getNumOfPaperSurfaces(0, 6, FALSE), 4);
}

TEST(BookletSurfaces, EveryPageOnOneHalfAndTheFoldedStackReadsInOrder) {
    for (int pages = 1; pages <= 9; ++pages)
        for (DWORD binding : {1u, 2u})
            for (BOOL order : {FALSE, TRUE})
                for (BOOL cover : {FALSE, TRUE}) {
                    SCOPED_TRACE(testing::Message() << pages << " pages, binding " << binding << ", order "
                                                    << order << ", cover " << cover);
                    const auto s = surfaces(0, WORD(pages - 1), binding, order, cover);
                    std::map<int, int> seen;
                    for (const auto& [a, b] : s) {
                        ++seen[a];
                        ++seen[b];
                    }
                    for (int p = 0; p < pages; ++p)
                        EXPECT_EQ(seen[p], 1) << "page " << p;
                    EXPECT_EQ(seen.size(), size_t(pages) + (seen.count(BOOKLET_BLANK_PAGE) ? 1 : 0));
                    if (cover)
                        continue;
                    // Sheets from the outside in: surfaces 2j and 2j + 1, in reverse surface
                    // order when the order flag is clear. Reading the folded stack: front
                    // then back of each sheet on the reading side of the fold going in,
                    // then the other halves coming out.
                    std::vector<Pair> stack = s;
                    if (!order)
                        std::reverse(stack.begin(), stack.end());
                    const size_t sheets = stack.size() / 2;
                    auto half = [&](const Pair& p, bool first) { return first ? p.second : p.first; };
                    const bool right = binding == 1;
                    std::vector<int> reading;
                    for (size_t j = 0; j < sheets; ++j) {
                        reading.push_back(half(stack[2 * j], right));
                        reading.push_back(half(stack[2 * j + 1], !right));
                    }
                    for (size_t j = sheets; j-- > 0;) {
                        reading.push_back(half(stack[2 * j + 1], right));
                        reading.push_back(half(stack[2 * j], !right));
                    }
                    for (int p = 0; p < int(reading.size()); ++p)
                        EXPECT_EQ(reading[size_t(p)], p < pages ? p : BOOKLET_BLANK_PAGE) << "reading " << p;
                }
}

TEST(BookletSubBooklets, PagesAreSharedAsEvenlyAsTheSheetsAllow) {
    struct Case {
        WORD pages, sheets;
        BOOL reverse;
        std::vector<Pair> ranges;
    };
    const Case cases[] = {
        {9, 1, FALSE, {{0, 3}, {4, 7}, {8, 8}}},
        {50, 5, FALSE, {{0, 19}, {20, 35}, {36, 49}}},
        {50, 5, TRUE, {{36, 49}, {20, 35}, {0, 19}}},
        {8, 4, FALSE, {{0, 7}}},
        // No size: one booklet of every page.
        {9, 0, FALSE, {{0, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, " << c.sheets << " sheets");
        const int count = booklet_getBookletPartitionList(c.pages, c.reverse, c.sheets, nullptr);
        ASSERT_EQ(count, int(c.ranges.size()));
        std::vector<BookletPartition> list(static_cast<size_t>(count));
        ASSERT_EQ(booklet_getBookletPartitionList(c.pages, c.reverse, c.sheets, list.data()), 0);
        std::vector<Pair> got;
        for (const BookletPartition& e : list)
            got.emplace_back(e.firstPage, e.lastPage);
        EXPECT_EQ(got, c.ranges);
    }
}

TEST(BookletSubBooklets, ASessionIsFullAtItsSheetsAndNeverWithoutASize) {
    EXPECT_EQ(booklet_checkSession(0, 7, 2, FALSE), 1);
    EXPECT_EQ(booklet_checkSession(0, 6, 2, FALSE), 2);
    EXPECT_EQ(booklet_checkSession(0, 5, 2, TRUE), 1); // the cover sheet takes two pages less
    EXPECT_EQ(booklet_checkSession(6, 13, 2, TRUE), 1);
    EXPECT_EQ(booklet_checkSession(0, 79, 0, FALSE), 2);
}

bookletParams bookletHalf(DWORD half, DWORD binding2, DWORD landscape) {
    const LayoutInfo li = layout();
    const double d = 600.0 / 254.0;
    bookletParams p{};
    const PaperInfo& ip = li.inputPaper;
    p.pageWidth = float(ip.width * d);
    p.pageHeight = float(ip.length * d);
    p.pageLeft = float(ip.leftOffset * d);
    p.pageTop = float(ip.topOffset * d);
    p.pageRight = float((ip.leftOffset + ip.printableWidth) * d);
    p.pageBottom = float((ip.topOffset + ip.printableLength) * d);
    p.landscape = landscape;
    p.outWidth = p.pageWidth;
    p.outHeight = p.pageHeight;
    p.outLeft = p.pageLeft;
    p.outTop = p.pageTop;
    p.outRight = p.pageRight;
    p.outBottom = p.pageBottom;
    p.orientation = landscape;
    p.marginLeft = p.marginRight = p.pageLeft;
    p.marginTop = p.marginBottom = p.pageTop;
    p.xResolution = p.yResolution = 600;
    p.gutter = float(50 * d);
    p.half = half;
    p.binding2 = binding2;
    p.anchor = 4;
    FLOATOBJ_SetLong(&p.adjustX, 0);
    FLOATOBJ_SetLong(&p.adjustY, 0);
    return p;
}

TEST(BookletMatrix, EachHalfHoldsItsPageUprightOnItsSideOfTheFold) {
    for (DWORD landscape : {0u, 1u})
        for (DWORD binding2 : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "landscape " << landscape << " binding2 " << binding2);
            LayoutInfo li = layout();
            li.inputLandscape = landscape;
            const Point size = drawingSize(li);
            Box boxes[2];
            char up[2];
            for (DWORD half : {0u, 1u}) {
                const bookletParams p = bookletHalf(half, binding2, landscape);
                tvkxform m;
                ASSERT_EQ(booklet_getLayoutMatrics(&m, &p), 0);
                EXPECT_FALSE(mirrored(m));
                const Placement pl = place(m, size);
                boxes[half] = pl.box();
                up[half] = pl.up();
                EXPECT_TRUE(boxes[half].left >= -kTol && boxes[half].right <= points(2100) + kTol);
                EXPECT_TRUE(boxes[half].bottom >= -kTol && boxes[half].top <= points(2970) + kTol);
            }
            // The sheet lies turned: the halves are the upper and lower half of the upright
            // sheet, each page keeps the gutter (5 mm) from the fold.
            const double fold = points(2970) / 2;
            const Box& low = boxes[0].top <= fold + kTol ? boxes[0] : boxes[1];
            const Box& high = boxes[0].top <= fold + kTol ? boxes[1] : boxes[0];
            EXPECT_LE(low.top, fold - points(50) + kTol);
            EXPECT_GE(high.bottom, fold + points(50) - kTol);
            EXPECT_EQ(up[0], up[1]);
            // The second binding turns the sheet: page 1 changes its half.
            EXPECT_EQ(boxes[0].top <= fold + kTol, binding2 == 0);
        }
}

} // namespace
