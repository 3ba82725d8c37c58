// The job information comment on the job context: a job of mixed papers and colour
// modes through the parser, read in pieces as the job-control tail reads it; the job
// items and page parts that the job records give; the record's life in the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/inidriver.h"
#include "job_info/job_info_comment.h"
#include "job_control_head/vjcl_comment.h"
#include "support/kelpo_capture.h"
#include "winapi/kavplat.h"

namespace spooltest {
namespace {

// Turns job records into the job information comment and checks its lines word for word. One path
// feeds a record stream to the parser, which fills the context while the pages run through; the
// other writes the records straight into a bare INIDRIVER and calls the comment functions itself.
// On both, page information is recorded before vjclcmnt_setJobInfo, and the text is then drained
// with readComment. The state they share is the context's pComment record, which has to exist from
// the first page to the last piece read.
constexpr char kPrefix[] = "@PJL COMMENT QDJOBINFO ";

// The payload is the memory image of the struct, so T has to be trivially copyable, and numbers go
// in with the host's byte order.
template <class T> Bytes bytesOf(const T& record) {
    Bytes b(sizeof record);
    std::memcpy(b.data(), &record, sizeof record);
    return b;
}

// The comment as the tail reads it: pieces of the comment's buffer size until no more.
std::string readComment(INIDRIVER* ctx, size_t* pieces = nullptr) {
    std::string text;
    const DWORD size = vjclcmnt_bufferSizeComment();
    // Starts as non-zero so that the loop asks for a first piece; from then on the callee sets it,
    // and 0 means the last piece has been given.
    DWORD more = 1;
    size_t n = 0;
    // The cap of 1000 pieces ends the loop with a failed comparison instead of a hang if the
    // answer stays at "more".
    while (more != 0 && n < 1000) {
        // A new zeroed buffer for each piece keeps bytes of the previous piece from passing as
        // text of this one.
        std::vector<BYTE> buffer(size);
        const int written = vjclcmnt_getVJCLComment(ctx, buffer.data(), &more);
        // Leaving here also protects the index below, which would wrap round for a count of 0 or
        // less.
        if (written <= 0) {
            ADD_FAILURE() << "piece " << n << " answered " << written;
            break;
        }
        // As no line is split between two pieces, plain appending gives back the whole text.
        EXPECT_EQ(buffer[size_t(written) - 1], '\n') << "a piece ends with a whole line";
        text.append(reinterpret_cast<const char*>(buffer.data()), size_t(written));
        ++n;
    }
    if (pieces != nullptr)
        *pieces = n;
    return text;
}

// The item texts of the comment, one per line.
std::vector<std::string> itemsOf(const std::string& text) {
    // Splits at line feeds and strips the prefix. A last line without a line feed is still taken:
    // the npos length makes substr run to the end, and the position then moves to text.size(),
    // which ends the loop.
    std::vector<std::string> items;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << line;
        // sizeof counts the terminating zero, so 24 - 1 = 23 characters are dropped. A line of the
        // prefix alone becomes "", which the job cases count on; a line shorter than the prefix
        // would make substr throw.
        items.push_back(line.substr(sizeof kPrefix - 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return items;
}

// Sides are in tenths of a millimetre: 2100 by 2970 is printed as 210.0X297.0. The fields not
// given stay zero.
PaperInfo paper(WORD id, WORD width, WORD length) {
    PaperInfo p{};
    p.paperId = id;
    p.width = width;
    p.length = length;
    return p;
}

// ---- a whole job through the parser ------------------------------------------------

class CommentJobTest : public KelpoJobTest {};

// One page of the stream. The kind and the colour mode travel in separate records and together
// decide the MODE part: kind 0 gives EMPTY, kind 1 gives MONOCHROME even with colour mode 2, and
// kind 2 follows the colour mode.
struct StreamPage {
    PaperInfo output;
    DWORD kind;     // page kind of the page-control record
    WORD colorMode; // of the colour-mode record
    WORD tray;
};

TEST_F(CommentJobTest, AJobOfMixedPapersAndColourModesGivesItsCommentBlock) {
    ASSERT_NE(begin(), nullptr);
    JobInfo job{};
    // The three low bytes become the version text: 02, 00 and 06 give 2.0.6.
    job.pdlVersion = 0x01020006;
    job.colorMode = 0; // automatic: each page as it turned out
    job.copies = 2;
    // Collated copies count as copies of the job, hence JOBCOPIES=2 and PAGECOPIES=1 in the
    // expected text.
    job.collate = 1;
    job.pagesPerSheet = 1;
    LayoutInfo layout{};
    layout.duplex = 2;
    layout.nupCount = 1;
    StreamBuilder stream;
    stream.record(TVKOP_ENABLE).record(TVKOP_OPEN).record(TVKOP_STARTJOB).record(TVKOP_JOBINFO, bytesOf(job));
    const StreamPage pages[] = {
        {paper(9, 2100, 2970), 2, 2, 7},     // A4 in colour
        {paper(8, 4200, 2970), 2, 1, 261},   // A3 across, monochrome
        {paper(9, 2100, 2970), 0, 0, 8},     // a blank page from an unknown tray
        {paper(262, 1000, 1485), 1, 2, 265}, // a user size, blank for an older language
    };
    // Declared outside the loop because logicalPagesDone runs on from page to page: the four page
    // records carry 0, 1, 2 and 3.
    PageCtrl control{};
    for (const StreamPage& p : pages) {
        layout.outputPaper = p.output;
        control.colorArgKind = p.kind;
        control.inputTray = p.tray;
        // The payload is six bytes: the 16-bit mode followed by a 32-bit zero.
        Bytes colorMode;
        putU16(colorMode, p.colorMode);
        putU32(colorMode, 0);
        // Three lead bytes, the same for each page here, then the two sides as floats in
        // millimetres (2100 / 10 = 210.0) and a 32-bit zero.
        Bytes start{0x11, 1, 9};
        putF32(start, p.output.width / 10.0f);
        putF32(start, p.output.length / 10.0f);
        putU32(start, 0);
        // The records describing the page go ahead of its start record, so the context already
        // holds this page's paper, tray and colour when the page begins.
        stream.record(TVKOP_LAYOUTINFO, bytesOf(layout))
            .record(TVKOP_PAGECONTROL, bytesOf(control))
            .record(TVKOP_SETCOLORMODE, colorMode)
            .record(TVKOP_STARTPAGE, start)
            .record(TVKOP_SHOWPAGE)
            .record(TVKOP_ENDPAGE);
        ++control.logicalPagesDone;
    }
    // Brings the count of finished pages up to 4. Without this record the context would still hold
    // the 3 sent ahead of the last page, and LOGICALPAGES=4 would not come out.
    stream.record(TVKOP_PAGECONTROL, bytesOf(control));
    ASSERT_TRUE(feed(stream.bytes()));
    // The test does not create the comment record itself, so a pointer here shows that running the
    // stream did.
    ASSERT_NE(job_->pComment, nullptr);

    vjclcmnt_setJobInfo(job_);
    size_t pieces = 0;
    const std::string text = readComment(job_, &pieces);
    // The shorter side is printed first, so the 4200 by 2970 sheet reads 297.0X420.0, and the user
    // size is marked with an asterisk. Trays 7, 261, 8 and 265 come out as 0, 3, 32768 and 201.
    // The COLORS part appears on the colour page alone.
    EXPECT_EQ(text, "@PJL COMMENT QDJOBINFO VERSION=1.0.0\n"
                    "@PJL COMMENT QDJOBINFO BEGIN\n"
                    "@PJL COMMENT QDJOBINFO PDLTYPE=PDL[KELPO]:VERSION[2.0.6]\n"
                    "@PJL COMMENT QDJOBINFO JOBTYPE=PRINT\n"
                    "@PJL COMMENT QDJOBINFO STOREDJOBTYPE=IMMEDIATE\n"
                    "@PJL COMMENT QDJOBINFO JOBCOPIES=2\n"
                    "@PJL COMMENT QDJOBINFO PAGECOPIES=1\n"
                    "@PJL COMMENT QDJOBINFO DUPLEXTYPE=DUPLEX\n"
                    "@PJL COMMENT QDJOBINFO NUP=1\n"
                    "@PJL COMMENT QDJOBINFO POSTER=1\n"
                    "@PJL COMMENT QDJOBINFO BOOKLETTYPE=TYPE[NOBOOKLET]\n"
                    "@PJL COMMENT QDJOBINFO PAGEORDER=1TON\n"
                    "@PJL COMMENT QDJOBINFO SLIPSHEET=NOSLIPSHEET\n"
                    "@PJL COMMENT QDJOBINFO TONERSAVE=OFF\n"
                    "@PJL COMMENT QDJOBINFO PHYSICALPAGES=3\n"
                    "@PJL COMMENT QDJOBINFO LOGICALPAGES=4\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFOBEGIN\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[0]\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[297.0X420.0]:MODE[MONOCHROME]:INTRAY[3]\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[32768]\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[*100.0X148.5]:MODE[MONOCHROME]:INTRAY[201]\n"
                    "@PJL COMMENT QDJOBINFO PAGEINFOEND\n"
                    "@PJL COMMENT QDJOBINFO END\n");
    // Makes sure that the text really needs more than one buffer; otherwise the joining of pieces
    // would go untested.
    EXPECT_GT(text.size(), vjclcmnt_bufferSizeComment());
    EXPECT_GT(pieces, 1u);

    // A further start of the job keeps the pages; the disable record ends the comment.
    ASSERT_TRUE(feed(StreamBuilder().record(TVKOP_STARTJOB).bytes()));
    // Reading again after a complete read starts from the first line and gives the same text.
    EXPECT_EQ(readComment(job_), text);
    ASSERT_TRUE(feed(StreamBuilder().record(TVKOP_DISABLE).bytes()));
    EXPECT_EQ(job_->pComment, nullptr);
}

// ---- job items and page parts from the job records -------------------------------

struct Records {
    // The parts of the context that the comment is built from, gathered so that a case can change
    // one field and leave the rest at the values of printJob.
    JobInfo job{};
    LayoutInfo layout{};
    PageCtrl control{};
    TvkFaxInfo fax{};
    WORD pageColorMode = 0;
    WORD replayColors = 0;
};
using Change = std::function<void(Records&)>;

// Runs the comment functions on a context with no parser or printer behind it, so each output line
// can be traced to the record fields a case has set.
class CommentContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = std::make_unique<INIDRIVER>();
        ASSERT_EQ(vjclcmnt_initVJCLComment(ctx_.get()), 0);
    }
    // Ends the comment while the context still exists; the unique_ptr frees the context later, in
    // the next SetUp or with the fixture.
    void TearDown() override { vjclcmnt_endVJCLComment(ctx_.get()); }

    // A colour A4 print job of three copies from tray 7, changed as asked.
    static Records printJob(const Change& change) {
        Records r;
        r.job.pdlVersion = 0x01020006;
        r.job.colorMode = 2;
        r.job.copies = 3;
        r.layout.nupCount = 1;
        r.layout.outputPaper = paper(9, 2100, 2970);
        r.control.colorArgKind = 2;
        r.control.inputTray = 7;
        // A case with nullptr holds an empty std::function, and calling that would throw; such a
        // case tests the base job unchanged.
        if (change)
            change(r);
        return r;
    }
    void put(const Records& r) {
        ctx_->jobInfo = r.job;
        ctx_->layoutInfo = r.layout;
        ctx_->pageCtrl = r.control;
        // The context keeps the fax record as plain bytes, so it is copied in as an image rather
        // than assigned.
        std::memcpy(ctx_->abFaxInfo, &r.fax, sizeof r.fax);
        ctx_->wPageColorMode = r.pageColorMode;
        ctx_->wReplayColorCount = r.replayColors;
    }
    // The items of a job with one page of those records.
    std::vector<std::string> commentOf(const Change& change) {
        put(printJob(change));
        // Each call records one more page, so a context that has already served a case would give
        // a second PAGEINFO line.
        vjclcmnt_setPageInfo(ctx_.get());
        vjclcmnt_setJobInfo(ctx_.get());
        return itemsOf(readComment(ctx_.get()));
    }

    std::unique_ptr<INIDRIVER> ctx_;
};

// Compares whole items: POSTER=1 is not satisfied by a line POSTER=16.
bool has(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

struct JobCase {
    const char* name;
    Change change;
    std::vector<std::string> items; // lines the comment holds; "" is a line of the prefix alone
};

TEST_F(CommentContextTest, JobItemsFollowTheJobRecords) {
    // The base job has three uncollated copies, so they count as page copies; proof and collated
    // jobs move the 3 to JOBCOPIES. Values the text cannot express, such as N-up 0 or a copy count
    // of 0, leave a line of the prefix alone.
    const JobCase cases[] = {
        {"a print job",
         nullptr,
         {"PDLTYPE=PDL[KELPO]:VERSION[2.0.6]", "JOBTYPE=PRINT", "STOREDJOBTYPE=IMMEDIATE", "JOBCOPIES=1",
          "PAGECOPIES=3", "DUPLEXTYPE=SIMPLEX", "NUP=1", "POSTER=1", "BOOKLETTYPE=TYPE[NOBOOKLET]",
          "PAGEORDER=1TON", "SLIPSHEET=NOSLIPSHEET", "TONERSAVE=OFF", "LOGICALPAGES=0"}},
        {"version bytes",
         [](Records& r) { r.job.pdlVersion = 0x01010903; },
         {"PDLTYPE=PDL[KELPO]:VERSION[1.9.3]"}},
        {"form registration", [](Records& r) { r.job.formRegistration = 1; }, {"JOBTYPE=FORMREGISTRATION"}},
        {"fax", [](Records& r) { r.fax.faxDevice = 1; }, {"JOBTYPE=VURARAZAD"}},
        {"fax whose sheet is a page",
         [](Records& r) {
             r.fax.faxDevice = 1;
             r.fax.sheetIsPage = 1;
         },
         {"JOBTYPE=PRINT"}},
        {"security", [](Records& r) { r.job.jobType = 1; }, {"STOREDJOBTYPE=SECURITY"}},
        {"proof: whole-job copies",
         [](Records& r) { r.job.jobType = 2; },
         {"STOREDJOBTYPE=PROOF", "JOBCOPIES=3", "PAGECOPIES=1"}},
        {"box", [](Records& r) { r.job.jobType = 3; }, {"STOREDJOBTYPE=PERSONALBOX"}},
        {"stored kind 4", [](Records& r) { r.job.jobType = 4; }, {"STOREDJOBTYPE=IMMEDIATE"}},
        {"delayed fax over a stored kind",
         [](Records& r) {
             // With a fax device, delayed sending wins over the stored kind, so jobType 1 does not
             // show as SECURITY. The next case drops the device, and the stored kind counts again.
             r.fax.faxDevice = 1;
             r.fax.delayedSending = 1;
             r.job.jobType = 1;
         },
         {"STOREDJOBTYPE=DELAY"}},
        {"delayed sending without a fax device",
         [](Records& r) {
             r.fax.delayedSending = 1;
             r.job.jobType = 1;
         },
         {"STOREDJOBTYPE=SECURITY"}},
        {"collated", [](Records& r) { r.job.collate = 1; }, {"JOBCOPIES=3", "PAGECOPIES=1"}},
        {"copies by the printer",
         [](Records& r) {
             // When the printer makes the copies, both counts are 1, although the job asks for 3
             // and is collated.
             r.job.printerMakesCopies = 1;
             r.job.collate = 1;
         },
         {"JOBCOPIES=1", "PAGECOPIES=1"}},
        {"no copies", [](Records& r) { r.job.copies = 0; }, {"JOBCOPIES=1", ""}},
        {"long-edge duplex", [](Records& r) { r.layout.duplex = 2; }, {"DUPLEXTYPE=DUPLEX"}},
        {"short-edge duplex", [](Records& r) { r.layout.duplex = 1; }, {"DUPLEXTYPE=TUMBLE"}},
        {"booklet",
         [](Records& r) { r.job.booklet = 1; },
         {"DUPLEXTYPE=TUMBLE", "BOOKLETTYPE=TYPE[NONEDIVIDE]"}},
        {"divided booklet",
         [](Records& r) {
             r.job.booklet = 1;
             r.job.bookletKind = 1;
             r.job.sheetsPerSubBooklet = 5;
         },
         {"BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]"}},
        {"sub-booklets without a size",
         [](Records& r) {
             // The size of the sub-booklets is left at 0 here, and the item comes out empty
             // instead of naming a type.
             r.job.booklet = 1;
             r.job.bookletKind = 2;
         },
         {""}},
        {"booklet kind 3",
         [](Records& r) {
             r.job.booklet = 1;
             r.job.bookletKind = 3;
         },
         {"BOOKLETTYPE=TYPE[NOBOOKLET]"}},
        {"N-up", [](Records& r) { r.layout.nupCount = 4; }, {"NUP=4"}},
        {"N-up 0", [](Records& r) { r.layout.nupCount = 0; }, {""}},
        {"poster",
         [](Records& r) {
             // The poster count is columns times rows, 2 * 3 = 6. Without the poster flag the
             // columns are ignored and the count is 1, as the next case shows.
             r.job.poster = 1;
             r.job.posterColumns = 2;
             r.job.posterRows = 3;
         },
         {"POSTER=6"}},
        {"tiles without a poster", [](Records& r) { r.job.posterColumns = 2; }, {"POSTER=1"}},
        {"reverse order", [](Records& r) { r.job.reverseOrder = 1; }, {"PAGEORDER=NTO1"}},
        {"blank slip sheets", [](Records& r) { r.job.slipSheetMode = 1; }, {"SLIPSHEET=EMPTY"}},
        {"printed slip sheets", [](Records& r) { r.job.slipSheetMode = 2; }, {"SLIPSHEET=COPY"}},
        {"toner save", [](Records& r) { r.job.tonerSave = 1; }, {"TONERSAVE=ON"}},
        {"logical pages", [](Records& r) { r.control.logicalPagesDone = 7; }, {"LOGICALPAGES=7"}},
    };
    for (const JobCase& t : cases) {
        SCOPED_TRACE(t.name);
        // gtest sets up the fixture once per test, not per case, so each case replaces the context
        // by hand to start without pages of the case before.
        TearDown();
        SetUp();
        const std::vector<std::string> items = commentOf(t.change);
        for (const std::string& item : t.items)
            EXPECT_TRUE(has(items, item)) << "no line \"" << item << "\"";
        // Empty items have to match in number as well, so a case that lists none fails if some
        // item unexpectedly loses its text.
        EXPECT_EQ(std::count(items.begin(), items.end(), ""), std::count(t.items.begin(), t.items.end(), ""));
    }
}

struct PageCase {
    const char* name;
    Change change;
    const char* pageInfo;
};

TEST_F(CommentContextTest, PagePartsFollowThePageRecords) {
    // The inner lambda takes the code by value because it outlives the call that made it; a
    // reference would dangle by the time the case runs.
    auto tray = [](WORD code) { return [code](Records& r) { r.control.inputTray = code; }; };
    // Several tray codes share one number in the text: 2 and 261 give 3, 257 and 262 give 4, 4 and
    // 260 give 5. Code 8 shows the answer for an unlisted tray, 32768.
    const PageCase cases[] = {
        {"colour A4", nullptr, "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[0]"},
        {"landscape sides", [](Records& r) { r.layout.outputPaper = paper(9, 2970, 2100); },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[0]"},
        {"user size", [](Records& r) { r.layout.outputPaper = paper(287, 1005, 999); },
         "PAGEINFO=SIZE[*99.9X100.5]:MODE[COLOR]:COLORS[0]:INTRAY[0]"},
        {"monochrome", [](Records& r) { r.job.colorMode = 1; },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[0]"},
        {"other colour setting", [](Records& r) { r.job.colorMode = 3; },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[UNKNOWN]:INTRAY[0]"},
        {"blank page", [](Records& r) { r.control.colorArgKind = 0; },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[0]"},
        {"automatic, colour page",
         [](Records& r) {
             // Job colour mode 0 leaves the decision to the page, whose mode 2 means colour; a
             // page mode left at 0 is reported as monochrome.
             r.job.colorMode = 0;
             r.pageColorMode = 2;
         },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[0]"},
        {"automatic, undecided page", [](Records& r) { r.job.colorMode = 0; },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[0]"},
        {"automatic, blank page of an older language",
         [](Records& r) {
             r.job.colorMode = 0;
             r.pageColorMode = 2;
             r.control.colorArgKind = 1;
         },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[0]"},
        {"few colours",
         [](Records& r) {
             // The colour count of 5 is printed because specialMode is set; the next case has the
             // same count without that option and expects COLORS[0].
             r.job.colorMode = 0;
             r.job.specialMode = 1;
             r.pageColorMode = 2;
             r.replayColors = 5;
         },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[5]:INTRAY[0]"},
        {"colour count without the few-colour option", [](Records& r) { r.replayColors = 5; },
         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[0]"},
        {"tray 1", tray(1), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[1]"},
        {"tray 3", tray(3), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[2]"},
        {"tray 2", tray(2), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[3]"},
        {"tray 261", tray(261), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[3]"},
        {"tray 257", tray(257), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[4]"},
        {"tray 262", tray(262), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[4]"},
        {"tray 4", tray(4), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[5]"},
        {"tray 260", tray(260), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[5]"},
        {"tray 265", tray(265), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[201]"},
        {"tray 266", tray(266), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[202]"},
        {"tray 267", tray(267), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[203]"},
        {"tray 8", tray(8), "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[32768]"},
    };
    for (const PageCase& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        const std::vector<std::string> items = commentOf(t.change);
        EXPECT_TRUE(has(items, t.pageInfo)) << "no line \"" << t.pageInfo << "\"";
    }
}

TEST_F(CommentContextTest, AFormRegistrationRecordsItsFirstPageOnly) {
    put(printJob([](Records& r) { r.job.formRegistration = 1; }));
    // Three pages are offered and the record keeps one, which both the PAGEINFO lines and
    // PHYSICALPAGES have to show.
    for (int i = 0; i < 3; ++i)
        vjclcmnt_setPageInfo(ctx_.get());
    vjclcmnt_setJobInfo(ctx_.get());
    const std::vector<std::string> items = itemsOf(readComment(ctx_.get()));
    // The equals sign in the searched text keeps PAGEINFOBEGIN and PAGEINFOEND out of the count.
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const std::string& s) { return s.rfind("PAGEINFO=", 0) == 0; }),
              1);
    EXPECT_TRUE(has(items, "PHYSICALPAGES=1"));
}

TEST_F(CommentContextTest, TheRecordLivesFromTheStartOfTheJobToItsEnd) {
    INIDRIVER* ctx = ctx_.get();
    VJCLComment* made = ctx->pComment;
    ASSERT_NE(made, nullptr);
    // A second start answers success and leaves the existing record in place, so pages already
    // recorded are not lost.
    EXPECT_EQ(vjclcmnt_initVJCLComment(ctx), 0);
    EXPECT_EQ(ctx->pComment, made) << "one record per job";
    // The fixed buffer further down has this same size.
    EXPECT_EQ(vjclcmnt_bufferSizeComment(), 513u);

    vjclcmnt_endVJCLComment(ctx);
    EXPECT_EQ(ctx->pComment, nullptr);
    // From here to the read the context has no record: ending again and setting page or job
    // information must simply return.
    vjclcmnt_endVJCLComment(ctx);
    vjclcmnt_setPageInfo(ctx);
    vjclcmnt_setJobInfo(ctx);
    BYTE buffer[513];
    // Starts at 5 so that the 0 checked below proves the failed read cleared it; a caller looping
    // on this value then stops.
    DWORD more = 5;
    EXPECT_EQ(vjclcmnt_getVJCLComment(ctx, buffer, &more), -1);
    EXPECT_EQ(more, 0u);
    EXPECT_EQ(vjclcmnt_getVJCLComment(nullptr, buffer, &more), -1);
    EXPECT_EQ(vjclcmnt_initVJCLComment(nullptr), -1);
    vjclcmnt_endVJCLComment(nullptr);
    vjclcmnt_setPageInfo(nullptr);
    vjclcmnt_setJobInfo(nullptr);

    // The record was ended above, so this start has to allocate and meets the forced failure. The
    // switch is put back straight afterwards so that later allocations work again.
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(vjclcmnt_initVJCLComment(ctx), -1);
    KavPlat_FailAllocations(0, 0);
    // A failed start leaves the pointer null, so TearDown finds nothing to end.
    EXPECT_EQ(ctx->pComment, nullptr);
}

} // namespace
} // namespace spooltest
