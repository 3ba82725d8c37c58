// Job start and end: DrvSplStartDoc's failures leave nothing behind; close and abort
// of a fax sent as one job per destination delete its files once and send nothing.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/spooler_job_fixture.h"
#include "winapi/kavplat.h"

namespace spooltest {
namespace {

class JobStartEndTest : public SpoolerJobTest {
protected:
    // The fax information: a fax job of count destinations, each its own job.
    static Bytes faxInfo(uint32_t count, uint32_t ownJob) {
        Bytes p = zeros(TVK_FAXINFO_SIZE);
        setU32(p, FAXINFO_IS_FAX_OFFSET, 1);
        setU32(p, FAXINFO_DESTINATION_COUNT_OFFSET, count);
        setU32(p, FAXINFO_OWN_JOB_OFFSET, ownJob);
        return p;
    }
    std::string hostOf(LPCWSTR path) const { return path != nullptr ? host(path) : std::string(); }
};

TEST_F(JobStartEndTest, StartDocFailuresAnswerNullAndLeaveNoEventOrThread) {
    const DWORD events = KavPlat_LiveEvents(), threads = KavPlat_LiveThreads();
    const struct {
        const char* what;
        void (*arm)();
    } cases[] = {
        {"first event", [] { KavPlat_FailEventCreation(1); }},
        {"second event", [] { KavPlat_FailEventCreation(2); }},
        {"thread", [] { KavPlat_FailThreadCreation(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        EXPECT_EQ(startJob(), nullptr);
        KavPlat_FailEventCreation(0);
        KavPlat_FailThreadCreation(0);
        EXPECT_EQ(KavPlat_LiveEvents(), events);
        EXPECT_EQ(KavPlat_LiveThreads(), threads);
    }
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    DrvSplClose(job);
    EXPECT_EQ(KavPlat_LiveEvents(), events);
    EXPECT_EQ(KavPlat_LiveThreads(), threads);
}

TEST_F(JobStartEndTest, StartDocWithoutItsDescriptionAnswersNull) {
    std::filesystem::remove(host(KAVPLAT_DRIVER_DIRECTORY u"KAVC3520.DDD"));
    const DWORD events = KavPlat_LiveEvents();
    EXPECT_EQ(startJob(), nullptr);
    EXPECT_EQ(KavPlat_LiveEvents(), events);
}

// Every allocation of the start in turn fails (the printer data's included): each start
// either answers NULL having released everything, or a job that closes cleanly.
TEST_F(JobStartEndTest, StartDocSurvivesEachAllocationFailing) {
    const DWORD events = KavPlat_LiveEvents(), threads = KavPlat_LiveThreads();
    int refused = 0;
    for (DWORD n = 0; n < 400; ++n) {
        KavPlat_FailAllocations(n, 1);
        INIDRIVER* job = startJob();
        KavPlat_FailAllocations(0, 0);
        if (job == nullptr)
            ++refused;
        else
            DrvSplClose(job);
        ASSERT_EQ(KavPlat_LiveEvents(), events) << n;
        ASSERT_EQ(KavPlat_LiveThreads(), threads) << n;
    }
    EXPECT_GT(refused, 0);
}

// The exit line of DrvSplStartDoc gives the job handle in eight hex digits at least, and
// the whole of a 64-bit handle.
TEST_F(JobStartEndTest, TheStartDocTraceLinePrintsTheHandleInFullWidth) {
    for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
        writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\n");
    Logout_ResetStateForTest();
    Logout_SetLibraryKind(LOGOUT_LIBRARY_SPOOLER);
    Logout_SetLogoutStatus();
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    DrvSplClose(job);
    char expected[64];
    std::snprintf(expected, sizeof expected, "OUT>>DrvSplStartDoc RetValue = 0x%08llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(job)));
    const std::string log = readHostFile(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_UM_TRACE_LOG.txt"));
    EXPECT_NE(log.find("IN <<DrvSplStartDoc"), std::string::npos) << log;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("OUT>>DrvSplClose"), std::string::npos) << log;
}

TEST_F(JobStartEndTest, StartPageTakesTheJobStartSettingsOnce) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    Bytes devmode = zeros(TVK_DEVMODE_SIZE);
    devmode[300] = 1;
    ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_DEVMODE, devmode).bytes()).result);
    syncParser(job);
    EXPECT_TRUE(DrvSplStartPage(job));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&job->jobStartDevmode)[300], 1);
    job->devmode.tvk.abPrivate1[0] = 9;
    EXPECT_TRUE(DrvSplStartPage(job));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(&job->jobStartDevmode)[300], 1);
    EXPECT_TRUE(DrvSplEndPage(job));
    DrvSplEndDoc(job);
    EXPECT_NE(job->dwState.load() & INIDRIVER_STATE_ENDDOC, 0u);
    DrvSplClose(job);
}

