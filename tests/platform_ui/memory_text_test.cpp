// Text drawn into the bitmaps of memory contexts: glyphs of the Fonts folder in the text
// colour inside the box the extent reports, the opaque background, clipping, each
// depth, the metrics of the selected font, and no object left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kavplat_draw_log.h"
#include "support/fonts.h"
#include "support/window_system.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

class MemoryText : public kavtest::FontsMachineTest {
protected:
    void SetUp() override {
        FontsMachineTest::SetUp();
        addFont(kavtest::kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
        addFont(kavtest::kLiberation + "LiberationSerif-Regular.ttf", "LiberationSerif-Regular.ttf");
    }
    void TearDown() override {
        KavPlat_ResetDrawLog();
        FontsMachineTest::TearDown();
    }

    // A memory context on a compatible bitmap of the screen at a depth, filled white,
    // with a font of the face and height selected.
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ first = nullptr;
        HFONT font = nullptr;
        HGDIOBJ firstFont = nullptr;
        int w = 0, h = 0;
        void release() {
            SelectObject(dc, firstFont);
            DeleteObject(font);
            SelectObject(dc, first);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
    };
    Surface surface(DWORD bits, int w, int h, const char16_t* face = u"DejaVu Sans", LONG height = -16) {
        setDword(u"ScreenBitsPerPixel", bits);
        Surface s;
        s.w = w;
        s.h = h;
        s.dc = CreateCompatibleDC(nullptr);
        s.bitmap = bits == 1 ? CreateCompatibleBitmap(s.dc, w, h) : CreateCompatibleBitmap(nullptr, w, h);
        s.first = SelectObject(s.dc, s.bitmap);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        const RECT all{0, 0, w, h};
        FillRect(s.dc, &all, white);
        DeleteObject(white);
        LOGFONTW lf{};
        lf.lfHeight = height;
        std::u16string(face).copy(lf.lfFaceName, LF_FACESIZE - 1);
        s.font = CreateFontIndirectW(&lf);
        s.firstFont = SelectObject(s.dc, s.font);
        return s;
    }
    // The box of the pixels that differ from white (empty: none).
    static RECT ink(const Surface& s, COLORREF background = RGB(255, 255, 255)) {
        RECT r{s.w, s.h, 0, 0};
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (GetPixel(s.dc, x, y) != background) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        return r;
    }
};

TEST_F(MemoryText, GlyphsLandInsideTheExtentInExactColoursAtEachDepth) {
    struct Case {
        DWORD bits;
        COLORREF text; // exact at that depth
    };
    for (const Case& c : {Case{1, RGB(0, 0, 0)}, Case{8, RGB(255, 0, 0)}, Case{16, RGB(0, 0, 255)},
                          Case{24, RGB(0, 128, 0)}, Case{32, RGB(12, 34, 56)}}) {
        Surface s = surface(c.bits, 80, 30);
        SetTextColor(s.dc, c.text);
        SetBkMode(s.dc, TRANSPARENT);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"Hig", 3, &size)) << c.bits;
        EXPECT_GT(size.cx, 10) << c.bits;
        EXPECT_GE(size.cy, 16) << c.bits;
        ASSERT_TRUE(TextOutW(s.dc, 5, 4, u"Hig", 3)) << c.bits;
        const RECT box = ink(s);
        EXPECT_GE(box.left, 5) << c.bits;
        EXPECT_GE(box.top, 4) << c.bits;
        EXPECT_LE(box.right, 5 + size.cx) << c.bits;
        EXPECT_LE(box.bottom, 4 + size.cy) << c.bits;
        EXPECT_GT(box.right - box.left, size.cx / 2) << c.bits;
        // Every pixel is the text colour or the white it was.
        int inked = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                const COLORREF p = GetPixel(s.dc, x, y);
                EXPECT_TRUE(p == c.text || p == RGB(255, 255, 255)) << c.bits << " at " << x << "," << y;
                inked += p == c.text;
            }
        EXPECT_GT(inked, 20) << c.bits;
        s.release();
    }
}

