// Drawing on a printer device context through the engine, with the graphics-library
// double logging what its drawing entries receive: the paths of lines, figures and
// path brackets, clips, pens as line attributes, raster operations and fill modes,
// the world transform, brushes and their realization, and bitmaps of every format.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/driver_double.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

constexpr ULONG kRealizationTag = 0x7276616B; // the engine's realization blocks

// Gives each test a fresh printer context in hdc_ and checks after it that no path, surface or
// brush realization is left in the engine. The context has default attributes, which the expected
// lines built by stroke, fill and both rely on.
class EngineDrawing : public kavtest::DriverDoubleTest {
protected:
    void SetUp() override {
        DriverDoubleTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so its result has to
        // be asked for here before a context is opened on a half-made fixture.
        if (HasFatalFailure())
            return;
        open();
    }
    void TearDown() override {
        // The context goes before the counts are taken because it still holds a surface and may
        // hold a selected brush. The null check covers a test whose open() failed.
        if (hdc_) {
            EXPECT_TRUE(DeleteDC(hdc_));
        }
        EXPECT_EQ(KavPlat_EngineLivePaths(), 0u);
        EXPECT_EQ(KavPlat_EngineLiveSurfaces(), 0u);
        EXPECT_EQ(KavPlat_EngineLiveBlocks(kRealizationTag), 0u);
        DriverDoubleTest::TearDown();
    }
    // A context on a surface with these hooks.
    void open(FLONG hooks = kLibraryHooks) {
        // A test may call open() again for clean attributes or other hooks. The old context is
        // deleted first so that it does not leak, and the hooks are set before printerDc because
        // they belong to the surface that this call enables.
        if (hdc_)
            DeleteDC(hdc_);
        setHooks_(hooks);
        hdc_ = printerDc();
        ASSERT_NE(hdc_, nullptr) << GetLastError();
        // Drops the lines of the enable and of a previous context's disable, so that the test's
        // first read holds only its own drawing.
        calls();
    }

    HDC hdc_ = nullptr;
};

// What the double logs of the context's defaults.
const std::string kTrivial = "clip=trivial 0,0,100,200";
// The bracketed pair is a sample the double logs: the world point (10,0) taken through the
// transform into 28.4 units. Under the identity that is 10 * 16 = 160.
const std::string kIdentity = "xform=0 1,0,0,1,0,0 (10,0)=160,0";
// The default pen: a solid line, shown by the empty style, of width 1 and with no flag for a
// geometric pen.
const std::string kCosmetic = "la fl=0x0 join=0 cap=0 width=1 miter=10 style=";

// The line expected for a stroke. The defaults are those of a new context: the whole surface as
// clip, the cosmetic black pen and the mix 0xD0D, which is R2_COPYPEN (13) as both foreground and
// background code. A test passes only what it changed.
std::string stroke(const std::string& path, const std::string& clip = kTrivial,
                   const std::string& la = kCosmetic, const std::string& mix = "0xD0D") {
    return "StrokePath " + path + " " + clip + " " + kIdentity + " brush=solid 0x0 origin=0,0 " + la +
           " mix=" + mix + "\n";
}
// The line expected for a fill. It carries neither transform nor line attributes. The options
// default to 0x1, the alternate fill mode; 0x2 stands for winding.
std::string fill(const std::string& path, const std::string& brush = "solid 0xFFFFFF",
                 const std::string& options = "0x1", const std::string& clip = kTrivial) {
    return "FillPath " + path + " " + clip + " brush=" + brush + " origin=0,0 mix=0xD0D options=" + options +
           "\n";
}
// The line expected when one call strokes and fills. Pen and brush are logged apart here, and the
// parameters stand in another order than in fill: the clip comes second.
std::string both(const std::string& path, const std::string& clip = kTrivial,
                 const std::string& mix = "0xD0D", const std::string& options = "0x1") {
    return "StrokeAndFillPath " + path + " " + clip + " " + kIdentity + " pen=solid 0x0 " + kCosmetic +
           " brush=solid 0xFFFFFF origin=0,0 mix=" + mix + " options=" + options + "\n";
}

// Ellipse(0, 0, 20, 10) in 28.4 units: centre 160,80 with radii 160 and 80. The control points lie
// about 0.552 of a radius from the axis points, so 80 + 44 = 124 and 160 + 88 = 248. The first
// record holds the start point, the second four curves of three points each, ending where the
// figure began.
const std::string kEllipse =
    "path fl=0x3 curves=4 bounds=0,0,320,160 [0x1 320,80] [0x1A 320,124 248,160 160,160 "
    "72,160 0,124 0,80 0,36 72,0 160,0 248,0 320,36 320,80]";

// Coordinates are multiplied by 16, so (1,2) becomes 16,32. In the record flags 0x1 begins a
// figure, 0x2 ends it, 0x8 closes it and 0x10 marks curves: 0x3 is an open figure in one record,
// 0xB a closed one. The closing edge is not counted in curves, which is why a triangle logs 2 and
// a rectangle 3.
TEST_F(EngineDrawing, LinesAndFiguresReachThePathEntriesAsPathsIn28_4) {
    const POINT three[] = {{1, 1}, {5, 1}, {5, 4}};
    const POINT bezier[] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    const POINT two[] = {{0, 0}, {2, 0}, {2, 2}, {10, 10}, {12, 10}, {12, 12}};
    // Splits the six points of two into two triangles. Each becomes a record of its own, but both
    // reach the library in a single path and a single call.
    const INT sizes[] = {3, 3};
    struct Case {
        const char* name;
        std::function<BOOL(HDC)> draw;
        std::string log;
    };
    const Case cases[] = {
        {"LineTo from the current position",
         [](HDC h) { return MoveToEx(h, 1, 2, nullptr) && LineTo(h, 3, 4); },
         stroke("path fl=0x0 curves=1 bounds=16,32,48,64 [0x3 16,32 48,64]")},
        {"Polyline", [&](HDC h) { return Polyline(h, three, 3); },
         stroke("path fl=0x0 curves=2 bounds=16,16,80,64 [0x3 16,16 80,16 80,64]")},
        {"PolyBezier: the start point, then a curve record", [&](HDC h) { return PolyBezier(h, bezier, 4); },
         stroke("path fl=0x1 curves=1 bounds=0,0,64,32 [0x1 0,0] [0x12 16,32 48,32 64,0]")},
        {"Polygon: closed, filled and stroked", [&](HDC h) { return Polygon(h, three, 3); },
         both("path fl=0x0 curves=2 bounds=16,16,80,64 [0xB 16,16 80,16 80,64]")},
        {"PolyPolygon: one closed figure each", [&](HDC h) { return PolyPolygon(h, two, sizes, 2); },
         both("path fl=0x0 curves=4 bounds=0,0,192,192 [0xB 0,0 32,0 32,32] [0xB 160,160 192,160 192,192]")},
        {"Rectangle: its four corners", [](HDC h) { return Rectangle(h, 1, 2, 5, 6); },
         both("path fl=0x0 curves=3 bounds=16,32,80,96 [0xB 16,32 80,32 80,96 16,96]")},
        {"Ellipse: four curves, flagged", [](HDC h) { return Ellipse(h, 0, 0, 20, 10); }, both(kEllipse)},
        {"no pen: the fill alone",
         [](HDC h) { return SelectObject(h, GetStockObject(NULL_PEN)) && Rectangle(h, 0, 0, 1, 1); },
         fill("path fl=0x0 curves=3 bounds=0,0,16,16 [0xB 0,0 16,0 16,16 0,16]")},
        {"no brush: the stroke alone",
         [](HDC h) { return SelectObject(h, GetStockObject(NULL_BRUSH)) && Rectangle(h, 0, 0, 1, 1); },
         stroke("path fl=0x0 curves=3 bounds=0,0,16,16 [0xB 0,0 16,0 16,16 0,16]")},
        {"neither: nothing",
         [](HDC h) {
             // With neither pen nor brush there is nothing to draw, yet the call must still
             // succeed; the expected log is empty.
             return SelectObject(h, GetStockObject(NULL_BRUSH)) &&
                    SelectObject(h, GetStockObject(NULL_PEN)) && Ellipse(h, 0, 0, 1, 1);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each row, since the rows that select the null pen or null brush would
        // otherwise change those after them.
        open();
        EXPECT_TRUE(c.draw(hdc_)) << GetLastError();
        EXPECT_EQ(calls(), c.log);
    }
}

TEST_F(EngineDrawing, OnlyHookedEntriesAreCalled) {
    const std::string rect = "path fl=0x0 curves=3 bounds=0,0,32,32 [0xB 0,0 32,0 32,32 0,32]";
    struct Case {
        FLONG hooks;
        std::string log;
    };
    // A surface that does not hook an entry gets no call for it, and the engine does not make up
    // for the missing drawing: with HOOK_FILLPATH alone the outline is simply absent. Where the
    // two single entries replace the combined one, the fill must come first so that the stroke
    // lies on top.
    const Case cases[] = {
        {kLibraryHooks, both(rect)},
        // Without the combined entry the fill and the stroke go one by one.
        {HOOK_STROKEPATH | HOOK_FILLPATH, fill(rect) + stroke(rect)},
        {HOOK_FILLPATH, fill(rect)},
        {HOOK_STROKEPATH, stroke(rect)},
        {HOOK_BITBLT | HOOK_TEXTOUT, ""},
        {0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hooks);
        open(c.hooks);
        // Both calls report success whatever the hooks are, even when nothing reaches the library.
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 2, 2));
        EXPECT_TRUE(PatBlt(hdc_, 0, 0, 2, 2, PATCOPY));
        std::string log = calls();
        const std::string blt = "BitBlt target=0,0,2,2";
        if (c.hooks & HOOK_BITBLT)
            EXPECT_NE(log.find(blt), std::string::npos) << log;
        else
            EXPECT_EQ(log.find(blt), std::string::npos) << log;
        // Compares what was logged before the BitBlt line. Without such a line find gives npos and
        // substr returns the whole log, so the same check serves the rows without HOOK_BITBLT.
        EXPECT_EQ(log.substr(0, log.find(blt)), c.log);
    }
}

