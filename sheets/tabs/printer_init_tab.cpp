// The Init tab of the printer sheet, its accounting variant and the accounting detail
// dialog. The framework shows, checks and stores every control; the handlers here pick
// the setting a control shows by the account mode and the owner-name mode, lock controls
// for users without permission and check the owner name and user ID.
#include "tabs/printer_init_tab.h"

#include <cstring>
#include <string>

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/capabilities.h"
#include "qdlib/system_helpers.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"

namespace {

// Decides which setting each control of the three pages stands for, and whether the user may
// change it. The row tables bind controls to handlers; on activation or update a handler reads the
// account mode, sets the row's display position, calls the common handler and then adjusts what
// that has drawn. The order matters, since the common handler works from the position and the
// texts are read only after it. Account mode 0 and nonzero use separate setting ids, so the mode
// is read anew for each message. The info's permission flag and the capability words then decide
// what is dimmed, hidden or made read-only.
constexpr WORD kAccountMode = 5163;
constexpr WORD kOwnerMode = 5127;
constexpr WORD kOwnerModeUser = 5178;
constexpr WORD kPopupAdmin = 5164;
constexpr WORD kPopupUser = 5165;
constexpr WORD kChargeUserAdmin = 5179;
constexpr WORD kChargeUserUser = 5180;
constexpr WORD kPasswordAdmin = 5152;
constexpr WORD kPasswordUser = 5148;
constexpr WORD kPasswordScrambledAdmin = 5160;
constexpr WORD kPasswordScrambledUser = 5161;
constexpr WORD kUseAltRWC = 5186;
constexpr DWORD kCapAccounting = 0x2000000;
constexpr DWORD kCapComposedOwner = 0x1000000;
constexpr DWORD kCapScrambledOwnerPassword = 0x40000000;
constexpr DWORD kCapNoChargeUser = 0xFFFF0000 + 44;
constexpr int kCtlOwnerMode = 1061;
constexpr int kCtlChargeUser = 3531;
constexpr int kCtlChargePassword = 3532;
constexpr int kCtlChargePasswordLabel = 3530;
constexpr int kCtlUseAltRWC = 3479;
constexpr UINT kMsgEmptyUserId = 5191;
constexpr UINT kCaptionWarning = 265;
constexpr int kOwnerNameReadChars = 33;
constexpr int kChargeUserReadChars = 25;
constexpr WORD kActionNone = 0;
constexpr WORD kActionDim = 1;
constexpr WORD kActionHide = 6;

// True both when the page is entered and when a change elsewhere asks for a redisplay. Handlers
// that must act only on entry use l_setActive instead.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}
bool l_setActive(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE);
}

// A setting that cannot be read gives the fallback. The callers here leave it at 0, so an
// unreadable account mode is handled as mode 0.
DWORD l_number(uiMsgInfo* info, WORD id, DWORD fallback = 0) {
    DWORD value = 0;
    return ddm_GetNumber(id, info->devmode, info->printerData, &value) ? value : fallback;
}

const DWORD* l_capabilities(uiMsgInfo* info) {
    const uiData* data = uiGetUiData(info->dialog);
    return data != nullptr ? uiData_GetDDDCapabilities(data) : nullptr;
}
// Missing UI data or missing capability words count as "not capable", so callers need no null
// check of their own.
bool l_capability(uiMsgInfo* info, DWORD code) {
    const DWORD* words = l_capabilities(info);
    return words != nullptr && qdLib_CheckCapability(words, code);
}

// Hands the message to the framework's common handler. The handlers wrap this call: what is set
// before it steers the display, what is done after it corrects the result.
INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// A control and the label of its row on the same dialog take the display action.
void l_showControl(uiMsgInfo* info, int controlId, WORD action) {
    HWND dialog = info->dialog;
    uiUpdateDisplayByConstAction(GetDlgItem(dialog, controlId), action);
    if (const UiIdTbl* row = uiSameIdTbl(dialog, info->dlgNo, controlId))
        if (row->labelId != UI_NONE)
            uiUpdateDisplayByConstAction(GetDlgItem(dialog, row->labelId), action);
}

void l_enableWithLabel(uiMsgInfo* info, const UiIdTbl* row, BOOL enable) {
    EnableWindow(GetDlgItem(info->dialog, row->controlId), enable);
    if (row->labelId != UI_NONE)
        EnableWindow(GetDlgItem(info->dialog, row->labelId), enable);
}

