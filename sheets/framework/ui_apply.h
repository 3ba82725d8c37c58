// The life of a page: a setting changed from a control through the constraints engine,
// the redisplay after a change, activation and leaving, OK, Apply and Cancel over the
// page's settings sets, the defaults of a dialog and the labels of its rows.
#pragma once

#include "framework/ui_data.h"
#include "constraints/select_items.h"

// Results of uiSetRightData.
#define UI_SET_ERROR (-1)
#define UI_SET_DONE 1
#define UI_SET_NOT_SET 2
#define UI_SET_SAME 3

// Settings read here.
#define UI_ID_PAPER_SIZE 8
#define UI_ID_MODEL_NAME 259
#define UI_ID_KWZ_PRINT 1339

// -1 error or refused by an error message, 1 set (*changedIds: the ids, owned by the
// caller), 2 not set (busy, enforced, or refused by the user), 3 the value is unchanged.
int uiSetRightData(uiMsgInfo* info, LPVOID unused1, uiDmData* dm, LPVOID unused2, LPCVOID value,
                   LPWORD* changedIds);
BOOL uiUpdateDisplay(uiMsgInfo* info, const WORD* changedIds);
BOOL uiGetAllDmIdData(uiMsgInfo* info, const UiIdTbl* rows, DWORD count);
BOOL uiGetDmIdData(uiMsgInfo* info, const UiIdTbl* row);
BOOL uiTabDmDataRenewalData(uiMsgInfo* info, uiDmData* dm);
BOOL uiGetAllConstraintsUpdate(uiMsgInfo* info, const UiIdTbl* rows, DWORD count, WORD mask,
                               const WORD* filter);
BOOL uiConstraintsUpdate(HWND window, TVKDEVMODE* devmode, PrinterData* printerData, const UiIdTbl* row,
                         WORD settingId, WORD type, const CdmSelectItemInfo* selInfo, int position, WORD mask,
                         const WORD* filter);
BOOL uiTabDspTblPosChange(uiMsgInfo* info, const UiIdTbl* rows, DWORD count);
BOOL uiTabChangedDspInfoTblPosByOtherCtlId(uiMsgInfo* info, LPVOID unused, const UiIdTbl* row, int dlgNo,
                                           int otherControlId);

INT_PTR uiSetActive(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                    const UiIdTbl* rows, DWORD count);
INT_PTR uiKillActive(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                     const UiIdTbl* rows, DWORD count);
INT_PTR uiApply(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                const UiIdTbl* rows, DWORD count, WORD kind);
INT_PTR uiReset(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                const UiIdTbl* rows, DWORD count, WORD kind);
BOOL local_IsApplyKwzSetting(HWND dialog, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData,
                             SettingData* current, const SettingData* opened);
BOOL uiParentApply(HWND dialog, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData);
BOOL uiApplyMsgSend(HWND dialog, uiMsgInfo* info, uiData* data);

BOOL uiSetDefaultCurrentDialog(uiMsgInfo* info, TVKDEVMODE* devmode, PrinterData* printerData,
                               LPDWORD changedNum, LPWORD* changedIds);
BOOL uiGetMaxNumOfDefaultDdmId(uiMsgInfo* info, LPDWORD count);
BOOL uiSetDefaultDdmIdValue(uiMsgInfo* info, TVKDEVMODE* devmode, PrinterData* printerData, LPDWORD total,
                            LPDWORD changedNum, LPWORD ids, BOOL set);
BOOL local_SetDefaultDataWithDefaultChange(HWND dialog, Finfo* ddd, TVKDEVMODE* devmode, WORD settingId,
                                           PrinterData* printerData);

#define UI_LABEL_CHARS 257
BOOL uiFuncNameSet(uiMsgInfo* info, const UiIdTbl* rows, DWORD count, BOOL changedOnly);
BOOL local_UpdateDisplyByConstAction(HWND label, const UiIdTbl* row, DWORD permission, WORD action);
BOOL local_SetActive_NoPermissionDimout(HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                                        int dlgNo, const UiIdTbl* rows, DWORD count);
