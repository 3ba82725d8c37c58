// The job layer called on a device of the sample printer as its drawing calls and page
// sequencing call it: the lazy page start of a drawing call, drawing outside a document,
// a reset while a page is open, and the tray and paper decisions of a sheet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddd/ddd_records.h"
#include "fax_blob.h"
#include "document_state/document_state.h"
#include "pages/page_sequencing.h"
#include "setting_ids.h"
#include "job_stream.h"
#include "stream_writers/sample_pdev_fixture.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/setting_values.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

// A setting number and its value, for tests that change several settings in a row.
struct Set {
    WORD id;
    DWORD value;
};

// Returns the names of the records written so far as one string. The recorder is asked twice: with
// no buffer it returns the byte count, then it fills a buffer of that size.
std::string recordNames() {
    std::vector<BYTE> bytes(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
    KavPlat_RecordedEngineWrites(bytes.data(), DWORD(bytes.size()), nullptr);
    return jobtest::joined(jobtest::readStream(bytes).names);
}

class JobControl : public streamtest::SamplePdevTest {
protected:
    void SetUp() override {
        // The base fixture creates the device that set() writes to, so it has to run first.
        streamtest::SamplePdevTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone. Without this
        // check the settings below would be written through a device that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        set(295, 1);
        set(270, 1); // monochrome: no page is stored for its colours
    }
    // Writes straight into the settings of the open device, without a reset of the device context.
    void set(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, &pdev_->settings.tvk, pdev_->printerData, value);
    }
    bool startDoc() {
        DOCINFOW info{sizeof(DOCINFOW), u"Job", nullptr, nullptr, 0};
        return StartDocW(dc_, &info) > 0;
    }
    // Prints one empty page as a document of its own, recorded from its start.
    void printOneEmptyPage() {
        // Restarts the recording, so that recordNames() shows this document alone and nothing an
        // earlier one wrote.
        record();
        // The assertions end this function and not the calling test, which is why callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(startDoc()) << GetLastError();
        ASSERT_GT(StartPage(dc_), 0);
        ASSERT_GT(EndPage(dc_), 0);
        ASSERT_GT(EndDoc(dc_), 0);
    }
};

// A monochrome job of one page on which nothing was drawn (FF: the printer language of
// the sample, 2.0.7, takes the thin-line and subpath flags).
const std::string kOnePage = "F6FF F4FF FCFF FBFF DCFF DBFF D6FF D5FF D4FF FCFF FBFF EA EP EP FA "
                             "E7FF D5FF D4FF EDFF EP ECFF FF EP EBFF EAFF EP D4FF EP EB F3FF F5FF ";

TEST_F(JobControl, ADrawingCallStartsThePageItsDocumentOpenedAndThePageEndsAsAnEmptyOne) {
    ASSERT_TRUE(startDoc());
    ASSERT_GT(StartPage(dc_), 0);
    // The drawing call opens the page lazily. Afterwards the state holds the enabled, document,
    // physical page and logical page bits and no others.
    EXPECT_EQ(jobCtrl_informStartDDI(pdev_), 0);
    EXPECT_EQ(pdev_->pageControl.jobState,
              JOBSTATE_ENABLED | JOBSTATE_DOCINFO | JOBSTATE_PHYSICAL_PAGE | JOBSTATE_LOGICAL_PAGE);
    // A second drawing call on the open page starts nothing more.
    EXPECT_EQ(jobCtrl_informStartDDI(pdev_), 0);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    // The repeated call must leave no trace: the stream equals that of a page on which nothing was
    // drawn.
    EXPECT_EQ(recordNames(), kOnePage);
}

TEST_F(JobControl, ADrawingCallOutsideADocumentFailsTheDevicesNextPage) {
    // With no document there is no page to start, so the call returns -1 and marks the device as
    // failed. That mark is what refuses the page start below.
    EXPECT_EQ(jobCtrl_informStartDDI(pdev_), -1);
    EXPECT_NE(pdev_->deviceFlags & PDEV_OUTPUT_FAILED, 0u);
    // With no document started since, the device's next page start fails.
    SURFOBJ* so = EngLockSurface(HSURF(pdev_->surface));
    ASSERT_NE(so, nullptr);
    // The driver entry is called directly, without StartDocW, so nothing clears the failure mark
    // in between.
    EXPECT_FALSE(DDI_DrvStartPage(so));
    EngUnlockSurface(so);
}