// The control's own visibility, whatever the page's is (a page is activated before it shows).
bool l_shown(HWND control) {
    // Reads the style bit because IsWindowVisible also requires visible parents and would return
    // false for every control while the page itself is still hidden.
    return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Makes the row stand for settingId by moving its display position. The id must be in the row's
// uiDspInfo list; otherwise the position is left unchanged and the row keeps its earlier setting.
void l_showSetting(uiMsgInfo* info, const UiIdTbl* row, WORD settingId) {
    int position = 0;
    if (uiSerchDispInfoNum(row, settingId, &position))
        uiTabSetDspPos(info->dialog, row, position);
}

// Returns at most chars characters. The buffer has one more for the terminator: 25 asks for 26 and
// yields up to 25. A null control, an empty one or a failed read all give an empty string.
std::u16string l_text(HWND control, int chars) {
    std::u16string text(size_t(chars) + 1, u'\0');
    const int n = control != nullptr ? GetWindowTextW(control, text.data(), chars + 1) : 0;
    text.resize(size_t(n > 0 ? n : 0));
    return text;
}

// The owner-name mode of the account mode; FALSE when it cannot be read.
bool l_ownerMode(uiMsgInfo* info, DWORD accountMode, DWORD* value) {
    return ddm_GetNumber(accountMode != 0 ? kOwnerModeUser : kOwnerMode, info->devmode, info->printerData,
                         value) != 0;
}

// Both owner tables must have exactly four rows, as the loop bound is fixed. Account mode 1 with
// owner mode 7 gives 5150 from SelectInfoUserID and 5148 from SelectInfoUserIDPassword. A pair
// that is not listed, such as account mode 2, gives UI_FUNC_NOTHING.
WORD l_lookupOwnerTable(const uiSelectInfoUserId* table, DWORD accountMode, DWORD ownerMode) {
    for (int i = 0; i < 4; ++i)
        if (table[i].accountMode == accountMode && table[i].ownerModeValue == ownerMode)
            return table[i].settingShown;
    return UI_FUNC_NOTHING;
}

// The edit information of the password edit: held scrambled exactly when it shows one
// of the scrambled settings.
const EditInfo kPasswordScrambledInfo = {EditInfoJobOwnerPassword.flags | UI_EDIT_SCRAMBLED,
                                         EditInfoJobOwnerPassword.maxLength, EditInfoJobOwnerPassword.str,
                                         nullptr, EditInfoJobOwnerPassword.checkMask};
const EditInfo kConfirmScrambledInfo = {
    EditInfoConfirmUserIDPassword.flags | UI_EDIT_SCRAMBLED, EditInfoConfirmUserIDPassword.maxLength,
    EditInfoConfirmUserIDPassword.str, nullptr, EditInfoConfirmUserIDPassword.checkMask};
// The common handler receives its edit information through an EditTbl, so each scrambled variant
// needs a table of its own that can replace the row's typeParam.
const EditTbl kPasswordScrambled = {&kPasswordScrambledInfo};
const EditTbl kConfirmScrambled = {&kConfirmScrambledInfo};

// The scrambled settings are held scrambled; the plain ones as typed.
const void* l_passwordParam(uiMsgInfo* info, const UiIdTbl* row, const void* typeParam) {
    // Depends on the row's current position, so during activation l_showSetting must have run
    // first; otherwise the choice would follow the setting shown before.
    const WORD shown = uiTab_GetNowFuncID(info->dialog, row);
    if (shown != 5160 && shown != 5161)
        return typeParam;
    const auto* table = static_cast<const EditTbl*>(typeParam);
    // The row's own table tells the two password edits apart by the address of its edit
    // information: the detail dialog's row points to EditInfoConfirmUserIDPassword, the Init tab's
    // row does not.
    return table != nullptr && table->info == &EditInfoConfirmUserIDPassword ? &kConfirmScrambled
                                                                             : &kPasswordScrambled;
}

// Tells whether a name may become part of the composed owner name. Empty text is refused. Without
// edit information the check runs with UI_EDIT_TEXT and no character lists.
bool l_isComposedLegal(const EditInfo* edit, LPCWSTR text) {
    const EditStr* s = edit != nullptr ? edit->str : nullptr;
    return text != nullptr && *text != 0 &&
           uiIsStr(text, s ? s->oneByte : nullptr, s ? s->twoByte : nullptr, s ? s->inhibitOneByte : nullptr,
                   s ? s->inhibitTwoByte : nullptr, edit != nullptr ? edit->flags : UI_EDIT_TEXT, 0) != 0;
}

// An edit that shows a function id (the composed name, or nothing) stores nothing: its
// text is neither checked nor committed.
bool l_showsFunction(uiMsgInfo* info, const UiIdTbl* row, UINT message, LPARAM lParam) {
    // Activation and update are let through, because the handler has yet to choose what the edit
    // shows and the common handler must still draw it.
    if (l_activation(message, lParam))
        return false;
    if (message != WM_COMMAND && message != WM_NOTIFY && message != UI_MSG_OK_CHECK)
        return false;
    // Ids from UI_FUNC_ID_FIRST upwards are functions and lower ones are stored settings. The same
    // border decides about the text limit, the read-only state and the clearing of the password
    // below.
    if (uiTab_GetNowFuncID(info->dialog, row) < UI_FUNC_ID_FIRST)
        return false;
    // Leaving, applying or cancelling the page still frees what the edit keeps.
    if (message == WM_NOTIFY) {
        const int code = uiCtl_NotifyCode(lParam);
        if (code == int(PSN_KILLACTIVE) || code == int(PSN_APPLY) || code == int(PSN_RESET))
            uiEditFreeEditData(info, row);
    }
    return true;
}

} // namespace

