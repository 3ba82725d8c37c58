// The job information comment record and its line writer: the full comment of a job,
// empty item texts for values outside their tables, the first-call counts and checks,
// and writing piece by piece into small buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "job_info/job_info_comment.h"
#include "winapi/kavplat.h"

namespace {

// Builds comment records through the IJ_l setters and compares the exact text that IJ_lGetComment
// writes for them. A test takes a record from newComment, fills it with setPrintJob and addPage,
// and reads it with writeAll or, for small buffers, with writeOnce. The record remembers how far
// it has been written, and `more` tells whether lines are left, so a write has to reach its end
// before the next one starts again at VERSION. itemsOf reduces the text to the bare items, which
// keeps the comparisons short.
constexpr char kPrefix[] = "@PJL COMMENT QDJOBINFO ";

// Hands the record to IJ_lEnd; unique_ptr skips this for null, so a failed IJ_lInit needs no
// special care.
struct CommentFree {
    void operator()(VJCLComment* c) const { IJ_lEnd(c); }
};
using Comment = std::unique_ptr<VJCLComment, CommentFree>;

Comment newComment() {
    return Comment(IJ_lInit(10, 10));
}

// What addPage sets for one page. An empty size counts as not given, and a colour count of -1 or 0
// gives no COLORS part.
struct Page {
    const char* size;
    DWORD mode;
    LONG colors;
    DWORD tray;
};

// The page has to be appended first, because the setters work on the current page. A failing
// ASSERT leaves only this helper, so the calling test still runs on with an incomplete page.
void addPage(VJCLComment* c, const Page& p) {
    ASSERT_NE(IJ_lAppendPage(c), 0u);
    ASSERT_EQ(IJ_lSetPaperSize(c, p.size), 0);
    ASSERT_EQ(IJ_lSetColorMode(c, p.mode), 0);
    ASSERT_EQ(IJ_lSetColors(c, p.colors), 0);
    ASSERT_EQ(IJ_lSetInTray(c, p.tray), 0);
}

// The job items of a two-copy collated duplex print job.
void setPrintJob(VJCLComment* c) {
    // The results are not checked here; the full comment test shows that each of these values
    // arrives in the text.
    IJ_lSetPdlType(c, IJ_PDL_KELPO, "2.0.6");
    IJ_lSetJobType(c, IJ_JOB_PRINT);
    IJ_lSetStoredType(c, IJ_STORED_IMMEDIATE);
    IJ_lSetJobCopies(c, 2);
    IJ_lSetPageCopies(c, 1);
    IJ_lSetDuplexType(c, IJ_DUPLEX_DUPLEX);
    IJ_lSetNUp(c, 2);
    IJ_lSetPoster(c, 1);
    IJ_lSetBooklet(c, IJ_BOOKLET_NOBOOKLET, 1);
    IJ_lSetPageOrder(c, IJ_ORDER_1TON);
    IJ_lSetSlipSheet(c, IJ_SLIP_NOSLIPSHEET);
    IJ_lSetTonerSave(c, IJ_TONER_OFF);
    // Logical pages are written as given, whereas PHYSICALPAGES has no setter here and follows
    // from the pages added.
    IJ_lSetLogicalPages(c, 4);
}

// `result` is the number of bytes written, or -1 when the writer refuses; in that case `text`
// stays empty.
struct Written {
    std::string text;
    DWORD status = 0;
    int result = 0;
};

// One call of the writer with a buffer of `size` bytes.
Written writeOnce(VJCLComment* c, DWORD size, DWORD* more) {
    // One byte more than the writer is told about, filled with 0xEE: if it has changed after the
    // call, the writer went past its buffer.
    std::vector<BYTE> buffer(size + 1, 0xEE);
    Written w;
    w.result = IJ_lGetComment(c, buffer.data(), size, more, &w.status);
    EXPECT_EQ(buffer[size], 0xEE) << "nothing past the buffer";
    // The length comes from the result, as the text is not taken to be zero-terminated.
    if (w.result > 0)
        w.text.assign(reinterpret_cast<const char*>(buffer.data()), size_t(w.result));
    return w;
}

// The whole comment in one call.
Written writeAll(VJCLComment* c) {
    // Starts at a value other than 0, so the check below proves that the writer stored its answer.
    DWORD more = 7;
    Written w = writeOnce(c, 65536, &more);
    EXPECT_EQ(more, 0u);
    return w;
}

// Splits at `end` and leaves the line ends out. With the default "\n" a line of a CR LF text would
// keep its "\r".
std::vector<std::string> linesOf(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t stop = text.find(end, at);
        if (stop == std::string::npos) {
            // A last line without its end is kept and marked, so it shows up in a comparison
            // instead of passing as a whole line.
            lines.push_back("unterminated: " + text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, stop - at));
        at = stop + end.size();
    }
    return lines;
}

