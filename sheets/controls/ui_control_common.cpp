// What every control handler shares: the state of a control from a constraint action,
// the picture list of a dialog, the changed-id list, conditional showing and the dummy
// control that only follows its constraint.
#include <cstring>

#include "constraints/constraints.h"
#include "controls/ui_controls.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "settings/typed_values.h"

// Turns a constraint action into the visible, enabled and read-only state of a control, and keeps
// the pictures a dialog needs while it is open. The mappers at the top take an action number and
// set the window; uiCheckFuncConst and the dummy control fetch that number first and then call
// them. Pictures live in small holders in the dialog's keep data, so uiCreatePicList has to run
// before uiGetCommonIcon can find an icon, and uiDestroyPicList releases what was kept. The
// changed-id list and the show conditions work on the message record and the rows alone.
const int nBmpResIDTbl[] = {-1};
// The loops that load and release pictures stop at -1, so a new id must go before it.
const int nIconResIDTbl[] = {UI_ICON_ITEM_ERROR, UI_ICON_ITEM_WARNING, UI_ICON_STATE_OFF, UI_ICON_STATE_ON,
                             -1};

namespace {

constexpr WORD kActionDim = 1;
constexpr WORD kActionHide = 6;
// Only an edit field has a real read-only state. A combo box is disabled for this action, and a
// plain control stays usable.
constexpr WORD kActionReadOnly = 14;
// Edit fields stay typable under this action, while plain controls and combo boxes are dimmed by
// it.
constexpr WORD kActionDimKeepEdit = 15;

// Keep-data kinds of the picture list.
constexpr int kKeepBitmaps = 1;
// The kind is part of the lookup key, so an icon and a bitmap may share an id. Kind 0 is taken by
// the data of the edit controls.
constexpr int kKeepIcons = 2;

// The handle of one kept picture (an icon that could not be loaded is kept empty).
struct uiPicHolder {
    HANDLE handle;
};

void l_show(HWND w, bool show) {
    ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

} // namespace

// ---- Constraint action to display ---------------------------------------------------------

BOOL uiUpdateDisplayByConstAction(HWND window, WORD action) {
    if (window == nullptr)
        return FALSE;
    switch (action) {
        case kActionDim:
        case kActionDimKeepEdit:
            l_show(window, true);
            EnableWindow(window, FALSE);
            break;
        case kActionHide:
            // Hiding alone is not enough: a hidden control that is still enabled can react to its
            // mnemonic key.
            EnableWindow(window, FALSE);
            l_show(window, false);
            break;
        default: // 14 and every other action leave a plain control usable
            l_show(window, true);
            EnableWindow(window, TRUE);
            break;
    }
    return TRUE;
}

// Differs from the plain mapper in one case: action 14 disables the combo box instead of leaving
// it usable.
BOOL uiUpdateDisplayByConstActionForCombo(HWND window, WORD action) {
    if (window == nullptr)
        return FALSE;
    switch (action) {
        case kActionDim:
        case kActionReadOnly:
        case kActionDimKeepEdit:
            l_show(window, true);
            EnableWindow(window, FALSE);
            break;
        case kActionHide:
            EnableWindow(window, FALSE);
            l_show(window, false);
            break;
        default:
            l_show(window, true);
            EnableWindow(window, TRUE);
            break;
    }
    return TRUE;
}

// Every branch sets visibility, enabling and the read-only style together, so the result does not
// depend on the action applied before. A field going from 14 to 1, for example, loses its
// read-only style as well as being disabled.
BOOL uiUpdateDisplayByConstActionForEdit(HWND dialog, int controlId, WORD action) {
    HWND window = GetDlgItem(dialog, controlId);
    if (window == nullptr)
        return FALSE;
    switch (action) {
        case kActionDim:
            l_show(window, true);
            SendMessageW(window, EM_SETREADONLY, FALSE, 0);
            EnableWindow(window, FALSE);
            break;
        case kActionHide:
            SendMessageW(window, EM_SETREADONLY, FALSE, 0);
            EnableWindow(window, FALSE);
            l_show(window, false);
            break;
        case kActionReadOnly:
            l_show(window, true);
            // The field stays enabled so that its text can still be selected and copied; the style
            // alone blocks typing.
            EnableWindow(window, TRUE);
            SendMessageW(window, EM_SETREADONLY, TRUE, 0);
            break;
        default: // 15 too: the field stays editable
            l_show(window, true);
            EnableWindow(window, TRUE);
            SendMessageW(window, EM_SETREADONLY, FALSE, 0);
            break;
    }
    return TRUE;
}

BOOL uiCheckFuncConst(HWND dialog, const UiIdTbl* row, LPWORD action) {
    if (dialog == nullptr || row == nullptr || action == nullptr)
        return FALSE;
    // The action is read into a local first, so the caller's variable is untouched when the read
    // fails. Once read, it is handed over even if the control's window is missing and the mapper
    // then returns FALSE.
    WORD now = 0;
    if (!uiGetNowFuncConst(dialog, row, &now, nullptr))
        return FALSE;
    *action = now;
    switch (row->type) {
        case UI_CTL_EDIT:
            return uiUpdateDisplayByConstActionForEdit(dialog, row->controlId, now);
        case UI_CTL_COMBOBOX:
            return uiUpdateDisplayByConstActionForCombo(GetDlgItem(dialog, row->controlId), now);
        default:
            return uiUpdateDisplayByConstAction(GetDlgItem(dialog, row->controlId), now);
    }
}

// ---- Picture list -------------------------------------------------------------------------

namespace {

// Keeps handle under (kind, id): 1 kept, 2 the id was there (the new handle is released),
// 0 failure (released too).
int l_keepPicture(HWND dialog, int kind, int id, HANDLE handle) {
    if (uiTabGetCtlKeepDataX(kind, dialog, DWORD(id), dialog) != nullptr) {
        // Only bitmaps are deleted here. Icons come from LoadIconW, which returns shared handles
        // that must not be destroyed.
        if (kind == kKeepBitmaps && handle != nullptr)
            DeleteObject(handle);
        return 2;
    }
    auto* holder = static_cast<uiPicHolder*>(qdlib_MemAlloc(sizeof(uiPicHolder)));
    // The add call reports success with 0. Until it succeeds the holder belongs to this function,
    // afterwards to the dialog's keep data.
    if (holder == nullptr || uiTabAddCtlKeepDataX(kind, dialog, DWORD(id), dialog, holder) != 0) {
        qdlib_MemFree(holder);
        if (kind == kKeepBitmaps && handle != nullptr)
            DeleteObject(handle);
        return 0;
    }
    holder->handle = handle;
    return 1;
}

} // namespace

// A failing bitmap ends the work at once, while an icon that does not load is kept as an empty
// holder and only turns the result to FALSE. Pictures kept before a failure stay registered until
// uiDestroyPicList is called with the same lists.
BOOL uiCreatePicList(uiMsgInfo* info, const int* bitmapIds, const int* iconIds) {
    if (info == nullptr || info->dialog == nullptr)
        return FALSE;
    HWND dialog = info->dialog;
    HINSTANCE module = uiGetDlgHInst(dialog);
    for (const int* id = bitmapIds; id != nullptr && *id != -1; ++id) {
        HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(*id));
        if (bitmap == nullptr || l_keepPicture(dialog, kKeepBitmaps, *id, bitmap) == 0)
            return FALSE;
    }
    BOOL all = TRUE;
    for (const int* id = iconIds; id != nullptr && *id != -1; ++id) {
        HICON icon = LoadIconW(module, MAKEINTRESOURCEW(*id));
        if (icon == nullptr)
            all = FALSE;
        if (l_keepPicture(dialog, kKeepIcons, *id, icon) == 0)
            return FALSE;
    }
    return all;
}

