// The push-button handler: the kinds that close a sub-dialog, restore defaults, open a
// sub-dialog or a sheet of sub-pages, show help and open a web address. The file choice
// is in buttons_files.cpp.
#include "controls/buttons.h"

#include <cstring>
#include <string>
#include <vector>

#include "constraints/constraints.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "constraints/select_items.h"
#include "winapi/property_sheets.h"
#include "winapi/shell.h"

// ---- Tables --------------------------------------------------------------------------

const uiButtonTbl ButtonNone = {UI_BTN_NONE, nullptr};
// A button of this kind falls to the default branch of uiButtonCommand, so a click does nothing
// there; uiButton still runs its constraint display.
const uiButtonTbl StButtonNone = {UI_BTN_NONE, nullptr};
const uiButtonTbl ButtonFormRegist = {UI_BTN_NONE, nullptr};
const uiButtonTbl ButtonOstrivaneBasic = {UI_BTN_NONE, nullptr};
const uiButtonTbl ButtonGetInfoByADC = {UI_BTN_NONE, nullptr};
const uiButtonTbl ButtonOk = {UI_BTN_OK, nullptr};
const uiButtonTbl ButtonUadOK = {UI_BTN_OK, nullptr};
const uiButtonTbl ButtonUedOK = {UI_BTN_OK, nullptr};
const uiButtonTbl LrvButtonOK = {UI_BTN_OK, nullptr};
const uiButtonTbl StButtonOk = {UI_BTN_OK, nullptr};
const uiButtonTbl IntOKButton = {UI_BTN_OK, nullptr};
const uiButtonTbl ButtonCancel = {UI_BTN_CANCEL, nullptr};
const uiButtonTbl ButtonUedCancel = {UI_BTN_CANCEL, nullptr};
const uiButtonTbl ButtonDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonPboDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonFllDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonOutDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonHdrDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonOptDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ProButtonDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl GrpButtonDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl GrpMonoButtonDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl DtlButtonDefault = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl IntDefaultButton = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl IntDefaultButtonRWC = {UI_BTN_DEFAULT, nullptr};
const uiButtonTbl ButtonHelp = {UI_BTN_HELP, nullptr};
// UI_NONE sends uiButtonCommand to the printer description for the address, not to a string
// resource.
const uiUrlTbl BtnURLJump = {UI_NONE};
const uiButtonTbl ButtonURLJump = {UI_BTN_URL, &BtnURLJump};

