// Despooling through a printer's spooler-side library, with a library double that logs
// its DrvSpl* calls and echoes its data: chunk sizes, page hooks at their places in the
// job's bytes, RAW jobs that bypass the library, a library that refuses the job, an
// abort from another thread while a write is blocked, and the spooler's own failure
// injection on the library's output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;
using kavtest::utf8;

constexpr const char16_t* kPrinter = u"KAV C3520";
constexpr const char16_t* kLibrary = u"kavspool.dll";

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

class Despool : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        const std::u16string dir = KAVPLAT_DRIVER_DIRECTORY;
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD"})
            writeHostFile(host(dir + file), "driver file");
        std::filesystem::copy_file(KAV_SPOOL_DOUBLE, host(dir + kLibrary),
                                   std::filesystem::copy_options::overwrite_existing);
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD", nullptr, u"KAVPORT1:");
        setLibrary(kLibrary);
        double_ = LoadLibraryW((dir + kLibrary).c_str());
        ASSERT_NE(double_, nullptr);
        log_ = control<const char* (*)()>("SplDouble_Log");
        clear_ = control<void (*)()>("SplDouble_ClearLog");
        mode_ = control<void (*)(const char*)>("SplDouble_SetMode");
        mode_("");
        clear_();
        KavPlat_SetDespoolChunkSize(KAVPLAT_DEFAULT_DESPOOL_CHUNK);
        KavPlat_SetSpoolerFaults(nullptr);
    }
    void TearDown() override {
        KavPlat_SetSpoolerFaults(nullptr);
        KavPlat_SetDespoolChunkSize(KAVPLAT_DEFAULT_DESPOOL_CHUNK);
        if (double_)
            FreeLibrary(double_);
        kavtest::MachineTest::TearDown();
    }

    template <typename F> F control(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(double_, name)));
    }

    // The printer data value that names the library, stored as the library writes it
    // (REG_SZ without its NUL).
    static void setLibrary(const std::u16string& name) {
        Printer admin;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ALL_ACCESS, admin));
        std::u16string value = KAVPLAT_SPOOLER_LIBRARY_VALUE, data = name;
        ASSERT_EQ(SetPrinterDataW(admin.get(), value.data(), REG_SZ, reinterpret_cast<LPBYTE>(data.data()),
                                  DWORD(data.size() * 2)),
                  DWORD(ERROR_SUCCESS));
    }

    struct Outcome {
        DWORD id = 0;
        BOOL ended = FALSE;
        DWORD error = 0;
    };
    // One job: the bytes in one WritePrinter each (a page around each when asked).
    static Outcome submit(const std::vector<std::string>& pieces,
                          const char16_t* datatype = KAVPLAT_STREAM_DATATYPE, bool pages = false) {
        Outcome o;
        Printer p;
        if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
            return o;
        std::u16string doc = u"Despooled", type = datatype;
        DOC_INFO_1W info{doc.data(), nullptr, type.data()};
        o.id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
        for (const std::string& piece : pieces) {
            std::string copy = piece;
            DWORD written = 0;
            if (pages)
                StartPagePrinter(p.get());
            WritePrinter(p.get(), copy.data(), DWORD(copy.size()), &written);
            if (pages)
                EndPagePrinter(p.get());
        }
        SetLastError(0);
        o.ended = EndDocPrinter(p.get());
        o.error = o.ended ? 0 : GetLastError();
        return o;
    }

    std::string log() const { return log_(); }
    std::string portFile() const { return root() + "/ports/KAVPORT1"; }
    DWORD status(DWORD id) const {
        Printer p;
        EXPECT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        KAVPLAT_JOB j{};
        EXPECT_TRUE(KavPlat_GetJob(p.get(), id, &j));
        return j.Status;
    }

    HMODULE double_ = nullptr;
    const char* (*log_)() = nullptr;
    void (*clear_)() = nullptr;
    void (*mode_)(const char*) = nullptr;
};

