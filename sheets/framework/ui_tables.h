// The dialog and control tables of the sheets: the window information of every dialog
// number, the tab lists of the two sheets with the variants chosen at run time, the
// page descriptions handed to the system, the sheet's copies of the control information
// and the accessors of the rows.
#pragma once

#include "framework/ui_data.h"
#include "winapi/property_sheets.h"

// ---- Tables ------------------------------------------------------------------------

// Control types (the index of uiControlFunc).
#define UI_CTL_COMBOBOX 1
#define UI_CTL_LISTBOX 2
#define UI_CTL_EDIT 4
#define UI_CTL_RADIO 5
#define UI_CTL_BUTTON 6
#define UI_CTL_CHECKBOX 7
#define UI_CTL_SCROLL 8
#define UI_CTL_SPIN 9
#define UI_CTL_STATIC_TEXT 10
#define UI_CTL_HELP_TEXT 11
#define UI_CTL_SLIDER 12
#define UI_CTL_ICON 13
#define UI_CTL_DUMMY 14

// One row of the control-type table; the table ends with type 0.
struct uiControlFuncRow {
    WORD type;
    uiControlFuncPtr func;
};
extern const uiControlFuncRow uiControlFunc[];
// The handler registered for the type; null for a type without one.
uiControlFuncPtr uiSearchControlFunc(WORD type);

// Ids of the common buttons.
#define UI_ID_OK 1092
#define UI_ID_CANCEL 1091
#define UI_ID_DEFAULT 1090
#define UI_ID_HELP 1341
#define UI_COM_BUTTON_NUM 5
extern const UiIdTbl UiIdTblComButton[UI_COM_BUTTON_NUM];

// Table kinds of uiTabDef_AllocWndInfoTbl.
#define UI_TABLE_PRINTER 1
#define UI_TABLE_DOCUMENT 2

#define UI_DOC_TAB_NUM 5
#define UI_PRN_TAB_NUM 2
extern const uiWndInfo* const DefaultTabListDoc[UI_DOC_TAB_NUM];
extern const uiWndInfo* const DefaultTabListPrn[UI_PRN_TAB_NUM];

// The window information of every dialog number.
extern const uiWndInfo uiWndInfoPaper, uiWndInfoOutput, uiWndInfoGraphicsColor, uiWndInfoGrpMono,
    uiWndInfoFont, uiWndInfoInit, uiWndInfoOptionPrt, uiWndInfoVersion, uiWndInfoOHPSheet, uiWndInfoColor,
    uiWndInfoDetail, uiWndInfoMargin, uiWndInfoPosterBooklet, uiWndInfoStamp, uiWndInfoNewStamp,
    uiWndInfoEditStamp, uiWndInfoMixStample, uiWndInfoCoverSheet, uiWndInfoSecurityPrint, uiWndInfoFontSubst,
    uiWndInfoUsrDfnPpr, uiWndInfoHeaderPrint, uiWndInfoClrBlnc, uiWndInfoProfile, uiWndInfoFullScalePrinting,
    uiWndInfoPrintPosition, uiWndInfoUad, uiWndInfoUed, uiWndInfoCoverInsert, uiWndInfoFoldPaper,
    uiWndInfoManualTray, uiWndInfoPapTypeAPS, uiWndInfoSamplePrint, uiWndInfoDelayPrint, uiWndInfoLorvetPrint,
    uiWndInfoInitRWC, uiWndInfoRWCDetail, uiWndInfoCoverInsertKFinisher;

// One dialog of the dialog-number table, for walks over every dialog.
struct uiDialogNumberRow {
    const uiWndInfo* window;
    DWORD templateId;
    DLGPROC proc;
    WORD windKind;
};
extern const uiDialogNumberRow uiDialogNumberTable[];
extern const DWORD uiDialogNumberTableNum;

// ---- Building a sheet's window table -------------------------------------------------