// A fax of three destinations with its header and body files made: abort (output open)
// deletes both, and close after it finds nothing more to release or send.
TEST_F(JobStartEndTest, CloseAfterAbortDeletesTheFaxFilesOnceAndSendsNothing) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    const Bytes stream = StreamBuilder()
                             .record(TVKOP_OPEN, utf16le(u"fax"))
                             .record(TVKOP_FAXINFO, faxInfo(3, 1))
                             .record(TVKOP_OPENPRINTER)
                             .record(TVKOP_CLOSEFAXHEADER)
                             .bytes();
    ASSERT_TRUE(write(job, stream).result);
    syncParser(job);
    ASSERT_EQ(job->multiFax.wCount, 3);
    const std::string headerFile = hostOf(job->multiFax.pHeaderFile),
                      bodyFile = hostOf(job->multiFax.pBodyFile);
    ASSERT_TRUE(std::filesystem::exists(headerFile));
    ASSERT_TRUE(std::filesystem::exists(bodyFile));

    DrvSplAbort(job);
    EXPECT_FALSE(std::filesystem::exists(headerFile));
    EXPECT_FALSE(std::filesystem::exists(bodyFile));
    EXPECT_EQ(job->multiFax.pHeaderFile, nullptr);
    EXPECT_EQ(job->multiFax.pEntries, nullptr);
    // A file of that name made anew must survive the close: the names are forgotten.
    writeHostFile(headerFile, "other");
    DrvSplClose(job);
    EXPECT_TRUE(std::filesystem::exists(headerFile));

    DWORD needed = 0, count = 0;
    EnumJobsW(printer_.get(), 0, 10, 1, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
}

// A failed fax job deletes its files at close and sends no destination.
TEST_F(JobStartEndTest, AFailedFaxJobDeletesItsFilesAtClose) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(write(job, StreamBuilder()
                               .record(TVKOP_FAXINFO, faxInfo(2, 1))
                               .record(TVKOP_OPENPRINTER)
                               .record(TVKOP_CLOSEFAXHEADER)
                               .bytes())
                    .result);
    syncParser(job);
    const std::string headerFile = hostOf(job->multiFax.pHeaderFile),
                      bodyFile = hostOf(job->multiFax.pBodyFile);
    ASSERT_TRUE(std::filesystem::exists(headerFile));
    Bytes bad = StreamBuilder().record(letter("ZZ"), {1, 2, 3}).bytes(); // its payload holds the write
    EXPECT_FALSE(write(job, bad).result);
    DrvSplClose(job);
    EXPECT_FALSE(std::filesystem::exists(headerFile));
    EXPECT_FALSE(std::filesystem::exists(bodyFile));
}

