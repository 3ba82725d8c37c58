// The add dialog: the current settings stored as a new favorite of the user under a name
// and a comment. A user's favorite of the same name is replaced; a preset's name is
// refused; no more than the maximum are kept.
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
#include "settings/setting_access.h"

namespace {

constexpr WORD kMarginsPerPaper = 387;
constexpr WORD kOrientation = 7;
constexpr WORD kSelectedFavorite = 442;

uiUserSelWorkArea* l_area(const uiMsgInfo* info) {
    return info != nullptr ? uiGetUserSelWorkAreabyHDlg(info->dialog) : nullptr;
}

bool l_focusOnCancel(HWND dialog) {
    HWND focus = GetFocus();
    return focus != nullptr && focus == GetDlgItem(dialog, kFavCancelButton);
}

bool l_isNotify(LPARAM lParam, int code) {
    return uiCtl_NotifyCode(lParam) == code;
}

// A name the list holds as a preset.
bool l_isPresetName(const uiUserSelWorkArea* area, const std::u16string& name) {
    if (area == nullptr || area->favorites == nullptr)
        return false;
    const int count = uiComChainListGetTblNum(area->favorites);
    for (int i = 0; i < count; ++i) {
        const auto* item =
            static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i)));
        if (item != nullptr && item->flag == CU_FAVORITE_PRESET && name == item->name)
            return true;
    }
    return false;
}

// The list position of the item of that name (exact comparison), -1 when none.
int l_findName(const uiUserSelWorkArea* area, LPCWSTR name) {
    if (area == nullptr || area->favorites == nullptr)
        return -1;
    const int count = uiComChainListGetTblNum(area->favorites);
    for (int i = 0; i < count; ++i) {
        const auto* item =
            static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i)));
        if (item != nullptr && std::u16string(item->name) == name)
            return i;
    }
    return -1;
}

} // namespace

// The bad-input message of a field: its name, minimum to maxBytes characters, maxBytes
// single-byte or maxBytes / 2 double-byte ones.
int local_UadDispWarning(HWND dialog, int fieldStringId, int minimum, int maxBytes) {
    const std::u16string field = uiFav_LoadString(dialog, fieldStringId, 128);
    LPWSTR text = nullptr;
    if (!uiMakeMsg(nullptr, &text, 512, kFavBadInput, field.c_str(), minimum, maxBytes, maxBytes,
                   maxBytes / 2) ||
        text == nullptr)
        return 0;
    uiMsgWindow(dialog, kFavCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
    qdlib_MemFree(text);
    return 1;
}

// Message 482 with the maximum.
void local_SelNumIsOver(HWND dialog, LONG maximum) {
    const std::u16string word = uiFav_LoadString(dialog, kFavWord, 128);
    LPWSTR text = nullptr;
    if (uiMakeMsg(nullptr, &text, 512, kFavTooMany, word.c_str(), int(maximum)) && text != nullptr)
        uiMsgWindow(dialog, kFavCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
    qdlib_MemFree(text);
}

namespace {

// Comments may hold line breaks: the character check looks at the text without them.
std::u16string l_withoutBreaks(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u'\r' && c != u'\n')
            out.push_back(c);
    return out;
}

bool l_nameValid(const uiUserSelWorkArea* area, const std::u16string& text) {
    return uiIsStr(text.c_str(), kFavNameSets, kFavTwoByteSets, nullptr, nullptr, UI_FAV_EMPTY_VALID, 0) ==
               1 &&
           !l_isPresetName(area, text);
}

} // namespace

int local_CheckCommentString(LPCWSTR text) {
    const std::u16string plain = l_withoutBreaks(text != nullptr ? text : u"");
    return uiIsStr(plain.c_str(), kFavCommentSets, kFavTwoByteSets, nullptr, nullptr, UI_FAV_EMPTY_VALID, 0);
}

// Cuts a typed text to maxBytes of the ANSI code page; TRUE when it was cut.
BOOL local_CutTyped(HWND control, DWORD maxBytes, int chars) {
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    GetWindowTextW(control, text.data(), chars + 1);
    if (uiFav_AnsiBytes(text.data()) <= maxBytes)
        return FALSE;
    uiCom_CutString(maxBytes, text.data());
    SetWindowTextW(control, text.data());
    return TRUE;
}

// Undoes the last change of an edit whose text went over maxBytes.
void local_UndoOverLong(HWND edit, DWORD maxBytes, int chars) {
    std::vector<WCHAR> text(size_t(chars) + 1, 0);
    GetWindowTextW(edit, text.data(), chars + 1);
    if (uiFav_AnsiBytes(text.data()) > maxBytes && SendMessageW(edit, EM_CANUNDO, 0, 0) != 0)
        SendMessageW(edit, EM_UNDO, 0, 0);
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
}

INT_PTR uiUadNameEditComb(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void*) {
    uiUserSelWorkArea* area = l_area(info);
    if (area == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND combo = GetDlgItem(dialog, row->controlId);
    switch (message) {
        case WM_INITDIALOG: {
            SendMessageW(combo, CB_RESETCONTENT, 0, 0);
            const int count = area->favorites != nullptr ? uiComChainListGetTblNum(area->favorites) : 0;
            for (int i = 0; i < count; ++i) {
                const auto* item =
                    static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(i)));
                if (item == nullptr || item->flag != CU_FAVORITE_USER)
                    continue;
                const LRESULT r = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item->name));
                if (r == CB_ERR || r == CB_ERRSPACE)
                    return 0;
            }
            SetWindowTextW(combo, area->addName);
            return 0;
        }
        case WM_NOTIFY:
            if (l_isNotify(lParam, PSN_SETACTIVE))
                SendMessageW(combo, CB_LIMITTEXT, UI_FAVORITE_NAME_BYTES, 0);
            else if (l_isNotify(lParam, PSN_KILLACTIVE) && info->buttonKind == UI_BTN_CANCEL)
                SetFocus(GetDlgItem(dialog, kFavCancelButton));
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_EDITCHANGE) {
                if (local_CutTyped(combo, UI_FAVORITE_NAME_BYTES, UI_FAVORITE_ADD_NAME)) {
                    const int length = GetWindowTextLengthW(combo);
                    SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(length, length));
                }
                return 0;
            }
            if (HIWORD(wParam) != CBN_KILLFOCUS)
                return 0;
            [[fallthrough]];
        case UI_MSG_OK_CHECK: {
            if (l_focusOnCancel(dialog))
                return 0;
            const std::u16string text = uiFav_WindowText(dialog, row->controlId, UI_FAVORITE_ADD_NAME);
            if (l_nameValid(area, text)) {
                uiFav_CopyText(area->addName, UI_FAVORITE_ADD_NAME, text.c_str());
                return 0;
            }
            // The OK check moves the focus on: the field's leaving then tells the user.
            if (message == UI_MSG_OK_CHECK) {
                SetFocus(GetDlgItem(dialog, UI_UAD_COMMENT));
                return 1;
            }
            local_UadDispWarning(dialog, kFavNameField, 1, UI_FAVORITE_NAME_BYTES);
            SetWindowTextW(combo, area->addName);
            SetFocus(combo);
            return 1;
        }
        default:
            return 0;
    }
}

