// Job output on a job context of the sample printer: stored pages replayed with a new
// colour mode, bin and matrix, the colour-code merge, the automatic-colour early flush,
// refusals, and through the parser the failed writes at the printer and at the form
// file, the form directory and the whole-job temporary file.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "byte_order.h"
#include "color/few_color.h"
#include "output/spool_buffer.h"
#include "output/job_output.h"
#include "setting_ids.h"
#include "settings/setting_fields.h"
#include "output/raw_job_fixture.h"

namespace spooltest {
namespace {

using kavtest::utf8;

constexpr WORD kNone = 0xFFFF;

// Big-endian KELPO operands, for the expected bytes.
std::string be16(int16_t v) {
    return {char(uint16_t(v) >> 8), char(v & 0xFF)};
}
std::string be32f(float v) {
    const uint32_t b = std::bit_cast<uint32_t>(v);
    return {char(b >> 24), char(b >> 16), char(b >> 8), char(b)};
}

// The start-page payload as the parser hands it on.
Bytes startPage(BYTE color, BYTE tray, BYTE paper, float width, float length, DWORD direction) {
    Bytes p{color, tray, paper};
    putF32(p, width);
    putF32(p, length);
    putU32(p, direction);
    return p;
}

class JobOutputTest : public RawPrintJobTest {
protected:
    void SetUp() override {
        RawPrintJobTest::SetUp();
        ctx_ = std::make_unique<INIDRIVER>();
        ctx_->hPrinter = printer_.get();
        // A printer language that takes the paper-direction record.
        ASSERT_TRUE(ddm_SetNumber(DDMID_PDLVERSION, &ctx_->devmode.tvk, &ctx_->printerData, 0x01020006));
    }
    void TearDown() override {
        ctx_.reset();
        RawPrintJobTest::TearDown();
    }
    // What reached the printer since the last call.
    std::string newlyPrinted() {
        _jobData_spool_flush(ctx_->pJobData.get());
        const std::string all = printed();
        const std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    int put(const std::string& bytes) {
        return jobOutput_spool_write(ctx_.get(), DWORD(bytes.size()), bytes.data());
    }
    // One stored page: a start-page event, raw bytes, and the colour mode and colours the
    // page ends with.
    void storePage(WORD page, BYTE bin, DWORD mode, std::initializer_list<DWORD> colors = {}) {
        INIDRIVER* ctx = ctx_.get();
        ASSERT_EQ(jobOutput_pageStoring_start(ctx, page, 0, 0x3E, colors.size() > 0, 15, 1), 0);
        ASSERT_EQ(jobOutput_redirect_startpage(ctx, startPage(0x11, bin, 9, 0, 0, 0).data()), 0);
        ASSERT_EQ(put("P" + std::to_string(page)), 0);
        FewColorInfo info;
        std::memcpy(&info, ctx->pageCtrl.receiverState, sizeof info);
        for (DWORD c : colors)
            fewColor_countColorsOnPixel(&info, c);
        std::memcpy(ctx->pageCtrl.receiverState, &info, sizeof info);
        ctx->wPageColorMode = WORD(mode);
        ASSERT_EQ(jobOutput_pageStoring_stop(ctx, page), 0);
    }

    size_t seen_ = 0;
    std::unique_ptr<INIDRIVER> ctx_;
};

TEST_F(JobOutputTest, AStoredPageReplaysWithANewColourModeBinAndMatrix) {
    INIDRIVER* ctx = ctx_.get();
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(jobOutput_pageStoring_init(ctx, 1, 4), 0);
    ASSERT_EQ(jobOutput_pageStoring_start(ctx, 1, 1, 0x3E, 0, 0, 0), 0);
    ctx->layoutInfo.outputPaper.paperId = 0x5A; // the output paper of the page
    ASSERT_EQ(jobOutput_redirect_startpage(ctx, startPage(1, 2, 9, 210.0f, 297.0f, 3).data()), 0);
    ASSERT_EQ(put("RAW1"), 0);
    const float stored[6] = {2, 0, 0, 2, 10, 20};
    ASSERT_EQ(jobOutput_redirect_setcoordinate(ctx, stored), 0);
    ASSERT_EQ(put("RAW2"), 0);
    ASSERT_EQ(jobOutput_redirect_showpage(ctx), 0);
    ASSERT_EQ(jobOutput_redirect_endpage(ctx), 0);
    ASSERT_EQ(jobOutput_pageStoring_stop(ctx, 1), 0);
    storePage(2, 4, 2); // a colour page beside it
    EXPECT_EQ(newlyPrinted(), "");

    ctx->layoutInfo.outputPaper.paperId = 0;
    const float m[6] = {0, 1, -1, 0, 100, 50};
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 1, 1 | 2 | 4 | 8, m, 2, 0, 5), 0);
    const std::string expected = std::string("Ec\x02\x05\x09", 5) + be32f(210.0f) + be32f(297.0f) + "AA" +
                                 be16(0) + be16(1) + be16(1) + be16(0) + be16(0) + be16(0) + "RAW1" + "Aa" +
                                 be32f(0) + be32f(2) + be32f(-2) + be32f(0) + be32f(80) + be32f(60) + "RAW2" +
                                 "FB" + "ED";
    EXPECT_EQ(newlyPrinted(), expected);
    EXPECT_EQ(ctx->wPageColorMode, 2u);
    EXPECT_EQ(ctx->layoutInfo.outputPaper.paperId, 0x5A) << "the stored output paper is back";
    EXPECT_EQ(ctx->pageCtrl.paperDirection, 3u);

