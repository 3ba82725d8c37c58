// The Detail tab (dialog 13): the configuration list with its value selector and help
// text, the mail notice and its address, the application zoom and the buttons to the font
// and version dialogs; and the font dialog (4) that its font button opens.
#include "tabs/detail_tab.h"

#include <algorithm>
#include <string>

#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "qdlib/qdlib_memory.h"
#include "winapi/property_sheets.h"

namespace {

constexpr int kDlgNoDetail = 13;
constexpr int kDlgNoFont = 4;
constexpr int kDlgNoVersion = 8;

constexpr int kMailNoticeCheck = 3292;
constexpr int kMailAddressEdit = 3294;
constexpr int kConfigList = 3300;
constexpr int kValueCombo = 3303;
constexpr int kValueLabel = 3304;
constexpr int kZoomLabel = 3305;
constexpr int kZoomUnit = 1185;
constexpr int kZoomEdit = 1010;
constexpr int kMonitorNote = 3302;
constexpr int kValueNote = 3309;

constexpr WORD kSettingZoom = 11;
constexpr WORD kSettingAppZoom = 1324;
constexpr WORD kSettingJobMonitor = 1321;
constexpr WORD kSettingNoValues = 1854;
constexpr WORD kSettingPrintQuality = 443;
constexpr WORD kFunctionNothing = 36905;
constexpr WORD kFunctionVersion = 36900;

constexpr UINT kCaption = 265;
constexpr UINT kNoChoices = 392;
constexpr UINT kRangeMessage = 700;
constexpr UINT kEmptyAddress = 739;
constexpr UINT kEmptyAddressEnd = 740;
constexpr UINT kEmptyAddressMiddle = 742;
constexpr int kMailChars = 128;
constexpr int kMessageChars = 512;

// True at the two moments the tab's contents are brought up to date. PSN_SETACTIVE is an unsigned
// constant that stands for -200, hence the cast to int before comparing.
bool l_isActivation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

bool l_isKillActive(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_KILLACTIVE);
}

// Passes a message on to the framework's common handling. The row handlers below do their own work
// before or after this call, and a handler that returns without it suppresses the common handling.
INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// The buffer starts zeroed, so a string that cannot be loaded comes back empty. Longer strings are
// cut to 511 characters.
std::u16string l_string(HWND dialog, UINT id) {
    WCHAR text[kMessageChars] = {};
    LoadStringW(uiGetDlgHInst(dialog), id, text, kMessageChars);
    return text;
}

// The setting the configuration list shows now, 0 when none.
WORD l_selectedSetting(HWND dialog) {
    const UiIdTbl* list = uiSameIdTbl(dialog, kDlgNoDetail, kConfigList);
    return list != nullptr ? uiTab_GetNowFuncID(dialog, list) : 0;
}

void l_action(HWND dialog, int controlId, WORD action) {
    uiUpdateDisplayByConstAction(GetDlgItem(dialog, controlId), action);
}

// The name of the setting a row shows, as the label of its message.
std::u16string l_functionName(HWND dialog, int controlId) {
    const UiIdTbl* row = uiSameIdTbl(dialog, kDlgNoDetail, controlId);
    LPWSTR name = row != nullptr ? uiGetPosFuncName(dialog, row, 0) : nullptr;
    return name != nullptr ? name : u"";
}

// A missing edit counts as empty, while blanks count as text. The buffer has one place more than
// the address length for the terminator.
bool l_editEmpty(HWND edit) {
    WCHAR text[kMailChars + 1] = {};
    return edit == nullptr || GetWindowTextW(edit, text, kMailChars + 1) == 0 || text[0] == 0;
}

// Mail notice on, no address: the message, and the focus goes to the address.
void l_emptyAddressMessage(HWND dialog) {
    const std::u16string notice = l_functionName(dialog, kMailNoticeCheck);
    const std::u16string middle = l_string(dialog, kEmptyAddressMiddle);
    const std::u16string address = l_functionName(dialog, kMailAddressEdit);
    const std::u16string end = l_string(dialog, kEmptyAddressEnd);
    LPWSTR text = nullptr;
    // The message is built in memory that uiMakeMsg hands over, so it is freed here after the box
    // closes. The focus moves to the address even when no message could be made.
    if (uiMakeMsg(nullptr, &text, kMessageChars, kEmptyAddress, notice.c_str(), middle.c_str(),
                  address.c_str(), end.c_str()) == 1) {
        uiMsgWindow(dialog, int(kCaption), nullptr, MB_ICONEXCLAMATION, UI_NONE, text);
        qdlib_MemFree(text);
    }
    SetFocus(GetDlgItem(dialog, kMailAddressEdit));
}

