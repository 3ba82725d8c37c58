// kavrod render: printed jobs drawn as pictures and compared pixel for pixel with golden
// pictures at 75 dpi; the JSON line of each printed side (sheets, sides, paper, colour);
// command streams drawn through the spooler side; damaged files and wrong options.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/render_compare.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using Result = kavtest::ToolResult;

// Runs the kavrod command line the way a user would and checks what it leaves: exit status, JSON
// lines, messages and files. A test writes a JSON page script, printed() turns it into a job file,
// render() draws that job, and lines() splits the output so that one line can be matched with one
// side. The files of one test share a folder, so renders that are compared later write under
// different name prefixes. Golden pages are compared as pictures; the other tests look at counts,
// bytes or pixels.
class KavrodRender : public kavtest::InstalledMachineTest {
protected:
    // Prints the inputs to a KELPO file; its path.
    std::string printed(const std::string& inputs, const std::string& settings = "") {
        // The name is fixed, so a second call in the same test overwrites the first job. Loops
        // must render a job before they print the next one.
        const std::string out = file("job.prn");
        // Both strings go into the command line as they are, so whatever quoting a path needs must
        // already be in them. That also lets `settings` carry other options, as the command stream
        // test does with --spool.
        const Result r = print(settings + " --output " + quoted(out) + " " + inputs);
        // An ASSERT cannot stand here, because it returns without a value and this method returns
        // a string. A failed print is therefore recorded and the path is still handed back.
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
    // The arguments are pasted in unquoted and no --root is added; a test that needs the installed
    // machine passes it itself.
    Result render(const std::string& args) { return run(kavrod() + " render " + args); }
    // Where a failed comparison leaves its pictures: the build's folder, which outlives the machine.
    static std::string failures() {
        // The folder must exist before fs::canonical, which throws on a missing path. An existing
        // folder is no error for create_directories, so repeated calls are fine.
        const std::string dir = std::string(KAV_TOOLS_DIR) + "/../render-failures";
        fs::create_directories(dir);
        return fs::canonical(dir).string();
    }
    // The lines of the output.
    static std::vector<std::string> lines(const std::string& text) {
        // Only text that ends in a newline counts as a line: "a\nb" gives just "a". The tests that
        // compare the number of lines thus also require the last one to be finished.
        std::vector<std::string> out;
        size_t at = 0;
        // For "ab\nc\n" the newline at 2 gives "ab" and moves `at` to 3, the one at 4 gives "c"
        // and moves it to 5, where the search finds nothing more.
        for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            out.push_back(text.substr(at, nl - at));
        return out;
    }
};

// One page of each drawing kind, in the printer's pixels (600 dpi).
struct GoldenPage {
    // Names the script, the rendered picture and the golden picture alike: "lines" stands for
    // lines.json, lines-1.png and lines.png. It must be unique in the table and must not be
    // "shapes", which the test adds itself.
    const char* name;
    // Pasted unchanged after "draw": in a one-page script, so it has to be a complete JSON list.
    const char* draw; // the page's drawing operations, a JSON list
};

// At 75 dpi eight printer pixels make one picture pixel, so a pen 40 wide is 5 pixels. Positions
// carry meaning: in "fills" the second star is the first moved right by 1000, so only the fill
// mode differs. In "rops" the upper rectangles run from 300 to 1100 over a bar that ends at 1000,
// so a mode shows on colour and on bare paper. In "clips" two Clip rectangles follow without a
// reset, so the picture records how they combine. Any change here needs a new golden picture.
const GoldenPage kGoldenPages[] = {
    {"lines", R"([
        {"op": "MoveTo", "x": 200, "y": 200}, {"op": "LineTo", "x": 2000, "y": 200},
        {"op": "Pen", "style": "solid", "width": 40, "color": "#1F3A93"},
        {"op": "MoveTo", "x": 200, "y": 400}, {"op": "LineTo", "x": 2000, "y": 400},
        {"op": "Pen", "style": "dash", "color": "#C0392B"}, {"op": "MoveTo", "x": 200, "y": 600},
        {"op": "LineTo", "x": 2000, "y": 600},
        {"op": "Pen", "style": "dashdot", "color": "#27AE60"}, {"op": "MoveTo", "x": 200, "y": 700},
        {"op": "LineTo", "x": 2000, "y": 700},
        {"op": "Pen", "style": "alternate", "geometric": false, "color": "#000000"},
        {"op": "MoveTo", "x": 200, "y": 800}, {"op": "LineTo", "x": 2000, "y": 800},
        {"op": "Pen", "geometric": true, "width": 60, "cap": "flat", "join": "miter", "color": "#8E44AD"},
        {"op": "Polyline", "points": [[300, 1200], [700, 1000], [1100, 1200]]},
        {"op": "Pen", "geometric": true, "width": 60, "cap": "square", "join": "bevel", "color": "#D35400"},
        {"op": "Polyline", "points": [[1300, 1200], [1700, 1000], [2100, 1200]]},
        {"op": "Pen", "geometric": true, "width": 60, "cap": "round", "join": "round", "color": "#16A085"},
        {"op": "Polyline", "points": [[2300, 1200], [2700, 1000], [3100, 1200]]},
        {"op": "Pen", "geometric": true, "style": "user", "width": 20, "dashes": [120, 40, 20, 40], "color": "#000000"},
        {"op": "Polyline", "points": [[300, 1500], [3100, 1500], [3100, 1900]]}
    ])"},
    {"fills", R"([
        {"op": "Pen", "style": "null"},
        {"op": "Brush", "style": "solid", "color": "#2980B9"},
        {"op": "Polygon", "points": [[600, 200], [850, 1000], [200, 500], [1000, 500], [350, 1000]]},
        {"op": "FillMode", "mode": "winding"},
        {"op": "Polygon", "points": [[1600, 200], [1850, 1000], [1200, 500], [2000, 500], [1350, 1000]]},
        {"op": "Pen", "style": "solid", "color": "#000000"},
        {"op": "Brush", "style": "hatch", "hatch": "horizontal", "color": "#C0392B"},
        {"op": "Rectangle", "left": 200, "top": 1200, "right": 700, "bottom": 1600},
        {"op": "Brush", "style": "hatch", "hatch": "vertical", "color": "#C0392B"},
        {"op": "Rectangle", "left": 800, "top": 1200, "right": 1300, "bottom": 1600},
        {"op": "Brush", "style": "hatch", "hatch": "fdiagonal", "color": "#C0392B"},
        {"op": "Rectangle", "left": 1400, "top": 1200, "right": 1900, "bottom": 1600},
        {"op": "Brush", "style": "hatch", "hatch": "bdiagonal", "color": "#C0392B"},
        {"op": "Rectangle", "left": 2000, "top": 1200, "right": 2500, "bottom": 1600},
        {"op": "Brush", "style": "hatch", "hatch": "diagcross", "color": "#C0392B"},
        {"op": "Rectangle", "left": 2600, "top": 1200, "right": 3100, "bottom": 1600},
        {"op": "Brush", "style": "solid", "color": "#F5D76E"},
        {"op": "Rectangle", "left": 200, "top": 1800, "right": 1500, "bottom": 2300},
        {"op": "Background", "mode": "transparent"},
        {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#1F3A93"},
        {"op": "Ellipse", "left": 400, "top": 1900, "right": 1300, "bottom": 2500},
        {"op": "Brush", "style": "null"},
        {"op": "Rectangle", "left": 1700, "top": 1800, "right": 2600, "bottom": 2300}
    ])"},
    {"clips", R"([
        {"op": "Pen", "style": "dash", "color": "#0000FF"},
        {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#FF0000"},
        {"op": "Rectangle", "left": 100, "top": 100, "right": 900, "bottom": 500},
        {"op": "BeginPath"},
        {"op": "Ellipse", "left": 100, "top": 600, "right": 900, "bottom": 1000},
        {"op": "EndPath"},
        {"op": "Clip", "path": true},
        {"op": "PatBlt", "x": 0, "y": 600, "width": 1000, "height": 400},
        {"op": "Clip", "reset": true},
        {"op": "Clip", "left": 1200, "top": 200, "right": 2000, "bottom": 800},
        {"op": "Brush", "style": "solid", "color": "#27AE60"},
        {"op": "Ellipse", "left": 1000, "top": 100, "right": 2400, "bottom": 1000},
        {"op": "Clip", "left": 1500, "top": 0, "right": 3000, "bottom": 600},
        {"op": "Brush", "style": "solid", "color": "#8E44AD"},
        {"op": "PatBlt", "x": 1000, "y": 0, "width": 2000, "height": 1200}
    ])"},
    {"rops", R"([
        {"op": "Pen", "style": "null"},
        {"op": "Brush", "style": "solid", "color": "#3366CC"},
        {"op": "Rectangle", "left": 200, "top": 200, "right": 3000, "bottom": 1000},
        {"op": "Brush", "style": "solid", "color": "#FFCC00"},
        {"op": "ROP2", "rop2": "xorpen"}, {"op": "Rectangle", "left": 100, "top": 300, "right": 500, "bottom": 1100},
        {"op": "ROP2", "rop2": "notxorpen"}, {"op": "Rectangle", "left": 600, "top": 300, "right": 900, "bottom": 1100},
        {"op": "ROP2", "rop2": "not"}, {"op": "Rectangle", "left": 1000, "top": 300, "right": 1300, "bottom": 1100},
        {"op": "ROP2", "rop2": "maskpen"}, {"op": "Rectangle", "left": 1400, "top": 300, "right": 1700, "bottom": 1100},
        {"op": "ROP2", "rop2": "mergepen"}, {"op": "Rectangle", "left": 1800, "top": 300, "right": 2100, "bottom": 1100},
        {"op": "ROP2", "rop2": "black"}, {"op": "Rectangle", "left": 2200, "top": 300, "right": 2400, "bottom": 1100},
        {"op": "ROP2", "rop2": "white"}, {"op": "Rectangle", "left": 2500, "top": 300, "right": 2700, "bottom": 1100},
        {"op": "ROP2", "rop2": "nop"}, {"op": "Rectangle", "left": 2800, "top": 300, "right": 3100, "bottom": 1100},
        {"op": "ROP2", "rop2": "copypen"},
        {"op": "Brush", "style": "solid", "color": "#E74C3C"},
        {"op": "Rectangle", "left": 200, "top": 1400, "right": 3000, "bottom": 2000},
        {"op": "Brush", "style": "solid", "color": "#00FF00"},
        {"op": "PatBlt", "x": 300, "y": 1300, "width": 500, "height": 800, "rop": "patinvert"},
        {"op": "PatBlt", "x": 1000, "y": 1300, "width": 500, "height": 800, "rop": "dstinvert"},
        {"op": "PatBlt", "x": 1700, "y": 1300, "width": 500, "height": 800, "rop": "blackness"},
        {"op": "PatBlt", "x": 2400, "y": 1300, "width": 500, "height": 800, "rop": "whiteness"}
    ])"},
    {"paths", R"([
        {"op": "Pen", "geometric": true, "width": 30, "join": "round", "color": "#000000"},
        {"op": "Brush", "style": "solid", "color": "#F39C12"},
        {"op": "BeginPath"},
        {"op": "MoveTo", "x": 200, "y": 300}, {"op": "LineTo", "x": 1000, "y": 300},
        {"op": "LineTo", "x": 600, "y": 1000}, {"op": "LineTo", "x": 200, "y": 300},
        {"op": "EndPath"}, {"op": "StrokeAndFillPath"},
        {"op": "BeginPath"},
        {"op": "PolyBezier", "points": [[1200, 1000], [1300, 100], [2000, 100], [2100, 1000]]},
        {"op": "EndPath"}, {"op": "StrokePath"},
        {"op": "BeginPath"},
        {"op": "Ellipse", "left": 2300, "top": 300, "right": 3100, "bottom": 1000},
        {"op": "EndPath"}, {"op": "FillPath"},
        {"op": "Transform", "m11": 0.866, "m12": 0.5, "m21": -0.5, "m22": 0.866, "dx": 1200, "dy": 1200},
        {"op": "Pen", "style": "solid", "width": 0, "color": "#1F3A93"},
        {"op": "Brush", "style": "solid", "color": "#AED6F1"},
        {"op": "Rectangle", "left": 0, "top": 0, "right": 1000, "bottom": 500},
        {"op": "Ellipse", "left": 0, "top": 700, "right": 1000, "bottom": 1200}
    ])"},
};

