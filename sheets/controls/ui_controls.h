// The control handlers of the property sheets, part one: how a row's handler is found and
// what every handler shares (the mapping of a constraint action to a control's state, the
// picture list of a dialog, the changed-id list, conditional showing, the dummy control),
// the edit controls with their input checks, the list and combo boxes with their owner
// drawing, and the item pictures of the lists that carry them.
#pragma once

#include "framework/ui_data.h"
#include "constraints/select_items.h"

// ---- Handlers of the control types -------------------------------------------------------

INT_PTR uiCtDmy(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                const void* typeParam);
INT_PTR uiEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam);
INT_PTR uiComboBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam);
INT_PTR uiListBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam);

// ---- Constraint action to display ---------------------------------------------------------

// 0 for a missing window, else 1.
BOOL uiUpdateDisplayByConstAction(HWND window, WORD action);
BOOL uiUpdateDisplayByConstActionForCombo(HWND window, WORD action);
BOOL uiUpdateDisplayByConstActionForEdit(HWND dialog, int controlId, WORD action);
// The row's current constraint action into *action, applied with the mapper of the row's
// type: the mapper's result, 0 when the row or the action cannot be read.
BOOL uiCheckFuncConst(HWND dialog, const UiIdTbl* row, LPWORD action);

// ---- Picture list -------------------------------------------------------------------------

// Id lists ended by -1: no bitmap; icons 859 (error), 384 (warning), 252 (off), 253 (on).
#define UI_ICON_ITEM_ERROR 859
#define UI_ICON_ITEM_WARNING 384
#define UI_ICON_STATE_OFF 252
#define UI_ICON_STATE_ON 253
extern const int nBmpResIDTbl[];
extern const int nIconResIDTbl[];
// 1 when every picture was loaded.
BOOL uiCreatePicList(uiMsgInfo* info, const int* bitmapIds, const int* iconIds);
BOOL uiDestroyPicList(uiMsgInfo* info, const int* bitmapIds, const int* iconIds);
// The icon kept for the id, NULL when none.
HICON uiGetCommonIcon(uiMsgInfo* info, int iconId);

// ---- Changed ids and show conditions -----------------------------------------------------

// Appends count ids to the message's changed-id list: 1, or 0 without memory (the old
// list stays).
BOOL uiAddChangedId(uiMsgInfo* info, const WORD* ids, DWORD count);

#define UI_SHOW_COMPARE_VALUE 1
struct uiShowCondition {
    int refControlId; // the row whose setting decides
    WORD settingId;   // the setting that row must show
    DWORD compare;    // UI_SHOW_COMPARE_VALUE: the value must equal value too
    DDMSLOT value;
    int secondId; // a second control (a label) that follows, or UI_NONE
};
// 1 with *show 0 or 1; 0 on bad arguments, a reference row not on the dialog or a value
// that cannot be read.
BOOL uiShowWindowStatus(uiMsgInfo* info, HWND dialog, const UiIdTbl* row, const uiShowCondition* condition,
                        LPDWORD show);
BOOL uiShowWindow(uiMsgInfo* info, HWND dialog, const UiIdTbl* row, const uiShowCondition* condition);

// ---- Edit controls ------------------------------------------------------------------------

// Flags of an edit information record.
#define UI_EDIT_NUMBER 0x0001
#define UI_EDIT_TEXT 0x0002
#define UI_EDIT_SIGN_ALLOWED 0x0010 // number: a leading sign is accepted
#define UI_EDIT_SIGN_INVALID 0x0020 // number: a leading sign makes the input invalid
#define UI_EDIT_POINT 0x0040        // number: one decimal point allowed
#define UI_EDIT_NO_ZERO_FRACTION 0x0100
#define UI_EDIT_NO_BLANKS_ONLY 0x0100 // text: blanks only are invalid
#define UI_EDIT_CUT_DECIMALS 0x0200   // number: surplus decimals are cut off
#define UI_EDIT_EMPTY_VALID 0x0200    // text: the empty text is valid
#define UI_EDIT_SHEET_UNIT 0x0400     // number: shown in the sheet's unit
#define UI_EDIT_CHECK_ON_CHANGE 0x0400
#define UI_EDIT_HALF_STEPS 0x1000
#define UI_EDIT_SCRAMBLED 0x2000 // text: a password held scrambled

// Check moments.
#define UI_EDIT_CHECK_KILLACTIVE 0x04
#define UI_EDIT_CHECK_KILLFOCUS 0x08
#define UI_EDIT_CHECK_OK 0x10
#define UI_EDIT_CHECK_RESET 0x20
#define UI_EDIT_CHECK_ALL 0xFFFF

