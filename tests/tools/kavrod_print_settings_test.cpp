// kavrod print as a new user meets it: the settings record the job gets (the printer's,
// whatever else is given), the paper kept whole, --set values checked against the
// printer's description, the job's status when its spool file cannot be kept, a fax job
// on a printer that is no fax, --output to streams and devices, and the job line's
// sheets and pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/kavrod/driver_files.h"
#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kShapes = std::string(KAV_MODELS_DIR) + "/../docs/examples/shapes.json";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodPrintSettings : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        writeHostFile(file("one.json"), R"({"pages": [{"draw": [
            {"op": "PatBlt", "x": 10, "y": 10, "width": 50, "height": 50, "rop": "blackness"}]}]})");
    }
    // The page inits (Ec) of the KELPO job in the file, as kavrod dump decodes them.
    std::vector<nlohmann::json> pageInits(const std::string& prn) {
        Result dump = run(kKavrod + " dump " + quoted(prn));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> inits;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j.contains("op") && j["op"] == "Ec")
                inits.push_back(j);
        }
        return inits;
    }
    // The paper arguments of the page inits of the KELPO job in the file.
    std::vector<int> paperArguments(const std::string& prn) {
        std::vector<int> papers;
        for (const nlohmann::json& init : pageInits(prn))
            papers.push_back(init["paperArgument"]);
        return papers;
    }
    // The paper argument of a job of one.json printed with the options.
    int paperOf(const std::string& options) {
        const std::string prn = file("paper.prn");
        fs::remove(prn);
        Result r = print(options + " --output " + quoted(prn) + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
        const std::vector<int> papers = paperArguments(prn);
        return papers.size() == 1 ? papers[0] : -1;
    }
    // The value of a setting in the printer's default record as kavrod settings prints it.
    nlohmann::json defaultSetting(int id) {
        Result r = run(kKavrod + " settings --root " + quoted(root()) + " --printer 'KAV C3520'");
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j["id"] == id)
                return j["value"];
        }
        return nullptr;
    }
};

// The printer arguments of the sample model's papers (docs/kelpo.md: "Ec" paperArgument).
constexpr int kLetter = 2, kLegal = 3, kA4 = 26;

TEST_F(KavrodPrintSettings, ThePaperIsThePrintersDefaultWithOrWithoutUnrelatedSettings) {
    // The printer's default record names Letter, as kavrod settings shows it.
    ASSERT_EQ(defaultSetting(19), "Letter");
    ASSERT_EQ(defaultSetting(8), 1);
    EXPECT_EQ(paperOf(""), kLetter);
    EXPECT_EQ(paperOf("--set 12=1"), kLetter);
    // docs/examples/shapes.json as well, through the whole road.
    for (const std::string options : {"", "--set 12=1"}) {
        SCOPED_TRACE(options);
        const std::string prn = file("shapes.prn");
        Result r = print(options + " --output " + quoted(prn) + " " + quoted(kShapes));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(paperArguments(prn), std::vector<int>{kLetter});
    }
}

