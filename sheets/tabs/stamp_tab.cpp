// The Stamp tab (dialog 17): the user's stamps, the settings' stamp kept in step with the
// stamp store, the form registration and form use fields and the hidden-mark button.
#include "tabs/stamp_tab.h"

#include <cstring>
#include <new>
#include <string>

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "form_reentry.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "hidden_mark/hidden_mark.h"
#include "previews/stamp_preview.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "constraints/select_items.h"
#include "settings/setting_fields.h"
#include "winapi/property_sheets.h"
#include "winapi/shell.h"
#include "winapi/spooler.h"

namespace {

// Runs the Stamp tab, whose settings carry a complete copy of one stamp while the user's stamps
// live in a separate store. uiDlgStamp routes page messages to the slot functions, which reconcile
// that copy with the store when the page opens and build or drop the font list as the page is
// entered or left. The control handlers mostly let the common handler act first, then copy, delete
// or refresh the stamp and report the changed setting ids. The state shared with the tab's dialogs
// hangs on uiData; its subDialogOpen flag must be set before a dialog opens, so that the font list
// survives.
constexpr WORD kStampName = 297, kStampList = 298, kStampText = 299, kColourIndex = 300, kColour = 301,
               kFrame = 302, kPosition = 303, kFont = 304, kStampFace = 305, kHeaderFace = 358,
               kLightColour = 1287, kRepeat = 1288, kModelName = 259, kKwzPrint = 1339, kFormRegister = 336,
               kFormDirectory = 1829, kFormRegName = 338, kFormUse = 339, kFormUseName = 340;
constexpr int kStampDlgNo = 17;
constexpr int kCaption = 265;
constexpr UINT kMsgDiffers = 429, kMsgWillStore = 430, kMsgCannotStore = 431, kMsgDelete = 484,
               kMsgRegName = 447, kMsgNoFormFile = 458, kFormExtension = 451;
constexpr DWORD kFormCapability = 512;
constexpr int kListControl = 1361, kEditButton = 1359, kRegNameEdit = 1542;
constexpr int kMessageChars = 512;
// Display actions of a control (as constraint actions).
constexpr WORD kActionShown = 0, kActionHidden = 6;

// True for the two messages on which a page shows its controls afresh: the sheet's own update
// message and PSN_SETACTIVE. The notify codes are unsigned constants that wrap below zero, hence
// the cast to int before the comparison.
bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

bool l_command(UINT message, WPARAM wParam, WORD code) {
    return message == WM_COMMAND && HIWORD(wParam) == code;
}

// Passes the message on to the common control handler. A wrapper that needs the setting's new
// value has to call this first and read the setting afterwards; without a common handler the
// result is 0.
INT_PTR l_default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                  const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// A string setting copied into out (chars characters with the terminator): 1, 0 when it
// cannot be read as a string.
int l_getText(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWSTR out, size_t chars) {
    // On failure out is left untouched, so callers that ignore the result pass a zeroed buffer and
    // then see an empty string. A longer text is cut without notice: with chars 33 at most 32
    // characters are copied and out[32] takes the terminator. chars must be at least 1.
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK || type != DDM_TYPE_STRING ||
        slot == 0)
        return 0;
    const auto* text = reinterpret_cast<LPCWSTR>(slot);
    size_t n = 0;
    for (; n + 1 < chars && text[n] != 0; ++n)
        out[n] = text[n];
    out[n] = 0;
    return 1;
}

BOOL l_setText(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR text) {
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text);
    // The size is in bytes and includes the terminator: "ABC" gives (3 + 1) * 2 = 8, and an empty
    // text gives 2.
    return ddm_SetValue(id, devmode, printerData, DDM_TYPE_STRING,
                        DWORD(std::char_traits<char16_t>::length(text) + 1) * 2, &slot) == DDM_OK;
}

HANDLE l_printer(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    return data != nullptr ? data->printer : nullptr;
}

// A message box of the tab (caption 265) with a text made of resource string id and args.
template <typename... Args> int l_box(HWND dialog, UINT id, UINT style, Args... args) {
    LPWSTR text = nullptr;
    // A text that cannot be made gives -1, which equals no button id. Callers that compare with
    // IDOK or IDCANCEL therefore take it as no consent, and nothing is deleted or overwritten.
    if (!uiMakeMsg(nullptr, &text, kMessageChars, id, args...) || text == nullptr)
        return -1;
    const int answer = uiMsgWindow(dialog, kCaption, nullptr, style, UI_NONE, text);
    qdlib_MemFree(text);
    return answer;
}