TEST_F(EngineDrawing, ALibraryFailureFailsTheCall) {
    failStep_("StrokeAndFillPath");
    EXPECT_FALSE(Rectangle(hdc_, 0, 0, 2, 2));
    // Clears the failing step, which would otherwise refuse the rectangle drawn inside the
    // document as well.
    failStep_("");
    // Drawing goes to the library outside a document and inside one alike.
    DOCINFOW doc{sizeof(DOCINFOW), u"drawn", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(hdc_, &doc), 0);
    ASSERT_GT(StartPage(hdc_), 0);
    // Drops the lines of StartDoc and StartPage so that the rectangle is the first thing logged.
    calls();
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 2, 2));
    EXPECT_EQ(calls().rfind("StrokeAndFillPath ", 0), 0u);
    EXPECT_GT(EndDoc(hdc_), 0);
}

TEST_F(EngineDrawing, PathBracketsDrawTheirPathOnce) {
    // The same three points twice, (0,0), (2,0) and (2,2) times 16. The only difference to the
    // closed form below is the close flag: 0x3 against 0xB.
    const std::string open_figure = "path fl=0x0 curves=2 bounds=0,0,32,32 [0x3 0,0 32,0 32,32]";
    const std::string closed_figure = "path fl=0x0 curves=2 bounds=0,0,32,32 [0xB 0,0 32,0 32,32]";
    // Builds a figure that is deliberately left open, so that the cases can tell whether the
    // drawing call closed it. It is run anew for each case because drawing uses the path up.
    auto figure = [](HDC h) {
        return BeginPath(h) && MoveToEx(h, 0, 0, nullptr) && LineTo(h, 2, 0) && LineTo(h, 2, 2) && EndPath(h);
    };
    struct Case {
        const char* name;
        std::function<BOOL(HDC)> use;
        std::string log;
    };
    const Case cases[] = {
        {"StrokePath keeps open figures open", StrokePath, stroke(open_figure)},
        // A fill closes every figure.
        {"FillPath", FillPath, fill(closed_figure)},
        {"StrokeAndFillPath", StrokeAndFillPath, both(closed_figure)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(figure(hdc_));
        EXPECT_EQ(calls(), ""); // nothing is drawn while the path is built
        EXPECT_TRUE(c.use(hdc_));
        EXPECT_EQ(calls(), c.log);
        // The path is used up.
        SetLastError(0);
        // The second use finds no path and must fail. This also lets the rows share one context,
        // since no path is carried into the next.
        EXPECT_FALSE(c.use(hdc_));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CAN_NOT_COMPLETE));
    }
    // A path still open cannot be drawn; figures in a path are no ellipse of their own.
    ASSERT_TRUE(BeginPath(hdc_));
    // Inside a bracket the ellipse only adds its curves to the path. The result is logged with
    // fl=0x1 and not 0x3, since a path that also holds a rectangle is no ellipse.
    EXPECT_TRUE(Ellipse(hdc_, 0, 0, 20, 10));
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
    EXPECT_FALSE(StrokePath(hdc_));
    // The first EndPath ends the bracket and the second fails because none is open, so the pair is
    // false. That the first one worked shows in the StrokePath that follows. The refused
    // StrokePath before it left the path intact.
    EXPECT_FALSE(EndPath(hdc_) && EndPath(hdc_));
    EXPECT_TRUE(StrokePath(hdc_));
    // The 7 curves are 4 from the ellipse and 3 from the rectangle, each figure with its own begin
    // and close flags.
    EXPECT_EQ(
        calls(),
        stroke("path fl=0x1 curves=7 bounds=0,0,320,160 [0x1 320,80] [0x1A 320,124 248,160 160,160 72,160 "
               "0,124 0,80 0,36 72,0 160,0 248,0 320,36 320,80] [0xB 0,0 16,0 16,16 0,16]"));
}

