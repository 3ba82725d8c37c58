// The control records and the job-level letter records: exact bytes of each writer,
// the page store's preconditions, names and the blobs that escapes hand over. Every
// record written is read back through the stream reader, so that writer and reader
// agree on each layout.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "fax_blob.h"
#include "sample_pdev_fixture.h"
#include "stream_writers/control_records.h"
#include "stream_writers/page_store_record.h"
#include "stream_writers/output_buffer.h"
#include "stream_reader.h"

namespace {

// A record of the PDEV as its bytes.
template <class Record> BYTE* bytes(Record& record) {
    // Gives raw access to the record inside the device, so a write through the pointer changes
    // what the writers read next.
    return reinterpret_cast<BYTE*>(&record);
}

using streamtest::hexBytes;
using streamtest::hexText;

// Fields of the job records that the control records read.
void put32(BYTE* record, size_t offset, DWORD value) {
    // Copied bytewise, so the offset needs no alignment; the value keeps the byte order of the
    // host.
    std::memcpy(record + offset, &value, 4);
}
void put16(BYTE* record, size_t offset, WORD value) {
    std::memcpy(record + offset, &value, 2);
}
DWORD get32(const BYTE* record, size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, record + offset, 4);
    return v;
}
WORD get16(const BYTE* record, size_t offset) {
    WORD v = 0;
    std::memcpy(&v, record + offset, 2);
    return v;
}
// Byte offsets in pageControl. The first three are read or set as 32-bit values; the last two are
// neighbouring 16-bit ones, so a 32-bit access at 100 would take in both.
constexpr size_t kJobState = 0, kStoringWord = 4, kPageColor = 8, kFirstStored = 100, kStopped = 102;

class ControlRecords : public streamtest::SamplePdevTest {
protected:
    // What pdl_ctrl_enable set up for the job must go while the device still exists, hence before
    // the base class's TearDown. The null check covers a test that has no device.
    void TearDown() override {
        if (pdev_ != nullptr)
            pdl_ctrl_disable(pdev_);
        SamplePdevTest::TearDown();
    }

    // What the writers wrote since the last call, flushed; each record is read back
    // and described without fault.
    std::vector<BYTE> take() {
        // The order matters: the flush moves buffered records into the capture, written() copies
        // them, and only then does record() start a new capture. Starting it earlier would lose
        // the bytes.
        EXPECT_TRUE(psflush(pdev_));
        std::vector<BYTE> bytes = written();
        record();
        expectReadable(bytes);
        return bytes;
    }
    // The decoded result is dropped; the call is made for the reader's own checks on each record.
    static void expectReadable(const std::vector<BYTE>& bytes) { streamtest::decode(bytes); }
    // Sets the state that the page store and the replay ask for. With the value 1 they refuse, so
    // it is bit 0x2 that tells them the document information is out.
    void docInfoSent() { put32(bytes(pdev_->pageControl), kJobState, 0x3); }
};

// The writers report success in two ways: the pdl_ctrl_ ones return 0, the others a BOOL that is
// not FALSE. Each lambda turns its writer's answer into one bool.
struct Golden {
    const char* what;
    std::function<bool(DEVDATA*)> write; // true when the writer reported success
    std::string bytes;
};

// Six little-endian floats in the order m11, m12, m21, m22, dx, dy; 1.0 is 0x3F800000 and so reads
// 0000803F.
constexpr const char* kIdentity = "0000803F 00000000 00000000 0000803F 00000000 00000000";

