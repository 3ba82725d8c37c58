// The preview rows of the Paper and Output tabs, as data that the tabs' control tables
// take in at their places: the printer and layout pictures, the whole-dialog row that
// names the settings the layout picture follows, and the Paper tab's three one-bitmap
// pictures.
#pragma once

#include "framework/ui_data.h"
#include "previews/preview_pictures.h"

// Bitmaps 5135, 5136 and 5137 of the one-bitmap pictures 1105, 1761 and 1762.
extern const uiBitmapParam uiStatBmpPaperSize;
extern const uiBitmapParam uiStatBmpArrow;
extern const uiBitmapParam uiStatBmpOutPaperSize;

// The 44 settings of the layout picture, with flags 0.
#define UI_LAYOUT_SETTINGS 44
extern const uiDspInfo DspInfoLayoutSettings[UI_LAYOUT_SETTINGS];

// Paper tab (dialog 1): 1187, 1186, the whole-dialog row, 1105, 1761, 1762, in the
// table's order.
#define UI_PAPER_PREVIEW_ROWS 6
extern const UiIdTbl UiIdTblPaperPreviews[UI_PAPER_PREVIEW_ROWS];
// Output tab (dialog 2): 1187, 1186 and the whole-dialog row.
#define UI_OUTPUT_PREVIEW_ROWS 3
extern const UiIdTbl UiIdTblOutputPreviews[UI_OUTPUT_PREVIEW_ROWS];
