// kavrod settings --printer NAME --defaults: the description defaults of a printer of a
// machine, after its preconfiguration file, as JSON lines in the order of the ids.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

// KAV_TOOLS_DIR must be a string the build defines. The path goes unquoted to the front of each
// command line, unlike the roots and file names, which pass through quoted().
const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kDddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";

using Result = kavtest::ToolResult;
using kavtest::quoted;

// Runs a command; standard output and standard error apart.
Result run(const std::string& command, const fs::path& errFile) {
    // Both streams come back in the Result, so a test can demand an empty err after a success and
    // an empty out after a failure.
    return kavtest::runTool(command, errFile.string());
}

// A model with a string default that needs escaping, for a printer of its own.
const char* kStringModel = R"json({
  "header": {"title": "Strings", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "KAV Strings"},
  "records": {
    "documentOption": [
      {"id": 297, "name": "Stamp", "items": [{"name": "Quoted", "value": {"type": 6, "text": "Say \"hi\" \\ \u00e9"}}]},
      {"id": 16, "name": "Duplex", "defaultItem": 2, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}}, {"name": "Long", "value": {"type": 2, "value": -3}}]}
    ]
  }
})json";

// Fixture for the tests of the settings command. GoogleTest builds a new object and runs SetUp for
// each test, so each one starts with the sample printer installed and may change settings, driver
// files or printer data as it likes.
class KavrodSettings : public kavtest::MachineTest {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so a broken install shows up as
    // one failure and not as a row of misleading ones.
    void SetUp() override {
        MachineTest::SetUp();
        Result r = run(kKavrod + " install --root " + quoted(root()), errFile());
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::path errFile() const { return fs::path(root()) / "stderr.txt"; }
    // Host path of a file in the driver directory of the machine. The tests plant or delete
    // description and preconfiguration files through it before they run the tool.
    std::string driverFile(const std::string& name) const {
        return host(KAVPLAT_DRIVER_DIRECTORY) + "/" + name;
    }

    // args is appended as it stands, so the caller must quote names that hold spaces, as in
    // --printer 'KAV C3520', and must pass file paths through quoted().
    Result settings(const std::string& args) {
        return run(kKavrod + " settings --root " + quoted(root()) + " " + args, errFile());
    }

    // The lines as id -> value text; every line must have the stable form, the ids rise.
    static std::map<int, std::string> parse(const std::string& out) {
        // Group 1 is the id, group 2 the value: a whole number, a string in which a backslash
        // takes the next character with it, or null. Group 2 keeps the quotes of a string, so an
        // empty string is expected as two quote characters and can't be confused with a missing
        // value.
        static const std::regex line(
            R"re(\{"id": (\d+)(?:, "name": "[A-Z0-9_]+")?, "value": (-?\d+|"(?:[^"\\]|\\.)*"|null)\})re");
        std::map<int, std::string> values;
        std::istringstream in(out);
        std::string text;
        // Starts below zero so that id 0 would pass as the first one. The comparison is strict, so
        // a repeated id fails as well as a falling one.
        int last = -1;
        while (std::getline(in, text)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(text, m, line)) << text;
            // The expectation above has recorded the failure but does not stop the function.
            // Without this skip, stoi would get an empty string and throw, and the remaining lines
            // would go unchecked.
            if (m.empty())
                continue;
            const int id = std::stoi(m[1]);
            EXPECT_GT(id, last) << text;
            last = id;
            values[id] = m[2];
        }
        return values;
    }
};

