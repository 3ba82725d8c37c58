// kavrod despool --printer NAME [--chunk N] [--output FILE] STREAM: a stored command
// stream run through the printer's spooler-side library (a double that echoes what it
// is given and ends a good job with "|end"), with one line of outcome on stderr; the
// memory a despool takes, and its outcome when the bytes cannot reach FILE or the port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodDespool : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        fs::copy_file(KAV_SPOOL_DOUBLE, host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavspool.dll"),
                      fs::copy_options::overwrite_existing);
        nameLibrary(u"kavspool.dll");
        stream_ = std::string("\x01\x00\x04\x00\x00\x00stream", 12);
        writeHostFile(file("job.spl"), stream_);
    }
    static void nameLibrary(std::u16string library) {
        kavtest::Printer admin;
        ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ALL_ACCESS, admin));
        std::u16string value = KAVPLAT_SPOOLER_LIBRARY_VALUE;
        ASSERT_EQ(SetPrinterDataW(admin.get(), value.data(), REG_SZ, reinterpret_cast<LPBYTE>(library.data()),
                                  DWORD(library.size() * 2)),
                  DWORD(ERROR_SUCCESS));
    }
    Result despool(const std::string& args) {
        return run(kKavrod + " despool --root " + quoted(root()) + " --printer 'KAV C3520' " + args);
    }
    std::string port() const { return root() + "/ports/KAVPORT1"; }
    std::string stream_;
};

