// Drawing a layer list: the magenta key at every display depth, the order of layers, the
// backgrounds, and the preview statics' subclassing, repaint triggers and painting.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "framework/ui_dispatch.h"
#include "previews/layout_preview.h"
#include "previews_fixture.h"
#include "winapi/property_sheets.h"

namespace previews_test {
namespace {

// A 32-bit bitmap of the given colours, row by row.
HBITMAP colours(int w, int h, std::initializer_list<COLORREF> pixels) {
    std::vector<DWORD> rows;
    for (COLORREF c : pixels)
        rows.push_back(DWORD((c >> 16) & 0xFF) | DWORD((c >> 8) & 0xFF) << 8 | DWORD(c & 0xFF) << 16);
    return CreateBitmap(w, h, 1, 32, rows.data());
}

// What a bitmap of that depth holds for a colour.
COLORREF held(int bits, COLORREF c) {
    HBITMAP one = CreateBitmap(1, 1, 1, bits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, one);
    const COLORREF got = SetPixel(dc, 0, 0, c);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(one);
    return got;
}

// A memory context over a destination of the given depth.
struct Target {
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
    Target(int bits, int w, int h) {
        bitmap = CreateBitmap(w, h, 1, bits, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Target() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 160);
constexpr COLORREF kGreen = RGB(0, 150, 0);

class LayersTest : public PreviewsTest {};

// Magenta pixels show the face behind; every other colour covers it, also white and
// black, at each depth the display may have (16 and 32 bits through the 8-bit read-back,
// 24 bits through the monochrome copy).
TEST_F(LayersTest, MagentaIsTransparentAtEveryDepth) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        Target target(bits, 8, 5);
        uiBmpLayer list[2] = {
            {colours(4, 2, {kMagenta, kRed, kWhite, kBlack, kGreen, kMagenta, kBlue, kMagenta}), 1, 1}, {}};
        ASSERT_EQ(bmp_DrawLayerOnSpecifiedDC(module_, nullptr, target.dc, 0, 0, 8, 5, list, nullptr, TRUE,
                                             TRUE, COLOR_BTNFACE),
                  BMP_OK);
        const COLORREF expected[2][4] = {{face, kRed, kWhite, kBlack}, {kGreen, face, kBlue, face}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(target.at(1 + x, 1 + y), held(bits, expected[y][x])) << x << "," << y;
        EXPECT_EQ(target.at(0, 0), held(bits, face));
        EXPECT_EQ(target.at(7, 4), held(bits, face));
        DeleteObject(list[0].bitmap);
    }
}

// Later layers lie on top; an all-magenta layer changes nothing; the pattern of bitmap
// 374 fills the background.
TEST_F(LayersTest, LaterLayersLieOnTopOverThePattern) {
    Target target(32, 8, 4);
    Target pattern(32, 8, 4);
    uiBmpLayer none[1] = {{}};
    ASSERT_EQ(bmp_DrawLayerOnSpecifiedDC(module_, nullptr, pattern.dc, 0, 0, 8, 4, none, nullptr, TRUE, TRUE,
                                         BMP_BACKGROUND_PATTERN),
              BMP_OK);
    EXPECT_NE(pattern.at(0, 0), pattern.at(1, 0)) << "the pattern is a checker";
    uiBmpLayer list[4] = {{colours(2, 1, {kRed, kRed}), 0, 0},
                          {colours(2, 1, {kBlue, kMagenta}), 1, 0},
                          {colours(2, 1, {kMagenta, kMagenta}), 0, 0},
                          {}};
    ASSERT_EQ(bmp_DrawLayerOnSpecifiedDC(module_, nullptr, target.dc, 0, 0, 8, 4, list, nullptr, TRUE, TRUE,
                                         BMP_BACKGROUND_PATTERN),
              BMP_OK);
    EXPECT_EQ(target.at(0, 0), kRed);
    EXPECT_EQ(target.at(1, 0), kBlue);
    EXPECT_EQ(target.at(2, 0), pattern.at(2, 0));
    EXPECT_EQ(target.at(0, 1), pattern.at(0, 1));
    for (int i = 0; i < 3; ++i)
        DeleteObject(list[i].bitmap);
}

// The graphics-mode and colour pictures are drawn opaque: magenta stays magenta and
// nothing is cleared.
TEST_F(LayersTest, OpaqueLayersKeepMagenta) {
    Target target(32, 4, 1);
    SetPixel(target.dc, 3, 0, kGreen);
    uiBmpLayer list[2] = {{colours(2, 1, {kMagenta, kRed}), 0, 0}, {}};
    ASSERT_EQ(
        bmp_DrawLayerOnSpecifiedDC(module_, nullptr, target.dc, 0, 0, 4, 1, list, nullptr, FALSE, FALSE, 0),
        BMP_OK);
    EXPECT_EQ(target.at(0, 0), kMagenta);
    EXPECT_EQ(target.at(1, 0), kRed);
    EXPECT_EQ(target.at(3, 0), kGreen);
    DeleteObject(list[0].bitmap);
}

TEST_F(LayersTest, NullArgumentsAndMissingBitmaps) {
    uiBmpLayer none[1] = {{}};
    Target target(32, 2, 2);
    EXPECT_EQ(
        bmp_DrawLayerOnSpecifiedDC(nullptr, nullptr, target.dc, 0, 0, 2, 2, none, nullptr, TRUE, TRUE, 0),
        BMP_ERR_ARGUMENT);
    EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(module_, nullptr, nullptr, 0, 0, 2, 2, none, nullptr, TRUE, TRUE, 0),
              BMP_ERR_ARGUMENT);
    EXPECT_EQ(
        bmp_DrawLayerOnSpecifiedDC(module_, nullptr, target.dc, 0, 0, 2, 2, nullptr, nullptr, TRUE, TRUE, 0),
        BMP_ERR_ARGUMENT);
    EXPECT_EQ(bmp_FreeBitmap(nullptr), BMP_ERR_ARGUMENT);
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(bmp_LoadBitmap(module_, nullptr, 6999, &palette, &bitmap), BMP_ERR_BITMAP);
    EXPECT_EQ(bitmap, nullptr);
    // Without its pattern bitmap the pattern background fails and draws nothing.
    EXPECT_EQ(bmp_DrawLayerOnSpecifiedDC(kavtest::ownModule(), nullptr, target.dc, 0, 0, 2, 2, none, nullptr,
                                         TRUE, TRUE, BMP_BACKGROUND_PATTERN),
              BMP_ERR_FAILURE);
}

// The 256-colour sample goes through its own palette; other pictures need none.
TEST_F(LayersTest, TwoHundredFiftySixColourPicturesMakeTheirPalette) {
    HPALETTE palette = nullptr;
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(bmp_LoadBitmap(module_, nullptr, 373, &palette, &bitmap), BMP_OK);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 256u);
    DeleteObject(bitmap);
    // A later picture reuses the palette it is given.
    const HPALETTE first = palette;
    ASSERT_EQ(bmp_LoadBitmap(module_, nullptr, 373, &palette, &bitmap), BMP_OK);
    EXPECT_EQ(palette, first);
    DeleteObject(bitmap);
    DeleteObject(palette);
    palette = nullptr;
    ASSERT_EQ(bmp_LoadBitmap(module_, nullptr, 7000, &palette, &bitmap), BMP_OK);
    EXPECT_EQ(palette, nullptr);
    DeleteObject(bitmap);
}

// ---- The preview statics ----------------------------------------------------------------

class PreviewStaticsTest : public PreviewsTest {
protected:
    static constexpr int kControls[] = {1186, 1187, 1310, 1105, 1766, 1285};

