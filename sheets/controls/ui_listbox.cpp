// List and combo boxes: the items of one setting as lines, or one line per setting of
// the row; constrained items are left out or marked, on/off items carry their state,
// colour items a swatch and some lists a picture per item; the chosen line's value is
// written through the constraints engine.
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "controls/ui_controls.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/stamp_colors.h"
#include "settings/typed_values.h"

// ---- Tables ------------------------------------------------------------------------------

const UINT UiLbCbCmd[UI_LBCB_CMD_NUM][2] = {
    {LB_SELECTSTRING, CB_SELECTSTRING},
    {LB_ADDSTRING, CB_ADDSTRING},
    {LB_SETITEMDATA, CB_SETITEMDATA},
    {LB_GETITEMDATA, CB_GETITEMDATA},
    {LB_GETTEXT, CB_GETLBTEXT},
    {LB_GETCURSEL, CB_GETCURSEL},
    {LB_GETTEXTLEN, CB_GETLBTEXTLEN},
    {LB_RESETCONTENT, CB_RESETCONTENT},
    {LB_SETCURSEL, CB_SETCURSEL},
    {LB_SETTABSTOPS, 0},
    {LBN_SELCHANGE, CBN_SELENDOK},
    {LBN_KILLFOCUS, CBN_KILLFOCUS},
    {0, CBN_CLOSEUP},
    {LB_DELETESTRING, CB_DELETESTRING},
    {LB_INSERTSTRING, CB_INSERTSTRING},
};
// Index 0 is the list box and 1 the combo box, as in the columns of UiLbCbCmd; all the helpers
// turn their combo argument into this index.
const LRESULT UiLbCbErr[2] = {LB_ERR, CB_ERR};
const LRESULT UiLbCbErrSpace[2] = {LB_ERRSPACE, CB_ERRSPACE};
const DWORD UiLbCbStyle[2] = {LBS_SORT, CBS_SORT};

const UiLbCbTbl LbCbNormal = {UI_LBCB_ONE_SETTING, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
const UiLbCbTbl LbCbNormalBitmap = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_CONST_ICON, nullptr, nullptr, nullptr, nullptr};
// UI_LBCB_NO_REFILL is looked at in the UI_MSG_UPDATE case alone, and for list boxes only: another
// row's change then moves the selection without rebuilding the lines.
const UiLbCbTbl LbCbFllPap = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_NO_REFILL, nullptr, nullptr, nullptr, nullptr};
// A table whose lines have a picture from the selector and a constraint mark. The mark flag also
// makes uiLbCbDspApply refill at each call, so that marks follow the current constraints.
#define UI_LBCB_PICTURES(name, selector)                                                                     \
    const UiLbCbTbl name = {UI_LBCB_ONE_SETTING,                                                             \
                            0,                                                                               \
                            0,                                                                               \
                            UI_LBCB_ITEM_ICON | UI_LBCB_CONST_ICON,                                          \
                            nullptr,                                                                         \
                            nullptr,                                                                         \
                            nullptr,                                                                         \
                            selector}
UI_LBCB_PICTURES(Lbcb_PboDivision, ItemIcon_SelectIconResID_PboDivision);
UI_LBCB_PICTURES(Lbcb_NupNumber, ItemIcon_SelectIconResID_Nup);
UI_LBCB_PICTURES(Lbcb_NupOrient, ItemIcon_SelectIconResID_NupOrient);
UI_LBCB_PICTURES(Lbcb_Duplex, ItemIcon_SelectIconResID_Duplex);
UI_LBCB_PICTURES(Lbcb_ColorMode, ItemIcon_SelectIconResID_ColorMode);
UI_LBCB_PICTURES(Lbcb_GrpColorMode, ItemIcon_SelectIconResID_ColorMode);
UI_LBCB_PICTURES(Lbcb_Staple, ItemIcon_SelectIconResID_Staple);
UI_LBCB_PICTURES(Lbcb_Punch, ItemIcon_SelectIconResID_Punch);
UI_LBCB_PICTURES(Lbcb_FoldPaper, ItemIcon_SelectIconResID_FoldPaper);
UI_LBCB_PICTURES(Lbcb_VUQ, ItemIcon_SelectIconResID_VUQ);
#undef UI_LBCB_PICTURES
// An editable table needs its edit record: uiLbCbKillFocus uses it to commit the typed text and
// uiLbCbDspApply uses it to put the value back into the control.
const UiLbCbTbl LbCbTblEspFontSize = {UI_LBCB_ONE_SETTING,  0,       0,       UI_LBCB_EDITABLE,
                                      &EditInfoEspFontSize, nullptr, nullptr, nullptr};
const UiLbCbTbl LbCbTblHdrFontSize = {UI_LBCB_ONE_SETTING,  0,       0,       UI_LBCB_EDITABLE,
                                      &EditInfoHdrFontSize, nullptr, nullptr, nullptr};
const UiLbCbTbl LbCbTblFntFontSize = {UI_LBCB_ONE_SETTING,  0,       0,       UI_LBCB_EDITABLE,
                                      &EditInfoFntFontSize, nullptr, nullptr, nullptr};