TEST_F(KavrodSettings, TheSamplePrintersDefaults) {
    Result r = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<int, std::string> values = parse(r.out);
    // Values are the printed text, and the order of the entries doesn't matter because the map
    // sorts them. Some are packed: 14 holds two resolutions of 600 as 600 * 65536 + 600 =
    // 39322200. The triples from 392 to 403 are 1 << 3, 1 << 11 and 1 << 19, the same bit moved up
    // by eight each time.
    const std::map<int, std::string> expected = {
        {7, "1"},
        {8, "1"},
        {11, "100"},
        {12, "1"},
        {13, "7"},
        {14, "39322200"},
        {16, "1"},
        {23, "2"},
        {24, "257"},
        {262, "267"},
        {265, "0"},
        {270, "0"},
        {292, "2"},
        {295, "1"},
        {297, "\"\""},
        {320, "0"},
        {321, "0"},
        {330, "2"},
        {341, "0"},
        {345, "2"},
        {348, "150"},
        {384, "0"},
        {4101, "1"},
        {4102, "1"},
        {4103, "1"},
        {4105, "1"},
        {4108, "1"},
        {4355, "2"},
        {8205, "16908295"},
        // The printer sheet's settings: owner, accounting, trays and paper-type names.
        {5121, "\"\""},
        {5127, "0"},
        {5138, "0"},
        {5148, "\"\""},
        {5150, "\"\""},
        {5152, "\"\""},
        {5153, "0"},
        {5160, "\"\""},
        {5161, "\"\""},
        {5163, "0"},
        {5164, "0"},
        {5165, "0"},
        {5166, "\"\""},
        {5167, "\"\""},
        {5168, "1"},
        {5169, "1"},
        {5170, "0"},
        {5171, "0"},
        {5172, "0"},
        {5173, "0"},
        {5174, "\"\""},
        {5175, "\"\""},
        {5176, "\"\""},
        {5178, "0"},
        {5179, "\"\""},
        {5180, "\"\""},
        {5181, "\"\""},
        {5182, "\"\""},
        {5183, "0"},
        {5184, "\"\""},
        {5185, "\"\""},
        {6145, "9"},
        {6146, "9"},
        {6147, "9"},
        {6160, "1"},
        {6161, "1"},
        {6162, "1"},
        {6175, "1"},
        {6176, "1"},
        {6177, "1"},
        {6401, "\"\""},
        {6402, "\"\""},
        {6403, "\"\""},
        {6404, "\"\""},
        {6405, "\"\""},
        {8208, "1"},
        {8209, "\"\""},
        // The Graphics tab and the colour set-up sheet: print mode, matching, adjustments
        // at 0 for every object kind, the balance at level 0 (bit 3 of each range), no
        // profile file and the images taking the monitor's.
        {271, "257"},
        {272, "0"},
        {273, "7"},
        {274, "0"},
        {275, "0"},
        {276, "0"},
        {277, "0"},
        {278, "0"},
        {279, "0"},
        {280, "0"},
        {281, "0"},
        {282, "0"},
        {283, "0"},
        {284, "0"},
        {285, "0"},
        {286, "0"},
        {287, "1"},
        {288, "3"},
        {291, "0"},
        {293, "2"},
        {350, "600"},
        {390, "0"},
        {391, "0"},
        {392, "8"},
        {393, "2048"},
        {394, "524288"},
        {395, "8"},
        {396, "2048"},
        {397, "524288"},
        {398, "8"},
        {399, "2048"},
        {400, "524288"},
        {401, "8"},
        {402, "2048"},
        {403, "524288"},
        {1289, "0"},
        {1303, "0"},
        {1304, "1"},
        {1305, "1"},
        {1314, "0"},
        {1315, "0"},
        {1832, "\"\""},
        {1833, "\"\""},
        // The Detail tab and its dialogs.
        {385, "100"},
        {443, "0"},
        {456, "0"},
        {458, "0"},
        {1320, "0"},
        {1321, "0"},
        {1324, "0"},
        {1332, "0"},
        {1334, "0"},
        {1335, "0"},
        {1854, "\"\""},
        {1861, "2"},
        {5146, "0"},
        {5147, "\"\""},
        // The page order, which no tab shows.
        {1312, "0"},
        // The Paper tab and the poster and booklet dialog.
        {263, "100"},
        {264, "0"},
        {296, "514"},
        {322, "0"},
        {323, "1"},
        {324, "0"},
        {334, "0"},
        {446, "0"},
        {1281, "0"},
        {1285, "0"},
        {1291, "0"},
        {1292, "0"},
        {1328, "0"},
    };
    // The print types, the binding margin, the print position and full-scale printing.
    const std::map<int, std::string> pageSettings = {
        {267, "0"},
        {268, "0"},
        {269, "0"},
        {334, "0"},
        {335, "0"},
        {382, "0"},
        {387, "0"},
        {435, "\"\""},
        {436, "\"\""},
        {451, "0"},
        {452, "0"},
        {459, "0"},
        {460, "0"},
        {461, "0"},
        {1283, "0"},
        {1824, "9"},
        {1825, "0"},
        {1826, "0"},
        {1827, "0"},
        {1828, "0"},
        {1831, "\"\""},
        {1858, "\"\""},
        {5129, "\"\""},
        {5130, "\"\""},
        {5159, "\"\""},
        // The Output tab and its dialogs.
        {18, "0"},
        {327, "8"},
        {328, "1"},
        {331, "0"},
        {332, "0"},
        {333, "1"},
        {342, "0"},
        {343, "0"},
        {388, "1"},
        {389, "1"},
        {404, "0"},
        {405, "0"},
        {406, "0"},
        {407, "1"},
        {408, "1"},
        {409, "1"},
        {438, "0"},
        {441, "0"},
        {444, "0"},
        {445, "0"},
        {448, "0"},
        {449, "0"},
        {450, "0"},
        {453, "257"},
        {1313, "0"},
        {1329, "0"},
        {1340, "0"},
        {4609, "1"},
        {4610, "1"},
        {4611, "1"},
        {4613, "1"},
        {6145, "9"},
        {6146, "9"},
        {6147, "9"},
        {6160, "1"},
        {6161, "1"},
        {6162, "1"},
    };
    // The full expectation is gathered in one map from the two tables, the loop and the single
    // entries below.
    std::map<int, std::string> all = expected;
    // insert keeps an entry that is already there. Ids 334, 6145 to 6147 and 6160 to 6162 stand in
    // both tables with equal values; if one of them changes, the entry in the first table is the
    // one that counts, so change both.
    all.insert(pageSettings.begin(), pageSettings.end());
    // No insert positions.
    for (int id = 1834; id <= 1853; ++id)
        all[id] = "0";
    // The stamp, form and header/footer settings of the Stamp tab.
    all[299] = "\"\"";
    all[300] = "1";
    all[302] = "0";
    all[303] = "514";
    all[306] = "36";
    all[307] = "700";
    all[308] = "0";
    all[311] = "0";
    all[336] = "0";
    all[338] = "\"\"";
    all[339] = "0";
    all[340] = "\"\"";
    all[351] = "257";
    all[352] = "513";
    all[353] = "769";
    all[354] = "259";
    all[355] = "515";
    all[356] = "771";
    all[359] = "10";
    all[360] = "400";
    all[361] = "0";
    all[373] = "0";
    all[1286] = "0";
    all[1287] = "0";
    all[1288] = "0";
    all[1296] = "0";
    all[1297] = "0";
    all[1298] = "0";
    all[1299] = "0";
    all[1300] = "0";
    all[1301] = "0";
    // Escaped twice, once for C++ and once for JSON: the tool prints "C:\\KAVForms" with its
    // quotes, which a JSON reader turns into C:\KAVForms.
    all[1829] = "\"C:\\\\KAVForms\"";
    all[5158] = "15"; // the finisher's sheets per sub-booklet
    // Compares the whole maps, so an id too many fails just as a missing or changed one does. A
    // new default in the sample description needs an entry here and a higher count in the
    // preconfiguration test.
    EXPECT_EQ(values, all);

    // The machine's country counts: the paper size follows the locale's paper family.
    setString(u"Country", u"49");
    // The same printer as before, now named with the --printer=NAME form, so both spellings are
    // covered. Setting 8 was 1 (Letter) in the table above and becomes 9 (A4) with the new
    // country.
    r = settings("--printer='KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parse(r.out).at(8), "9");
}

TEST_F(KavrodSettings, ThePreconfigurationFileOverridesDefaults) {
    // The section name is the printer's name in lower case with an underscore for the space.
    // ColorMode stands in [default] and in the printer's own section with different values, so the
    // test also covers a key that is given twice.
    writeHostFile(driverFile("KAVBASE.cfg"), "[default]\nColorMode.enforced=color\n"
                                             "[kav_c3520]\nColorMode.enforced=gray\nduplex.default=1\n"
                                             "staple.enforced=9\npunch.display=hide\n");
    Result r = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<int, std::string> values = parse(r.out);
    // The sample default of 270 is 0, so the 1 must come from the file.
    EXPECT_EQ(values.at(270), "1");
    // The numbers in the file turn up one higher in the settings: duplex.default=1 gives 2 here,
    // and staple.enforced=9 gives 10 at id 320.
    EXPECT_EQ(values.at(16), "2");
    EXPECT_EQ(values.at(320), "10");
    // The hidden punch entry keeps its line and its default of 0: hiding does not remove a setting
    // from the output.
    EXPECT_EQ(values.at(341), "0");
    // The preconfiguration changes values but adds and removes no ids; this is the size of the
    // complete map in the test before.
    EXPECT_EQ(values.size(), 255u);

    // A file that is no preconfiguration changes nothing.
    writeHostFile(driverFile("KAVBASE.cfg"), std::string("\0\xff[\n=\x01", 6));
    // The file now holds six bytes, the first of them zero, which is why the string is built with
    // an explicit length. Setting 270 falling back from 1 to 0 shows that the earlier file has no
    // lasting effect on later runs.
    Result plain = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(parse(plain.out).at(270), "0");
}

TEST_F(KavrodSettings, StringsAreJsonStringsAndNumbersKeepTheirSign) {
    // The model is written as JSON, compiled to a binary description by dddc and then given to a
    // new printer. The order matters: the printer refers to STRINGS.DDD by name, and that file
    // exists only after the compiler has run.
    writeHostFile(driverFile("STRINGS.DDD.json"), kStringModel);
    Result compiled =
        run(kDddc + " -o " + quoted(driverFile("STRINGS.DDD")) + " " + quoted(driverFile("STRINGS.DDD.json")),
            errFile());
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    // An ASSERT inside a helper leaves only the helper. This wrapper ends the test too, so the
    // tool isn't run for a printer that was not added.
    ASSERT_NO_FATAL_FAILURE(kavtest::addPrinter(u"Strings", u"STRINGS.DDD"));

    Result r = settings("--printer Strings --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"id\": 16, \"name\": \"DUPLEX\", \"value\": -3}\n"
                     "{\"id\": 297, \"name\": \"STAMPNAME\", \"value\": \"Say \\\"hi\\\" \\\\ \xc3\xa9\"}\n");
}

TEST_F(KavrodSettings, PrintersWithoutDescriptionFailWithOneLine) {
    Result unknown = settings("--printer 'No Such Printer' --defaults");
    // Status 1 stands for a request that is well formed but can't be met; wrong usage gives 2, as
    // the usage test below checks.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    // The full text is compared, so the root must appear both in the complaint and in the command
    // suggested to the user.
    EXPECT_EQ(unknown.err, "kavrod settings: no printer \"No Such Printer\" in the machine root " + root() +
                               " (kavrod printers --root " + root() + " lists its printers)\n");

    // The printer stays registered and keeps its model file. The lookup by name therefore
    // succeeds, and the failure comes from opening the description, with a message of its own.
    fs::remove(driverFile("KAVBASE.DDD"));
    Result noBase = settings("--printer 'KAV C3520' --defaults");
    EXPECT_EQ(noBase.status, 1);
    EXPECT_EQ(noBase.out, "");
    EXPECT_EQ(noBase.err,
              "kavrod settings: the device description of printer \"KAV C3520\" cannot be opened: "
              "its model file or base file in the driver directory is missing or damaged (install "
              "the model again with kavrod install)\n");

    // The root directory itself does not exist here. The wording is left open; what counts is the
    // status and that the user gets exactly one line.
    Result noRoot = run(
        kKavrod + " settings --root " + quoted(root() + "/nothing") + " --printer X --defaults", errFile());
    EXPECT_EQ(noRoot.status, 1);
    EXPECT_EQ(std::count(noRoot.err.begin(), noRoot.err.end(), '\n'), 1) << noRoot.err;
}

TEST_F(KavrodSettings, UsageErrors) {
    // The cases cover a missing, empty or repeated printer name, options without their value or
    // with one they don't take, unknown or stray arguments, and modes that exclude each other. No
    // test creates x.dm. An unreadable merge file gives status 1, so the expected 2 also shows
    // that the options are judged before the file is.
    for (const char* args :
         {"--defaults --printer-data", "--printer 'KAV C3520' --defaults --merge x.dm",
          "--printer 'KAV C3520' --merge", "--printer 'KAV C3520' --printer-data --defaults",
          "--printer 'KAV C3520' --printer-data --merge x.dm", "--printer", "--printer '' --defaults",
          "--printer 'KAV C3520' --defaults --verbose",
          "--printer 'KAV C3520' --save-devmode x.dm --defaults", "--printer 'KAV C3520' --printer-data=yes",
          "--printer A --printer B", "--printer 'KAV C3520' extra",
          "--printer 'KAV C3520' --application --list", "--printer 'KAV C3520' --application --printer-data",
          "--printer 'KAV C3520' --application --save-devmode x.dm"}) {
        // Adds the arguments of the current pass to a failure message; otherwise all the passes
        // would report the same line.
        SCOPED_TRACE(args);
        Result r = settings(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: kavrod settings"), std::string::npos) << r.err;
    }
}

// The default record: one line per id of the field table, fonts as objects.
std::map<int, std::string> parseRecord(const std::string& out) {
    // As in parse, with one more form of value: an object without braces inside it. A nested
    // object, or a brace within a string of the object, would not match and would fail the line.
    static const std::regex line(
        R"re(\{"id": (\d+)(?:, "name": "[A-Z0-9_]+")?, "value": (-?\d+|"(?:[^"\\]|\\.)*"|null|\{[^{}]*\})\})re");
    // The order of the ids is not checked here, and a repeated id silently replaces the earlier
    // one. A test that cares about duplicates must count the lines as well.
    std::map<int, std::string> values;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(text, m, line)) << text;
        if (!m.empty())
            values[std::stoi(m[1])] = m[2];
    }
    return values;
}

