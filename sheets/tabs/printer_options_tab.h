// The Options tab of the printer sheet (dialog 6): the installed options, the input
// trays with their paper settings and paper-type names, the network address and the
// button that reads them from the printer.
#pragma once

#include "controls/ui_controls.h"
#include "framework/ui_data.h"

#define UI_OPTION_ROWS 14
extern const UiIdTbl UiIdTblOptionPrt[UI_OPTION_ROWS];
extern const DWORD UiHelpOptionPrt[];
extern const int UiDimOutOptionPrt[];
extern const UiLbCbTbl LbCbPapTrayLst;

INT_PTR uiOptConfigListShowChange(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiOptTraySettingList(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiOptSelChange(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiOptPaperKindNameEditChange(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiOptBtnGetInfoByADC(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
INT_PTR uiOptDispNetworkAddress(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*);
