// The Detail tab of the sample printer's document sheet played by kavrod sheet scripts:
// the settings its controls give reach the job that kavrod print makes with the saved
// record (decoded by kavrod dump), and the tab, the font dialog and the version dialog
// refuse what they must and show what they must.
#include <gtest/gtest.h>

#include <filesystem>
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

// One page of text in Arial and a rectangle.
constexpr const char* kTextPage =
    R"({"pages": [{"draw": [{"op": "Font", "face": "Arial", "height": -50},
                            {"op": "Text", "x": 100, "y": 100, "text": "Hello"},
                            {"op": "Rectangle", "left": 100, "top": 200, "right": 300, "bottom": 300}]}]})";

class DetailSheet : public kavtest::InstalledMachineTest {
protected:
    // The document sheet played with the script; the resulting record saved as NAME.devmode.
    ToolResult play(const std::string& name, const std::string& script, const std::string& more = "") {
        writeHostFile(file(name + ".txt"), script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --script " +
                   quoted(file(name + ".txt")) + " --save-devmode " + quoted(file(name + ".devmode")) + " " +
                   more);
    }
    // The value a JSON line of the sheet's output gives the setting.
    static json valueOf(const std::string& out, int id) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id") && j["id"] == id)
                return j["value"];
        }
        return nullptr;
    }
    // The job of the text page printed with the saved record, decoded: one JSON object
    // a record.
    std::vector<json> job(const std::string& name) {
        const std::string prn = file(name + ".prn");
        const ToolResult printed = print("--devmode " + quoted(file(name + ".devmode")) + " --output " +
                                         quoted(prn) + " " + input("page.json", kTextPage));
        EXPECT_EQ(printed.status, 0) << printed.err;
        const ToolResult dump = run(kavrod() + " dump " + quoted(prn));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<json> records;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
            records.push_back(json::parse(line, nullptr, false));
        return records;
    }
    static std::vector<std::string> ops(const std::vector<json>& records) {
        std::vector<std::string> v;
        for (const json& r : records)
            if (r.is_object() && r.contains("op"))
                v.push_back(r["op"]);
        return v;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // The GDIINFO of the printer's device enabled with the saved record.
    json gdiInfo(const std::string& name) {
        const ToolResult r = run(kavrod() + " devcaps --root " + quoted(root()) +
                                 " --printer 'KAV C3520' --devmode " + quoted(file(name + ".devmode")));
        EXPECT_EQ(r.status, 0) << r.err;
        const json j = json::parse(r.out, nullptr, false);
        return j.is_object() && j.contains("gdiinfo") ? j["gdiinfo"] : json();
    }
    // The page's drawing matrix (Aa).
    static json pageMatrix(const std::vector<json>& records) {
        for (const json& r : records)
            if (r.is_object() && r.value("op", "") == "Aa")
                return r["matrix"];
        return nullptr;
    }
    static std::vector<std::string> heads(const std::vector<json>& records) {
        std::vector<std::string> v;
        for (const json& r : records)
            if (r.is_object() && r.contains("head"))
                v.push_back(r["head"]);
        return v;
    }
};

TEST_F(DetailSheet, TheApplicationZoomScalesTheJobsDevice) {
    ASSERT_EQ(play("plain", "tab Detail\n").status, 0);
    const ToolResult r = play("zoom", R"(tab Detail
set 3300 Application Zoom
expect 1010 disabled
expect 3305 shown
set 3303 On
expect 1010 enabled
set 1010 150
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(valueOf(r.out, 1324), 1);
    EXPECT_EQ(valueOf(r.out, 11), 150);
    // The job's device takes the scale: its logical resolution grows by half and its
    // page shrinks to two thirds (the drawing script draws in the printer's pixels, so its
    // page matrices stay as they are).
    const json plain = gdiInfo("plain");
    const json zoomed = gdiInfo("zoom");
    ASSERT_TRUE(plain.is_object() && zoomed.is_object());
    EXPECT_EQ(zoomed["ulLogPixelsX"].get<int>(), plain["ulLogPixelsX"].get<int>() * 3 / 2);
    EXPECT_EQ(zoomed["ulLogPixelsY"].get<int>(), plain["ulLogPixelsY"].get<int>() * 3 / 2);
    EXPECT_NEAR(zoomed["ulHorzSize"].get<double>(), plain["ulHorzSize"].get<double>() * 2 / 3, 1.0);
    EXPECT_EQ(pageMatrix(job("zoom")), pageMatrix(job("plain")));
}

TEST_F(DetailSheet, TheMailNoticeAndItsAddressGoWithTheJob) {
    const ToolResult r = play("mail", "tab Detail\nset 3292 on\nset 3294 \"a@b.example\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> head = heads(job("mail"));
    EXPECT_TRUE(has(head, "@PJL SET JOBATTR=\"@MAIL=ON\""));
    EXPECT_TRUE(has(head, "@PJL SET JOBATTR=\"@MADR=a@b.example\""));
    // Turned off again, neither goes.
    ASSERT_EQ(play("nomail", "tab Detail\nset 3292 off\n").status, 0);
    for (const std::string& line : heads(job("nomail")))
        EXPECT_EQ(line.find("@MA"), std::string::npos) << line;
}

// The tab's check boxes and a list entry reach the job record of the command stream.
TEST_F(DetailSheet, TheTabsSettingsReachTheJobRecord) {
    const ToolResult r = play("checks", "tab Detail\nset 3290 on\nset 1044 on\nset 3300 Print Quality\n"
                                        "set 3303 Fine\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(valueOf(r.out, 1334), 1);
    EXPECT_EQ(valueOf(r.out, 1320), 1);
    EXPECT_EQ(valueOf(r.out, 443), 1);
    const std::string spool = file("checks.spl");
    const ToolResult printed = print("--devmode " + quoted(file("checks.devmode")) + " --spool " +
                                     quoted(spool) + " " + input("page.json", kTextPage));
    ASSERT_EQ(printed.status, 0) << printed.err;
    const ToolResult dump = run(kavrod() + " dump " + quoted(spool));
    ASSERT_EQ(dump.status, 0) << dump.err;
    json record;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line) && record.is_null();) {
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("skipBlankPages"))
            record = j;
    }
    ASSERT_TRUE(record.is_object()) << dump.out.substr(0, 2000);
    EXPECT_EQ(record["skipBlankPages"], 1);
    EXPECT_EQ(record["setting1320On"], 1);
}