const uiWndInfo** uiTabDef_AllocWndInfoTbl(int kind, uiData* data, LPDWORD count, DWORD reserved);
BOOL uiTabDef_MakeWndInfoTbl(int kind, uiData* data, const uiWndInfo** block, DWORD reserved);
// A new array (free with delete[]): each window information followed by its tab
// sheet's sub-dialogs.
const uiWndInfo** uiSetWndInfoTbl(const uiWndInfo* const* windows, DWORD n, LPDWORD count);
const uiWndInfo* local_uiSwapTab(const uiWndInfo* window, uiData* data);
PROPSHEETPAGEW* ui_PropSheetInit(const uiWndInfo* const* windows, uiData* data, DWORD count,
                                 LPDWORD pageCount);
BOOL ui_PropSheetDelete(PROPSHEETPAGEW* pages);
// A new array (free with delete[]) of the tab sheets of the window informations.
const uiTabSheet** uiMakeTabSheetInfo(const uiWndInfo* const* windows, DWORD n, LPDWORD count);

// ---- Control information per dialog number -------------------------------------------

uiControlInfo** uiTabCopyIdTblInfo(const uiWndInfo* const* windows, DWORD count);
uiControlInfo* uiCreateControlInfo(int dlgNo, const uiWndInfo* const* windows, DWORD count);
BOOL uiTabFreeCopyIdTblInfo(uiControlInfo** copies);
uiControlInfo* uiGetControlInfoByDlgNo(HWND window, int dlgNo);
BOOL uiGetControlTblPtrAndNum(HWND window, int dlgNo, const UiIdTbl** rows, LPDWORD count);
const UiIdTbl* uiGetControlTbl(HWND window, int dlgNo);
int uiGetControlInfoNum(HWND window, int dlgNo);

// ---- Row accessors -------------------------------------------------------------------

BOOL uiGetControlResId(const UiIdTbl* row, int* controlId);
int uiGetControlDspInfoNum(const UiIdTbl* row);
const uiDspInfo* uiGetDspInfoByTblPos(const UiIdTbl* row, int position);
const void* uiGetControllParam(const UiIdTbl* row);
BOOL uiGetCtlType(const UiIdTbl* row, LPWORD type);
const UiIdTbl* uiSameIdTbl(HWND window, int dlgNo, int controlId);
BOOL uiSerchDispInfoNum(const UiIdTbl* row, WORD settingId, int* position);
const UiIdTbl* uiGetSameControlTbl(const uiMsgInfo* info, HWND window, const UiIdTbl* row, WORD type);
const UiIdTbl* uiGetControlTblByAppointTblPos(const UiIdTbl* rows, int index);
DLGPROC uiGetDlgProc(const uiTabSheet* sheet);

// A dialog that a button opens: the first fields of a tab sheet. Lists of entries end
// with an entry of zeros.
struct uiDialogEntry {
    DWORD templateId;
    DLGPROC proc;
    DWORD dlgNo;
    int titleStringId;    // UI_NONE: none
    DWORD titleSettingId; // 0: none
};
DLGPROC uiGetDlgProc(const uiDialogEntry* entry);
const uiDialogEntry* uiGetDialogBoxByIndex(const uiDialogEntry* entries, int index);

// ---- Dialog procedures: each hands its messages to the dispatcher with its number ------

INT_PTR CALLBACK uiDlgPaper(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgOutput(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgGraphics(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgFont(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgInit(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgOption(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgVersion(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgOhpSheet(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgLCC_Color(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgDetail(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgMargin(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgPosterBooklet(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgStamp(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgStampNew(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgStampEdit(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgMixStaple(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgCoverSheet(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgSecurityPrint(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgFontSubst(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgUserDefine(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgHeaderPrint(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgBalance(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgICCProfile(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgFullScalePrinting(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgPrintPosition(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgUserAdd(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgUserEdit(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgCoverInsert(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgFoldPaper(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgManualTray(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgPaperTypeForAPS(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgSamplePrint(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgDelayPrint(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgLorvetPrint(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgInitRWC(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgRWCDetail(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK uiDlgCoverInsertKFinisher(HWND, UINT, WPARAM, LPARAM);
