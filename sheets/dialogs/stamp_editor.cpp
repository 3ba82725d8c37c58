// The stamp editor: the new-stamp dialog (18) and the edit-stamp dialog (19), one
// template, on a copy of the sheet's settings. At OK the edited stamp is stored in the
// user's stamp store under its name.
#include <cstring>
#include <string>

#include "controls/buttons.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_fields.h"
#include "settings/stamp_colors.h"
#include "tabs/stamp_tab.h"
#include "winapi/common_dialogs.h"
#include "winapi/property_sheets.h"
#include "winapi/strings.h"

namespace {

// Runs the new-stamp and edit-stamp dialogs through per-control handlers that share the dialog's
// settings and a sheet state with the font list and the stamp's starting name. Initialisation
// prepares both; afterwards a handler lets the common handler take the typed or chosen value, then
// writes the settings that depend on it (name from text, font fields from face, colour from index)
// and adds their ids to the changed ids. The common handler has to run first, because the update
// flag it leaves tells whether a value was taken. At OK the check message asks the stamp store
// about the name, and a non-zero answer keeps the dialog open.
constexpr WORD kStampName = 297, kStampText = 299, kColourIndex = 300, kColour = 301, kPosition = 303,
               kStampFace = 305, kFreeColour = 1855;
constexpr int kNewStampDlgNo = 18, kEditStampDlgNo = 19;
constexpr UINT kTitleNew = 423, kTitleEdit = 424, kMsgFull = 427, kMsgExists = 428, kMsgStoreFailed = 432;
constexpr int kCaption = 265;
constexpr int kNameEdit = 1369, kDefaultButton = 1406;
constexpr WORD kFreeColourIndex = 8;
// Counted in bytes, not characters: 32 single-byte or 16 double-byte characters fit. As a
// character takes at least one byte, a name cut to this limit also fits the 32 characters that
// l_setName copies.
constexpr DWORD kNameBytes = 32; // of the ANSI code page: a name made of the text
constexpr int kMessageChars = 512;

bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

bool l_leaving(UINT message, LPARAM lParam) {
    if (message != WM_NOTIFY)
        return false;
    const int code = uiCtl_NotifyCode(lParam);
    return code == int(PSN_KILLACTIVE) || code == int(PSN_APPLY) || code == int(PSN_RESET);
}

// Hands the message to the common handler that the framework names for this control. Without one
// the answer is 0, which the callers pass on as no objection.
INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// Returns a copy, so the text stays valid after the setting is rewritten. A failed read, a setting
// that is not a string and a null slot give an empty string, which callers cannot tell from an
// empty setting.
std::u16string l_text(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, size_t chars) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK || type != DDM_TYPE_STRING ||
        slot == 0)
        return {};
    std::u16string text = reinterpret_cast<LPCWSTR>(slot);
    if (text.size() > chars)
        text.resize(chars);
    return text;
}

// The name setting written with its whole field (66 bytes).
BOOL l_setName(TVKDEVMODE* devmode, PrinterData* printerData, const std::u16string& name) {
    // The field starts zeroed and takes at most 32 characters, so the 33rd stays the terminator
    // and the rest of a shorter name is cleared too.
    WCHAR field[33] = {};
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 32) * sizeof(WCHAR));
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(field);
    return ddm_SetValue(kStampName, devmode, printerData, DDM_TYPE_STRING, sizeof field, &slot) == DDM_OK;
}

// Returns the pressed button, or -1 when the message text cannot be built. A caller that compares
// with IDOK therefore treats a box that could not be shown as a refusal. The text belongs to this
// function and is freed after the box closes.
template <typename... Args> int l_box(HWND dialog, UINT id, UINT style, Args... args) {
    LPWSTR text = nullptr;
    if (!uiMakeMsg(nullptr, &text, kMessageChars, id, args...) || text == nullptr)
        return -1;
    const int answer = uiMsgWindow(dialog, kCaption, nullptr, style, UI_NONE, text);
    qdlib_MemFree(text);
    return answer;
}

// Compares the whole name exactly, case included. Without a sheet state the answer is false, as
// for a face that is not in the list.
bool l_listedFace(const uiStampSheetState* state, const std::u16string& face) {
    for (DWORD i = 0; state != nullptr && i < state->nameCount; ++i)
        if (face == state->names[i])
            return true;
    return false;
}

