// The mixed-size preview: digits and indices of the settings, and the slots they give.
#include <gtest/gtest.h>

#include "previews/mixed_sizes.h"

namespace {

constexpr WORD N = MIX_NONE;

TEST(MixedSizes, DigitsAndIndices) {
    struct Case {
        const char* name;
        MixValues values; // orientation, 328, paper, staple, punch flag, rotation, mixed, holes
        std::array<WORD, 9> digits;
        MixIndices indices; // paper, size, white, staple, punch
    };
    const Case cases[] = {
        {"A4 portrait, 328 = 1, no mixed sizes",
         {1, 1, 9, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, N, 0, 0}},
        {"A4 portrait turned 2", {1, 1, 9, 0, 0, 2, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 0, 0}, {0, 2, N, 0, 0}},
        {"A3 landscape mixed: the white layer",
         {2, 1, 8, 1, 1, 0, 1, 0},
         {1, 0, 1, 0, 0, 1, 0, 1, 1},
         {6, 148, 0, 7, 9}},
        {"Letter landscape, 328 = 0",
         {2, 0, 1, 2, 1, 3, 0, 1},
         {0, 2, 0, 1, 1, 1, 3, 2, 3},
         {1, 79, N, 5, 7}},
        {"paper 11: no size layers",
         {1, 1, 11, 0, 1, 0, 1, 2},
         {1, N, 1, 1, 0, 0, 0, 0, 2},
         {7, N, N, 9, 14}},
        {"B4 portrait mixed", {1, 1, 12, 0, 0, 1, 1, 0}, {1, 1, 1, 1, 0, 0, 1, 0, 0}, {7, 177, N, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixDigits d{};
        ASSERT_EQ(mix_GetSearchKey(&c.values, &d), 0);
        EXPECT_EQ(std::vector<WORD>(d.k, d.k + 9), std::vector<WORD>(c.digits.begin(), c.digits.end()));
        MixIndices x{};
        ASSERT_EQ(mix_GetSearchIndex(&d, &x), 0);
        EXPECT_EQ(x.paper, c.indices.paper);
        EXPECT_EQ(x.size, c.indices.size);
        EXPECT_EQ(x.white, c.indices.white);
        EXPECT_EQ(x.staple, c.indices.staple);
        EXPECT_EQ(x.punch, c.indices.punch);
    }
}

std::vector<std::tuple<DWORD, int, int>> slotsFor(const MixIndices& x) {
    MixSlot slots[MIX_SLOTS] = {};
    WORD count = 0;
    EXPECT_EQ(mix_MakeLayerLayoutMix(&x, slots, &count), 0);
    std::vector<std::tuple<DWORD, int, int>> out;
    for (WORD i = 0; i < count; ++i)
        out.emplace_back(slots[i].bitmapId, slots[i].x, slots[i].y);
    return out;
}

TEST(MixedSizes, SlotsInTheirOrder) {
    // A4 portrait, no mixed sizes: lower paper, lower size, upper paper, the empty grey
    // row, upper size, no white, empty staple and punch rows.
    EXPECT_EQ(slotsFor({0, 0, N, 0, 0}), (std::vector<std::tuple<DWORD, int, int>>{{7597, 32, 31},
                                                                                   {7603, 80, 44},
                                                                                   {7599, 27, 26},
                                                                                   {0, 0, 0},
                                                                                   {7703, 35, 53},
                                                                                   {0, 0, 0},
                                                                                   {0, 0, 0}}));
    // Size rows the tables name: key 4, key 128, key 64 of the upper sizes; the white one.
    EXPECT_EQ(std::get<0>(slotsFor({0, 4, N, 0, 0})[1]), 7605u);
    EXPECT_EQ(slotsFor({0, 128, N, 0, 0})[1], std::make_tuple(DWORD(7619), 97, 87));
    EXPECT_EQ(slotsFor({0, 64, N, 0, 0})[4], std::make_tuple(DWORD(7707), 38, 53));
    EXPECT_EQ(slotsFor({0, 2, N, 0, 0})[4], std::make_tuple(DWORD(7704), 35, 53));
    EXPECT_EQ(std::get<0>(slotsFor({0, 16, N, 0, 0})[1]), 0u);
    const auto white = slotsFor({6, 148, 0, 7, 9});
    EXPECT_EQ(white[5], std::make_tuple(DWORD(7719), 52, 39));
    EXPECT_EQ(white[6], std::make_tuple(DWORD(7505), 30, 29));
    EXPECT_EQ(white[7], std::make_tuple(DWORD(7518), 34, 53));
    // No size index: paper, staple and punch only.
    EXPECT_EQ(slotsFor({7, N, N, 9, 14}), (std::vector<std::tuple<DWORD, int, int>>{
                                              {7600, 40, 19}, {7686, 23, 14}, {0, 0, 0}, {7527, 45, 21}}));
}

} // namespace
