// Hidden-mark copies at a job's close: the whole-job file of a job of the variant model
// that offers hidden marks is marked once per serial number by our hidden-mark library or
// by its test double, and each marked copy reaches the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "hidden_mark/hidden_mark.h"
#include "monitor/job_monitor.h"
#include "monitor/monitor_fixture.h"
#include "clients/hidden_mark_client.h"
#include "tempfiles/temp_files.h"

namespace spooltest {
namespace {

const std::string kUel = "\x1b%-12345X";
// A job as the whole-job file holds it: head, KELPO, tail.
const std::string kJob = kUel +
                         "@PJL JOB MODE=KELPO\n%QDTVK-1.2.6%\nEA\x01"
                         "EB" +
                         kUel + "@PJL EOJ\n";

std::string markedByLibrary(int serial, const std::string& jobId) {
    std::string job = kJob;
    job.insert(job.rfind(kUel) + kUel.size(), "@PJL COMMENT QDJOBINFO HIDDENMARK=SERIAL[" +
                                                  std::to_string(serial) + "]:JOBID[" + jobId + "]\n");
    return job;
}

// The settings blob of our library.
Bytes settingsBlob(uint32_t copies, uint32_t flags = 1) {
    Bytes b(16, 0);
    std::memcpy(b.data(), "KWZ1", 4);
    std::memcpy(b.data() + 4, &copies, 4);
    std::memcpy(b.data() + 8, &flags, 4);
    return b;
}

class HiddenMarkTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        installVariantModel();
        startOwnAndSpoolerJob();
    }
    // The job's own print job on the printer's handle, and the spooler-side job.
    void startOwnAndSpoolerJob() {
        std::u16string docName = u"own", datatype = u"RAW";
        DOC_INFO_1W doc{docName.data(), nullptr, datatype.data()};
        ownJob_ = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(ownJob_, 0u);
        ownJobs_.insert(ownJob_);
        job_ = startJob();
        ASSERT_NE(job_, nullptr);
    }
    void TearDown() override {
        if (job_ != nullptr)
            DrvSplClose(job_);
        EndDocPrinter(printer_.get());
        EXPECT_EQ(kwzStub_LoadCountForTest(), 0u);
        if (kwz_ != nullptr)
            FreeLibrary(kwz_);
        MonitorTest::TearDown();
    }
    // The double registered as the hidden-mark library, with its answers.
    void useKwzDouble(int ids, int outputs, int conflict, int addFailsAt = 0,
                      const char* built = KAV_HIDDEN_MARK_DOUBLE) {
        registerHiddenMarks(built);
        kwz_ = LoadLibraryW((std::u16string(optionaltest::kHiddenMarkFolder) + u"kavqdkwz.dll").c_str());
        ASSERT_NE(kwz_, nullptr);
        kwzControl<void (*)(int, int, int, int)>("KwzDouble_Set")(ids, outputs, conflict, addFailsAt);
    }
    template <typename F> F kwzControl(const char* name) {
        FARPROC p = GetProcAddress(kwz_, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(p));
    }
    void set(WORD id, DWORD value) {
        ASSERT_TRUE(ddm_SetNumber(id, &job_->devmode.tvk, &job_->printerData, value)) << id;
    }
    void putClientText(size_t offset, const std::u16string& text) {
        std::memcpy(job_->abClientData + offset, text.c_str(), (text.size() + 1) * 2);
    }
    LPBYTE heapCopy(const Bytes& bytes) {
        auto p = static_cast<LPBYTE>(HeapAlloc(job_->hHeap, 0, bytes.size()));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    // What the graphics and user-interface libraries leave in the context of a job that
    // asks for `expected` serial copies: the whole-job file, the job's settings, its
    // hidden-mark data and the client data.
    void prepare(uint32_t expected, const Bytes& settings, const std::string& wholeJob = kJob) {
        job_->devmode.tvk.wStructVersion = TVK_STRUCT_VERSION;
        const std::u16string model = optionaltest::kModelName;
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(model.c_str());
        ASSERT_EQ(ddm_SetValue(259, &job_->devmode.tvk, &job_->printerData, 6, DWORD((model.size() + 1) * 2),
                               &slot),
                  0);
        set(12, 1);
        set(266, 1);
        job_->jobInfo.hiddenMarkCopies = 1;
        job_->jobInfo.hiddenMarkStatus[0] = 1;
        job_->jobInfo.hiddenMarkStatus[1] = expected;
        const std::u16string docName = u"report";
        std::memcpy(job_->jobInfo.documentName, docName.c_str(), (docName.size() + 1) * 2);
        job_->pOVData = heapCopy(settings);
        job_->dwOVDataSize = DWORD(settings.size());
        putClientText(0, u"PC1");
        putClientText(522, u"report.txt");
        putClientText(1044, u"dept");
        putClientText(1076, u"alice");
        putClientText(1590, u"KAV C3520");
        job_->pTmpFileName = static_cast<LPWSTR>(GlobalAlloc(GPTR, DRVIO_PATH_CHARS * sizeof(WCHAR)));
        ASSERT_TRUE(drvio_tmpFileName_make(job_->pTmpFileName));
        wholeJobFile_ = host(job_->pTmpFileName);
        writeHostFile(wholeJobFile_, wholeJob);
    }
    void giveJobIds(const std::vector<std::string>& ids) {
        Bytes list(ids.size() * KWZ_JOBID_ENTRY_SIZE, 0);
        for (size_t i = 0; i < ids.size(); ++i) {
            const uint32_t copy = uint32_t(i + 1);
            std::memcpy(list.data() + i * KWZ_JOBID_ENTRY_SIZE, &copy, 4);
            std::memcpy(list.data() + i * KWZ_JOBID_ENTRY_SIZE + 4, ids[i].data(),
                        std::min<size_t>(ids[i].size(), 64));
        }
        job_->pJCIDs = heapCopy(list);
        job_->dwJCIDsSize = DWORD(list.size());
    }
    void close() {
        DrvSplClose(job_);
        job_ = nullptr;
    }
    // A new job in place of the one before, its own print job ended, and no library
    // registered.
    void nextJob() {
        if (job_ != nullptr)
            close();
        EndDocPrinter(printer_.get());
        if (kwz_ != nullptr)
            FreeLibrary(kwz_);
        kwz_ = nullptr;
        RegDeleteKeyW(HKEY_LOCAL_MACHINE,
                      (std::u16string(KWZ_PRODUCT_KEY) + u"\\" + KWZ_PRINTERS_SUBKEY).c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY);
        std::filesystem::remove_all(host(optionaltest::kHiddenMarkFolder));
        startOwnAndSpoolerJob();
    }
    // The bytes of every job of the printer but the own one, in the order they came.
    std::vector<std::string> copies() {
        std::vector<BYTE> buffer(16384);
        DWORD needed = 0, count = 0;
        EXPECT_TRUE(
            EnumJobsW(printer_.get(), 0, 100, 1, buffer.data(), DWORD(buffer.size()), &needed, &count));
        std::map<DWORD, std::string> jobs;
        const auto* infos = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            if (ownJobs_.count(infos[i].JobId) != 0)
                continue;
            KAVPLAT_JOB job{};
            EXPECT_TRUE(KavPlat_GetJob(printer_.get(), infos[i].JobId, &job));
            jobs[infos[i].JobId] = readHostFile(job.SpoolFile);
        }
        std::vector<std::string> out;
        for (const auto& [id, bytes] : jobs)
            out.push_back(bytes);
        return out;
    }
    std::string own() {
        KAVPLAT_JOB job{};
        EXPECT_TRUE(KavPlat_GetJob(printer_.get(), ownJob_, &job));
        return hostFileExists(job.SpoolFile) ? readHostFile(job.SpoolFile) : "";
    }