const UiLbCbTbl UiLbCbTblStampColor = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_COLOUR, nullptr, nullptr, nullptr, nullptr};
const UiLbCbTbl UiLbCbTblHeaderColor = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_COLOUR, nullptr, nullptr, nullptr, nullptr};
// The third member, 170, is the tab stop in dialog units between name and value. UI_LBCB_STEP lets
// a double click move to the next item, and UI_LBCB_KEEP_LINES lets an update replace single
// lines.
const UiLbCbTbl UiLbCbTblDtlConst = {UI_LBCB_MANY_SETTINGS,
                                     UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE,
                                     170,
                                     UI_LBCB_STEP | UI_LBCB_KEEP_LINES,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
const UiLbCbTbl UiLbCbTblIntConst = {UI_LBCB_MANY_SETTINGS,
                                     UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE,
                                     150,
                                     UI_LBCB_STEP | UI_LBCB_KEEP_LINES,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
// Without UI_LBCB_KEEP_LINES, so each display empties the control and adds the lines anew.
const UiLbCbTbl LbCbOptLst = {UI_LBCB_MANY_SETTINGS,
                              UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE,
                              100,
                              UI_LBCB_STEP,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

namespace {

constexpr WORD kActionDim = 1;
constexpr WORD kActionHide = 6;
constexpr WORD kActionReadOnly = 14;
constexpr WORD kActionNotAvailable = 15;
constexpr WORD kStampColour = 300;
constexpr WORD kStampCustomColour = 1855;
constexpr DWORD kCustomColourValue = 8;
constexpr int kTextX = 4;
constexpr int kTextXWithIcon = 20;
constexpr int kPictureShift = 27;
constexpr int kMarkSize = 16;

// Both actions leave an item or setting out of the list altogether; a dimmed item gets no greyed
// line of its own.
bool hidden(WORD action) {
    return action == kActionDim || action == kActionHide;
}

HWND controlOf(uiMsgInfo* info, const UiIdTbl* row) {
    return GetDlgItem(info->dialog, row->controlId);
}

// Takes a row number of UiLbCbCmd, not a message. A 0 in the table means that this kind of control
// lacks the message, and the answer is then the control's own error value, so failed() catches it
// like a real failure.
LRESULT send(HWND control, int use, BOOL combo, WPARAM wParam = 0, LPARAM lParam = 0) {
    const UINT message = UiLbCbCmd[use][combo ? 1 : 0];
    if (message == 0 || control == nullptr)
        return UiLbCbErr[combo ? 1 : 0];
    return SendMessageW(control, message, wParam, lParam);
}

bool failed(LRESULT r, BOOL combo) {
    return r == UiLbCbErr[combo ? 1 : 0] || r == UiLbCbErrSpace[combo ? 1 : 0];
}

// Reads the style from the live control, because sorting is set in the dialog resource and not in
// the table. In a sorted control the order of adding says nothing about the line numbers.
bool sorted(HWND control, BOOL combo) {
    return (DWORD(GetWindowLongW(control, GWL_STYLE)) & UiLbCbStyle[combo ? 1 : 0]) != 0;
}

std::u16string loadString(UINT id, int chars) {
    // One element more than asked for, zeroed, so the text is ended even when it fills the buffer.
    // A string that cannot be loaded gives an empty text.
    std::vector<WCHAR> buffer(size_t(chars) + 1, 0);
    if (qdlib_LoadString(uiGetDlgHInst(nullptr), id, buffer.data(), chars + 1) <= 0)
        return {};
    return buffer.data();
}

// A name cut before its last carriage return (the rest is help text).
std::u16string cutName(LPCWSTR name) {
    if (name == nullptr)
        return {};
    std::u16string s = name;
    // The last carriage return counts, not the first: "A\rB\rhelp" becomes "A\rB". A name without
    // one is kept whole, and a null name becomes empty.
    const size_t cr = s.rfind(u'\r');
    if (cr != std::u16string::npos)
        s.resize(cr);
    return s;
}

std::u16string lineText(HWND control, BOOL combo, int line) {
    // The length is asked first and does not include the closing zero, hence the extra element
    // below. A line that does not exist gives an empty text.
    const LRESULT length = send(control, UI_LBCB_GETTEXTLEN, combo, WPARAM(line));
    if (failed(length, combo) || length < 0)
        return {};
    std::vector<WCHAR> buffer(size_t(length) + 1, 0);
    send(control, UI_LBCB_GETTEXT, combo, WPARAM(line), reinterpret_cast<LPARAM>(buffer.data()));
    return buffer.data();
}

int lineCount(HWND control, BOOL combo) {
    const LRESULT n = SendMessageW(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    // An error counts as an empty control, which makes the last line -1 in uiLbCbVkeyToItem and
    // puts every target out of range there.
    return n < 0 ? 0 : int(n);
}

// The row's setting shown at a display position of a kind-2 list (the shown one for kind 1).
WORD settingAt(uiMsgInfo* info, const UiIdTbl* row, int position) {
    // 0 stands for "no setting"; the bound keeps a position from another list from reading past
    // dspInfo.
    if (position < 0 || DWORD(position) >= row->dspInfoNum)
        return 0;
    (void)info;
    return row->dspInfo[position].id;
}

// Writes the value through the constraints engine: the result of uiSetRightData, with
// the redisplay asked for after a change.
int writeValue(uiMsgInfo* info, const UiIdTbl* row, uiDmData* dm, DDMSLOT value) {
    if (dm == nullptr)
        return UI_SET_ERROR;
    // Filled by uiSetRightData with the changed settings. After UI_SET_DONE the list is passed on
    // with the redisplay and is not freed here; on the other results it is freed at once.
    LPWORD ids = nullptr;
    const int result = uiSetRightData(info, nullptr, dm, nullptr, &value, &ids);
    if (result == UI_SET_DONE)
        uiSetUpDateMsgInfo(info, 1, ids, row);
    else
        uiFreeChangedIds(ids);
    return result;
}

// The value a chosen on/off item writes: its state turned over.
DDMSLOT toggled(DDMSLOT value) {
    // Any value other than 0 counts as on, so 5 turns into 0 and not into its complement.
    return value == 0 ? 1 : 0;
}

BOOL local_GetIconColor(uiMsgInfo* info, const UiIdTbl* row, int position, int item, COLORREF* colour) {
    // A one-setting list passes position 0, and a negative position is treated as 0 too. If that
    // gives no select information, the row's present one is used.
    CdmSelectItemInfo* selInfo = uiGetPosSelInfo(info->dialog, row, position < 0 ? 0 : position);
    if (selInfo == nullptr)
        selInfo = uiGetNowSelInfo(info->dialog, row);
    CdmSelectItem* entry = cdmGetSelectItemData(selInfo, item);
    if (entry == nullptr || colour == nullptr)
        return FALSE;
    const DWORD value = DWORD(entry->value);
    // For the stamp colour the item value is an index: 8 means the user's own colour, read from
    // its separate setting, and the others go through cdmStampColorGet. For other settings the
    // item value is itself the colour.
    if (selInfo->settingId == kStampColour) {
        if (value == kCustomColourValue) {
            DWORD custom = 0;
            if (!ddm_GetNumber(kStampCustomColour, info->devmode, info->printerData, &custom))
                return FALSE;
            *colour = custom;
            return TRUE;
        }
        return cdmStampColorGet(WORD(value), colour, -1) ? TRUE : FALSE;
    }
    *colour = value;
    return TRUE;
}

} // namespace

// ---- Small functions ---------------------------------------------------------------------------

int uiLbCbCutStr(LPCWSTR text, LPWSTR* out) {
    // Returns 1 with *out null when nothing has to be cut, so the caller goes on with its own
    // text. A non-null *out is a new qdlib_MemAlloc block that the caller must release. 0 means no
    // out pointer or no memory.
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (text == nullptr)
        return 1;
    const std::u16string s = text;
    const size_t cr = s.rfind(u'\r');
    if (cr == std::u16string::npos)
        return 1;
    // Room for the cut text and its closing zero: for "Auto\rhelp" the return is at 4, so 5
    // characters are allocated and 4 are copied.
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc((cr + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, s.data(), cr * sizeof(WCHAR));
    copy[cr] = 0;
    *out = copy;
    return 1;
}

DDMSLOT* uiLbCbGetPosComData(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, int position,
                             int item) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return nullptr;
    // Position matters only for a list of many settings; the others always use the row's present
    // setting, which is why their callers pass 0. The result points into the item record itself
    // and is no copy.
    CdmSelectItemInfo* selInfo = table->kind == UI_LBCB_MANY_SETTINGS
                                     ? uiGetPosSelInfo(info->dialog, row, position)
                                     : uiGetNowSelInfo(info->dialog, row);
    CdmSelectItem* entry = cdmGetSelectItemData(selInfo, item);
    return entry != nullptr ? &entry->value : nullptr;
}

int uiLbCbDspNameToSelItemPos(uiMsgInfo* info, const UiIdTbl* row, LPCWSTR text, int line) {
    if (info == nullptr || row == nullptr || text == nullptr)
        return -1;
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    if (selInfo == nullptr)
        return -1;
    if (line >= 0 && DWORD(line) < selInfo->count && cutName(selInfo->items[line].name) == text)
        return line;
    for (DWORD i = 0; i < selInfo->count; ++i)
        if (selInfo->items[i].name != nullptr && cutName(selInfo->items[i].name) == text)
            return int(i);
    return -1;
}

int uiLbCbDspNameToDevPos(HWND dialog, uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table,
                          LPCWSTR text) {
    if (info == nullptr || row == nullptr || table == nullptr || text == nullptr)
        return -1;
    std::u16string name = text;
    if ((table->format & (UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE)) ==
        (UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE)) {
        // Undoes the "name, tab, value" form that manyLine builds, since only the name identifies
        // the setting. If two settings have the same name, the first position wins.
        const size_t tab = name.find(u'\t');
        if (tab != std::u16string::npos)
            name.resize(tab);
    }
    for (DWORD p = 0; p < row->dspInfoNum; ++p) {
        LPWSTR funcName = uiGetPosFuncName(dialog, row, int(p));
        if (funcName != nullptr && name == funcName)
            return int(p);
    }
    return -1;
}

BOOL uiLbCbInsertBitmap(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, int position,
                        int item, int line) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    HWND control = controlOf(info, row);
    // The constraint action is kept per setting, so a line of a many-settings list must ask for
    // the setting at its own position and not for the current one.
    const WORD settingId = table->kind == UI_LBCB_MANY_SETTINGS ? settingAt(info, row, position)
                                                                : uiTab_GetNowFuncID(info->dialog, row);
    ULONG_PTR data = 0;
    bool store = false;
    // A line has a single item data slot, so only one kind of mark is possible: the constraint
    // icon goes before the on/off state, and that before the colour. Lcbx_OwnerDrawItem tests the
    // flags in the same order and must keep doing so.
    if (table->flags & UI_LBCB_CONST_ICON) {
        WORD action = 0;
        if (uiTabGetItemConstAction(info->dialog, settingId, item, &action, nullptr)) {
            int icon = 0;
            // Actions 10 to 13 are shown with the same icon as CNST_ACTION_ERROR; warning and
            // margin share the other one. An action outside these sets no data, and the line is
            // drawn without a mark.
            if (action == CNST_ACTION_ERROR || (action >= 10 && action <= 13))
                icon = UI_ICON_ITEM_ERROR;
            else if (action == CNST_ACTION_WARNING || action == CNST_ACTION_MARGIN)
                icon = UI_ICON_ITEM_WARNING;
            if (icon != 0) {
                data = reinterpret_cast<ULONG_PTR>(uiGetCommonIcon(info, icon));
                store = true;
            }
        }
    } else if (table->flags & UI_LBCB_ON_OFF) {
        const DDMSLOT* value = uiLbCbGetPosComData(info, row, table, position, item);
        if (value != nullptr) {
            data = reinterpret_cast<ULONG_PTR>(
                uiGetCommonIcon(info, *value != 0 ? UI_ICON_STATE_ON : UI_ICON_STATE_OFF));
            store = true;
        }
    } else if (table->flags & UI_LBCB_COLOUR) {
        COLORREF colour = 0;
        // The one case that returns FALSE with valid arguments: no colour could be found, so no
        // item data is written.
        if (!local_GetIconColor(info, row, position, item, &colour))
            return FALSE;
        data = colour; // black (0) too
        store = true;
    }
    // The line is a line of the control, while item is an index into the select information; the
    // two part as soon as an item is left out or the control sorts.
    if (store)
        send(control, UI_LBCB_SETITEMDATA, combo, WPARAM(line), LPARAM(data));
    return TRUE;
}

// ---- Filling ----------------------------------------------------------------------------------

BOOL uiLbCbNormalDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, WORD action,
                      BOOL refill) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    HWND control = controlOf(info, row);
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    const WORD settingId = uiTab_GetNowFuncID(info->dialog, row);
    const int current = uiTabGetDspSelItemPosByShowPos(info->dialog, row);
    const bool editable = combo && (table->flags & UI_LBCB_EDITABLE);
    // A current value that matches no item is accepted only in an editable combo box, where the
    // user may have typed a number that is not listed.
    if (control == nullptr || selInfo == nullptr || settingId == 0 || (current < 0 && !editable))
        return FALSE;
    int currentLine = -1;
    std::u16string currentText;
    int lines = 0; // lines listed so far, in the order added
    for (DWORD i = 0; i < selInfo->count; ++i) {
        if (selInfo->items[i].name == nullptr)
            continue;
        WORD itemAction = 0;
        // An item whose action cannot be read is left out just like a hidden one, so neither takes
        // up a line number.
        if (!uiTabGetItemConstAction(info->dialog, settingId, int(i), &itemAction, nullptr) ||
            hidden(itemAction))
            continue;
        const std::u16string name = cutName(selInfo->items[i].name);
        // Without a refill the lines already in the control are trusted to be in this order, so
        // only the count is needed to find the current one.
        int line = lines;
        if (refill) {
            const LRESULT added =
                send(control, UI_LBCB_ADDSTRING, combo, 0, reinterpret_cast<LPARAM>(name.c_str()));
            if (failed(added, combo))
                return FALSE;
            // A sorted control puts the text where it belongs, so the returned index and not the
            // running count is the line that gets the mark.
            line = int(added);
            if (!hidden(action))
                uiLbCbInsertBitmap(info, row, table, combo, 0, int(i), line);
        }
        // In a sorted control a later line may still push this one down. The text is therefore
        // remembered too, and the selection there is made by text instead of by line.
        if (int(i) == current) {
            currentLine = line;
            currentText = name;
        }
        ++lines;
    }
    // A list box whose whole setting is hidden keeps its lines but shows none as chosen; a combo
    // box goes on and still shows the current item.
    if (!combo && hidden(action)) {
        send(control, UI_LBCB_SETCURSEL, combo, WPARAM(-1));
        return TRUE;
    }
    // The selection of an unsorted control is a line index: items left out have no line.
    if (currentLine < 0)
        send(control, UI_LBCB_SETCURSEL, combo, WPARAM(-1));
    else if (sorted(control, combo))
        send(control, UI_LBCB_SELECTSTRING, combo, WPARAM(-1), reinterpret_cast<LPARAM>(currentText.c_str()));
    else
        send(control, UI_LBCB_SETCURSEL, combo, WPARAM(currentLine));
    return TRUE;
}

namespace {

// The text of the line of a kind-2 list for a display position; false when the line is
// left out; *ok false when the position's action cannot be read.
bool manyLine(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, int position, std::u16string& line,
              bool& ok) {
    ok = true;
    CdmSelectItemInfo* selInfo = uiGetPosSelInfo(info->dialog, row, position);
    // A position without select information is left out quietly with ok still true, unlike an
    // unreadable action, which makes uiLbCbManyDisp give up.
    if (selInfo == nullptr)
        return false;
    WORD action = 0;
    if (!uiTabGetFuncConstAction(info->dialog, row->dspInfo[position].id, &action, nullptr)) {
        ok = false;
        return false;
    }
    if (hidden(action))
        return false;
    std::u16string value;
    // This comes before the value is looked at, so the line says "not available" whatever the
    // setting holds.
    if (action == kActionNotAvailable) {
        value = loadString(UI_MSG_NOT_AVAILABLE, 16);
    } else if (selInfo->method == CDM_SELECT_METHOD_INPUT_RANGE) {
        uiDmData* dm = uiGetPosDmData(info, row, position);
        WCHAR text[260] = {};
        if (dm != nullptr) {
            // For a string the slot holds a pointer to the text, so the pointer itself is passed;
            // for other types the address of the slot is passed. Mixing them up would make the
            // converter read the slot as characters.
            const void* v = dm->valueType == DDM_TYPE_STRING ? reinterpret_cast<const void*>(dm->value)
                                                             : static_cast<const void*>(&dm->value);
            if (cdmDmConvertStr(dm->valueType, v, text, 260) != nullptr)
                value = text;
        }
    } else {
        // A setting with fixed items shows the name of its chosen item; if none is chosen the
        // value stays empty but the line is still listed.
        const int item = uiTabGetDspSelItemPosByAppointTblPos(info->dialog, row, position);
        CdmSelectItem* entry = cdmGetSelectItemData(selInfo, item);
        if (entry != nullptr)
            value = cutName(entry->name);
    }
    const std::u16string name = selInfo->funcName != nullptr ? selInfo->funcName : u"";
    const WORD both = UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE;
    // The tab is what uiLbCbDspNameToDevPos cuts at and what the drawing code splits the columns
    // at, so all three have to agree on it.
    if ((table->format & both) == both)
        line = name + u"\t" + value;
    else
        line = ((table->format & UI_LBCB_FORMAT_NAME) ? name : u"") +
               ((table->format & UI_LBCB_FORMAT_VALUE) ? value : u"");
    return true;
}

bool touchedByChange(uiMsgInfo* info, const UiIdTbl* row, int position, int shown) {
    // The shown position is always rewritten, as its value or mark may have changed without being
    // in any list of ids.
    if (position == shown)
        return true;
    const WORD id = row->dspInfo[position].id;
    const WORD shownId = shown >= 0 ? row->dspInfo[shown].id : 0;
    // The list ends with 0. An id equal to the shown setting is passed over here, since that
    // setting is already covered by its position.
    for (const WORD* p = info->changedIds; p != nullptr && *p != 0; ++p)
        if (*p == id && *p != shownId)
            return true;
    LPWORD related = nullptr;
    WORD count = 0;
    // Settings tied to the row by a constraint are rewritten even if their values did not change,
    // because their marks or availability may have.
    if (uiTab_GetCnstRelationID(info->dialog, row, &related, &count))
        for (WORD i = 0; i < count; ++i)
            if (related[i] == id)
                return true;
    return false;
}

} // namespace

BOOL uiLbCbManyDisp(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    HWND control = controlOf(info, row);
    if (control == nullptr)
        return FALSE;
    const WORD both = UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE;
    // One tab stop, in dialog units, for the list box's own layout; Lcbx_OwnerDrawItem converts
    // the same number when it draws the second column itself.
    if (!combo && (table->format & both) == both) {
        int tab = table->tabStop;
        SendMessageW(control, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tab));
    }
    struct Line {
        int position;
        std::u16string text;
    };
    // All texts are made before the control is touched, so a failure while reading leaves the old
    // lines standing.
    std::vector<Line> made;
    for (DWORD p = 0; p < row->dspInfoNum; ++p) {
        std::u16string text;
        bool ok = true;
        if (manyLine(info, row, table, int(p), text, ok))
            made.push_back({int(p), text});
        else if (!ok)
            return FALSE;
    }
    const int shown = uiTabGetDspPos(info->dialog, row);
    // Single lines may be replaced only if the control has as many lines as were just made,
    // because line i is then taken to be made[i]. If a setting was hidden and 5 lines became 4,
    // the whole list is rebuilt.
    const bool partial = (table->flags & UI_LBCB_KEEP_LINES) && info->message == UI_MSG_UPDATE &&
                         !made.empty() && lineCount(control, combo) == int(made.size());
    if (!partial)
        send(control, UI_LBCB_RESETCONTENT, combo);
    int selected = -1;
    for (size_t i = 0; i < made.size(); ++i) {
        const Line& line = made[i];
        if (partial) {
            if (!touchedByChange(info, row, line.position, shown))
                continue;
            // List and combo boxes have no message to replace a text, so the line is deleted and
            // inserted again at the same index. Its item data is lost with it, and
            // uiLbCbInsertBitmap below sets it anew.
            send(control, UI_LBCB_DELETESTRING, combo, WPARAM(i));
            if (failed(send(control, UI_LBCB_INSERTSTRING, combo, WPARAM(i),
                            reinterpret_cast<LPARAM>(line.text.c_str())),
                       combo))
                return FALSE;
        } else if (failed(send(control, UI_LBCB_ADDSTRING, combo, 0,
                               reinterpret_cast<LPARAM>(line.text.c_str())),
                          combo)) {
            return FALSE;
        }
        // A setting typed as a number or text has no item to carry a mark. The index i is used as
        // the line number, which holds only while the control does not sort.
        CdmSelectItemInfo* selInfo = uiGetPosSelInfo(info->dialog, row, line.position);
        if (selInfo != nullptr && selInfo->method != CDM_SELECT_METHOD_INPUT_RANGE)
            uiLbCbInsertBitmap(info, row, table, combo, line.position,
                               uiTabGetDspSelItemPosByAppointTblPos(info->dialog, row, line.position),
                               int(i));
        if (line.position == shown)
            selected = int(i);
    }
    // The control has been emptied by now, as an empty list never counts as partial. The message
    // line is no setting, so nothing is selected.
    if (made.empty()) {
        const std::u16string none = loadString(UI_MSG_NO_SETTINGS, 256);
        send(control, UI_LBCB_ADDSTRING, combo, 0, reinterpret_cast<LPARAM>(none.c_str()));
        return TRUE;
    }
    // Stays -1, which clears the selection, when the shown setting is among those left out.
    send(control, UI_LBCB_SETCURSEL, combo, WPARAM(selected));
    return TRUE;
}

