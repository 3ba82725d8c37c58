// The coordinate matrix of a logical page, checked by where the page's four corners land
// on the output paper.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout/page_matrix.h"
#include "devdata.h"
#include "layout_fixture.h"

namespace {

using namespace layouttest;

// At 600 dpi one dot is 0.12 points, so this allows less than half a dot of rounding while a shift
// of a tenth of a millimetre (0.28 points) still fails.
constexpr double kTol = 0.05; // points

// A failed call is reported with EXPECT, since gtest's ASSERT cannot be used in a function that
// returns a value. The caller then goes on with whatever the zeroed matrix holds.
tvkxform matrixOf(const LayoutInfo& li, DWORD index = 0, DWORD side = 0) {
    tvkxform m{};
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(&m, &li, index, side), 0);
    return m;
}

// The drawing rectangle comes from drawingSize, which swaps width and height for landscape input
// and assumes 600 dpi. Layouts passed here must therefore keep a resolution of 600, or the corners
// will not match the matrix.
Placement placeOf(const LayoutInfo& li, DWORD index = 0, DWORD side = 0) {
    return place(matrixOf(li, index, side), drawingSize(li));
}

// Paper y runs up, so bottom is the smaller value. The tolerance widens the area on all four
// sides, which lets a page that exactly fills it pass.
bool inside(const Box& b, const Box& area) {
    return b.left >= area.left - kTol && b.right <= area.right + kTol && b.bottom >= area.bottom - kTol &&
           b.top <= area.top + kTol;
}

// The reading position (column, row from the top) of every page of a sheet, as a reader
// who turns the sheet until the pages stand upright sees them.
std::vector<std::pair<int, int>> readingCells(const std::vector<Placement>& pages) {
    // Page 0 sets the reader's axes for the whole sheet, so the list must not be empty and the
    // pages must all face the same way.
    const Placement& p0 = pages[0];
    // Snaps an edge of the page to the nearest paper axis. Float noise in a corner would otherwise
    // tilt the projection and give pages of one row slightly different coordinates.
    auto unit = [](Point from, Point to) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        return std::fabs(dx) > std::fabs(dy) ? Point{dx > 0 ? 1.0 : -1.0, 0} : Point{0, dy > 0 ? 1.0 : -1.0};
    };
    // For a page whose top points east, up is (1, 0) and right is (0, -1). The projection below
    // then yields -y as the reading x and -x as the reading y, as if the sheet had been turned
    // upright.
    const Point right = unit(p0.topLeft, p0.topRight);
    const Point up = unit(p0.bottomLeft, p0.topLeft);
    std::vector<double> rx, ry;
    for (const Placement& p : pages) {
        const Point c = p.box().centre();
        // Rounding to whole points makes the centres of one column equal, so they become a single
        // key in the set below.
        rx.push_back(std::round(c.x * right.x + c.y * right.y));
        // Negated because rows are counted from the top while the up axis grows towards it.
        ry.push_back(std::round(-(c.x * up.x + c.y * up.y)));
    }
    // The sets sort and deduplicate the coordinates, so the position of a value in its set is its
    // column or row number. With rx = {100, 300, 100, 300} the set is {100, 300} and the columns
    // are 0, 1, 0, 1. Each lookup succeeds because the values searched for are the ones inserted.
    const std::set<double> xs(rx.begin(), rx.end()), ys(ry.begin(), ry.end());
    std::vector<std::pair<int, int>> cells;
    for (size_t i = 0; i < pages.size(); ++i)
        cells.emplace_back(int(std::distance(xs.begin(), xs.find(rx[i]))),
                           int(std::distance(ys.begin(), ys.find(ry[i]))));
    return cells;
}

