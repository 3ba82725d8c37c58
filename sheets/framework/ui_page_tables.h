// The working data of a dialog while it is active, kept in keyed chain lists: the display
// state of each control (which of its settings is shown and each setting's value), the
// select information of each setting (shared by the pages of a sheet, counted by users),
// the constraint information of each setting and its items, and the keep data of the
// handlers.
#pragma once

#include "constraints/constraints.h"
#include "framework/ui_data.h"
#include "constraints/select_items.h"

// ---- Keyed chain list ---------------------------------------------------------------------

// A search for this second key matches any second key.
#define UI_CHAIN_ANY_KEY 65535

struct uiComChainNode {
    DWORD key1;
    ULONG_PTR key2; // a window handle or a plain number
    uiComChainNode* next;
    LPVOID data; // not owned by the list
};

// New nodes go in front; an index counts from the oldest entry (index 0 = added first).
struct uiComChainList {
    DWORD num;
    uiComChainNode* first;
};

uiComChainList* uiComChainListCreate();
BOOL uiComChainListAdd(uiComChainList* list, DWORD key1, ULONG_PTR key2, LPVOID data);
LPVOID uiComChainListSearch(const uiComChainList* list, DWORD key1, ULONG_PTR key2);
uiComChainNode* uiComChainListSearchForChainList(const uiComChainList* list, DWORD key1, ULONG_PTR key2,
                                                 uiComChainNode** previous);
BOOL uiComChainListDelete(uiComChainList* list, DWORD key1, ULONG_PTR key2);
BOOL uiComChainListDestroy(uiComChainList** list);
int uiComChainListGetTblNum(const uiComChainList* list);
LPVOID uiComChainListSeqSearchStart(const uiComChainList* list, uiComChainNode** cursor);
LPVOID uiComChainListSeqSearchNext(uiComChainNode* cursor, uiComChainNode** next);
LPVOID uiComChainListGetDataByIndex(const uiComChainList* list, DWORD index);
BOOL uiComChainListDeleteByIndex(uiComChainList* list, DWORD index);
BOOL uiComChainListAddByIndex(uiComChainList* list, DWORD index, DWORD key1, ULONG_PTR key2, LPVOID data);

// ---- Control display state ---------------------------------------------------------------

// No display info of the row is shown.
#define UI_DSPPOS_NONE (-6)

struct uiCtlDspDataEntry {
    int selItemPos; // index of the current value among the items; -1 not one of them
    uiDmData dm;
};

// One per control row and dialog window; keys (control id, window).
struct uiCtlDspDataState {
    DWORD controlId;
    int dspPos;                 // index of the display info shown; UI_DSPPOS_NONE
    uiCtlDspDataEntry* entries; // one per display info
};

// 2 the control has a state in this window already, 0 made, -1 failure.
int uiTabCtlDspDataStateMakeTbl(HWND window, const UiIdTbl* row, uiComChainList* list);
BOOL uiTabFreeCtlDspDataStateByAppointResId(HWND window, int controlId, uiComChainList* list);
uiCtlDspDataState* uiTabGetCtlDspDataState(HWND window, const UiIdTbl* row);
int uiTabGetDspPos(HWND window, const UiIdTbl* row);
BOOL uiTabSetDspPos(HWND window, const UiIdTbl* row, int position);
int uiTabGetDspSelItemPosByAppointTblPos(HWND window, const UiIdTbl* row, int position);
int uiTabGetDspSelItemPosByShowPos(HWND window, const UiIdTbl* row);
const uiDspInfo* uiTab_GetNowDspInfo(HWND window, const UiIdTbl* row);
WORD uiTab_GetNowFuncID(HWND window, const UiIdTbl* row); // 0 when none is shown
uiDmData* uiGetPosDmData(const uiMsgInfo* info, const UiIdTbl* row, int position);
uiDmData* uiGetNowDmData(HWND window, const UiIdTbl* row);
BOOL uiGetDmDataValue(uiDmData* dm, LPWORD settingId, LPWORD type, LPDWORD size, LPVOID* value);
WORD uiGetDmDataType(const uiDmData* dm);
LPVOID uiGetDmDevData(uiDmData* dm);
WORD uiGetDmDdmId(const uiDmData* dm);

// ---- Select information ---------------------------------------------------------------

// One per setting per sheet; keys (setting id, UI_CHAIN_ANY_KEY) in the DrvUiDoc list.
struct uiSelInfoTbl {
    DWORD settingId;
    CdmSelectItemInfo* selInfo;
    DWORD users;
};

