// Stamps and header/footer texts at page end, drawn on a recording device context: the
// escapes go to a scripted graphics library, the drawing calls to a recorder that
// measures every character as 10 x 20 pixels.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "byte_order.h"
#include "docevents/doc_events.h"
#include "services_fixture.h"
#include "settings/setting_access.h"
#include "stamps/stamps.h"
#include "winapi/kavplat.h"

// With C linkage the symbol carries only the name, so the linker would not notice if these
// parameters drifted from the definition; the two have to be kept in step by hand.
extern "C" int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                PVOID pvOut);

namespace {

using namespace services_test;

// Widens byte by byte, which is right for ASCII alone; the callers pass digits and the colon of a
// time.
std::u16string ascii16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}
using Bytes = std::vector<BYTE>;

// No callback of the recorder uses the context it is handed, so nothing in this file depends on
// what the number is.
HDC const kDC = reinterpret_cast<HDC>(uintptr_t(0xDC));

// The input is a copy made during the call, so a test can still read it after the caller's buffer
// is gone.
struct Escape {
    int escape;
    Bytes input;
};

// What the recorder saw, and what it answers.
struct Recorder {
    std::vector<Escape> escapes;
    std::vector<std::string> calls; // drawing calls in order, with their arguments
    // Escape number to forced result. An escape listed here returns that result and leaves the
    // output buffer untouched; one that is not listed succeeds with 1.
    std::map<int, int> escapeResults;
    StampPageInfo page{};
    // SetUp copies the public part of the driver's record over these zeros, and the setting
    // helpers then edit the bytes in place. DOCESC_GETDEVMODE hands out whatever they hold at that
    // moment.
    Bytes devmode = Bytes(TVKDEVMODE_FULL_SIZE);
    Bytes headerFooter = Bytes(HF_RECORD_SIZE);
    // Current depth of saved contexts, which doubles as the number returned by the save call: the
    // first save gives 1, the second 2.
    int saved = 0;
    int live = 0; // fonts, pens and brushes made and not deleted
    // Totals that never go down, unlike live. They let a test tell one font shared by nine copies
    // from nine fonts made and deleted in turn.
    int fonts = 0, pens = 0, brushes = 0;
    bool failTextOut = false;
    // Entry i here and entry i of textPoints come from the same text call, including calls that
    // were made to fail.
    std::vector<std::u16string> texts;
    std::vector<POINT> textPoints;
    // Source of handle values. Each made object gets the next number, so handles are distinct and
    // never null.
    uintptr_t next = 0x1000;