// The reading position of page g in a grid of c columns and r rows for an order.
std::pair<int, int> expectedCell(uint32_t order, int g, int c, int r) {
    // Orders that run along rows divide by c, those that run down columns by r, the number of
    // pages in a column. For page g = 1 in a grid of 4 columns and 2 rows, order 3 gives (1, 0),
    // order 4 gives (0, 1), order 5 gives (2, 0) and order 6 gives (3, 1).
    switch (order) {
        case 4:
            return {g / r, g % r}; // down the columns, left to right
        case 5:
            return {c - 1 - g % c, g / c}; // along the rows right to left
        case 6:
            return {c - 1 - g / r, g % r}; // down the columns, right to left
        default:
            return {g % c, g / c}; // along the rows left to right
    }
}

// One combination of the N-up sweep. The label names it in the failure trace, for example "4-up
// order 3 landscape A4 on A3", because a bare page number would not tell which combination failed.
struct NupCase {
    uint16_t count;
    uint32_t order;
    uint32_t orientation;
    PaperSize in, out;
    std::string label() const {
        std::ostringstream s;
        s << count << "-up order " << order << (orientation ? " landscape " : " portrait ") << in.name
          << " on " << out.name;
        return s.str();
    }
};

// Two pages per sheet run through orders 0 to 6; larger counts start at 3, because their orders 0
// to 2 are compared with order 3 in a test of their own. That makes 7 + 4 * 4 = 23 count and order
// pairs, times 2 orientations and 4 paper pairs: 184 cases.
std::vector<NupCase> nupCases() {
    std::vector<NupCase> cases;
    const std::pair<PaperSize, PaperSize> papers[] = {{kA4, kA4}, {kA4, kA3}, {kLetter, kA4}, {kA3, kA4}};
    for (uint16_t count : {2, 4, 8, 16, 32})
        for (uint32_t order = count == 2 ? 0 : 3; order <= 6; ++order)
            for (uint32_t orientation : {0u, 1u})
                for (const auto& [in, out] : papers)
                    cases.push_back({count, order, orientation, in, out});
    return cases;
}

// All placements of a sheet are collected before any check, since each page is compared with page
// 0 and with the pages before it, and the reading order needs the full set.
TEST(PageMatrixNup, EveryPageFitsItsOwnCellUprightUnmirroredAndInReadingOrder) {
    for (const NupCase& c : nupCases()) {
        SCOPED_TRACE(c.label());
        LayoutInfo li = layout(c.in, c.out);
        setNup(li, c.count, c.order, c.orientation);
        const Box area = printableArea(li);
        // The grid counts along the paper's own axes, whichever way the pages face. For 2-up on A4
        // it is 1 column by 2 rows, so a cell is 571.5 points wide and 818.1 / 2 = 409.0 points
        // high.
        const double cellW = area.width() / li.nupColumns, cellH = area.height() / li.nupRows;
        std::vector<Placement> pages;
        for (DWORD g = 0; g < c.count; ++g)
            pages.push_back(placeOf(li, g));
        for (DWORD g = 0; g < c.count; ++g) {
            const Box b = pages[g].box();
            // Checked on the matrix because the bounding box is the same for a page and its mirror
            // image.
            EXPECT_FALSE(mirrored(matrixOf(li, g))) << "page " << g;
            EXPECT_EQ(pages[g].up(), pages[0].up()) << "page " << g;
            EXPECT_TRUE(inside(b, area)) << "page " << g;
            // Fitted: one extent fills the cell, neither exceeds it.
            EXPECT_LE(b.width(), cellW + kTol);
            EXPECT_LE(b.height(), cellH + kTol);
            EXPECT_TRUE(std::fabs(b.width() - cellW) < kTol || std::fabs(b.height() - cellH) < kTol)
                << "page " << g;
            // Comparing with lower indices covers each pair of pages once.
            for (DWORD h = 0; h < g; ++h) {
                const Box o = pages[h].box();
                // Two upright rectangles are disjoint when they are separated along at least one
                // axis. The tolerance lets neighbours share an edge.
                const bool apart = b.left >= o.right - kTol || o.left >= b.right - kTol ||
                                   b.bottom >= o.top - kTol || o.bottom >= b.top - kTol;
                EXPECT_TRUE(apart) << "pages " << h << " and " << g << " overlap";
            }
        }
        // Pages lie across the sheet exactly when the grid is turned.
        const bool across = pages[0].up() == 'E' || pages[0].up() == 'W';
        // Two portrait pages have orientation 0 and nupTurned 1, so outLandscape is 1 and they lie
        // across. Two landscape pages give 1 ^ 1 = 0 and stand upright on the paper.
        EXPECT_EQ(across, li.outLandscape != 0);
        const auto cells = readingCells(pages);
        // Columns and rows are counted as the reader sees them, which can be the transpose of the
        // grid in the layout: 2-up portrait is 1 by 2 on the paper but 2 by 1 once the sheet is
        // turned.
        int columns = 0, rows = 0;
        for (const auto& [x, y] : cells) {
            columns = std::max(columns, x + 1);
            rows = std::max(rows, y + 1);
        }
        // A page out of line with its row or column would add an extra distinct coordinate and
        // make the product exceed the page count.
        EXPECT_EQ(columns * rows, c.count);
        for (int g = 0; g < c.count; ++g) {
            if (c.count == 2) {
                // Orders 1, 3 and 4 put the first page first in reading order (left, or
                // top for landscape pages stacked on the sheet), the others last.
                const bool firstFirst = c.order == 1 || c.order == 3 || c.order == 4;
                // With two pages one of the two coordinates is 0 for both, so the sum is the
                // reading position whether they lie side by side or stacked. Order 0, for example,
                // expects page 0 at position 1 and page 1 at position 0.
                EXPECT_EQ(cells[g].first + cells[g].second, firstFirst ? g : 1 - g) << "page " << g;
            } else {
                EXPECT_EQ(cells[g], expectedCell(c.order, g, columns, rows)) << "page " << g;
            }
        }
    }
}

