// The edit dialog: the favorites in a list that the user reorders, renames, comments and
// deletes, with the settings tree of the chosen one and the favorites file buttons. The
// registry and the work area change at OK only (a favorite read from a file is stored
// at once under a free number, and listed in "UserIndex" at OK).
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "favorites/favorites_local.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "settings/setting_access.h"
#include "winapi/tree_view.h"

// Works on private copies of the favorites: WM_INITDIALOG turns each item of the work area into an
// entry hung on a list box line as its item data, and the handlers change the entries and the
// order of the lines. The selected line drives the rest of the dialog through l_showSelected,
// which fills the tree, the name and the comment and sets the button states. OK runs the field
// checks over the control table, then writes names, comments and index and rebuilds the work
// area's list from the lines. The entries belong to the list box until WM_DESTROY frees them, so a
// line must not lose its item data without the entry being freed or put on a line again.
int local_CheckCommentString(LPCWSTR text);
void local_UndoOverLong(HWND edit, DWORD maxBytes, int chars);
int local_UadDispWarning(HWND dialog, int fieldStringId, int minimum, int maxBytes);

namespace {

// Holds a position in the favorites list, not a favorite's number, so OK has to translate it when
// lines have moved.
constexpr WORD kSelectedFavorite = 442;
// Carries the file name to and from the save dialog: the write button puts a proposal in, reads
// the chosen path back and then empties the setting.
constexpr WORD kFileNameSetting = 375;
constexpr WORD kFavoritesFolder = 0x9016;
// Windows refuses all of these in a file name except the comma and the semicolon, which are taken
// out of the proposed name as well.
constexpr WCHAR kNotFileChars[] = u"\\/:,;*?\"<>|";

uiUserSelWorkArea* l_area(HWND dialog) {
    return uiGetUserSelWorkAreabyHDlg(dialog);
}

// The field checks ask this first: with the focus on Cancel a bad name or comment must not hold
// the user in the dialog with a message.
bool l_focusOnCancel(HWND dialog) {
    HWND focus = GetFocus();
    return focus != nullptr && focus == GetDlgItem(dialog, kFavCancelButton);
}

bool l_isNotify(LPARAM lParam, int code) {
    return uiCtl_NotifyCode(lParam) == code;
}

LRESULT l_list(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageW(dialog, UI_UED_LIST, message, wParam, lParam);
}

// LB_ERR is -1; turning it into 0 lets the loops over the lines and the position checks run
// without a case of their own.
int l_count(HWND dialog) {
    const LRESULT n = l_list(dialog, LB_GETCOUNT);
    return n == LB_ERR ? 0 : int(n);
}

// The comment is an allocation of its own and goes before the entry that points to it. The line
// must no longer lead to the entry by the time anything reads its item data again.
void local_UedAllListStructFree(UedAllList* entry) {
    if (entry == nullptr)
        return;
    qdlib_MemFree(entry->comment);
    qdlib_MemFree(entry);
}

// Makes an entry that owns its comment. A null comment becomes an empty text, so a finished entry
// has a comment pointer that the edit field and the save can use without a check. Returns null
// with nothing left allocated when either allocation fails.
UedAllList* l_newEntry(LPCWSTR name, LPCWSTR comment, DWORD flag, DWORD number, WORD presetEntry) {
    auto* entry = static_cast<UedAllList*>(qdlib_MemAlloc(sizeof(UedAllList)));
    if (entry == nullptr)
        return nullptr;
    uiFav_CopyText(entry->name, UI_FAVORITE_NAME, name);
    entry->comment = qdlib_WideDup(comment != nullptr ? comment : u"", UI_FAVORITE_COMMENT - 1);
    if (entry->comment == nullptr) {
        qdlib_MemFree(entry);
        return nullptr;
    }
    entry->flag = flag;
    entry->number = number;
    entry->presetEntry = presetEntry;
    return entry;
}

// The line's text and entry (position -1: the selected line). 1, 0 when there is no
// such line.
int local_getUedAllList(HWND dialog, std::u16string* text, UedAllList** entry, int position) {
    if (position == -1)
        position = int(l_list(dialog, LB_GETCURSEL));
    // Also catches LB_GETCURSEL's -1 when no line is selected, so a caller may pass that result on
    // unchecked.
    if (position < 0 || position >= l_count(dialog))
        return 0;
    if (text != nullptr) {
        // LB_GETTEXTLEN leaves out the terminating null, hence the one character more; an error
        // length of -1 counts as 0 and gives an empty text.
        const LRESULT length = l_list(dialog, LB_GETTEXTLEN, WPARAM(position));
        std::vector<WCHAR> buffer(size_t(length > 0 ? length : 0) + 1, 0);
        l_list(dialog, LB_GETTEXT, WPARAM(position), reinterpret_cast<LPARAM>(buffer.data()));
        *text = buffer.data();
    }
    // The entry handed out still belongs to the line; a caller that frees it must take the line
    // out first. It may be null, which the callers test besides the return value.
    if (entry != nullptr)
        *entry = reinterpret_cast<UedAllList*>(l_list(dialog, LB_GETITEMDATA, WPARAM(position)));
    return 1;
}

// Puts a line at the position (-1: appended). The line's position, -1 on failure.
int local_setUedAllList(HWND dialog, LPCWSTR text, UedAllList* entry, int position) {
    // On -1 no line holds the entry, so it is still the caller's to free or to place elsewhere.
    const LRESULT at =
        position < 0 ? l_list(dialog, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))
                     : l_list(dialog, LB_INSERTSTRING, WPARAM(position), reinterpret_cast<LPARAM>(text));
    if (at == LB_ERR || at == LB_ERRSPACE)
        return -1;
    l_list(dialog, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(entry));
    return int(at);
}