// Three destinations, the second one's job cannot be opened: the first is whole in the
// spooler's job, the second is missing, the third is closed as failed. Every
// registration is handed back.
TEST_F(JobStartEndTest, AFaxDestinationWhoseJobCannotOpenFailsTheRestOfTheBodies) {
    MultiFaxJobData data{};
    data.wCount = 3;
    data.pEntries = static_cast<MultiFaxEntry*>(GlobalAlloc(GPTR, 3 * sizeof(MultiFaxEntry)));
    data.pHeaderFile = static_cast<LPWSTR>(GlobalAlloc(GPTR, MAX_PATH * sizeof(WCHAR)));
    data.pBodyFile = static_cast<LPWSTR>(GlobalAlloc(GPTR, MAX_PATH * sizeof(WCHAR)));
    ASSERT_TRUE(drvio_tmpFileName_make(data.pHeaderFile));
    ASSERT_TRUE(drvio_tmpFileName_make(data.pBodyFile));
    writeHostFile(host(data.pHeaderFile), "H0H0H1H1H2H2");
    writeHostFile(host(data.pBodyFile), "BODY");
    for (DWORD n = 0; n < 3; ++n)
        data.pEntries[n] = MultiFaxEntry{4 * n, 4, reinterpret_cast<HANDLE>(uintptr_t(0x100 + n)), TRUE};

    std::u16string docName = u"fax", datatype = u"RAW";
    DOC_INFO_1W doc{docName.data(), nullptr, datatype.data()};
    const DWORD ownJob = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(ownJob, 0u);
    const KAVPLAT_SPOOLER_FAULTS faults{1, 0, 0, 0, 0};
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_FALSE(_output_MultiFaxJob(printer_.get(), &data, u"fax"));
    const KAVPLAT_SPOOLER_FAULTS none{};
    KavPlat_SetSpoolerFaults(&none);
    for (DWORD n = 0; n < 3; ++n)
        EXPECT_EQ(data.pEntries[n].hMonitor, nullptr) << n;

    KAVPLAT_JOB job{};
    ASSERT_TRUE(KavPlat_GetJob(printer_.get(), ownJob, &job));
    EXPECT_EQ(readHostFile(job.SpoolFile), "H0H0BODY");
    std::vector<BYTE> jobs(4096);
    DWORD needed = 0, count = 0;
    ASSERT_TRUE(EnumJobsW(printer_.get(), 0, 10, 1, jobs.data(), DWORD(jobs.size()), &needed, &count));
    ASSERT_EQ(count, 2u);
    const JOB_INFO_1W* infos = reinterpret_cast<const JOB_INFO_1W*>(jobs.data());
    const DWORD thirdJob = infos[0].JobId == ownJob ? infos[1].JobId : infos[0].JobId;
    ASSERT_TRUE(KavPlat_GetJob(printer_.get(), thirdJob, &job));
    // It got its header part, but is aborted: no recipient gets a fax without its pages.
    EXPECT_EQ(job.Status & JOB_STATUS_DELETED, DWORD(JOB_STATUS_DELETED));
    EXPECT_EQ(job.Status & JOB_STATUS_PRINTED, 0u);
    EndDocPrinter(printer_.get());
    _release_MultiFaxJobData(&data);
}

// Files that an interrupted job left in the registry list go at the next job's start
// record; a listed file that is not one of the library's own stays.
TEST_F(JobStartEndTest, TheStartOfAJobDeletesTemporaryFilesAKilledJobLeft) {
    INIDRIVER* job = startJob(); // sets the list's root from the description
    ASSERT_NE(job, nullptr);
    WCHAR left[MAX_PATH];
    ASSERT_TRUE(drvio_tmpFileName_make(left));
    ASSERT_EQ(TFReg_Entry(left), 0);
    const char16_t notOurs[] = u"C:\\Windows\\notes.txt";
    writeHostFile(host(notOurs), "keep");
    ASSERT_EQ(TFReg_Entry(notOurs), 0);
    ASSERT_TRUE(std::filesystem::exists(host(left)));

    ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_STARTJOB).bytes()).result);
    syncParser(job);
    EXPECT_FALSE(std::filesystem::exists(host(left)));
    EXPECT_TRUE(std::filesystem::exists(host(notOurs)));
    DrvSplClose(job);
}

TEST_F(JobStartEndTest, ASecondReleaseOfTheFaxDataDoesNothing) {
    MultiFaxJobData data{};
    data.wCount = 1;
    data.pEntries = static_cast<MultiFaxEntry*>(GlobalAlloc(GPTR, sizeof(MultiFaxEntry)));
    data.pHeaderFile = static_cast<LPWSTR>(GlobalAlloc(GPTR, MAX_PATH * sizeof(WCHAR)));
    ASSERT_TRUE(drvio_tmpFileName_make(data.pHeaderFile));
    const std::string headerFile = host(data.pHeaderFile);
    _release_MultiFaxJobData(&data);
    EXPECT_FALSE(std::filesystem::exists(headerFile));
    EXPECT_EQ(data.pHeaderFile, nullptr);
    EXPECT_EQ(data.pEntries, nullptr);
    writeHostFile(headerFile, "kept");
    _release_MultiFaxJobData(&data);
    EXPECT_TRUE(std::filesystem::exists(headerFile));
}

// Destination entries beyond those the fax information announced are refused.
TEST_F(JobStartEndTest, ADestinationBeyondTheCountFailsTheJob) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    Bytes index;
    putU16(index, 5);
    const Bytes stream = StreamBuilder()
                             .record(TVKOP_FAXINFO, faxInfo(2, 1))
                             .record(TVKOP_OPENPRINTER)
                             .record(TVKOP_CLOSEFAXHEADER)
                             .record(TVKOP_CLOSEPRINTER, zeros(4))
                             .record(TVKOP_GETADDRESSINFO, index)
                             .record(TVKOP_OPENPRINTER)
                             .record(letter("BA")) // holds the write until the record above is done
                             .bytes();
    EXPECT_FALSE(write(job, stream).result);
    DrvSplClose(job);
}

} // namespace
} // namespace spooltest
