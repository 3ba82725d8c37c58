// The spooler's jobs: a job's bytes in its spool file and at the port, data types that
// end as their spool file, output files, abort, calls without a started document, job
// ids of concurrent threads and processes, large writes, what a process that dies
// mid-job leaves behind, which jobs go when the process that printed them ends, finding
// a job by its id, deleting jobs, and a port that is a directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;
using kavtest::utf8;

constexpr const char16_t* kPrinter = u"KAV C3520";
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Bytes that differ from one job and offset to the next.
std::string pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + size_t(seed) * 7 + (i >> 12)) & 0xFF);
    return bytes;
}

class Jobs : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD", nullptr, u"KAVPORT1:");
    }

    std::string portFile() const { return root() + "/ports/KAVPORT1"; }

    std::string spoolFile(DWORD id) const {
        char name[32];
        std::snprintf(name, sizeof name, "%05u.SPL", unsigned(id));
        return root() + "/C/Windows/System32/spool/PRINTERS/" + name;
    }

    static DWORD startDoc(HANDLE h, const char16_t* document, const char16_t* datatype = nullptr,
                          const char16_t* outputFile = nullptr) {
        std::u16string d = document ? document : u"", t = datatype ? datatype : u"",
                       o = outputFile ? outputFile : u"";
        DOC_INFO_1W info{document ? d.data() : nullptr, outputFile ? o.data() : nullptr,
                         datatype ? t.data() : nullptr};
        return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    }

    // Writes the bytes in pieces of at most `piece` bytes; false when a call fails or
    // writes less than it was given.
    static bool write(HANDLE h, std::string_view bytes, size_t piece = 1000000) {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const DWORD n = DWORD(std::min(piece, bytes.size() - at));
            DWORD written = 0;
            std::string copy(bytes.substr(at, n));
            if (!WritePrinter(h, copy.data(), n, &written) || written != n)
                return false;
        }
        return true;
    }

    // One whole job on a new handle; its id, 0 when any call failed.
    static DWORD printJob(std::string_view bytes, const char16_t* document = u"doc") {
        Printer p;
        if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
            return 0;
        const DWORD id = startDoc(p.get(), document);
        if (id == 0 || !write(p.get(), bytes) || !EndDocPrinter(p.get()))
            return 0;
        return id;
    }

    static KAVPLAT_JOB job(HANDLE h, DWORD id) {
        KAVPLAT_JOB j{};
        EXPECT_TRUE(KavPlat_GetJob(h, id, &j)) << "job " << id << ": " << GetLastError();
        return j;
    }

    static std::vector<JOB_INFO_1W> enumJobs(HANDLE h, std::vector<BYTE>& buffer, DWORD first = 0,
                                             DWORD count = 0xFFFFFFFF) {
        DWORD needed = 0, returned = 0;
        EXPECT_FALSE(EnumJobsW(h, first, count, 1, nullptr, 0, &needed, &returned) && needed > 0);
        buffer.assign(needed, 0);
        EXPECT_TRUE(EnumJobsW(h, first, count, 1, buffer.data(), needed, &needed, &returned))
            << GetLastError();
        std::vector<JOB_INFO_1W> jobs(returned);
        if (returned)
            std::memcpy(jobs.data(), buffer.data(), returned * sizeof(JOB_INFO_1W));
        return jobs;
    }
};