    std::vector<int> escapeNumbers() const {
        std::vector<int> out;
        for (const Escape& e : escapes)
            out.push_back(e.escape);
        return out;
    }
    // Counts calls that begin with the prefix: rfind with position 0 can match only at the start.
    // "Polygon" therefore counts "Polygon 4" too, whatever arguments follow the name.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// The hooks are plain function pointers without a context argument, so they reach the running
// test's recorder through this global. It is null outside SetUp and TearDown, and a hook called
// then would dereference null.
Recorder* g = nullptr;

// Plays the graphics library. The escape is logged first, in escapes with its input and in calls
// by number, so that failed escapes are seen too and their order against drawing calls is kept.
int recordEscape(HDC, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    const auto* in = reinterpret_cast<const BYTE*>(input);
    g->escapes.push_back({escape, in != nullptr ? Bytes(in, in + inputSize) : Bytes()});
    g->calls.push_back("escape " + std::to_string(escape));
    // A scripted result returns before the output is touched, so the caller gets neither data nor
    // a zeroed buffer.
    const auto r = g->escapeResults.find(escape);
    if (r != g->escapeResults.end())
        return r->second;
    if (output != nullptr && outputSize > 0) {
        // An answer is copied in only when the buffer has exactly the expected size. With any
        // other size the caller still gets success, but a buffer of zeros.
        std::memset(output, 0, size_t(outputSize));
        if (escape == STPESC_PAGEINFO && outputSize == int(sizeof g->page))
            std::memcpy(output, &g->page, sizeof g->page);
        if (escape == DOCESC_GETDEVMODE && size_t(outputSize) == g->devmode.size())
            std::memcpy(output, g->devmode.data(), g->devmode.size());
        if (escape == STPESC_GETHEADERFOOTER && size_t(outputSize) == g->headerFooter.size())
            std::memcpy(output, g->headerFooter.data(), g->headerFooter.size());
    }
    return 1;
}

// Fonts, pens and brushes all raise the same counter, and the delete callback lowers it for
// whatever handle it gets. Deleting the constant 0x99, which the select callback reports as the
// previous object, would therefore push live below zero and fail the check in TearDown.
HGDIOBJ newHandle() {
    ++g->live;
    return reinterpret_cast<HGDIOBJ>(g->next++);
}

// The entries are matched to the members of StampDrawCalls by position, so their order must follow
// that struct. Several callbacks share a signature, for example the two that take a context and an
// int and return 1, and swapping such a pair would still compile.
const StampDrawCalls kRecorder = {
    [](HDC) { return ++g->saved; },
    [](HDC, int n) -> BOOL {
        // Logged before the check, so an attempt with a wrong number is counted as well.
        g->calls.push_back("RestoreDC");
        // Only the innermost save can be restored. A wrong number leaves saved as it was, and
        // TearDown then finds it above 0.
        if (n != g->saved)
            return FALSE;
        --g->saved;
        return TRUE;
    },
    [](HDC, int mode) { return g->calls.push_back("SetMapMode " + std::to_string(mode)), 1; },
    [](HDC, UINT a) { return g->calls.push_back("SetTextAlign " + std::to_string(a)), 0u; },
    [](HDC, int, int, LPPOINT) -> BOOL { return TRUE; },
    [](HDC, int) { return 1; },
    [](HDC, HRGN) { return 1; },
    [](const LOGFONTW* lf) {
        ++g->fonts;
        g->calls.push_back("CreateFont " + std::to_string(lf->lfHeight));
        return static_cast<HFONT>(newHandle());
    },
    [](const LOGPEN* p) {
        ++g->pens;
        g->calls.push_back("CreatePen " + std::to_string(p->lopnWidth.x));
        return static_cast<HPEN>(newHandle());
    },
    [](const LOGBRUSH* b) {
        ++g->brushes;
        g->calls.push_back("CreateBrush " + std::to_string(b->lbStyle));
        return static_cast<HBRUSH>(newHandle());
    },
    [](HDC, HGDIOBJ) { return reinterpret_cast<HGDIOBJ>(uintptr_t(0x99)); },
    [](HGDIOBJ) -> BOOL { return --g->live, TRUE; },
    [](HDC, LPCWSTR text, int, LPRECT rc, UINT) {
        // The length is taken up to the terminating null and the passed count is ignored. The box
        // keeps its left and top corner: "ABCDE" becomes 50 wide and 20 high, while an empty text
        // becomes 0 by 0.
        const LONG n = LONG(std::char_traits<char16_t>::length(text));
        rc->right = rc->left + 10 * n;
        rc->bottom = rc->top + (n > 0 ? 20 : 0);
        return int(rc->bottom - rc->top);
    },
    [](HDC, LPPOINT p) -> BOOL {
        return *p = POINT{0, 0}, TRUE;
    },
    [](HDC, int) { return 0; },
    [](HDC, COLORREF) { return COLORREF(0); },
    [](HDC, int x, int y, LPCWSTR text, int c) -> BOOL {
        g->calls.push_back("TextOut " + std::to_string(x) + "," + std::to_string(y));
        // Here the count decides, so exactly c characters are stored, with or without a
        // terminating null behind them.
        g->texts.emplace_back(text, size_t(c));
        g->textPoints.push_back(POINT{x, y});
        // The failure is reported only after logging, so a failed call still shows up in calls,
        // texts and textPoints.
        return !g->failTextOut;
    },
    [](HDC, const POINT*, int n) -> BOOL { return g->calls.push_back("Polygon " + std::to_string(n)), TRUE; },
    [](HDC, int, int, int, int) -> BOOL { return g->calls.push_back("Ellipse"), TRUE; },
    [](HDC) { return g->calls.push_back("StartPage"), 1; },
    [](HDC) { return g->calls.push_back("EndPage"), 1; },
};

// Base of the drawing tests. SetUp installs both hooks and fills the recorder with a usable page,
// device record, stamp text and position; TearDown checks that each saved context was restored and
// each made object deleted, so every test here covers those two rules without asking.
class StampsTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // Set before the hooks are installed, because they dereference g on their first call.
        g = &rec_;
        DocEvent_SetEscapeForTest(recordEscape);
        Stamp_SetDrawCallsForTest(&kRecorder);
        // The three leading flags are 0, so nothing is asked to be printed until a test turns on
        // what it needs. Both rectangles are 1000 x 500, which makes printable area and paper give
        // the same result unless a test sets them apart.
        rec_.page = StampPageInfo{0, 0, 0, {0, 0, 1000, 500}, {0, 0, 1000, 500}};
        // The graphics library answers with the printer's default record.
        DEVMODEW* handed = nullptr;
        // The driver writes a pointer to its record into handed; the test owns only the pointer
        // variable, not the record.
        DOCEVENT_CREATEDCPRE in{const_cast<LPWSTR>(u"kavrodhk.dll"), const_cast<LPWSTR>(kTestPrinter),
                                nullptr, FALSE};
        ASSERT_EQ(DrvDocumentEvent(printer_.h, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in,
                                   sizeof handed, &handed),
                  1);
        ASSERT_NE(handed, nullptr);
        // Copied before the CREATEDCPOST event gives the pointer back to the driver; after that
        // event handed is not read again. The bytes behind the public part stay zero.
        std::memcpy(rec_.devmode.data(), handed, TVKDEVMODE_PUBLIC_SIZE);
        DrvDocumentEvent(printer_.h, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed, 0, nullptr);
        setStampText(u"SECRET");
        // 0x202 is the position code that the placement table below expects to be centred.
        setNumber(303, 0x202);
    }
    void TearDown() override {
        // Every road restores the context and deletes what it made.
        EXPECT_EQ(rec_.saved, 0);
        EXPECT_EQ(rec_.live, 0);
        // Sent while the hooks are still installed, so an escape sent during this event would
        // still reach the recorder. The hooks are then removed before g is cleared.
        DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
        Stamp_SetDrawCallsForTest(nullptr);
        DocEvent_SetEscapeForTest(nullptr);
        g = nullptr;
        ServicesTest::TearDown();
    }
    // A view of the recorder's bytes, not a copy: a setting written through it is part of the next
    // answer to DOCESC_GETDEVMODE.
    TVKDEVMODE* record() { return reinterpret_cast<TVKDEVMODE*>(rec_.devmode.data()); }
    // A failing ASSERT leaves only this helper. The test is marked as failed, but the caller runs
    // on with the old value.
    void setNumber(WORD id, DWORD value) { ASSERT_TRUE(ddm_SetNumber(id, record(), nullptr, value)) << id; }
    // For a string the slot carries the address of the text, and the size is in bytes with the
    // terminating null: "SECRET" gives (6 + 1) * 2 = 14.
    void setStampText(const std::u16string& text) {
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(text.c_str());
        ASSERT_EQ(ddm_SetValue(299, record(), nullptr, DDM_TYPE_STRING, DWORD((text.size() + 1) * 2), &slot),
                  DDM_OK);
    }
    LOGFONTW font(LONG height = 20, LONG escapement = 0) {
        LOGFONTW lf{};
        lf.lfHeight = height;
        lf.lfEscapement = escapement;
        lf.lfWeight = 400;
        return lf;
    }
    // Also switches the whole record on. The text is copied with its terminating null and without
    // a length check, so it has to fit the item's field.
    void setItem(size_t item, WORD position, const std::u16string& text = u"") {
        const std::span<BYTE> r(rec_.headerFooter);
        kav_put_u32le(r, HF_ENABLE, 1);
        kav_put_u16le(r, HF_POSITIONS + 2 * item, position);
        // The index is the item number: user, host, document, page number, date, time. The 0 marks
        // item 3, which has no text field; its number goes into HF_PAGENUMBER.
        static constexpr size_t kOffsets[HF_ITEMS] = {HF_USER, HF_HOST, HF_DOCUMENT, 0, HF_DATE, HF_TIME};
        if (kOffsets[item] != 0)
            std::memcpy(rec_.headerFooter.data() + kOffsets[item], text.c_str(), (text.size() + 1) * 2);
    }
    // Overwrites the position of every item, so it has to run before the setItem calls of a test,
    // not after them.
    void allItemsOff() {
        for (size_t i = 0; i < HF_ITEMS; ++i)
            kav_put_u16le(std::span<BYTE>(rec_.headerFooter), HF_POSITIONS + 2 * i, HF_POSITION_OFF);
    }
    // Inputs of one escape in the order they were sent, including those answered with a forced
    // failure.
    std::vector<Bytes> sent(int escape) const {
        std::vector<Bytes> out;
        for (const Escape& e : rec_.escapes)
            if (e.escape == escape)
                out.push_back(e.input);
        return out;
    }

    Recorder rec_;
};