namespace {

constexpr WORD kPrinterInfoAddress = 29;
// Longest address taken, without its terminator; the local buffer is one character larger.
constexpr int kUrlChars = 258;
// Both ends belong to the range: uiButtonDefault passes over 0x1001 and 0x110A, but puts 0x110B to
// its default.
constexpr WORD kSkipFirst = 0x1001; // device configuration settings are not reset
constexpr WORD kSkipLast = 0x110A;

// A notification of the property-sheet road to the dialog itself; its answer.
LRESULT l_notify(HWND dialog, UINT code) {
    // The structure can live on the stack because SendMessageW returns after the dialog has
    // handled the notification.
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = code;
    return SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// Fails on a null table as well as on a failed lookup, so callers may hand the rows on without
// another test.
BOOL l_rows(const uiMsgInfo* info, const UiIdTbl** rows, LPDWORD count) {
    return uiGetControlTblPtrAndNum(info->dialog, info->dlgNo, rows, count) && *rows != nullptr;
}

void l_trace(const std::u16string& text) {
    const std::u16string line = u"kavrodhu: " + text + u"\n";
    OutputDebugStringW(line.c_str());
}

// The value of a setting as bytes, for the typed comparison of two readings.
BOOL l_readValue(const uiMsgInfo* info, WORD id, std::vector<BYTE>* out) {
    // Builds a byte string that two readings can be compared by with ==. It starts with the type,
    // so equal bytes of different types still differ. The slot starts at 0 so that no stray bytes
    // enter the comparison if a shorter value is written into it.
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    out->assign(reinterpret_cast<const BYTE*>(&type), reinterpret_cast<const BYTE*>(&type) + sizeof type);
    // The slot of a string holds a pointer, so the characters are copied; comparing slots would
    // compare addresses. A null string adds nothing and so equals an empty one.
    if (type == DDM_TYPE_STRING) {
        const auto* text = reinterpret_cast<const WCHAR*>(slot);
        const size_t n = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
        const auto* p = reinterpret_cast<const BYTE*>(text);
        out->insert(out->end(), p, p + n * sizeof(WCHAR));
    } else if (type == DDM_TYPE_LOGFONT) {
        // Here too the slot is a pointer, and size, as ddm_GetValue left it, gives the number of
        // bytes behind it.
        const auto* p = reinterpret_cast<const BYTE*>(slot);
        if (p != nullptr)
            out->insert(out->end(), p, p + size);
    } else {
        // For the other types the slot is itself the value and is compared at its full width.
        const auto* p = reinterpret_cast<const BYTE*>(&slot);
        out->insert(out->end(), p, p + sizeof slot);
    }
    return TRUE;
}

BOOL l_readValueIn(const SettingData* set, WORD id, std::vector<BYTE>* out) {
    // l_readValue looks at the devmode and the printer data alone, so a message record with just
    // these two set is enough to read from another set.
    uiMsgInfo other{};
    other.devmode = set->devmode;
    other.printerData = set->printerData;
    return l_readValue(&other, id, out);
}

// Turns the ids into a list ended by 0. The terminator is written at index ids.size(), so
// uiAllocChangedIds must reserve one entry more than the count it is given. No ids give a list
// holding just the 0, while null means that the allocation failed.
LPWORD l_idList(const std::vector<WORD>& ids) {
    LPWORD list = uiAllocChangedIds(DWORD(ids.size()));
    if (list == nullptr)
        return nullptr;
    for (size_t i = 0; i < ids.size(); ++i)
        list[i] = ids[i];
    list[ids.size()] = 0;
    return list;
}

} // namespace

// ---- Handler ------------------------------------------------------------------------

INT_PTR uiButton(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    switch (message) {
        case WM_NOTIFY:
            // uiButtonMakeScreen sends this same code to the dialog after a child has closed,
            // which is how the display follows what the child changed.
            if (uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE))
                uiButtonConstCheck(info, row);
            return 0;
        case UI_MSG_UPDATE:
            uiButtonConstCheck(info, row);
            return 0;
        case WM_COMMAND:
            return uiButtonCommand(info, message, wParam, lParam, row,
                                   static_cast<const uiButtonTbl*>(typeParam));
        default:
            return 0;
    }
}

INT_PTR uiButtonConstCheck(uiMsgInfo* info, const UiIdTbl* row) {
    // A dspInfoNum of 0 means that the row has no displayed setting to evaluate.
    if (info == nullptr || row == nullptr || row->dspInfoNum == 0)
        return 0;
    // The evaluation also applies the action to the control; the value returned here is not
    // needed.
    WORD action = 0;
    uiCtl_EvaluateRowConst(info, row, &action);
    return 0;
}