TEST_F(Jobs, RawJobIsInItsSpoolFileAndAtThePortWithItsRecord) {
    setQword(u"FixedTime", 133000000000000000ULL);
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"Quarterly report");
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(StartPagePrinter(p.get()));
    ASSERT_TRUE(write(p.get(), "page one;", 4));
    ASSERT_TRUE(EndPagePrinter(p.get()));
    ASSERT_TRUE(StartPagePrinter(p.get()));
    ASSERT_TRUE(write(p.get(), "page two"));
    ASSERT_TRUE(EndPagePrinter(p.get()));

    // While it spools the job is its spool file only; the port has nothing yet.
    KAVPLAT_JOB spooling = job(p.get(), id);
    EXPECT_EQ(spooling.Status, DWORD(JOB_STATUS_SPOOLING));
    EXPECT_EQ(spooling.Bytes, 17u);
    EXPECT_EQ(spooling.SpoolFile, spoolFile(id));
    EXPECT_STREQ(spooling.OutputFile, "");
    EXPECT_FALSE(hostFileExists(portFile()));

    ASSERT_TRUE(EndDocPrinter(p.get())) << GetLastError();
    EXPECT_EQ(readHostFile(spoolFile(id)), "page one;page two");
    EXPECT_EQ(readHostFile(portFile()), "page one;page two");
    KAVPLAT_JOB done = job(p.get(), id);
    EXPECT_EQ(done.Status, DWORD(JOB_STATUS_PRINTED));
    EXPECT_EQ(done.Bytes, 17u);
    EXPECT_EQ(done.Pages, 2u);
    EXPECT_EQ(done.OutputFile, portFile());

    std::vector<BYTE> buffer;
    auto jobs = enumJobs(p.get(), buffer);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].JobId, id);
    EXPECT_EQ(utf8(jobs[0].pPrinterName), utf8(kPrinter));
    EXPECT_EQ(utf8(jobs[0].pDocument), "Quarterly report");
    EXPECT_EQ(utf8(jobs[0].pDatatype), "RAW");
    EXPECT_EQ(utf8(jobs[0].pUserName), "kavuser");
    EXPECT_EQ(jobs[0].Status, DWORD(JOB_STATUS_PRINTED));
    EXPECT_EQ(jobs[0].Position, 1u);
    EXPECT_EQ(jobs[0].TotalPages, 2u);
    SYSTEMTIME expected{};
    FILETIME ft{DWORD(133000000000000000ULL), DWORD(133000000000000000ULL >> 32)};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &expected));
    EXPECT_EQ(std::memcmp(&jobs[0].Submitted, &expected, sizeof expected), 0);
}

// The job's data type comes from the document, else the handle, else the printer; only
// RAW goes to the port, any other ends as its spool file.
TEST_F(Jobs, DataTypeDecidesWhetherTheBytesGoToThePort) {
    const struct {
        const char16_t* document;
        const char16_t* handle;
        const char* datatype;
        bool atPort;
    } cases[] = {
        {nullptr, nullptr, "RAW", true},
        {u"", nullptr, "RAW", true},
        {u"raw", nullptr, "raw", true},
        {u"NT EMF 1.008", nullptr, "NT EMF 1.008", false},
        {nullptr, u"NT EMF 1.008", "NT EMF 1.008", false},
        {u"RAW", u"NT EMF 1.008", "RAW", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datatype);
        std::remove(portFile().c_str());
        std::u16string handleType = c.handle ? c.handle : u"";
        PRINTER_DEFAULTSW defaults{c.handle ? handleType.data() : nullptr, nullptr, PRINTER_ACCESS_USE};
        std::u16string name = kPrinter;
        Printer p;
        ASSERT_TRUE(OpenPrinterW(name.data(), p.out(), &defaults));
        const DWORD id = startDoc(p.get(), u"typed", c.document);
        ASSERT_NE(id, 0u) << GetLastError();
        ASSERT_TRUE(write(p.get(), "stream"));
        ASSERT_TRUE(EndDocPrinter(p.get())) << GetLastError();
        EXPECT_EQ(readHostFile(spoolFile(id)), "stream");
        EXPECT_EQ(hostFileExists(portFile()), c.atPort);
        KAVPLAT_JOB j = job(p.get(), id);
        EXPECT_EQ(j.Status, DWORD(JOB_STATUS_PRINTED));
        EXPECT_EQ(std::string(j.OutputFile), c.atPort ? portFile() : "");
        std::vector<BYTE> buffer;
        auto jobs = enumJobs(p.get(), buffer);
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(utf8(jobs.back().pDatatype), c.datatype);
    }
}

TEST_F(Jobs, OutputFileReceivesTheBytesInsteadOfThePort) {
    writeHostFile(host(u"C:\\Out\\keep.txt"), "folder");
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"to file", nullptr, u"C:\\Out\\job.prn");
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(write(p.get(), "into the file"));
    ASSERT_TRUE(EndDocPrinter(p.get()));
    EXPECT_EQ(readHostFile(host(u"C:\\Out\\job.prn")), "into the file");
    EXPECT_FALSE(hostFileExists(portFile()));
    EXPECT_EQ(job(p.get(), id).OutputFile, host(u"C:\\Out\\job.prn"));
}

TEST_F(Jobs, AbortDeletesTheSpoolFileAndNothingReachesThePort) {
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"abandoned");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(write(p.get(), "half a job"));
    ASSERT_TRUE(AbortPrinter(p.get())) << GetLastError();
    EXPECT_FALSE(hostFileExists(spoolFile(id)));
    EXPECT_FALSE(hostFileExists(portFile()));
    KAVPLAT_JOB j = job(p.get(), id);
    EXPECT_EQ(j.Status, DWORD(JOB_STATUS_DELETED));
    EXPECT_EQ(j.Bytes, 10u);
    EXPECT_STREQ(j.OutputFile, "");
    DWORD written = 7;
    char byte = 'x';
    EXPECT_FALSE(WritePrinter(p.get(), &byte, 1, &written));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
    EXPECT_EQ(written, 0u);
    // The handle can start the next document.
    EXPECT_NE(startDoc(p.get(), u"next"), 0u);
}

