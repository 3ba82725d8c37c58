// The colour profile page: rows, the two profile combos, their texts, the page's Default
// and the check of a chosen profile file.
#include "dialogs/colour_profile.h"

#include <initializer_list>
#include <string>

#include "common/color_profile_check.h"
#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "settings/setting_access.h"

namespace {

// Ties the page's controls to their settings and keeps the two profile combos in step with the
// stored flags and paths. The row table names a handler for each control that needs more than its
// control type gives. Both combo handlers follow one course: fill the list at WM_INITDIALOG,
// select what the settings hold on activation or update, then read the selection back and write
// the flags it stands for. Stored profiles are checked at WM_INITDIALOG, other files through the
// two callbacks registered there. State lives in the settings and the combo selections, so item
// positions and flag values have to agree.
constexpr WORD F = 3;
constexpr UINT kStringNone = 79;
constexpr UINT kStringSameAsMonitor = 80;
constexpr UINT kMessageOpenFailed = 381;
constexpr UINT kMessageCannotUse = 388;
constexpr UINT kCaption = 265;
constexpr int kTextChars = 256;
constexpr size_t kPathChars = 129; // 258 bytes of a profile path setting

const uiDspInfo DspProMethod[] = {{286, F}};
const uiDspInfo DspProWhitePoint[] = {{287, F}};
const uiDspInfo DspProGamma[] = {{288, F}};
const uiDspInfo DspProMonitorWanted[] = {{PRO_ID_MONITOR_WANTED, F}};
const uiDspInfo DspProImageWanted[] = {{PRO_ID_IMAGE_WANTED, F}};
// The wanted flag stands first in both combo lists because l_showFirst displays position 0.
const uiDspInfo DspProMonitor[] = {{PRO_ID_MONITOR_WANTED, F}, {PRO_ID_MONITOR_PATH, F}};
const uiDspInfo DspProImage[] = {{PRO_ID_IMAGE_WANTED, F}, {PRO_ID_IMAGE_SAME, F}, {PRO_ID_IMAGE_PATH, F}};
const int ProRadioIds[] = {1190, 1191, 1192};

// The setting count comes from sizeof, so info has to be a real array; a pointer would give a
// wrong count. The row of button 1090 has no settings and is therefore written out in full.
#define ROW(id, info, type, custom, param, label, name)                                                      \
    { id, sizeof info / sizeof info[0], info, type, custom, param, label, name, nullptr }

// The notification code is read from lParam only after the message has proved to be WM_NOTIFY,
// since lParam is no notification header for other messages.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// The buffer starts zeroed, so a string that cannot be loaded comes back as empty text. Text past
// 256 characters is cut by LoadStringW.
std::u16string l_string(HINSTANCE instance, UINT id) {
    WCHAR text[kTextChars + 1] = {};
    LoadStringW(instance, id, text, kTextChars + 1);
    return text;
}

// The stored path of a profile setting, empty when there is none.
std::u16string l_path(uiMsgInfo* info, WORD id) {
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    // A setting of another type or an empty slot counts as no path. The slot is read as a string
    // pointer, and the returned string is a copy, so it stays valid after l_clearPath has emptied
    // the setting.
    if (ddm_GetValue(id, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_STRING || slot == 0)
        return {};
    return reinterpret_cast<LPCWSTR>(slot);
}

// Empties a profile path setting: the whole field, so that no part of the old path stays.
BOOL l_clearPath(uiMsgInfo* info, WORD id) {
    WCHAR empty[kPathChars] = {};
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(empty);
    return ddm_SetValue(id, info->devmode, info->printerData, DDM_TYPE_STRING, sizeof empty, &slot) == DDM_OK;
}

// Replaces the item at the index, or appends it when the list ends just before it. The items below
// the index must exist already: CB_INSERTSTRING fails on a position beyond the end of the list.
void l_setItem(HWND combo, int index, const std::u16string& text) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    if (count > index)
        SendMessageW(combo, CB_DELETESTRING, WPARAM(index), 0);
    SendMessageW(combo, CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text.c_str()));
}

void l_removeItem(HWND combo, int index) {
    // The count test makes removal harmless when the item was never added, as on a page without a
    // stored profile.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) > index)
        SendMessageW(combo, CB_DELETESTRING, WPARAM(index), 0);
}