// Ids without a holder are skipped, so this also works after a creation that stopped halfway.
BOOL uiDestroyPicList(uiMsgInfo* info, const int* bitmapIds, const int* iconIds) {
    if (info == nullptr || info->dialog == nullptr)
        return TRUE;
    HWND dialog = info->dialog;
    for (const int* id = bitmapIds; id != nullptr && *id != -1; ++id) {
        auto* holder =
            static_cast<uiPicHolder*>(uiTabGetCtlKeepDataX(kKeepBitmaps, dialog, DWORD(*id), dialog));
        if (holder == nullptr)
            continue;
        if (holder->handle != nullptr)
            DeleteObject(holder->handle);
        // The entry leaves the keep data before its holder is freed, so no lookup can return freed
        // memory.
        uiTabDelCtlKeepDataX(kKeepBitmaps, dialog, DWORD(*id), dialog);
        qdlib_MemFree(holder);
    }
    // Icons of the resource file are shared: only their holders go.
    for (const int* id = iconIds; id != nullptr && *id != -1; ++id) {
        auto* holder =
            static_cast<uiPicHolder*>(uiTabGetCtlKeepDataX(kKeepIcons, dialog, DWORD(*id), dialog));
        if (holder == nullptr)
            continue;
        uiTabDelCtlKeepDataX(kKeepIcons, dialog, DWORD(*id), dialog);
        qdlib_MemFree(holder);
    }
    return TRUE;
}

// The result is NULL both for an id that was never kept and for an icon that failed to load. The
// handle is only lent: the caller must not destroy it.
HICON uiGetCommonIcon(uiMsgInfo* info, int iconId) {
    if (info == nullptr || info->dialog == nullptr)
        return nullptr;
    auto* holder = static_cast<uiPicHolder*>(
        uiTabGetCtlKeepDataX(kKeepIcons, info->dialog, DWORD(iconId), info->dialog));
    return holder != nullptr ? static_cast<HICON>(holder->handle) : nullptr;
}

