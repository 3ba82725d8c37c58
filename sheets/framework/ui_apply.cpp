// The life of a page: setting changes through the constraints engine, the redisplay,
// activation, OK, Apply and Cancel, the defaults of a dialog and the labels of its rows.
#include "framework/ui_apply.h"

#include <cstring>

#include "constraints/constraints.h"
#include "ddd/preconfig.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_display.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "hidden_mark/hidden_mark.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "settings/paper_matching.h"
#include "settings/settings_merge.h"
#include "settings/typed_values.h"
#include "winapi/property_sheets.h"

namespace {

// Carries setting changes from a page's controls into the devmode and printer data, and brings the
// page back in line with them. uiSetRightData makes one change through the constraints engine and
// returns the ids it touched; uiUpdateDisplay then refreshes values, shown settings, constraint
// states, controls and labels. uiSetActive does this in full when a page comes up, and uiApply and
// uiReset finish or cancel the settings and free the page's tables. In the shared uiData, busy
// blocks nested changes and endCopy lets the sheet-wide part of OK or Cancel run once for several
// pages.
constexpr WORD kCheckModeValue = 1; // a free numeric value: the setting's own state
constexpr WORD kCheckModeItem = 2;  // an item of a list: the item's state
// Passed as wParam when uiKillActive reactivates a page that refused to be left, so that
// uiSetActive can tell this from a normal activation.
constexpr WPARAM kRefusedKillActive = WPARAM(-201);
constexpr WORD kSettingDefaultByWrite = 12;
constexpr WORD kFuncIdEmptyLabel = 0x9029;
constexpr WORD kFuncIdLast = 0x9028;
constexpr UINT kSuffixLabel = 466;
constexpr UINT kSuffixButton = 477;
// Of the result codes, 1 accepts and 4 refuses; local_IsApplyKwzSetting treats any other code as a
// check that could not be made.
constexpr int kKwzAccepted = 1;
constexpr int kKwzRefused = 4;
// Actions 14 and 15 both leave a setting shown in its row. They differ at the label: with
// permission, 15 dims it and 14 leaves it enabled.
constexpr WORD kActionDimmed15 = 15;
constexpr WORD kActionDisabled14 = 14;

// A value in the form ddm_GetValue gives, as cdmCompare takes it: strings by their text.
LPCVOID l_comparable(WORD type, LPCVOID value) {
    // For a string the slot holds a pointer to the text, so value points at that pointer and is
    // followed once. Numbers are compared where they lie.
    if (type == DDM_TYPE_STRING && value != nullptr)
        return *static_cast<const LPCWSTR*>(value);
    return value;
}

// CNST_ACTION_DIM and CNST_ACTION_HIDE do not count as shown, so uiTabDspTblPosChange gives a row
// with several settings to another one when its current setting gets such an action.
bool l_shownAction(WORD action) {
    return action == CNST_ACTION_NONE || action == kActionDisabled14 || action == kActionDimmed15;
}

// Clears the busy flag on every way out of a change that set it.
struct BusyGuard {
    uiData* data;
    // The flag is not a counter, so a second guard on the same data would clear it too early.
    // uiSetRightData therefore tests busy before it makes one.
    explicit BusyGuard(uiData* d) : data(d) { data->busy = 1; }
    ~BusyGuard() { data->busy = 0; }
    // A copy's destructor would clear busy while the first guard is still in force.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

bool l_rows(const uiMsgInfo* info, const UiIdTbl** rows, DWORD* count) {
    return uiGetControlTblPtrAndNum(info->dialog, info->dlgNo, rows, count) != FALSE;
}

const PSHNOTIFY* l_notify(LPARAM notification) {
    return reinterpret_cast<const PSHNOTIFY*>(notification);
}

} // namespace

// ---- One setting change ----------------------------------------------------------------

int uiSetRightData(uiMsgInfo* info, LPVOID /*unused1*/, uiDmData* dm, LPVOID /*unused2*/, LPCVOID value,
                   LPWORD* changedIds) {
    // The answer is UI_SET_DONE for a stored change, UI_SET_SAME for an equal value,
    // UI_SET_NOT_SET for a change not made, and UI_SET_ERROR. dm is left as it is; the redisplay
    // reads the new value into it.
    if (info == nullptr || dm == nullptr || value == nullptr || changedIds == nullptr)
        return UI_SET_ERROR;
    *changedIds = nullptr;
    HWND window = info->dialog;
    uiData* data = uiGetUiData(window);
    if (window == nullptr || data == nullptr)
        return UI_SET_ERROR;
    // A call that arrives during another change, for instance from a control's notification, is
    // turned away here and leaves the running change alone.
    if (data->busy)
        return UI_SET_NOT_SET;
    BusyGuard busy(data);
    const WORD settingId = dm->settingId;
    const WORD type = dm->valueType;
    Finfo* ddd = info->ddd;
    // A value that the preconfiguration enforces cannot be changed from the page, so the engine is
    // not even asked.
    if (ddd != nullptr && ddd->preConfig != nullptr &&
        PreConfig_IsEnforcedProperty(settingId, ddd->preConfig))
        return UI_SET_NOT_SET;
    // The comparison relies on dm holding the record's present value, which uiTabDmDataRenewalData
    // puts there at activation and at each redisplay.
    if (cdmCompare(type, l_comparable(type, value), l_comparable(type, &dm->value)) == 0)
        return UI_SET_SAME;
    CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, settingId);
    uiTabConstInfo* constInfo = uiTabGetConstInfoByAppointDdmId(window, settingId);
    if (selInfo == nullptr || constInfo == nullptr || info->devmode == nullptr ||
        info->printerData == nullptr || ddd == nullptr)
        return UI_SET_ERROR;
    ConstData* constData = nullptr;
    WORD checkMode = 0;
    // A freely entered value is checked against the state of the setting itself, because it has no
    // item of its own. For a list the value must be one of the items: a value found at position 2
    // uses the state of item 2, and a value not in the list is an error.
    if (selInfo->method == CDM_SELECT_METHOD_INPUT || selInfo->method == CDM_SELECT_METHOD_INPUT_RANGE) {
        constData = constInfo->funcConst;
        checkMode = kCheckModeValue;
    } else if (selInfo->method == 0) {
        return UI_SET_ERROR;
    } else {
        const int position = uiSelectSearchSelPos(selInfo, value, type);
        if (position < 0)
            return UI_SET_ERROR;
        constData = uiTabGetSelItemConstTbl(constInfo, position);
        checkMode = kCheckModeItem;
    }
    // The state is worked out again just before the check. A redisplay renews the selected item
    // alone, so the state of the newly chosen item may date from the activation.
    if (constData == nullptr ||
        const_UpdateConstDataX(0, data->printer, ddd, info->devmode, info->printerData, nullptr, settingId,
                               type, value, constData, nullptr, checkMode) != CNST_OK)
        return UI_SET_ERROR;
    LPWORD ids = nullptr;
    const WORD answer =
        const_CheckCnst_CnfmMsg_SetDev(window, data->printer, 0, ddd, info->devmode, info->printerData,
                                       settingId, type, value, &ids, constData);
    int result = UI_SET_NOT_SET;
    // Answer 4 means the value was set. CNST_ERR is an error, and any other answer keeps
    // UI_SET_NOT_SET.
    if (answer == 4) {
        result = UI_SET_DONE;
        // The output bin depends on the settings just stored, so it is brought up to date after
        // them.
        if (!const_UpdateOutputBin(ddd, info->devmode, info->printerData))
            result = UI_SET_ERROR;
        // The engine can change more settings than the one asked for, so the enforced values are
        // written again last and win.
        if (ddd->preConfig != nullptr)
            PreConfig_SetAllDataToDDM(ddd->preConfig, info->devmode, info->printerData,
                                      PRECONFIG_MODE_ENFORCED);
    } else if (answer == CNST_ERR) {
        result = UI_SET_ERROR;
    }
    // With UI_SET_DONE the id array passes to the caller, who frees it with qdlib_MemFree. In all
    // other cases it is freed here and *changedIds stays NULL.
    if (result == UI_SET_DONE)
        *changedIds = ids;
    else
        qdlib_MemFree(ids);
    return result;
}

