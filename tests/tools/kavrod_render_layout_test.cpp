// kavrod render of the sheets a layout makes: an eight-page script printed 4-up, as a
// 2 x 2 poster and as a booklet, drawn at 75 dpi. Each page carries in each quarter a mark
// that tells the page, the quarter and which way the page's right and down point: a black
// square with, to its right, one bar for each page number and, below it, one dot for each
// quarter (1 to 4). The test finds every mark on every sheet and checks that the right
// pages lie in the right cells, turned as the sheets come out of the printer.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"

namespace {

using kavtest::quoted;

// The mark, in the page's pixels (600 dpi) from the top left corner of its quarter.
constexpr int kMarkInset = 200; // of the square from the quarter's corner
constexpr int kSquare = 400;    // side of the square
constexpr int kFirst = 460;     // from the square's centre to the first bar's or dot's centre
constexpr int kPitch = 180;     // from one bar (dot) to the next
constexpr int kThin = 100;      // width of a bar, side of a dot
constexpr int kBarLength = 240; // length of a bar, across its row
constexpr int kQuarterX = 2380; // of the quarters: under half the imageable width of Letter
constexpr int kQuarterY = 3400; //                  just past half its height

// The eight pages: page n has the mark of n in each of its quarters.
std::string l_eightPages() {
    std::string script = R"({"pages": [)";
    for (int n = 1; n <= 8; ++n) {
        script += std::string(n > 1 ? ", " : "") + R"({"draw": [{"op": "Pen", "style": "null"},
            {"op": "Brush", "style": "solid", "color": "#000000"})";
        const auto rect = [&script](int l, int t, int w, int h) {
            script += R"(, {"op": "Rectangle", "left": )" + std::to_string(l) + R"(, "top": )" +
                      std::to_string(t) + R"(, "right": )" + std::to_string(l + w) + R"(, "bottom": )" +
                      std::to_string(t + h) + "}";
        };
        for (int q = 0; q < 4; ++q) {
            const int x = kMarkInset + (q % 2) * kQuarterX, y = kMarkInset + (q / 2) * kQuarterY;
            const int cx = x + kSquare / 2, cy = y + kSquare / 2;
            rect(x, y, kSquare, kSquare);
            for (int i = 0; i < n; ++i)
                rect(cx + kFirst + i * kPitch - kThin / 2, cy - kBarLength / 2, kThin, kBarLength);
            for (int j = 0; j <= q; ++j)
                rect(cx - kThin / 2, cy + kFirst + j * kPitch - kThin / 2, kThin, kThin);
        }
        script += "]}";
    }
    return script + "]}";
}

// A found mark: its page and quarter, the centre of its square in the sheet's pixels, and
// the sheet's directions of the page's right (bars) and down (dots), as unit steps.
struct Mark {
    int page = 0, quarter = 0;
    double x = 0, y = 0;
    int rightX = 0, rightY = 0, downX = 0, downY = 0;
};

struct Blob {
    int minX, minY, maxX, maxY;
    long area;
    double cx() const { return (minX + maxX) / 2.0; }
    double cy() const { return (minY + maxY) / 2.0; }
};

// The dark blobs of a sheet that do not touch its edge (a mark cut by the edge of a tile is
// no mark), four-connected.
std::vector<Blob> l_blobs(cairo_surface_t* surface) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface),
              stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const auto dark = [&](int x, int y) {
        const unsigned char* p = data + size_t(y) * size_t(stride) + size_t(x) * 4;
        return p[0] < 128 && p[1] < 128 && p[2] < 128;
    };
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    std::vector<Blob> blobs;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[size_t(y0) * size_t(w) + size_t(x0)] || !dark(x0, y0))
                continue;
            Blob b{x0, y0, x0, y0, 0};
            stack.assign(1, {x0, y0});
            seen[size_t(y0) * size_t(w) + size_t(x0)] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++b.area;
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
                for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        !seen[size_t(ny) * size_t(w) + size_t(nx)] && dark(nx, ny)) {
                        seen[size_t(ny) * size_t(w) + size_t(nx)] = 1;
                        stack.emplace_back(nx, ny);
                    }
            }
            if (b.minX > 0 && b.minY > 0 && b.maxX < w - 1 && b.maxY < h - 1)
                blobs.push_back(b);
        }
    return blobs;
}

