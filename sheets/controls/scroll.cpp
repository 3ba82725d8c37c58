// Scroll bars, sliders and spin buttons over a numeric setting: the range from the
// setting's select information, the value written through the constraints engine.
#include "controls/scroll.h"

#include <algorithm>
#include <string>

#include "constraints/constraints.h"
#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "framework/ui_apply.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "helpers/ui_units.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "winapi/property_sheets.h"

// Lets three kinds of control edit one numeric setting. Each kind follows the same path:
// activating the page sets the range and then the position, an update message sets the position
// again, and a scroll message works out a new value and hands it to a shared write step. Values
// exist in a stored form and a shown form, and the tables say whether the two differ; limits from
// the select information are in the stored form. The spin button also works with the edit field
// beside it, whose typed number can replace the stored value as the starting point.
const uiScrollTbl ScrollTbl = {1, 20};
const uiScrollTbl LCCScrollTbl = {1, 20};
// The row found here is the case number in uiScrollVHscroll, so the order of the rows must match
// that switch. The column follows the table's direction: with direction 1, SB_LINEDOWN is found in
// row 2 and adds 1; with any other direction it is found in row 3 and subtracts 1.
const WORD UiScrollCmd[8][2] = {
    {SB_TOP, SB_BOTTOM},
    {SB_BOTTOM, SB_TOP},
    {SB_LINEUP, SB_LINEDOWN},
    {SB_LINEDOWN, SB_LINEUP},
    {SB_PAGEUP, SB_PAGEDOWN},
    {SB_PAGEDOWN, SB_PAGEUP},
    {SB_THUMBPOSITION, SB_THUMBPOSITION},
    {SB_THUMBTRACK, SB_THUMBTRACK},
};
const uiSliderTbl SldTblAngle = {15, 45, 1};
const uiSpinTbl SpinTblMgn = {1};
const uiSpinTbl SpinTblMarginValue = {1};
const uiSpinTbl SpinTblClb = {1};
const uiSpinTbl SpinTblEspAngle = {1};
const uiSpinTbl SpinTbl_Common = {0};
const uiSpinTbl SpinTblPaperMargin = {0};
const uiSpinTbl SpinTblPrpPrintPosition = {0};
const uiSpinTbl SpinTblAppZoom = {0};

namespace {

// A row with this setting id is never written by the scroll bar.
constexpr WORD kNoSetting = 0xFFFF;
// The trackbar codes that store a value. Page clicks have codes of their own which are not taken;
// their result is stored with the end code that follows.
constexpr WORD kTrackLineUp = 0, kTrackLineDown = 1, kTrackThumb = 5, kTrackEnd = 8;

// The row's setting value as a signed number.
BOOL l_value(uiMsgInfo* info, const UiIdTbl* row, LONG* value, WORD* settingId) {
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr)
        return FALSE;
    *settingId = dm->settingId;
    // The width decides the sign: 0xFFFF read as a SHORT is -1, read as a WORD 65535.
    switch (dm->valueType) {
        case DDM_TYPE_SHORT:
            *value = SHORT(dm->value);
            break;
        case DDM_TYPE_WORD:
            *value = WORD(dm->value);
            break;
        case DDM_TYPE_BYTE:
            *value = BYTE(dm->value);
            break;
        default:
            *value = LONG(dm->value);
    }
    return TRUE;
}

int l_write(uiMsgInfo* info, const UiIdTbl* row, LONG value) {
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr)
        return UI_SET_ERROR;
    const DDMSLOT slot = DDMSLOT(LONG_PTR(value));
    LPWORD ids = nullptr;
    const int r = uiSetRightData(info, nullptr, dm, nullptr, &slot, &ids);
    // The list of changed ids is handed on when the value was set; with any other result it is
    // freed here, so callers never see it.
    if (r == UI_SET_DONE)
        uiSetUpDateMsgInfo(info, 1, ids, row);
    else
        uiFreeChangedIds(ids);
    return r;
}

// Only conversion 1 calculates, with mode 2 towards the shown value; l_toStored is the reverse
// with mode 1. Any other conversion returns the number unchanged.
LONG l_toShown(WORD settingId, DWORD conversion, LONG stored) {
    LONG out = stored;
    if (conversion == 1) {
        const LONG in = stored;
        uiCalcSetData(2, settingId, nullptr, &in, &out);
    }
    return out;
}