BOOL uiLbCbDspApply(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo, BOOL refill,
                    BOOL force) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    HWND control = controlOf(info, row);
    if (control == nullptr)
        return FALSE;
    // These lists show values or constraint marks in their lines, which can change with any other
    // setting, so the caller's wish to skip the refill is overruled.
    if (table->kind == UI_LBCB_MANY_SETTINGS || (table->flags & UI_LBCB_CONST_ICON))
        refill = TRUE;
    int top = -1;
    if (refill) {
        // Must be read before the lines are removed, since emptying the list box loses its scroll
        // position.
        if (!combo)
            top = int(SendMessageW(control, LB_GETTOPINDEX, 0, 0));
        // With UI_LBCB_KEEP_LINES the lines are rebuilt only when forced, as on page activation;
        // otherwise refill is turned off so that they are not added a second time. uiLbCbManyDisp
        // empties its control itself.
        if (table->kind == UI_LBCB_ONE_SETTING && (!(table->flags & UI_LBCB_KEEP_LINES) || force))
            send(control, UI_LBCB_RESETCONTENT, combo);
        else if (table->kind == UI_LBCB_ONE_SETTING)
            refill = FALSE; // the old lines are kept
    }
    BOOL shown = TRUE;
    if (table->flags & UI_LBCB_CUSTOM_FILL) {
        shown = table->fill != nullptr ? table->fill(info, row, table, combo) : FALSE;
    } else if (table->kind == UI_LBCB_ONE_SETTING) {
        // Without select information there is nothing to choose from, so the control is disabled;
        // nothing in this function enables it again.
        if (uiGetNowSelInfo(info->dialog, row) == nullptr) {
            EnableWindow(control, FALSE);
            return FALSE;
        }
        WORD action = 0;
        // Either call supplies the action of the whole setting, which uiLbCbNormalDisp uses to
        // drop the marks or the selection.
        if (info->permission)
            uiCheckFuncConst(info->dialog, row, &action);
        else
            uiGetNowFuncConst(info->dialog, row, &action, nullptr);
        shown = uiLbCbNormalDisp(info, row, table, combo, action, refill);
    } else {
        shown = uiLbCbManyDisp(info, row, table, combo);
    }
    // After the fill, because selecting a line or clearing the selection changes the edit part,
    // and a typed value may match no line.
    if (combo && (table->flags & UI_LBCB_EDITABLE) && table->edit != nullptr)
        uiEditSetNowDataToControl(info, row, table->edit);
    if (!combo && top >= 0) {
        const int selection = int(SendMessageW(control, LB_GETCURSEL, 0, 0));
        const int height = int(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
        RECT client{};
        GetClientRect(control, &client);
        const int visible = height > 0 ? (client.bottom - client.top) / height : 0;
        if (selection > 0 && visible <= selection - top)
            SendMessageW(control, LB_SETTOPINDEX, WPARAM(selection - visible + 2), 0);
        else
            SendMessageW(control, LB_SETTOPINDEX, WPARAM(top), 0);
    }
    return shown;
}

