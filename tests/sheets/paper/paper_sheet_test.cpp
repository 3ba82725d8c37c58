// The Paper tab and the poster/booklet dialog as a user plays them through kavrod sheet:
// each script's settings in the record the sheet hands back, the constraint boxes, bad
// input refused with its message, and the job such a record prints.
#include <gtest/gtest.h>

#include <filesystem>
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

class PaperSheet : public kavtest::InstalledMachineTest {
protected:
    struct Played {
        ToolResult result;
        std::map<int, json> values; // the record's settings after OK
        std::vector<std::string> pictures;
    };
    // Plays the script on the sample printer's document sheet; with a name, the record is
    // saved in name.devmode.
    Played play(const std::string& script, const std::string& name = "sheet") {
        const std::string path = file(name + ".txt");
        writeHostFile(path, script);
        const std::string pngs = file(name + "-png");
        Played p;
        p.result = run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --script " +
                       quoted(path) + " --png " + quoted(pngs) + " --save-devmode " +
                       quoted(file(name + ".devmode")));
        std::istringstream lines(p.result.out);
        for (std::string line; std::getline(lines, line);) {
            const json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id"))
                p.values[j["id"].get<int>()] = j["value"];
        }
        if (fs::is_directory(pngs))
            for (const auto& entry : fs::directory_iterator(pngs))
                p.pictures.push_back(entry.path().filename().string());
        return p;
    }
};