// The cases run in table order on one device and build on each other: enable comes before open,
// the page store goes through init, start, stop and dispose, and disable follows the other control
// records. A new case has to go where the state it needs holds.
TEST_F(ControlRecords, EachWriterGivesItsExactBytes) {
    docInfoSent();
    put32(bytes(pdev_->jobInfo), 12, 2); // colour mode
    put32(bytes(pdev_->jobInfo), 16, 1); // setting 1289
    put32(bytes(pdev_->pageControl), kPageColor, 2);
    const tvkxform shifted = {1, 0, 0, 1, 10, 20};
    const std::string identity = kIdentity;
    // Each text is a two-byte tag, a four-byte little-endian length and the payload. In "FFF4
    // 06000000 4100 4200 0000" the tag 0xF4FF is stored low byte first, and 6 bytes hold A, B and
    // a NUL in UTF-16. The start page's 0F is 15: three single bytes, two floats and a DWORD.
    const std::vector<Golden> cases = {
        {"0xF6FF enable", [](DEVDATA* p) { return pdl_ctrl_enable(p) == 0; }, "FFF6 00000000"},
        {"0xF4FF open", [](DEVDATA* p) { return pdl_ctrl_open(p, u"AB") == 0; },
         "FFF4 06000000 4100 4200 0000"},
        {"0xF4FF without a name", [](DEVDATA* p) { return pdl_ctrl_open(p, nullptr) == 0; },
         "FFF4 02000000 0000"},
        {"0xEDFF start page",
         [](DEVDATA* p) { return pdl_ctrl_startpage(p, 2, 3, 'Q', 210.0f, 297.0f, 1) == 0; },
         "FFED 0F000000 02 03 51 00005243 00809443 01000000"},
        {"0xECFF set coordinate", [&](DEVDATA* p) { return pdl_ctrl_setcoordinate(p, &shifted) == 0; },
         "FFEC 18000000 0000803F 00000000 00000000 0000803F 00002041 0000A041"},
        {"0xEBFF show page", [](DEVDATA* p) { return pdl_ctrl_showpage(p) == 0; }, "FFEB 00000000"},
        {"0xEAFF end page", [](DEVDATA* p) { return pdl_ctrl_endpage(p) == 0; }, "FFEA 00000000"},
        {"0xE7FF colour mode", [](DEVDATA* p) { return pdl_ctrl_setcolormode(p, 2) == 0; },
         "FFE7 06000000 0200 01000000"},
        {"0xDCFF start job", [](DEVDATA* p) { return pdl_ctrl_startjob(p) == 0; }, "FFDC 00000000"},
        {"0xF2FF page store init", [](DEVDATA* p) { return pdl_ctrl_pageStoring_init(p, 1, 80) == 0; },
         "FFF2 04000000 0100 5000"},
        {"0xF1FF page store start",
         [](DEVDATA* p) {
             // These three values come back at the end of the record as 01000000 3400 02000000,
             // after the page and the purpose 0x26, so they must be set before the call.
             put32(bytes(p->jobInfo), 20, 1);
             put16(bytes(p->jobInfo), 24, 0x34);
             put32(bytes(p->jobInfo), 28, 2);
             return pdl_ctrl_pageStoring_start(p, 1, 0x26) == 0;
         },
         "FFF1 14000000 0100 02000000 26000000 01000000 3400 02000000"},
        {"0xF0FF page store stop", [](DEVDATA* p) { return pdl_ctrl_pageStoring_stop(p, 1) == 0; },
         "FFF0 02000000 0100"},
        {"0xEE00 a stored page without a matrix",
         [](DEVDATA* p) {
             // A null matrix goes out as the identity. The payload is 0x26 = 38 bytes: 2 for the
             // page, 4 for the next number, 24 for the matrix, then 2, 4 and 2.
             return pdl_ctrl_output_aStoredPage_withOtherPageColor(p, 1, 1, nullptr, 0xFFFF, 0xFFFF) == 0;
         },
         "00EE 26000000 0100 01000000 " + identity + " FFFF 02000000 FFFF"},
        {"0xEE00 a booklet half with its matrix",
         [&](DEVDATA* p) {
             // With a matrix given, its floats replace the identity: 10 becomes 00002041 and 20
             // becomes 0000A041.
             return pdl_ctrl_output_aStoredPage_withOtherPageColor(p, 2, 14, &shifted, 5, 3) == 0;
         },
         "00EE 26000000 0200 0E000000 0000803F 00000000 00000000 0000803F 00002041 0000A041 0500 02000000 "
         "0300"},
        {"0xEF00 page store dispose", [](DEVDATA* p) { return pdl_ctrl_pageStoring_dispose(p) == 0; },
         "00EF 00000000"},
        {"0xDEFF", [](DEVDATA* p) { return pdl_ctrl_changeSpool_forFormRegister(p) == 0; }, "FFDE 00000000"},
        {"0xDDFF", [](DEVDATA* p) { return pdl_ctrl_stopSpool_forFormRegister(p) == 0; }, "FFDD 00000000"},
        {"0xD3FF", [](DEVDATA* p) { return pdl_ctrl_changeSpool_toTmpFile(p) == 0; }, "FFD3 00000000"},
        {"0xD2FF", [](DEVDATA* p) { return pdl_ctrl_stopSpool_toTmpFile(p) == 0; }, "FFD2 00000000"},
        {"0xE6FF", [](DEVDATA* p) { return pdl_ctrl_openPrinter(p) == 0; }, "FFE6 00000000"},
        {"0xE5FF success", [](DEVDATA* p) { return pdl_ctrl_closePrinter(p, 7) == 0; },
         "FFE5 04000000 01000000"},
        {"0xE5FF failure", [](DEVDATA* p) { return pdl_ctrl_closePrinter(p, 0) == 0; },
         "FFE5 04000000 00000000"},
        {"0xDAFF", [](DEVDATA* p) { return pdl_ctrl_closeFaxHeader(p) == 0; }, "FFDA 00000000"},
        {"0xE4FF", [](DEVDATA* p) { return pdl_ctrl_GetAddressInfo(p, 3) == 0; }, "FFE4 02000000 0300"},
        {"0xE3FF", [](DEVDATA* p) { return pdl_ctrl_SendsheetUserForm(p) == 0; }, "FFE3 00000000"},
        {"0xE2FF", [](DEVDATA* p) { return pdl_ctrl_SendsheetDefault(p) == 0; }, "FFE2 00000000"},
        {"0xE1FF", [](DEVDATA* p) { return pdl_ctrl_SendsheetString(p) == 0; }, "FFE1 00000000"},
        {"0xD1FF", [](DEVDATA* p) { return pdl_ctrl_Set_OVData(p, "abc", 3) == 0; },
         "FFD1 07000000 03000000 616263"},
        {"0xCEFF", [](DEVDATA* p) { return pdl_ctrl_Set_ExtOVData(p, "x", 1) == 0; },
         "FFCE 05000000 01000000 78"},
        {"0xCFFF empty", [](DEVDATA* p) { return pdl_ctrl_Set_JCIDs(p, nullptr, 0) == 0; },
         "FFCF 04000000 00000000"},
        {"0xF3FF close", [](DEVDATA* p) { return pdl_ctrl_close(p, 1) == 0; }, "FFF3 00000000"},
        {"0xF5FF disable", [](DEVDATA* p) { return pdl_ctrl_disable(p) == 0; }, "FFF5 00000000"},
        {"EA with the glyph cache, EP 1, EP 6", [](DEVDATA* p) { return tvk_startjob(p, 1, 2, 1) != FALSE; },
         "4541 01000000 91 4550 06000000 01 0000000000 4550 06000000 06 0000000000"},
        {"EA without it", [](DEVDATA* p) { return tvk_startjob(p, 1, 2, 0) != FALSE; },
         "4541 01000000 90 4550 06000000 01 0000000000 4550 06000000 06 0000000000"},
        {"EB", [](DEVDATA* p) { return tvk_endjob(p) != FALSE; }, "4542 00000000"},
        {"EP 3", [](DEVDATA* p) { return tvk_timeout(p, 3) != FALSE; }, "4550 06000000 03 0000000000"},
        {"EE", [](DEVDATA* p) { return tvk_formregister_begin(p, u"Form1") != FALSE; },
         "4545 07000000 0500 466F726D31"},
        {"EF", [](DEVDATA* p) { return tvk_formregister_end(p) != FALSE; }, "4546 00000000"},
        {"EH", [](DEVDATA* p) { return tvk_formdeclaration(p, u"OV") != FALSE; },
         "4548 06000000 0100 0200 4F56"},
        {"Eg", [](DEVDATA* p) { return tvk_formoverlayF(p, u"OV") != FALSE; },
         "4567 28000000 0200 " + identity + " 00000000000000000000 4F00 5600"},
        {"FA", [](DEVDATA* p) { return tvk_patternres(p, 600) != FALSE; }, "4641 03000000 01 5802"},
        {"FC", [](DEVDATA* p) { return tvk_skipnewsection(p) != FALSE; }, "4643 00000000"},
        {"FE", [](DEVDATA* p) { return tvk_unchargedshowpage(p) != FALSE; }, "4645 01000000 11"},
        {"FI across", [](DEVDATA* p) { return tvk_informorientation(p, TRUE) != FALSE; }, "4649 01000000 01"},
        {"FI upright", [](DEVDATA* p) { return tvk_informorientation(p, FALSE) != FALSE; },
         "4649 01000000 00"},
        {"AR", [](DEVDATA* p) { return pdl_initclip(p) != FALSE; }, "4152 00000000"},
        {"Aa",
         [](DEVDATA* p) {
             FLOATOBJ_XFORM m{};
             const FLOAT v[6] = {1, 0, 0, 1, -5, 0.5f};
             // The pointers stand in the order in which the record stores the elements, so -5
             // comes fifth as 0000A0C0 and 0.5 last as 0000003F.
             FLOATOBJ* f[6] = {&m.eM11, &m.eM12, &m.eM21, &m.eM22, &m.eDx, &m.eDy};
             for (int i = 0; i < 6; ++i)
                 FLOATOBJ_SetFloat(f[i], v[i]);
             return pdl_setcoordinate(p, &m) != FALSE;
         },
         "4161 18000000 0000803F 00000000 00000000 0000803F 0000A0C0 0000003F"},
    };
    for (const Golden& g : cases) {
        SCOPED_TRACE(g.what);
        EXPECT_TRUE(g.write(pdev_));
        // take() empties the capture after each case, so one case's bytes never count for the
        // next. Both sides pass through hexText, which makes the grouping of the digits in the
        // table irrelevant.
        EXPECT_EQ(hexText(take()), hexText(hexBytes(g.bytes)));
    }
}