// A job whose end failed stays in error with its spool file until AbortPrinter on its
// handle deletes it; a second abort, or one after the next document started, finds none.
TEST_F(Jobs, AbortAfterAFailedEndDeletesTheJobInError) {
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"failed end");
    ASSERT_TRUE(write(p.get(), "a whole job"));
    KAVPLAT_SPOOLER_FAULTS faults{};
    faults.endCall = 1;
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_FAULT));
    KavPlat_SetSpoolerFaults(nullptr);
    EXPECT_EQ(job(p.get(), id).Status, DWORD(JOB_STATUS_ERROR));
    EXPECT_TRUE(hostFileExists(spoolFile(id)));
    ASSERT_TRUE(AbortPrinter(p.get())) << GetLastError();
    EXPECT_EQ(job(p.get(), id).Status, DWORD(JOB_STATUS_DELETED));
    EXPECT_FALSE(hostFileExists(spoolFile(id)));
    EXPECT_FALSE(hostFileExists(portFile()));
    EXPECT_FALSE(AbortPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));

    const DWORD second = startDoc(p.get(), u"failed end, then another");
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    KavPlat_SetSpoolerFaults(nullptr);
    const DWORD third = startDoc(p.get(), u"next");
    ASSERT_NE(third, 0u);
    ASSERT_TRUE(AbortPrinter(p.get()));
    EXPECT_EQ(job(p.get(), second).Status, DWORD(JOB_STATUS_ERROR));
    EXPECT_EQ(job(p.get(), third).Status, DWORD(JOB_STATUS_DELETED));
}

// Every document call needs a started document: before the first, and after the
// document ended or was aborted.
TEST_F(Jobs, CallsWithoutAStartedDocumentFail) {
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    char byte = 'x';
    DWORD written = 0;
    const struct {
        const char* name;
        std::function<BOOL()> call;
    } calls[] = {
        {"WritePrinter", [&] { return WritePrinter(p.get(), &byte, 1, &written); }},
        {"StartPagePrinter", [&] { return StartPagePrinter(p.get()); }},
        {"EndPagePrinter", [&] { return EndPagePrinter(p.get()); }},
        {"EndDocPrinter", [&] { return EndDocPrinter(p.get()); }},
        {"AbortPrinter", [&] { return AbortPrinter(p.get()); }},
    };
    for (const char* when : {"before any", "after EndDocPrinter", "after AbortPrinter"}) {
        if (std::string(when) != "before any") {
            ASSERT_NE(startDoc(p.get(), u"x"), 0u);
            ASSERT_TRUE(std::string(when) == "after EndDocPrinter" ? EndDocPrinter(p.get())
                                                                   : AbortPrinter(p.get()));
        }
        for (const auto& c : calls) {
            SetLastError(0);
            EXPECT_FALSE(c.call()) << c.name << " " << when;
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC)) << c.name << " " << when;
        }
    }
}

TEST_F(Jobs, StartDocPrinterRefusals) {
    Printer user, admin, server;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, user));
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_ADMINISTER, admin));
    ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ENUMERATE, server));
    DOC_INFO_1W info{};
    const struct {
        const char* what;
        HANDLE h;
        DWORD level;
        LPBYTE docInfo;
        DWORD error;
    } cases[] = {
        {"a handle without use rights", admin.get(), 1, reinterpret_cast<LPBYTE>(&info), ERROR_ACCESS_DENIED},
        {"the server", server.get(), 1, reinterpret_cast<LPBYTE>(&info), ERROR_INVALID_HANDLE},
        {"no handle", reinterpret_cast<HANDLE>(0x1234), 1, reinterpret_cast<LPBYTE>(&info),
         ERROR_INVALID_HANDLE},
        {"level 2", user.get(), 2, reinterpret_cast<LPBYTE>(&info), ERROR_INVALID_LEVEL},
        {"no doc info", user.get(), 1, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(StartDocPrinterW(c.h, c.level, c.docInfo), 0u) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    std::vector<BYTE> buffer;
    EXPECT_TRUE(enumJobs(user.get(), buffer).empty()) << "a refused document makes no job";

    // One document at a time per handle; the first goes on unharmed.
    const DWORD id = startDoc(user.get(), u"first");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(startDoc(user.get(), u"second"), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_STATE));
    ASSERT_TRUE(write(user.get(), "first"));
    ASSERT_TRUE(EndDocPrinter(user.get()));
    EXPECT_EQ(readHostFile(portFile()), "first");
}

