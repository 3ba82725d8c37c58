// The colour balance page of the colour set-up sheet (dialog 26): a switch, the colour,
// the level of each of its three density ranges, and the picture of the levels as three
// rows of seven cells.
#pragma once

#include "controls/checks_radios.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"

#define CLB_RANGES 3
#define CLB_CELLS 7
#define CLB_COLOURS 4 // black, cyan, magenta, yellow (setting 391)
#define CLB_PICTURE_ID 2607
#define CLB_SWITCH_ID 1227
#define CLB_ID_ON 1315
#define CLB_ID_COLOUR 391

// The control ids of the cells over the picture, per range from level 1 up.
extern const int iRangeToBitmapID[CLB_RANGES][CLB_CELLS];
// The level bit of each cell: range r, cell c is bit 8 r + c.
extern const DWORD dwRangeToDEVMODE[CLB_RANGES][CLB_CELLS];
// The setting of each range of each colour.
extern const WORD wIDtable[CLB_COLOURS][CLB_RANGES];
// The density colour (COLORREF) of each range of each colour.
extern const COLORREF dwColorToDensity[CLB_COLOURS][CLB_RANGES];

#define UI_CLB_ROWS 12
extern const UiIdTbl UiIdTblClrBlnc[UI_CLB_ROWS];
extern const EditTbl EditTblClb;
extern const uiStaticTextTbl TextClbColour;

// The 1-based index of the first of the range's seven cell bits set in the value, 0 when none.
int local_GetBalanceRange(DWORD value, int range);
// 1 when the cell is among the first `level` cells of the range's row, else 0.
int local_BitmapColorOrBackground(int cellId, int range, int level);
// The density colour of the colour and range when lit, else white; white for a colour
// outside 0 to 3.
COLORREF local_SetBitmapColor(int lit, DWORD colour, int range);
// Paints one cell into the memory context of the picture: black, then the colour inset
// by one pixel, over the cell control's rectangle in the picture's client coordinates.
BOOL local_PaintBalanceColor(HWND dialog, HDC memory, int pictureId, int cellId, COLORREF colour);

INT_PTR uiDspClb_ChangeDspInfoPos(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                  const UiIdTbl* row, const void* typeParam);
INT_PTR uiDspClb_Bitmap(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
