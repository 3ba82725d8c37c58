// Whole jobs with the job monitor asked for (printer data 8201, settings 1321), printed
// by kavrod print on the test's machine: with our document monitor the job is
// registered once, carries its id in the head and is started after its data; without a
// usable monitor it prints as before. Through the spooler's hooks in this process, with
// the monitor double: go comes only after the last byte, and a failed job resets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ddd/printer_description.h"
#include "monitor/job_monitor.h"
#include "monitor/monitor_fixture.h"
#include "printer_data/printer_data_store.h"
#include "support/run_tool.h"

namespace spooltest {
namespace {

using nlohmann::json;

class JobMonitorPrintTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        installVariantModel();
        kavtest::Printer admin;
        ASSERT_TRUE(kavtest::openPrinter(kPrinterName, PRINTER_ALL_ACCESS, admin));
        Finfo* description = cddd_Open(admin.get());
        ASSERT_NE(description, nullptr);
        PrinterData pd{};
        ASSERT_TRUE(pd_GetPrinterData(admin.get(), &pd, description));
        ASSERT_TRUE(ddm_SetNumber(8201, nullptr, &pd, 1));
        ASSERT_TRUE(pd_SetPrinterData(admin.get(), &pd, description, TRUE));
        cddd_Close(description);
    }
    std::string file(const std::string& name) const { return root() + "/" + name; }
    // A one-page job whose settings ask for the job monitor; its bytes go to out.prn.
    kavtest::ToolResult print() {
        writeHostFile(
            file("page.json"),
            R"({"pages": [{"draw": [{"op": "Rectangle", "left": 100, "top": 100, "right": 400, "bottom": 300}]}]})");
        return kavtest::runTool(
            std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod print --root " + kavtest::quoted(root()) +
                " --printer 'KAV C3520' --set 1321=1 --set 266=1 --output " +
                kavtest::quoted(file("out.prn")) + " " + kavtest::quoted(file("page.json")),
            file("stderr.txt"));
    }
    std::vector<json> journal() {
        std::vector<json> lines;
        if (!hostFileExists(file("pandor-jobs.jsonl")))
            return lines;
        std::istringstream in(readHostFile(file("pandor-jobs.jsonl")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }
};

TEST_F(JobMonitorPrintTest, AJobIsRegisteredOnceWithItsIdInTheHeadAndStartedLast) {
    registerMonitor(KAV_MONITOR_LIBRARY);
    const kavtest::ToolResult r = print();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = journal();
    std::vector<json> registrations;
    for (const json& line : lines)
        if (line["call"] == "WvnSetWvnDataEx")
            registrations.push_back(line);
    ASSERT_EQ(registrations.size(), 1u) << readHostFile(file("pandor-jobs.jsonl"));
    const json& registration = registrations[0];
    EXPECT_EQ(registration["printer"], "KAV C3520");
    const json& destination = registration["destinations"][0];
    EXPECT_EQ(destination["kind"], 0);
    EXPECT_EQ(destination["name"], "Face Down");
    const std::string jobId = destination["jobId"];
    EXPECT_NE(jobId.find('.'), std::string::npos) << jobId;

    const std::string printed = readHostFile(file("out.prn"));
    EXPECT_NE(printed.find("@PJL SET JOBATTR=\"@JCID=" + jobId + "\"\n"), std::string::npos)
        << printed.substr(0, 400);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2]["call"], "WvnExecPandor");
    EXPECT_EQ(lines[lines.size() - 2]["monitor"], registration["monitor"]);
    EXPECT_EQ(lines.back()["call"], "WvnUnInitializePandor");
    EXPECT_EQ(lines.back()["monitor"], registration["monitor"]);
}

// No monitor, or a key whose "WvnApi" names a file that is not there: the job prints,
// without the id command and without any registration.
TEST_F(JobMonitorPrintTest, WithoutAUsableMonitorTheJobPrintsAsBefore) {
    kavtest::ToolResult r = print();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string without = readHostFile(file("out.prn"));
    EXPECT_EQ(without.find("@JCID="), std::string::npos);
    EXPECT_NE(without.find("\nEA"), std::string::npos);

    EXPECT_TRUE(journal().empty());

    registerMonitor("", u"kavwvnapi.dll");
    r = print();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readHostFile(file("out.prn")).find("@JCID="), std::string::npos);
    EXPECT_TRUE(journal().empty());
}

class JobMonitorHandOffTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        useDouble();
        job_ = startJob();
        ASSERT_NE(job_, nullptr);
        HANDLE h = nullptr;
        char id[HBDM_JOBID_BYTES] = {};
        ASSERT_EQ(
            hbdm_ReadyEx(&h, id, 0, 0, 0, "port", "doc", "tray", "printer", "user", nullptr, nullptr, 0),
            HBDM_DONE);
        job_->hMonitor = h;
    }
    void TearDown() override {
        if (job_ != nullptr)
            DrvSplClose(job_);
        MonitorTest::TearDown();
    }
    INIDRIVER* job_ = nullptr;
};

TEST_F(JobMonitorHandOffTest, TheMonitorIsStartedOnlyAfterTheLastByte) {
    const Bytes stream = StreamBuilder().record(letter("EG")).record(letter("EG")).bytes();
    ASSERT_TRUE(write(job_, stream).result);
    syncParser(job_);
    EXPECT_EQ(calls(), "init;client;job;dataex;");
    DrvSplClose(job_);
    job_ = nullptr;
    EXPECT_EQ(calls(), "init;client;job;dataex;exec;uninit;");
}

TEST_F(JobMonitorHandOffTest, AFailedJobResetsItsRegistration) {
    const Bytes bad = StreamBuilder().record(letter("ZZ"), {1, 2, 3}).bytes();
    write(job_, bad);
    DrvSplClose(job_);
    job_ = nullptr;
    EXPECT_EQ(calls(), "init;client;job;dataex;uninit;");
}

} // namespace
} // namespace spooltest