// The marks of a sheet's picture: each square (the largest blobs) with the bars and dots
// that follow it, pitch by pitch, in one of the four directions.
std::vector<Mark> l_marks(const std::string& png) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    std::vector<Mark> marks;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << png << " does not load";
        cairo_surface_destroy(surface);
        return marks;
    }
    const std::vector<Blob> blobs = l_blobs(surface);
    cairo_surface_destroy(surface);
    long largest = 0;
    for (const Blob& b : blobs)
        largest = std::max(largest, b.area);
    for (const Blob& square : blobs) {
        if (square.area * 2 < largest)
            continue;
        const double scale = (square.maxX - square.minX + 1) / double(kSquare); // sheet pixels a page pixel
        const double slack = 40 * scale + 1.5;
        // The blobs that follow the square in direction (dx, dy): bars (bar = true) or dots.
        const auto run = [&](int dx, int dy, bool bar) {
            int count = 0;
            for (;; ++count) {
                const double along = (kFirst + count * kPitch) * scale;
                const double ex = square.cx() + dx * along, ey = square.cy() + dy * along;
                const auto at = std::find_if(blobs.begin(), blobs.end(), [&](const Blob& b) {
                    const bool isBar = b.area * 11 > largest; // a bar holds 0.15 of a square, a dot 0.06
                    return isBar == bar && b.area * 2 < largest && std::abs(b.cx() - ex) <= slack &&
                           std::abs(b.cy() - ey) <= slack;
                });
                if (at == blobs.end())
                    return count;
            }
        };
        Mark m;
        m.x = square.cx(), m.y = square.cy();
        for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
            if (const int bars = run(dx, dy, true); bars > 0)
                m.page = bars, m.rightX = dx, m.rightY = dy;
            if (const int dots = run(dx, dy, false); dots > 0)
                m.quarter = dots - 1, m.downX = dx, m.downY = dy;
        }
        if (m.page > 0 && m.quarter >= 0 && (m.downX != 0 || m.downY != 0))
            marks.push_back(m);
    }
    return marks;
}

// A rendered side as kavrod render's line tells it, with the marks of its picture.
struct Sheet {
    int sheet = 0;
    std::string side;             // "front" or "back"
    double width = 0, height = 0; // of the picture, in pixels
    std::vector<Mark> marks;
};

class KavrodRenderLayout : public kavtest::InstalledMachineTest {
protected:
    // The sides of the eight pages printed with the settings and rendered at 75 dpi.
    std::vector<Sheet> printAndRender(const std::string& name, const std::string& settings) {
        const std::string script = input("eight.json", l_eightPages()), prn = file(name + ".prn");
        kavtest::ToolResult r = print(settings + " --output " + quoted(prn) + " " + script);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string pattern = file(name + "-%03d.png");
        r = run(kavrod() + " render " + quoted(prn) + " --dpi 75 --out " + quoted(pattern));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::vector<Sheet> sheets;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            Sheet s;
            s.sheet = j["sheet"], s.side = j["side"];
            std::string number = std::to_string(sheets.size() + 1);
            number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
            const std::string path = file(name + "-" + number + ".png");
            s.marks = l_marks(path);
            cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
            s.width = cairo_image_surface_get_width(surface),
            s.height = cairo_image_surface_get_height(surface);
            cairo_surface_destroy(surface);
            sheets.push_back(s);
        }
        return sheets;
    }
};

// The marks of one page on a sheet, by quarter.
std::map<int, Mark> l_page(const Sheet& sheet, int page) {
    std::map<int, Mark> quarters;
    for (const Mark& m : sheet.marks)
        if (m.page == page)
            quarters[m.quarter] = m;
    return quarters;
}

// The four quarters of a page lie as the page's right and down say: the second quarter to
// the right of the first, the third below it.
void l_expectQuarters(const std::map<int, Mark>& q, const std::string& where) {
    ASSERT_EQ(q.size(), 4u) << where;
    for (const auto& [other, rightwards] : {std::pair{1, true}, {2, false}}) {
        const Mark &first = q.at(0), &m = q.at(other);
        const double dx = m.x - first.x, dy = m.y - first.y;
        const int ux = rightwards ? first.rightX : first.downX, uy = rightwards ? first.rightY : first.downY;
        EXPECT_GT(dx * ux + dy * uy, 0) << where << ": quarter " << other + 1;
        EXPECT_LT(std::abs(dx * uy - dy * ux), 4) << where << ": quarter " << other + 1; // along that line
    }
}

// Every mark of a sheet points the same way: right (rx, ry), down (dx, dy).
void l_expectTurn(const Sheet& sheet, int rx, int ry, int dx, int dy, const std::string& where) {
    for (const Mark& m : sheet.marks)
        EXPECT_TRUE(m.rightX == rx && m.rightY == ry && m.downX == dx && m.downY == dy)
            << where << ": page " << m.page << " quarter " << m.quarter + 1 << " right (" << m.rightX << ", "
            << m.rightY << ") down (" << m.downX << ", " << m.downY << ")";
}

