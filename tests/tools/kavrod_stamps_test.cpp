// kavrod print with a stamp and with header/footer items: the user-interface library
// draws them at every page end, the graphics library marks them, and the printer gets
// their text.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/run_tool.h"

namespace {

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodStamps : public kavtest::InstalledMachineTest {
protected:
    // The records kavrod dump shows of a file (a spool file, or KELPO with kind "kelpo").
    std::vector<nlohmann::json> dumped(const std::string& path, const std::string& kind = "") {
        const Result dump =
            run(kavrod() + " dump " + (kind.empty() ? "" : "--kind " + kind + " ") + quoted(path));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> out;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
    static bool isText(const nlohmann::json& j) {
        if (!j.contains("op") || !j["op"].is_string())
            return false;
        const std::string op = j["op"];
        return op.size() == 2 && op[0] == 'D';
    }
    static size_t count(const std::vector<nlohmann::json>& records, const std::string& op) {
        size_t n = 0;
        for (const auto& j : records)
            n += j.contains("op") && j["op"] == op ? 1 : 0;
        return n;
    }
    // Pages that draw: the graphics library opens a physical page with the first drawing.
    static constexpr char kPage[] =
        R"({"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 200, "bottom": 200}]})";
    // The text records inside each stamp or header/footer bracket (F8FF ... F7FF).
    static std::vector<size_t> brackets(const std::vector<nlohmann::json>& records) {
        std::vector<size_t> out;
        bool inside = false;
        for (const auto& j : records) {
            if (j.contains("op") && j["op"] == "F8FF") {
                inside = true;
                out.push_back(0);
            } else if (j.contains("op") && j["op"] == "F7FF") {
                inside = false;
            } else if (inside && isText(j)) {
                ++out.back();
            }
        }
        return out;
    }
    static size_t texts(const std::vector<nlohmann::json>& records) {
        size_t n = 0;
        for (const auto& j : records)
            n += isText(j) ? 1 : 0;
        return n;
    }
    // Per physical page (E7FF ... EAFF) the number of text records in each of its stamp or
    // header/footer brackets.
    static std::vector<std::vector<size_t>> bracketsPerPage(const std::vector<nlohmann::json>& records) {
        std::vector<std::vector<size_t>> pages;
        std::vector<nlohmann::json> page;
        for (const auto& j : records) {
            if (j.contains("op") && j["op"] == "E7FF")
                page.clear();
            page.push_back(j);
            if (j.contains("op") && j["op"] == "EAFF")
                pages.push_back(brackets(page));
        }
        return pages;
    }
};

// The stamp's pixels on a picture, in the picture's pixels: the smallest box around the
// reddish ones (the stamps print in red or a light red), one box for each quarter of the
// picture when asked for.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1; // right < left: no stamp pixel
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb; // row by row, 0xRRGGBB

    explicit Picture(const std::string& png) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            width = cairo_image_surface_get_width(s);
            height = cairo_image_surface_get_height(s);
            const int stride = cairo_image_surface_get_stride(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t p = 0;
                    std::memcpy(&p, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
                    rgb.push_back(p & 0xFFFFFFu);
                }
        }
        cairo_surface_destroy(s);
    }
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
    static bool reddish(uint32_t p) {
        const int r = int(p >> 16), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        return r > 150 && r - g > 50 && r - b > 80;
    }
    // The stamp's box within x0 <= x < x1, y0 <= y < y1.
    Box stamp(int x0, int y0, int x1, int y1) const {
        Box box{x1, y1, -1, -1};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (reddish(at(x, y))) {
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
};

TEST_F(KavrodStamps, AStampReachesTheStreamAndThePrinter) {
    const std::string one = input("one.json", std::string(R"({"pages": [)") + kPage + "]}");
    const std::string plainSpool = file("plain.spl"), plainOut = file("plain.prn");
    Result r = print("--spool " + quoted(plainSpool) + " --output " + quoted(plainOut) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(texts(dumped(plainOut, "kelpo")), 0u);
    EXPECT_TRUE(brackets(dumped(plainSpool)).empty());

    const std::string spool = file("s.spl"), out = file("s.prn");
    r = print("--stamp Confidential --spool " + quoted(spool) + " --output " + quoted(out) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<size_t> stamps = brackets(dumped(spool));
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GT(stamps[0], 0u);
    EXPECT_GT(texts(dumped(out, "kelpo")), 0u);
}

TEST_F(KavrodStamps, AnUnknownStampIsRefusedWithTheStampsThereAre) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const Result r = print("--stamp Nonesuch " + one);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Nonesuch"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Confidential"), std::string::npos) << r.err;
}