// ---- Redisplay ------------------------------------------------------------------------------

BOOL uiTabDmDataRenewalData(uiMsgInfo* info, uiDmData* dm) {
    if (info == nullptr || dm == nullptr)
        return FALSE;
    // Ids from UI_FUNC_ID_FIRST up name functions for labels and have no value in the record. They
    // count as refreshed, so that one of them does not stop the whole row.
    if (dm->settingId >= UI_FUNC_ID_FIRST)
        return TRUE;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    // The value is read into locals first, so dm keeps its old type, size and value together if
    // the read fails.
    if (ddm_GetValue(dm->settingId, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    dm->valueType = type;
    dm->size = size;
    dm->value = slot;
    return TRUE;
}

BOOL uiGetDmIdData(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(info->dialog, row);
    // A row without display entries has nothing to refresh and is no failure.
    if (state == nullptr || state->entries == nullptr)
        return TRUE;
    for (DWORD d = 0; d < row->dspInfoNum; ++d)
        if (!uiTabDmDataRenewalData(info, &state->entries[d].dm))
            return FALSE;
    return TRUE;
}

BOOL uiGetAllDmIdData(uiMsgInfo* info, const UiIdTbl* rows, DWORD count) {
    for (DWORD r = 0; rows != nullptr && r < count; ++r)
        if (!uiGetDmIdData(info, &rows[r]))
            return FALSE;
    return TRUE;
}

BOOL uiConstraintsUpdate(HWND window, TVKDEVMODE* devmode, PrinterData* printerData, const UiIdTbl* /*row*/,
                         WORD settingId, WORD type, const CdmSelectItemInfo* selInfo, int position, WORD mask,
                         const WORD* filter) {
    uiData* data = uiGetUiData(window);
    uiTabConstInfo* constInfo = uiTabGetConstInfoByAppointDdmId(window, settingId);
    if (data == nullptr || constInfo == nullptr || selInfo == nullptr)
        return FALSE;
    // The setting's own state is renewed first, then those of its items. The filter carries the
    // changed ids of a redisplay and is NULL at an activation.
    if (const_UpdateConstDataX(0, data->printer, data->ddd, devmode, printerData, filter, settingId, type,
                               nullptr, constInfo->funcConst, nullptr, 0) != CNST_OK)
        return FALSE;
    if (selInfo->method == 0)
        return FALSE;
    // An input field has no items, so the state of the setting is all it needs.
    if (selInfo->method == CDM_SELECT_METHOD_INPUT || selInfo->method == CDM_SELECT_METHOD_INPUT_RANGE)
        return TRUE;
    DWORD first = 0;
    DWORD last = selInfo->count;
    // A redisplay renews just the selected item, an activation all of them. With 5 items and
    // position 2 the loop runs for item 2 alone; with position -1 there is no selected item and
    // nothing is left to do. If the mask has both bits, all items are renewed.
    if (mask & UI_DSP_RENEW_ON_UPDATE && !(mask & UI_DSP_RENEW_ON_ACTIVE)) {
        if (position < 0 || DWORD(position) >= selInfo->count)
            return TRUE;
        first = DWORD(position);
        last = first + 1;
    }
    for (DWORD i = first; i < last; ++i) {
        ConstData* itemConst = uiTabGetSelItemConstTbl(constInfo, int(i));
        if (itemConst == nullptr ||
            const_UpdateConstDataX(0, data->printer, data->ddd, devmode, printerData, filter, settingId,
                                   selInfo->valueType, &selInfo->items[i].value, itemConst, nullptr,
                                   0) != CNST_OK)
            return FALSE;
    }
    return TRUE;
}

BOOL uiGetAllConstraintsUpdate(uiMsgInfo* info, const UiIdTbl* rows, DWORD count, WORD mask,
                               const WORD* filter) {
    if (info == nullptr)
        return FALSE;
    for (DWORD r = 0; rows != nullptr && r < count; ++r) {
        const UiIdTbl& row = rows[r];
        uiCtlDspDataState* state = uiTabGetCtlDspDataState(info->dialog, &row);
        if (state == nullptr || state->entries == nullptr)
            continue;
        for (DWORD d = 0; d < row.dspInfoNum; ++d) {
            // A setting takes part only if its flags share a bit with the mask, so a table row
            // decides whether it is renewed on activation, on update or on both.
            if (!(row.dspInfo[d].flags & mask))
                continue;
            const CdmSelectItemInfo* selInfo = uiGetPosSelInfo(info->dialog, &row, int(d));
            if (selInfo == nullptr)
                continue;
            const uiCtlDspDataEntry& entry = state->entries[d];
            // entry.selItemPos must be current here, so uiTabDspTblPosChange has to run before
            // this walk.
            if (!uiConstraintsUpdate(info->dialog, info->devmode, info->printerData, &row, row.dspInfo[d].id,
                                     entry.dm.valueType, selInfo, entry.selItemPos, mask, filter))
                return FALSE;
        }
    }
    return TRUE;
}

BOOL uiTabDspTblPosChange(uiMsgInfo* info, const UiIdTbl* rows, DWORD count) {
    if (info == nullptr)
        return FALSE;
    HWND window = info->dialog;
    for (DWORD r = 0; rows != nullptr && r < count; ++r) {
        const UiIdTbl& row = rows[r];
        uiCtlDspDataState* state = uiTabGetCtlDspDataState(window, &row);
        if (state == nullptr)
            continue;
        // A row keeps the setting it shows as long as that setting may still be shown. This
        // prevents a jump to an earlier setting that has become available in the meantime.
        if (state->dspPos >= 0) {
            WORD action = 0;
            const bool keep = uiGetNowSelInfo(window, &row) != nullptr &&
                              uiGetNowFuncConst(window, &row, &action, nullptr) && l_shownAction(action);
            if (!keep)
                state->dspPos = UI_DSPPOS_NONE;
        }
        for (DWORD d = 0; d < row.dspInfoNum && state->entries != nullptr; ++d) {
            const CdmSelectItemInfo* selInfo = uiGetPosSelInfo(window, &row, int(d));
            if (selInfo == nullptr)
                continue;
            WORD action = 0;
            // The first setting with a shown action takes an open place. If setting 0 of a row is
            // hidden and setting 1 is not, dspPos becomes 1; later settings no longer change it.
            if (state->dspPos < 0 && uiTabGetFuncConstAction(window, row.dspInfo[d].id, &action, nullptr) &&
                l_shownAction(action))
                state->dspPos = int(d);
            // For methods 1 and 2 the item position is looked up again from the record's value,
            // and this is done for the row's other settings too, not just the shown one. It
            // becomes -1 when the value is not in the list.
            if (selInfo->method == 1 || selInfo->method == 2) {
                uiCtlDspDataEntry& entry = state->entries[d];
                entry.selItemPos = uiSelectSearchSelPos(selInfo, &entry.dm.value, entry.dm.valueType);
            }
        }
        // A row with a single setting points to it even when it is hidden or dimmed, because
        // controls and labels need its action to show that state. A row with several settings may
        // stay without one.
        if (row.dspInfoNum == 1 && state->dspPos < 0)
            state->dspPos = 0;
    }
    return TRUE;
}

BOOL uiTabChangedDspInfoTblPosByOtherCtlId(uiMsgInfo* info, LPVOID /*unused*/, const UiIdTbl* row, int dlgNo,
                                           int otherControlId) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    // The row follows another control: the id shown there is looked up among this row's own
    // settings, and its place becomes the shown position. If the other control shows nothing, or
    // this row lacks the id, the position is left alone.
    const UiIdTbl* other = uiSameIdTbl(info->dialog, dlgNo, otherControlId);
    const WORD shown = uiTab_GetNowFuncID(info->dialog, other);
    int position = 0;
    if (shown == 0 || !uiSerchDispInfoNum(row, shown, &position))
        return FALSE;
    return uiTabSetDspPos(info->dialog, row, position);
}

BOOL uiUpdateDisplay(uiMsgInfo* info, const WORD* changedIds) {
    if (info == nullptr)
        return FALSE;
    info->message = UI_MSG_UPDATE;
    // PSM_CHANGED makes the property sheet enable its Apply button. It is sent for pages of the
    // sheet alone; a child dialog reports its change when it is closed with OK, in uiApply.
    if (info->windKind == UI_WIND_ROOT_TAB && info->parent != nullptr)
        SendMessageW(info->parent, PSM_CHANGED, reinterpret_cast<WPARAM>(info->dialog), 0);
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!l_rows(info, &rows, &count))
        return FALSE;
    uiGetAllDmIdData(info, rows, count);
    // The positions are set twice. The constraint update needs the selected items found by the
    // first pass, and the second pass is needed because the new states can change which setting a
    // row shows.
    uiTabDspTblPosChange(info, rows, count);
    uiGetAllConstraintsUpdate(info, rows, count, UI_DSP_RENEW_ON_UPDATE, changedIds);
    uiTabDspTblPosChange(info, rows, count);
    // The controls come before the labels, because a label may copy the enabled state of its
    // control.
    uiAllControl(info, UI_MSG_UPDATE, 0, reinterpret_cast<LPARAM>(changedIds), rows, count, 0);
    uiFuncNameSet(info, rows, count, TRUE);
    return TRUE;
}

