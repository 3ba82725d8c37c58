// The graphics-mode key tables and the condition chains of the hardware picture.
#include <gtest/gtest.h>

#include <cstring>

#include "previews/graphics_hardware.h"
#include "previews_fixture.h"

namespace previews_test {
namespace {

// Checks how the hardware picture is put together, from single lookups up to the finished layer
// list. The table searches turn four setting values into a picture id, and the condition chains
// decide from the devmode and printer data whether a record is shown. The record test then runs
// the whole path through bmp_MakeLayerHardware and recognises layers by their positions. The last
// test drives AddDispList alone, without a dialog or a printer, to make the list grow.
TEST(GraphicsTables, Lookups) {
    struct Case {
        const char* table;
        int (*search)(const GraphicsValues*);
        GraphicsValues values; // 270, 271, 390, 293
        int id;
    };
    // The number pairs in the names are settings 271 and 390, and the ACCT rows have 293 = 2. So
    // "colour ACCT 257/8" is {2, 257, 8, 2} and gives 922. A combination that is not listed gives
    // BMP_NO_PICTURE, not a neighbouring entry.
    const Case cases[] = {
        {"grey 1", local_SearchGrayTbl, {1, 1, 0, 0}, 903},
        {"grey 513", local_SearchGrayTbl, {1, 513, 0, 0}, 901},
        {"grey 1288", local_SearchGrayTbl, {1, 1288, 0, 0}, 902},
        {"grey unlisted", local_SearchGrayTbl, {1, 2, 0, 0}, BMP_NO_PICTURE},
        {"colour ACCT 257/8", local_SearchColorTbl, {2, 257, 8, 2}, 922},
        {"colour ACCT 769/6", local_SearchColorTbl, {2, 769, 6, 2}, 932},
        {"colour ACCT 1032/6", local_SearchColorTbl, {2, 1032, 6, 2}, 930},
        {"colour ACCT 264: none", local_SearchColorTbl, {2, 264, 0, 2}, BMP_NO_PICTURE},
        {"colour other 3", local_SearchColorTbl, {2, 1, 0, 3}, 915},
        {"auto ACCT 264/9", local_SearchAutoTbl_ACCT, {0, 264, 9, 2}, 1015},
        {"auto ACCT 1288/3", local_SearchAutoTbl_ACCT, {0, 1288, 3, 2}, 1332},
        {"auto ACCT 513/1: none", local_SearchAutoTbl_ACCT, {0, 513, 1, 2}, BMP_NO_PICTURE},
        {"auto ACCT 1032/2", local_SearchAutoTbl_ACCT, {0, 1032, 2, 2}, 948},
        {"auto other 4", local_SearchAutoTbl_NonACCT, {0, 1, 0, 4}, 916},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.search(&c.values), c.id) << c.table;
    // Automatic mode with 293 = 3: 914 with a colour item, 915 without.
    const GraphicsValues automatic{0, 1, 0, 3};
    EXPECT_EQ(local_SearchAutoTbl(TRUE, &automatic), 914);
    EXPECT_EQ(local_SearchAutoTbl(FALSE, &automatic), 915);
}

class ConditionsTest : public PreviewsTest {
protected:
    // A short form of ConditionEntry. Op 0 asks for equality and op 2 for difference. Link 1 joins
    // the next condition with "and", 2 with "or", 3 closes a group so that the next one is an
    // alternative, and 4 stands on the last condition.
    struct Cond {
        WORD setting;
        BYTE op;
        WORD value;
        BYTE link;
    };
    int shown(std::initializer_list<Cond> list, int controlId = 1187, DWORD capabilities = 0) {
        // The values get their full size before any address is taken: the entries point into this
        // vector, and growing it later would leave them dangling.
        values_.assign(list.size(), 0);
        std::vector<ConditionEntry> entries(list.size());
        size_t i = 0;
        for (const Cond& c : list) {
            values_[i] = c.value;
            entries[i] = ConditionEntry{};
            entries[i].item.settingId = c.setting;
            entries[i].item.op = c.op;
            entries[i].item.value.type = 3;
            entries[i].item.value.size = 2;
            entries[i].item.value.data = &values_[i];
            entries[i].item.value.count = 1;
            entries[i].link = c.link;
            ++i;
        }
        // The result is 1 for shown, 0 for not shown and -1 when a setting cannot be read.
        return bmp_EvaluateConditions(entries.data(), WORD(entries.size()), controlId, capabilities,
                                      devmode_.get(), &printerData_);
    }
    std::vector<WORD> values_;
};

// With orientation 1 and duplex 1: "7 = 1" holds, "7 = 2" does not, "16 = 1" holds.
TEST_F(ConditionsTest, Chains) {
    set(7, 1);
    set(16, 1);
    struct Case {
        const char* name;
        std::initializer_list<Cond> conditions;
        int shown;
    };
    // In "A or B, then C", 7 = 1 holds, so 16 = 2 is passed over although it would fail, and its
    // link still leads on to the third condition, which decides. In the failed group, 7 = 2 fails,
    // link 3 on the second condition closes the group, and 7 = 1 then gives 1. The last row has no
    // link 3, yet the second condition still counts after the first has failed.
    const Case cases[] = {
        {"no conditions", {}, 1},
        {"one that holds", {{7, 0, 1, 4}}, 1},
        {"one that differs", {{7, 2, 1, 4}}, 0},
        {"differs holds", {{7, 2, 2, 4}}, 1},
        {"and: both", {{7, 0, 1, 1}, {16, 0, 1, 4}}, 1},
        {"and: second fails", {{7, 0, 1, 1}, {16, 0, 2, 4}}, 0},
        {"or: the second alternative", {{7, 0, 2, 2}, {16, 0, 1, 4}}, 1},
        {"A or B, then C: A holds, B is skipped and C decides",
         {{7, 0, 1, 2}, {16, 0, 2, 1}, {7, 0, 1, 4}},
         1},
        {"A or B, then C: C fails", {{7, 0, 1, 2}, {16, 0, 2, 1}, {7, 0, 2, 4}}, 0},
        {"a failed group, then one that holds", {{7, 0, 2, 1}, {16, 0, 1, 3}, {7, 0, 1, 4}}, 1},
        {"an and without a group end goes on as an or", {{7, 0, 2, 1}, {16, 0, 1, 1}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(c.conditions), c.shown) << c.name;
}

TEST_F(ConditionsTest, WhichConditionsApply) {
    set(7, 1);
    // On the Options tab only printer settings apply: orientation never holds there.
    EXPECT_EQ(shown({{7, 0, 1, 4}}, 1310), 0);
    // "7 differs from 2" is true here, yet the result is still 0: the condition is left out, not
    // evaluated. A list in which nothing applies is therefore not shown, unlike an empty list,
    // which is.
    EXPECT_EQ(shown({{7, 2, 2, 4}}, 1310), 0);
    ConditionEntry c{};
    c.item.settingId = 4114;
    // Bit 20 of the capabilities switches setting 4114 off for the printer picture; without that
    // bit it applies.
    EXPECT_EQ(CheckOptionFuncID(&c, 1187, 1u << 20), 0);
    EXPECT_EQ(CheckOptionFuncID(&c, 1187, 0), 1);
    EXPECT_EQ(CheckOptionFuncID(&c, 1310, 0), 1);
    c.item.settingId = 5123;
    EXPECT_EQ(CheckOptionFuncID(&c, 1310, 0), 1);
    c.item.settingId = 4363;
    EXPECT_EQ(CheckOptionFuncID(&c, 1310, 0), 0);
    // A setting that cannot be read ends the picture.
    EXPECT_EQ(shown({{9999, 0, 1, 4}}), -1);
}

// The sample model's image-condition records in index order: the staple and punch marks
// when those are chosen, the finisher, the paper feeder and the duplex unit when they are
// installed, and the printer itself always. Each shown record adds its layer at its place,
// in the order of the records.
TEST_F(ConditionsTest, TheRecordsShowInIndexOrder) {
    using XY = std::pair<int, int>;
    // Each layer is known by its x and y alone, so these positions must stay distinct.
    const XY staple{4, 4}, punch{2, 60}, finisher{100, 16}, feeder{36, 70}, duplex{22, 30}, body{36, 16};
    struct Case {
        const char* name;
        std::initializer_list<std::pair<WORD, DWORD>> settings;
        std::vector<XY> layers;
    };
    const Case cases[] = {
        {"the installed options", {}, {finisher, feeder, duplex, body}},
        {"nothing installed or chosen: the printer alone", {{4101, 0}, {4105, 0}, {4103, 0}}, {body}},
        {"staple and punch chosen, no feeder",
         {{320, 1}, {341, 1}, {4105, 0}},
         {staple, punch, finisher, duplex, body}},
    };
    data_.ddd = handle_.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults go back in before each case, because settings outlive a pass: the zeros of
        // the second case would otherwise hide the finisher and the duplex unit that the third
        // expects.
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        for (const auto& [id, value] : c.settings)
            set(id, value);
        uiBmpLayer* list = nullptr;
        HPALETTE palette = nullptr;
        ASSERT_EQ(bmp_MakeLayerHardware(GetDlgItem(dialog_, 1187), dialog_, 1187, devmode_.get(),
                                        &printerData_, &list, &palette),
                  BMP_OK);
        ASSERT_NE(list, nullptr);
        std::vector<XY> layers;
        for (const uiBmpLayer* layer = list; layer->bitmap != nullptr; ++layer)
            layers.emplace_back(int(layer->x), int(layer->y));
        // Comparing whole vectors checks the number and order of the layers as well as their
        // places.
        EXPECT_EQ(layers, c.layers);
        bmp_FreeBitmap(list);
        if (palette != nullptr)
            DeleteObject(palette);
    }
}

// The hardware list starts with room for ten layers and grows by five: fifteen matching
// records give fifteen layers in their order, ended by a null layer.
TEST(HardwareList, GrowsAndKeepsTheOrder) {
    // A packed 24-bit DIB of 1 x 1 pixel.
    BYTE dib[sizeof(BITMAPINFOHEADER) + 4] = {};
    // A 24-bit DIB has no colour table, so the pixels follow the header at once. One pixel takes 3
    // bytes and its row is padded to 4, hence the 4 extra bytes in the buffer.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 1;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib, &header, sizeof header);
    DWORD capacity = 10;
    DWORD count = 0;
    // The capacity counts the closing null layer and the argument does not, so ten slots are asked
    // for as nine.
    uiBmpLayer* list = bmp_AllocLayerList(capacity - 1);
    HPALETTE palette = nullptr;
    // The list and its capacity go in by address, since growing may replace both. Each record gets
    // its own place, record 7 for example (7, 14), so a lost or swapped layer shows up below.
    for (DWORD i = 0; i < 15; ++i)
        ASSERT_EQ(AddDispList(nullptr, nullptr, dib, i, 2 * i, &list, &capacity, &count, &palette), BMP_OK)
            << i;
    EXPECT_EQ(count, 15u);
    // Fifteen layers and the null layer need 16 slots, so one step from 10 to 15 is not enough and
    // the list has to grow twice.
    EXPECT_GE(capacity, 16u);
    for (DWORD i = 0; i < 15; ++i) {
        EXPECT_NE(list[i].bitmap, nullptr);
        EXPECT_EQ(list[i].x, i);
        EXPECT_EQ(list[i].y, 2 * i);
    }
    EXPECT_EQ(list[15].bitmap, nullptr);
    bmp_FreeBitmap(list);
}

} // namespace
} // namespace previews_test