    INIDRIVER* job_ = nullptr;
    DWORD ownJob_ = 0;
    std::set<DWORD> ownJobs_; // the job's own print jobs, this one and those before
    HMODULE kwz_ = nullptr;
    std::string wholeJobFile_;
};

TEST_F(HiddenMarkTest, ThreeSerialCopiesAreThreeRawJobsOfTheLibrarysMarkedCopies) {
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(3, settingsBlob(3));
    close();
    EXPECT_EQ(copies(), (std::vector<std::string>{markedByLibrary(1, ""), markedByLibrary(2, ""),
                                                  markedByLibrary(3, "")}));
    EXPECT_EQ(own(), "");
    EXPECT_FALSE(hostFileExists(wholeJobFile_));
}

TEST_F(HiddenMarkTest, OneSerialCopyGoesThroughTheJobsOwnPrintJob) {
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(1, settingsBlob(1));
    close();
    EXPECT_EQ(copies(), std::vector<std::string>{});
    EXPECT_EQ(own(), markedByLibrary(1, ""));
}

// A marked file of exactly 64 KB goes out whole: two full reads and one of nothing.
TEST_F(HiddenMarkTest, AMarkedFileOfSixtyFourKilobytesIsSentWhole) {
    useKwzDouble(1, 1, 1);
    const std::string mark = "MARK 1 \n";
    prepare(1, settingsBlob(1), std::string(65536 - mark.size(), 'k'));
    close();
    const std::string sent = own();
    EXPECT_EQ(sent.size(), 65536u);
    EXPECT_EQ(sent.substr(0, mark.size()), mark);
}