LONG l_toStored(WORD settingId, DWORD conversion, LONG shown) {
    LONG out = shown;
    if (conversion == 1) {
        const LONG in = shown;
        uiCalcSetData(1, settingId, nullptr, &in, &out);
    }
    return out;
}

// Not just a query: it applies the row's constraint display to the control and returns the action
// reported, or 0 when none was filled in.
WORD l_action(uiMsgInfo* info, const UiIdTbl* row) {
    WORD action = 0;
    uiCtl_ApplyRowConst(info, row, FALSE, &action);
    return action;
}

} // namespace

// ---- Scroll bar ------------------------------------------------------------------------

BOOL uiScrollInit(uiMsgInfo* info, const UiIdTbl* row, const uiScrollTbl* table) {
    LONG minimum = 0, maximum = 0;
    if (info == nullptr || row == nullptr || table == nullptr || !uiGetMinMax(info, row, &minimum, &maximum))
        return FALSE;
    // A negative minimum is moved to 0, because the scroll message carries the position as an
    // unsigned 16-bit number. A range of -30 to 30 becomes 0 to 60, and the value -10 stands at
    // 20. uiScrollUpdate and uiScrollVHscroll must use the same shift.
    const LONG shift = minimum < 0 ? -minimum : 0;
    SetScrollRange(GetDlgItem(info->dialog, row->controlId), SB_CTL, int(minimum + shift),
                   int(maximum + shift), FALSE);
    return uiScrollUpdate(info, row, table);
}

BOOL uiScrollUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiScrollTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    const WORD action = l_action(info, row);
    // A dimmed or hidden bar keeps its old position, and this counts as success.
    if (action == CNST_ACTION_DIM || action == CNST_ACTION_HIDE)
        return TRUE;
    LONG minimum = 0, maximum = 0, value = 0;
    WORD id = 0;
    if (!uiGetMinMax(info, row, &minimum, &maximum) || !l_value(info, row, &value, &id))
        return FALSE;
    const LONG shift = minimum < 0 ? -minimum : 0;
    SetScrollPos(GetDlgItem(info->dialog, row->controlId), SB_CTL, int(value + shift), TRUE);
    return TRUE;
}

INT_PTR uiScrollVHscroll(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const uiScrollTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return 0;
    const WORD code = LOWORD(wParam);
    const int column = table->direction == 1 ? 1 : 0;
    int found = -1;
    for (int r = 0; r < 8 && found < 0; ++r)
        if (UiScrollCmd[r][column] == code)
            found = r;
    // Codes outside the table, such as SB_ENDSCROLL, change nothing.
    if (found < 0)
        return 0;
    LONG minimum = 0, maximum = 0, value = 0;
    WORD id = 0;
    if (!uiGetMinMax(info, row, &minimum, &maximum) || !l_value(info, row, &value, &id))
        return 0;
    const LONG step = LONG(table->pageStep);
    const LONG shift = minimum < 0 ? -minimum : 0;
    switch (found) {
        case 0:
            value = maximum;
            break;
        case 1:
            value = minimum;
            break;
        case 2:
            value += 1;
            break;
        case 3:
            value -= 1;
            break;
        case 4:
            value += step;
            break;
        case 5:
            value -= step;
            break;
        default:
            // Takes the shift off again: position 20 with a minimum of -30 gives the value -10.
            value = LONG(HIWORD(wParam)) - shift;
            break;
    }
    // Steps may run past the ends: 95 plus a page of 20 with a maximum of 100 gives 100. The
    // minimum must not be above the maximum here.
    value = std::clamp(value, minimum, maximum);
    // The thumb is not moved here. It follows when uiScrollUpdate runs, so a refused value leaves
    // it at the setting's old position.
    if (id != kNoSetting)
        l_write(info, row, value);
    return 0;
}

INT_PTR uiScroll(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    const auto* table = static_cast<const uiScrollTbl*>(typeParam);
    if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE))
        uiScrollInit(info, row, table);
    else if (message == UI_MSG_UPDATE)
        uiScrollUpdate(info, row, table);
    else if (message == WM_HSCROLL || message == WM_VSCROLL)
        return uiScrollVHscroll(info, wParam, row, table);
    return 0;
}

// ---- Slider ----------------------------------------------------------------------------