BOOL uiLbCbConstUpDate(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    uiData* data = uiGetUiData(info->dialog);
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    const WORD settingId = uiTab_GetNowFuncID(info->dialog, row);
    if (data == nullptr || selInfo == nullptr)
        return FALSE;
    // Works out the constraint of each item as if its value were set, and uiLbCbNormalDisp then
    // reads the results, so this must run before the display. The first failure ends it, with the
    // earlier items already updated.
    for (DWORD i = 0; i < selInfo->count; ++i) {
        ConstData* itemConst = uiTabGetItemConstTbl(info->dialog, settingId, int(i));
        if (itemConst == nullptr ||
            const_UpdateConstDataX(CNST_MODE_NORMAL, data->printer, data->ddd, info->devmode,
                                   info->printerData, nullptr, settingId, selInfo->valueType,
                                   &selInfo->items[i].value, itemConst, nullptr, 0) != CNST_OK)
            return FALSE;
    }
    return TRUE;
}

// ---- Choosing ------------------------------------------------------------------------------------

int uiLbCbSelEndOK(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return UI_SET_ERROR;
    HWND control = controlOf(info, row);
    // No chosen line is not an error: 0 is returned and nothing is written.
    const int line = int(send(control, UI_LBCB_GETCURSEL, combo));
    if (line < 0)
        return 0;
    // The choice is followed by its text, because left-out items and sorting make the line number
    // differ from the item index.
    const std::u16string text = lineText(control, combo, line);
    uiDmData* dm = nullptr;
    DDMSLOT value = 0;
    const int oldPosition = uiTabGetDspPos(info->dialog, row);
    if (table->kind == UI_LBCB_MANY_SETTINGS) {
        const int position = uiLbCbDspNameToDevPos(info->dialog, info, row, table, text.c_str());
        if (position < 0)
            return UI_SET_ERROR;
        // Choosing a line first makes its setting the row's current one. Unless the lines are
        // on/off switches that is the whole effect: other controls are asked to redisplay and no
        // value is written.
        uiTabSetDspPos(info->dialog, row, position);
        if (!(table->flags & UI_LBCB_ON_OFF)) {
            uiSetUpDateMsgInfo(info, 1, nullptr, row);
            return UI_SET_DONE;
        }
        // The state now stored is read at the setting's own position, and its opposite is what
        // gets written.
        const DDMSLOT* current = uiLbCbGetPosComData(
            info, row, table, position, uiTabGetDspSelItemPosByAppointTblPos(info->dialog, row, position));
        dm = uiGetPosDmData(info, row, position);
        if (current == nullptr || dm == nullptr)
            return UI_SET_ERROR;
        value = toggled(*current);
    } else {
        const int item = uiLbCbDspNameToSelItemPos(info, row, text.c_str(), line);
        const DDMSLOT* itemValue = uiLbCbGetPosComData(info, row, table, 0, item);
        dm = uiGetNowDmData(info->dialog, row);
        if (itemValue == nullptr || dm == nullptr)
            return UI_SET_ERROR;
        value = (table->flags & UI_LBCB_ON_OFF) ? toggled(*itemValue) : *itemValue;
    }
    const int result = writeValue(info, row, dm, value);
    // The control already shows the user's choice while the setting kept its old value, so the
    // position is put back first and the display is then rebuilt from the data.
    if (result != UI_SET_DONE) {
        if (table->kind == UI_LBCB_MANY_SETTINGS)
            uiTabSetDspPos(info->dialog, row, oldPosition);
        uiLbCbDspApply(info, row, table, combo, FALSE, FALSE);
    }
    return result;
}