    // Event flags 0: the raw bytes alone.
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 1, 0, m, kNone, 0, kNone), 0);
    EXPECT_EQ(newlyPrinted(), "RAW1RAW2");
    ASSERT_EQ(jobOutput_pageStoring_dispose(ctx), 0);
    EXPECT_EQ(jobOutput_close(ctx, 1), 0);
}

// The colour code of the replayed start page from the stored modes and colour counts.
TEST_F(JobOutputTest, TheReplayedColourCodeMergesBothPages) {
    INIDRIVER* ctx = ctx_.get();
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(jobOutput_pageStoring_init(ctx, 1, 2), 0);
    storePage(1, 7, 1);
    storePage(2, 7, 2);
    storePage(3, 7, 0);
    storePage(4, 7, 2, {0x102030, 0x405060, 0x708090});
    storePage(5, 7, 2, {0xA0B0C0, 0x102030, 0xD0E0F0});
    const struct {
        WORD page, other;
        DWORD forced;
        WORD bin;
        BYTE code, binCode;
    } cases[] = {
        {1, 2, 0, kNone, 2, 7},          {2, 1, 0, 3, 2, 3},
        {3, 1, 0, kNone, 1, 7},          {1, 2, 1, kNone, 3, 7},
        {4, kNone, 0, 0, 3 * 16 + 2, 0}, {4, 5, 0, kNone, 5 * 16 + 2, 7},
        {1, kNone, 0, kNone, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "page " << c.page << " other " << c.other << " forced " << c.forced);
        ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, c.page, 1, nullptr, c.other, c.forced,
                                                                  c.bin),
                  0);
        EXPECT_EQ(newlyPrinted(),
                  std::string("Ec") + char(c.code) + char(c.binCode) + "\x09" + "P" + std::to_string(c.page));
    }
    EXPECT_EQ(ctx->wReplayColorCount, 0u);
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 4, 0, nullptr, 5, 0, kNone), 0);
    EXPECT_EQ(ctx->wReplayColorCount, 5u);
    EXPECT_EQ(newlyPrinted(), "P4");
    EXPECT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 2, 1, nullptr, 2, 0, kNone), -1)
        << "P = Q";
    EXPECT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 6, 1, nullptr, kNone, 0, kNone), -1)
        << "not stored";
    EXPECT_EQ(newlyPrinted(), "");
}

