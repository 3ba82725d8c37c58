// The header/footer dialog (25): six items printed at the page's edge, each on or off and
// at one of six positions, with one font, size, style and colour. When the printer's
// settings force header printing, a document sheet shows the dialog with every control
// dimmed.
#include <string>

#include "common/user_permission.h"
#include "controls/buttons.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "constraints/select_items.h"
#include "tabs/stamp_tab.h"
#include "winapi/property_sheets.h"
#include "winapi/registry.h"

namespace {

// The face setting is read as a string by uiHdrDspInit, and uiDspHdr_FontName looks for its id
// among the changed ones. The other id is read as a number, where exactly 1 means that header
// printing is forced.
constexpr WORD kHeaderFace = 358, kForcedHeader = 5138;
constexpr int kHeaderDlgNo = 25;
constexpr int kItemList = 1578;
constexpr int kFirstPositionButton = 1603, kPositionButtons = 6;
// Action code 1 serves twice: it is handed to uiUpdateDisplayByConstAction to dim a control, and
// in the list, like code 6, it leaves an item's line out.
constexpr WORD kActionDimmed = 1, kActionReadOnly = 1, kActionHidden = 6;
constexpr WORD kSelectMethodRange = 6;
// List box tab stops count in dialog units, not pixels. The first one places the item's value, the
// second its position on the page.
constexpr int kTabStops[2] = {70, 100};

// The PSN_ codes are unsigned constants that wrap round from zero, so they are cast to int before
// being compared with the signed notify code. lParam is looked into for WM_NOTIFY alone.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// Both 0 and -1 count as unlocked, so a lock state that can't be determined leaves the controls
// usable.
bool l_locked(HWND dialog) {
    return local_IsHeaderPrintSettingON(dialog) == 1;
}

// On activation a locked dialog shows the control dimmed.
void l_dimWhenLocked(uiMsgInfo* info, UINT message, LPARAM lParam, int controlId) {
    // The handlers call this after the common handler has run, so the dimming is laid over
    // whatever state that handler left.
    if (l_activation(message, lParam) && l_locked(info->dialog))
        uiUpdateDisplayByConstAction(GetDlgItem(info->dialog, controlId), kActionDimmed);
}

// The row shows the item the list shows.
void l_followList(uiMsgInfo* info, const UiIdTbl* row) {
    // The position is an index into the row's own dspInfo, so one that is negative or beyond
    // dspInfoNum leaves the row where it was. Callers do this before the common handler, which
    // then works on the item chosen in the list.
    const UiIdTbl* list = uiSameIdTbl(info->dialog, kHeaderDlgNo, kItemList);
    const int position = list != nullptr ? uiTabGetDspPos(info->dialog, list) : UI_DSPPOS_NONE;
    if (position >= 0 && DWORD(position) < row->dspInfoNum)
        uiTabSetDspPos(info->dialog, row, position);
}

// A caption such as "&Top" comes back as "Top". At most 127 characters are read, and a control
// that doesn't exist gives an empty string because the buffer starts zeroed.
std::u16string l_withoutMnemonic(HWND control) {
    WCHAR text[128] = {};
    GetWindowTextW(control, text, 128);
    std::u16string out;
    for (LPCWSTR c = text; *c != 0; ++c)
        if (*c != u'&')
            out += *c;
    return out;
}

} // namespace

// ---- The lock ------------------------------------------------------------------------------------

namespace {

// May the user write below the machine's software key: asked of the key's access and the
// user's group, without writing anything into the machine's hive.
BOOL local_CheckPermission() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return FALSE;
    RegCloseKey(key);
    return uiGetUserPermission();
}

} // namespace

