// The colour-adjustment sample: its palette after brightness, saturation and contrast.
#include <gtest/gtest.h>

#include <cstring>

#include "previews/colour_adjustment.h"
#include "previews_fixture.h"

namespace previews_test {
namespace {

// Compares the palette that bmp_MakeLayerLCC gives the sample bitmap with the colour table read
// straight from the bitmap resource. SetUp keeps that table in original_, makes the working block
// and puts the adjustment settings in neutral. Each palette() call builds the picture afresh from
// the devmode, so a test changes its settings first and calls it afterwards. The last two tests
// leave the palette aside: one reads pixels back from the painted control, the other takes the
// working block away.
int red(COLORREF c) {
    return int(c & 0xFF);
}
int green(COLORREF c) {
    return int((c >> 8) & 0xFF);
}
int blue(COLORREF c) {
    return int((c >> 16) & 0xFF);
}

class ColourSampleTest : public PreviewsTest {
protected:
    void SetUp() override {
        PreviewsTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the code below would run on a half-made fixture.
        if (HasFatalFailure())
            return;
        HGLOBAL resource = nullptr;
        const BYTE* dib = LoadBitmapResource(module_, LCC_SAMPLE_BITMAP, &resource);
        ASSERT_NE(dib, nullptr);
        DWORD headerSize = 0;
        std::memcpy(&headerSize, dib, 4);
        // The colour table follows the header, whose first DWORD is its size, and each entry is
        // stored blue, green, red, reserved. With a 40-byte header, the red of entry 1 is at byte
        // 40 + 4 + 2 = 46.
        for (int i = 0; i < 256; ++i)
            original_[i] =
                RGB(dib[headerSize + i * 4 + 2], dib[headerSize + i * 4 + 1], dib[headerSize + i * 4]);
        ASSERT_EQ(bmp_InitLCC(module_, dialog_), BMP_OK);
        for (WORD id = 274; id <= 285; ++id)
            set(id, 0);
        set(1314, 0);
        set(270, 2);
    }
    void TearDown() override {
        bmp_EndLCC(dialog_);
        EXPECT_EQ(data_.colorPreview, nullptr);
        PreviewsTest::TearDown();
    }
    // The sample's palette as the picture is made now.
    std::vector<COLORREF> palette() {
        uiBmpLayer* list = nullptr;
        HPALETTE made = nullptr;
        EXPECT_EQ(
            bmp_MakeLayerLCC(module_, GetDlgItem(dialog_, 1285), dialog_, 1282, devmode_.get(), &list, &made),
            BMP_OK);
        std::vector<COLORREF> out;
        PALETTEENTRY entries[256] = {};
        // Without a full 256-entry palette the result stays empty, which is why callers assert the
        // size before they index it.
        if (made != nullptr && GetPaletteEntries(made, 0, 256, entries) == 256)
            for (const PALETTEENTRY& e : entries)
                out.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
        bmp_FreeBitmap(list);
        if (made != nullptr)
            DeleteObject(made);
        return out;
    }
    static int sum(COLORREF c) { return red(c) + green(c) + blue(c); }

    COLORREF original_[256] = {};
};

TEST_F(ColourSampleTest, NoAdjustmentKeepsTheSamplePalette) {
    const std::vector<COLORREF> p = palette();
    ASSERT_EQ(p.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p[i], original_[i]) << i;
}

TEST_F(ColourSampleTest, GreyModeFlattensTheAdjustedEntriesWhateverTheSaturation) {
    set(270, 1);
    set(278, 80);
    const std::vector<COLORREF> p = palette();
    ASSERT_EQ(p.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        if (i >= 2 && i <= 127) {
            EXPECT_TRUE(red(p[i]) == green(p[i]) && green(p[i]) == blue(p[i])) << i;
        } else {
            EXPECT_EQ(p[i], original_[i]) << i;
        }
    }
}

// Each object separately: text entries follow the text's brightness, images theirs, and
// graphics theirs (none here).
TEST_F(ColourSampleTest, EachObjectKindHasItsOwnEntries) {
    set(1314, 1);
    set(275, 50);
    set(277, WORD(-50));
    // Setting 277 holds -50 as the WORD 65486. The first range is compared with "not above"
    // because an entry that is already black cannot get darker.
    const std::vector<COLORREF> p = palette();
    ASSERT_EQ(p.size(), 256u);
    for (int i = 2; i <= 97; ++i)
        EXPECT_LE(sum(p[i]), sum(original_[i])) << i;
    for (int i = 98; i <= 113; ++i)
        EXPECT_GT(sum(p[i]), sum(original_[i])) << i;
    for (int i = 114; i <= 127; ++i)
        EXPECT_EQ(p[i], original_[i]) << i;
}

// The sample is drawn opaque and without a background: its pixels go straight onto the
// control, and the control's own face stays beside it.
TEST_F(ColourSampleTest, ThePreviewControlDrawsTheSampleOpaque) {
    UiIdTbl row{};
    row.controlId = 1282;
    uiBitmap(&info_, WM_INITDIALOG, 0, 0, &row, nullptr);
    HWND control = GetDlgItem(dialog_, 1282);
    InvalidateRect(control, nullptr, FALSE);
    // InvalidateRect only marks the control; the painting has to happen here, before the backing
    // bitmap is read.
    KavUi_PaintInvalid();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KavUi_BackingBitmap(control));
    // With neutral settings the drawn colours equal the resource's own entries, so pixels can be
    // compared with original_.
    EXPECT_EQ(GetPixel(dc, 0, 0), original_[0]);
    EXPECT_EQ(GetPixel(dc, 4, 4), original_[2]);
    EXPECT_EQ(GetPixel(dc, 100, 20), original_[1]);
    EXPECT_EQ(GetPixel(dc, 180, 120), GetSysColor(COLOR_BTNFACE));
    // The backing bitmap must leave the DC before the DC is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST_F(ColourSampleTest, WithoutTheWorkingBlockThePictureFails) {
    bmp_EndLCC(dialog_);
    uiBmpLayer* list = nullptr;
    HPALETTE made = nullptr;
    EXPECT_EQ(bmp_MakeLayerLCC(module_, nullptr, dialog_, 1282, devmode_.get(), &list, &made),
              BMP_ERR_FAILURE);
    // The failed call hands back no layers, so there is nothing to free.
    EXPECT_EQ(list, nullptr);
    // A module without the sample makes no block.
    EXPECT_EQ(bmp_InitLCC(kavtest::ownModule(), dialog_), BMP_ERR_BITMAP);
    EXPECT_EQ(data_.colorPreview, nullptr);
}

} // namespace
} // namespace previews_test
