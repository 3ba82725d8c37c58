// The stamp preview's palette and frame box, and how a new stamp's name is cut from its
// text in the ANSI code page.
#include <gtest/gtest.h>

#include <string>

#include "previews/stamp_preview.h"
#include "settings/stamp_colors.h"
#include "support/machine.h"
#include "tabs/stamp_tab.h"

namespace {

TEST(StampPreviewPalette, StockColoursStampColourAndTheirLightVersions) {
    PALETTEENTRY entries[UI_STAMP_PALETTE_ENTRIES] = {};
    // Entry 7 holds the stamp colour and entry 15 its light version.
    ASSERT_TRUE(uiStamp_MakePaletteEntries(RGB(10, 20, 30), FALSE, entries));
    for (int i = 0; i < CDM_STAMP_COLOR_COUNT; ++i)
        EXPECT_EQ(RGB(entries[i].peRed, entries[i].peGreen, entries[i].peBlue), cdmStampColorTbl[i]) << i;
    EXPECT_EQ(RGB(entries[7].peRed, entries[7].peGreen, entries[7].peBlue), RGB(10, 20, 30));
    // Each channel c of a light entry is 128 + c / 2.
    EXPECT_EQ(RGB(entries[15].peRed, entries[15].peGreen, entries[15].peBlue), RGB(133, 138, 143));
    // The array starts zeroed, so an entry the function left unfilled would fail here with peFlags
    // 0.
    for (const PALETTEENTRY& e : entries)
        EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE);
}

TEST(StampPreviewPalette, GreyModeGreysEveryEntry) {
    PALETTEENTRY entries[UI_STAMP_PALETTE_ENTRIES] = {};
    // Pure red gives 255 * 85 / 256, which truncates to 84.
    ASSERT_TRUE(uiStamp_MakePaletteEntries(RGB(255, 0, 0), TRUE, entries));
    // ((red + blue) * 85 + green * 86) / 256
    EXPECT_EQ(entries[7].peRed, 84);
    // Red lightens to (255, 128, 128); the weighted sum 43563 / 256 truncates to 170.
    EXPECT_EQ(entries[15].peRed, (255 * 85 + 128 * 85 + 128 * 86) / 256);
    for (const PALETTEENTRY& e : entries) {
        EXPECT_EQ(e.peRed, e.peGreen);
        EXPECT_EQ(e.peGreen, e.peBlue);
    }
}

TEST(StampPreviewFrame, RectangleAndCircleBoxes) {
    LOGPEN pen{};
    pen.lopnWidth.x = 2;
    StampSizeF box{};
    ASSERT_TRUE(uiStamp_GetFrameBBox(nullptr, STAMP_FRAME_RECT, 30, 40, &pen, &box));
    EXPECT_FLOAT_EQ(box.cx, 38);
    EXPECT_FLOAT_EQ(box.cy, 50);
    // The diagonal of a 30 by 40 text is 50; the circle's box is square and 4 larger than that.
    ASSERT_TRUE(uiStamp_GetFrameBBox(nullptr, STAMP_FRAME_CIRCLE, 30, 40, &pen, &box));
    EXPECT_FLOAT_EQ(box.cx, 54);
    EXPECT_FLOAT_EQ(box.cy, 54);
    // The box still holds the circle's size here, so only the return value tells that there is no
    // frame.
    EXPECT_FALSE(uiStamp_GetFrameBBox(nullptr, STAMP_FRAME_NONE, 30, 40, &pen, &box));
    EXPECT_FALSE(uiStamp_GetFrameBBox(nullptr, 3, 30, 40, &pen, &box));
}

// The name cut depends on the machine's ANSI code page, which the test changes through this
// fixture.
class StampName : public kavtest::MachineTest {};

TEST_F(StampName, ATextNamesANewStampWithItsFirst32Bytes) {
    const std::u16string forty(40, u'A');
    EXPECT_EQ(uiStamp_CutToAnsiBytes(forty, 32), std::u16string(32, u'A'));
    EXPECT_EQ(uiStamp_CutToAnsiBytes(u"short", 32), u"short");
    // In code page 932 a double-byte character that would straddle byte 32 stays out.
    setDword(u"AnsiCodePage", 932);
    // U+3000 would take bytes 32 and 33, so the cut stops at 31 bytes; the B, though it would fit,
    // is not pulled forward.
    const std::u16string mixed = std::u16string(31, u'A') + u"\u3000" + u"B";
    EXPECT_EQ(uiStamp_CutToAnsiBytes(mixed, 32), std::u16string(31, u'A'));
    // Here the same character takes bytes 31 and 32 and just fits.
    EXPECT_EQ(uiStamp_CutToAnsiBytes(std::u16string(30, u'A') + u"\u3000", 32),
              std::u16string(30, u'A') + u"\u3000");
}

} // namespace