int uiLbCbToggle(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return UI_SET_ERROR;
    if (!(table->flags & UI_LBCB_STEP))
        return 0;
    HWND control = controlOf(info, row);
    int position = uiTabGetDspPos(info->dialog, row);
    // In a many-settings list the highlighted line says which setting to step, even if the row's
    // stored position is a different one.
    if (table->kind == UI_LBCB_MANY_SETTINGS) {
        const int line = int(send(control, UI_LBCB_GETCURSEL, combo));
        if (line < 0)
            return 0;
        position =
            uiLbCbDspNameToDevPos(info->dialog, info, row, table, lineText(control, combo, line).c_str());
    }
    if (position < 0)
        return 0;
    CdmSelectItemInfo* selInfo = uiGetPosSelInfo(info->dialog, row, position);
    const WORD settingId = row->dspInfo[position].id;
    WORD funcAction = 0;
    // There is nothing to step through for a typed value, and a read-only or unavailable setting
    // must not change. If its action cannot be read, it is left alone as well.
    if (selInfo == nullptr || selInfo->method == 0 || selInfo->method == CDM_SELECT_METHOD_INPUT_RANGE ||
        !uiTabGetFuncConstAction(info->dialog, settingId, &funcAction, nullptr) ||
        funcAction == kActionReadOnly || funcAction == kActionNotAvailable)
        return 0;
    const int current = uiTabGetDspSelItemPosByAppointTblPos(info->dialog, row, position);
    const int count = int(selInfo->count);
    // Goes round the items once without returning to the current one: with 4 items and current 2
    // it tries 3, 0, 1. With no current item it begins at 0. A single item gives no step at all.
    for (int step = 1; step < count; ++step) {
        const int i = ((current < 0 ? -1 : current) + step) % count;
        if (i < 0 || i == current || selInfo->items[i].name == nullptr)
            continue;
        WORD itemAction = 0;
        if (uiTabGetItemConstAction(info->dialog, settingId, i, &itemAction, nullptr) && hidden(itemAction))
            continue;
        const int oldPosition = uiTabGetDspPos(info->dialog, row);
        // Only the first item allowed is tried; if the constraints engine refuses it, the display
        // is restored and the result returned without going on to the next.
        const int result =
            writeValue(info, row, uiGetPosDmData(info, row, position), selInfo->items[i].value);
        if (result != UI_SET_DONE) {
            uiTabSetDspPos(info->dialog, row, oldPosition);
            uiLbCbDspApply(info, row, table, combo, FALSE, FALSE);
        }
        return result;
    }
    return 0;
}