// Drops the prefix and closes each item with "|": the first two lines become
// "VERSION=1.0.0|BEGIN|". A line holding the prefix alone adds just "|", which shows as "||".
std::string itemsOf(const std::string& text) {
    std::string items;
    for (const std::string& line : linesOf(text)) {
        // rfind with position 0 matches only at the start of the line.
        EXPECT_EQ(line.rfind(kPrefix, 0), 0u) << line;
        // sizeof counts the terminating zero of the prefix, so one is taken off: 24 - 1 = 23
        // characters.
        items += line.substr(sizeof kPrefix - 1) + "|";
    }
    return items;
}

TEST(JobInfoComment, AFullCommentOfAPrintJob) {
    Comment c = newComment();
    ASSERT_NE(c, nullptr);
    setPrintJob(c.get());
    addPage(c.get(), {"210.0X297.0", IJ_MODE_COLOR, 3, 1});
    // The asterisk has to come through unchanged, and tray 32768 must be written as a positive
    // number although it is beyond a signed 16-bit value.
    addPage(c.get(), {"*100.0X148.5", IJ_MODE_MONOCHROME, 0, 32768});
    // An empty page gets its PAGEINFO line but is not counted, so three pages give
    // PHYSICALPAGES=2.
    addPage(c.get(), {"210.0X297.0", IJ_MODE_EMPTY, 0, 7});
    const Written w = writeAll(c.get());
    EXPECT_EQ(w.text, "@PJL COMMENT QDJOBINFO VERSION=1.0.0\n"
                      "@PJL COMMENT QDJOBINFO BEGIN\n"
                      "@PJL COMMENT QDJOBINFO PDLTYPE=PDL[KELPO]:VERSION[2.0.6]\n"
                      "@PJL COMMENT QDJOBINFO JOBTYPE=PRINT\n"
                      "@PJL COMMENT QDJOBINFO STOREDJOBTYPE=IMMEDIATE\n"
                      "@PJL COMMENT QDJOBINFO JOBCOPIES=2\n"
                      "@PJL COMMENT QDJOBINFO PAGECOPIES=1\n"
                      "@PJL COMMENT QDJOBINFO DUPLEXTYPE=DUPLEX\n"
                      "@PJL COMMENT QDJOBINFO NUP=2\n"
                      "@PJL COMMENT QDJOBINFO POSTER=1\n"
                      "@PJL COMMENT QDJOBINFO BOOKLETTYPE=TYPE[NOBOOKLET]\n"
                      "@PJL COMMENT QDJOBINFO PAGEORDER=1TON\n"
                      "@PJL COMMENT QDJOBINFO SLIPSHEET=NOSLIPSHEET\n"
                      "@PJL COMMENT QDJOBINFO TONERSAVE=OFF\n"
                      "@PJL COMMENT QDJOBINFO PHYSICALPAGES=2\n"
                      "@PJL COMMENT QDJOBINFO LOGICALPAGES=4\n"
                      "@PJL COMMENT QDJOBINFO PAGEINFOBEGIN\n"
                      "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[3]:INTRAY[1]\n"
                      "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[*100.0X148.5]:MODE[MONOCHROME]:INTRAY[32768]\n"
                      "@PJL COMMENT QDJOBINFO PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[7]\n"
                      "@PJL COMMENT QDJOBINFO PAGEINFOEND\n"
                      "@PJL COMMENT QDJOBINFO END\n");
    // The result counts the bytes of the text alone, without a terminating zero.
    EXPECT_EQ(w.result, int(w.text.size()));
    EXPECT_EQ(w.status, 0u);

    // A finished write starts again at VERSION, with the same text.
    EXPECT_EQ(writeAll(c.get()).text, w.text);
}