TEST_F(ControlRecords, TheMatricesOfCoordinateRecordsBecomeTheCurrentMatrix) {
    const tvkxform page = {0.5f, 0, 0, -0.5f, 12, 800};
    ASSERT_EQ(pdl_ctrl_setcoordinate(pdev_, &page), 0);
    // Works on a copy of the matrix, as the element access goes through pointers.
    FLOATOBJ_XFORM m = pdev_->currentMatrix;
    // FLOATOBJ_GetFloat gives the bits of the float as a LONG, not its value: 0xBF000000 is -0.5,
    // and 0x44480000 below is 800.
    EXPECT_EQ(FLOATOBJ_GetFloat(&m.eM22), LONG(0xBF000000));
    EXPECT_EQ(FLOATOBJ_GetFloat(&m.eDy), LONG(0x44480000));
    FLOATOBJ_XFORM aa{};
    FLOATOBJ_SetFloat(&aa.eM11, 2);
    // 28.4 / 16 is 1.775, which as a float has the bits 0x3FE33333 expected below.
    FLOATOBJ_SetFloat(&aa.eDx, 28.4f / 16);
    ASSERT_TRUE(pdl_setcoordinate(pdev_, &aa));
    m = pdev_->currentMatrix;
    EXPECT_EQ(FLOATOBJ_GetFloat(&m.eM11), LONG(0x40000000));
    EXPECT_EQ(FLOATOBJ_GetFloat(&m.eDx), LONG(0x3FE33333));
    // The second matrix replaces the first instead of being multiplied with it: m22 was -0.5 and
    // is now the 0 of aa.
    EXPECT_EQ(FLOATOBJ_GetFloat(&m.eM22), 0);
}

