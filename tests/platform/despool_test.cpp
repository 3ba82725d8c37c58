// Despooling through a printer's spooler-side library, with a library double that logs
// its DrvSpl* calls and echoes its data: chunk sizes, page hooks at their places in the
// job's bytes, RAW jobs that bypass the library, a library that refuses the job, an
// abort from another thread while a write is blocked, and the spooler's own failure
// injection on the library's output; and a printer that starts printing at once, whose
// despool reads the job while it spools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
        // Most cases here look at a despool at the job's end: the printer starts printing
        // after the last page is spooled.
        ASSERT_TRUE(
            KavPlat_SetPrinterAttributes(kPrinter, PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED));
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

    // A job of the command stream's data type started on the handle; its id.
    static DWORD startJob(Printer& p, const char16_t* name) {
        if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
            return 0;
        std::u16string doc = name, type = KAVPLAT_STREAM_DATATYPE;
        DOC_INFO_1W info{doc.data(), nullptr, type.data()};
        return StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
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

// The log once it holds `part`, waited for up to 20 s.
std::string logWith(const char* (*log)(), const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string l = log();
    while (l.find(part) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        l = log();
    }
    return l;
}

// A printer that starts printing at once hands the job to its library while it spools:
// whole chunks and the pages done reach it before EndDocPrinter, the rest after it, and
// the calls, their sizes, the page hooks and the port's bytes are those of a despool at
// the end.
// A job that spools for a despool gathers its writes into blocks of 64 KiB: the despool
// has them block by block, and the rest at the page's end.
constexpr size_t kGatherBlock = 64u << 10;

std::string chunkWrites(size_t count) {
    std::string calls;
    for (size_t i = 0; i < count; ++i)
        calls += "Write 4096\n";
    return calls;
}

// The bytes in WritePrinter calls of 4096 bytes, as a driver's output buffer sends them.
void writeInPieces(HANDLE printer, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        std::string piece = bytes.substr(at, 4096);
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(printer, piece.data(), DWORD(piece.size()), &written)) << GetLastError();
        ASSERT_EQ(written, piece.size());
    }
}

TEST_F(Despool, APrinterThatStartsPrintingAtOnceDespoolsWhileTheJobSpools) {
    KavPlat_SetDespoolChunkSize(4096);
    const std::string first = pattern(kGatherBlock + 2 * 4096 + 1808), second = pattern(100);
    const std::string expected = "StartPage\n" + chunkWrites(18) +
                                 "Write 1808\nEndPage\nStartPage\nWrite 100\nEndPage\nEndDoc\nClose\n";
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "after the last page" : "at once");
        ASSERT_TRUE(KavPlat_SetPrinterAttributes(
            kPrinter, PRINTER_ATTRIBUTE_LOCAL | (queued ? DWORD(PRINTER_ATTRIBUTE_QUEUED) : 0)));
        clear_();
        std::filesystem::remove(portFile());
        Printer p;
        const DWORD id = startJob(p, u"Live");
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(StartPagePrinter(p.get()));
        writeInPieces(p.get(), first);
        const std::string start = "StartDoc " + std::to_string(id) + "\n";
        if (queued) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(log(), "");
        } else {
            // The first block, in whole chunks; the page's last bytes wait for its end.
            EXPECT_EQ(logWith(log_, chunkWrites(16)), start + "StartPage\n" + chunkWrites(16));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(log(), start + "StartPage\n" + chunkWrites(16));
        }
        ASSERT_TRUE(EndPagePrinter(p.get()));
        ASSERT_TRUE(StartPagePrinter(p.get()));
        if (!queued) {
            // The page's last bytes and its end, and the next page's start, at once.
            EXPECT_EQ(logWith(log_, "EndPage\nStartPage\n"),
                      start + "StartPage\n" + chunkWrites(18) + "Write 1808\nEndPage\nStartPage\n");
        }
        std::string copy = second;
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(p.get(), copy.data(), DWORD(copy.size()), &written));
        ASSERT_TRUE(EndPagePrinter(p.get()));
        EXPECT_FALSE(hostFileExists(portFile())) << "the printer's bytes go out when the job ends";
        ASSERT_TRUE(EndDocPrinter(p.get())) << GetLastError();
        EXPECT_EQ(log(), start + expected);
        EXPECT_EQ(readHostFile(portFile()), first + second + "|end");
        EXPECT_EQ(status(id), DWORD(JOB_STATUS_PRINTED));
    }
}