// One bad value per case. The setter is a plain function pointer, so the lambdas cannot capture
// anything.
struct EmptyCase {
    const char* name;
    void (*set)(VJCLComment*);
    const char* item; // the item whose line holds the prefix alone
};

TEST(JobInfoComment, AValueOutsideItsTableOrMinimumGivesAnEmptyItemLine) {
    const EmptyCase cases[] = {
        {"language 4", [](VJCLComment* c) { IJ_lSetPdlType(c, 4, "1.0.0"); }, "PDLTYPE"},
        {"job type 4", [](VJCLComment* c) { IJ_lSetJobType(c, 4); }, "JOBTYPE"},
        {"stored type 6", [](VJCLComment* c) { IJ_lSetStoredType(c, 6); }, "STOREDJOBTYPE"},
        {"job copies 0", [](VJCLComment* c) { IJ_lSetJobCopies(c, 0); }, "JOBCOPIES"},
        {"page copies -1", [](VJCLComment* c) { IJ_lSetPageCopies(c, -1); }, "PAGECOPIES"},
        {"duplex 3", [](VJCLComment* c) { IJ_lSetDuplexType(c, 3); }, "DUPLEXTYPE"},
        {"N-up 0", [](VJCLComment* c) { IJ_lSetNUp(c, 0); }, "NUP"},
        {"poster 0", [](VJCLComment* c) { IJ_lSetPoster(c, 0); }, "POSTER"},
        {"booklet 4", [](VJCLComment* c) { IJ_lSetBooklet(c, 4, 5); }, "BOOKLETTYPE"},
        {"divided booklet without threshold",
         [](VJCLComment* c) { IJ_lSetBooklet(c, IJ_BOOKLET_MANUALDIVIDE, 0); }, "BOOKLETTYPE"},
        {"page order 2", [](VJCLComment* c) { IJ_lSetPageOrder(c, 2); }, "PAGEORDER"},
        {"slip sheet 3", [](VJCLComment* c) { IJ_lSetSlipSheet(c, 3); }, "SLIPSHEET"},
        {"toner save 2", [](VJCLComment* c) { IJ_lSetTonerSave(c, 2); }, "TONERSAVE"},
        {"page colour mode 4", [](VJCLComment* c) { IJ_lSetColorMode(c, 4); }, "PAGEINFO"},
    };
    for (const EmptyCase& t : cases) {
        SCOPED_TRACE(t.name);
        Comment c = newComment();
        setPrintJob(c.get());
        // The page is there before the bad value is set, because the colour mode case changes the
        // current page.
        addPage(c.get(), {"210.0X297.0", IJ_MODE_COLOR, 3, 1});
        // The good text of the same record serves as the pattern. This write runs to its end, so
        // the second one starts from the top again.
        const std::string good = itemsOf(writeAll(c.get()).text);
        t.set(c.get());
        const std::string items = itemsOf(writeAll(c.get()).text);
        // The item's line is there with nothing behind the prefix; the others stay.
        const size_t at = good.find(std::string("|") + t.item + "=");
        // The "=" in the search keeps PAGEINFO from matching PAGEINFOBEGIN, and the leading "|"
        // ties it to the start of an item.
        ASSERT_NE(at, std::string::npos);
        const size_t end = good.find('|', at + 1);
        // Cuts the item out but keeps the bars on both sides: "|JOBCOPIES=2|PAGECOPIES=1|" is
        // expected as "||PAGECOPIES=1|".
        EXPECT_EQ(items, good.substr(0, at + 1) + good.substr(end));
    }
}

TEST(JobInfoComment, BookletTypesAndTheirThreshold) {
    // The threshold is written only for the two types that divide at it; for NOBOOKLET and
    // NONEDIVIDE the number passed leaves no trace.
    const struct {
        DWORD type;
        LONG threshold;
        const char* line;
    } cases[] = {
        {IJ_BOOKLET_NOBOOKLET, 1, "BOOKLETTYPE=TYPE[NOBOOKLET]"},
        {IJ_BOOKLET_NONEDIVIDE, 0, "BOOKLETTYPE=TYPE[NONEDIVIDE]"},
        {IJ_BOOKLET_AUTODIVIDE, 5, "BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]"},
        {IJ_BOOKLET_MANUALDIVIDE, 12, "BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[12]"},
    };
    for (const auto& t : cases) {
        Comment c = newComment();
        IJ_lSetBooklet(c.get(), t.type, t.threshold);
        // Searching with the prefix and the line end compares the whole line, so an unwanted
        // THRESHOLD part would fail the case.
        EXPECT_NE(writeAll(c.get()).text.find(std::string(kPrefix) + t.line + "\n"), std::string::npos)
            << t.line;
    }
}

