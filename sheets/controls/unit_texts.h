// The custom handlers of lengths shown in millimetres or inches (range labels, unit
// names, the unit radios), the zoom condition of the paper dialogs with its tool tip,
// the tool-tip helpers of the sheets and the button of the printer's web page.
#pragma once

#include "controls/checks_radios.h"
#include "ddd/printer_description.h"
#include "framework/ui_data.h"

extern const uiRadioTbl RadioTblPboMMorInch, RadioTblMgnMMorInch, RadioTblPrpMMorInch;

INT_PTR uiMMInchLimitTxtCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);
INT_PTR uiMmInchUnitTxtCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam);
INT_PTR uiMmInchUnitRadioCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam);
INT_PTR uiZoomCondition(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiEWSBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam);

#define UI_RANGE_TEXT_CHARS 64
// The range text of the setting (ends in stored... shown form) into out
// (UI_RANGE_TEXT_CHARS): 1 built, 0 failure.
int uiMakeMMInchLimitTxt(HWND dialog, int controlId, WORD settingId, LONG maximum, LONG minimum, WORD unit,
                         LPWSTR out);
int uiCom_MakeMmInchRangeString(HINSTANCE module, LONG minimum, LONG maximum, DWORD decimals, WORD unit,
                                LPWSTR out);
// Shows the unit name on every control of the list (ended by 0): 1, 0 for a missing list.
int uiMmInchUpdateUnitTxt(HWND dialog, WORD unit, const int* controlIds);
void local_SetUnitRadio(HWND dialog, WORD unit, int firstId, int secondId);

#define UI_ZOOM_TEXT_CHARS 256
// The zoom condition into out (UI_ZOOM_TEXT_CHARS): 1 or 0.
int local_MakeZoomConditionString(uiMsgInfo* info, LPWSTR out);
// Cuts the trailing parenthesised part and the character before it.
void local_CutParenthesis(LPWSTR text);
int uiCom_GetZoomScale(uiMsgInfo* info, LPDWORD percentage);
int local_CalcZoomScale(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, WORD paper,
                        WORD outputPaper, WORD valueType, LPDWORD percentage);
int uiCom_GetImageableArea(TVKDEVMODE* devmode, PrinterData* printerData, LPVOID paperRecord, WORD paperId,
                           WORD valueType, LPWORD width, LPWORD length);
int uiCom_GetUserDefPaperSize(TVKDEVMODE* devmode, PrinterData* printerData, WORD paperId, LPWORD width,
                              LPWORD length, WORD valueType);
int local_GetPaperSize(TVKDEVMODE* devmode, PrinterData* printerData, LPVOID paperRecord, WORD paperId,
                       WORD valueType, LPWORD width, LPWORD length);

HWND uiTltp_InitToolTip(HWND dialog, int maximumWidth);
int uiTltp_AddTool(HWND dialog, HWND toolTip, int controlId, UINT flags, LPCWSTR text);
int uiTltp_UpdateText(HWND dialog, HWND toolTip, int controlId, UINT flags, LPCWSTR text);
int uiTltp_NewToolRect(HWND dialog, HWND toolTip, int controlId, UINT flags, int left, int top, int right,
                       int bottom);
