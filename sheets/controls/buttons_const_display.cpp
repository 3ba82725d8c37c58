// The constraint display of the controls of this folder: the look of a normal control
// for a constraint action, read from the row's constraint information or evaluated anew.
#include <cstring>

#include "constraints/constraints.h"
#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "framework/ui_page_tables.h"

// Turns constraint actions into the look of a row's control. One route takes the action the
// framework reports for the row; the other builds constraint data for the row's current setting
// and evaluates it on the spot. Both end in an update of the control and hand the action back
// through an optional pointer.
int uiCtl_NotifyCode(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    return header != nullptr ? int(header->code) : 0;
}

BOOL uiCtl_ShowByConstAction(HWND control, WORD action) {
    return uiUpdateDisplayByConstAction(control, action);
}

namespace {
// With permission 0, every action but NONE and HIDE becomes DIM. HIDE passes through so that a
// hidden control does not come back as a dimmed one.
WORD l_permissionRule(const uiMsgInfo* info, WORD action) {
    if (info->permission == 0 && action != CNST_ACTION_NONE && action != CNST_ACTION_HIDE)
        return CNST_ACTION_DIM;
    return action;
}
} // namespace

BOOL uiCtl_ApplyRowConst(uiMsgInfo* info, const UiIdTbl* row, BOOL noPermissionRule, LPWORD action) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    WORD a = 0;
    if (!noPermissionRule) {
        const BOOL shown = uiCheckFuncConst(info->dialog, row, &a);
        if (action != nullptr)
            *action = a;
        return shown;
    }
    WORD first = 0;
    if (!uiGetNowFuncConst(info->dialog, row, &a, &first))
        return FALSE;
    a = l_permissionRule(info, a);
    if (action != nullptr)
        *action = a;
    return uiCtl_ShowByConstAction(GetDlgItem(info->dialog, row->controlId), a);
}

BOOL uiCtl_EvaluateRowConst(uiMsgInfo* info, const UiIdTbl* row, LPWORD action) {
    if (info == nullptr || row == nullptr || row->dspInfoNum == 0 || row->dspInfo == nullptr)
        return FALSE;
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr)
        return FALSE;
    WORD settingId = uiTab_GetNowFuncID(info->dialog, row);
    // The first display entry stands in when no setting is current; the check of dspInfoNum above
    // guarantees that it exists.
    if (settingId == 0)
        settingId = row->dspInfo[0].id;
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT value = 0;
    // Ids from UI_FUNC_ID_FIRST upwards are not read from the devmode. For them, and after a
    // failed read, the evaluation gets a null value pointer.
    const BOOL hasValue =
        settingId < UI_FUNC_ID_FIRST &&
        ddm_GetValue(settingId, info->devmode, info->printerData, &type, &size, &value) == DDM_OK;
    ConstData* constData = const_AllocConstData();
    if (constData == nullptr)
        return FALSE;
    const WORD r =
        const_UpdateConstDataX(0, data->printer, data->ddd, info->devmode, info->printerData, nullptr,
                               settingId, type, hasValue ? &value : nullptr, constData, nullptr, 0);
    // The action is copied out before the data is freed, and the data is freed before r is tested,
    // so a failed evaluation releases it too.
    const WORD a = l_permissionRule(info, const_GetConstAction(constData));
    const_FreeConstData(constData);
    if (r != CNST_OK)
        return FALSE;
    if (action != nullptr)
        *action = a;
    return uiCtl_ShowByConstAction(GetDlgItem(info->dialog, row->controlId), a);
}