TEST_F(KavrodRenderLayout, FourUpSheetsHoldFourPagesEachInRowsUpright) {
    const std::vector<Sheet> sheets = printAndRender("nup", "--set nup=4");
    ASSERT_EQ(sheets.size(), 2u);
    for (size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        const std::string where = "sheet " + std::to_string(s + 1);
        EXPECT_EQ(sheet.sheet, int(s + 1)) << where;
        EXPECT_EQ(sheet.side, "front") << where;
        EXPECT_EQ(sheet.marks.size(), 16u) << where;
        l_expectTurn(sheet, 1, 0, 0, 1, where);
        // Pages left to right, then top to bottom: cell c of sheet s holds page 4s + c + 1.
        for (int cell = 0; cell < 4; ++cell) {
            const int page = int(s) * 4 + cell + 1;
            const std::map<int, Mark> q = l_page(sheet, page);
            l_expectQuarters(q, where + " page " + std::to_string(page));
            if (q.count(0) == 0)
                continue;
            EXPECT_EQ(q.at(0).x > sheet.width / 2, cell % 2 == 1) << where << " page " << page;
            EXPECT_EQ(q.at(0).y > sheet.height / 2, cell / 2 == 1) << where << " page " << page;
        }
    }
}

TEST_F(KavrodRenderLayout, PosterTilesShowEachPageQuarterByQuarter) {
    const std::vector<Sheet> sheets =
        printAndRender("poster", "--set page_layout=poster --set poster_tiles=514");
    ASSERT_EQ(sheets.size(), 32u);
    for (size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        const std::string where = "sheet " + std::to_string(s + 1);
        EXPECT_EQ(sheet.sheet, int(s + 1)) << where;
        EXPECT_EQ(sheet.side, "front") << where;
        // Tiles of a page left to right, then top to bottom: tile t shows quarter t, enlarged
        // twice, near its top left corner.
        ASSERT_EQ(sheet.marks.size(), 1u) << where;
        const Mark& m = sheet.marks[0];
        EXPECT_EQ(m.page, int(s / 4 + 1)) << where;
        EXPECT_EQ(m.quarter, int(s % 4)) << where;
        EXPECT_LT(m.x, sheet.width / 3) << where;
        EXPECT_LT(m.y, sheet.height / 3) << where;
        l_expectTurn(sheet, 1, 0, 0, 1, where);
    }
}

// The booklet of the eight pages: two sheets printed on both sides, the pages of each side
// beside the fold (left, right) as the reader of the folded booklet sees them.
constexpr struct {
    int sheet;
    const char* side;
    int left, right;
} kBooklet[] = {{1, "front", 8, 1}, {1, "back", 2, 7}, {2, "front", 6, 3}, {2, "back", 4, 5}};

TEST_F(KavrodRenderLayout, BookletSidesHoldTheirPagesInFoldingOrder) {
    const std::vector<Sheet> sheets = printAndRender("booklet", "--set page_layout=booklet");
    ASSERT_EQ(sheets.size(), std::size(kBooklet));
    for (size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        const std::string where = "side " + std::to_string(s + 1);
        // Each side lies across, the sheet turned as its pages are read, the pages upright.
        EXPECT_GT(sheet.width, sheet.height) << where;
        EXPECT_EQ(sheet.marks.size(), 8u) << where;
        l_expectTurn(sheet, 1, 0, 0, 1, where);
        const std::map<int, Mark> left = l_page(sheet, kBooklet[s].left),
                                  right = l_page(sheet, kBooklet[s].right);
        l_expectQuarters(left, where + " page " + std::to_string(kBooklet[s].left));
        l_expectQuarters(right, where + " page " + std::to_string(kBooklet[s].right));
        if (left.count(0) == 1 && right.count(0) == 1) {
            EXPECT_LT(left.at(0).x, sheet.width / 2) << where;
            EXPECT_GT(right.at(0).x, sheet.width / 2) << where;
        }
    }
}

// A booklet is printed on both sides of its sheets (turned on the short edge), whatever the
// duplex setting: its sides are the fronts and backs of two sheets.
TEST_F(KavrodRenderLayout, BookletSidesAreFrontsAndBacksOfItsSheets) {
    const std::vector<Sheet> sheets = printAndRender("booklet", "--set page_layout=booklet");
    ASSERT_EQ(sheets.size(), std::size(kBooklet));
    for (size_t s = 0; s < sheets.size(); ++s) {
        EXPECT_EQ(sheets[s].sheet, kBooklet[s].sheet) << "side " << s + 1;
        EXPECT_EQ(sheets[s].side, kBooklet[s].side) << "side " << s + 1;
    }
}

// ---- binding margins --------------------------------------------------------------------

