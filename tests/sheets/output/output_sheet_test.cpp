// The Output tab and its dialogs as a user meets them: scripts played by kavrod sheet on
// the sample printer and on variants of its model (with the cover insertion in its two
// kinds, and without finisher, punch unit and paper feeder), the records they save, and
// what kavrod print makes of them, decoded by kavrod dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/setting_lines.h"

namespace {

using kavtest::quoted;
using kavtest::ToolResult;
using nlohmann::json;

constexpr const char* kSample = "KAV C3520";
constexpr const char* kInserts = "KAV Inserts";    // cover insertion (dialog 867)
constexpr const char* kInsertsK = "KAV Inserts K"; // ... of the second finisher kind (3670)
constexpr const char* kBare = "KAV Bare";          // no finisher, punch unit or paper feeder

class OutputSheet : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        sample_ = json::parse(in);
    }

    // Installs a printer of a variant of the sample model.
    void variant(const char* printer, const std::string& file, void (*change)(json&)) {
        json model = sample_;
        change(model);
        const std::string source = this->file(file + ".json");
        writeHostFile(source, model.dump());
        const std::string ddd = this->file(file + ".DDD");
        const ToolResult c = kavtest::compileModel(source, ddd, this->file("KAVBASE.DDD"));
        ASSERT_EQ(c.status, 0) << c.out;
        const ToolResult r = run(kavrod() + " install --root " + quoted(root()) + " --model " + quoted(ddd) +
                                 " --printer " + quoted(printer));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    static void insertion(json& m) {
        m["printerInfo"]["26"] = "0x0C64081C"; // with the cover insertion, 0x8000000
    }
    static void insertionK(json& m) {
        insertion(m);
        m["printerInfo"]["39"] = json::array({"0x0000005C"}); // and bit 38
    }
    static void bare(json& m) {
        m["printerInfo"]["12"] = "0x00000840"; // the duplex unit and hard disk only
        for (json& o : m["records"]["deviceOption"])
            if (o["id"] == 4101 || o["id"] == 4102 || o["id"] == 4105)
                o["defaultItem"] = 1;
    }

    // A record of the printer's defaults changed by kavrod settings --set arguments.
    std::string record(const char* printer, const std::string& name, const std::string& sets) {
        const std::string path = file(name + ".devmode");
        const ToolResult r = run(kavrod() + " settings --root " + quoted(root()) + " --printer " +
                                 quoted(printer) + " " + sets + " --save-devmode " + quoted(path));
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    // Plays the script on the printer's document sheet; the record is saved as name.
    ToolResult sheet(const char* printer, const std::string& name, const std::string& script,
                     const std::string& devmode = "", const std::string& more = "") {
        const std::string lines = file(name + ".script");
        writeHostFile(lines, script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + quoted(printer) +
                   (devmode.empty() ? "" : " --devmode " + quoted(devmode)) + " --script " + quoted(lines) +
                   " --save-devmode " + quoted(file(name + ".devmode")) + " " + more);
    }

    // The values of the JSON lines a run printed, by setting id.
    static std::map<int, json> values(const std::string& out) { return kavtest::settingLines(out); }

    // The message boxes a run reported on standard error, in order.
    static std::vector<std::string> boxes(const std::string& err) {
        std::vector<std::string> b;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("box \"", 0) == 0)
                b.push_back(line);
        return b;
    }

    json sample_;
};