// ---- Changed ids and show conditions -----------------------------------------------------

BOOL uiAddChangedId(uiMsgInfo* info, const WORD* ids, DWORD count) {
    if (info == nullptr || (ids == nullptr && count != 0))
        return FALSE;
    DWORD old = 0;
    for (const WORD* p = info->changedIds; p != nullptr && *p != 0; ++p)
        ++old;
    LPWORD list = uiAllocChangedIds(old + count);
    if (list == nullptr)
        return FALSE;
    if (old != 0)
        std::memcpy(list, info->changedIds, old * sizeof(WORD));
    if (count != 0)
        std::memcpy(list + old, ids, count * sizeof(WORD));
    list[old + count] = 0;
    // The old list is released only after its ids are copied, which also lets ids point into that
    // same list.
    uiFreeChangedIds(info->changedIds);
    info->changedIds = list;
    return TRUE;
}

BOOL uiShowWindowStatus(uiMsgInfo* info, HWND dialog, const UiIdTbl* row, const uiShowCondition* condition,
                        LPDWORD show) {
    if (info == nullptr || dialog == nullptr || row == nullptr || condition == nullptr || show == nullptr)
        return FALSE;
    const UiIdTbl* reference = uiSameIdTbl(dialog, info->dlgNo, condition->refControlId);
    if (reference == nullptr)
        return FALSE;
    uiDmData* dm = uiGetNowDmData(dialog, reference);
    // A reference row that shows no setting at the moment cannot decide anything, so the control
    // is shown.
    if (reference->dspInfoNum == 0 || dm == nullptr) {
        *show = 1;
        return TRUE;
    }
    if (dm->settingId != condition->settingId) {
        *show = 0;
        return TRUE;
    }
    if (condition->compare == UI_SHOW_COMPARE_VALUE) {
        // A result of 0 means equal and shows the control, 2 means the values could not be
        // compared and counts as failure, and other results hide it.
        const int compared = cdmCompare(dm->valueType, &dm->value, &condition->value);
        if (compared == 2)
            return FALSE;
        *show = compared == 0 ? 1 : 0;
        return TRUE;
    }
    *show = 1;
    return TRUE;
}

BOOL uiShowWindow(uiMsgInfo* info, HWND dialog, const UiIdTbl* row, const uiShowCondition* condition) {
    DWORD show = 0;
    // On failure neither control is touched, so both keep their present state.
    if (!uiShowWindowStatus(info, dialog, row, condition, &show))
        return FALSE;
    // Visibility and enabling change together, and the same answer is used for both controls, so a
    // label cannot get out of step with its field. A missing window is passed over without failing
    // the call.
    auto apply = [show](HWND w) {
        if (w == nullptr)
            return;
        ShowWindow(w, show ? SW_SHOW : SW_HIDE);
        EnableWindow(w, show ? TRUE : FALSE);
    };
    apply(GetDlgItem(dialog, row->controlId));
    if (condition->secondId != UI_NONE)
        apply(GetDlgItem(dialog, condition->secondId));
    return TRUE;
}

// ---- The dummy control ---------------------------------------------------------------------

namespace {

// The engine's state of the row's shown setting, applied with the plain mapper; without
// permission a constrained control is shown dimmed rather than in its own state.
INT_PTR l_dummyConst(uiMsgInfo* info, const UiIdTbl* row) {
    uiData* data = uiGetUiData(info->dialog);
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (data == nullptr || dm == nullptr)
        return 0;
    ConstData* state = const_AllocConstData();
    if (state == nullptr)
        return 0;
    const WORD result =
        const_UpdateConstDataX(CNST_MODE_NORMAL, data->printer, data->ddd, info->devmode, info->printerData,
                               nullptr, dm->settingId, dm->valueType, nullptr, state, nullptr, 0);
    // The action is read out before the state is freed, and the state is freed before the result
    // is checked, so the failure path does not leak it.
    WORD action = const_GetConstAction(state);
    const_FreeConstData(state);
    if (result != CNST_OK)
        return 0;
    // Without permission a read-only action, for example, becomes dim. An unconstrained control
    // keeps its normal state and a hidden one stays hidden.
    if (info->permission == 0 && action != CNST_ACTION_NONE && action != CNST_ACTION_HIDE)
        action = CNST_ACTION_DIM;
    uiUpdateDisplayByConstAction(GetDlgItem(info->dialog, row->controlId), action);
    return 0;
}

} // namespace

// Refreshes on the update message and when the page becomes active. It returns 0 in every case, so
// it never claims a message or holds back the page change.
INT_PTR uiCtDmy(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == UI_MSG_UPDATE)
        return l_dummyConst(info, row);
    if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE)
        return l_dummyConst(info, row);
    return 0;
}