TEST_F(Jobs, LargeJobInPiecesArrivesWhole) {
    const std::string bytes = pattern(5 * 1024 * 1024 + 12345, 1);
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"large");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(write(p.get(), bytes, 1000000));
    ASSERT_TRUE(EndDocPrinter(p.get()));
    EXPECT_TRUE(readHostFile(spoolFile(id)) == bytes);
    EXPECT_TRUE(readHostFile(portFile()) == bytes);
    EXPECT_EQ(job(p.get(), id).Bytes, bytes.size());
}

// A job of several copy rounds replaces a longer file of the same name whole: nothing of
// the old file is left behind its bytes, and none of its bytes is lost.
TEST_F(Jobs, LargeJobReplacesALongerOutputFileWhole) {
    const std::string bytes = pattern(3 * 1024 * 1024 + 777, 2);
    writeHostFile(host(u"C:\\Out\\job.prn"), pattern(4 * 1024 * 1024 + 5, 3));
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"large to file", nullptr, u"C:\\Out\\job.prn");
    ASSERT_NE(id, 0u) << GetLastError();
    ASSERT_TRUE(write(p.get(), bytes, 700000));
    ASSERT_TRUE(EndDocPrinter(p.get()));
    EXPECT_TRUE(readHostFile(host(u"C:\\Out\\job.prn")) == bytes);
    EXPECT_FALSE(hostFileExists(portFile()));
}

// Every job replaced the port's file, so four prints at once left the last one alone:
// a port keeps every job that reached it, whole and in order, and nothing beside it.
TEST_F(Jobs, EveryJobReplacedThePort) {
    const std::string first = pattern(3000000, 1), second = pattern(1000, 2);
    ASSERT_NE(printJob(first), 0u);
    ASSERT_NE(printJob(second), 0u);
    EXPECT_TRUE(readHostFile(portFile()) == first + second);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root() + "/ports"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"KAVPORT1"});
    // An output file holds its one job: the next job to it replaces it.
    writeHostFile(host(u"C:\\Out\\keep.txt"), "folder");
    const std::u16string out = u"C:\\Out\\job.prn";
    for (int n = 0; n < 2; ++n) {
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        ASSERT_NE(startDoc(p.get(), u"to file", nullptr, out.c_str()), 0u);
        ASSERT_TRUE(write(p.get(), "job " + std::to_string(n)));
        ASSERT_TRUE(EndDocPrinter(p.get()));
    }
    EXPECT_EQ(readHostFile(host(out)), "job 1");
}

// Jobs of several processes that reach one port at once are appended one after the
// other, each whole: the port holds every job's bytes, never two of them interleaved.
TEST_F(Jobs, JobsOfConcurrentProcessesReachThePortWholeOneAfterTheOther) {
    constexpr int kChildren = 4;
    constexpr size_t kSize = 3000000; // many writes each, so interleaving would show
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(printJob(pattern(kSize, 100 + c)) != 0 ? 0 : 2);
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string port = readHostFile(portFile());
    ASSERT_EQ(port.size(), kChildren * kSize);
    std::set<int> seen;
    for (int piece = 0; piece < kChildren; ++piece) {
        const std::string bytes = port.substr(piece * kSize, kSize);
        for (int c = 0; c < kChildren; ++c)
            if (bytes == pattern(kSize, 100 + c))
                seen.insert(c);
    }
    EXPECT_EQ(seen.size(), size_t(kChildren)) << "each job once, whole";
    EXPECT_FALSE(hostFileExists(portFile() + ".appending"));
}

