// The printer sheet played by kavrod sheet --printer-sheet: the Init tab's job owner and
// password, the user-defined papers with their checks and saved forms, the Options tab's
// tray and paper-type controls, the accounting variant with its detail dialog, and the
// accounting popup that kavrod print plays at the start of a job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <cstring>
#include <sstream>
#include <string>

#include "support/installed_machine.h"
#include "winapi/spooler.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

class PrinterSheet : public kavtest::InstalledMachineTest {
protected:
    std::string printer = "KAV C3520";

    // The printer's sheet played by the script; stdout holds the printer data after OK.
    ToolResult sheet(const std::string& script, const std::string& more = "") {
        writeHostFile(file("script.txt"), script);
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer " + kavtest::quoted(printer) +
                   " --printer-sheet --script " + quoted(file("script.txt")) + " " + more);
    }
    ToolResult printWith(const std::string& script, const std::string& more = "") {
        std::string args = " --output " + quoted(file("out.kelpo")) + " " + more + " " +
                           input("doc.txt", "The accounting test.\n");
        if (!script.empty()) {
            writeHostFile(file("job-script.txt"), script);
            args = " --script " + quoted(file("job-script.txt")) + args;
        }
        return run(kavrod() + " print --root " + quoted(root()) + " --printer " + kavtest::quoted(printer) +
                   args);
    }
    // The value of setting id among the JSON lines of a printer data listing; null when absent.
    static nlohmann::json value(const std::string& lines, int id) {
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("id", -1) == id)
                return j["value"];
        }
        return nullptr;
    }
    std::string printerData() {
        return run(kavrod() + " settings --root " + quoted(root()) + " --printer " +
                   kavtest::quoted(printer) + " --printer-data")
            .out;
    }
    // A second printer of the sample model with the accounting feature (capability
    // 0x2000000): the sample source with that bit added to its capabilities.
    void installAccountingPrinter() {
        std::ifstream in(fs::path(KAV_MODELS_DIR) / "kavc3520.json");
        nlohmann::json source = nlohmann::json::parse(in);
        const unsigned long caps = std::stoul(source["printerInfo"]["26"].get<std::string>(), nullptr, 16);
        char hex[24];
        std::snprintf(hex, sizeof hex, "0x%08lX", caps | 0x2000000ul);
        source["printerInfo"]["26"] = hex;
        fs::create_directories(file("models"));
        writeHostFile(file("models/accounting.json"), source.dump());
        ToolResult r = kavtest::compileModel(file("models/accounting.json"), file("models/KAVC3520.DDD"),
                                             file("models/KAVBASE.DDD"));
        ASSERT_EQ(r.status, 0) << r.out;
        r = run(kavrod() + " install --root " + quoted(root()) + " --model " +
                quoted(file("models/KAVC3520.DDD")) + " --printer 'KAV A3520'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        printer = "KAV A3520";
    }
};

// ---- Init tab ----------------------------------------------------------------------------

