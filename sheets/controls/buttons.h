// Push buttons of the sheets (control type 6): close a sub-dialog with OK or Cancel,
// restore a dialog's defaults, open a sub-dialog or a sheet of sub-pages, show help,
// choose a file or a folder into settings, open a web address; and the constraint
// display that every button follows.
#pragma once

#include "framework/ui_data.h"
#include "framework/ui_tables.h"

// Button kinds.
#define UI_BTN_NONE 0
#define UI_BTN_OK 1
#define UI_BTN_CANCEL 2
#define UI_BTN_DEFAULT 3
#define UI_BTN_DIALOG 4
#define UI_BTN_SHEET 5
#define UI_BTN_HELP 6
#define UI_BTN_NO_ACTION 7
#define UI_BTN_OPEN_FILE 8
#define UI_BTN_SAVE_FILE 9
#define UI_BTN_URL 10

// The type parameter of a button row.
struct uiButtonTbl {
    DWORD kind;
    const void* kindTable; // uiMakeDialogTbl, uiMakeSheetTbl, uiOpenFileTbl, uiUrlTbl or null
};

// Kind 4: the dialog entry list (only its first entry is used; the list ends with an
// entry of zeros) and the constraint check before opening.
struct uiMakeDialogTbl {
    const uiDialogEntry* entries;
    DWORD checkFlag;  // 1: check functionId before opening
    DWORD functionId; // setting or function id of that check
};

// Kind 5: a sheet of pages, started at the page of firstTemplateId (UI_NONE: the first).
struct uiMakeSheetTbl {
    const uiDialogEntry* pages;
    WORD pageCount;
    int firstTemplateId;
    DWORD checkFlag; // kept with the table; opening a sheet does not consult it
    WORD functionId;
    int titleStringId;   // UI_NONE: the title is the name of titleSettingId
    WORD titleSettingId; // its option name is the title
};

// A check block of a text: the flags of the character check and its message.
struct uiOpenFileStrCheck {
    DWORD flags;     // 0: no check
    int messageId;   // shown when the check fails; UI_NONE none
    LPCWSTR refused; // characters the text may not hold, or null
};

// Check flags of an open-file table.
#define UI_OFN_CHECK_DIR_CHARS 0x01
#define UI_OFN_CHECK_NAME_CHARS 0x02
#define UI_OFN_CHECK_DIR_LENGTH 0x04
#define UI_OFN_CHECK_NAME_LENGTH 0x08
#define UI_OFN_CHECK_PATH_LENGTH 0x10
#define UI_OFN_CUT_EXTENSION 0x20

// The check function of a chosen path: non-zero to accept.
typedef BOOL (*uiOpenFileCheckFunc)(uiMsgInfo* info, LPCWSTR path, WORD nameOffset, WORD extensionOffset);

// Kinds 8 and 9: the file dialog and where its answer goes.
struct uiOpenFileTbl {
    int filterNameId; // UI_NONE none
    int filterPatternId;
    DWORD filterIndex;
    int maxName; // bytes of the multibyte code page; also sizes the setting written
    int maxDir;
    int maxPath;
    int lengthMessageId;  // UI_NONE none
    int refusedMessageId; // 0 none
    WORD initialNameId;   // setting whose value is the initial file name; 0 none
    int initialDirId;     // string of the initial folder; UI_NONE: from initialDirDefaultId
    WORD initialDirDefaultId;
    int titleId;
    DWORD flags; // 0xFFFFFFFF: UI_OFN_DEFAULT_FLAGS
    int defaultExtensionId;
    uiOpenFileCheckFunc check; // or null
    WORD dirSettingId;         // 0: not stored
    WORD nameSettingId;
    WORD pathSettingId;
    BYTE checkFlags; // UI_OFN_*
    uiOpenFileStrCheck dirCheck;
    uiOpenFileStrCheck nameCheck;
};
// No network button, the path must exist, the read-only box hidden and set.
#define UI_OFN_DEFAULT_FLAGS 0x20805

// Kind 10: the address string, or UI_NONE: printer-information string 29.
struct uiUrlTbl {
    int addressStringId;
};

extern const uiButtonTbl ButtonNone, StButtonNone, ButtonFormRegist, ButtonOstrivaneBasic, ButtonGetInfoByADC;
extern const uiButtonTbl ButtonOk, ButtonUadOK, ButtonUedOK, LrvButtonOK, StButtonOk, IntOKButton;
extern const uiButtonTbl ButtonCancel, ButtonUedCancel;
extern const uiButtonTbl ButtonDefault, ButtonPboDefault, ButtonFllDefault, ButtonOutDefault,
    ButtonHdrDefault, ButtonOptDefault, ProButtonDefault, GrpButtonDefault, GrpMonoButtonDefault,
    DtlButtonDefault, IntDefaultButton, IntDefaultButtonRWC;
extern const uiButtonTbl ButtonHelp;
extern const uiButtonTbl ButtonUedFileRead, ButtonUedFileWrite, ButtonProDirectoryMoni,
    ButtonProDirectoryImag, ButtonFormDirectory;
