// Drawing into the bitmaps of memory contexts: compatible bitmaps, raster operations
// with their colour and monochrome conversions, brushes, clips, the magenta-keyed
// transparent drawing of preview pictures, live objects and PNG pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "support/machine.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

// Draws into bitmaps selected into memory contexts and reads the pixels back through GetPixel,
// GetDIBits or a saved PNG to compare them with values worked out beforehand. Tests get a context
// and bitmap of a chosen depth from canvas, paint them, and hand them back with release, which
// must happen once for each canvas. The free functions further down build a colour-keyed drawing
// out of raster operations, once for its result and once to count objects left behind. Colours are
// compared after the bitmap has stored them where its depth may change them.
class MemoryDrawing : public kavtest::MachineTest {
protected:
    // A memory context holding a compatible bitmap of the screen at the given depth.
    struct Canvas {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        // The bitmap the context was born with, needed to get the canvas's own bitmap out again.
        HGDIOBJ first = nullptr;
        // The order matters: a bitmap cannot be deleted while it is selected, so the first one
        // goes back in before that. There is no destructor, and copies share the same handles.
        void release() {
            SelectObject(dc, first);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
    };
    Canvas canvas(DWORD bits, int w, int h) {
        // The depth is set before anything is created, since the bitmap made for no context takes
        // the screen's depth. The setting stays in force after the call.
        setDword(u"ScreenBitsPerPixel", bits);
        Canvas c;
        c.dc = CreateCompatibleDC(nullptr);
        c.bitmap = CreateCompatibleBitmap(nullptr, w, h);
        EXPECT_NE(c.bitmap, nullptr);
        c.first = SelectObject(c.dc, c.bitmap);
        EXPECT_NE(c.first, nullptr);
        return c;
    }
    static void fill(HDC dc, int w, int h, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        // FillRect leaves out the right and bottom edges, so this covers exactly w by h pixels.
        const RECT r{0, 0, w, h};
        EXPECT_EQ(FillRect(dc, &r, brush), 1);
        DeleteObject(brush);
    }
};

// Learns a bitmap's depth by asking GetDIBits for no rows with only the header's size filled in;
// the call then just describes the bitmap in the header.
WORD bit_count(HBITMAP bm) {
    HDC screen = GetDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_EQ(GetDIBits(screen, bm, 0, 0, nullptr, &info, DIB_RGB_COLORS), 1);
    ReleaseDC(nullptr, screen);
    return info.bmiHeader.biBitCount;
}

TEST_F(MemoryDrawing, FreshMemoryContextIsMonochromeAndTheScreenHasTheMachinesDepth) {
    // A fresh memory context holds a bitmap of one bit, and compatible bitmaps follow the one
    // selected.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 1);
    HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
    EXPECT_EQ(bit_count(mono), 1);
    // With a colour bitmap selected, the context's compatible bitmaps take its depth.
    struct Case {
        DWORD setting;
        int bits;
    };
    // The last case shows that a setting of 12, which is no depth of a bitmap, ends up as 32.
    for (const Case& c : {Case{8, 8}, Case{16, 16}, Case{24, 24}, Case{32, 32}, Case{12, 32}}) {
        setDword(u"ScreenBitsPerPixel", c.setting);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bits) << c.setting;
        HBITMAP colour = CreateCompatibleBitmap(screen, 4, 4);
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(bit_count(colour), c.bits) << c.setting;
        HGDIOBJ first = SelectObject(memory, colour);
        EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), c.bits);
        HBITMAP again = CreateCompatibleBitmap(memory, 2, 2);
        EXPECT_EQ(bit_count(again), c.bits) << c.setting;
        // Takes the colour bitmap out so that it can be deleted and the next round starts from the
        // first one again.
        SelectObject(memory, first);
        DeleteObject(again);
        DeleteObject(colour);
    }
    DeleteObject(mono);
    DeleteDC(memory);
}