// Each line a user plays on the tab, with the settings it leaves in the record.
TEST_F(PaperSheet, EachScriptLeavesItsSettings) {
    struct Case {
        const char* script;
        std::map<int, int> expected;
    } cases[] = {
        // Four pages per sheet take the order of four pages with them.
        {"set 1351 4\n", {{295, 4}, {264, 3}}},
        {"set 1011 3\n", {{12, 3}}},
        {"set 1012 \"Long Edge\"\n", {{16, 2}}},
        {"set 1615 \"Black and White\"\n", {{270, 1}}},
        // A3 onto A4: the zoom that fits, as the zoom condition computes it.
        {"set 1006 A3\nset 1008 A4\n", {{8, 8}, {262, 9}, {263, 70}, {1281, 0}}},
        // Restore Defaults puts the settings of the tab's rows back, the byte-sized ones too.
        {"set 1351 4\nset 1615 \"Black and White\"\nclick 1090\n", {{295, 1}, {264, 0}, {270, 0}}},
        {"click 1352\nset 1514 on\nset 1476 \"3 x 3\"\nset 1476 \"2 x 2\"\nok\n", {{321, 1}, {296, 0x202}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Played p = play(c.script);
        ASSERT_EQ(p.result.status, 0) << p.result.err;
        for (const auto& [id, value] : c.expected) {
            ASSERT_TRUE(p.values.count(id)) << id;
            EXPECT_EQ(p.values.at(id), value) << id;
        }
    }
}

// A value typed in another form of the one the setting holds ("01" copies for 1, and
// "03" after 3) changes nothing and is shown again as the setting holds it.
TEST_F(PaperSheet, ARetypedEqualValueShowsTheCurrentValueAgain) {
    const Played p = play("set 1011 01\nexpect 1011 text \"1\"\n"
                          "set 1011 3\nset 1011 03\nexpect 1011 text \"3\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(12), 3);
}

// A favorite chosen in the list replaces the record's settings with its own. (On a
// machine of its own: a sheet closed with OK keeps its settings as favorite 2.)
TEST_F(PaperSheet, AFavoriteReplacesTheSettings) {
    const Played p = play("set 1013 \"Eco Printing\"\nexpect 1013 selected \"Eco Printing\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(16), 2);
    EXPECT_EQ(p.values.at(270), 1);
    EXPECT_EQ(p.values.at(442), 2);
}

// Favorite 2 is the slot of the last settings used: an OK with 4-up stores them there
// under its own name, and the other presets keep theirs.
TEST_F(PaperSheet, FavoriteTwoKeepsTheLastSettingsUnderItsOwnName) {
    ASSERT_EQ(play("expect 1013 selected Standard\nset 1351 4\n").result.status, 0);
    Played p = play("expect 1013 items \"Standard|Last Used Settings|Eco Printing|Stapled Handout\"\n"
                    "set 1013 \"Last Used Settings\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(295), 4);
    EXPECT_EQ(p.values.at(264), 3);
    p = play("set 1013 \"Eco Printing\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(295), 1);
    EXPECT_EQ(p.values.at(16), 2);
    EXPECT_EQ(p.values.at(270), 1);
}

// On a printer whose description has no zoom setting (the fax model) the zoom field
// holds nobody on the Paper tab: the next tab opens.
TEST_F(PaperSheet, AModelWithoutTheZoomLetsTheUserLeaveTheTab) {
    ToolResult r = run(kavrod() + " install --root " + quoted(root()) + " --model " + quoted("KAV F200 Fax"));
    ASSERT_EQ(r.status, 0) << r.err;
    writeHostFile(file("leave.txt"), "tab Paper\ntype 1010 5\ntab Output\nexpect 1016 shown\ntab Paper\n"
                                     "tab Detail\n");
    r = run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + quoted("KAV F200 Fax") +
            " --script " + quoted(file("leave.txt")));
    EXPECT_EQ(r.status, 0) << r.err;
}

// Choosing a booklet asks for 2-sided printing: OK takes both, Cancel neither; the five
// booklet-only controls are there only while the booklet is chosen.
TEST_F(PaperSheet, ABookletAsksForTwoSidedPrinting) {
    const char* booklet = "click 1352\n"
                          "expect 1498 hidden\nexpect 1504 hidden\nexpect 1503 hidden\n"
                          "answer %s \"2-Sided Printing: Long Edge\"\n"
                          "set 1515 on\n"
                          "%s"
                          "ok\n";
    char script[512];
    std::snprintf(script, sizeof script, booklet, "ok",
                  "expect 1498 shown\nexpect 1504 shown\nexpect 1503 shown\nexpect 1508 enabled\n"
                  "set 1513 on\nexpect 1498 hidden\nexpect 1531 hidden\nset 1515 on\n");
    Played p = play(script);
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(321), 2);
    EXPECT_EQ(p.values.at(16), 2);

    std::snprintf(script, sizeof script, booklet, "cancel", "expect 1513 checked\nexpect 1498 hidden\n");
    p = play(script);
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(321), 0);
    EXPECT_EQ(p.values.at(16), 1);
}

// Long Edge is refused on an envelope with the box that names the paper.
TEST_F(PaperSheet, LongEdgeOnAnEnvelopeIsRefused) {
    const Played p =
        play("set 1006 \"Envelope #10\"\nanswer ok \"Paper Size: Envelope #10\"\nset 1012 \"Long Edge\"\n"
             "expect box \"cannot be chosen\"\nexpect 1012 selected \"Off\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(8), 20);
    EXPECT_EQ(p.values.at(16), 1);
}

// With Zoom by Hand the zoom edit takes what is typed; without it, it shows the fit zoom
// again. A zoom, or copies, outside their ranges are refused with the range box, and
// the fourth digit of the copies is not taken.
TEST_F(PaperSheet, ZoomAndCopiesTakeOnlyTheirRanges) {
    Played p = play("set 1006 A3\nset 1008 A4\nexpect 1010 text \"70\"\n"
                    "set 1184 on\nexpect 1010 text \"100\"\nset 1010 150\n"
                    "answer ok\nset 1010 -5\nexpect box \"Zoom must lie between 25 and 400.\"\n"
                    "expect 1010 text \"150\"\n"
                    "set 1184 off\nexpect 1010 text \"70\"\nset 1184 on\nset 1010 120\n"
                    "answer ok\nset 1011 abc\nexpect box \"Copies must lie between 1 and 999.\"\n"
                    "set 1011 1000\nexpect 1011 text \"100\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    EXPECT_EQ(p.values.at(263), 120);
    EXPECT_EQ(p.values.at(1281), 1);
    EXPECT_EQ(p.values.at(12), 100);
}

// The print-type button opens the dialog of the chosen print type, and nothing for a
// normal print. (The script's end finds the dialog open: its own rows, which close it,
// belong to the print-type dialogs.)
TEST_F(PaperSheet, ThePrintTypeButtonOpensTheDialogOfTheType) {
    Played p =
        play("click 3833\nexpect 1699 selected \"Normal Print\"\nset 1699 \"Secure Print\"\nclick 3833\n"
             "cancel\n");
    size_t dialogs = 0;
    for (const std::string& name : p.pictures)
        if (name.find("dialog-") != std::string::npos) {
            ++dialogs;
            EXPECT_NE(name.find("dialog-533"), std::string::npos) << name;
        }
    EXPECT_GT(dialogs, 0u);
}

// The favorites line lists the description's presets; the tab's settings then print as
// set: four pages per sheet on two sheets, the copies, the duplex and the grey rendering
// in the job's head.
TEST_F(PaperSheet, TheSettingsOfTheTabPrintAsSet) {
    const Played p = play("expect 1013 items \"Standard|Last Used Settings|Eco Printing|Stapled Handout\"\n"
                          "set 1351 4\nset 1011 3\nset 1012 \"Long Edge\"\nset 1615 \"Black and White\"\n",
                          "job");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    json pages = json::array();
    for (int i = 0; i < 8; ++i)
        pages.push_back(
            {{"draw",
              json::array(
                  {{{"op", "Rectangle"}, {"left", 100}, {"top", 100}, {"right", 900}, {"bottom", 500}}})}});
    const std::string script = input("eight.json", json{{"pages", pages}}.dump());
    const std::string prn = file("job.prn");
    const ToolResult printed =
        print("--devmode " + quoted(file("job.devmode")) + " --output " + quoted(prn) + " " + script);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const ToolResult dump = run(kavrod() + " dump --kind kelpo " + quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> heads;
    std::map<std::string, int> ops;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.contains("head"))
            heads.push_back(j["head"]);
        if (j.contains("op"))
            ++ops[j["op"]];
    }
    auto has = [&](const std::string& head) {
        return std::find(heads.begin(), heads.end(), head) != heads.end();
    };
    EXPECT_TRUE(has("@PJL SET JOBATTR=\"@CPYS=3\""));
    EXPECT_TRUE(has("@PJL SET JOBATTR=\"@DUPX=ON\""));
    EXPECT_TRUE(has("@PJL SET JOBATTR=\"@BIND=LONG\""));
    EXPECT_TRUE(has("@PJL SET RENDERMODE=GRAYSCALE"));
    EXPECT_EQ(ops["Ec"], 2); // two sheet sides of four pages each
    EXPECT_EQ(ops["Aa"], 8);
}

} // namespace

namespace {

// The copies label carries the setting's name as every other label does, and the list of
// the setting gives that name too.
TEST_F(PaperSheet, TheCopiesLabelCarriesTheSettingsName) {
    const Played p = play("tab Paper\nexpect 1327 text \"&Copies:\"\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    const ToolResult items =
        run(kavrod() + " settings --root " + quoted(root()) + " --printer 'KAV C3520' --items 12");
    ASSERT_EQ(items.status, 0) << items.err;
    EXPECT_NE(items.out.find("\"name\": \"Copies\""), std::string::npos) << items.out;
}

// The sheet of the Margins button is captioned with the function's name.
TEST_F(PaperSheet, TheMarginSheetIsCaptionedWithTheFunctionsName) {
    const Played p = play("tab Paper\nclick 1354\ncancel\n");
    ASSERT_EQ(p.result.status, 0) << p.result.err;
    const std::string log = readHostFile(file("dialogs.log"));
    EXPECT_NE(log.find("sheet Margins\t"), std::string::npos) << log;
}

} // namespace