// ---- Activation and leaving ---------------------------------------------------------------

INT_PTR uiSetActive(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                    const UiIdTbl* rows, DWORD count) {
    uiData* data = uiGetUiData(dialog);
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    if (info == nullptr || data == nullptr || table == nullptr || data->ddd == nullptr ||
        uiGetDlgHInst(dialog) == nullptr || info->devmode == nullptr || info->printerData == nullptr ||
        info->dlgNo == UI_DLGNO_NONE)
        return 0;
    data->dspDlgNo = info->dlgNo;
    // After a refused leave the page was never gone, so the display unit is kept as the user left
    // it.
    if (wParam != kRefusedKillActive)
        uiData_InitDspUnit(data);
    data->skipNullCheck = 0;
    // A new cycle starts at every activation: a child dialog's OK or Cancel, which also
    // runs the cycle, must not keep the sheet's next OK from sending its result.
    data->endCopy = 0;
    uiControlInfo* controlInfo = uiGetControlInfoByDlgNo(dialog, info->dlgNo);
    // uiApply frees the tables of a page and sets rebuild, so they have to be made again before
    // any of the steps below reads them.
    if (controlInfo != nullptr && controlInfo->rebuild) {
        if (rows != nullptr && count != 0 && !uiTabMakeAllDataTbl(dialog, info, table, rows, count))
            return 0;
        DWORD form = 0;
        SHORT paper = 0;
        // The paper size in the record can be a form id. If the printer has a paper id for that
        // form it is stored instead, so that it matches the items of the list; otherwise the value
        // stays.
        if (ddm_GetNumber(UI_ID_PAPER_SIZE, info->devmode, info->printerData, &form) &&
            form_GetPaperIDByFormID(data->printer, form, &paper) == 1)
            ddm_SetNumber(UI_ID_PAPER_SIZE, info->devmode, info->printerData, DWORD(WORD(paper)));
        controlInfo->rebuild = 0;
    }
    // The order is the one of uiUpdateDisplay, but here all items are renewed and a failing step
    // ends the activation before any control is touched.
    if (!uiGetAllDmIdData(info, rows, count) || !uiTabDspTblPosChange(info, rows, count) ||
        !uiGetAllConstraintsUpdate(info, rows, count, UI_DSP_RENEW_ON_ACTIVE, nullptr) ||
        !uiTabDspTblPosChange(info, rows, count))
        return 0;
    uiAllControl(info, message, wParam, notification, rows, count, 0);
    uiFuncNameSet(info, rows, count, FALSE);
    // Dimming for a user without permission comes last, because the control handlers before it may
    // enable their controls again.
    if (!data->permission)
        local_SetActive_NoPermissionDimout(dialog, message, wParam, notification, info->dlgNo, rows, count);
    return 0;
}

