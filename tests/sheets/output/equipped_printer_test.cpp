// The fully equipped sample printer "KAV C7540" as a user meets it: covers and insert
// sheets chosen in its cover-insert dialog and printed from their trays, the accounting
// Init tab and the popup at print time, the label sheet's stamp warning, and the sheets
// of the two cover-insert kinds; each through kavrod sheet, kavrod print and kavrod dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/installed_machine.h"
#include "support/setting_lines.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;
using nlohmann::json;

constexpr const char* kEquipped = "KAV C7540";

class EquippedPrinter : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        const ToolResult r =
            run(kavrod() + " install --root " + quoted(root()) + " --model " + quoted(kEquipped));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    // Plays the script on the printer's document sheet (or printer sheet); the record
    // after OK is saved as name.devmode.
    ToolResult sheet(const std::string& name, const std::string& script, const std::string& more = "",
                     const char* printer = kEquipped) {
        const std::string lines = file(name + ".script");
        writeHostFile(lines, script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + quoted(printer) +
                   " --script " + quoted(lines) + " --save-devmode " + quoted(file(name + ".devmode")) + " " +
                   more);
    }
    ToolResult printerSheet(const std::string& script) {
        writeHostFile(file("printer.script"), script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + quoted(kEquipped) +
                   " --printer-sheet --script " + quoted(file("printer.script")));
    }
    // Prints a script of `pages` empty pages on the printer; the KELPO goes to name.kelpo.
    ToolResult printPages(const std::string& name, int pages, const std::string& more) {
        json list = json::array();
        for (int i = 0; i < pages; ++i)
            list.push_back(json::object());
        const std::string script = input(name + ".json", json{{"pages", list}}.dump());
        return run(kavrod() + " print --root " + quoted(root()) + " --printer " + quoted(kEquipped) +
                   " --output " + quoted(file(name + ".kelpo")) + " " + more + " " + script);
    }
    // The JSON lines kavrod dump makes of a file.
    std::vector<json> dump(const std::string& path) {
        const ToolResult d = run(kavrod() + " dump " + quoted(path));
        EXPECT_EQ(d.status, 0) << d.err;
        std::vector<json> records;
        std::istringstream lines(d.out);
        for (std::string line; std::getline(lines, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object())
                records.push_back(std::move(j));
        }
        return records;
    }
    // The values of the JSON lines of a run, by setting id.
    static std::map<int, json> values(const std::string& out) { return kavtest::settingLines(out); }
    std::map<int, json> printerData() {
        return values(run(kavrod() + " settings --root " + quoted(root()) + " --printer " +
                          quoted(kEquipped) + " --printer-data")
                          .out);
    }
};

// The sides a job gives the printer, in order: each page start's tray argument, with
// "+white" for a side that is a white page (FE 0x11) and no drawing.
std::vector<std::string> sides(const std::vector<json>& kelpo) {
    std::vector<std::string> s;
    for (const json& r : kelpo) {
        if (r.value("op", "") == "Ec")
            s.push_back(std::to_string(r["trayArgument"].get<int>()));
        else if (r.value("op", "") == "FE" && r.value("value", 0) == 0x11 && !s.empty())
            s.back() += "+white";
    }
    return s;
}