// With the monitor asked for, copies 2 and 3 are registered of their own (the first is
// the job's own registration) and each is started once it went out.
TEST_F(HiddenMarkTest, EachLaterCopyIsRegisteredWithTheMonitor) {
    useDouble();
    setIds("client", "7");
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(3, settingsBlob(3));
    set(8201, 1);
    set(1321, 1);
    close();
    EXPECT_EQ(copies(), (std::vector<std::string>{markedByLibrary(1, ""), markedByLibrary(2, "client.7"),
                                                  markedByLibrary(3, "client.7")}));
    // The probe before each registration, then the registration and its go.
    const std::string one = "init;uninit;init;client;job;dataex;exec;uninit;";
    EXPECT_EQ(calls(), one + one);
}

// A job id list names each copy's id; no registration is made then.
TEST_F(HiddenMarkTest, AJobIdListNamesTheIdOfEachCopy) {
    useDouble();
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(3, settingsBlob(3));
    set(8201, 1);
    set(1321, 1);
    // The third entry's text does not end within its 64 bytes: that copy has no id.
    giveJobIds({"id.1", "id.2", std::string(64, 'x')});
    close();
    EXPECT_EQ(copies(), (std::vector<std::string>{markedByLibrary(1, "id.1"), markedByLibrary(2, "id.2"),
                                                  markedByLibrary(3, "")}));
    EXPECT_EQ(calls(), "");
}

// What the library was given: the copies setting for its attribute 12, and the job
// information record of the client data's texts.
TEST_F(HiddenMarkTest, TheLibraryGetsTheDriversAttributesAndTheJobsTexts) {
    useKwzDouble(1, 2, 1);
    prepare(2, settingsBlob(2));
    set(12, 1);
    close();
    EXPECT_EQ(copies().size(), 2u);
    const BYTE* entry = kwzControl<const BYTE* (*)()>("KwzDouble_Entry")();
    DWORD size = 0, value = 0;
    std::memcpy(&size, entry, 4);
    std::memcpy(&value, entry + 4, 4);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(value, 1u);
    const BYTE* info = kwzControl<const BYTE* (*)()>("KwzDouble_JobInfo")();
    auto field = [&](size_t at) { return std::string(reinterpret_cast<const char*>(info + at)); };
    EXPECT_EQ(field(KWZJOB_OFF_TEXT1044), "dept");
    EXPECT_EQ(field(KWZJOB_OFF_TEXT1076), "alice");
    EXPECT_EQ(field(KWZJOB_OFF_TEXT0), "PC1");
    EXPECT_EQ(field(KWZJOB_OFF_TEXT522), "report.txt");
    EXPECT_EQ(std::string(kwzControl<const char* (*)()>("KwzDouble_Calls")()),
              "create KAV C3520|KAV C3520|KELPO;settings 16 0;outputs;ids;idlist;conflict;driver;jobinfo;"
              "add 1 ;add 2 ;release;");
}

