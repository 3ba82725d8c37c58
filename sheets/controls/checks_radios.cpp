// Check boxes, radio buttons, static and help texts: each shows its setting at activation
// and at every redisplay and follows the row's constraint state.
#include "controls/checks_radios.h"

#include <new>
#include <string>

#include "constraints/constraints.h"
#include "controls/buttons.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "winapi/property_sheets.h"

// Keeps check boxes, radio buttons and texts in step with the settings of their rows. Each control
// procedure redraws from the framework's state on UI_MSG_UPDATE and when its page becomes active.
// Clicks go through l_writeItem: a changed value requests a redisplay, while a refused or equal
// one makes the handler redraw at once. Item positions link controls and settings: item 0 is the
// checked state of a box, and the index of a radio button in its table is the item it writes.
const uiStaticTextTbl TxtConst_Com = {UI_TXT_CONST, 0};
const uiStaticTextTbl TextMixMixPaperSize = {UI_TXT_ITEM_NAME, 0};
const uiStaticTextTbl TextPboHelp = {UI_TXT_ITEM_NAME, 0};
const uiStaticTextTbl TextVersion_Com = {UI_TXT_RESOURCE, 384};
const uiStaticTextTbl Text_OriginHelp = {UI_TXT_RESOURCE, 5053};
const uiStaticTextTbl Text_OriginHelp2 = {UI_TXT_RESOURCE, 5054};
const uiStaticTextTbl TxtCvi = {UI_TXT_RESOURCE, 1813};
const uiStaticTextTbl TextGuaranteeHelp = {UI_TXT_RESOURCE, 463};
const uiStaticTextTbl TextMixMixStapleHelp = {UI_TXT_RESOURCE, UI_NONE};
const uiHelpStrTbl HelpStrDtlHelp = {3300};
const uiHelpStrTbl HelpStrGrpHelp = {1224};
const uiHelpStrTbl HelpStrOhpHlp = {1211};
const uiHelpStrTbl HelpStrFprHelp = {1768};

namespace {

constexpr int kResourceChars = 256;

// lParam is read as a notification header only after the message is known to be WM_NOTIFY; for
// other messages it need not be a pointer.
bool l_showMessage(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// The value of item n of the row's shown setting.
const CdmSelectItem* l_item(const uiMsgInfo* info, const UiIdTbl* row, int n) {
    return cdmGetSelectItemData(uiGetNowSelInfo(info->dialog, row), n);
}

// Writes the item's value: 1 set (redisplay requested), 2 refused, 3 same, -1 error.
int l_writeItem(uiMsgInfo* info, const UiIdTbl* row, int n) {
    const CdmSelectItem* item = l_item(info, row, n);
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (item == nullptr || dm == nullptr)
        return UI_SET_ERROR;
    LPWORD ids = nullptr;
    const int r = uiSetRightData(info, nullptr, dm, nullptr, &item->value, &ids);
    // The list of changed ids goes on to the redisplay only when the value was set. Every other
    // result, an error included, frees it here.
    if (r == UI_SET_DONE)
        uiSetUpDateMsgInfo(info, 1, ids, row);
    else
        uiFreeChangedIds(ids);
    return r;
}

} // namespace

// ---- Check box --------------------------------------------------------------------------

BOOL uiCheckBoxDspApply(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    // Any position other than 0, also one that matches no item, shows the box as unchecked.
    const int pos = uiTabGetDspSelItemPosByShowPos(info->dialog, row);
    CheckDlgButton(info->dialog, row->controlId, pos == 0 ? BST_CHECKED : BST_UNCHECKED);
    uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
    return TRUE;
}

// Returns 0 when the click was dealt with and 1 when the message is not a click or the write
// failed. The new state is read from the box, so the control must toggle itself before it reports
// the click.
INT_PTR uiCheckBoxCommand(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr || HIWORD(wParam) != BN_CLICKED)
        return 1;
    const int item = IsDlgButtonChecked(info->dialog, row->controlId) == BST_CHECKED ? 0 : 1;
    const int r = l_writeItem(info, row, item);
    if (r == UI_SET_ERROR)
        return 1;
    // After a refused or equal value the box still shows the click, so it is drawn again from the
    // setting. A value that was set needs no drawing here, as l_writeItem has requested it.
    if (r != UI_SET_DONE)
        uiCheckBoxDspApply(info, row);
    return 0;
}

