// kavrod reenter-form and kavrod devconfig on an installed machine: a kept form file sent
// to the printer again (refused names, a missing file), and the device configuration of
// the sample printer from its answers file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "support/machine.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

// Each test drives the command-line tool as a process of its own and judges it by exit status,
// messages and the files it leaves. Those files lie under the machine root: a Windows path such as
// C:\Forms is the folder C/Forms there, and what the printer receives is ports/KAVPORT1.
class KavrodFormDevice : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // No printer is named here, so the tests depend on a plain install creating 'KAV C3520',
        // which kavrod() below addresses. When the assertion fails, gtest skips the test body.
        Result r = run(kKavrod + " install --root " + quoted(root()));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    Result run(const std::string& command) { return kavtest::runTool(command, file("stderr.txt")); }
    // The text of args goes into the command line as it stands, subcommand first, so callers quote
    // their own values.
    Result kavrod(const std::string& args) {
        return run(kKavrod + " " + args + " --root " + quoted(root()) + " --printer 'KAV C3520'");
    }
    std::string port() const { return root() + "/ports/KAVPORT1"; }
};

TEST_F(KavrodFormDevice, ReenterFormSendsTheKeptFormToThePort) {
    const std::string data = "EA\x91";
    fs::create_directories(root() + "/C/Forms");
    writeHostFile(root() + "/C/Forms/LOGO.vfd",
                  "\x1b%-12345X@PJL JOB\n@PJL ENTER LANGUAGE=KELPO\n" + data + "\x1b%-12345X@PJL EOJ\n");
    // Setting 338 gives the form's name without its extension and 1829 its folder, which together
    // lead to the LOGO.vfd written above.
    Result r = kavrod("reenter-form --set 338=LOGO --set 1829='C:\\Forms'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("sent to printer"), std::string::npos) << r.err;
    const std::string out = readHostFile(port());
    // Searching backwards from position 0 can match only there, so this asks whether the output
    // starts with the sequence.
    EXPECT_EQ(out.rfind("\x1b%-12345X", 0), 0u);
    EXPECT_NE(out.find(data), std::string::npos);
    // The file's own head stays behind: the job has a fresh one.
    EXPECT_EQ(out.find("@PJL JOB\n"), std::string::npos);
    Result dump = run(kKavrod + " dump --kind kelpo " + quoted(port()));
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"op\": \"EA\""), std::string::npos) << dump.out;
}

// A job that registers a form keeps its form file; the form goes to the printer again with
// a fresh head, and the data the printer got the first time follows it.
TEST_F(KavrodFormDevice, AFormAJobRegisteredIsSentAgain) {
    writeHostFile(file("one.json"), R"({"pages": [{}]})");
    // Both commands get the same settings, so the second looks for the very file that the first
    // wrote.
    const std::string form = "--set 336=1 --set 338=LOGO --set 1829='C:\\Forms'";
    Result printed = kavrod("print " + form + " " + quoted(file("one.json")));
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string kept = readHostFile(root() + "/C/Forms/LOGO.vfd");
    const size_t start = kept.find("@PJL ENTER LANGUAGE=KELPO\n");
    ASSERT_NE(start, std::string::npos) << "the form file has no language line";
    // The language line is 26 characters long with its line break, so this takes up to 40 bytes of
    // what follows it.
    const std::string data = kept.substr(start + 26, 40);
    // With the first print's output gone, the data found below can only come from reenter-form.
    fs::remove(port());

    Result again = kavrod("reenter-form " + form);
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string out = readHostFile(port());
    EXPECT_EQ(out.rfind("\x1b%-12345X", 0), 0u);
    EXPECT_NE(out.find(data), std::string::npos);
    Result dump = run(kKavrod + " dump --kind kelpo " + quoted(port()));
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("\"name\": \"LOGO\""), std::string::npos) << dump.out;
}

TEST_F(KavrodFormDevice, ReenterFormRefusesAMissingFileAndNamesOutsideTheFolder) {
    // NONE is an acceptable name without a file, while the others carry a backslash, a slash or a
    // drive colon and are refused as names.
    const struct {
        const char* name;
        const char* words;
    } cases[] = {{"NONE", "cannot be found"},
                 {"..\\\\LOGO", "is refused"},
                 {"a/b", "is refused"},
                 {"C:x", "is refused"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = kavrod(std::string("reenter-form --set 338='") + c.name + "' --set 1829='C:\\Forms'");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    }
}

TEST_F(KavrodFormDevice, DevconfigPrintsTheItemsOfEachReportedTray) {
    fs::create_directories(root() + "/C/KavAdc");
    // Sizes are in thousandths of a millimetre: 297000 by 210000 is A4, and 279400 by 215900 is
    // Letter.
    writeHostFile(
        root() + "/C/KavAdc/KAVPORT1_.txt",
        "_QDZADC_NetworkAddress=192.168.10.20\nInstalledMemory=512\nInputTrayModules=1\n"
        "NumberOfInputTray=2\n"
        "InputTrayIndex[0]=1\nInputTrayMediaDirection[0]=2\nInputTrayMediaDimFeedDirChosen[0]=297000\n"
        "InputTrayMediaDimXFeedDirChosen[0]=210000\nInputTrayMediaType[0]=Plain Paper\n"
        "InputTrayIndex[1]=2\nInputTrayMediaDirection[1]=2\nInputTrayMediaDimFeedDirChosen[1]=279400\n"
        "InputTrayMediaDimXFeedDirChosen[1]=215900\nInputTrayMediaType[1]=Recycled Paper\n");
    Result r = kavrod("devconfig");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["network"]["id"], 8209);
    EXPECT_EQ(json["network"]["value"], "192.168.10.20");
    // A set leaves the order of the items out of the comparison. Each id is a base plus the tray's
    // row: paper size is 6145 for row 0 and 6145 + 2 = 6147 for row 2.
    std::set<int> ids;
    for (const auto& item : json["trays"])
        ids.insert(item["id"].get<int>());
    // Bypass tray (row 0) and tray 2 (row 2): paper size, width, length, feed, type each.
    EXPECT_EQ(ids, (std::set<int>{6145, 6190, 6205, 6160, 6175, 6147, 6192, 6207, 6162, 6177}));
    EXPECT_EQ(json["trays"][0]["value"], 9); // A4

    Result address = kavrod("devconfig --address 10.0.0.1");
    ASSERT_EQ(address.status, 0) << address.err;
    EXPECT_EQ(address.out, "\"192.168.10.20\"\n");

    // The runs above succeeded, so this also shows that no earlier result stands in for a missing
    // answers file.
    fs::remove(root() + "/C/KavAdc/KAVPORT1_.txt");
    EXPECT_EQ(kavrod("devconfig").status, 1);
}

} // namespace
