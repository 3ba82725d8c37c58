// The clip of drawing calls as the printer gets it, through a device context of the
// sample printer: each clip complexity, and the cache that keeps an unchanged clip from
// being sent again.
#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "winapi/kavplat.h"

namespace {

using namespace drawtest;

// A filled rectangle with no outline: it goes as CG.
void fillRect(HDC dc, int l, int t, int r, int b) {
    // The null pen stays selected for later calls on the same page; print() restores the defaults
    // before the next page's drawing.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, l, t, r, b);
}

// A filled triangle: a general path.
void fillTriangle(HDC dc, int x, int y) {
    SelectObject(dc, GetStockObject(NULL_PEN));
    // The triangle reaches 100 dots right and down from its corner. Placed at (10, 10) it ends at
    // 110, just past a clip of 100, which is what forces the clip to be sent.
    const POINT pts[] = {{x, y}, {x + 100, y}, {x, y + 100}};
    Polygon(dc, pts, 3);
}

// A clip path: an ellipse, or a diamond whose last corner is moved by `shift`.
void clipEllipse(HDC dc) {
    // Between BeginPath and EndPath the figure is recorded, not drawn. SelectClipPath then uses up
    // the path and intersects it with the current clip, so a case that wants a different clip must
    // first clear the old one.
    BeginPath(dc);
    Ellipse(dc, 100, 100, 500, 400);
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);
}
void clipDiamond(HDC dc, int shift) {
    BeginPath(dc);
    // A shift of 1 changes one coordinate and leaves the number and kind of points alone, so a
    // cache comparing only those would take the two diamonds for the same clip.
    const POINT pts[] = {{300, 100}, {500, 300}, {300, 500}, {100 + shift, 300}};
    Polygon(dc, pts, 4);
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);
}

// records is compared with the text from ops(), which puts a blank after each name, so an expected
// string must end with a blank too.
struct ClipCase {
    const char* what;
    Draw draw;
    std::string records;
};

class PathClip : public DrawingTest {};

// In the expected strings AB carries a clip rectangle, and the run from BA to AC a clip path. What
// follows, from AJ on, belongs to the drawn figure.
TEST_F(PathClip, ClipsOfEveryComplexityAndTheCacheOfTheLastOne) {
    const std::vector<ClipCase> cases = {
        {"no clip: AR at the page's first drawing call, then nothing",
         [](HDC dc) {
             fillTriangle(dc, 10, 10);
             fillTriangle(dc, 20, 20);
         },
         "AR AJ BA BB B0 BC AK BD AJ BA BB B0 BC AK BD "},
        {"the same rectangle twice is sent once",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 100, 100);
             fillTriangle(dc, 10, 10);
             fillTriangle(dc, 20, 20);
         },
         "AR AB AJ BA BB B0 BC AK BD AJ BA BB B0 BC AK BD "},
        {"a narrower rectangle goes without AR, a wider one after AR",
         [](HDC dc) {
             // 50 by 50 lies within the 100 by 100 already sent, so AB alone is enough. 80 by 80
             // does not fit within 50 by 50, so AR has to come first.
             IntersectClipRect(dc, 0, 0, 100, 100);
             fillTriangle(dc, 10, 10);
             IntersectClipRect(dc, 0, 0, 50, 50);
             fillTriangle(dc, 10, 10);
             // Intersecting can only shrink the context's clip; without this reset the clip would
             // stay at 50 by 50.
             SelectClipRgn(dc, nullptr);
             IntersectClipRect(dc, 0, 0, 80, 80);
             fillTriangle(dc, 10, 10);
         },
         "AR AB AJ BA BB B0 BC AK BD AB AJ BA BB B0 BC AK BD AR AB AJ BA BB B0 BC AK BD "},
        {"a drawing inside the clip rectangle needs no clip",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 100, 100);
             fillTriangle(dc, 10, 10);
             SelectClipRgn(dc, nullptr);
             // The triangle spans 10 to 110 and fits in this clip, so no AB follows. AR is still
             // needed, because the earlier limit of 100 would cut it.
             IntersectClipRect(dc, 0, 0, 1000, 1000);
             fillTriangle(dc, 10, 10);
         },
         "AR AB AJ BA BB B0 BC AK BD AR AJ BA BB B0 BC AK BD "},
        {"a rectangle sticking out of the clip is shrunk instead",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 100, 100);
             fillRect(dc, 50, 60, 150, 160);
         },
         "AR AJ AK CG "},
        {"a rectangle wholly outside the clip draws nothing",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 100, 100);
             // The clip and fill records are written before the figure is found to be empty, so AR
             // and AJ remain, without AK or CG.
             fillRect(dc, 200, 200, 300, 300);
         },
         "AR AJ "},
        {"the same clip path twice is sent once",
         [](HDC dc) {
             clipEllipse(dc);
             // This triangle lies wholly within the ellipse, yet the clip is sent: the shortcut
             // for figures inside a clip rectangle does not extend to clip paths.
             fillTriangle(dc, 200, 200);
             fillTriangle(dc, 210, 210);
         },
         "AR BA BB Bu BC AK AC AJ BA BB B0 BC AK BD AJ BA BB B0 BC AK BD "},
        {"a clip path one point apart is sent again after AR",
         [](HDC dc) {
             clipDiamond(dc, 0);
             fillTriangle(dc, 200, 200);
             SelectClipRgn(dc, nullptr);
             clipDiamond(dc, 1);
             fillTriangle(dc, 200, 200);
         },
         "AR BA BB B0 BC AK AC AJ BA BB B0 BC AK BD AR BA BB B0 BC AK AC AJ BA BB B0 BC AK BD "},
        {"a rectangle after a clip path starts from AR",
         [](HDC dc) {
             clipDiamond(dc, 0);
             fillTriangle(dc, 200, 200);
             SelectClipRgn(dc, nullptr);
             // The triangle spans 200 to 300 and crosses the edge at 250, so the rectangle really
             // has to be sent.
             IntersectClipRect(dc, 0, 0, 250, 250);
             fillTriangle(dc, 200, 200);
         },
         "AR BA BB B0 BC AK AC AJ BA BB B0 BC AK BD AR AB AJ BA BB B0 BC AK BD "},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ops(printOne(c.draw)), c.records);
    }
}