INT_PTR uiUadCommentEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void*) {
    uiUserSelWorkArea* area = l_area(info);
    if (area == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    HWND edit = GetDlgItem(dialog, row->controlId);
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(edit, area->comment);
            return 0;
        case WM_NOTIFY:
            if (l_isNotify(lParam, PSN_SETACTIVE))
                SendMessageW(edit, EM_LIMITTEXT, UI_FAVORITE_COMMENT_BYTES, 0);
            else if (l_isNotify(lParam, PSN_KILLACTIVE) && info->buttonKind == UI_BTN_CANCEL)
                SetFocus(GetDlgItem(dialog, kFavCancelButton));
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE) {
                local_UndoOverLong(edit, UI_FAVORITE_COMMENT_BYTES, UI_FAVORITE_COMMENT - 1);
                return 0;
            }
            if (HIWORD(wParam) == EN_KILLFOCUS && !l_focusOnCancel(dialog)) {
                const std::u16string text = uiFav_WindowText(dialog, row->controlId, UI_FAVORITE_COMMENT - 1);
                if (local_CheckCommentString(text.c_str()) == 1) {
                    uiFav_CopyText(area->comment, UI_FAVORITE_COMMENT, text.c_str());
                    return 0;
                }
                local_UadDispWarning(dialog, kFavCommentField, 1, UI_FAVORITE_COMMENT_BYTES);
                SetWindowTextW(edit, area->comment);
                SetFocus(edit);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// 1 go on (*replaced the list position of a user's favorite of the same name, or -1),
// 0 refused: a preset has the name.
int local_CheckOverWriteUserSel(uiUserSelWorkArea* area, LPCWSTR name, int* replaced) {
    *replaced = -1;
    const int position = l_findName(area, name);
    if (position < 0)
        return 1;
    const auto* item =
        static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(position)));
    if (item->flag == CU_FAVORITE_PRESET)
        return 0;
    *replaced = position;
    return 1;
}