TEST_F(KavrodSettings, TheSamplePrintersDefaultRecord) {
    // Sets the paper family to A4, on which the expected paper settings below depend.
    setString(u"Country", u"49");
    Result r = settings("--printer 'KAV C3520'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<int, std::string> values = parseRecord(r.out);
    EXPECT_EQ(values.size(), 724u); // every id of the field table
    // With as many lines as map entries, no id came twice and no line was dropped by the parser.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 724);
    // A selection, not the whole record. Setting 2 is 0x0401 = 1025; 4 and 5 are the sizes 220 and
    // 1328 that a saved record carries in its size words. 9 and 10 are the A4 sides in tenths of a
    // millimetre, 297.0 and 210.0. 20 and 21 hold the 600 that 14 packs twice.
    const std::map<int, std::string> expected = {
        {1, "\"KAV C3520\""},
        {2, "1025"},
        {3, "20544"},
        {4, "220"},
        {5, "1328"},
        {8, "9"},
        {9, "2970"},
        {10, "2100"},
        {12, "1"},
        {257, "20544"},
        {258, "8517"},
        {298, "\"\""},
        {259, "\"KAV C3520\""},
        {358, "\"Arial\""},
        {4103, "1"},
        {4355, "2"},
        {5929, "\"User Defined1\""},
        {8202, "4480"},
        {8203, "8517"},
        {8204, "20544"},
        {14, "39322200"}, // 600 x 600 dpi
        {20, "600"},
        {21, "600"},
    };
    // at() throws for a missing id, which GoogleTest reports as a failure, so an absent setting
    // can't pass unnoticed.
    for (const auto& [id, value] : expected)
        EXPECT_EQ(values.at(id), value) << id;
    // A font prints as one object with the LOGFONTW members in their declared order. The text is
    // compared as a whole, so order and spacing are part of the expected form.
    EXPECT_EQ(values.at(357), "{\"lfHeight\": 10, \"lfWidth\": 0, \"lfEscapement\": 0, \"lfOrientation\": 0, "
                              "\"lfWeight\": 400, \"lfItalic\": 0, \"lfUnderline\": 0, \"lfStrikeOut\": 0, "
                              "\"lfCharSet\": 1, \"lfOutPrecision\": 0, \"lfClipPrecision\": 0, "
                              "\"lfQuality\": 2, \"lfPitchAndFamily\": 0, \"lfFaceName\": \"Arial\"}");
}

TEST_F(KavrodSettings, AMergedRecordChangesTheDefaultRecord) {
    // An application's record of the public fields only: landscape, five copies.
    std::string record(1548, '\0');
    // Writes a 16-bit value low byte first, the order in which the record is stored: 0x0401
    // becomes 01 at offset 64 and 04 at 65. The offsets are those of DEVMODEW, whose device name
    // takes the first 64 bytes.
    auto put16 = [&record](size_t at, unsigned v) {
        record[at] = char(v & 0xff);
        record[at + 1] = char(v >> 8);
    };
    put16(64, 0x0401); // dmSpecVersion
    // 220 is the size of the public DEVMODEW. The word after it, dmDriverExtra, stays zero, so the
    // record announces no private part although the file has 1328 further bytes, 220 + 1328 =
    // 1548.
    put16(68, 220);    // dmSize
    // 0x0001 is DM_ORIENTATION and 0x0100 is DM_COPIES. The other public fields are zero in the
    // record, and without their bits those zeros must not replace the printer's defaults.
    put16(72, 0x0101); // dmFields: orientation and copies
    put16(76, 2);      // dmOrientation
    put16(86, 5);      // dmCopies
    const std::string file = (fs::path(root()) / "app.dm").string();
    writeHostFile(file, record);
    Result r = settings("--printer 'KAV C3520' --merge " + quoted(file));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<int, std::string> values = parseRecord(r.out);
    // Orientation and copies are both 1 by default, so 2 and 5 can only come from the merged
    // record.
    EXPECT_EQ(values.at(7), "2");
    EXPECT_EQ(values.at(12), "5");
    EXPECT_EQ(values.at(2), "1025");
    // The device name in the record is all zeros, yet the merged result still names the printer.
    EXPECT_EQ(values.at(259), "\"KAV C3520\"");

    struct Case {
        const char* what;
        std::string bytes; // empty: no file
    };
    // 220 bytes end before the driver's part begins, and 1549 is one byte more than the 1548
    // accepted above. The size of the file has to fit exactly.
    for (const Case& c : {Case{"short file", record.substr(0, 220)}, Case{"long file", record + "x"},
                          Case{"missing file", ""}}) {
        SCOPED_TRACE(c.what);
        const std::string other = (fs::path(root()) / "other.dm").string();
        // Clears what the pass before wrote, so that the last case really finds no file. Removing
        // a file that does not exist is no error.
        fs::remove(other);
        if (!c.bytes.empty())
            writeHostFile(other, c.bytes);
        Result bad = settings("--printer 'KAV C3520' --merge " + quoted(other));
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    }
}

// A --merge file that is no regular file, or one larger than a settings record, is
// refused in one line before it is read (a directory aborted with an uncaught
// exception, /dev/zero was read until memory ran out).
TEST_F(KavrodSettings, MergeFileThatIsNoRecordFileIsRefused) {
    const fs::path folder = fs::path(root()) / "folder.dm";
    fs::create_directories(folder);
    const fs::path fifo = fs::path(root()) / "fifo.dm";
    // Nobody opens the fifo for writing, so a tool that simply opened it for reading would block
    // and this test would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = fs::path(root()) / "big.dm";
    // One byte above the largest record of 5364 bytes, to test the limit at its edge.
    writeHostFile(big.string(), std::string(5365, '\0'));
    struct Case {
        std::string file;
        const char* reason;
    };
    // Each kind of file has its own reason text. The device and the fifo share one, while a
    // directory is told apart from them.
    const Case cases[] = {
        {folder.string(), "Is a directory"},
        {"/dev/zero", "Not a regular file (a device, a pipe or a socket)"},
        {fifo.string(), "Not a regular file (a device, a pipe or a socket)"},
        {big.string(), "File too large: 5365 bytes, where a settings record has at most 5364"},
        {(fs::path(root()) / "missing.dm").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = settings("--printer 'KAV C3520' --merge " + quoted(c.file));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "kavrod settings: cannot read the settings record '" + c.file + "': " + c.reason + "\n");
    }
}

// --save-devmode writes the record an application gets (all 5364 bytes, the size words
// of its settings record), and --merge takes such a file back unchanged.
TEST_F(KavrodSettings, SaveDevmodeWritesTheRecordAnApplicationGets) {
    const std::string file = (fs::path(root()) / "saved.dm").string();
    Result saved = settings("--printer 'KAV C3520' --save-devmode " + quoted(file));
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out,
              "saved the default settings record of printer \"KAV C3520\" (5364 bytes) to " + file + "\n");
    const std::string bytes = readHostFile(file);
    // An ASSERT, because the checks below index into the bytes and would run past the end of a
    // shorter file.
    ASSERT_EQ(bytes.size(), 5364u);
    // The device name in UTF-16, low byte first: nine characters and the terminator make 20 bytes.
    // The literal is split before the digits because \0 followed by 3 would be read as the single
    // octal escape \03. The explicit length keeps the zero bytes.
    EXPECT_EQ(bytes.substr(0, 20), std::string("K\0A\0V\0 \0C\0"
                                               "3\0"
                                               "5\0"
                                               "2\0"
                                               "0\0\0\0",
                                               20));
    auto u16 = [&bytes](size_t at) {
        // Going through uint8_t prevents sign extension: the low byte of 220 is 0xDC, which a
        // signed char would turn into -36 and so spoil the sum.
        return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8;
    };
    EXPECT_EQ(u16(64), 0x0401u); // dmSpecVersion
    EXPECT_EQ(u16(68), 220u);    // dmSize
    // The two size words cover 220 + 1328 = 1548 bytes, less than the 5364 in the file. Such a
    // record must still be accepted by --merge, as the next step shows.
    EXPECT_EQ(u16(70), 1328u);   // dmDriverExtra

    // Merged back, every setting stays as it was; dmFields is the merge's own.
    Result merged = settings("--printer 'KAV C3520' --merge " + quoted(file));
    ASSERT_EQ(merged.status, 0) << merged.err;
    std::map<int, std::string> before = parseRecord(settings("--printer 'KAV C3520'").out),
                               after = parseRecord(merged.out);
    // Equal sizes together with the lookups below prove that both records have the same ids. The
    // sizes must be compared before id 6 is erased from one side.
    ASSERT_EQ(after.size(), before.size());
    before.erase(6);
    for (const auto& [id, value] : before)
        EXPECT_EQ(after.at(id), value) << id;

    // A file that cannot be written: one line, and nothing left behind.
    const std::string nowhere = (fs::path(root()) / "no-folder" / "saved.dm").string();
    Result failed = settings("--printer 'KAV C3520' --save-devmode " + quoted(nowhere));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    // rfind with start 0 can match at the very beginning only, so this is a prefix test. The
    // system's reason after the colon is left open.
    EXPECT_EQ(failed.err.rfind("kavrod settings: cannot write the settings record to '" + nowhere + "': ", 0),
              0u)
        << failed.err;
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1);
}

