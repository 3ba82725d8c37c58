// Device bitmaps of the display, logical palettes and icons, read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "winapi/windows.h"

namespace {

using Bytes = std::vector<BYTE>;

// A packed 2x2 bitmap: header, colour table, rows as given (bottom row first unless
// topDown).
Bytes packed(WORD bits, const std::vector<RGBQUAD>& colours, const Bytes& rows, bool topDown = false) {
    BITMAPINFOHEADER h{};
    // A header size of sizeof BITMAPINFOHEADER means the colour table follows directly, which the
    // rows pointer computed in the first test relies on.
    h.biSize = sizeof h;
    h.biWidth = 2;
    // A negative height marks rows stored top row first; a positive one means bottom row first.
    h.biHeight = topDown ? -2 : 2;
    h.biPlanes = 1;
    h.biBitCount = bits;
    // The true count is stored even when it is zero, so a reader can find the rows at biSize + 4 *
    // biClrUsed. For 24 bits the table is empty and the rows follow the header at once.
    h.biClrUsed = DWORD(colours.size());
    Bytes out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    for (const RGBQUAD& q : colours) {
        const BYTE b[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved};
        out.insert(out.end(), b, b + 4);
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// RGBQUAD is filled in the order blue, green, red, reserved, so the 255 in third place makes red.
const RGBQUAD kRed{0, 0, 255, 0}, kGreen{0, 255, 0, 0}, kBlue{255, 0, 0, 0}, kWhite{255, 255, 255, 0};

TEST(DeviceBitmaps, DisplayBitmapHoldsThePackedBitmapsColoursTopRowFirst) {
    // Top row: red, green; bottom row: blue, white (as blue, green, red, unused bytes).
    const Bytes expected = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    struct Case {
        const char* name;
        Bytes dib;
        Bytes expected;
    };
    const std::vector<RGBQUAD> four = {kRed, kGreen, kBlue, kWhite};
    // Each row is padded to 4 bytes. In the 1-bit case the bottom row 0x40 has the leading bits 0,
    // 1, which are blue, red; the top row 0x80 has 1, 0, which are red, blue. In the 4-bit case
    // 0x23 holds the indices 2 and 3, blue and white. A 24-bit row is two pixels of 3 bytes and 2
    // bytes of padding.
    const Case cases[] = {
        // Two colours: top row red, blue; bottom row blue, red.
        {"1 bit",
         packed(1, {kBlue, kRed}, {0x40, 0, 0, 0, 0x80, 0, 0, 0}),
         {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0}},
        {"4 bits", packed(4, four, {0x23, 0, 0, 0, 0x01, 0, 0, 0}), expected},
        {"8 bits", packed(8, four, {2, 3, 0, 0, 0, 1, 0, 0}), expected},
        {"8 bits top-down", packed(8, four, {0, 1, 0, 0, 2, 3, 0, 0}, true), expected},
        {"24 bits", packed(24, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}), expected},
    };
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* info = reinterpret_cast<const BITMAPINFO*>(c.dib.data());
        // CBM_INIT is given with null rows here, so the bitmap takes its size from the header but
        // no pixels.
        HBITMAP bm = CreateDIBitmap(display, &info->bmiHeader, CBM_INIT, nullptr, info, DIB_RGB_COLORS);
        ASSERT_NE(bm, nullptr);
        // Without CBM_INIT rows the bitmap is zeroed; SetDIBits then fills it.
        Bytes got(expected.size(), 0xEE);
        // The buffer starts as 0xEE, so the zeros compared next must have been written by this
        // call.
        EXPECT_EQ(GetBitmapBits(bm, LONG(got.size()), got.data()), LONG(got.size()));
        EXPECT_EQ(got, Bytes(expected.size(), 0));
        // The rows start after header and colour table: for the two-colour case 40 + 4 * 2 = 48
        // bytes in.
        const BYTE* rows = c.dib.data() + info->bmiHeader.biSize + 4 * info->bmiHeader.biClrUsed;
        // The answer is the number of rows set, both of them, whichever way up they are stored.
        EXPECT_EQ(SetDIBits(display, bm, 0, 2, rows, info, DIB_RGB_COLORS), 2);
        EXPECT_EQ(GetBitmapBits(bm, LONG(got.size()), got.data()), LONG(got.size()));
        EXPECT_EQ(got, c.expected);
        // Giving the rows at creation must end in the same pixels as creating first and calling
        // SetDIBits afterwards.
        HBITMAP direct = CreateDIBitmap(display, &info->bmiHeader, CBM_INIT, rows, info, DIB_RGB_COLORS);
        Bytes again(got.size());
        EXPECT_EQ(GetBitmapBits(direct, LONG(again.size()), again.data()), LONG(again.size()));
        EXPECT_EQ(again, got);
        // A short buffer gets what fits.
        EXPECT_EQ(GetBitmapBits(direct, 5, again.data()), 5);
        EXPECT_TRUE(DeleteObject(bm));
        EXPECT_TRUE(DeleteObject(direct));
    }
    EXPECT_EQ(GetBitmapBits(nullptr, 4, nullptr), 0);
    EXPECT_TRUE(DeleteDC(display));
}

TEST(DeviceBitmaps, PaletteSelectedIntoTheDisplayIsRealisedWithItsEntries) {
    // LOGPALETTE already contains one entry, so room for two more makes three.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    const PALETTEENTRY entries[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    std::memcpy(lp->palPalEntry, entries, sizeof entries);
    HPALETTE pal = CreatePalette(lp);
    ASSERT_NE(pal, nullptr);
    PALETTEENTRY got[3] = {};
    // With no buffer and a count of zero the call answers how many entries the palette has.
    EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 3u);
    // Five entries are asked for from index 1 of 3, so just two are copied: got[0] is the entry
    // 40, 50, 60 and got[1] is 70, 80, 90.
    EXPECT_EQ(GetPaletteEntries(pal, 1, 5, got), 2u);
    EXPECT_EQ(got[0].peRed, 40);
    EXPECT_EQ(got[1].peBlue, 90);

    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    // The display context has a palette from the start; it is kept so that it can be selected
    // again before pal is deleted.
    HPALETTE original = SelectPalette(display, pal, FALSE);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(RealizePalette(display), 3u);
    // Selecting answers the palette that was replaced, which shows that pal was really the
    // selected one.
    EXPECT_EQ(SelectPalette(display, original, FALSE), pal);
    EXPECT_EQ(RealizePalette(display), GetPaletteEntries(original, 0, 0, nullptr));
    EXPECT_EQ(RealizePalette(nullptr), GDI_ERROR);
    EXPECT_EQ(SelectPalette(display, nullptr, FALSE), nullptr);
    // A palette is no object of SelectObject.
    EXPECT_EQ(SelectObject(display, pal), nullptr);
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_TRUE(DeleteObject(pal));