// The tab's choices as the issue's table lists them: the record holds them and the
// printer's job head says them.
TEST_F(OutputSheet, TheTabsChoicesReachThePrinter) {
    const ToolResult r = sheet(kSample, "choices",
                               "tab Output\n"
                               "set 1018 \"Top Left\"\n"
                               "set 1019 \"Left\"\n"
                               "set 1016 \"Tray 1\"\n"
                               "set 1031 on\n"
                               "click 1004\n"
                               "set 1558 \"Front Cover\"\n"
                               "set 1560 \"Tray 2\"\n"
                               "ok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, json> v = values(r.out);
    EXPECT_EQ(v[320], 1);
    EXPECT_EQ(v[341], 1);
    EXPECT_EQ(v[265], 2); // Tray 1's paper-source value
    EXPECT_EQ(v[18], 1);
    EXPECT_EQ(v[332], 1);
    EXPECT_EQ(v[333], 3);

    const std::string job = file("choices.kelpo");
    const ToolResult p = print("--devmode " + quoted(file("choices.devmode")) + " --output " + quoted(job) +
                               " " + input("page.json", R"({"pages": [{}]})"));
    ASSERT_EQ(p.status, 0) << p.err;
    const ToolResult d = run(kavrod() + " dump " + quoted(job));
    ASSERT_EQ(d.status, 0) << d.err;
    for (const char* head : {"@STPL=1", "@PNCH=1", "@PSRC=2", "@CLTE=ON"})
        EXPECT_NE(d.out.find(head), std::string::npos) << head;
}

// Staple and punch follow the paper and the printer's units: the positions leave the
// list, Off alone stays, and a script that chooses one fails on that line.
TEST_F(OutputSheet, FinishingLeavesTheListsWithoutItsUnitsOrWithAnEnvelope) {
    variant(kBare, "KAVBARE", bare);
    struct Case {
        const char* printer;
        const char* sets;
        int control;
        const char* items;
        const char* refused;
    } cases[] = {
        {kSample, "--set 8=20", 1018, "Off", "Top Left"},
        {kBare, "", 1018, "Off", "Top Left"},
        {kBare, "", 1019, "Off", "Left"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " " + c.sets + " " + std::to_string(c.control));
        const std::string name = "finishing" + std::to_string(n++);
        const std::string devmode = record(c.printer, name + "-in", c.sets);
        const std::string lines = "tab Output\nexpect " + std::to_string(c.control) + " items \"" + c.items +
                                  "\"\nset " + std::to_string(c.control) + " \"" + c.refused + "\"\n";
        const ToolResult r = sheet(c.printer, name, lines, devmode);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(":3: control \"" + std::to_string(c.control) + "\" has no item"),
                  std::string::npos)
            << r.err;
    }
    // With the units the sample's lists offer every position.
    const ToolResult r =
        sheet(kSample, "finishing-all", "tab Output\nexpect 1019 items \"Off|Left|Top|Right|Mixed Sizes\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Mixed staples (9, 10) and mixed punching (5) open the mixed staple dialog without a
// click; the script's next line acts in it. Staple 3 does not.
TEST_F(OutputSheet, TheMixedStapleDialogOpensByItself) {
    for (const char* line :
         {"set 1018 \"Mixed Sizes, Left\"", "set 1018 \"Mixed Sizes, Top\"", "set 1019 \"Mixed Sizes\""}) {
        SCOPED_TRACE(line);
        const ToolResult r = sheet(kSample, "mixed",
                                   std::string("tab Output\n") + line +
                                       "\nexpect 1531 enabled\ncancel\n"
                                       "expect 1018 enabled\n");
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const ToolResult r =
        sheet(kSample, "not-mixed",
              "tab Output\nset 1018 \"Left (2 Staples)\"\nexpect 1018 selected \"Left (2 Staples)\"\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // Papers the printer does not list cannot be chosen there: the user-defined slots 2-5.
    const ToolResult papers =
        sheet(kSample, "mixed-papers",
              "tab Output\nclick 1003\nexpect 1529 items \"A4|Letter|Legal|A3|A5|B5 (JIS)|"
              "Envelope #10|Envelope DL|Envelope C5|User Defined1 210 x 297 mm\"\ncancel\n");
    EXPECT_EQ(papers.status, 0) << papers.err;
}

// The manual tray button asks to take the manual feed as paper source unless it is one
// already; Yes stores it and selects its line, counted over the lines the combo shows.
TEST_F(OutputSheet, TheManualTrayButtonOffersTheManualFeed) {
    variant(kBare, "KAVBARE", bare);
    {
        // Tray 2 is hidden without the paper feeder: the manual feed is the fourth line.
        const ToolResult r =
            sheet(kBare, "manual-yes",
                  "tab Output\nexpect 1016 items \"Auto Select|Bypass Tray|Tray 1|Manual Feed\"\n"
                  "answer yes \"Manual Feed\"\nclick 1006\nexpect 3464 enabled\nok\n"
                  "expect 1016 selected \"Manual Feed\"\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(values(r.out)[265], 4);
        EXPECT_EQ(boxes(r.err).size(), 1u);
    }
    {
        const ToolResult r =
            sheet(kSample, "manual-no",
                  "tab Output\nanswer no \"Manual Feed\"\nclick 1006\nexpect 3464 enabled\nok\n"
                  "expect 1016 selected \"Auto Select\"\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(values(r.out)[265], 0);
    }
    {
        const std::string devmode = record(kSample, "manual-in", "--set 265=4");
        const ToolResult r =
            sheet(kSample, "manual-direct", "tab Output\nclick 1006\nexpect 3464 enabled\nok\n", devmode);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(boxes(r.err).empty()) << r.err;
    }
}

// The cover button opens the dialog of the printer's cover kind.
TEST_F(OutputSheet, TheCoverButtonOpensTheDialogOfTheCoverKind) {
    variant(kInserts, "KAVCI1", insertion);
    variant(kInsertsK, "KAVCI2", insertionK);
    struct Case {
        const char* printer;
        int own; // a control only that dialog has
        const char* picture;
    } cases[] = {
        {kSample, 1558, "dialog-534"}, {kInserts, 1634, "dialog-867"}, {kInsertsK, 3671, "dialog-3670"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const std::string pngs = file(std::string("cover-") + c.picture);
        const ToolResult r =
            sheet(c.printer, "cover",
                  "tab Output\nclick 1004\nexpect " + std::to_string(c.own) + " shown\ncancel\n", "",
                  "--png " + quoted(pngs));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(
            std::filesystem::exists(std::filesystem::path(pngs) / (std::string("03-") + c.picture + ".png")));
    }
}

// The insert positions of both cover-insert dialogs: what each stores of a text, and each
// refusal with its message while the dialog stays and the settings keep their values.
TEST_F(OutputSheet, InsertPositionsAreCheckedAndStoredByTheDialogKind) {
    variant(kInserts, "KAVCI1", insertion);
    variant(kInsertsK, "KAVCI2", insertionK);
    std::string twentyOne;
    for (int i = 1; i <= 21; ++i)
        twentyOne += (i > 1 ? "," : "") + std::to_string(i);
    const char* bad = "The insert positions are not valid";
    const char* twice = "An insert position is given twice";
    const char* many = "More than 20 insert positions";
    struct Case {
        std::string text;
        const char* first;  // dialog 867: shown afterwards, or the message
        const char* second; // dialog 3670
    } cases[] = {
        {"5,3,9", "5,3,9", "3,5,9"}, {"3,3", twice, "3,3"}, {twentyOne, many, many}, {",,,", bad, bad},
        {"1234567890", bad, bad},    {"10000", bad, bad},   {"3;5", bad, bad},       {"1,,2", "1,2", "1,2"},
    };
    for (const Case& c : cases) {
        for (const char* printer : {kInserts, kInsertsK}) {
            SCOPED_TRACE(std::string(printer) + " \"" + c.text + "\"");
            const std::string want = printer == kInserts ? c.first : c.second;
            const bool refused = want == bad || want == twice || want == many;
            // The earlier positions 7,8 stay when a text is refused.
            std::string lines =
                "tab Output\nclick 1004\nset 1632 \"7,8\"\nok\nclick 1004\nset 1632 \"" + c.text + "\"\n";
            if (refused)
                lines +=
                    "expect box \"" + want + "\"\ncancel\nclick 1004\nexpect 1632 text \"7,8\"\ncancel\n";
            else
                lines += "ok\nclick 1004\nexpect 1632 text \"" + want + "\"\ncancel\n";
            const ToolResult r = sheet(printer, "inserts", lines, "", "--answer ok");
            EXPECT_EQ(r.status, 0) << r.err;
            // Leaving the field shows one message; none stacks on it.
            EXPECT_EQ(boxes(r.err).size(), refused ? 1u : 0u) << r.err;
        }
    }
}

// An empty field is refused at OK and the dialog stays; Cancel skips every check.
TEST_F(OutputSheet, AnEmptyInsertFieldIsRefusedAtOkAndCancelChecksNothing) {
    variant(kInserts, "KAVCI1", insertion);
    variant(kInsertsK, "KAVCI2", insertionK);
    for (const char* printer : {kInserts, kInsertsK}) {
        SCOPED_TRACE(printer);
        const ToolResult r =
            sheet(printer, "empty",
                  "tab Output\nclick 1004\nset 1632 \"\"\nok\n"
                  "expect box \"The insert positions are not valid\"\nexpect 1632 text \"\"\n"
                  "type 1632 3,3,x\ncancel\n",
                  "", "--answer ok");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(boxes(r.err).size(), 1u) << r.err;
    }
}

} // namespace