// ---- Tables ------------------------------------------------------------------------------

const uiSelectInfoChangeDdmId SelectInfoChangeDdmIdTable[UI_CHANGE_DDMID_ROWS] = {
    {0, 3521, 5164}, {1, 3521, 5165}, {0, 3524, 5164}, {1, 3524, 5165}, {0, 1061, 5127}, {1, 1061, 5178},
    {0, 3523, 5166}, {1, 3523, 5167}, {0, 3531, 5179}, {1, 3531, 5180}, {0, 3532, 5181}, {1, 3532, 5182},
    {0, 3525, 5168}, {1, 3525, 5169}, {0, 3526, 5170}, {1, 3526, 5171}, {0, 3527, 5172}, {1, 3527, 5173},
};

// Each row holds the account mode, the setting that carries the owner mode, the value of that mode
// and the id to show. l_lookupOwnerTable matches on the first and third and returns the last.
const uiSelectInfoUserId SelectInfoUserID[4] = {
    {0, 5127, 0, 36887}, {1, 5178, 0, 36887}, {0, 5127, 7, 5121}, {1, 5178, 7, 5150}};
// The password setting depends on the account mode alone: owner modes 0 and 7 give the same id.
// Both are listed because the lookup needs a match for the pair.
const uiSelectInfoUserId SelectInfoUserIDPassword[4] = {
    {0, 5127, 0, 5152}, {1, 5178, 0, 5148}, {0, 5127, 7, 5152}, {1, 5178, 7, 5148}};

namespace {

// These lists name the ids a row can switch between. An id that a handler passes to l_showSetting
// has to appear in its row's list, so a new id in one of the selection tables needs an entry here
// too.
const uiDspInfo kDspAccountMode[] = {{5163, 3}};
const uiDspInfo kDspOwnerMode[] = {{5127, 3}, {5178, 3}};
const uiDspInfo kDspOwnerName[] = {{36887, 0}, {5121, 0}, {5150, 0}, {36905, 0}};
const uiDspInfo kDspPassword[] = {{5148, 0}, {5152, 0}, {5161, 0}, {5160, 0}, {36905, 0}};
const uiDspInfo kDspHeaderLock[] = {{5138, 3}};
const uiDspInfo kDspSpecial1[] = {{5153, 3}};
const uiDspInfo kDspUseAltRWC[] = {{5186, 3}};
const uiDspInfo kDspPopup[] = {{5164, 3}, {5165, 3}};
const uiDspInfo kDspAccountId[] = {{5166, 3}, {5167, 3}};
const uiDspInfo kDspChargeUser[] = {{5179, 3}, {5180, 3}};
const uiDspInfo kDspChargePassword[] = {{5181, 3}, {5182, 3}};
const uiDspInfo kDspOption1[] = {{5168, 3}, {5169, 3}};
const uiDspInfo kDspOption2[] = {{5170, 3}, {5171, 3}};
const uiDspInfo kDspOption3[] = {{5172, 3}, {5173, 3}};

// The two radio buttons form one group over the same pair of settings, so both rows use kDspPopup
// and this table.
const int kPopupRadios[] = {3521, 3524};
const uiRadioTbl RadioTblSettingType = {2, kPopupRadios};

const EditTbl EditTblIntOwnerName = {&EditInfoOwnerName};
const EditTbl EditTblIntOwnerNameRWC = {&EditInfoOwnerNameRWC};
const EditTbl EditTblIntJobOwnerPassword = {&EditInfoJobOwnerPassword};
const EditTbl EditTblConfirmUserIDPassword = {&EditInfoConfirmUserIDPassword};
const EditTbl EditTblAccountID = {&EditInfoAccountID};
const EditTbl EditTblChargeUserID = {&EditInfoChargeUserID};
const EditTbl EditTblChargeUserIDPassword = {&EditInfoChargeUserIDPassword};

// The buttons to the TrueType substitution and user-defined paper dialogs, and to the
// accounting detail dialog.
const uiDialogEntry kSubFontEntries[] = {{513, uiDlgFontSubst, 23, UI_NONE, 0}, {}};
const uiDialogEntry kUserDefEntries[] = {{514, uiDlgUserDefine, 24, UI_NONE, 0}, {}};
const uiDialogEntry kRWCDetailEntries[] = {{3520, uiDlgRWCDetail, 47, UI_NONE, 0}, {}};
const uiMakeDialogTbl kMakeSubFont = {kSubFontEntries, 0, 0};
const uiMakeDialogTbl kMakeUserDef = {kUserDefEntries, 0, 0};
const uiMakeDialogTbl kMakeRWCDetail = {kRWCDetailEntries, 0, 0};
const uiButtonTbl ButtonIntSubFont = {UI_BTN_DIALOG, &kMakeSubFont};
const uiButtonTbl ButtonIntUserDef = {UI_BTN_DIALOG, &kMakeUserDef};
const uiButtonTbl ButtonIntSubFontRWC = {UI_BTN_DIALOG, &kMakeSubFont};
const uiButtonTbl ButtonIntUserDefRWC = {UI_BTN_DIALOG, &kMakeUserDef};
const uiButtonTbl ButtonRWCDetail = {UI_BTN_DIALOG, &kMakeRWCDetail};

// The count comes from sizeof, so dsp must be the array itself; a pointer would compile and give a
// wrong count. ROW0 is for rows that show no setting.
#define ROW(id, dsp, type, handler, param, label, name, admin)                                               \
    { id, DWORD(sizeof dsp / sizeof dsp[0]), dsp, type, handler, param, label, name, admin }
#define ROW0(id, type, handler, param, admin)                                                                \
    { id, 0, nullptr, type, handler, param, UI_NONE, UI_NONE, admin }

} // namespace