// CB_SETCURSEL raises no CBN_SELCHANGE, so the selections the handlers make themselves do not come
// back here as a user's change.
bool l_isComboChange(UINT message, WPARAM wParam, int controlId) {
    return message == WM_COMMAND && int(LOWORD(wParam)) == controlId && HIWORD(wParam) == CBN_SELCHANGE;
}

// The settings one of the combos wrote: the page is redisplayed after the message.
void l_markChanged(uiMsgInfo* info, const UiIdTbl* row, std::initializer_list<WORD> ids) {
    LPWORD list = uiAllocChangedIds(DWORD(ids.size()));
    // Without a list the new settings stay written; just the redisplay is not asked for.
    if (list == nullptr)
        return;
    DWORD n = 0;
    for (WORD id : ids)
        list[n++] = id;
    // The closing 0 goes one place past the ids, so uiAllocChangedIds has to provide room beyond
    // the count it is given. For the image combo that is two ids and the 0 in the third place.
    list[n] = 0;
    // The list is handed on here and not freed by this function.
    uiSetUpDateMsgInfo(info, 1, list, row);
}

// A combo row shows its first setting, with that setting's constraint state.
void l_showFirst(uiMsgInfo* info, const UiIdTbl* row) {
    uiTabSetDspPos(info->dialog, row, 0);
    uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
}

// Adapts the check to the callback form of uiButton_SetFileCheck; the two WORD arguments are not
// needed.
BOOL l_checkMonitor(uiMsgInfo* info, LPCWSTR path, WORD, WORD) {
    return uiDspPro_CheckFileNameMonitor(info, path);
}
BOOL l_checkImage(uiMsgInfo* info, LPCWSTR path, WORD, WORD) {
    return uiDspPro_CheckFileNameImage(info, path);
}

} // namespace

// The 3 has to follow the length of ProRadioIds.
const uiRadioTbl UiRadioTblPro = {3, ProRadioIds};

// Several controls share a setting: the texts 1193 and 1194 name the same settings as the lists
// 1196 and 1195, so a constraint on the setting can reach the label together with its list. The
// number of rows has to stay equal to UI_PRO_ROWS.
const UiIdTbl UiIdTblProfile[UI_PRO_ROWS] = {
    ROW(1190, DspProMethod, UI_CTL_RADIO, nullptr, &UiRadioTblPro, UI_NONE, UI_NONE),
    ROW(1191, DspProMethod, UI_CTL_RADIO, nullptr, &UiRadioTblPro, UI_NONE, UI_NONE),
    ROW(1192, DspProMethod, UI_CTL_RADIO, nullptr, &UiRadioTblPro, UI_NONE, UI_NONE),
    ROW(1196, DspProWhitePoint, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, UI_NONE, UI_NONE),
    ROW(1195, DspProGamma, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, UI_NONE, UI_NONE),
    ROW(1000, DspProMonitorWanted, UI_CTL_BUTTON, nullptr, &ButtonProDirectoryMoni, UI_NONE, UI_NONE),
    ROW(1001, DspProImageWanted, UI_CTL_BUTTON, nullptr, &ButtonProDirectoryImag, UI_NONE, UI_NONE),
    ROW(PRO_MONITOR_COMBO, DspProMonitor, UI_CTL_COMBOBOX, uiDspPro_MonitorCombo, &LbCbNormal, UI_NONE,
        UI_NONE),
    ROW(PRO_IMAGE_COMBO, DspProImage, UI_CTL_COMBOBOX, uiDspPro_ImageCombo, &LbCbNormal, UI_NONE, UI_NONE),
    ROW(1193, DspProWhitePoint, UI_CTL_STATIC_TEXT, nullptr, nullptr, 1193, 9136),
    ROW(1194, DspProGamma, UI_CTL_STATIC_TEXT, nullptr, nullptr, 1194, 9137),
    ROW(1076, DspProMonitorWanted, UI_CTL_STATIC_TEXT, uiDspPro_Text, nullptr, UI_NONE, UI_NONE),
    ROW(1078, DspProImageWanted, UI_CTL_STATIC_TEXT, uiDspPro_Text, nullptr, UI_NONE, UI_NONE),
    {1090, 0, nullptr, UI_CTL_BUTTON, uiDspPro_Default, &ProButtonDefault, UI_NONE, UI_NONE, nullptr},
};
#undef ROW

