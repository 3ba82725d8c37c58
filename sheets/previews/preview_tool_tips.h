// The tool tips of the Paper tab's pictures: one per tray over the printer picture and
// one per layout icon over the layout preview.
#pragma once

#include "framework/ui_tool_tips.h"
#include "previews/layout_preview.h"

#define UI_LAYOUT_TOOL_FIRST 7000
#define UI_TOOL_SUBCLASS 0x10

// A row of the tray table: the tray value (the tool's number), its mask bit, the
// setting of its picture and the setting that says it is present, and its text's place.
struct TrayToolTipRow {
    WORD tray;
    DWORD mask;
    WORD pictureSetting;
    WORD presenceSetting;
    DWORD text;
};
extern const TrayToolTipRow TrayToolTip_TrayInfo[12]; // ended by tray 0

int uiCreateToolTip(HWND dialog);
int uiAddtooltoToolTip(HWND dialog);
// Sets every tray tool's rectangle over the printer picture (empty for a tray that is not
// fitted) and its text: 1, 0 on failure.
int uiSettooltoToolTip(const uiMsgInfo* info, HWND dialog);
// The tray's rectangle from the first item of its picture setting, offset by the picture's
// top left: 1, 0 when it cannot be read.
int local_SetToolRect(Finfo* ddd, WORD pictureSetting, LONG left, LONG top, RECT* rect);
// *kind as local_TrayOrientKind for the loaded paper: 1, 0 when the tray cannot be read.
int local_TrayAblePaperOrient(const uiMsgInfo* info, Finfo* ddd, WORD tray, WORD paper, WORD orientation,
                              int* kind);
BOOL local_SetdwTray(Finfo* ddd, DWORD* mask);
// How a tray shows its loaded paper: 3 or 2 size and orientation, 1 the first size item.
// feedKind is the feed kind of the first accepted-paper entry of that paper, or -1 when
// the tray does not list it; swapped: capability 0x80000000.
int local_TrayOrientKind(int feedKind, WORD orientation, BOOL swapped);

INT_PTR uiBitmap_withToolTip(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam);
int local_LayoutIconToolTipInit(const uiMsgInfo* info);
int local_LayoutIconToolTipUpdate(HWND dialog, int controlId);
// The six texts of the layout icons into the block. 1, or 0 when a part cannot be made.
int local_MakeIconStrings(HINSTANCE module, HWND dialog, TVKDEVMODE* devmode, uiLayoutToolTip* block);
// The rectangle of layout icon i in dialog coordinates, from the preview's top left.
RECT local_LayoutIconRect(POINT preview, int icon);