// Row and array size go together: too many rows do not compile, but too few leave zeroed rows at
// the end. Adding or removing a row means changing UI_INIT_ROWS, and the same holds for the two
// tables below.
const UiIdTbl UiIdTblInit[UI_INIT_ROWS] = {
    ROW(3474, kDspAccountMode, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 3473, 9300, nullptr),
    ROW(1061, kDspOwnerMode, UI_CTL_COMBOBOX, uiInitChangeDdmIDProc, &LbCbNormal, 1298, 9060,
        &SubIdTbl_AdminDspByControl),
    ROW(1343, kDspOwnerName, UI_CTL_EDIT, uiInitConstDetailSetForEdit, &EditTblIntOwnerName, 1299, 9061,
        &SubIdTbl_AdminDspByControl),
    ROW0(1064, UI_CTL_BUTTON, nullptr, &ButtonIntSubFont, &SubIdTbl_Admin),
    ROW0(1065, UI_CTL_BUTTON, nullptr, &ButtonIntUserDef, &SubIdTbl_Admin),
    ROW(1347, kDspPassword, UI_CTL_EDIT, uiInitJobOwnerPasswordProc, &EditTblIntJobOwnerPassword, 1300, 9062,
        &SubIdTbl_AdminDspByControl),
    ROW0(1090, UI_CTL_BUTTON, uiIntDefaultButton, &IntDefaultButton, &SubIdTbl_Admin),
    ROW(1063, kDspHeaderLock, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1301, 9063, nullptr),
    ROW(3470, kDspSpecial1, UI_CTL_CHECKBOX, nullptr, nullptr, 3470, 9064, nullptr),
};

// Row 3479 stands first, and both the account mode row and the button row depend on it:
// uiInitAccountMode reads its setting and uiInitBtnRWC reads the check box itself.
const UiIdTbl UiIdTblInitRWC[UI_INIT_RWC_ROWS] = {
    ROW(3479, kDspUseAltRWC, UI_CTL_CHECKBOX, uiInitUseAltRWC, nullptr, 3479, 9262, nullptr),
    ROW(3474, kDspAccountMode, UI_CTL_COMBOBOX, uiInitAccountMode, &LbCbNormal, 3473, 9300, nullptr),
    ROW0(3581, UI_CTL_BUTTON, uiInitBtnRWC, &ButtonRWCDetail, &SubIdTbl_AdminDspByControl),
    ROW0(1064, UI_CTL_BUTTON, nullptr, &ButtonIntSubFontRWC, &SubIdTbl_Admin),
    ROW0(1065, UI_CTL_BUTTON, nullptr, &ButtonIntUserDefRWC, &SubIdTbl_Admin),
    ROW0(1090, UI_CTL_BUTTON, uiIntDefaultButton, &IntDefaultButtonRWC, &SubIdTbl_Admin),
    ROW(1063, kDspHeaderLock, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1301, 9063, nullptr),
    ROW(3470, kDspSpecial1, UI_CTL_CHECKBOX, nullptr, nullptr, 3470, 9064, nullptr),
};