// Automatic colour: the page is held until its colour is known, then the part so far is
// written with the decided code and the rest goes out directly, as an unstored page would.
TEST_F(JobOutputTest, AnAutomaticColourPageIsFlushedOnceItsColourIsDecided) {
    INIDRIVER* ctx = ctx_.get();
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(jobOutput_redirect_startpage(ctx, startPage(2, 1, 9, 0, 0, 0).data()), 0);
    ASSERT_EQ(put("DRAWMORE"), 0);
    ASSERT_EQ(jobOutput_redirect_showpage(ctx), 0);
    const std::string unstored = newlyPrinted();

    ASSERT_EQ(jobOutput_pageStoring_init(ctx, 1, 1), 0);
    ASSERT_EQ(jobOutput_pageStoring_start(ctx, 1, 0, 0x04, 0, 0, 0), 0);
    ASSERT_EQ(jobOutput_redirect_startpage(ctx, startPage(0, 1, 9, 0, 0, 0).data()), 0);
    ASSERT_EQ(put("DRAW"), 0);
    EXPECT_EQ(jobOutput_isFixedAutoColorMode(ctx), 0);
    EXPECT_EQ(jobOutput_informEndDDI(ctx), 0);
    EXPECT_EQ(newlyPrinted(), "") << "still undecided";
    ASSERT_EQ(jobOutput_setColorModeToColor(ctx), 0);
    EXPECT_EQ(jobOutput_setColorModeToColor(ctx), -1) << "decided";
    EXPECT_EQ(jobOutput_isFixedAutoColorMode(ctx), 1);
    ASSERT_EQ(jobOutput_informEndDDI(ctx), 0);
    EXPECT_EQ(ctx->wPageStoringFlags, 0u);
    ASSERT_EQ(put("MORE"), 0);
    ASSERT_EQ(jobOutput_redirect_showpage(ctx), 0);
    EXPECT_EQ(newlyPrinted(), unstored);
    EXPECT_EQ(jobOutput_pageStoring_dispose(ctx), 0) << "the stream's own dispose finds nothing left";
}

// A booklet side is stored while the pages on it are replayed out of the same store.
TEST_F(JobOutputTest, AStoredPageReplaysIntoAPageBeingStored) {
    INIDRIVER* ctx = ctx_.get();
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(jobOutput_pageStoring_init(ctx, 1, 1), 0);
    storePage(1, 3, 1);
    storePage(2, 3, 1);
    ASSERT_EQ(jobOutput_pageStoring_start(ctx, 3, 1, 0x3E, 0, 0, 0), 0);
    ASSERT_EQ(jobOutput_redirect_showpage(ctx), 0);
    ASSERT_EQ(put(std::string(3000, 'x')), 0); // past the spool buffer, between the reads
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 1, 1, nullptr, 2, 0, kNone), 0);
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 2, 1, nullptr, 1, 0, kNone), 0);
    ASSERT_EQ(jobOutput_redirect_endpage(ctx), 0);
    ASSERT_EQ(jobOutput_pageStoring_stop(ctx, 3), 0);
    EXPECT_EQ(newlyPrinted(), "");
    ASSERT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 3, 2 | 4, nullptr, kNone, 0, kNone), 0);
    EXPECT_EQ(newlyPrinted(), "FB" + std::string(3000, 'x') + "Ec\x01\x03\x09P1Ec\x01\x03\x09P2ED");
}

TEST_F(JobOutputTest, StepsOutOfOrderAreRefusedAndChangeNothing) {
    INIDRIVER* ctx = ctx_.get();
    EXPECT_EQ(jobOutput_pageStoring_init(ctx, 1, 4), -1) << "output not open";
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(jobOutput_pageStoring_init(ctx, 1, 4), 0);
    EXPECT_EQ(jobOutput_pageStoring_init(ctx, 1, 4), -1);
    EXPECT_EQ(jobOutput_pageStoring_stop(ctx, 1), -1);
    EXPECT_EQ(jobOutput_pageStoring_start(ctx, 2, 0, 0x06, 0, 0, 0), -1) << "out of sequence";
    EXPECT_EQ(jobOutput_pageStoring_start(ctx, 1, 0, 0x40, 0, 0, 0), -1) << "no such purpose";
    EXPECT_EQ(ctx->wPageStoringFlags, 0x8000u);
    ASSERT_EQ(jobOutput_pageStoring_start(ctx, 1, 0, 0x06, 0, 0, 0), 0);
    EXPECT_EQ(jobOutput_pageStoring_start(ctx, 2, 0, 0x06, 0, 0, 0), -1) << "a page is being stored";
    EXPECT_EQ(jobOutput_pageStoring_dispose(ctx), -1);
    EXPECT_EQ(ctx->wPageStoringFlags, 0x8007u);
    EXPECT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 1, 1, nullptr, kNone, 0, kNone), -1);
    ASSERT_EQ(jobOutput_pageStoring_stop(ctx, 1), 0);
    EXPECT_EQ(ctx->wStoredPageCount, 1u);
    ASSERT_EQ(jobOutput_close(ctx, 1), 0);
    EXPECT_EQ(jobOutput_output_aStoredPage_withOtherPageColor(ctx, 1, 1, nullptr, kNone, 0, kNone), -1)
        << "output closed";
}

