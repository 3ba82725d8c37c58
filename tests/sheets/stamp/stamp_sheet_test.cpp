// The Stamp tab as a user plays it through kavrod sheet: a stamp chosen, made, stored and
// deleted, the header/footer items and the form fields, with what the settings record,
// the user's "Stamps" key and the printed pages then carry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "outside/optional_components_fixture.h"
#include "support/installed_machine.h"

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

class StampSheet : public kavtest::InstalledMachineTest {
protected:
    // The document sheet played by the script; the record is saved as devmode.bin.
    ToolResult play(const std::string& script, const std::string& more = "") {
        writeHostFile(file("script.txt"), script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --script " +
                   quoted(file("script.txt")) + " --save-devmode " + quoted(file("devmode.bin")) + " " +
                   more);
    }
    // The value of a setting among the JSON lines of a sheet's record.
    static nlohmann::json setting(const std::string& out, int id) {
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("id", -1) == id)
                return j["value"];
        }
        return nullptr;
    }
    std::string registry() { return run(kavrod() + " registry --root " + quoted(root())).out; }
    // A script played and what it said on standard error: a part of a box's words, or
    // nullptr for no box at all.
    struct SaidCase {
        const char* script;
        const char* said;
    };
    template <size_t N> void expectEachSays(const SaidCase (&cases)[N]) {
        for (const SaidCase& c : cases) {
            SCOPED_TRACE(c.script);
            const ToolResult r = play(c.script);
            EXPECT_EQ(r.status, 0) << r.err;
            if (c.said != nullptr)
                EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            else
                EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
        }
    }
    // The text records inside each stamp or header/footer bracket of a spool file, page by page.
    std::vector<size_t> printedBrackets() {
        const std::string two =
            input("two.json", R"({"pages": [{"draw": [{"op": "Rectangle", "left": 100, "top": 100,
            "right": 200, "bottom": 200}]}, {"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 200,
            "bottom": 200}]}]})");
        const ToolResult r = print("--devmode " + quoted(file("devmode.bin")) + " --spool " +
                                   quoted(file("job.spl")) + " " + two);
        EXPECT_EQ(r.status, 0) << r.err;
        const ToolResult dump = run(kavrod() + " dump " + quoted(file("job.spl")));
        std::vector<size_t> out;
        bool inside = false;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            const std::string op = j.is_object() ? j.value("op", "") : "";
            if (op == "F8FF") {
                inside = true;
                out.push_back(0);
            } else if (op == "F7FF") {
                inside = false;
            } else if (inside && op.size() == 2 && op[0] == 'D') {
                ++out.back();
            }
        }
        return out;
    }
};