// The font settings of the chosen face name written; their ids join the changed ids.
void l_setFontFields(uiMsgInfo* info, int kind) {
    // The state is fetched with FALSE here and with TRUE in uiStampDisplayInit, which runs first;
    // without a state there is no font list to choose from and the settings stay as they are.
    uiStampSheetState* state = uiStamp_GetSheetState(info->dialog, FALSE);
    if (state == nullptr)
        return;
    LPWORD ids = nullptr;
    DWORD count = 0;
    if (uiDspCom_SetFontNameInfo(info, &state->fonts, &ids, &count, info->devmode, info->printerData, kind) &&
        ids != nullptr) {
        uiSetUpDateFlag(info, 1);
        uiAddChangedId(info, ids, count);
    }
    // The id array comes from uiDspCom_SetFontNameInfo and is released on both paths, whether or
    // not the font settings were written.
    qdlib_MemFree(ids);
}

} // namespace

// The text cut to what count bytes of the ANSI code page hold, without splitting a
// double-byte character.
std::u16string uiStamp_CutToAnsiBytes(const std::u16string& text, DWORD count) {
    // Converts one character at a time and stops before the one that would pass the limit. With 32
    // bytes and a text of 17 double-byte characters, 16 characters use 32 bytes and the 17th would
    // make 34, so the result has 16. A character that cannot be converted ends the text as well.
    std::u16string cut;
    DWORD used = 0;
    for (char16_t c : text) {
        char bytes[8] = {};
        const int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0 || used + DWORD(n) > count)
            break;
        used += DWORD(n);
        cut += c;
    }
    return cut;
}

// ---- Initialisation --------------------------------------------------------------------------------

UI_STAMP_HANDLER(uiStampDisplayInit) {
    (void)wParam;
    (void)row;
    (void)typeParam;
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, TRUE);
    if (state == nullptr)
        return 0;
    if (message == WM_INITDIALOG) {
        const bool isNew = info->dlgNo == kNewStampDlgNo;
        WCHAR title[129] = {};
        if (LoadStringW(uiGetDlgHInst(dialog), isNew ? kTitleNew : kTitleEdit, title, 129) > 0)
            SetWindowTextW(dialog, title);
        // A new stamp starts from the built-in entry, and the name this gives is remembered in the
        // sheet state. uiStampString compares with it later to see whether the name has been
        // changed; for dialog 19 no starting name is stored here.
        if (isNew) {
            uiStampEntryToDevmode(nullptr, dialog, UI_STAMP_ENTRY_BUILTIN, info->ddd, info->devmode,
                                  info->printerData);
            qdlib_MemFree(state->initialName);
            state->initialName = static_cast<LPWSTR>(qdlib_MemAlloc(33 * sizeof(WCHAR)));
            if (state->initialName != nullptr) {
                // The buffer has 33 characters and l_text returns at most 32, so clearing it first
                // leaves the copied name terminated.
                std::memset(state->initialName, 0, 33 * sizeof(WCHAR));
                const std::u16string name = l_text(kStampName, info->devmode, info->printerData, 32);
                std::memcpy(state->initialName, name.data(), name.size() * sizeof(WCHAR));
            }
        }
        // A face this machine does not list gives way to the list's first one, for a new
        // stamp's fallback face too.
        if (!l_listedFace(state, l_text(kStampFace, info->devmode, info->printerData, 32))) {
            l_setFontFields(info, UI_FONT_GROUP_STAMP);
            // The flag is taken back because replacing the face is part of opening the dialog and
            // does not count as a change made by the user.
            uiSetUpDateFlag(info, 0);
        }
        return 0;
    }
    // The sample fonts are deleted before they are made again for the display, and once more when
    // the page is left, so the editor state holds one set at a time.
    if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE)) {
        uiDspCom_DeleteSampleFonts(&state->editor);
        uiDspCom_uiDispFontSize(dialog, &state->editor, 1435, 1436);
    } else if (l_leaving(message, lParam)) {
        uiDspCom_DeleteSampleFonts(&state->editor);
    }
    return 0;
}

// ---- Text, font and colour ----------------------------------------------------------------------------