// Turning a rectangle about its own centre leaves its box unchanged, so the box checks show that
// the page stayed in its cell and the corner checks show that it was turned.
TEST(PageMatrixNup, TheHalfTurnTurnsEachPageInsideItsOwnCell) {
    for (uint16_t count : {2, 4, 8, 16})
        for (uint32_t orientation : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << count << "-up orientation " << orientation);
            LayoutInfo plain = layout();
            setNup(plain, count, 3, orientation);
            LayoutInfo li = plain;
            li.rotate180 = 3;
            for (DWORD g = 0; g < count; ++g) {
                const Placement p = placeOf(li, g), q = placeOf(plain, g);
                EXPECT_NEAR(p.box().left, q.box().left, kTol) << g;
                EXPECT_NEAR(p.box().top, q.box().top, kTol) << g;
                EXPECT_NEAR(p.topLeft.x, q.bottomRight.x, kTol) << g;
                EXPECT_NEAR(p.topLeft.y, q.bottomRight.y, kTol) << g;
            }
        }
}

// This covers the orders that nupCases leaves out for more than two pages. Each page index must
// land where order 3 puts it.
TEST(PageMatrixNup, OrdersWithoutACellOrderReadAsTheCommonOrder) {
    for (uint32_t order : {0u, 1u, 2u})
        for (uint32_t orientation : {0u, 1u}) {
            LayoutInfo li = layout(), common = layout();
            setNup(li, 4, order, orientation);
            setNup(common, 4, 3, orientation);
            for (DWORD g = 0; g < 4; ++g) {
                const Box a = placeOf(li, g).box(), b = placeOf(common, g).box();
                EXPECT_NEAR(a.left, b.left, kTol) << order;
                EXPECT_NEAR(a.top, b.top, kTol) << order;
            }
        }
}

// Duplex and the margin mode stay 0 here, so the side argument is the one difference between the
// two matrices.
TEST(PageMatrixNup, TheIndexRepeatsOnTheNextSheetAndTheBackSideMatchesTheFront) {
    LayoutInfo li = layout();
    setNup(li, 4, 3, 0);
    for (DWORD g = 0; g < 4; ++g) {
        const Box front = placeOf(li, g, 0).box(), back = placeOf(li, g, 1).box();
        EXPECT_NEAR(front.left, back.left, kTol);
        EXPECT_NEAR(front.top, back.top, kTol);
    }
}