INT_PTR uiButtonCommand(uiMsgInfo* info, UINT, WPARAM, LPARAM, const UiIdTbl* row,
                        const uiButtonTbl* button) {
    if (info == nullptr || row == nullptr)
        return 1;
    if (button == nullptr)
        return 0;
    HWND dialog = info->dialog;
    // The kind is known to the rows while it acts (an edit skips its checks at Cancel).
    const int before = info->buttonKind;
    // The cases below leave by break, not by return, so that the earlier kind is put back after
    // the switch. A return inside a case would leave the rows acting as if this button were still
    // at work.
    uiSetDialogButtonKind(info, int(button->kind));
    switch (button->kind) {
        case UI_BTN_OK:
            uiButtonOK(info, row);
            break;
        case UI_BTN_CANCEL:
            uiButtonCancel(info, row);
            break;
        case UI_BTN_DEFAULT:
            // Moving the focus first lets the control that had it react to losing it before the
            // defaults are written, not after.
            SetFocus(GetDlgItem(dialog, row->controlId));
            uiButtonDefault(info, row);
            break;
        case UI_BTN_DIALOG:
        case UI_BTN_SHEET:
            uiButtonMakeScreen(dialog, info, row, button);
            break;
        case UI_BTN_HELP:
            uiHelp(dialog, WM_NOTIFY, 0, 0, info->dlgNo);
            break;
        case UI_BTN_OPEN_FILE:
        case UI_BTN_SAVE_FILE:
            if (uiButtonOpenFileDialog(dialog, info, row, button) == 1) {
                // The ids of the settings the file dialog wrote are gathered to report them as
                // changed. The path setting counts just when the table names neither a folder nor
                // a name setting: with all three set, the list is folder, name, 0.
                const auto* table = static_cast<const uiOpenFileTbl*>(button->kindTable);
                std::vector<WORD> ids;
                if (table->dirSettingId != 0)
                    ids.push_back(table->dirSettingId);
                if (table->nameSettingId != 0)
                    ids.push_back(table->nameSettingId);
                if (table->pathSettingId != 0 && ids.empty())
                    ids.push_back(table->pathSettingId);
                uiSetUpDateMsgInfo(info, 1, l_idList(ids), row);
            }
            break;
        case UI_BTN_URL: {
            const auto* table = static_cast<const uiUrlTbl*>(button->kindTable);
            if (table == nullptr)
                break;
            std::u16string address;
            // Both sources fill address, so a resource string goes through the same web address
            // check as one from the description.
            if (table->addressStringId != UI_NONE) {
                WCHAR text[kUrlChars + 1] = {};
                if (LoadStringW(uiGetDlgHInst(dialog), UINT(table->addressStringId), text, kUrlChars + 1) > 0)
                    address = text;
            } else if (info->ddd != nullptr) {
                // The returned string belongs to this code: it is copied, cut to kUrlChars, and
                // then released with qdlib_MemFree.
                LPWSTR text =
                    ddd_GetPrinterInfo_orderedString_Indirect(info->ddd->mainContext, kPrinterInfoAddress, 0);
                if (text != nullptr)
                    address.assign(text,
                                   std::min<size_t>(std::char_traits<char16_t>::length(text), kUrlChars));
                qdlib_MemFree(text);
            }
            if (address.empty()) {
                l_trace(u"web button: no address to open");
                break;
            }
            // An address from the description is opened only as a web page: any other
            // scheme or a local path would be run by the shell.
            if (!uiButton_IsSafeWebAddress(address.c_str())) {
                l_trace(u"web button: not a web address, nothing opened: " + address);
                break;
            }
            ShellExecuteW(dialog, u"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            break;
        }
        default:
            break;
    }
    uiSetDialogButtonKind(info, before);
    return 0;
}

// ---- OK and Cancel of a sub-dialog ----------------------------------------------------

int uiButtonOK(uiMsgInfo* info, const UiIdTbl*) {
    // Closes in three stages: all rows are asked, then the dialog is told it loses activation,
    // then it is told to apply. The first two can still stop the closing, and nothing is applied
    // before both have passed.
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!l_rows(info, &rows, &count))
        return 0;
    if (uiAllControl(info, UI_MSG_OK_CHECK, 0, 0, rows, count, 0) != 0) {
        // A row objects: the dialog stays and shows what was changed so far.
        uiSetUpDateFlag(info, 0);
        // The list is freed and its pointer cleared together, so that the next OK does not show or
        // free it again.
        uiUpdateDisplay(info, info->changedIds);
        uiFreeChangedIds(info->changedIds);
        info->changedIds = nullptr;
        return 0;
    }
    // A non-zero answer is a refusal, as with a property sheet page; the dialog then stays open.
    if (l_notify(dialog, PSN_KILLACTIVE) != 0)
        return 0;
    l_notify(dialog, PSN_APPLY);
    // This value comes out of DialogBoxParamW in uiButtonMakeDialog. UI_BTN_OK is 1 and
    // UI_BTN_CANCEL is 2, the same numbers uiButtonMakeTabSheet gives for a sheet.
    EndDialog(dialog, UI_BTN_OK);
    return 1;
}