// The character tables of a text: lists of resource string ids ended by 0, or none; the
// message for bad input (UI_NONE: none).
struct EditStr {
    const DWORD* oneByte;
    const DWORD* twoByte;
    const DWORD* inhibitOneByte;
    const DWORD* inhibitTwoByte;
    int messageId;
};
struct EditNum {
    DWORD decimals; // low 16 bits
    DWORD convert;  // 1: the stored value is converted (uiCalcSetData)
};
struct EditInfo {
    DWORD flags;
    DWORD maxLength; // characters
    const EditStr* str;
    const EditNum* num;
    DWORD checkMask; // UI_EDIT_CHECK_*
};
// The type parameter of an edit row.
struct EditTbl {
    const EditInfo* info;
};

extern const EditNum EditNumNormal, EditNumFloat1, EditNumConvert;
extern const EditInfo EditInfoNumSigned, EditInfoNumUnSigned, EditInfoNumFloat, EditInfoPboBookletNumber,
    EditInfoNumBookletMargin, EditInfoNumMgn, EditInfoPaperMargin, EditInfoPrpPrintPosition, EditInfoDlyHour,
    EditInfoDlyMinute, EdtInfoLorvetBoxNum, EditInfoCopies, EditInfoZoom, EditInfoAppZoom,
    EditInfoInsertPosition, EditInfoClb, EditInfoEspStampName, EditInfoEspStampString, EditInfoEspAngle,
    EditInfoEspFontSize, EditInfoHdrFontSize, EditInfoFntFontSize, EditInfoFormDirectory, EditInfoFormRegName,
    EditInfoFormUseName, EditInfoMailAddress, EditInfoOwnerName, EditInfoOwnerNameRWC,
    EditInfoJobOwnerPassword, EditInfoPaperKindName, EditInfoNetworkAddress, EditInfoConfirmUserID,
    EditInfoConfirmUserIDPopup, EditInfoConfirmUserIDPassword, EditInfoConfirmUserIDPasswordPopup,
    EditInfoAccountID, EditInfoAccountIDPopup, EditInfoChargeUserID, EditInfoChargeUserIDPopup,
    EditInfoChargeUserIDPassword, EditInfoChargeUserIDPasswordPopup;
extern const EditStr EditStrFormRegName;

// Keep data of an edit (kind 0 under its control id), from page activation on.
struct uiEditKeepData {
    LPWSTR accepted; // the last accepted value in stored form (scrambled for a password)
    DWORD acceptedChars;
    LPWSTR shown; // the text last shown or typed
    DWORD shownChars;
    DWORD spinBusy; // set by a spin button around its own change
    DWORD msgBusy;  // set while a message box of the field is up
};
uiEditKeepData* uiEditGetKeepData(HWND dialog, int controlId);

// Character tables assembled from the strings of an id list: at most this many characters.
#define UI_CODE_TABLE_CHARS 257
// The bytes of the table of the id list, ended by a 0 entry; an empty vector-like block on
// failure. Returned as a new block of qdlib_memory.h (free with qdlib_MemFree), NULL on
// failure or for no list.
LPBYTE local_GetCodeTable(const DWORD* ids);

// 1 valid, 0 invalid or out of memory.
int uiIsStr(LPCWSTR text, const DWORD* oneByte, const DWORD* twoByte, const DWORD* inhibitOneByte,
            const DWORD* inhibitTwoByte, DWORD flags, DWORD decimals);
// A new text (qdlib_MemFree) of the value: 1 or 0.
int uiNumtoStr(LPWSTR* out, DWORD decimals, BOOL signedFlag, WORD valueType, LPCVOID value);
#define UI_EDIT_VALID 0
#define UI_EDIT_INVALID (-2)
#define UI_EDIT_ERROR (-1)
// 0 valid, -2 invalid, -1 error; a text value is *text (the caller frees it with
// qdlib_MemFree); a number is in *value in shown form.
int uiEditGetInputData(uiMsgInfo* info, const UiIdTbl* row, LONG* value, LPWSTR* text, const EditInfo* edit,
                       BOOL validate);
