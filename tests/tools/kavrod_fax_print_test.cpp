// kavrod print --fax-destinations: a fax to three destinations printed through the whole
// road to the fax sample printer gives one RAW job per destination, each with its own fax
// number command and send sheet, all of them in the file of --output when one is given;
// the passwords of the destinations stay out of the trace
// logs; a destinations file that breaks its format prints nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "winapi/kavplat.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using kavtest::quoted;

class KavrodFaxPrint : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        const kavtest::ToolResult r =
            run(kKavrod + " install --keep-printed-jobs --root " + quoted(root()) + " --model " +
                quoted((fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD").string()) + " --printer 'KAV F200'");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    kavtest::ToolResult run(const std::string& command) {
        return kavtest::runTool(command, file("stderr.txt"));
    }
    kavtest::ToolResult print(const std::string& destinations, const std::string& args = "") {
        writeHostFile(file("fax.json"), destinations);
        writeHostFile(file("letter.json"), R"({"pages": [{}, {}]})");
        return run(kKavrod + " print --root " + quoted(root()) + " --printer " + kavtest::quoted(printer_) +
                   " --set 376=1 --set 1804=1 " + args + " --fax-destinations " + quoted(file("fax.json")) +
                   " " + quoted(file("letter.json")));
    }
    // The RAW jobs of the printer that reached the port, in the order they started, with
    // the bytes each holds.
    std::vector<std::string> printedRawJobs() {
        kavtest::Printer printer;
        const std::u16string name(printer_.begin(), printer_.end());
        EXPECT_TRUE(kavtest::openPrinter(name.c_str(), PRINTER_ACCESS_USE, printer));
        std::vector<BYTE> buffer(16384);
        DWORD needed = 0, count = 0;
        EXPECT_TRUE(EnumJobsW(printer.get(), 0, 16, 1, buffer.data(), DWORD(buffer.size()), &needed, &count));
        std::vector<std::string> jobs;
        const auto* infos = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (std::u16string(infos[i].pDatatype) != u"RAW")
                continue;
            KAVPLAT_JOB job{};
            EXPECT_TRUE(KavPlat_GetJob(printer.get(), infos[i].JobId, &job));
            if ((job.Status & JOB_STATUS_PRINTED) != 0)
                jobs.push_back(readHostFile(job.SpoolFile));
        }
        return jobs;
    }
    // The printer the jobs go to.
    std::string printer_ = "KAV F200";
    // The fax number commands of a job's head, and the texts it draws.
    void decode(const std::string& bytes, std::vector<std::string>& commands,
                std::vector<std::string>& texts) {
        writeHostFile(file("job.kelpo"), bytes);
        const kavtest::ToolResult dump = run(kKavrod + " dump --kind kelpo " + quoted(file("job.kelpo")));
        ASSERT_EQ(dump.status, 0) << dump.err;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line);
            if (j.contains("head") && j["head"].get<std::string>().rfind("@FANU=", 0) == 0)
                commands.push_back(j["head"]);
            if (j.contains("op") && j["op"] == "Dd")
                texts.push_back(j["text"]);
        }
    }
};

constexpr char kThreeDestinations[] = R"({
  "subject": "Figures",
  "message": "First line\r\nSecond line",
  "destinations": [
    {"number": "0312345678", "recipient": "Ada Jones", "mode": 1},
    {"number": "12", "speedDial": true, "recipient": "Head office"},
    {"number": "0698765432", "recipient": "Box office",
     "confidentialBox": {"box": 7, "password": "Zq8Kx"}, "fCode": "123", "pCode": "Vw3Rt7"}
  ]
})";