// The stamp list's items made anew when the sheet has them.
void l_rebuildList(HWND dialog) {
    // The Paper tab can reach this through uiStampCheck when the sheet has no items for the stamp
    // list; then there is nothing to renew. Unlike uiStampNameTblUpDate, this reports no setting
    // as changed.
    if (uiTabGetUiSelInfoTblPtr(dialog, kStampList) != nullptr)
        uiSelectinfoReMake(dialog, kStampDlgNo, kStampList);
}

} // namespace

// ---- The sheet's state --------------------------------------------------------------------------

uiStampSheetState* uiStamp_GetSheetState(HWND window, BOOL create) {
    // The block is made on the first call with create set and belongs to uiData until
    // uiStamp_FreeSheetState. It is zeroed, so a new state has null pointers, zero counts and no
    // dialog marked open, which the clean-up functions rely on. Even with create set the result is
    // NULL when memory runs out.
    uiData* data = uiGetUiData(window);
    if (data == nullptr)
        return nullptr;
    if (data->stampDialogs == nullptr && create) {
        auto* state = static_cast<uiStampSheetState*>(qdlib_MemAlloc(sizeof(uiStampSheetState)));
        if (state != nullptr)
            std::memset(state, 0, sizeof *state);
        data->stampDialogs = state;
    }
    return static_cast<uiStampSheetState*>(data->stampDialogs);
}

namespace {

// Frees each name, then the array of names and the array of fonts, and resets the fields so that
// the list reads as empty and can be built again. The names are walked by nameCount, so that count
// must cover exactly the entries that were allocated.
void l_freeFontList(uiStampSheetState* state) {
    for (DWORD i = 0; state->names != nullptr && i < state->nameCount; ++i)
        qdlib_MemFree(state->names[i]);
    qdlib_MemFree(state->names);
    qdlib_MemFree(state->fonts.fonts);
    state->names = nullptr;
    state->nameCount = 0;
    state->fonts = {};
}

} // namespace

// Takes uiData rather than a window, so it does not depend on a dialog that still exists. The
// contents go before the block that points to them, and stampDialogs is cleared so that a later
// uiStamp_GetSheetState does not return freed memory.
void uiStamp_FreeSheetState(uiData* data) {
    auto* state = data != nullptr ? static_cast<uiStampSheetState*>(data->stampDialogs) : nullptr;
    if (state != nullptr) {
        l_freeFontList(state);
        qdlib_MemFree(state->initialName);
        uiDspCom_DeleteSampleFonts(&state->editor);
        uiDspCom_DeleteSampleFonts(&state->header);
        qdlib_MemFree(state);
        data->stampDialogs = nullptr;
    }
    uiStamp_FreePreviewState(data);
}

// ---- Stamps in the settings -----------------------------------------------------------------------

int uiStampGetInfoFromDevmode(HWND /*dialog*/, Finfo* /*ddd*/, TVKDEVMODE* devmode, PrinterData* printerData,
                              StampInfo* record) {
    // The record is zeroed first and then filled in order, so after a result of 0 it may be half
    // filled and must not be used. The numbers go through DWORD variables because some of the
    // record's fields are only WORD wide.
    if (record == nullptr)
        return 0;
    std::memset(record, 0, sizeof *record);
    DWORD colour = 0, light = 0, frame = 0, position = 0, repeat = 0, index = 0;
    if (!l_getText(kStampName, devmode, printerData, record->name, 33) ||
        !l_getText(kStampText, devmode, printerData, record->text, 65) ||
        !ddm_GetNumber(kColour, devmode, printerData, &colour) ||
        !ddm_GetNumber(kLightColour, devmode, printerData, &light) ||
        !ddm_GetNumber(kFrame, devmode, printerData, &frame) ||
        !ddm_GetNumber(kPosition, devmode, printerData, &position) ||
        !ddm_GetNumber(kRepeat, devmode, printerData, &repeat) ||
        !ddm_GetNumber(kColourIndex, devmode, printerData, &index))
        return 0;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kFont, devmode, printerData, &type, &size, &slot) != DDM_OK ||
        type != DDM_TYPE_LOGFONT || slot == 0)
        return 0;
    // The slot of a font value holds a pointer to the font, not the font itself, so the font is
    // copied into the record, which then stays valid when the settings are rewritten.
    std::memcpy(&record->font, reinterpret_cast<const void*>(slot), sizeof record->font);
    record->color = colour;
    record->transparent = light;
    record->frame = WORD(frame);
    record->position = WORD(position);
    record->tiled = repeat;
    record->colorIndex = WORD(index);
    return 1;
}

