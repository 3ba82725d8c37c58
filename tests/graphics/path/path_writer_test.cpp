// The path writer, the pen matrix and the path calls' early answers, called directly on a
// physical device of the sample printer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "drawing_fixture.h"
#include "pages/page_sequencing.h"
#include "path/path_clip.h"
#include "stream_writers/output_buffer.h"

namespace {

using namespace drawtest;

// Drives the path writer, the matrix product and the DDI path calls without a print job, and
// checks the records that reach the stream. Each test hands a call to recordsOf, which captures
// and flushes the output around it and returns the decoded record names as one string. The tests
// share the fixture's physical device, so a test that spoils device fields must put them back
// before its next case. Points are 28.4 fixed values, where 16 units make a pixel: 160 is 10 and
// 161 is 10 1/16.
class PathWriter : public streamtest::SamplePdevTest {
protected:
    // The records a write puts into the stream, by name.
    std::string recordsOf(const std::function<BOOL()>& write, BOOL* result = nullptr) {
        psinitbuf(pdev_);
        // The capture has to be running before the call, since the names are later decoded from
        // what written() gives back.
        record();
        const BOOL r = write();
        if (result != nullptr)
            *result = r;
        // A device whose output failed writes nothing more.
        psflush(pdev_);
        std::string names;
        // Each name is followed by a space, so expected strings end in one, and a call that wrote
        // nothing gives "".
        for (const Decoded& d : streamtest::decode(written()))
            names += d.op + " ";
        return names;
    }
};

// Takes raw 28.4 units, not pixels; a whole pixel has its low four bits clear.
POINTFIX fx(LONG x, LONG y) {
    return POINTFIX{x, y};
}

TEST_F(PathWriter, CachedEntriesTakeTheWholeNumberOrTheFloatForms) {
    struct Case {
        const char* what;
        std::vector<POINTFIX> move; // the subpath's first record: its move and lines
        FLONG flags;                // of the second record
        std::vector<POINTFIX> points;
        std::string records;
    };
    // The form depends on the points and on the move before them. Line end 320,161 is not whole
    // and gives Bp; 40000 * 16 is whole, but pixel 40000 is above 32767 and gives Bp too. A whole
    // line gives B0 after a whole move, yet BP after a fractional one.
    const std::vector<Case> cases = {
        {"whole lines after a whole move", {fx(160, 160)}, 0, {fx(320, 160), fx(320, 320)}, "BA BB B0 "},
        {"a fraction in a line", {fx(160, 160)}, 0, {fx(320, 161)}, "BA BB Bp "},
        {"a move with a fraction", {fx(161, 160)}, 0, {fx(320, 160)}, "BA Bb BP "},
        {"a line beyond int16", {fx(160, 160)}, 0, {fx(40000 * 16, 160)}, "BA BB Bp "},
        {"whole Beziers", {fx(0, 0)}, PD_BEZIERS, {fx(16, 16), fx(32, 16), fx(48, 0)}, "BA BB BU "},
        {"Beziers with a fraction", {fx(0, 0)}, PD_BEZIERS, {fx(16, 17), fx(32, 16), fx(48, 0)}, "BA BB Bu "},
        {"a closed figure", {fx(0, 0), fx(160, 0)}, PD_CLOSEFIGURE, {fx(160, 160)}, "BA BB B0 B0 BC "},
    };
    // Taken by value because the table is const: data() of the copy gives pointers to points that
    // are not const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // The subpath is split over two records, so the second one has to continue from the first
        // one's last point. In the closed figure the first record holds a move and a line, hence
        // two B0 before BC.
        const CachedPathEntry entries[] = {
            {PD_BEGINSUBPATH, ULONG(c.move.size()), c.move.data()},
            {c.flags | PD_ENDSUBPATH, ULONG(c.points.size()), c.points.data()},
        };
        BOOL segments = FALSE;
        BOOL ok = FALSE;
        // Both flags start FALSE, so the TRUE expected below can come only from the call.
        EXPECT_EQ(recordsOf([&] { return DrvCommonPath(pdev_, nullptr, entries, 2, &segments); }, &ok),
                  c.records);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(segments);
    }
}

TEST_F(PathWriter, ABezierRecordOfFourPointsFailsWithInvalidParameter) {
    // The first of the five points is the subpath's move. That leaves four for the curves, which
    // is not a multiple of the three that a Bezier takes.
    std::vector<POINTFIX> points = {fx(0, 0), fx(16, 16), fx(32, 16), fx(48, 0), fx(64, 0)};
    const CachedPathEntry entry{PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH, 5, points.data()};
    // Cleared first, so that the 87 (ERROR_INVALID_PARAMETER) read below is not left over from
    // earlier calls.
    EngSetLastError(0);
    BOOL ok = TRUE;
    recordsOf([&] { return DrvCommonPath(pdev_, nullptr, &entry, 1, nullptr); }, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), 87u);
    // Nothing to write from: BA alone, and failure.
    EXPECT_EQ(recordsOf([&] { return DrvCommonPath(pdev_, nullptr, nullptr, 0, nullptr); }, &ok), "BA ");
    EXPECT_FALSE(ok);
}