TEST_F(EngineDrawing, ClipsAreTrivialRectangularOrComplex) {
    const std::string rect = "path fl=0x0 curves=3 bounds=0,0,32,32 [0xB 0,0 32,0 32,32 0,32]";
    // The surface is 100 by 200 pixels. The first region lies inside it and must be passed on as a
    // rectangle; the second covers it entirely and so must count as no clip.
    HRGN inside = CreateRectRgn(10, 20, 50, 60), everything = CreateRectRgn(-5, -5, 500, 500);
    // Left and right are both 5, so the region is empty although it has a height.
    HRGN nothing = CreateRectRgn(5, 5, 5, 9);
    // A right triangle with legs of 40 pixels, 640 in 28.4 units. Its slanted edge is the line x +
    // y = 40, from which the cut corners in the cases follow. The path is ended but not drawn, so
    // SelectClipPath can take it.
    auto trianglePath = [](HDC h) {
        const POINT t[] = {{0, 0}, {40, 0}, {0, 40}};
        return BeginPath(h) && Polygon(h, t, 3) && EndPath(h);
    };
    struct Case {
        const char* name;
        std::function<bool(HDC)> clip;
        std::string clipLog; // "" when nothing is drawn
    };
    const Case cases[] = {
        {"none", [](HDC) { return true; }, kTrivial},
        {"a region inside the surface", [&](HDC h) { return SelectClipRgn(h, inside) == SIMPLEREGION; },
         "clip=rect 10,20,50,60"},
        {"a region over the whole surface",
         [&](HDC h) { return SelectClipRgn(h, everything) == SIMPLEREGION; }, kTrivial},
        {"a region removed",
         [&](HDC h) { return SelectClipRgn(h, inside) && SelectClipRgn(h, nullptr) == SIMPLEREGION; },
         kTrivial},
        {"a region by SelectObject",
         [&](HDC h) { return SelectObject(h, inside) == reinterpret_cast<HGDIOBJ>(SIMPLEREGION); },
         "clip=rect 10,20,50,60"},
        {"rectangles intersected",
         [](HDC h) {
             // The second rectangle is cut by the first: 10,10 to 90,90 within 0,0 to 30,40 leaves
             // 10,10 to 30,40.
             return IntersectClipRect(h, 0, 0, 30, 40) == SIMPLEREGION &&
                    IntersectClipRect(h, 10, 10, 90, 90) == SIMPLEREGION;
         },
         "clip=rect 10,10,30,40"},
        {"an empty region draws nothing", [&](HDC h) { return SelectClipRgn(h, nothing) == NULLREGION; }, ""},
        {"disjoint rectangles draw nothing",
         [](HDC h) {
             // No pixel is common to both rectangles, so the clip becomes empty. Drawing under it
             // still succeeds but must not reach the library.
             return IntersectClipRect(h, 0, 0, 5, 5) && IntersectClipRect(h, 6, 6, 9, 9) == NULLREGION;
         },
         ""},
        {"a path", [&](HDC h) { return trianglePath(h) && SelectClipPath(h, RGN_COPY); },
         "clip=complex 0,0,40,40 region [0xB 0,0 640,0 0,640]"},
        {"a path cut by a rectangle",
         [&](HDC h) {
             // The edge x = 20 meets the slanted side at y = 20, which gives the corner 320,320.
             // The rectangle reaches down to 50, so the corner at 0,40 stays, and the bounds
             // become 0,0,20,40.
             return trianglePath(h) && SelectClipPath(h, RGN_COPY) && IntersectClipRect(h, 0, 0, 20, 50);
         },
         "clip=complex 0,0,20,40 region [0xB 0,0 320,0 320,320 0,640]"},
        {"a path within the clip rectangle",
         [&](HDC h) {
             // Here the rectangle is set first and the path is combined with it. The cut at y = 20
             // meets the slanted side at x = 20, so the triangle becomes a figure of four corners.
             return IntersectClipRect(h, 0, 0, 50, 20) && trianglePath(h) && SelectClipPath(h, RGN_AND);
         },
         "clip=complex 0,0,40,20 region [0xB 0,320 0,0 640,0 320,320]"},
        {"a path outside the clip rectangle draws nothing",
         [&](HDC h) {
             // The triangle ends at 40 in both directions and the rectangle starts at 60, so
             // selecting the path succeeds with nothing left to draw in.
             return IntersectClipRect(h, 60, 60, 70, 70) && trianglePath(h) && SelectClipPath(h, RGN_AND);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clips add up on a context, so each row needs a new one.
        open();
        ASSERT_TRUE(c.clip(hdc_)) << GetLastError();
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 2, 2));
        EXPECT_EQ(calls(), c.clipLog.empty() ? "" : both(rect, c.clipLog));
    }
    // A path region combined with another path is not supported; neither are other modes.
    ASSERT_TRUE(trianglePath(hdc_) && SelectClipPath(hdc_, RGN_COPY));
    // A second path is needed because selecting the first as clip used it up. The clip is now a
    // path region, and RGN_AND with another path is the combination the engine refuses.
    ASSERT_TRUE(trianglePath(hdc_));
    EXPECT_FALSE(SelectClipPath(hdc_, RGN_AND));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(SelectClipPath(hdc_, RGN_XOR));
    // The pen is a valid object of the wrong kind, so the handle's type must be checked and not
    // just its existence.
    EXPECT_FALSE(SelectClipRgn(hdc_, reinterpret_cast<HRGN>(GetStockObject(BLACK_PEN))));
    for (HRGN r : {inside, everything, nothing})
        EXPECT_TRUE(DeleteObject(r));
}