// Pairs of control id and help id, closed by 0, 0. A label and its list share a help id: 1193 and
// 1196 both lead to 2730.
const DWORD ProfileHelpPairs[] = {1190, 2700, 1191, 2710, 1192, 2720, 1193, 2730, 1196, 2730,
                                  1194, 2740, 1195, 2740, 1076, 2750, 1081, 2750, 1000, 2760,
                                  1078, 2770, 1082, 2770, 1001, 2760, 1090, 1540, 0,    0};
const int ProfileDimOut[] = {UI_NONE};

// ---- Items and settings ----

int uiPro_ImageItem(DWORD wanted, DWORD same, BOOL hasPath) {
    // Flags (1, 0) without a path fall through to item 0, because item 2 is in the list only while
    // there is a file to name.
    if (wanted == 1 && same == 0 && hasPath)
        return 2;
    return wanted == 0 && same == 0 ? 1 : 0;
}

// The reverse of uiPro_ImageItem: item 0 gives (1, 1), item 1 gives (0, 0) and item 2 gives (1,
// 0). The outputs are left untouched when it answers FALSE. A pair no item stands for, such as (0,
// 1), shows as item 0 and is then stored as (1, 1).
BOOL uiPro_ImageSettings(int item, LPDWORD wanted, LPDWORD same) {
    static const DWORD kItems[3][2] = {{1, 1}, {0, 0}, {1, 0}};
    if (item < 0 || item > 2 || wanted == nullptr || same == nullptr)
        return FALSE;
    *wanted = kItems[item][0];
    *same = kItems[item][1];
    return TRUE;
}

// ---- The profile check ----