// A result of 1 from the controls means that one of them refuses to let the page go. The page is
// then activated again, so that its display matches the record, and the refusal is passed on.
INT_PTR uiKillActive(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                     const UiIdTbl* rows, DWORD count) {
    if (info == nullptr || info->dlgNo == UI_DLGNO_NONE)
        return 0;
    const INT_PTR r = uiAllControl(info, message, wParam, notification, rows, count, 0);
    if (r != 1)
        return r;
    PSHNOTIFY notify{};
    // The handlers expect the notification of a real activation, so one is made up with this
    // dialog as its sender. It lives on the stack and is valid for this call alone.
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = PSN_SETACTIVE;
    uiSetActive(info, dialog, WM_NOTIFY, kRefusedKillActive, reinterpret_cast<LPARAM>(&notify), rows, count);
    return 1;
}

// ---- OK, Apply and Cancel ------------------------------------------------------------------

BOOL local_IsApplyKwzSetting(HWND dialog, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData,
                             SettingData* current, const SettingData* opened) {
    if (data == nullptr || current == nullptr)
        return TRUE;
    // The code starts as neither accepted nor refused. If the printer or model name is missing, or
    // a step below fails in another way, it ends up in the fallback at the bottom, which turns the
    // function off and still returns TRUE.
    int code = 0;
    LPCWSTR model = nullptr;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(UI_ID_MODEL_NAME, devmode, printerData, &type, &size, &slot) == DDM_OK &&
        type == DDM_TYPE_STRING)
        model = reinterpret_cast<LPCWSTR>(slot);
    if (data->printerName != nullptr && model != nullptr && model[0] != 0) {
        KWZHandle* handle = nullptr;
        code = kwz_ctrl_GetHandle(data->printerName, model, 0, &handle);
        // Each step runs only after the one before succeeded, and each level releases what it
        // obtained. The code of the last step made is the one that counts.
        if (code == kKwzAccepted) {
            KWZDrvAttrList list{};
            code = kwz_ctrl_CreateDrvAttrList(handle, devmode, printerData, &list);
            if (code == kKwzAccepted) {
                KWZJobData job{};
                // The job borrows the settings of the current record for the check; they stay with
                // the record and are not freed here.
                job.pSettings = current->kwzData;
                job.dwSettingsSize = current->kwzSize;
                code = kwz_ctrl_ValidateSetting(dialog, handle, &list, &job);
                kwz_ctrl_DeleteDrvAttrList(&list);
            }
            kwz_ctrl_ReleaseHandle(handle);
        }
    }
    if (code == kKwzAccepted)
        return TRUE;
    if (code == kKwzRefused)
        return FALSE;
    // The check could not be made: hidden-mark printing goes off and its settings go
    // back to those of the opening.
    ddm_SetNumber(UI_ID_KWZ_PRINT, devmode, printerData, 0);
    // The old settings go first and the size becomes 0, so pointer and size still agree if there
    // is nothing to copy or the allocation fails.
    qdlib_MemFree(current->kwzData);
    current->kwzData = nullptr;
    current->kwzSize = 0;
    if (opened != nullptr && opened->kwzData != nullptr && opened->kwzSize != 0) {
        // The current settings need their own copy. Sharing the opening's pointer would free the
        // opening's settings when this function next releases the current ones.
        current->kwzData = static_cast<LPBYTE>(qdlib_MemAlloc(opened->kwzSize));
        if (current->kwzData != nullptr) {
            std::memcpy(current->kwzData, opened->kwzData, opened->kwzSize);
            current->kwzSize = opened->kwzSize;
        }
    }
    return TRUE;
}