// The printer data record as the driver reads it: with nothing stored, the defaults of
// the printer-wide settings only.
TEST_F(KavrodSettings, TheSamplePrintersPrinterData) {
    Result r = settings("--printer 'KAV C3520' --printer-data");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<int, std::string> values = parseRecord(r.out);
    ASSERT_FALSE(values.empty());
    // The map is sorted, so its first and last keys bound all the others: no setting of a single
    // document, with its lower id, may appear among the printer data.
    EXPECT_GE(values.begin()->first, 4097);
    EXPECT_LE(values.rbegin()->first, 8211);
    EXPECT_EQ(values.at(4103), "1"); // the duplex unit
    EXPECT_EQ(values.at(4099), "0"); // copies may be collated by storing
    EXPECT_EQ(values.at(8202), "4480");
    EXPECT_EQ(values.at(8203), "8517");
    EXPECT_EQ(values.at(8204), "20544");
    EXPECT_EQ(values.at(5929), "\"User Defined1\"");

    Result unknown = settings("--printer 'No Such Printer' --printer-data");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
}

} // namespace

// A merged record whose size words claim more bytes than the file holds is refused
// before the driver reads it (it was read past its end before).
TEST_F(KavrodSettings, MergedRecordLongerThanItsFileIsRefused) {
    struct Case {
        size_t fileSize;
        unsigned dmSize, dmDriverExtra;
        bool taken;
    };
    // A record is taken when dmSize + dmDriverExtra is no larger than the file. 220 + 1328 = 1548
    // just fits into 1548, and 212 + 1328 = 1540 leaves room. 1548 + 1328 = 2876 is too much for
    // 1548 bytes but fits into 5364, while 5000 + 1328 = 6328 does not.
    const Case cases[] = {
        {1548, 0xFFFF, 0xFFFF, false}, {1548, 1548, 1328, false}, {5364, 5000, 1328, false},
        {1548, 212, 1328, true},       {1548, 220, 1328, true},   {5364, 1548, 1328, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileSize << " bytes, " << c.dmSize << " + " << c.dmDriverExtra);
        std::string record(c.fileSize, '\0');
        auto put16 = [&record](size_t at, unsigned v) {
            record[at] = char(v & 0xff);
            record[at + 1] = char(v >> 8);
        };
        put16(64, 0x0401); // dmSpecVersion
        put16(68, c.dmSize);
        put16(70, c.dmDriverExtra);
        // dmFields has 32 bits, so it takes two words to set them all. The fields themselves stay
        // zero, so the accepted cases also check that a record claiming zero for every public
        // field is merged without an error.
        put16(72, 0xFFFF); // dmFields: every public field
        put16(74, 0xFFFF);
        const std::string file = (fs::path(root()) / "app.dm").string();
        writeHostFile(file, record);
        Result r = settings("--printer 'KAV C3520' --merge " + quoted(file));
        if (c.taken) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // The message must give the actual size of the file, which ties the refusal to the
            // size check and not to some other error with status 1.
            EXPECT_NE(r.err.find("claim more than its " + std::to_string(c.fileSize) + " bytes"),
                      std::string::npos)
                << r.err;
        }
    }
}