// The reference point follows the text alignment, and DrawTextW's text lands inside its
// rectangle where its flags put it.
TEST_F(MemoryText, AlignmentAndDrawTextPlaceTheText) {
    Surface s = surface(32, 120, 60);
    SetBkMode(s.dc, TRANSPARENT);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"Hig", 3, &size));
    SetTextAlign(s.dc, TA_RIGHT | TA_BOTTOM);
    ASSERT_TRUE(TextOutW(s.dc, 100, 50, u"Hig", 3));
    RECT box = ink(s);
    EXPECT_LE(box.right, 100);
    EXPECT_GE(box.left, 100 - size.cx);
    EXPECT_LE(box.bottom, 50);
    EXPECT_GE(box.top, 50 - size.cy);
    EXPECT_EQ(SetTextAlign(s.dc, TA_TOP | TA_LEFT), UINT(TA_RIGHT | TA_BOTTOM));

    const RECT all{0, 0, s.w, s.h};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(s.dc, &all, white);
    DeleteObject(white);
    RECT r{20, 10, 100, 50};
    EXPECT_GT(DrawTextW(s.dc, u"Hig", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
    box = ink(s);
    EXPECT_GE(box.left, r.left);
    EXPECT_LE(box.right, r.right);
    EXPECT_GE(box.top, r.top);
    EXPECT_LE(box.bottom, r.bottom);
    // Centred: as far from the left edge as from the right, within a pixel or two of the
    // glyphs' side bearings.
    EXPECT_LE(std::abs((box.left - r.left) - (r.right - box.right)), 4);
    s.release();
}

// At an escapement the string runs along its turned baseline, not along the cell's row:
// turned a quarter counter-clockwise it rises from the reference point.
TEST_F(MemoryText, TextAtAnEscapementRunsAlongItsTurnedBaseline) {
    Surface s = surface(32, 120, 120);
    SetBkMode(s.dc, TRANSPARENT);
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfEscapement = lf.lfOrientation = 900;
    std::u16string(u"DejaVu Sans").copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT turned = CreateFontIndirectW(&lf);
    HGDIOBJ upright = SelectObject(s.dc, turned);
    ASSERT_TRUE(TextOutW(s.dc, 20, 110, u"HHHHHH", 6));
    const RECT box = ink(s);
    EXPECT_GT(box.bottom - box.top, 2 * (box.right - box.left));
    EXPECT_LE(box.bottom, 112);
    SelectObject(s.dc, upright);
    DeleteObject(turned);
    s.release();
}

TEST_F(MemoryText, OpaqueBackgroundFillsTheCellAndClipsCutIt) {
    Surface s = surface(32, 80, 30);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"Ab", 2, &size));
    const COLORREF grey = RGB(200, 200, 200);
    SetBkColor(s.dc, grey);
    SetTextColor(s.dc, RGB(0, 0, 0));
    // The OPAQUE mode (the default) fills the text's cell.
    ASSERT_TRUE(TextOutW(s.dc, 10, 2, u"Ab", 2));
    EXPECT_EQ(GetPixel(s.dc, 10, 2), grey);
    EXPECT_EQ(GetPixel(s.dc, 10 + size.cx - 1, 2 + size.cy - 1), grey);
    EXPECT_EQ(GetPixel(s.dc, 9, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(s.dc, 10 + size.cx, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(s.dc, 10, 2 + size.cy), RGB(255, 255, 255));
    s.release();

    // ETO_OPAQUE fills its rectangle; ETO_CLIPPED keeps text and fill inside it.
    s = surface(32, 80, 30);
    SetBkColor(s.dc, grey);
    SetBkMode(s.dc, TRANSPARENT);
    const RECT r{2, 1, 40, 25};
    ASSERT_TRUE(ExtTextOutW(s.dc, 4, 3, ETO_OPAQUE, &r, u"Ab", 2, nullptr));
    EXPECT_EQ(GetPixel(s.dc, 2, 1), grey);
    EXPECT_EQ(GetPixel(s.dc, 39, 24), grey);
    EXPECT_EQ(GetPixel(s.dc, 40, 24), RGB(255, 255, 255));
    s.release();

    s = surface(32, 80, 30);
    SetBkMode(s.dc, TRANSPARENT);
    const RECT half{0, 0, 80, 10};
    ASSERT_TRUE(ExtTextOutW(s.dc, 4, 2, ETO_CLIPPED, &half, u"Ag", 2, nullptr));
    RECT box = ink(s);
    EXPECT_LT(box.left, box.right);
    EXPECT_LE(box.bottom, 10);
    s.release();

    // The context's clip cuts too.
    s = surface(32, 80, 30);
    SetBkColor(s.dc, grey);
    HRGN clip = CreateRectRgn(0, 0, 12, 30);
    SelectClipRgn(s.dc, clip);
    ASSERT_TRUE(TextOutW(s.dc, 4, 2, u"WWW", 3));
    SelectClipRgn(s.dc, nullptr);
    box = ink(s);
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 12);
    DeleteObject(clip);
    s.release();

    // No text: ETO_OPAQUE alone fills its rectangle, with no face in the folder too.
    std::filesystem::remove_all(fontsFolder());
    s = surface(32, 8, 8);
    SetBkColor(s.dc, grey);
    const RECT inner{1, 1, 3, 3};
    EXPECT_TRUE(ExtTextOutW(s.dc, 0, 0, ETO_OPAQUE, &inner, nullptr, 0, nullptr));
    EXPECT_EQ(GetPixel(s.dc, 1, 1), grey);
    EXPECT_EQ(GetPixel(s.dc, 3, 3), RGB(255, 255, 255));
    SetLastError(0);
    EXPECT_FALSE(TextOutW(s.dc, 0, 0, u"A", 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    s.release();
}

TEST_F(MemoryText, MetricsAnswerForTheSelectedFont) {
    struct Case {
        const char16_t* face;
        LONG height;
        LONG emPixels; // the character height the font asks for
    };
    for (const Case& c : {Case{u"DejaVu Sans", -16, 16}, Case{u"DejaVu Sans", -32, 32},
                          Case{u"Liberation Serif", -20, 20}, Case{u"No Such Face", -16, 16}}) {
        Surface s = surface(32, 4, 4, c.face, c.height);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, c.emPixels) << std::string(c.face, c.face + 3);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"x", 1, &size));
        EXPECT_EQ(size.cy, tm.tmHeight);
        s.release();
    }
    // A positive height is the cell's.
    Surface cell = surface(32, 4, 4, u"DejaVu Sans", 20);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(cell.dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 20, 1);
    cell.release();
    // A face the folder lacks takes the default face: the same measures as DejaVu Sans.
    Surface missing = surface(32, 4, 4, u"No Such Face", -16), dejavu = surface(32, 4, 4);
    SIZE a{}, b{};
    GetTextExtentPoint32W(missing.dc, u"Substitute", 10, &a);
    GetTextExtentPoint32W(dejavu.dc, u"Substitute", 10, &b);
    EXPECT_EQ(a.cx, b.cx);
    missing.release();
    dejavu.release();
}