BOOL uiSliderInit(uiMsgInfo* info, const UiIdTbl* row, const uiSliderTbl* table) {
    LONG minimum = 0, maximum = 0;
    WORD id = 0;
    LONG value = 0;
    if (info == nullptr || row == nullptr || table == nullptr ||
        !uiGetMinMax(info, row, &minimum, &maximum) || !l_value(info, row, &value, &id))
        return FALSE;
    HWND slider = GetDlgItem(info->dialog, row->controlId);
    // No shift is needed as for the scroll bar, since a trackbar takes signed positions and is
    // asked for them directly. Both ends are converted, because the slider counts in shown units.
    SendMessageW(slider, TBM_SETRANGEMIN, FALSE, l_toShown(id, table->conversion, minimum));
    SendMessageW(slider, TBM_SETRANGEMAX, FALSE, l_toShown(id, table->conversion, maximum));
    SendMessageW(slider, TBM_SETPAGESIZE, 0, table->pageSize);
    if (table->tickFrequency != 0)
        SendMessageW(slider, TBM_SETTICFREQ, table->tickFrequency, 0);
    return uiSliderUpdate(info, row, table);
}

BOOL uiSliderUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiSliderTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    const WORD action = l_action(info, row);
    LONG value = 0;
    WORD id = 0;
    // A slider that is dimmed, hidden or without a readable value is left as it is and still
    // reports success.
    if (action == CNST_ACTION_DIM || action == CNST_ACTION_HIDE || !l_value(info, row, &value, &id))
        return TRUE;
    SendMessageW(GetDlgItem(info->dialog, row->controlId), TBM_SETPOS, TRUE,
                 l_toShown(id, table->conversion, value));
    return TRUE;
}

// Returns 0 when the message was taken, whatever the write gave, and 1 when it was not.
INT_PTR uiSliderSetData(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const uiSliderTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return 1;
    const WORD code = LOWORD(wParam);
    if (code != kTrackLineUp && code != kTrackLineDown && code != kTrackThumb && code != kTrackEnd)
        return 1;
    LONG value = 0;
    WORD id = 0;
    // The old value itself is not needed; this call supplies the setting id for the conversion.
    if (!l_value(info, row, &value, &id))
        return 1;
    // Asked from the control, because the message carries a position only with the thumb codes.
    const LONG shown = LONG(SendMessageW(GetDlgItem(info->dialog, row->controlId), TBM_GETPOS, 0, 0));
    const int r = l_write(info, row, l_toStored(id, table->conversion, shown));
    // The user has already moved the slider; when the value was not set, it goes back to the
    // stored one.
    if (r == UI_SET_NOT_SET)
        uiSliderUpdate(info, row, table);
    return 0;
}

INT_PTR uiSlider(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    const auto* table = static_cast<const uiSliderTbl*>(typeParam);
    if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE))
        uiSliderInit(info, row, table);
    else if (message == UI_MSG_UPDATE)
        uiSliderUpdate(info, row, table);
    else if (message == WM_HSCROLL || message == WM_VSCROLL)
        return uiSliderSetData(info, wParam, row, table);
    return 0;
}

// ---- Spin button -------------------------------------------------------------------------

BOOL uiSpinGetNowDevData(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table, LONG* shown) {
    LONG value = 0;
    WORD id = 0;
    if (info == nullptr || row == nullptr || table == nullptr || shown == nullptr ||
        !l_value(info, row, &value, &id))
        return FALSE;
    *shown = l_toShown(id, table->conversion, value);
    return TRUE;
}

// Reads a decimal text as a whole number scaled by the decimals. With 2 decimals "-1.5" has whole
// 1 and fraction 5, the fraction is filled up to 50, and the result is -150. One leading sign is
// allowed; an empty text, a lone sign, blanks or any other character fail and leave *value
// unchanged.
int uiSpinGetEditData(HWND edit, DWORD decimals, LONG* value) {
    if (edit == nullptr || value == nullptr)
        return 0;
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    const std::u16string s = text;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    long long whole = 0, fraction = 0;
    DWORD places = 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            if (point) {
                // Surplus decimals are refused, not rounded: "1.234" fails with 2 decimals.
                if (++places > decimals)
                    return 0;
                fraction = fraction * 10 + (c - u'0');
            } else {
                whole = whole * 10 + (c - u'0');
            }
            // Tested after each character, so a long row of digits stops here before the sum can
            // overflow.
            if (whole > 100000000)
                return 0;
        } else if (c == u'.' && !point && decimals > 0) {
            point = true;
        } else {
            return 0;
        }
    }
    if (!digits)
        return 0;
    long long scale = 1;
    for (DWORD d = 0; d < decimals; ++d)
        scale *= 10;
    // Missing places count as zeros; without this "1.5" would read as 1.05 with 2 decimals.
    for (DWORD d = places; d < decimals; ++d)
        fraction *= 10;
    const long long v = whole * scale + fraction;
    *value = LONG(negative ? -v : v);
    return 1;
}

