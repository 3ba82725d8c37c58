// kavrod despool --printer NAME [--chunk N] [--output FILE] STREAM: a stored command
// stream run through the printer's spooler-side library (a double that echoes what it
// is given and ends a good job with "|end"), with one line of outcome on stderr.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodDespool : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Result r = run(kKavrod + " install --root " + quoted(root()));
        ASSERT_EQ(r.status, 0) << r.err;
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
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    Result run(const std::string& command) { return kavtest::runTool(command, file("stderr.txt")); }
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
    EXPECT_NE(r.err.find("failed: the spooler-side library refused the job (error 1803)"), std::string::npos)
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
    Result r = run(kKavrod + " install --root " + quoted(other.string()));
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

} // namespace
