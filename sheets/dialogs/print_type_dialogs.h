// The print-type dialogs that the Paper tab's print-type button opens: secure print
// (user ID, password, document name), sample print (user ID, document name), delay print
// (start time, document name) and mailbox print (box number, box password, document
// name). The user ID, the passwords and the document name choose their input rules by
// the device at run time; an empty user ID or box number at Cancel turns the job back to
// normal print.
//
// The short passwords (5130, 436) are kept as typed, as the job-control head sends them;
// nothing here traces or logs a password.
#pragma once

#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"
#include "framework/ui_dispatch.h"

// The buttons of the print types 1 to 4 (rows of the print-type button by setting 334).
extern const uiButtonTbl ButtonSecurity, ButtonSample, ButtonLorvet, ButtonDelay;

// Edit records of the fixed rules.
extern const EditTbl EditTblLorvetBoxNum, EditTblDlyHour, EditTblDlyMinute;

// Rows and control information of dialogs 22, 42, 43 and 44.
extern const uiControlInfo uiControlInfoSecurityPrintRows, uiControlInfoSamplePrintRows,
    uiControlInfoDelayPrintRows, uiControlInfoLorvetPrintRows;

INT_PTR uiDlgPrintTypeCommon_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                        uiDspPrpInfo* dispatch);

INT_PTR uiSecDsp_UserNameEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void* typeParam);
INT_PTR uiDspSec_PasswordEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void* typeParam);
INT_PTR uiDspSec_ChangeSecurityDocNameEditTbl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                              const UiIdTbl* row, const void* typeParam);
INT_PTR uiLorvetBoxNumDsp_Proc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam);
INT_PTR uiLorvetBoxPasswordDsp_Proc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam);
INT_PTR uiDlyDsp_TimeEditBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam);
INT_PTR uiDlyDsp_TimeSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam);
INT_PTR uiLrvDsp_OKButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam);

// 1 accepted (or empty, or the edit is disabled), 0 refused with message 446 shown.
int local_LBoxNumValidation(uiMsgInfo* info, const UiIdTbl* row);
// The highest box number: the number behind the last carriage return of the first item
// of setting 435, 500 without one.
LONG local_LBoxNumMaximum(const CdmSelectItemInfo* selInfo);
// 1 when the control's text is empty.
int local_IsEditStringNULL(HWND dialog, int controlId);
// The empty password into the setting the device uses (5159 or 5130).
BOOL local_SetPasswordNULL(uiMsgInfo* info);
// A new copy (qdlib_MemFree) of the text up to its last carriage return; the whole text
// without one. 1, 0 without memory.
int local_CutStr(LPCWSTR text, LPWSTR* out);
// Message 711 (the print type falls back to normal), then 334 = 0 unless enforced.
BOOL local_UserIDNULLErrCANCEL(uiMsgInfo* info);
// Message 701 for the empty user ID at OK.
BOOL local_DspUserIDNULLErrMsgOK(uiMsgInfo* info, const UiIdTbl* row);
// "0%d" into the edit when the hour or minute is below 10.
BOOL local_DelayTimePadding(uiMsgInfo* info, const UiIdTbl* editRow);