    void SetUp() override {
        PreviewsTest::SetUp();
        if (HasFatalFailure())
            return;
        for (int id : kControls)
            send(id, WM_INITDIALOG, 0, 0);
        KavUi_PaintInvalid();
    }
    void send(int id, UINT message, WPARAM wParam, LPARAM lParam) {
        UiIdTbl row{};
        row.controlId = id;
        uiBitmap(&info_, message, wParam, lParam, &row, nullptr);
    }
    std::set<int> invalid() {
        std::set<int> ids;
        for (int id : kControls) {
            RECT r{};
            if (GetUpdateRect(GetDlgItem(dialog_, id), &r, FALSE))
                ids.insert(id);
        }
        return ids;
    }
};

TEST_F(PreviewStaticsTest, EveryPreviewGetsThePaintProcedureAndOneSavedProcedure) {
    auto* state = static_cast<uiPreviewState*>(data_.previewPictures);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->previewProc, &bmp_ControlPaintProc);
    ASSERT_NE(state->savedProc, nullptr);
    EXPECT_NE(state->savedProc, &bmp_ControlPaintProc);
    for (int id : kControls)
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog_, id), GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(&bmp_ControlPaintProc))
            << id;
}

TEST_F(PreviewStaticsTest, RepaintTriggers) {
    NMHDR active{nullptr, 0, UINT(PSN_SETACTIVE)};
    NMHDR apply{nullptr, 0, UINT(PSN_APPLY)};
    const std::set<int> all(std::begin(kControls), std::end(kControls));
    struct Case {
        const char* name;
        UINT message;
        LPARAM lParam;
        bool ownWindow; // wParam is each control's own window
        std::set<int> repainted;
    };
    const Case cases[] = {
        {"activation", WM_NOTIFY, LPARAM(&active), false, {1186, 1187, 1310}},
        {"apply", WM_NOTIFY, LPARAM(&apply), false, {}},
        {"redisplay", UI_MSG_UPDATE, 0, false, {1186, 1187, 1310, 1766, 1285}},
        {"new palette", WM_QUERYNEWPALETTE, 0, false, all},
        {"another's palette", WM_PALETTECHANGED, 0, false, all},
        {"its own palette", WM_PALETTECHANGED, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KavUi_PaintInvalid();
        for (int id : kControls)
            send(id, c.message, c.ownWindow ? WPARAM(GetDlgItem(dialog_, id)) : 0, c.lParam);
        EXPECT_EQ(invalid(), c.repainted);
    }
}

// The layout picture is painted over the static; a picture that cannot be built leaves
// what the static paints; nothing is left behind after many paints.
TEST_F(PreviewStaticsTest, PaintingDrawsTheLayoutAndLeavesNoObjects) {
    HWND layout = GetDlgItem(dialog_, 1186);
    HWND graphics = GetDlgItem(dialog_, 1285);
    // A print mode that no key table names: the graphics-mode picture cannot be built.
    set(271, 0);
    InvalidateRect(layout, nullptr, FALSE);
    InvalidateRect(graphics, nullptr, FALSE);
    KavUi_PaintInvalid();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KavUi_BackingBitmap(layout));
    // The paper (7000 at (95, 15)) is white inside its black edge; the pattern lies left.
    EXPECT_EQ(GetPixel(dc, 95, 40), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 100, 110), RGB(255, 255, 255));
    const COLORREF ground = GetPixel(dc, 60, 80);
    EXPECT_TRUE(ground == RGB(160, 160, 160) || ground == RGB(192, 192, 192)) << std::hex << ground;
    SelectObject(dc, KavUi_BackingBitmap(graphics));
    EXPECT_EQ(GetPixel(dc, 30, 30), GetSysColor(COLOR_BTNFACE));
    SelectObject(dc, old);
    DeleteDC(dc);

    const DWORD before = KavPlat_LiveGdiObjects();
    for (int i = 0; i < 100; ++i) {
        InvalidateRect(layout, nullptr, FALSE);
        KavUi_PaintInvalid();
    }
    EXPECT_EQ(KavPlat_LiveGdiObjects(), before);
}

// A layout that no table covers draws nothing: the static keeps its face.
TEST_F(PreviewStaticsTest, AFailedBuilderDrawsNothing) {
    set(321, 3);
    HWND layout = GetDlgItem(dialog_, 1186);
    InvalidateRect(layout, nullptr, FALSE);
    KavUi_PaintInvalid();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KavUi_BackingBitmap(layout));
    EXPECT_EQ(GetPixel(dc, 100, 110), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetPixel(dc, 60, 80), GetSysColor(COLOR_BTNFACE));
    SelectObject(dc, old);
    DeleteDC(dc);
}

} // namespace
} // namespace previews_test