BOOL uiParentApply(HWND /*dialog*/, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (data == nullptr || data->ddd == nullptr)
        return TRUE;
    // The conversions change the record in place, from left to right, and stop at the first one
    // that fails; what earlier ones did remains. Without a description there is nothing to convert
    // by and the result is TRUE.
    return cdmConvertPaperSize_NT(data->ddd, data->printer, devmode, printerData) &&
           cdmConvertTTOptionAndFontType(devmode, printerData, 292) &&
           cdmAdjustObjectSet(devmode, printerData) && cdmInputBinToDefaultSource(devmode, printerData) &&
           cdmIcmModeToIcmMethod(devmode, printerData) && cdmColorCapabilityTodmColor(devmode, printerData) &&
           cdmApplicationZoomToDmScale(devmode) && cdmEnableDmPaperWidthLength(devmode);
}

BOOL uiApplyMsgSend(HWND /*dialog*/, uiMsgInfo* /*info*/, uiData* data) {
    // The result goes to the common property sheet interface under the first page handle, or under
    // 0 when there are no handles. Without the callback nothing is sent.
    if (data != nullptr && data->pfnComPropSheet != nullptr)
        data->pfnComPropSheet(data->hComPropSheet, CPSFUNC_SET_RESULT,
                              data->pageHandles != nullptr ? data->pageHandles[0] : 0, CPSUI_OK);
    return TRUE;
}