// Returns 1 when header printing is forced, 0 when the sheet is no document sheet or the setting
// isn't 1, and -1 when data is missing or the user may change machine settings. The order matters:
// on a document sheet that also has the application bit, the permission isn't asked, so a forced
// setting locks the dialog whoever the user is.
int local_IsHeaderPrintSettingON(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (data == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
        return -1;
    if ((data->sheetKind & UI_SHEET_DOCUMENT) == 0)
        return 0;
    if ((data->sheetKind & UI_SHEET_APPLICATION) == 0 && local_CheckPermission())
        return -1;
    DWORD forced = 0;
    if (!ddm_GetNumber(kForcedHeader, devmode, printerData, &forced))
        return -1;
    return forced == 1 ? 1 : 0;
}

// ---- Handlers ------------------------------------------------------------------------------------

UI_STAMP_HANDLER(uiHdrDspInit) {
    (void)wParam;
    (void)row;
    (void)typeParam;
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, TRUE);
    if (state == nullptr)
        return 0;
    // A stored face that the selection list doesn't know needs the font information built at once.
    // The type must be checked before the slot is used, since the slot holds a string pointer for
    // the string type alone.
    if (message == WM_INITDIALOG) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        CdmSelectItemInfo* faces = uiTabGetSelInfoTblPtr(info, kHeaderFace);
        if (ddm_GetValue(kHeaderFace, info->devmode, info->printerData, &type, &size, &slot) == DDM_OK &&
            type == DDM_TYPE_STRING && slot != 0 &&
            cdmGetSelectItemDevDataByItemName(faces, reinterpret_cast<LPCWSTR>(slot)) == nullptr) {
            LPWORD ids = nullptr;
            DWORD count = 0;
            uiDspCom_SetFontNameInfo(info, &state->fonts, &ids, &count, info->devmode, info->printerData,
                                     UI_FONT_GROUP_HEADER);
            // The ids are dropped here, whereas uiDspHdr_FontName reports them as changed
            // settings.
            qdlib_MemFree(ids);
        }
        return 0;
    }
    if (message != WM_NOTIFY)
        return 0;
    const int code = uiCtl_NotifyCode(lParam);
    // The sample fonts belong to the time the page is active. They are deleted before the sizes
    // are shown as well as on leaving, so two activations in a row don't pile up fonts.
    if (code == int(PSN_SETACTIVE)) {
        uiDspCom_DeleteSampleFonts(&state->header);
        uiDspCom_uiDispFontSize(dialog, &state->header, 1584, 1585);
    } else if (code == int(PSN_KILLACTIVE) || code == int(PSN_APPLY) || code == int(PSN_RESET)) {
        uiDspCom_DeleteSampleFonts(&state->header);
    }
    return 0;
}

UI_STAMP_HANDLER(uiDspHdr_PrintSettingList) {
    if (info == nullptr || row == nullptr)
        return 0;
    // The lock test comes last in the condition, so the printer's settings are consulted for
    // double-clicks and not for every message of the list.
    if (message == WM_COMMAND && HIWORD(wParam) == LBN_DBLCLK && l_locked(info->dialog))
        return 0;
    return l_default(info, message, wParam, lParam, row, typeParam);
}

