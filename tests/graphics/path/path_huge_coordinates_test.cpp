// Path calls whose device coordinates lie far off the page, up to the largest 28.4 values
// the engine hands over: the bounds of the drawing are whole, so a clip that does not hold
// the drawing still goes to the printer, and the figure goes in its float form.
#include <gtest/gtest.h>

#include <array>

#include "drawing_fixture.h"

namespace {

using namespace drawtest;

constexpr int kMax = 2147483647;
constexpr int kMin = -2147483647 - 1;
// 2^27 - 1: its 28.4 value is the last whole pixel below the largest 28.4 value.
constexpr int k2p27 = 134217727;

struct HugeCase {
    const char* what;
    Draw draw;
    std::string records; // the page's records after the clip
    // Fields of the first record of a name: {record, field, value}.
    std::vector<std::array<std::string, 3>> fields;
};

class PathHugeCoordinates : public DrawingTest {};

TEST_F(PathHugeCoordinates, DeviceCoordinatesOf2To27AndMoreOverflowNoBounds) {
    const std::vector<HugeCase> cases = {
        {"a rectangle to x 2^27 - 1",
         [](HDC dc) { Rectangle(dc, 0, 0, k2p27, 10); },
         "AD AH AJ AK Cg ",
         {{"Cg", "left", "0"}, {"Cg", "right", "1.3421773e+08"}, {"Cg", "bottom", "10"}}},
        {"a line to x 2^27 - 1",
         [](HDC dc) {
             MoveToEx(dc, 0, 0, nullptr);
             LineTo(dc, k2p27, 10);
         },
         "AD AH BA BB Bp AK BD ",
         {{"AK", "draw_mode", "1"}}},
        {"a rectangle over the whole int range",
         [](HDC dc) { Rectangle(dc, kMin, kMin, kMax, kMax); },
         "AD AH AJ AK Cg ",
         {{"Cg", "left", "-1.3421773e+08"}, {"Cg", "right", "1.3421773e+08"}}},
        {"an ellipse over the whole int range",
         [](HDC dc) { Ellipse(dc, kMin, kMin, kMax, kMax); },
         "AD AH AJ AK Cc ",
         {{"AK", "draw_mode", "3"}}},
        {"a line across the whole int range",
         [](HDC dc) {
             MoveToEx(dc, kMin, kMin, nullptr);
             LineTo(dc, kMax, kMax);
         },
         "AD AH BA Bb Bp AK BD ",
         {}},
        {"a polygon on the corners of the int range",
         [](HDC dc) {
             const POINT pts[] = {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}};
             Polygon(dc, pts, 4);
         },
         "AD AH AJ AK Cg ",
         {}},
        {"an ellipse scaled a millionfold",
         [](HDC dc) {
             SetGraphicsMode(dc, GM_ADVANCED);
             const XFORM big{1000000.0f, 0, 0, 1000000.0f, 0, 0};
             SetWorldTransform(dc, &big);
             Ellipse(dc, -2000000, -2000000, 2000000, 2000000);
         },
         "AD AH AJ AK Cc ",
         {}},
        {"a stroked point at the largest 28.4 value is one unit before it",
         [](HDC dc) {
             selectNullBrush(dc);
             const POINT pts[] = {{kMax, kMax}, {kMax, kMax}, {kMax, kMax}, {kMax, kMax}};
             Polygon(dc, pts, 4);
         },
         "AD AH AF AK Cg ",
         {{"AF", "join", "2"}, {"Cg", "right", "1.3421773e+08"}}},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The clip holds none of these drawings whole, so it must go out first.
        const Page page = printOne([&](HDC dc) {
            IntersectClipRect(dc, 0, 0, 100, 100);
            c.draw(dc);
        });
        ASSERT_GE(page.size(), 2u) << ops(page);
        EXPECT_EQ(page[0].op, "AR");
        EXPECT_EQ(page[1].op, "AB") << ops(page);
        const Page rest(page.begin() + 2, page.end());
        EXPECT_EQ(ops(rest), c.records);
        for (const auto& [op, name, value] : c.fields)
            EXPECT_EQ(field(first(rest, op), name), value) << op << " " << name;
    }
}

} // namespace