TEST(PageMatrixOnePerSheet, SamePaperKeepsThePageWhereItWasDrawn) {
    const LayoutInfo li = layout();
    const tvkxform m = matrixOf(li);
    // One dot is 72 / 600 = 0.12 points. The vertical scale is negative because drawing y runs
    // down and paper y runs up.
    EXPECT_NEAR(m.m11, 0.12, 1e-6);
    EXPECT_NEAR(m.m22, -0.12, 1e-6);
    EXPECT_FLOAT_EQ(m.m12, 0);
    EXPECT_FLOAT_EQ(m.m21, 0);
    // The drawing origin is the top-left printable corner: 42 tenths from the left is 11.9 points,
    // and 2970 - 42 = 2928 tenths from the bottom is 830.0 points.
    EXPECT_NEAR(m.dx, points(kEdge), 1e-3);
    EXPECT_NEAR(m.dy, points(2970 - kEdge), 1e-3);
}

TEST(PageMatrixOnePerSheet, LandscapeAndPortraitFillThePrintableArea) {
    for (uint32_t orientation : {0u, 1u})
        for (const PaperSize& out : {kA4, kA3, kLetter}) {
            SCOPED_TRACE(std::string(orientation ? "landscape on " : "portrait on ") + out.name);
            LayoutInfo li = layout(kA4, out);
            // A count of 1 keeps the 1 by 1 grid and no turn; the call is made for the orientation
            // flags it sets.
            setNup(li, 1, 0, orientation);
            const Placement p = placeOf(li);
            const Box b = p.box(), area = printableArea(li);
            EXPECT_TRUE(inside(b, area));
            EXPECT_TRUE(std::fabs(b.width() - area.width()) < kTol ||
                        std::fabs(b.height() - area.height()) < kTol);
            // A landscape page has to lie across the portrait paper. Which of the two sides its
            // top faces is not fixed here.
            EXPECT_EQ(p.up() == 'N', orientation == 0);
            EXPECT_FALSE(mirrored(matrixOf(li)));
        }
}

// At 400 percent the A4 page is 2286 points wide and runs far beyond the 818 points of the A3
// area. The test therefore checks size and top-left corner and does not ask for the page to stay
// inside.
TEST(PageMatrixOnePerSheet, ZoomScalesThePageFromTheTopLeftCorner) {
    const Box area = printableArea(layout(kA4, kA3));
    for (uint16_t percent : {25, 100, 400}) {
        SCOPED_TRACE(percent);
        LayoutInfo li = layout(kA4, kA3);
        li.zoomOn = 1;
        li.zoomPercent = percent;
        const Placement p = placeOf(li);
        const double z = percent / 100.0;
        // No fitting to the larger paper: only the zoom scales.
        EXPECT_NEAR(p.box().width(), points(li.inputPaper.printableWidth) * z, kTol);
        EXPECT_NEAR(p.box().height(), points(li.inputPaper.printableLength) * z, kTol);
        EXPECT_NEAR(p.topLeft.x, area.left, kTol);
        EXPECT_NEAR(p.topLeft.y, area.top, kTol);
    }
}

TEST(PageMatrixOnePerSheet, TheHalfTurnModeTurnsOnlyThePagesItNames) {
    struct Case {
        BYTE mode;
        uint32_t landscape;
        bool turned;
    };
    // Mode 0 turns nothing, mode 1 landscape pages, mode 2 portrait pages and mode 3 both.
    const Case cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, true},
                          {2, 0, true},  {2, 1, false}, {3, 0, true},  {3, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " landscape " << c.landscape);
        LayoutInfo plain = layout();
        setNup(plain, 1, 0, c.landscape);
        LayoutInfo li = plain;
        li.rotate180 = c.mode;
        // The plain page has the same orientation flags, so the half turn is the whole difference
        // between p and q.
        const Placement p = placeOf(li), q = placeOf(plain);
        const Box b = p.box(), area = printableArea(li);
        EXPECT_TRUE(inside(b, area));
        EXPECT_FALSE(mirrored(matrixOf(li)));
        // A turned page has its top-left corner where the plain one has its bottom-right.
        const Point expected = c.turned ? q.bottomRight : q.topLeft;
        EXPECT_NEAR(p.topLeft.x, expected.x, kTol);
        EXPECT_NEAR(p.topLeft.y, expected.y, kTol);
    }
}