// Clears each line's item data right after freeing its entry, so that a line drawn before
// LB_RESETCONTENT finds null and not a freed entry; the owner draw returns on null.
void l_freeAllEntries(HWND dialog) {
    const int count = l_count(dialog);
    for (int i = 0; i < count; ++i) {
        UedAllList* entry = nullptr;
        if (local_getUedAllList(dialog, nullptr, &entry, i))
            local_UedAllListStructFree(entry);
        l_list(dialog, LB_SETITEMDATA, WPARAM(i), 0);
    }
    l_list(dialog, LB_RESETCONTENT);
}

void l_enable(HWND dialog, int id, bool on) {
    EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// The states of the fields and buttons for the selection (position -1: none).
void local_setStateUed(HWND dialog, DWORD flag, int count, int position, LONG maximum) {
    // Each favorite read from a file adds a line, so reading is offered while there is room. The
    // count takes in presets and user favorites alike: with a maximum of 20, 19 lines still allow
    // it and 20 do not.
    const bool readable = count < maximum;
    if (position < 0) {
        SetDlgItemTextW(dialog, UI_UED_NAME, u"");
        SetDlgItemTextW(dialog, UI_UED_COMMENT, u"");
        for (int id : {UI_UED_NAME, UI_UED_NAME_LABEL, UI_UED_COMMENT, UI_UED_COMMENT_LABEL, UI_UED_UP,
                       UI_UED_DOWN, UI_UED_DELETE, UI_UED_WRITE})
            l_enable(dialog, id, false);
        l_enable(dialog, UI_UED_READ, readable);
        // Deleting TVI_ROOT empties the whole tree, so the settings of a line that is gone do not
        // stay on view.
        SendDlgItemMessageW(dialog, UI_UED_TREE, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        return;
    }
    // A preset can be moved in the list, but not renamed, commented, deleted or written to a file.
    // The name and comment handlers rely on this: they skip their checks when their edit is
    // disabled.
    const bool user = flag == CU_FAVORITE_USER;
    for (int id :
         {UI_UED_NAME, UI_UED_NAME_LABEL, UI_UED_COMMENT, UI_UED_COMMENT_LABEL, UI_UED_DELETE, UI_UED_WRITE})
        l_enable(dialog, id, user);
    l_enable(dialog, UI_UED_READ, readable);
    if (count == 1) {
        l_enable(dialog, UI_UED_UP, false);
        l_enable(dialog, UI_UED_DOWN, true);
    } else {
        // With 3 lines, position 0 allows only down, position 1 both and position 2 only up.
        l_enable(dialog, UI_UED_UP, position != 0);
        l_enable(dialog, UI_UED_DOWN, position != count - 1);
    }
}

// The work area's maximum wins when it is positive, then the one worked out from the description;
// UI_FAVORITE_EXTRA serves when the dialog has no uiData. Since OK and the search for a free
// number size their index arrays by it, both must take it from here.
LONG l_maximum(HWND dialog) {
    uiUserSelWorkArea* area = l_area(dialog);
    if (area != nullptr && area->maximum > 0)
        return area->maximum;
    uiData* data = uiGetUiData(dialog);
    return data != nullptr ? uiFav_GetMaximum(data->ddd) : UI_FAVORITE_EXTRA;
}

// Shows the selected line: its tree, name, comment and the states.
void l_showSelected(uiMsgInfo* info) {
    HWND dialog = info->dialog;
    std::u16string text;
    UedAllList* entry = nullptr;
    const int position = int(l_list(dialog, LB_GETCURSEL));
    // No selection, or a line without an entry, gives the empty state: fields cleared, and the
    // buttons that need a line disabled.
    if (!local_getUedAllList(dialog, &text, &entry, position) || entry == nullptr) {
        local_setStateUed(dialog, 0, l_count(dialog), -1, l_maximum(dialog));
        return;
    }
    uiDispFavoriteTree(info, dialog, info->ddd, entry->record, WORD(entry->number), UI_UED_TREE);
    SetDlgItemTextW(dialog, UI_UED_NAME, entry->name);
    SetDlgItemTextW(dialog, UI_UED_COMMENT, entry->comment);
    local_setStateUed(dialog, entry->flag, l_count(dialog), position, l_maximum(dialog));
}

// Fills the list in the order of the work area's chain, which is the order OK writes back. On 0
// some lines may already carry entries; the caller then frees them all with l_freeAllEntries.
int local_initUedAllList(HWND dialog) {
    uiUserSelWorkArea* area = l_area(dialog);
    l_list(dialog, LB_RESETCONTENT);
    if (area == nullptr)
        return 0;
    const int count = area->favorites != nullptr ? uiComChainListGetTblNum(area->favorites) : 0;
    for (int i = 0; i < count; ++i) {
        const auto* item =
            static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i)));
        if (item == nullptr)
            continue;
        UedAllList* entry =
            l_newEntry(item->name, item->comment, item->flag, item->number, item->presetEntry);
        if (entry == nullptr)
            return 0;
        // The entry did not get onto a line, so l_freeAllEntries would not find it and it has to
        // be freed here.
        if (local_setUedAllList(dialog, item->name, entry, -1) < 0) {
            local_UedAllListStructFree(entry);
            return 0;
        }
    }
    l_list(dialog, LB_SETCURSEL, WPARAM(area->editIndex));
    return 1;
}