TEST(StampPlacementTest, CreateWmcTable) {
    struct Case {
        const char* what;
        StampSizeF area, box;
        SHORT angle;
        WORD mode, code;
        int copies;
        WORD columns, rows;
        float offsetX, offsetY;
    };
    // The sine of 30 degrees is 0.5, so the two turned cases expect an x offset of 0.5 * 20 = 10
    // and a y offset of 0.5 * 100 = 50.
    const float s30 = float(std::sin(30 * 3.1415926536 / 180));
    // Code 0 tiles: 1050 / 100 = 10.5 needs 11 columns, 500 / 20 gives 25 rows, so 275 copies.
    // Other codes place one copy: centred at (1000 - 100) / 2 = 450 and (500 - 20) / 2 = 240,
    // bottom right at 900 and 480. In the last case columns and rows stop at 65535 each, and since
    // their product would not fit an int, the count stops at STAMP_MAX_COPIES.
    const Case cases[] = {
        {"tiled, exact fit", {1000, 500}, {100, 20}, 0, 0, 0, 250, 10, 25, 0, 0},
        {"tiled, one column more", {1050, 500}, {100, 20}, 0, 0, 0, 11 * 25, 11, 25, 0, 0},
        {"centred", {1000, 500}, {100, 20}, 0, 0, 0x202, 1, 0, 0, 450, 240},
        {"bottom right", {1000, 500}, {100, 20}, 0, 0, 0x303, 1, 0, 0, 900, 480},
        {"top left", {1000, 500}, {100, 20}, 0, 0, 0x101, 1, 0, 0, 0, 0},
        {"angle -30", {1000, 500}, {100, 20}, -30, 0, 0x101, 1, 0, 0, s30 * 20, 0},
        {"angle 30", {1000, 500}, {100, 20}, 30, 0, 0x101, 1, 0, 0, 0, s30 * 100},
        {"empty text tiled", {1000, 500}, {0, 0}, 0, 0, 0, 0, 0, 0, 0, 0},
        {"tiny box tiled: columns and rows stay u16",
         {1e9f, 1e9f},
         {1, 1},
         0,
         0,
         0,
         STAMP_MAX_COPIES,
         65535,
         65535,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wmc w{};
        EXPECT_EQ(wml_create_wmc(&c.area, &c.box, c.angle, c.mode, c.code, &w), c.copies);
        EXPECT_EQ(w.columns, c.columns);
        EXPECT_EQ(w.rows, c.rows);
        EXPECT_NEAR(w.offsetX, c.offsetX, 1e-3);
        EXPECT_NEAR(w.offsetY, c.offsetY, 1e-3);
    }
    wmc w{};
    const StampSizeF area{1000, 500}, box{100, 20};
    // A missing area or a missing result gives -1, which differs from the 0 copies of an empty
    // text.
    EXPECT_EQ(wml_create_wmc(nullptr, &box, 0, 0, 0, &w), -1);
    EXPECT_EQ(wml_create_wmc(&area, &box, 0, 0, 0, nullptr), -1);
}

TEST(StampPlacementTest, TurningAboutTheCentreKeepsIt) {
    const StampSizeF area{1000, 500}, box{100, 20};
    for (SHORT angle : {SHORT(-45), SHORT(30), SHORT(90)}) {
        wmc w{};
        ASSERT_EQ(wml_create_wmc(&area, &box, angle, 2, 0x101, &w), 1);
        // Half of the 100 x 20 box. With mode 2 and the top left code this point has to come out
        // unchanged at every angle, while the rest of the box turns around it.
        const StampPointF centre{50, 10};
        StampPointF out{};
        ASSERT_EQ(wml_transPos(&w, &centre, 0, &out), 0);
        EXPECT_NEAR(out.x, 50, 1e-3) << angle;
        EXPECT_NEAR(out.y, 10, 1e-3) << angle;
    }
}

TEST(StampPlacementTest, TransPosStepsThroughTheTilesAndStopsAtTheEnd) {
    const StampSizeF area{1000, 500}, box{100, 20};
    wmc w{};
    ASSERT_EQ(wml_create_wmc(&area, &box, 0, 0, 0, &w), 250);
    const StampPointF p{1, 2};
    StampPointF out{};
    // There are 10 columns, so copy 13 is 13 % 10 = 3 and 13 / 10 = 1: x = 3 * 100 + 1 and y = 1 *
    // 20 + 2.
    ASSERT_EQ(wml_transPos(&w, &p, 13, &out), 0); // column 3, row 1
    EXPECT_FLOAT_EQ(out.x, 301);
    EXPECT_FLOAT_EQ(out.y, 22);
    StampPointF untouched{7, 7};
    // Copies are numbered from 0, so 249 is the last of 250. The first number past the end fails
    // and must leave the output as it was.
    EXPECT_EQ(wml_transPos(&w, &p, 250, &untouched), -1);
    EXPECT_FLOAT_EQ(untouched.x, 7);
    EXPECT_FLOAT_EQ(untouched.y, 7);
    EXPECT_EQ(wml_transPos(&w, nullptr, 0, &out), -1);
}

TEST(StampPlacementTest, FramePenAndBoxes) {
    LOGFONTW lf{};
    lf.lfHeight = 72;
    lf.lfWeight = 700;
    LOGPEN pen{};
    // 72 points at 600 dpi are 600 pixels. Weight 700 takes 0.07 of that, and weight 400 below
    // takes 0.06, which is 36.
    ASSERT_EQ(MakeFramePen(nullptr, 0xFF, &lf, 600, &pen), 1);
    EXPECT_EQ(pen.lopnWidth.x, 42); // 600 x 0.07
    lf.lfWeight = 400;
    lf.lfHeight = -72; // a negative stored height gives the same width
    ASSERT_EQ(MakeFramePen(nullptr, 0xFF, &lf, 600, &pen), 1);
    EXPECT_EQ(pen.lopnWidth.x, 36);
    StampSizeF size{};
    ASSERT_EQ(GetFrameBBoxSize(nullptr, STAMP_FRAME_RECT, 100, 20, &pen, &size), 1);
    // The rectangle adds a fifth to each side and one pen width: 120 + 36 = 156 by 24 + 36 = 60.
    EXPECT_FLOAT_EQ(size.cx, 100 * 1.2f + 36);
    EXPECT_FLOAT_EQ(size.cy, 20 * 1.2f + 36);
    ASSERT_EQ(GetFrameBBoxSize(nullptr, STAMP_FRAME_CIRCLE, 30, 40, &pen, &size), 1);
    // The circle goes around the diagonal of the text, 50 for 30 x 40, and adds the pen on both
    // sides: 50 + 2 * 36 = 122.
    EXPECT_FLOAT_EQ(size.cx, 50 + 72);
    EXPECT_EQ(GetFrameBBoxSize(nullptr, 3, 30, 40, &pen, &size), 0);
    LOGFONTW out{};
    lf.lfHeight = 36;
    lf.lfWidth = 0;
    ASSERT_EQ(stpMakeLOGFONT(600, &lf, &out), 1);
    // 36 points at 600 dpi are 36 * 600 / 72 = 300 pixels. The minus sign makes GDI take the value
    // as character height rather than cell height.
    EXPECT_EQ(out.lfHeight, -300);
}

TEST_F(StampsTest, FrameKindThreeDrawsNothing) {
    const LOGFONTW lf = font();
    // The call has to fail before any drawing: neither the text nor a part of a frame may reach
    // the page.
    EXPECT_EQ(PrintWaterMark(kDC, &rec_.page, 72, 0x202, &lf, u"X", 0, 3, STAMP_MODE_PRINTABLE), -1);
    EXPECT_EQ(rec_.count("TextOut"), 0);
    EXPECT_EQ(rec_.count("Polygon") + rec_.count("Ellipse"), 0);
}

TEST_F(StampsTest, TiledCopiesEachSendTheirOffsetWithOneFontPenAndBrush) {
    // 5 characters: 50 x 20, framed 60 x 24 plus the pen (1 pixel at 20 points, 72 dpi).
    rec_.page = StampPageInfo{0, 0, 0, {0, 0, 100, 50}, {0, 0, 130, 60}};
    // The two rectangles differ on purpose here: steps of 61 x 25 need 3 x 3 copies to cover 130 x
    // 60, but only 2 x 2 to cover 100 x 50. Nine copies thus show that STAMP_MODE_PAPER chose the
    // larger one.
    const LOGFONTW lf = font();
    ASSERT_EQ(PrintWaterMark(kDC, &rec_.page, 72, STAMP_TILED, &lf, u"ABCDE", 0, STAMP_FRAME_RECT,
                             STAMP_MODE_PAPER),
              1);
    const std::vector<Bytes> offsets = sent(STPESC_PAPEROFFSET);
    // Frame 61 x 25: 3 columns (61, 122, 183 >= 130) and 3 rows over the paper.
    ASSERT_EQ(offsets.size(), 9u);
    EXPECT_EQ(rec_.count("TextOut"), 9);
    EXPECT_EQ(rec_.count("Polygon 4"), 9);
    EXPECT_EQ(rec_.fonts, 1);
    EXPECT_EQ(rec_.pens, 1);
    EXPECT_EQ(rec_.brushes, 1);
    // Copy 4 is column 1, row 1: the offset is whole pixels of the step, and the text
    // keeps its place within the frame relative to it.
    const Bytes& fifth = offsets[4];
    ASSERT_EQ(fifth.size(), 8u);
    // Signed 32-bit x at byte 0 and y at byte 4. The text sits in the middle of its frame, (61 -
    // 50) / 2 = 5.5 and (25 - 20) / 2 = 2.5, cut to whole pixels.
    EXPECT_EQ(int32_t(kav_u32le(fifth, 0)), 61 + 5);
    EXPECT_EQ(int32_t(kav_u32le(fifth, 4)), 25 + 2);
    // The escape has already moved the copy, so the text itself is drawn at the origin; adding the
    // offset here again would shift it twice.
    EXPECT_EQ(rec_.textPoints[4].x, 0);
    EXPECT_EQ(rec_.textPoints[4].y, 0);
    // Each offset comes right before its copy's text.
    std::string order;
    // Escapes and drawing calls share this one list, which is what makes their relative order
    // testable.
    for (const std::string& c : rec_.calls) {
        if (c == "escape " + std::to_string(STPESC_PAPEROFFSET))
            order += 'o';
        else if (c.rfind("TextOut", 0) == 0)
            order += 't';
    }
    std::string expected;
    for (int i = 0; i < 9; ++i)
        expected += "ot";
    EXPECT_EQ(order, expected);
}

TEST_F(StampsTest, AFailedTextCallStillRestoresTheContext) {
    rec_.failTextOut = true;
    const LOGFONTW lf = font();
    EXPECT_EQ(
        PrintWaterMark(kDC, &rec_.page, 72, 0x202, &lf, u"X", 0, STAMP_FRAME_CIRCLE, STAMP_MODE_PRINTABLE),
        -1);
    // The restore has to happen exactly once. That the font, pen and brush are deleted on this
    // path as well is checked in TearDown.
    EXPECT_EQ(rec_.count("RestoreDC"), 1);
}

TEST_F(StampsTest, StampCheckAndCallCases) {
    // All flags 0: only the page information is asked.
    EXPECT_EQ(stampCheckAndCall(kDC, 0), 1);
    // The list has been filling since SetUp, so this also requires that the events sent there
    // caused no escape.
    EXPECT_EQ(rec_.escapeNumbers(), std::vector<int>{STPESC_PAGEINFO});

    // A failed page information or settings escape: nothing drawn, success.
    rec_.page.stampOnPage = 1;
    for (int failing : {STPESC_PAGEINFO, DOCESC_GETDEVMODE}) {
        rec_.escapes.clear();
        // Assigning the whole map drops the failure of the previous round, so one escape fails at
        // a time.
        rec_.escapeResults = {{failing, 0}};
        EXPECT_EQ(stampCheckAndCall(kDC, 0), 1) << failing;
        EXPECT_EQ(rec_.count("TextOut"), 0);
    }
    rec_.escapeResults.clear();

    // The stamp mode brackets the drawing even when it fails.
    rec_.escapes.clear();
    rec_.failTextOut = true;
    // A drawing failure is reported as -1, unlike the failed queries above, which count as nothing
    // to do.
    EXPECT_EQ(stampCheckAndCall(kDC, 0), -1);
    const std::vector<Bytes> modes = sent(STPESC_STAMPMODE);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(kav_u32le(modes[0], 0), 1u);
    EXPECT_EQ(kav_u32le(modes[1], 0), 0u);
    rec_.failTextOut = false;
}

TEST_F(StampsTest, DocumentEndPrintsStampAndHeaderOnOneExtraPage) {
    rec_.page.stampOnOwnSheet = 1;
    rec_.page.headerFooter = 1;
    setItem(0, 0x101, u"kavuser");
    // The record starts as zeros, so the other items get HF_POSITION_OFF explicitly instead of
    // being left at position 0.
    for (size_t i = 1; i < HF_ITEMS; ++i)
        kav_put_u16le(std::span<BYTE>(rec_.headerFooter), HF_POSITIONS + 2 * i, HF_POSITION_OFF);
    EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_ENDDOC, 0, nullptr, 0, nullptr), 1);
    // Stamp and header share the extra sheet: one page is opened for both, not one for each.
    EXPECT_EQ(rec_.count("StartPage"), 1);
    EXPECT_EQ(rec_.count("EndPage"), 1);
    ASSERT_EQ(rec_.texts.size(), 2u);
    EXPECT_EQ(rec_.texts[0], u"SECRET");
    EXPECT_EQ(rec_.texts[1], u"kavuser");
    // Escapes are in this list too, so the modes must also have been ended before the page was.
    EXPECT_EQ(rec_.calls.back(), "EndPage");
}

