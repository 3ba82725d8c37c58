// The margin sheet that the Paper tab's margin button (1354, ButtonPprMarginPap) opens:
// the binding margin page (dialog 14), the print position page (dialog 29) and the
// full-scale printing page with the per-paper margins of the user (dialog 28).
#pragma once

#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"

extern const EditTbl EditTblMgnFront, EditTblMgnBack, EditTblPrpHorizontal, EditTblPrpVertical,
    EditTblPaperMarginLeft, EditTblPaperMarginRight, EditTblPaperMarginTop, EditTblPaperMarginBottom;

extern const uiControlInfo uiControlInfoMarginRows, uiControlInfoPrintPositionRows,
    uiControlInfoFullScalePrintingRows;

// ---- Binding margin ----
INT_PTR uiMgnLandIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam);

// ---- Print position ----
INT_PTR uiPrintPositionShowChange(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                  const UiIdTbl* row, const void* typeParam);
INT_PTR uiPrp_PrintPositionIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                const UiIdTbl* row, const void* typeParam);
// 0 with the icon id; 3 a setting cannot be read; 6 without settings or select information.
int uiPrp_GetPrpIconID(uiMsgInfo* info, WORD settingId, int controlId, int* iconId);
// 0 with the icon id; 1 when 437's value is not among the first itemNum of 0 to 4, or the
// control is neither 1645 nor 1646.
int local_DecidePrpIconIDbySetting(DWORD value437, DWORD itemNum, DWORD value382, int controlId, int* iconId);

// ---- Full-scale printing and per-paper margins ----

// One paper's margins in the page's side order: left, top, right, bottom (0.1 mm).
struct uiFllMarginRec {
    WORD paperId;
    DWORD margins[4];
};
// The page's working state, held in uiData's fullScaleMargin while the page is open.
struct uiFllWork {
    DWORD reset; // the Default button was pressed: stored margins are erased at apply
    LONG minimum;
    LONG maximum;
    DWORD defaults[4];
    DWORD zeros[4];
    DWORD dddCount;
    uiFllMarginRec* ddd; // the description's margins of its papers
    DWORD workCount;
    uiFllMarginRec* work; // one per item of list 1361, in list order
    LPWSTR templateRoot;  // printer-information item 30
};
// The side (0 left, 1 top, 2 right, 3 bottom) of margin setting 1825-1828, -1 for another.
int uiFll_SideOfSetting(WORD settingId);
void uiFll_FreeWork(uiData* data);

INT_PTR CALLBACK uiDlgFullScalePrinting(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR uiDlgFll_Apply(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                       uiDspPrpInfo* dispatch);
INT_PTR uiImageableAreaInfo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiFll_PaperList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiFll_MarginEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);
INT_PTR uiFll_MarginSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);
INT_PTR uiPaperMarginUnitRadio(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam);
INT_PTR uiFll_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam);
INT_PTR uiFll_SpaceIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