// The notice asks for an address that the enabled address edit does not hold.
bool l_addressMissing(HWND dialog) {
    HWND edit = GetDlgItem(dialog, kMailAddressEdit);
    return edit != nullptr && IsWindowEnabled(edit) &&
           IsDlgButtonChecked(dialog, kMailNoticeCheck) == BST_CHECKED && l_editEmpty(edit);
}

// The zoom edit's text read as a number within the edit's length, equal to setting 11.
bool l_zoomUnchanged(uiMsgInfo* info, const UiIdTbl* row, LONG* value) {
    // True means the typed number is already the stored one, so a range check on it judges the
    // setting itself. Callers rely on value only after a true result.
    HWND edit = GetDlgItem(info->dialog, row->controlId);
    WCHAR text[16] = {};
    // The count includes the terminator: a maximum length of 3 asks for 4 and reads three
    // characters. The limit of 16 keeps a longer setting within the buffer.
    if (edit == nullptr ||
        GetWindowTextW(edit, text, int(std::min<DWORD>(EditInfoAppZoom.maxLength + 1, 16))) == 0)
        return false;
    LONG typed = 0;
    if (uiEditGetFloatData(text, &typed, 0, EditInfoAppZoom.flags) != 1)
        return false;
    DWORD stored = 0;
    if (!ddm_GetNumber(kSettingZoom, info->devmode, info->printerData, &stored))
        return false;
    *value = typed;
    return typed == LONG(stored);
}

// The edit is in the middle of its own check (its message box or its spin button).
bool l_editBusy(HWND dialog, const UiIdTbl* row) {
    // A message box takes the focus from the edit and so raises another EN_KILLFOCUS. Testing
    // these flags keeps uiDspDtl_AppZoomEdit from starting a second check inside the first.
    const uiEditKeepData* keep = uiEditGetKeepData(dialog, row->controlId);
    return keep != nullptr && (keep->msgBusy != 0 || keep->spinBusy != 0);
}

// Both limits belong to the range. When no range can be had the result is false, and minimum and
// maximum are not to be used.
bool l_outOfRange(uiMsgInfo* info, const UiIdTbl* row, LONG value, LONG* minimum, LONG* maximum) {
    return uiGetMinMax(info, row, minimum, maximum) && (value < *minimum || value > *maximum);
}

} // namespace

// ---- Rows -----------------------------------------------------------------------------------

#define DTL_ONE(name, id) const uiDspInfo name[] = {{id, 3}}
DTL_ONE(DspInfoDtlBlank, 1334);
DTL_ONE(DspInfoDtlToner, 1320);
DTL_ONE(DspInfoDtlPrintMode, 458);
DTL_ONE(DspInfoDtlMailNotice, 5146);
DTL_ONE(DspInfoDtlMailAddress, 5147);
DTL_ONE(DspInfoDtlJobType, 456);
DTL_ONE(DspInfoDtlZoom, 11);
#undef DTL_ONE
const uiDspInfo DspInfoDtlVersion[] = {{kFunctionVersion, 0}};

// The configuration list, the value selector and the help text all use this table, and
// uiDspDtl_ConfigSet searches it by setting number to find the position to show. A further setting
// also needs UI_DETAIL_CONFIG_ENTRIES raised. The closing entry carries no setting; it is what the
// selector is turned to when the list stands on 1854.
const uiDspInfo DspInfoDtlConfig[UI_DETAIL_CONFIG_ENTRIES] = {
    {457, 3},  {1332, 3}, {1324, 3}, {1333, 3}, {440, 3},  {1321, 3}, {1331, 3},
    {1341, 3}, {1854, 3}, {1318, 3}, {1307, 3}, {1310, 3}, {1316, 3}, {455, 3},
    {454, 3},  {1293, 3}, {1294, 3}, {1284, 3}, {1302, 3}, {330, 3},  {1319, 3},
    {443, 3},  {345, 3},  {1325, 3}, {386, 3},  {1342, 3}, {464, 3},  {1343, 3},
    {1861, 3}, {1344, 3}, {1345, 3}, {1862, 3}, {1347, 3}, {1348, 3}, {kFunctionNothing, 0}};

const EditTbl EditTblMailAddress = {&EditInfoMailAddress};
const EditTbl EditTblAppZoom = {&EditInfoAppZoom};

