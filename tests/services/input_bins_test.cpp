// The input-bin table's two lookups.
#include "input_bins.h"

#include <gtest/gtest.h>

namespace {

// Checks the two lookups of the input-bin table against literal numbers. BinCase pairs a bin with
// the settings its row must give, in column order, and the first test walks such pairs. The others
// cover the refusals and the lookup that starts from a row's first setting.
struct BinCase {
    WORD bin;
    WORD settings[INPUT_BIN_SETTINGS];
};

TEST(InputBins, EachBinGivesItsRowsSettings) {
    const BinCase cases[] = {
        {1, {6145, 6160, 6175, 6190, 6205}},   {3, {6146, 6161, 6176, 6191, 6206}},
        {2, {6147, 6162, 6177, 6192, 6207}},   {11, {6151, 6166, 6181, 6196, 6211}},
        {270, {6157, 6172, 6187, 6202, 6217}}, {272, {6158, 6173, 6188, 6203, 6218}},
        {271, {6159, 6174, 6189, 6204, 6219}},
    };
    for (const BinCase& c : cases) {
        WORD got[INPUT_BIN_SETTINGS] = {};
        ASSERT_EQ(ioBinLib_GetInputBinConfig(c.bin, got), 1) << c.bin;
        for (int i = 0; i < INPUT_BIN_SETTINGS; ++i)
            EXPECT_EQ(got[i], c.settings[i]) << c.bin << " column " << i;
    }
}

TEST(InputBins, UnknownBinOrNullOutputFinds0) {
    WORD got[INPUT_BIN_SETTINGS] = {7, 7, 7, 7, 7};
    for (WORD bin : {0, 4, 7, 256, 273})
        EXPECT_EQ(ioBinLib_GetInputBinConfig(bin, got), 0) << bin;
    EXPECT_EQ(got[0], 7);
    EXPECT_EQ(ioBinLib_GetInputBinConfig(1, nullptr), 0);
}

TEST(InputBins, TrayPaperSettingGivesItsWidthAndLengthSettings) {
    for (WORD r = 0; r < INPUT_BIN_ROWS; ++r) {
        WORD width = 0, length = 0;
        ASSERT_EQ(ioBinLib_GetDimIdByConfigTray(static_cast<WORD>(6145 + r), &width, &length), 1);
        // Row 2 has tray setting 6147, so it must give width 6192 and length 6207, the last two
        // columns of bin 2 above.
        EXPECT_EQ(width, 6190 + r);
        EXPECT_EQ(length, 6205 + r);
    }
    WORD width = 9, length = 9;
    // 6160 and 6190 do stand in the table, but in other columns: only first-column settings may
    // match.
    for (WORD id : {6144, 6160, 6190, 0})
        EXPECT_EQ(ioBinLib_GetDimIdByConfigTray(id, &width, &length), 0) << id;
    EXPECT_EQ(width, 9);
    EXPECT_EQ(ioBinLib_GetDimIdByConfigTray(6145, nullptr, &length), 0);
    EXPECT_EQ(ioBinLib_GetDimIdByConfigTray(6145, &width, nullptr), 0);
}

} // namespace