// Contexts of one font share its face's realisation: they draw the same pixels, also
// once the first context is gone, and a face file replaced meanwhile is read again for
// the contexts made after, while a context made before keeps its face.
TEST_F(MemoryText, ContextsOfOneFontDrawAlikeAndAReplacedFaceFileIsReadAgain) {
    const auto same = [](const Surface& a, const Surface& b) {
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x)
                if (GetPixel(a.dc, x, y) != GetPixel(b.dc, x, y))
                    return false;
        return true;
    };
    Surface first = surface(32, 90, 24), second = surface(32, 90, 24);
    ASSERT_TRUE(TextOutW(first.dc, 2, 2, u"Shared", 6));
    ASSERT_TRUE(TextOutW(second.dc, 2, 2, u"Shared", 6));
    EXPECT_FALSE(ink(second).right == 0);
    EXPECT_TRUE(same(first, second));
    SIZE before{};
    ASSERT_TRUE(GetTextExtentPoint32W(second.dc, u"Substitute", 10, &before));
    first.release();
    Surface third = surface(32, 90, 24);
    ASSERT_TRUE(TextOutW(third.dc, 2, 2, u"Shared", 6));
    EXPECT_TRUE(same(second, third));
    third.release();

    addFont(kavtest::kDejaVu + "DejaVuSans-Bold.ttf", "DejaVuSans.ttf");
    Surface after = surface(32, 90, 24);
    SIZE bold{}, kept{};
    ASSERT_TRUE(GetTextExtentPoint32W(after.dc, u"Substitute", 10, &bold));
    EXPECT_GT(bold.cx, before.cx);
    ASSERT_TRUE(GetTextExtentPoint32W(second.dc, u"Substitute", 10, &kept));
    EXPECT_EQ(kept.cx, before.cx);
    after.release();
    second.release();
}