namespace {
const uiDialogEntry kFontDialogEntries[] = {{869, uiDlgFont, kDlgNoFont, UI_NONE, 0}, {}};
const uiMakeDialogTbl kFontDialog = {kFontDialogEntries, 0, 0};
const uiDialogEntry kVersionDialogEntries[] = {{510, uiDlgVersion, kDlgNoVersion, UI_NONE, 0}, {}};
const uiMakeDialogTbl kVersionDialog = {kVersionDialogEntries, 0, 0};
} // namespace
const uiButtonTbl ButtonDtlConfigFont = {UI_BTN_DIALOG, &kFontDialog};
const uiButtonTbl ButtonDtlVersion = {UI_BTN_DIALOG, &kVersionDialog};

// Ties each control to its settings, its handler and its label. A null handler leaves the control
// without one of its own. The zoom edit and its spin button both stand on setting 11, so one
// action set for that setting reaches both.
const UiIdTbl UiIdTblDetail[UI_DETAIL_ROWS] = {
    {3290, 1, DspInfoDtlBlank, UI_CTL_CHECKBOX, nullptr, nullptr, 3290, 9024, nullptr},
    {1044, 1, DspInfoDtlToner, UI_CTL_CHECKBOX, nullptr, nullptr, 1044, 9025, nullptr},
    {3295, 1, DspInfoDtlPrintMode, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 3291, 9026, nullptr},
    {3292, 1, DspInfoDtlMailNotice, UI_CTL_CHECKBOX, nullptr, nullptr, 3292, 9027, nullptr},
    {3294, 1, DspInfoDtlMailAddress, UI_CTL_EDIT, uiDspDtl_MailAddressEdit, &EditTblMailAddress, 3293, 9028,
     nullptr},
    {3297, 1, DspInfoDtlJobType, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 3296, 9029, nullptr},
    {kConfigList, UI_DETAIL_CONFIG_ENTRIES, DspInfoDtlConfig, UI_CTL_LISTBOX, uiDspDtl_ConfigList,
     &UiLbCbTblDtlConst, UI_NONE, UI_NONE, &SubIdTbl_Admin},
    {kValueCombo, UI_DETAIL_CONFIG_ENTRIES, DspInfoDtlConfig, UI_CTL_COMBOBOX, uiDspDtl_ConfigSet,
     &LbCbNormal, kValueLabel, 9030, nullptr},
    {3310, UI_DETAIL_CONFIG_ENTRIES, DspInfoDtlConfig, UI_CTL_HELP_TEXT, nullptr, &HelpStrDtlHelp, UI_NONE,
     UI_NONE, &SubIdTbl_Admin},
    {kZoomEdit, 1, DspInfoDtlZoom, UI_CTL_EDIT, uiDspDtl_AppZoomEdit, &EditTblAppZoom, UI_NONE, UI_NONE,
     nullptr},
    {1760, 1, DspInfoDtlZoom, UI_CTL_SPIN, nullptr, &SpinTblAppZoom, UI_NONE, UI_NONE, nullptr},
    {3311, 0, nullptr, UI_CTL_BUTTON, uiDspDtl_FontBtn, &ButtonDtlConfigFont, UI_NONE, UI_NONE,
     &SubIdTbl_Admin},
    {3312, 1, DspInfoDtlVersion, UI_CTL_BUTTON, uiDspDtl_VersionBtn, &ButtonDtlVersion, UI_NONE, UI_NONE,
     &SubIdTbl_Admin},
    {UI_ID_DEFAULT, 0, nullptr, UI_CTL_BUTTON, uiDspDtl_Default, &DtlButtonDefault, UI_NONE, UI_NONE,
     nullptr},
};

// Pairs of control and help topic, closed by two zeros. A label and its control share a topic:
// 3291 and 3295 both lead to 98050. A new control needs its own pair here.
const DWORD DtlHelpPairs[] = {3290, 98010, 1044, 98020, 3291, 98050, 3295, 98050, 3292, 98030,
                              3293, 98040, 3294, 98040, 3296, 98060, 3297, 98060, 3298, 98070,
                              3299, 98080, 3300, 98080, 3301, 98090, 3304, 98090, 3303, 98090,
                              3305, 98100, 1010, 98100, 1760, 98100, 1185, 98100, 3302, 98110,
                              3308, 98120, 3311, 98130, 3312, 98140, 1090, 1540,  0,    0};