// The margins changed are those of the input paper; the output paper keeps its 4.2 mm. They move
// the origin to 200 tenths (56.7 points) from the left and 2670 tenths (756.9 points) from the
// bottom.
TEST(PageMatrixOnePerSheet, ApplicationMarginsPlaceTheDrawingOriginOnThePaper) {
    LayoutInfo li = layout();
    li.inputPaper.leftMargin = 200;
    li.inputPaper.topMargin = 300;
    const Placement p = placeOf(li);
    EXPECT_NEAR(p.topLeft.x, points(200), kTol);
    EXPECT_NEAR(p.topLeft.y, points(2970 - 300), kTol);
    // The printable width was left alone, so the page must move without being scaled, even though
    // 200 + 2016 tenths reaches past the 2100 of the paper.
    EXPECT_NEAR(p.box().width(), points(li.inputPaper.printableWidth), kTol);
}

// Where the page's edges lie for a minimum margin on the output paper.
struct MarginCase {
    // On the front side, modes 1 to 4 guard the left, right, bottom and top edge in that order.
    uint32_t mode;
    uint32_t shrink;
    DWORD side;
    // 2 stands for a long-edge sheet and 1 for a short-edge one. It matters in the rows with side
    // 1, where the guarded edge may swap with its opposite.
    uint32_t duplex;
    char guarded; // 'L', 'R', 'B', 'T': the paper edge kept 30 mm away
};

TEST(PageMatrixOnePerSheet, AMinimumMarginKeepsTheNamedPaperEdgeClear) {
    const MarginCase cases[] = {
        {1, 0, 0, 0, 'L'},
        {2, 0, 0, 0, 'R'},
        {3, 0, 0, 0, 'B'},
        {4, 0, 0, 0, 'T'},
        {1, 1, 0, 0, 'L'},
        {4, 1, 0, 0, 'T'},
        // The back of a long-edge sheet mirrors left and right, of a short-edge one top and bottom.
        {1, 0, 1, 2, 'R'},
        {2, 0, 1, 2, 'L'},
        {3, 0, 1, 2, 'B'},
        {1, 0, 1, 1, 'L'},
        {3, 0, 1, 1, 'T'},
        {4, 0, 1, 1, 'B'},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " shrink " << c.shrink << " side " << c.side
                                        << " duplex " << c.duplex);
        LayoutInfo li = layout();
        li.marginMode = c.mode;
        li.marginShrink = c.shrink;
        li.duplex = c.duplex;
        // Front and back get the same value, so one expected distance serves the cases of both
        // sides.
        li.marginFront = 300;
        li.marginBack = 300;
        const Box b = placeOf(li, 0, c.side).box();
        const double paperW = points(2100), paperH = points(2970), m = points(300);
        // The distance is measured from the edge of the paper, not of the printable area, so the
        // 30 mm (85.0 points) include the 4.2 mm that cannot be printed.
        const double clear = c.guarded == 'L'   ? b.left
                             : c.guarded == 'R' ? paperW - b.right
                             : c.guarded == 'B' ? b.bottom
                                                : paperH - b.top;
        EXPECT_NEAR(clear, m, kTol);
        // The area shifts by default; with shrinking the opposite edge stays.
        const Box area = printableArea(li);
        const bool sideways = c.guarded == 'L' || c.guarded == 'R';
        // This is the gap between the page and the printable edge opposite the guarded one. A page
        // moved whole from 42 to 300 tenths overshoots that edge by 258 tenths, about 73 points,
        // so kept is clearly negative; a shrunk page leaves it near 0.
        const double kept = sideways ? (c.guarded == 'L' ? area.right - b.right : b.left - area.left)
                                     : (c.guarded == 'B' ? area.top - b.top : b.bottom - area.bottom);
        if (c.shrink)
            EXPECT_LT(std::fabs(kept), kTol);
        else
            EXPECT_GT(std::fabs(kept), 1.0);
    }
}