TEST_F(KavrodStamps, EveryPageCarriesTheUserNameAndItsNumber) {
    const std::string two = input("two.json", std::string(R"({"pages": [)") + kPage + "," + kPage + "]}");
    // Header/footer items alone, without a stamp: per page one bracket with the user name
    // and the page number, at least a record for each of the ten glyphs of "kavuser" and
    // "1 p.".
    const std::string spool = file("h.spl"), out = file("h.prn");
    const Result r = print("--set 1296=1 --set 351=0x101 --set 1299=1 --set 354=0x203 --spool " +
                           quoted(spool) + " --output " + quoted(out) + " " + two);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<size_t> items = brackets(dumped(spool));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_GE(items[0], 10u);
    EXPECT_GE(items[1], 10u);
    EXPECT_GT(texts(dumped(out, "kelpo")), 0u);

    // With the tiled stamp as well: per page the stamp, then the header/footer.
    const std::string both = file("b.spl");
    const Result s = print("--stamp Draft --set 1288=1 --set 1296=1 --set 351=0x101 --set 1299=1 "
                           "--set 354=0x203 --spool " +
                           quoted(both) + " " + two);
    ASSERT_EQ(s.status, 0) << s.err;
    const std::vector<size_t> withStamp = brackets(dumped(both));
    ASSERT_EQ(withStamp.size(), 4u);
    EXPECT_GT(withStamp[0], 0u);
    EXPECT_GE(withStamp[1], 10u);
}

// A page the application ends without drawing on it is printed all the same, and with it
// what is due on it: the stamp and the header/footer (the user name top left). The pages
// without drawing open when their stamp or header is drawn; which page gets what is
// decided page by page, as for pages that draw.
TEST_F(KavrodStamps, AStampAndTheHeaderPrintOnAPageWithoutDrawing) {
    const std::string blank = std::string(R"({"pages": [{}, {}, {}]})");
    const std::string mixed = std::string(R"({"pages": [)") + kPage + ", {}, " + kPage + ", {}]}";
    const std::string both = "--stamp Confidential --set 1296=1 --set 351=0x101";
    struct Case {
        const char* name;
        const std::string* script;
        std::string args;
        std::vector<size_t> bracketsOfPages; // stamp and header brackets of each sheet
    } cases[] = {
        {"stamp and header", &blank, both, {2, 2, 2}},
        {"header alone", &blank, "--set 1296=1 --set 351=0x101", {1, 1, 1}},
        {"stamp on the first page only", &blank, both + " --set 1286=1", {2, 1, 1}},
        // Skipped blank pages are not printed, and get nothing.
        {"blank pages skipped", &mixed, both + " --set 1334=1", {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = input("blank.json", *c.script);
        const std::string spool = file("blank.spl"), out = file("blank.prn");
        const Result r =
            print(c.args + " --spool " + quoted(spool) + " --output " + quoted(out) + " " + script);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::vector<size_t>> pages = bracketsPerPage(dumped(spool));
        ASSERT_EQ(pages.size(), c.bracketsOfPages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].size(), c.bracketsOfPages[i]) << "sheet " << i + 1;
            for (size_t texts : pages[i])
                EXPECT_GE(texts, 7u) << "sheet " << i + 1; // "kavuser", "CONFIDENTIAL"
        }
        EXPECT_GT(texts(dumped(out, "kelpo")), 0u);
    }
}

