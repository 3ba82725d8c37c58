// kavrod jobs [--printer NAME] [--cancel ID | --purge]: the jobs that remain in the
// spooler after prints of other processes, one JSON line each; a printed job goes when
// the kavrod print that printed it ends, unless the printer keeps printed jobs
// (kavrod install --keep-printed-jobs); deleting one job or the ended ones, and the
// mistakes the command refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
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

    // Holds the port's lock as a job does while it appends: a print started meanwhile
    // spools and then waits for the port, in progress until the lock goes.
    int lockPort() {
        fs::create_directories(root() + "/ports");
        const int fd = ::open(port().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        return fd;
    }
    // Starts kavrod print of a two-page script in a child process, its stderr to a file.
    pid_t startPrint() {
        writeHostFile(file("page.json"), R"({"pages": [{}, {}]})");
        const std::string rootArg = root(), input = file("page.json"), err = file("print-stderr.txt");
        const pid_t child = fork();
        if (child == 0) {
            // The signals as a shell leaves them to a command it starts.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                _exit(120);
            ::execl(kKavrod.c_str(), kKavrod.c_str(), "print", "--root", rootArg.c_str(), "--printer",
                    "KAV C3520", input.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        return child;
    }
    // The id of the printer's job that spools, once there is one (with `despooling`, once
    // its despool has started the job of the printer's bytes, which then waits for the
    // port); 0 when none came in time (the bound only keeps a broken run from hanging).
    DWORD spoolingJob(bool despooling = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < deadline) {
            kavtest::Printer p;
            if (kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, p)) {
                std::vector<BYTE> buffer(1 << 16);
                DWORD needed = 0, count = 0;
                if (EnumJobsW(p.get(), 0, 100, 1, buffer.data(), DWORD(buffer.size()), &needed, &count))
                    for (DWORD i = 0; i < count; ++i) {
                        const auto& info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data())[i];
                        KAVPLAT_JOB job{}, output{};
                        // A despool's job and its output gather their writes: the job is
                        // taken once both hold bytes that another process sees.
                        if ((info.Status & JOB_STATUS_SPOOLING) &&
                            (!despooling ||
                             (KavPlat_GetJob(p.get(), info.JobId, &job) && job.OutputJobId != 0 &&
                              job.Bytes > 0 && KavPlat_GetJob(p.get(), job.OutputJobId, &output) &&
                              output.Bytes > 0)))
                            return info.JobId;
                    }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // The child's wait status once it ends; it is killed when it has not ended in time.
    int waitFor(pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the print did not end";
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status;
    }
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

// A printer that keeps printed jobs keeps the job of a print (its command stream) with
// the printer's bytes that its despool made, listed as one job in one line.
TEST_F(KavrodJobs, APrinterThatKeepsPrintedJobsListsThem) {
    install("--keep-printed-jobs");
    setQword(u"FixedTime", 133000000000000000ULL); // 2022-06-18 04:26:40 UTC
    Result r = print();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<nlohmann::json> lines = listed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["id"], 1);
    EXPECT_EQ(lines[0]["document"], "page.json");
    EXPECT_EQ(lines[0]["pages"], 2);
    EXPECT_EQ(lines[0]["printer"], "KAV C3520");
    EXPECT_EQ(lines[0]["state"], "printed");
    EXPECT_EQ(lines[0]["submitted"], "2022-06-18T04:26:40Z");
    EXPECT_EQ(lines[0]["bytes"], fs::file_size(root() + "/C/Windows/System32/spool/PRINTERS/00001.SPL"));
    EXPECT_EQ(lines[0]["printer_bytes"], fs::file_size(port()));
    EXPECT_EQ(listed("--printer 'KAV C3520'"), lines);
    EXPECT_EQ(spoolFiles(), 2u);
}

// Each print made two jobs (the stream's and the RAW job of the printer's bytes), so ids
// went 1, 3, 5, a RAW line with "pages": 0 was listed, and cancelling the first left the
// second. The user sees the job they submitted once, and cancelling it cancels both.
TEST_F(KavrodJobs, APrintMadeTwoJobsAndCancellingTheFirstLeftTheSecond) {
    install("--keep-printed-jobs");
    ASSERT_EQ(print().status, 0);
    ASSERT_EQ(print().status, 0);
    std::vector<nlohmann::json> lines = listed();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["id"], 1);
    EXPECT_EQ(lines[1]["id"], 3);
    for (const nlohmann::json& line : lines) {
        EXPECT_EQ(line["pages"], 2);
        EXPECT_GT(line["printer_bytes"], 0);
    }
    EXPECT_EQ(lines[0]["printer_bytes"].get<uintmax_t>() + lines[1]["printer_bytes"].get<uintmax_t>(),
              fs::file_size(port()));
    EXPECT_EQ(spoolFiles(), 4u);

    // The id of the printer's bytes is no job the user sees.
    Result r = jobs("--cancel 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no job 2 in the machine root "), std::string::npos) << r.err;
    EXPECT_EQ(spoolFiles(), 4u);

    r = jobs("--cancel 1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kavrod jobs: job 1 of printer \"KAV C3520\" deleted with its spool file\n");
    const std::string spool = root() + "/C/Windows/System32/spool/PRINTERS/";
    EXPECT_FALSE(fs::exists(spool + "00001.SPL"));
    EXPECT_FALSE(fs::exists(spool + "00002.SPL")) << "the printer's bytes went with their job";
    lines = listed();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["id"], 3);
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
    EXPECT_EQ(listed().size(), 1u);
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
    ASSERT_EQ(listed().size(), 3u);
    EXPECT_EQ(listed().back()["state"], "spooling");

    Result r = jobs("--cancel 3");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kavrod jobs: job 3 of printer \"KAV C3520\" deleted with its spool file\n");
    EXPECT_FALSE(fs::exists(root() + "/C/Windows/System32/spool/PRINTERS/00003.SPL"));
    EXPECT_FALSE(fs::exists(root() + "/C/Windows/System32/spool/PRINTERS/00004.SPL"));
    EXPECT_EQ(listed().size(), 2u);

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
    EXPECT_EQ(r.err, "kavrod jobs: 1 ended job deleted\n");
    const std::vector<nlohmann::json> left = listed();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], next);
    EXPECT_EQ(left[0]["document"], "still spooling");
    EXPECT_EQ(spoolFiles(), 1u);
    EXPECT_TRUE(AbortPrinter(p.get()));
}