TEST_F(JobControl, ADrawingCallBeforeStartDocFailsNoLaterDocument) {
    SelectObject(dc_, GetStockObject(NULL_PEN));
    // Drawing outside a document sets the failure mark, as the check below confirms. A document
    // started later has to drop it, or its first page start would fail.
    Rectangle(dc_, 10, 10, 100, 100);
    ASSERT_NE(pdev_->deviceFlags & PDEV_OUTPUT_FAILED, 0u);
    // Each later document on the context is a whole job.
    for (int document = 0; document < 2; ++document) {
        // The second round shows that the first document leaves no state behind that would change
        // the next one.
        SCOPED_TRACE(document);
        ASSERT_NO_FATAL_FAILURE(printOneEmptyPage());
        EXPECT_EQ(recordNames(), kOnePage);
    }
}

TEST_F(JobControl, AFailedWriteFailsItsDocumentToItsEndAndTheNextDocumentAgainWhole) {
    SURFOBJ* so = EngLockSurface(HSURF(pdev_->surface));
    ASSERT_NE(so, nullptr);
    record(1); // the document's first write to the spooler fails
    // A writable string, because the entry point takes a non-const name.
    std::u16string name = u"Failed";
    // The start of the document succeeds even though the first write is set to fail; the failure
    // shows at the first page start.
    ASSERT_TRUE(DDI_DrvStartDoc(so, name.data(), 1));
    EXPECT_FALSE(DDI_DrvStartPage(so));
    EXPECT_NE(pdev_->deviceFlags & PDEV_OUTPUT_FAILED, 0u);
    // Within its document the failure holds: no page starts.
    EXPECT_FALSE(DDI_DrvStartPage(so));
    // The end of the document must report the failure too, so that the caller does not take the
    // job for a complete one.
    EXPECT_FALSE(DDI_DrvEndDoc(so, 0));
    EngUnlockSurface(so);
    // One write was attempted in the whole document. After it failed, neither the second page
    // start nor the document end wrote again.
    EXPECT_EQ(calls(), 1u);
    ASSERT_NO_FATAL_FAILURE(printOneEmptyPage());
    EXPECT_EQ(recordNames(), kOnePage);
}