// The record an application gets through DocumentPropertiesW from the printer's
// configuration library: the default record's own part, one line per setting of it,
// and with --merge the application's record merged in.
TEST_F(KavrodSettings, TheRecordAnApplicationGetsFromTheDriver) {
    Result r = settings("--printer 'KAV C3520' --application");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<int, std::string> application = parseRecord(r.out);
    const std::map<int, std::string> record = parseRecord(settings("--printer 'KAV C3520'").out);
    // Guards the loop below, which would pass without checking anything if the application's
    // record were empty.
    ASSERT_GT(application.size(), 100u);
    // The application's record has fewer settings than the full default record, and the loop below
    // shows that each of them has the same value there.
    EXPECT_LT(application.size(), record.size());
    for (const auto& [id, value] : application)
        EXPECT_EQ(record.at(id), value) << id;
    EXPECT_EQ(application.count(5929), 0u); // printer data is no part of it

    const std::string file = (fs::path(root()) / "copies.dm").string();
    // --set changes the record before it is saved, here the copies from 1 to 4, and the file then
    // serves as the application's record in the next run.
    Result changed = settings("--printer 'KAV C3520' --set 12=4 --save-devmode " + quoted(file));
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.out.find("saved the changed settings record of printer \"KAV C3520\" (5364 bytes)"),
              std::string::npos)
        << changed.out;
    Result merged = settings("--printer 'KAV C3520' --application --merge " + quoted(file));
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The 4 can only have come through the file, since this run has no --set of its own.
    EXPECT_EQ(parseRecord(merged.out).at(12), "4");

    Result missing = settings("--printer 'No Such' --application");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