TEST_F(JobOutputTest, TheWholeJobTemporaryFileTakesTheOutputUntilItStops) {
    INIDRIVER* ctx = ctx_.get();
    ASSERT_EQ(jobOutput_open(ctx, printer_.get(), nullptr, u"doc", 0), 0);
    ASSERT_EQ(put("head"), 0);
    ASSERT_EQ(jobOutput_changeSpool_toTmpFile(ctx), 0);
    ASSERT_NE(ctx->pTmpFileName, nullptr);
    ASSERT_EQ(put("whole job"), 0);
    ASSERT_EQ(jobOutput_stopSpool_toTmpFile(ctx), 0);
    ASSERT_EQ(put(" tail"), 0);
    EXPECT_EQ(newlyPrinted(), "head tail");
    const std::string file = host(ctx->pTmpFileName);
    EXPECT_EQ(readHostFile(file), "whole job");
    EXPECT_EQ(jobOutput_releasejobOutInfo(&ctx->pTmpFileName), 0);
    EXPECT_EQ(ctx->pTmpFileName, nullptr);
    EXPECT_FALSE(hostFileExists(file));
}

// Form directories are made level by level; the drive and a UNC prefix are never made.
TEST_F(JobOutputTest, AFormDirectoryIsMadeLevelByLevel) {
    EXPECT_TRUE(_CreateFormDirectory(u"C:\\Forms\\Kav\\Sub"));
    EXPECT_TRUE(std::filesystem::is_directory(host(u"C:\\Forms\\Kav\\Sub")));
    EXPECT_TRUE(_CreateFormDirectory(u"C:/Forms/Kav/Sub/"));
    EXPECT_TRUE(_CreateFormDirectory(u"\\Forms\\Two"));
    EXPECT_TRUE(std::filesystem::is_directory(host(u"C:\\Forms\\Two")));
    EXPECT_FALSE(_CreateFormDirectory(u"\\\\server\\share\\forms")) << "the share does not exist";
    EXPECT_FALSE(_CreateFormDirectory(u""));
    // A share of server, share and one folder: only that folder is made, in the share's
    // folder of the machine root (docs/machine.md).
    std::filesystem::create_directories(root() + "/UNC/server/share");
    EXPECT_TRUE(_CreateFormDirectory(u"\\\\server\\share\\forms"));
    EXPECT_TRUE(std::filesystem::is_directory(root() + "/UNC/server/share/forms"));
    EXPECT_FALSE(std::filesystem::exists(root() + "/C/server"));
}

// Through the parser: the form settings of the job decide the file; failed writes at the
// printer and at the form file fail the job.
class JobOutputStreamTest : public RawPrintJobTest {
protected:
    static void setText(INIDRIVER* job, WORD id, const char16_t* text) {
        std::lock_guard<std::mutex> lock(job->handoffLock);
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(text);
        ASSERT_TRUE(
            cdm_SetValue(id, &job->devmode.tvk, &job->printerData, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &slot));
    }
    // A job whose form settings are given; the answer of its whole stream.
    bool runFormJob(const char16_t* directory, const char16_t* name) {
        INIDRIVER* job = startJob();
        EXPECT_NE(job, nullptr);
        setText(job, 1829, directory);
        setText(job, 338, name);
        const bool ok = run(job, StreamBuilder()
                                     .record(TVKOP_OPEN)
                                     .record(TVKOP_FORMREGISTER_SPOOL)
                                     .record(TVKOP_SHOWPAGE)
                                     .record(TVKOP_FORMREGISTER_STOP)
                                     .record(TVKOP_ENDPAGE)
                                     .record(TVKOP_CLOSE)
                                     .bytes());
        DrvSplClose(job);
        return ok;
    }
    // The stream's answer once the parser has done every record: a lone byte after it
    // is taken only when the parser waits for the next header. A failed record fails the job.
    static bool run(INIDRIVER* job, const Bytes& stream) {
        const bool written = write(job, stream).result != FALSE;
        const bool synced = write(job, Bytes{0x00}).result != FALSE;
        EXPECT_EQ(written && synced, job->bJobFailed == FALSE);
        return written && synced;
    }
};

