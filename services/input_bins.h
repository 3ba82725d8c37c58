// The input-bin table: for each input bin the five printer-data settings that describe
// the paper loaded in its tray (paper size, feed direction, paper type, custom width and
// custom length).
#pragma once

#include "winapi/windows.h"

// Rows of the table and setting ids per row.
#define INPUT_BIN_ROWS 15
#define INPUT_BIN_SETTINGS 5

// One row: the bin value (a dmDefaultSource value), then its five setting ids.
struct InputBinRow {
    WORD binValue;
    WORD settings[INPUT_BIN_SETTINGS];
};

extern const InputBinRow InputBinConfig[INPUT_BIN_ROWS];

// 1 with the five setting ids of the row whose bin value is binValue copied in row
// order; 0 when no row has that bin value or settings is NULL.
WORD ioBinLib_GetInputBinConfig(WORD binValue, LPWORD settings);
// 1 with the custom width and length setting ids of the tray whose paper-size setting
// is settingId (6145-6159); 0 for any other id or a NULL output.
WORD ioBinLib_GetDimIdByConfigTray(WORD settingId, LPWORD widthId, LPWORD lengthId);
