// The favorites through the Paper tab as a user plays them with kavrod sheet: a favorite
// added from the current settings is stored for the user and applied in a later sheet;
// the edit dialog's order is what the next sheet lists; a favorite written to a file is
// read on another machine and printed.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/installed_machine.h"

namespace {

using kavtest::quoted;
using kavtest::ToolResult;
using nlohmann::json;

class FavoritesSheet : public kavtest::InstalledMachineTest {
protected:
    // Plays the script on the sample printer's document sheet: the record's settings.
    std::map<int, json> play(const std::string& script, ToolResult* out = nullptr) {
        const std::string path = file("script.txt");
        writeHostFile(path, script);
        const ToolResult r = run(kavrod() + " sheet --root " + quoted(root()) +
                                 " --printer 'KAV C3520' --script " + quoted(path));
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<int, json> values;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("id"))
                values[j["id"].get<int>()] = j["value"];
        }
        if (out != nullptr)
            *out = r;
        return values;
    }
    std::string registry() { return run(kavrod() + " registry --root " + quoted(root())).out; }
};

TEST_F(FavoritesSheet, AFavoriteAddedOnThePaperTabIsStoredAndAppliedLater) {
    play("set 1351 4\nclick 1355\nset 1698 Four up\nset 1700 handouts\nok\n");
    const std::string stored = registry();
    // The lowest free number after the four presets, with its name, comment and flag 1.
    const size_t key = stored.find("Favorite\\UserSel05");
    ASSERT_NE(key, std::string::npos) << stored;
    const std::string below = stored.substr(key, 2000);
    EXPECT_NE(below.find("Four up"), std::string::npos) << below;
    EXPECT_NE(below.find("handouts"), std::string::npos) << below;
    EXPECT_NE(below.find("Flag = REG_DWORD 1"), std::string::npos) << below;
    // A new sheet applies it. (Its record's 442 is 0, the place the new favorite took, so
    // another favorite is chosen first for the choice to be a change.)
    const std::map<int, json> values = play("set 1013 Standard\nset 1013 \"Four up\"\n");
    ASSERT_TRUE(values.count(295));
    EXPECT_EQ(values.at(295), 4);
}

TEST_F(FavoritesSheet, TheEditDialogsOrderIsTheNextSheetsList) {
    play("click 1356\nset 1707 \"Stapled Handout\"\nclick 1710\nclick 1710\nok\n");
    play("expect 1013 items \"Standard|Stapled Handout|Last Used Settings|Eco Printing\"\n");
}

// Write File of the edit dialog keeps a favorite in a file that Read File of another
// machine's sheet takes in: the favorite is listed, chosen, and its settings print.
TEST_F(FavoritesSheet, AFavoriteWrittenToAFileIsReadOnAnotherMachineAndPrinted) {
    ToolResult r;
    play("set 1351 4\nset 1011 3\nclick 1355\ntype 1698 \"FOUR UP\"\nok\nclick 1356\nset 1707 \"FOUR UP\"\n"
         "file \"C:\\\\fourup.txt\"\nclick 1716\nok\n",
         &r);
    EXPECT_NE(r.err.find("save file chooser: \"C:\\\\fourup.txt\""), std::string::npos) << r.err;
    const std::string written = readHostFile(host(u"C:\\fourup.txt"));
    EXPECT_NE(written.find("Sel Name=FOUR UP"), std::string::npos) << written;

    // A second machine, its user without the favorite.
    const std::string other = file("other");
    ASSERT_EQ(run(kavrod() + " install --root " + quoted(other)).status, 0);
    writeHostFile(other + "/C/fourup.txt", written);
    writeHostFile(file("read.txt"), "click 1356\nfile \"C:\\\\fourup.txt\"\nclick 1715\n"
                                    "expect 1707 selected \"FOUR UP\"\nok\nset 1013 \"FOUR UP\"\n");
    r = run(kavrod() + " sheet --root " + quoted(other) + " --printer 'KAV C3520' --script " +
            quoted(file("read.txt")) + " --save-devmode " + quoted(file("read.devmode")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"id\": 295, \"name\": \"NUP\", \"value\": 4}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"id\": 12, \"name\": \"COPIES\", \"value\": 3}"), std::string::npos) << r.out;
    // Its job: four pages on one sheet side, three copies in the head.
    json pages = json::array();
    for (int i = 0; i < 4; ++i)
        pages.push_back(
            {{"draw",
              json::array(
                  {{{"op", "Rectangle"}, {"left", 100}, {"top", 100}, {"right", 900}, {"bottom", 500}}})}});
    writeHostFile(file("four.json"), json{{"pages", pages}}.dump());
    r = run(kavrod() + " print --root " + quoted(other) + " --printer 'KAV C3520' --devmode " +
            quoted(file("read.devmode")) + " --output " + quoted(file("four.prn")) + " " +
            quoted(file("four.json")));
    ASSERT_EQ(r.status, 0) << r.err;
    const ToolResult dump = run(kavrod() + " dump --kind kelpo " + quoted(file("four.prn")));
    ASSERT_EQ(dump.status, 0) << dump.err;
    int sides = 0;
    bool copies = false;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.value("op", "") == "Ec")
            ++sides;
        if (j.value("head", "") == "@PJL SET JOBATTR=\"@CPYS=3\"")
            copies = true;
    }
    EXPECT_EQ(sides, 1);
    EXPECT_TRUE(copies);
}