TEST_F(MemoryDrawing, RasterOperationsCombineSourcePatternAndDestination) {
    // A COLORREF holds blue, green, red from the high byte down, so S is 0x50A0F0, D is 0x336699
    // and P is 0x3C0FF0; the expected values below are in that order.
    const COLORREF S = RGB(0xF0, 0xA0, 0x50), D = RGB(0x99, 0x66, 0x33), P = RGB(0xF0, 0x0F, 0x3C);
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF expected;
    };
    // Worked byte by byte: SRCAND gives 50&33=10, A0&66=20, F0&99=90, so 0x102090. MERGEPAINT is
    // the inverted source ORed with the destination: AF|33=BF, 5F|66=7F, 0F|99=9F. SRCERASE is the
    // source ANDed with the inverted destination: 50&CC=40, A0&99=80, F0&66=60.
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, S},
        {"SRCAND", SRCAND, 0x102090},
        {"SRCPAINT", SRCPAINT, 0x73E6F9},
        {"SRCINVERT", SRCINVERT, 0x63C669},
        {"MERGEPAINT", MERGEPAINT, 0xBF7F9F},
        {"NOTSRCCOPY", NOTSRCCOPY, 0xAF5F0F},
        {"DSTINVERT", DSTINVERT, 0xCC9966},
        {"SRCERASE", SRCERASE, 0x408060},
        {"the destination where the source is black", 0x00220326, 0x234609},
        {"PATCOPY", PATCOPY, P},
        {"PATINVERT", PATINVERT, 0x0F6969},
        {"MERGECOPY", MERGECOPY, 0x1000F0},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    for (DWORD bits : {24u, 32u}) {
        // The destination is larger than the one pixel drawn, so a blit that spills over would
        // change the corner checked below.
        Canvas src = canvas(bits, 2, 2), dst = canvas(bits, 3, 3);
        fill(src.dc, 2, 2, S);
        HBRUSH brush = CreateSolidBrush(P);
        HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
        for (const Case& c : cases) {
            // Most operations read the destination, so it gets its known colour again before each
            // one.
            fill(dst.dc, 3, 3, D);
            EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 1, 1, src.dc, 1, 1, c.rop)) << c.name;
            EXPECT_EQ(GetPixel(dst.dc, 1, 1), c.expected) << c.name << " at " << bits;
            EXPECT_EQ(GetPixel(dst.dc, 0, 0), D) << c.name << " outside the target";
        }
        // The brush leaves the context before it is deleted.
        SelectObject(dst.dc, oldBrush);
        DeleteObject(brush);
        src.release();
        dst.release();
    }
}