TEST_F(StampSheet, AChosenStampComesIntoTheSettingsAndOntoEveryPage) {
    const ToolResult r = play("tab Stamp\nset 1361 Confidential\nexpect 1359 enabled\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 297), "Confidential");
    EXPECT_EQ(setting(r.out, 299), "CONFIDENTIAL");
    EXPECT_EQ(setting(r.out, 304)["lfFaceName"], "Arial");
    const std::vector<size_t> pages = printedBrackets();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GT(pages[0], 0u);
    EXPECT_EQ(pages[0], pages[1]);
}

TEST_F(StampSheet, ANewStampIsNamedAfterItsTextStoredAndPrintedTurned) {
    const ToolResult r = play("tab Stamp\nclick 1358\nset 1388 \"DRAFT 2\"\nexpect 1369 text \"DRAFT 2\"\n"
                              "set 1397 45\nset 1392 on\ncolour FF0000\nclick 1424\nok\n"
                              "expect 1361 selected \"DRAFT 2\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 297), "DRAFT 2");
    EXPECT_EQ(setting(r.out, 311), 450);
    EXPECT_EQ(setting(r.out, 302), 2);
    EXPECT_EQ(setting(r.out, 301), 0x0000FF);
    // The colour chooser started on the free colour, the first of its custom colours.
    EXPECT_NE(r.err.find("colour chooser: FF0000"), std::string::npos) << r.err;
    EXPECT_NE(registry().find("DRAFT 2 = type 3, 308 bytes"), std::string::npos);
    const std::vector<size_t> pages = printedBrackets();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GT(pages[1], 0u);
}

TEST_F(StampSheet, ANameInUseAsksBeforeItIsReplacedAndCancelKeepsTheEditor) {
    const ToolResult r = play("tab Stamp\nclick 1358\nset 1369 Draft\nset 1388 Mine\n"
                              "answer cancel \"exists already\"\nok\nexpect 1369 text Draft\ncancel\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 297), "");
}

TEST_F(StampSheet, DeletingAUserStampAsksAndTakesItOutOfStoreAndSettings) {
    ToolResult r = play("tab Stamp\nclick 1358\nset 1369 Mine\nset 1388 Mine\nok\n"
                        "answer ok \"delete Mine\"\nclick 1360\nexpect 1361 selected None\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 297), "");
    EXPECT_EQ(registry().find("Mine = type 3"), std::string::npos);
    // A built-in stamp cannot be deleted.
    r = play("tab Stamp\nset 1361 Draft\nexpect 1360 disabled\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
}

TEST_F(StampSheet, ASettingsStampNotYetStoredIsStoredWithAWord) {
    ASSERT_EQ(run(kavrod() + " settings --root " + quoted(root()) +
                  " --printer 'KAV C3520' --set 297=Ours --set 299=OURS --save-devmode " +
                  quoted(file("ours.bin")))
                  .status,
              0);
    const ToolResult r =
        play("tab Stamp\nexpect 1361 selected Ours\n", "--devmode " + quoted(file("ours.bin")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("not among your stored stamps"), std::string::npos) << r.err;
    EXPECT_NE(registry().find("Ours = type 3, 308 bytes"), std::string::npos);
}

TEST_F(StampSheet, HeaderItemsSwitchedOnInTheDialogArePrintedOnEveryPage) {
    const ToolResult r =
        play("tab Stamp\nclick 1091\nset 1578 \"User Name\"\nset 1369 on\nset 1578 Date\n"
             "set 1369 on\nexpect 1578 items \"User Name|Computer Name|Document Name|Page Number|"
             "Date|Time\"\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1296), 1);
    EXPECT_EQ(setting(r.out, 1297), 0);
    EXPECT_EQ(setting(r.out, 1300), 1);
    EXPECT_EQ(setting(r.out, 351), 0x101);
    const std::vector<size_t> pages = printedBrackets();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_GT(pages[0], 0u);
    EXPECT_GT(pages[1], 0u);
}

TEST_F(StampSheet, FormRegistrationNeedsANameBeforeThePageIsLeft) {
    ToolResult r =
        play("tab Stamp\nset 1537 on\nanswer ok \"Registration Name must be\"\ntab Paper\ntab Stamp\n"
             "set 1542 FORM1\nset 1544 on\nset 1546 FORM1\ntab Paper\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 336), 1);
    EXPECT_EQ(setting(r.out, 338), "FORM1");
    EXPECT_EQ(setting(r.out, 339), 1);
    EXPECT_EQ(setting(r.out, 340), "FORM1");
    // The Header button opens its dialog without the check.
    r = play("tab Stamp\nset 1537 on\nclick 1091\ncancel\nset 1537 off\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("box"), std::string::npos) << r.err;
}

TEST_F(StampSheet, APrinterWithoutFormsHidesTheFormControls) {
    // The sample model without the form capability (512 of printer information 26).
    std::string source = readHostFile(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
    const std::string with = "\"26\": \"0x05640A1C\"";
    ASSERT_NE(source.find(with), std::string::npos);
    source.replace(source.find(with), with.size(), "\"26\": \"0x0564081C\"");
    std::filesystem::create_directories(file("models"));
    writeHostFile(file("models/noforms.json"), source);
    ToolResult r = kavtest::compileModel(file("models/noforms.json"), file("models/KAVC3520.DDD"),
                                         file("models/KAVBASE.DDD"));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run(kavrod() + " install --root " + quoted(root()) + " --model " +
            quoted(file("models/KAVC3520.DDD")) + " --printer 'No Forms'");
    ASSERT_EQ(r.status, 0) << r.err;
    writeHostFile(file("script.txt"),
                  "tab Stamp\nexpect 1375 hidden\nexpect 1537 hidden\nexpect 1542 hidden\n"
                  "expect 1543 hidden\nexpect 1546 hidden\nexpect 1361 shown\n");
    r = run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'No Forms' --script " +
            quoted(file("script.txt")));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(StampSheet, ResendingAFormThatWasNeverKeptSaysSo) {
    const ToolResult r = play("tab Stamp\nset 1542 FORM1\nanswer ok \"cannot be found\"\nclick 1543\n");
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST_F(StampSheet, BadInputIsRefusedInWords) {
    struct Case {
        const char* script;
        const char* said;
    };
    const Case cases[] = {
        {"tab Stamp\nclick 1358\nanswer ok \"must be\"\nset 1369 \"\"\ncancel\n", "box \"Stamp"},
        {"tab Stamp\nclick 1358\nanswer ok \"between\"\nset 1397 400\ncancel\n", "between"},
        {"tab Stamp\nset 1537 on\nset 1542 \"A\\\\B\"\nanswer ok \"Registration Name must be\"\ntab Paper\n"
         "set 1542 FORM1\n",
         "Registration Name"},
    };
    for (const Case& c : cases) {
        const ToolResult r = play(c.script);
        EXPECT_EQ(r.status, 0) << c.script << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.script << r.err;
    }
}

// A face this machine does not list (the built-in stamps' Arial) gives way to the list's
// first face in the edit dialog only; the new-stamp dialog keeps the fallback stamp's face,
// which OK stores as it is. The face combo's label reads as the template has it.
TEST_F(StampSheet, OnlyTheEditDialogReplacesAFaceTheMachineDoesNotList) {
    ToolResult r = play("tab Stamp\nset 1361 Confidential\nclick 1359\n"
                        "expect 1371 selected \"Liberation Sans\"\nexpect 1393 text \"&Font:\"\ncancel\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = play("tab Stamp\nclick 1358\nexpect 1371 text \"\"\nset 1388 Hello\nok\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 299), "Hello");
    EXPECT_EQ(setting(r.out, 304)["lfFaceName"], "Arial");
}

// A stamp's name and text take the name classes (digits, letters, the blank):
// punctuation is refused with the field's message, words with blanks are taken.
TEST_F(StampSheet, StampNamesAndTextsTakeTheNameClassesOnly) {
    const SaidCase cases[] = {
        {"tab Stamp\nclick 1358\nanswer ok \"must be\"\nset 1369 \"Top Secret!\"\ncancel\n", "box \"Stamp"},
        {"tab Stamp\nclick 1358\nanswer ok \"must be\"\nset 1388 \"Top-Secret\"\ncancel\n", "box \"Stamp"},
        {"tab Stamp\nclick 1358\nset 1369 \"Top Secret\"\nexpect 1369 text \"Top Secret\"\ncancel\n",
         nullptr},
    };
    expectEachSays(cases);
}

// The characters of mail addresses belong to the mail field alone: a form registration
// name refuses lower case, "@" and "+", which the mail address takes.
TEST_F(StampSheet, TheMailCharactersAreTheMailFieldsAlone) {
    const SaidCase cases[] = {
        {"tab Stamp\nset 1537 on\nset 1542 form@1\nanswer ok \"Registration Name must be\"\ntab Paper\n"
         "tab Stamp\nset 1542 FORM1\n",
         "Registration Name"},
        {"tab Stamp\nset 1537 on\nset 1542 FORM+1\nanswer ok \"Registration Name must be\"\ntab Paper\n"
         "tab Stamp\nset 1542 FORM1\n",
         "Registration Name"},
        {"tab Detail\nset 3292 on\nset 3294 \"first.last+x_y@mail-host.example\"\n"
         "expect 3294 text \"first.last+x_y@mail-host.example\"\n",
         nullptr},
    };
    expectEachSays(cases);
}

// The hidden-mark button with the library's dialog answering OK or Cancel: OK takes the
// dialog's blob and its choice of marks into the settings; Cancel keeps both.
class StampSheetHiddenMarks : public optionaltest::WithOptionalComponents<StampSheet> {};

TEST_F(StampSheetHiddenMarks, TheHiddenMarkDialogsOkTakesItsSettingsAndCancelKeepsThem) {
    registerHiddenMarks(KAV_HIDDEN_MARK_DOUBLE);
    writeHostFile(file("script.txt"), "tab Stamp\nexpect 1547 shown\nclick 1547\n");
    const auto sheet = [this](const std::string& dialog, const std::string& devmode) {
        return run("KAV_KWZ_DOUBLE_DIALOG=" + dialog + " " + kavrod() + " sheet --root " + quoted(root()) +
                   " --printer 'KAV C3520' --script " + quoted(file("script.txt")) + " --save-devmode " +
                   quoted(file(dialog + ".bin")) + devmode);
    };
    // The default settings have the marks off; OK with the marks on turns them on.
    ToolResult r = sheet("cancel", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1339), 0) << r.out;
    r = sheet("ok", "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1339), 1) << r.out;
    // Opened on those settings, a Cancel keeps the marks on.
    r = sheet("cancel", " --devmode " + quoted(file("ok.bin")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1339), 1) << r.out;
}

} // namespace