// Holds nothing but the end mark, so no control of this tab is listed.
const int uiDimOutDetAll[] = {UI_NONE};

// ---- Handlers ---------------------------------------------------------------------------------

INT_PTR uiDspDtl_ConfigList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    // Without permission a double click steps no value.
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && !info->permission)
        return 0;
    const bool activation = l_isActivation(message, lParam);
    if (activation) {
        uiData* data = uiGetUiData(dialog);
        const bool monitor = data != nullptr && data->jobMonitor != 0;
        // Setting 1321 is offered only when the sheet's jobMonitor is set. This has to come before
        // l_default, so that the common handling already finds the action in place when it serves
        // the list.
        uiTabSetFuncConstAction(dialog, kSettingJobMonitor, monitor ? CNST_ACTION_NONE : CNST_ACTION_HIDE);
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The zoom field and the notes are brought in line only on activation; for other messages the
    // common result is all there is.
    if (!activation)
        return result;
    // Read after l_default, because the common handling may have changed what the list shows.
    const WORD selected = l_selectedSetting(dialog);
    // The zoom field stays hidden unless 1324 is selected. Then it is dimmed when that setting is
    // 0 or permission is missing, and open otherwise: with 1324 at 1 and permission given, the
    // action is CNST_ACTION_NONE.
    WORD zoom = CNST_ACTION_HIDE;
    if (selected == kSettingAppZoom) {
        DWORD on = 0;
        ddm_GetNumber(kSettingAppZoom, info->devmode, info->printerData, &on);
        zoom = on == 0 || !info->permission ? CNST_ACTION_DIM : CNST_ACTION_NONE;
    }
    // The zoom field's rows follow the function's action; its two statics follow here.
    uiTabSetFuncConstAction(dialog, kSettingZoom, zoom);
    l_action(dialog, kZoomLabel, zoom);
    l_action(dialog, kZoomUnit, zoom);
    // Note 3302 appears only with setting 1321 and note 3309 with everything but 1854, so both
    // have to be set again at each activation.
    l_action(dialog, kMonitorNote, selected == kSettingJobMonitor ? CNST_ACTION_NONE : CNST_ACTION_HIDE);
    l_action(dialog, kValueNote, selected == kSettingNoValues ? CNST_ACTION_HIDE : CNST_ACTION_NONE);
    return result;
}

// Turns the value selector to the setting that the configuration list shows, then lets the common
// handling fill it, and finally corrects the display where there is nothing to choose or no
// permission to change it.
INT_PTR uiDspDtl_ConfigSet(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    const bool activation = l_isActivation(message, lParam);
    bool switched = true;
    if (activation) {
        // Setting 1854 is exchanged for the table's closing entry before the search, so the
        // selector is not turned to 1854 itself.
        WORD shown = l_selectedSetting(dialog);
        if (shown == kSettingNoValues)
            shown = kFunctionNothing;
        int position = 0;
        // Each step needs the one before it: a shown setting, its position in the table, the move
        // to that position, and then the selection data there. A failure at any of them means
        // there are no values to offer.
        switched = shown != 0 && uiSerchDispInfoNum(row, shown, &position) &&
                   uiTabSetDspPos(dialog, row, position) && uiGetNowSelInfo(dialog, row) != nullptr;
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!activation)
        return result;
    HWND combo = GetDlgItem(dialog, row->controlId);
    if (!switched) {
        // Comes after l_default so that whatever it left in the selector is removed. The label
        // then says that there is no choice, and both are dimmed.
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(GetDlgItem(dialog, kValueLabel), l_string(dialog, kNoChoices).c_str());
        l_action(dialog, row->controlId, CNST_ACTION_DIM);
        l_action(dialog, kValueLabel, CNST_ACTION_DIM);
    } else if (!info->permission) {
        l_action(dialog, row->controlId, CNST_ACTION_DIM);
        l_action(dialog, kValueLabel, CNST_ACTION_DIM);
    }
    return result;
}