TEST_F(DetailSheet, TheFontDialogChoosesHowTrueTypeTextIsSent) {
    struct Case {
        const char* radio;
        int value;
        const char* op; // a record the text becomes
        const char* notOp;
    } cases[] = {
        {"1035", 0, "DA", "DL"}, // the printer's own font: device-font strings
        {"1036", 1, "DL", "DA"}, // outline glyph records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        const std::string name = std::string("font") + c.radio;
        const ToolResult r = play(name, std::string("tab Detail\nclick 3311\nset ") + c.radio + " on\nok\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(valueOf(r.out, 292), c.value);
        const std::vector<std::string> records = ops(job(name));
        EXPECT_TRUE(has(records, c.op));
        EXPECT_FALSE(has(records, c.notOp));
    }
}

TEST_F(DetailSheet, TheVersionDialogShowsTheDescriptionsTextsAndOpensTheSupportAddress) {
    const std::string pictures = file("pictures");
    const ToolResult r = play("version", R"(tab Detail
picture detail
click 3311
picture fonts
cancel
click 3312
expect 1215 text "KAV C3520 Series"
expect 1761 shown
picture version
click 1353
ok
)",
                              "--png " + quoted(pictures));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("shell open: \"http://www.solvi-dalmor.example/support/\""), std::string::npos)
        << r.err;
    for (const char* picture : {"detail", "fonts", "version"}) {
        bool found = false;
        for (const auto& e : fs::directory_iterator(pictures))
            found = found || e.path().filename().string().find(std::string("-") + picture + ".png") !=
                                 std::string::npos;
        EXPECT_TRUE(found) << picture;
    }
}

TEST_F(DetailSheet, TheListHidesTheJobMonitorWithoutItAndEmptiesTheSelectorForAnEntryWithoutValues) {
    const ToolResult r = play("list", R"S(tab Detail
expect 3300 items "Functions by Language Version|Application Zoom|Reserved Text|Image Compression|Print Quality|Colour Capability|Toner Density"
expect 3302 hidden
set 3300 Reserved Text
expect 3303 disabled
expect 3303 items ""
expect 3304 text "(No choices)"
expect 3309 hidden
set 3300 Print Quality
expect 3303 enabled
expect 3303 items "Standard|Fine"
expect 3309 shown
set 3303 Fine
)S");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(valueOf(r.out, 443), 1);
}

// The mail notice without an address keeps the tab (and the font dialog shut), but not
// the version dialog, once; a refused character and a zoom out of range are refused.
TEST_F(DetailSheet, BadInputIsRefusedAndKept) {
    const ToolResult r = play("bad", R"(tab Detail
set 3292 on
tab Paper
expect box "E-mail Notice is on, but E-mail Address is empty."
click 3311
expect box "E-mail Notice is on, but E-mail Address is empty."
click 3312
ok
tab Paper
expect box "E-mail Address is empty."
set 3294 "a b@example"
expect box "must be 1 to 128 characters long"
expect 3294 text ""
set 3300 Application Zoom
set 3303 On
set 1010 500
expect box "Scale must lie between 25 and 400."
set 3292 off
)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(valueOf(r.out, 11), 100);
    // The version dialog opened without a box: the boxes are those the script expected.
    size_t boxes = 0;
    for (size_t at = r.err.find("box \""); at != std::string::npos; at = r.err.find("box \"", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 5u) << r.err;
}

} // namespace