UI_STAMP_HANDLER(uiStampString) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == UI_MSG_UPDATE && !uiSearchChangedId(info, kStampText))
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!uiGetUpDateFlag(info) || message != WM_COMMAND || HIWORD(wParam) != EN_KILLFOCUS)
        return result;
    HWND dialog = info->dialog;
    // Skipped when the focus goes to the Default button: uiStampDefaultSet keeps the name that is
    // set when it runs, so a name made now would outlive the text it was made from.
    if (GetFocus() == GetDlgItem(dialog, kDefaultButton))
        return result;
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, FALSE);
    if (state == nullptr || state->initialName == nullptr)
        return result;
    // A new stamp is named after its text until the user names it.
    if (l_text(kStampName, info->devmode, info->printerData, 32) != std::u16string(state->initialName))
        return result;
    const std::u16string name =
        uiStamp_CutToAnsiBytes(l_text(kStampText, info->devmode, info->printerData, 64), kNameBytes);
    if (l_setName(info->devmode, info->printerData, name)) {
        static const WORD ids[] = {kStampName};
        uiAddChangedId(info, ids, 1);
    }
    return result;
}

// The face is one of several font settings that belong together. After the common handler has
// stored the new face, l_setFontFields writes the others to match; an update message is passed on
// just when the face is among the changed ids.
UI_STAMP_HANDLER(uiStampFontName) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == UI_MSG_UPDATE && !uiSearchChangedId(info, kStampFace))
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (uiGetUpDateFlag(info) && message == WM_COMMAND)
        l_setFontFields(info, UI_FONT_GROUP_STAMP);
    return result;
}

// Keeps the colour value in step with the chosen index. Index 8 takes the freely chosen colour
// from setting 1855, another index is looked up in the stamp colour table; if neither gives a
// colour, the old value stays.
UI_STAMP_HANDLER(uiStampSetColor) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (!uiGetUpDateFlag(info) || message != WM_COMMAND)
        return result;
    DWORD index = 0, colour = 0;
    if (!ddm_GetNumber(kColourIndex, info->devmode, info->printerData, &index))
        return result;
    const bool found = index == kFreeColourIndex
                           ? ddm_GetNumber(kFreeColour, info->devmode, info->printerData, &colour) != FALSE
                           : cdmStampColorGet(WORD(index), &colour, -1) != 0;
    if (found && ddm_SetNumber(kColour, info->devmode, info->printerData, colour)) {
        static const WORD ids[] = {kColour};
        uiAddChangedId(info, ids, 1);
    }
    return result;
}

UI_STAMP_HANDLER(uiStampSetFreeColor) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!uiGetControlTblPtrAndNum(dialog, info->dlgNo, &rows, &count))
        return 0;
    // Runs the controls' OK check so that typed values are taken before the chooser opens.
    // uiStampOK gets the same message, but it answers 0 unless the dialog's button is OK, so the
    // stamp is not stored by this call.
    const INT_PTR objection = uiAllControl(info, UI_MSG_OK_CHECK, 0, 0, rows, count, 0);
    // What the check accepted is shown even if another control objected. The pointer is cleared
    // after the ids are freed, so the ids added further down start a new list.
    if (uiGetUpDateFlag(info)) {
        uiUpdateDisplay(info, info->changedIds);
        uiSetUpDateFlag(info, 0);
        uiFreeChangedIds(info->changedIds);
        info->changedIds = nullptr;
    }
    if (objection != 0)
        return 0;
    DWORD free = 0;
    ddm_GetNumber(kFreeColour, info->devmode, info->printerData, &free);
    COLORREF custom[16];
    // The current free colour fills the first custom box and white the other 15. The array is
    // local, so custom colours mixed in the chooser last until it closes.
    custom[0] = free;
    for (int i = 1; i < 16; ++i)
        custom[i] = 0xFFFFFF;
    CHOOSECOLORW chooser{};
    chooser.lStructSize = sizeof chooser;
    chooser.hwndOwner = dialog;
    chooser.rgbResult = free;
    chooser.lpCustColors = custom;
    chooser.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorW(&chooser))
        return 0;
    // Both settings get the colour: the free colour for the next time index 8 is chosen, and the
    // stamp's own colour, which uiStampSetColor would otherwise set only at a new choice of index.
    if (ddm_SetNumber(kFreeColour, info->devmode, info->printerData, chooser.rgbResult) &&
        ddm_SetNumber(kColour, info->devmode, info->printerData, chooser.rgbResult)) {
        static const WORD ids[] = {kColour, kFreeColour};
        uiSetUpDateFlag(info, 1);
        uiAddChangedId(info, ids, 2);
    }
    return 0;
}