TEST_F(MemoryDrawing, MonochromeMeetsColourThroughTextAndBackgroundColours) {
    Canvas colour = canvas(24, 2, 1);
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(monoDc, 2, 1);
    HGDIOBJ first = SelectObject(monoDc, mono);
    // Colour to monochrome: the source context's background colour turns white.
    SetPixel(colour.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(colour.dc, 1, 0, RGB(200, 100, 0));
    // Only an exact match with this colour becomes 1. The pixel at x = 1 has it and turns white;
    // the other turns black.
    SetBkColor(colour.dc, RGB(200, 100, 0));
    EXPECT_TRUE(BitBlt(monoDc, 0, 0, 2, 1, colour.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(monoDc, 1, 0), RGB(255, 255, 255));
    // Monochrome to colour: 0 takes the text colour, 1 the background colour.
    SetTextColor(colour.dc, RGB(255, 0, 0));
    // The colours are now set on the destination, because the colour context has changed sides.
    SetBkColor(colour.dc, RGB(0, 0, 255));
    // The monochrome row still holds 0, 1 from the first blit, so it comes out red, blue.
    EXPECT_TRUE(BitBlt(colour.dc, 0, 0, 2, 1, monoDc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(colour.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(colour.dc, 1, 0), RGB(0, 0, 255));
    SelectObject(monoDc, first);
    DeleteObject(mono);
    DeleteDC(monoDc);
    colour.release();
}

TEST_F(MemoryDrawing, BrushesClipsAndStretchesPaintTheirPixels) {
    Canvas c = canvas(32, 8, 8);
    fill(c.dc, 8, 8, RGB(255, 255, 255));
    // A horizontal hatch: row 4 of each 8x8 cell in the brush colour, the rest in the
    // background colour.
    HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 255));
    // Hatched brushes fill their gaps with the background colour, as the default background mode
    // is opaque.
    SetBkColor(c.dc, RGB(0, 255, 0));
    HGDIOBJ oldBrush = SelectObject(c.dc, hatch);
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 8, 8, PATCOPY));
    EXPECT_EQ(GetPixel(c.dc, 3, 4), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 3, 5), RGB(0, 255, 0));
    // A clip region keeps what lies outside it.
    HRGN clip = CreateRectRgn(2, 2, 4, 4);
    // Selecting a region clips by a copy of it, so the handle remains the test's own and is
    // deleted at the end.
    SelectObject(c.dc, clip);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(c.dc, red);
    EXPECT_TRUE(PatBlt(c.dc, 0, 0, 8, 8, PATCOPY));
    // GetPixel refuses points outside the clip, which is why the clip is lifted before the other
    // pixels are read.
    EXPECT_EQ(GetPixel(c.dc, 4, 4), CLR_INVALID); // outside the clip
    EXPECT_NE(SelectClipRgn(c.dc, nullptr), ERROR);
    EXPECT_EQ(GetPixel(c.dc, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 3, 3), RGB(255, 0, 0));
    // The region ends before x = 4 and y = 4, so this pixel keeps the blue of hatch row 4.
    EXPECT_EQ(GetPixel(c.dc, 4, 4), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(c.dc, 1, 5), RGB(0, 255, 0));
    // Takes the red brush out of the context so that both brushes can be deleted.
    SelectObject(c.dc, oldBrush);
    // A stretch takes the nearest source pixel; a negative width mirrors.
    Canvas src = canvas(32, 2, 1);
    SetPixel(src.dc, 0, 0, RGB(1, 2, 3));
    SetPixel(src.dc, 1, 0, RGB(4, 5, 6));
    Canvas wide = canvas(32, 4, 1);
    // Each source pixel covers two of the four: x = 0 and 1 take the first, 2 and 3 the second.
    EXPECT_TRUE(StretchBlt(wide.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(wide.dc, 1, 0), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(wide.dc, 2, 0), RGB(4, 5, 6));
    // A width of -4 from x = 3 runs leftwards over 3, 2, 1, 0, so the first source pixel lands at
    // x = 3.
    EXPECT_TRUE(StretchBlt(wide.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(wide.dc, 0, 0), RGB(4, 5, 6));
    EXPECT_EQ(GetPixel(wide.dc, 3, 0), RGB(1, 2, 3));
    DeleteObject(red);
    DeleteObject(hatch);
    DeleteObject(clip);
    src.release();
    wide.release();
    c.release();
}

TEST_F(MemoryDrawing, SolidFillAndSourceCopyOfOneLayoutCoverTheBoxCutByTheBitmapAndTheClip) {
    // The source's pixels all differ; the copy lands partly outside the destination and
    // partly outside its clip, and must leave every pixel there as it was.
    constexpr int kSw = 9, kSh = 7, kDw = 8, kDh = 6;
    const COLORREF D = RGB(0x12, 0x34, 0x56);
    for (DWORD bits : {8u, 16u, 24u, 32u}) {
        Canvas src = canvas(bits, kSw, kSh), dst = canvas(bits, kDw, kDh);
        // The factors keep each channel below 256: at most 8 * 28 = 224, 6 * 36 = 216 and 14 * 16
        // = 224.
        for (int y = 0; y < kSh; ++y)
            for (int x = 0; x < kSw; ++x)
                SetPixel(src.dc, x, y, RGB(x * 28, y * 36, (x + y) * 16));
        // A solid fill gives every pixel the colour a pixel set alone takes.
        SetPixel(src.dc, 0, 0, D);
        // A low depth may store a colour other than D, so the fill is compared with what a single
        // pixel reads back.
        const COLORREF filled = GetPixel(src.dc, 0, 0);
        // Black is what the pattern gives at (0, 0), so this puts the borrowed pixel back.
        SetPixel(src.dc, 0, 0, RGB(0, 0, 0));
        fill(dst.dc, kDw, kDh, D);
        for (int y = 0; y < kDh; ++y)
            for (int x = 0; x < kDw; ++x)
                EXPECT_EQ(GetPixel(dst.dc, x, y), filled) << bits << " bits at " << x << ", " << y;
        // Both bitmaps are recorded as they read back, not as they were painted, so rounding at 8
        // or 16 bits does not count as an error.
        std::vector<COLORREF> before(size_t(kDw) * kDh), source(size_t(kSw) * kSh);
        for (int y = 0; y < kDh; ++y)
            for (int x = 0; x < kDw; ++x)
                before[size_t(y) * kDw + size_t(x)] = GetPixel(dst.dc, x, y);
        for (int y = 0; y < kSh; ++y)
            for (int x = 0; x < kSw; ++x)
                source[size_t(y) * kSw + size_t(x)] = GetPixel(src.dc, x, y);
        HRGN clip = CreateRectRgn(0, 1, 7, 6);
        SelectClipRgn(dst.dc, clip);
        // The box spans x 3 to 8 and y -1 to 3. The clip leaves x below 7 and y from 1, so x 3 to
        // 6 and y 1 to 3 are drawn.
        EXPECT_TRUE(BitBlt(dst.dc, 3, -1, 6, 5, src.dc, 2, 1, SRCCOPY)) << bits;
        // The clip is lifted because GetPixel would fail for the points outside it.
        SelectClipRgn(dst.dc, nullptr);
        for (int y = 0; y < kDh; ++y)
            for (int x = 0; x < kDw; ++x) {
                const bool inside = x >= 3 && x < 7 && y >= 1 && y < 4;
                // The blit pairs destination (3, -1) with source (2, 1), so destination (3, 1)
                // takes source (2, 3), which is entry 3 * 9 + 2 = 29.
                const COLORREF expected = inside ? source[size_t(y + 1 + 1) * kSw + size_t(x - 3 + 2)]
                                                 : before[size_t(y) * kDw + size_t(x)];
                EXPECT_EQ(GetPixel(dst.dc, x, y), expected) << bits << " bits at " << x << ", " << y;
            }
        DeleteObject(clip);
        src.release();
        dst.release();
    }
}

// Turns a colour mask black and white through an 8-bit copy: every pixel that is not
// pure white becomes pure black (for 16- and 32-bit bitmaps).
bool to_black_and_white(HDC dc, HBITMAP bm, int w, int h) {
    // A BITMAPINFO has room for one colour only; this layout puts the 256 entries of an 8-bit
    // table right behind the header.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = w;
    info.header.biHeight = h;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    // Rows of a DIB are padded to 4 bytes: a width of 4 takes 4 bytes, a width of 5 takes 8.
    const int stride = (w + 3) / 4 * 4;
    std::vector<BYTE> rows(size_t(stride) * size_t(h));
    auto* bmi = reinterpret_cast<BITMAPINFO*>(&info);
    // Fills both the rows and the colour table. The bitmap must not be selected into a context,
    // which the caller sees to.
    if (GetDIBits(dc, bm, 0, UINT(h), rows.data(), bmi, DIB_RGB_COLORS) != h)
        return false;
    // -1 stands for not found; the first matching entry is kept.
    int white = -1, black = -1;
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& q = info.colours[i];
        if (white < 0 && q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255)
            white = i;
        if (black < 0 && q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0)
            black = i;
    }
    // Without both colours in the table the change cannot be expressed, so the function fails
    // before touching the bitmap.
    if (white < 0 || black < 0)
        return false;
    // The bytes are table indexes, not colours, so they are compared with the index found for
    // white.
    for (BYTE& b : rows)
        if (b != white)
            b = BYTE(black);
    // Written back with the same table, so the two indexes left turn into pure white and pure
    // black at the bitmap's own depth.
    return SetDIBits(dc, bm, 0, UINT(h), rows.data(), bmi, DIB_RGB_COLORS) == h;
}