// With every favorite number taken (the four presets and 23 of the user's), adding under
// a user's favorite's name still replaces it: the new favorite takes the lowest free number,
// the replaced one's, and heads the list; no other favorite is lost.
TEST_F(FavoritesSheet, AtTheMaximumAFavoriteIsReplacedUnderTheLowestFreeNumber) {
    std::string script;
    for (int n = 1; n <= 23; ++n)
        script += "click 1355\nset 1698 U" + std::to_string(n) + "\nok\n";
    script += "set 1351 4\nclick 1355\nset 1698 U5\nok\n";
    ToolResult r;
    play(script, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    // U5 had number 9 (the first add took 5); the list: U5, then U23 down to U6, U4 down to
    // U1, then the presets.
    std::string items = "U5";
    for (int n = 23; n >= 1; --n)
        if (n != 5)
            items += "|U" + std::to_string(n);
    items += "|Standard|Last Used Settings|Eco Printing|Stapled Handout";
    play("expect 1013 items \"" + items + "\"\n");
    const std::string stored = registry();
    const size_t key = stored.find("Favorite\\UserSel09");
    ASSERT_NE(key, std::string::npos) << stored;
    EXPECT_NE(stored.substr(key, 2000).find("U5"), std::string::npos);
    // It holds the settings it was added with.
    const std::map<int, json> values = play("set 1013 U4\nset 1013 U5\n");
    ASSERT_TRUE(values.count(295));
    EXPECT_EQ(values.at(295), 4);
}

// A favorite's name takes digits, letters and the blank: a comma or a hyphen is refused with
// the name's message as the field is left, a name of words is taken.
TEST_F(FavoritesSheet, AFavoritesNameTakesDigitsLettersAndTheBlankOnly) {
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {{"Four up", false}, {"Four-up", true}, {"Four,up", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r;
        const std::string name = std::string("\"") + c.name + "\"";
        play(std::string("click 1355\n") + (c.refused ? "answer ok \"Favorite name\"\n" : "") + "set 1698 " +
                 name + "\n" + (c.refused ? "" : "expect 1698 text " + name + "\n") + "cancel\n",
             &r);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("box") != std::string::npos, c.refused) << r.err;
    }
}

// The settings tree names a user-defined paper by the paper the user defined, as the paper
// list does, not by the item's name "User Defined1".
TEST_F(FavoritesSheet, TheTreeShowsAUserDefinedPaperByItsDefinedName) {
    writeHostFile(file("printer.txt"), "tab Init\nclick 1065\nset 1010 100\nset 1011 150\nset 1014 on\n"
                                       "set 1204 Card\nok\n");
    const ToolResult defined =
        run(kavrod() + " sheet --root " + quoted(root()) +
            " --printer 'KAV C3520' --printer-sheet --script " + quoted(file("printer.txt")));
    ASSERT_EQ(defined.status, 0) << defined.err;
    ToolResult r;
    play("set 1006 \"Card 100 x 150 mm\"\nclick 1355\nset 1698 Cards\nok\nclick 1356\nset 1707 Cards\n"
         "set 1759 \"*Paper Size : Card 100 x 150 mm\"\ncancel\n",
         &r);
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