// 0 made or shared, -2 the setting has no select information, -1 failure.
int uiTabSelInfoMakeTbl(HWND window, HINSTANCE module, Finfo* ddd, WORD settingId, DWORD callerCount,
                        LPCWSTR* callerList, CdmSelectItemInfo** selInfo);
BOOL uiTabFreeSelInfoByAppointDdmId(HWND window, WORD settingId);
CdmSelectItemInfo* uiTabGetSelInfoTblPtr(const uiMsgInfo* info, WORD settingId);
uiSelInfoTbl* uiTabGetUiSelInfoTblPtr(HWND window, WORD settingId);
CdmSelectItemInfo* uiGetPosSelInfo(HWND window, const UiIdTbl* row, int position);
CdmSelectItemInfo* uiGetNowSelInfo(HWND window, const UiIdTbl* row);
LPWSTR uiGetPosFuncName(HWND window, const UiIdTbl* row, int position);
int uiSelectSearchSelPos(const CdmSelectItemInfo* selInfo, LPCVOID value, WORD valueType);
BOOL uiDoc_GetNowSelectItemByDdmID(const uiMsgInfo* info, WORD settingId, CdmSelectItem** item);
LPWSTR uiDoc_GetNowSelectItemNameByDdmID(const uiMsgInfo* info, WORD settingId);
BOOL uiGetMinMax(const uiMsgInfo* info, const UiIdTbl* row, LONG* minimum, LONG* maximum);
// The setting's select information and item constraints made anew from the description,
// in place, so that every page sharing it sees the new items. 1 rebuilt, 0 failure (the
// old items are then gone: the setting has no select information until made again).
BOOL uiSelectinfoReMake(HWND dialog, int dlgNo, WORD settingId);

// ---- Constraint information ------------------------------------------------------------

// One per setting per table; keys (setting id, UI_CHAIN_ANY_KEY).
struct uiTabConstInfo {
    WORD settingId;
    DWORD itemNum;
    ConstData* funcConst;  // the setting as a whole
    ConstData** itemConst; // one per item
};

// 2 one exists, 0 made, -1 failure (nothing left behind).
int uiTabConstInfoMake(HWND window, WORD settingId, DWORD itemNum);
BOOL uiTabFreeConstInfoByAppointDdmId(WORD settingId, uiComChainList* list);
BOOL uiTabFreeConstInfo(WORD settingId, uiComChainList* list, uiTabConstInfo* record);
BOOL uiMakeItemConst(uiTabConstInfo* record, DWORD itemNum);
BOOL uiFreeItemConst(uiTabConstInfo* record);
uiTabConstInfo* uiTabGetConstInfoByAppointDdmId(HWND window, WORD settingId);
ConstData* uiTabGetFuncConstTblForConstInfo(const uiTabConstInfo* record);
ConstData* uiTabGetSelItemConstTbl(const uiTabConstInfo* record, int item);
ConstData* uiTabGetFuncConstTbl(HWND window, WORD settingId);
ConstData* uiTabGetItemConstTbl(HWND window, WORD settingId, int item);
BOOL uiTabGetFuncConstAction(HWND window, WORD settingId, LPWORD action, LPWORD firstWord);
BOOL uiTabSetFuncConstAction(HWND window, WORD settingId, WORD action);
BOOL uiTabGetItemConstAction(HWND window, WORD settingId, int item, LPWORD action, LPWORD firstWord);
BOOL uiTabSetConstInfoByAppointDdmId(HWND window, WORD settingId, int item, WORD action);
BOOL uiGetNowFuncConst(HWND window, const UiIdTbl* row, LPWORD action, LPWORD firstWord);
BOOL uiTab_GetCnstRelationID(HWND window, const UiIdTbl* row, LPWORD* ids, LPWORD count);

// ---- Keep data -----------------------------------------------------------------------------

// Keys (id, key window).
struct uiCtlKeepData {
    DWORD id;
    LPVOID data; // the handler's
};

uiComChainList* uiTabSearchCtlKeepDataHandlePtr(int kind, HWND window);
// 2 an entry exists, 0 added, -1 failure.
int uiTabAddCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow, LPVOID data);
LPVOID uiTabGetCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow);
uiCtlKeepData* uiTabSearchCtlKeepData(uiComChainList* list, int kind, DWORD id, HWND keyWindow);
BOOL uiTabDelCtlKeepDataX(int kind, HWND window, DWORD id, HWND keyWindow);

// ---- A dialog's tables ---------------------------------------------------------------------

BOOL uiTabMakeAllDataTbl(HWND window, uiMsgInfo* info, uiLParamTbl* table, const UiIdTbl* rows, DWORD count);
BOOL uiTabFreeAllDataTbl(uiMsgInfo* info, const UiIdTbl* rows, DWORD count);