TEST_F(MemoryText, TextIsLoggedAndLeavesNoObjectBehind) {
    auto paint = [&] {
        Surface s = surface(32, 40, 20);
        TextOutW(s.dc, 1, 1, u"Hi", 2);
        s.release();
    };
    paint();
    const DWORD objects = KavPlat_LiveGdiObjects(), surfaces = KavPlat_EngineLiveSurfaces();
    for (int i = 0; i < 100; ++i)
        paint();
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces);

    KavPlat_StartDrawLog();
    Surface s = surface(32, 40, 20);
    SetTextColor(s.dc, RGB(1, 2, 3));
    ASSERT_TRUE(TextOutW(s.dc, 3, 4, u"Log", 3));
    SIZE size{};
    GetTextExtentPoint32W(s.dc, u"Log", 3, &size);
    ASSERT_EQ(KavPlat_DrawLogCount(), 1);
    KAVPLAT_DRAW_ENTRY e{};
    ASSERT_TRUE(KavPlat_DrawLogEntry(0, &e));
    EXPECT_EQ(e.kind, KAVPLAT_DRAW_TEXT);
    EXPECT_EQ(e.bitmap, s.bitmap);
    EXPECT_EQ(std::u16string(e.text), u"Log");
    EXPECT_EQ(e.textColour, RGB(1, 2, 3));
    EXPECT_EQ(e.rect.left, 3);
    EXPECT_EQ(e.rect.right, 3 + size.cx);
    EXPECT_EQ(e.rect.bottom, 4 + size.cy);
    EXPECT_FALSE(KavPlat_DrawLogEntry(1, &e));
    s.release();
    KavPlat_ResetDrawLog();
    EXPECT_EQ(KavPlat_DrawLogCount(), 0);
}

// A window's paint draws text, a figure and an icon on its backing bitmap through the
// context BeginPaint gives; a hundred paints leave no object behind.
LRESULT CALLBACK paintingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_PAINT)
        return DefWindowProcW(h, msg, wp, lp);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(h, &ps);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 2, 2, u"Paint", 5);
    Rectangle(dc, 0, 30, 10, 40);
    DrawIcon(dc, 20, 30, LoadIconW(nullptr, IDI_HAND));
    EndPaint(h, &ps);
    return 0;
}

class WindowPaint : public kavtest::WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        writeHostFile(host(u"C:\\Windows\\Fonts") + "/DejaVuSans.ttf",
                      readHostFile(kavtest::kDejaVu + "DejaVuSans.ttf"));
    }
    void TearDown() override {
        KavPlat_ResetDrawLog();
        WindowSystemTest::TearDown();
    }
};

TEST_F(WindowPaint, PaintsDrawOnTheBackingBitmapAndLeaveNothingBehind) {
    WNDCLASSW c{};
    c.lpfnWndProc = paintingProc;
    c.lpszClassName = u"Painting";
    ASSERT_NE(RegisterClassW(&c), 0);
    HWND w = CreateWindowExW(0, u"Painting", u"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 70, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    KavUi_PaintInvalid();
    const DWORD objects = KavPlat_LiveGdiObjects(), surfaces = KavPlat_EngineLiveSurfaces();
    for (int i = 0; i < 100; ++i) {
        InvalidateRect(w, nullptr, TRUE);
        EXPECT_EQ(KavUi_PaintInvalid(), 1);
    }
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces);

    KavPlat_StartDrawLog();
    InvalidateRect(w, nullptr, TRUE);
    KavUi_PaintInvalid();
    ASSERT_EQ(KavPlat_DrawLogCount(), 3);
    const int kinds[] = {KAVPLAT_DRAW_TEXT, KAVPLAT_DRAW_RECTANGLE, KAVPLAT_DRAW_ICON};
    for (int i = 0; i < 3; ++i) {
        KAVPLAT_DRAW_ENTRY e{};
        ASSERT_TRUE(KavPlat_DrawLogEntry(i, &e));
        EXPECT_EQ(e.kind, kinds[i]);
        EXPECT_EQ(e.bitmap, KavUi_BackingBitmap(w)) << i;
    }
    // The pixels are on the backing bitmap.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ first = SelectObject(dc, KavUi_BackingBitmap(w));
    EXPECT_EQ(GetPixel(dc, 0, 30), RGB(0, 0, 0));
    int inked = 0;
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 60; ++x)
            inked += GetPixel(dc, x, y) == RGB(0, 0, 0);
    EXPECT_GT(inked, 20);
    SelectObject(dc, first);
    DeleteDC(dc);
    DestroyWindow(w);
}

} // namespace