TEST_F(KavrodFaxPrint, ThreeDestinationsGiveThreeRawJobsEachWithItsNumberAndSheet) {
    const kavtest::ToolResult r = print(kThreeDestinations);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> jobs = printedRawJobs();
    ASSERT_EQ(jobs.size(), 3u);
    struct Expected {
        const char* command;
        const char* recipient;
    };
    const Expected expected[] = {
        {"@FANU=0312345678{20}{32}\r", "Ada Jones"},
        {"@FANU='12'\r", "Head office"},
        {"@FANU=0698765432{40007Zq8Kx}{20}{30}{5123}{6Vw3Rt7}\r", "Box office"},
    };
    for (size_t n = 0; n < jobs.size(); ++n) {
        SCOPED_TRACE(expected[n].recipient);
        std::vector<std::string> commands, texts;
        ASSERT_NO_FATAL_FAILURE(decode(jobs[n], commands, texts));
        EXPECT_EQ(commands, std::vector<std::string>{expected[n].command});
        // Its own send sheet, and only its own, with the shared comment texts.
        for (const Expected& other : expected)
            EXPECT_EQ(std::count(texts.begin(), texts.end(), other.recipient),
                      &other == &expected[n] ? 1 : 0);
        for (const char* shared : {"Figures", "First line", "Second line"})
            EXPECT_EQ(std::count(texts.begin(), texts.end(), shared), 1) << shared;
    }
}

// With --output FILE every destination's job goes to FILE, one after the other in their
// order, which kavrod dump reads as two jobs; the printer's port stays untouched, and the
// command's line names the further job with its bytes.
TEST_F(KavrodFaxPrint, TwoDestinationsWithOutputPutBothJobsInTheFileAndNoneOnThePort) {
    const std::string out = file("fax.prn");
    const kavtest::ToolResult r =
        print(R"({"destinations": [{"number": "0312345678", "recipient": "Ada Jones"},
        {"number": "0698765432", "recipient": "Box office"}]})",
              "--output " + quoted(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(file("ports"))) << "a job reached the port";
    const std::vector<std::string> jobs = printedRawJobs();
    ASSERT_EQ(jobs.size(), 2u);
    const std::string bytes = readHostFile(out);
    EXPECT_EQ(bytes, jobs[0] + jobs[1]);
    std::vector<std::string> commands, texts;
    ASSERT_NO_FATAL_FAILURE(decode(bytes, commands, texts));
    EXPECT_EQ(commands,
              (std::vector<std::string>{"@FANU=0312345678{20}{30}\r", "@FANU=0698765432{20}{30}\r"}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ada Jones"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Box office"), 1);
    const std::string said = std::to_string(bytes.size()) + " bytes to " + out + ", where its own " +
                             std::to_string(jobs[0].size()) +
                             " are followed by the further jobs its driver sent for it: job 3 (" +
                             std::to_string(jobs[1].size()) + " bytes)\n";
    EXPECT_NE(r.err.find("kavrod print: job 1 \"letter.json\" on printer \"KAV F200\" printed: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    // The machine keeps no file of the further job beside the output.
    for (const auto& entry : fs::recursive_directory_iterator(file("C/Windows/Temp")))
        EXPECT_EQ(entry.path().filename().string().find("kavrod-print-"), std::string::npos) << entry.path();
}

// One send sheet for all (setting 379 = 1): one job whose head holds every destination's
// command, in order.
TEST_F(KavrodFaxPrint, ACommonSheetSendsOneJobToEveryDestination) {
    const kavtest::ToolResult r = print(kThreeDestinations, "--set 379=1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> jobs = printedRawJobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<std::string> commands, texts;
    ASSERT_NO_FATAL_FAILURE(decode(jobs[0], commands, texts));
    EXPECT_EQ(commands, (std::vector<std::string>{"@FANU=0312345678{20}{32}\r", "@FANU='12'\r",
                                                  "@FANU=0698765432{40007Zq8Kx}{20}{30}{5123}{6Vw3Rt7}\r"}));
}

// A fax whose send sheet is its first page (setting 381 = 1) goes out as a print job: its
// head names no destination, as its comment says JOBTYPE=PRINT.
TEST_F(KavrodFaxPrint, AFaxWhoseSheetIsThePageCarriesNoNumberInItsHead) {
    const kavtest::ToolResult r =
        print(R"({"destinations": [{"number": "0312345678", "recipient": "Ada Jones"}]})", "--set 381=1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> jobs = printedRawJobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<std::string> commands, texts;
    ASSERT_NO_FATAL_FAILURE(decode(jobs[0], commands, texts));
    EXPECT_TRUE(commands.empty()) << commands.front();
    EXPECT_NE(jobs[0].find("JOBTYPE=PRINT"), std::string::npos);
}

// The job identifier (setting 329) goes out once: of a fax to two destinations, each its
// own job, only the first job's head carries it, on a model whose job-control records
// write it.
TEST_F(KavrodFaxPrint, TheJobIdentifierIsEmptiedOnceWrittenSoOnlyTheFirstDestinationCarriesIt) {
    std::ifstream in(fs::path(KAV_SOURCE_DIR) / "models" / "kavf200.json");
    nlohmann::json source = nlohmann::json::parse(in);
    source["records"]["vjcl"].push_back(
        {{"id", 6}, {"attribute", 329}, {"command", "@JOBI="}, {"argument", ""}});
    fs::create_directories(file("models"));
    writeHostFile(file("models/fax.json"), source.dump());
    kavtest::ToolResult r = kavtest::compileModel(file("models/fax.json"), file("models/KAVF200.DDD"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    r = run(kKavrod + " install --keep-printed-jobs --root " + quoted(root()) + " --model " +
            quoted(file("models/KAVF200.DDD")) + " --printer 'KAV F200 J'");
    ASSERT_EQ(r.status, 0) << r.err;
    printer_ = "KAV F200 J";
    r = print(R"({"destinations": [{"number": "0312345678", "recipient": "Ada Jones"},
        {"number": "0698765432", "recipient": "Box office"}]})",
              "--set 329=J42");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> jobs = printedRawJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(jobs[0].find("@JOBI=J42\n"), std::string::npos);
    EXPECT_EQ(jobs[1].find("@JOBI="), std::string::npos);
}

// A destination whose number command cannot be made (a relay station of three digits)
// fails the job: no destination gets a fax without its number.
TEST_F(KavrodFaxPrint, ADestinationWithoutANumberCommandFailsTheJob) {
    const kavtest::ToolResult r = print(R"({"destinations": [{"number": "1"},
        {"number": "2", "relayBox": {"box": 1, "relay": true, "stations": "5,123"}}]})");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("was not printed"), std::string::npos) << r.err;
    EXPECT_TRUE(printedRawJobs().empty());
}