// Draws a layer at (x, y) with its magenta pixels transparent, as preview pictures are
// drawn: a mask white where the layer is magenta, ANDed onto the destination, the
// layer's magenta turned black, the layer ORed on.
void draw_transparent(HDC dest, HDC layer, int w, int h, int x, int y) {
    // Uses up the layer: its magenta pixels are black afterwards, so a caller that wants to draw
    // it again must paint it anew.
    HBITMAP maskBm = CreateCompatibleBitmap(dest, w, h);
    HDC mask = CreateCompatibleDC(dest);
    HGDIOBJ firstMask = SelectObject(mask, maskBm);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    const RECT all{0, 0, w, h};
    FillRect(mask, &all, magenta);
    DeleteObject(magenta);
    // Needs no source. Inverting the magenta leaves green, the exact complement of the key colour.
    BitBlt(mask, 0, 0, w, h, nullptr, 0, 0, DSTINVERT);
    // Green XOR the layer is white only where the layer is magenta: FF00FF with 00FF00 gives
    // FFFFFF, while a red FF0000 gives FFFF00.
    BitBlt(mask, 0, 0, w, h, layer, 0, 0, SRCINVERT);
    HDC use = mask;
    HDC monoDc = nullptr;
    HBITMAP monoBm = nullptr;
    HGDIOBJ firstMono = nullptr;
    const int bits = GetDeviceCaps(mask, BITSPIXEL);
    if (bits == 16 || bits == 32) {
        // The mask leaves its context while its bits are read and rewritten, as GetDIBits and
        // SetDIBits require, and comes back afterwards.
        SelectObject(mask, firstMask);
        EXPECT_TRUE(to_black_and_white(dest, maskBm, w, h));
        SelectObject(mask, maskBm);
    } else {
        monoDc = CreateCompatibleDC(dest);
        monoBm = CreateCompatibleBitmap(monoDc, w, h);
        firstMono = SelectObject(monoDc, monoBm);
        // At other depths the blit to one bit does the same work: white, the mask context's
        // default background colour, becomes 1 and everything else 0.
        BitBlt(monoDc, 0, 0, w, h, mask, 0, 0, SRCCOPY);
        use = monoDc;
    }
    // White keeps the destination and black clears it for the layer. With a one-bit mask this
    // relies on the destination's default black text and white background colours.
    BitBlt(dest, x, y, w, h, use, 0, 0, SRCAND);
    // Now white marks the pixels of the layer that are to be seen.
    BitBlt(use, 0, 0, w, h, nullptr, 0, 0, DSTINVERT);
    // Turns the layer's magenta black and leaves its other pixels alone, so the OR below adds
    // nothing there.
    BitBlt(layer, 0, 0, w, h, use, 0, 0, SRCAND);
    // On cyan, a red pixel gives cyan & black = black, then black | red = red; a magenta pixel
    // gives cyan & white = cyan, then cyan | black = cyan.
    BitBlt(dest, x, y, w, h, layer, 0, 0, SRCPAINT);
    // Set only when the one-bit path was taken.
    if (monoDc) {
        SelectObject(monoDc, firstMono);
        DeleteObject(monoBm);
        DeleteDC(monoDc);
    }
    SelectObject(mask, firstMask);
    DeleteObject(maskBm);
    DeleteDC(mask);
}