TEST_F(ControlRecords, TheRecordsOfTheJobCarryTheDevicesOwnRecords) {
    // The three records get different byte patterns, so a writer that sent the wrong record or
    // started at a wrong offset would show. The cast to BYTE wraps the values at 256.
    for (size_t i = 0; i < sizeof pdev_->jobInfo; ++i)
        bytes(pdev_->jobInfo)[i] = BYTE(i * 7);
    for (size_t i = 0; i < sizeof pdev_->layoutInfo; ++i)
        bytes(pdev_->layoutInfo)[i] = BYTE(i + 1);
    for (size_t i = 0; i < sizeof pdev_->pageControl; ++i)
        bytes(pdev_->pageControl)[i] = BYTE(255 - i);
    // Builds the expected record from its tag and length, followed by n bytes taken from the
    // device itself.
    auto withHead = [](const char* head, const BYTE* bytes, size_t n) {
        std::vector<BYTE> v = hexBytes(head);
        v.insert(v.end(), bytes, bytes + n);
        return v;
    };
    ASSERT_TRUE(tvk_setjobinfo(pdev_));
    // The length is the record's size in little-endian order: 3C050000 is 0x053C = 1340. In the
    // same way B0 is 176, 8C is 140 and 80110000 is 0x1180 = 4480.
    EXPECT_EQ(take(), withHead("FFD6 3C050000", bytes(pdev_->jobInfo), 1340));
    ASSERT_TRUE(tvk_setlayoutinfo(pdev_));
    EXPECT_EQ(take(), withHead("FFD5 B0000000", bytes(pdev_->layoutInfo), 176));
    ASSERT_TRUE(tvk_setpagectrl(pdev_));
    EXPECT_EQ(take(), withHead("FFD4 8C000000", bytes(pdev_->pageControl), 140));
    ASSERT_TRUE(tvk_setprinterdata(pdev_));
    EXPECT_EQ(take(), withHead("FFDB 80110000", reinterpret_cast<const BYTE*>(pdev_->printerData), 4480));

    // The settings record goes out with the device's copy count in setting 12.
    pdev_->copies = 3;
    ASSERT_TRUE(tvk_setdevmode(pdev_));
    const std::vector<BYTE> devmode = take();
    // Six bytes of tag and length, then the settings: F4 14 00 00 is 0x14F4 = 5364.
    ASSERT_EQ(devmode.size(), 6u + 5364u);
    EXPECT_EQ(hexText({devmode.begin(), devmode.begin() + 6}), "FF FC F4 14 00 00");
    EXPECT_EQ(pdev_->settings.tvk.dm.dmCopies, 3);
    // Compared after the write, because the write itself puts the copy count into the device's
    // settings.
    EXPECT_EQ(0, std::memcmp(devmode.data() + 6, &pdev_->settings, 5364));

    // The document name of jobInfo: up to its NUL.
    std::memset(bytes(pdev_->jobInfo), 0, sizeof pdev_->jobInfo);
    // Six bytes are the three UTF-16 characters without their NUL; the zeros from the memset end
    // the name. The record carries the NUL as well, hence its length of 8.
    std::memcpy(bytes(pdev_->jobInfo) + 228, u"Doc", 6);
    ASSERT_TRUE(tvk_setdocname(pdev_));
    EXPECT_EQ(hexText(take()), hexText(hexBytes("FFFB 08000000 4400 6F00 6300 0000")));
}