INT_PTR uiCheckBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void*) {
    if (l_showMessage(message, lParam)) {
        uiCheckBoxDspApply(info, row);
        return 0;
    }
    if (message == WM_COMMAND)
        return uiCheckBoxCommand(info, wParam, row);
    return 0;
}

// ---- Radio buttons ---------------------------------------------------------------------

int uiResMyPos(const UiIdTbl* row, const uiRadioTbl* table) {
    // The index found is also the item number that uiRadioCommand writes, so controlIds must
    // follow the order of the setting's items: with the ids 100, 101 and 102, button 101 writes
    // item 1.
    if (row == nullptr || table == nullptr || table->controlIds == nullptr)
        return -1;
    for (DWORD i = 0; i < table->count; ++i)
        if (table->controlIds[i] == row->controlId)
            return int(i);
    return -1;
}

// With all set, the whole group is marked; otherwise just the button of this row, as each row gets
// its own update. A refused click needs the whole group, because it has moved the mark from one
// button to another.
BOOL uiRadioDspApply(uiMsgInfo* info, const UiIdTbl* row, const uiRadioTbl* table, BOOL all) {
    if (info == nullptr || row == nullptr || table == nullptr || table->controlIds == nullptr)
        return FALSE;
    HWND dialog = info->dialog;
    const int current = uiTabGetDspSelItemPosByShowPos(dialog, row);
    if (all) {
        for (DWORD i = 0; i < table->count; ++i)
            CheckDlgButton(dialog, table->controlIds[i], int(i) == current ? BST_CHECKED : BST_UNCHECKED);
    } else {
        // Without the test for mine >= 0, a button missing from the table would count as checked
        // whenever current is -1 too.
        const int mine = uiResMyPos(row, table);
        CheckDlgButton(dialog, row->controlId, mine >= 0 && mine == current ? BST_CHECKED : BST_UNCHECKED);
    }
    uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
    // Items that cannot be chosen show their own state on their buttons.
    const WORD settingId = uiTab_GetNowFuncID(dialog, row);
    // Comes after the state of the row, so a dimmed or hidden item overrides it on its own button.
    // Other actions leave the button as the row set it.
    for (DWORD i = 0; settingId != 0 && i < table->count; ++i) {
        WORD action = 0, first = 0;
        if (uiTabGetItemConstAction(dialog, settingId, int(i), &action, &first) &&
            (action == CNST_ACTION_DIM || action == CNST_ACTION_HIDE))
            uiCtl_ShowByConstAction(GetDlgItem(dialog, table->controlIds[i]), action);
    }
    return TRUE;
}

INT_PTR uiRadioCommand(uiMsgInfo* info, const UiIdTbl* row, const uiRadioTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return 1;
    const int mine = uiResMyPos(row, table);
    // A radio button can report a click without being checked; only the checked one may write its
    // item.
    if (mine < 0 || IsDlgButtonChecked(info->dialog, row->controlId) != BST_CHECKED)
        return 1;
    const int r = l_writeItem(info, row, mine);
    if (r == UI_SET_ERROR)
        return 1;
    if (r != UI_SET_DONE)
        uiRadioDspApply(info, row, table, TRUE);
    return 0;
}

