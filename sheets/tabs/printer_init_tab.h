// The Init tab of the printer sheet (dialog 5), its accounting variant (dialog 46) and
// the accounting detail dialog (47): the job owner, its password, the account mode and
// the accounting details every job of the printer carries.
#pragma once

#include "controls/ui_controls.h"
#include "framework/ui_data.h"

#define UI_INIT_ROWS 9
#define UI_INIT_RWC_ROWS 8
#define UI_RWC_DETAIL_ROWS 14
extern const UiIdTbl UiIdTblInit[UI_INIT_ROWS];
extern const UiIdTbl UiIdTblInitRWC[UI_INIT_RWC_ROWS];
extern const UiIdTbl UiIdTblRWCDetail[UI_RWC_DETAIL_ROWS];
extern const DWORD UiHelpInit[], UiHelpInitRWC[], UiHelpRWCDetail[];

// One row of the account-mode table: which setting a control shows in a mode.
struct uiSelectInfoChangeDdmId {
    DWORD accountMode;
    DWORD controlId;
    DWORD settingId;
};
#define UI_CHANGE_DDMID_ROWS 18
extern const uiSelectInfoChangeDdmId SelectInfoChangeDdmIdTable[UI_CHANGE_DDMID_ROWS];

// One row of the owner-name tables: the setting an edit shows for an account mode and
// an owner-name mode.
struct uiSelectInfoUserId {
    WORD accountMode;
    WORD ownerModeSetting;
    WORD ownerModeValue;
    WORD settingShown;
};
extern const uiSelectInfoUserId SelectInfoUserID[4];
extern const uiSelectInfoUserId SelectInfoUserIDPassword[4];

// Function ids: the composed owner name (read only) and nothing.
#define UI_FUNC_COMPOSED_OWNER 36887
#define UI_FUNC_NOTHING 36905

// The setting a control shows in the account mode; 0 when the table has none.
WORD uiInit_SettingByAccountMode(DWORD accountMode, int controlId);
// The composed owner name: "user\computer", or the user alone with the accounting
// feature; unreadable or refused parts become "UnknownUser" / "UnknownHost"; cut to
// maxBytes bytes of the ANSI code page without splitting a double-byte character.
BOOL local_DspMakeJOAUOwnerName(const DWORD* capabilities, const EditInfo* edit, DWORD maxBytes, LPWSTR out,
                                DWORD outChars);

INT_PTR uiInitChangeDdmIDProc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* typeParam);
INT_PTR uiInitConstDetailSetForEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam);
INT_PTR uiInitJobOwnerPasswordProc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                   const UiIdTbl* row, const void* typeParam);
INT_PTR uiIntDefaultButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam);
INT_PTR uiInitUseAltRWC(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiInitAccountMode(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam);
INT_PTR uiInitBtnRWC(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam);
INT_PTR uiDlgInitRWCDisplayInit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                const UiIdTbl* row, const void* typeParam);
// The user-popup rule of a sheet without permission (setting 5165 only).
BOOL local_NoPermissionDimout(uiMsgInfo* info, WORD settingId);