// A line drawn as the favorites combo draws one: the icon of its preset entry (the
// user's own favorites carry the icon of the presets' last entry) where the constraint
// icon goes, then the name.
const UiLbCbTbl Lbcb_FvLst = {
    UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_CONST_ICON, nullptr, nullptr, nullptr, nullptr};

void local_UedAllListOwnerDraw(uiMsgInfo* info, HWND dialog, const DRAWITEMSTRUCT* draw, const UiIdTbl* row) {
    // An empty list box sends item -1 to have its focus drawn, and there is no line to read for
    // it. A change of focus alone is not drawn either.
    if (draw == nullptr || int(draw->itemID) < 0 || (draw->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0)
        return;
    std::u16string text;
    UedAllList* entry = nullptr;
    if (!local_getUedAllList(dialog, &text, &entry, int(draw->itemID)) || entry == nullptr)
        return;
    HICON icon = nullptr;
    HPALETTE palette = nullptr;
    GUIData* gui = nullptr;
    WORD error = 0;
    // The entry's preset entry picks the picture out of the description's select items. When the
    // item or its picture is not there the icon stays null and the name is still drawn.
    if (info->ddd != nullptr && cdddGetSelectItemData(info->ddd, 0x9018, entry->presetEntry, &gui, &error)) {
        IconRawData* raw = nullptr;
        cdddGetSelectItemForDataTbl(gui, nullptr, nullptr, nullptr, &raw);
        if (raw != nullptr && raw->picture != nullptr && raw->size != 0)
            cdmCreateSelectItemIcon(uiGetDlgHInst(dialog), raw->picture, &icon, &palette);
        // Freed only after the icon has been made, because the raw picture was obtained from this
        // data.
        cdddSelectItemDataFree(&gui);
    }
    Lcbx_OwnerDrawItem(info, row, &Lbcb_FvLst, draw, FALSE, nullptr, text.c_str(),
                       reinterpret_cast<ULONG_PTR>(icon));
    // The icon and palette are made anew for each line drawn, so they must go after each drawing
    // or GDI and user handles would pile up.
    if (icon != nullptr)
        DestroyIcon(icon);
    if (palette != nullptr)
        DeleteObject(palette);
}

// Moves the selected line by one place: step -1 up, +1 down. A move past either end, or without a
// selection, does nothing.
void local_uiListPositionChange(uiMsgInfo* info, int step) {
    HWND dialog = info->dialog;
    const int position = int(l_list(dialog, LB_GETCURSEL));
    const int count = l_count(dialog);
    const int target = position + step;
    std::u16string text;
    UedAllList* entry = nullptr;
    if (position < 0 || target < 0 || target >= count ||
        !local_getUedAllList(dialog, &text, &entry, position))
        return;
    // Taking the line out first makes the target its final position in both directions. Of lines A
    // B C D, B moves down from 1 to 2: without B the list is A C D, and inserting at 2 gives A C B
    // D. The entry is kept in a local meanwhile, as the item data goes with the line.
    l_list(dialog, LB_DELETESTRING, WPARAM(position));
    const int at = local_setUedAllList(dialog, text.c_str(), entry, target);
    l_list(dialog, LB_SETCURSEL, WPARAM(at));
    local_setStateUed(dialog, entry != nullptr ? entry->flag : 0, count, at, l_maximum(dialog));
    // At either end the button just pressed has been disabled, and a disabled window gets no keys,
    // so the focus passes to the button for the other direction.
    if (at == 0)
        SetFocus(GetDlgItem(dialog, UI_UED_DOWN));
    else if (at == count - 1)
        SetFocus(GetDlgItem(dialog, UI_UED_UP));
}

// The position of the line of favorite `number`, -1 when none.
int l_lineOfNumber(HWND dialog, DWORD number) {
    const int count = l_count(dialog);
    for (int i = 0; i < count; ++i) {
        UedAllList* entry = nullptr;
        if (local_getUedAllList(dialog, nullptr, &entry, i) && entry != nullptr && entry->number == number)
            return i;
    }
    return -1;
}

// Another line than `except` of that text.
bool l_nameTaken(HWND dialog, const std::u16string& name, int except) {
    // Compares exactly, upper and lower case being different, and against presets as well as user
    // favorites. The line being edited is left out, or its own unchanged name would count as
    // taken.
    const int count = l_count(dialog);
    for (int i = 0; i < count; ++i) {
        std::u16string text;
        if (i != except && local_getUedAllList(dialog, &text, nullptr, i) && text == name)
            return true;
    }
    return false;
}

} // namespace