// A process that dies while it appends its job to the port leaves a note of where the
// job began; the next job cuts the part off before it appends its own, and keeps a job
// that was appended whole before its process died.
TEST_F(Jobs, APartOfAJobLeftAtThePortIsCutOffByTheNextJob) {
    const struct {
        const char* what;
        std::string port, note, left;
    } cases[] = {
        {"a part of a job", "whole job;half of a", "10 12\n", "whole job;"},
        {"a job appended whole", "whole job;next job;", "10 9\n", "whole job;next job;"},
        {"a note that says nothing", "whole job;", "garbage\n", "whole job;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeHostFile(portFile(), c.port);
        writeHostFile(portFile() + ".appending", c.note);
        ASSERT_NE(printJob("new"), 0u);
        EXPECT_EQ(readHostFile(portFile()), c.left + "new");
        EXPECT_FALSE(hostFileExists(portFile() + ".appending"));
    }
}

// A job waits for the port while another holds its lock, and a job deleted while it
// waits reaches no port.
TEST_F(Jobs, AJobWaitsForThePortAndOneDeletedMeanwhileReachesNone) {
    writeHostFile(portFile(), "before;");
    const int lock = ::open(portFile().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted while it waits" : "waits until the lock goes");
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        const DWORD id = startDoc(p.get(), u"waits");
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(write(p.get(), "after;"));
        BOOL ended = TRUE;
        DWORD error = 0;
        std::thread ender([&] {
            ended = EndDocPrinter(p.get());
            error = ended ? 0 : GetLastError();
        });
        if (deleted) {
            Printer other;
            ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, other));
            EXPECT_TRUE(SetJobW(other.get(), id, 0, nullptr, JOB_CONTROL_DELETE));
        } else {
            ASSERT_EQ(::flock(lock, LOCK_UN), 0);
        }
        ender.join();
        EXPECT_EQ(ended, deleted ? FALSE : TRUE);
        EXPECT_EQ(error, deleted ? DWORD(ERROR_PRINT_CANCELLED) : 0u);
        EXPECT_EQ(readHostFile(portFile()), deleted ? "before;" : "before;after;");
    }
    ::close(lock);
}

// A deletion removes the spool file first and the record right after it: a job whose
// end meets the deletion between the two is cancelled, as one deleted whole, and not a
// job whose file was not found.
TEST_F(Jobs, AJobWhoseSpoolFileGoesFirstOfItsDeletionEndsCancelled) {
    writeHostFile(portFile(), "before;");
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"deleted");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(write(p.get(), "after;"));
    ASSERT_EQ(::unlink(spoolFile(id).c_str()), 0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(readHostFile(portFile()), "before;");
}

TEST_F(Jobs, JobsOfManyThreadsGetDistinctIdsAndKeepTheirBytes) {
    constexpr int kThreads = 8, kJobsEach = 6;
    std::vector<std::vector<DWORD>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ids] {
            for (int j = 0; j < kJobsEach; ++j)
                ids[t].push_back(printJob(pattern(20000 + t * 100 + j, t * kJobsEach + j)));
        });
    }
    for (auto& t : threads)
        t.join();
    std::set<DWORD> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (int j = 0; j < kJobsEach; ++j) {
            const DWORD id = ids[t][j];
            ASSERT_NE(id, 0u) << "thread " << t << " job " << j;
            distinct.insert(id);
            EXPECT_TRUE(readHostFile(spoolFile(id)) == pattern(20000 + t * 100 + j, t * kJobsEach + j))
                << "job " << id;
        }
    }
    EXPECT_EQ(distinct.size(), size_t(kThreads * kJobsEach));
}