// Front cover, back cover and an insert sheet chosen in the cover-insert dialog of the
// second finisher kind: the record holds them, and the printer gets the front cover from
// the bypass tray as the first sheet (printed on: 1340), a white insert sheet from the
// interposer before the second page, the pages from the paper source, and a white back
// cover from tray 1 last.
TEST_F(EquippedPrinter, CoversAndInsertSheetsReachTheirSheetsFromTheirTrays) {
    const ToolResult r = sheet("covers", "tab Output\n"
                                         "click 1004\n"
                                         "expect 3671 shown\n"
                                         "set 1620 on\n"
                                         "set 3671 on\n"
                                         "set 1628 \"Bypass Tray\"\n"
                                         "set 1621 on\n"
                                         "set 1629 \"Tray 1\"\n"
                                         "set 1622 on\n"
                                         "set 1630 Interposer\n"
                                         "set 1632 2\n"
                                         "ok\n"
                                         "ok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, json> v = values(r.out);
    const std::pair<int, int> stored[] = {{404, 1}, {1340, 1}, {407, 1},   {405, 1},
                                          {408, 2}, {406, 1},  {409, 264}, {13, 15}};
    for (const auto& [id, value] : stored)
        EXPECT_EQ(v[id], value) << id;
    // The dialog shows the stored insert positions when it opens again.
    const ToolResult again =
        sheet("again", "tab Output\nclick 1004\nexpect 1632 text \"2\"\ncancel\ncancel\n",
              "--devmode " + quoted(file("covers.devmode")));
    EXPECT_EQ(again.status, 0) << again.err;

    const ToolResult p =
        printPages("covers", 3,
                   "--devmode " + quoted(file("covers.devmode")) + " --spool " + quoted(file("covers.spl")));
    ASSERT_EQ(p.status, 0) << p.err;
    // Tray arguments: 2 bypass tray, 7 interposer, 0 the paper source's automatic choice,
    // 1 tray 1.
    EXPECT_EQ(sides(dump(file("covers.kelpo"))),
              (std::vector<std::string>{"2", "7+white", "0", "0", "1+white"}));
    // The graphics library's own records: the white pages end with FE 0x11.
    size_t whitePages = 0;
    for (const json& rec : dump(file("covers.spl")))
        whitePages += rec.value("op", "") == "FE" && rec.value("value", 0) == 0x11;
    EXPECT_EQ(whitePages, 2u);

    const ToolResult drawn =
        run(kavrod() + " render " + quoted(file("covers.kelpo")) + " --out " + quoted(file("side-%03d.png")));
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(file("side-005.png")));
    EXPECT_FALSE(fs::exists(file("side-006.png")));
}

// Without a front cover the job's sheets all come from the paper source: the driver's
// paper source default leaves the tray to the Output tab.
TEST_F(EquippedPrinter, ThePaperSourceOfTheOutputTabFeedsTheJob) {
    const ToolResult p = printPages("tray", 2, "--set 265=2");
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(sides(dump(file("tray.kelpo"))), (std::vector<std::string>{"1", "1"}));
}

// The accounting variant of the Init tab, its detail dialog with the popup asked at each
// job, the owner password held scrambled; at print time the popup asks for the identity,
// which reaches the job head as its owner, and the popup's password is stored scrambled.
TEST_F(EquippedPrinter, ThePopupsIdentityReachesTheJobHeadAndPasswordsAreScrambled) {
    ToolResult r = printerSheet("tab Init\n"
                                "click 3581\n"
                                "set 3524 on\n"
                                "set 3525 off\n"
                                "set 1061 \"User Specified\"\n"
                                "set 1343 alice\n"
                                "set 1347 4321\n"
                                "ok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<int, json> data = printerData();
    EXPECT_EQ(data[5164], 1);
    // 0x40000000: the owner password of the administrator's account mode lives scrambled
    // in 5160, never as typed in 5152.
    EXPECT_EQ(data[5152], "");
    ASSERT_TRUE(data[5160].is_string());
    EXPECT_NE(data[5160], "");
    EXPECT_NE(data[5160], "4321");

    writeHostFile(file("popup.script"), "expect 1092 disabled\n"
                                        "set 1343 BOB\n"
                                        "set 1347 1234\n"
                                        "set 3523 ACC1\n"
                                        "ok\n");
    r = printPages("popup", 1, "--script " + quoted(file("popup.script")));
    ASSERT_EQ(r.status, 0) << r.err;
    bool owner = false;
    for (const json& rec : dump(file("popup.kelpo")))
        owner = owner || (rec.value("head", "").find("@JOWN=") != std::string::npos &&
                          rec.value("head", "").find(",BOB\"") != std::string::npos);
    EXPECT_TRUE(owner) << "the job head names the popup's user ID as the job's owner";
    data = printerData();
    EXPECT_EQ(data[5174], "BOB");
    EXPECT_EQ(data[5176], "ACC1");
    EXPECT_NE(data[5175], "1234");
    EXPECT_NE(data[5175], "");

    // Cancel at the popup starts no document.
    writeHostFile(file("cancel.script"), "answer ok\ncancel\n");
    r = printPages("cancelled", 1, "--script " + quoted(file("cancel.script")));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(file("cancelled.kelpo")));
}

