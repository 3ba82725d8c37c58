// The message dispatch of the sheets: every dialog procedure hands its messages here;
// an index maps the message (and a notification's code) to a slot, a table per window
// kind maps the slot to a shared handler, and the handlers work on the dialog's rows.
#pragma once

#include "framework/ui_data.h"

// Private messages of the sheets.
#define UI_MSG_UPDATE 0x9DC    // redisplay: lParam the changed setting ids
#define UI_MSG_OK_CHECK 0x9DE  // validate before a child dialog's OK
#define UI_MSG_RESET 0x9DF     // the page or child dialog is cancelled
#define UI_MSG_CONST_MSG 0x9E0 // show the whole-record check texts
#define UI_MSG_GET_DLGNO 0x9E1 // lParam: a u32 that receives the dialog number
#define UI_MSG_TARGET_1 0x9E2  // to the one control whose id is wParam
#define UI_MSG_TARGET_2 0x9E3

// What a slot handler works on.
struct uiDspPrpInfo {
    uiMsgInfo* msgInfo;
    const UiIdTbl* rows;
    DWORD count;
    WORD windKind;
};

typedef INT_PTR (*uiMsgFncPtr)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                               uiDspPrpInfo* dispatch);

#define UI_MSG_SLOTS 25

struct uiMessageIndexRow {
    WORD message;
    WORD code; // WM_NOTIFY only: the low 16 bits of the notification code
    WORD slot;
};
extern const uiMessageIndexRow MessageIndex[];
extern const uiMsgFncPtr FncTbl_Root[UI_MSG_SLOTS];
extern const uiMsgFncPtr FncTbl_ChildTab[UI_MSG_SLOTS];
extern const uiMsgFncPtr FncTbl_ChildDlg[UI_MSG_SLOTS];

BOOL uiMsg_GetMsgFncTemplete(UINT message, WPARAM wParam, LPARAM lParam, WORD kind, uiMsgFncPtr* handler,
                             int* slot);
BOOL local_GetMsgIndex(UINT message, WPARAM wParam, LPARAM lParam, int* slot);
BOOL uiMsg_ReplaceMsgFnc(uiMsgFncPtr newHandler, int replaceSlot, uiMsgFncPtr* handler, int slot);
INT_PTR uiMsg_CallMsgFnc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo, WORD kind,
                         uiMsgFncPtr handler);
// The whole road of a dialog procedure without slots of its own.
INT_PTR uiMsg_DispatchDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo, WORD kind);

// ---- Shared handlers ---------------------------------------------------------------------

INT_PTR uiMsg_InitDialogRoot(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_InitDialogChildTab(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_InitDialogChildDlg(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_SetActive(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_KillActive(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_Apply(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_Reset(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_Help(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_MeasureItem(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_Destroy(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_GetDlgNo(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_DisplayConstMsg(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_SndMsgAllControl(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);
INT_PTR uiMsg_SndMsgTargetControl(HWND, UINT, WPARAM, LPARAM, int, uiDspPrpInfo*);

// Every row in order; a result other than the default wins (the last one), except for
// UI_MSG_OK_CHECK, where the first one ends the walk.
INT_PTR uiAllControl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* rows,
                     DWORD count, INT_PTR defaultResult);
INT_PTR uiInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, uiLParamTbl* table, int dlgNo,
                     uiMsgInfo* info, const UiIdTbl** rows, LPDWORD count, WORD kind);
// 0 when the check had run before or a text was posted, else 1.
int local_CheckAllConst(HWND dialog, uiLParamTbl* table);
INT_PTR uiHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo);
// The row a message goes to: by the control window for WM_VKEYTOITEM and the scroll
// messages, else by the control id among the dialog's rows, then the common buttons.
const UiIdTbl* local_GetTargetIdTbl(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* rows, DWORD count);
INT_PTR local_SendMsgToTargetCtl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row);