TEST_F(KavrodDespool, StreamGoesThroughTheLibraryToThePortInAnyChunkSize) {
    for (const char* chunk : {"1", "7", "4096", "0"}) {
        SCOPED_TRACE(chunk);
        fs::remove(port());
        Result r = despool(std::string("--chunk ") + chunk + " " + quoted(file("job.spl")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readHostFile(port()), stream_ + "|end");
        EXPECT_NE(r.err.find("kavrod despool: job "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" printed: 16 bytes to the port of \"KAV C3520\"\n"), std::string::npos)
            << r.err;
    }
}

TEST_F(KavrodDespool, OutputFileTakesThePrintersBytesInsteadOfThePort) {
    const std::string out = file("out.bin");
    Result r = despool("--output " + quoted(out) + " " + quoted(file("job.spl")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readHostFile(out), stream_ + "|end");
    EXPECT_FALSE(hostFileExists(port()));
    EXPECT_NE(r.err.find("printed: 16 bytes to " + out), std::string::npos) << r.err;
}

TEST_F(KavrodDespool, FailedJobsSayWhyAndExitNonZero) {
    Result r = run("KAV_SPOOL_DOUBLE_MODE=fail-at:1 " + kKavrod + " despool --root " + quoted(root()) +
                   " --printer 'KAV C3520' " + quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("failed: the spooler-side library refused the job: its command stream is damaged or "
                         "unfinished, or it asks for what the printer cannot do (error 1803)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(hostFileExists(port()));

    nameLibrary(u"missing.dll");
    r = despool(quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the spooler-side library cannot be loaded"), std::string::npos) << r.err;
}

TEST_F(KavrodDespool, CommandLineMistakesAreCaughtBeforeAnyJob) {
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"--chunk -1 " + quoted(file("job.spl")), 2, "--chunk takes a number of bytes"},
        {"--chunk 4294967296 " + quoted(file("job.spl")), 2, "--chunk takes a number of bytes"},
        {quoted(file("missing.spl")), 1, "no stream file"},
        {"", 2, "STREAM is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = despool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    Result r = run(kKavrod + " despool --root " + quoted(root()) + " --printer 'No such' " +
                   quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no printer \"No such\""), std::string::npos) << r.err;
    EXPECT_FALSE(hostFileExists(port()));
}

TEST_F(KavrodDespool, InstallNamesTheDescriptionsSpoolerSideLibrary) {
    fs::path other = fs::path(root()) / "other";
    Result r = run(kKavrod + " install --verbose --root " + quoted(other.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("spooler-side library kavrodhm.dll\n"), std::string::npos) << r.out;
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    kavtest::Printer p;
    ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, p));
    std::u16string value = KAVPLAT_SPOOLER_LIBRARY_VALUE;
    WCHAR name[64] = {};
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(p.get(), value.data(), &type, reinterpret_cast<LPBYTE>(name), sizeof name - 2,
                              &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(kavtest::utf8(name), "kavrodhm.dll");
}

TEST_F(KavrodDespool, PrinterWithoutASpoolerSideLibraryIsRefused) {
    kavtest::Printer admin;
    ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ALL_ACCESS, admin));
    std::u16string value = KAVPLAT_SPOOLER_LIBRARY_VALUE;
    DeletePrinterDataW(admin.get(), value.data());
    Result r = despool(quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("names no spooler-side library"), std::string::npos) << r.err;
}

// The peak resident memory of a kavrod run, from the rusage wait4() reports. A limit on
// the address space (RLIMIT_AS, ulimit -v) or on data (RLIMIT_DATA) cannot serve: the
// sanitizer build reserves terabytes of shadow memory at start and fails under either.
struct Measured {
    int status = -1;
    std::string err;
    long peakKiB = 0;
};

Measured runMeasured(const std::vector<std::string>& args, const std::string& errFile) {
    Measured m;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return m;
    if (child == 0) {
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child)
        return m;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakKiB = usage.ru_maxrss;
    std::ifstream in(errFile);
    m.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return m;
}

// --chunk 0 once asked for a 4 GiB buffer whatever the stream: every chunk size now
// takes memory after the stream, well under 512 MB.
TEST_F(KavrodDespool, ChunkZeroOneAnd4096StayUnder512MegabytesOfMemory) {
    constexpr long kLimitKiB = 512 * 1024;
    for (const char* chunk : {"0", "1", "4096"}) {
        SCOPED_TRACE(chunk);
        fs::remove(port());
        const Measured m = runMeasured({kKavrod, "despool", "--root", root(), "--printer", "KAV C3520",
                                        "--chunk", chunk, file("job.spl")},
                                       file("stderr.txt"));
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_EQ(readHostFile(port()), stream_ + "|end");
        EXPECT_GT(m.peakKiB, 0);
        EXPECT_LT(m.peakKiB, kLimitKiB);
    }
}

// kavrod despool once read the whole stream file into memory before the job: a stream
// 48 MB larger now costs a few pieces more, not its size.
TEST_F(KavrodDespool, TheStreamGoesIntoTheJobInPiecesNotWhole) {
    constexpr size_t kLarge = 48u << 20;
    {
        std::ofstream large(file("large.spl"), std::ios::binary);
        const std::string block(1 << 20, 'k');
        for (size_t at = 0; at < kLarge; at += block.size())
            large.write(block.data(), std::streamsize(block.size()));
    }
    const auto peak = [&](const std::string& stream) {
        const Measured m = runMeasured({kKavrod, "despool", "--root", root(), "--printer", "KAV C3520",
                                        "--chunk", "4096", "--output", file("out.prn"), stream},
                                       file("stderr.txt"));
        EXPECT_EQ(m.status, 0) << m.err;
        return m.peakKiB;
    };
    const long small = peak(file("job.spl"));
    const long large = peak(file("large.spl"));
    EXPECT_EQ(fs::file_size(file("out.prn")), kLarge + 4);
    EXPECT_LT(large - small, long(kLarge / 1024 / 3))
        << small << " KiB for the small stream, " << large << " KiB for the large one";
}

// The job's bytes that cannot be moved to --output FILE make the job a failed one:
// one line that says so, exit status 1, no copy left in the machine.
TEST_F(KavrodDespool, OutputThatCannotBeWrittenIsAFailedJob) {
    // A device that takes no byte: the move of the printer's bytes fails after the job.
    Result r = despool("--output /dev/full " + quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(" failed: the printer's bytes cannot be written to /dev/full"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("printed"), std::string::npos) << r.err;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(host(u"C:\\Windows\\Temp"), ec))
        EXPECT_EQ(entry.path().filename().string().rfind("kavrod-despool-", 0), std::string::npos)
            << entry.path();
}

// A port whose file is a directory is reported as that, not as missing administrator
// rights.
TEST_F(KavrodDespool, PortThatIsADirectorySaysSo) {
    fs::create_directories(port());
    Result r = despool(quoted(file("job.spl")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("failed: the file that takes the printer's bytes (the port's file, or the output file) is "
                   "a directory (remove the directory, or send the job elsewhere) (error 336)"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("administrator"), std::string::npos) << r.err;
}

} // namespace