TEST_F(StampsTest, HeaderItemsSharingAPositionAreJoined) {
    rec_.page.headerFooter = 1;
    allItemsOff();
    setItem(0, 0x101, u"kavuser");
    setItem(4, 0x101, u"2026/12/25");
    setItem(1, 0x101, u""); // an empty host joins without " : "
    setItem(3, 0x203);      // the page number alone at the bottom centre
    kav_put_u16le(std::span<BYTE>(rec_.headerFooter), HF_PAGENUMBER, 3);
    EXPECT_EQ(stampCheckAndCall(kDC, 0), 1);
    // Three items at 0x101 become one text and the page number another, hence two text calls for
    // four items.
    ASSERT_EQ(rec_.texts.size(), 2u);
    EXPECT_EQ(rec_.texts[0], u"kavuser : 2026/12/25");
    EXPECT_EQ(rec_.texts[1], u"3 p.");
    const std::vector<Bytes> modes = sent(STPESC_HEADERMODE);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(kav_u32le(modes[1], 0), 0u);
}

TEST_F(StampsTest, AFailedHeaderDrawingStillEndsHeaderMode) {
    rec_.page.headerFooter = 1;
    allItemsOff();
    setItem(0, 0x101, u"kavuser");
    rec_.failTextOut = true;
    EXPECT_EQ(stampCheckAndCall(kDC, 0), -1);
    const std::vector<Bytes> modes = sent(STPESC_HEADERMODE);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(kav_u32le(modes[1], 0), 0u);
}