// Rebuilds the list from nothing and returns TRUE once that is done, even if the result is the "no
// settings" line. FALSE means that there was no list to fill.
BOOL uiDspHdr_HeaderListCustomDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    HWND dialog = info->dialog;
    HWND list = GetDlgItem(dialog, row->controlId);
    if (list == nullptr)
        return FALSE;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(kTabStops));
    const int shown = uiTabGetDspPos(dialog, row);
    int shownLine = -1, lines = 0;
    for (DWORD position = 0; position < row->dspInfoNum; ++position) {
        const WORD settingId = row->dspInfo[position].id;
        WORD action = 0;
        if (uiTabGetFuncConstAction(dialog, settingId, &action, nullptr) &&
            (action == kActionReadOnly || action == kActionHidden))
            continue;
        CdmSelectItemInfo* selInfo = uiGetPosSelInfo(dialog, row, int(position));
        const int item = uiTabGetDspSelItemPosByAppointTblPos(dialog, row, int(position));
        LPCWSTR function = uiGetPosFuncName(dialog, row, int(position));
        LPCWSTR valueName = cdmGetSelectItemName(selInfo, item);
        LPWSTR cut = nullptr;
        uiLbCbCutStr(valueName != nullptr ? valueName : u"", &cut);
        std::u16string line = function != nullptr ? function : u"";
        line += u'\t';
        line += cut != nullptr ? cut : (valueName != nullptr ? valueName : u"");
        line += u'\t';
        // The line already holds its own copy of the text, so the shortened string can go. If no
        // shortened string was made, the full value name was used.
        qdlib_MemFree(cut);
        // An item that is on shows its position: the caption of its position button.
        DDMSLOT* value = uiLbCbGetPosComData(info, row, table, int(position), item);
        if (value != nullptr && *value == 1) {
            // The button row keeps its settings in the same order as the list, so the list
            // position also indexes it. A selected item of 2 gives the caption of control 1605.
            const UiIdTbl* buttons = uiSameIdTbl(dialog, kHeaderDlgNo, kFirstPositionButton);
            if (buttons != nullptr && position < buttons->dspInfoNum) {
                const int at = uiTabGetDspSelItemPosByAppointTblPos(dialog, buttons, int(position));
                if (at >= 0 && at < kPositionButtons)
                    line += l_withoutMnemonic(GetDlgItem(dialog, kFirstPositionButton + at));
            }
        }
        // A negative result is a list box error. Such an item isn't counted, so if no line at all
        // could be added the "no settings" text appears.
        const int added = int(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str())));
        if (added < 0)
            continue;
        if (selInfo != nullptr && cdmGetSelMethod(selInfo) != kSelectMethodRange)
            uiLbCbInsertBitmap(info, row, table, combo, int(position), item, added);
        if (int(position) == shown)
            shownLine = added;
        ++lines;
    }
    if (lines == 0) {
        WCHAR none[128] = {};
        LoadStringW(uiGetDlgHInst(dialog), UI_MSG_NO_SETTINGS, none, 128);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
        return TRUE;
    }
    // If the shown item was left out, shownLine is still -1, which clears the selection.
    SendMessageW(list, LB_SETCURSEL, WPARAM(shownLine), 0);
    return TRUE;
}

UI_STAMP_HANDLER(uiDspHdr_PrintCheckShowChange) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_activation(message, lParam))
        l_followList(info, row);
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    l_dimWhenLocked(info, message, lParam, row->controlId);
    return result;
}

UI_STAMP_HANDLER(uiDspHdr_PosShowChange) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_activation(message, lParam))
        l_followList(info, row);
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The extra work on the neighbouring controls is done at activation, and not when uiGetEnable
    // reports the row as disabled.
    if (!l_activation(message, lParam) || !uiGetEnable(info))
        return result;
    const bool locked = l_locked(info->dialog);
    WORD action = 0;
    if (uiCheckFuncConst(info->dialog, row, &action)) {
        // The constraint's action is applied first and the lock second, so a locked dialog stays
        // disabled whatever the action allowed.
        for (int id : {1609, 1612, 1610, 1611, 1613}) {
            HWND control = GetDlgItem(info->dialog, id);
            uiUpdateDisplayByConstAction(control, action);
            if (locked)
                EnableWindow(control, FALSE);
        }
    }
    if (locked)
        EnableWindow(GetDlgItem(info->dialog, row->controlId), FALSE);
    return result;
}

UI_STAMP_HANDLER(uiDspHdr_FontName) {
    if (info == nullptr || row == nullptr)
        return 0;
    // Redisplays caused by other settings are skipped, so the font names aren't processed again
    // without need.
    if (message == UI_MSG_UPDATE && !uiSearchChangedId(info, kHeaderFace))
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The common handler has already taken the user's choice, so the font information is built
    // from the new face. Settings altered along with it are reported so that their controls can
    // follow.
    if (message == WM_COMMAND && uiGetUpDateFlag(info)) {
        uiStampSheetState* state = uiStamp_GetSheetState(info->dialog, FALSE);
        LPWORD ids = nullptr;
        DWORD count = 0;
        if (state != nullptr &&
            uiDspCom_SetFontNameInfo(info, &state->fonts, &ids, &count, info->devmode, info->printerData,
                                     UI_FONT_GROUP_HEADER) &&
            ids != nullptr)
            uiAddChangedId(info, ids, count);
        qdlib_MemFree(ids);
    }
    l_dimWhenLocked(info, message, lParam, row->controlId);
    return result;
}

UI_STAMP_HANDLER(uiDspHdr_DimoutSettingChange) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    l_dimWhenLocked(info, message, lParam, row->controlId);
    return result;
}