int uiButtonCancel(uiMsgInfo* info, const UiIdTbl*) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!l_rows(info, &rows, &count))
        return 0;
    // Unlike in uiButtonOK, the answers of the rows and of the notifications are ignored, so no
    // row can hold the dialog open at Cancel.
    uiAllControl(info, UI_MSG_RESET, 0, 0, rows, count, 0);
    l_notify(dialog, PSN_KILLACTIVE);
    l_notify(dialog, PSN_RESET);
    EndDialog(dialog, UI_BTN_CANCEL);
    return 1;
}

// ---- Default ----------------------------------------------------------------------------

int local_CutConstDefaultSetting(uiMsgInfo* info, LPWORD ids, LPDWORD count, const WORD* defaults,
                                 const SettingData* copy) {
    if (info == nullptr || ids == nullptr || count == nullptr || copy == nullptr)
        return 0;
    // Packs the list in place: kept cannot pass i, so no unread entry is overwritten. An id is
    // dropped when it is in defaults and reads the same now as in copy; if either reading fails it
    // stays. With ids 5, 7, 9 and defaults 7, 9, where only 7 is unchanged, the result is 5, 9 and
    // a count of 2.
    DWORD kept = 0;
    for (DWORD i = 0; i < *count; ++i) {
        bool inDefaults = false;
        for (const WORD* d = defaults; d != nullptr && *d != 0; ++d)
            inDefaults = inDefaults || *d == ids[i];
        std::vector<BYTE> now, then;
        if (inDefaults && l_readValue(info, ids[i], &now) && l_readValueIn(copy, ids[i], &then) &&
            now == then)
            continue;
        ids[kept++] = ids[i];
    }
    *count = kept;
    return 1;
}

