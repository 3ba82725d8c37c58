// The saved state of a printer context, its map mode, origins and text alignment;
// MulDiv; the date order of the locale.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/driver_double.h"
#include "winapi/windows.h"

namespace {

// Checks device context state on a printer context that is opened afresh for each test, and on a
// memory context made inside one test. Most checks set a value, save or restore, then read the
// value back, either with a getter or through the previous value that a setter returns. Drawing
// effects are read from the text of the driver double's call log. Two further groups need no
// printer context: a table of MulDiv results, and a locale query that follows a machine setting.
class DcState : public kavtest::DriverDoubleTest {
protected:
    void SetUp() override {
        DriverDoubleTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code would go on to ask for a context.
        if (HasFatalFailure())
            return;
        hdc_ = printerDc();
        ASSERT_NE(hdc_, nullptr) << GetLastError();
        calls();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when the handle may still be null. The context
        // is deleted before the base class tears down what it set up.
        if (hdc_) {
            EXPECT_TRUE(DeleteDC(hdc_));
        }
        DriverDoubleTest::TearDown();
    }
    HDC hdc_ = nullptr;
};

TEST_F(DcState, RestoreDCBringsBackWhatSaveDCKept) {
    // Counted before the pen and font exist, so the comparison at the end shows that saving,
    // restoring and deleting leave no object behind.
    const DWORD objects = KavPlat_LiveGdiObjects();
    HPEN pen = CreatePen(PS_SOLID, 3, 0xFF);
    const LOGFONTW lf{};
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_EQ(SaveDC(hdc_), 1);
    HGDIOBJ oldPen = SelectObject(hdc_, pen);
    HGDIOBJ oldFont = SelectObject(hdc_, font);
    ASSERT_NE(oldPen, nullptr);
    ASSERT_NE(oldFont, nullptr);
    // The setters return the previous value, so these lines also check a new context's defaults.
    EXPECT_EQ(SetTextAlign(hdc_, TA_CENTER | TA_BASELINE), UINT(TA_LEFT | TA_TOP));
    EXPECT_EQ(SetViewportOrgEx(hdc_, 10, 20, nullptr), TRUE);
    EXPECT_EQ(SetWindowOrgEx(hdc_, 1, 2, nullptr), TRUE);
    EXPECT_EQ(SetBkMode(hdc_, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetROP2(hdc_, R2_XORPEN), R2_COPYPEN);
    SetTextColor(hdc_, 0x123456);
    EXPECT_EQ(IntersectClipRect(hdc_, 0, 0, 5, 5), SIMPLEREGION);
    ASSERT_EQ(SaveDC(hdc_), 2);
    // Makes the third saved state differ from the second, so a restore to the wrong level would
    // show TA_RIGHT.
    SetTextAlign(hdc_, TA_RIGHT);
    ASSERT_EQ(SaveDC(hdc_), 3);

    // Two levels back: the state of the second save; the third is gone.
    EXPECT_TRUE(RestoreDC(hdc_, -2));
    EXPECT_EQ(GetTextAlign(hdc_), UINT(TA_CENTER | TA_BASELINE));
    // Restoring a level removes it and those above it: after -2 from three saves only level 1 is
    // left, so 2 is refused.
    EXPECT_FALSE(RestoreDC(hdc_, 2));
    POINT p{};
    EXPECT_TRUE(GetViewportOrgEx(hdc_, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_TRUE(GetWindowOrgEx(hdc_, &p));
    EXPECT_EQ(p.y, 2);

    // Back to the first: everything as it was before.
    EXPECT_TRUE(RestoreDC(hdc_, 1));
    EXPECT_FALSE(RestoreDC(hdc_, -1));
    EXPECT_EQ(GetTextAlign(hdc_), UINT(TA_LEFT | TA_TOP));
    EXPECT_TRUE(GetViewportOrgEx(hdc_, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    // Each setter is given the value it is expected to return, so the check reads the state
    // without changing it.
    EXPECT_EQ(SetBkMode(hdc_, OPAQUE), OPAQUE);
    EXPECT_EQ(SetROP2(hdc_, R2_COPYPEN), R2_COPYPEN);
    EXPECT_EQ(SetTextColor(hdc_, 0), 0u);
    EXPECT_EQ(SelectObject(hdc_, oldPen), oldPen); // the stock pen was selected again
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    // Drawing after the restore is not clipped to the rectangle any more.
    EXPECT_TRUE(Rectangle(hdc_, 0, 0, 10, 10));
    EXPECT_NE(calls().find("clip=trivial"), std::string::npos);
}

TEST_F(DcState, OriginsMoveTheDrawingAndOnlyTheTextMapModeIsTaken) {
    EXPECT_EQ(SetMapMode(hdc_, MM_TEXT), MM_TEXT);
    EXPECT_EQ(SetMapMode(hdc_, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(GetMapMode(hdc_), MM_TEXT);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    POINT old{-1, -1};
    EXPECT_TRUE(SetViewportOrgEx(hdc_, 10, 0, &old));
    EXPECT_EQ(old.x, 0);
    EXPECT_TRUE(SetWindowOrgEx(hdc_, 0, -2, nullptr));
    EXPECT_TRUE(Rectangle(hdc_, 1, 2, 5, 6));
    // Device position is logical minus window origin plus viewport origin: x 1 - 0 + 10 = 11, y 2
    // + 2 + 0 = 4, and the far corner is 15, 8. The log holds sixteenths of a pixel, hence 176,
    // 64, 240, 128.
    EXPECT_NE(calls().find("bounds=176,64,240,128"), std::string::npos);
    EXPECT_EQ(SetTextAlign(hdc_, TA_UPDATECP), GDI_ERROR);
    EXPECT_EQ(GetMapMode(reinterpret_cast<HDC>(uintptr_t(0x1234))), 0);
    EXPECT_EQ(SaveDC(reinterpret_cast<HDC>(uintptr_t(0x1234))), 0);
}

TEST_F(DcState, DrawTextMeasuresWithTheSelectedFont) {
    SIZE one{};
    ASSERT_TRUE(GetTextExtentPoint32W(hdc_, u"AB", 2, &one));
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(hdc_, &tm));
    // An origin other than zero shows that measuring keeps left and top and moves only right and
    // bottom.
    RECT r{5, 7, 5, 7};
    EXPECT_EQ(DrawTextW(hdc_, u"AB\nA", -1, &r, DT_CALCRECT | DT_NOCLIP), 2 * tm.tmHeight);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 5 + one.cx);
    EXPECT_EQ(r.bottom, 7 + 2 * tm.tmHeight);
    RECT single{0, 0, 0, 0};
    // With DT_SINGLELINE the newline starts no second line, so the height is that of one.
    EXPECT_EQ(DrawTextW(hdc_, u"AB\nA", -1, &single, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    RECT empty{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(hdc_, u"", -1, &empty, DT_CALCRECT), 0);
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(DrawTextW(hdc_, u"AB", 2, nullptr, DT_CALCRECT), 0);
}

// A memory context keeps its state in the same way.
TEST_F(DcState, AMemoryContextSavesAndRestoresItsState) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    ASSERT_EQ(SaveDC(memory), 1);
    EXPECT_EQ(SetTextAlign(memory, TA_RIGHT), UINT(TA_LEFT | TA_TOP));
    EXPECT_TRUE(SetViewportOrgEx(memory, 3, 4, nullptr));
    EXPECT_TRUE(RestoreDC(memory, -1));
    EXPECT_EQ(GetTextAlign(memory), UINT(TA_LEFT | TA_TOP));
    POINT p{-1, -1};
    EXPECT_TRUE(GetViewportOrgEx(memory, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_FALSE(RestoreDC(memory, -1));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST(MulDivTest, RoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit) {
    struct Case {
        int a, b, c, result;
    };
    const Case cases[] = {
        {10, 600, 72, 83},                    // 83.33
        {1, 3, 2, 2},                         // 1.5 up
        {-1, 3, 2, -2},                       // -1.5 away from zero
        {1, -3, 2, -2},                       //
        {-1, -3, 2, 2},                       //
        {5, 1, -2, -3},                       // a negative divisor
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, // the product needs 64 bits
        {INT_MAX, 2, 1, -1},                  // the quotient does not fit
        {7, 7, 0, -1},                        // no divisor
        {0, 5, 3, 0},
    };
    // The operands are printed on failure because the loop gives no other hint which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}

class DateOrder : public kavtest::MachineTest {};

TEST_F(DateOrder, LocaleDateOrderComesFromTheMachineSetting) {
    WCHAR answer[8] = {};
    // The returned length counts the terminating NUL: one digit gives 2.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, answer, 8), 2);
    EXPECT_EQ(std::u16string(answer), u"0");
    setString(u"DateOrder", u"1");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, answer, 8), 2);
    EXPECT_EQ(std::u16string(answer), u"1");
    // An empty setting makes the query fail with 0 and does not bring back the default "0".
    setString(u"DateOrder", u"");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, answer, 8), 0);
}

} // namespace
