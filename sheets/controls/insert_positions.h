// The insert positions: the twenty settings from 1834 that hold the page numbers of the
// insert sheets, and their shown text, which the cover-insert field and the favorites
// tree both write.
#pragma once

#include "framework/ui_data.h"
#include "winapi/base.h"

struct TVKDEVMODE;

#define UI_CVI_POSITIONS 20
#define UI_CVI_TEXT_CHARS 100 // the field's texts with their terminator
#define UI_CVI_TEXT_LIMIT 99

extern const uiDspInfo DspInfoInsertPosition[UI_CVI_POSITIONS];

// The shown text of count settings of the list (value type 3) into out (size bytes): the
// non-zero values from the first, in decimal, joined by ","; it ends at the first 0 and
// is cut to fit out and the field's limit. 1 made, 0 failure.
int uiCvi_MakeDispPosStrByDmValue(LPWSTR out, DWORD size, HWND dialog, TVKDEVMODE* devmode,
                                  const uiDspInfo* list, DWORD count);