    // The block is used again with only its count changed, so the zero count alone is what makes
    // creation fail.
    lp->palNumEntries = 0;
    EXPECT_EQ(CreatePalette(lp), nullptr);
}

TEST(DeviceBitmaps, IconKeepsItsMaskAndColourRows) {
    // 16x2: mask rows of 2 bytes, 8-bit colour rows of 16 bytes.
    const Bytes mask = {0xF0, 0x0F, 0x00, 0xFF};
    Bytes colour(32);
    // The 32 values run from 0 to 31 * 7 = 217 without repeating, so a swapped, shifted or cut row
    // cannot go unnoticed.
    for (size_t i = 0; i < colour.size(); ++i)
        colour[i] = BYTE(i * 7);
    // At 16 pixels a mask row of one bit per pixel takes 2 bytes and a colour row of 8 bits takes
    // 16, which gives the 4 and 32 bytes of the two buffers.
    HICON icon = CreateIcon(nullptr, 16, 2, 1, 8, mask.data(), colour.data());
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_TRUE(info.fIcon);
    Bytes gotMask(mask.size()), gotColour(colour.size());
    EXPECT_EQ(GetBitmapBits(info.hbmMask, LONG(gotMask.size()), gotMask.data()), LONG(mask.size()));
    EXPECT_EQ(GetBitmapBits(info.hbmColor, LONG(gotColour.size()), gotColour.data()), LONG(colour.size()));
    EXPECT_EQ(gotMask, mask);
    EXPECT_EQ(gotColour, colour);
    // GetIconInfo hands out bitmaps that belong to the caller; destroying the icon does not delete
    // them.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    EXPECT_TRUE(DestroyIcon(icon));
    // Once destroyed, the handle is no icon any more, for a second DestroyIcon or for GetIconInfo.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(GetIconInfo(icon, &info));
    // Three bits per pixel is refused, and so is a width of zero below; the other arguments are
    // those that worked above.
    EXPECT_EQ(CreateIcon(nullptr, 16, 2, 1, 3, mask.data(), colour.data()), nullptr);
    EXPECT_EQ(CreateIcon(nullptr, 0, 2, 1, 8, mask.data(), colour.data()), nullptr);
}

} // namespace