TEST(JobInfoComment, WithoutPagesThePageSectionIsLeftOutAndMarkedIncomplete) {
    Comment c = newComment();
    setPrintJob(c.get());
    const Written w = writeAll(c.get());
    // PHYSICALPAGES goes along with the page section, while LOGICALPAGES stays because it was set
    // directly.
    EXPECT_EQ(itemsOf(w.text), "VERSION=1.0.0|BEGIN|PDLTYPE=PDL[KELPO]:VERSION[2.0.6]|JOBTYPE=PRINT|"
                               "STOREDJOBTYPE=IMMEDIATE|JOBCOPIES=2|PAGECOPIES=1|DUPLEXTYPE=DUPLEX|NUP=2|"
                               "POSTER=1|BOOKLETTYPE=TYPE[NOBOOKLET]|PAGEORDER=1TON|SLIPSHEET=NOSLIPSHEET|"
                               "TONERSAVE=OFF|LOGICALPAGES=4|END|");
    // Only this bit is tested; other status bits would not fail the test.
    EXPECT_EQ(w.status & IJ_STATUS_INCOMPLETE, IJ_STATUS_INCOMPLETE);
}

TEST(JobInfoComment, BlankPagesAreNotPhysicalPagesButHaveTheirLines) {
    Comment c = newComment();
    setPrintJob(c.get());
    // Two of the five pages are empty, which leaves 3 physical pages; LOGICALPAGES remains the 4
    // from setPrintJob.
    addPage(c.get(), {"210.0X297.0", IJ_MODE_EMPTY, 0, 1});
    addPage(c.get(), {"210.0X297.0", IJ_MODE_COLOR, 4, 1});
    addPage(c.get(), {"210.0X297.0", IJ_MODE_EMPTY, 0, 1});
    // The count of 4 is dropped for a monochrome page: its expected line has no COLORS part.
    addPage(c.get(), {"297.0X420.0", IJ_MODE_MONOCHROME, 4, 2});
    addPage(c.get(), {"210.0X297.0", IJ_MODE_COLOR, -1, 3}); // no count: no COLORS part
    const std::string items = itemsOf(writeAll(c.get()).text);
    EXPECT_NE(items.find("|PHYSICALPAGES=3|LOGICALPAGES=4|PAGEINFOBEGIN|"
                         "PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[1]|"
                         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:COLORS[4]:INTRAY[1]|"
                         "PAGEINFO=SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[1]|"
                         "PAGEINFO=SIZE[297.0X420.0]:MODE[MONOCHROME]:INTRAY[2]|"
                         "PAGEINFO=SIZE[210.0X297.0]:MODE[COLOR]:INTRAY[3]|PAGEINFOEND|END|"),
              std::string::npos)
        << items;
}