WORD local_GetNoUseUserSelIndex(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    const LONG maximum = l_maximum(dialog);
    std::vector<WORD> stored(size_t(maximum), 0);
    // A number still listed in "UserIndex" may belong to a line deleted in this dialog but
    // not yet given up: it is not free until OK.
    if (data != nullptr)
        LoadCurrentUserUserInfo(data->printer, data->ddd, stored.data(), WORD(maximum));
    for (LONG n = 1; n <= maximum; ++n) {
        bool used = l_lineOfNumber(dialog, DWORD(n)) >= 0;
        // The index is filled from the front and a 0 ends it, so nothing after the first 0 is
        // read.
        for (WORD s : stored) {
            if (s == 0)
                break;
            used = used || s == n;
        }
        if (!used)
            return WORD(n);
    }
    return 0;
}

// Puts a favorite at the end of the list as the user's own, with the icon that goes with the count
// of preset entries. The caller must bring a number that is free; on 0 the list is unchanged and
// no entry remains.
int uiUed_AppendLine(HWND dialog, LPCWSTR name, LPCWSTR comment, DWORD number) {
    uiData* data = uiGetUiData(dialog);
    UedAllList* entry = l_newEntry(name, comment, CU_FAVORITE_USER, number,
                                   data != nullptr ? uiFav_GetPresetEntryCount(data->ddd) : 0);
    if (entry == nullptr)
        return 0;
    if (local_setUedAllList(dialog, entry->name, entry, -1) < 0) {
        local_UedAllListStructFree(entry);
        return 0;
    }
    return 1;
}

INT_PTR uiUedAllList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void*) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    switch (message) {
        case WM_INITDIALOG:
            // Must be set before the read button can open its file dialog, so it is done along
            // with the filling of the list.
            uiButton_SetFileCheck(UI_FILE_CHECK_FAVORITES, uiDspUed_CheckFile);
            // A list filled only in part would make OK write a shortened index, so a failure
            // leaves no lines at all.
            if (!local_initUedAllList(dialog))
                l_freeAllEntries(dialog);
            return 0;
        case WM_DRAWITEM:
            local_UedAllListOwnerDraw(info, dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), row);
            return 1;
        case WM_NOTIFY:
            if (l_isNotify(lParam, PSN_SETACTIVE))
                l_showSelected(info);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == LBN_SELCHANGE)
                l_showSelected(info);
            return 0;
        default:
            return 0;
    }
}

INT_PTR uiUedUpButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    local_uiListPositionChange(info, -1);
    return 1;
}

INT_PTR uiUedDownButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    local_uiListPositionChange(info, +1);
    return 1;
}