// Every answer of the library that the procedure does not take prints nothing, and the
// library's handle is released all the same.
TEST_F(HiddenMarkTest, AnswersOfTheLibraryThatStopTheCopies) {
    struct Case {
        const char* name;
        int ids, outputs, conflict;
        uint32_t expected;
    };
    const Case cases[] = {
        {"conflict", 1, 3, 0, 3},
        {"failure of the conflict check", 1, 3, -1, 3},
        {"another number of copies", 1, 2, 1, 3},
        {"no copies at all", 1, 0, 1, 0},
        {"a count of -1", 1, -1, 1, 3},
        {"an absurd count", 1, 100000, 1, 100000},
        {"no attributes", 0, 3, 1, 3},
        {"attributes of -1", -1, 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextJob();
        useKwzDouble(c.ids, c.outputs, c.conflict);
        prepare(c.expected, settingsBlob(3));
        EXPECT_EQ(jobOutput_ForOstrivane(job_), -1);
        EXPECT_EQ(kwzControl<int (*)()>("KwzDouble_Handles")(), 0);
        EXPECT_EQ(copies(), std::vector<std::string>{});
        EXPECT_EQ(own(), "");
        // The close makes no copies either.
        close();
        EXPECT_EQ(copies(), std::vector<std::string>{});
        EXPECT_EQ(kwzControl<int (*)()>("KwzDouble_Handles")(), 0);
    }
}

// The library's own conflict rule: the printer's copies of a marked copy.
TEST_F(HiddenMarkTest, OurLibraryRefusesPrinterCopiesOfAMarkedCopy) {
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(3, settingsBlob(3));
    set(12, 2);
    close();
    EXPECT_EQ(copies(), std::vector<std::string>{});
}

// A failing copy ends the copies; those sent stay sent.
TEST_F(HiddenMarkTest, AFailingMarkedCopyEndsTheCopies) {
    useKwzDouble(1, 3, 1, 2);
    prepare(3, settingsBlob(3));
    EXPECT_EQ(jobOutput_ForOstrivane(job_), -1);
    const std::vector<std::string> sent = copies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "MARK 1 \n" + kJob);
}

// The spooler ends the document of a job whose whole-job file holds a finished job.
BOOL endDocument(INIDRIVER* job) {
    job->bJobEnded = TRUE; // what the stream's "EB" left
    return DrvSplEndDoc(job);
}

// A copy whose bytes do not all reach its print job is aborted, not ended: the printer
// gets no cut copy. The copies stop there, and the end of document fails the job.
TEST_F(HiddenMarkTest, AFailedSerialCopyIsAbortedNotPrinted) {
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(3, settingsBlob(3));
    KAVPLAT_SPOOLER_FAULTS faults{};
    faults.writeShortCall = 2; // the second copy's bytes, all but the last

    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_FALSE(endDocument(job_));
    const KAVPLAT_SPOOLER_FAULTS none{};
    KavPlat_SetSpoolerFaults(&none);
    // The second copy's job was aborted: its spool file, with the bytes that went in, is
    // gone. No third copy.
    const std::vector<std::string> sent = copies();
    EXPECT_EQ(sent, (std::vector<std::string>{markedByLibrary(1, ""), ""}));
    // One copy through the job's own print job: its failure fails the job, which the
    // spooler then discards; no job of its own is opened.
    nextJob();
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(1, settingsBlob(1));
    faults.writeShortCall = 1;
    KavPlat_SetSpoolerFaults(&faults);
    EXPECT_FALSE(endDocument(job_));
    KavPlat_SetSpoolerFaults(&none);
    EXPECT_EQ(copies(), sent);
}

// The job's own monitor registration is the first copy's: started once that copy went
// out, and dropped when no copy could be made; never started at the end of the data,
// before the copies exist.
TEST_F(HiddenMarkTest, TheMonitorGoesPerCopyNotAtTheEndOfTheData) {
    useDouble();
    const std::string registration = "init;client;job;dataex;";
    auto hold = [&] {
        HANDLE h = nullptr;
        char id[HBDM_JOBID_BYTES] = {};
        ASSERT_EQ(
            hbdm_ReadyEx(&h, id, 0, 0, 0, "port", "doc", "tray", "printer", "user", nullptr, nullptr, 0),
            HBDM_DONE);
        job_->hMonitor = h;
    };
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    prepare(1, settingsBlob(1));
    hold();
    EXPECT_TRUE(endDocument(job_));
    EXPECT_EQ(own(), markedByLibrary(1, ""));
    EXPECT_EQ(calls(), registration + "exec;uninit;");

    // The library refuses the copies (a conflict): the registration is dropped.
    nextJob();
    control<void (*)()>("MonitorDouble_Reset")();
    useKwzDouble(1, 1, 0);
    prepare(1, settingsBlob(1));
    hold();
    EXPECT_FALSE(endDocument(job_));
    EXPECT_EQ(own(), "");
    EXPECT_EQ(calls(), registration + "uninit;");
}