TEST_F(StampsTest, StartPageSendsTheApplicationMargins) {
    EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr), 1);
    const std::vector<Bytes> margins = sent(STPESC_APPMARGIN);
    ASSERT_EQ(margins.size(), 1u);
    ASSERT_EQ(margins[0].size(), 10u);
    // The next page of the document on the same paper sends the same block without looking
    // the paper up in the spooler's forms again.
    const DWORD reads = KavPlat_RegistryReads();
    EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(KavPlat_RegistryReads(), reads);
    ASSERT_EQ(sent(STPESC_APPMARGIN).size(), 2u);
    EXPECT_EQ(sent(STPESC_APPMARGIN)[1], margins[0]);
    // A refused margin escape turns the whole event into -1; the cached block does not hide the
    // failure.
    rec_.escapeResults = {{STPESC_APPMARGIN, 0}};
    EXPECT_EQ(DrvDocumentEvent(printer_.h, kDC, DOCUMENTEVENT_STARTPAGE, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(DrvDocumentEvent(printer_.h, nullptr, DOCUMENTEVENT_ENDPAGE, 0, nullptr, 0, nullptr), -1);
}

// The header/footer texts fixed at the start of the document.
class HeaderFooterTextsTest : public StampsTest {
protected:
    // The record is filled with 0xEE beforehand, so a field that was never written cannot pass for
    // an empty text or a cleared flag. It uses EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    Bytes fill() {
        Bytes record(HF_RECORD_SIZE, 0xEE);
        EXPECT_EQ(HeaderFooterStartDocProc(record.data(), printer_.h, kDC, record_(), nullptr, u"one.json",
                                           handle_.get()),
                  1);
        return record;
    }
    TVKDEVMODE* record_() { return record(); }
    // Reads up to the terminating null, so the field at the offset must have been ended by the
    // writer.
    static std::u16string text(const Bytes& r, size_t offset) {
        return std::u16string(reinterpret_cast<const char16_t*>(r.data() + offset));
    }
};