TEST_F(PrinterSheet, TheOwnerNameTypedOnTheInitTabReachesTheJob) {
    ToolResult r = sheet("tab Init\n"
                         "set 1061 \"User Specified\"\n"
                         "set 1343 alice\n"
                         "set 1347 1234\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(value(r.out, 5127), 7);
    EXPECT_EQ(value(r.out, 5121), "alice");
    EXPECT_EQ(value(r.out, 5152), "set") << "a password shows only as set";
    // The sheet shows the stored password again.
    ASSERT_EQ(sheet("tab Init\nexpect 1347 text \"1234\"\n").status, 0);
    r = printWith("");
    ASSERT_EQ(r.status, 0) << r.err;
    const ToolResult dump = run(kavrod() + " dump " + quoted(file("out.kelpo")));
    EXPECT_NE(dump.out.find("alice"), std::string::npos) << dump.out.substr(0, 2000);
}

TEST_F(PrinterSheet, LoginNameModeShowsTheComposedNameReadOnly) {
    struct Case {
        const char16_t* host;
        const char* shown;
    } cases[] = {{u"deskpc", "kavuser\\\\deskpc"}, {u"desk!pc", "kavuser\\\\UnknownHost"}};
    for (const Case& c : cases) {
        setString(u"HostName", c.host);
        const ToolResult r =
            sheet(std::string("tab Init\nexpect 1343 readonly\nexpect 1343 text \"") + c.shown + "\"\n");
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(PrinterSheet, ChangingTheOwnerNameTypeEmptiesThePassword) {
    ASSERT_EQ(sheet("tab Init\nset 1061 \"User Specified\"\nset 1343 alice\nset 1347 1234\n").status, 0);
    const ToolResult r = sheet("tab Init\nexpect 1347 text \"1234\"\nset 1061 \"Login Name\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(value(r.out, 5152), "not set");
}

TEST_F(PrinterSheet, WithoutPermissionOnlyTheUsersAccountModeStaysEditable) {
    struct Case {
        const char* mode;
        const char* state;
    } cases[] = {{"Administrator", "disabled"}, {"User", "enabled"}};
    for (const Case& c : cases) {
        setDword(u"IsAdministrator", 1);
        const ToolResult set = sheet(std::string("tab Init\nset 3474 ") + c.mode +
                                     "\nset 1061 \"User Specified\"\nset 1343 alice\n");
        ASSERT_EQ(set.status, 0) << set.err;
        setDword(u"IsAdministrator", 0);
        const ToolResult r = sheet(std::string("tab Init\n") + "expect 1061 " + c.state + "\nexpect 1343 " +
                                   c.state + "\nexpect 1347 " + c.state + "\ncancel\n");
        EXPECT_EQ(r.status, 0) << c.mode << r.err;
    }
}

// ---- User-defined papers -----------------------------------------------------------------

TEST_F(PrinterSheet, AUserPaperIsSavedAsFormAndPrinterData) {
    const ToolResult r = sheet("tab Init\n"
                               "click 1065\n"
                               "set 1010 100\n"
                               "set 1011 150\n"
                               "set 1014 on\n"
                               "set 1204 Card\n"
                               "expect 1286 selected \"User Defined1\"\n"
                               "ok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(value(r.out, 5889), 1000);
    EXPECT_EQ(value(r.out, 5909), 1500);
    EXPECT_EQ(value(r.out, 5929), "Card");
    HANDLE h = nullptr;
    std::u16string name = u"KAV C3520";
    ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
    BYTE buffer[256] = {};
    DWORD needed = 0;
    std::u16string form = u"User Defined1";
    ASSERT_TRUE(GetFormW(h, form.data(), 1, buffer, sizeof buffer, &needed));
    FORM_INFO_1W info{};
    std::memcpy(&info, buffer, sizeof info);
    EXPECT_EQ(info.Size.cx, 100000);
    EXPECT_EQ(info.Size.cy, 150000);
    ClosePrinter(h);
}

TEST_F(PrinterSheet, BadUserPaperSizesAreRefusedAndTheOldValueKept) {
    struct Case {
        const char* lines;
        const char* box;
    } cases[] = {
        {"set 1010 210.05\n", "Width must lie between 90.0 and 297.0."},
        {"set 1010 -1\n", "Width must lie between 90.0 and 297.0."},
        {"set 1010 1.2.3\n", "Width must lie between 90.0 and 297.0."},
        {"set 1011 220\nset 1010 250\n", "The width cannot be larger than the length."},
        {"set 1011 200\n", "The length cannot be smaller than the width."},
    };
    for (const Case& c : cases) {
        const ToolResult r =
            sheet(std::string("tab Init\nclick 1065\n") + c.lines + "expect box \"" + c.box + "\"\ncancel\n");
        EXPECT_EQ(r.status, 0) << c.lines << r.err;
    }
    // The refused width leaves the slot's stored value in the edit.
    EXPECT_EQ(sheet("tab Init\nclick 1065\nset 1010 210.05\nexpect 1010 text \"210.0\"\ncancel\n").status, 0);
}

// The inch unit is offered only to a user whose default unit is inches: this machine's
// user measures in millimetres.
TEST_F(PrinterSheet, TheInchRadioIsNotOfferedToAUserOfMillimetres) {
    const ToolResult r = sheet("tab Init\nclick 1065\nexpect 1566 disabled\ncancel\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Every slot takes the limits of the last variable-size paper of the description: a
// model whose last user paper allows 100 to 250 mm widths gives the first slot that
// range too.
TEST_F(PrinterSheet, EverySlotTakesTheLimitsOfTheLastVariablePaper) {
    std::ifstream in(fs::path(KAV_MODELS_DIR) / "kavc3520.json");
    nlohmann::json source = nlohmann::json::parse(in);
    nlohmann::json& sizes = source["records"]["sizeData"];
    sizes.push_back({{"id", 900}, {"lower", {1000, 1500}}, {"upper", {2500, 3500}}});
    nlohmann::json* last = nullptr;
    for (nlohmann::json& paper : source["records"]["paper"])
        if (paper["id"] == 266)
            last = &paper;
    ASSERT_NE(last, nullptr);
    (*last)["sizeId"] = 900;
    fs::create_directories(file("models"));
    writeHostFile(file("models/limits.json"), source.dump());
    ToolResult r = kavtest::compileModel(file("models/limits.json"), file("models/KAVC3520.DDD"),
                                         file("models/KAVBASE.DDD"));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run(kavrod() + " install --root " + quoted(root()) + " --model " +
            quoted(file("models/KAVC3520.DDD")) + " --printer 'KAV L3520'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    printer = "KAV L3520";
    r = sheet("tab Init\nclick 1065\nset 1010 95\nexpect box \"Width must lie between 100.0 and 250.0.\"\n"
              "cancel\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(PrinterSheet, AUserPaperNameFitsFourteenBytes) {
    setDword(u"AnsiCodePage", 932);
    const ToolResult r = sheet("tab Init\nclick 1065\nset 1014 on\n"
                               "set 1204 あいうえおかき\nexpect 1204 text \"あいうえおかき\"\n"
                               "set 1204 あいうえおかきく\nexpect 1204 text \"あいうえおかき\"\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(value(r.out, 5929), "あいうえおかき");
}

// ---- Options tab -------------------------------------------------------------------------

TEST_F(PrinterSheet, ThePaperTypeDecidesTheTypeNameEdit) {
    const ToolResult r = sheet("tab Options\n"
                               "set 1741 \"User Type 3\"\n"
                               "expect 1752 enabled\n"
                               "set 1752 Cardstock\n"
                               "set 1741 \"Thick Paper\"\n"
                               "expect 1752 disabled\n"
                               "expect 1752 text \"\"\n"
                               "set 1046 Finisher\n"
                               "set 3742 \"Not Installed\"\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(value(r.out, 6403), "Cardstock");
    EXPECT_EQ(value(r.out, 6175), 3);
    EXPECT_EQ(value(r.out, 4101), 0);
}

// ---- Accounting ----------------------------------------------------------------------------

TEST_F(PrinterSheet, AnEmptyUserIdWithoutThePopupKeepsTheDetailDialogOpen) {
    installAccountingPrinter();
    const ToolResult r = sheet("tab Init\n"
                               "click 3581\n"
                               "set 3521 on\n"
                               "set 1061 \"User Specified\"\n"
                               "set 1343 \"\"\n"
                               "answer ok \"Type a user ID\"\n"
                               "ok\n"
                               "expect 1343 shown\n"
                               "cancel\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(PrinterSheet, ThePopupAsksEachJobForItsAccountingIdentity) {
    installAccountingPrinter();
    ASSERT_EQ(sheet("tab Init\nclick 3581\nset 3524 on\nset 3525 off\nok\n").status, 0);

    // Without a script the popup ends as Cancel and the document does not start.
    ToolResult r = printWith("");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cancelled at the accounting dialog"), std::string::npos) << r.err;

    r = printWith("answer ok \"No accounting identity was given\"\ncancel\n");
    EXPECT_EQ(r.status, 1) << r.err;

    // A password shorter than the description's minimum (4) is refused.
    r = printWith("set 1343 BOB\nset 1347 12\nexpect box \"Password must be 4 to 12\"\ncancel\n");
    EXPECT_EQ(r.status, 1) << r.err;

    r = printWith("expect 1092 disabled\n"
                  "set 1343 BOB\n"
                  "expect 1092 enabled\n"
                  "set 1347 1234\n"
                  "set 3523 ACC1\n"
                  "ok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string data = printerData();
    EXPECT_EQ(value(data, 5174), "BOB");
    EXPECT_EQ(value(data, 5176), "ACC1");
    ASSERT_TRUE(value(data, 5175).is_string());
    EXPECT_NE(value(data, 5175), "1234");
    EXPECT_NE(value(data, 5175), "");

    // The charge user type resets the user ID, password and account ID.
    r = printWith("set 3553 on\nset 3531 CHARGE\nset 3532 5678\nok\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = printerData();
    EXPECT_EQ(value(after, 5183), 1);
    EXPECT_EQ(value(after, 5184), "CHARGE");
    EXPECT_EQ(value(after, 5174), "");
    EXPECT_EQ(value(after, 5176), "");
}

// The accounting identity typed into the popup at print time is the job's owner in the
// printer's job head (kavrod dump of the output), where the detail dialog asks for a
// user-specified owner name with the popup; a charge user's job goes as the unknown user.
TEST_F(PrinterSheet, ThePopupsUserIdIsTheJobOwnerThePrinterIsTold) {
    installAccountingPrinter();
    ASSERT_EQ(sheet("tab Init\nclick 3581\nset 1061 \"User Specified\"\nset 1343 OWNER\n"
                    "set 3524 on\nset 3525 off\nok\n")
                  .status,
              0);
    struct Case {
        const char* popup;
        const char* owner;
    } cases[] = {
        {"set 1343 BOB\nset 1347 1234\nset 3523 ACC1\nok\n", R"(@JOWN=5,0,0,BOB\")"},
        {"set 3553 on\nset 3531 CHARGE\nset 3532 5678\nok\n", R"(@JOWN=5,0,0,UnknownUser\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        const ToolResult r = printWith(c.popup);
        ASSERT_EQ(r.status, 0) << r.err;
        const ToolResult d = run(kavrod() + " dump " + quoted(file("out.kelpo")));
        ASSERT_EQ(d.status, 0) << d.err;
        EXPECT_NE(d.out.find(c.owner), std::string::npos) << d.out.substr(0, 1500);
        EXPECT_EQ(d.out.find("OWNER"), std::string::npos)
            << "the sheet's owner name stood in for the popup's";
    }
}

} // namespace