// The owner mode, owner name and password rows use the same control ids and handlers as
// UiIdTblInit but other parameters, so a change to those handlers affects both pages. The last row
// has no control and serves to hook uiDlgInitRWCDisplayInit into the dialog's messages.
const UiIdTbl UiIdTblRWCDetail[UI_RWC_DETAIL_ROWS] = {
    ROW(3521, kDspPopup, UI_CTL_RADIO, uiInitChangeDdmIDProc, &RadioTblSettingType, UI_NONE, 9301,
        &SubIdTbl_AdminDspByControl),
    ROW(1061, kDspOwnerMode, UI_CTL_COMBOBOX, uiInitChangeDdmIDProc, &LbCbNormal, 1298, 9302,
        &SubIdTbl_AdminDspByControl),
    ROW(1343, kDspOwnerName, UI_CTL_EDIT, uiInitConstDetailSetForEdit, &EditTblIntOwnerNameRWC, 1299, 9303,
        &SubIdTbl_AdminDspByControl),
    ROW(1347, kDspPassword, UI_CTL_EDIT, uiInitJobOwnerPasswordProc, &EditTblConfirmUserIDPassword, 1300,
        9304, &SubIdTbl_AdminDspByControl),
    ROW(3523, kDspAccountId, UI_CTL_EDIT, uiInitChangeDdmIDProc, &EditTblAccountID, 3522, 9305,
        &SubIdTbl_AdminDspByControl),
    ROW(3531, kDspChargeUser, UI_CTL_EDIT, uiInitChangeDdmIDProc, &EditTblChargeUserID, 3529, 9252,
        &SubIdTbl_AdminDspByControl),
    ROW(3532, kDspChargePassword, UI_CTL_EDIT, uiInitChangeDdmIDProc, &EditTblChargeUserIDPassword, 3530,
        9253, &SubIdTbl_AdminDspByControl),
    ROW(3524, kDspPopup, UI_CTL_RADIO, uiInitChangeDdmIDProc, &RadioTblSettingType, UI_NONE, 9306,
        &SubIdTbl_AdminDspByControl),
    ROW(3525, kDspOption1, UI_CTL_CHECKBOX, uiInitChangeDdmIDProc, nullptr, 3525, 9307,
        &SubIdTbl_AdminDspByControl),
    ROW(3526, kDspOption2, UI_CTL_CHECKBOX, uiInitChangeDdmIDProc, nullptr, 3526, 9308,
        &SubIdTbl_AdminDspByControl),
    ROW(3527, kDspOption3, UI_CTL_CHECKBOX, uiInitChangeDdmIDProc, nullptr, 3527, 9309,
        &SubIdTbl_AdminDspByControl),
    ROW0(3534, UI_CTL_BUTTON, nullptr, &IntOKButton, &SubIdTbl_AdminDspByControl),
    ROW0(3533, UI_CTL_BUTTON, nullptr, &IntDefaultButton, &SubIdTbl_AdminDspByControl),
    ROW0(UI_NONE, 0, uiDlgInitRWCDisplayInit, nullptr, nullptr),
};

// Pairs of control id and help id, closed by 0, 0. A label and its control share one help id: 1298
// and 1061 both lead to 40070.
const DWORD UiHelpInit[] = {1298, 40070, 1061, 40070, 1299, 40080, 1343, 40080, 1300, 40090,
                            1347, 40090, 1301, 40100, 1063, 40100, 3470, 40110, 1064, 4030,
                            1065, 4040,  1090, 1540,  3473, 42420, 3474, 42420, 0,    0};
const DWORD UiHelpInitRWC[] = {3473,  42420, 3474, 42420, 3581, 42410, 1301, 40100, 1063,  40100, 3470,
                               40110, 1064,  4030, 1065,  4040, 1090,  1540, 3479,  42430, 0,     0};
const DWORD UiHelpRWCDetail[] = {3521,  42510, 1298,  40070, 1061,  40070, 1299,  40080, 1343,  40080, 1300,
                                 40090, 1347,  40090, 3522,  42530, 3523,  42530, 3529,  42580, 3531,  42580,
                                 3530,  42590, 3532,  42590, 3524,  42520, 3525,  42540, 3526,  42550, 3527,
                                 42560, 3534,  1520,  3533,  1540,  1091,  1530,  1341,  7777,  0,     0};

// Finds the setting for a control in the current account mode: control 3523 gives 5166 in mode 0
// and 5167 in mode 1. A result of 0 means that no row matches, and uiInitChangeDdmIDProc then
// leaves the row as the common handler treats it.
WORD uiInit_SettingByAccountMode(DWORD accountMode, int controlId) {
    for (const uiSelectInfoChangeDdmId& row : SelectInfoChangeDdmIdTable)
        if (row.accountMode == accountMode && int(row.controlId) == controlId)
            return WORD(row.settingId);
    return 0;
}

// ---- Handlers ----------------------------------------------------------------------------

BOOL local_NoPermissionDimout(uiMsgInfo* info, WORD settingId) {
    if (info == nullptr || settingId != kPopupUser)
        return FALSE;
    const bool popup = l_number(info, kPopupUser) != 0;
    const int fields[] = {1061, 1343, 1347, 3523, 3531};
    for (int id : fields)
        l_showControl(info, id, popup ? kActionDim : kActionNone);
    // The password edit is only dimmed here, never opened, because whether it opens depends on the
    // charge user text, which uiInitChangeDdmIDProc checks.
    if (popup)
        l_showControl(info, kCtlChargePassword, kActionDim);
    for (int id : {3525, 3526, 3527})
        l_showControl(info, id, popup ? kActionNone : kActionDim);
    return TRUE;
}

