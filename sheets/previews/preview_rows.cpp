// The preview rows of the Paper and Output tabs.
#include "previews/preview_rows.h"

#include "previews/preview_tool_tips.h"

// Constant tables that tie each preview control to its handler, with no code of their own. The
// shared 1187, 1186 and layout-settings rows are repeated in both tab tables, so a change to one
// usually belongs in the other. The header's extern declarations give these const objects external
// linkage.
const uiBitmapParam uiStatBmpPaperSize = {5135};
const uiBitmapParam uiStatBmpArrow = {5136};
const uiBitmapParam uiStatBmpOutPaperSize = {5137};

// Holds the setting ids that local_MakeIconStrings looks up, such as 7, 437 and 1330; a setting
// newly shown there belongs here too.
const uiDspInfo DspInfoLayoutSettings[UI_LAYOUT_SETTINGS] = {
    {8, 0},   {262, 0}, {294, 0},  {7, 0},    {18, 0},   {16, 0},   {270, 0},  {1313, 0}, {295, 0},
    {264, 0}, {321, 0}, {296, 0},  {1285, 0}, {297, 0},  {322, 0},  {446, 0},  {320, 0},  {341, 0},
    {342, 0}, {343, 0}, {327, 0},  {328, 0},  {437, 0},  {441, 0},  {5154, 0}, {445, 0},  {1328, 0},
    {332, 0}, {458, 0}, {339, 0},  {1330, 0}, {448, 0},  {449, 0},  {450, 0},  {404, 0},  {1340, 0},
    {405, 0}, {406, 0}, {1296, 0}, {1297, 0}, {1298, 0}, {1299, 0}, {1300, 0}, {1301, 0}};

#define PREVIEW_ROW(id, handler, param, admin)                                                               \
    { id, 0, nullptr, 0, handler, param, UI_NONE, UI_NONE, admin }
#define LAYOUT_SETTINGS_ROW                                                                                  \
    { UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr }

// The array size comes from the header: a missing row would compile and leave a zero-filled one at
// the end.
const UiIdTbl UiIdTblPaperPreviews[UI_PAPER_PREVIEW_ROWS] = {
    PREVIEW_ROW(1187, uiBitmap, nullptr, &SubIdTbl_Admin),
    PREVIEW_ROW(1186, uiBitmap_withToolTip, nullptr, &SubIdTbl_Admin),
    LAYOUT_SETTINGS_ROW,
    PREVIEW_ROW(1105, uiBitmap, &uiStatBmpPaperSize, nullptr),
    PREVIEW_ROW(1761, uiBitmap, &uiStatBmpArrow, nullptr),
    PREVIEW_ROW(1762, uiBitmap, &uiStatBmpOutPaperSize, nullptr),
};

const UiIdTbl UiIdTblOutputPreviews[UI_OUTPUT_PREVIEW_ROWS] = {
    PREVIEW_ROW(1187, uiBitmap, nullptr, &SubIdTbl_Admin),
    PREVIEW_ROW(1186, uiBitmap_withToolTip, nullptr, &SubIdTbl_Admin),
    LAYOUT_SETTINGS_ROW,
};