// 1 with *value the fixed-point number, 0 invalid.
int uiEditGetFloatData(LPCWSTR text, LONG* value, DWORD decimals, DWORD flags);
BOOL uiEditSetNowDataToControl(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit);
#define UI_EDIT_SET 1
#define UI_EDIT_REFUSED 2
#define UI_EDIT_UNCHANGED 3
int uiEditKillChange(uiMsgInfo* info, UINT message, const UiIdTbl* row, const EditInfo* edit, BOOL validate);
BOOL uiEditEnChange(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit);
// 1 when the page must be kept.
INT_PTR uiEditKillActive(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const EditTbl* table, const EditInfo* edit, BOOL validate);
INT_PTR uiEditCommand(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const EditInfo* edit);
BOOL uiEditSetActive(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit);
BOOL uiEditFreeEditData(uiMsgInfo* info, const UiIdTbl* row);
// 1 when a message was shown.
BOOL uiEditErrMsgWindow(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit);
// Direction 1 a typed inch value to millimetres, 2 a stored millimetre value to inches;
// nothing changes while the sheet shows millimetres. *decimals and *flags receive the
// number format of the field in the sheet's unit. 1 for a length setting, else 0.
#define UI_UNIT_TO_MM 1
#define UI_UNIT_TO_SHEET 2
BOOL uiEdit_ChangeMMorInch(HWND dialog, WORD direction, WORD settingId, WORD valueType, LONG value, LONG* out,
                           const EditInfo* edit, LPDWORD decimals, LPDWORD flags);
// The number format of an edit field in the window's sheet unit: its decimals and flags.
void uiEdit_GetFormat(HWND dialog, WORD settingId, const EditInfo* edit, LPDWORD decimals, LPDWORD flags);
// What the constraints engine asks of an edit field that shows the setting on the page's
// shown dialog: its decimals and UI_EDIT_CONVERTED / UI_EDIT_LENGTH (an edit row without
// its table: 0 and none). FALSE when none.
BOOL uiEdit_FindEditFormat(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags);

// ---- List and combo boxes ----------------------------------------------------------------

#define UI_LBCB_ONE_SETTING 1
#define UI_LBCB_MANY_SETTINGS 2
#define UI_LBCB_FORMAT_NAME 0x1
#define UI_LBCB_FORMAT_VALUE 0x2

#define UI_LBCB_STEP 0x0001
#define UI_LBCB_ON_OFF 0x0002
#define UI_LBCB_CONST_ICON 0x0004
#define UI_LBCB_EDITABLE 0x0008
#define UI_LBCB_CUSTOM_FILL 0x0010
#define UI_LBCB_CUSTOM_DRAW 0x0020
#define UI_LBCB_NO_REFILL 0x0040
#define UI_LBCB_KEEP_LINES 0x0080
#define UI_LBCB_COLOUR 0x0100
#define UI_LBCB_ITEM_ICON 0x0200

struct UiLbCbTbl;
typedef BOOL (*uiLbCbFillFunc)(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);
typedef INT_PTR (*uiLbCbDrawFunc)(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row,
                                  const UiLbCbTbl* table, BOOL combo);
// Icon resource id of an item's picture, 0 for none.
typedef DWORD (*uiItemIconSelector)(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                    PrinterData* printerData);
// Draws a line's text instead of the plain text.
typedef BOOL (*uiLbCbTextFunc)(HDC dc, const RECT* rect, int x, int y, LPCWSTR text);

// The type parameter of a list or combo row.
struct UiLbCbTbl {
    WORD kind;   // UI_LBCB_ONE_SETTING or UI_LBCB_MANY_SETTINGS
    WORD format; // UI_LBCB_FORMAT_*
    WORD tabStop;
    WORD flags; // UI_LBCB_*
    const EditInfo* edit;
    uiLbCbFillFunc fill;
    uiLbCbDrawFunc draw;
    uiItemIconSelector selector;
};

extern const UiLbCbTbl LbCbNormal, LbCbNormalBitmap, LbCbFllPap, Lbcb_PboDivision, Lbcb_NupNumber,
    Lbcb_NupOrient, Lbcb_Duplex, Lbcb_ColorMode, Lbcb_GrpColorMode, Lbcb_Staple, Lbcb_Punch, Lbcb_FoldPaper,
    Lbcb_VUQ, LbCbTblEspFontSize, LbCbTblHdrFontSize, LbCbTblFntFontSize, UiLbCbTblStampColor,
    UiLbCbTblHeaderColor, UiLbCbTblDtlConst, UiLbCbTblIntConst, LbCbOptLst;

