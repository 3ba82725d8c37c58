// The accounting popup (dialog 3550): at the start of a print job it asks the job's
// accounting identity, a user ID with its password and account ID, or a charge user ID
// with its password, and writes them into the working copy of the job's settings. The
// passwords are kept scrambled; their text is never traced.
#include <cstring>
#include <string>

#include "dialogs/accounting_popup.h"

#include "common/password_scramble.h"
#include "controls/ui_controls.h"
#include "ddd/printer_description.h"
#include "docevents/doc_events.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "framework/ui_data.h"
#include "winapi/shell.h"

namespace {

// Collects a job's accounting entries in a modal dialog whose state hangs on one uiRWCPopupData
// block, stored in DWLP_USER at WM_INITDIALOG. Initialisation may reset the fields to defaults,
// settles the type, fills the edits from the settings and then shows the controls of that type. An
// edit is checked and written when it loses focus, and all edits are written again on OK, so the
// settings rather than the controls hold the accepted values. A refused entry brings a message and
// gets its stored text back. OK ends the dialog with 1 after resetting the group that was not
// chosen; cancelling ends it with 0.
constexpr WORD kUserId = 5174;
constexpr WORD kPassword = 5175;
constexpr WORD kAccountId = 5176;
constexpr WORD kType = 5183;
constexpr WORD kChargeUser = 5184;
constexpr WORD kChargePassword = 5185;
constexpr int kRadioUser = 3552;
constexpr int kRadioCharge = 3553;
constexpr int kRadioLabel = 3551;
constexpr int kEditUser = 1343;
constexpr int kEditPassword = 1347;
constexpr int kEditAccount = 3523;
constexpr int kEditChargeUser = 3531;
constexpr int kEditChargePassword = 3532;
constexpr int kLabelChargePassword = 3530;
constexpr int kOk = 1092;
constexpr int kCancel = 1091;
constexpr int kHelp = 1341;
constexpr UINT kMsgCancelled = 5192;
constexpr int kCaption = 265;
constexpr DWORD kCapNoTypeChoice = 0xFFFF002C;
constexpr DWORD kHelpContext = 42730;

// One edit of the popup: its setting and edit information.
struct PopupEdit {
    int controlId;
    WORD settingId;
    const EditInfo* edit;
};
// The order is also the order in which OK commits the fields, so the first refused entry in this
// table is the one that gets the focus.
const PopupEdit kEdits[] = {
    {kEditUser, kUserId, &EditInfoConfirmUserIDPopup},
    {kEditPassword, kPassword, &EditInfoConfirmUserIDPasswordPopup},
    {kEditAccount, kAccountId, &EditInfoAccountIDPopup},
    {kEditChargeUser, kChargeUser, &EditInfoChargeUserIDPopup},
    {kEditChargePassword, kChargePassword, &EditInfoChargeUserIDPasswordPopup},
};

// Pairs of control id and help context, ended by 0, 0 as WinHelp expects. A label shares the
// context of its edit: 1299 and 1343 both lead to 40080.
const DWORD UiHelpRWCPopup[] = {3552, 42710, 3553, 42720, 1299, 40080, 1343, 40080, 1300, 40090, 1347, 40090,
                                3522, 42530, 3523, 42530, 3529, 42580, 3531, 42580, 3530, 42590, 3532, 42590,
                                1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

// Null for a control that is not one of the popup's edits; the dialog procedure uses that to tell
// edit notifications from button clicks.
const PopupEdit* l_edit(int controlId) {
    for (const PopupEdit& e : kEdits)
        if (e.controlId == controlId)
            return &e;
    return nullptr;
}

bool l_isPassword(const EditInfo* edit) {
    return (edit->flags & UI_EDIT_SCRAMBLED) != 0;
}

// Null until WM_INITDIALOG has stored the block, so messages that arrive earlier must be expected
// to find none.
uiRWCPopupData* l_block(HWND dialog) {
    return reinterpret_cast<uiRWCPopupData*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// The result of the read is not checked: value starts at 0, so a setting whose read leaves it
// alone counts as 0, which for kType means the user ID.
DWORD l_number(uiRWCPopupData* block, WORD id) {
    DWORD value = 0;
    ddm_GetNumber(id, block->pDevmode, block->pPrinterData, &value);
    return value;
}

// The stored text of a setting; a password decoded, or empty when it does not decode
// (showing the scrambled form would have it scrambled twice when committed).
std::u16string l_storedText(uiRWCPopupData* block, const PopupEdit& e) {
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT value = 0;
    if (ddm_GetValue(e.settingId, block->pDevmode, block->pPrinterData, &type, &size, &value) != DDM_OK ||
        type != DDM_TYPE_STRING || value == 0)
        return {};
    // For a string setting the slot carries a pointer to the text, not the text itself.
    LPCWSTR stored = reinterpret_cast<LPCWSTR>(value);
    // An empty password has nothing to decode and is returned as it is, like the plain fields.
    if (!l_isPassword(e.edit) || *stored == 0)
        return stored;
    LPWSTR plain = nullptr;
    std::u16string out;
    // Mode 2 decodes; local_EditKillChange uses mode 1 for the opposite direction.
    if (qdlib_EncodeOrDecodeData(2, stored, &plain) && plain != nullptr)
        out = plain;
    if (plain != nullptr) {
        // The decoded password is overwritten before its memory is given back; the caller wipes
        // its own copy with l_wipe.
        std::memset(plain, 0, std::char_traits<char16_t>::length(plain) * sizeof(WCHAR));
        qdlib_MemFree(plain);
    }
    return out;
}

// Reads at most chars characters. The buffer has one more place for the terminator, and the resize
// then cuts the string to the count actually copied, giving an empty string on failure.
std::u16string l_text(HWND dialog, int controlId, DWORD chars) {
    std::u16string text(size_t(chars) + 1, u'\0');
    const int n = GetDlgItemTextW(dialog, controlId, text.data(), int(chars) + 1);
    text.resize(size_t(n > 0 ? n : 0));
    return text;
}

// The description's limits count bytes of the ANSI code page, not characters, so a text of 5
// characters that each take two bytes counts as 10.
int l_ansiBytes(const std::u16string& text) {
    if (text.empty())
        return 0;
    return WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
}

// Overwrites the characters before clearing, because clear() alone only sets the length to 0 and
// leaves the old text in the buffer.
void l_wipe(std::u16string& text) {
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

// The size is in bytes and includes the terminator: 4 characters give (4 + 1) * 2 = 10. The setter
// receives the address of a slot that holds the text pointer, matching how l_storedText reads it.
bool l_setText(uiRWCPopupData* block, WORD id, const std::u16string& text) {
    DDMSLOT value = reinterpret_cast<DDMSLOT>(text.c_str());
    return ddm_SetValue(id, block->pDevmode, block->pPrinterData, DDM_TYPE_STRING,
                        DWORD((text.size() + 1) * sizeof(WCHAR)), &value) == DDM_OK;
}

} // namespace

// Items 1 and 2 of the setting's option in the description: the minimum and maximum
// byte length of its text. 1 read, 0 not.
int local_GetMinMaxFromDDD(uiRWCPopupData* block, WORD settingId, LONG* maximum, LONG* minimum) {
    if (block == nullptr || block->pFinfo == nullptr || maximum == nullptr || minimum == nullptr)
        return 0;
    CdmSelectItemInfo* info = cdmCreateSelectItemInfo(block->hPrinter, block->pFinfo, settingId, nullptr, 0,
                                                      nullptr, block->pDevmode, block->pPrinterData, nullptr);
    int result = 0;
    if (info != nullptr && info->count >= 2 && info->items != nullptr) {
        *minimum = LONG(info->items[0].value);
        *maximum = LONG(info->items[1].value);
        result = 1;
    }
    cdmSelectInfoFree(info);
    return result;
}

// The message of a refused entry, with the option's name and limits: 1 shown.
int local_EditErrMsgWindow(HWND dialog, uiRWCPopupData* block, WORD settingId, const EditInfo* edit) {
    // While bGuard is set a message is already open. Opening it moves the focus, which can raise
    // another EN_KILLFOCUS and a second refusal; the guard keeps that one from stacking a further
    // message.
    if (block == nullptr || edit == nullptr || edit->str == nullptr || block->bGuard)
        return 0;
    const int messageId = edit->str->messageId;
    if (messageId == UI_NONE)
        return 0;
    LPWSTR name = nullptr;
    LPVOID record = nullptr;
    WORD error = 0;
    if (!cdddGetSelectItemInfo(block->pFinfo, settingId, nullptr, nullptr, &name, &record, &error) ||
        name == nullptr) {
        cdddSelectItemInfoFree(record);
        return 0;
    }
    // The name is copied before its record is freed, since the message is built afterwards.
    const std::u16string option = name;
    cdddSelectItemInfoFree(record);
    LONG minimum = 0, maximum = LONG(edit->maxLength);
    local_GetMinMaxFromDDD(block, settingId, &maximum, &minimum);
    LPWSTR text = nullptr;
    // The argument list must fit the placeholders of each message. Message 425 also takes the
    // maximum a second time and its half, so a maximum of 32 passes 32, 32 and 16.
    if (messageId == 425)
        uiMakeMsg(nullptr, &text, 256, UINT(messageId), option.c_str(), minimum, maximum, maximum,
                  maximum / 2);
    else if (messageId == 737)
        uiMakeMsg(nullptr, &text, 256, UINT(messageId), option.c_str(), maximum);
    else
        uiMakeMsg(nullptr, &text, 256, UINT(messageId), option.c_str(), minimum, maximum);
    if (text == nullptr)
        return 0;
    block->bGuard = TRUE;
    uiMsgWindow(dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
    block->bGuard = FALSE;
    qdlib_MemFree(text);
    return 1;
}

// OK follows the user ID of the chosen type; the charge password the charge user ID.
void local_SetEnableOKButton(HWND dialog, uiRWCPopupData* block, int controlId, const EditInfo* edit) {
    if (block == nullptr || edit == nullptr)
        return;
    const DWORD type = l_number(block, kType);
    const bool filled = !l_text(dialog, controlId, edit->maxLength).empty();
    if (type == 0 && controlId == kEditUser) {
        EnableWindow(GetDlgItem(dialog, kOk), filled);
    } else if (type == 1 && controlId == kEditChargeUser) {
        EnableWindow(GetDlgItem(dialog, kOk), filled);
        EnableWindow(GetDlgItem(dialog, kEditChargePassword), filled);
        EnableWindow(GetDlgItem(dialog, kLabelChargePassword), filled);
    }
}

namespace {

void local_initEditbox(HWND dialog, uiRWCPopupData* block, const PopupEdit& e) {
    // EM_LIMITTEXT restricts typing only, not text set by the program, and it counts characters;
    // the byte limit is checked in local_EditEnChange and local_EditKillChange.
    SendDlgItemMessageW(dialog, e.controlId, EM_LIMITTEXT, e.edit->maxLength, 0);
    std::u16string text = l_storedText(block, e);
    SetDlgItemTextW(dialog, e.controlId, text.c_str());
    l_wipe(text);
}

// Labels and edits switch together as one group per type. The edits must be filled before this
// runs, because the OK button is then set from the text in the visible user ID edit.
void local_ShowControls(HWND dialog, uiRWCPopupData* block) {
    const bool charge = l_number(block, kType) == 1;
    for (int id : {1299, kEditUser, 1300, kEditPassword, 3522, kEditAccount})
        ShowWindow(GetDlgItem(dialog, id), charge ? SW_HIDE : SW_SHOW);
    for (int id : {3529, kEditChargeUser, kLabelChargePassword, kEditChargePassword})
        ShowWindow(GetDlgItem(dialog, id), charge ? SW_SHOW : SW_HIDE);
    local_SetEnableOKButton(dialog, block, charge ? kEditChargeUser : kEditUser,
                            charge ? &EditInfoChargeUserIDPopup : &EditInfoConfirmUserIDPopup);
}

// 1 when all of the named fields were set to their description defaults.
int local_SetDefault(uiRWCPopupData* block, int which) {
    const WORD first[] = {kUserId, kPassword, kAccountId};
    const WORD second[] = {kChargeUser, kChargePassword};
    int ok = 1;
    if (which == 0 || which == 2)
        for (WORD id : first)
            ok &= cdmSetDefaultData(block->pFinfo, block->pDevmode, id, block->pPrinterData) ? 1 : 0;
    if (which == 1 || which == 2)
        for (WORD id : second)
            ok &= cdmSetDefaultData(block->pFinfo, block->pDevmode, id, block->pPrinterData) ? 1 : 0;
    return ok;
}

// Commits a field: 1 written (or empty where allowed), 0 refused with its message.
int local_EditKillChange(HWND dialog, int controlId, uiRWCPopupData* block, const EditInfo* edit,
                         WORD settingId) {
    std::u16string text = l_text(dialog, controlId, edit->maxLength);
    const int bytes = l_ansiBytes(text);
    // Fallback when the description gives no limits: up to two bytes for each allowed character,
    // so a maxLength of 8 allows 16 bytes.
    LONG minimum = 0, maximum = LONG(edit->maxLength) * 2;
    local_GetMinMaxFromDDD(block, settingId, &maximum, &minimum);
    const EditStr* s = edit->str;
    // Empty text is decided by the edit's flag alone and skips the minimum length. Other text must
    // pass the character check and also lie within the byte limits, both ends included.
    bool accepted = text.empty() ? (edit->flags & UI_EDIT_EMPTY_VALID) != 0
                                 : uiIsStr(text.c_str(), s ? s->oneByte : nullptr, s ? s->twoByte : nullptr,
                                           s ? s->inhibitOneByte : nullptr, s ? s->inhibitTwoByte : nullptr,
                                           edit->flags, 0) != 0 &&
                                       bytes >= minimum && bytes <= maximum;
    if (accepted) {
        if (l_isPassword(edit) && !text.empty()) {
            LPWSTR coded = nullptr;
            // A password counts as accepted only when both the encoding and the write succeed; a
            // failure of either is handled like a refused entry.
            accepted = qdlib_EncodeOrDecodeData(1, text.c_str(), &coded) && coded != nullptr &&
                       l_setText(block, settingId, coded);
            qdlib_MemFree(coded);
        } else {
            accepted = l_setText(block, settingId, text);
        }
        l_wipe(text);
        if (accepted)
            return 1;
    }
    l_wipe(text);
    local_EditErrMsgWindow(dialog, block, settingId, edit);
    // The focus goes back to the field and its stored text replaces the refused one, so control
    // and setting agree again.
    SetFocus(GetDlgItem(dialog, controlId));
    if (const PopupEdit* e = l_edit(controlId))
        local_initEditbox(dialog, block, *e);
    return 0;
}

// A text longer than the description or the table allows gets its stored text back.
void local_EditEnChange(HWND dialog, uiRWCPopupData* block, const PopupEdit& e) {
    // Reads one character more than allowed, so that an overlong text shows as such: with a
    // maxLength of 8, a text of 9 or more characters arrives as 9 and fails the test below.
    std::u16string text = l_text(dialog, e.controlId, e.edit->maxLength + 1);
    LONG minimum = 0, maximum = LONG(e.edit->maxLength) * 2;
    local_GetMinMaxFromDDD(block, e.settingId, &maximum, &minimum);
    if (text.size() > e.edit->maxLength || l_ansiBytes(text) > maximum)
        local_initEditbox(dialog, block, e);
    l_wipe(text);
}

void local_intiUserIDTypeRadio(HWND dialog, uiRWCPopupData* block) {
    // With bUserIdType set the type is fixed: 0 is written to the settings, not just shown,
    // because the other functions read the type from there. Both radio buttons are disabled.
    if (block->bUserIdType) {
        ddm_SetNumber(kType, block->pDevmode, block->pPrinterData, 0);
        CheckRadioButton(dialog, kRadioUser, kRadioCharge, kRadioUser);
        EnableWindow(GetDlgItem(dialog, kRadioUser), FALSE);
        EnableWindow(GetDlgItem(dialog, kRadioCharge), FALSE);
    } else {
        CheckRadioButton(dialog, kRadioUser, kRadioCharge,
                         l_number(block, kType) == 1 ? kRadioCharge : kRadioUser);
    }
    // Hiding the choice does not alter the type in the settings; the popup keeps working with the
    // stored one.
    if (qdLib_CheckCapability_Indirect(block->pFinfo->mainContext, kCapNoTypeChoice))
        for (int id : {kRadioUser, kRadioCharge, kRadioLabel})
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
}

// Chooses the masking setting by field and by role: the account ID uses 5172 or 5173, the two user
// IDs 5170 or 5171, the first of each pair for an administrator. Sending 0 as the password
// character shows the text plainly.
void local_SetEditDspAstreisk(HWND dialog, uiRWCPopupData* block, int controlId) {
    const WORD setting = controlId == kEditAccount ? (block->bAdministrator ? 5172 : 5173)
                                                   : (block->bAdministrator ? 5170 : 5171);
    SendDlgItemMessageW(dialog, controlId, EM_SETPASSWORDCHAR, l_number(block, setting) != 0 ? u'*' : 0, 0);
}

void l_fillAll(HWND dialog, uiRWCPopupData* block) {
    for (const PopupEdit& e : kEdits)
        local_initEditbox(dialog, block, e);
}

INT_PTR l_initDialog(HWND dialog, LPARAM lParam) {
    auto* block = reinterpret_cast<uiRWCPopupData*>(lParam);
    // Stored before any control is touched, since filling an edit sends EN_CHANGE back to this
    // dialog and its handler needs the block.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    if (block == nullptr)
        return TRUE;
    // The reset comes before the type and the edits are read, so that they show the defaults and
    // not the earlier entries.
    if (l_number(block, block->bAdministrator ? 5168 : 5169) == 0)
        local_SetDefault(block, 2);
    for (int id : {kEditAccount, kEditUser, kEditChargeUser})
        local_SetEditDspAstreisk(dialog, block, id);
    // The order matters here: the type must be settled and the edits filled before
    // local_ShowControls picks the visible group and sets the OK button.
    local_intiUserIDTypeRadio(dialog, block);
    l_fillAll(dialog, block);
    local_ShowControls(dialog, block);
    return TRUE;
}

void l_ok(HWND dialog, uiRWCPopupData* block) {
    // Hidden edits are committed too. The first refusal leaves the dialog open with its message
    // already shown.
    for (const PopupEdit& e : kEdits)
        if (!local_EditKillChange(dialog, e.controlId, block, e.edit, e.settingId))
            return;
    // Clears the group that does not belong to the chosen type: type 1 resets the user ID,
    // password and account ID, type 0 the charge user ID and its password. This must follow the
    // commits, which would otherwise write the hidden edits back.
    if (!local_SetDefault(block, l_number(block, kType) == 1 ? 0 : 1))
        return;
    EndDialog(dialog, 1);
}

} // namespace

INT_PTR CALLBACK uiDlgRWCPopup(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the block is looked up, because this message is what stores it.
    if (message == WM_INITDIALOG)
        return l_initDialog(dialog, lParam);
    uiRWCPopupData* block = l_block(dialog);
    if (block == nullptr)
        return FALSE;
    if (message == WM_HELP || message == WM_CONTEXTMENU) {
        LPWSTR file = uiGetHelpFileNameForReg(block->hPrinter);
        WinHelpW(dialog, file, message == WM_HELP ? HELP_WM_HELP : HELP_CONTEXTMENU,
                 reinterpret_cast<ULONG_PTR>(UiHelpRWCPopup));
        qdlib_MemFree(file);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (const PopupEdit* e = l_edit(id)) {
        if (code == EN_CHANGE) {
            local_EditEnChange(dialog, block, *e);
        } else if (code == EN_KILLFOCUS) {
            local_EditKillChange(dialog, id, block, e->edit, e->settingId);
            // Runs after the commit, which may have replaced the text, so the button follows what
            // the edit now holds.
            if (id == kEditUser || id == kEditChargeUser)
                local_SetEnableOKButton(dialog, block, id, e->edit);
        }
        return TRUE;
    }
    if (code != BN_CLICKED)
        return FALSE;
    switch (id) {
        case kRadioUser:
        case kRadioCharge:
            // The type is written first, as local_ShowControls reads it back. Refilling the edits
            // drops any text that was not committed.
            ddm_SetNumber(kType, block->pDevmode, block->pPrinterData, id == kRadioCharge ? 1 : 0);
            l_fillAll(dialog, block);
            local_ShowControls(dialog, block);
            return TRUE;
        case kHelp:
            if (LPWSTR file = uiGetHelpFileNameForReg(block->hPrinter)) {
                WinHelpW(dialog, file, HELP_CONTEXT, kHelpContext);
                qdlib_MemFree(file);
            }
            return TRUE;
        // IDOK arrives when Enter is pressed without a default button of another id, kOk from the
        // popup's own button; IDCANCEL and kCancel pair up likewise.
        case IDOK:
        case kOk:
            l_ok(dialog, block);
            return TRUE;
        case IDCANCEL:
        case kCancel:
            uiMsgWindow(dialog, kCaption, nullptr, MB_OK | MB_ICONEXCLAMATION, int(kMsgCancelled), nullptr);
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

namespace {

// The document event that shows the popup stands below the sheets: it finds the procedure
// through this registration, made when the library is loaded.
[[maybe_unused]] const bool kRWCPopupRegistered = (uiCom_SetRWCPopupProc(uiDlgRWCPopup), true);

} // namespace