// Fetches the whole stamp into a local record before the first write, so a stamp that cannot be
// fetched leaves the settings as they were. The writes are chained and stop at the first failure;
// those already made stay, so after -1 the settings may hold a mix of two stamps. Mode NONE
// empties name and text and leaves colour, font and the other values alone. An empty name counts
// as no name: REGISTERED refuses it, the built-in mode passes it on as null.
int uiStampEntryToDevmode(LPCWSTR name, HWND dialog, int mode, Finfo* ddd, TVKDEVMODE* devmode,
                          PrinterData* printerData) {
    if (mode == UI_STAMP_ENTRY_NONE) {
        return l_setText(kStampName, devmode, printerData, u"") &&
                       l_setText(kStampText, devmode, printerData, u"")
                   ? 0
                   : UI_STAMP_ENTRY_WRITE_FAILED;
    }
    StampInfo record{};
    const LPCWSTR wanted = name != nullptr && name[0] != 0 ? name : nullptr;
    if (mode == UI_STAMP_ENTRY_REGISTERED) {
        if (wanted == nullptr ||
            qdStamp_GetStampInfo(l_printer(dialog), wanted, &record, FALSE, ddd) != QDSTAMP_OK)
            return UI_STAMP_ENTRY_NOT_FETCHED;
    } else if (qdStamp_GetStampInfo(l_printer(dialog), wanted, &record, TRUE, ddd) != QDSTAMP_OK) {
        return UI_STAMP_ENTRY_NOT_FETCHED;
    }
    // The name holds up to 32 characters and the text up to 64. Terminating both here bounds the
    // length count in l_setText, even if a fetched field is filled to its end.
    record.name[32] = 0;
    record.text[64] = 0;
    DDMSLOT font = reinterpret_cast<DDMSLOT>(&record.font);
    // The font first: its fields overlap the font-name, size and angle settings.
    const bool written =
        ddm_SetValue(kFont, devmode, printerData, DDM_TYPE_LOGFONT, sizeof record.font, &font) == DDM_OK &&
        l_setText(kStampName, devmode, printerData, record.name) &&
        l_setText(kStampText, devmode, printerData, record.text) &&
        ddm_SetNumber(kColour, devmode, printerData, record.color) &&
        ddm_SetNumber(kLightColour, devmode, printerData, record.transparent) &&
        ddm_SetNumber(kFrame, devmode, printerData, record.frame) &&
        ddm_SetNumber(kPosition, devmode, printerData, record.position) &&
        ddm_SetNumber(kRepeat, devmode, printerData, record.tiled) &&
        ddm_SetNumber(kColourIndex, devmode, printerData, record.colorIndex);
    return written ? 0 : UI_STAMP_ENTRY_WRITE_FAILED;
}