// Without the library, with a registry value that names a missing file, a model that is
// not listed or a library without "QDKWZ_GetNumOfOutputs", or after a failed job, there
// are no copies and nothing breaks.
TEST_F(HiddenMarkTest, NoCopiesWithoutAUsableLibrary) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"not installed", [] {}},
        {"the value names a missing file", [this] { registerHiddenMarks(""); }},
        {"the model is not listed",
         [this] { registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE, u"KAV F200"); }},
        {"listed under TYPE_ and a letter",
         [this] { registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE, optionaltest::kModelName, u"TYPE_A"); }},
        {"an export missing", [this] { useKwzDouble(1, 3, 1, 0, KAV_HIDDEN_MARK_DOUBLE_NO_OUTPUTS); }},
        {"a failed job",
         [this] {
             registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
             job_->bJobFailed = TRUE;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextJob();
        c.setUp();
        prepare(3, settingsBlob(3));
        close();
        EXPECT_EQ(copies(), std::vector<std::string>{});
        EXPECT_EQ(own(), "");
        EXPECT_FALSE(hostFileExists(wholeJobFile_));
    }
}

// The model must be listed under a value named "TYPE_" and a digit; a name that only
// contains it counts.
TEST_F(HiddenMarkTest, TheListedModels) {
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE, u"KAV C3520;KAV F200", u"MODEL_TYPE_2X");
    EXPECT_EQ(QDKWZ_IsInstalled(), 1);
    EXPECT_EQ(QDKWZ_IsAvailableModel("KAV F200"), 1);
    EXPECT_EQ(QDKWZ_IsAvailableModel("KAV C9999"), 0);
    EXPECT_EQ(QDKWZ_IsAvailableModel(nullptr), 0);
    KWZHandle handle{};
    EXPECT_EQ(kwz_ctrl_AddOV(&handle, 1, u"a", u"b", ""), KWZ_ERR_NO_LIBRARY);
    handle.hLibrary = reinterpret_cast<KWZLIBHANDLE>(1);
    handle.dwSerialCount = 2;
    EXPECT_EQ(kwz_ctrl_AddOV(&handle, 3, u"a", u"b", ""), KWZ_ERR_SERIAL);
}

// Each handle holds the library: releasing one leaves the other working.
TEST_F(HiddenMarkTest, EachHandleHoldsTheLibrary) {
    useKwzDouble(1, 3, 1);
    KWZLIBHANDLE sheet = QDKWZ_CreateHandle("printer", "KAV C3520", "KELPO", 1041);
    KWZLIBHANDLE document = QDKWZ_CreateHandle("printer", "KAV C3520", "KELPO", 1041);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(kwzStub_LoadCountForTest(), 2u);
    EXPECT_EQ(QDKWZ_ReleaseHandle(sheet), 1);
    EXPECT_EQ(QDKWZ_GetNumOfOutputs(document), 3);
    EXPECT_EQ(QDKWZ_ReleaseHandle(document), 1);
    EXPECT_EQ(kwzStub_LoadCountForTest(), 0u);
    // Without a loaded library every stub answers its missing-export answer.
    EXPECT_EQ(QDKWZ_GetNumOfOutputs(document), -1);
    EXPECT_EQ(QDKWZ_GetNumOfIDs(document), -1);
    EXPECT_EQ(QDKWZ_SetKWZSettings(document, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(QDKWZ_CheckConflict(document, nullptr, nullptr, 0, nullptr), -1);
}

} // namespace
} // namespace spooltest