TEST_F(KavrodRender, EachDrawingKindMatchesItsGoldenPicture) {
    // Pairs of a name and a script argument ready for the command line. The documented example
    // comes first, so it is held to a golden picture as well.
    std::vector<std::pair<std::string, std::string>> pages = {
        {"shapes", quoted(std::string(KAV_SOURCE_DIR) + "/docs/examples/shapes.json")}};
    // Wraps the bare drawing list into a script with a single page, which is why exactly one
    // output line is expected below.
    for (const GoldenPage& page : kGoldenPages)
        pages.emplace_back(page.name, input(std::string(page.name) + ".json",
                                            std::string(R"({"pages": [{"draw": )") + page.draw + "}]}"));
    for (const auto& [name, script] : pages) {
        SCOPED_TRACE(name);
        const std::string job = printed(script);
        // The renderer puts the side's number, counted from 1, in place of %d, so the picture of
        // "lines" is lines-1.png.
        const Result r = render("--dpi 75 --out " + quoted(file(name + "-%d.png")) + " " + quoted(job));
        // A failure here ends the whole test, since there is no picture to compare. The picture
        // comparison is an EXPECT, so one run reports every page that differs.
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
        // An empty list means the renderer reports nothing left out. Without this check a golden
        // picture lacking the same item would still match.
        EXPECT_NE(r.out.find("\"not_drawn\": []"), std::string::npos) << r.out;
        EXPECT_TRUE(kavtest::png_matches_golden(file(name + "-1.png"), name + ".png", failures()));
    }
}

} // namespace