// Compares the settings' stamp with the stored one of the same name. An empty name means no stamp
// and counts as settled. A stamp that is not stored is added after a notice if the store accepts
// it, otherwise the settings drop it. If both exist but differ, OK writes the settings' version to
// the store and Cancel brings the stored version into the settings. A box that could not be shown
// changes neither side and gives 0.
int uiStampCheck(HWND dialog, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    uiData* data = uiGetUiData(dialog);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (data == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData))
        return 0;
    StampInfo record{};
    if (!uiStampGetInfoFromDevmode(dialog, data->ddd, devmode, printerData, &record))
        return 0;
    if (record.name[0] == 0)
        return 1;
    switch (qdStamp_AdjustmentCheck(data->printer, &record, data->ddd)) {
        case QDSTAMP_OK:
            return 1;
        case QDSTAMP_NOT_STORED:
            if (qdStamp_RegistrationCheck(data->printer, record.name, data->ddd) == QDSTAMP_OK) {
                // This is a notice and not a question: it has just an OK button, and the stamp is
                // stored whatever the box returns.
                l_box(dialog, kMsgWillStore, MB_OK | MB_ICONEXCLAMATION);
                if (qdStamp_Registration(data->printer, &record, data->ddd) != QDSTAMP_OK)
                    return 0;
                l_rebuildList(dialog);
                return 1;
            }
            l_box(dialog, kMsgCannotStore, MB_OK | MB_ICONEXCLAMATION);
            return uiStampEntryToDevmode(nullptr, dialog, UI_STAMP_ENTRY_NONE, data->ddd, devmode,
                                         printerData) == 0;
        case QDSTAMP_DIFFERS:
            switch (l_box(dialog, kMsgDiffers, MB_OKCANCEL | MB_ICONEXCLAMATION)) {
                case IDOK:
                    return qdStamp_Registration(data->printer, &record, data->ddd) == QDSTAMP_OK;
                case IDCANCEL:
                    return uiStampEntryToDevmode(record.name, dialog, UI_STAMP_ENTRY_REGISTERED, data->ddd,
                                                 devmode, printerData) == 0;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

// Wider than the nine settings that uiStampEntryToDevmode writes. It also holds settings that
// change along with them, such as the face name 305, which overlaps the font 304.
const WORD uiStampChangedIds[UI_STAMP_CHANGED_IDS] = {297, 299, 301, 1855, 1287, 302, 303, 1288, 300,
                                                      304, 300, 305, 306,  307,  308, 309, 310,  311,
                                                      312, 313, 314, 315,  316,  317, 318, 319};

BOOL uiAddStampChangedId(uiMsgInfo* info) {
    return uiAddChangedId(info, uiStampChangedIds, UI_STAMP_CHANGED_IDS);
}

BOOL uiStampNameTblUpDate(HWND dialog, uiMsgInfo* info, const UiIdTbl* /*row*/) {
    // The items are renewed before the update flag is set and the ids are added, so a failed
    // rebuild reports no change.
    if (!uiSelectinfoReMake(dialog, kStampDlgNo, kStampList))
        return FALSE;
    static const WORD ids[] = {kStampName, kStampList};
    uiSetUpDateFlag(info, 1);
    return uiAddChangedId(info, ids, 2);
}

// ---- The stamp font list ------------------------------------------------------------------------------

namespace {

// Compares the names exactly, including upper and lower case, so two spellings of one face count
// as different.
bool l_listed(const uiStampSheetState* state, LPCWSTR name) {
    for (DWORD i = 0; i < state->nameCount; ++i)
        if (std::u16string_view(state->names[i]) == std::u16string_view(name))
            return true;
    return false;
}

// Stores its own copy of the name, so the list outlives the font information it was read from.
// room is the number of names allowed; reaching it is a failure, just like running out of memory,
// and the caller then gives up the whole list.
bool l_addName(uiStampSheetState* state, LPCWSTR name, DWORD room) {
    if (state->nameCount >= room)
        return false;
    const size_t n = std::char_traits<char16_t>::length(name);
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc((n + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, name, (n + 1) * sizeof(WCHAR));
    state->names[state->nameCount++] = copy;
    return true;
}

} // namespace

// Collects the face names and makes the item tables of 305 and 358 from them, all or nothing.
// TrueType faces come first and add a font and a name together, so fonts[i] belongs to names[i]
// for each i below fonts.count. Device faces follow with a name alone. With TrueType faces A and B
// and device faces B and C, room is 4, the names become A, B, C and fonts.count is 2.
BOOL uiStampMakeLogfontlist(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, TRUE);
    if (data == nullptr || state == nullptr)
        return FALSE;
    // Drops the previous list first. Without this, entering the page again would overwrite the old
    // pointers and append to the old counts.
    uiStampDeleteLogfontlist(dialog);
    uiStampFontInfo* faces = uiCom_GetStampFontInfo(data->ddd);
    if (faces == nullptr)
        return FALSE;
    const DWORD room = faces->trueTypeCount + faces->deviceCount;
    bool ok = true;
    // The extra element keeps the size above zero when there are no faces. It also gives the loop
    // below a place to write one font beyond room before l_addName notices that the list is full.
    state->fonts.fonts = static_cast<LOGFONTW*>(qdlib_MemAlloc(sizeof(LOGFONTW) * (room + 1)));
    state->names = static_cast<LPWSTR*>(qdlib_MemAlloc(sizeof(LPWSTR) * (room + 1)));
    if (state->fonts.fonts == nullptr || state->names == nullptr)
        ok = false;
    // Vertical faces ("@") are no choice for a stamp or a header.
    for (uiStampFontNode* node = faces->first; ok && node != nullptr; node = node->next) {
        if (node->name == nullptr || node->name[0] == u'@')
            continue;
        state->fonts.fonts[state->fonts.count++] = node->logFont;
        ok = l_addName(state, node->name, room);
    }
    for (DWORD i = 0; ok && i < faces->deviceCount; ++i) {
        LPCWSTR name = faces->deviceNames[i];
        if (name[0] != 0 && name[0] != u'@' && !l_listed(state, name))
            ok = l_addName(state, name, room);
    }
    // Done with on success and failure alike: the fonts were copied by value and the names by
    // l_addName, so nothing kept here points into faces.
    uiCom_FreeStampFontInfo(faces);
    HINSTANCE module = uiGetDlgHInst(dialog);
    auto** names = const_cast<LPCWSTR*>(reinterpret_cast<LPWSTR const*>(state->names));
    if (ok) {
        CdmSelectItemInfo* made = nullptr;
        ok = uiTabSelInfoMakeTbl(dialog, module, data->ddd, kStampFace, state->nameCount, names, &made) == 0;
        if (ok && uiTabSelInfoMakeTbl(dialog, module, data->ddd, kHeaderFace, state->nameCount, names,
                                      &made) != 0) {
            // The first table already exists when the second one fails. It has to be taken back
            // here because tablesWindow is not set yet, so uiStampDeleteLogfontlist would not
            // remove it.
            uiTabFreeSelInfoByAppointDdmId(dialog, kStampFace);
            ok = false;
        }
    }
    if (!ok) {
        l_freeFontList(state);
        return FALSE;
    }
    // Set last, as the sign that both tables exist. It also records which window's sheet holds
    // them, since the list may later be dropped through another window.
    state->tablesWindow = dialog;
    return TRUE;
}

// Removes the item tables before the names they were made from. Calling it again, or without a
// state, does no harm: tablesWindow is cleared after the tables are removed and l_freeFontList
// resets its fields.
void uiStampDeleteLogfontlist(HWND dialog) {
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, FALSE);
    if (state == nullptr)
        return;
    if (state->tablesWindow != nullptr) {
        uiTabFreeSelInfoByAppointDdmId(state->tablesWindow, kStampFace);
        uiTabFreeSelInfoByAppointDdmId(state->tablesWindow, kHeaderFace);
        state->tablesWindow = nullptr;
    }
    l_freeFontList(state);
}

// ---- Page slots -------------------------------------------------------------------------------------

namespace {

// The hidden-mark button: shown when the hidden-mark library serves this model.
void local_kwz_DspChangeBtn(HWND dialog, uiData* data, TVKDEVMODE* devmode, PrinterData* printerData) {
    WCHAR model[128] = {};
    const int available = l_getText(kModelName, devmode, printerData, model, 128)
                              ? kwz_ctrl_IsAvailable(uiData_GetDDDCapabilities(data), model)
                              : 0;
    // Only the answer 1 shows the button. A model name that cannot be read counts as 0, and any
    // other answer hides the button as well.
    uiUpdateDisplayByConstAction(GetDlgItem(dialog, 1547), available == 1 ? kActionShown : kActionHidden);
}

} // namespace

INT_PTR uiDlgStamp_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                              uiDspPrpInfo* dispatch) {
    // The common initialisation comes first, since the steps below read the settings through the
    // window. The result of the stamp check is not used, so the page opens even if the stamp could
    // not be settled.
    const INT_PTR result = uiMsg_InitDialogRoot(dialog, message, wParam, lParam, dlgNo, dispatch);
    uiData* data = uiGetUiData(dialog);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (data != nullptr && uiGetDdmPrtDataByHDlg(dialog, &devmode, &printerData)) {
        local_kwz_DspChangeBtn(dialog, data, devmode, printerData);
        uiStampCheck(dialog, message, wParam, lParam);
    }
    return result;
}