// Order matters: inches become millimetres first, and only then does the table's conversion lead
// to the stored form. A null table means no conversion.
LONG uiSpinConvertToDevUnitData(WORD settingId, const uiSpinTbl* table, BOOL unitFlag, LONG shown) {
    const LONG mm = unitFlag ? uiInchToMMByDdmId(shown, settingId) : shown;
    return l_toStored(settingId, table != nullptr ? table->conversion : 0, mm);
}

namespace {
// The buddy's edit information, or null.
const EditInfo* l_buddyEdit(const UiIdTbl* buddy) {
    // The cast holds only for an edit row, since typeParam has a different type for each kind of
    // control; callers look the buddy up as UI_CTL_EDIT.
    const auto* table = buddy != nullptr ? static_cast<const EditTbl*>(buddy->typeParam) : nullptr;
    return table != nullptr ? table->info : nullptr;
}

// The buddy's decimals and whether it shows a length in the sheet's unit now in inches.
BOOL l_buddyUnit(uiMsgInfo* info, const UiIdTbl* buddy, WORD settingId, LPDWORD decimals) {
    const EditInfo* edit = l_buddyEdit(buddy);
    // Only the low 16 bits hold the number of places. Without a buddy or number information it is
    // 0.
    DWORD places = edit != nullptr && edit->num != nullptr ? (edit->num->decimals & 0xFFFF) : 0;
    uiData* data = uiGetUiData(info->dialog);
    const BOOL inch = edit != nullptr && (edit->flags & UI_EDIT_SHEET_UNIT) && data != nullptr &&
                      uiData_GetDspUnit(data) == UI_UNIT_INCHES;
    if (inch)
        uiGetMmInchDotPos(settingId, UI_UNIT_INCHES, &places);
    if (decimals != nullptr)
        *decimals = places;
    return inch;
}
} // namespace

// Works out the value a click asks for without writing it: 1 with *out filled, 2 when the spin
// stands at the current value, 0 on failure. The distance from the current value to the spin's
// position is the click, and it is added to the typed number if that is valid. With 50 stored, the
// spin at 51 and 70 typed, the result is 71, when no conversion or inch display applies.
int uiSpin_GetVscrollData(HWND dialog, uiMsgInfo* info, WPARAM, LPARAM lParam, const UiIdTbl* row,
                          const uiSpinTbl* table, BOOL unitFlag, LONG* out) {
    LONG cur = 0, minimum = 0, maximum = 0;
    uiDmData* dm = info != nullptr ? uiGetNowDmData(dialog, row) : nullptr;
    if (dm == nullptr || out == nullptr || !uiSpinGetNowDevData(info, row, table, &cur) ||
        !uiGetMinMax(info, row, &minimum, &maximum))
        return 0;
    const WORD id = dm->settingId;
    HWND spin = lParam != 0 ? reinterpret_cast<HWND>(lParam) : GetDlgItem(dialog, row->controlId);
    const LONG position = LONG(SendMessageW(spin, UDM_GETPOS32, 0, 0));
    // Also ends the notices that bring no movement, whatever their scroll code, since wParam is
    // not looked at.
    if (position == cur)
        return 2;
    // The starting point is in the unit the field shows, so that a click changes the number the
    // user sees.
    LONG base = unitFlag ? uiMMToInchByDdmId(cur, id) : cur;
    const UiIdTbl* buddy = uiGetSameControlTbl(info, dialog, row, UI_CTL_EDIT);
    DWORD decimals = 0;
    l_buddyUnit(info, buddy, id, &decimals);
    if (unitFlag)
        uiGetMmInchDotPos(id, UI_UNIT_INCHES, &decimals);
    HWND edit = buddy != nullptr ? GetDlgItem(dialog, buddy->controlId) : nullptr;
    if (edit != nullptr) {
        SetFocus(edit);
        LONG typed = 0;
        // The edit's own reading when the buddy is an edit row of the sheets, else the text.
        const EditInfo* editInfo = l_buddyEdit(buddy);
        LPWSTR text = nullptr;
        const bool valid = editInfo != nullptr ? uiEditGetInputData(info, buddy, &typed, &text, editInfo,
                                                                    TRUE) == UI_EDIT_VALID
                                               : uiSpinGetEditData(edit, decimals, &typed) != 0;
        // The text handed out by the edit's reading belongs to this function and is not used
        // further.
        qdlib_MemFree(text);
        if (valid) {
            const LONG stored = uiSpinConvertToDevUnitData(id, table, unitFlag, typed);
            // The limits are stored values, so the typed number is converted for the test only and
            // stays in shown units as the base. A number out of range is dropped and the click
            // counts from the current value.
            if (stored >= minimum && stored <= maximum)
                base = typed;
        }
    }
    const LONG next = base + (position - cur);
    *out = std::clamp(uiSpinConvertToDevUnitData(id, table, unitFlag, next), minimum, maximum);
    return 1;
}