// Stops the tab from being left while the mail notice is on and its address is empty. A disabled
// edit is not checked.
INT_PTR uiDspDtl_MailAddressEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    if (l_isKillActive(message, lParam) && IsWindowEnabled(GetDlgItem(dialog, row->controlId))) {
        uiData* data = uiGetUiData(dialog);
        // The flag lets one leaving pass without the address check and is cleared as it is used,
        // so the next attempt is checked again.
        if (data != nullptr && uiData_GetSkipNULLCheck(data)) {
            uiData_SetSkipNULLCheck(data, 0);
        } else if (l_addressMissing(dialog)) {
            // This path returns 1 without reaching l_default, so the edit's data is released here
            // first.
            l_emptyAddressMessage(dialog);
            uiEditFreeEditData(info, row);
            return 1;
        }
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// The font dialog opens through l_default. Returning before that call keeps it closed until the
// address has been entered.
INT_PTR uiDspDtl_FontBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == WM_COMMAND && l_addressMissing(info->dialog)) {
        l_emptyAddressMessage(info->dialog);
        return 0;
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiDspDtl_VersionBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Only a command that comes while the button itself has the focus sets the flag. It must be
    // set before l_default runs, and uiDspDtl_MailAddressEdit takes it back when it next handles a
    // leaving with the edit enabled.
    if (message == WM_COMMAND && GetFocus() == GetDlgItem(info->dialog, row->controlId))
        if (uiData* data = uiGetUiData(info->dialog))
            uiData_SetSkipNULLCheck(data, 1);
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// Guards the zoom range at two moments: when the tab is left with the focus still in the edit, and
// when the edit loses the focus. Only a number equal to the stored setting is judged here; any
// other text goes on to the common handling.
INT_PTR uiDspDtl_AppZoomEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    LONG value = 0, minimum = 0, maximum = 0;
    if (l_isKillActive(message, lParam) && GetFocus() == edit) {
        if (l_zoomUnchanged(info, row, &value) && l_outOfRange(info, row, value, &minimum, &maximum)) {
            // Moving the focus to the unit text makes the edit send EN_KILLFOCUS, and the branch
            // below then shows the message and takes the focus back. That is why no message is
            // shown here.
            SetFocus(GetDlgItem(dialog, kZoomUnit));
            return 1;
        }
    } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS && !l_editBusy(dialog, row)) {
        if (l_zoomUnchanged(info, row, &value) && l_outOfRange(info, row, value, &minimum, &maximum)) {
            WCHAR low[16] = {}, high[16] = {};
            // to_string yields narrow characters and the message needs wide ones, so the digits
            // are copied singly into zeroed buffers. Stopping at 15 keeps the terminator; the
            // longest LONG, -2147483648, takes 11.
            const std::string lowText = std::to_string(long(minimum)),
                              highText = std::to_string(long(maximum));
            for (size_t i = 0; i < lowText.size() && i < 15; ++i)
                low[i] = WCHAR(lowText[i]);
            for (size_t i = 0; i < highText.size() && i < 15; ++i)
                high[i] = WCHAR(highText[i]);
            const std::u16string name = l_functionName(dialog, row->controlId);
            LPWSTR text = nullptr;
            if (uiMakeMsg(nullptr, &text, kMessageChars, kRangeMessage, name.c_str(), low, high) == 1) {
                uiMsgWindow(dialog, int(kCaption), nullptr, MB_ICONEXCLAMATION, UI_NONE, text);
                qdlib_MemFree(text);
            }
            // Puts the user back in the edit to correct the number. Returning 1 here leaves out
            // the common handling for this loss of focus.
            SetFocus(edit);
            return 1;
        }
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (l_isActivation(message, lParam) && !info->permission) {
        WORD action = 0;
        uiCheckFuncConst(dialog, row, &action);
    }
    return result;
}

INT_PTR uiDspDtl_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // The common handling goes first, because setting 443 is derived from other settings and has
    // to follow their new values. It is left alone unless that handling reports 1.
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (message == WM_COMMAND && uiMsgInf_GetCtrRet(info) == 1)
        uiCom_SetPrtQltyByDpthAndRsltn(info, kSettingPrintQuality);
    return result;
}

// The framework writes the labels after the rows have been served and empties the
// value label for the entry without values; the label then says so again.
static void l_relabelNoChoices(HWND dialog) {
    const UiIdTbl* row = uiSameIdTbl(dialog, kDlgNoDetail, kValueCombo);
    // Only a selector that stands on an entry without selection data is relabelled. One with
    // values keeps the label the framework wrote, and one with no function at all is left as it
    // is.
    if (row == nullptr || uiGetNowSelInfo(dialog, row) != nullptr || uiTab_GetNowFuncID(dialog, row) == 0)
        return;
    const std::u16string text = l_string(dialog, kNoChoices);
    WCHAR now[64] = {};
    HWND label = GetDlgItem(dialog, kValueLabel);
    GetWindowTextW(label, now, 64);
    // This runs after every command and notification, so the text is written only when it differs,
    // which spares needless repainting. The label is disabled in either case.
    if (text != now)
        SetWindowTextW(label, text.c_str());
    EnableWindow(label, FALSE);
}