TEST(PageMatrixOnePerSheet, PrintPositionAdjustmentMovesThePage) {
    for (uint32_t orientation : {0u, 1u}) {
        LayoutInfo plain = layout();
        setNup(plain, 1, 0, orientation);
        LayoutInfo li = plain;
        li.adjustMode = 1;
        li.adjustX = 50;
        li.adjustY = 30;
        // Taking the difference from the unadjusted page cancels the margins and the fit, leaving
        // the adjustment alone.
        const Point a = placeOf(li).topLeft, b = placeOf(plain).topLeft;
        // Portrait pages move right and up; landscape pages along their own axes, turned.
        const Point expected =
            orientation == 0 ? Point{points(50), points(30)} : Point{-points(30), points(50)};
        // The portrait shift is (14.2, 8.5) points. A landscape page is drawn a quarter turn
        // round, which maps (x, y) to (-y, x), so the same settings give (-8.5, 14.2).
        EXPECT_NEAR(a.x - b.x, expected.x, kTol) << orientation;
        EXPECT_NEAR(a.y - b.y, expected.y, kTol) << orientation;
    }
}

TEST(PageMatrixOnePerSheet, TheAnchorPutsAPageThatLeavesRoomAtTheChosenCorner) {
    // Letter is wider than A4 (room above and below), A4 on Letter leaves room at the sides.
    struct Case {
        PaperSize in, out;
        uint32_t anchor;
        DWORD side;
        uint32_t duplex;
        // The letters must be in the order L, R, T, B, because the string built below is compared
        // as a whole.
        const char* edges; // which printable edges the page touches
    };
    // Letter on A4 is limited by width (2016 / 2075 = 0.972) and leaves about 253 tenths of height
    // free, so the anchor shows in T or B. A4 on Letter is limited by height (2710 / 2886 = 0.939)
    // and leaves about 182 tenths of width, so it shows in L or R.
    const Case cases[] = {
        {kLetter, kA4, 0, 0, 0, "LRT"},
        {kLetter, kA4, 3, 0, 0, "LRB"},
        {kLetter, kA4, 4, 0, 0, "LR"},
        {kA4, kLetter, 0, 0, 0, "LTB"},
        {kA4, kLetter, 1, 0, 0, "RTB"},
        {kA4, kLetter, 2, 0, 0, "RTB"},
        {kA4, kLetter, 4, 0, 0, "TB"},
        // The back of a long-edge sheet mirrors the anchor: top right becomes top left.
        {kA4, kLetter, 1, 1, 2, "LTB"},
        {kA4, kLetter, 1, 1, 1, "RTB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.name << " on " << c.out.name << " anchor " << c.anchor
                                        << " side " << c.side << " duplex " << c.duplex);
        LayoutInfo li = layout(c.in, c.out);
        li.originAnchor = c.anchor;
        li.duplex = c.duplex;
        const Box b = placeOf(li, 0, c.side).box(), area = printableArea(li);
        std::string edges;
        if (std::fabs(b.left - area.left) < kTol)
            edges += 'L';
        if (std::fabs(b.right - area.right) < kTol)
            edges += 'R';
        if (std::fabs(b.top - area.top) < kTol)
            edges += 'T';
        if (std::fabs(b.bottom - area.bottom) < kTol)
            edges += 'B';
        EXPECT_EQ(edges, c.edges);
        // The edge string tells that the page touches neither side of the free direction; the
        // centres tell that the room is split evenly.
        if (c.anchor == 4) {
            EXPECT_NEAR(b.centre().x, area.centre().x, kTol);
            EXPECT_NEAR(b.centre().y, area.centre().y, kTol);
        }
    }
}