TEST(JobInfoComment, RequiredItemsDependOnTheJobTypeAndEveryPageNeedsItsSize) {
    // Copies are required of a print job but not of the fax and form registration jobs. The last
    // case has everything except the page size.
    const struct {
        const char* name;
        DWORD jobType;
        bool copies;
        const char* size;
        DWORD status;
    } cases[] = {
        {"print job", IJ_JOB_PRINT, true, "210.0X297.0", 0},
        {"print job without copies", IJ_JOB_PRINT, false, "210.0X297.0", IJ_STATUS_INCOMPLETE},
        {"fax job without copies", IJ_JOB_VURARAZAD, false, "210.0X297.0", 0},
        {"form registration without copies", IJ_JOB_FORMREGISTRATION, false, "210.0X297.0", 0},
        {"a page without its size", IJ_JOB_PRINT, true, "", IJ_STATUS_INCOMPLETE},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        Comment c = newComment();
        IJ_lSetPdlType(c.get(), IJ_PDL_KELPO, "1.8.2");
        IJ_lSetJobType(c.get(), t.jobType);
        if (t.copies) {
            IJ_lSetJobCopies(c.get(), 1);
            IJ_lSetPageCopies(c.get(), 1);
        }
        // Setting an empty size succeeds, as addPage asserts, yet the writer treats the size as
        // missing.
        addPage(c.get(), {t.size, IJ_MODE_MONOCHROME, 0, 1});
        const Written w = writeAll(c.get());
        // The whole status is compared, so a complete job must report no bit at all.
        EXPECT_EQ(w.status, t.status);
        if (t.size[0] == 0) {
            // Without a size the line starts directly with MODE, with no colon left in front of
            // it.
            EXPECT_NE(w.text.find(" PAGEINFO=MODE[MONOCHROME]:INTRAY[1]\n"), std::string::npos) << w.text;
        }
    }
    // A page with no part set has no PAGEINFO line and leaves the item missing.
    Comment c = newComment();
    IJ_lSetPdlType(c.get(), IJ_PDL_KELPO, "1.8.2");
    // This job type needs no copies, so the incomplete status can come only from the page.
    IJ_lSetJobType(c.get(), IJ_JOB_FORMREGISTRATION);
    // Page numbers start at 1, which leaves 0 free to mean failure.
    ASSERT_EQ(IJ_lAppendPage(c.get()), 1u);
    const Written w = writeAll(c.get());
    EXPECT_EQ(w.status, IJ_STATUS_INCOMPLETE);
    EXPECT_NE(w.text.find(" PAGEINFOBEGIN\n@PJL COMMENT QDJOBINFO PAGEINFOEND\n"), std::string::npos);
}

TEST(JobInfoComment, SmallBuffersGetWholeLinesAndTheNextCallGoesOnWithTheSameItem) {
    Comment c = newComment();
    setPrintJob(c.get());
    // Twelve pages, more than the 10 passed to IJ_lInit, with changing sizes, modes and colour
    // counts so that the lines differ in length.
    for (DWORD n = 0; n < 12; ++n)
        addPage(c.get(), {n % 2 ? "297.0X420.0" : "210.0X297.0", n % 3, LONG(n), 4});
    const std::string whole = writeAll(c.get()).text;
    const std::vector<std::string> lines = linesOf(whole);
    size_t longest = 0;
    // The added 1 is the line end, which linesOf has cut off.
    for (const std::string& line : lines)
        longest = std::max(longest, line.size() + 1);

    // The first size just holds the longest line, so no call may fail for lack of room; the third
    // is one byte short of two such lines.
    for (DWORD size : {DWORD(longest), DWORD(longest + 1), DWORD(2 * longest - 1), DWORD(100), DWORD(513)}) {
        SCOPED_TRACE(size);
        std::string joined;
        // Not 0, so that the loop is entered.
        DWORD more = 1;
        size_t pieces = 0;
        // Each good piece holds at least one line, so more pieces than lines means the writer is
        // stuck; the limit ends the loop instead of hanging.
        while (more != 0 && pieces <= lines.size()) {
            const Written w = writeOnce(c.get(), size, &more);
            ASSERT_GT(w.result, 0);
            ASSERT_EQ(w.text.back(), '\n') << "a piece ends with a whole line";
            if (more != 0) { // the next line would not have fitted
                // The number of lines received so far is the index of the next one. With 100 bytes
                // the first piece is VERSION and BEGIN, 37 + 29 = 66 bytes; PDLTYPE needs 57 more,
                // and 123 is over 100.
                EXPECT_GT(w.text.size() + lines[linesOf(joined + w.text).size()].size() + 1, size_t(size));
            }
            joined += w.text;
            ++pieces;
        }
        // Nothing is lost or repeated where two pieces meet.
        EXPECT_EQ(joined, whole);
        EXPECT_GT(pieces, size < whole.size() ? 1u : 0u);
    }
}