TEST_F(ControlRecords, TheFaxStateAndTheSheetPaperGoOutAsGiven) {
    TvkFaxInfo fax{};
    fax.reserved = 0xDEADBEEF; // never a pointer in the stream
    fax.faxDevice = 1;
    fax.destinations = 3;
    fax.firstPaper[0] = 9;
    fax.firstPaperWidth = 210;
    std::memcpy(pdev_->faxState, &fax, sizeof fax);
    ASSERT_EQ(pdl_ctrl_SetFaxInfo(pdev_), 0);
    // The expected payload is the same state with this field cleared, so the writer has to send 0
    // here whatever the device holds.
    fax.reserved = 0;
    // 4C is 76, the size of the fax state.
    std::vector<BYTE> expected = hexBytes("FFDF 4C000000");
    const BYTE* raw = reinterpret_cast<const BYTE*>(&fax);
    expected.insert(expected.end(), raw, raw + sizeof fax);
    EXPECT_EQ(take(), expected);

    BYTE paper[32];
    for (int i = 0; i < 32; ++i)
        paper[i] = BYTE(i);
    ASSERT_EQ(pdl_ctrl_SetSheetPaper(pdev_, paper), 0);
    expected = hexBytes("FFE0 20000000");
    expected.insert(expected.end(), paper, paper + 32);
    EXPECT_EQ(take(), expected);
    // A missing paper record is refused before anything reaches the stream, as the empty take()
    // below shows.
    EXPECT_EQ(pdl_ctrl_SetSheetPaper(pdev_, nullptr), -1);
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlRecords, ThePageStoreRefusesStepsOutOfOrder) {
    // before brings the device into a state, and step is the one call that must be refused there.
    struct Case {
        const char* what;
        std::function<void(DEVDATA*)> before;
        std::function<int(DEVDATA*)> step;
    };
    // An ASSERT inside a lambda leaves only that lambda, so the test goes on to the step after a
    // failed setup.
    auto init = [](DEVDATA* p) { ASSERT_EQ(pdl_ctrl_pageStoring_init(p, 1, 1), 0); };
    auto storing = [&](DEVDATA* p) {
        init(p);
        ASSERT_EQ(pdl_ctrl_pageStoring_start(p, 1, 0x06), 0);
    };
    // The purposes 0x40, 0 and 0x07 are refused, while 0x06, 0x26 and 0x3E pass elsewhere in these
    // tests. Bit 0 is not the caller's to give: the store sets it itself while a page is being
    // stored.
    const Case cases[] = {
        {"init without the document information",
         [](DEVDATA* p) { put32(bytes(p->pageControl), kJobState, 1); },
         [](DEVDATA* p) { return pdl_ctrl_pageStoring_init(p, 1, 1); }},
        {"init twice", init, [](DEVDATA* p) { return pdl_ctrl_pageStoring_init(p, 1, 1); }},
        {"start without init", [](DEVDATA*) {},
         [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 1, 6); }},
        {"start with purpose 0x40", init, [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 1, 0x40); }},
        {"start with purpose 0", init, [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 1, 0); }},
        {"start with purpose 0x07", init, [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 1, 0x07); }},
        {"start of a page that is not next", init,
         [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 2, 0x06); }},
        {"start while storing", storing, [](DEVDATA* p) { return pdl_ctrl_pageStoring_start(p, 2, 0x06); }},
        {"stop without storing", init, [](DEVDATA* p) { return pdl_ctrl_pageStoring_stop(p, 1); }},
        {"dispose while storing", storing, [](DEVDATA* p) { return pdl_ctrl_pageStoring_dispose(p); }},
        {"dispose without a store", [](DEVDATA*) {},
         [](DEVDATA* p) { return pdl_ctrl_pageStoring_dispose(p); }},
        {"replay without the document information",
         [](DEVDATA* p) { put32(bytes(p->pageControl), kJobState, 1); },
         [](DEVDATA* p) {
             return pdl_ctrl_output_aStoredPage_withOtherPageColor(p, 1, 1, nullptr, 0xFFFF, 0xFFFF);
         }},
        {"replay of a page on both halves", [](DEVDATA*) {},
         [](DEVDATA* p) {
             // Page 4 is given for both halves, as the second and the fifth argument, and that is
             // the conflict.
             return pdl_ctrl_output_aStoredPage_withOtherPageColor(p, 4, 9, nullptr, 4, 0xFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a cleared state. Otherwise the store that an earlier case left
        // open would make a later step fail for the wrong reason.
        std::memset(bytes(pdev_->pageControl), 0, sizeof pdev_->pageControl);
        docInfoSent();
        ASSERT_EQ(pdl_ctrl_enable(pdev_), 0);
        c.before(pdev_);
        // Drops the records of enable and of the setup, so that the emptiness checked below speaks
        // of the refused step alone.
        take();
        // Read after the setup and before the step: a refusal must leave the state word as it
        // found it, besides writing nothing.
        const DWORD word = get32(bytes(pdev_->pageControl), kStoringWord);
        EXPECT_EQ(c.step(pdev_), -1);
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(get32(bytes(pdev_->pageControl), kStoringWord), word);
    }
    // "No page" (bit 15) on both halves is no conflict.
    EXPECT_EQ(pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev_, 0xFF9C, 9, nullptr, 0xFF9C, 0xFFFF), 0);
}