BOOL uiSpinInit(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table) {
    LONG minimum = 0, maximum = 0, value = 0;
    WORD id = 0;
    if (info == nullptr || row == nullptr || table == nullptr ||
        !uiGetMinMax(info, row, &minimum, &maximum) || !l_value(info, row, &value, &id))
        return FALSE;
    SendMessageW(GetDlgItem(info->dialog, row->controlId), UDM_SETRANGE32, WPARAM(l_toShown(id, 1, minimum)),
                 LPARAM(l_toShown(id, 1, maximum)));
    return uiSpinUpdate(info, row, table);
}

BOOL uiSpinUpdate(uiMsgInfo* info, const UiIdTbl* row, const uiSpinTbl* table) {
    LONG shown = 0;
    if (!uiSpinGetNowDevData(info, row, table, &shown))
        return FALSE;
    // This position is the zero point for the next click: uiSpin_GetVscrollData takes the
    // difference from the same shown value.
    SendMessageW(GetDlgItem(info->dialog, row->controlId), UDM_SETPOS32, 0, shown);
    uiCtl_ApplyRowConst(info, row, FALSE, nullptr);
    return TRUE;
}

INT_PTR uiSpinVscroll(uiMsgInfo* info, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const uiSpinTbl* table) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return 0;
    HWND dialog = info->dialog;
    const UiIdTbl* buddy = uiGetSameControlTbl(info, dialog, row, UI_CTL_EDIT);
    HWND edit = buddy != nullptr ? GetDlgItem(dialog, buddy->controlId) : nullptr;
    // A read-only buddy blocks the spin too.
    if (edit != nullptr && (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY))
        return 0;
    uiDmData* dm = uiGetNowDmData(dialog, row);
    if (dm == nullptr)
        return 0;
    const BOOL unitFlag = l_buddyUnit(info, buddy, dm->settingId, nullptr);
    // The buddy does not commit its text when it loses the focus to the spin's work.
    uiEditKeepData* keep = buddy != nullptr ? uiEditGetKeepData(dialog, buddy->controlId) : nullptr;
    if (keep != nullptr)
        keep->spinBusy = 1;
    LONG value = 0;
    const int r = uiSpin_GetVscrollData(dialog, info, wParam, lParam, row, table, unitFlag, &value);
    // The flag must span the write as well as the reading, and it is cleared on success and
    // failure alike.
    const bool written = r == 1 && l_write(info, row, value) == UI_SET_DONE;
    if (keep != nullptr)
        keep->spinBusy = 0;
    if (written)
        return 0;
    // Nothing new: the spin and its buddy show the value again.
    uiSpinUpdate(info, row, table);
    if (buddy != nullptr)
        local_SendMsgToTargetCtl(info, UI_MSG_UPDATE, 0, 0, buddy);
    return 0;
}

INT_PTR uiSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam) {
    const auto* table = static_cast<const uiSpinTbl*>(typeParam);
    if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE))
        uiSpinInit(info, row, table);
    else if (message == UI_MSG_UPDATE)
        uiSpinUpdate(info, row, table);
    else if (message == WM_VSCROLL)
        return uiSpinVscroll(info, wParam, lParam, row, table);
    return 0;
}