// Ctrl-C or SIGTERM during kavrod print left its job spooling for good with its spool
// file, which --purge kept: the command now cancels its job through the spooler and
// ends as the signal asks (128 + its number).
TEST_F(KavrodJobs, CtrlCOrSigtermDuringAPrintLeftItsJobSpooling) {
    install();
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int lock = lockPort();
        const pid_t child = startPrint();
        ASSERT_GT(child, 0);
        const DWORD id = spoolingJob();
        ASSERT_NE(id, 0u) << "the print started no job";
        ASSERT_EQ(::kill(child, c.signal), 0);
        const int status = waitFor(child);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        const std::string err = readHostFile(file("print-stderr.txt"));
        EXPECT_NE(err.find("kavrod print: job " + std::to_string(id) +
                           " \"page.json\" on printer \"KAV C3520\" "
                           "was cancelled by " +
                           c.name + ": nothing reached the printer"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(listed().empty()) << "no job is left spooling";
        EXPECT_EQ(spoolFiles(), 0u);
        EXPECT_EQ(fs::file_size(port()), 0u);
        ::close(lock);
    }
    // The port takes the next print as ever.
    Result r = print();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(port()), 0u);
}

// The job of a print killed with SIGKILL stayed spooling for good: a job whose process
// is gone is an aborted job, listed as such with the words of why, and --purge takes it.
TEST_F(KavrodJobs, AJobOfAKilledPrintStayedSpooling) {
    install();
    const int lock = lockPort();
    const pid_t child = startPrint();
    ASSERT_GT(child, 0);
    const DWORD id = spoolingJob(true);
    ASSERT_NE(id, 0u) << "the print started no job";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    const int status = waitFor(child);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(lock);

    const std::vector<nlohmann::json> lines = listed();
    ASSERT_EQ(lines.size(), 1u) << "the job with its printer's bytes";
    EXPECT_EQ(lines[0]["id"], id);
    EXPECT_EQ(lines[0]["state"], "aborted");
    EXPECT_EQ(lines[0]["status"],
              "the process that printed it (" + std::to_string(child) + ") ended before the job did");
    EXPECT_GT(lines[0]["bytes"], 0);
    EXPECT_GT(spoolFiles(), 0u);
    Result r = jobs("--purge");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kavrod jobs: 1 ended job deleted\n");
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(spoolFiles(), 0u);
    EXPECT_EQ(fs::file_size(port()), 0u) << "no part of the job at the port";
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