// The label sheet (paper 307) takes no stamp: choosing it while a stamp is set asks to
// remove the stamp; OK takes the paper and empties the stamp, Cancel keeps both.
TEST_F(EquippedPrinter, TheLabelSheetAsksToRemoveTheStamp) {
    const std::string stamp = "tab Stamp\nset 1361 Confidential\ntab Paper\n";
    ToolResult r = sheet("labels", stamp + "answer ok \"Stamp: Confidential\"\nset 1006 \"Label Sheet\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The sheet's record holds the paper by its form.
    std::map<int, json> v = values(r.out);
    EXPECT_EQ(v[19], "Label Sheet");
    EXPECT_EQ(v[297], "");
    EXPECT_EQ(v[299], "");

    r = sheet("kept", stamp + "answer cancel \"Stamp: Confidential\"\nset 1006 \"Label Sheet\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    v = values(r.out);
    EXPECT_NE(v[19], "Label Sheet");
    EXPECT_EQ(v[297], "Confidential");

    // The label sheet prints on A4 with its size, from the bypass tray.
    const ToolResult p =
        printPages("labels", 1, "--devmode " + quoted(file("labels.devmode")) + " --set 265=1");
    ASSERT_EQ(p.status, 0) << p.err;
    bool sized = false;
    for (const json& rec : dump(file("labels.kelpo")))
        sized =
            sized || (rec.value("op", "") == "Ec" && rec["paperArgument"] == 81 && rec["trayArgument"] == 2);
    EXPECT_TRUE(sized);
}

// The cover button opens the dialog of the cover-insert kind: dialog 48 on this printer,
// dialog 37 on a description without capability bit 38; each stores its insert positions
// in its own way (kind 2 sorted, kind 1 as typed).
TEST_F(EquippedPrinter, EachCoverInsertKindOpensItsDialogAndStoresThePositions) {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc7540.json");
    json model = json::parse(in);
    model["printerInfo"]["39"] = json::array({"0x0000003C"}); // without bit 38
    writeHostFile(file("kind1.json"), model.dump());
    const ToolResult c = kavtest::compileModel(file("kind1.json"), file("KAVC7K1.DDD"), file("KAVC7BAS.DDD"));
    ASSERT_EQ(c.status, 0) << c.out;
    const ToolResult i = run(kavrod() + " install --root " + quoted(root()) + " --model " +
                             quoted(file("KAVC7K1.DDD")) + " --printer 'KAV C7540 K1'");
    ASSERT_EQ(i.status, 0) << i.err;

    struct Case {
        const char* printer;
        int own; // a control only that dialog has
        std::vector<int> positions;
    } cases[] = {{kEquipped, 3671, {3, 5, 9}}, {"KAV C7540 K1", 1634, {5, 3, 9}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.printer);
        std::string shown;
        for (int position : k.positions)
            shown += (shown.empty() ? "" : ",") + std::to_string(position);
        const ToolResult r =
            sheet("kind",
                  "tab Output\nclick 1004\nexpect " + std::to_string(k.own) +
                      " shown\nset 1622 on\nset 1632 \"5,3,9\"\nok\nclick 1004\nexpect 1632 text \"" + shown +
                      "\"\nok\n",
                  "", k.printer);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(values(r.out)[406], 1);
    }
}

// The booklet dialog states the finisher's sub-booklet size.
TEST_F(EquippedPrinter, TheBookletDialogGivesTheSubBookletsSheetsAndPages) {
    for (const char* printer : {kEquipped, "KAV C3520"}) {
        SCOPED_TRACE(printer);
        const ToolResult r = sheet("booklet",
                                   "click 1352\nexpect 1777 text \"Each sub-booklet is made of 15 sheets (60 "
                                   "pages).\"\ncancel\n",
                                   "", printer);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

} // namespace