INT_PTR uiDlgStamp_SetActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                             uiDspPrpInfo* dispatch) {
    // The font list has to exist before the common handling activates the page, so that the tables
    // of 305 and 358 are in place by then. A failure here does not stop the activation.
    uiStampMakeLogfontlist(dialog);
    return uiMsg_SetActive(dialog, message, wParam, lParam, dlgNo, dispatch);
}

namespace {

// The font list goes with the page, but stays while a dialog of the tab is open: the
// editor and the header dialog choose their fonts from it.
void l_leave(HWND dialog) {
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, FALSE);
    if (state != nullptr && !state->subDialogOpen)
        uiStampDeleteLogfontlist(dialog);
}

} // namespace

INT_PTR uiDlgStamp_KillActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                              uiDspPrpInfo* dispatch) {
    const INT_PTR result = uiMsg_KillActive(dialog, message, wParam, lParam, dlgNo, dispatch);
    // A result other than 0 means that the page is not left, for instance because a form name was
    // refused. The font list must then stay, so it is given up only after the common handling has
    // agreed.
    if (result == 0)
        l_leave(dialog);
    return result;
}

INT_PTR uiDlgStamp_Apply(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                         uiDspPrpInfo* dispatch) {
    const INT_PTR result = uiMsg_Apply(dialog, message, wParam, lParam, dlgNo, dispatch);
    if (result == 0)
        l_leave(dialog);
    return result;
}

INT_PTR uiDlgStamp_Reset(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                         uiDspPrpInfo* dispatch) {
    const INT_PTR result = uiMsg_Reset(dialog, message, wParam, lParam, dlgNo, dispatch);
    // On Reset the list is dropped whatever the result and without looking at subDialogOpen,
    // unlike on the other two ways out.
    uiStampDeleteLogfontlist(dialog);
    return result;
}

INT_PTR CALLBACK uiDlgStamp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // The lookup yields the standard handler and its slot number. The replacements below put in
    // the tab's own functions for slots 1 to 5, so they must stand between this lookup and the
    // final call. A message without a handler returns FALSE, which leaves it to the dialog
    // manager.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_ROOT_TAB, &handler, &slot))
        return FALSE;
    uiMsg_ReplaceMsgFnc(uiDlgStamp_InitDialog, 1, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgStamp_SetActive, 2, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgStamp_KillActive, 3, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgStamp_Reset, 4, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgStamp_Apply, 5, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, kStampDlgNo, UI_WIND_ROOT_TAB, handler);
}

