// kavrod jobs [--printer NAME] [--cancel ID | --purge]: the jobs that remain in the
// spooler after prints of other processes, one JSON line each; a printed job goes when
// the kavrod print that printed it ends, unless the printer keeps printed jobs
// (kavrod install --keep-printed-jobs); deleting one job or the ended ones, and the
// mistakes the command refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodJobs : public kavtest::MachineTest {
protected:
    void install(const std::string& options = "") {
        Result r = run(kKavrod + " install --root " + quoted(root()) + " " + options);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    Result run(const std::string& command) { return kavtest::runTool(command, file("stderr.txt")); }
    Result print(const std::string& args = "") {
        writeHostFile(file("page.json"), R"({"pages": [{}, {}]})");
        return run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' " + args + " " +
                   quoted(file("page.json")));
    }
    Result jobs(const std::string& args = "") {
        return run(kKavrod + " jobs --root " + quoted(root()) + " " + args);
    }
    // The JSON lines of kavrod jobs.
    std::vector<nlohmann::json> listed(const std::string& args = "") {
        Result r = jobs(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<nlohmann::json> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    size_t spoolFiles() const {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(root() + "/C/Windows/System32/spool/PRINTERS"))
            n += entry.path().extension() == ".SPL";
        return n;
    }
    std::string port() const { return root() + "/ports/KAVPORT1"; }
};

// 75 prints once left 2.4 GB of spool files: a printed job now goes, spool file and
// record, when the kavrod print that printed it ends; --spool still gets its copy.
TEST_F(KavrodJobs, SpoolFilesOfPrintedJobsAreRemovedWhenThePrintEnds) {
    install();
    for (int i = 0; i < 2; ++i) {
        Result r = print("--spool " + quoted(file("kept.spl")));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_GT(fs::file_size(file("kept.spl")), 0u);
    EXPECT_GT(fs::file_size(port()), 0u);
    EXPECT_EQ(spoolFiles(), 0u);
    EXPECT_TRUE(listed().empty());
    kavtest::Printer p;
    ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, p));
    DWORD needed = 0, count = 0;
    EXPECT_TRUE(EnumJobsW(p.get(), 0, 100, 1, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

// A printer that keeps printed jobs keeps both jobs of a print (the command stream and
// the printer's bytes that its despool made), listed in the order they started.
TEST_F(KavrodJobs, APrinterThatKeepsPrintedJobsListsThem) {
    install("--keep-printed-jobs");
    setQword(u"FixedTime", 133000000000000000ULL); // 2022-06-18 04:26:40 UTC
    Result r = print();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<nlohmann::json> lines = listed();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["document"], "page.json");
    EXPECT_EQ(lines[0]["pages"], 2);
    EXPECT_EQ(lines[1]["document"], "page.json");
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["id"], i + 1);
        EXPECT_EQ(lines[i]["printer"], "KAV C3520");
        EXPECT_EQ(lines[i]["state"], "printed");
        EXPECT_EQ(lines[i]["submitted"], "2022-06-18T04:26:40Z");
        char name[32];
        std::snprintf(name, sizeof name, "%05u.SPL", unsigned(i + 1));
        EXPECT_EQ(lines[i]["bytes"], fs::file_size(root() + "/C/Windows/System32/spool/PRINTERS/" + name));
    }
    EXPECT_EQ(lines[1]["bytes"], fs::file_size(port()));
    EXPECT_EQ(listed("--printer 'KAV C3520'"), lines);
    EXPECT_EQ(spoolFiles(), 2u);
}

// Installing again with --keep-printed-jobs makes a printer that exists keep them, and
// keeps its other attributes; without it, the printer stays as it is.
TEST_F(KavrodJobs, InstallAgainMakesAnExistingPrinterKeepItsJobs) {
    const auto attributes = [&] {
        kavtest::Printer p;
        EXPECT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, p));
        DWORD needed = 0;
        GetPrinterW(p.get(), 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetPrinterW(p.get(), 2, buffer.data(), needed, &needed));
        return reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->Attributes;
    };
    install();
    EXPECT_EQ(attributes() & PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS, 0u);
    install("--keep-printed-jobs");
    EXPECT_EQ(attributes(), DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
    install();
    EXPECT_EQ(attributes(), DWORD(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS));
    ASSERT_EQ(print().status, 0);
    EXPECT_EQ(listed().size(), 2u);
}