TEST(JobInfoComment, ABufferTooSmallForTheNextLineFailsAndKeepsThePlace) {
    Comment c = newComment();
    setPrintJob(c.get());
    addPage(c.get(), {"210.0X297.0", IJ_MODE_COLOR, 3, 1});
    const std::string whole = writeAll(c.get()).text;
    const std::string first = "@PJL COMMENT QDJOBINFO VERSION=1.0.0\n@PJL COMMENT QDJOBINFO BEGIN\n";

    DWORD more = 9;
    // The buffer is exactly as long as the two lines, 66 bytes, so the writer must fill it
    // completely without asking room for a terminator.
    Written w = writeOnce(c.get(), DWORD(first.size()), &more);
    EXPECT_EQ(w.text, first);
    EXPECT_EQ(more, 1u);
    // PDLTYPE does not fit into 40 bytes: no piece at all, rather than endless empty ones.
    w = writeOnce(c.get(), 40, &more);
    // The PDLTYPE line needs 57 bytes. `more` goes to 0 together with the -1, so a caller that
    // loops on `more` stops.
    EXPECT_EQ(w.result, -1);
    EXPECT_EQ(more, 0u);
    w = writeOnce(c.get(), 65536, &more);
    // The failed call did not move the place: the next text starts with PDLTYPE and completes the
    // comment.
    EXPECT_EQ(first + w.text, whole);
    EXPECT_EQ(more, 0u);
}

TEST(JobInfoComment, LineEndsAreCrLfWhenChosen) {
    Comment c = newComment();
    ASSERT_EQ(IJ_lSetCRPut(c.get(), 1), 0);
    // With no item set only the frame lines are written, which is enough to see each line end.
    EXPECT_EQ(writeAll(c.get()).text, "@PJL COMMENT QDJOBINFO VERSION=1.0.0\r\n"
                                      "@PJL COMMENT QDJOBINFO BEGIN\r\n"
                                      "@PJL COMMENT QDJOBINFO END\r\n");
    // The choice can be changed on a record already written, and holds for the next write.
    ASSERT_EQ(IJ_lSetCRPut(c.get(), 0), 0);
    EXPECT_EQ(linesOf(writeAll(c.get()).text).size(), 3u);
}

TEST(JobInfoComment, TextsAreCutToTheirFields) {
    Comment c = newComment();
    // 70 characters go in and 64 come out, with the closing bracket still in place.
    IJ_lSetPdlType(c.get(), IJ_PDL_PCLXL, std::string(70, '9').c_str());
    // The size has 18 characters, of which 15 are kept. Tray 0 is a value like any other and is
    // written as INTRAY[0].
    addPage(c.get(), {"1234567890ABCDEFGH", IJ_MODE_UNKNOWN, 0, 0});
    const std::string text = writeAll(c.get()).text;
    EXPECT_NE(text.find(" PDLTYPE=PDL[PCLXL]:VERSION[" + std::string(64, '9') + "]\n"), std::string::npos);
    EXPECT_NE(text.find(" PAGEINFO=SIZE[1234567890ABCDE]:MODE[UNKNOWN]:INTRAY[0]\n"), std::string::npos);
}

TEST(JobInfoComment, MissingArgumentsAndPagesAreRefused) {
    Comment c = newComment();
    BYTE buffer[600];
    DWORD more = 0, status = 0;
    // Each call leaves out one argument and keeps the others valid, so each null is refused on its
    // own account.
    EXPECT_EQ(IJ_lGetComment(nullptr, buffer, sizeof buffer, &more, &status), -1);
    EXPECT_EQ(IJ_lGetComment(c.get(), nullptr, sizeof buffer, &more, &status), -1);
    EXPECT_EQ(IJ_lGetComment(c.get(), buffer, sizeof buffer, nullptr, &status), -1);
    EXPECT_EQ(IJ_lGetComment(c.get(), buffer, sizeof buffer, &more, nullptr), -1);
    EXPECT_EQ(IJ_lSetPaperSize(c.get(), "A4"), -1) << "no current page";
    // Index 0 means that there is no current page, in line with page numbers starting at 1.
    EXPECT_EQ(IJ_lGetIndex(c.get()), 0u);
    EXPECT_EQ(IJ_lSetJobType(nullptr, 0), -1);
    EXPECT_EQ(IJ_lAppendPage(nullptr), 0u);

    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(IJ_lInit(10, 10), nullptr);
    // Here the record itself can be allocated and the next allocation fails, so IJ_lInit has to
    // give up halfway and still return null.
    KavPlat_FailAllocations(1, 1);
    EXPECT_EQ(IJ_lInit(10, 10), nullptr) << "the page list's room";
    // The setting reaches beyond this call, so it is switched off again before other code
    // allocates.
    KavPlat_FailAllocations(0, 0);
}

} // namespace