// Several pages and child dialogs can run through this for one OK. The part under endCopy is done
// once, by the first that gets there; the part after it is done for each page that calls, since
// each has its own controls and tables.
INT_PTR uiApply(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                const UiIdTbl* rows, DWORD count, WORD kind) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    uiData* data = uiGetUiData(dialog);
    if (info == nullptr || table == nullptr || data == nullptr)
        return 0;
    if (kind != UI_WIND_ROOT_TAB)
        data->childToolTip = nullptr;
    if (!data->endCopy) {
        if (kind != UI_WIND_ROOT_TAB) {
            // A child dialog stores nothing itself and only reports a change. table->parent is the
            // page it was opened from, so the message goes to that page's parent, the property
            // sheet.
            if (table->parent != nullptr)
                SendMessageW(GetParent(table->parent), PSM_CHANGED, reinterpret_cast<WPARAM>(table->parent),
                             0);
        } else {
            TVKDEVMODE* devmode = table->current.devmode;
            PrinterData* printerData = table->current.printerData;
            DWORD kwz = 0;
            if (devmode == nullptr || printerData == nullptr ||
                !ddm_GetNumber(UI_ID_KWZ_PRINT, devmode, printerData, &kwz))
                return 0;
            // A refusal returns 2 before anything is stored or sent. endCopy is still 0, so the
            // next OK goes through the check again.
            if (kwz != 0 &&
                !local_IsApplyKwzSetting(dialog, data, devmode, printerData, &table->current, &table->opened))
                return 2;
            // Margins the sheet showed as their defaults are stored now.
            uiCom_StoreMarginDefaults(data, devmode, printerData);
            HKEY key = nullptr;
            // The stored "SelPosition" is deleted at each apply. If the key cannot be opened this
            // is left out and the apply goes on.
            if (OpenCurrentUser(data->printer, data->ddd, u"Favorite", &key) && key != nullptr) {
                RegDeleteValueW(key, u"SelPosition");
                RegCloseKey(key);
            }
            // The record must be converted before the result is sent, because that message tells
            // the caller the settings are ready.
            uiParentApply(dialog, data, devmode, printerData);
            data->applied = 1;
            uiApplyMsgSend(dialog, info, data);
            const PSHNOTIFY* notify = l_notify(notification);
            // In a PSN_APPLY notification lParam is TRUE for OK and FALSE for Apply. A missing
            // notification is treated like Apply.
            const bool ok = notify != nullptr && notify->lParam != FALSE;
            if (!ok) {
                // After Apply the sheet stays open, so the table's settings are renewed as the
                // base for further work. After OK this is not needed.
                if (!uiLParamRenewalSettingData(table))
                    return 0;
                // uiReset looks at this flag: a Cancel after an Apply still has to report a
                // result.
                data->applied = 1;
            }
        }
        data->endCopy = 1;
    }
    if (info->dlgNo == UI_DLGNO_NONE)
        return 0;
    const INT_PTR r = uiAllControl(info, message, wParam, notification, rows, count, 0);
    // The controls may still read the tables while they handle the message, so these are freed
    // afterwards. rebuild then makes uiSetActive create them again if the page comes back after an
    // Apply.
    uiTabFreeAllDataTbl(info, rows, count);
    if (uiControlInfo* controlInfo = uiGetControlInfoByDlgNo(dialog, info->dlgNo))
        controlInfo->rebuild = 1;
    return r;
}

INT_PTR uiReset(uiMsgInfo* info, HWND dialog, UINT message, WPARAM wParam, LPARAM notification,
                const UiIdTbl* rows, DWORD count, WORD kind) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    uiData* data = uiGetUiData(dialog);
    if (info == nullptr || table == nullptr || data == nullptr)
        return 0;
    uiData_SetToolTip(data, kind, nullptr);
    if (!data->endCopy) {
        // The settings are cancelled once for the whole sheet; further pages find endCopy set and
        // just clean up their own controls.
        uiLParamCancelSettingData(table, FALSE);
        data->endCopy = 1;
        // If Apply was used before, its settings are valid although the sheet is now cancelled, so
        // the result CPSUI_OK is sent for them. Without an earlier Apply nothing is sent.
        if (kind == UI_WIND_ROOT_TAB && data->applied == 1)
            uiApplyMsgSend(dialog, info, data);
    }
    if (info->dlgNo == UI_DLGNO_NONE)
        return 0;
    // The controls get two passes, first UI_MSG_RESET and then the message that came in. Both need
    // the tables, which are freed after them.
    uiAllControl(info, UI_MSG_RESET, wParam, notification, rows, count, 0);
    uiAllControl(info, message, wParam, notification, rows, count, 0);
    uiTabFreeAllDataTbl(info, rows, count);
    return 0;
}

// ---- Defaults of the current dialog ---------------------------------------------------------

BOOL local_SetDefaultDataWithDefaultChange(HWND dialog, Finfo* ddd, TVKDEVMODE* devmode, WORD settingId,
                                           PrinterData* printerData) {
    // This setting's default is written straight into the record, without the constraints engine.
    if (settingId == kSettingDefaultByWrite)
        return cdmSetDefaultData(ddd, devmode, kSettingDefaultByWrite, printerData) ? TRUE : FALSE;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
    const int found = cdmGetDefaultData(ddd, settingId, &type, &size, &value);
    // Result 2 counts as success with nothing to set, and 1 means a default was found. Anything
    // else is a failure.
    if (found == 2)
        return TRUE;
    if (found != 1)
        return FALSE;
    uiData* data = uiGetUiData(dialog);
    HANDLE printer = data != nullptr ? data->printer : nullptr;
    ConstData* constData = const_AllocConstData();
    // A number default comes in the type of the description's item; the engine compares it
    // with the record's value, so it is given in the type the record reads for the setting.
    WORD checkType = type;
    DDMSLOT checkValue = value;
    WORD recordType = 0;
    DWORD recordSize = DDM_SIZE_OF_TYPE;
    DDMSLOT recordValue = 0;
    // The type is changed only when both types are numbers and differ. Strings, and settings the
    // record cannot read, keep the description's type and value.
    if (ddm_NumberSize(type) != 0 &&
        ddm_GetValue(settingId, devmode, printerData, &recordType, &recordSize, &recordValue) == DDM_OK &&
        recordType != type && ddm_NumberSize(recordType) != 0) {
        checkType = recordType;
        // Going through DWORD leaves the upper half of a 64-bit slot at 0: a default of -1 is
        // stored as 4294967295.
        checkValue = DDMSLOT(DWORD(cdmDmConvertINT(type, &value)));
    }
    LPCVOID valuePointer = &checkValue;
    BOOL result = FALSE;
    // TRUE is returned once the state could be worked out and the default was handed to the
    // engine; the engine's own answer is not part of the result.
    if (constData != nullptr &&
        const_UpdateConstDataX(CNST_MODE_RESET, printer, ddd, devmode, printerData, nullptr, settingId,
                               checkType, valuePointer, constData, nullptr, 0) == CNST_OK) {
        LPWORD ids = nullptr;
        const_CheckCnst_CnfmMsg_SetDev(dialog, printer, 1, ddd, devmode, printerData, settingId, checkType,
                                       valuePointer, &ids, constData);
        qdlib_MemFree(ids);
        result = TRUE;
    }
    const_FreeConstData(constData);
    // The original value and type are given back, not the converted pair, because the release has
    // to match what cdmGetDefaultData delivered.
    cdmDmIdDefaultDataFree(settingId, &value, type);
    return result;
}