INT_PTR uiLbCbVkeyToItem(uiMsgInfo* info, WPARAM key, LPARAM, const UiIdTbl* row, const UiLbCbTbl* table,
                         BOOL combo) {
    // To WM_VKEYTOITEM, -2 says that the key has been dealt with and -1 asks the list box for its
    // default action; no index is ever returned here.
    if (combo)
        return -2;
    if (info == nullptr || row == nullptr || table == nullptr)
        return -1;
    HWND control = controlOf(info, row);
    const WORD vk = LOWORD(key);
    const int current = int(SendMessageW(control, LB_GETCURSEL, 0, 0));
    const int last = lineCount(control, FALSE) - 1;
    int target = 0;
    switch (vk) {
        case VK_SPACE:
            target = current;
            break;
        // The page keys go to the very ends of the list, the same as Home and End, and not by one
        // page.
        case VK_PRIOR:
        case VK_HOME:
            target = 0;
            break;
        case VK_NEXT:
        case VK_END:
            target = last;
            break;
        case VK_LEFT:
        case VK_UP:
            target = current - 1;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            target = current + 1;
            break;
        default:
            return -1;
    }
    if (target < 0 || target > last)
        return -2;
    const std::u16string text = lineText(control, FALSE, target);
    // With one setting, moving the highlight is choosing: the value is written first and the
    // highlight follows only if that succeeded; otherwise the display is rebuilt from the data.
    if (table->kind == UI_LBCB_ONE_SETTING) {
        const int item = uiLbCbDspNameToSelItemPos(info, row, text.c_str(), target);
        const DDMSLOT* value = uiLbCbGetPosComData(info, row, table, 0, item);
        if (value == nullptr)
            return -2;
        if (writeValue(info, row, uiGetNowDmData(info->dialog, row), *value) == UI_SET_DONE)
            SendMessageW(control, LB_SETCURSEL, WPARAM(target), 0);
        else
            uiLbCbDspApply(info, row, table, FALSE, FALSE, FALSE);
        return -2;
    }
    const int position = uiLbCbDspNameToDevPos(info->dialog, info, row, table, text.c_str());
    if (position < 0)
        return -2;
    const int oldPosition = uiTabGetDspPos(info->dialog, row);
    // With many settings the arrows only change which setting is current, and the other controls
    // are asked to follow. Space alone goes on to write a value.
    if (vk != VK_SPACE) {
        uiTabSetDspPos(info->dialog, row, position);
        SendMessageW(control, LB_SETCURSEL, WPARAM(target), 0);
        uiSetUpDateMsgInfo(info, 1, nullptr, row);
        return -2;
    }
    const DDMSLOT* value = uiLbCbGetPosComData(
        info, row, table, position, uiTabGetDspSelItemPosByAppointTblPos(info->dialog, row, position));
    if (value == nullptr)
        return -2;
    uiTabSetDspPos(info->dialog, row, position);
    // Space turns an on/off setting over; for other lists the value already held is written once
    // more.
    const DDMSLOT written = (table->flags & UI_LBCB_ON_OFF) ? toggled(*value) : *value;
    const int result = writeValue(info, row, uiGetPosDmData(info, row, position), written);
    if (result == UI_SET_NOT_SET) {
        uiTabSetDspPos(info->dialog, row, oldPosition);
        uiLbCbDspApply(info, row, table, FALSE, FALSE, FALSE);
    }
    return -2;
}