TEST_F(Despool, JobGoesThroughTheLibraryInChunksOfTheSetSize) {
    const std::string bytes = pattern(10000);
    const struct {
        DWORD chunk;
        size_t writes, last;
    } cases[] = {{1, 10000, 1}, {7, 1429, 4}, {4096, 3, 1808}, {0, 1, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("chunk " + std::to_string(c.chunk));
        clear_();
        std::filesystem::remove(portFile());
        KavPlat_SetDespoolChunkSize(c.chunk);
        const Outcome o = submit({bytes.substr(0, 3333), bytes.substr(3333)});
        ASSERT_TRUE(o.ended) << o.error;
        EXPECT_EQ(readHostFile(portFile()), bytes + "|end");
        const std::string l = log();
        EXPECT_EQ(l.rfind("StartDoc " + std::to_string(o.id) + "\n", 0), 0u) << l.substr(0, 200);
        size_t writes = 0;
        for (size_t at = l.find("Write "); at != std::string::npos; at = l.find("Write ", at + 1))
            ++writes;
        EXPECT_EQ(writes, c.writes);
        EXPECT_NE(l.find("Write " + std::to_string(c.last) + "\nEndDoc\nClose\n"), std::string::npos);
        EXPECT_EQ(status(o.id), DWORD(JOB_STATUS_PRINTED));
    }
}

TEST_F(Despool, PageHooksComeWherePagesStartedAndEndedInTheJob) {
    const Outcome o = submit({std::string(100, 'p'), std::string(50, 'q')}, KAVPLAT_STREAM_DATATYPE, true);
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(log(), "StartDoc " + std::to_string(o.id) +
                         "\nStartPage\nWrite 100\nEndPage\nStartPage\nWrite 50\nEndPage\nEndDoc\nClose\n");
}

TEST_F(Despool, RawJobsGoStraightToThePort) {
    const Outcome o = submit({"raw bytes"}, u"RAW");
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(readHostFile(portFile()), "raw bytes");
    EXPECT_EQ(log(), "");
}

// The library may start jobs of its own on the printer while it despools (fax
// destinations): they are RAW and go to the port, and the despool still ends.
TEST_F(Despool, LibrarysOwnJobsDuringTheDespoolGoToThePort) {
    mode_("second-job");
    const Outcome o = submit({"first"});
    ASSERT_TRUE(o.ended) << o.error;
    EXPECT_NE(log().find("Close\nSecond\n"), std::string::npos) << log();
    EXPECT_EQ(readHostFile(portFile()), "secondfirst|end") << "the port keeps both, in the order they ended";
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    BYTE buffer[8192];
    DWORD needed = 0, count = 0;
    ASSERT_TRUE(EnumJobsW(p.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &count));
    ASSERT_EQ(count, 3u);
    const auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buffer);
    EXPECT_EQ(utf8(jobs[1].pDatatype), "RAW");
    EXPECT_EQ(utf8(jobs[2].pDocument), "second");
    for (DWORD i = 0; i < count; ++i)
        EXPECT_EQ(jobs[i].Status, DWORD(JOB_STATUS_PRINTED)) << i;
}

TEST_F(Despool, EmptyJobStartsAndClosesTheLibraryWithoutWrites) {
    const Outcome o = submit({});
    ASSERT_TRUE(o.ended);
    EXPECT_EQ(log(), "StartDoc " + std::to_string(o.id) + "\nEndDoc\nClose\n");
    EXPECT_EQ(readHostFile(portFile()), "|end");
}