BOOL uiGetMaxNumOfDefaultDdmId(uiMsgInfo* info, LPDWORD count) {
    const UiIdTbl* rows = nullptr;
    DWORD rowNum = 0;
    if (info == nullptr || count == nullptr || !l_rows(info, &rows, &rowNum))
        return FALSE;
    *count = 0;
    // This is the upper limit of ids that uiSetDefaultDdmIdValue can report. Both walks must skip
    // the same rows, or the array allocated from this count would no longer fit.
    for (DWORD r = 0; r < rowNum; ++r)
        if (rows[r].controlId != UI_NONE)
            *count += rows[r].dspInfoNum;
    return TRUE;
}

BOOL uiSetDefaultDdmIdValue(uiMsgInfo* info, TVKDEVMODE* devmode, PrinterData* printerData, LPDWORD total,
                            LPDWORD changedNum, LPWORD ids, BOOL set) {
    const UiIdTbl* rows = nullptr;
    DWORD rowNum = 0;
    if (info == nullptr || !l_rows(info, &rows, &rowNum))
        return FALSE;
    DWORD walked = 0;
    DWORD changed = 0;
    for (DWORD r = 0; r < rowNum; ++r) {
        if (rows[r].controlId == UI_NONE)
            continue;
        for (DWORD d = 0; d < rows[r].dspInfoNum; ++d) {
            ++walked;
            const WORD id = rows[r].dspInfo[d].id;
            // With set FALSE the walk just counts and changes nothing. An id is listed only if its
            // default was handled. For rows with 1 and 3 settings of which one fails, total is 4
            // and changed is 3.
            if (set &&
                local_SetDefaultDataWithDefaultChange(info->dialog, info->ddd, devmode, id, printerData) &&
                ids != nullptr)
                ids[changed++] = id;
        }
    }
    // The list ends with a 0, so the array needs one place more than the number of settings: with
    // 3 ids the 0 goes to ids[3].
    if (ids != nullptr)
        ids[changed] = 0;
    if (total != nullptr)
        *total = walked;
    if (changedNum != nullptr)
        *changedNum = changed;
    return TRUE;
}

BOOL uiSetDefaultCurrentDialog(uiMsgInfo* info, TVKDEVMODE* devmode, PrinterData* printerData,
                               LPDWORD changedNum, LPWORD* changedIds) {
    DWORD count = 0;
    if (changedIds == nullptr || !uiGetMaxNumOfDefaultDdmId(info, &count))
        return FALSE;
    *changedIds = uiAllocChangedIds(count);
    if (*changedIds == nullptr)
        return FALSE;
    DWORD total = 0;
    return uiSetDefaultDdmIdValue(info, devmode, printerData, &total, changedNum, *changedIds, TRUE);
}

// ---- Labels ------------------------------------------------------------------------------------

BOOL local_UpdateDisplyByConstAction(HWND label, const UiIdTbl* row, DWORD permission, WORD action) {
    if (label == nullptr || row == nullptr)
        return FALSE;
    // With permission the label follows the action alone: dimmed, hidden, or shown and enabled.
    // Each branch sets both visibility and enabling, so no earlier state remains.
    if (permission) {
        if (action == CNST_ACTION_DIM || action == kActionDimmed15) {
            ShowWindow(label, SW_SHOW);
            EnableWindow(label, FALSE);
        } else if (action == CNST_ACTION_HIDE) {
            EnableWindow(label, FALSE);
            ShowWindow(label, SW_HIDE);
        } else {
            ShowWindow(label, SW_SHOW);
            EnableWindow(label, TRUE);
        }
        return TRUE;
    }
    // Without permission, a row with no admin flags gets a disabled label, which stays hidden if
    // the setting is hidden.
    if (row->admin == nullptr) {
        ShowWindow(label, action == CNST_ACTION_HIDE ? SW_HIDE : SW_SHOW);
        EnableWindow(label, FALSE);
    } else if ((*row->admin & UI_ADMIN_LABEL_BY_CTRL) && !(*row->admin & UI_ADMIN_KEEP_ENABLED)) {
        ShowWindow(label, action == CNST_ACTION_HIDE ? SW_HIDE : SW_SHOW);
        // The label copies the enabled state its control has at this moment, so the control must
        // have been set before. For other flag combinations the label is left untouched.
        HWND control = GetDlgItem(GetParent(label), row->controlId);
        EnableWindow(label, control != nullptr && IsWindowEnabled(control));
    }
    return TRUE;
}

