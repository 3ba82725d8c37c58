// Path calls drawn through a device context of the sample printer, each checked by the
// records its page carries: the printer's own rectangle and ellipse, general paths with
// lines and Beziers, both fill rules, and every kind of pen.
#include <gtest/gtest.h>

#include <array>

#include "drawing_fixture.h"

namespace {

using namespace drawtest;

// Each row of the tables below is drawn as a document of its own and checked twice, first by the
// complete sequence of record names and then by chosen fields. printOne restores the default pen,
// brush, transform and fill mode before drawing, so rows do not affect each other, and a row that
// selects no pen or brush gets the black pen and the white brush. The last test works without a
// table: it draws two figures under a scale on one page and finds its matrix records by position.
struct FigureCase {
    const char* what;
    Draw draw;
    std::string records;
    // Fields of the first record of a name: {record, field, value}.
    std::vector<std::array<std::string, 3>> fields;
};

class PathFigures : public DrawingTest {
protected:
    // Field values are compared as the reader's text, so 200.5 must match character for character.
    // A record that is absent is reported by first() and then yields "(none)", so the remaining
    // checks still run.
    void expectCases(const std::vector<FigureCase>& cases) {
        for (const FigureCase& c : cases) {
            SCOPED_TRACE(c.what);
            const Page page = printOne(c.draw);
            EXPECT_EQ(ops(page), c.records);
            for (const auto& [op, name, value] : c.fields)
                EXPECT_EQ(field(first(page, op), name), value) << op << " " << name;
        }
    }
};

// As an open polyline the four points give three lines, hence the count of 3 in B0; as a polygon
// they also get the closing BC.
const POINT kZigzag[] = {{100, 100}, {200, 150}, {300, 100}, {400, 150}};

// The draw_mode of AK is 1 for stroke, 2 for fill and 3 for both. Corners given in reverse order,
// 300, 400, 100, 200, still come out with left 100 and bottom 400. Whole coordinates go as CG and
// CC, fractional ones as Cg and Cc.
TEST_F(PathFigures, RectanglesAndEllipsesGoAsTheirOwnFigures) {
    expectCases({
        {"stroked rectangle",
         [](HDC dc) {
             // Without a brush there is nothing to fill, so AJ is absent; the null pen in other
             // rows removes AD and AH in the same way.
             selectNullBrush(dc);
             Rectangle(dc, 100, 200, 300, 400);
         },
         "AR AD AH AK CG ",
         {{"AK", "draw_mode", "1"},
          {"CG", "left", "100"},
          {"CG", "top", "200"},
          {"CG", "right", "300"},
          {"CG", "bottom", "400"},
          {"AD", "width", "1"},
          {"AH", "kind", "1"}}},
        {"filled and stroked rectangle",
         [](HDC dc) { Rectangle(dc, 300, 400, 100, 200); },
         "AR AD AH AJ AK CG ",
         {{"AK", "draw_mode", "3"},
          {"AJ", "fill_rule", "1"},
          {"CG", "left", "100"},
          {"CG", "bottom", "400"}}},
        {"filled rectangle",
         [](HDC dc) {
             selectNullPen(dc);
             Rectangle(dc, 100, 200, 300, 400);
         },
         "AR AJ AK CG ",
         {{"AK", "draw_mode", "2"}}},
        {"stroked ellipse",
         [](HDC dc) {
             selectNullBrush(dc);
             // The centre is the middle of the box, (100 + 300) / 2 = 200 and (200 + 600) / 2 =
             // 400, and the radii are half its sides, 100 and 200.
             Ellipse(dc, 100, 200, 300, 600);
         },
         "AR AD AH AK CC ",
         {{"CC", "cx", "200"},
          {"CC", "cy", "400"},
          {"CC", "rx", "100"},
          {"CC", "ry", "200"},
          {"CC", "end_angle", "360"}}},
        {"filled ellipse of an odd width",
         [](HDC dc) {
             selectNullPen(dc);
             // A width of 201 puts the centre at 200.5 with a radius of 100.5, which whole numbers
             // cannot carry.
             Ellipse(dc, 100, 200, 301, 600);
         },
         "AR AJ AK Cc ",
         {{"AK", "draw_mode", "2"}, {"Cc", "cx", "200.5"}, {"Cc", "rx", "100.5"}}},
        {"stroked point: a rectangle one 28.4 unit wide with round joins",
         [](HDC dc) {
             selectNullBrush(dc);
             // Both corners coincide, so the figure is widened by one sixteenth of a dot, 0.0625,
             // to 50.0625 and 60.0625.
             Rectangle(dc, 50, 60, 50, 60);
         },
         "AR AD AH AF AK Cg ",
         {{"AF", "join", "2"},
          {"Cg", "left", "50"},
          {"Cg", "right", "50.0625"},
          {"Cg", "bottom", "60.0625"}}},
    });
}

TEST_F(PathFigures, GeneralPathsGoAsPathRecords) {
    expectCases({
        {"polyline",
         [](HDC dc) { Polyline(dc, kZigzag, 4); },
         "AR AD AH BA BB B0 AK BD ",
         {{"BB", "x", "100"}, {"BB", "y", "100"}, {"B0", "count", "3"}, {"AK", "draw_mode", "1"}}},
        {"Beziers",
         [](HDC dc) {
             // Seven points are one start and two groups of three, which makes two segments.
             const POINT pts[] = {{100, 100}, {150, 50},  {250, 50}, {300, 100},
                                  {350, 150}, {450, 150}, {500, 100}};
             PolyBezier(dc, pts, 7);
         },
         "AR AD AH BA BB BU AK BD ",
         {{"BU", "segments", "2"}}},
        {"polygon, alternate fill",
         [](HDC dc) { Polygon(dc, kZigzag, 4); },
         "AR AD AH AJ BA BB B0 BC AK BD ",
         {{"AJ", "fill_rule", "1"}, {"AK", "draw_mode", "3"}}},
        {"polygon, winding fill",
         [](HDC dc) {
             // The fill mode reaches the printer as fill_rule 2, where the default alternate mode
             // gives 1.
             SetPolyFillMode(dc, WINDING);
             selectNullPen(dc);
             Polygon(dc, kZigzag, 4);
         },
         "AR AJ BA BB B0 BC AK BD ",
         {{"AJ", "fill_rule", "2"}, {"AK", "draw_mode", "2"}}},
        {"a path of two figures filled",
         [](HDC dc) {
             selectNullPen(dc);
             BeginPath(dc);
             Polygon(dc, kZigzag, 4);
             // The second figure opens with its own BB inside the same path, and a single AK
             // paints both together.
             Rectangle(dc, 500, 500, 600, 600);
             EndPath(dc);
             FillPath(dc);
         },
         "AR AJ BA BB B0 BC BB B0 BC AK BD ",
         {}},
        {"a path of moves alone strokes nothing",
         [](HDC dc) {
             BeginPath(dc);
             MoveToEx(dc, 10, 20, nullptr);
             // Each move leaves a BB, but with no line to stroke neither AK nor BD follows.
             MoveToEx(dc, 30, 40, nullptr);
             EndPath(dc);
             StrokePath(dc);
         },
         "AR AD AH BA BB BB ",
         {{"BB", "x", "10"}}},
    });
}

TEST_F(PathFigures, EveryKindOfPen) {
    // The lambda below captures this array by reference, which holds because expectCases runs
    // every row before returning.
    const DWORD user[] = {6, 2};
    expectCases({
        {"cosmetic dashed pen: the ellipse goes as a path, the dashes in steps of 600 / 25 dots",
         [](HDC dc) {
             // One step is 600 / 25 = 24 dots, so the dash of 432 is 18 steps and the gap of 144
             // is 6.
             selectPen(dc, CreatePen(PS_DASH, 1, 0));
             selectNullBrush(dc);
             Ellipse(dc, 100, 200, 300, 600);
         },
         "AR AD AH BA BB Bu BC AK BD ",
         {{"AH", "kind", "6"}, {"AH", "elements", "[432,144]"}}},
        // The dotted one-pixel pen has no style pattern of its own: its figures go direct,
        // drawn with the line style 1, 1 it sets.
        {"cosmetic alternate pen: the ellipse goes as an ellipse record",
         [](HDC dc) {
             const LOGBRUSH brush{BS_SOLID, 0, 0};
             // A cosmetic pen made this way must have width 1, and a dash array belongs only to
             // PS_USERSTYLE, hence the zero count and the null pointer.
             selectPen(dc, ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr));
             selectNullBrush(dc);
             Ellipse(dc, 100, 200, 300, 600);
         },
         "AR AD AH AK CC ",
         {{"AH", "count", "2"}, {"AH", "elements", "[1,1]"}, {"CC", "rx", "100"}}},
        {"cosmetic alternate pen: the rectangle goes as a box record",
         [](HDC dc) {
             const LOGBRUSH brush{BS_SOLID, 0, 0};
             selectPen(dc, ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &brush, 0, nullptr));
             selectNullBrush(dc);
             Rectangle(dc, 100, 200, 300, 400);
         },
         "AR AD AH AK CG ",
         {{"AH", "count", "2"}, {"AH", "elements", "[1,1]"}}},
        {"geometric pen: the rectangle stays direct",
         [](HDC dc) {
             // A geometric pen sends join, cap and miter limit ahead of its width, where a
             // cosmetic one starts at AD. Miter join and flat cap are both value 1.
             selectPen(dc, geometricPen(PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 8));
             selectNullBrush(dc);
             Rectangle(dc, 100, 200, 300, 400);
         },
         "AR AF AE AG AD AH AK CG ",
         {{"AF", "join", "1"}, {"AE", "cap", "1"}, {"AG", "miter", "10"}, {"AD", "width", "8"}}},
        {"geometric pen: the ellipse goes as a path",
         [](HDC dc) {
             // Round cap and round join are the zero values of the style bits, so naming neither
             // selects both, sent as 2 and 2.
             selectPen(dc, geometricPen(PS_SOLID, 8));
             selectNullBrush(dc);
             Ellipse(dc, 100, 200, 300, 600);
         },
         "AR AF AE AG AD AH BA BB Bu BC AK BD ",
         {{"AF", "join", "2"}, {"AE", "cap", "2"}}},
        {"geometric pen of the user's dashes",
         [&](HDC dc) {
             // The user's lengths 6 and 2 arrive as given and are not multiplied by the width of
             // 4.
             selectPen(dc, geometricPen(PS_USERSTYLE | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL, 4, 2, user));
             Polyline(dc, kZigzag, 4);
         },
         "AR AF AE AG AD AH BA BB B0 AK BD ",
         {{"AF", "join", "3"}, {"AE", "cap", "3"}, {"AH", "kind", "6"}, {"AH", "elements", "[6,2]"}}},
        {"geometric dashed pen: its dashes in world units, unscaled",
         [](HDC dc) {
             // Here the dashes do depend on the pen: 24 and 8 are six and two times its width of
             // 4.
             selectPen(dc, geometricPen(PS_DASH, 4));
             Polyline(dc, kZigzag, 4);
         },
         "AR AF AE AG AD AH BA BB B0 AK BD ",
         {{"AH", "elements", "[24,8]"}, {"AD", "width", "4"}}},
    });
}