INT_PTR uiRadio(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                const void* typeParam) {
    const auto* table = static_cast<const uiRadioTbl*>(typeParam);
    if (l_showMessage(message, lParam)) {
        uiRadioDspApply(info, row, table, FALSE);
        return 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        return uiRadioCommand(info, row, table);
    return 0;
}

// ---- Static texts ------------------------------------------------------------------------

BOOL uiStaticTextConst(uiMsgInfo* info, const UiIdTbl* row) {
    return uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
}

BOOL uiStaticTextList(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    const int pos = uiTabGetDspSelItemPosByShowPos(info->dialog, row);
    LPCWSTR name = cdmGetSelectItemName(uiGetNowSelInfo(info->dialog, row), pos);
    // An item without a name leaves the previous text in place.
    if (name != nullptr)
        SetDlgItemTextW(info->dialog, row->controlId, name);
    uiStaticTextConst(info, row);
    return TRUE;
}

BOOL uiStaticTextResID(uiMsgInfo* info, const UiIdTbl* row, const uiStaticTextTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    // A value of 0 or less names no string: the control keeps its text and only follows the
    // constraint state. The low word alone is used as the string id.
    if (table->value > 0) {
        WCHAR text[kResourceChars + 1] = {};
        if (LoadStringW(uiGetDlgHInst(info->dialog), UINT(table->value & 0xFFFF), text, kResourceChars + 1) >
            0)
            SetDlgItemTextW(info->dialog, row->controlId, text);
    }
    uiStaticTextConst(info, row);
    return TRUE;
}

// Gives a caller a resource table with another string id, as the shared tables are constant. The
// caller owns the new table and must delete it. Other kinds are refused, and *out is null whenever
// 0 is returned for a valid out.
int uiStaticTextReMakeResIdTbl(const uiStaticTextTbl* table, int stringId, uiStaticTextTbl** out) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (table == nullptr || table->kind != UI_TXT_RESOURCE)
        return 0;
    *out = new (std::nothrow) uiStaticTextTbl{table->kind, LONG(stringId)};
    return *out != nullptr ? 1 : 0;
}

INT_PTR uiStaticText(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam) {
    const auto* table = static_cast<const uiStaticTextTbl*>(typeParam);
    if (table == nullptr || !l_showMessage(message, lParam))
        return 0;
    switch (table->kind) {
        case UI_TXT_ITEM_NAME:
            uiStaticTextList(info, row);
            break;
        case UI_TXT_RESOURCE:
            uiStaticTextResID(info, row, table);
            break;
        case UI_TXT_CONST:
            uiStaticTextConst(info, row);
            break;
        default:
            break;
    }
    return 0;
}

// ---- Help texts --------------------------------------------------------------------------

BOOL uiHelpTextSet(HWND dialog, uiMsgInfo* info, UINT, WPARAM, LPARAM, const UiIdTbl* row,
                   const uiHelpStrTbl* table) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    // Must run before the lookups below, which read the setting the row shows at that moment.
    if (table != nullptr && table->listControlId != UI_NONE)
        uiTabChangedDspInfoTblPosByOtherCtlId(info, nullptr, row, info->dlgNo, table->listControlId);
    const CdmSelectItemInfo* sel = uiGetNowSelInfo(dialog, row);
    if (sel == nullptr)
        return FALSE;
    // A setting entered as a range has no list position to look up, so item 0 supplies the help
    // for all its values.
    const int pos =
        sel->method == CDM_SELECT_METHOD_INPUT_RANGE ? 0 : uiTabGetDspSelItemPosByShowPos(dialog, row);
    LPCWSTR name = cdmGetSelectItemName(sel, pos);
    std::u16string help;
    if (name != nullptr) {
        const std::u16string text = name;
        // The help is the part of the name behind the last line break: in "A4\r\nPlain paper" cr
        // is 2, start moves from 3 to 4 over the line feed, and "Plain paper" remains. A name
        // without a carriage return has no help.
        const size_t cr = text.rfind(u'\r');
        if (cr != std::u16string::npos) {
            size_t start = cr + 1;
            if (start < text.size() && text[start] == u'\n')
                ++start;
            help = text.substr(start);
        }
    }
    // Written even when empty, so the help of the item shown before does not stay on the page.
    SetDlgItemTextW(dialog, row->controlId, help.c_str());
    uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
    return TRUE;
}

INT_PTR uiHelpText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam) {
    // info is tested here because its dialog is read for the call, ahead of the test inside
    // uiHelpTextSet.
    if (info != nullptr && l_showMessage(message, lParam))
        uiHelpTextSet(info->dialog, info, message, wParam, lParam, row,
                      static_cast<const uiHelpStrTbl*>(typeParam));
    return 0;
}
