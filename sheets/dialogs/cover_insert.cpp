// The covers and insert sheets dialogs and their insert-position field.
#include "dialogs/cover_insert.h"

#include <string>

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/icon.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "tabs/output_tab.h"
#include "winapi/property_sheets.h"
#include "winapi/user.h"

namespace {

// Runs two dialogs that share one text field for insert positions, and turns that field's text
// into twenty settings and back. On activation the settings become comma-separated text and a
// uiCviKeepData block is attached to the field. When focus leaves the field or the dialog is
// confirmed, local_CviEditKillFocus has the text split, checked and, if valid, written. The kept
// marks messageShown and refusedShown stop one bad text from being reported twice. The block
// exists from the first activation until the dialog is left without objection, so handlers must
// cope with its absence. The other controls are described by table rows.
constexpr WORD kShown = UI_DSP_RENEW_ON_ACTIVE | UI_DSP_RENEW_ON_UPDATE;
constexpr int kKeepKind = 0;
constexpr int kCaption = 265;
constexpr int kMsgBad = 4730, kMsgTwice = 4731, kMsgTooMany = 4732;
// A piece of this length or more is refused before conversion, which also bounds the narrow buffer
// it is converted into.
constexpr DWORD kPieceBytes = 10;
// Either id may be the dialog's cancel button; l_focusOn copes with one that is absent.
constexpr int kCancelButtons[] = {UI_ID_CANCEL, IDCANCEL};

const uiDspInfo kDsp404[] = {{404, kShown}};
const uiDspInfo kDsp405[] = {{405, kShown}};
const uiDspInfo kDsp406[] = {{406, kShown}};
const uiDspInfo kDsp407[] = {{407, kShown}};
const uiDspInfo kDsp408[] = {{408, kShown}};
const uiDspInfo kDsp409[] = {{409, kShown}};
const uiDspInfo kDsp410[] = {{410, kShown}};
const uiDspInfo kDsp411[] = {{411, kShown}};
const uiDspInfo kDsp412[] = {{412, kShown}};
const uiDspInfo kDsp413[] = {{413, kShown}};
const uiDspInfo kDsp414[] = {{414, kShown}};
const uiDspInfo kDsp447[] = {{447, kShown}};
const uiDspInfo kDsp1340[] = {{1340, kShown}};

} // namespace

// Place i here has to be the setting UI_CVI_FIRST_POSITION + i: l_settingsText reads through this
// list, while l_writePositions computes the ids.
const uiDspInfo DspInfoInsertPosition[UI_CVI_POSITIONS] = {
    {1834, kShown}, {1835, kShown}, {1836, kShown}, {1837, kShown}, {1838, kShown},
    {1839, kShown}, {1840, kShown}, {1841, kShown}, {1842, kShown}, {1843, kShown},
    {1844, kShown}, {1845, kShown}, {1846, kShown}, {1847, kShown}, {1848, kShown},
    {1849, kShown}, {1850, kShown}, {1851, kShown}, {1852, kShown}, {1853, kShown}};
const EditTbl EditTblInsertPosition = {&EditInfoInsertPosition};

// The setting count is taken with sizeof, so dsp must be an array and not a pointer.
#define CVI_ROW(id, dsp, type, custom, param, label, name, admin)                                            \
    { id, sizeof(dsp) / sizeof(uiDspInfo), dsp, type, custom, param, label, name, admin }
// Shared by both tables. The field's handler does nothing without a typeParam, and the check takes
// its character rules from it, so the EditTbl may not be left out.
#define CVI_EDIT_ROW                                                                                         \
    {                                                                                                        \
        1632, UI_CVI_POSITIONS, DspInfoInsertPosition, UI_CTL_EDIT, uiDspCvi_InsertPositionEdit,             \
            &EditTblInsertPosition, 1631, 9015, nullptr                                                      \
    }