TEST_F(HeaderFooterTextsTest, DateOrderChoosesTheTemplate) {
    setNumber(1300, 1);
    setQword(u"FixedTime", 133798752000000000ull); // 2025-01-01 ... a fixed clock
    // The expected parts are taken from the local time, not written out, so the test does not
    // depend on the time zone it runs in.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::u16string y = ascii16(std::to_string(now.wYear));
    char md[8];
    std::snprintf(md, sizeof md, "%02d", now.wMonth);
    const std::u16string m = ascii16(md);
    std::snprintf(md, sizeof md, "%02d", now.wDay);
    const std::u16string d = ascii16(md);
    struct Case {
        const char16_t* order;
        std::u16string date;
    };
    // Besides 0, 1 and 2, an unknown order such as 5 and an empty one are covered; both fall back
    // to year, month, day.
    const Case cases[] = {
        {u"0", m + u"/" + d + u"/" + y}, {u"1", d + u"/" + m + u"/" + y}, {u"2", y + u"/" + m + u"/" + d},
        {u"5", y + u"/" + m + u"/" + d}, {u"", y + u"/" + m + u"/" + d}, // no answer
    };
    for (const Case& c : cases) {
        setString(u"DateOrder", c.order);
        const Bytes r = fill();
        EXPECT_EQ(text(r, HF_DATE), c.date) << kavtest::utf8(c.order);
        EXPECT_EQ(kav_u32le(r, HF_ENABLE), 1u);
    }
}