TEST_F(JobControl, ADocumentDrawnOnBeforeItsFirstPageStartEndsItsJob) {
    const DWORD resolution =
        kavtest::settingNumber(DDMID_PATTERNRESOLUTION, &pdev_->settings.tvk, pdev_->printerData);
    // A resolution of zero would make the comparison with the FA payload below meaningless.
    ASSERT_NE(resolution, 0u);
    ASSERT_TRUE(startDoc());
    // The drawing call opens the job and its page; the page start that follows finds
    // them open.
    SelectObject(dc_, GetStockObject(NULL_PEN));
    ASSERT_TRUE(Rectangle(dc_, 10, 10, 100, 100)) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    // Read here and not through recordNames(), because the payloads are needed as well as the
    // names.
    std::vector<BYTE> bytes(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
    KavPlat_RecordedEngineWrites(bytes.data(), DWORD(bytes.size()), nullptr);
    const jobtest::Stream s = jobtest::readStream(bytes);
    // The job ends as one whose first page was started: its footer and its close.
    EXPECT_EQ(jobtest::joined(s.names),
              "F6FF F4FF DCFF DBFF D6FF D5FF D4FF FCFF FBFF EA EP EP FA E7FF D5FF D4FF EDFF EP ECFF FF "
              "AR AL AM AJ AK CG EP EBFF EAFF EP D4FF EP EB F3FF F5FF ");
    // FA carries the job's pattern resolution: u8 1, u16 dpi.
    for (size_t i = 0; i < s.names.size(); ++i)
        if (s.names[i] == "FA") {
            // The resolution is stored low byte first after the leading 1: 600, for example, would
            // be the bytes 58 02.
            ASSERT_EQ(s.payloads[i].size(), 3u);
            EXPECT_EQ(s.payloads[i][0], 1u);
            EXPECT_EQ(DWORD(s.payloads[i][1] | s.payloads[i][2] << 8), resolution);
        }
}

TEST_F(JobControl, WhileHeadersAreDrawnDrawingCallsStartNoPage) {
    ASSERT_TRUE(startDoc());
    ASSERT_GT(StartPage(dc_), 0);
    ASSERT_EQ(jobCtrl_informStartDDI(pdev_), 0);
    // Stamps need a stamp kind of the job; the header flag alone is kept.
    EXPECT_EQ(jobCtrl_setStampDrawMode(pdev_, TRUE, FALSE), -1);
    EXPECT_EQ(jobCtrl_setStampDrawMode(pdev_, FALSE, TRUE), 0);
    // Closes the open page, so that a page started by the next drawing call would show both in the
    // state bits and in the records.
    ASSERT_GT(EndPage(dc_), 0);
    EXPECT_EQ(jobCtrl_isStampDrawMode(pdev_), 1);
    const std::string before = recordNames();
    // Returns 0 like a normal drawing call, but the logical page bit stays clear and the stream
    // does not grow.
    EXPECT_EQ(jobCtrl_informStartDDI(pdev_), 0);
    EXPECT_EQ(pdev_->pageControl.jobState & JOBSTATE_LOGICAL_PAGE, 0u);
    EXPECT_EQ(recordNames(), before);
}

TEST_F(JobControl, AResetWhileAPageIsOpenFailsAndTheJobGoesOnWhole) {
    ASSERT_TRUE(startDoc());
    ASSERT_GT(StartPage(dc_), 0);
    ASSERT_EQ(jobCtrl_informStartDDI(pdev_), 0);
    // The device's own settings are passed back, so the request brings no new values; the open
    // page is what makes it fail.
    EXPECT_EQ(ResetDCW(dc_, reinterpret_cast<DEVMODEW*>(&pdev_->settings)), nullptr);
    // The context must keep the same device, and that device its job data. Had either moved to a
    // new device, the page could not be ended and the stream would not match below.
    EXPECT_EQ(KavPlat_GetDevicePdev(dc_), pdev_);
    EXPECT_NE(pdev_->jobData, nullptr);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    EXPECT_EQ(recordNames(), kOnePage);
}

TEST_F(JobControl, AFaxJobForSeveralDestinationsRepeatsItsSendSheetAndPagesPerDestination) {
    pdev_->faxDevice = 1;
    for (const Set& s : {Set{376, 1}, Set{377, 0}, Set{379, 0}, Set{380, 3}, Set{381, 0}})
        set(s.id, s.value);
    // A block with room for three destinations. Only the header is filled in; the destination
    // entries stay zero.
    std::vector<BYTE> block(dfax_BlobSize(3));
    DFaxHeader header{};
    std::memcpy(header.szMagic, DFAX_MAGIC, DFAX_MAGIC_BYTES);
    header.wCount = 3;
    std::memcpy(block.data(), &header, sizeof header);
    ASSERT_TRUE(startDoc());
    // The destinations are handed over after the document start and before the first page.
    ASSERT_EQ(jobCtrl_setFaxInfo(pdev_, DWORD(block.size()), block.data()), 0);
    EXPECT_EQ(page_faxState(pdev_)->repeatPerDestination, 1u);
    for (int p = 0; p < 2; ++p)
        ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
    // The job header waits for the destinations; every page is stored once and replayed
    // for the first destination, whose job alone carries the pages.
    std::string expected = "F6FF F4FF FCFF DFFF D9FF FCFF FBFF DCFF DBFF D6FF D5FF D4FF FCFF FBFF E0FF ";
    // Each page is stored between F1FF and F0FF. The first one also carries F2FF, which opens the
    // stored part and is not repeated.
    for (int p = 0; p < 2; ++p)
        expected += std::string(p == 0 ? "E7FF F2FF F1FF " : "E7FF F1FF ") +
                    "D5FF D4FF EDFF EP ECFF FF EP EBFF EAFF EP F0FF ";
    expected += "D4FF ";
    // The send sheet, which is written again for each of the three destinations.
    const std::string sheet = "E4FF E6FF EA EP EP FA EDFF ECFF E2FF E1FF EP EBFF EAFF EP ";
    // The two EE00 replay the two stored pages and stand in the first destination's part alone.
    // The other two parts consist of the sheet and the closing E5FF.
    expected += sheet + "DAFF EE00 EE00 EP EB E5FF " + sheet + "E5FF " + sheet + "E5FF ";
    expected += "EF00 F3FF F5FF ";
    EXPECT_EQ(recordNames(), expected);
}

TEST_F(JobControl, AWhiteBannerPageOfATwoSidedJobGoesOutUnchargedAndEndsItsSection) {
    set(8205, 0x01020000);
    set(332, 2);
    set(16, 2);
    ASSERT_TRUE(startDoc());
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
    // The banner page comes between the job header and the first E7FF. It has ECFF FE where the
    // document's page has ECFF FF, contains no EP or EBFF, and closes with FC.
    EXPECT_EQ(recordNames(), "F6FF F4FF FCFF FBFF DCFF DBFF D6FF D5FF D4FF FCFF FBFF EA EP EP FA "
                             "D5FF D4FF EDFF ECFF FE EAFF FC "
                             "E7FF D5FF D4FF EDFF EP ECFF FF EP EBFF EAFF EP D4FF EP EB F3FF F5FF ");
}

TEST_F(JobControl, AResetInAJobKeepsTheJobsSettingsButTakesTheNewPaperAndOrientation) {
    ASSERT_TRUE(startDoc());
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    // A copy of the settings, so that the changed values reach the device through the reset and
    // not directly. It hides the fixture's record() inside this test.
    TVKDEVMODEEX record = pdev_->settings;
    kavtest::setSettingNumber(7, &record.tvk, pdev_->printerData, 2);
    kavtest::setSettingNumber(16, &record.tvk, pdev_->printerData, 2);
    const DWORD oldDuplex = kavtest::settingNumber(16, &pdev_->settings.tvk, pdev_->printerData);
    // The old value has to differ from the requested 2, or keeping it could not be told from
    // taking the new one.
    ASSERT_NE(oldDuplex, 2u);
    ASSERT_EQ(ResetDCW(dc_, reinterpret_cast<DEVMODEW*>(&record)), dc_) << GetLastError();
    // Fetched again from the context, because a successful reset can put another device behind it.
    auto* after = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
    EXPECT_EQ(kavtest::settingNumber(7, &after->settings.tvk, after->printerData), 2u);
    // Setting 16 was requested as 2 but keeps the value the job started with, while setting 7
    // above takes the new one.
    EXPECT_EQ(kavtest::settingNumber(16, &after->settings.tvk, after->printerData), oldDuplex);
    // Compared with the mask itself and not with zero, so the check holds only if the complete
    // mask is set.
    EXPECT_EQ(after->pageControl.jobState & JOBSTATE_RESET, JOBSTATE_RESET);
    EXPECT_NE(after->deviceFlags & PDEV_CONTINUED_JOB, 0u);
    // The job has to remain usable: the device behind the context after the reset prints another
    // page and ends the document.
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
}

TEST_F(JobControl, AFormRegistrationStoresItsPageAndRegistersItAtTheDocumentEnd) {
    set(336, 1);
    kavtest::setSettingText(338, &pdev_->settings.tvk, pdev_->printerData, u"Logo");
    ASSERT_TRUE(startDoc());
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
    // The page shows nothing of its own (no 0xEBFF): it becomes the form.
    EXPECT_EQ(recordNames(), "F6FF F4FF FCFF FBFF DCFF DBFF D6FF D5FF D4FF FCFF FBFF "
                             "E7FF F2FF F1FF D5FF D4FF EDFF EP ECFF FF EP EAFF EP F0FF D4FF "
                             "DEFF EA EP EP EE EE00 EF EP EB DDFF EF00 F3FF F5FF ");
}

TEST_F(JobControl, TwoPagesPerSheetEndASheetAtEverySecondPageAndTheDocumentEndsTheLastOne) {
    set(295, 2);
    set(264, 1);
    ASSERT_TRUE(startDoc());
    // Three pages at two a sheet leave the second sheet half filled when the document ends.
    for (int p = 0; p < 3; ++p)
        ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
    const std::string header = "F6FF F4FF FCFF FBFF DCFF DBFF D6FF D5FF D4FF FCFF FBFF EA EP EP FA ";
    const std::string sheet = "E7FF D5FF D4FF EDFF ";
    const std::string page = "EP ECFF FF EP ";
    // The first sheet holds two page groups. The second holds one, and a lone EP stands where its
    // second page would have been.
    EXPECT_EQ(recordNames(), header + sheet + page + page + "EBFF EAFF EP " + sheet + page +
                                 "EP EBFF EAFF EP D4FF EP EB F3FF F5FF ");
    // Sheets and pages are counted apart: three logical pages give two physical ones.
    EXPECT_EQ(pdev_->pageControl.physicalPage, 2);
    EXPECT_EQ(pdev_->pageControl.logicalPagesDone, 3);
}

TEST_F(JobControl, TheTrayOfEachSheetFollowsTheBannerSheetRules) {
    struct Case {
        const char* what;
        DWORD source; // setting 13; 15 hands the choice to setting 265 (2)
        WORD sides;
        WORD pagesPerSheet;
        WORD physicalPage;
        DWORD coverFlag;
        WORD tray;        // expected
        DWORD bannerMode; // expected afterwards
    };
    // The banner tray 3 feeds the first sheet alone. One-sided, that is physical page 0;
    // two-sided, pages 0 and 1 are its two faces, so page 1 still answers 3 unless the cover flag
    // is set. Once the banner mode ends, source 15 gives tray 2 from setting 265. A source of 1 is
    // used as it is and switches the banner mode off at once. The N-up case keeps the job tray
    // preset below, 1.
    const Case cases[] = {
        {"one-sided, first sheet from the banner tray", 15, 1, 1, 0, 0, 3, 1},
        {"one-sided, later sheets from the job's tray", 15, 1, 1, 1, 0, 2, 0},
        {"two-sided, second face still from the banner tray", 15, 2, 1, 1, 0, 3, 1},
        {"two-sided with a cover sheet, second face from the job's tray", 15, 2, 1, 1, 1, 2, 0},
        {"two-sided, third face from the job's tray", 15, 2, 1, 2, 0, 2, 0},
        {"a tray the application chose feeds no banner sheet", 1, 1, 1, 0, 0, 1, 0},
        {"N-up sheets take the job's tray", 15, 1, 2, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(13, c.source);
        set(265, 2);
        // Set again for each case, because the call under test changes the banner mode and the job
        // tray.
        pdev_->jobInfo.bannerMode = 1;
        pdev_->jobInfo.bannerTray = 3;
        pdev_->jobInfo.jobTray = 1;
        pdev_->jobInfo.sides = c.sides;
        pdev_->jobInfo.booklet = 0;
        pdev_->jobInfo.coverFlag = c.coverFlag;
        pdev_->layoutInfo.nupCount = c.pagesPerSheet;
        pdev_->pageControl.physicalPage = c.physicalPage;
        WORD tray = 0;
        _getInputTray_ofPage(pdev_, &tray);
        EXPECT_EQ(tray, c.tray);
        EXPECT_EQ(pdev_->jobInfo.bannerMode, c.bannerMode);
        if (c.physicalPage == 0) {
            // On the first page the job's tray is settled even while the banner tray feeds the
            // sheet, so that later sheets can fall back on it.
            EXPECT_EQ(pdev_->jobInfo.jobTray, c.source == 15 ? 2 : c.source);
        }
    }
}

TEST_F(JobControl, ThePaperArgumentDescribesFixedAndVariablePapers) {
    struct Case {
        const char* what;
        WORD portraitArg;
        bool variable;
        WORD width, length;
        int result;
        BYTE argument;
        FLOAT widthMm, lengthMm;
    };
    // Lengths are in tenths of a millimetre, so 2100 by 2970 comes out as 210 by 297 mm. The
    // argument 'Q' carries the size with it; any other argument leaves the size at 0. A variable
    // paper is matched against known sizes first, and A4 gives 5. The failing case returns -1 but
    // still fills in 'Q' and the size.
    const Case cases[] = {
        {"no argument: the size", 0, false, 2100, 2970, 0, 'Q', 210, 297},
        {"fixed paper: its argument alone", 7, false, 2970, 4200, 0, 7, 0, 0},
        {"fixed paper sized by the printer", 'Q', false, 1480, 2100, 0, 'Q', 148, 210},
        {"variable paper of A4 size", 'Q', true, 2100, 2970, 0, 5, 0, 0},
        {"variable paper of another size", 'Q', true, 1000, 1500, 0, 'Q', 100, 150},
        {"variable paper without the size argument", 7, true, 1000, 1500, -1, 'Q', 100, 150},
    };
    // The device's own paper record is put aside here and put back after the loop, because the
    // replacement is a local object that ends with each round.
    Paper* own = pdev_->outputForm.paperRecord;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paper paper{};
        paper.header.kind = DDD_KIND_PAPER;
        paper.portraitArg = c.portraitArg;
        paper.sizeLower.width = 900;
        paper.sizeLower.length = 1400;
        // Equal lower and upper sizes make the paper fixed; a wider upper size makes it variable.
        // 1000 by 1500 and A4 both lie within 900 by 1400 and 3000 by 4300.
        paper.sizeUpper.width = c.variable ? 3000 : 900;
        paper.sizeUpper.length = c.variable ? 4300 : 1400;
        pdev_->outputForm.paperRecord = &paper;
        // The size reported comes from the layout and not from the paper record: the fixed paper
        // here is 900 by 1400, yet the result is 148 by 210.
        pdev_->layoutInfo.outputPaper.width = c.width;
        pdev_->layoutInfo.outputPaper.length = c.length;
        BYTE argument = 0;
        // Started at -1 so that an expected 0 proves the function wrote it.
        FLOAT width = -1, length = -1;
        EXPECT_EQ(_getPaperArg(pdev_, &argument, &width, &length), c.result);
        EXPECT_EQ(argument, c.argument);
        EXPECT_EQ(width, c.widthMm);
        EXPECT_EQ(length, c.lengthMm);
    }
    // The loop uses EXPECT checks alone, so a failed case does not skip this line and leave the
    // device pointing at a dead object.
    pdev_->outputForm.paperRecord = own;
}

} // namespace