INT_PTR uiInitChangeDdmIDProc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const DWORD mode = l_number(info, kAccountMode);
    const WORD setting = uiInit_SettingByAccountMode(mode, row->controlId);
    const bool activation = l_activation(message, lParam);
    // The setting is chosen before the common handler runs, so that the control shows the value
    // belonging to the current account mode.
    if (activation && setting != 0)
        l_showSetting(info, row, setting);
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!activation || setting == 0)
        return result;
    // With the accounting capability the locking is left to the radio rows through
    // local_NoPermissionDimout. Without it each row locks itself, and only in account mode 0; in
    // mode 1 it stays open to the user.
    if (!info->permission) {
        if (l_capability(info, kCapAccounting))
            local_NoPermissionDimout(info, setting);
        else if (mode == 0)
            l_enableWithLabel(info, row, FALSE);
    }
    // The password edit is usable only with a user ID in 3531. The text is read after the common
    // handler has run, so it is the one now shown. A hidden password edit is left alone.
    if (setting == kChargeUserAdmin || setting == kChargeUserUser) {
        const bool empty = l_text(GetDlgItem(info->dialog, kCtlChargeUser), kChargeUserReadChars).empty();
        if (l_shown(GetDlgItem(info->dialog, kCtlChargePassword)))
            l_showControl(info, kCtlChargePassword, empty ? kActionDim : kActionNone);
    }
    return result;
}

// Builds the name to display as user\computer, or as the user alone when the accounting capability
// is present. Missing capability words count as no accounting, so the computer is added. It
// returns FALSE for a missing buffer and otherwise the result of the final cut.
BOOL local_DspMakeJOAUOwnerName(const DWORD* capabilities, const EditInfo* edit, DWORD maxBytes, LPWSTR out,
                                DWORD outChars) {
    if (out == nullptr || outChars == 0)
        return FALSE;
    WCHAR user[UNLEN + 1] = {};
    qdLib_GetUserName(user, UNLEN + 1);
    // A name with characters the edit does not accept is replaced as a whole, not filtered. The
    // zeroed buffer makes an unread user name empty, which also leads to the substitute.
    std::u16string name = l_isComposedLegal(edit, user) ? std::u16string(user) : u"UnknownUser";
    if (capabilities == nullptr || !qdLib_CheckCapability(capabilities, kCapAccounting)) {
        WCHAR computer[MAX_COMPUTERNAME_LENGTH + 2] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 2;
        const bool read = GetComputerNameW(computer, &size) != FALSE;
        name += u"\\";
        name += read && l_isComposedLegal(edit, computer) ? std::u16string(computer) : u"UnknownHost";
    }
    // Two limits apply: first the buffer, where 64 characters leave 63 plus the terminator, so
    // that the copy fits; then maxBytes, applied by uiCom_CutString.
    if (name.size() >= outChars)
        name.resize(outChars - 1);
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return uiCom_CutString(maxBytes, out) != 0;
}