extern const uiButtonTbl ButtonURLJump;
extern const uiOpenFileTbl BtnOpenFileTblFileRead, BtnOpenFileTblFileWrite, BtnOpenFileTblFormDir,
    BtnOpenFileTblProDirMoni, BtnOpenFileTblProDirImag;
extern const uiUrlTbl BtnURLJump;
// The poster/booklet dialog, the margin sheet and the colour set-up sheet.
extern const uiDialogEntry ButtonMakeDispPosterBookletEntries[];
extern const uiMakeDialogTbl ButtonMakeDispPosterBooklet;
extern const uiButtonTbl ButtonPprPosterBooklet;
extern const uiDialogEntry ButtonMakeDispMarginPapPages[];
extern const uiMakeSheetTbl ButtonMakeDispMarginPap;
extern const uiButtonTbl ButtonPprMarginPap;
extern const uiDialogEntry ButtonMakeDispGrpPages[];
extern const uiMakeSheetTbl ButtonMakeDispGrpColor, ButtonMakeDispGrpBalance, ButtonMakeDispGrpProfile;
extern const uiButtonTbl ButtonGrpColor, ButtonGrpBalance, ButtonGrpProfile;

// The check functions of the favorites file and the colour profiles belong to their
// dialogs; until a dialog registers its function the choice is accepted.
void uiButton_SetFileCheck(int which, uiOpenFileCheckFunc check);
#define UI_FILE_CHECK_FAVORITES 0
#define UI_FILE_CHECK_MONITOR_PROFILE 1
#define UI_FILE_CHECK_IMAGE_PROFILE 2

INT_PTR uiButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam);
// 0 after a kind was handled, 1 when the row is missing, 0 when the table is missing.
INT_PTR uiButtonCommand(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const uiButtonTbl* button);
// 1 done, 0 failed or refused.
int uiButtonOK(uiMsgInfo* info, const UiIdTbl* row);
int uiButtonCancel(uiMsgInfo* info, const UiIdTbl* row);
int uiButtonDefault(uiMsgInfo* info, const UiIdTbl* row);
// 1 opened (or refused by the constraint), 0 failure.
int uiButtonMakeScreen(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiButtonTbl* button);
// The dialog's result; -1 on failure.
INT_PTR uiButtonMakeDialog(HWND dialog, const uiDialogEntry* entry, uiLParamTbl* table);
// 1 OK, 2 cancelled, -1 failure.
INT_PTR uiButtonMakeTabSheet(HWND dialog, const uiMakeSheetTbl* sheet, uiLParamTbl* table);
// 1 chosen, 2 cancelled, -1 error.
int uiButtonOpenFileDialog(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const uiButtonTbl* button);
// 0 stored, 1 show the dialog again, -1 error.
int uiButtonSetDataOpenFile(HWND dialog, uiMsgInfo* info, const uiOpenFileTbl* table, LPCWSTR path,
                            WORD nameOffset, WORD extensionOffset);
#define UI_DIR_CHARS 261
// The folder named between percent signs ("SYSTEM", "ICM" or "DRIVER") in place of the
// name; the text before the first percent sign stays, text after the closing one is not
// used. out holds UI_DIR_CHARS characters. 1, or 0 for any other text.
int uiButtonParseDirString(LPCWSTR text, LPWSTR out);
// 1 shown.
int uiButtonErrMsgWindow(uiMsgInfo* info, const uiOpenFileTbl* table, HWND dialog, int messageId);
// The constraint display of the button's setting or function.
INT_PTR uiButtonConstCheck(uiMsgInfo* info, const UiIdTbl* row);
// Of ids (count entries), those also in defaults whose value in copy equals the value now.
int local_CutConstDefaultSetting(uiMsgInfo* info, LPWORD ids, LPDWORD count, const WORD* defaults,
                                 const SettingData* copy);
// 1 when the address is http:// or https:// with a well-formed host (a name, an IPv4 or
// a bracketed IPv6 literal, an optional port) and nothing unsafe in the rest.
BOOL uiButton_IsSafeWebAddress(LPCWSTR address);

// ---- The constraint display shared by the handlers of this folder ---------------------

// The normal control's look for a constraint action.
BOOL uiCtl_ShowByConstAction(HWND control, WORD action);
// Reads the row's constraint action (the displayed setting's), applies it with the
// normal mapper; without permission every action other than 0 and 6 becomes 1
// (noPermissionRule). 1 applied, 0 when the action cannot be read.
BOOL uiCtl_ApplyRowConst(uiMsgInfo* info, const UiIdTbl* row, BOOL noPermissionRule, LPWORD action);
// Mode 0 of the constraints engine on the row's displayed setting, applied with the
// normal mapper and the no-permission rule: the dummy control's and the button's display.
BOOL uiCtl_EvaluateRowConst(uiMsgInfo* info, const UiIdTbl* row, LPWORD action);
// The notification code of a WM_NOTIFY lParam, 0 for none.
int uiCtl_NotifyCode(LPARAM lParam);
// 1 when the text (length characters) is a host name, an IPv4 literal or a bracketed
// IPv6 literal, followed by an optional ":port"; with bareIPv6 an IPv6 literal without
// brackets (and then without port) is taken too.
BOOL uiButton_IsSafeHostPort(LPCWSTR text, size_t length, BOOL bareIPv6);