TEST_F(PathWriter, ThePenMatrixAppliesTheTransformFirstAndThePageMatrixSecond) {
    // Fills every element through FLOATOBJ_SetFloat, in the order m11, m12, m21, m22, dx, dy.
    auto xform = [](float m11, float m12, float m21, float m22, float dx, float dy) {
        FLOATOBJ_XFORM m;
        FLOATOBJ_SetFloat(&m.eM11, m11);
        FLOATOBJ_SetFloat(&m.eM12, m12);
        FLOATOBJ_SetFloat(&m.eM21, m21);
        FLOATOBJ_SetFloat(&m.eM22, m22);
        FLOATOBJ_SetFloat(&m.eDx, dx);
        FLOATOBJ_SetFloat(&m.eDy, dy);
        return m;
    };
    // A shear with an offset, then a quarter turn with a shift: the point (1, 0) goes to
    // (1 + 3, 2 + 4) = (4, 6) and on to (-6 + 100, 4 + 200).
    const FLOATOBJ_XFORM a = xform(1, 2, 0, 1, 3, 4);
    const FLOATOBJ_XFORM b = xform(0, 1, -1, 0, 100, 200);
    FLOATOBJ_XFORM m;
    // The result comes first, then the transform, then the page matrix. With the last two swapped
    // the point (1, 0) would land on (103, 405) instead of (94, 204).
    CombineXform(&m, &a, &b);
    const float x = 1, y = 0;
    EXPECT_FLOAT_EQ(x * m.eM11.e + y * m.eM21.e + m.eDx.e, 94.0f);
    EXPECT_FLOAT_EQ(x * m.eM12.e + y * m.eM22.e + m.eDy.e, 204.0f);
    // The elements by hand, for row vectors: m11 = 1*0 + 2*(-1) = -2, m12 = 1*1 + 2*0 = 1, dx =
    // 3*0 + 4*(-1) + 100 = 96 and dy = 3*1 + 4*0 + 200 = 203.
    EXPECT_FLOAT_EQ(m.eM11.e, -2.0f);
    EXPECT_FLOAT_EQ(m.eM12.e, 1.0f);
    EXPECT_FLOAT_EQ(m.eM21.e, -1.0f);
    EXPECT_FLOAT_EQ(m.eM22.e, 0.0f);
    EXPECT_FLOAT_EQ(m.eDx.e, 96.0f);
    EXPECT_FLOAT_EQ(m.eDy.e, 203.0f);
}

// A path of one line, owned by the test.
struct LinePath {
    LinePath() {
        path = EngCreatePath();
        PATHOBJ_bMoveTo(path, fx(160, 160));
        POINTFIX to = fx(320, 160);
        PATHOBJ_bPolyLineTo(path, &to, 1);
    }
    // Frees the path at the end of the test. A copy of the struct would free the same path again,
    // so it is used in place only.
    ~LinePath() { EngDeletePath(path); }
    PATHOBJ* path;
};

TEST_F(PathWriter, PathCallsThatCannotDrawAnswerWithoutARecord) {
    LinePath line;
    SURFOBJ surface{};
    // The DDI calls receive a surface and not the device, and find the device through this handle.
    surface.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    LINEATTRS cosmetic{};
    // The width is a union: a cosmetic line uses the integer member l, a geometric one the float
    // member e.
    cosmetic.elWidth.l = 1;
    LINEATTRS geometric{};
    geometric.fl = LA_GEOMETRIC;
    geometric.elWidth.e = 2;
    BRUSHOBJ brush{0, nullptr, 0};
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<BOOL()> call;
        BOOL result;
        DWORD error; // the last error, when set
    };
    // The lambdas capture by reference, so line, surface, the attributes and the brush must
    // outlive the loop below.
    const std::vector<Case> cases = {
        {"no surface", [] {},
         [&] { return DDI_DrvFillPath(nullptr, line.path, nullptr, &brush, nullptr, 0x0D0D, 1); }, FALSE, 87},
        {"no path", [] {},
         [&] { return DDI_DrvFillPath(&surface, nullptr, nullptr, &brush, nullptr, 0x0D0D, 1); }, FALSE, 87},
        {"a stroke without line attributes", [] {},
         [&] {
             return DDI_DrvStrokePath(&surface, line.path, nullptr, nullptr, &brush, nullptr, nullptr,
                                      0x0D0D);
         },
         FALSE, 87},
        {"a geometric stroke without a transform", [] {},
         [&] {
             return DDI_DrvStrokeAndFillPath(&surface, line.path, nullptr, nullptr, &brush, &geometric,
                                             &brush, nullptr, 0x0D0D, 1);
         },
         FALSE, 87},
        {"a device that is not valid", [&] { pdev_->signature = 0; },
         [&] {
             return DDI_DrvStrokePath(&surface, line.path, nullptr, nullptr, &brush, nullptr, &cosmetic,
                                      0x0D0D);
         },
         FALSE, 87},
        {"an earlier output error", [&] { pdev_->deviceFlags |= PDEV_OUTPUT_FAILED; },
         [&] { return DDI_DrvFillPath(&surface, line.path, nullptr, &brush, nullptr, 0x0D0D, 1); }, FALSE, 0},
        {"no job to start the page in", [] {},
         [&] { return DDI_DrvFillPath(&surface, line.path, nullptr, &brush, nullptr, 0x0D0D, 1); }, FALSE, 0},
        {"the send sheet stands for the pages",
         [&] {
             TvkFaxInfo* fax = page_faxState(pdev_);
             fax->faxDevice = fax->sheetOn = fax->sheetIsPage = 1;
         },
         [&] {
             return DDI_DrvStrokePath(&surface, line.path, nullptr, nullptr, &brush, nullptr, &cosmetic,
                                      0x0D0D);
         },
         TRUE, 0},
    };
    // Some cases change the signature, the flags or the fax state; this copy keeps such a change
    // from reaching the next case.
    const DEVDATA saved = *pdev_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EngSetLastError(0);
        // Starts as the opposite of the expected answer, so a result that was never stored fails
        // the check.
        BOOL result = !c.result;
        EXPECT_EQ(recordsOf(c.call, &result), "");
        EXPECT_EQ(result, c.result);
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        std::memcpy(static_cast<void*>(pdev_), &saved, sizeof saved);
    }
}

} // namespace