UI_STAMP_HANDLER(uiDspStampPosButton) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The five position buttons follow the constraint action of setting 303, applied after the
    // common handler when the page becomes active or is updated. A disabled dialog is left alone,
    // so its buttons are not switched on by themselves.
    if (!l_activation(message, lParam) || !IsWindowEnabled(info->dialog))
        return result;
    WORD action = 0;
    if (!uiTabGetFuncConstAction(info->dialog, kPosition, &action, nullptr))
        return result;
    for (int id : {1385, 1367, 1386, 1387, 1365})
        uiUpdateDisplayByConstAction(GetDlgItem(info->dialog, id), action);
    return result;
}

// ---- OK and Default ------------------------------------------------------------------------------------

namespace {

// The stamp of the settings stored under its name: 1, or 0 (said in a box) when the store
// cannot take it.
int l_register(uiMsgInfo* info) {
    uiData* data = uiGetUiData(info->dialog);
    StampInfo record{};
    if (data != nullptr &&
        uiStampGetInfoFromDevmode(info->dialog, info->ddd, info->devmode, info->printerData, &record) &&
        qdStamp_Registration(data->printer, &record, info->ddd) == QDSTAMP_OK)
        return 1;
    l_box(info->dialog, kMsgStoreFailed, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

} // namespace

UI_STAMP_HANDLER(uiStampOK) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != UI_MSG_OK_CHECK)
        return l_default(info, message, wParam, lParam, row, typeParam);
    // The same check message also comes from uiStampSetFreeColor; this test keeps the store
    // untouched unless OK was pressed.
    if (uiGetDialogButtonKind(info) != UI_BTN_OK)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return 0;
    const std::u16string name = l_text(kStampName, info->devmode, info->printerData, 32);
    HWND nameEdit = GetDlgItem(dialog, kNameEdit);
    switch (qdStamp_RegistrationCheck(data->printer, name.c_str(), info->ddd)) {
        case QDSTAMP_OK:
            break;
        case QDSTAMP_EXISTS: {
            uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
            // Saving an edited stamp under the name it was opened with replaces that stamp and
            // needs no question. The opened settings, not the edited ones, tell that name; a new
            // stamp, or an edited one renamed to an existing name, asks first.
            const bool original =
                info->dlgNo == kEditStampDlgNo && table != nullptr &&
                l_text(kStampName, table->opened.devmode, table->opened.printerData, 32) == name;
            if (!original &&
                l_box(dialog, kMsgExists, MB_OKCANCEL | MB_ICONEXCLAMATION, name.c_str()) != IDOK) {
                SetFocus(nameEdit);
                return 1;
            }
            break;
        }
        case QDSTAMP_FULL:
            l_box(dialog, kMsgFull, MB_OK | MB_ICONEXCLAMATION);
            SetFocus(nameEdit);
            return 1;
        default:
            return 0;
    }
    if (!l_register(info)) {
        SetFocus(nameEdit);
        return 1;
    }
    return 0;
}

UI_STAMP_HANDLER(uiStampDefaultSet) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    // Moving the focus to the button first lets an edit that still has it deliver its text before
    // the settings are replaced.
    SetFocus(GetDlgItem(dialog, row->controlId));
    // Loading the built-in entry overwrites the name, so it is read before and written back after.
    // Dialog 19 looks the entry up with this name, dialog 18 with none.
    const std::u16string name = l_text(kStampName, info->devmode, info->printerData, 32);
    uiStampEntryToDevmode(info->dlgNo == kEditStampDlgNo ? name.c_str() : nullptr, dialog,
                          UI_STAMP_ENTRY_BUILTIN, info->ddd, info->devmode, info->printerData);
    l_setName(info->devmode, info->printerData, name);
    uiSetUpDateFlag(info, 1);
    uiAddStampChangedId(info);
    return 0;
}