TEST_F(PathFigures, GeometricPenThroughAScaleSendsTheCombinedMatrixThenThePageMatrix) {
    const Page page = printOne([](HDC dc) {
        selectPen(dc, geometricPen(PS_SOLID, 3));
        // SetWorldTransform works only in advanced mode, and the defaults leave the context in
        // compatible mode.
        SetGraphicsMode(dc, GM_ADVANCED);
        const XFORM scale{2, 0, 0, 3, 0, 0};
        SetWorldTransform(dc, &scale);
        Polyline(dc, kZigzag, 4);
        // The transform keeps a rectangle from the printer's own figure.
        selectNullBrush(dc);
        // This second figure shows that the pen records are sent anew and the matrix is switched
        // and restored again for each stroke.
        Rectangle(dc, 10, 10, 20, 20);
    });
    // The points come before the first Aa and are already scaled, so the combined matrix serves
    // the pen. It multiplies 0.12 by 2 to 0.24 and -0.12 by 3 to about -0.36, the odd last digits
    // being float rounding.
    EXPECT_EQ(ops(page), "AR AF AE AG AD AH BA BB B0 Aa AK BD Aa AF AE AG AD AH BA BB B0 BC Aa AK BD Aa ");
    // The page matrix of the sample page takes dots to the printer's points (0.12 a dot,
    // y upward): the pen's scale goes first, the page matrix second, and then the page
    // matrix alone comes back.
    EXPECT_EQ(field(first(page, "Aa"), "matrix"),
              R"({"m11": 0.24, "m12": 0, "m21": 0, "m22": -0.35999998, "dx": 11.905512, "dy": 829.98425})");
    // The first Aa stands at index 9, so searching from 10 finds the one at 12, which restores the
    // page matrix after the stroke.
    EXPECT_EQ(field(first(page, "Aa", 10), "matrix"),
              R"({"m11": 0.12, "m12": 0, "m21": 0, "m22": -0.12, "dx": 11.905512, "dy": 829.98425})");
    // The points are device points: the world transform applied by the engine.
    EXPECT_EQ(field(first(page, "BB"), "x"), "200");
    // The zigzag starts at (100, 100), which the scale takes to 100 * 2 = 200 and 100 * 3 = 300.
    EXPECT_EQ(field(first(page, "BB"), "y"), "300");
}

} // namespace