// Puts the dialog's settings to their defaults, then resolves the constraints this raises, and
// asks the user about settings that moved as a consequence. copyA is the state before all this and
// serves to roll back; copyB is the state right after the defaults and serves to find what the
// constraints moved.
int uiButtonDefault(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = uiGetUiData(dialog);
    uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog);
    if (data == nullptr || table == nullptr || info->devmode == nullptr)
        return 0;
    // The result stays 0 on failure; it becomes 1 once the defaults stand and 2 when the
    // confirmation is answered with 8.
    uiMsgInf_SetCtrRet(info, 0);
    uiData_InitDspUnit(data);

    SettingData copyA{}, copyB{};
    // Freeing after a failed allocation relies on copyA having been zeroed above.
    if (!uiSetDat_AllocSettingData(&copyA) || !uiSetDat_MemcpySettingData(&copyA, &table->current)) {
        uiSetDat_FreeSettingData(&copyA);
        return 0;
    }
    LPWORD defaults = nullptr;
    DWORD defaultNum = 0;
    CdmSkipEntry* skip = nullptr;
    std::vector<WORD> collected;
    bool ok = false;
    bool restored = false;
    // The body runs once; a break jumps to the common roll-back and release below, where ok and
    // restored tell how it ended.
    do {
        if (!uiSetDefaultCurrentDialog(info, info->devmode, info->printerData, &defaultNum, &defaults))
            break;
        // Must come after the defaults are set and before the constraint walk, or
        // local_CutConstDefaultSetting would compare with the wrong state.
        if (!uiSetDat_AllocSettingData(&copyB) || !uiSetDat_MemcpySettingData(&copyB, &table->current))
            break;
        skip = cdmNewSkipArray();
        if (skip == nullptr)
            break;
        // The whole-record check until everything passes; the settings it names are put
        // to their defaults and those that moved are kept for the confirmation.
        WORD lastId = 0;
        // Each round handles one answer of the check: 1 ends the walk, 2 brings a list of settings
        // to reset, anything else is a failure. skip and lastId are kept between the rounds, so
        // they must not be set up again inside the loop.
        bool failed = false;
        for (;;) {
            LPWORD ids = nullptr;
            const int r =
                cdmAllDataConstUpdate(uiGetDlgHInst(dialog), data->printer, data->ddd, info->devmode,
                                      info->printerData, &ids, dialog, skip, &lastId);
            if (r == 1)
                break;
            if (r != 2) {
                failed = true;
                break;
            }
            // A constrained setting whose solutions move nothing leaves nothing to put
            // back: the walk goes on, and the skip array passes it over when it comes again.
            if (ids == nullptr || ids[0] == 0) {
                if (ids != nullptr)
                    GlobalFree(ids);
                continue;
            }
            for (const WORD* id = ids; *id != 0 && !failed; ++id) {
                if (*id >= kSkipFirst && *id <= kSkipLast)
                    continue;
                // The value is read on both sides of the reset, because a setting that already
                // stood at its default has not moved and needs no confirmation.
                std::vector<BYTE> before, after;
                if (!l_readValue(info, *id, &before) ||
                    !cdmSetDefaultData(data->ddd, info->devmode, *id, info->printerData) ||
                    !l_readValue(info, *id, &after)) {
                    failed = true;
                    break;
                }
                // The same id can come back in a later round; it is kept once, so the confirmation
                // does not name it twice.
                bool known = false;
                for (WORD c : collected)
                    known = known || c == *id;
                if (before != after && !known)
                    collected.push_back(*id);
            }
            // Lists from cdmAllDataConstUpdate are released with GlobalFree, unlike the defaults
            // list, which goes to uiFreeChangedIds.
            GlobalFree(ids);
            if (failed)
                break;
        }
        // The output bin is brought up to date after the constraints have settled, and before the
        // comparison and the confirmation, which read the resulting values.
        if (failed || const_UpdateOutputBin(data->ddd, info->devmode, info->printerData) == 0)
            break;
        DWORD n = DWORD(collected.size());
        if (n != 0) {
            // Takes out the settings that the walk left at the value the defaults had given them,
            // so the user is not asked about a change that is no change.
            local_CutConstDefaultSetting(info, collected.data(), &n, defaults, &copyB);
            collected.resize(n);
        }
        if (!collected.empty()) {
            const WORD answer =
                const_ShowChengeDevmodeConfirm(dialog, data->ddd, info->devmode, info->printerData,
                                               collected.data(), WORD(collected.size()));
            // Answer 8 takes everything back at once; restored keeps the roll-back below from
            // running a second time.
            if (answer == 8) {
                uiSetDat_MemcpySettingData(&table->current, &copyA);
                uiMsgInf_SetCtrRet(info, 2);
                restored = true;
                break;
            }
            // Any other answer but 0 counts as a failure: ok stays false and copyA is copied back
            // below.
            if (answer != 0)
                break;
        }
        uiMsgInf_SetCtrRet(info, 1);
        ok = true;
    } while (false);

    LPWORD changed = nullptr;
    if (ok) {
        // Defaults come first, then the settings moved by constraints. An id in both lists appears
        // twice, as duplicates are not removed here.
        std::vector<WORD> all;
        for (const WORD* d = defaults; d != nullptr && *d != 0; ++d)
            all.push_back(*d);
        all.insert(all.end(), collected.begin(), collected.end());
        changed = l_idList(all);
    } else if (!restored) {
        uiSetDat_MemcpySettingData(&table->current, &copyA);
    }
    // Runs on failure too, then with a null list. The changed list is handed over here and not
    // freed in this function, while defaults is.
    uiSetUpDateMsgInfo(info, 1, changed, row);
    uiFreeChangedIds(defaults);
    cdmFreeSkipArray(skip);
    uiSetDat_FreeSettingData(&copyA);
    uiSetDat_FreeSettingData(&copyB);
    return ok ? 1 : 0;
}

// ---- Sub-dialogs and sub-sheets --------------------------------------------------------