TEST_F(Jobs, JobsOfConcurrentProcessesGetDistinctIds) {
    constexpr int kChildren = 4, kJobsEach = 8;
    // A database connection must not cross fork(): switching to the same root closes
    // this process's connection; each side opens its own.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ids[0]);
            for (int j = 0; j < kJobsEach; ++j) {
                const DWORD id = printJob(pattern(5000, c * kJobsEach + j));
                if (id == 0 || ::write(ids[1], &id, sizeof id) != sizeof id)
                    _exit(2);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(ids[1]);
    std::vector<DWORD> taken;
    for (int j = 0; j < kJobsEach; ++j)
        taken.push_back(printJob(pattern(5000, 1000 + j)));
    DWORD id = 0;
    while (read(ids[0], &id, sizeof id) == sizeof id)
        taken.push_back(id);
    close(ids[0]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(taken.size(), size_t((kChildren + 1) * kJobsEach));
    EXPECT_EQ(std::set<DWORD>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(std::set<DWORD>(taken.begin(), taken.end()).count(0), 0u);
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::vector<BYTE> buffer;
    EXPECT_EQ(enumJobs(p.get(), buffer).size(), taken.size());
}

// A process killed mid-job left its job spooling for good, which no purge took: now the
// job of a process that is gone reads as aborted (deleted, with its spool file's bytes
// and the words of why), SetJobW deletes it, and the port never sees a part of it.
TEST_F(Jobs, AJobOfAKilledProcessStayedSpoolingForGood) {
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        Printer p;
        if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
            _exit(2);
        DWORD id = startDoc(p.get(), u"dies");
        if (id == 0 || !write(p.get(), "written before the end") ||
            ::write(ready[1], &id, sizeof id) != sizeof id)
            _exit(3);
        pause();
        _exit(4);
    }
    close(ready[1]);
    DWORD id = 0;
    ASSERT_EQ(read(ready[0], &id, sizeof id), ssize_t(sizeof id));
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_EQ(readHostFile(spoolFile(id)), "written before the end");
    EXPECT_FALSE(hostFileExists(portFile()));
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    KAVPLAT_JOB j = job(p.get(), id);
    EXPECT_EQ(j.Status, DWORD(JOB_STATUS_DELETED));
    EXPECT_TRUE(j.ProcessEnded);
    EXPECT_EQ(j.Bytes, 22u);
    std::vector<BYTE> buffer;
    auto jobs = enumJobs(p.get(), buffer);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Status, DWORD(JOB_STATUS_DELETED));
    EXPECT_EQ(utf8(jobs[0].pStatus),
              "the process that printed it (" + std::to_string(child) + ") ended before the job did");
    // The next job gets an id of its own.
    const DWORD next = printJob("next");
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, id);
    ASSERT_TRUE(SetJobW(p.get(), id, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_FALSE(hostFileExists(spoolFile(id)));
}

// Which process a spooling record names decides whether it still spools: this one (of
// this run) yes; a process that is gone, or another run under this id (a reused id),
// no; a record that names no process (of an earlier build) reads as it says.
TEST_F(Jobs, ASpoolingJobIsAbortedOnlyWhenItsProcessIsGone) {
    // The id of a process that has ended and been reaped.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(gone, &status, 0), gone);
    const struct {
        const char* what;
        std::function<void(HKEY)> change;
        bool spooling;
    } cases[] = {
        {"this process", [](HKEY) {}, true},
        {"a process that is gone",
         [&](HKEY k) {
             const DWORD pid = DWORD(gone);
             RegSetValueExW(k, u"Process", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid), sizeof pid);
         },
         false},
        {"another run under this id",
         [](HKEY k) {
             const std::u16string run = u"another-boot 12345";
             RegSetValueExW(k, u"Process Start", 0, REG_SZ, reinterpret_cast<const BYTE*>(run.c_str()),
                            DWORD((run.size() + 1) * 2));
         },
         false},
        {"no process named", [](HKEY k) { RegDeleteValueW(k, u"Process"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        const DWORD id = startDoc(p.get(), u"spools");
        ASSERT_NE(id, 0u);
        char name[16];
        std::snprintf(name, sizeof name, "%05u", unsigned(id));
        const std::u16string key = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") +
                                   kPrinter + u"\\Jobs\\" + kavtest::utf16(name);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
        c.change(k);
        RegCloseKey(k);
        const KAVPLAT_JOB j = job(p.get(), id);
        EXPECT_EQ(j.Status, DWORD(c.spooling ? JOB_STATUS_SPOOLING : JOB_STATUS_DELETED));
        EXPECT_EQ(j.ProcessEnded, c.spooling ? FALSE : TRUE);
        EXPECT_TRUE(AbortPrinter(p.get()));
    }
}

// ClosePrinter ends a document left open as EndDocPrinter does; a handle closed while
// the process works on another machine leaves its job spooling, and neither machine's
// port gets the bytes.
TEST_F(Jobs, ClosePrinterWithAnOpenDocument) {
    const std::string other = root() + "/other-machine";
    std::filesystem::create_directories(other);
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    for (bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "closed on another machine" : "closed on its machine");
        std::remove(portFile().c_str());
        DWORD id = 0;
        {
            Printer p;
            ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
            id = startDoc(p.get(), u"left open");
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(write(p.get(), "bytes"));
            if (elsewhere) {
                ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
            }
        }
        EXPECT_FALSE(hostFileExists(other + "/ports"));
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        EXPECT_EQ(hostFileExists(portFile()), !elsewhere);
        EXPECT_EQ(readHostFile(spoolFile(id)), "bytes");
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        EXPECT_EQ(job(p.get(), id).Status, DWORD(elsewhere ? JOB_STATUS_SPOOLING : JOB_STATUS_PRINTED));
    }
}

// A spool file left from an earlier job is never reused or overwritten: its id is passed over.
TEST_F(Jobs, LeftoverSpoolFileIsPassedOver) {
    writeHostFile(spoolFile(1), "left over");
    writeHostFile(spoolFile(2), "left over too");
    const DWORD id = printJob("new");
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(readHostFile(spoolFile(1)), "left over");
    EXPECT_EQ(readHostFile(spoolFile(2)), "left over too");
    EXPECT_EQ(readHostFile(spoolFile(3)), "new");
}

TEST_F(Jobs, EnumJobsWindowAndSizeQuery) {
    for (const char16_t* doc : {u"one", u"two", u"three"})
        ASSERT_NE(printJob("x", doc), 0u);
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::vector<BYTE> buffer;
    auto window = enumJobs(p.get(), buffer, 1, 5);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(utf8(window[0].pDocument), "two");
    EXPECT_EQ(window[0].Position, 2u);
    EXPECT_EQ(utf8(window[1].pDocument), "three");
    EXPECT_TRUE(enumJobs(p.get(), buffer, 3, 5).empty());

    DWORD needed = 0, returned = 9;
    ASSERT_TRUE(EnumJobsW(p.get(), 0, 3, 1, nullptr, 0, &needed, &returned) == FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, 0u);
    std::vector<BYTE> small(needed - 1);
    EXPECT_FALSE(EnumJobsW(p.get(), 0, 3, 1, small.data(), DWORD(small.size()), &needed, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(EnumJobsW(p.get(), 0, 3, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

const std::u16string kPrinterKey =
    std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter;

// A REG_DWORD value of HKEY_LOCAL_MACHINE, its key made when it is missing.
void putDword(const std::u16string& key, const char16_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// The printer's "Attributes" with PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS set or cleared.
void keepPrintedJobs(bool keep) {
    putDword(kPrinterKey, u"Attributes",
             PRINTER_ATTRIBUTE_LOCAL | (keep ? DWORD(PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS) : 0));
}

// A printed job's spool file and record go when the process that printed it ends,
// unless the printer keeps printed jobs; until then that process still reads both. A
// job that ends as its spool file, and an aborted one, stay. The jobs are printed by a
// child process that ends normally.
TEST_F(Jobs, SpoolFilesOfPrintedAndAbortedJobsAreRemovedWhenTheirProcessEnds) {
    const struct {
        const char* what;
        bool keep;
        const char16_t* datatype; // nullptr: aborted
        bool stays;
    } cases[] = {
        {"printed", false, u"RAW", false},
        {"printed on a printer that keeps printed jobs", true, u"RAW", true},
        {"ended as its spool file", false, u"EMF", true},
        {"aborted", false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keepPrintedJobs(c.keep);
        std::remove(portFile().c_str());
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        // Switching the root closes this process's registry connection, so the child
        // opens its own instead of inheriting one.
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            Printer p;
            if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
                _exit(2);
            DWORD id = startDoc(p.get(), u"child's", c.datatype ? c.datatype : u"RAW");
            if (id == 0 || !write(p.get(), "child's bytes") ||
                !(c.datatype ? EndDocPrinter(p.get()) : AbortPrinter(p.get())))
                _exit(3);
            // Until it ends, the process that printed the job reads its record and spool file.
            KAVPLAT_JOB j{};
            if (!KavPlat_GetJob(p.get(), id, &j) || (c.datatype && !std::filesystem::exists(j.SpoolFile)))
                _exit(4);
            if (::write(pipeEnds[1], &id, sizeof id) != sizeof id)
                _exit(5);
            std::exit(0); // a normal end, with the process's exit handlers
        }
        close(pipeEnds[1]);
        DWORD id = 0;
        ASSERT_EQ(read(pipeEnds[0], &id, sizeof id), ssize_t(sizeof id));
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        KAVPLAT_JOB j{};
        EXPECT_EQ(KavPlat_GetJob(p.get(), id, &j), c.stays ? TRUE : FALSE);
        EXPECT_EQ(hostFileExists(spoolFile(id)), c.stays && c.datatype != nullptr);
        EXPECT_EQ(hostFileExists(portFile()), c.datatype != nullptr && utf8(c.datatype) == "RAW");
    }
    // The test process's own printed job stays while it runs.
    keepPrintedJobs(false);
    const DWORD own = printJob("own");
    EXPECT_TRUE(hostFileExists(spoolFile(own)));
}

// A process that prints on keeps its latest 64 printed jobs until it ends; an older one
// goes, spool file and record, as soon as the 64th newer one is done, unless the printer
// keeps printed jobs.
TEST_F(Jobs, AProcessThatPrintsOnKeepsOnlyItsLatestPrintedJobs) {
    constexpr int kKept = 64, kMore = 3;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "a printer that keeps printed jobs" : "a printer that does not");
        keepPrintedJobs(keep);
        std::vector<DWORD> ids;
        for (int n = 0; n < kKept + kMore; ++n)
            ids.push_back(printJob("bytes " + std::to_string(n)));
        Printer p;
        ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
        for (size_t n = 0; n < ids.size(); ++n) {
            const bool stays = keep || n >= size_t(kMore);
            KAVPLAT_JOB j{};
            EXPECT_EQ(KavPlat_GetJob(p.get(), ids[n], &j), stays ? TRUE : FALSE) << "job " << n;
            EXPECT_EQ(hostFileExists(spoolFile(ids[n])), stays) << "job " << n;
        }
        EXPECT_EQ(readHostFile(spoolFile(ids.back())), "bytes " + std::to_string(kKept + kMore - 1));
    }
    keepPrintedJobs(false);
}

// KavPlat_GetJob opens the job's record by its id instead of reading every record the
// printer has: a key that only reads as the same number is not the job's record, and
// ids of more than five digits are found as well.
TEST_F(Jobs, FindingAJobOpensItsRecordByItsId) {
    putDword(kPrinterKey + u"\\Jobs\\1", u"Status", JOB_STATUS_ERROR);
    const DWORD first = printJob("first");
    ASSERT_EQ(first, 1u);
    putDword(u"SOFTWARE\\Kavplat\\Spooler", u"NextJobId", 123456);
    const DWORD large = printJob("large");
    ASSERT_EQ(large, 123456u);

    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    EXPECT_EQ(job(p.get(), first).Status, DWORD(JOB_STATUS_PRINTED));
    EXPECT_EQ(job(p.get(), first).Bytes, 5u);
    EXPECT_EQ(job(p.get(), large).Bytes, 5u);
    EXPECT_EQ(job(p.get(), large).SpoolFile, spoolFile(large));
    for (DWORD unknown : {0u, 2u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(unknown);
        KAVPLAT_JOB j{};
        EXPECT_FALSE(KavPlat_GetJob(p.get(), unknown, &j));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
}

// SetJobW deletes a job: an ended one loses its spool file and record; a spooling one
// too, and its EndDocPrinter then fails as cancelled without reaching the port.
TEST_F(Jobs, SetJobDeletesAJobAndASpoolingOneEndsCancelled) {
    const DWORD ended = printJob("ended");
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    ASSERT_TRUE(SetJobW(p.get(), ended, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
    EXPECT_FALSE(hostFileExists(spoolFile(ended)));
    KAVPLAT_JOB j{};
    EXPECT_FALSE(KavPlat_GetJob(p.get(), ended, &j));
    std::remove(portFile().c_str());

    const DWORD spooling = startDoc(p.get(), u"spooling");
    ASSERT_NE(spooling, 0u);
    ASSERT_TRUE(write(p.get(), "first half;"));
    Printer other;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, other));
    ASSERT_TRUE(SetJobW(other.get(), spooling, 0, nullptr, JOB_CONTROL_CANCEL)) << GetLastError();
    EXPECT_FALSE(hostFileExists(spoolFile(spooling)));
    ASSERT_TRUE(write(p.get(), "second half"));
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINT_CANCELLED));
    EXPECT_FALSE(hostFileExists(portFile()));
    EXPECT_FALSE(hostFileExists(spoolFile(spooling)));
    EXPECT_FALSE(KavPlat_GetJob(p.get(), spooling, &j));
    std::vector<BYTE> buffer;
    EXPECT_TRUE(enumJobs(p.get(), buffer).empty());

    // A job cancelled while it spools can still be aborted by its handle.
    const DWORD aborted = startDoc(p.get(), u"aborted");
    ASSERT_TRUE(SetJobW(other.get(), aborted, 0, nullptr, JOB_CONTROL_DELETE));
    EXPECT_TRUE(AbortPrinter(p.get())) << GetLastError();

    const struct {
        DWORD id, level, command;
        DWORD error;
    } refusals[] = {
        {ended, 0, JOB_CONTROL_DELETE, ERROR_INVALID_PARAMETER}, // gone already
        {77, 0, JOB_CONTROL_DELETE, ERROR_INVALID_PARAMETER},
        {printJob("kept"), 1, JOB_CONTROL_DELETE, ERROR_INVALID_LEVEL},
        {1, 0, 1 /* pause */, ERROR_INVALID_PARAMETER},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.id);
        EXPECT_FALSE(SetJobW(p.get(), r.id, r.level, nullptr, r.command));
        EXPECT_EQ(GetLastError(), r.error);
    }
}

// A port whose file is a directory fails the job with an error of its own, not with
// the denied access that the rename over a directory gives.
TEST_F(Jobs, PortThatIsADirectoryFailsWithItsOwnError) {
    std::filesystem::create_directories(portFile());
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    const DWORD id = startDoc(p.get(), u"to a directory");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(write(p.get(), "bytes"));
    SetLastError(0);
    EXPECT_FALSE(EndDocPrinter(p.get()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY_NOT_SUPPORTED));
    EXPECT_TRUE(std::filesystem::is_directory(portFile()));
    EXPECT_EQ(job(p.get(), id).Status, DWORD(JOB_STATUS_ERROR));
    EXPECT_TRUE(std::filesystem::is_empty(root() + "/ports/KAVPORT1")) << "no part of the job inside it";
}

} // namespace