TEST_F(ControlRecords, APageStoreCycleKeepsItsCountsAndPageInformation) {
    docInfoSent();
    ASSERT_EQ(pdl_ctrl_enable(pdev_), 0);
    // The first page to be stored is 5 and there is room for two. The word becomes 0x8000, which
    // marks a store that is set up but not storing.
    ASSERT_EQ(pdl_ctrl_pageStoring_init(pdev_, 5, 2), 0);
    EXPECT_EQ(get32(bytes(pdev_->pageControl), kStoringWord), 0x8000u);
    EXPECT_EQ(get16(bytes(pdev_->pageControl), kFirstStored), 5);
    // Fetched after enable, which creates the record. It stays usable after the dispose below, as
    // that drops the stored pages and not the job data.
    auto* jobData = static_cast<JobData*>(pdev_->jobData);
    // Three pages in an array that starts with room for two: it grows.
    for (WORD page = 5; page < 8; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(pdl_ctrl_pageStoring_start(pdev_, page, 0x3E), 0);
        // 0x803F is the store bit 0x8000, the purpose 0x3E and bit 0 for a page in progress. The
        // stop takes the last two away again and leaves 0x8000.
        EXPECT_EQ(get32(bytes(pdev_->pageControl), kStoringWord), 0x803Fu);
        BYTE info[JOBDATA_PAGEINFO_SIZE];
        // Fills the block with the page's own number, so that a page mixed up or lost when the
        // array grows is noticed.
        std::memset(info, page, sizeof info);
        ASSERT_EQ(jobData_page_setPageInfo(jobData, page, sizeof info, info), 0);
        ASSERT_EQ(pdl_ctrl_pageStoring_stop(pdev_, page), 0);
        EXPECT_EQ(get32(bytes(pdev_->pageControl), kStoringWord), 0x8000u);
    }
    // The device and the job data each count the stopped pages, and both must reach 3.
    EXPECT_EQ(get16(bytes(pdev_->pageControl), kStopped), 3);
    EXPECT_EQ(jobData->storedCount, 3);
    for (WORD page = 5; page < 8; ++page) {
        BYTE info[JOBDATA_PAGEINFO_SIZE] = {};
        ASSERT_EQ(jobData_page_getPageInfo(jobData, page, sizeof info, info), 0);
        EXPECT_EQ(info[0], page);
        // The last byte is checked besides the first, to show that the whole block survived.
        EXPECT_EQ(info[35], page);
    }
    BYTE info[JOBDATA_PAGEINFO_SIZE];
    // Page 4 lies before the first stored page. In the next call the page exists, but a size of 35
    // is one byte too small.
    EXPECT_EQ(jobData_page_getPageInfo(jobData, 4, sizeof info, info), -1);
    EXPECT_EQ(jobData_page_getPageInfo(jobData, 5, 35, info), -1);
    ASSERT_EQ(pdl_ctrl_pageStoring_dispose(pdev_), 0);
    EXPECT_EQ(get32(bytes(pdev_->pageControl), kStoringWord), 0u);
    // After the dispose the page is no longer found, although the same call succeeded before it.
    EXPECT_EQ(jobData_page_getPageInfo(jobData, 5, sizeof info, info), -1);
    // Reads back the records of the whole cycle, which the test has not looked at so far.
    take();
}

