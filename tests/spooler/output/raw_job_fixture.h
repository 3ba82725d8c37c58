// A RAW print job started on the sample printer's handle, whose spool file shows what the
// job output wrote, and the machine's message boxes so far. Faults of the spooler and of
// file writes that a test set are cleared at its end.
#pragma once

#include <string>

#include "support/spooler_job_fixture.h"

namespace spooltest {

class RawPrintJobTest : public SpoolerJobTest {
protected:
    void SetUp() override {
        SpoolerJobTest::SetUp();
        std::u16string docName = u"raw job", datatype = u"RAW";
        DOC_INFO_1W doc{docName.data(), nullptr, datatype.data()};
        jobId_ = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(jobId_, 0u);
    }
    void TearDown() override {
        const KAVPLAT_SPOOLER_FAULTS none{};
        KavPlat_SetSpoolerFaults(&none);
        KavPlat_FailFileWrites(0, 0, 0);
        EndDocPrinter(printer_.get());
        SpoolerJobTest::TearDown();
    }
    // Every byte the print job received so far.
    std::string printed() {
        KAVPLAT_JOB job{};
        EXPECT_TRUE(KavPlat_GetJob(printer_.get(), jobId_, &job));
        return readHostFile(job.SpoolFile);
    }
    std::string boxes() const {
        const std::string log = KavPlat_MessageBoxLogPath();
        return hostFileExists(log) ? readHostFile(log) : "";
    }

    DWORD jobId_ = 0;
};

} // namespace spooltest
