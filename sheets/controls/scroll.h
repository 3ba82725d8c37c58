// Scroll bars (type 8), sliders (type 12) and spin buttons (type 9): numeric settings
// changed step by step within the setting's range.
#pragma once

#include "framework/ui_data.h"

// direction 1: values grow towards the bottom or right end; 0 towards the top or left.
struct uiScrollTbl {
    DWORD direction;
    DWORD pageStep;
};
extern const uiScrollTbl ScrollTbl, LCCScrollTbl;
// Scroll codes by row and direction: maximum, minimum, +1, -1, +page, -page, thumb
// position, thumb track.
extern const WORD UiScrollCmd[8][2];

struct uiSliderTbl {
    WORD pageSize;
    WORD tickFrequency; // 0: no ticks
    DWORD conversion;   // 1: the stored value differs from the shown one
};
extern const uiSliderTbl SldTblAngle;

struct uiSpinTbl {
    DWORD conversion;
};
extern const uiSpinTbl SpinTblMgn, SpinTblMarginValue, SpinTblClb, SpinTblEspAngle, SpinTbl_Common,
    SpinTblPaperMargin, SpinTblPrpPrintPosition, SpinTblAppZoom;

INT_PTR uiScroll(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam);
INT_PTR uiSlider(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam);
INT_PTR uiSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam);

BOOL uiScrollInit(uiMsgInfo* info, const UiIdTbl* row, const uiScrollTbl* table);
BOOL uiScrollUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiScrollTbl* table);
INT_PTR uiScrollVHscroll(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const uiScrollTbl* table);
BOOL uiSliderInit(uiMsgInfo* info, const UiIdTbl* row, const uiSliderTbl* table);
BOOL uiSliderUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiSliderTbl* table);
INT_PTR uiSliderSetData(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const uiSliderTbl* table);
BOOL uiSpinInit(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table);
BOOL uiSpinUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table);
INT_PTR uiSpinVscroll(uiMsgInfo* info, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const uiSpinTbl* table);
// 1 new value (*out, stored form), 2 position unchanged, 0 failure.
int uiSpin_GetVscrollData(HWND dialog, uiMsgInfo* info, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const uiSpinTbl* table, BOOL unitFlag, LONG* out);
// The setting's value in shown form.
BOOL uiSpinGetNowDevData(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table, LONG* shown);
// The buddy's typed text as a fixed-point number with `decimals` places: 1 valid, 0 not.
int uiSpinGetEditData(HWND edit, DWORD decimals, LONG* value);
// A shown value (inches with unitFlag) in stored form.
LONG uiSpinConvertToDevUnitData(WORD settingId, const uiSpinTbl* table, BOOL unitFlag, LONG shown);