TEST_F(Despool, RefusedJobsFailAndReachNoPort) {
    const struct {
        const char* mode;
        DWORD chunk;
        const char* log;
    } cases[] = {
        {"refuse-startdoc", 4096, "StartDoc"},
        {"fail-at:2", 4, "Write 4\nWrite 4\nClose\n"},
        {"short-at:1", 4, "Write 4\nClose\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        clear_();
        mode_(c.mode);
        KavPlat_SetDespoolChunkSize(c.chunk);
        const Outcome o = submit({"0123456789ab"});
        EXPECT_FALSE(o.ended);
        EXPECT_EQ(o.error, DWORD(ERROR_INVALID_PRINTER_COMMAND));
        EXPECT_FALSE(hostFileExists(portFile()));
        EXPECT_EQ(status(o.id), DWORD(JOB_STATUS_ERROR));
        EXPECT_NE(log().find(c.log), std::string::npos) << log();
        EXPECT_EQ(log().find("EndDoc"), std::string::npos);
    }
}

TEST_F(Despool, AbortFromAnotherThreadEndsABlockedWrite) {
    mode_("block");
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::u16string doc = u"Blocked", type = KAVPLAT_STREAM_DATATYPE;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u);
    std::string bytes = pattern(9000);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
    EXPECT_FALSE(KavPlat_AbortDespool(id)) << "not despooling yet";

    bool aborted = false;
    std::thread aborter([&] {
        // The abort comes once the port's write blocks, not between its StartDoc and the write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!aborted && std::chrono::steady_clock::now() < deadline) {
            if (log().find("Write 4096") != std::string::npos)
                aborted = KavPlat_AbortDespool(id) != FALSE;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    aborter.join();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(log(), "StartDoc " + std::to_string(id) + "\nWrite 4096\nAbort\nClose\n");
    EXPECT_FALSE(hostFileExists(portFile()));
    EXPECT_EQ(status(id), DWORD(JOB_STATUS_DELETED));
    EXPECT_FALSE(KavPlat_AbortDespool(id)) << "the despool has ended";
}

TEST_F(Despool, SpoolerFaultsOnTheLibrarysOutputFailTheJob) {
    const struct {
        const char* name;
        KAVPLAT_SPOOLER_FAULTS faults;
        DWORD error;
    } cases[] = {
        {"open", {1, 0, 0, 0, 0}, ERROR_INVALID_PRINTER_NAME},
        {"start", {0, 1, 0, 0, 0}, ERROR_NOT_ENOUGH_MEMORY},
        {"write", {0, 0, 2, 0, 0}, ERROR_INVALID_PRINTER_COMMAND},
        {"short write", {0, 0, 0, 1, 0}, ERROR_INVALID_PRINTER_COMMAND},
        {"end", {0, 0, 0, 0, 1}, ERROR_WRITE_FAULT},
    };
    KavPlat_SetDespoolChunkSize(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The job itself spools first; the faults count the calls of its despool.
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        std::u16string doc = u"Faulty", type = KAVPLAT_STREAM_DATATYPE;
        DOC_INFO_1W info{doc.data(), nullptr, type.data()};
        const DWORD id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
        std::string bytes = "0123456789ab";
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
        std::filesystem::remove(portFile());
        KavPlat_SetSpoolerFaults(&c.faults);
        SetLastError(0);
        EXPECT_FALSE(EndDocPrinter(p.get()));
        EXPECT_EQ(GetLastError(), c.error);
        KavPlat_SetSpoolerFaults(nullptr);
        EXPECT_FALSE(hostFileExists(portFile()));
        EXPECT_EQ(status(id), DWORD(JOB_STATUS_ERROR));
    }
}

TEST_F(Despool, LibraryThatCannotBeUsedFailsTheJob) {
    // No such file.
    setLibrary(u"missing.dll");
    Outcome o = submit({"abc"});
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.error, DWORD(ERROR_MOD_NOT_FOUND));
    // A library without the hooks (a graphics library).
    std::filesystem::copy_file(KAV_DRIVER_DOUBLE,
                               host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"graphics.dll"));
    setLibrary(u"graphics.dll");
    o = submit({"abc"});
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.error, DWORD(ERROR_PROC_NOT_FOUND));
    // A name that is a path is no library of the driver directory: the job ends as its
    // spool file, as a job of a printer without one.
    setLibrary(u"..\\..\\kavspool.dll");
    o = submit({"abc"});
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(hostFileExists(portFile()));
}

// Chunk size 0 hands the whole stream over in one call of the stream's size, never a
// buffer beyond it; a stream larger than the call limit goes in calls of the limit.
TEST_F(Despool, ChunkZeroAsksNoMoreThanTheStreamHolds) {
    KavPlat_SetDespoolChunkSize(0);
    const std::string small = pattern(5000);
    Outcome o = submit({small});
    ASSERT_TRUE(o.ended) << o.error;
    EXPECT_EQ(log(), "StartDoc " + std::to_string(o.id) + "\nWrite 5000\nEndDoc\nClose\n");

    clear_();
    std::filesystem::remove(portFile());
    const size_t limit = KAVPLAT_WHOLE_STREAM_CALL_LIMIT;
    std::string large = pattern(limit + 3);
    o = submit({large});
    ASSERT_TRUE(o.ended) << o.error;
    EXPECT_EQ(log(), "StartDoc " + std::to_string(o.id) + "\nWrite " + std::to_string(limit) +
                         "\nWrite 3\nEndDoc\nClose\n");
    EXPECT_EQ(std::filesystem::file_size(portFile()), limit + 3 + 4);
}

