// The records every property sheet works on: one set of settings (SettingData), the
// parameter of a page (uiLParamTbl) with three such sets, the sheet's root data (uiData),
// its copy of the control tables (DrvUiDoc), the record each dispatched message carries
// (uiMsgInfo), and the static formats of the dialog and control tables.
//
// These records live in memory only, on the sheet's window thread: pointers and handles
// get pointer-sized fields. The settings record and the printer data keep their sizes.
#pragma once

#include "ddd/printer_description.h"
#include "printer_data.h"
#include "settings/setting_access.h"
#include "settings_record.h"
#include "winapi/compstui.h"
#include "winapi/windows.h"

// ---- Records of other parts of the framework kept here (their own headers say more) ----

struct uiComChainList;       // keyed chain list of the per-page tables
struct uiFontEnumInfo;       // font enumeration block
struct uiUserSelWorkArea;    // favorites work area
struct uiTrayToolTip;        // tray tool tip
struct uiLayoutToolTip;      // layout tool tip
struct uiAllConstCheckTexts; // texts of the whole-record check
struct uiMsgInfo;
struct UiIdTbl;

// ---- Static tables: rows, control information, tab sheets, window informations ----------

// Window kinds.
#define UI_WIND_ROOT_TAB 1
#define UI_WIND_CHILD_TAB 3
#define UI_WIND_CHILD_DLG 4

// "None" in ids of the tables (control id -3: the row of the dialog as a whole).
#define UI_NONE (-3)
// The dialog number of a window that is not one of the sheets' dialogs.
#define UI_DLGNO_NONE (-4)
// Dialog numbers index the control information 0..49.
#define UI_DLGNO_COUNT 50

// The handler of a row: the type handler of its control type or the row's own, called
// with the message information, the message, the row and the row's type parameter.
typedef INT_PTR (*uiControlFuncPtr)(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam);

// Flags of a display info.
#define UI_DSP_RENEW_ON_ACTIVE 0x0001 // the constraint state is renewed at activation
#define UI_DSP_RENEW_ON_UPDATE 0x0002 // ... and at the redisplay after a change
// Setting ids from here up are computed values of the sheet, not stored settings.
#define UI_FUNC_ID_FIRST 0x9000

// One setting a row can show.
struct uiDspInfo {
    WORD id;    // setting id, or a function id from UI_FUNC_ID_FIRST
    WORD flags; // UI_DSP_*
};

// Administrator sub-id words.
#define UI_ADMIN_KEEP_ENABLED 0x0001          // the control stays usable without permission
#define UI_ADMIN_LABEL_BY_CTRL 0x0004         // without permission the label follows the control
extern const WORD SubIdTbl_Admin;             // 1
extern const WORD SubIdTbl_AdminDspByControl; // 4
extern const WORD ComSubIdTbl_Admin;          // 1

// One control of a dialog.
struct UiIdTbl {
    int controlId;            // id in the template; UI_NONE: the dialog as a whole
    DWORD dspInfoNum;         // number of display infos
    const uiDspInfo* dspInfo; // the settings the control can show, one at a time
    WORD type;                // index into uiControlFunc; 0 no type handler
    uiControlFuncPtr custom;  // called instead of the type handler when set
    const void* typeParam;    // the type's parameter record (or null)
    int labelId;              // static control that shows the setting's name; UI_NONE
    int stringId;             // string of the label or help text; UI_NONE
    const WORD* admin;        // administrator sub-id word or null
};

// The control information of a dialog. The static tables hold rebuild 0; the sheet's
// copy (DrvUiDoc) has it 1 between an Apply and the next activation.
struct uiControlInfo {
    const UiIdTbl* rows;
    DWORD rowNum;
    DWORD helpContext;      // context of the dialog as a whole (HELP_CONTEXT)
    const DWORD* helpPairs; // {control id, context} pairs ended by control id 0; or null
    const int* dimOut;      // control ids ended by UI_NONE, dimmed without permission; or null
    DWORD rebuild;
};

struct uiWndInfo;

// A property page.
struct uiTabSheet {
    DWORD templateId;
    DLGPROC proc;
    DWORD dlgNo;
    int titleStringId;              // UI_NONE: none
    DWORD titleItemId;              // description item whose name is the title; 0 none
    const uiWndInfo* const* subDlg; // the sub-dialogs opened from the page, or null
    DWORD subDlgNum;
    DWORD reserved;
};

// A dialog of the sheets: a property page when it has a tab sheet, else a sub-dialog.
struct uiWndInfo {
    DWORD dlgNo;
    const uiControlInfo* controlInfo;
    const uiTabSheet* tabSheet;
};