// Each pen draws the same short line, so only the brush and the line attributes differ in the log.
// In the attribute flags 0x1 is a geometric pen, 0x2 the alternate style and 0x8 a styled line.
// Colours are logged with red in the high byte: RGB(0, 0, 255) shows as 0xFF and RGB(255, 0, 0) as
// 0xFF0000.
TEST_F(EngineDrawing, PensBecomeLineAttributes) {
    const std::string line = "path fl=0x0 curves=1 bounds=0,0,16,0 [0x3 0,0 16,0]";
    LOGBRUSH red{BS_SOLID, RGB(255, 0, 0), 0};
    // Used as dash, gap, dash. The engine passes these lengths on unchanged for both kinds of pen,
    // unlike the predefined dashes, which it scales for a geometric pen.
    const DWORD user[] = {4, 2, 1};
    struct Case {
        const char* name;
        std::function<HPEN()> make;
        std::string pen; // brush and line attributes as logged
    };
    // A CreatePen pen with a width above 1 becomes geometric and loses its dashes: PS_DASH with
    // width 5 is logged with an empty style. With width 1 or 0 the same style is kept and stays
    // cosmetic.
    const Case cases[] = {
        {"cosmetic", [] { return CreatePen(PS_SOLID, 0, RGB(0, 0, 255)); },
         "brush=solid 0xFF origin=0,0 la fl=0x0 join=0 cap=0 width=1 miter=10 style="},
        {"cosmetic dashes in style steps", [] { return CreatePen(PS_DASH, 1, 0); },
         "brush=solid 0x0 origin=0,0 la fl=0x0 join=0 cap=0 width=1 miter=10 style=18,6"},
        {"cosmetic dash-dot-dot", [] { return CreatePen(PS_DASHDOTDOT, 0, 0); },
         "brush=solid 0x0 origin=0,0 la fl=0x0 join=0 cap=0 width=1 miter=10 style=9,3,3,3,3,3"},
        {"wide: geometric, round, solid", [] { return CreatePen(PS_DASH, 5, RGB(0, 255, 0)); },
         "brush=solid 0xFF00 origin=0,0 la fl=0x1 join=0 cap=0 width=5 miter=10 style="},
        {"geometric with caps, joins and dashes in thirds of the width",
         [&] {
             // The predefined dash is 18 on and 6 off, counted in thirds of the width. For width 6
             // that gives 18 * 6 / 3 = 36 and 6 * 6 / 3 = 12.
             return ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, &red, 0,
                                 nullptr);
         },
         "brush=solid 0xFF0000 origin=0,0 la fl=0x9 join=2 cap=2 width=6 miter=10 style=36,12"},
        {"geometric square and bevel",
         [&] { return ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 3, &red, 0, nullptr); },
         "brush=solid 0xFF0000 origin=0,0 la fl=0x1 join=1 cap=1 width=3 miter=10 style="},
        {"geometric user style in world units",
         [&] { return ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &red, 3, user); },
         "brush=solid 0xFF0000 origin=0,0 la fl=0x9 join=0 cap=0 width=2 miter=10 style=4,2,1"},
        {"cosmetic user style", [&] { return ExtCreatePen(PS_COSMETIC | PS_USERSTYLE, 1, &red, 3, user); },
         "brush=solid 0xFF0000 origin=0,0 la fl=0x0 join=0 cap=0 width=1 miter=10 style=4,2,1"},
        {"cosmetic alternate", [&] { return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &red, 0, nullptr); },
         "brush=solid 0xFF0000 origin=0,0 la fl=0x2 join=0 cap=0 width=1 miter=10 style="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HPEN pen = c.make();
        ASSERT_NE(pen, nullptr) << GetLastError();
        // The old pen is kept so that it can be put back below. The rows share one context, and a
        // pen should be out of it before it is deleted.
        HGDIOBJ old = SelectObject(hdc_, pen);
        ASSERT_NE(old, nullptr);
        EXPECT_TRUE(MoveToEx(hdc_, 0, 0, nullptr) && LineTo(hdc_, 1, 0));
        EXPECT_EQ(calls(),
                  "StrokePath " + line + " " + kTrivial + " " + kIdentity + " " + c.pen + " mix=0xD0D\n");
        EXPECT_EQ(SelectObject(hdc_, old), pen);
        EXPECT_TRUE(DeleteObject(pen));
    }
    // Pens the engine refuses.
    LOGBRUSH hollow{BS_NULL, 0, 0}, hatch{BS_HATCHED, 0, HS_CROSS};
    const struct {
        DWORD style;
        DWORD width;
        const LOGBRUSH* brush;
        // The rows break one rule each. A cosmetic pen must be 1 wide, of a solid brush and
        // without cap bits. A geometric pen takes neither a hollow brush nor the alternate style.
        // A user style needs 1 to 16 entries, so 0 and 17 fail, and a pen of another style must
        // give none. Unknown style bits and a null brush are refused too.
        DWORD count;
    } refused[] = {
        {PS_COSMETIC | PS_SOLID, 2, &red, 0},       {PS_COSMETIC | PS_SOLID, 1, &hatch, 0},
        {PS_COSMETIC | PS_ENDCAP_FLAT, 1, &red, 0}, {PS_GEOMETRIC | PS_SOLID, 4, &hollow, 0},
        {PS_GEOMETRIC | PS_ALTERNATE, 4, &red, 0},  {PS_GEOMETRIC | PS_USERSTYLE, 4, &red, 0},
        {PS_GEOMETRIC | PS_USERSTYLE, 4, &red, 17}, {PS_GEOMETRIC | PS_DASH, 4, &red, 2},
        {PS_GEOMETRIC | 0x400000, 4, &red, 0},      {PS_GEOMETRIC | PS_SOLID, 4, nullptr, 0},
    };
    for (const auto& r : refused) {
        SetLastError(0);
        EXPECT_EQ(ExtCreatePen(r.style, r.width, r.brush, r.count, user), nullptr) << std::hex << r.style;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

TEST_F(EngineDrawing, RasterOperationAndFillModeGoWithTheCall) {
    const std::string rect = "path fl=0x0 curves=3 bounds=0,0,16,16 [0xB 0,0 16,0 16,16 0,16]";
    // The setters return the mode they replace, so these two lines also check the defaults of a
    // new context. R2_XORPEN is 7, logged as 0x707 for both halves of the mix, and WINDING turns
    // the fill options from 0x1 to 0x2.
    EXPECT_EQ(SetROP2(hdc_, R2_XORPEN), R2_COPYPEN);
    EXPECT_EQ(SetPolyFillMode(hdc_, WINDING), ALTERNATE);
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
    EXPECT_EQ(calls(), both(rect, kTrivial, "0x707", "0x2"));
    // Valid operations run from 1 to 16, so 0 and 17 lie just outside. A refused value returns 0
    // and changes nothing: the last line still gets R2_XORPEN back as the previous mode.
    EXPECT_EQ(SetROP2(hdc_, 0), 0);
    EXPECT_EQ(SetROP2(hdc_, 17), 0);
    EXPECT_EQ(SetPolyFillMode(hdc_, 3), 0);
    EXPECT_EQ(SetROP2(hdc_, R2_COPYPEN), R2_XORPEN);
}

TEST_F(EngineDrawing, TheBackgroundModeIsTheMixsBackgroundCode) {
    const std::string rect = "path fl=0x0 curves=3 bounds=0,0,16,16 [0xB 0,0 16,0 16,16 0,16]";
    struct Case {
        int bkMode, rop2;
        // OPAQUE repeats the foreground code in the high byte, while TRANSPARENT puts R2_NOP (11,
        // 0xB) there. So R2_XORPEN gives 0x707 when opaque and 0xB07 when transparent.
        const char* mix; // foreground code low, background code high
    };
    const Case cases[] = {
        {OPAQUE, R2_COPYPEN, "0xD0D"},
        {TRANSPARENT, R2_COPYPEN, "0xB0D"},
        {TRANSPARENT, R2_XORPEN, "0xB07"},
        {OPAQUE, R2_XORPEN, "0x707"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        SetBkMode(hdc_, c.bkMode);
        SetROP2(hdc_, c.rop2);
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
        EXPECT_EQ(calls(), both(rect, kTrivial, c.mix));
        // Without a pen the same rectangle takes the FillPath entry, which must receive the same
        // mix as the combined entry above.
        SelectObject(hdc_, GetStockObject(NULL_PEN));
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
        EXPECT_NE(calls().find("FillPath " + rect + " " + kTrivial +
                               " brush=solid 0xFFFFFF origin=0,0 mix=" + c.mix + " "),
                  std::string::npos);
        // Puts the pen back, as the next row first expects a rectangle that is stroked as well as
        // filled.
        SelectObject(hdc_, GetStockObject(BLACK_PEN));
    }
}

TEST_F(EngineDrawing, TheWorldTransformMovesPointsAndGoesToTheLibrary) {
    // Read as x' = 2x + 10 and y' = 3y + 20. The point (1,1) becomes (12,23), which is 192,368 in
    // 28.4 units, and (2,1) becomes (14,23), or 224,368.
    const XFORM scale{2, 0, 0, 3, 10, 20};
    // Only the advanced mode takes a transform.
    EXPECT_FALSE(SetWorldTransform(hdc_, &scale));
    EXPECT_EQ(SetGraphicsMode(hdc_, GM_ADVANCED), GM_COMPATIBLE);
    // Its determinant is 1 * 4 - 2 * 2 = 0. Such a transform cannot be inverted and is refused
    // even in the advanced mode.
    const XFORM singular{1, 2, 2, 4, 0, 0};
    EXPECT_FALSE(SetWorldTransform(hdc_, &singular));
    ASSERT_TRUE(SetWorldTransform(hdc_, &scale));
    // A geometric pen keeps its width in world units; the transform says how it looks.
    HPEN wide = CreatePen(PS_SOLID, 4, 0);
    SelectObject(hdc_, wide);
    // The points arrive already transformed, but width=4 is the pen's own value. The library gets
    // the transform as an object beside the path and needs it to work out the thickness.
    EXPECT_TRUE(MoveToEx(hdc_, 1, 1, nullptr) && LineTo(hdc_, 2, 1));
    EXPECT_EQ(calls(),
              "StrokePath path fl=0x0 curves=1 bounds=192,368,224,368 [0x3 192,368 224,368] " + kTrivial +
                  " xform=2 2,0,0,3,10,20 (10,0)=480,320 brush=solid 0x0 origin=0,0 la fl=0x1 join=0 cap=0 "
                  "width=4 miter=10 style= mix=0xD0D\n");
    // Here y' = 0.5x + y, so the end point (2,0) lands on (2,1), logged as 32,16, and the sample
    // (10,0) on (10,5), logged as 160,80. The kind of transform goes from 2, a scale, to 3, the
    // general case.
    const XFORM shear{1, 0.5f, 0, 1, 0, 0};
    ASSERT_TRUE(SetWorldTransform(hdc_, &shear));
    EXPECT_TRUE(MoveToEx(hdc_, 0, 0, nullptr) && LineTo(hdc_, 2, 0));
    EXPECT_NE(calls().find("[0x3 0,0 32,16] " + kTrivial + " xform=3 1,0.5,0,1,0,0 (10,0)=160,80"),
              std::string::npos);
    // Back to the compatible mode only with the identity.
    EXPECT_EQ(SetGraphicsMode(hdc_, GM_COMPATIBLE), 0);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // The refused switch above left the mode advanced, so the transform can still be set. Once it
    // is the identity, the return to the compatible mode succeeds and reports the advanced one as
    // the previous mode.
    ASSERT_TRUE(SetWorldTransform(hdc_, &identity));
    EXPECT_EQ(SetGraphicsMode(hdc_, GM_COMPATIBLE), GM_ADVANCED);
    // Another pen is selected before the wide one is deleted, so the deleted object is not in use.
    SelectObject(hdc_, GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

TEST_F(EngineDrawing, AnEllipseIsFlaggedOnlyWhileTheTransformKeepsItsAxesUpright) {
    ASSERT_EQ(SetGraphicsMode(hdc_, GM_ADVANCED), GM_COMPATIBLE);
    struct Case {
        const char* name;
        XFORM world;
        // 0x3 marks curves that form an ellipse, 0x1 just curves. A quarter turn only swaps the
        // two axes, making the 20 by 10 ellipse 10 wide and 20 high, so it keeps the flag.
        // Rotation by another angle or a shear tilts the axes and must drop it.
        const char* flags; // of the path object
    };
    const Case cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}, "fl=0x3"},
        {"scale and move", {2, 0, 0, 3, 10, 20}, "fl=0x3"},
        {"mirror", {-1, 0, 0, 1, 40, 0}, "fl=0x3"},
        {"quarter turn", {0, 1, -1, 0, 40, 0}, "fl=0x3"},
        {"rotation", {0.866f, 0.5f, -0.5f, 0.866f, 40, 0}, "fl=0x1"},
        {"shear", {1, 0.5f, 0, 1, 0, 0}, "fl=0x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting a transform replaces the previous one, so the rows do not add up and can share a
        // context.
        ASSERT_TRUE(SetWorldTransform(hdc_, &c.world));
        EXPECT_TRUE(Ellipse(hdc_, 0, 0, 20, 10));
        const std::string log = calls();
        EXPECT_EQ(log.rfind(std::string("StrokeAndFillPath path ") + c.flags + " curves=4 ", 0), 0u) << log;
    }
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // The identity has to come first, since the compatible mode is refused under any other
    // transform.
    ASSERT_TRUE(SetWorldTransform(hdc_, &identity));
    EXPECT_EQ(SetGraphicsMode(hdc_, GM_COMPATIBLE), GM_ADVANCED);
}

// A packed bitmap: header, colours (or masks) and rows.
struct PackedDib {
    std::vector<BYTE> bytes;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    const BYTE* bits() const { return bytes.data() + offset; }
    // The start of the rows, kept as an offset and not as a pointer, so that a copy of the struct
    // refers to its own bytes. The bad-header test relies on this when it copies a good bitmap and
    // changes it.
    size_t offset = 0;
};

// Lays the bitmap out as one block, as CreateDIBPatternBrushPt reads it. The caller gives the rows
// in memory order and already padded to 4 bytes; a negative height makes the bitmap top-down. The
// rows may be empty when just the layout is wanted, as for a DIB section.
PackedDib packed_dib(LONG width, LONG height, WORD bpp, std::vector<ULONG> colours, std::vector<BYTE> rows,
                     DWORD compression = BI_RGB) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bpp;
    h.biCompression = compression;
    // The colour count is stated for palette formats only. With more than 8 bits per pixel the
    // colours vector would hold masks, which biClrUsed does not count.
    h.biClrUsed = bpp <= 8 ? DWORD(colours.size()) : 0;
    PackedDib d;
    d.bytes.resize(sizeof h + 4 * colours.size());
    std::memcpy(d.bytes.data(), &h, sizeof h);
    if (!colours.empty())
        std::memcpy(d.bytes.data() + sizeof h, colours.data(), 4 * colours.size());
    // Taken before the rows are appended, when the size is just the header and the colours: 40
    // bytes for a 16-bit bitmap without masks, 48 for an 8-bit one with two colours.
    d.offset = d.bytes.size();
    d.bytes.insert(d.bytes.end(), rows.begin(), rows.end());
    return d;
}

TEST_F(EngineDrawing, BrushesAreRealizedOnFirstUseAndKept) {
    const std::string rect = "path fl=0x0 curves=3 bounds=0,0,16,16 [0xB 0,0 16,0 16,16 0,16]";
    // Without a pen each rectangle goes to the library as one fill, so the log holds just the
    // RealizeBrush line, if there is one, and the FillPath line.
    SelectObject(hdc_, GetStockObject(NULL_PEN));
    // A 2 x 2 eight-bit pattern, bottom-up: its top row is the second in memory.
    PackedDib eight = packed_dib(2, 2, 8, {0x00112233, 0x00445566}, {0, 1, 0, 0, 1, 0, 0, 0});
    // A 16-bit pattern (5-5-5), top-down.
    PackedDib sixteen = packed_dib(1, -1, 16, {}, {0x1F, 0x7C, 0, 0});
    struct Case {
        const char* name;
        std::function<HBRUSH()> make;
        std::string realize; // the RealizeBrush line
    };
    const Case cases[] = {
        {"hatch: the engine's pattern, hatch and background colours",
         [] { return CreateHatchBrush(HS_FDIAGONAL, RGB(0x10, 0x20, 0x30)); },
         "RealizeBrush hatch=2 target=device mask=null xlate=0x2 src=0x1 dst=0x8 table 0xFFFFFF 0x102030 "
         "pattern=1bpp 8x8 top-down bits 7f bf df ef f7 fb fd fe"},
        {"eight-bit pattern", [&] { return CreateDIBPatternBrushPt(eight.bytes.data(), DIB_RGB_COLORS); },
         "RealizeBrush hatch=7 target=device mask=null xlate=0x2 src=0x1 dst=0x8 table 0x112233 0x445566 "
         "pattern=8bpp 2x2 bottom-up bits 0100 0001"},
        {"sixteen-bit pattern", [&] { return CreateDIBPatternBrushPt(sixteen.bytes.data(), DIB_RGB_COLORS); },
         "RealizeBrush hatch=7 target=device mask=null xlate=0x0 src=0x2 dst=0x8 masks 0x7C00 0x3E0 0x1F "
         "pattern=16bpp 1x1 top-down bits 1f7c"},
        {"a DIB section's bitmap",
         [&] {
             // The section is filled through its bits pointer. Its two rows of two pixels take 4
             // bytes each with padding, hence the 8 bytes copied. The same pattern as in the
             // packed case above must come out.
             void* bits = nullptr;
             HBITMAP section = CreateDIBSection(hdc_, eight.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
             std::memcpy(bits, eight.bits(), 8);
             HBRUSH brush = CreatePatternBrush(section);
             DeleteObject(section); // the brush has its own copy
             return brush;
         },
         "RealizeBrush hatch=7 target=device mask=null xlate=0x2 src=0x1 dst=0x8 table 0x112233 0x445566 "
         "pattern=8bpp 2x2 bottom-up bits 0100 0001"},
    };
    // The double numbers its successful realizations. Each row makes one, so the count goes up
    // once per row however often the brush is used.
    int realization = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HBRUSH brush = c.make();
        ASSERT_NE(brush, nullptr) << GetLastError();
        SelectObject(hdc_, brush);
        const std::string realized = "realized " + std::to_string(realization++) + " hatch=";
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
        // Takes the single digit of the hatch number out of the expected line, so a row does not
        // have to state it twice. Pattern brushes have number 7 here.
        const std::string hatch = c.realize.substr(std::string("RealizeBrush hatch=").size(), 1);
        // The realization happens inside the fill, when the library first asks for the brush, yet
        // its line is logged before that of the fill, which then names the result.
        EXPECT_EQ(calls(), c.realize + "\n" + fill(rect, realized + hatch));
        // The second use finds the realization kept with the brush.
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
        EXPECT_EQ(calls(), fill(rect, realized + hatch));
        // Deleted while selected, it stays usable by the context.
        EXPECT_TRUE(DeleteObject(brush));
        // The handle has been deleted but the context still holds the brush, and the kept
        // realization must survive with it: no second RealizeBrush appears. Selecting the white
        // brush afterwards releases it, and the count in TearDown would show a block left behind.
        EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
        EXPECT_EQ(calls(), fill(rect, realized + hatch));
        SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    }
    // A failed realization leaves the brush unrealized and is tried again next time.
    HBRUSH cross = CreateHatchBrush(HS_CROSS, 0);
    SelectObject(hdc_, cross);
    failStep_("RealizeBrush");
    // A brush that cannot be realized does not fail the drawing call here, unlike a failed
    // StrokeAndFillPath.
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
    EXPECT_EQ(calls().substr(0, 40).find("RealizeBrush hatch=4"), 0u);
    failStep_("");
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 1, 1));
    // After four rows the counter stands at 5. The cross brush gets exactly this number, so the
    // failed attempt did not use one up.
    EXPECT_NE(calls().find("brush=realized " + std::to_string(realization) + " hatch=4"), std::string::npos);
    SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    DeleteObject(cross);
    // Brushes the engine refuses.
    SetLastError(0);
    // HS_DIAGCROSS is the last hatch style, so one more is the first value out of range.
    EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, 0), nullptr);
    EXPECT_EQ(CreateDIBPatternBrushPt(eight.bytes.data(), DIB_PAL_COLORS), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The pen is a live object but no bitmap, which gives an invalid handle and not an invalid
    // parameter.
    EXPECT_EQ(CreatePatternBrush(reinterpret_cast<HBITMAP>(GetStockObject(BLACK_PEN))), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(EngineDrawing, PatBltGoesToBitBltWithTheBrushWhenItUsesOne) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(hdc_, blue);
    // PatBlt is given a size and the library a rectangle: 3 by 4 at (1,2) becomes target=1,2,4,6.
    // With no source, the source, its point, the mask and the colour translation are null.
    const std::string blt =
        "BitBlt target=1,2,4,6 source=null from=null mask=null,null " + kTrivial + " xlate=null brush=";
    struct Case {
        DWORD rop;
        // The library's operation is the operation byte of the rop code twice, for foreground and
        // background: PATCOPY gives 0xF0F0, PATINVERT 0x5A5A. Where the operation does not depend
        // on the pattern, the brush and its origin must be null although a brush is selected.
        std::string tail;
    };
    const Case cases[] = {
        {PATCOPY, "solid 0xFF origin=0,0 rop4=0xF0F0"}, {PATINVERT, "solid 0xFF origin=0,0 rop4=0x5A5A"},
        {DSTINVERT, "null origin=null rop4=0x5555"},    {BLACKNESS, "null origin=null rop4=0x0"},
        {WHITENESS, "null origin=null rop4=0xFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(PatBlt(hdc_, 1, 2, 3, 4, c.rop));
        EXPECT_EQ(calls(), blt + c.tail + "\n") << std::hex << c.rop;
    }
    // A negative extent is the same rectangle the other way; BitBlt without a source is PatBlt.
    EXPECT_TRUE(BitBlt(hdc_, 4, 6, -3, -4, nullptr, 0, 0, PATCOPY));
    // From the corner (4,6) the extents -3 and -4 lead back to (1,2), so the same ordered target
    // rectangle must arrive.
    EXPECT_EQ(calls(), blt + "solid 0xFF origin=0,0 rop4=0xF0F0\n");
    // These three operations read a source. PatBlt has none to give, so it must refuse them before
    // the library is called; MERGECOPY does so even though it uses the brush as well.
    for (DWORD rop : {SRCCOPY, SRCAND, MERGECOPY}) {
        SetLastError(0);
        EXPECT_FALSE(PatBlt(hdc_, 1, 2, 3, 4, rop));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // A printer context cannot serve as a source, not even for itself. The empty log below covers
    // this call and the three refusals before it.
    EXPECT_FALSE(BitBlt(hdc_, 0, 0, 1, 1, hdc_, 0, 0, SRCCOPY));
    EXPECT_EQ(calls(), "");
    SelectObject(hdc_, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
}

// Two rows of four pixels of each format, with the first pixel of the top row known:
// bottom-up bitmaps keep the top row last.
struct Format {
    // Palette formats fill colours, and their pixels are indices into it. The wider ones leave it
    // empty and hold the colour in the pixel itself.
    WORD bpp;
    std::vector<ULONG> colours;
    std::vector<BYTE> topRow, bottomRow; // 4 pixels each, padded to 4 bytes
    const char* name;
    const char* xlate;
    const char* pixel;  // the first pixel of the top row, as the double reads it
    const char* device; // its device colour
};

// The first pixel follows from the first bytes of topRow. With 1 bit it is the top bit of 0x80;
// with 4 bits the high half of 0x21, index 2, colour 0x405060. With 16 bits the bytes 00 7C read
// low byte first give 0x7C00, full red in 5-5-5, which widens to 0xFF0000. With 24 and 32 bits the
// order is blue, green, red, so 33 22 11 becomes 0x112233.
const Format kFormats[] = {
    {1,
     {0x000000, 0xFFFFFF},
     {0x80, 0, 0, 0},
     {0x00, 0, 0, 0},
     "1bpp",
     "xlate=0x2 src=0x1 dst=0x8 table 0x0 0xFFFFFF",
     "0x1",
     "0xFFFFFF"},
    {4,
     {0x000000, 0x102030, 0x405060},
     {0x21, 0x00, 0, 0},
     {0, 0, 0, 0},
     "4bpp",
     "xlate=0x2 src=0x1 dst=0x8 table 0x0 0x102030 0x405060",
     "0x2",
     "0x405060"},
    {8,
     {0x000000, 0xABCDEF},
     {1, 0, 0, 0},
     {0, 0, 0, 0},
     "8bpp",
     "xlate=0x2 src=0x1 dst=0x8 table 0x0 0xABCDEF",
     "0x1",
     "0xABCDEF"},
    {16,
     {},
     {0x00, 0x7C, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0},
     "16bpp",
     "xlate=0x0 src=0x2 dst=0x8 masks 0x7C00 0x3E0 0x1F",
     "0x7C00",
     "0xFF0000"},
    {24,
     {},
     {0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     std::vector<BYTE>(12, 0),
     "24bpp",
     "xlate=0x1 src=0x8 dst=0x8",
     "0x112233",
     "0x112233"},
    {32,
     {},
     {0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     std::vector<BYTE>(16, 0),
     "32bpp",
     "xlate=0x1 src=0x8 dst=0x8",
     "0x112233",
     "0x112233"},
};

PackedDib format_dib(const Format& f, bool topDown) {
    // A copy, because the second row is appended to it. The row order in memory and the sign of
    // the height have to change together, so that both variants show the same picture.
    std::vector<BYTE> rows = topDown ? f.topRow : f.bottomRow;
    const std::vector<BYTE>& second = topDown ? f.bottomRow : f.topRow;
    rows.insert(rows.end(), second.begin(), second.end());
    // Each row is padded to 4 bytes already for 1, 4 and 8 bits; wider ones fill theirs.
    return packed_dib(4, topDown ? -2 : 2, f.bpp, f.colours, rows);
}

TEST_F(EngineDrawing, StretchDIBitsHandsTheLibraryTheBitmapInPlace) {
    for (const Format& f : kFormats)
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (topDown ? " top-down" : " bottom-up"));
            // One picture row is drawn from each variant, always the top one. It is the only row
            // with a pixel that is not zero, so taking the wrong row shows at once in the logged
            // pixel.
            PackedDib dib = format_dib(f, topDown);
            // The top row: ySrc counts from the bottom of a bottom-up bitmap.
            const int ySrc = topDown ? 0 : 1;
            // The result is the number of source rows, 1, not of rows drawn: the call below that
            // doubles the height returns 1 as well.
            EXPECT_EQ(StretchDIBits(hdc_, 10, 20, 4, 1, 0, ySrc, 4, 1, dib.bits(), dib.info(), DIB_RGB_COLORS,
                                    SRCCOPY),
                      1);
            const std::string source = std::string(f.name) + " 4x2 " + (topDown ? "top-down" : "bottom-up");
            std::string log = calls();
            // The library counts source rows from the top in both variants, so from=0,0 is
            // expected even where ySrc was 1. At equal size an SRCCOPY goes to CopyBits.
            EXPECT_EQ(log.rfind("CopyBits target=10,20,14,21 source=" + source + " row", 0), 0u) << log;
            EXPECT_NE(log.find(std::string(" pixel=") + f.pixel + " from=0,0 " + kTrivial + " " + f.xlate +
                               " device=" + f.device + "\n"),
                      std::string::npos)
                << log;
            // Twice the size: the library stretches.
            EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 8, 2, 0, ySrc, 4, 1, dib.bits(), dib.info(), DIB_RGB_COLORS,
                                    SRCCOPY),
                      1);
            log = calls();
            EXPECT_EQ(log.rfind("StretchBlt target=0,0,8,2 source=" + source, 0), 0u) << log;
            EXPECT_NE(log.find(std::string("from=0,0,4,1 mask=null ") + kTrivial + " " + f.xlate +
                               " mode=3 device=" + f.device + "\n"),
                      std::string::npos)
                << log;
        }
}

TEST_F(EngineDrawing, StretchDIBitsRoutesByOperationAndHooks) {
    PackedDib dib = format_dib(kFormats[4], true); // 24 bits, top-down
    // Always draws the whole 4 by 2 bitmap with its corner at (10,0); just the target size and the
    // operation vary. Positive sizes other than 4 by 2 mean stretching, a negative width mirrors.
    auto draw = [&](int w, int h, DWORD rop) {
        return StretchDIBits(hdc_, 10, 0, w, h, 0, 0, 4, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, rop);
    };
    struct Case {
        FLONG hooks;
        int w, h;
        DWORD rop;
        std::string start; // the start of the logged line, "" for none
    };
    // StretchBlt is preferred for a stretched copy and receives the mirrored target as it is, with
    // left 10 and right 6. Without that hook the engine makes a bitmap of the target's size and
    // hands it to BitBlt or CopyBits with the edges in order, 6 to 10. CopyBits can only copy, so
    // SRCAND with that hook alone draws nothing.
    const Case cases[] = {
        {kLibraryHooks, 4, 2, SRCAND, "BitBlt target=10,0,14,2 source=24bpp 4x2 top-down row"},
        // The engine stretches for an operation DrvStretchBlt does not take.
        {kLibraryHooks, 8, 4, SRCAND, "BitBlt target=10,0,18,4 source=24bpp 8x4 top-down row332211332211"},
        {kLibraryHooks, -4, 2, SRCCOPY, "StretchBlt target=10,0,6,2 source=24bpp 4x2"},
        {HOOK_BITBLT, 4, 2, SRCCOPY, "BitBlt target=10,0,14,2 source=24bpp 4x2 top-down row"},
        {HOOK_BITBLT, 8, 4, SRCCOPY, "BitBlt target=10,0,18,4 source=24bpp 8x4 top-down"},
        {HOOK_COPYBITS, 8, 4, SRCCOPY, "CopyBits target=10,0,18,4 source=24bpp 8x4 top-down"},
        // Mirrored by the engine: the top row's first pixel is now last.
        {HOOK_COPYBITS, -4, 2, SRCCOPY, "CopyBits target=6,0,10,2 source=24bpp 4x2 top-down row000000"},
        {HOOK_COPYBITS, 4, 2, SRCAND, ""},
        {HOOK_STROKEPATH, 4, 2, SRCCOPY, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hooks) + " " + std::to_string(c.w) + " " + std::to_string(c.rop));
        open(c.hooks);
        // Reports both source rows in every row of the table, including the two where no entry
        // takes the drawing.
        EXPECT_EQ(draw(c.w, c.h, c.rop), 2);
        const std::string log = calls();
        if (c.start.empty())
            EXPECT_EQ(log, "");
        else
            EXPECT_EQ(log.rfind(c.start, 0), 0u) << log;
    }
    // The engine stretches only what can show: the part inside the surface or clip.
    open();
    // The target would reach 110,210, but the surface ends at 100,200. The bitmap made for it is
    // therefore 10 by 10 and not 20 by 20.
    EXPECT_EQ(
        StretchDIBits(hdc_, 90, 190, 20, 20, 0, 0, 4, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCAND), 2);
    EXPECT_EQ(calls().rfind("BitBlt target=90,190,100,200 source=24bpp 10x10 top-down", 0), 0u);
    IntersectClipRect(hdc_, 10, 10, 20, 12);
    // Unclipped, this target has 2000000 * 2000000 pixels, far too many to build. Only the 10 by 2
    // pixels of the clip may be made, which is what the logged bitmap size shows.
    EXPECT_EQ(StretchDIBits(hdc_, -1000000, -1000000, 2000000, 2000000, 0, 0, 4, 2, dib.bits(), dib.info(),
                            DIB_RGB_COLORS, SRCAND),
              2);
    EXPECT_EQ(calls().rfind("BitBlt target=10,10,20,12 source=24bpp 10x2 top-down", 0), 0u);
    // Starts beyond the surface's right and lower edge. That is no error: the rows are reported as
    // drawn and the library is not called.
    EXPECT_EQ(StretchDIBits(hdc_, 200, 200, 8, 8, 0, 0, 4, 2, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCAND),
              2);
    EXPECT_EQ(calls(), "");
}

TEST_F(EngineDrawing, BitBltAndStretchBltCopyFromAMemoryContext) {
    HDC memory = CreateCompatibleDC(hdc_);
    ASSERT_NE(memory, nullptr);
    // Its first bitmap has no bits: nothing to copy from.
    SetLastError(0);
    EXPECT_FALSE(BitBlt(hdc_, 0, 0, 2, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // Gives only the header and the two colours. CreateDIBSection provides the memory for the rows
    // and returns it through bits.
    PackedDib layout = packed_dib(2, 2, 8, {0x000000, 0xABCDEF}, {});
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(hdc_, layout.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr) << GetLastError();
    ASSERT_NE(bits, nullptr);
    // Bottom-up: the top row is the second in memory.
    static_cast<BYTE*>(bits)[4] = 1;
    // The context's first bitmap is kept to be selected again at the end.
    HGDIOBJ first = SelectObject(memory, section);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(DeleteObject(section)); // the context keeps it
    const std::string copied =
        "CopyBits target=5,6,7,8 source=8bpp 2x2 bottom-up row0100 pixel=0x1 from=0,0 " + kTrivial +
        " xlate=0x2 src=0x1 dst=0x8 table 0x0 0xABCDEF device=0xABCDEF\n";
    EXPECT_TRUE(BitBlt(hdc_, 5, 6, 2, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(calls(), copied);
    // The source is the right column of the bitmap, x = 1 with width 1, logged as the rectangle
    // 1,0 to 2,2. The one coloured pixel lies at x = 0, so the pixel read here is 0x0.
    EXPECT_TRUE(StretchBlt(hdc_, 0, 0, 8, 8, memory, 1, 0, 1, 2, SRCCOPY));
    EXPECT_EQ(
        calls().rfind("StretchBlt target=0,0,8,8 source=8bpp 2x2 bottom-up row00 pixel=0x0 from=1,0,2,2", 0),
        0u);
    // A part outside the bitmap, a printer context as the source.
    SetLastError(0);
    // Three columns are asked of a bitmap that is two wide. The engine refuses the whole call and
    // does not cut the source down.
    EXPECT_FALSE(BitBlt(hdc_, 0, 0, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(StretchBlt(hdc_, 0, 0, 3, 2, hdc_, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // A figure on the memory context goes into its bitmap, not to the library.
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0xAB, 0xCD, 0xEF));
    // The outline in the default black pen covers the one pixel, so its colour goes from 0xABCDEF
    // to black.
    EXPECT_TRUE(Rectangle(memory, 0, 0, 1, 1));
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(calls(), "");
    // The section comes back as the previous object although DeleteObject was called on it
    // earlier, as the deletion had to wait while the context held it.
    EXPECT_EQ(SelectObject(memory, first), section);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(CreateDIBSection(hdc_, layout.info(), DIB_PAL_COLORS, &bits, nullptr, 0), nullptr);
}

TEST_F(EngineDrawing, BitmapsTheEngineDoesNotDrawAreRefused) {
    // An 8-bit bottom-up bitmap of 4 by 2 pixels. The rows of the table differ from it in a single
    // respect, so a refusal can be put down to that one change.
    PackedDib good = format_dib(kFormats[2], false);
    // Works on a copy, so that good stays usable for the rows that vary the source rectangle or
    // the usage, and for the comparison of the bytes in the loop.
    auto header = [&](auto change) {
        PackedDib d = good;
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.bytes.data());
        change(*h);
        return d;
    };
    struct Case {
        const char* name;
        PackedDib dib;
        int xSrc, ySrc, w, h;
        UINT usage;
    };
    const Case cases[] = {
        {"3 bits per pixel", header([](BITMAPINFOHEADER& h) { h.biBitCount = 3; }), 0, 0, 4, 2,
         DIB_RGB_COLORS},
        {"two planes", header([](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), 0, 0, 4, 2, DIB_RGB_COLORS},
        {"no width", header([](BITMAPINFOHEADER& h) { h.biWidth = 0; }), 0, 0, 4, 2, DIB_RGB_COLORS},
        {"no rows", header([](BITMAPINFOHEADER& h) { h.biHeight = 0; }), 0, 0, 4, 2, DIB_RGB_COLORS},
        {"short header", header([](BITMAPINFOHEADER& h) { h.biSize = 12; }), 0, 0, 4, 2, DIB_RGB_COLORS},
        {"run-length rows", header([](BITMAPINFOHEADER& h) { h.biCompression = 1; }), 0, 0, 4, 2,
         DIB_RGB_COLORS},
        {"bit fields of 8 bits", header([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }), 0, 0, 4,
         2, DIB_RGB_COLORS},
        {"more colours than pixels take", header([](BITMAPINFOHEADER& h) { h.biClrUsed = 257; }), 0, 0, 4, 2,
         DIB_RGB_COLORS},
        {"rows past 4 GB", header([](BITMAPINFOHEADER& h) {
             // With one byte per pixel this is 65536 * 65537 = 4295032832 bytes, just past
             // 4294967296. In 32 bits the product would wrap to 65536 and look harmless, so the
             // size has to be computed wider.
             h.biWidth = 0x10000;
             h.biHeight = 0x10001;
         }),
         0, 0, 4, 2, DIB_RGB_COLORS},
        {"palette indices", good, 0, 0, 4, 2, DIB_PAL_COLORS},
        {"a source past the right", good, 1, 0, 4, 2, DIB_RGB_COLORS},
        {"a source past the top", good, 0, 1, 4, 2, DIB_RGB_COLORS},
        {"a negative source corner", good, -1, 0, 2, 2, DIB_RGB_COLORS},
        {"a mirrored source", good, 0, 0, -4, 2, DIB_RGB_COLORS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        // A refused bitmap yields 0 rows, which sets it apart from a target outside the clip,
        // where the source rows are still reported.
        EXPECT_EQ(StretchDIBits(hdc_, 0, 0, 4, 2, c.xSrc, c.ySrc, c.w, c.h, c.dib.bits(), c.dib.info(),
                                c.usage, SRCCOPY),
                  0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        // The same header makes a brush only where the bitmap itself is good.
        HBRUSH brush = CreateDIBPatternBrushPt(c.dib.bytes.data(), c.usage);
        // A brush takes no source rectangle, so the rows with a bad rectangle but an unchanged
        // bitmap do make one. The palette row has the good bytes too, but its usage is refused.
        EXPECT_EQ(brush != nullptr, c.dib.bytes == good.bytes && c.usage == DIB_RGB_COLORS);
        if (brush)
            DeleteObject(brush);
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(EngineDrawing, EnginePathsEnumerateRecordByRecord) {
    PATHOBJ* ppo = EngCreatePath();
    ASSERT_NE(ppo, nullptr);
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    // An empty path still yields a result the caller can use: no further record, and a count of 0
    // in the structure.
    EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));
    EXPECT_EQ(pd.count, 0u);
    POINTFIX line[] = {{16, 0}, {16, 16}}, curve[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    // Lines with no move start at the origin; a closed figure goes on from its start.
    EXPECT_TRUE(PATHOBJ_bPolyLineTo(ppo, line, 2));
    EXPECT_TRUE(PATHOBJ_bCloseFigure(ppo));
    EXPECT_TRUE(PATHOBJ_bPolyBezierTo(ppo, curve, 3));
    // Curves take three points each, so four are refused, and as a whole: the curve count below
    // stays at 3.
    EXPECT_FALSE(PATHOBJ_bPolyBezierTo(ppo, curve, 4));
    EXPECT_TRUE(PATHOBJ_bMoveTo(ppo, POINTFIX{-5, 40}));
    EXPECT_EQ(ppo->fl, ULONG(PO_BEZIERS));
    // Two lines and one curve. The closing edge and the lone move at the end do not count.
    EXPECT_EQ(ppo->cCurves, 3u);
    RECTFX bounds;
    // The move to (-5,40) has no line after it but still widens the box, on the left and at the
    // bottom. The origin comes in as the start that the first lines took.
    PATHOBJ_vGetBounds(ppo, &bounds);
    EXPECT_EQ(bounds.xLeft, -5);
    EXPECT_EQ(bounds.yTop, 0);
    EXPECT_EQ(bounds.xRight, 16);
    EXPECT_EQ(bounds.yBottom, 40);
    // The first record is the origin and two line points, closed. The curve needs a new figure, so
    // a record with just its start, the origin again, comes before the three curve points. The
    // last record is the lone move, which begins and ends its figure at once.
    const struct {
        FLONG flags;
        ULONG count;
        FIX firstX;
    } expected[] = {
        {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, 3, 0},
        {PD_BEGINSUBPATH, 1, 0},
        {PD_BEZIERS | PD_ENDSUBPATH, 3, 1},
        {PD_BEGINSUBPATH | PD_ENDSUBPATH, 1, -5},
    };
    // Enumerated twice, with a restart after the first record in between.
    PATHOBJ_vEnumStart(ppo);
    // Moves past the first record, so that the restart in the first pass begins from the middle of
    // an enumeration.
    EXPECT_TRUE(PATHOBJ_bEnum(ppo, &pd));
    for (int pass = 0; pass < 2; ++pass) {
        PATHOBJ_vEnumStart(ppo);
        for (size_t i = 0; i < std::size(expected); ++i) {
            // The return value says whether more records follow, not whether this one is good. It
            // is false for the fourth record, which is filled all the same, so a loop that stops
            // before using it would lose the last figure.
            EXPECT_EQ(PATHOBJ_bEnum(ppo, &pd) != 0, i + 1 < std::size(expected)) << i;
            EXPECT_EQ(pd.flags, expected[i].flags) << i;
            EXPECT_EQ(pd.count, expected[i].count) << i;
            EXPECT_EQ(pd.pptfx[0].x, expected[i].firstX) << i;
        }
    }
    EngDeletePath(ppo);
    EXPECT_EQ(KavPlat_EngineLivePaths(), 0u);
    // Objects the engine did not make answer as empty ones.
    PATHOBJ foreign{};
    EXPECT_FALSE(PATHOBJ_bMoveTo(&foreign, POINTFIX{}));
    EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &pd));
    // The realization pointer is set by hand. It is handed back as it stands, but a new block is
    // refused since no realization is under way for this object.
    BRUSHOBJ brush{KAVPLAT_BRUSH_NOT_SOLID, &foreign, 0};
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), &foreign);
    EXPECT_EQ(BRUSHOBJ_pvAllocRbrush(&brush, 16), nullptr);
    EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), DDI_ERROR);
    // Without a translation object the colour passes through unchanged.
    EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 0x123456), 0x123456u);
    EXPECT_EQ(CLIPOBJ_ppoGetPath(nullptr), nullptr);
}

} // namespace