TEST_F(HeaderFooterTextsTest, UserHostAndTime) {
    setNumber(1296, 1);
    setNumber(1297, 1);
    setNumber(1301, 1);
    setString(u"UserName", u"kavuser");
    setString(u"HostName", u"host1");
    setQword(u"FixedTime", 133798752000000000ull);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char hm[16];
    std::snprintf(hm, sizeof hm, "%02d:%02d", now.wHour, now.wMinute);
    Bytes r = fill();
    EXPECT_EQ(text(r, HF_USER), u"kavuser");
    // The host item holds user and host joined by a backslash, so it depends on the user name as
    // well.
    EXPECT_EQ(text(r, HF_HOST), u"kavuser\\host1");
    EXPECT_EQ(text(r, HF_TIME), ascii16(hm));
    // The document item was not switched on, so its field has to be an explicit empty text
    // although a document name was passed.
    EXPECT_EQ(text(r, HF_DOCUMENT), u"");
    // A user name over 63 bytes leaves the user item empty.
    setString(u"UserName", std::u16string(64, u'u').c_str());
    r = fill();
    EXPECT_EQ(text(r, HF_USER), u"");
    // Nothing on: the record is off.
    setNumber(1296, 0);
    setNumber(1297, 0);
    setNumber(1301, 0);
    r = fill();
    EXPECT_EQ(kav_u32le(r, HF_ENABLE), 0u);
}

TEST(WStringCopyTest, LimitsInSystemCodePageBytes) {
    WCHAR out[1100];
    // The result counts the terminating null: 3 characters + 1.
    EXPECT_EQ(WStringCopy(u"abc", out, 63), 4);
    EXPECT_EQ(std::u16string(out), u"abc");
    // 64 one-byte characters exceed the limit of 63. The copy is refused as a whole, with 0 and an
    // emptied output, rather than cut short.
    EXPECT_EQ(WStringCopy(std::u16string(64, u'x').c_str(), out, 63), 0);
    EXPECT_EQ(out[0], 0);
    // A limit of 1024 is itself refused, even though the text is short and the buffer has room for
    // it.
    EXPECT_EQ(WStringCopy(u"abc", out, 1024), 0);
}

} // namespace
