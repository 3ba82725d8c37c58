// A fax sent as one job per destination, driven by the stream's destination records:
// each destination's part (here its send sheet) in the header file, the pages once in
// the body file, and at close one RAW job per destination in the spooler's job list.
#include <filesystem>
#include <string>
#include <vector>

#include "spooler/fax/fax_job_fixture.h"

namespace spooltest {
namespace {

using faxtest::Entry;

class FaxDestinations : public FaxJobTest {
protected:
    // The stream of a fax to three destinations as the graphics library writes it: the
    // part of each destination, the pages ("Eg" of the form "Pages") after the first one.
    Bytes threeDestinations() {
        setText(1830, u"Pages");
        const Bytes blob = faxtest::blob({Entry().number(u"01").recipient(u"DestZero"),
                                          Entry().number(u"02").recipient(u"DestOne"),
                                          Entry().number(u"03").recipient(u"DestTwo")});
        StreamBuilder s;
        s.record(TVKOP_OPEN).raw(faxStart(blob, 3, true));
        for (WORD n = 0; n < 3; ++n) {
            Bytes index, success;
            putU16(index, n);
            putU32(success, 1);
            s.record(TVKOP_GETADDRESSINFO, index).record(TVKOP_OPENPRINTER).record(TVKOP_SENDSHEET_STRING);
            if (n == 0)
                s.record(TVKOP_CLOSEFAXHEADER).record(TVKOP_SENDSHEET_USERFORM);
            s.record(TVKOP_CLOSEPRINTER, success);
        }
        return s.bytes();
    }
    // Runs the stream as the spooler does for a job of this printer's RAW job `ownJob`,
    // with the spooler's faults set for the close.
    void runJob(const Bytes& stream, const KAVPLAT_SPOOLER_FAULTS& faults) {
        std::u16string docName = u"fax", datatype = u"RAW";
        DOC_INFO_1W doc{docName.data(), nullptr, datatype.data()};
        ownJob_ = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(ownJob_, 0u);
        INIDRIVER* job = startJob();
        ASSERT_NE(job, nullptr);
        passRecordsToCache(true);
        ASSERT_TRUE(write(job, stream).result);
        syncParser(job);
        EXPECT_FALSE(job->bJobFailed);
        headerFile_ = host(job->multiFax.pHeaderFile);
        bodyFile_ = host(job->multiFax.pBodyFile);
        KavPlat_SetSpoolerFaults(&faults);
        DrvSplClose(job);
        const KAVPLAT_SPOOLER_FAULTS none{};
        KavPlat_SetSpoolerFaults(&none);
        EXPECT_TRUE(EndDocPrinter(printer_.get()));
    }
    // The jobs of the printer in the order they started: status and the bytes they hold.
    struct Job {
        DWORD id;
        DWORD status;
        std::string bytes;
    };
    std::vector<Job> jobs() {
        std::vector<BYTE> buffer(8192);
        DWORD needed = 0, count = 0;
        EXPECT_TRUE(
            EnumJobsW(printer_.get(), 0, 16, 1, buffer.data(), DWORD(buffer.size()), &needed, &count));
        std::vector<Job> out;
        const auto* infos = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            KAVPLAT_JOB record{};
            EXPECT_TRUE(KavPlat_GetJob(printer_.get(), infos[i].JobId, &record));
            out.push_back({infos[i].JobId, record.Status, readHostFile(record.SpoolFile)});
        }
        return out;
    }
    static bool holds(const std::string& bytes, const char* text) {
        return bytes.find(text) != std::string::npos;
    }

    DWORD ownJob_ = 0;
    std::string headerFile_, bodyFile_;
};

TEST_F(FaxDestinations, EachDestinationIsItsOwnJobWithItsPartAndThePages) {
    ASSERT_NO_FATAL_FAILURE(runJob(threeDestinations(), KAVPLAT_SPOOLER_FAULTS{}));
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 3u);
    const char* names[] = {"DestZero", "DestOne", "DestTwo"};
    EXPECT_EQ(list[0].id, ownJob_);
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(names[n]);
        EXPECT_EQ(list[n].status & JOB_STATUS_PRINTED, DWORD(JOB_STATUS_PRINTED));
        for (size_t other = 0; other < 3; ++other)
            EXPECT_EQ(holds(list[n].bytes, names[other]), other == n);
        EXPECT_TRUE(holds(list[n].bytes, "Pages"));
        // The part comes before the pages.
        EXPECT_LT(list[n].bytes.find(names[n]), list[n].bytes.find("Pages"));
    }
    EXPECT_FALSE(std::filesystem::exists(headerFile_));
    EXPECT_FALSE(std::filesystem::exists(bodyFile_));
}

// The second destination's job cannot be opened: the first is complete in the spooler's
// job, the second is missing, the third is closed as failed and reaches no port.
TEST_F(FaxDestinations, ADestinationThatCannotBeOpenedFailsTheDestinationsAfterIt) {
    ASSERT_NO_FATAL_FAILURE(runJob(threeDestinations(), KAVPLAT_SPOOLER_FAULTS{1, 0, 0, 0, 0}));
    const std::vector<Job> list = jobs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, ownJob_);
    EXPECT_EQ(list[0].status & JOB_STATUS_PRINTED, DWORD(JOB_STATUS_PRINTED));
    EXPECT_TRUE(holds(list[0].bytes, "DestZero"));
    EXPECT_TRUE(holds(list[0].bytes, "Pages"));
    EXPECT_FALSE(holds(list[0].bytes, "DestOne") || holds(list[0].bytes, "DestTwo"));
    EXPECT_EQ(list[1].status & (JOB_STATUS_DELETED | JOB_STATUS_PRINTED), DWORD(JOB_STATUS_DELETED));
    EXPECT_TRUE(list[1].bytes.empty());
    EXPECT_FALSE(std::filesystem::exists(headerFile_));
    EXPECT_FALSE(std::filesystem::exists(bodyFile_));
}

} // namespace
} // namespace spooltest