TEST_F(ControlRecords, DocumentNamesAreCutAt260CharactersAndNeedTheJobData) {
    ASSERT_EQ(pdl_ctrl_enable(pdev_), 0);
    take();
    const std::u16string longName(300, u'n');
    ASSERT_EQ(pdl_ctrl_open(pdev_, longName.c_str()), 0);
    const std::vector<BYTE> open = take();
    // 260 characters and a NUL make 261 * 2 = 522 bytes, which is the 0A 02 of the length.
    ASSERT_EQ(open.size(), 6u + 522u);
    EXPECT_EQ(hexText({open.begin(), open.begin() + 6}), "FF F4 0A 02 00 00");
    // Offset 518 is the low byte of the 260th character, the last one kept; the NUL follows at
    // 520.
    EXPECT_EQ(open[6 + 518], 'n');
    EXPECT_EQ(open[6 + 520], 0);
    EXPECT_EQ(open[6 + 521], 0);
    // Without the job-data record the job cannot be enabled, nor the document opened.
    ASSERT_EQ(pdl_ctrl_disable(pdev_), 0);
    take();
    // Opening depends on the job data that the disable has just removed, so it fails and writes
    // nothing.
    EXPECT_EQ(pdl_ctrl_open(pdev_, u"x"), -1);
    // With the engine's allocation failing, enable must leave no job data and no record behind.
    // The setting goes back to 0 at once, so that later calls get their memory.
    KavPlat_FailEngineAllocation(1);
    EXPECT_EQ(pdl_ctrl_enable(pdev_), -1);
    KavPlat_FailEngineAllocation(0);
    EXPECT_EQ(pdev_->jobData, nullptr);
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlRecords, FormNamesAreConvertedToTheAnsiCodePage) {
    struct Case {
        const char* what;
        DWORD codePage;
        std::u16string name;
        std::string ee; // the bytes of the EE record, "" when the writer fails
    };
    const std::u16string kana(200, u'\u3042'); // two bytes each in code page 932
    // The count in the record is in bytes after the conversion, not in characters: A with one kana
    // gives 0300 for 41 82 A0.
    const Case cases[] = {
        {"a name in 1252", 1252, u"Caf\u00e9", "4545 06000000 0400 436166E9"},
        {"a double-byte name in 932", 932, u"A\u3042", "4545 05000000 0300 4182A0"},
        {"no empty name", 1252, u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The code page is a setting of the printer, so each case stores its own before the writer
        // converts the name.
        setDword(u"AnsiCodePage", c.codePage);
        // An empty expected text stands for a refusal: the writer must return FALSE, and nothing
        // may be in the stream.
        EXPECT_EQ(tvk_formregister_begin(pdev_, c.name.c_str()) != FALSE, !std::string(c.ee).empty());
        EXPECT_EQ(hexText(take()), hexText(hexBytes(c.ee)));
    }
    // 200 double-byte characters are cut at 127 (254 bytes): the 128th would split.
    setDword(u"AnsiCodePage", 932);
    ASSERT_TRUE(tvk_formdeclaration(pdev_, kana.c_str()));
    const std::vector<BYTE> eh = take();
    // Four bytes of counts come before the name: 01 00 and FE 00, the latter being 254. The
    // record's length 02 01 is 0x102 = 258.
    ASSERT_EQ(eh.size(), 6u + 4u + 254u);
    EXPECT_EQ(hexText({eh.begin(), eh.begin() + 10}), "45 48 02 01 00 00 01 00 FE 00");
    // The last two bytes are a full pair, 82 A0, so the cut did not fall inside a character.
    EXPECT_EQ(eh[6 + 4 + 252], 0x82);
    EXPECT_EQ(eh[6 + 4 + 253], 0xA0);
    // A missing name, and a conversion block the engine cannot give, write nothing.
    EXPECT_FALSE(tvk_formregister_begin(pdev_, nullptr));
    EXPECT_FALSE(tvk_formdeclaration(pdev_, u""));
    // Fails the block needed for converting the name; the name itself is valid, so only the
    // allocation can be the reason for the refusal.
    KavPlat_FailEngineAllocation(1);
    EXPECT_FALSE(tvk_formdeclaration(pdev_, u"OV"));
    KavPlat_FailEngineAllocation(0);
    EXPECT_FALSE(tvk_formoverlayF(pdev_, nullptr));
    EXPECT_TRUE(take().empty());
}

TEST_F(ControlRecords, BlobsFromEscapesAreWrittenOnlyWhenTheirSizesHold) {
    // Job-control heads: count 2, entry size 100 make a block of 224 bytes.
    std::vector<BYTE> heads(300, 0xAB);
    kav_put_u32le(heads, 0, 2);
    kav_put_u32le(heads, 4, 100);
    kav_put_u32le(heads, 16, 96);
    kav_put_u32le(heads, 116, 0);
    // The given size equals the size that the head implies, the smallest that passes; it appears
    // in the record as E0, which is 224.
    EXPECT_EQ(pdl_setJCLHeaders(pdev_, heads.data(), 224), 0);
    std::vector<BYTE> expected = hexBytes("FFD7 E0000000");
    expected.insert(expected.end(), heads.begin(), heads.begin() + 224);
    EXPECT_EQ(take(), expected);
    EXPECT_EQ(pdl_setJCLHeaders(pdev_, heads.data(), 300), 0); // a longer input gives the same record
    EXPECT_EQ(take(), expected);
    struct Case {
        const char* what;
        DWORD count, entrySize, size;
    };
    // In 32 bits 0x10000 * 0x10000 is 0, and so is 0x40000000 * 0xFFFFFFFC. A check on the wrapped
    // product would take both for small blocks that fit into 300 bytes.
    const Case refused[] = {
        {"one byte short", 2, 100, 223},
        {"fewer than 16 bytes", 0, 0, 15},
        {"a size past 32 bits", 0x10000, 0x10000, 300},
        {"a size that wraps to a small one in 32 bits", 0x40000000, 0xFFFFFFFC, 300},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // Only the two numbers in the head change; the buffer keeps its 300 bytes, so a refusal
        // rests on the sizes alone.
        kav_put_u32le(heads, 0, c.count);
        kav_put_u32le(heads, 4, c.entrySize);
        EXPECT_EQ(pdl_setJCLHeaders(pdev_, heads.data(), c.size), -1);
    }
    EXPECT_EQ(pdl_setJCLHeaders(pdev_, nullptr, 224), -1);
    EXPECT_TRUE(take().empty());

    // Client data is exactly 2112 bytes.
    std::vector<BYTE> client(2113, 0);
    // One byte less and one byte more are both refused, unlike the job-control heads above, where
    // a longer input is accepted. The buffer has 2113 bytes so that the larger size is backed by
    // memory.
    EXPECT_EQ(pdl_setclientdata(pdev_, client.data(), 2111), -1);
    EXPECT_EQ(pdl_setclientdata(pdev_, client.data(), 2113), -1);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(pdl_setclientdata(pdev_, client.data(), 2112), 0);
    EXPECT_EQ(take().size(), 6u + 2112u);

    // The fax address block holds its header and as many entries as it counts.
    std::vector<BYTE> blob(dfax_BlobSize(2), 0);
    std::memcpy(blob.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    // The entry count is a 16-bit value at offset 16 and has to agree with the size, here that of
    // two entries.
    kav_put_u16le(blob, 16, 2);
    // One byte short of the second entry. The next call is one byte short of the header, where the
    // count must not be relied on.
    EXPECT_EQ(pdl_ctrl_CreateAddressInfo(pdev_, blob.data(), DWORD(blob.size() - 1)), -1);
    EXPECT_EQ(pdl_ctrl_CreateAddressInfo(pdev_, blob.data(), DFAX_HEADER_SIZE - 1), -1);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(pdl_ctrl_CreateAddressInfo(pdev_, blob.data(), DWORD(blob.size())), 0);
    EXPECT_EQ(take().size(), 6u + blob.size());

    // Counted blobs need their bytes.
    EXPECT_EQ(pdl_ctrl_Set_OVData(pdev_, nullptr, 4), -1);
    // A null pointer is refused when the count is not zero; with count 0 it is accepted, as the
    // empty 0xCFFF record shows.
    EXPECT_EQ(pdl_ctrl_Set_ExtOVData(pdev_, nullptr, 1), -1);
    // The payload is a four-byte count and then the data, so this size plus 4 would wrap to 3 in
    // 32 bits.
    EXPECT_EQ(pdl_ctrl_Set_JCIDs(pdev_, "x", 0xFFFFFFFFu), -1);
    EXPECT_TRUE(take().empty());
}

} // namespace
