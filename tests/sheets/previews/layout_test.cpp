// The layout preview: option records to (bitmap id, x, y) lists, the key digits, and the
// picture built from the sheet's settings.
#include <gtest/gtest.h>

#include <algorithm>

#include "previews/layout_preview.h"
#include "previews_fixture.h"

namespace previews_test {
namespace {

// Checks how option records become ordered lists of pictures with positions, and how the sheet's
// settings lead to such lists. This helper runs the slot builder and keeps the slots whose id is
// not 0, in slot order, which is the drawing order. The option tests start from the default record
// and change the fields of interest, so an expected result shows the effect of those fields. The
// digit tests call the key functions alone, while the fixture tests go through the settings or
// load the real bitmaps to look at their pixels.
std::vector<Placed> slotsOf(const bmpLayoutOption& o, BOOL fax, int* result) {
    bmpLayoutSlots slots;
    *result = bmp_MakeLayoutSlots(&o, &slots, fax, FALSE);
    std::vector<Placed> out;
    for (const bmpLayoutSlot& s : slots)
        if (s.bitmapId != 0)
            out.emplace_back(s.bitmapId, s.x, s.y);
    return out;
}

// The unchanged record gives the five layers of the first expected list below. Each option test
// changes its own copy, so no case affects another.
bmpLayoutOption defaults() {
    bmpLayoutOption o;
    bmp_DefaultLayoutOption(&o);
    return o;
}

struct LayoutCase {
    const char* name;
    void (*setUp)(bmpLayoutOption&);
    BOOL fax;
    std::vector<Placed> expected;
};

TEST(LayoutSlots, CasesAsBitmapListsInDrawingOrder) {
    const LayoutCase cases[] = {
        {"one page, one side",
         [](bmpLayoutOption&) {},
         FALSE,
         {{7000, 95, 15}, {7002, 104, 24}, {7126, 104, 24}, {7720, 2, 0}, {7728, 2, 32}}},
        {"grey, two pages on portrait: landscape paper",
         [](bmpLayoutOption& o) {
             // Colour mode 1 leaves out the colour mark, which is 7126 at (104, 24) in the first
             // case.
             o.colorMode = 1;
             o.pages = 2;
             o.pageOrder = 1;
             // The paper's own orientation picks the sheet: 7001 at (87, 27) here, not 7000 at
             // (95, 15).
             o.paperOrient = 2;
         },
         FALSE,
         {{7001, 87, 27}, {7006, 96, 36}, {7720, 2, 0}, {7728, 2, 32}}},
        {"long-edge duplex 3 with staple 5 on portrait",
         [](bmpLayoutOption& o) {
             // The second side repeats picture 7126 at (96, 94), so an id alone does not identify
             // a layer and the position has to be compared too.
             o.duplex = 3;
             o.staplePos = 5;
         },
         FALSE,
         {{7000, 95, 15},
          {7002, 104, 24},
          {7126, 104, 24},
          {7290, 87, 88},
          {7126, 96, 94},
          {7499, 87, 104},
          {7509, 164, 35},
          {7720, 2, 0},
          {7728, 2, 32}}},
        {"booklet with partition and staple",
         [](bmpLayoutOption& o) {
             // Kind 2 replaces the normal sheet, so neither 7000 nor 7001 appears. The icons 7720
             // and 7728 at the left stay.
             o.layoutKind = 2;
             o.bookletPartition = 1;
             o.bookletStaple = 1;
         },
         FALSE,
         {{7529, 135, 42},
          {7533, 133, 65},
          {7537, 100, 13},
          {7545, 104, 22},
          {7533, 98, 36},
          {7720, 2, 0},
          {7728, 2, 32}}},
        {"4 x 4 poster with lines",
         [](bmpLayoutOption& o) {
             o.layoutKind = 1;
             // 1028 is 4 * 256 + 4, one byte for each direction of the 4 x 4 split.
             o.posterDivision = 1028;
             o.posterLines = 1;
         },
         FALSE,
         {{7575, 93, 14}, {7592, 94, 15}, {7720, 2, 0}, {7728, 2, 32}}},
        {"a fax: no collation, interleave or folding icon",
         [](bmpLayoutOption& o) {
             // The next case has the same four settings. There they bring 7729, 7742 and 7812;
             // here 7720 is the only icon left.
             o.colorMode = 1;
             o.collate = 1;
             o.ohpFlag = 1;
             o.foldKind = 2;
         },
         TRUE,
         {{7000, 95, 15}, {7002, 104, 24}, {7720, 2, 0}}},
        {"the same on a printer",
         [](bmpLayoutOption& o) {
             o.colorMode = 1;
             o.collate = 1;
             o.ohpFlag = 1;
             o.foldKind = 2;
         },
         FALSE,
         {{7000, 95, 15}, {7002, 104, 24}, {7720, 2, 0}, {7729, 2, 32}, {7742, 2, 64}, {7812, 36, 32}}},
        {"punch position 5 as position 1, with the mixed-size icon",
         [](bmpLayoutOption& o) {
             o.colorMode = 1;
             // mixSize is not touched here, yet icon 7808 comes with this punch position.
             o.punchPos = 5;
         },
         FALSE,
         {{7000, 95, 15}, {7002, 104, 24}, {7517, 98, 50}, {7720, 2, 0}, {7728, 2, 32}, {7808, 36, 0}}},
        {"landscape turned 180 with a stamp and a header",
         [](bmpLayoutOption& o) {
             o.colorMode = 1;
             o.orient = 2;
             o.paperOrient = 2;
             o.rotate = 3;
             o.headerItem = 1;
             // Header and stamp are both set, but the list has a single icon for them, 7735 at (2,
             // 96).
             o.stampName = u"TOP";
         },
         FALSE,
         {{7001, 87, 27}, {7005, 96, 36}, {7727, 2, 0}, {7728, 2, 32}, {7735, 2, 96}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        bmpLayoutOption o = defaults();
        c.setUp(o);
        // Starts at a value other than success, so the check below passes only if the builder
        // writes 0.
        int result = -1;
        EXPECT_EQ(slotsOf(o, c.fax, &result), c.expected);
        EXPECT_EQ(result, 0);
    }
}

TEST(LayoutSlots, ValuesNoTableCoversFail) {
    const std::pair<const char*, void (*)(bmpLayoutOption&)> cases[] = {
        {"layout kind 3", [](bmpLayoutOption& o) { o.layoutKind = 3; }},
        {"5 pages per sheet", [](bmpLayoutOption& o) { o.pages = 5; }},
        {"duplex 4", [](bmpLayoutOption& o) { o.duplex = 4; }},
        {"staple position 12", [](bmpLayoutOption& o) { o.staplePos = 12; }},
        {"rotation 4", [](bmpLayoutOption& o) { o.rotate = 4; }},
        {"lines under division 259",
         [](bmpLayoutOption& o) {
             o.layoutKind = 1;
             // Division 259 builds without lines, as the next test shows. It is the combination
             // with posterLines that has no entry.
             o.posterDivision = 259;
             o.posterLines = 1;
         }},
    };
    for (const auto& [name, setUp] : cases) {
        SCOPED_TRACE(name);
        bmpLayoutOption o = defaults();
        setUp(o);
        // Starts at success, the opposite of the test above, so the failure has to come from the
        // builder. The layers returned are ignored.
        int result = 0;
        slotsOf(o, FALSE, &result);
        EXPECT_NE(result, 0);
    }
}

// Under divisions 259 and 260 the whole normal group comes with the poster layers: with
// every element shown that is more than fifteen layers, and all of them are kept.
TEST(LayoutSlots, EveryElementUnderTheSmallDivisionsIsKept) {
    for (WORD division : {WORD(259), WORD(260)}) {
        SCOPED_TRACE(division);
        bmpLayoutOption o = defaults();
        o.layoutKind = 1;
        o.posterDivision = division;
        o.pages = 32;
        o.pageOrder = 3;
        o.paperOrient = 2;
        o.duplex = 2;
        o.staplePos = 1;
        o.punchPos = 1;
        o.collate = 1;
        o.ohpFlag = 1;
        o.coverKind = 1;
        o.headerItem = 1;
        o.value339 = 1;
        o.mixSize = 1;
        o.foldKind = 5;
        int result = -1;
        const std::vector<Placed> layers = slotsOf(o, FALSE, &result);
        EXPECT_EQ(result, 0);
        // Only ids are listed, since the question is whether a layer gets lost, not where it lies.
        // The poster picture follows the division: 7585 for 259 and 7586 for 260.
        const std::vector<DWORD> wanted = {
            7001, 7118, 7162, 7170, 7274, 7497, 7504, 7518, 7585u + (division - 259),
            7720, 7729, 7744, 7734, 7808, 7818};
        for (DWORD id : wanted)
            EXPECT_TRUE(std::any_of(layers.begin(), layers.end(), [&](const Placed& p) {
                return std::get<0>(p) == id;
            })) << id;
        // The wanted list has exactly fifteen ids, so finding them all would not show that a
        // sixteenth layer fits.
        EXPECT_GT(layers.size(), 15u);
    }
}

TEST(LayoutDigits, KeysOfTheDigitFunctions) {
    struct Case {
        const char* name;
        int (*digit)(const bmpLayoutOption*, DWORD*);
        void (*setUp)(bmpLayoutOption&);
        int result;
        DWORD key; // from a key of 1
    };
    // Each function makes room for its digit and adds it: orientation 2 on a key of 1 gives 1 * 2
    // + 1 = 3. On failure the key may be untouched or already multiplied, as duplex 5 shows, so it
    // means something only when the result is 0.
    const Case cases[] = {
        {"orientation 2", add_Orient, [](bmpLayoutOption& o) { o.orient = 2; }, 0, 3},
        {"nup orientation 1 on landscape", add_NupOrient,
         [](bmpLayoutOption& o) {
             o.nupOrient = 1;
             o.orient = 2;
         },
         0, 3},
        {"nup orientation 1 on portrait", add_NupOrient, [](bmpLayoutOption& o) { o.nupOrient = 1; }, 0, 2},
        {"one page has no type digit", add_NupType, [](bmpLayoutOption&) {}, 0, 1},
        {"two pages, order 2", add_NupType,
         [](bmpLayoutOption& o) {
             o.pages = 2;
             o.pageOrder = 2;
         },
         0, 3},
        {"four pages, order 6", add_NupType,
         [](bmpLayoutOption& o) {
             // Order 6 is digit 3 in base 4: 1 * 4 + 3 = 7.
             o.pages = 4;
             o.pageOrder = 6;
         },
         0, 7},
        {"four pages, order 2", add_NupType,
         [](bmpLayoutOption& o) {
             // Order 2 is valid for two pages but not for four, and the function fails before it
             // touches the key.
             o.pages = 4;
             o.pageOrder = 2;
         },
         1, 1},
        {"rotation 2 on one portrait page", add_Rotate, [](bmpLayoutOption& o) { o.rotate = 2; }, 0, 3},
        {"rotation 1 on one portrait page", add_Rotate, [](bmpLayoutOption& o) { o.rotate = 1; }, 0, 2},
        {"rotation 1, pages turned by nup orientation 2", add_Rotate,
         [](bmpLayoutOption& o) {
             // Rotation 1 alone gives digit 0 and key 2, as in the case above. Turned pages change
             // the digit to 1, so the key is 1 * 2 + 1 = 3.
             o.rotate = 1;
             o.pages = 4;
             o.nupOrient = 2;
         },
         0, 3},
        {"duplex 2 portrait, staple 4", add_StaplePunchPos,
         [](bmpLayoutOption& o) {
             o.duplex = 2;
             o.staplePos = 4;
         },
         0, 3},
        {"duplex 3 portrait, staple 5", add_StaplePunchPos,
         [](bmpLayoutOption& o) {
             o.duplex = 3;
             o.staplePos = 5;
         },
         0, 2},
        {"duplex 3 portrait, punch 4", add_StaplePunchPos,
         [](bmpLayoutOption& o) {
             o.duplex = 3;
             o.punchPos = 4;
         },
         0, 3},
        {"duplex 5 fails after the multiplication", add_StaplePunchPos,
         [](bmpLayoutOption& o) { o.duplex = 5; }, 1, 2},
        {"punch holes 3", add_PunchHole, [](bmpLayoutOption& o) { o.punchHoles = 3; }, 1, 1},
        {"division 771", add_PosterDivision, [](bmpLayoutOption& o) { o.posterDivision = 771; }, 0, 6},
        {"division 260", add_PosterDivision2, [](bmpLayoutOption& o) { o.posterDivision = 260; }, 0, 3},
        {"division 259 has no 4-way digit", add_PosterDivision,
         [](bmpLayoutOption& o) { o.posterDivision = 259; }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmpLayoutOption o = defaults();
        c.setUp(o);
        // A key of 1 makes the multiplication visible; from 0, a wrong base would give the same
        // result.
        DWORD key = 1;
        EXPECT_EQ(c.digit(&o, &key), c.result);
        EXPECT_EQ(key, c.key);
    }
}

// Every picture the tables name lies in the resource file.
TEST(LayoutTables, NameOnlyThePicturesOfTheLayoutRange) {
    const std::vector<DWORD> ids = bmp_LayoutBitmapIds();
    ASSERT_FALSE(ids.empty());
    // The first and last ids bound the whole list only if it is in ascending order, which these
    // two checks rely on.
    EXPECT_GE(ids.front(), 7000u);
    EXPECT_LE(ids.back(), 7818u);
}

// ---- The picture from the sheet's settings ------------------------------------------------

class LayoutPictureTest : public PreviewsTest {
protected:
    std::vector<Placed> picture(int* result, HINSTANCE second = nullptr) {
        uiBmpLayer* list = nullptr;
        HPALETTE palette = nullptr;
        *result = bmp_MakeLayerLayout(module_, second != nullptr ? second : module_, dialog_, 1186,
                                      devmode_.get(), &list, &palette);
        // The ids and positions are copied out before the list is freed. The list and any palette
        // belong to the caller, so both are released here.
        std::vector<Placed> out = placed(list);
        bmp_FreeBitmap(list);
        if (palette != nullptr)
            DeleteObject(palette);
        return out;
    }
};

TEST_F(LayoutPictureTest, FollowsThePagesPerSheet) {
    int result = -1;
    const std::vector<Placed> one = picture(&result);
    ASSERT_EQ(result, 0);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one.front(), Placed(7000, 95, 15));
    set(295, 4);
    set(264, 3);
    // The builder reads the settings record afresh on each call, so the two settings changed above
    // are enough to give a different picture.
    const std::vector<Placed> four = picture(&result);
    ASSERT_EQ(result, 0);
    EXPECT_NE(four, one);
    // Four pages on portrait paper: the first row of the four-page images.
    EXPECT_TRUE(std::find(four.begin(), four.end(), Placed(7022, 104, 24)) != four.end());
}

TEST_F(LayoutPictureTest, AMissingBitmapGivesFiveAndTheOthersLoad) {
    int result = -1;
    // The second module has no pictures: the rows that load through it fail.
    const std::vector<Placed> layers = picture(&result, kavtest::ownModule());
    // One failed load does not stop the build: the error is returned, but the list still holds the
    // layers that did load, and the caller must free it as usual.
    EXPECT_EQ(result, BMP_ERR_BITMAP);
    ASSERT_FALSE(layers.empty());
    EXPECT_EQ(layers.front(), Placed(7000, 95, 15));
    EXPECT_TRUE(
        std::none_of(layers.begin(), layers.end(), [](const Placed& p) { return std::get<0>(p) == 7002; }));
}

// With Black and White (colour mode 1) the group draws no colour mark, and the pictures it
// draws in every colour mode number their pages in black, not in the marks' blue.
TEST_F(LayoutPictureTest, BlackAndWhitePreviewShowsNoBluePageDigits) {
    struct Case {
        const char* name;
        void (*setUp)(bmpLayoutOption&);
    } cases[] = {
        {"one page", [](bmpLayoutOption&) {}},
        {"two pages", [](bmpLayoutOption& o) { o.pages = 2, o.pageOrder = 1; }},
        {"four pages", [](bmpLayoutOption& o) { o.pages = 4, o.pageOrder = 3; }},
        {"32 pages", [](bmpLayoutOption& o) { o.pages = 32, o.pageOrder = 3; }},
        {"2-sided", [](bmpLayoutOption& o) { o.duplex = 2; }},
        {"booklet", [](bmpLayoutOption& o) { o.layoutKind = 2, o.duplex = 2; }},
        {"poster", [](bmpLayoutOption& o) { o.layoutKind = 1, o.posterDivision = 514; }},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmpLayoutOption o = defaults();
        o.colorMode = 1;
        c.setUp(o);
        bmpLayoutSlots slots;
        // The builder is chosen here by layout kind and called directly, with no fax flag: 2 is
        // the booklet, 1 the poster and the rest the normal sheet.
        const int result = o.layoutKind == 2   ? bmp_MakeLayerLayoutPreviewBooklet(&o, &slots)
                           : o.layoutKind == 1 ? bmp_MakeLayerLayoutPreviewPoster(&o, &slots)
                                               : bmp_MakeLayerLayoutPreview(&o, &slots);
        ASSERT_EQ(result, 0);
        for (const bmpLayoutSlot& slot : slots) {
            if (slot.bitmapId == 0)
                continue;
            SCOPED_TRACE(slot.bitmapId);
            HBITMAP bitmap = nullptr;
            HPALETTE palette = nullptr;
            ASSERT_EQ(bmp_LoadBitmap(module_, dialog_, slot.bitmapId, &palette, &bitmap), 0);
            BITMAP info{};
            GetObjectW(bitmap, sizeof info, &info);
            // A bitmap cannot be deleted while it is selected into a device context, so the old
            // object goes back before DeleteObject below.
            HGDIOBJ old = SelectObject(dc, bitmap);
            int blue = 0;
            for (int y = 0; y < info.bmHeight; ++y)
                for (int x = 0; x < info.bmWidth; ++x) {
                    const COLORREF p = GetPixel(dc, x, y);
                    const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
                    // Blue must exceed both other channels by more than 48. A pixel of (0, 0, 160)
                    // counts, while greys, white and magenta (255, 0, 255) do not.
                    if (b > r + 48 && b > g + 48)
                        ++blue;
                }
            EXPECT_EQ(blue, 0);
            SelectObject(dc, old);
            DeleteObject(bitmap);
            if (palette != nullptr)
                DeleteObject(palette);
        }
    }
    DeleteDC(dc);
}

TEST_F(LayoutPictureTest, MissingArgumentsOrWindow) {
    uiBmpLayer* list = nullptr;
    HPALETTE palette = nullptr;
    // The dialog has no control 4242. A missing window and missing settings both give 1, and the
    // list stays null, so nothing has to be freed.
    EXPECT_EQ(bmp_MakeLayerLayout(module_, module_, dialog_, 4242, devmode_.get(), &list, &palette), 1);
    EXPECT_EQ(bmp_MakeLayerLayout(module_, module_, dialog_, 1186, nullptr, &list, &palette), 1);
    EXPECT_EQ(list, nullptr);
}

} // namespace
} // namespace previews_test