int uiLbCbKillFocus(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table, BOOL combo) {
    // 1 means that the focus may leave, including when there is nothing to commit; 0 is kept for a
    // refused entry, and the callers turn it into "stay on the page".
    if (info == nullptr || row == nullptr || table == nullptr || !combo ||
        !(table->flags & UI_LBCB_EDITABLE) || table->edit == nullptr)
        return 1;
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    if (selInfo == nullptr)
        return 1;
    // A typed number is written as a free value, not looked up as an item; the shared
    // select information gets its method back on every road.
    struct MethodGuard {
        CdmSelectItemInfo* selInfo;
        WORD method;
        // Runs after the return expression has been evaluated, so the method is still the input
        // range during uiEditKillChange and is put back just afterwards.
        ~MethodGuard() { cdmSetSelMethod(selInfo, method); }
    } guard{selInfo, cdmGetSelMethod(selInfo)};
    cdmSetSelMethod(selInfo, CDM_SELECT_METHOD_INPUT_RANGE);
    return uiEditKillChange(info, WM_COMMAND, row, table->edit, TRUE) == UI_EDIT_REFUSED ? 0 : 1;
}

INT_PTR uiLbCbCommand(uiMsgInfo* info, WPARAM wParam, LPARAM, const UiIdTbl* row, const UiLbCbTbl* table,
                      BOOL combo) {
    // The notification code is in the high word. The function answers 0 for a code it handled and
    // 1 for one it did not know or that failed; uiLbCbMessage does not use the answer.
    const UINT code = HIWORD(wParam);
    const int side = combo ? 1 : 0;
    if (code == LBN_DBLCLK) // CBN_DBLCLK has the same code
        return uiLbCbToggle(info, row, table, combo) == UI_SET_ERROR ? 1 : 0;
    if (code == UiLbCbCmd[UI_LBCB_SELECTION_CODE][side])
        return uiLbCbSelEndOK(info, row, table, combo) == UI_SET_ERROR ? 1 : 0;
    // List boxes have no close-up code and a 0 in the table, so the first test keeps a
    // notification with code 0 from matching. For a combo box, closing shows the stored value
    // again.
    if (UiLbCbCmd[UI_LBCB_CLOSE_CODE][side] != 0 && code == UiLbCbCmd[UI_LBCB_CLOSE_CODE][side])
        return uiLbCbDspApply(info, row, table, combo, FALSE, FALSE) ? 0 : 1;
    if (combo && code == CBN_DROPDOWN) {
        // The constraints of the items are brought up to date just before the user sees them, so
        // items can appear, vanish or change their mark between two openings.
        if (!uiLbCbConstUpDate(info, row))
            return 1;
        uiLbCbDspApply(info, row, table, combo, FALSE, FALSE);
        return uiLbCbSelEndOK(info, row, table, combo) == UI_SET_ERROR ? 1 : 0;
    }
    // A list box loses the focus with code 5, a combo box with 4.
    if (code == UiLbCbCmd[UI_LBCB_KILLFOCUS_CODE][side]) {
        uiLbCbKillFocus(info, row, table, combo);
        return 0;
    }
    // Typing is accepted without writing anything; the text is committed when the focus leaves,
    // the page is left or OK is checked.
    if (combo && (table->flags & UI_LBCB_EDITABLE) && table->edit != nullptr && code == CBN_EDITCHANGE)
        return 0;
    return 1;
}

// ---- Drawing ----------------------------------------------------------------------------------