// With the trace logs on, a job with a box password and a P code leaves neither in them.
TEST_F(KavrodFaxPrint, PasswordsOfTheDestinationsNeverReachTheTraceLog) {
    for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
        writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\nLOG=0x3\r\n");
    const kavtest::ToolResult r = print(kThreeDestinations);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string logs;
    for (const char16_t* log :
         {u"c:\\DEBUG_LOG\\WINNT\\DDI_UM_TRACE_LOG.txt", u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt"})
        if (hostFileExists(host(log)))
            logs += readHostFile(host(log));
    if (hostFileExists(file("debugger.log")))
        logs += readHostFile(file("debugger.log"));
    EXPECT_NE(logs.find("IN <<DrvSplStartDoc"), std::string::npos) << "the trace log is not on";
    EXPECT_EQ(logs.find("Zq8Kx"), std::string::npos);
    EXPECT_EQ(logs.find("Vw3Rt7"), std::string::npos);
}

TEST_F(KavrodFaxPrint, ADestinationsFileOutsideItsFormatPrintsNothing) {
    struct Case {
        const char* file;
        const char* words;
    };
    const std::string longNumber(129, '1');
    const std::string tooLong = R"({"destinations": [{"number": ")" + longNumber + R"("}]})";
    const Case cases[] = {
        {"[", "not a JSON text"},
        {R"({"destinations": []})", "a list of 1 to 86 destinations"},
        {R"({"destinations": [{"recipient": "x"}]})", "destinations[0]: \"number\" is missing"},
        {R"({"destinations": [{"number": "1", "colour": 2}]})", "unknown member \"colour\""},
        {tooLong.c_str(), "destinations[0].number: at most 128 characters, not 129"},
        {R"({"destinations": [{"number": "1", "mode": 3}]})",
         "destinations[0].mode: a whole number from 0 to 2"},
        {R"({"destinations": [{"number": "1", "confidentialBox": {"box": 1}, "relayBox": {"stations": "1"}}]})",
         "not both"},
    };
    for (const Case& c : cases) {
        const kavtest::ToolResult r = print(c.file);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.file << ": " << r.err;
    }
    EXPECT_TRUE(printedRawJobs().empty());
}

} // namespace