INT_PTR uiButtonMakeDialog(HWND dialog, const uiDialogEntry* entry, uiLParamTbl* table) {
    // Uses -1 for a bad entry, as DialogBoxParamW does for a dialog that cannot be created, so
    // callers test one value.
    if (entry == nullptr || entry->templateId == 0 || entry->proc == nullptr || table == nullptr)
        return -1;
    // The call is modal and returns after EndDialog, so table has to live just until then; the
    // dialog procedure gets it as the WM_INITDIALOG parameter.
    return DialogBoxParamW(uiGetDlgHInst(dialog), MAKEINTRESOURCEW(entry->templateId), dialog, entry->proc,
                           reinterpret_cast<LPARAM>(table));
}

namespace {
INT_PTR l_makeTabSheet(HWND dialog, const uiMakeSheetTbl* sheet, uiLParamTbl* table, LPCWSTR title) {
    if (sheet == nullptr || sheet->pages == nullptr || sheet->pageCount == 0 || table == nullptr)
        return -1;
    HINSTANCE module = uiGetDlgHInst(dialog);
    // The header points into this array, which must stay unmoved until PropertySheetW returns.
    std::vector<PROPSHEETPAGEW> pages(sheet->pageCount);
    UINT start = 0;
    for (WORD i = 0; i < sheet->pageCount; ++i) {
        PROPSHEETPAGEW& page = pages[i];
        page = PROPSHEETPAGEW{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_HASHELP;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(sheet->pages[i].templateId);
        page.pfnDlgProc = sheet->pages[i].proc;
        page.lParam = reinterpret_cast<LPARAM>(table);
        // The start page is found by its template id. UI_NONE or an id that no page has leaves
        // start at 0, the first page.
        if (sheet->firstTemplateId != UI_NONE && DWORD(sheet->firstTemplateId) == sheet->pages[i].templateId)
            start = i;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp is an array of page records and not of handles;
    // PSH_NOAPPLYNOW removes the Apply button.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.hwndParent = dialog;
    header.hInstance = module;
    header.pszCaption = title;
    header.nPages = sheet->pageCount;
    header.nStartPage = start;
    header.ppsp = pages.data();
    const INT_PTR r = PropertySheetW(&header);
    // Maps the sheet's own result to the dialog numbers: positive becomes 1 (OK), 0 becomes 2
    // (cancelled), negative becomes -1.
    return r > 0 ? 1 : r == 0 ? 2 : -1;
}
} // namespace

INT_PTR uiButtonMakeTabSheet(HWND dialog, const uiMakeSheetTbl* sheet, uiLParamTbl* table) {
    return l_makeTabSheet(dialog, sheet, table, u"");
}

int uiButtonMakeScreen(HWND dialog, uiMsgInfo* info, const UiIdTbl*, const uiButtonTbl* button) {
    if (info == nullptr || button == nullptr || button->kindTable == nullptr)
        return 0;
    uiData* data = uiGetUiData(dialog);
    uiLParamTbl* parent = uiTabGetUiLParamTblPtr(dialog);
    if (data == nullptr || parent == nullptr)
        return 0;
    const bool isDialog = button->kind == UI_BTN_DIALOG;
    // Both pointers are views of the same kindTable; only the one that matches isDialog may be
    // read.
    const auto* makeDialog = static_cast<const uiMakeDialogTbl*>(button->kindTable);
    const auto* makeSheet = static_cast<const uiMakeSheetTbl*>(button->kindTable);
    if (isDialog && makeDialog->checkFlag == 1) {
        LPWORD changed = nullptr;
        ConstData* constData = const_AllocConstData();
        if (constData == nullptr)
            return 0;
        // A function has no value of its own: its constraint records alone decide.
        if (const_UpdateConstDataX(0, data->printer, data->ddd, info->devmode, info->printerData, nullptr,
                                   WORD(makeDialog->functionId), 0, nullptr, constData, nullptr,
                                   0) != CNST_OK) {
            const_FreeConstData(constData);
            return 0;
        }
        // Result 10 means the constraint refused the opening, which counts as handled (1); result
        // 1 is a failure (0). With any other result the opening goes on once the output bin has
        // been updated.
        const WORD r = const_CheckCnst_CnfmMsg_SetDev(dialog, data->printer, 0, data->ddd, info->devmode,
                                                      info->printerData, WORD(makeDialog->functionId), 0,
                                                      nullptr, &changed, constData);
        const_FreeConstData(constData);
        if (changed != nullptr)
            GlobalFree(changed);
        if (r == 10)
            return 1;
        if (r == 1 || const_UpdateOutputBin(data->ddd, info->devmode, info->printerData) == 0)
            return 0;
    }
    const uiDialogEntry* first = isDialog ? makeDialog->entries : makeSheet->pages;
    if (first == nullptr || first->templateId == 0)
        return 0;
    // The parent can refuse here, before any child data exists. It has to come before the copy
    // below, so that what the rows store on losing activation reaches the child.
    if (l_notify(dialog, PSN_KILLACTIVE) != 0) {
        return 0;
    }

    // The title setting is kept in the shared data while the child is open and set back to 0 after
    // it closes.
    uiData_SetChildDlgTitleDdmId(data, WORD(first->titleSettingId));
    // The child works on sets of its own, made from the parent's; the applied set is passed along
    // just when the parent has one.
    uiLParamTbl* child =
        uiLParamMakeLParamTbl(dialog, data, &parent->current,
                              uiSetDat_IsExistSettingData(&parent->applied) ? &parent->applied : nullptr);
    if (child == nullptr)
        return 0;
    INT_PTR result = -1;
    if (isDialog) {
        result = uiButtonMakeDialog(dialog, first, child);
    } else {
        std::u16string title;
        if (makeSheet->titleStringId != UI_NONE) {
            // Room for 128 characters and the terminator, the same limit to which the title is cut
            // below.
            WCHAR text[129] = {};
            LoadStringW(uiGetDlgHInst(dialog), UINT(makeSheet->titleStringId), text, 129);
            title = text;
        } else if (makeSheet->titleSettingId != 0) {
            // The caption is the function's name in the description, as the button's label.
            LPWSTR name = nullptr;
            LPVOID record = nullptr;
            WORD error = 0;
            // The name is copied, without its line feeds, before the record is freed. A label
            // broken over two lines as "Colour\nBalance" becomes "ColourBalance".
            if (cdddGetSelectItemInfo(data->ddd, WORD(makeSheet->titleSettingId), nullptr, nullptr, &name,
                                      &record, &error) &&
                name != nullptr)
                for (LPCWSTR c = name; *c != 0; ++c)
                    if (*c != u'\n')
                        title += *c;
            if (record != nullptr)
                cdddSelectItemInfoFree(record);
        }
        if (title.size() > 128)
            title.resize(128);
        result = l_makeTabSheet(dialog, makeSheet, child, title.c_str());
    }
    // Whatever the result, the child's sets come back to the parent.
    uiSetDat_MemcpySettingData(&parent->current, &child->current);
    // The child may have an applied set where the parent has none, so the parent's is allocated
    // before the copy.
    if (uiSetDat_IsExistSettingData(&child->applied)) {
        if (!uiSetDat_IsExistSettingData(&parent->applied))
            uiSetDat_AllocSettingData(&parent->applied);
        uiSetDat_MemcpySettingData(&parent->applied, &child->applied);
    }
    // The child's table may go only after both of its sets have been copied back.
    uiLParamDeleteLParamTbl(&child);
    uiData_SetChildDlgTitleDdmId(data, 0);
    // The counterpart of the PSN_KILLACTIVE sent before opening: the parent is active again and
    // its rows can refresh.
    l_notify(dialog, PSN_SETACTIVE);
    // OK and Cancel both count as opened; only -1 is a failure.
    return result == -1 ? 0 : 1;
}

// ---- Web addresses -------------------------------------------------------------------

namespace {

// ASCII only, so a host name with other letters has to be written in its "xn--" form.
bool l_isAlnum(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}
bool l_isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Checks a name label by label within the DNS limits of 253 characters in all and 63 per label.
// label counts the characters since the last dot: "a..b" fails at the second dot, where it is 0.
// An IPv4 literal passes here too, as labels of digits.
bool l_hostName(const char16_t* p, size_t n) {
    if (n == 0 || n > 253)
        return false;
    size_t label = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c == u'.') {
            // The test for an empty label comes first and also covers a leading dot, so p[i - 1]
            // is not read at i = 0.
            if (label == 0 || p[i - 1] == u'-')
                return false;
            label = 0;
            continue;
        }
        if (!l_isAlnum(c) && c != u'-')
            return false;
        if (c == u'-' && label == 0)
            return false;
        if (++label > 63)
            return false;
    }
    // Refuses a trailing dot, which leaves label at 0, and a hyphen at the end.
    return label != 0 && p[n - 1] != u'-';
}

// Judges by characters and counts and does not parse the groups: "::1" passes with 3 characters
// and 2 colons. With a dotted IPv4 tail one colon fewer is allowed, as the tail stands for two
// groups. A zone suffix with a percent sign is refused.
bool l_ipv6(const char16_t* p, size_t n) {
    if (n < 2 || n > 45)
        return false;
    int colons = 0;
    bool dotted = false;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == u':')
            ++colons;
        else if (p[i] == u'.')
            dotted = true;
        else if (!l_isHex(p[i]))
            return false;
    }
    return colons >= 2 && colons <= 7 && (!dotted || colons <= 6);
}