// ---- One set of settings ------------------------------------------------------------

// The hidden-mark blob is copied whole, whatever its size.
struct SettingData {
    TVKDEVMODE* devmode;      // 5364 bytes (dmCreateTVKDEVMODE (0))
    PrinterData* printerData; // 4480 bytes
    DWORD kwzSize;            // bytes of the hidden-mark blob
    LPBYTE kwzData;           // hidden-mark blob or null
};

// ---- Per-sheet data ---------------------------------------------------------------------

// The sheet's copy of the control information of dialogs 0..49 and the select
// information shared by all its pages.
struct DrvUiDoc {
    uiControlInfo** controlInfo; // UI_DLGNO_COUNT slots, each a copy or null
    uiComChainList* selInfo;     // select information records, keys (setting id, 65535)
};

// Sheet kinds.
#define UI_SHEET_DOCUMENT 0x0001
#define UI_SHEET_PRINTER 0x0002
#define UI_SHEET_DEFAULT 0x0010
#define UI_SHEET_APPLICATION 0x0020
#define UI_SHEET_KIND_APP_DOC 0x21
#define UI_SHEET_KIND_DEFAULT_DOC 0x11
#define UI_SHEET_KIND_PRINTER 0x12

// Units.
#define UI_UNIT_METRIC 0
#define UI_UNIT_INCHES 1

#define UI_ZOOM_TIP_CHARS 128
#define UI_HELP_FILE_CHARS 260

// The root data of one sheet.
struct uiData {
    LPWSTR printerName; // wide copy
    HANDLE printer;     // the caller's; not closed here
    DWORD jobMonitor;
    Finfo* ddd;    // open for the life of the sheet
    DWORD applied; // 1 once OK or Apply has sent the sheet result
    PFNCOMPROPSHEET pfnComPropSheet;
    HANDLE hComPropSheet;
    LONG_PTR* pageHandles; // one a page, from the common interface
    DWORD permission;      // 1 when the user may change settings
    uiFontEnumInfo* fontInfo;
    LPVOID userDefinePaper;                // state of the user-defined paper size dialog
    LPVOID colorPreview;                   // state of the colour-adjustment preview
    LPVOID previewPictures;                // state of the preview pictures
    LPVOID stampDialogs;                   // state of the stamp and header dialogs
    uiAllConstCheckTexts* constCheckTexts; // texts of the whole-record check, or null
    LPVOID stampPreview;                   // state of the stamp preview
    DWORD busy;                            // 1 while a setting change is applied
    LPWSTR portName;                       // wide copy of the printer's port
    WORD sheetKind;                        // UI_SHEET_KIND_*
    WORD reserved;
    DWORD capabilities[2];  // qdLib_GetDDDCapabilities
    LPWSTR printerInfo30;   // printer-information string 30 of the description
    LPVOID fullScaleMargin; // state of the full-scale printing and margin dialog
    WORD dspUnit;           // UI_UNIT_*
    WORD defaultUnit;       // UI_UNIT_*
    DWORD skipNullCheck;    // cleared at every activation
    WCHAR helpFile[UI_HELP_FILE_CHARS];
    DWORD endCopy;           // apply-cycle flag: the cycle's sheet-wide work is done
    DWORD allConstCheckDone; // the whole-record check has run for the sheet
    DrvUiDoc* drvUiDoc;
    uiUserSelWorkArea* userSelWorkArea;
    int dspDlgNo; // number of the dialog shown now
    uiTrayToolTip* trayToolTip;
    WORD ownerNameBeforeSelection;
    WORD childDlgTitleDdmId; // title setting of the next sub-dialog; 0 none
    LPWSTR* rootTabTitle;    // null-terminated array of titles (ui_PropSheetInit)
    HWND rootToolTip;
    HWND childToolTip;
    WCHAR zoomToolTip[UI_ZOOM_TIP_CHARS];
    uiLayoutToolTip* layoutToolTip;
    LPVOID faxAdrList;  // fax address list block (global memory)
    DWORD enableAltRWC; // uiCom_IsEnableAltRWC
    // User-definable papers (0 = empty) whose stored margins go back to their defaults
    // when the sheet is applied: the sheet shows them with the defaults until then.
    WORD marginDefaultPapers[20];
};

// Keep-data kinds.
#define UI_KEEP_KINDS 3

// The display-state and constraint-information lists of a table.
struct uiChainListPair {
    uiComChainList* dspState;
    uiComChainList* constInfo;
};