constexpr COLORREF kMagenta = RGB(255, 0, 255);
// White and black are among the opaque pixels because the mask is made of these two colours;
// neither may be taken for transparent.
const COLORREF kLayer[2][4] = {{kMagenta, RGB(255, 0, 0), kMagenta, RGB(0, 255, 0)},
                               {RGB(0, 0, 255), kMagenta, RGB(255, 255, 255), RGB(0, 0, 0)}};

// Repaints destination and layer on each call, since the drawing changes both. The background box
// fits the 8 by 4 canvases the tests pass.
void paint_layer_over(HDC dest, HDC layer, COLORREF background, int x, int y) {
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all{0, 0, 8, 4};
    FillRect(dest, &all, brush);
    DeleteObject(brush);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i)
            SetPixel(layer, i, j, kLayer[j][i]);
    draw_transparent(dest, layer, 4, 2, x, y);
}

TEST_F(MemoryDrawing, MagentaOfALayerIsTransparentAtEachDepth) {
    const COLORREF background = RGB(0, 255, 255);
    for (DWORD bits : {16u, 24u, 32u}) {
        Canvas dest = canvas(bits, 8, 4), layer = canvas(bits, 4, 2);
        paint_layer_over(dest.dc, layer.dc, background, 3, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 3 && x < 7 && y >= 1 && y < 3;
                // Points outside the layer count as magenta, so one comparison expects the
                // background there as well as under transparent pixels.
                const COLORREF own = inside ? kLayer[y - 1][x - 3] : kMagenta;
                EXPECT_EQ(GetPixel(dest.dc, x, y), own == kMagenta ? background : own)
                    << bits << " bits at " << x << "," << y;
            }
        dest.release();
        layer.release();
    }
}

