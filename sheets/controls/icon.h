// The icon control (type 13): a static picture that shows the icon of the current item
// of its setting and realizes the item's palette.
#pragma once

#include "framework/ui_data.h"

struct uiIconTbl {
    WORD selfPaint; // 1: the control is subclassed
    WORD constFlag; // bit 0: apply the row's constraint display on update
    WORD suppress;  // bit 0: do not apply it
};
extern const uiIconTbl IconPrintArea, IconMnlOrt, IconCviPaperOrient, IconDtlDocumentMonitor;

#define UI_MSG_QUERY_NEW_PALETTE 0x030F
#define UI_MSG_PALETTE_CHANGED 0x0311

INT_PTR uiIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam);
int uiIconInit(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiIconTbl* table);
int uiIconEnd(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiIconTbl* table);
// The number of palette entries realized, 0 on failure.
int uiIconDoRealize(HWND dialog, HWND control, const UiIdTbl* row);
int uiIconUpdate(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiIconTbl* table);
LRESULT CALLBACK uiIconSelectDispProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// Sets the current item's icon when it differs from the one shown: 1 when an icon was set.
int uiIconSelectDispPaint(HWND control, HWND dialog, int controlId);
// The icon of item (or of the current item for -1): 1, or 0.
int uiIconGetIconInfo(HWND dialog, const UiIdTbl* row, DWORD unused, int item, HICON* icon);