// The list and combo messages by use, {list box, combo box}.
#define UI_LBCB_CMD_NUM 15
enum {
    UI_LBCB_SELECTSTRING,
    UI_LBCB_ADDSTRING,
    UI_LBCB_SETITEMDATA,
    UI_LBCB_GETITEMDATA,
    UI_LBCB_GETTEXT,
    UI_LBCB_GETCURSEL,
    UI_LBCB_GETTEXTLEN,
    UI_LBCB_RESETCONTENT,
    UI_LBCB_SETCURSEL,
    UI_LBCB_SETTABSTOPS,
    UI_LBCB_SELECTION_CODE,
    UI_LBCB_KILLFOCUS_CODE,
    UI_LBCB_CLOSE_CODE,
    UI_LBCB_DELETESTRING,
    UI_LBCB_INSERTSTRING,
};
extern const UINT UiLbCbCmd[UI_LBCB_CMD_NUM][2];
extern const LRESULT UiLbCbErr[2];
extern const LRESULT UiLbCbErrSpace[2];
extern const DWORD UiLbCbStyle[2];

#define UI_LBCB_NAME_CHARS 127
#define UI_MSG_NO_SETTINGS 391
#define UI_MSG_NOT_AVAILABLE 5157

INT_PTR uiLbCbMessage(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const UiLbCbTbl* table, BOOL combo);
BOOL uiLbCbDspApply(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, BOOL refill,
                    BOOL force);
BOOL uiLbCbNormalDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, WORD action,
                      BOOL refill);
BOOL uiLbCbManyDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);
// -1 failure, 1 written (or a position moved), 2 refused, 0 nothing to do.
int uiLbCbSelEndOK(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);
int uiLbCbToggle(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);
INT_PTR uiLbCbVkeyToItem(uiMsgInfo* info, WPARAM key, LPARAM lParam, const UiIdTbl* row,
                         const UiLbCbTbl* table, BOOL combo);
// 1 no objection, 0 the typed value was refused.
int uiLbCbKillFocus(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo);
BOOL uiLbCbConstUpDate(uiMsgInfo* info, const UiIdTbl* row);
INT_PTR uiLbCbCommand(uiMsgInfo* info, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const UiLbCbTbl* table, BOOL combo);
BOOL uiLbCbDrawItem(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row, const UiLbCbTbl* table,
                    BOOL combo, uiLbCbTextFunc textFunc);
BOOL Lcbx_OwnerDrawItem(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table,
                        const DRAWITEMSTRUCT* item, BOOL combo, uiLbCbTextFunc textFunc, LPCWSTR text,
                        ULONG_PTR itemData);
// 26 for a control with item pictures, else 15.
UINT uiLcbx_SetHeight(int controlId);
// The item's value: kind 1 the current setting's, kind 2 the setting of the position.
DDMSLOT* uiLbCbGetPosComData(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, int position,
                             int item);
int uiLbCbDspNameToSelItemPos(uiMsgInfo* info, const UiIdTbl* row, LPCWSTR text, int line);
int uiLbCbDspNameToDevPos(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table,
                          LPCWSTR text);
// *out a new copy (qdlib_MemFree) cut before the last carriage return, NULL when the text
// has none: 1, 0 without memory.
int uiLbCbCutStr(LPCWSTR text, LPWSTR* out);
BOOL uiLbCbInsertBitmap(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, int position,
                        int item, int line);

// ---- Item pictures -----------------------------------------------------------------------

#define UI_ITEM_ICON_CONTROLS 10
extern const int LcbxWithItemIcon[UI_ITEM_ICON_CONTROLS];
BOOL Lcbx_IsItemIconCtr(int controlId);

// Rows {value, icon(s)}, ended by value UI_ITEM_ICON_END.
#define UI_ITEM_ICON_END 0xFFFFFFFFu
struct ItemIconOne {
    DWORD value;
    DWORD icon;
};
struct ItemIconTwo {
    DWORD value;
    DWORD icon[2]; // orientation 1, orientation 2
};
struct ItemIconThree {
    DWORD value;
    DWORD icon[3]; // punch holes column 1, 2, 3
};
extern const ItemIconTwo ItemIconTbl_Duplex[], ItemIconTbl_Nup[], ItemIconTbl_NupOrient[],
    ItemIconTbl_Staple[];
extern const ItemIconOne ItemIconTbl_ColorMode[], ItemIconTbl_PboDivision[], ItemIconTbl_FoldPaper[],
    ItemIconTbl_VUQ[];
extern const ItemIconThree ItemIconTbl_Punch[];

DWORD ItemIcon_SelectIconResID_Duplex(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                      PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_Nup(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                   PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_NupOrient(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_ColorMode(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_PboDivision(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                           PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_Staple(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                      PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_Punch(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                     PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_FoldPaper(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                         PrinterData* printerData);
DWORD ItemIcon_SelectIconResID_VUQ(int controlId, const WORD* value, TVKDEVMODE* devmode,
                                   PrinterData* printerData);