TEST_F(KavrodPrintSettings, APaperNumberPrintsThatPaperWithItsFormName) {
    struct Case {
        const char* options;
        int paper;
    };
    const Case cases[] = {
        {"--set 8=9", kA4},
        {"--set 8=5", kLegal},
        {"--set 8=1", kLetter},
        {"--set 19=A4", kA4},
        {"--set 19=Legal", kLegal},
        // The size decides when it is given: 210 x 297 mm is A4.
        {"--set 10=2100 --set 9=2970", kA4},
        {"--set 8=9 --set 19=A4", kA4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paperOf(c.options), c.paper) << c.options;
}

TEST_F(KavrodPrintSettings, APaperTheSettingsDoNotNameIsRefusedNotReplaced) {
    struct Case {
        const char* options;
        const char* words;
    };
    const Case cases[] = {
        {"--set 19=Bogus", "--set 19=Bogus: no form of that name in the printer's forms database"},
        {"--set 8=5 --set 19=A4", "--set 8=5 and --set 19=A4 name different papers"},
        {"--set 10=100 --set 9=100", "lies outside its range of custom sizes"},
        // A number that is no paper of the description at all.
        {"--set 8=7", "setting 8 (PAPERSIZE) of printer \"KAV C3520\" takes 9 (A4), 1 (Letter), 5 (Legal)"},
    };
    for (const Case& c : cases) {
        Result r = print(std::string(c.options) + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.options << ": " << r.err;
        EXPECT_EQ(r.err.find(" job "), std::string::npos) << c.options << ": " << r.err;
    }
}

TEST_F(KavrodPrintSettings, SettingValuesOutsideTheDescriptionAreRefusedBeforeTheJob) {
    struct Case {
        const char* set;
        const char* words;
    };
    const Case refused[] = {
        {"12=0", "setting 12 (COPIES) of printer \"KAV C3520\" takes 1 to 999"},
        {"12=-1", "setting 12 (COPIES) of printer \"KAV C3520\" takes 1 to 999"},
        {"12=1000", "takes 1 to 999"},
        {"295=3", "setting 295 (NUP) of printer \"KAV C3520\" takes 1, 2, 4, 8, 16, 32"},
        {"295=5", "takes 1, 2, 4, 8, 16, 32"},
        {"295=25", "takes 1, 2, 4, 8, 16, 32"},
        {"7=5", "setting 7 (ORIENTATION) of printer \"KAV C3520\" takes 1 (Portrait), 2 (Landscape)"},
        {"16=7", "setting 16 (DUPLEX) of printer \"KAV C3520\" takes 1 (Off), 2 (Long Edge), 3 (Short Edge)"},
    };
    for (const Case& c : refused) {
        Result r = print(std::string("--set ") + c.set + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 1) << c.set;
        EXPECT_EQ(r.err.rfind(std::string("kavrod print: --set ") + c.set + ": setting ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.set << ": " << r.err;
    }
    // Nothing of them reached the spooler.
    EXPECT_FALSE(fs::exists(file("ports/KAVPORT1")));
    for (const char* set : {"12=999", "12=1", "295=4", "7=2", "16=3", "1285=1"}) {
        Result r = print(std::string("--set ") + set + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 0) << set << ": " << r.err;
    }
    // The copies that reach the printer are those given.
    const std::string prn = file("copies.prn");
    ASSERT_EQ(print("--set 12=3 --output " + quoted(prn) + " " + quoted(file("one.json"))).status, 0);
    EXPECT_NE(readHostFile(prn).find("@PJL SET JOBATTR=\"@CPYS=3\""), std::string::npos);
}

// A size of the printer's range of custom sizes is fed as that size: the page init
// carries the size argument ('Q', 81) with the paper's width and length in mm.
TEST_F(KavrodPrintSettings, AUserDefinedPaperSizePrintsOnThatSize) {
    constexpr int kSize = 81;
    struct Case {
        const char* options;
        double width, length;
    };
    const Case cases[] = {
        {"--set 10=1000 --set 9=1500", 100, 150},
        // The smallest and the largest size of the range.
        {"--set 10=900 --set 9=1480", 90, 148},
        {"--set 10=2970 --set 9=4318", 297, 431.8},
        // The paper is fed as it is when the page lies across it.
        {"--set 10=1000 --set 9=1500 --set 7=2", 100, 150},
        {"--set 10=1234 --set 9=2345 --set 16=2", 123.4, 234.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string prn = file("custom.prn");
        fs::remove(prn);
        Result r = print(std::string(c.options) + " --output " + quoted(prn) + " " + quoted(kShapes));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(" printed: 1 page, 1 sheet, "), std::string::npos) << r.err;
        const std::vector<nlohmann::json> inits = pageInits(prn);
        ASSERT_EQ(inits.size(), 1u);
        EXPECT_EQ(inits[0]["paperArgument"], kSize);
        EXPECT_NEAR(inits[0]["paperWidth"].get<double>(), c.width, 0.01);
        EXPECT_NEAR(inits[0]["paperLength"].get<double>(), c.length, 0.01);
    }
}

// A job that lays its pages on a stored form declares and overlays that form by its
// overlay name (setting 340), not by the name a registration job stores a form under
// (setting 338).
TEST_F(KavrodPrintSettings, TheFormOverlayCarriesTheOverlayFormName) {
    const std::string prn = file("overlay.prn");
    Result r = print("--set 339=1 --set 340=OVERLAYF --set 338=REGNAME --output " + quoted(prn) + " " +
                     quoted(file("one.json")));
    ASSERT_EQ(r.status, 0) << r.err;
    Result dump = run(kKavrod + " dump " + quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> forms;
    std::istringstream lines(dump.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        if (j.contains("op") && (j["op"] == "EH" || j["op"] == "Eg"))
            forms.push_back(j["op"].get<std::string>() + " " + j["name"].get<std::string>());
    }
    EXPECT_EQ(forms, (std::vector<std::string>{"EH OVERLAYF", "Eg OVERLAYF"}));
    EXPECT_EQ(dump.out.find("REGNAME"), std::string::npos);
}

// On a model with the cover and insert sheets (capability bit 38, the sample's second
// capability word with 0x40), the back cover (setting 405) and the insert sheets (406,
// before the sheets that settings 1834 to 1853 name) print without the front cover (404):
// each is a white page of its own.
TEST_F(KavrodPrintSettings, TheBackCoverAndInsertSheetsPrintWithoutAFrontCover) {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
    nlohmann::json model = nlohmann::json::parse(in);
    model["printerInfo"]["39"] = nlohmann::json::array({"0x0000005C"});
    model["header"]["model"] = "KAV Covers";
    const fs::path folder = file("covers");
    fs::create_directories(folder);
    std::ofstream(folder / "covers.json") << model.dump();
    Result r = kavtest::compileModel((folder / "covers.json").string(), (folder / "COVERS.DDD").string(),
                                     (folder / "KAVBASE.DDD").string());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = run(kKavrod + " install --root " + quoted(root()) + " --model " +
            quoted((folder / "COVERS.DDD").string()) + " --printer 'KAV Covers'");
    ASSERT_EQ(r.status, 0) << r.err;
    struct Case {
        const char* options;
        size_t sides;
        int trailingSheet, interleavedSheets;
    };
    const Case cases[] = {
        {"", 1, 0, 0},
        {"--set 405=1", 2, 1, 0},
        {"--set 406=1 --set 1834=1", 2, 0, 1},
        {"--set 405=1 --set 406=1 --set 1834=1", 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string prn = file("covers.prn"), spool = file("covers.spl");
        fs::remove(prn);
        r = run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV Covers' --set 404=0 " +
                c.options + " --spool " + quoted(spool) + " --output " + quoted(prn) + " " +
                quoted(file("one.json")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pageInits(prn).size(), c.sides);
        Result stream = run(kKavrod + " dump --kind stream " + quoted(spool));
        ASSERT_EQ(stream.status, 0) << stream.err;
        EXPECT_NE(stream.out.find("\"trailingSheet\": " + std::to_string(c.trailingSheet)),
                  std::string::npos);
        EXPECT_NE(stream.out.find("\"interleavedSheets\": " + std::to_string(c.interleavedSheets)),
                  std::string::npos);
    }
}

// A poster prints each page over its sheets, one page init for each.
TEST_F(KavrodPrintSettings, APosterPrintsItsTiles) {
    struct Case {
        const char* division;
        size_t sheets;
    };
    const Case cases[] = {{"258", 2}, {"259", 3}, {"260", 4}, {"514", 4}, {"771", 9}, {"1028", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division);
        const std::string prn = file("poster.prn");
        fs::remove(prn);
        Result r = print(std::string("--set 321=1 --set 296=") + c.division + " --output " + quoted(prn) +
                         " " + quoted(kShapes));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(" printed: 1 page, " + std::to_string(c.sheets) + " sheets, "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(pageInits(prn).size(), c.sheets);
    }
}

// A poster takes its sheets from its division (setting 296), which the printer's
// description lists with 2 x 2 as its default: a poster without more prints on four
// sheets, and a division outside the list is refused before the job, with the divisions
// in words, instead of stopping at its first drawing with "error 0".
TEST_F(KavrodPrintSettings, APosterOfADivisionOutsideTheListIsRefusedBeforeTheJob) {
    ASSERT_EQ(defaultSetting(296), 514);
    Result poster = print("--set 321=1 " + quoted(kShapes));
    ASSERT_EQ(poster.status, 0) << poster.err;
    EXPECT_NE(poster.err.find(" printed: 1 page, 4 sheets, "), std::string::npos) << poster.err;
    fs::remove(file("ports/KAVPORT1"));
    for (const char* options : {"--set 321=1 --set 296=513", "--set 296=0 --set 321=1"}) {
        Result r = print(std::string(options) + " " + quoted(kShapes));
        EXPECT_EQ(r.status, 1) << options;
        EXPECT_NE(
            r.err.find("of printer \"KAV C3520\" takes 258 (2 x 1), 259 (1 x 3), 260 (1 x 4), 514 (2 x 2), "
                       "771 (3 x 3), 1028 (4 x 4)"),
            std::string::npos)
            << options << ": " << r.err;
        EXPECT_EQ(r.err.find(" job "), std::string::npos) << options << ": " << r.err;
        EXPECT_EQ(r.err.find("error 0"), std::string::npos) << options << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(file("ports/KAVPORT1")));
}

// Settings that the printer's description does not describe are taken as given, but the
// job records take some of them only from their lists: a value outside them is refused
// before the job, in words, as the poster's division is.
TEST_F(KavrodPrintSettings, SettingsTheJobRecordsCannotTakeAreRefusedBeforeTheJob) {
    struct Case {
        const char* options;
        const char* words;
    };
    const Case refused[] = {
        {"--set 294=3", "setting 294 (page orientation) is 3"},
        {"--set 437=4", "setting 437 (180-degree mode) is 4; it takes 0 to 3"},
    };
    // The settings the description lists are refused with their lists, before the job too.
    const Case listed[] = {
        {"--set 1281=1 --set 263=24", "setting 263 of printer \"KAV C3520\" takes 25 to 400"},
        {"--set 1281=1 --set 263=401", "setting 263 of printer \"KAV C3520\" takes 25 to 400"},
        {"--set 322=2", "setting 322 of printer \"KAV C3520\" takes 0 (Left Edge), 1 (Right Edge)"},
        {"--set 264=7", "setting 264 of printer \"KAV C3520\" takes 0 (None), 1 (Left to Right)"},
        {"--set 321=2 --set 446=3", "setting 446 (BOOKLETPARTITION) of printer \"KAV C3520\" takes 0 (Whole "
                                    "Document), 1 (Each Sheet), 2 (Sub-booklets)"},
        {"--set 332=3", "setting 332 (COVERTYPE) of printer \"KAV C3520\" takes 0 (Off), 1 (Front Cover), 2 "
                        "(Front and Back Covers)"},
    };
    for (const Case& c : listed) {
        Result r = print(std::string(c.options) + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.options << ": " << r.err;
        EXPECT_EQ(r.err.find(" job "), std::string::npos) << c.options << ": " << r.err;
    }
    for (const Case& c : refused) {
        Result r = print(std::string(c.options) + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 1) << c.options;
        EXPECT_NE(r.err.find("cannot print with these settings: "), std::string::npos)
            << c.options << ": " << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.options << ": " << r.err;
        EXPECT_EQ(r.err.find(" job "), std::string::npos) << c.options << ": " << r.err;
    }
    EXPECT_FALSE(fs::exists(file("ports/KAVPORT1")));
    // The values at the ends of the lists print.
    for (const char* options :
         {"--set 1281=1 --set 263=25", "--set 1281=1 --set 263=400", "--set 294=2", "--set 322=1",
          "--set 332=2", "--set 264=6", "--set 437=3", "--set 321=2 --set 446=2",
          // The zoom on at the description's default zoom of 100 %.
          "--set 1281=1", "--set 321=1 --set 296=514"}) {
        Result r = print(std::string(options) + " " + quoted(file("one.json")));
        EXPECT_EQ(r.status, 0) << options << ": " << r.err;
    }
}

TEST_F(KavrodPrintSettings, AJobThatReachedThePrinterIsPrintedWhenItsSpoolFileCannotBeKept) {
    const std::string spool = file("no-such-folder/kept.spl");
    Result r = print("--spool " + quoted(spool) + " " + quoted(file("one.json")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" printed: 1 page, "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; but its spool file cannot be kept in " + spool + ": "), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(file("ports/KAVPORT1")));
}

TEST_F(KavrodPrintSettings, FaxDestinationsOnAPrinterThatIsNoFaxAreRefused) {
    writeHostFile(file("fax.json"), R"({"destinations": [{"number": "0312345678"}]})");
    Result r = print("--fax-destinations " + quoted(file("fax.json")) + " " + quoted(file("one.json")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "printer \"KAV C3520\" is no fax: --fax-destinations sends a job only through a fax printer"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(file("ports/KAVPORT1")));
}

TEST_F(KavrodPrintSettings, OutputToStandardOutputAndToDevicesIsWrittenAsItIs) {
    // "-" is standard output: the KELPO job, and no file named "-".
    Result out = run("cd " + quoted(root()) + " && " + kKavrod + " print --root " + quoted(root()) +
                     " --printer 'KAV C3520' --output - " + quoted(file("one.json")));
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out.rfind("\x1b%-12345X@PJL JOB MODE=KELPO\n", 0), 0u);
    EXPECT_NE(out.err.find(std::to_string(out.out.size()) + " bytes to standard output"), std::string::npos)
        << out.err;
    EXPECT_FALSE(fs::exists(file("-")));
    writeHostFile(file("stdout.prn"), out.out);
    EXPECT_EQ(run(kKavrod + " dump " + quoted(file("stdout.prn"))).status, 0);
    // The job's time texts stand still, so that the same job is as long both times.
    setQword(u"FixedTime", 133500000000000000ull);
    setDword(u"FixedTickCount", 1000);
    out = run("cd " + quoted(root()) + " && " + kKavrod + " print --root " + quoted(root()) +
              " --printer 'KAV C3520' --output - " + quoted(file("one.json")));
    ASSERT_EQ(out.status, 0) << out.err;
    Result dev = print("--output /dev/stdout " + quoted(file("one.json")));
    EXPECT_EQ(dev.status, 0) << dev.err;
    EXPECT_EQ(dev.out.size(), out.out.size());
    Result null = print("--output /dev/null " + quoted(file("one.json")));
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_NE(null.err.find(" bytes to /dev/null"), std::string::npos) << null.err;
    // A device that takes nothing fails the command, in words.
    Result full = print("--output /dev/full " + quoted(file("one.json")));
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("the printer's bytes cannot be written to /dev/full: the disk is full (No space "
                            "left on device)"),
              std::string::npos)
        << full.err;
    // Nothing of the jobs stays in the machine's temporary folder.
    EXPECT_TRUE(fs::is_empty(file("C/Windows/Temp")));
}

// A record whose output paper size or default device font names a paper or face the
// printer lacks gets no device from the graphics library: print and devcaps refuse it
// first, naming the setting, its value and what it takes.
TEST_F(KavrodPrintSettings, ARecordOfAPaperOrFaceThePrinterLacksIsRefusedBeforeTheJob) {
    const std::string plain = file("plain.dm");
    ASSERT_EQ(run(kKavrod + " settings --root " + quoted(root()) + " --printer 'KAV C3520' --save-devmode " +
                  quoted(plain))
                  .status,
              0);
    const struct {
        size_t offset;
        char from, to;
        const char* says;
    } cases[] = {
        {296, 0x0B, char(0xF4),
         "setting 262 (output paper size) is 500, which the printer does not have; it "
         "takes 267 (Same as Paper Size), 9 (A4)"},
        {1456, 0, char(0xFF),
         "setting 384 (default device font) is 255, which the printer does not have; it "
         "takes 0 (Courier), 4 (Helvetica), 2 (Times Roman)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::string bytes = readHostFile(plain);
        ASSERT_EQ(bytes[c.offset], c.from);
        bytes[c.offset] = c.to;
        const std::string record = file("record.dm");
        writeHostFile(record, bytes);
        const Result printed = print("--devmode " + quoted(record) + " " + quoted(file("one.json")));
        EXPECT_EQ(printed.status, 1);
        EXPECT_NE(printed.err.find(c.says), std::string::npos) << printed.err;
        EXPECT_EQ(printed.err.find("error 122"), std::string::npos) << printed.err;
        const Result caps = run(kKavrod + " devcaps --root " + quoted(root()) +
                                " --printer 'KAV C3520' --devmode " + quoted(record));
        EXPECT_EQ(caps.status, 1);
        EXPECT_NE(caps.err.find(c.says), std::string::npos) << caps.err;
        const Result checked = run(kKavrod + " settings --root " + quoted(root()) +
                                   " --printer 'KAV C3520' --check " + quoted(record));
        EXPECT_EQ(checked.status, 1);
        EXPECT_NE(checked.err.find(c.says), std::string::npos) << checked.err;
    }
}

TEST_F(KavrodPrintSettings, AnOutputFileIsReplacedWholeOrLeftAsItWas) {
    const std::string prn = file("job.prn");
    writeHostFile(prn, "the previous job");
    ASSERT_EQ(print("--output " + quoted(prn) + " " + quoted(file("one.json"))).status, 0);
    EXPECT_EQ(readHostFile(prn).rfind("\x1b%-12345X", 0), 0u);
    // A link is followed: the file it names gets the bytes, the link stays.
    fs::create_symlink(prn, file("link.prn"));
    ASSERT_EQ(print("--output " + quoted(file("link.prn")) + " " + quoted(file("one.json"))).status, 0);
    EXPECT_TRUE(fs::is_symlink(file("link.prn")));
    // A folder that does not exist is said before the job.
    Result r = print("--output " + quoted(file("none/job.prn")) + " " + quoted(file("one.json")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the folder " + file("none") + " does not exist"), std::string::npos) << r.err;
}

// The copy of the printer's bytes to another file system goes through a file beside the
// target: a copy that fails half way (the file system is full) leaves the previous file
// as it was and no part of the new one.
class KavrodOutputFile : public kavtest::MachineTest {};

TEST_F(KavrodOutputFile, AFailedCopyLeavesThePreviousFileAndNoPartOfTheNewOne) {
    const fs::path folder = fs::path(root()) / "out";
    fs::create_directories(folder);
    const fs::path target = folder / "job.prn";
    std::ofstream(target) << "the previous job";
    std::error_code ec;
    const bool replaced = kavrod::replace_file_with(
        target,
        [](const fs::path& temporary, std::error_code& e) {
            std::ofstream(temporary) << "half of the new";
            e = std::error_code(ENOSPC, std::generic_category());
            return false;
        },
        ec);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ec.value(), ENOSPC);
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the previous job");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"job.prn"});
}

// The copy to another file system tells a full disk from a failing one: a write that
// finds no room says so, where a copy that is only short would say "Input/output error".
TEST_F(KavrodOutputFile, AnOutputOntoAFullFileSystemSaysTheDiskIsFull) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "the host has no /dev/full";
    const fs::path from = fs::path(root()) / "job.prn";
    std::ofstream(from) << "the job's bytes";
    std::error_code ec;
    EXPECT_FALSE(kavrod::copy_file_bytes(from, "/dev/full", ec));
    EXPECT_EQ(ec.value(), ENOSPC);
    EXPECT_EQ(kavrod::write_error_words(ec), "the disk is full (No space left on device)");
    EXPECT_EQ(kavrod::write_error_words(std::error_code(EIO, std::generic_category())), "Input/output error");
    // A whole copy keeps the bytes and the permissions.
    fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path to = fs::path(root()) / "copy.prn";
    ASSERT_TRUE(kavrod::copy_file_bytes(from, to, ec)) << ec.message();
    EXPECT_EQ(readHostFile(to.string()), "the job's bytes");
    EXPECT_EQ(fs::status(to).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KavrodPrintSettings, TheJobLineTellsSheetsAndPages) {
    std::string four = R"({"pages": [)";
    for (int p = 0; p < 4; ++p)
        four += std::string(p ? ", " : "") + "{}";
    writeHostFile(file("four.json"), four + "]}");
    struct Case {
        const char* options;
        const char* counts;
    };
    const Case cases[] = {
        {"", "printed: 4 pages, 4 sheets, "},
        {"--set 295=4", "printed: 4 pages, 1 sheet, "},
        {"--set 16=2", "printed: 4 pages, 2 sheets, "},
        {"--set 295=2 --set 16=2", "printed: 4 pages, 1 sheet, "},
    };
    for (const Case& c : cases) {
        Result r = print(std::string(c.options) + " " + quoted(file("four.json")));
        EXPECT_EQ(r.status, 0) << c.options << ": " << r.err;
        EXPECT_NE(r.err.find(c.counts), std::string::npos) << c.options << ": " << r.err;
    }
}

TEST_F(KavrodPrintSettings, ALongOptionOfTheHelpStandsApartFromItsText) {
    Result r = run(kKavrod + " print --help");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("FILEsend"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  --fax-destinations FILE\n"), std::string::npos) << r.out;
}

TEST_F(KavrodPrintSettings, ATextFileWithANulIsRefusedInWords) {
    writeHostFile(file("binary.txt"), std::string("first line\nsecond\0line\n", 24));
    Result r = print(quoted(file("binary.txt")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it holds a NUL byte (at byte 17, line 2), which no text file holds"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("error 0"), std::string::npos) << r.err;
}

} // namespace