// The built-in stamps lie inside the page, whatever their text, frame, turn and place, and
// with four pages per sheet each lies inside its own cell: the stamp drawn on a page
// shrinks with the page into its cell, so a cell's stamp is half the page's one, and a
// stamp in the middle of the page keeps away from its cell's edges.
TEST_F(KavrodStamps, EveryBuiltInStampLiesInsideThePageAndInsideItsCellWithFourUp) {
    constexpr int kDpi = 50;
    constexpr int kClear = 4; // 2 mm at 50 dpi: a stamp cut by the edge would reach it
    const std::string page =
        R"({"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 4800, "bottom": 6300}]})";
    const std::string one = input("one.json", "{\"pages\": [" + page + "]}");
    const std::string four =
        input("four.json", "{\"pages\": [" + page + ", " + page + ", " + page + ", " + page + "]}");
    const auto rendered = [&](const std::string& args, const std::string& script, const std::string& name) {
        const std::string out = file(name + ".prn");
        const Result r = print(args + " --output " + quoted(out) + " " + script);
        EXPECT_EQ(r.status, 0) << r.err;
        const Result shown =
            run(kavrod() + " render --root " + quoted(root()) + " --dpi " + std::to_string(kDpi) + " --out " +
                quoted(file(name + "-%03d.png")) + " " + quoted(out));
        EXPECT_EQ(shown.status, 0) << shown.err;
        return Picture(file(name + "-001.png"));
    };
    struct Case {
        const char* stamp;
        bool centred;     // placed in the middle of the page (else at its top right)
        double offCentre; // how far its ink may lie from the middle, of the sheet's sides
    } cases[] = {{"Confidential", true, 0.01},
                 {"Draft", false, 0},
                 {"Copy", false, 0},
                 {"Urgent", false, 0},
                 // The ink of capitals leaves the text box's top and foot bare.
                 {"Top Secret", true, 0.02},
                 {"Final", true, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const std::string stamp = "--stamp " + quoted(c.stamp);
        const Picture sheet = rendered(stamp, one, "one");
        ASSERT_GT(sheet.width, 0);
        const Box box = sheet.stamp(0, 0, sheet.width, sheet.height);
        ASSERT_FALSE(box.empty());
        EXPECT_GE(box.left, kClear);
        EXPECT_GE(box.top, kClear);
        EXPECT_LT(box.right, sheet.width - kClear);
        EXPECT_LT(box.bottom, sheet.height - kClear);
        if (c.centred) {
            EXPECT_NEAR((box.left + box.right) / 2.0, sheet.width / 2.0, sheet.width * c.offCentre);
            EXPECT_NEAR((box.top + box.bottom) / 2.0, sheet.height / 2.0, sheet.height * c.offCentre);
        }

        const Picture cells = rendered(stamp + " --set nup=4", four, "four");
        ASSERT_EQ(cells.width, sheet.width);
        const int midX = cells.width / 2, midY = cells.height / 2;
        for (int cell = 0; cell < 4; ++cell) {
            SCOPED_TRACE("cell " + std::to_string(cell + 1));
            const int x0 = cell % 2 == 0 ? 0 : midX, y0 = cell < 2 ? 0 : midY;
            const int x1 = cell % 2 == 0 ? midX : cells.width, y1 = cell < 2 ? midY : cells.height;
            const Box in = cells.stamp(x0, y0, x1, y1);
            ASSERT_FALSE(in.empty());
            EXPECT_NEAR(in.width(), box.width() / 2.0, 3.0);
            EXPECT_NEAR(in.height(), box.height() / 2.0, 3.0);
            EXPECT_GE(in.top, kClear);
            EXPECT_LT(in.bottom, cells.height - kClear);
            EXPECT_LT(in.right, cells.width - kClear);
            EXPECT_GE(in.left, kClear);
            if (c.centred) {
                EXPECT_GE(in.left, x0 + kClear);
                EXPECT_GE(in.top, y0 + kClear);
                EXPECT_LT(in.right, x1 - kClear);
                EXPECT_LT(in.bottom, y1 - kClear);
            }
        }
    }
}

// The Stamp tab's preview shows the chosen stamp as the page carries it: inside the
// preview's sheet, taking about the same share of the sheet's width.
TEST_F(KavrodStamps, TheStampTabPreviewShowsTheStampAsThePageCarriesIt) {
    const std::string script = file("script.txt"), pictures = file("pictures");
    writeHostFile(script, "tab Stamp\nset 1361 Confidential\npicture chosen\ncancel\n");
    const Result r = run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --script " +
                         quoted(script) + " --png " + quoted(pictures));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string chosen;
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
        if (entry.path().filename().string().ends_with("-chosen.png"))
            chosen = entry.path().string();
    ASSERT_FALSE(chosen.empty());
    const Picture tab(chosen);
    ASSERT_GT(tab.width, 0);
    const Box box = tab.stamp(0, 0, tab.width, tab.height);
    ASSERT_FALSE(box.empty());
    // The preview's sheet: white (or the stamp) from the stamp's middle out to its border.
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const auto onSheet = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < tab.width && y < tab.height &&
               (tab.at(x, y) == 0xFFFFFFu || Picture::reddish(tab.at(x, y)));
    };
    int left = cx, right = cx, top = cy, bottom = cy;
    while (onSheet(left - 1, cy))
        --left;
    while (onSheet(right + 1, cy))
        ++right;
    while (onSheet(cx, top - 1))
        --top;
    while (onSheet(cx, bottom + 1))
        ++bottom;
    constexpr int kClear = 3;
    EXPECT_GE(box.left, left + kClear);
    EXPECT_LE(box.right, right - kClear);
    EXPECT_GE(box.top, top + kClear);
    EXPECT_LE(box.bottom, bottom - kClear);

    // The page: the same stamp's share of the paper's width.
    const std::string one = input("one.json", std::string(R"({"pages": [)") + kPage + "]}");
    const std::string out = file("page.prn");
    ASSERT_EQ(print("--stamp Confidential --output " + quoted(out) + " " + one).status, 0);
    ASSERT_EQ(run(kavrod() + " render --root " + quoted(root()) + " --dpi 50 --out " +
                  quoted(file("page-%03d.png")) + " " + quoted(out))
                  .status,
              0);
    const Picture page(file("page-001.png"));
    const Box onPage = page.stamp(0, 0, page.width, page.height);
    ASSERT_FALSE(onPage.empty());
    EXPECT_NEAR(double(box.width()) / (right - left + 1), double(onPage.width()) / page.width, 0.1);
}

} // namespace