// At most five digits keep v at 99999 or below, so it cannot overflow. "0" and "65536" fail the
// range test; "00080" passes as 80.
bool l_port(const char16_t* p, size_t n) {
    if (n == 0 || n > 5)
        return false;
    unsigned v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < u'0' || p[i] > u'9')
            return false;
        v = v * 10 + unsigned(p[i] - u'0');
    }
    return v >= 1 && v <= 65535;
}

} // namespace

BOOL uiButton_IsSafeHostPort(LPCWSTR text, size_t length, BOOL bareIPv6) {
    if (text == nullptr || length == 0)
        return FALSE;
    if (text[0] == u'[') {
        // In "[::1]:8080" close is 4, the literal is the 3 characters from index 1, and the port
        // is the 4 characters from index 6. A bracket with nothing after it is accepted without a
        // port; "[::1]:" fails on the empty port.
        size_t close = 1;
        while (close < length && text[close] != u']')
            ++close;
        if (close == length || !l_ipv6(text + 1, close - 1))
            return FALSE;
        if (close + 1 == length)
            return TRUE;
        return text[close + 1] == u':' && l_port(text + close + 2, length - close - 2);
    }
    // Must be tried before the split at the first colon, which would cut an IPv6 literal apart.
    // Text that does not fit goes on as a name.
    if (bareIPv6 && l_ipv6(text, length))
        return TRUE;
    // In "printer:9100" colon is 7, so the name has 7 characters and the port 4. Without a colon
    // the whole text is the name.
    size_t colon = 0;
    while (colon < length && text[colon] != u':')
        ++colon;
    if (!l_hostName(text, colon))
        return FALSE;
    return colon == length || l_port(text + colon + 1, length - colon - 1);
}

BOOL uiButton_IsSafeWebAddress(LPCWSTR address) {
    if (address == nullptr)
        return FALSE;
    const std::u16string text = address;
    size_t start = 0;
    auto startsWith = [&](const char16_t* scheme) {
        const size_t n = std::char_traits<char16_t>::length(scheme);
        if (text.size() < n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != scheme[i])
                return false;
        }
        start = n;
        return true;
    };
    if (!startsWith(u"http://") && !startsWith(u"https://"))
        return FALSE;
    size_t end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    if (!uiButton_IsSafeHostPort(text.c_str() + start, end - start, FALSE))
        return FALSE;
    // The rest is a path, query or fragment without blanks, controls, quotes or backslashes.
    for (size_t i = end; i < text.size(); ++i) {
        // The first comparison covers the blank and all control characters below it. Characters
        // beyond ASCII are let through in this part, unlike in the host.
        const char16_t c = text[i];
        if (c <= u' ' || c == 0x7F || c == u'"' || c == u'\\' || c == u'<' || c == u'>' || c == u'`')
            return FALSE;
    }
    return TRUE;
}
