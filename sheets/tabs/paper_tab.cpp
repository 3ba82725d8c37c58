// The Paper tab: its dialog procedure with the two slots of its own, and the handlers its
// rows add to the framework's: the zoom edit with its fit zoom and poster check, the
// paper lists rebuilt at every activation, the copies edit limited to the digits of its
// maximum, the page order's constraint marks and the print-type button.
#include "tabs/paper_tab.h"

#include "constraints/constraints.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "previews/preview_tool_tips.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "tabs/paper_tab_internal.h"
#include "controls/unit_texts.h"
#include "winapi/property_sheets.h"

namespace {

constexpr int kDlgNoPaper = 1;
constexpr int kSlotInitDialog = 1;
constexpr int kSlotSetActive = 2;
// Control ids that must agree with the rows of UiIdTblPaper; a change there alone would aim the
// focus tests and the posted click below at the wrong control.
constexpr int kZoomEdit = 1010;
constexpr int kZoomByHandCheck = 1184;
constexpr int kPrintTypeButton = 3833;
// Setting ids, a numbering separate from the control ids: 1281 is the setting shown by check box
// 1184, 334 the one shown by combo box 1699.
constexpr WORD kZoomByHand = 1281;
constexpr WORD kPrintType = 334;
constexpr WORD kDefaultZoom = 100;
constexpr DWORD kCapabilityPrintTypeDialog = 0x10000000;

// The codes are unsigned in the Windows headers but stand for negative numbers, so both sides are
// compared as int: PSN_SETACTIVE is 0U - 200U, which becomes -200. The test of lParam comes before
// the code is read, because the notification header is reached through it.
bool l_isNotify(UINT message, LPARAM lParam, UINT code) {
    return message == WM_NOTIFY && lParam != 0 && uiCtl_NotifyCode(lParam) == int(code);
}

bool l_isActivation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE || l_isNotify(message, lParam, PSN_SETACTIVE);
}

// Takes typeParam from the caller instead of the row, which lets uiDspEditCopies pass a table of
// its own. A control without a common handler gives 0, the same answer the row handlers give when
// they fail.
INT_PTR l_common(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

} // namespace

// ---- Dialog procedure and its slots ------------------------------------------------------

INT_PTR CALLBACK uiDlgPaper(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_ROOT_TAB, &handler, &slot))
        return FALSE;
    uiMsg_ReplaceMsgFnc(uiPapInitDialog, kSlotInitDialog, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiPapSetActive, kSlotSetActive, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, kDlgNoPaper, UI_WIND_ROOT_TAB, handler);
}

INT_PTR uiPapInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                        uiDspPrpInfo* dispatch) {
    if (message != WM_INITDIALOG)
        return 1;
    // The root initialisation comes first and its result is returned as it is, so a failure to
    // make the tool tip window costs the page only its tips.
    const INT_PTR result = uiMsg_InitDialogRoot(dialog, message, wParam, lParam, dlgNo, dispatch);
    if (uiCreateToolTip(dialog))
        uiAddtooltoToolTip(dialog);
    return result;
}

INT_PTR uiPapSetActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                       uiDspPrpInfo* dispatch) {
    if (!l_isNotify(message, lParam, PSN_SETACTIVE))
        return 1;
    // The tray tips follow the installed trays and their papers; the tools themselves are
    // made at the first initialisation.
    if (dispatch != nullptr)
        uiSettooltoToolTip(dispatch->msgInfo, dialog);
    return uiMsg_SetActive(dialog, message, wParam, lParam, dlgNo, dispatch);
}

INT_PTR uiPap_FreeToolInfo(uiMsgInfo*, UINT, WPARAM, LPARAM, const UiIdTbl*, const void*) {
    return 0;
}

// ---- Zoom ----------------------------------------------------------------------------------

INT_PTR uiEditZoomSetScale(uiMsgInfo* info, UINT message, WPARAM, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr || uiGetNowSelInfo(info->dialog, row) == nullptr)
        return 0;
    DWORD byHand = 0;
    if (!ddm_GetNumber(kZoomByHand, info->devmode, info->printerData, &byHand))
        return 0;
    if (byHand != 0) {
        // With zoom by hand switched on, a plain activation or the change of another setting keeps
        // the user's zoom and answers 1. Only an update whose changed ids include 1281 goes on to
        // put the zoom back to 100.
        if (message != UI_MSG_UPDATE || !uiSearchChangedId(info, kZoomByHand))
            return 1;
        SetFocus(GetDlgItem(info->dialog, kZoomEdit));
        WORD zoom = kDefaultZoom;
        if (ddm_SetValue(dm->settingId, info->devmode, info->printerData, DDM_TYPE_WORD, sizeof zoom,
                         &zoom) != DDM_OK)
            return 0;
        dm->value = kDefaultZoom;
        return 1;
    }
    WORD action = 0;
    if (!uiGetNowFuncConst(info->dialog, row, &action, nullptr))
        return 0;
    // Actions 0 and 14 go on to the fit zoom. Any other is left to uiCheckFuncConst, and because
    // uiEditZoom stops at an answer other than 1, that answer also decides whether the edit
    // handler runs.
    if (action != 0 && action != 14)
        return uiCheckFuncConst(info->dialog, row, &action);
    DWORD fit = 0;
    if (!uiCom_GetZoomScale(info, &fit))
        return 0;
    DDMSLOT value = fit;
    LPWORD ids = nullptr;
    // The list of changed ids has one owner at a time: on UI_SET_DONE it passes to
    // uiSetUpDateMsgInfo, on any other outcome it is freed here, before the error return.
    const int set = uiSetRightData(info, nullptr, dm, nullptr, &value, &ids);
    if (set == UI_SET_DONE)
        uiSetUpDateMsgInfo(info, 1, ids, row);
    else
        uiFreeChangedIds(ids);
    if (set == UI_SET_ERROR)
        return 0;
    dm->value = fit;
    return 1;
}

