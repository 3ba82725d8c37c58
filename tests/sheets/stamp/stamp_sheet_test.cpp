// The Stamp tab as a user plays it through kavrod sheet: a stamp chosen, made, stored and
// deleted, the header/footer items and the form fields, with what the settings record,
// the user's "Stamps" key and the printed pages then carry.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "outside/optional_components_fixture.h"
#include "support/installed_machine.h"
#include "winapi/registry.h"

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

// Form registration and form use from the tab to the printer: the registering job's
// command stream brackets its pages in EE ... EF with the typed name, its form file
// lands in the typed directory, the tab's re-entry button and kavrod reenter-form send
// it again, and a job printed on the form declares and overlays the use name.
TEST_F(StampSheet, AFormRegisteredOnTheTabIsKeptSentAgainAndPrintedOn) {
    const auto records = [this](const std::string& spool, const std::string& kind) {
        const ToolResult dump = run(kavrod() + " dump " + kind + quoted(spool));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> out;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            const std::string op = j.is_object() ? j.value("op", "") : "";
            if (op == "EE" || op == "EF" || op == "EH" || op == "Eg")
                out.push_back(j);
        }
        return out;
    };
    const std::string one = input("one.json", R"({"pages": [{"draw": [{"op": "Rectangle", "left": 100,
        "top": 100, "right": 200, "bottom": 200}]}]})");
    ToolResult r = play("tab Stamp\nset 1537 on\nset 1539 \"C:\\\\My Forms\"\nset 1542 LOGO\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 336), 1);
    r = print("--devmode " + quoted(file("devmode.bin")) + " --spool " + quoted(file("form.spl")) + " " +
              one);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> form = records(file("form.spl"), "");
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0]["op"], "EE");
    EXPECT_EQ(form[0]["name"], "4c4f474f"); // "LOGO" in the ANSI code page
    EXPECT_EQ(form[1]["op"], "EF");
    const std::string kept = root() + "/C/My Forms/LOGO.vfd";
    ASSERT_TRUE(std::filesystem::exists(kept));
    const std::string port = root() + "/ports/KAVPORT1";

    // Sent again from the tab, and by kavrod on the same record.
    for (const std::string& how : {std::string("sheet"), std::string("kavrod")}) {
        SCOPED_TRACE(how);
        std::filesystem::remove(port);
        if (how == "sheet") {
            r = play("tab Stamp\nclick 1543\nok\n", "--devmode " + quoted(file("devmode.bin")));
        } else {
            r = run(kavrod() + " reenter-form --root " + quoted(root()) +
                    " --printer 'KAV C3520' --devmode " + quoted(file("devmode.bin")));
            EXPECT_NE(r.err.find("My Forms"), std::string::npos) << r.err;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(std::filesystem::exists(port));
        const std::vector<nlohmann::json> sent = records(port, "--kind kelpo ");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0]["op"], "EE");
        EXPECT_EQ(sent[0]["name"], "LOGO");
    }

    // Printed on the form: the use name in the declaration and on the page.
    r = play("tab Stamp\nset 1544 on\nset 1546 LOGO\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = print("--devmode " + quoted(file("devmode.bin")) + " --spool " + quoted(file("use.spl")) + " " + one);
    ASSERT_EQ(r.status, 0) << r.err;
    form = records(file("use.spl"), "");
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0]["op"], "EH");
    EXPECT_EQ(form[0]["name"], "4c4f474f");
    EXPECT_EQ(form[1]["op"], "Eg");
    EXPECT_EQ(form[1]["name"], "LOGO");
}

// A freely chosen stamp colour: the chooser's colour becomes the free colour, "Custom
// Colour" (index 8) takes it, and the printed stamp is drawn in it.
TEST_F(StampSheet, AFreeStampColourIsChosenKeptAndPrinted) {
    const ToolResult r = play("tab Stamp\nclick 1358\nset 1388 FREE\ncolour 123456\nclick 1424\n"
                              "set 1372 \"Custom Colour\"\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("colour chooser: 123456"), std::string::npos) << r.err;
    EXPECT_EQ(setting(r.out, 300), 8);
    EXPECT_EQ(setting(r.out, 301), 0x563412); // red 0x12, green 0x34, blue 0x56
    ASSERT_EQ(print("--devmode " + quoted(file("devmode.bin")) + " --spool " + quoted(file("free.spl")) +
                    " " + input("one.json", R"({"pages": [{}]})"))
                  .status,
              0);
    const ToolResult dump = run(kavrod() + " dump " + quoted(file("free.spl")));
    bool inStamp = false, coloured = false;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        const std::string op = j.is_object() ? j.value("op", "") : "";
        if (op == "F8FF" || op == "F7FF")
            inStamp = op == "F8FF";
        else if (inStamp && j.contains("red"))
            coloured = coloured || (j["red"] == 0x12 && j["green"] == 0x34 && j["blue"] == 0x56);
    }
    EXPECT_TRUE(coloured) << dump.out.substr(0, 2000);
}