INT_PTR uiUedDeleteButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    const int position = int(l_list(dialog, LB_GETCURSEL));
    UedAllList* entry = nullptr;
    if (!local_getUedAllList(dialog, nullptr, &entry, position) || entry == nullptr)
        return 0;
    // The button is normally disabled for a preset; should the command come all the same, nothing
    // is deleted and the button is disabled again.
    if (entry->flag != CU_FAVORITE_USER) {
        l_enable(dialog, UI_UED_DELETE, false);
        return 0;
    }
    const std::u16string word = uiFav_LoadString(dialog, kFavWord, 128);
    if (uiFav_Message(dialog, MB_OKCANCEL | MB_ICONINFORMATION, kFavConfirmDelete, word) != IDOK)
        return 0;
    // The line goes before its entry is freed, so that no redraw can reach a freed entry. The
    // registry keeps the favorite until OK writes an index without its number.
    l_list(dialog, LB_DELETESTRING, WPARAM(position));
    local_UedAllListStructFree(entry);
    // The selection falls back to the base favorite. If that is not listed, l_lineOfNumber gives
    // -1, which makes LB_SETCURSEL clear the selection, and l_showSelected then shows the empty
    // state.
    l_list(dialog, LB_SETCURSEL, WPARAM(l_lineOfNumber(dialog, UI_FAVORITE_BASE)));
    SetFocus(GetDlgItem(dialog, UI_UED_LIST));
    l_showSelected(info);
    return 0;
}

// Checks the name when the field is left and again at OK, and puts an accepted one into both the
// entry and the line. A nonzero result at the OK check stops uiUedOKButton before it stores
// anything.
INT_PTR uiUedNameEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    switch (message) {
        case WM_NOTIFY:
            // EM_LIMITTEXT counts characters while the limit is in bytes of the ANSI code page.
            // Double-byte characters can fill twice the limit and still pass it, so EN_CHANGE
            // measures the bytes after each change.
            if (l_isNotify(lParam, PSN_SETACTIVE))
                SendMessageW(edit, EM_LIMITTEXT, UI_FAVORITE_NAME_BYTES, 0);
            else if (l_isNotify(lParam, PSN_KILLACTIVE) && info->buttonKind == UI_BTN_CANCEL)
                SetFocus(GetDlgItem(dialog, kFavCancelButton));
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE) {
                local_UndoOverLong(edit, UI_FAVORITE_NAME_BYTES, UI_FAVORITE_NAME - 1);
                return 0;
            }
            if (HIWORD(wParam) != EN_KILLFOCUS)
                return 0;
            [[fallthrough]];
        case UI_MSG_OK_CHECK: {
            // A preset's name cannot be changed, and without a selection there is none.
            // The OK check's own move of the focus is no leaving of the field.
            static bool checking = false;
            // Moving the focus below sends EN_KILLFOCUS into this same handler before SetFocus
            // returns; without the flag that nested call would show the warning and pull the focus
            // back.
            if (l_focusOnCancel(dialog) || !IsWindowEnabled(edit) || checking)
                return 0;
            const int position = int(l_list(dialog, LB_GETCURSEL));
            std::u16string old;
            UedAllList* entry = nullptr;
            if (!local_getUedAllList(dialog, &old, &entry, position) || entry == nullptr)
                return 0;
            const std::u16string text = uiFav_WindowText(dialog, row->controlId, UI_FAVORITE_NAME - 1);
            const bool taken = l_nameTaken(dialog, text, position);
            if (!taken && uiIsStr(text.c_str(), kFavNameSets, kFavTwoByteSets, nullptr, nullptr,
                                  UI_FAV_NOT_EMPTY, 0) == 1) {
                // A list box cannot change the text of a line in place, so the line is deleted and
                // put in again at the same position with the same entry, then selected again. An
                // unchanged name skips this.
                if (text != old) {
                    uiFav_CopyText(entry->name, UI_FAVORITE_NAME, text.c_str());
                    l_list(dialog, LB_DELETESTRING, WPARAM(position));
                    const int at = local_setUedAllList(dialog, entry->name, entry, position);
                    l_list(dialog, LB_SETCURSEL, WPARAM(at));
                }
                return 0;
            }
            if (message == UI_MSG_OK_CHECK) {
                checking = true;
                SetFocus(GetDlgItem(dialog, UI_UED_COMMENT));
                checking = false;
                return 1;
            }
            // The two refusals need different messages: the name is on another line, or it is
            // empty, too long or holds characters that are not allowed. In both cases the field
            // goes back to the line's present name and keeps the focus.
            if (taken)
                uiFav_Message(dialog, MB_OK | MB_ICONEXCLAMATION, kFavNameUsed,
                              uiFav_LoadString(dialog, kFavWord, 128), text);
            else
                local_UadDispWarning(dialog, kFavNameField, 1, UI_FAVORITE_NAME_BYTES);
            SetWindowTextW(edit, old.c_str());
            SetFocus(edit);
            return 1;
        }
        default:
            return 0;
    }
}