BOOL uiFuncNameSet(uiMsgInfo* info, const UiIdTbl* rows, DWORD count, BOOL changedOnly) {
    if (info == nullptr)
        return FALSE;
    HWND dialog = info->dialog;
    HINSTANCE module = uiGetDlgHInst(dialog);
    for (DWORD r = 0; rows != nullptr && r < count; ++r) {
        const UiIdTbl& row = rows[r];
        if (row.labelId == UI_NONE)
            continue;
        HWND label = GetDlgItem(dialog, row.labelId);
        const uiDmData* dm = uiGetNowDmData(dialog, &row);
        if (label == nullptr || dm == nullptr)
            continue;
        const WORD shown = dm->settingId;
        // A row with one setting is skipped when that setting did not change. A row with several
        // may have switched to another setting without a change of its value, so its label is
        // always made again.
        if (changedOnly && row.dspInfoNum == 1 && !uiSearchChangedId(info, shown))
            continue;
        WCHAR text[UI_LABEL_CHARS] = {};
        const CdmSelectItemInfo* selInfo = uiGetNowSelInfo(dialog, &row);
        WORD action = 0;
        // A setting with an entry in the page's tables takes its title from the description's
        // function name. Check boxes get no suffix.
        if (selInfo != nullptr && uiTabGetFuncConstAction(dialog, shown, &action, nullptr)) {
            // During a redisplay, a hidden setting without a string of its own keeps its old text,
            // since nobody sees it.
            if (!(changedOnly && action == CNST_ACTION_HIDE && row.stringId == UI_NONE) &&
                uiDspCom_MakeTitle(module, text, selInfo->funcName, row.stringId,
                                   row.type == UI_CTL_CHECKBOX ? UI_NONE : int(kSuffixLabel), nullptr))
                SetWindowTextW(label, text);
        } else if (shown == kFuncIdEmptyLabel) {
            SetWindowTextW(label, u"");
        } else if (shown >= UI_FUNC_ID_FIRST && shown <= kFuncIdLast) {
            // A function id has no state in the page's tables, so its action is worked out in a
            // temporary ConstData. If that fails, action keeps its starting value 0 and the title
            // is still made.
            ConstData* constData = const_AllocConstData();
            uiData* data = uiGetUiData(dialog);
            if (constData != nullptr && data != nullptr &&
                const_UpdateConstDataX(0, data->printer, info->ddd, info->devmode, info->printerData, nullptr,
                                       shown, 0, nullptr, constData, nullptr, 0) == CNST_OK)
                action = constData->action;
            const_FreeConstData(constData);
            const int suffix = row.type == UI_CTL_BUTTON     ? int(kSuffixButton)
                               : row.type == UI_CTL_CHECKBOX ? UI_NONE
                                                             : int(kSuffixLabel);
            if (action != CNST_ACTION_HIDE &&
                uiDspCom_MakeDDDTitle(dialog, text, shown, row.stringId, suffix, nullptr))
                SetWindowTextW(label, text);
        }
        // The label's state is set even when its text was not, because a change can dim or hide a
        // row without renaming it.
        local_UpdateDisplyByConstAction(label, &row, info->permission, action);
    }
    return TRUE;
}

BOOL local_SetActive_NoPermissionDimout(HWND dialog, UINT /*message*/, WPARAM /*wParam*/,
                                        LPARAM /*notification*/, int dlgNo, const UiIdTbl* rows,
                                        DWORD count) {
    const uiControlInfo* controlInfo = uiGetControlInfoByDlgNo(dialog, dlgNo);
    auto dimRows = [&](const UiIdTbl* table, DWORD n) {
        for (DWORD r = 0; table != nullptr && r < n; ++r) {
            const UiIdTbl& row = table[r];
            if (row.controlId == UI_NONE)
                continue;
            HWND control = GetDlgItem(dialog, row.controlId);
            if (control == nullptr)
                continue;
            // The admin flags decide: a row marked to stay enabled is enabled, and a row without
            // flags is disabled. A row with flags but without that mark keeps the state its
            // handler gave it.
            if (row.admin != nullptr && (*row.admin & UI_ADMIN_KEEP_ENABLED)) {
                EnableWindow(control, TRUE);
            } else if (row.admin == nullptr && IsWindowEnabled(control)) {
                WORD action = 0;
                // The action is looked up so that showing the dimmed control does not bring a
                // hidden one back into view.
                const bool hidden =
                    uiGetNowFuncConst(dialog, &row, &action, nullptr) && action == CNST_ACTION_HIDE;
                EnableWindow(control, FALSE);
                ShowWindow(control, hidden ? SW_HIDE : SW_SHOW);
            }
        }
        // This list names further controls to dim and ends with UI_NONE. It comes after the rows,
        // so a control listed here is dimmed even if its row has just enabled it.
        for (const int* id = controlInfo != nullptr ? controlInfo->dimOut : nullptr;
             id != nullptr && *id != UI_NONE; ++id) {
            HWND control = GetDlgItem(dialog, *id);
            // Controls that are already disabled are skipped, so a hidden and disabled one is not
            // shown by accident.
            if (control != nullptr && IsWindowEnabled(control)) {
                ShowWindow(control, SW_SHOW);
                EnableWindow(control, FALSE);
            }
        }
    };
    // The buttons common to the dialogs have their own table and follow the same rules as the
    // page's rows.
    dimRows(UiIdTblComButton, UI_COM_BUTTON_NUM);
    dimRows(rows, count);
    return TRUE;
}