// The dispatch must come first, since it is what rewrites the value label. The label is then put
// right after the three kinds of message named here.
INT_PTR CALLBACK uiDlgDetail(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result =
        uiMsg_DispatchDialog(dialog, message, wParam, lParam, kDlgNoDetail, UI_WIND_ROOT_TAB);
    if (message == WM_COMMAND || message == WM_NOTIFY || message == UI_MSG_UPDATE)
        l_relabelNoChoices(dialog);
    return result;
}

// ---- Font dialog --------------------------------------------------------------------------------

namespace {
const int kFontRadios[] = {1035, 1036, 1037};
const uiDspInfo DspInfoFntTrueType[] = {{292, 3}};
const uiDspInfo DspInfoFntBitmap[] = {{1335, 3}};
const uiDspInfo DspInfoFntFace[] = {{384, 3}};
const uiDspInfo DspInfoFntSize[] = {{385, 3}};
constexpr int kFontNotes = 1315;
constexpr size_t kFontNotesChars = 384;
constexpr UINT kFontNoteStrings[] = {9256, 9257, 9258};
} // namespace

// All three buttons show the one setting 292, so their rows share this group table. The count must
// match the number of buttons listed.
const uiRadioTbl UiRadioTblFnt = {3, kFontRadios};

const UiIdTbl UiIdTblFont[UI_FONT_ROWS] = {
    {1035, 1, DspInfoFntTrueType, UI_CTL_RADIO, nullptr, &UiRadioTblFnt, UI_NONE, UI_NONE, nullptr},
    {1036, 1, DspInfoFntTrueType, UI_CTL_RADIO, nullptr, &UiRadioTblFnt, UI_NONE, UI_NONE, nullptr},
    {1037, 1, DspInfoFntTrueType, UI_CTL_RADIO, nullptr, &UiRadioTblFnt, UI_NONE, UI_NONE, nullptr},
    {3140, 1, DspInfoFntBitmap, UI_CTL_CHECKBOX, nullptr, nullptr, 3140, 9273, nullptr},
    {871, 1, DspInfoFntFace, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 870, 9044, nullptr},
    {1390, 1, DspInfoFntSize, UI_CTL_COMBOBOX, nullptr, &LbCbTblFntFontSize, 872, 9034, nullptr},
};
const DWORD FntHelpPairs[] = {1068, 3000, 1035, 3010, 1036, 3020, 1037, 3030, 3140, 3033, 1314,
                              3040, 869,  3050, 870,  3060, 871,  3060, 872,  3070, 1390, 3070,
                              1092, 1520, 1091, 1530, 1090, 1540, 1341, 7777, 0,    0};
// Controls of the font dialog without a row in UiIdTblFont, closed by UI_NONE.
const int uiDimOutFont[] = {1314, 1068, 1315, 1069, 1071, 1073, 869, UI_NONE};

// Runs the common set-up of a child dialog and then fills the notes from up to three strings, one
// to a line.
INT_PTR uiFntInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                        uiDspPrpInfo* dispatch) {
    const INT_PTR result = uiMsg_InitDialogChildDlg(dialog, message, wParam, lParam, dlgNo, dispatch);
    std::u16string notes;
    for (UINT id : kFontNoteStrings) {
        const std::u16string piece = l_string(dialog, id);
        // Only whole strings are added. With lengths 200, 150 and 100, the first two and their
        // line break make 352; the third would bring it to 454, above 384, so the loop stops and
        // two are shown.
        const std::u16string next = notes.empty() ? piece : notes + u"\r\n" + piece;
        if (next.size() > kFontNotesChars)
            break;
        notes = next;
    }
    SetWindowTextW(GetDlgItem(dialog, kFontNotes), notes.c_str());
    return result;
}

// Looks up the framework's handler for the message and calls it. A message without one returns
// FALSE, which leaves it to the system's own dialog handling.
INT_PTR CALLBACK uiDlgFont(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_DLG, &handler, &slot))
        return FALSE;
    // Puts uiFntInitDialog in the place of the common set-up, which it calls itself. The exchange
    // has to precede the call below, which runs whatever handler then holds.
    uiMsg_ReplaceMsgFnc(uiFntInitDialog, 1, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, kDlgNoFont, UI_WIND_CHILD_DLG, handler);
}