BOOL Lcbx_OwnerDrawItem(uiMsgInfo* info, const UiIdTbl* row, const UiLbCbTbl* table,
                        const DRAWITEMSTRUCT* item, BOOL combo, uiLbCbTextFunc textFunc, LPCWSTR text,
                        ULONG_PTR itemData) {
    if (info == nullptr || row == nullptr || table == nullptr || item == nullptr)
        return FALSE;
    // Item -1 is an empty control, and a change of focus alone needs no drawing. FALSE tells the
    // caller that nothing was drawn.
    if (int(item->itemID) == -1 || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        return FALSE;
    HDC dc = item->hDC;
    const RECT& rc = item->rcItem;
    COLORREF textColour = 0, background = 0;
    // Disabled goes before selected, so a disabled control shows no highlight; a combo box then
    // also takes the dialog's face colour as its background.
    if (item->itemState & ODS_DISABLED) {
        textColour = GetSysColor(COLOR_GRAYTEXT);
        background = GetSysColor(combo ? COLOR_BTNFACE : COLOR_WINDOW);
    } else if (item->itemState & ODS_SELECTED) {
        textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        background = GetSysColor(COLOR_HIGHLIGHT);
    } else {
        textColour = GetSysColor(COLOR_WINDOWTEXT);
        background = GetSysColor(COLOR_WINDOW);
    }
    // The device context belongs to the control, so the old colours are kept and put back at the
    // end.
    const COLORREF oldText = SetTextColor(dc, textColour);
    const COLORREF oldBack = SetBkColor(dc, background);
    HBRUSH fill = CreateSolidBrush(background);
    FillRect(dc, &rc, fill);
    DeleteObject(fill);

    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int fontHeight = metrics.tmHeight;
    const bool pictures = (table->flags & UI_LBCB_ITEM_ICON) != 0;
    // Lines with pictures are taller, so the 16 unit mark is moved down by 6 to stand beside the
    // picture.
    const int iconTop = rc.top + (pictures ? 6 : 0);
    bool mark = false;
    // Item data 0 means that no mark was stored. Only a constraint mark sets mark, which moves the
    // picture 16 to the right so that the two do not overlap.
    if ((table->flags & UI_LBCB_CONST_ICON) && itemData != 0) {
        DrawIconEx(dc, rc.left, iconTop, reinterpret_cast<HICON>(itemData), kMarkSize, kMarkSize, 0, nullptr,
                   DI_NORMAL);
        mark = true;
    } else if ((table->flags & UI_LBCB_ON_OFF) && itemData != 0) {
        DrawIconEx(dc, rc.left, iconTop, reinterpret_cast<HICON>(itemData), kMarkSize, kMarkSize, 0, nullptr,
                   DI_NORMAL);
    } else if (table->flags & UI_LBCB_COLOUR) {
        const int side = fontHeight;
        // A square as high as the font, centred in the line: with a line of 20 and a font of 14 it
        // starts 3 below the top. Item data 0 is drawn as black here and does not mean "no mark".
        const int top = rc.top + (rc.bottom - rc.top - side) / 2;
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HBRUSH brush = CreateSolidBrush(COLORREF(itemData));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Rectangle(dc, rc.left, top, rc.left + side, top + side);
        // The old pen and brush go back first, because GDI objects must not be deleted while
        // selected into a device context.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    if (pictures && table->selector != nullptr && text != nullptr) {
        CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
        // The line's text is all that ties it to an item here, since line numbers may differ from
        // item indexes; an unknown name simply gets no picture.
        CdmSelectItem* entry = cdmGetSelectItemDevDataByItemName(selInfo, text);
        if (entry != nullptr) {
            const WORD value = WORD(entry->value);
            const DWORD iconId = table->selector(row->controlId, &value, info->devmode, info->printerData);
            // LoadIconW returns a shared icon, which must not be destroyed, so there is no
            // clean-up after drawing.
            HICON icon =
                iconId != 0 ? LoadIconW(uiGetDlgHInst(info->dialog), MAKEINTRESOURCEW(iconId)) : nullptr;
            if (icon != nullptr)
                DrawIcon(dc, rc.left + (mark ? kMarkSize : 0), rc.top + 1, icon);
        }
    }
    // The space for a mark is kept even on lines without one, so that all texts line up. With
    // marks and pictures the text starts at 20 + 27 = 47 from the left edge.
    int x =
        rc.left +
        ((table->flags & (UI_LBCB_ON_OFF | UI_LBCB_CONST_ICON | UI_LBCB_COLOUR)) ? kTextXWithIcon : kTextX);
    if (pictures)
        x += kPictureShift;
    const int y = rc.top + (rc.bottom - rc.top - fontHeight) / 2;
    if (text != nullptr) {
        if (textFunc != nullptr) {
            textFunc(dc, &rc, x, y, text);
        } else {
            const std::u16string line = text;
            const size_t tab = line.find(u'\t');
            if (tab == std::u16string::npos || combo) {
                TextOutW(dc, x, y, line.c_str(), int(line.size()));
            } else {
                // Two columns: the value at the tab stop (dialog units).
                TextOutW(dc, x, y, line.c_str(), int(tab));
                // Only the right side is used: it carries the tab stop through MapDialogRect from
                // dialog units to pixels, so the column follows the dialog's font.
                RECT stop{0, 0, table->tabStop, 0};
                MapDialogRect(info->dialog, &stop);
                const std::u16string value = line.substr(tab + 1);
                TextOutW(dc, rc.left + stop.right, y, value.c_str(), int(value.size()));
            }
        }
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    return TRUE;
}

BOOL uiLbCbDrawItem(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row, const UiLbCbTbl* table,
                    BOOL combo, uiLbCbTextFunc textFunc) {
    if (info == nullptr || item == nullptr || row == nullptr || table == nullptr)
        return FALSE;
    // Repeated ahead of the drawing function's own test, because the text of line -1 must not be
    // asked for.
    if (int(item->itemID) == -1 || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        return FALSE;
    HWND control = item->hwndItem != nullptr ? item->hwndItem : controlOf(info, row);
    std::u16string text = lineText(control, combo, int(item->itemID));
    // The shortened text also serves to find the item's picture, so a name longer than
    // UI_LBCB_NAME_CHARS would be looked up in its cut form.
    if (text.size() > UI_LBCB_NAME_CHARS)
        text.resize(UI_LBCB_NAME_CHARS);
    return Lcbx_OwnerDrawItem(info, row, table, item, combo, textFunc, text.c_str(), item->itemData);
}

UINT uiLcbx_SetHeight(int controlId) {
    // 26 leaves room for a picture, 15 is for text and the small marks.
    return Lcbx_IsItemIconCtr(controlId) ? 26 : 15;
}

// ---- The handlers ------------------------------------------------------------------------------

INT_PTR uiLbCbMessage(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const UiLbCbTbl* table, BOOL combo) {
    if (info == nullptr || row == nullptr || table == nullptr)
        return 0;
    const bool editable = combo && (table->flags & UI_LBCB_EDITABLE) && table->edit != nullptr;
    // Undoes what PSN_SETACTIVE set up, and is called on each way out of the page: leaving it,
    // reset and apply.
    auto release = [&]() {
        uiDestroyPicList(info, nBmpResIDTbl, nIconResIDTbl);
        if (editable)
            uiEditFreeEditData(info, row);
    };
    switch (message) {
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // A table with its own drawing flag but no function draws nothing; it does not fall
            // back to the common drawing.
            if (table->flags & UI_LBCB_CUSTOM_DRAW)
                return table->draw != nullptr ? table->draw(info, item, row, table, combo) : 0;
            return uiLbCbDrawItem(info, item, row, table, combo, nullptr);
        }
        case WM_VKEYTOITEM:
            return uiLbCbVkeyToItem(info, wParam, lParam, row, table, combo);
        case WM_NOTIFY: {
            if (lParam == 0)
                return 0;
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    // The pictures are made before the first fill and drawing of the page, and
                    // release() gives them up again.
                    uiCreatePicList(info, nBmpResIDTbl, nIconResIDTbl);
                    // A list box shows its items all the time, so their constraints are worked out
                    // here and on each update; a combo box waits until it is dropped down.
                    if (!combo && table->kind == UI_LBCB_ONE_SETTING)
                        uiLbCbConstUpDate(info, row);
                    uiLbCbDspApply(info, row, table, combo, TRUE, TRUE);
                    if (editable)
                        uiEditSetActive(info, row, table->edit);
                    return 0;
                case PSN_KILLACTIVE: {
                    // The typed text must be committed before release() frees the edit data it
                    // depends on. 1 holds the page when the entry was refused, yet the data is
                    // released either way.
                    const INT_PTR keep = uiLbCbKillFocus(info, row, table, combo) == 0 ? 1 : 0;
                    release();
                    return keep;
                }
                case PSN_RESET: // the settings are being restored: nothing typed is committed
                case PSN_APPLY:
                    release();
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_COMMAND:
            uiLbCbCommand(info, wParam, lParam, row, table, combo);
            return 0;
        case UI_MSG_UPDATE: {
            if (!combo && table->kind == UI_LBCB_ONE_SETTING)
                uiLbCbConstUpDate(info, row);
            // The row that caused the update already has its lines and asks for no refill;
            // uiLbCbDspApply may still force one for constraint marks or many settings.
            const bool self = info->updateIdTbl == row;
            const bool refill = !self && !(!combo && (table->flags & UI_LBCB_NO_REFILL));
            uiLbCbDspApply(info, row, table, combo, refill, FALSE);
            return info->updateIdTbl != nullptr ? 1 : 0;
        }
        case UI_MSG_OK_CHECK:
            return uiLbCbKillFocus(info, row, table, combo) == 0 ? 1 : 0;
        case UI_MSG_RESET:
            uiLbCbDspApply(info, row, table, combo, FALSE, FALSE);
            return 0;
        default:
            return 0;
    }
}

INT_PTR uiComboBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                   const void* typeParam) {
    // The cast is not checked, so the row's type parameter has to point to a UiLbCbTbl; a null one
    // is caught in uiLbCbMessage.
    return uiLbCbMessage(info, message, wParam, lParam, row, static_cast<const UiLbCbTbl*>(typeParam), TRUE);
}

INT_PTR uiListBox(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    return uiLbCbMessage(info, message, wParam, lParam, row, static_cast<const UiLbCbTbl*>(typeParam), FALSE);
}