// Runs the owner name edit, which shows a stored name, the composed name or nothing, depending on
// account mode and owner mode. Only a stored name can be edited; for the function ids the edit is
// read-only and its text is not committed.
INT_PTR uiInitConstDetailSetForEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    const DWORD mode = l_number(info, kAccountMode);
    DWORD ownerMode = 0;
    // The choice needs an owner mode. On a dialog without row 1061, or when the mode cannot be
    // read, the edit is hidden and the common handler is not called.
    if (uiSameIdTbl(dialog, info->dlgNo, kCtlOwnerMode) == nullptr || !l_ownerMode(info, mode, &ownerMode)) {
        ShowWindow(edit, SW_HIDE);
        return 0;
    }
    uiData* data = uiGetUiData(dialog);
    // Recorded only on page entry and not on an update, so the UI data keeps the owner mode from
    // before any choice made on the page.
    if (l_setActive(message, lParam) && data != nullptr)
        uiData_SetOwnerNameBeforeSelection(data, WORD(ownerMode));
    const bool activation = l_activation(message, lParam);
    const auto* table = static_cast<const EditTbl*>(typeParam);
    const EditInfo* editInfo = table != nullptr ? table->info : nullptr;
    WORD shown = UI_FUNC_NOTHING;
    if (activation) {
        shown = l_lookupOwnerTable(SelectInfoUserID, mode, ownerMode);
        // Owner mode 0 asks for the composed name, which needs its own capability; without that
        // the edit shows nothing.
        if (ownerMode == 0 && !l_capability(info, kCapComposedOwner))
            shown = UI_FUNC_NOTHING;
        l_showSetting(info, row, shown);
        if (shown < UI_FUNC_ID_FIRST) {
            LONG minimum = 0, maximum = 0;
            // The limit is set only for a positive maximum, because EM_LIMITTEXT with 0 would
            // raise the limit to the control's largest size instead of blocking input.
            if (uiGetMinMax(info, row, &minimum, &maximum) && maximum > 0)
                SendMessageW(edit, EM_LIMITTEXT, WPARAM(maximum), 0);
        }
    }
    // This check must come before l_showsFunction, which ends UI_MSG_OK_CHECK for function ids;
    // after it, an empty edit showing a function would pass. An empty name is accepted only when
    // the popup setting of the account mode is nonzero. Otherwise the user gets a warning and the
    // 1 is both stored and returned.
    if (message == UI_MSG_OK_CHECK && l_capability(info, kCapAccounting)) {
        const DWORD popup = l_number(info, mode != 0 ? kPopupUser : kPopupAdmin);
        if (popup == 0 && l_text(edit, kOwnerNameReadChars).empty()) {
            uiMsgWindow(dialog, int(kCaptionWarning), nullptr, MB_OK | MB_ICONWARNING, int(kMsgEmptyUserId),
                        nullptr);
            uiMsgInf_SetCtrRet(info, 1);
            return 1;
        }
    }
    if (l_showsFunction(info, row, message, lParam))
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (activation) {
        // The composed name is written after the common handler, so that it is the text left in
        // the edit. Without edit information the limit is 31.
        if (shown == UI_FUNC_COMPOSED_OWNER) {
            WCHAR name[64] = {};
            const DWORD limit = editInfo != nullptr ? editInfo->maxLength : 31;
            if (local_DspMakeJOAUOwnerName(l_capabilities(info), editInfo, limit, name, 64))
                SetWindowTextW(edit, name);
        }
        // Sent on every activation with either value, so an edit that was read-only for a function
        // becomes writable again when a stored name is shown.
        SendMessageW(edit, EM_SETREADONLY, shown >= UI_FUNC_ID_FIRST, 0);
        if (!info->permission && mode == 0 && l_shown(edit))
            l_enableWithLabel(info, row, FALSE);
    }
    return result;
}

// Runs the password edit. Activation and update choose the setting by account mode, owner mode and
// capability; other messages go straight to the common handler with the parameter that fits the
// setting now shown.
INT_PTR uiInitJobOwnerPasswordProc(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                   const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_showsFunction(info, row, message, lParam))
        return 0;
    if (!l_activation(message, lParam))
        return l_default(info, message, wParam, lParam, row, l_passwordParam(info, row, typeParam));
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    const DWORD mode = l_number(info, kAccountMode);
    DWORD ownerMode = 0;
    if (uiSameIdTbl(dialog, info->dlgNo, kCtlOwnerMode) == nullptr || !l_ownerMode(info, mode, &ownerMode)) {
        ShowWindow(edit, SW_HIDE);
        return 0;
    }
    WORD shown = l_lookupOwnerTable(SelectInfoUserIDPassword, mode, ownerMode);
    if (ownerMode == 0 && !l_capability(info, kCapComposedOwner))
        shown = UI_FUNC_NOTHING;
    // The scrambled capability swaps the plain setting for its counterpart: 5148 becomes 5161 and
    // 5152 becomes 5160. UI_FUNC_NOTHING passes unchanged.
    if (l_capability(info, kCapScrambledOwnerPassword)) {
        if (shown == kPasswordUser)
            shown = kPasswordScrambledUser;
        else if (shown == kPasswordAdmin)
            shown = kPasswordScrambledAdmin;
    }
    l_showSetting(info, row, shown);
    const void* param = l_passwordParam(info, row, typeParam);
    const WORD modeSetting = mode != 0 ? kOwnerModeUser : kOwnerMode;
    // For UI_MSG_UPDATE the lParam points to a list of changed ids that ends with 0. It is
    // searched in addition to the list in info, and a null list is skipped.
    const auto* changed = message == UI_MSG_UPDATE ? reinterpret_cast<const WORD*>(lParam) : nullptr;
    bool modeChanged = uiSearchChangedId(info, modeSetting) != FALSE;
    for (const WORD* id = changed; id != nullptr && *id != 0 && !modeChanged; ++id)
        modeChanged = *id == modeSetting;
    // After a change of owner mode the stored password is overwritten, so that it does not carry
    // over to the new mode. This happens before the common handler draws the edit. If storing
    // fails, the handler returns 1 and the edit is not redrawn.
    if (modeChanged && shown < UI_FUNC_ID_FIRST) {
        uiDmData* dm = uiGetNowDmData(dialog, row);
        LPWORD ids = nullptr;
        const WCHAR empty[1] = {0};
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(empty);
        if (dm != nullptr && uiSetRightData(info, nullptr, dm, nullptr, &slot, &ids) == UI_SET_ERROR)
            return 1;
        uiFreeChangedIds(ids);
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, param);
    SendMessageW(edit, EM_SETREADONLY, shown >= UI_FUNC_ID_FIRST, 0);
    // Without permission a hide action on the current setting removes edit and label. Otherwise
    // the edit is disabled unless it shows 5148 or 5161, the user's own passwords, which stay
    // open.
    if (!info->permission) {
        WORD action = 0;
        if (uiGetNowFuncConst(dialog, row, &action, nullptr) && action == kActionHide) {
            ShowWindow(edit, SW_HIDE);
            if (row->labelId != UI_NONE)
                ShowWindow(GetDlgItem(dialog, row->labelId), SW_HIDE);
        } else if (l_shown(edit) && shown != kPasswordUser && shown != kPasswordScrambledUser) {
            l_enableWithLabel(info, row, FALSE);
        }
    }
    return result;
}

