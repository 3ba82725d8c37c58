// kavrod print in automatic colour mode: each page's page init says whether the colours
// drawn on it made it a colour page.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using kavtest::quoted;

class KavrodPrintColour : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(run(kKavrod + " install --root " + quoted(root())).status, 0);
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    kavtest::ToolResult run(const std::string& command) {
        return kavtest::runTool(command, file("stderr.txt"));
    }
    // The colour argument of every page init of the printer's bytes, in page order.
    std::vector<int> pageColours(const std::string& settings, const std::string& scriptText) {
        writeHostFile(file("pages.json"), scriptText);
        const std::string prn = file("job.prn");
        const auto printed = run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " +
                                 settings + " --output " + quoted(prn) + " " + quoted(file("pages.json")));
        EXPECT_EQ(printed.status, 0) << printed.err;
        const auto dump = run(kKavrod + " dump --kind kelpo " + quoted(prn));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<int> colours;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j.contains("op") && j["op"] == "Ec")
                colours.push_back(j["colorArgument"].get<int>());
        }
        return colours;
    }
};

// A page of gray and black marks, then a page with one red figure.
constexpr const char* kGrayThenColour = R"({"pages": [
  {"draw": [{"op": "Brush", "color": "#808080"}, {"op": "Rectangle", "left": 100, "top": 100, "right": 400, "bottom": 300},
            {"op": "Pen", "color": "#000000"}, {"op": "MoveTo", "x": 100, "y": 500}, {"op": "LineTo", "x": 600, "y": 500},
            {"op": "Pen", "color": "#404040"}, {"op": "Ellipse", "left": 100, "top": 600, "right": 300, "bottom": 800}]},
  {"draw": [{"op": "Brush", "color": "#C00000"}, {"op": "Rectangle", "left": 100, "top": 100, "right": 400, "bottom": 300}]}
]})";

TEST_F(KavrodPrintColour, AutomaticColourPrintsAGrayPageMonochromeAndAColourPageInColour) {
    const std::vector<int> colours = pageColours("--set 270=0", kGrayThenColour);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0], 1) << "monochrome";
    // Colour: 2, or the page's colour count x 16 + 2 for a page of few colours.
    EXPECT_EQ(colours[1] & 0x0F, 2) << "colour";
}

} // namespace