// The dark pixels' bounding box of a picture: left, top, right, bottom (inclusive), and
// the picture's size.
struct DarkBox {
    int left = -1, top = -1, right = -1, bottom = -1, width = 0, height = 0;
};
DarkBox l_darkBox(const std::string& path) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    DarkBox b;
    b.width = cairo_image_surface_get_width(surface);
    b.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; data != nullptr && y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const unsigned char* p = data + y * stride + 4 * x;
            if (p[0] + p[1] + p[2] >= 3 * 128)
                continue;
            b.left = b.left < 0 || x < b.left ? x : b.left;
            b.top = b.top < 0 ? y : b.top;
            b.right = x > b.right ? x : b.right;
            b.bottom = y;
        }
    cairo_surface_destroy(surface);
    return b;
}

// A binding margin (setting 267, the edge as the paper travels) of 50 mm (setting 268)
// moves a page that fills the printable area of Letter away from that edge, towards the
// paper's middle: with setting 1283 the opposite edge stays where it is and the page is
// made smaller to fit inside the paper, without it the whole page shifts (what passes
// the far edge is not printed). The edges are the paper's own: "Bottom" (5) frees the
// paper's bottom edge, "Top" (4) its top edge. A landscape page is drawn turned, so the
// paper's left edge is the top of the picture, its bottom edge the picture's left.
TEST_F(KavrodRenderLayout, EachBindingEdgeMovesThePageAwayFromThatEdgeOnThePaper) {
    constexpr int kDpi = 20;
    constexpr double kMargin = 50 / 25.4 * kDpi; // 39.4 pixels
    enum Edge { None, Left, Right, Top, Bottom };
    const struct Orientation {
        const char* name;
        int setting7;
        const char* size; // the page's width and height in the script's units
        Edge edge[6];     // the picture's edge of each value of setting 267
    } orientations[] = {
        {"portrait", 1, R"("width": 4800, "height": 6300)", {None, Left, Right, None, Top, Bottom}},
        {"landscape", 2, R"("width": 6300, "height": 4800)", {None, Top, Bottom, None, Right, Left}},
    };
    for (const Orientation& o : orientations) {
        const std::string script = input(std::string(o.name) + ".json", std::string(R"({"pages": [{"draw": [
            {"op": "PatBlt", "x": 0, "y": 0, )") + o.size + R"(, "rop": "blackness"}]}]})");
        const auto render = [&](int value, int shrink) {
            const std::string name =
                std::string(o.name) + std::to_string(value) + "-" + std::to_string(shrink);
            const std::string prn = file(name + ".prn");
            kavtest::ToolResult r =
                print("--set 7=" + std::to_string(o.setting7) + " --set 267=" + std::to_string(value) +
                      " --set 268=500 --set 1283=" + std::to_string(shrink) + " --output " + quoted(prn) +
                      " " + script);
            EXPECT_EQ(r.status, 0) << r.err;
            r = run(kavrod() + " render " + quoted(prn) + " --dpi " + std::to_string(kDpi) + " --out " +
                    quoted(file(name + "-%d.png")));
            EXPECT_EQ(r.status, 0) << r.err;
            return l_darkBox(file(name + "-1.png"));
        };
        for (const int shrink : {1, 0}) {
            const DarkBox plain = render(0, shrink);
            ASSERT_GT(plain.right, plain.left);
            ASSERT_GT(plain.left, 0); // the page lies inside the printable area
            ASSERT_LT(plain.left, kMargin);
            for (const int value : {0, 1, 2, 4, 5}) {
                const Edge edge = o.edge[value];
                SCOPED_TRACE(testing::Message() << o.name << " 267=" << value << " 1283=" << shrink);
                const DarkBox b = render(value, shrink);
                ASSERT_GE(b.left, 0) << "no page at all";
                // On the paper, and the named edge at least the margin away.
                EXPECT_LE(b.right, b.width - 1);
                EXPECT_LE(b.bottom, b.height - 1);
                const int gap[] = {0, b.left, b.width - 1 - b.right, b.top, b.height - 1 - b.bottom};
                if (edge == None) {
                    EXPECT_TRUE(b.left == plain.left && b.top == plain.top && b.right == plain.right &&
                                b.bottom == plain.bottom);
                    continue;
                }
                EXPECT_GE(gap[edge], kMargin - 1.5);
                const bool across = edge == Left || edge == Right;
                if (shrink == 1) {
                    // The opposite edge stays where it was.
                    const int opposite[] = {0, b.right - plain.right, b.left - plain.left,
                                            b.bottom - plain.bottom, b.top - plain.top};
                    EXPECT_LE(std::abs(opposite[edge]), 1);
                } else {
                    // The page keeps its extent along the edge and is shifted, not made smaller.
                    EXPECT_LE(std::abs(across ? (b.bottom - b.top) - (plain.bottom - plain.top)
                                              : (b.right - b.left) - (plain.right - plain.left)),
                              1);
                }
            }
        }
    }
}

} // namespace