// --cancel ID deletes one job of any state (a spooling one is cancelled: its end then
// reaches no port); --purge deletes the ended ones and leaves the spooling ones.
TEST_F(KavrodJobs, CancelDeletesOneJobAndPurgeTheEndedOnes) {
    install("--keep-printed-jobs");
    ASSERT_EQ(print().status, 0);
    ASSERT_EQ(print().status, 0);
    // A job this process spools meanwhile.
    kavtest::Printer p;
    ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, p));
    std::u16string doc = u"still spooling", raw = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, raw.data()};
    const DWORD spooling = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_EQ(spooling, 5u);
    std::string bytes = "half";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
    ASSERT_EQ(listed().size(), 5u);
    EXPECT_EQ(listed().back()["state"], "spooling");

    Result r = jobs("--cancel 2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kavrod jobs: job 2 of printer \"KAV C3520\" deleted with its spool file\n");
    EXPECT_FALSE(fs::exists(root() + "/C/Windows/System32/spool/PRINTERS/00002.SPL"));
    EXPECT_EQ(listed().size(), 4u);

    const std::string before = readHostFile(port());
    r = jobs("--printer 'KAV C3520' --cancel 5");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("job 5 of printer \"KAV C3520\" cancelled"), std::string::npos) << r.err;
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(readHostFile(port()), before);

    // One more that still spools: --purge leaves it.
    const DWORD next = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(next, 0u);
    r = jobs("--purge");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kavrod jobs: 3 ended jobs deleted\n");
    const std::vector<nlohmann::json> left = listed();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], next);
    EXPECT_EQ(left[0]["document"], "still spooling");
    EXPECT_EQ(spoolFiles(), 1u);
    EXPECT_TRUE(AbortPrinter(p.get()));
}

// A printer that asks its device passes each job's record to the driver before the
// port: a record of another driver is refused, and the job stays held with the
// driver's words, which kavrod jobs shows.
TEST_F(KavrodJobs, AJobTheDriverRefusesIsHeldWithItsWords) {
    install();
    const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\KAV C3520";
    HKEY printerKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WRITE, &printerKey),
              ERROR_SUCCESS);
    const DWORD attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_DEVQ;
    EXPECT_EQ(RegSetValueExW(printerKey, u"Attributes", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&attributes), sizeof attributes),
              ERROR_SUCCESS);
    RegCloseKey(printerKey);
    DEVMODEW foreign{};
    std::memcpy(foreign.dmDeviceName, u"KAV C3520", 20);
    foreign.dmSpecVersion = 0x0401;
    foreign.dmDriverVersion = 0x0100;
    foreign.dmSize = sizeof(DEVMODEW);
    std::u16string name = u"KAV C3520", document = u"foreign", raw = u"RAW";
    PRINTER_DEFAULTSW defaults{nullptr, &foreign, PRINTER_ACCESS_USE};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    DOC_INFO_1W doc{document.data(), nullptr, raw.data()};
    EXPECT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(printer, const_cast<char*>("bytes"), 5, &written));
    EXPECT_TRUE(EndDocPrinter(printer));
    ClosePrinter(printer);
    EXPECT_FALSE(fs::exists(port()));
    const std::vector<nlohmann::json> lines = listed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["document"], "foreign");
    EXPECT_EQ(lines[0]["state"], "held");
    EXPECT_EQ(lines[0]["status"], "Invalid DEVMODE structure.");
}

TEST_F(KavrodJobs, MistakesAreRefusedInWords) {
    install();
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"--cancel 7", 1, "no job 7 in the machine root "},
        {"--printer 'KAV C3520' --cancel 7", 1, "no job 7 in printer \"KAV C3520\" (kavrod jobs --root "},
        {"--printer 'No such'", 1, "no printer \"No such\""},
        {"--printer 'No such' --purge", 1, "no printer \"No such\""},
        {"--cancel x", 2, "--cancel takes a job id, a number from 1 to 2147483647"},
        {"--cancel 0", 2, "--cancel takes a job id"},
        {"--cancel 2147483648", 2, "--cancel takes a job id"},
        {"--cancel 1 --purge", 2, "--cancel and --purge exclude each other"},
        {"--cancel", 2, "--cancel needs a value (ID)"},
        {"stray", 2, "unexpected argument 'stray'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = jobs(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    Result r = run(kKavrod + " jobs --root " + quoted(file("no-machine")));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    // An empty spooler lists nothing and purges nothing.
    EXPECT_TRUE(listed().empty());
    r = jobs("--purge");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kavrod jobs: 0 ended jobs deleted\n");
}

TEST_F(KavrodJobs, HelpListsTheCommandAndItsOptions) {
    Result r = run(kKavrod + " help");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("kavrod jobs [--printer NAME] [--root DIR] [--cancel ID | --purge]"),
              std::string::npos)
        << r.out;
    r = run(kKavrod + " jobs --help");
    ASSERT_EQ(r.status, 0);
    for (const char* option : {"--printer NAME", "--cancel ID", "--purge"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    r = run(kKavrod + " install --help");
    EXPECT_NE(r.out.find("--keep-printed-jobs"), std::string::npos) << r.out;
}

} // namespace