// Stores the comment in the selected line's entry when the field loses the focus. Unlike the name
// it has no part in the OK check, it may be empty, and the line itself need not be made again
// because it shows only the name.
INT_PTR uiUedCommentEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void*) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    switch (message) {
        case WM_NOTIFY:
            if (l_isNotify(lParam, PSN_SETACTIVE))
                SendMessageW(edit, EM_LIMITTEXT, UI_FAVORITE_COMMENT_BYTES, 0);
            else if (l_isNotify(lParam, PSN_KILLACTIVE) && info->buttonKind == UI_BTN_CANCEL)
                SetFocus(GetDlgItem(dialog, kFavCancelButton));
            return 0;
        case WM_COMMAND: {
            if (HIWORD(wParam) == EN_CHANGE) {
                local_UndoOverLong(edit, UI_FAVORITE_COMMENT_BYTES, UI_FAVORITE_COMMENT - 1);
                return 0;
            }
            if (HIWORD(wParam) != EN_KILLFOCUS || l_focusOnCancel(dialog) || !IsWindowEnabled(edit))
                return 0;
            UedAllList* entry = nullptr;
            if (!local_getUedAllList(dialog, nullptr, &entry, -1) || entry == nullptr)
                return 0;
            const std::u16string text = uiFav_WindowText(dialog, row->controlId, UI_FAVORITE_COMMENT - 1);
            if (local_CheckCommentString(text.c_str()) == 1) {
                // The copy is made before the old comment is freed, so a failed allocation keeps
                // the old text and the entry's pointer stays valid.
                LPWSTR copy = qdlib_WideDup(text.c_str());
                if (copy != nullptr) {
                    qdlib_MemFree(entry->comment);
                    entry->comment = copy;
                }
                return 0;
            }
            local_UadDispWarning(dialog, kFavCommentField, 0, UI_FAVORITE_COMMENT_BYTES);
            SetWindowTextW(edit, entry->comment);
            SetFocus(edit);
            return 1;
        }
        default:
            return 0;
    }
}

// Tells a successful read by the dialog's result and by the list having grown, as the new favorite
// arrives as a line appended at the end. That line is then selected and shown.
INT_PTR uiUedReadFileButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    const int before = l_count(dialog);
    // The kind tells the other handlers which button is at work, so it is set back as soon as the
    // file dialog returns, whatever its result.
    uiSetDialogButtonKind(info, UI_BTN_OPEN_FILE);
    const int chosen = uiButtonOpenFileDialog(dialog, info, row, &ButtonUedFileRead);
    uiSetDialogButtonKind(info, UI_BUTTON_KIND_NONE);
    const int count = l_count(dialog);
    if (chosen != 1 || count <= before)
        return 0;
    const int last = count - 1;
    std::u16string name;
    local_getUedAllList(dialog, &name, nullptr, last);
    // A name already in use does not undo the read. The user is told and lands in the name field,
    // whose own check refuses the name for as long as another line has it.
    if (l_nameTaken(dialog, name, last))
        uiFav_Message(dialog, MB_OK | MB_ICONEXCLAMATION, kFavNameUsed,
                      uiFav_LoadString(dialog, kFavWord, 128), name);
    l_list(dialog, LB_SETCURSEL, WPARAM(last));
    l_showSelected(info);
    SetFocus(GetDlgItem(dialog, UI_UED_NAME));
    return 0;
}