// Stores the current settings as a new favorite under the lowest number free once the
// same-named favorite it replaces has left the index: the record, name, comment, flag and
// margins first, then its number at the head of "UserIndex" (a failure before that leaves
// the index as it was); only then the replaced favorite leaves the list. 1 stored, 0
// failure.
int local_SetUserSel(uiMsgInfo* info, HANDLE printer, uiUserSelWorkArea* area, LPCWSTR name,
                     std::vector<WORD>& index, int replaced) {
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr || info->devmode == nullptr)
        return 0;
    const WORD capacity = WORD(index.size());
    // The favorite it replaces gives up its number first: the new one takes the lowest
    // number free without it, which may be that very number.
    const UserSelInfo* old =
        replaced >= 0
            ? static_cast<const UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(replaced)))
            : nullptr;
    std::vector<WORD> others;
    for (WORD n : index) {
        if (n == 0)
            break;
        if (old == nullptr || n != old->number)
            others.push_back(n);
    }
    others.resize(capacity, 0);
    const int number = CreateFavoriteIndex(others.data(), capacity);
    if (number < 1)
        return 0;
    const DWORD flag = CU_FAVORITE_USER;
    if (!SaveCurrentUserUserSel(printer, data->ddd, WORD(number), info->devmode, name, area->comment, &flag))
        return 0;
    DWORD perPaper = 0, orientation = 0;
    if (!ddm_GetNumber(kMarginsPerPaper, info->devmode, info->printerData, &perPaper) ||
        !ddm_GetNumber(kOrientation, info->devmode, info->printerData, &orientation))
        return 0;
    // A number used before may still hold margins: without per-paper margins they go.
    if (perPaper == 1) {
        if (!SaveCurrentUserUserSelPpMgn(printer, data->ddd, WORD(number), WORD(orientation)))
            return 0;
    } else {
        DeleteCurrentUserUserSelPpMgn(printer, data->ddd, WORD(number));
    }

    // The new index: the new number first, the replaced one taken out.
    std::vector<WORD> next{WORD(number)};
    for (WORD n : others) {
        if (n == 0)
            break;
        next.push_back(n);
    }
    next.resize(capacity, 0);
    if (!SaveCurrentUserUserInfo(printer, data->ddd, next.data(), capacity))
        return 0;
    index = next;

    UserSelInfo* item = uiFav_NewItem(name, area->comment, CU_FAVORITE_USER, DWORD(number),
                                      uiFav_GetPresetEntryCount(data->ddd));
    if (item == nullptr)
        return 0;
    if (replaced >= 0) {
        uiFav_FreeItem(
            static_cast<UserSelInfo*>(uiComChainListGetDataByIndex(area->favorites, DWORD(replaced))));
        uiComChainListDeleteByIndex(area->favorites, DWORD(replaced));
    }
    if (!uiFav_InsertItem(area, 0, item)) {
        uiFav_FreeItem(item);
        return 0;
    }
    area->modified = 0;
    return ddm_SetNumber(kSelectedFavorite, info->devmode, info->printerData, 0) ? 1 : 0;
}

INT_PTR uiUadOKButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    if (message != WM_COMMAND)
        return uiButton(info, message, wParam, lParam, row, typeParam);
    uiUserSelWorkArea* area = l_area(info);
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    if (area == nullptr || data == nullptr)
        return 0;
    HWND dialog = info->dialog;
    if (uiAllControl(info, UI_MSG_OK_CHECK, 0, 0, UiIdTblUad, UI_UAD_ROWS, 0) != 0)
        return 0;
    if (uiIsStr(area->addName, nullptr, nullptr, nullptr, nullptr, UI_FAV_NOT_EMPTY, 0) != 1) {
        local_UadDispWarning(dialog, kFavNameField, 1, UI_FAVORITE_NAME_BYTES);
        SetFocus(GetDlgItem(dialog, UI_UAD_NAME));
        return 1;
    }
    const LONG maximum = area->maximum > 0 ? area->maximum : uiFav_GetMaximum(data->ddd);
    std::vector<WORD> index(size_t(maximum), 0);
    if (!LoadCurrentUserUserInfo(data->printer, data->ddd, index.data(), WORD(maximum)))
        return 0;
    int replaced = -1;
    if (!local_CheckOverWriteUserSel(area, area->addName, &replaced))
        return 0;
    const int count = area->favorites != nullptr ? uiComChainListGetTblNum(area->favorites) : 0;
    if (count - (replaced >= 0 ? 1 : 0) >= maximum) {
        local_SelNumIsOver(dialog, maximum);
        SetFocus(GetDlgItem(dialog, UI_UAD_NAME));
        return 0;
    }
    if (!local_SetUserSel(info, data->printer, area, area->addName, index, replaced))
        return 0;
    return uiButtonCommand(info, message, wParam, lParam, row, &ButtonUadOK);
}

const UiIdTbl UiIdTblUad[UI_UAD_ROWS] = {
    {UI_UAD_NAME, 0, nullptr, UI_CTL_COMBOBOX, uiUadNameEditComb, nullptr, UI_NONE, UI_NONE, nullptr},
    {UI_UAD_COMMENT, 0, nullptr, UI_CTL_EDIT, uiUadCommentEdit, nullptr, UI_NONE, UI_NONE, nullptr},
    {1092, 0, nullptr, UI_CTL_BUTTON, uiUadOKButton, &ButtonUadOK, UI_NONE, UI_NONE, nullptr},
};
const DWORD UadHelpPairs[] = {1698, 92010, 1699, 92010, 1700, 92020, 1701, 92020, 1092,
                              1520, 1091,  1530, 1090,  1540, 1341,  7777, 0,     0};

INT_PTR CALLBACK uiDlgUserAdd(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 35, UI_WIND_CHILD_DLG);
}