INT_PTR uiEditZoom(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND focus = GetFocus();
    const int focusId = focus != nullptr ? GetDlgCtrlID(focus) : UI_NONE;
    bool posterCheck = false;
    if (l_isActivation(message, lParam)) {
        if (uiEditZoomSetScale(info, message, wParam, lParam, row, typeParam) != 1)
            return 0;
    } else if (l_isNotify(message, lParam, PSN_KILLACTIVE)) {
        // A zoom typed just before the page is left may not have lost the focus yet, so the page's
        // own notification asks for the check then.
        posterCheck = focusId == kZoomEdit;
    } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
        posterCheck = focusId != UI_NONE && focusId != kZoomByHandCheck;
    }
    uiData* data = uiGetUiData(info->dialog);
    // While busy is set no second check starts: a focus loss that arrives during
    // cnst_HardCheckPOSTER still reaches the framework's handler but goes no further.
    if (data == nullptr || data->busy)
        posterCheck = false;
    // Runs before the poster check, which reads the zoom back from the devmode and so sees what
    // this handler stored there.
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    if (!posterCheck)
        return result;
    const WORD settingId = uiTab_GetNowFuncID(info->dialog, row);
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT value = 0;
    if (settingId == 0 ||
        ddm_GetValue(settingId, info->devmode, info->printerData, &type, &size, &value) != DDM_OK)
        return 1;
    const WORD zoom = WORD(value);
    const CnstContext context{data->ddd, info->devmode, info->printerData, data->printer};
    const CnstTested tested{settingId, DDM_TYPE_WORD, &zoom};
    data->busy = 1;
    cnst_HardCheckPOSTER(info->dialog, &context, &tested);
    data->busy = 0;
    return result;
}

// ---- Paper lists, copies, page order ---------------------------------------------------

INT_PTR uiPaperOutput(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_isNotify(message, lParam, PSN_SETACTIVE)) {
        const WORD settingId = uiTab_GetNowFuncID(info->dialog, row);
        if (settingId == 0 || !uiSelectinfoReMake(info->dialog, info->dlgNo, settingId))
            return 0;
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

// Divides by ten until one digit is left: 9999 goes to 999, 99 and 9, three steps on top of the
// first digit, which gives 4. A maximum below 10, zero or negative included, gives 1.
DWORD uiPap_CopiesDigits(LONG maximum) {
    DWORD digits = 1;
    for (LONG m = maximum; m >= 10; m /= 10)
        ++digits;
    return digits;
}

INT_PTR uiDspEditCopies(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // The limit of the table is the number of digits of the setting's maximum; every
    // message sees the same limit, so that a four-digit maximum takes four digits at
    // every check, not only at the activation that sets the field's limit.
    const auto* table = static_cast<const EditTbl*>(typeParam);
    LONG minimum = 0, maximum = 0;
    if (table == nullptr || table->info == nullptr || !uiGetMinMax(info, row, &minimum, &maximum))
        return l_common(info, message, wParam, lParam, row, typeParam);
    // The shared table is const, so a local copy takes the new limit: a maximum of 999 sets
    // maxLength to 3. Both limited and own live on the stack and end with this call.
    EditInfo limited = *table->info;
    limited.maxLength = uiPap_CopiesDigits(maximum);
    const EditTbl own = {&limited};
    return l_common(info, message, wParam, lParam, row, &own);
}

INT_PTR uiPap_NupOrient(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == UI_MSG_UPDATE)
        uiLbCbConstUpDate(info, row);
    return l_common(info, message, wParam, lParam, row, typeParam);
}

// ---- Print type --------------------------------------------------------------------------

INT_PTR uiPrintTypeBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    // A command swaps in the row at the index of the print type: type 1 picks the row with
    // ButtonSecurity, type 0 the one without a parameter. When the type cannot be read or is 5 or
    // more, the button keeps its own row and uiButton gets a null parameter.
    const UiIdTbl* chosen = row;
    if (message == WM_COMMAND) {
        DWORD printType = 0;
        const auto* rows = static_cast<const UiIdTbl*>(typeParam);
        if (rows != nullptr && ddm_GetNumber(kPrintType, info->devmode, info->printerData, &printType) &&
            printType < UI_PRINT_TYPE_ROWS)
            chosen = &rows[printType];
    } else if (message == UI_MSG_UPDATE && uiSearchChangedId(info, kPrintType)) {
        uiData* data = uiGetUiData(info->dialog);
        // The click is posted, not sent, so it is handled after the current update has returned;
        // it then comes back here as a WM_COMMAND and picks its row by the new print type.
        if (data != nullptr && uiCom_CheckCapability(data, kCapabilityPrintTypeDialog))
            PostMessageW(info->dialog, WM_COMMAND, MAKEWPARAM(kPrintTypeButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(info->dialog, kPrintTypeButton)));
    }
    // The framework's button handler with the chosen row: the row of the print type
    // decides what opens; the other messages see the button's own row, whose parameter
    // the button handler does not read.
    if (chosen == row)
        return uiButton(info, message, wParam, lParam, row, nullptr);
    return uiButton(info, message, wParam, lParam, chosen, chosen->typeParam);
}