namespace {

// A script of `pages` pages, each with a black square moved right by its number.
std::string numbered_pages(int pages) {
    // Squares are 200 pixels wide and step by 200: the first page has 200 to 400, the second 400
    // to 600, the fifth 1000 to 1200. Pages therefore differ in content without sharing any ink.
    std::string s = R"({"pages": [)";
    for (int i = 0; i < pages; ++i)
        s += std::string(i ? ", " : "") +
             R"({"draw": [{"op": "Brush", "color": "#000000"}, {"op": "Rectangle", "left": )" +
             std::to_string(200 + 200 * i) + R"(, "top": 200, "right": )" + std::to_string(400 + 200 * i) +
             R"(, "bottom": 400}]})";
    return s + "]}";
}

TEST_F(KavrodRender, EachSidesLineTellsItsSheetSidePaperAndColour) {
    struct Case {
        const char* settings;
        std::vector<std::string> sides; // the start of each line after the index
    };
    // Letter paper upright; the booklet and landscape cases expect the two measures swapped.
    // Colour is false although no colour setting is given, as the pages hold only black squares.
    const std::string letter = R"("paper_mm": [215.9, 279.4], "colour": false)";
    // The same three pages give a different number of sides in each layout. One-sided needs three
    // sheets. Long-edge duplex puts pages 1 and 2 on sheet 1 and page 3 on the front of sheet 2,
    // with no line for the empty back. A booklet places them all on the two sides of one sheet.
    const Case cases[] = {
        {"",
         {R"("sheet": 1, "side": "front", )" + letter, R"("sheet": 2, "side": "front", )" + letter,
          R"("sheet": 3, "side": "front", )" + letter}},
        {"--set duplex=long_edge",
         {R"("sheet": 1, "side": "front", )" + letter, R"("sheet": 1, "side": "back", )" + letter,
          R"("sheet": 2, "side": "front", )" + letter}},
        {"--set page_layout=booklet",
         {R"("sheet": 1, "side": "front", "paper_mm": [279.4, 215.9], "colour": false)",
          R"("sheet": 1, "side": "back", "paper_mm": [279.4, 215.9], "colour": false)"}},
        {"--set orientation=landscape",
         {R"("sheet": 1, "side": "front", "paper_mm": [279.4, 215.9], "colour": false)",
          R"("sheet": 2, "side": "front", "paper_mm": [279.4, 215.9], "colour": false)",
          R"("sheet": 3, "side": "front", "paper_mm": [279.4, 215.9], "colour": false)"}},
    };
    const std::string script = input("three.json", numbered_pages(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string job = printed(script, c.settings);
        // %02d pads the number to two digits, so side 1 becomes side-01.png. The checks build
        // "side-0" plus the index, which holds for up to nine sides.
        const Result r = render("--dpi 20 --out " + quoted(file("side-%02d.png")) + " " + quoted(job));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        // Must stop the test on a mismatch, because the loop indexes the expected sides by output
        // line and would run past their end.
        ASSERT_EQ(out.size(), c.sides.size()) << r.out;
        for (size_t i = 0; i < out.size(); ++i) {
            const std::string index = std::to_string(i + 1);
            // rfind with position 0 is a prefix test. The text ends at "records": so that the
            // order of the members is fixed while the number of records stays open.
            EXPECT_EQ(out[i].rfind("{\"index\": " + index + ", " + c.sides[i] + ", \"records\": ", 0), 0u)
                << out[i];
            // The closing brace in the searched text requires the file to be the last member. The
            // path is compared without JSON escapes, so the test folder's name must not contain
            // characters that need them.
            EXPECT_NE(out[i].find("\"file\": \"" + file("side-0" + index + ".png") + "\"}"),
                      std::string::npos)
                << out[i];
            EXPECT_TRUE(fs::exists(file("side-0" + index + ".png")));
        }
    }
}

TEST_F(KavrodRender, PagesChoosesSidesAndPdfHoldsTheSame) {
    const std::string job = printed(input("five.json", numbered_pages(5)));
    const Result r = render("--dpi 20 --pages 2,4-5 --pdf " + quoted(file("all.pdf")) + " --out " +
                            quoted(file("p%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lines(r.out).size(), 3u) << r.out;
    // Pictures keep the side's number in the job, not its place in the selection: 2,4-5 writes p2,
    // p4 and p5, and neither p1 nor p3 may appear.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(fs::exists(file("p" + std::to_string(i) + ".png")), i != 1 && i != 3) << i;
    const std::string pdf = readHostFile(file("all.pdf"));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    size_t pages = 0;
    // "/Type /Page" is also the start of "/Type /Pages", the page tree's node, so a hit counts
    // only if the longer word does not stand there. Three pages and one tree node are four hits
    // and count as 3. The step of 11 is the length of the searched text.
    for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; at += 11)
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    EXPECT_EQ(pages, 3u);
}

// --max-pixels bounds a side's picture: a side beyond it is one white pixel, said in its
// line; within it the side is drawn as without the option. A picture of several bands of
// rows goes whole into the PDF.
TEST_F(KavrodRender, ASideBeyondMaxPixelsIsOneWhitePixelAndSaidSo) {
    const std::string job = printed(input("one.json", numbered_pages(1)));
    Result r = render("--dpi 75 --out " + quoted(file("plain-%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"not_drawn\": []"), std::string::npos) << r.out;
    // cairo returns an error surface rather than null when the file cannot be read, so the status
    // has to be checked before the size is used.
    cairo_surface_t* plain = cairo_image_surface_create_from_png(file("plain-1.png").c_str());
    ASSERT_EQ(cairo_surface_status(plain), CAIRO_STATUS_SUCCESS);
    // Widened before multiplying. This count is the exact size of the side and sets the limits of
    // the two renders that follow.
    const long pixels = long(cairo_image_surface_get_width(plain)) * cairo_image_surface_get_height(plain);
    EXPECT_GT(cairo_image_surface_get_height(plain), 512); // more than two bands of the PDF
    cairo_surface_destroy(plain);

    // One pixel less than the side needs is the largest limit that still refuses it. Standing in a
    // white pixel is not a failure: the status stays 0 and the line tells of it.
    r = render("--dpi 75 --max-pixels " + std::to_string(pixels - 1) + " --out " +
               quoted(file("small-%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("is more than the renderer draws: one white pixel stands for it"), std::string::npos)
        << r.out;
    cairo_surface_t* small = cairo_image_surface_create_from_png(file("small-1.png").c_str());
    ASSERT_EQ(cairo_surface_status(small), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(small), 1);
    EXPECT_EQ(cairo_image_surface_get_height(small), 1);
    cairo_surface_destroy(small);

    // A limit equal to the side's size must still draw it, so the bound is inclusive. Together
    // with the render above this pins the limit to the pixel.
    r = render("--dpi 75 --max-pixels " + std::to_string(pixels) + " --pdf " + quoted(file("one.pdf")) +
               " --out " + quoted(file("bound-%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares the encoded files, not just the pixels: neither the limit nor the PDF written in
    // the same run may change a byte of the picture.
    EXPECT_EQ(readHostFile(file("bound-1.png")), readHostFile(file("plain-1.png")));
    const std::string pdf = readHostFile(file("one.pdf"));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

// Each picture and the PDF are written beside their names and put in place whole: a render
// that stops at a picture it cannot put in place leaves the PDF that was there and no file
// of its own. A link given for the PDF stays a link to the new PDF; a device takes it as
// it comes.
TEST_F(KavrodRender, RenderOutputsAreWrittenWholeBesideTheirNames) {
    const std::string job = printed(input("two.json", numbered_pages(2)));
    const std::string folder = file("whole");
    // A directory under that name blocks the picture whatever rights the user has, since a file
    // cannot be renamed over a directory. Taking away write permission would not stop a run as
    // root.
    fs::create_directories(folder + "/p2.png"); // the second picture cannot take its place
    writeHostFile(folder + "/all.pdf", "the old PDF");
    Result r = render("--dpi 20 --pdf " + quoted(folder + "/all.pdf") + " --out " +
                      quoted(folder + "/p%d.png") + " " + quoted(job));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + folder + "/p2.png'"), std::string::npos) << r.err;
    EXPECT_EQ(readHostFile(folder + "/all.pdf"), "the old PDF");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    // p1.png was in place before the failure and p2.png is the blocking directory; any further
    // name would be a leftover of the render.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"all.pdf", "p1.png", "p2.png"}));

    // Renaming a finished file onto the link would replace the link itself, so the new PDF has to
    // land at its target. all.pdf still holds the old text here, which makes its new "%PDF-" start
    // proof of the write. The pictures are called q and r to keep clear of the blocked p2.png.
    fs::create_symlink(folder + "/all.pdf", folder + "/link.pdf");
    r = render("--dpi 20 --pdf " + quoted(folder + "/link.pdf") + " --out " + quoted(folder + "/q%d.png") +
               " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(folder + "/link.pdf"));
    EXPECT_EQ(readHostFile(folder + "/all.pdf").rfind("%PDF-", 0), 0u);
    r = render("--dpi 20 --pdf /dev/null --out " + quoted(folder + "/r%d.png") + " " + quoted(job));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(KavrodRender, MonochromeSideIsDrawnInGrey) {
    const std::string job = printed(quoted(std::string(KAV_SOURCE_DIR) + "/docs/examples/shapes.json"),
                                    "--set colour_mode=monochrome");
    const Result r = render("--dpi 75 --out " + quoted(file("grey-%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"colour\": false"), std::string::npos) << r.out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(file("grey-1.png").c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // The pixels belong to the surface, so this pointer is valid only until the surface is
    // destroyed below.
    const uint8_t* d = cairo_image_surface_get_data(s);
    size_t inked = 0, coloured = 0;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            // Rows are a stride apart, which may be more than four bytes times the width. The
            // first three bytes of a pixel are its colour channels on a little-endian machine.
            const uint8_t* p = d + y * cairo_image_surface_get_stride(s) + 4 * x;
            // One channel is enough to tell ink from white paper, because a grey pixel has the
            // same value in all three. The next line checks that equality.
            inked += p[0] != 255;
            coloured += p[0] != p[1] || p[1] != p[2];
        }
    cairo_surface_destroy(s);
    // Guards the check below: a blank page would have no coloured pixel either.
    EXPECT_GT(inked, 1000u);
    EXPECT_EQ(coloured, 0u);
}

TEST_F(KavrodRender, CommandStreamIsDrawnThroughTheSpoolerSide) {
    const std::string spool = file("job.spl");
    // One print leaves both forms of the job, the command stream in job.spl and the KELPO file, so
    // any difference between the pictures comes from the way they are drawn.
    const std::string job = printed(quoted(std::string(KAV_SOURCE_DIR) + "/docs/examples/shapes.json"),
                                    "--spool " + quoted(spool));
    // The stream is rendered with the machine's --root, while the KELPO job below is drawn without
    // one.
    Result r = render("--dpi 75 --root " + quoted(root()) + " --out " + quoted(file("stream-%d.png")) + " " +
                      quoted(spool));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    r = render("--dpi 75 --out " + quoted(file("kelpo-%d.png")) + " " + quoted(job));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readHostFile(file("stream-1.png")), readHostFile(file("kelpo-1.png")));
}

TEST_F(KavrodRender, DamagedJobDrawsTheSidesBeforeTheFaultAndMarksTheSideItCuts) {
    const std::string job = printed(input("three.json", numbered_pages(3)));
    // Cut inside the rectangle of the second page.
    const Result dump = run(kavrod() + " dump " + quoted(job));
    // Finds the drawing record by its content, then goes back to the start of its dump line, where
    // the byte offset stands. This keeps the cut in the right place if the records before it
    // change size.
    size_t at = dump.out.find("\"op\": \"CG\", \"page\": 2");
    ASSERT_NE(at, std::string::npos) << dump.out;
    at = dump.out.rfind("{\"offset\": ", at);
    // 11 is the length of {"offset": with its space, and stoul stops at the comma: {"offset":
    // 1234, gives 1234.
    const size_t offset = std::stoul(dump.out.substr(at + 11));
    // Keeps the first five bytes of the record, so the job ends after the record has begun and
    // before it is complete.
    writeHostFile(file("cut.prn"), readHostFile(job).substr(0, offset + 5));
    const Result r = render("--dpi 20 --out " + quoted(file("cut-%d.png")) + " " + quoted(file("cut.prn")));
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> out = lines(r.out);
    // Page 1 was finished and page 2 begun when the data ran out; page 3 was not reached and gets
    // neither a line nor a picture. The lines are printed even though the status is 1.
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0].find("\"cut\""), std::string::npos) << out[0];
    EXPECT_NE(out[1].find(", \"cut\": true}"), std::string::npos) << out[1];
    // The message gives the offset where the broken record starts, the same number as in the dump,
    // not the place where the bytes end.
    EXPECT_EQ(r.err.rfind("kavrod render: offset " + std::to_string(offset) + ": CG: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(file("cut-3.png")));
}

TEST_F(KavrodRender, WrongOptionsAreUsageErrors) {
    const std::string job = printed(input("one.json", numbered_pages(1)));
    // Covers numbers out of range or not numeric, a backward range, a trailing comma, and --out
    // patterns with no number, a foreign placeholder or two numbers.
    for (const char* options :
         {"--dpi 0", "--dpi x", "--pages 0", "--pages 3-1", "--pages 1,", "--out page.png", "--out %s-%d.png",
          "--out %d-%d.png", "--kind png", "--max-pixels 0", "--max-pixels 300000001", "--max-pixels many"}) {
        SCOPED_TRACE(options);
        // The job itself is good, so the option alone can cause the refusal.
        const Result r = render(std::string(options) + " " + quoted(job));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: kavrod render"), std::string::npos) << r.err;
    }
    // Here the command line is correct and the job is at fault, so the status is 1, not the 2 of a
    // usage error.
    const Result empty = render(input("empty.prn", ""));
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("is empty"), std::string::npos) << empty.err;
}

} // namespace