// Writes the selected user favorite to a file the user picks. Setting 375 takes the proposed name
// into the dialog and the chosen path out of it.
INT_PTR uiUedWriteFileButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    std::u16string name;
    UedAllList* entry = nullptr;
    if (!local_getUedAllList(dialog, &name, &entry, -1) || entry == nullptr ||
        entry->flag != CU_FAVORITE_USER)
        return 0;
    // The proposed file name: the favorite's name without the characters a file name
    // cannot hold.
    std::vector<WCHAR> proposed(name.begin(), name.end());
    proposed.push_back(0);
    // May shorten the text, so its length is measured again below and not taken from the vector.
    // The size is in bytes with the null: "Draft" gives (5 + 1) * 2 = 12.
    uiComNotFileChar(proposed.data(), kNotFileChars);
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(proposed.data());
    ddm_SetValue(kFileNameSetting, info->devmode, info->printerData, DDM_TYPE_STRING,
                 DWORD(std::char_traits<char16_t>::length(proposed.data()) + 1) * sizeof(WCHAR), &slot);
    // The favorites folder of the description, made with its parents.
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT folder = 0;
    // Done before the dialog opens, so that the folder is there when it does. A description
    // without this folder, or with one that is not a text, just skips the step.
    if (info->ddd != nullptr && cdmGetDefaultData(info->ddd, kFavoritesFolder, &type, &size, &folder) == 1) {
        if (type == DDM_TYPE_STRING && folder != 0) {
            WCHAR expanded[UI_DIR_CHARS] = {};
            LPCWSTR path = reinterpret_cast<LPCWSTR>(folder);
            uiCom_CreateDirectory(uiButtonParseDirString(path, expanded) ? expanded : path);
        }
        // Given back for every type the call succeeded with, not only for the text used above.
        cdmDmIdDefaultDataFree(kFavoritesFolder, &folder, type);
    }
    uiSetDialogButtonKind(info, UI_BTN_SAVE_FILE);
    const int chosen = uiButtonOpenFileDialog(dialog, info, row, &ButtonUedFileWrite);
    uiSetDialogButtonKind(info, UI_BUTTON_KIND_NONE);
    WORD pathType = 0;
    DWORD pathSize = DDM_SIZE_OF_TYPE;
    DDMSLOT pathSlot = 0;
    std::u16string path;
    if (ddm_GetValue(kFileNameSetting, info->devmode, info->printerData, &pathType, &pathSize, &pathSlot) ==
            DDM_OK &&
        pathSlot != 0)
        path = reinterpret_cast<LPCWSTR>(pathSlot);
    // After a cancel the setting can still hold the proposed name, so a path alone is not enough;
    // the dialog's result must be 1 too.
    if (chosen == 1 && !path.empty() &&
        !local_saveUserSelFile(dialog, info->ddd, WORD(entry->number), path.c_str()))
        uiFav_Message(dialog, MB_OK | MB_ICONEXCLAMATION, kFavFileWriteFailed, path);
    // Emptied after a cancel as well, so that neither the proposal nor the path stays behind in
    // the record's settings.
    const WCHAR empty[1] = {0};
    DDMSLOT emptySlot = reinterpret_cast<DDMSLOT>(empty);
    ddm_SetValue(kFileNameSetting, info->devmode, info->printerData, DDM_TYPE_STRING, sizeof empty,
                 &emptySlot);
    return 0;
}

// Carries the dialog's state over in a fixed order: field checks, selected favorite, names and
// comments, index, work area. Each failure returns before the closing command, so the dialog stays
// open with its lines.
INT_PTR uiUedOKButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    uiUserSelWorkArea* area = l_area(dialog);
    if (data == nullptr || area == nullptr)
        return 0;
    if (uiAllControl(info, UI_MSG_OK_CHECK, 0, 0, UiIdTblUed, UI_UED_ROWS, 0) != 0)
        return 0;
    const int count = l_count(dialog);
    std::vector<UedAllList*> entries;
    for (int i = 0; i < count; ++i) {
        UedAllList* entry = nullptr;
        if (local_getUedAllList(dialog, nullptr, &entry, i) && entry != nullptr)
            entries.push_back(entry);
    }
    // The selected favorite keeps its selection at its new place, favorite 1 when it went.
    DWORD selected = 0;
    ddm_GetNumber(kSelectedFavorite, info->devmode, info->printerData, &selected);
    const UserSelInfo* before = uiFav_GetItem(data, selected);
    int line = before != nullptr ? l_lineOfNumber(dialog, before->number) : -1;
    if (line < 0)
        line = l_lineOfNumber(dialog, UI_FAVORITE_BASE);
    if (!ddm_SetNumber(kSelectedFavorite, info->devmode, info->printerData, DWORD(line < 0 ? 0 : line)))
        return 0;
    // local_setRegUserSel: names and comments, then the index in line order.
    const LONG maximum = l_maximum(dialog);
    std::vector<WORD> index(size_t(maximum), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        // No record and no flag are passed, since this dialog changes only names and comments. The
        // index comes after all of them, so a failure here leaves the stored order and membership
        // as they were.
        if (!SaveCurrentUserUserSel(data->printer, data->ddd, WORD(entries[i]->number), nullptr,
                                    entries[i]->name, entries[i]->comment, nullptr))
            return 0;
        if (i < index.size())
            index[i] = WORD(entries[i]->number);
    }
    if (!SaveCurrentUserUserInfo(data->printer, data->ddd, index.data(), WORD(maximum)))
        return 0;
    // local_setUiDataUserSel: the work area's list made again in line order.
    uiFav_ClearList(area);
    // Position -1 appends, so the new list has the order of the lines and of the index just saved,
    // which the position in setting 442 counts on.
    for (UedAllList* entry : entries) {
        UserSelInfo* item =
            uiFav_NewItem(entry->name, entry->comment, entry->flag, entry->number, entry->presetEntry);
        // An item that did not get into the list has no other owner and is freed here.
        if (item == nullptr || !uiFav_InsertItem(area, DWORD(-1), item)) {
            uiFav_FreeItem(item);
            return 0;
        }
    }
    // The entries go with the dialog (WM_DESTROY).
    return uiButtonCommand(info, message, wParam, lParam, row, &ButtonUedOK);
}