INT_PTR uiIntDefaultButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (info->permission || message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    // Without permission only the user's own owner settings go back to their defaults.
    const WORD ids[] = {5178, 5150, 5148, 5161};
    // The first setting that cannot be reset ends the handler with 1, before any change is
    // reported.
    for (WORD id : ids)
        if (!cdmSetDefaultData(info->ddd, info->devmode, id, info->printerData))
            return 1;
    // The list of changed ids ends with 0 in slot 4, so the allocation for four ids must have room
    // for five WORDs. It is handed to uiSetUpDateMsgInfo and not freed here.
    LPWORD changed = uiAllocChangedIds(4);
    if (changed != nullptr) {
        std::memcpy(changed, ids, sizeof ids);
        changed[4] = 0;
    }
    uiSetUpDateMsgInfo(info, 1, changed, row);
    SetFocus(GetDlgItem(info->dialog, row->controlId));
    return 0;
}

INT_PTR uiInitUseAltRWC(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool activation = l_activation(message, lParam);
    const uiData* data = uiGetUiData(info->dialog);
    const bool available = data != nullptr && uiData_GetEnableAltRWC(data);
    // The action is set before the common handler runs so that it is in place for the display: 0
    // when the option is available, 6 to hide it.
    if (activation)
        uiTabSetFuncConstAction(info->dialog, kUseAltRWC, available ? kActionNone : kActionHide);
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // A setting the description does not describe gets no display from the framework.
    if (activation && !available)
        ShowWindow(GetDlgItem(info->dialog, row->controlId), SW_HIDE);
    return result;
}

// Dims the account mode while setting 5186 is on. This applies only with permission and with the
// alternative enabled in the UI data; in other cases the action already set for 5163 is left
// untouched.
INT_PTR uiInitAccountMode(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_activation(message, lParam)) {
        const uiData* data = uiGetUiData(info->dialog);
        if (info->permission && data != nullptr && uiData_GetEnableAltRWC(data))
            uiTabSetFuncConstAction(info->dialog, kAccountMode,
                                    l_number(info, kUseAltRWC) != 0 ? kActionDim : kActionNone);
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiInitBtnRWC(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (l_activation(message, lParam)) {
        const uiData* data = uiGetUiData(info->dialog);
        // The state comes from check box 3479 and not from its setting, so the box must already
        // have been filled. The button is enabled while the box is unchecked, and this follows the
        // common handler so that the result stands.
        if (data != nullptr && uiData_GetEnableAltRWC(data))
            EnableWindow(GetDlgItem(info->dialog, row->controlId),
                         IsDlgButtonChecked(info->dialog, kCtlUseAltRWC) != BST_CHECKED);
    }
    return result;
}

INT_PTR uiDlgInitRWCDisplayInit(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, LPARAM lParam,
                                const UiIdTbl* /*row*/, const void* /*typeParam*/) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    // In account mode 0 a user without permission gets the whole dialog dimmed, including the
    // buttons 3533 and 3534. This happens on page entry only; in other modes the row handlers
    // decide control by control.
    if (l_setActive(message, lParam) && !info->permission && l_number(info, kAccountMode) == 0) {
        const int ids[] = {1061, 1343, 1347, 3523, 3531, 3532, 3525, 3526, 3527, 3521, 3524, 3533, 3534};
        for (int id : ids)
            uiUpdateDisplayByConstAction(GetDlgItem(dialog, id), kActionDim);
    }
    // Both steps are needed: the action recorded for the four settings is there for later
    // displays, while ShowWindow removes the controls and labels already on the screen. Both
    // account modes' ids are covered, so a change of mode does not bring the fields back.
    if (l_activation(message, lParam) && l_capability(info, kCapNoChargeUser)) {
        ShowWindow(GetDlgItem(dialog, 3528), SW_HIDE);
        for (WORD id : {5179, 5180, 5181, 5182})
            uiTabSetFuncConstAction(dialog, id, kActionHide);
        for (int id : {kCtlChargeUser, kCtlChargePassword, 3529, kCtlChargePasswordLabel})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    }
    return 0;
}