// ---- Stamp list, New, Edit and Delete --------------------------------------------------------------

UI_STAMP_HANDLER(uiStamplist) {
    if (info == nullptr || row == nullptr)
        return 0;
    HWND dialog = info->dialog;
    if (l_command(message, wParam, LBN_DBLCLK)) {
        HWND edit = GetDlgItem(dialog, kEditButton);
        // A double click acts as a click on the Edit button, and only while that button is
        // enabled. The click is posted rather than sent, so this notification finishes before the
        // editor opens.
        if (edit != nullptr && IsWindowEnabled(edit))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kEditButton, BN_CLICKED),
                         reinterpret_cast<LPARAM>(edit));
        return 0;
    }
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The update flag tells that the common handler has stored a new choice. At that point just
    // the name has changed, so the rest of the stamp is fetched to match it.
    if (uiGetUpDateFlag(info) && (message == WM_COMMAND || message == WM_VKEYTOITEM)) {
        // A local copy of the name is needed because uiStampEntryToDevmode rewrites the very
        // setting it comes from. An empty name selects the mode without a stamp.
        WCHAR name[33] = {};
        l_getText(kStampName, info->devmode, info->printerData, name, 33);
        uiStampEntryToDevmode(name, dialog, name[0] != 0 ? UI_STAMP_ENTRY_REGISTERED : UI_STAMP_ENTRY_NONE,
                              info->ddd, info->devmode, info->printerData);
        uiAddStampChangedId(info);
    }
    return result;
}

UI_STAMP_HANDLER(uiStampNewEditButton) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    uiStampSheetState* state = uiStamp_GetSheetState(dialog, TRUE);
    // Opening a dialog can make the page handle a leave notification. This flag makes
    // uiDspEditCheckOnKillActive skip its strict name check meanwhile, so an empty form name does
    // not get in the way. uiDspEditUseFormName clears it again.
    uiData_SetSkipNULLCheck(data, 1);
    if (state != nullptr)
        state->subDialogOpen = 1;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // The state is fetched anew because the dialog has run in between. The initial name belongs to
    // one run of the editor and is freed here, so the next run does not find an old one.
    if ((state = uiStamp_GetSheetState(dialog, FALSE)) != nullptr) {
        state->subDialogOpen = 0;
        qdlib_MemFree(state->initialName);
        state->initialName = nullptr;
    }
    // Runs after each click, whatever the dialog's result was, so the list is renewed and 297 and
    // 298 are reported even if the user cancelled.
    uiStampNameTblUpDate(dialog, info, row);
    return result;
}

// Asks the store whether the stamp may be deleted before it asks the user, and clears the settings
// only after the store has really deleted it. Each earlier way out returns 0 with settings and
// store unchanged. The list is renewed last, when the stamp is gone from the store.
UI_STAMP_HANDLER(uiStampDelete) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    HWND dialog = info->dialog;
    WCHAR name[33] = {};
    if (!l_getText(kStampName, info->devmode, info->printerData, name, 33) || name[0] == 0)
        return 0;
    HANDLE printer = l_printer(dialog);
    if (qdStamp_EliminationCheck(printer, name, info->ddd) != QDSTAMP_OK)
        return 0;
    if (l_box(dialog, kMsgDelete, MB_OKCANCEL | MB_ICONEXCLAMATION, static_cast<LPCWSTR>(name)) != IDOK)
        return 0;
    if (qdStamp_Elimination(printer, name, info->ddd) != QDSTAMP_OK)
        return 0;
    uiStampEntryToDevmode(nullptr, dialog, UI_STAMP_ENTRY_NONE, info->ddd, info->devmode, info->printerData);
    uiAddStampChangedId(info);
    uiStampNameTblUpDate(dialog, info, row);
    SetFocus(GetDlgItem(dialog, kListControl));
    return 0;
}

// ---- Form controls ----------------------------------------------------------------------------------

BOOL local_FormUnvisible(uiMsgInfo* info, UINT message, WPARAM /*wParam*/, LPARAM lParam,
                         const UiIdTbl* row) {
    // Acts just on activation messages and when the device lacks the form capability; in all other
    // cases it returns FALSE and leaves the control alone.
    if (info == nullptr || row == nullptr || !l_activation(message, lParam))
        return FALSE;
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr || uiCom_CheckCapability(data, kFormCapability))
        return FALSE;
    HWND control = GetDlgItem(info->dialog, row->controlId);
    if (control != nullptr) {
        EnableWindow(control, FALSE);
        ShowWindow(control, SW_HIDE);
    }
    // Pairs each control with its setting, so the setting's display action becomes hidden along
    // with the window. For control 1544, for example, setting 339 is hidden. A control without an
    // entry is still disabled and hidden, but no setting is touched.
    static const struct {
        int control;
        WORD setting;
    } kFormFunctions[] = {{1537, kFormRegister},
                          {1539, kFormDirectory},
                          {1542, kFormRegName},
                          {1544, kFormUse},
                          {1546, kFormUseName}};
    for (const auto& entry : kFormFunctions)
        if (entry.control == row->controlId)
            uiTabSetFuncConstAction(info->dialog, entry.setting, kActionHidden);
    return TRUE;
}