// The despool hands over the job's bytes as the job wrote them: a spool file that lost
// bytes since fails the job instead of printing what is left.
TEST_F(Despool, ASpoolFileShorterThanItsJobFailsTheJob) {
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::u16string doc = u"Cut", type = KAVPLAT_STREAM_DATATYPE;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u);
    std::string bytes = pattern(10000);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
    KAVPLAT_JOB j{};
    ASSERT_TRUE(KavPlat_GetJob(p.get(), id, &j));
    std::filesystem::resize_file(j.SpoolFile, 6000);
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_COMMAND));
    EXPECT_EQ(log(), "StartDoc " + std::to_string(id) + "\nWrite 4096\nClose\n");
    EXPECT_FALSE(hostFileExists(portFile()));
    EXPECT_EQ(status(id), DWORD(JOB_STATUS_ERROR));
}

// A print made two jobs, the stream's and the RAW job of the printer's bytes, and
// deleting the first left the second: the output job names the job it comes from, that
// job names it back, and deleting the despooled job deletes both.
TEST_F(Despool, DeletingTheFirstOfAPrintsTwoJobsLeftTheSecond) {
    const Outcome o = submit({"bytes"});
    ASSERT_TRUE(o.ended) << o.error;
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    KAVPLAT_JOB stream{}, output{};
    ASSERT_TRUE(KavPlat_GetJob(p.get(), o.id, &stream));
    ASSERT_NE(stream.OutputJobId, 0u);
    EXPECT_EQ(stream.ParentJobId, 0u);
    ASSERT_TRUE(KavPlat_GetJob(p.get(), stream.OutputJobId, &output));
    EXPECT_EQ(output.ParentJobId, o.id);
    EXPECT_EQ(output.OutputJobId, 0u);
    EXPECT_EQ(output.Bytes, 9u); // "bytes|end"
    EXPECT_EQ(readHostFile(output.SpoolFile), "bytes|end");

    ASSERT_TRUE(SetJobW(p.get(), o.id, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
    KAVPLAT_JOB gone{};
    EXPECT_FALSE(KavPlat_GetJob(p.get(), o.id, &gone));
    EXPECT_FALSE(KavPlat_GetJob(p.get(), stream.OutputJobId, &gone)) << "the printer's bytes went too";
    EXPECT_FALSE(hostFileExists(output.SpoolFile));
    EXPECT_FALSE(hostFileExists(stream.SpoolFile));
    // Deleting the output job alone leaves the job it comes from.
    const Outcome again = submit({"again"});
    ASSERT_TRUE(again.ended);
    ASSERT_TRUE(KavPlat_GetJob(p.get(), again.id, &stream));
    ASSERT_TRUE(SetJobW(p.get(), stream.OutputJobId, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_TRUE(KavPlat_GetJob(p.get(), again.id, &gone));
}

// Deleting a job (SetJobW) while this process despools it aborts the despool.
TEST_F(Despool, DeletingTheJobAbortsItsDespool) {
    mode_("block");
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::u16string doc = u"Deleted", type = KAVPLAT_STREAM_DATATYPE;
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    const DWORD id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u);
    std::string bytes = pattern(9000);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
    std::thread deleter([&] {
        // Once the library is blocked in its first write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (log().find("Write") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Printer other;
        EXPECT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, other));
        EXPECT_TRUE(SetJobW(other.get(), id, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
    });
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    deleter.join();
    EXPECT_EQ(log(), "StartDoc " + std::to_string(id) + "\nWrite 4096\nAbort\nClose\n");
    EXPECT_FALSE(hostFileExists(portFile()));
    KAVPLAT_JOB j{};
    EXPECT_FALSE(KavPlat_GetJob(p.get(), id, &j)) << "its record is gone";
}

} // namespace
