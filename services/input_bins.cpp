// The input-bin table and its two lookups.
#include "input_bins.h"

namespace {

// Row r holds the settings 6145+r, 6160+r, 6175+r, 6190+r and 6205+r.
constexpr WORD kFirstSetting = 6145;
// The stride is the row count, so the id blocks of the columns follow each other without gaps.
// Adding a row would shift every id after the first column.
constexpr WORD kSettingStride = INPUT_BIN_ROWS;
constexpr WORD kWidthColumn = 3, kLengthColumn = 4;

// Row 12 gets the settings 6157, 6172, 6187, 6202 and 6217.
constexpr InputBinRow row(WORD r, WORD binValue) {
    InputBinRow result{binValue, {}};
    for (WORD c = 0; c < INPUT_BIN_SETTINGS; ++c)
        result.settings[c] = static_cast<WORD>(kFirstSetting + c * kSettingStride + r);
    return result;
}

} // namespace

// The last three rows hold bins 270, 272 and 271, in that order.
const InputBinRow InputBinConfig[INPUT_BIN_ROWS] = {
    row(0, 1),    row(1, 3),    row(2, 2),    row(3, 257),  row(4, 261),
    row(5, 262),  row(6, 11),   row(7, 265),  row(8, 266),  row(9, 267),
    row(10, 268), row(11, 269), row(12, 270), row(13, 272), row(14, 271),
};

// The caller's array must hold INPUT_BIN_SETTINGS words; it is left unchanged when no row matches.
WORD ioBinLib_GetInputBinConfig(WORD binValue, LPWORD settings) {
    if (settings == nullptr)
        return 0;
    for (const InputBinRow& r : InputBinConfig) {
        if (r.binValue != binValue)
            continue;
        for (WORD c = 0; c < INPUT_BIN_SETTINGS; ++c)
            settings[c] = r.settings[c];
        return 1;
    }
    return 0;
}

// Only the first column is compared, so 6147 finds row 2 and gives 6192 and 6207, while 6162 from
// the second column of that row finds nothing and leaves both outputs as they were.
WORD ioBinLib_GetDimIdByConfigTray(WORD settingId, LPWORD widthId, LPWORD lengthId) {
    if (widthId == nullptr || lengthId == nullptr)
        return 0;
    for (const InputBinRow& r : InputBinConfig) {
        if (r.settings[0] != settingId)
            continue;
        *widthId = r.settings[kWidthColumn];
        *lengthId = r.settings[kLengthColumn];
        return 1;
    }
    return 0;
}