void local_ProfileFileOpenErrorMessage(HWND dialog, HINSTANCE instance, LPCWSTR fileName) {
    std::u16string text = l_string(instance, kMessageOpenFailed);
    text += u"\n";
    text += fileName != nullptr ? fileName : u"";
    const std::u16string caption = l_string(instance, kCaption);
    MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void local_ProfileCanNotUseMessage(HWND dialog, HINSTANCE instance) {
    const std::u16string text = l_string(instance, kMessageCannotUse);
    const std::u16string caption = l_string(instance, kCaption);
    MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

int local_CheckICCProfile(HWND dialog, HINSTANCE instance, LPCWSTR path) {
    // The file is read at the wide path that is stored, never through an ANSI copy.
    const int result = cil_Check_ICC_ProfW(path);
    if (result == CIL_ICC_OK)
        return 1;
    // A missing path is reported like a file that does not open, with an empty name when the
    // pointer is null. The message box is modal, so the caller goes on after the user has closed
    // it.
    if (result == CIL_ICC_OPEN_FAILED || result == CIL_ICC_NO_PATH)
        local_ProfileFileOpenErrorMessage(dialog, instance,
                                          path != nullptr ? uiCom_GetFileNamePointer(path) : u"");
    else
        local_ProfileCanNotUseMessage(dialog, instance);
    return 0;
}

BOOL uiDspPro_CheckFileNameMonitor(uiMsgInfo* info, LPCWSTR path) {
    if (info == nullptr || path == nullptr ||
        !local_CheckICCProfile(info->dialog, uiGetDlgHInst(info->dialog), path))
        return 0;
    // The flag is written after the check has passed, so a refused file leaves it alone. The path
    // itself is not stored here.
    return ddm_SetNumber(PRO_ID_MONITOR_WANTED, info->devmode, info->printerData, 1) ? 1 : 0;
}

BOOL uiDspPro_CheckFileNameImage(uiMsgInfo* info, LPCWSTR path) {
    if (info == nullptr || path == nullptr ||
        !local_CheckICCProfile(info->dialog, uiGetDlgHInst(info->dialog), path))
        return 0;
    // Flags (1, 0) are the pair that uiPro_ImageItem turns into item 2 once a path is stored.
    return ddm_SetNumber(PRO_ID_IMAGE_WANTED, info->devmode, info->printerData, 1) &&
                   ddm_SetNumber(PRO_ID_IMAGE_SAME, info->devmode, info->printerData, 0)
               ? 1
               : 0;
}

// ---- Handlers ----

INT_PTR uiDspPro_MonitorCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* /*typeParam*/) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Initialisation fills the list, activation brings the selection in line with the settings,
    // and a command carries a change made by the user. All three end in the same write-back below.
    const bool init = message == WM_INITDIALOG;
    const bool active = l_activation(message, lParam);
    const bool command = l_isComboChange(message, wParam, row->controlId);
    if (!init && !active && !command)
        return 0;
    HWND dialog = info->dialog;
    HWND combo = GetDlgItem(dialog, row->controlId);
    if (combo == nullptr)
        return 0;
    const HINSTANCE instance = uiGetDlgHInst(dialog);
    if (init) {
        // Item 0 is the text for no profile and item 1, when present, is the stored file. The
        // write-back relies on these positions.
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(l_string(instance, kStringNone).c_str()));
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    DWORD wanted = 0;
    // A flag that cannot be read ends the handler before any setting is written.
    if (!uiCom_GetDmWordValue(info, PRO_ID_MONITOR_WANTED, &wanted))
        return 1;
    const std::u16string path = l_path(info, PRO_ID_MONITOR_PATH);
    // The name points into path, which therefore has to live as long as the name is used. A path
    // with an empty file name part is treated like no path.
    LPCWSTR name = path.empty() ? nullptr : uiCom_GetFileNamePointer(path.c_str());
    if (name != nullptr && name[0] != 0) {
        l_setItem(combo, 1, name);
        if (init) {
            // The check may open a message box, so it is made at initialisation and not again on
            // each activation.
            if (!local_CheckICCProfile(dialog, instance, path.c_str())) {
                // A stored profile that can no longer be used is dropped.
                l_clearPath(info, PRO_ID_MONITOR_PATH);
                ddm_SetNumber(PRO_ID_MONITOR_WANTED, info->devmode, info->printerData, 0);
                wanted = 0;
                l_removeItem(combo, 1);
                SendMessageW(combo, CB_SETCURSEL, 0, 0);
            } else if (wanted == 1) {
                SendMessageW(combo, CB_SETCURSEL, 1, 0);
            }
        }
    } else {
        l_removeItem(combo, 1);
    }
    // A wanted flag of 1 without a file item falls back to item 0. With 1303 at 1 and no path the
    // list has one item, so 0 is selected and the lines below store 0.
    if (active)
        SendMessageW(combo, CB_SETCURSEL, wanted == 1 && SendMessageW(combo, CB_GETCOUNT, 0, 0) > 1 ? 1 : 0,
                     0);
    // CB_GETCURSEL answers -1 when nothing is selected; that counts as item 0.
    LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selection < 0)
        selection = 0;
    const DWORD chosen = selection == 1 ? 1 : 0;
    ddm_SetNumber(PRO_ID_MONITOR_WANTED, info->devmode, info->printerData, chosen);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(chosen), 0);
    // The comparison is with the flag read at the start, before the write-back, so choosing the
    // same item again asks for no redisplay.
    if (command && chosen != wanted)
        l_markChanged(info, row, {PRO_ID_MONITOR_WANTED});
    if (active)
        l_showFirst(info, row);
    return 0;
}