TEST_F(JobOutputStreamTest, AFailedPrinterWriteFailsTheJob) {
    const KAVPLAT_SPOOLER_FAULTS failNext{0, 0, 1, 0, 0};
    KavPlat_SetSpoolerFaults(&failNext);
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(
        run(job, StreamBuilder().record(TVKOP_OPEN).record(TVKOP_SHOWPAGE).record(TVKOP_CLOSE).bytes()));
    EXPECT_TRUE(job->bJobFailed);
    DrvSplClose(job);
}

TEST_F(JobOutputStreamTest, TheFormFileHoldsTheBytesBetweenOnAndOff) {
    ASSERT_TRUE(runFormJob(u"C:\\Forms\\Kav", u"INV1"));
    EXPECT_EQ(readHostFile(host(u"C:\\Forms\\Kav\\INV1.vfd")), "FB");
    EXPECT_EQ(printed(), "FBED");
}

// A form directory on a share of the network: the share's folder of the machine root
// (docs/machine.md) gets the form's folder and file.
TEST_F(JobOutputStreamTest, AFormDirectoryOnAShareHoldsTheFormFile) {
    std::filesystem::create_directories(root() + "/UNC/FileServer/Forms");
    ASSERT_TRUE(runFormJob(u"\\\\fileserver\\forms\\Kav", u"INV3"));
    EXPECT_EQ(readHostFile(root() + "/UNC/FileServer/Forms/Kav/INV3.vfd"), "FB");
    EXPECT_EQ(printed(), "FBED");
}

TEST_F(JobOutputStreamTest, AFailedFormFileWriteAsksAndCancelFailsTheJob) {
    setDword(u"MessageBoxAnswer", IDCANCEL);
    KavPlat_FailFileWrites(0, 1, 0);
    EXPECT_FALSE(runFormJob(u"C:\\Forms", u"INV2"));
    EXPECT_NE(boxes().find("\t警告\tフォームファイルに書き込めませんでした。"), std::string::npos) << boxes();
}

// A form name or directory that would leave its place is not used: the user may print
// on without the form file, or stop.
TEST_F(JobOutputStreamTest, AnUnsafeFormPathAsksWhetherToPrintWithoutTheForm) {
    const struct {
        const char16_t* directory;
        const char16_t* name;
    } unsafe[] = {
        {u"C:\\Windows\\Temp", u"..\\evil"},  {u"C:\\Forms", u"C:evil"},       {u"C:\\Forms", u"a?b"},
        {u"C:\\Forms\\..\\Windows", u"evil"}, {u"\\\\server\\share", u"evil"}, {u"", u"evil"},
    };
    setDword(u"MessageBoxAnswer", IDOK);
    for (const auto& u : unsafe) {
        SCOPED_TRACE(utf8(u.directory) + " | " + utf8(u.name));
        const size_t before = boxes().size();
        EXPECT_TRUE(runFormJob(u.directory, u.name));
        EXPECT_NE(boxes().find("フォームファイルの保存先を作成できませんでした。", before),
                  std::string::npos);
    }
    EXPECT_FALSE(hostFileExists(host(u"C:\\Windows\\evil.vfd")));
    EXPECT_FALSE(hostFileExists(host(u"C:\\Forms\\a?b.vfd")));
    std::string everyJob;
    for (size_t i = 0; i < std::size(unsafe); ++i)
        everyJob += "FBED";
    EXPECT_EQ(printed(), everyJob);
    setDword(u"MessageBoxAnswer", IDCANCEL);
    EXPECT_FALSE(runFormJob(u"C:\\Forms", u".."));
}

} // namespace
} // namespace spooltest