// A printer whose printer data lost the spooler-side library's name: the driver's first
// record of the process shows the two boxes of the user's rights and writes it back.
TEST_F(KavrodSettings, TheApplicationsRecordRepairsTheSpoolerSideLibraryName) {
    // Removes the stored library name. A name that is already gone is accepted, so the lambda can
    // be called again whether or not the run before has restored it.
    const auto deleteName = [] {
        kavtest::Printer printer;
        ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ALL_ACCESS, printer));
        const DWORD e = DeletePrinterDataW(printer.get(), const_cast<LPWSTR>(u"SPLUserModePrinterDriver"));
        ASSERT_TRUE(e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND) << e;
    };
    // True if the name is stored. The call passes no buffer, so a stored name is answered with an
    // error about the size and not with success; for that reason only ERROR_FILE_NOT_FOUND counts
    // as absent.
    const auto named = [] {
        kavtest::Printer printer;
        EXPECT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, printer));
        DWORD type = 0, needed = 0;
        return GetPrinterDataW(printer.get(), const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type, nullptr,
                               0, &needed) != ERROR_FILE_NOT_FOUND;
    };
    // Reads the log of message boxes afresh, one box a line, and keeps the text after the last
    // tab. A line without a tab is kept whole, because npos + 1 is 0. The log keeps growing over
    // the runs of the test, so the counts below are totals.
    const auto boxes = [this] {
        std::ifstream log(root() + "/messageboxes.log");
        std::vector<std::string> texts;
        for (std::string line; std::getline(log, line);)
            texts.push_back(line.substr(line.rfind('\t') + 1));
        return texts;
    };
    ASSERT_NO_FATAL_FAILURE(deleteName());
    // First as a user without administrator rights, whose second box must point to an
    // administrator.
    setDword(u"IsAdministrator", 0);
    ASSERT_EQ(settings("--printer 'KAV C3520' --application").status, 0);
    // An ASSERT, because the next line indexes the second box.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].find("Ask an administrator"), std::string::npos) << boxes()[1];

    setDword(u"IsAdministrator", 1);
    // Deletes the name again so that the run as administrator starts from the same state as the
    // first one.
    ASSERT_NO_FATAL_FAILURE(deleteName());
    ASSERT_EQ(settings("--printer 'KAV C3520' --application").status, 0);
    // Two boxes from the first run and two from this one; index 3 is therefore the second box of
    // the administrator's run.
    ASSERT_EQ(boxes().size(), 4u);
    EXPECT_NE(boxes()[3].find("apply them once"), std::string::npos) << boxes()[3];
    EXPECT_TRUE(named());
    // Named: no further boxes.
    ASSERT_EQ(settings("--printer 'KAV C3520' --application").status, 0);
    // Still the total of the first two runs: with the name back in place, a new process finds
    // nothing to repair and shows no box.
    EXPECT_EQ(boxes().size(), 4u);
}