// A settings stamp whose stored stamp of that name differs: the box asks; OK stores the
// settings' version, Cancel takes the stored one into the settings.
TEST_F(StampSheet, AStampThatDiffersFromTheStoredOneAsksWhichToKeep) {
    const auto record = [this](const std::string& name, const std::string& text) {
        const ToolResult r = run(kavrod() + " settings --root " + quoted(root()) +
                                 " --printer 'KAV C3520' --set 297=Ours --set 299=" + text +
                                 " --save-devmode " + quoted(file(name)));
        EXPECT_EQ(r.status, 0) << r.err;
        return " --devmode " + quoted(file(name));
    };
    const std::string ours = record("ours.bin", "OURS"), other = record("other.bin", "OTHER");
    ToolResult r = play("tab Stamp\n", ours);
    ASSERT_EQ(r.status, 0) << r.err;
    r = play("tab Stamp\n", other + " --answer cancel");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("differs from your stored stamp"), std::string::npos) << r.err;
    EXPECT_EQ(setting(r.out, 299), "OURS");
    r = play("tab Stamp\n", other + " --answer ok");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 299), "OTHER");
    // The store took that version: the first record differs from it now.
    r = play("tab Stamp\n", ours + " --answer cancel");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("differs from your stored stamp"), std::string::npos) << r.err;
    EXPECT_EQ(setting(r.out, 299), "OTHER");
}

// A store of 32 stamps takes no more: New says so instead of opening the editor, and a
// settings stamp that is not stored is taken out of the settings with a word.
TEST_F(StampSheet, AFullStampStoreTakesNoNewStamp) {
    // The store, made with its built-in stamps when the tab is first shown, filled up to
    // its limit with copies of a stored stamp under new names.
    ASSERT_EQ(play("tab Stamp\n").status, 0);
    {
        HKEY drivers = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Solvi Dalmor\\KAV Printer Driver", 0, KEY_READ,
                                &drivers),
                  ERROR_SUCCESS);
        WCHAR sub[256] = {};
        ASSERT_EQ(RegEnumKeyW(drivers, 0, sub, 256), ERROR_SUCCESS);
        RegCloseKey(drivers);
        HKEY stamps = nullptr;
        const std::u16string path =
            std::u16string(u"Software\\Solvi Dalmor\\KAV Printer Driver\\") + sub + u"\\Stamps";
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | KEY_WRITE, &stamps),
                  ERROR_SUCCESS);
        BYTE stamp[308] = {};
        DWORD size = sizeof stamp, type = 0;
        ASSERT_EQ(RegQueryValueExW(stamps, u"Final", nullptr, &type, stamp, &size), ERROR_SUCCESS);
        DWORD values = 0;
        ASSERT_EQ(RegQueryInfoKeyW(stamps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        for (DWORD n = 1; values < 33; ++n) { // 32 stamps and the version value
            std::u16string name = u"Copy " + std::u16string(1, char16_t(u'A' + n / 26)) +
                                  std::u16string(1, char16_t(u'A' + n % 26));
            std::memset(stamp, 0, 66);
            std::memcpy(stamp, name.c_str(), name.size() * 2);
            ASSERT_EQ(RegSetValueExW(stamps, name.c_str(), 0, REG_BINARY, stamp, sizeof stamp),
                      ERROR_SUCCESS);
            ++values;
        }
        RegCloseKey(stamps);
    }
    ToolResult r = play("tab Stamp\nanswer ok \"No more stamps can be stored\"\nclick 1358\n");
    // An editor left open would fail the script at its end.
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run(kavrod() + " settings --root " + quoted(root()) +
                  " --printer 'KAV C3520' --set 297=Ours --set 299=OURS --save-devmode " +
                  quoted(file("ours.bin")))
                  .status,
              0);
    r = play("tab Stamp\n", "--devmode " + quoted(file("ours.bin")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("This stamp cannot be stored"), std::string::npos) << r.err;
    EXPECT_EQ(setting(r.out, 297), "");
    EXPECT_EQ(registry().find("Ours = type 3"), std::string::npos);
}

// The printer sheet's header lock (setting 5138 = 1) shows the document sheet's header
// dialog with every setting dimmed; the item list stays to be looked through, and its
// double click changes nothing. Allowed again, the dialog takes changes.
TEST_F(StampSheet, TheHeaderLockOfThePrinterSheetDimsTheHeaderDialog) {
    const auto printerSheet = [this](const std::string& choice) {
        writeHostFile(file("printer.txt"), "tab Init\nset 1063 " + choice + "\nok\n");
        const ToolResult r =
            run(kavrod() + " sheet --root " + quoted(root()) +
                " --printer 'KAV C3520' --printer-sheet --script " + quoted(file("printer.txt")));
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    };
    EXPECT_EQ(setting(printerSheet("Locked").out, 5138), 1);
    std::string expectations;
    for (int id : {1369, 1603, 1608, 1581, 1583, 1584, 1585, 1587, 1614})
        expectations += "expect " + std::to_string(id) + " disabled\n";
    ToolResult r = play("tab Stamp\nclick 1091\nexpect 1578 enabled\n" + expectations +
                        "dblclick 1578 \"User Name\"\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1296), 0);
    printerSheet("Allowed");
    r = play("tab Stamp\nclick 1091\nexpect 1369 enabled\nexpect 1587 enabled\nset 1578 \"User Name\"\n"
             "set 1369 on\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(setting(r.out, 1296), 1);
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