UI_STAMP_HANDLER(uiStpDsp_CommonFormUnvisible) {
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    // Comes after the common handler, so a control that the handler has just shown is hidden again
    // on a device without form support.
    local_FormUnvisible(info, message, wParam, lParam, row);
    return result;
}

namespace {

// A form-name edit at page leave: with its check box on, the name is committed with its
// rules (an empty name keeps the page); else the edit's own handling.
INT_PTR uiDspEditCheckOnKillActive(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                   const UiIdTbl* row, const void* typeParam, WORD checkSetting) {
    // The strict check needs three things: the page is being left, the skip flag is off, and the
    // check box setting reads exactly 1. If that setting cannot be read, on stays 0 and the common
    // handler takes the message.
    uiData* data = uiGetUiData(info->dialog);
    DWORD on = 0;
    if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_KILLACTIVE) &&
        !uiData_GetSkipNULLCheck(data) &&
        ddm_GetNumber(checkSetting, info->devmode, info->printerData, &on) && on == 1) {
        const auto* table = static_cast<const EditTbl*>(typeParam);
        const INT_PTR keep = uiEditKillActive(info, message, wParam, lParam, row, table,
                                              table != nullptr ? table->info : nullptr, TRUE);
        uiEditFreeEditData(info, row);
        return keep;
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}

} // namespace

UI_STAMP_HANDLER(uiDspEditFormName) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result =
        uiDspEditCheckOnKillActive(info, message, wParam, lParam, row, typeParam, kFormRegister);
    local_FormUnvisible(info, message, wParam, lParam, row);
    return result;
}

UI_STAMP_HANDLER(uiDspEditUseFormName) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result =
        uiDspEditCheckOnKillActive(info, message, wParam, lParam, row, typeParam, kFormUse);
    // Clears the flag set by the stamp and header buttons, after this edit has handled its
    // message, so the strict name check applies again from then on.
    uiData_SetSkipNULLCheck(uiGetUiData(info->dialog), 0);
    local_FormUnvisible(info, message, wParam, lParam, row);
    return result;
}

UI_STAMP_HANDLER(uiDspBtnFormReEnt) {
    if (info == nullptr || row == nullptr)
        return 0;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if (message != WM_COMMAND) {
        local_FormUnvisible(info, message, wParam, lParam, row);
        return result;
    }
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Both buffers start zeroed because the results of l_getText are not looked at. An unreadable
    // name is then empty and is refused below; an unreadable folder is empty as well. The name
    // holds up to 9 characters.
    WCHAR name[10] = {};
    WCHAR directory[257] = {};
    l_getText(kFormRegName, info->devmode, info->printerData, name, 10);
    l_getText(kFormDirectory, info->devmode, info->printerData, directory, 257);
    bool early = false;
    if (name[0] == 0 || !FormRent_IsSafeName(name)) {
        // The name's own rules: the shortest and the longest name of the field.
        CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, kFormRegName);
        LPCWSTR title = selInfo != nullptr && selInfo->funcName != nullptr ? selInfo->funcName : u"";
        // The cursor is restored before a message box appears, here and after the sending, so the
        // wait cursor does not stay while the user has to answer.
        SetCursor(previous);
        l_box(dialog, kMsgRegName, MB_OK | MB_ICONEXCLAMATION, title, 1, int(EditInfoFormRegName.maxLength));
        SetFocus(GetDlgItem(dialog, kRegNameEdit));
        early = true;
    } else {
        std::u16string path = directory;
        // Adds the separator only where it is missing: folder C:\forms and name ab give
        // C:\forms\ab. followed by the extension from resource 451. A folder that already ends in
        // a backslash is used as it is.
        if (path.empty() || path.back() != u'\\')
            path += u'\\';
        path += name;
        path += u'.';
        WCHAR extension[16] = {};
        LoadStringW(uiGetDlgHInst(dialog), kFormExtension, extension, 16);
        path += extension;
        // The form goes to the printer only from a folder that exists.
        const int sent = uiComExistDir(directory) && data != nullptr
                             ? FormReEntry_NT(info->ddd, info->devmode, info->printerData, path.c_str(),
                                              data->printerName, data->portName)
                             : FORMRENT_NO_FILE;
        SetCursor(previous);
        if (sent == FORMRENT_NO_FILE) {
            l_box(dialog, kMsgNoFormFile, MB_OK | MB_ICONEXCLAMATION);
            SetFocus(GetDlgItem(dialog, kRegNameEdit));
        } else if (sent != FORMRENT_OK) {
            early = true;
        }
    }
    if (!early)
        local_FormUnvisible(info, message, wParam, lParam, row);
    return result;
}