// The parameter of a page, or of a sub-dialog opened from one (then its sets are copies
// of the page's current set). Stored at the page window's DWLP_USER.
struct uiLParamTbl {
    uiData* data;        // not owned
    SettingData current; // what the controls show and change
    SettingData opened;  // as the page was opened; never changed
    SettingData applied; // as last applied; empty until the first Apply
    HWND parent;
    uiComChainList* keepData[UI_KEEP_KINDS];
    uiChainListPair* lists;
};

// ---- Message information ---------------------------------------------------------

// The working value of one setting on a control: numbers in the slot, strings and font
// records as the pointer ddm_GetValue gives (into the settings record).
struct uiDmData {
    WORD settingId;
    WORD valueType;
    DWORD size;
    DDMSLOT value;
};

// The dialog button being served: none, or a button kind of the button rows.
#define UI_BUTTON_KIND_NONE (-1)

struct uiMsgInfo {
    UINT message;
    INT_PTR ctrRet; // control result for the handler's caller
    HWND dialog;
    HWND parent;      // the table's parent, or the frame for a root tab
    DWORD permission; // from uiData; 0 without
    int dlgNo;
    DWORD updateFlag;            // 1: the display is renewed after the message
    LPWORD changedIds;           // ended by 0; owned
    uiControlFuncPtr commonFunc; // type handler of the control served now
    const UiIdTbl* updateIdTbl;  // the row that made the change (not owned)
    int buttonKind;              // UI_BUTTON_KIND_NONE when none
    Finfo* ddd;
    TVKDEVMODE* devmode;
    PrinterData* printerData;
    WORD windKind; // UI_WIND_*
};

// ---- Table functions ---------------------------------------------------------------

uiLParamTbl* uiLParamMakeLParamTbl(HWND parent, uiData* data, SettingData* current, SettingData* applied);
BOOL uiLParamDeleteLParamTbl(uiLParamTbl** table);
BOOL uiLParamDeleteSettingData(uiLParamTbl* table);
BOOL uiLParamCancelSettingData(uiLParamTbl* table, BOOL toOpened);
BOOL uiLParamRenewalSettingData(uiLParamTbl* table);
uiLParamTbl* uiTabGetUiLParamTblPtr(HWND window);
uiData* uiGetUiData(HWND window);
BOOL uiGetDdmPrtDataByHDlg(HWND window, TVKDEVMODE** devmode, PrinterData** printerData);
BOOL uiGetCancelDdmPrtDataByHDlg(HWND window, TVKDEVMODE** devmode, PrinterData** printerData);

BOOL uiSetDat_AllocSettingData(SettingData* set);
BOOL uiSetDat_FreeSettingData(SettingData* set);
BOOL uiSetDat_MemcpySettingData(SettingData* destination, const SettingData* source);
BOOL uiSetDat_IsExistSettingData(const SettingData* set);

// ---- Message information functions --------------------------------------------------

BOOL uiInitMsgInfo(uiMsgInfo* info, HWND dialog, HWND parent, int dlgNo, UINT message, WORD windKind);
UINT uiMsgInf_GetMessage(const uiMsgInfo* info);
BOOL uiMsgInf_SetMessage(uiMsgInfo* info, UINT message);
INT_PTR uiMsgInf_GetCtrRet(const uiMsgInfo* info);
BOOL uiMsgInf_SetCtrRet(uiMsgInfo* info, INT_PTR result);
HWND uiGetDlgHWnd(const uiMsgInfo* info);
HWND uiGetDlgHWndParent(const uiMsgInfo* info);
int uiGetDlgNo(const uiMsgInfo* info); // -1 for null
DWORD uiGetEnable(const uiMsgInfo* info);
DWORD uiGetUpDateFlag(const uiMsgInfo* info);
BOOL uiSetUpDateFlag(uiMsgInfo* info, DWORD flag);
LPWORD uiGetChangedID(const uiMsgInfo* info);
BOOL uiSetChangedID(uiMsgInfo* info, LPWORD ids);
uiControlFuncPtr uiGetCommonFuncPtr(const uiMsgInfo* info);
const UiIdTbl* uiGetUpDateIdTblPtr(const uiMsgInfo* info);
int uiGetDialogButtonKind(const uiMsgInfo* info); // -1 for null
BOOL uiSetDialogButtonKind(uiMsgInfo* info, int kind);
Finfo* uiGetFileInfo(const uiMsgInfo* info);
TVKDEVMODE* uiGetDevmodeData(const uiMsgInfo* info);
PrinterData* uiGetPrinterData(const uiMsgInfo* info);
WORD uiMsgInf_GetWindKind(const uiMsgInfo* info);
// uiGetDlgHInst (window): declared in ui_common.h.
BOOL uiGetDdmPrtData(const uiMsgInfo* info, TVKDEVMODE** devmode, PrinterData** printerData);
BOOL uiGetSettingData(const uiMsgInfo* info, SettingData* set);
// A different changed-id list replaces (and frees) the old one.
BOOL uiSetUpDateMsgInfo(uiMsgInfo* info, DWORD flag, LPWORD changedIds, const UiIdTbl* row);
BOOL uiSearchChangedId(const uiMsgInfo* info, WORD settingId);
// A changed-id list (ended by 0) in the form the message information owns; null without memory.
LPWORD uiAllocChangedIds(DWORD count);
void uiFreeChangedIds(LPWORD ids);

