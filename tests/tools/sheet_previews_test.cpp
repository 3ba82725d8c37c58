// The preview pictures of the printer's own document sheet through the command line: a
// settings record changed and saved by kavrod settings, then the sheet opened on it by
// kavrod sheet, whose picture of the Paper tab shows the layout preview.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;
using nlohmann::json;

// The pixels of a PNG, row by row as 0xRRGGBB; empty when it cannot be read.
std::vector<uint32_t> pixels_of(const std::string& path) {
    std::vector<uint32_t> out;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s);
        const int h = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t p = 0;
                std::memcpy(&p, data + y * stride + x * 4, 4);
                out.push_back(p & 0xFFFFFF);
            }
    }
    cairo_surface_destroy(s);
    return out;
}

class SheetPreviews : public kavtest::InstalledMachineTest {
protected:
    // The record of the printer's defaults changed by the --set arguments, saved in a
    // file of the name.
    std::string record(const std::string& name, const std::string& sets) {
        const std::string path = file(name + ".devmode");
        const ToolResult r = run(kavrod() + " settings --root " + quoted(root()) + " --printer 'KAV C3520' " +
                                 sets + " --save-devmode " + quoted(path));
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }
    // The value of a setting as the record in the file holds it.
    json valueIn(const std::string& path, int id) {
        const ToolResult r = run(kavrod() + " settings --root " + quoted(root()) +
                                 " --printer 'KAV C3520' --merge " + quoted(path));
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id") && j["id"] == id)
                return j["value"];
        }
        return nullptr;
    }
    // The Paper tab's pixels in the document sheet opened on the record.
    std::vector<uint32_t> paperTab(const std::string& name, const std::string& recordFile) {
        const std::string pngs = file(name + "-png");
        const ToolResult r =
            run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --devmode " +
                quoted(recordFile) + " --png " + quoted(pngs));
        EXPECT_EQ(r.status, 0) << r.err;
        return pixels_of((fs::path(pngs) / "01-Paper.png").string());
    }
};

// The Paper tab's layout preview follows the record the sheet opens on: four pages per
// sheet, a 2 x 2 poster and a booklet each change the tab's picture from that of one page
// per sheet, and from each other. Four pages per sheet come with a page order that the
// four-up pictures know (3 to 6): with the default record's page order 0 the preview
// draws nothing, since no control of the tab sets the page order yet.
TEST_F(SheetPreviews, TheLayoutPreviewFollowsTheSavedRecord) {
    const std::vector<uint32_t> oneUp = paperTab("1up", record("1up", ""));
    ASSERT_FALSE(oneUp.empty());
    struct Case {
        const char* name;
        const char* sets;
        int setting; // what the saved record holds
        int value;
    } cases[] = {
        {"4up", "--set 295=4 --set 264=3", 295, 4},
        {"poster", "--set 321=1 --set 296=0x202", 296, 0x202},
        {"booklet", "--set 321=2", 321, 2},
    };
    std::map<std::vector<uint32_t>, std::string> seen{{oneUp, "1up"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = record(c.name, c.sets);
        EXPECT_EQ(valueIn(saved, c.setting), c.value);
        const std::vector<uint32_t> paper = paperTab(c.name, saved);
        ASSERT_EQ(paper.size(), oneUp.size());
        const auto [where, fresh] = seen.emplace(paper, c.name);
        EXPECT_TRUE(fresh) << "the Paper tab looks as with " << where->second;
    }
}

// The layout preview is put together from layers in a hidden bitmap and copied to its
// static: the controls' line names the pictures of its layers all the same, while the
// printer picture, made of the model's own images, names none.
TEST_F(SheetPreviews, TheControlsLinesNameTheLayersOfTheLayoutPreview) {
    const std::string controls = file("controls.jsonl");
    const ToolResult r = run(kavrod() + " sheet --root " + quoted(root()) +
                             " --printer 'KAV C3520' --controls " + quoted(controls));
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, json> pictures;
    std::ifstream lines(controls);
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("picture", "").ends_with("Paper"))
            pictures[j["id"].get<int>()] = j["pictures"];
    }
    ASSERT_TRUE(pictures.count(1186) && pictures.count(1187));
    EXPECT_EQ(pictures[1186], json::parse("[7000, 7002, 7126, 7720, 7728]"));
    EXPECT_EQ(pictures[1187], json::array());
}

} // namespace