TEST(PageMatrixOnePerSheet, ANullRecordAnIndexOf32OrASideOf2Fail) {
    const LayoutInfo li = layout();
    // Left uninitialised, since this test looks at return codes and does not read the matrix.
    tvkxform m;
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(&m, &li, 32, 0), -1);
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(&m, &li, 0, 2), -1);
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(nullptr, &li, 0, 0), -1);
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(&m, nullptr, 0, 0), -1);
    // Index 31 is accepted although the layout has one page per sheet, so the upper limit is a
    // fixed 32 and does not depend on nupCount.
    EXPECT_EQ(pagemat_setPageMatrix_byLayoutInfo(&m, &li, 31, 1), 0);
}

// Zero resolution and zero extents would turn a plain division into infinity or NaN. The call must
// still return 0, which matrixOf checks, but the values themselves are left open.
TEST(PageMatrixOnePerSheet, ARecordWithoutResolutionOrPrintableAreaGivesFiniteValues) {
    LayoutInfo li = layout();
    li.xResolution = li.yResolution = 0;
    li.inputPaper.printableWidth = li.inputPaper.printableLength = 0;
    const tvkxform m = matrixOf(li);
    for (float v : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(PageMatrixUnits, TenthsOfAMillimetreBecomeDots) {
    // 254 tenths of a millimetre are one inch. 100 tenths are 236.2 dots, which the integer
    // version returns as 236, and 127 tenths at 300 dpi are exactly half of 300.
    EXPECT_EQ(l_dmm2dev(254, 600), 600);
    EXPECT_EQ(l_dmm2dev(100, 600), 236);
    EXPECT_FLOAT_EQ(f_dmm2dev(127, 300), 150.0f);
    EXPECT_EQ(l_dmm2dev(254, 0), 600); // no resolution counts as 600 dpi
}

TEST(PageMatrixFamily, ProductsApplyTheLeftOperandFirst) {
    const tvkxform shift = {1, 0, 0, 1, 10, 20}, turn = {0, 1, -1, 0, 0, 0};
    tvkxform m;
    // ASSERT stops the test on failure, because the lines below would otherwise read an
    // uninitialised matrix. The order of the operands shows in the result: turning first would
    // take (1, 2) to (-2, 1) and then to (8, 21).
    ASSERT_EQ(_tvkxform_concatMatrix(&m, &shift, &turn), 0);
    const Point p = apply(m, 1, 2);
    // (1, 2) + (10, 20) = (11, 22), then a quarter turn: (-22, 11).
    EXPECT_FLOAT_EQ(float(p.x), -22.0f);
    EXPECT_FLOAT_EQ(float(p.y), 11.0f);
    EXPECT_EQ(_tvkxform_concatMatrix(nullptr, &shift, &turn), -1);
}

// A device that holds only its records, as the paper matrices read them.
std::unique_ptr<DEVDATA> deviceWith(const LayoutInfo& li) {
    // The layout is assigned into the device, so later changes to li do not reach it. Job settings
    // such as booklet are set on the returned device.
    auto pdev = std::make_unique<DEVDATA>();
    pdev->layoutInfo = li;
    return pdev;
}

TEST(PaperMatrices, TheOutputPaperMatrixDrawsFromThePrintableCornerShiftedByTheOffset) {
    LayoutInfo li = layout(kA4, kA3);
    // The input paper is made different from the output paper, so a matrix that used the wrong one
    // would show up in the corner or in the scale. The 0.12 below means that no fitting from
    // Letter to A3 took place.
    li.inputPaper = paper(kLetter);
    setNup(li, 1, 0, 0);
    const auto pdev = deviceWith(li);
    tvkxform m;
    ASSERT_EQ(pagemat_setPageMatrix_outputPaper(pdev.get(), &m, 0, 0, 0), 0);
    // The output paper is the page: drawn at its own size from its printable corner.
    const Box area = printableArea(li);
    Point p = apply(m, 0, 0);
    EXPECT_NEAR(p.x, area.left, kTol);
    EXPECT_NEAR(p.y, area.top, kTol);
    EXPECT_NEAR(m.m11, 0.12, 1e-5);
    // An offset of 600 dots (2.54 cm) right and down.
    ASSERT_EQ(pagemat_setPageMatrix_outputPaper(pdev.get(), &m, 600, 600, 0), 0);
    // 600 dots * 0.12 = 72 points. The offset down is subtracted because paper y runs up.
    p = apply(m, 0, 0);
    EXPECT_NEAR(p.x, area.left + 72, kTol);
    EXPECT_NEAR(p.y, area.top - 72, kTol);
}

TEST(PaperMatrices, ThePhysicalPaperIsTurnedForBookletsAndTheHalfTurnMode) {
    struct Case {
        uint32_t booklet, binding, landscape;
        BYTE rotate180;
        bool turned;
    };
    // Without a booklet the rotate180 mode decides, by orientation. With a booklet, binding 1
    // turns the portrait sheet and binding 2 the landscape one; rotate180 is 0 in those rows.
    const Case cases[] = {{0, 1, 0, 0, false}, {0, 1, 0, 2, true},  {0, 1, 1, 2, false}, {0, 1, 1, 1, true},
                          {1, 1, 0, 0, true},  {1, 2, 0, 0, false}, {1, 1, 1, 0, false}, {1, 2, 1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "booklet " << c.booklet << " binding " << c.binding
                                        << " landscape " << c.landscape << " mode " << int(c.rotate180));
        const auto plain = deviceWith(layout());
        tvkxform base;
        ASSERT_EQ(pagemat_setPageMatrix_phsycalStamppPaper(plain.get(), &base, 0, 0, c.landscape), 0);
        LayoutInfo li = layout();
        li.rotate180 = c.rotate180;
        li.bookletBinding = c.binding;
        const auto pdev = deviceWith(li);
        pdev->jobInfo.booklet = c.booklet;
        tvkxform m;
        ASSERT_EQ(pagemat_setPageMatrix_phsycalStamppPaper(pdev.get(), &m, 0, 0, c.landscape), 0);
        // A turned sheet puts the drawing's origin at the opposite corner of the paper.
        const Point p = apply(m, 0, 0), q = apply(base, 0, 0);
        // A half turn about the centre of the paper takes (x, y) to (width - x, height - y). It is
        // a rotation, so the mirror check must still hold.
        const Point expected = c.turned ? Point{points(2100) - q.x, points(2970) - q.y} : q;
        EXPECT_NEAR(p.x, expected.x, kTol);
        EXPECT_NEAR(p.y, expected.y, kTol);
        EXPECT_FALSE(mirrored(m));
    }
}

TEST(PaperMatrices, TheOutputPaperLiesAcrossForTurnedNupBookletsAndTwoAcrossPosters) {
    struct Case {
        uint16_t count;
        uint32_t orientation;
        uint32_t booklet;
        uint16_t posterColumns, posterRows;
        DWORD orient;
    };
    // The result starts from the page orientation and is flipped by a turned 2-up grid, by a
    // booklet or by a poster 2 across and 1 down. A 2 by 2 poster and a 4-up grid leave it as it
    // is. No row combines two of the flips.
    const Case cases[] = {{1, 0, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 1}, {2, 0, 0, 1, 1, 1}, {2, 1, 0, 1, 1, 0},
                          {4, 0, 0, 1, 1, 0}, {4, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0},
                          {1, 0, 0, 2, 1, 1}, {1, 0, 0, 2, 2, 0}};
    for (const Case& c : cases) {
        LayoutInfo li = layout();
        setNup(li, c.count, 3, c.orientation);
        li.posterColumns = c.posterColumns;
        li.posterRows = c.posterRows;
        const auto pdev = deviceWith(li);
        pdev->jobInfo.booklet = c.booklet;
        EXPECT_EQ(pagemat_getOutputPaperOrient(pdev.get()), c.orient)
            << c.count << "-up orientation " << c.orientation << " booklet " << c.booklet;
    }
    // A null device is answered with 1, the same value as for paper lying across, so callers
    // cannot tell the two apart by the result.
    EXPECT_EQ(pagemat_getOutputPaperOrient(nullptr), 1u);
}

} // namespace