TEST_F(PathClip, ClipRecordsCarryTheRectangleAndTheShrunkenFigure) {
    const Page page = printOne([](HDC dc) {
        // The triangle below runs from 50 to 150 and crosses the right edge at 100, so AB is
        // needed with the clip's own limits.
        IntersectClipRect(dc, 10, 20, 100, 200);
        fillTriangle(dc, 50, 50);
        IntersectClipRect(dc, 0, 0, 1000, 1000); // no narrower: the same clip
        // Cut to the clip, 50, 150, 300, 400 becomes 50, 150, 100, 200. The figure now needs no
        // clip, so AR drops the rectangle and no new AB is written.
        fillRect(dc, 50, 150, 300, 400);
    });
    ASSERT_EQ(ops(page), "AR AB AJ BA BB B0 BC AK BD AR AJ AK CG ");
    const Decoded& ab = first(page, "AB");
    EXPECT_EQ(field(ab, "left"), "10");
    EXPECT_EQ(field(ab, "top"), "20");
    EXPECT_EQ(field(ab, "right"), "100");
    EXPECT_EQ(field(ab, "bottom"), "200");
    const Decoded& cg = first(page, "CG");
    EXPECT_EQ(field(cg, "left"), "50");
    EXPECT_EQ(field(cg, "top"), "150");
    EXPECT_EQ(field(cg, "right"), "100");
    EXPECT_EQ(field(cg, "bottom"), "200");
}

TEST_F(PathClip, AClipPathWithoutMemoryForItsCacheIsWrittenFromTheEnginesPath) {
    const std::string clipAndFill = "BA BB Bu BC AK AC AJ BA BB B0 BC AK BD ";
    // The call's first allocation is the cache block (failing: the clip goes from the
    // engine's path and is sent again next time), or the copy it is compared with.
    const Page page = printOne([](HDC dc) {
        // This unclipped triangle takes the page's first AR, so the ellipse after it goes without
        // one.
        fillTriangle(dc, 10, 10);
        clipEllipse(dc);
        KavPlat_FailEngineAllocation(1);
        fillTriangle(dc, 200, 200);
        fillTriangle(dc, 200, 200);
        // The second triangle has cached the ellipse by now, so the failure hits the copy used for
        // comparing. The clip is sent again, and once more for the fourth triangle, as nothing
        // usable was kept.
        KavPlat_FailEngineAllocation(1);
        fillTriangle(dc, 200, 200);
        fillTriangle(dc, 200, 200);
        KavPlat_FailEngineAllocation(0);
    });
    EXPECT_EQ(ops(page), "AR AJ BA BB B0 BC AK BD " + clipAndFill + "AR " + clipAndFill + "AR " +
                             clipAndFill + "AR " + clipAndFill);
}

TEST_F(PathClip, EveryPageStartsFromAnUnknownClip) {
    const auto clipped = [](HDC dc) {
        IntersectClipRect(dc, 0, 0, 100, 100);
        fillTriangle(dc, 10, 10);
    };
    // All four pages belong to one document, unlike the cases run through printOne. Neighbouring
    // pages share a clip, so a cache that outlived its page would show as a missing AB or a
    // missing clip path.
    const std::vector<Page> pages = print({clipped, clipped,
                                           [](HDC dc) {
                                               clipEllipse(dc);
                                               fillTriangle(dc, 200, 200);
                                           },
                                           [](HDC dc) {
                                               clipEllipse(dc);
                                               fillTriangle(dc, 200, 200);
                                           }});
    ASSERT_EQ(pages.size(), 4u);
    for (int p : {0, 1})
        EXPECT_EQ(ops(pages[p]), "AR AB AJ BA BB B0 BC AK BD ") << p;
    for (int p : {2, 3})
        EXPECT_EQ(ops(pages[p]), "AR BA BB Bu BC AK AC AJ BA BB B0 BC AK BD ") << p;
}

} // namespace