// A job that starts printing at once and is aborted, deleted or refused on its way
// reaches no port; the library is aborted (or closed after its refusal) whatever it was
// doing.
TEST_F(Despool, AJobThatStartsPrintingAtOnceAndEndsBadlyReachesNoPort) {
    ASSERT_TRUE(KavPlat_SetPrinterAttributes(kPrinter, PRINTER_ATTRIBUTE_LOCAL));
    KavPlat_SetDespoolChunkSize(4096);
    enum class End { Abort, Delete, Refused };
    for (const End end : {End::Abort, End::Delete, End::Refused}) {
        SCOPED_TRACE(int(end));
        clear_();
        mode_(end == End::Refused ? "fail-at:2" : "");
        std::filesystem::remove(portFile());
        Printer p;
        const DWORD id = startJob(p, u"Gone");
        ASSERT_NE(id, 0u);
        // A write of a block or more goes to the spool file at once.
        std::string bytes = pattern(kGatherBlock + 2 * 4096 + 808);
        DWORD written = 0;
        ASSERT_TRUE(WritePrinter(p.get(), bytes.data(), DWORD(bytes.size()), &written));
        const std::string start = "StartDoc " + std::to_string(id) + "\n";
        // The whole chunks handed over (up to the refused one); the last bytes wait for more.
        const std::string handed = chunkWrites(end == End::Refused ? 2 : 18);
        EXPECT_EQ(logWith(log_, handed).rfind(start + handed, 0), 0u);
        SetLastError(0);
        if (end == End::Abort) {
            EXPECT_TRUE(AbortPrinter(p.get()));
            EXPECT_EQ(log(), start + handed + "Abort\nClose\n");
        } else if (end == End::Delete) {
            Printer other;
            ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, other));
            EXPECT_TRUE(SetJobW(other.get(), id, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
            EXPECT_FALSE(EndDocPrinter(p.get()));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
            EXPECT_EQ(log().substr(log().size() - 12), "Abort\nClose\n");
        } else {
            EXPECT_FALSE(EndDocPrinter(p.get()));
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_COMMAND));
            EXPECT_EQ(status(id), DWORD(JOB_STATUS_ERROR));
            EXPECT_EQ(log(), start + "Write 4096\nWrite 4096\nClose\n");
        }
        EXPECT_FALSE(hostFileExists(portFile()));
    }
    mode_("");
}

// The descriptor this process writes the job's spool file with, from now on writing to
// /dev/full, where every write fails as on a full disk.
bool fillDiskOf(const std::string& spoolFile) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (!std::filesystem::equivalent(std::filesystem::read_symlink(entry.path(), error), spoolFile,
                                         error))
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
            continue; // the despool's own reading
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        const bool moved = full >= 0 && dup2(full, fd) == fd;
        close(full);
        return moved;
    }
    return false;
}

// A full disk under a job whose writes are gathered: the call that takes the gathered
// bytes to the spool file (the write past a block, a page mark) fails with the disk's
// words, and so does every call after it, the end included; nothing reaches the port.
TEST_F(Despool, AFullDiskReachesTheCallThatWritesTheGatheredBytesAndEveryLaterOne) {
    ASSERT_TRUE(KavPlat_SetPrinterAttributes(kPrinter, PRINTER_ATTRIBUTE_LOCAL));
    enum class At { BlockFull, PageEnd };
    for (const At at : {At::BlockFull, At::PageEnd}) {
        SCOPED_TRACE(at == At::BlockFull ? "a block full" : "the page's end");
        clear_();
        std::filesystem::remove(portFile());
        Printer p;
        const DWORD id = startJob(p, u"Full");
        ASSERT_NE(id, 0u);
        KAVPLAT_JOB job{};
        ASSERT_TRUE(KavPlat_GetJob(p.get(), id, &job));
        ASSERT_TRUE(StartPagePrinter(p.get()));
        ASSERT_TRUE(fillDiskOf(job.SpoolFile));
        // Gathered: nothing is written yet, so nothing fails yet.
        writeInPieces(p.get(), pattern(at == At::BlockFull ? kGatherBlock : 100));
        std::string more = pattern(4096);
        DWORD written = 7;
        SetLastError(0);
        if (at == At::BlockFull) {
            EXPECT_FALSE(WritePrinter(p.get(), more.data(), DWORD(more.size()), &written));
            EXPECT_EQ(written, 0u);
        } else {
            EXPECT_FALSE(EndPagePrinter(p.get()));
        }
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        SetLastError(0);
        EXPECT_FALSE(WritePrinter(p.get(), more.data(), 10, &written));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(written, 0u);
        SetLastError(0);
        EXPECT_FALSE(StartPagePrinter(p.get()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        SetLastError(0);
        EXPECT_FALSE(EndDocPrinter(p.get()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        EXPECT_EQ(status(id), DWORD(JOB_STATUS_ERROR));
        EXPECT_FALSE(hostFileExists(portFile()));
    }
}

} // namespace