INT_PTR uiDspPro_ImageCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* /*typeParam*/) {
    if (info == nullptr || row == nullptr)
        return 0;
    const bool init = message == WM_INITDIALOG;
    const bool active = l_activation(message, lParam);
    const bool command = l_isComboChange(message, wParam, row->controlId);
    if (!init && !active && !command)
        return 0;
    HWND dialog = info->dialog;
    HWND combo = GetDlgItem(dialog, row->controlId);
    if (combo == nullptr)
        return 0;
    const HINSTANCE instance = uiGetDlgHInst(dialog);
    // Both flags are read before the list is touched: if either fails, the combo and the settings
    // stay as they were.
    DWORD wanted = 0, same = 0;
    if (!uiCom_GetDmWordValue(info, PRO_ID_IMAGE_WANTED, &wanted) ||
        !uiCom_GetDmWordValue(info, PRO_ID_IMAGE_SAME, &same))
        return 1;
    if (init) {
        // The order differs from the monitor combo: item 0 is the same profile as the monitor,
        // item 1 none. It has to match the table in uiPro_ImageSettings. Item 2 does not exist
        // yet, so a file selection is made further down.
        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(l_string(instance, kStringSameAsMonitor).c_str()));
        SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(l_string(instance, kStringNone).c_str()));
        SendMessageW(combo, CB_SETCURSEL, wanted == 0 && same == 0 ? 1 : 0, 0);
    }
    const std::u16string path = l_path(info, PRO_ID_IMAGE_PATH);
    LPCWSTR name = path.empty() ? nullptr : uiCom_GetFileNamePointer(path.c_str());
    bool hasPath = name != nullptr && name[0] != 0;
    if (hasPath) {
        l_setItem(combo, 2, name);
        if (init) {
            if (!local_CheckICCProfile(dialog, instance, path.c_str())) {
                // The flags need no write of their own here: item 0 is selected, and the
                // write-back turns it into (1, 1). Clearing hasPath keeps the later choice of item
                // from pointing at the removed one.
                l_clearPath(info, PRO_ID_IMAGE_PATH);
                hasPath = false;
                l_removeItem(combo, 2);
                SendMessageW(combo, CB_SETCURSEL, 0, 0);
            } else if (wanted == 1 && same == 0) {
                SendMessageW(combo, CB_SETCURSEL, 2, 0);
            }
        }
    } else {
        l_removeItem(combo, 2);
    }
    // On activation the combo shows the item the settings hold.
    if (active)
        SendMessageW(combo, CB_SETCURSEL, WPARAM(uiPro_ImageItem(wanted, same, hasPath)), 0);
    LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // After this clamp uiPro_ImageSettings cannot fail, and the starting values of 1 and 1 equal
    // item 0 in any case.
    if (selection < 0 || selection > 2)
        selection = 0;
    DWORD newWanted = 1, newSame = 1;
    uiPro_ImageSettings(int(selection), &newWanted, &newSame);
    ddm_SetNumber(PRO_ID_IMAGE_WANTED, info->devmode, info->printerData, newWanted);
    ddm_SetNumber(PRO_ID_IMAGE_SAME, info->devmode, info->printerData, newSame);
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
    // One changed flag is enough, and both ids are then reported. Going from item 0 to item 1
    // changes (1, 1) to (0, 0).
    if (command && (newWanted != wanted || newSame != same))
        l_markChanged(info, row, {PRO_ID_IMAGE_WANTED, PRO_ID_IMAGE_SAME});
    if (active)
        l_showFirst(info, row);
    return 0;
}

INT_PTR uiDspPro_Text(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, LPARAM lParam, const UiIdTbl* row,
                      const void* /*typeParam*/) {
    // The text has no input of its own, so it is renewed on activation and update and ignores the
    // rest.
    if (info == nullptr || row == nullptr || !l_activation(message, lParam))
        return 0;
    uiTabSetDspPos(info->dialog, row, 0);
    return uiCtl_ApplyRowConst(info, row, FALSE, nullptr) ? 0 : 1;
}

INT_PTR uiDspPro_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    // The common button function runs first, so its work is done before the combos are touched,
    // and its result is passed on unchanged.
    const INT_PTR result = common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
    if (info == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return result;
    // The redisplay after the reset selects in both combos the item the restored settings
    // hold (item 0 with the description's usual defaults).
    for (int id : {PRO_MONITOR_COMBO, PRO_IMAGE_COMBO})
        if (HWND combo = GetDlgItem(info->dialog, id))
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
    return result;
}

INT_PTR CALLBACK uiDlgICCProfile(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The checks are registered before the message is dispatched, so they are in place by the
        // time a row handles it.
        uiButton_SetFileCheck(UI_FILE_CHECK_MONITOR_PROFILE, l_checkMonitor);
        uiButton_SetFileCheck(UI_FILE_CHECK_IMAGE_PROFILE, l_checkImage);
    }
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 27, UI_WIND_CHILD_TAB);
}
