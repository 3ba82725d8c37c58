// The poster/booklet dialog opened by the Paper tab's button 1352: its dialog procedure
// and the three handlers of its own: the booklet-only controls, the help text of the
// sub-booklets and the choice of the setting that the sub-booklet rows show.
#include <cstdio>

#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/ordered_sprintf.h"
#include "settings/setting_access.h"
#include "tabs/paper_tab_internal.h"
#include "winapi/property_sheets.h"

namespace {

// Refreshes the dialog's controls from the current settings whenever the page is activated or
// redisplayed. Messages enter through uiDlgPosterBooklet, which passes them to the dispatcher
// under dialog number 16. The help text handler writes its sentence and then continues into
// uiPosterBookletChangeFuncID, which picks the setting for the row and ends in the common handler.
// Nothing is kept between calls: the handlers read the settings and the UI data afresh.
constexpr int kDlgNoPosterBooklet = 16;
constexpr WORD kPageCompose = 321;
constexpr WORD kSubBookletCount = 5158;
constexpr WORD kSubBooklet = 1328;
constexpr WORD kPrinterBooklet = 465;
constexpr UINT kHelpFormat = 1814;
constexpr int kHelpTextControl = 1777;
constexpr int kHelpChars = 128;
constexpr DWORD kCapabilityPrinterBooklet = 0xFFFF0000u + 45;
constexpr DWORD kMaskPoster = 1, kMaskBooklet = 2;

// A zero lParam is refused before uiCtl_NotifyCode looks at it, as WM_NOTIFY carries a pointer to
// the notification there.
bool l_isSetActive(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY && lParam != 0 && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE);
}

} // namespace

const int uiPboBookletOnlyIds[UI_PBO_BOOKLET_ONLY] = {1498, 1504, 1531, 1508, 1503};

INT_PTR CALLBACK uiDlgPosterBooklet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, kDlgNoPosterBooklet, UI_WIND_CHILD_DLG);
}

// Runs at every activation and at a redisplay that changed the composition.
INT_PTR uiPosterBookletShowChange(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl*,
                                  const void*) {
    if (info == nullptr)
        return 0;
    const bool due =
        l_isSetActive(message, lParam) || (message == UI_MSG_UPDATE && uiSearchChangedId(info, kPageCompose));
    if (!due)
        return 0;
    DWORD compose = 0;
    // If the composition cannot be read, the controls stay as they are.
    if (!ddm_GetNumber(kPageCompose, info->devmode, info->printerData, &compose))
        return 0;
    // Composition 2 alone sets the bit tested in the loop. Composition 1 gives mask 1, and 1 & 2
    // is 0, so a poster hides the controls just as any other value does.
    const DWORD mask = compose == 1 ? kMaskPoster : compose == 2 ? kMaskBooklet : 0;
    for (int id : uiPboBookletOnlyIds) {
        HWND control = GetDlgItem(info->dialog, id);
        if (control == nullptr)
            continue;
        const bool show = (kMaskBooklet & mask) != 0;
        if (show) {
            ShowWindow(control, SW_SHOW);
            EnableWindow(control, TRUE);
        } else {
            // A control that is hidden but still enabled can be reached through its mnemonic, so
            // it is disabled too.
            EnableWindow(control, FALSE);
            ShowWindow(control, SW_HIDE);
        }
    }
    return 0;
}

INT_PTR uiPosterBookletChangeFuncID(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (l_isSetActive(message, lParam) || message == UI_MSG_UPDATE) {
        uiData* data = uiGetUiData(info->dialog);
        // Without UI data the capability counts as missing and setting 1328 is chosen.
        const WORD settingId = data != nullptr && uiCom_CheckCapability(data, kCapabilityPrinterBooklet)
                                   ? kPrinterBooklet
                                   : kSubBooklet;
        int position = 0;
        // The position is set before the common handler runs below, so that it works with the
        // chosen setting. A setting the row does not list leaves the position alone.
        if (uiSerchDispInfoNum(row, settingId, &position))
            uiTabSetDspPos(info->dialog, row, position);
    }
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

INT_PTR uiPosterBookletMakeHelpText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || !(l_isSetActive(message, lParam) || message == UI_MSG_UPDATE))
        return 0;
    DWORD count = 0;
    WCHAR format[kHelpChars] = {};
    if (ddm_GetNumber(kSubBookletCount, info->devmode, info->printerData, &count) &&
        LoadStringW(uiGetDlgHInst(info->dialog), kHelpFormat, format, kHelpChars) > 0) {
        // The count is cut to 16 bits and passed as n and 4 * n: a count of 5 fills in 5 and 20.
        // If the count, the format or the formatting fails, the old text stays.
        const WORD n = WORD(count);
        WCHAR text[kHelpChars] = {};
        if (OrderedSprintf(text, kHelpChars, format, int(n), int(4 * n)) > 0)
            SetDlgItemTextW(info->dialog, kHelpTextControl, text);
    }
    return uiPosterBookletChangeFuncID(info, message, wParam, lParam, row, typeParam);
}