TEST_F(MemoryDrawing, NoDrawingObjectOutlivesAHundredPaints) {
    // The first paint makes what every context shares once (its default font).
    auto paint = [&](int i) {
        // Even rounds use 32 bits and odd ones 24, so both ways of making the mask are among the
        // hundred paints.
        Canvas dest = canvas(i % 2 ? 24 : 32, 8, 4), layer = canvas(i % 2 ? 24 : 32, 4, 2);
        paint_layer_over(dest.dc, layer.dc, RGB(i, 0, 0), 0, 0);
        dest.release();
        layer.release();
    };
    paint(0);
    // Counted after the first paint, so what is made once and kept does not show up as a leak.
    const DWORD objects = KavPlat_LiveGdiObjects(), surfaces = KavPlat_EngineLiveSurfaces();
    for (int i = 0; i < 100; ++i)
        paint(i);
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);
    EXPECT_EQ(KavPlat_EngineLiveSurfaces(), surfaces);
}

TEST_F(MemoryDrawing, BitmapSavedAsPngReadsBackPixelForPixel) {
    for (DWORD bits : {1u, 8u, 16u, 32u}) {
        Canvas c = canvas(bits, 3, 2);
        if (bits == 1) {
            // A monochrome bitmap of a fresh memory context.
            c.release();
            // The canvas made above is given back first; a context with its one-bit first bitmap
            // then yields a one-bit compatible bitmap.
            c.dc = CreateCompatibleDC(nullptr);
            c.bitmap = CreateCompatibleBitmap(c.dc, 3, 2);
            c.first = SelectObject(c.dc, c.bitmap);
        }
        const COLORREF colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                        {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 0)}};
        COLORREF held[2][3];
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                held[y][x] = SetPixel(c.dc, x, y, colours[y][x]);
        const std::string path = root() + "/picture.png";
        ASSERT_TRUE(KavPlat_SaveBitmapPng(c.bitmap, path.c_str())) << GetLastError();
        png_image image{};
        // libpng checks the version before reading, so it is set ahead of the first call.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.format, PNG_FORMAT_RGB);
        // The size comes from the fields the header read has filled in: 3 * 2 pixels of 3 bytes
        // are 18.
        std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Rows are packed without padding, so pixel (1, 1) starts at byte (1 * 3 + 1) * 3
                // = 12.
                const png_byte* p = &rgb[size_t(y * 3 + x) * 3];
                EXPECT_EQ(RGB(p[0], p[1], p[2]), held[y][x]) << bits << " bits at " << x << "," << y;
            }
        c.release();
    }
    // No bitmap, and a memory context's first bitmap, which has no pixels.
    Canvas c = canvas(32, 1, 1);
    for (HGDIOBJ none : {static_cast<HGDIOBJ>(nullptr), c.first}) {
        // Cleared each time so that an error left from an earlier call cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(KavPlat_SaveBitmapPng(static_cast<HBITMAP>(none), (root() + "/none.png").c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    c.release();
}

} // namespace