// Writes nothing back, so the work area and the stored index stay as they were. A favorite read
// from a file in this dialog remains unlisted, and its number counts as free the next time.
INT_PTR uiUedCancelButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    return uiButtonCommand(info, message, wParam, lParam, row, &ButtonUedCancel);
}

// The OK button sends UI_MSG_OK_CHECK through these rows, and a nonzero answer from a handler
// refuses the OK. The row count must match UI_UED_ROWS: too few rows would leave zero-filled ones
// at the end.
const UiIdTbl UiIdTblUed[UI_UED_ROWS] = {
    {UI_UED_LIST, 0, nullptr, UI_CTL_LISTBOX, uiUedAllList, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_UP, 0, nullptr, UI_CTL_BUTTON, uiUedUpButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_DOWN, 0, nullptr, UI_CTL_BUTTON, uiUedDownButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_DELETE, 0, nullptr, UI_CTL_BUTTON, uiUedDeleteButton, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_NAME, 0, nullptr, UI_CTL_EDIT, uiUedNameEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_COMMENT, 0, nullptr, UI_CTL_EDIT, uiUedCommentEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UED_READ, 0, nullptr, UI_CTL_BUTTON, uiUedReadFileButton, &ButtonUedFileRead, UI_NONE, UI_NONE,
     nullptr},
    {UI_UED_WRITE, 0, nullptr, UI_CTL_BUTTON, uiUedWriteFileButton, &ButtonUedFileWrite, UI_NONE, UI_NONE,
     nullptr},
    {1092, 0, nullptr, UI_CTL_BUTTON, uiUedOKButton, &ButtonUedOK, UI_NONE, UI_NONE, nullptr},
    {1091, 0, nullptr, UI_CTL_BUTTON, uiUedCancelButton, &ButtonUedCancel, UI_NONE, UI_NONE, &SubIdTbl_Admin},
};
// Pairs of control id and help number, ended by 0, 0. Controls that belong together share a
// number, as 1707 and 1706 do with 93010.
const DWORD UedHelpPairs[] = {1707, 93010, 1706, 93010, 1710, 93020, 1709, 93030, 1708, 93040,
                              1705, 93050, 1704, 93050, 1702, 93060, 1703, 93060, 1715, 93070,
                              1716, 93080, 1759, 93090, 1713, 93090, 1711, 93110, 1092, 1520,
                              1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

// Does its own work before the common dispatch: the record buffer must be there when the controls
// first show the tree, and the entries must be freed while the list box still exists, which holds
// during WM_DESTROY.
INT_PTR CALLBACK uiDlgUserEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The tree shows a favorite from the work area's record buffer, which the Paper tab
    // lends; without one the dialog lends its own for its life.
    static TVKDEVMODE* lent = nullptr;
    if (message == WM_INITDIALOG) {
        auto* table = reinterpret_cast<uiLParamTbl*>(lParam);
        uiUserSelWorkArea* area =
            table != nullptr && table->data != nullptr ? table->data->userSelWorkArea : nullptr;
        // A buffer already there is left alone and lent stays null, which is how WM_DESTROY knows
        // whose it is. The work area is taken from lParam, as this runs before the dispatch has
        // seen the message.
        if (area != nullptr && area->editRecord == nullptr && lent == nullptr)
            area->editRecord = lent = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    }
    // The lines' entries live as long as the dialog, however it closes.
    if (message == WM_DESTROY) {
        l_freeAllEntries(dialog);
        uiUserSelWorkArea* area = l_area(dialog);
        // Only the dialog's own buffer is deleted. Both pointers are cleared, so the work area
        // keeps no pointer to freed memory and the next opening can lend a new buffer.
        if (lent != nullptr && area != nullptr && area->editRecord == lent) {
            dmDeleteTVKDEVMODE(lent);
            area->editRecord = lent = nullptr;
        }
    }
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 36, UI_WIND_CHILD_DLG);
}