// ---- Header and hidden-mark buttons ------------------------------------------------------------------

UI_STAMP_HANDLER(uiStpDsp_HeaderBtn) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message != WM_COMMAND)
        return l_default(info, message, wParam, lParam, row, typeParam);
    // Same preparation as for the stamp editor: the skip flag and subDialogOpen are set before the
    // common handler opens the dialog, which keeps the font list alive. No stamp changes here, so
    // the stamp list is not renewed.
    uiData_SetSkipNULLCheck(uiGetUiData(info->dialog), 1);
    uiStampSheetState* state = uiStamp_GetSheetState(info->dialog, TRUE);
    if (state != nullptr)
        state->subDialogOpen = 1;
    const INT_PTR result = l_default(info, message, wParam, lParam, row, typeParam);
    if ((state = uiStamp_GetSheetState(info->dialog, FALSE)) != nullptr)
        state->subDialogOpen = 0;
    return result;
}

// Works on the sheet's current settings. Both OK and Cancel give 1, so a caller cannot tell from
// the result whether anything changed. Once the handle has been obtained, each path runs down to
// its release.
int local_kwz_OpenUI(HWND dialog, LPCWSTR printerName, LPCWSTR modelName) {
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    if (table == nullptr || printerName == nullptr || modelName == nullptr)
        return 0;
    SettingData* current = &table->current;
    KWZHandle* handle = nullptr;
    if (kwz_ctrl_GetHandle(printerName, modelName, 0, &handle) != KWZ_DONE || handle == nullptr)
        return 0;
    KWZDrvAttrList list{};
    // The list passes the current settings to the library and is deleted right after registration.
    // If it cannot be made, the dialog still opens, just without these attributes.
    if (kwz_ctrl_CreateDrvAttrList(handle, current->devmode, current->printerData, &list) == KWZ_DONE) {
        kwz_ctrl_RegisterDrvAttrList(handle, &list);
        kwz_ctrl_DeleteDrvAttrList(&list);
    }
    // The blob borrows the settings' data without copying it, so the old block must stay alive
    // until the dialog has returned.
    const KWZBlob blob{current->kwzSize, current->kwzData};
    KWZBlob chosen{};
    int use = 0;
    const int answer = kwz_ctrl_OpenUI(dialog, handle, &blob, &chosen, &use);
    int done = 0;
    if (answer == KWZ_OPENUI_OK) {
        // The old block is freed only after OK, and the settings then own the chosen one. That
        // block is later released by this same qdlib_MemFree, so it has to come from the matching
        // allocator.
        qdlib_MemFree(current->kwzData);
        current->kwzData = chosen.pData;
        current->kwzSize = chosen.dwSize;
        ddm_SetNumber(kKwzPrint, current->devmode, current->printerData, use == 1 ? 1 : 0);
        done = 1;
    } else if (answer == KWZ_OPENUI_CANCEL) {
        done = 1;
    }
    kwz_ctrl_ReleaseHandle(handle);
    return done;
}

UI_STAMP_HANDLER(uiStpDsp_OstrivaneBasicBtn) {
    if (info == nullptr || row == nullptr)
        return 0;
    if (message == WM_COMMAND) {
        uiData* data = uiGetUiData(info->dialog);
        WCHAR model[128] = {};
        if (data != nullptr && data->printerName != nullptr &&
            l_getText(kModelName, info->devmode, info->printerData, model, 128)) {
            // The printer's own name, as the spooler knows it.
            std::u16string printer = data->printerName;
            DWORD needed = 0;
            GetPrinterW(data->printer, 2, nullptr, 0, &needed);
            if (needed > 0) {
                auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(needed));
                if (block != nullptr && GetPrinterW(data->printer, 2, block, needed, &needed)) {
                    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2W*>(block);
                    // pPrinterName points into the block, so the name is copied into the string
                    // before the block is freed.
                    if (level2->pPrinterName != nullptr)
                        printer = level2->pPrinterName;
                }
                qdlib_MemFree(block);
            }
            if (local_kwz_OpenUI(info->dialog, printer.c_str(), model)) {
                static const WORD ids[] = {kKwzPrint};
                // Setting 1339 is reported as changed after Cancel too, because local_kwz_OpenUI
                // returns 1 for both answers.
                uiSetUpDateFlag(info, 1);
                uiAddChangedId(info, ids, 1);
            }
        }
    }
    return l_default(info, message, wParam, lParam, row, typeParam);
}