// ---- uiData functions -----------------------------------------------------------------

BOOL uiData_SetHelpFileName(LPVOID ignored, uiData* data);
LPWSTR uiGetHelpFileNameForReg(HANDLE printer); // free with qdlib_MemFree
LPWSTR uiGetHelpFileName(HWND window);
DrvUiDoc* uiData_CreateDrvUiDoc(const uiWndInfo* const* windows, DWORD count);
BOOL uiData_DestroyDrvUiDoc(DrvUiDoc* doc);
uiControlInfo** uiGetControlInfo(HWND window);
uiComChainList* uiData_GetTabSelInfo(HWND window);
Finfo* uiGetCFileInfoByHDlg(HWND window);
BOOL uiGetEndCopy(const uiMsgInfo* info, LPDWORD flag);
BOOL uiSetEndCopy(const uiMsgInfo* info, DWORD flag);
int uiData_GetDspDlgNo(const uiData* data);
BOOL uiData_RegistPortName(uiData* data);
BOOL uiData_ReleasePortName(uiData* data);
uiTrayToolTip* uiData_GetTrayToolTip(const uiData* data);
BOOL uiData_SetTrayToolTip(uiData* data, uiTrayToolTip* tip);
BOOL uiSetUserSelWorkArea(uiData* data, uiUserSelWorkArea* area);
uiUserSelWorkArea* uiGetUserSelWorkAreabyHDlg(HWND window);
uiUserSelWorkArea* uiGetUserSelWorkAreabyUiData(const uiData* data);
BOOL uiData_InitDefaultUnit(uiData* data);
WORD uiData_GetDefaultUnit(const uiData* data);
BOOL uiData_InitDspUnit(uiData* data);
BOOL uiData_SetDspUnit(uiData* data, WORD unit);
WORD uiData_GetDspUnit(const uiData* data);
WORD uiData_GetOwnerNameBeforeSelection(const uiData* data);
BOOL uiData_SetOwnerNameBeforeSelection(uiData* data, WORD selection);
WORD uiData_GetChildDlgTitleDdmId(const uiData* data);
BOOL uiData_SetChildDlgTitleDdmId(uiData* data, WORD settingId);
BOOL uiData_InitRootTabTitle(uiData* data, DWORD size);
BOOL uiData_FreeRootTabTitle(uiData* data);
DWORD uiData_GetSkipNULLCheck(const uiData* data);
BOOL uiData_SetSkipNULLCheck(uiData* data, DWORD flag);
HWND uiData_GetToolTip(const uiData* data, WORD kind);
BOOL uiData_SetToolTip(uiData* data, WORD kind, HWND window);
LPWSTR uiData_GetZoomToolTipString(uiData* data);
BOOL uiData_SetZoomToolTipString(uiData* data, LPCWSTR text);
uiLayoutToolTip* uiData_GetLayoutToolTip(const uiData* data);
BOOL uiData_SetLayoutToolTip(uiData* data, uiLayoutToolTip* tip);
BOOL uiData_FreeFaxAdrListInfo(uiData* data);
BOOL uiData_InitDDDCapabilities(uiData* data, DFileContext* mainContext);
const DWORD* uiData_GetDDDCapabilities(const uiData* data);
BOOL uiData_InitAllConstCheckDone(uiData* data);
DWORD uiData_GetAllConstCheckDone(const uiData* data);
BOOL uiData_SetAllConstCheckDone(uiData* data, DWORD flag);
BOOL uiData_InitEnableAltRWC(uiData* data, DFileContext* mainContext);
DWORD uiData_GetEnableAltRWC(const uiData* data);
