// Figures drawn into the bitmaps of memory contexts: the exact pixels of outlines and
// fills at each colour depth, null pens, hollow and pattern brushes, the binary raster
// operation, clips, the draw log, and no object left behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kavplat_draw_log.h"
#include "support/machine.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

// Each channel is 0 or 255, so the tests can expect the same value back from GetPixel at each
// depth; a shade in between could be rounded at 16 bits.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kPen = RGB(0, 0, 0);
constexpr COLORREF kBrush = RGB(255, 0, 0);

class MemoryFigures : public kavtest::MachineTest {
protected:
    // The log is reset here rather than in the tests, so a recording started by a test that
    // stopped at a failed ASSERT does not run on into the next one.
    void TearDown() override {
        KavPlat_ResetDrawLog();
        MachineTest::TearDown();
    }
    // A plain holder without a destructor: whoever calls surface() must also call release(), or
    // free the bitmap and the context by hand.
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ first = nullptr;
        // The stock pen and brush go in first, so that the test's own are no longer selected and
        // can be deleted afterwards. The first bitmap goes back before DeleteObject, because a
        // bitmap still selected into a context cannot be deleted.
        void release() {
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(WHITE_BRUSH));
            SelectObject(dc, first);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
    };
    // A white memory bitmap of the screen at a depth.
    Surface surface(DWORD bits, int w, int h) {
        // The depth is set before the context and the bitmap are made, since both take their
        // format from the screen. It stays in force until the next call.
        setDword(u"ScreenBitsPerPixel", bits);
        Surface s;
        s.dc = CreateCompatibleDC(nullptr);
        s.bitmap = CreateCompatibleBitmap(nullptr, w, h);
        s.first = SelectObject(s.dc, s.bitmap);
        // FillRect leaves out the right and bottom edges, so {0, 0, w, h} covers exactly the
        // bitmap.
        const RECT all{0, 0, w, h};
        FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return s;
    }
    // The pixels as rows: '.' white, 'P' the pen's colour, 'B' the brush's, '?' other.
    static std::vector<std::string> pixels(HDC dc, int w, int h) {
        std::vector<std::string> rows;
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x) {
                const COLORREF p = GetPixel(dc, x, y);
                // A colour that is none of the three, or a failed read, becomes '?', so it shows
                // up in the printed rows instead of passing as a known one.
                row += p == kWhite ? '.' : p == kPen ? 'P' : p == kBrush ? 'B' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(MemoryFigures, OutlinesAndFillsAreExactAtEachDepth) {
    HPEN wide = CreatePen(PS_SOLID, 2, kPen);
    HBRUSH red = CreateSolidBrush(kBrush);
    HRGN left = CreateRectRgn(0, 0, 3, 8);
    const HGDIOBJ nullPen = GetStockObject(NULL_PEN), hollow = GetStockObject(NULL_BRUSH);
    // The rows also give the bitmap its size, the width from the first row and the height from
    // their number, so all rows of a case must be equally long. A draw function joins its calls
    // with &&, so a failed selection is reported as a failed draw.
    struct Case {
        const char* name;
        std::function<BOOL(HDC)> draw; // with a black pen of 1 and a red brush selected
        std::vector<std::string> rows;
        // Raster operations combine raw values: at 8 bits an inverted index is another
        // colour of the table.
        bool at8Bits = true;
    };
    // Rectangle leaves out its right and bottom edges: (1, 1, 6, 5) covers x 1 to 5 and y 1 to 4.
    // The clip region holds x 0 to 2, which leaves columns 1 and 2 of that box. R2_NOT turns the
    // white ground black, and so reads as 'P'.
    const std::vector<Case> cases = {
        {"rectangle",
         [](HDC dc) { return Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".PPPPP..", ".PBBBP..", ".PBBBP..", ".PPPPP..", "........"}},
        {"corners given the other way round",
         [](HDC dc) { return Rectangle(dc, 6, 5, 1, 1); },
         {"........", ".PPPPP..", ".PBBBP..", ".PBBBP..", ".PPPPP..", "........"}},
        {"null pen: the brush fills the whole box",
         [&](HDC dc) { return SelectObject(dc, nullPen) && Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".BBBBB..", ".BBBBB..", ".BBBBB..", ".BBBBB..", "........"}},
        {"hollow brush: the outline only",
         [&](HDC dc) { return SelectObject(dc, hollow) && Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".PPPPP..", ".P...P..", ".P...P..", ".PPPPP..", "........"}},
        {"a pen of 2 inside the edge",
         [&](HDC dc) { return SelectObject(dc, wide) && Rectangle(dc, 0, 0, 6, 6); },
         {"PPPPPP", "PPPPPP", "PPBBPP", "PPBBPP", "PPPPPP", "PPPPPP"}},
        {"clip region",
         [&](HDC dc) { return SelectClipRgn(dc, left) != ERROR && Rectangle(dc, 1, 1, 6, 5); },
         {"........", ".PP.....", ".PB.....", ".PB.....", ".PP.....", "........"}},
        {"R2_NOT inverts under the pen, the hollow inside kept",
         [&](HDC dc) { return SetROP2(dc, R2_NOT) && SelectObject(dc, hollow) && Rectangle(dc, 0, 0, 3, 3); },
         {"PPP.", "P.P.", "PPP.", "...."},
         false},
        {"ellipse",
         [](HDC dc) { return Ellipse(dc, 0, 0, 8, 8); },
         {"..PPPP..", ".PBBBBP.", "PBBBBBBP", "PBBBBBBP", "PBBBBBBP", "PBBBBBBP", ".PBBBBP.", "..PPPP.."}},
        {"ellipse with a null pen",
         [&](HDC dc) { return SelectObject(dc, nullPen) && Ellipse(dc, 0, 0, 8, 8); },
         {"..BBBB..", ".BBBBBB.", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", "BBBBBBBB", ".BBBBBB.", "..BBBB.."}},
        {"square polygon: the rectangle's pixels",
         [](HDC dc) {
             // Polygon joins the last point to the first. Its points are pixels that belong to the
             // outline, so corners 1 and 5 give five pixels a side, where Rectangle would need 6.
             const POINT p[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
             return Polygon(dc, p, 4);
         },
         {".......", ".PPPPP.", ".PBBBP.", ".PBBBP.", ".PBBBP.", ".PPPPP.", "......."}},
        {"triangle filled by pixel centres",
         [&](HDC dc) {
             // The slanted edge is x + y = 6. In row 0 the centre of pixel 4 is at 4.5 + 0.5 = 5
             // and is inside; that of pixel 5 is on the edge and is left out. Row 5 has no centre
             // inside.
             const POINT p[] = {{0, 0}, {6, 0}, {0, 6}};
             return SelectObject(dc, nullPen) && Polygon(dc, p, 3);
         },
         {"BBBBB.", "BBBB..", "BBB...", "BB....", "B.....", "......"}},
        {"polyline: the last point left out",
         [](HDC dc) {
             // The corner (4, 0) is drawn because the second segment starts there; only (4, 3),
             // where the whole line ends, stays white.
             const POINT p[] = {{0, 0}, {4, 0}, {4, 3}};
             return Polyline(dc, p, 3);
         },
         {"PPPPP.", "....P.", "....P.", "......"}},
        {"MoveToEx and LineTo",
         [](HDC dc) { return MoveToEx(dc, 0, 3, nullptr) && LineTo(dc, 3, 0) && LineTo(dc, 5, 0); },
         {"...PP.", "..P...", ".P....", "P....."}},
    };
    for (DWORD bits : {8u, 16u, 24u, 32u})
        for (const Case& c : cases) {
            if (bits == 8 && !c.at8Bits)
                continue;
            const int w = int(c.rows[0].size()), h = int(c.rows.size());
            // A fresh surface for each case keeps the pen, brush, clip or raster operation chosen
            // by one case out of the next.
            Surface s = surface(bits, w, h);
            SelectObject(s.dc, GetStockObject(BLACK_PEN));
            SelectObject(s.dc, red);
            EXPECT_TRUE(c.draw(s.dc)) << c.name;
            // The clip must go before the pixels are read: GetPixel gives CLR_INVALID outside the
            // clip region, which would read as '?'.
            SelectClipRgn(s.dc, nullptr);
            EXPECT_EQ(pixels(s.dc, w, h), c.rows) << c.name << " at " << bits << " bits";
            s.release();
        }
    DeleteObject(wide);
    DeleteObject(red);
    DeleteObject(left);
}

TEST_F(MemoryFigures, PatternBrushTilesFromTheOrigin) {
    Surface pattern = surface(32, 2, 2);
    // Red at (0, 0) and (1, 1) makes a chequered tile: a pixel of the figure is red where x + y is
    // even, such as (3, 1) and (2, 2).
    SetPixel(pattern.dc, 0, 0, kBrush);
    SetPixel(pattern.dc, 1, 1, kBrush);
    // The bitmap leaves its context before the brush is made from it, which also lets it be
    // deleted at the end without release().
    SelectObject(pattern.dc, pattern.first);
    HBRUSH brush = CreatePatternBrush(pattern.bitmap);
    ASSERT_NE(brush, nullptr);
    Surface s = surface(32, 6, 5);
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    SelectObject(s.dc, brush);
    ASSERT_TRUE(Rectangle(s.dc, 1, 1, 6, 5));
    EXPECT_EQ(pixels(s.dc, 6, 5),
              (std::vector<std::string>{"......", ".B.B.B", "..B.B.", ".B.B.B", "..B.B."}));
    s.release();
    DeleteObject(brush);
    DeleteObject(pattern.bitmap);
    DeleteDC(pattern.dc);
}

TEST_F(MemoryFigures, FiguresAreLoggedAndLeaveNoObjectBehind) {
    auto paint = [&] {
        Surface s = surface(32, 10, 10);
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
        HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
        HGDIOBJ oldPen = SelectObject(s.dc, pen), oldBrush = SelectObject(s.dc, brush);
        Rectangle(s.dc, 0, 0, 5, 5);
        Ellipse(s.dc, 1, 1, 9, 9);
        const POINT p[] = {{0, 0}, {9, 0}, {0, 9}};
        Polygon(s.dc, p, 3);
        MoveToEx(s.dc, 0, 9, nullptr);
        LineTo(s.dc, 9, 9);
        SelectObject(s.dc, oldPen);
        SelectObject(s.dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        s.release();
    };
    // One round before counting, so that objects made on first use and then kept are not taken for
    // leaks.
    paint();
    const DWORD objects = KavPlat_LiveGdiObjects(), surfaces = KavPlat_EngineLiveSurfaces();
    for (int i = 0; i < 100; ++i)
        paint();
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces);

    // Recording starts after the counted rounds, so the log holds a single round. The FillRect in
    // surface() and MoveToEx add no entry, hence four.
    KavPlat_StartDrawLog();
    paint();
    struct Expected {
        int kind;
        RECT rect;
        int points;
    };
    // The polygon's rectangle spans its points, and the line's runs from start to end with no
    // height.
    const Expected expected[] = {{KAVPLAT_DRAW_RECTANGLE, {0, 0, 5, 5}, 2},
                                 {KAVPLAT_DRAW_ELLIPSE, {1, 1, 9, 9}, 2},
                                 {KAVPLAT_DRAW_POLYGON, {0, 0, 9, 9}, 3},
                                 {KAVPLAT_DRAW_LINE, {0, 9, 9, 9}, 2}};
    ASSERT_EQ(KavPlat_DrawLogCount(), 4);
    for (int i = 0; i < 4; ++i) {
        KAVPLAT_DRAW_ENTRY e{};
        ASSERT_TRUE(KavPlat_DrawLogEntry(i, &e));
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.rect.left, expected[i].rect.left) << i;
        EXPECT_EQ(e.rect.top, expected[i].rect.top) << i;
        EXPECT_EQ(e.rect.right, expected[i].rect.right) << i;
        EXPECT_EQ(e.rect.bottom, expected[i].rect.bottom) << i;
        EXPECT_EQ(e.pointCount, expected[i].points) << i;
        EXPECT_EQ(e.penColour, RGB(0, 0, 255)) << i;
        // The brush colour is expected for the line too, although a line does not use the brush.
        EXPECT_EQ(e.brushColour, RGB(0, 255, 0)) << i;
        EXPECT_NE(e.bitmap, nullptr) << i;
    }
}

TEST_F(MemoryFigures, FiguresFarOutsideTheBitmapDrawOnlyWhatShows) {
    Surface s = surface(32, 4, 4);
    // With a black brush, filled pixels read as 'P' just like outlined ones.
    SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
    // Lines and figures across the whole coordinate range come back at once.
    EXPECT_TRUE(MoveToEx(s.dc, -2000000000, 1, nullptr));
    // The line is 4,000,000,000 long, more than a signed 32-bit integer holds, and stepping
    // through it pixel by pixel would take far too long.
    EXPECT_TRUE(LineTo(s.dc, 2000000000, 1));
    EXPECT_TRUE(Ellipse(s.dc, -2000000000, -2000000000, 2000000000, 2000000000));
    const POINT p[] = {{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
    EXPECT_TRUE(Polygon(s.dc, p, 3));
    EXPECT_EQ(pixels(s.dc, 4, 4), (std::vector<std::string>{"PPPP", "PPPP", "PPPP", "PPPP"}));
    s.release();
}

} // namespace