#define CVI_NOTE_ROW                                                                                         \
    { 1643, 0, nullptr, UI_CTL_STATIC_TEXT, nullptr, &TxtCvi, UI_NONE, UI_NONE, nullptr }

// Controls that show the same setting are separate rows: the icons 1569 and 1570 follow settings
// 412 and 413, which the lists 1638 and 1642 change. The dummy rows 1623 and 1624 are tied to
// settings 410 and 411 in the same way as the lists 1634 and 1640.
const UiIdTbl UiIdTblCoverInsert[UI_COVER_INSERT_ROWS] = {
    CVI_ROW(1620, kDsp404, UI_CTL_CHECKBOX, nullptr, nullptr, 1620, 9009, nullptr),
    CVI_ROW(1628, kDsp407, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1625, 9010, nullptr),
    CVI_ROW(1621, kDsp405, UI_CTL_CHECKBOX, nullptr, nullptr, 1621, 9011, nullptr),
    CVI_ROW(1629, kDsp408, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1626, 9012, nullptr),
    CVI_ROW(1622, kDsp406, UI_CTL_CHECKBOX, nullptr, nullptr, 1622, 9013, nullptr),
    CVI_ROW(1630, kDsp409, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1627, 9014, nullptr),
    CVI_EDIT_ROW,
    CVI_ROW(1623, kDsp410, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    CVI_ROW(1634, kDsp410, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1633, 9016, nullptr),
    CVI_ROW(1636, kDsp414, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1635, 9017, nullptr),
    CVI_ROW(1638, kDsp412, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1637, 9018, nullptr),
    CVI_ROW(1624, kDsp411, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    CVI_ROW(1640, kDsp411, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1639, 9019, nullptr),
    CVI_ROW(1646, kDsp447, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1645, 9020, nullptr),
    CVI_ROW(1642, kDsp413, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1641, 9021, nullptr),
    CVI_ROW(1569, kDsp412, UI_CTL_ICON, nullptr, &IconCviPaperOrient, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    CVI_ROW(1570, kDsp413, UI_CTL_ICON, nullptr, &IconCviPaperOrient, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    CVI_NOTE_ROW,
};
// Pairs of control id and help id, closed by 0, 0. A label and its list carry the same help id, as
// 1625 and 1628 do with 1220.
const DWORD HelpIdCoverInsert[] = {1566, 1280, 1567, 1285, 1568, 1290, 1569, 1350, 1570, 1390,  1620, 1250,
                                   1621, 1230, 1622, 1210, 1625, 1220, 1626, 1240, 1627, 1260,  1631, 1270,
                                   1633, 1320, 1635, 1330, 1637, 1340, 1639, 1370, 1645, 12010, 1641, 1380,
                                   1623, 1310, 1624, 1360, 1632, 1270, 1628, 1220, 1629, 1240,  1630, 1260,
                                   1634, 1320, 1636, 1330, 1638, 1340, 1640, 1370, 1646, 12010, 1642, 1380,
                                   1643, 1275, 1092, 1520, 1091, 1530, 1090, 1540, 1341, 7777,  0,    0};

// Not a plain subset of the table above: control 1624 is tied to setting 447 here and to 411
// there, and the lists 1628, 1629 and 1630 use another list description. Rows cannot be copied
// across unchanged.
const UiIdTbl UiIdTblCoverInsertKFinisher[UI_COVER_INSERT_K_ROWS] = {
    CVI_ROW(1620, kDsp404, UI_CTL_CHECKBOX, nullptr, nullptr, 1620, 9009, nullptr),
    CVI_ROW(3671, kDsp1340, UI_CTL_CHECKBOX, nullptr, nullptr, 3671, 9259, nullptr),
    CVI_ROW(1628, kDsp407, UI_CTL_COMBOBOX, nullptr, &LbCbCidBin, 1625, 9010, nullptr),
    CVI_ROW(1621, kDsp405, UI_CTL_CHECKBOX, nullptr, nullptr, 1621, 9011, nullptr),
    CVI_ROW(1629, kDsp408, UI_CTL_COMBOBOX, nullptr, &LbCbCidBin, 1626, 9012, nullptr),
    CVI_ROW(1622, kDsp406, UI_CTL_CHECKBOX, nullptr, nullptr, 1622, 9013, nullptr),
    CVI_ROW(1630, kDsp409, UI_CTL_COMBOBOX, nullptr, &LbCbCidBin, 1627, 9014, nullptr),
    CVI_EDIT_ROW,
    CVI_ROW(1624, kDsp447, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    CVI_ROW(1646, kDsp447, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1645, 9020, nullptr),
    CVI_NOTE_ROW,
};
// The pairs run across the line ends: 1626 at the end of the first line belongs to 1240 at the
// start of the second.
const DWORD HelpIdCoverInsertKFinisher[] = {
    1566, 1280,  1567, 1285, 1568, 1290, 1620,  1250, 1621, 1230, 1622, 1210, 3671, 12200, 1625, 1220, 1626,
    1240, 1627,  1260, 1631, 1270, 1645, 12010, 1624, 1360, 1632, 1270, 1628, 1220, 1629,  1240, 1630, 1260,
    1646, 12010, 1643, 1275, 1092, 1520, 1091,  1530, 1090, 1540, 1341, 7777, 1644, 1270,  0,    0};

// Dialog number 37 also decides how positions are checked: local_CviEditKillFocus refuses
// duplicates for it.
INT_PTR CALLBACK uiDlgCoverInsert(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 37, UI_WIND_CHILD_DLG);
}

// For dialog number 48 local_CviEditKillFocus has the positions sorted and lets duplicates pass.
INT_PTR CALLBACK uiDlgCoverInsertKFinisher(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 48, UI_WIND_CHILD_DLG);
}

// ---- The text and its values ----------------------------------------------------------------

int local_SortData(LPWORD values, DWORD count) {
    // Sorts in place, ascending; a null pointer or fewer than two values need no work. With 5, 2,
    // 9 the pivot is 2, the first pass gives 2, 5, 9, and the part from index 1 is sorted again.
    if (values == nullptr || count < 2)
        return 1;
    // Quicksort with the middle element as pivot, both parts recursively.
    long i = 0, j = long(count) - 1;
    // The pivot is copied because the swaps can move its element.
    const WORD pivot = values[count / 2];
    while (i <= j) {
        while (values[i] < pivot)
            ++i;
        while (values[j] > pivot)
            --j;
        // Equal indexes are swapped and stepped over as well; otherwise the loop would never end
        // once both meet on the pivot.
        if (i <= j) {
            const WORD t = values[i];
            values[i] = values[j];
            values[j] = t;
            ++i;
            --j;
        }
    }
    if (j > 0)
        local_SortData(values, DWORD(j + 1));
    if (i < long(count) - 1)
        local_SortData(values + i, DWORD(long(count) - i));
    return 1;
}

// Compares neighbours, so the values have to be sorted first.
int local_CheckDupliData(const WORD* values, DWORD count) {
    for (DWORD i = 1; values != nullptr && i < count; ++i)
        if (values[i] == values[i - 1])
            return UI_CVI_DUPLICATE;
    return UI_CVI_VALID;
}

int local_CheckDispString(LPCWSTR text, const EditInfo* edit, DWORD kind, DWORD minimum, DWORD maximum,
                          WORD values[UI_CVI_POSITIONS]) {
    if (text == nullptr || values == nullptr)
        return UI_CVI_FAILURE;
    // Unused places stay 0, which later erases old positions when the values are written. After
    // any answer other than UI_CVI_VALID the array may be partly filled and must not be used.
    for (DWORD i = 0; i < UI_CVI_POSITIONS; ++i)
        values[i] = 0;
    const std::u16string all = text;
    // Empty text is valid here and stands for no positions. Leaving the dialog with an empty field
    // is refused separately by the field's handler.
    if (all.empty())
        return UI_CVI_VALID;
    const EditStr* str = edit != nullptr ? edit->str : nullptr;
    // The character rules apply when the edit description brings them; the checks of number and
    // range below run either way.
    if (edit != nullptr && str != nullptr &&
        !uiIsStr(text, str->oneByte, str->twoByte, str->inhibitOneByte, str->inhibitTwoByte, edit->flags, 0))
        return UI_CVI_BAD_TEXT;
    DWORD taken = 0;
    size_t start = 0;
    // With the last piece start becomes the size plus 1, which ends the loop. The text 3,,7 gives
    // the pieces 3, empty and 7, and so the values 3 and 7.
    while (start <= all.size()) {
        size_t end = all.find(u',', start);
        if (end == std::u16string::npos)
            end = all.size();
        const std::u16string piece = all.substr(start, end - start);
        start = end + 1;
        // Commas in a row count as one.
        if (piece.empty())
            continue;
        // Tested after empty pieces are skipped, so trailing commas do no harm, and before the
        // piece is read, so a surplus entry is reported as too many even if it is malformed.
        if (taken == UI_CVI_POSITIONS)
            return UI_CVI_TOO_MANY;
        if (uiCom_GetStringLength(piece.c_str()) >= kPieceBytes)
            return UI_CVI_BAD_VALUE;
        // Two bytes for each character plus the terminator, enough for a double-byte code page.
        char narrow[2 * kPieceBytes + 1] = {};
        if (WideCharToMultiByte(CP_ACP, 0, piece.c_str(), -1, narrow, int(sizeof narrow), nullptr, nullptr) ==
            0)
            return UI_CVI_FAILURE;
        DWORD value = 0;
        if (!uiComAtoDW(narrow, &value))
            return UI_CVI_FAILURE;
        // 0 marks an unused place, so it is no page number whatever the range says.
        if (value == 0 || value < minimum || value > maximum)
            return UI_CVI_BAD_VALUE;
        // The range test comes before the narrowing, so the maximum has to fit a WORD; otherwise
        // 65537 would be kept as 1.
        values[taken++] = WORD(value);
    }
    // Reached with text made of commas alone: not empty, yet without a position.
    if (taken == 0)
        return UI_CVI_BAD_TEXT;
    if (kind == 1) {
        // Kind 1 sorts a copy, so the values keep the order typed. The text 7,3,7 becomes 3, 7, 7
        // in the copy and is refused as a duplicate.
        WORD sorted[UI_CVI_POSITIONS] = {};
        for (DWORD i = 0; i < taken; ++i)
            sorted[i] = values[i];
        local_SortData(sorted, taken);
        if (local_CheckDupliData(sorted, taken) != UI_CVI_VALID)
            return UI_CVI_DUPLICATE;
    } else if (kind == 2) {
        // Kind 2 sorts the result itself and keeps duplicates: 7,3,7 is returned as 3, 7, 7. Any
        // other kind returns the typed order unchecked for duplicates.
        local_SortData(values, taken);
    }
    return UI_CVI_VALID;
}

int uiCvi_MakeDispPosStrByDmValue(LPWSTR out, DWORD size, HWND, TVKDEVMODE* devmode, const uiDspInfo* list,
                                  DWORD count) {
    // The size is given in bytes, not characters.
    const DWORD chars = size / sizeof(WCHAR);
    if (out == nullptr || chars == 0 || devmode == nullptr || list == nullptr)
        return 0;
    std::u16string text;
    for (DWORD i = 0; i < count; ++i) {
        DWORD value = 0;
        if (!ddm_GetNumber(list[i].id, devmode, nullptr, &value))
            return 0;
        // The first 0 ends the list: settings 3, 7, 0 give the text 3,7 and later places are not
        // looked at.
        if (value == 0)
            break;
        if (!text.empty())
            text += u',';
        for (char c : std::to_string(value))
            text += char16_t(c);
    }
    // Twenty positions of five digits do not fit the field: the text is cut at its limit.
    const DWORD limit = chars - 1 < UI_CVI_TEXT_LIMIT ? chars - 1 : UI_CVI_TEXT_LIMIT;
    if (text.size() > limit)
        text.resize(limit);
    // The string's copy writes no terminator, so it is added separately; the limit above left room
    // for it.
    text.copy(out, text.size());
    out[text.size()] = u'\0';
    return 1;
}

// ---- The field ----------------------------------------------------------------------------

namespace {

// Answers null until the first PSN_SETACTIVE has attached a block, and again after the dialog has
// been left.
uiCviKeepData* l_keep(HWND dialog, int controlId) {
    return static_cast<uiCviKeepData*>(uiTabGetCtlKeepDataX(kKeepKind, dialog, DWORD(controlId), dialog));
}

// The target must hold UI_CVI_TEXT_CHARS characters. Longer text is cut to leave room for the
// terminator, and a null source gives empty text.
void l_copy(LPWSTR to, LPCWSTR from) {
    DWORD i = 0;
    for (; from != nullptr && from[i] != 0 && i + 1 < UI_CVI_TEXT_CHARS; ++i)
        to[i] = from[i];
    to[i] = 0;
}

BOOL l_settingsText(uiMsgInfo* info, WCHAR text[UI_CVI_TEXT_CHARS]) {
    // The size is spelled out because the array parameter is really a pointer, so sizeof text
    // would give the pointer's size.
    return uiCvi_MakeDispPosStrByDmValue(text, UI_CVI_TEXT_CHARS * sizeof(WCHAR), info->dialog, info->devmode,
                                         DspInfoInsertPosition, UI_CVI_POSITIONS);
}

// The field shows the first position's setting and follows its function's constraint.
void l_followConst(uiMsgInfo* info, const UiIdTbl* row) {
    uiTabSetDspPos(info->dialog, row, 0);
    WORD action = 0;
    uiCheckFuncConst(info->dialog, row, &action);
}

bool l_focusOn(HWND dialog, const int (&ids)[2]) {
    HWND focus = GetFocus();
    // Without the null test, no focus at all would match a button that the dialog does not have,
    // since GetDlgItem answers null for it.
    return focus != nullptr && (focus == GetDlgItem(dialog, ids[0]) || focus == GetDlgItem(dialog, ids[1]));
}

// Valid text and failures have no message; the caller returns on both before it asks for one.
int l_messageOf(int code) {
    switch (code) {
        case UI_CVI_TOO_MANY:
            return kMsgTooMany;
        case UI_CVI_DUPLICATE:
            return kMsgTwice;
        case UI_CVI_BAD_VALUE:
        case UI_CVI_BAD_TEXT:
            return kMsgBad;
        default:
            return 0;
    }
}

BOOL l_writePositions(uiMsgInfo* info, const UiIdTbl* row, const WORD values[UI_CVI_POSITIONS]) {
    LPWORD ids = uiAllocChangedIds(UI_CVI_POSITIONS);
    if (ids == nullptr)
        return FALSE;
    DWORD n = 0;
    // All places are written, zeros included, so positions from a longer earlier text disappear.
    // Changing 3,7 to 3,9,12 reports the second and third place as changed.
    for (DWORD i = 0; i < UI_CVI_POSITIONS; ++i) {
        const WORD id = WORD(UI_CVI_FIRST_POSITION + i);
        DWORD old = 0;
        ddm_GetNumber(id, info->devmode, info->printerData, &old);
        if (!ddm_SetNumber(id, info->devmode, info->printerData, values[i])) {
            ids[n] = 0;
            uiFreeChangedIds(ids);
            return FALSE;
        }
        if (old != values[i])
            ids[n++] = id;
    }
    ids[n] = 0;
    // Nothing changed counts as success, and no redisplay is asked for.
    if (n == 0) {
        uiFreeChangedIds(ids);
        return TRUE;
    }
    // From here the list of ids is handed on; the paths above that do not reach this call free it.
    return uiSetUpDateMsgInfo(info, 1, ids, row);
}

} // namespace

// Answers 1 when the text was valid and written, 2 when it was refused, 3 when the field is
// disabled and -1 when the check could not be carried out. The callers object on 2 alone.
int local_CviEditKillFocus(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return -1;
    HWND field = GetDlgItem(info->dialog, row->controlId);
    if (field == nullptr)
        return -1;
    if (!IsWindowEnabled(field))
        return 3;
    uiCviKeepData* keep = l_keep(info->dialog, row->controlId);
    if (keep == nullptr)
        return -1;
    WCHAR text[UI_CVI_TEXT_CHARS + 1] = {};
    GetWindowTextW(field, text, UI_CVI_TEXT_CHARS + 1);
    LONG minimum = 0, maximum = 0;
    if (!uiGetMinMax(info, row, &minimum, &maximum))
        return -1;
    const auto* table = static_cast<const EditTbl*>(row->typeParam);
    // The dialog number picks the treatment: 37 refuses duplicates, 48 sorts.
    const DWORD kind = info->dlgNo == 37 ? 1 : info->dlgNo == 48 ? 2 : 0;
    WORD values[UI_CVI_POSITIONS] = {};
    const int code = local_CheckDispString(text, table != nullptr ? table->info : nullptr, kind,
                                           DWORD(minimum), DWORD(maximum), values);
    if (code == UI_CVI_VALID)
        return l_writePositions(info, row, values) ? 1 : -1;
    if (code == UI_CVI_FAILURE)
        return -1;
    // A check that starts while the field's message is up only clears the mark.
    if (keep->messageShown != 0) {
        keep->messageShown = 0;
        return 2;
    }
    // Set before the box opens, because the box takes the focus and the field's EN_KILLFOCUS then
    // arrives while this call is still running. The mark keeps that nested check from opening a
    // second box.
    keep->messageShown = 1;
    const int answer =
        uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, l_messageOf(code), nullptr);
    SetFocus(field);
    keep->messageShown = 0;
    // A refusal counts when the box was really shown; if it could not open, the answer is -1 and
    // the user is not held in the dialog without a reason.
    return answer > 0 ? 2 : -1;
}

INT_PTR uiDspCvi_InsertPositionEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* row, const void* typeParam) {
    if (info == nullptr || row == nullptr || typeParam == nullptr)
        return 1;
    HWND dialog = info->dialog;
    HWND field = GetDlgItem(dialog, row->controlId);
    if (field == nullptr)
        return 1;
    // Stays 0 for messages other than WM_NOTIFY, which is how the end of the function tells the OK
    // check from a page notification.
    const int notification = message == WM_NOTIFY ? uiCtl_NotifyCode(lParam) : 0;
    switch (message) {
        case WM_INITDIALOG:
            // EM_LIMITTEXT restricts what the user enters, not text set by the program, so
            // EN_CHANGE below tests the length as well.
            SendMessageW(field, EM_LIMITTEXT, UI_CVI_TEXT_LIMIT, 0);
            return 0;
        case UI_MSG_UPDATE: {
            // Only Default puts the settings' text back: typing is not overwritten.
            if (GetFocus() == GetDlgItem(dialog, UI_ID_DEFAULT)) {
                WCHAR text[UI_CVI_TEXT_CHARS] = {};
                if (l_settingsText(info, text))
                    SetWindowTextW(field, text);
            }
            l_followConst(info, row);
            return 0;
        }
        case WM_COMMAND: {
            if (LOWORD(wParam) != row->controlId)
                return 0;
            uiCviKeepData* keep = l_keep(dialog, row->controlId);
            if (HIWORD(wParam) == EN_CHANGE && keep != nullptr) {
                WCHAR text[UI_CVI_TEXT_CHARS + 1] = {};
                GetWindowTextW(field, text, UI_CVI_TEXT_CHARS + 1);
                // Text over the limit is replaced by the last accepted one. That text is within
                // the limit, so a further EN_CHANGE caused by the replacement takes the other
                // branch.
                if (uiCom_GetStringLength(text) > UI_CVI_TEXT_LIMIT)
                    SetWindowTextW(field, keep->acceptedText);
                else
                    l_copy(keep->acceptedText, text);
                // An edit makes an earlier refusal void, so the new text is checked afresh on
                // leaving.
                keep->refusedShown = 0;
            } else if (HIWORD(wParam) == EN_KILLFOCUS && keep != nullptr && keep->messageShown == 0) {
                // Cancel skips the check.
                if (!l_focusOn(dialog, kCancelButtons) && local_CviEditKillFocus(info, row) == 2)
                    keep->refusedShown = 1;
            } else if (HIWORD(wParam) == EN_KILLFOCUS && keep != nullptr) {
                // Reached while the field's own message is up: for a text that is still refused,
                // the call clears messageShown and shows nothing.
                local_CviEditKillFocus(info, row);
            }
            return 0;
        }
        case WM_NOTIFY:
            if (notification == int(PSN_SETACTIVE)) {
                WCHAR text[UI_CVI_TEXT_CHARS] = {};
                if (l_settingsText(info, text))
                    SetWindowTextW(field, text);
                // A later activation finds the block and keeps it, with its marks and accepted
                // text.
                if (l_keep(dialog, row->controlId) == nullptr) {
                    auto* keep = static_cast<uiCviKeepData*>(qdlib_MemAlloc(sizeof(uiCviKeepData)));
                    if (keep != nullptr) {
                        *keep = uiCviKeepData{};
                        l_copy(keep->activeText, text);
                        l_copy(keep->acceptedText, text);
                        // An answer other than 0 means the block was not attached, so it is freed
                        // here; nobody else would hold it.
                        if (uiTabAddCtlKeepDataX(kKeepKind, dialog, DWORD(row->controlId), dialog, keep) != 0)
                            qdlib_MemFree(keep);
                    }
                }
                l_followConst(info, row);
                return 0;
            }
            if (notification != int(PSN_KILLACTIVE) && notification != int(PSN_RESET))
                return 0;
            break;
        case UI_MSG_OK_CHECK:
            break;
        default:
            return 0;
    }
    // Leaving the dialog: kill-active, the OK check, or the reset.
    INT_PTR objects = 0;
    uiCviKeepData* keep = l_keep(dialog, row->controlId);
    // Cancel sends its kill-active as a message of its own: the button it was clicked on
    // holds the focus then.
    const bool cancelled = uiGetDialogButtonKind(info) == UI_BTN_CANCEL || l_focusOn(dialog, kCancelButtons);
    // Cancel and reset skip the check but still reach the clean-up below.
    if (!cancelled && notification != int(PSN_RESET)) {
        // A text refused as the focus left the field (on its way to OK) objects without
        // a second message.
        if (keep != nullptr && keep->refusedShown != 0) {
            // The mark serves for one objection; the next attempt to leave checks the text again.
            keep->refusedShown = 0;
            objects = 1;
        } else if (local_CviEditKillFocus(info, row) == 2) {
            objects = 1;
        } else if (IsWindowEnabled(field) && GetWindowTextLengthW(field) == 0) {
            // Empty text passed the check as valid, so it is caught here: an enabled field needs
            // at least one position before the dialog can be left. A disabled field may be empty.
            uiMsgWindow(dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, kMsgBad, nullptr);
            SetFocus(field);
            objects = 1;
        }
    }
    // The OK check leaves the block in place, because the page may still receive its
    // notifications, and so does an objection, because the dialog stays open. The entry is removed
    // before the memory is freed, so l_keep cannot return a freed block.
    if (notification != 0 && objects == 0 && keep != nullptr) {
        uiTabDelCtlKeepDataX(kKeepKind, dialog, DWORD(row->controlId), dialog);
        qdlib_MemFree(keep);
    }
    return objects;
}
