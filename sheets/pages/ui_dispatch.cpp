// The message dispatch of the sheets and its shared handlers.
#include "framework/ui_dispatch.h"

#include <initializer_list>
#include <string>

#include "controls/ui_controls.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "helpers/ui_units.h"
#include "qdlib/qdlib_memory.h"
#include "winapi/property_sheets.h"
#include "winapi/shell.h"

namespace {

// Carries a dialog message to the code that answers it. The message, and for a notification its
// code, gives a slot number. The dialog's kind picks one of three handler tables, and the handler
// in that slot runs with a dispatch record that lives for this one call. Handlers either act on
// the dialog as a whole or pass the message on to its control rows, to all of them or to the one
// it concerns. Initialisation has to come first, because it ties the parameter table to the window
// and builds the working tables of the rows.
constexpr UINT kMessageAllConstMsg = 711; // template of the whole-record check's text
constexpr UINT kCaptionAllConstMsg = 265; // caption of its boxes
constexpr int kCaptionChars = 128;
// Setting a maximum width also lets the tool-tip control break long texts into several lines.
constexpr int kToolTipWidth = 256;
// Messages the index lists that the window system never sends.
constexpr WORD kQueryNewPalette = 783;
constexpr WORD kPaletteChanged = 785;
constexpr WORD kMouseMove = 512;

} // namespace

// The slot is a position in the handler tables below, so a new row needs its place there too. The
// walk ends at message 0. Notification codes are negative numbers kept as their low 16 bits: a
// code of -200 is stored as 65336, and the search cuts the incoming code the same way.
const uiMessageIndexRow MessageIndex[] = {
    {WM_COMMAND, 0, 0},
    {WM_INITDIALOG, 0, 1},
    {WM_NOTIFY, WORD(PSN_SETACTIVE), 2},
    {WM_NOTIFY, WORD(PSN_KILLACTIVE), 3},
    {WM_NOTIFY, WORD(PSN_RESET), 4},
    {WM_NOTIFY, WORD(PSN_APPLY), 5},
    {WM_NOTIFY, WORD(PSN_HELP), 6},
    {WM_NOTIFY, WORD(TCN_SELCHANGE), 7},
    {WM_VSCROLL, 0, 8},
    {WM_HSCROLL, 0, 9},
    {WM_HELP, 0, 10},
    {WM_CONTEXTMENU, 0, 11},
    {WM_MEASUREITEM, 0, 12},
    {WM_DRAWITEM, 0, 13},
    {WM_ERASEBKGND, 0, 14},
    {WM_VKEYTOITEM, 0, 15},
    {kQueryNewPalette, 0, 16},
    {kPaletteChanged, 0, 17},
    {WM_PAINT, 0, 18},
    {kMouseMove, 0, 19},
    {WM_DESTROY, 0, 20},
    {UI_MSG_GET_DLGNO, 0, 21},
    {UI_MSG_TARGET_1, 0, 22},
    {UI_MSG_TARGET_2, 0, 23},
    {UI_MSG_CONST_MSG, 0, 24},
    {0, 0, 0},
};

// The entries stand in slot order, 0 to 24, and have to agree with MessageIndex. Slots 7, 14 and
// 19 (tab selection, background erase, mouse move) are null, so those messages are recognised but
// answered with 0.
#define UI_SHARED_SLOTS(init, destroy)                                                                       \
    {                                                                                                        \
        uiMsg_SndMsgTargetControl, init, uiMsg_SetActive, uiMsg_KillActive, uiMsg_Reset, uiMsg_Apply,        \
            uiMsg_Help, nullptr, uiMsg_SndMsgTargetControl, uiMsg_SndMsgTargetControl, uiMsg_Help,           \
            uiMsg_Help, uiMsg_MeasureItem, uiMsg_SndMsgTargetControl, nullptr, uiMsg_SndMsgTargetControl,    \
            uiMsg_SndMsgAllControl, uiMsg_SndMsgAllControl, uiMsg_SndMsgAllControl, nullptr, destroy,        \
            uiMsg_GetDlgNo, uiMsg_SndMsgTargetControl, uiMsg_SndMsgTargetControl, uiMsg_DisplayConstMsg      \
    }

// Only this table has an entry for WM_DESTROY, so help is closed when a root page goes and not
// when a child page or sub-dialog does.
const uiMsgFncPtr FncTbl_Root[UI_MSG_SLOTS] = UI_SHARED_SLOTS(uiMsg_InitDialogRoot, uiMsg_Destroy);
const uiMsgFncPtr FncTbl_ChildTab[UI_MSG_SLOTS] = UI_SHARED_SLOTS(uiMsg_InitDialogChildTab, nullptr);
const uiMsgFncPtr FncTbl_ChildDlg[UI_MSG_SLOTS] = UI_SHARED_SLOTS(uiMsg_InitDialogChildDlg, nullptr);

#undef UI_SHARED_SLOTS

// The slot is -1 whenever the search fails. Of the parameters only lParam matters, and only for
// WM_NOTIFY.
BOOL local_GetMsgIndex(UINT message, WPARAM /*wParam*/, LPARAM lParam, int* slot) {
    if (slot == nullptr)
        return FALSE;
    *slot = -1;
    for (const uiMessageIndexRow* row = MessageIndex; row->message != 0; ++row) {
        if (row->message != message)
            continue;
        // Several rows share WM_NOTIFY, so a row with another code is passed over and the search
        // goes on. A null header matches none of them.
        if (message == WM_NOTIFY) {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header == nullptr || WORD(header->code) != row->code)
                continue;
        }
        *slot = row->slot;
        return TRUE;
    }
    return FALSE;
}

// TRUE means that the message has a slot, not that there is a handler: for an empty slot the
// handler is null, and uiMsg_CallMsgFnc then returns 0. An unknown kind gives FALSE and leaves the
// slot as the caller had it.
BOOL uiMsg_GetMsgFncTemplete(UINT message, WPARAM wParam, LPARAM lParam, WORD kind, uiMsgFncPtr* handler,
                             int* slot) {
    if (handler == nullptr || slot == nullptr)
        return FALSE;
    *handler = nullptr;
    const uiMsgFncPtr* table = kind == UI_WIND_ROOT_TAB    ? FncTbl_Root
                               : kind == UI_WIND_CHILD_TAB ? FncTbl_ChildTab
                               : kind == UI_WIND_CHILD_DLG ? FncTbl_ChildDlg
                                                           : nullptr;
    if (table == nullptr || !local_GetMsgIndex(message, wParam, lParam, slot))
        return FALSE;
    *handler = table[*slot];
    return TRUE;
}

// Meant to stand between the table lookup and the call, to put another handler in one slot. TRUE
// means only that the arguments were in range: with replaceSlot 2, slot 2 gets the new handler,
// while slot 3 keeps its own and still returns TRUE.
BOOL uiMsg_ReplaceMsgFnc(uiMsgFncPtr newHandler, int replaceSlot, uiMsgFncPtr* handler, int slot) {
    if (replaceSlot < 0 || slot < 0 || replaceSlot >= UI_MSG_SLOTS || slot >= UI_MSG_SLOTS ||
        handler == nullptr)
        return FALSE;
    if (replaceSlot == slot)
        *handler = newHandler;
    return TRUE;
}

// Builds what a handler needs, calls it and cleans up. The dispatch record and the message
// information are on this stack frame, so a handler may not keep pointers to them after it
// returns.
INT_PTR uiMsg_CallMsgFnc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo, WORD kind,
                         uiMsgFncPtr handler) {
    if (handler == nullptr)
        return 0;
    uiDspPrpInfo dispatch{};
    dispatch.windKind = kind;
    // The result is not checked. For WM_INITDIALOG the table is not yet tied to the window, so
    // uiInitDialog looks the rows up again and writes them into this same record.
    uiGetControlTblPtrAndNum(dialog, dlgNo, &dispatch.rows, &dispatch.count);
    uiMsgInfo info{};
    HWND parent = nullptr;
    // A root page asks the window system for its parent; the other kinds take the one recorded in
    // their parameter table, and have null until that table is there.
    if (kind == UI_WIND_ROOT_TAB) {
        parent = GetParent(dialog);
    } else if (uiLParamTbl* table = uiTabGetUiLParamTblPtr(dialog)) {
        parent = table->parent;
    }
    uiInitMsgInfo(&info, dialog, parent, dlgNo, message, kind);
    dispatch.msgInfo = &info;
    const INT_PTR result = handler(dialog, message, wParam, lParam, dlgNo, &dispatch);
    // Frees the changed ids that the handler left behind. A handler that frees the list itself has
    // to set the field to null, as uiMsg_SndMsgTargetControl does, or the list would be freed
    // twice.
    uiFreeChangedIds(info.changedIds);
    return result;
}

// For a message without a slot the result is FALSE, which tells the window system that the dialog
// did not handle it.
INT_PTR uiMsg_DispatchDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo, WORD kind) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, kind, &handler, &slot))
        return FALSE;
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, dlgNo, kind, handler);
}

// ---- Calling rows -------------------------------------------------------------------------

INT_PTR local_SendMsgToTargetCtl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                 const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return 0;
    // The type's standard handler is recorded even when the row has its own, so that a custom
    // handler can call it through the message information. The message is written again because a
    // record may serve a second one: a sub-dialog's is set up for WM_INITDIALOG and then used for
    // its activation.
    info->commonFunc = uiSearchControlFunc(row->type);
    info->message = message;
    uiControlFuncPtr func = row->custom != nullptr ? row->custom : info->commonFunc;
    return func != nullptr ? func(info, message, wParam, lParam, row, row->typeParam) : 0;
}

// Sends the message to the rows in table order and combines their answers. An answer equal to the
// default counts as no answer, and otherwise the last one wins: with default 0, the answers 0, 3,
// 0, 5 give 5.
INT_PTR uiAllControl(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* rows,
                     DWORD count, INT_PTR defaultResult) {
    INT_PTR result = defaultResult;
    for (DWORD i = 0; rows != nullptr && i < count; ++i) {
        const INT_PTR r = local_SendMsgToTargetCtl(info, message, wParam, lParam, &rows[i]);
        if (r == defaultResult)
            continue;
        // A check before OK stops at the first row that objects, so later rows are not asked: the
        // answers 0, 3, 0, 5 give 3 here.
        if (message == UI_MSG_OK_CHECK) {
            result = r;
            break;
        }
        result = r;
    }
    // The field belongs to the row called last, so it must not outlive the walk.
    if (info != nullptr)
        info->commonFunc = nullptr;
    return result;
}

// Finds the row a message is about; null when there is none.
const UiIdTbl* local_GetTargetIdTbl(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                    const UiIdTbl* rows, DWORD count) {
    // These messages carry the control's window in lParam, so rows are compared by window. A
    // scroll message from the dialog's own scroll bar has a null lParam and finds no row.
    if (message == WM_VKEYTOITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
        HWND control = reinterpret_cast<HWND>(lParam);
        for (DWORD i = 0; rows != nullptr && i < count; ++i)
            if (rows[i].controlId != UI_NONE && control != nullptr &&
                GetDlgItem(dialog, rows[i].controlId) == control)
                return &rows[i];
        return nullptr;
    }
    // WM_COMMAND has the control id in the low word and the notification code in the high word;
    // the other messages that get here carry the id as the whole wParam.
    const int id = message == WM_COMMAND ? int(LOWORD(wParam)) : int(wParam);
    // The page's own rows are searched before the common buttons, so a page that has a row for id
    // 1092 handles its OK button itself.
    for (DWORD i = 0; rows != nullptr && i < count; ++i)
        if (rows[i].controlId == id)
            return &rows[i];
    for (const UiIdTbl& row : UiIdTblComButton)
        if (row.controlId == id)
            return &row;
    return nullptr;
}

// ---- Shared handlers ---------------------------------------------------------------------

namespace {

void l_clearRebuild(HWND dialog, int dlgNo) {
    if (uiControlInfo* info = uiGetControlInfoByDlgNo(dialog, dlgNo))
        info->rebuild = 0;
}

// The tool-tip window of the sheet's dialogs of a kind: made by the first of them.
HWND l_makeToolTip(HWND dialog, int width) {
    // The dialog owns this popup window, so the tool tip is destroyed together with the dialog
    // that made it.
    HWND tip = CreateWindowExW(0, u"tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                               uiGetDlgHInst(dialog), nullptr);
    if (tip != nullptr && width > 0)
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, width);
    return tip;
}

// What the constraints engine reads of the sheet behind a window: the unit pair of its
// sheet (millimetres for a window of no sheet).
BOOL l_lookupPaperSizeUnit(HWND page, LPWORD pair) {
    uiData* data = uiGetUiData(page);
    if (data == nullptr) {
        pair[0] = pair[1] = 0;
        return TRUE;
    }
    const uiUnitData unit{data->ddd, data->defaultUnit};
    return uiCom_GetPaperSizeUnit(&unit, pair);
}

// The edit row of the page's shown dialog that shows the setting: among every setting
// its rows can show, or by the one each shows now; its number format in the sheet's unit.
BOOL l_lookupEditControl(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags) {
    return uiEdit_FindEditFormat(page, settingId, byShownIds, decimals, flags);
}

// Handed over at each dialog initialisation by address, so it has to be an object with static
// lifetime.
const uiSheetLookup kFrameworkLookup = {l_lookupPaperSizeUnit, l_lookupEditControl};

// The title of a sub-dialog named by a setting: the item's name without line feeds.
void l_setChildTitle(HWND dialog, uiData* data) {
    // The setting is a one-time request left in the sheet's data, where 0 means that the dialog
    // keeps its title.
    const WORD settingId = uiData_GetChildDlgTitleDdmId(data);
    if (settingId == 0)
        return;
    LPWSTR name = nullptr;
    LPVOID record = nullptr;
    WORD error = 0;
    if (cdddGetSelectItemInfo(data->ddd, settingId, nullptr, nullptr, &name, &record, &error) &&
        name != nullptr) {
        std::u16string title;
        // The line feeds are dropped and not replaced by a space, so "Cover\nSheet" becomes
        // "CoverSheet".
        for (LPCWSTR c = name; *c != 0; ++c)
            if (*c != u'\n')
                title += *c;
        SetWindowTextW(dialog, title.c_str());
    }
    // Freed only after the title has been copied, and also when the lookup failed or gave no name.
    // The request is then cleared, so that the next dialog does not take this title.
    cdddSelectItemInfoFree(record);
    uiData_SetChildDlgTitleDdmId(data, 0);
}

} // namespace

// Checks the whole record once per sheet. It returns 1 when the check ran here and left no first
// text, and 0 when it was skipped, could not start, or has a message waiting.
int local_CheckAllConst(HWND dialog, uiLParamTbl* table) {
    uiData* data = table != nullptr ? table->data : nullptr;
    if (data == nullptr || uiData_GetAllConstCheckDone(data))
        return 0;
    const BOOL documentSheet = (data->sheetKind & UI_SHEET_DOCUMENT) != 0;
    WORD unit[2] = {0, 0};
    if (!uiCom_GetPaperSizeUnit(data, unit))
        return 0;
    // The check is marked as done only on success, so after a failure the next dialog of the sheet
    // tries again.
    if (uiComAllConstCheckCreate(
            uiGetDlgHInst(dialog), data->printer, data->ddd, table->current.devmode, nullptr,
            table->current.printerData, TRUE, UI_ALLCONST_CHECK_DEVMODE | UI_ALLCONST_CHECK_POSTER,
            documentSheet, kMessageAllConstMsg, unit, &data->constCheckTexts, data->marginDefaultPapers)) {
        uiData_SetAllConstCheckDone(data, 1);
    }
    if (data->constCheckTexts != nullptr && data->constCheckTexts->first != nullptr) {
        // Posted rather than sent, so the boxes appear after the dialog has finished its
        // initialisation and not in the middle of it.
        PostMessageW(dialog, UI_MSG_CONST_MSG, 0, 0);
        return 0;
    }
    return 1;
}

INT_PTR uiInitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, uiLParamTbl* table, int dlgNo,
                     uiMsgInfo* info, const UiIdTbl** rows, LPDWORD count, WORD kind) {
    if (table == nullptr || rows == nullptr || count == nullptr)
        return 0;
    // Comes before the lookups below, which are given only the window and must find the sheet
    // through it.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(table));
    uiSheet_SetLookup(&kFrameworkLookup);
    uiData* data = table->data;
    if (data != nullptr)
        l_setChildTitle(dialog, data);
    uiGetControlTblPtrAndNum(dialog, dlgNo, rows, count);
    // Set up a second time because the parent is now known from the table; uiMsg_CallMsgFnc may
    // have had none to give.
    uiInitMsgInfo(info, dialog, table->parent, dlgNo, message, kind);
    local_CheckAllConst(dialog, table);
    if (data != nullptr && uiData_GetToolTip(data, kind) == nullptr)
        uiData_SetToolTip(data, kind, l_makeToolTip(dialog, kToolTipWidth));
    // The rows see WM_INITDIALOG only once their working tables exist. When there are no rows or
    // the tables cannot be made, no row is called and the result is 0.
    if (*rows != nullptr && *count != 0 && uiTabMakeAllDataTbl(dialog, info, table, *rows, *count))
        return uiAllControl(info, message, wParam, lParam, *rows, *count, 0);
    return 0;
}

// A property sheet page gets its page description in lParam, and the parameter table is in that
// description's own lParam field.
INT_PTR uiMsg_InitDialogRoot(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                             uiDspPrpInfo* dispatch) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* table = page != nullptr ? reinterpret_cast<uiLParamTbl*>(page->lParam) : nullptr;
    // The sheet window does not exist yet when the page descriptions are prepared, so the first
    // page to be created fills in the parent. A parent already set is kept.
    if (table != nullptr && table->parent == nullptr)
        table->parent = GetParent(dialog);
    const INT_PTR result = uiInitDialog(dialog, message, wParam, lParam, table, dlgNo, dispatch->msgInfo,
                                        &dispatch->rows, &dispatch->count, dispatch->windKind);
    l_clearRebuild(dialog, dlgNo);
    return result;
}

// Works like the root page, except that the parent is taken as the table has it and is not filled
// in here.
INT_PTR uiMsg_InitDialogChildTab(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                 uiDspPrpInfo* dispatch) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    auto* table = page != nullptr ? reinterpret_cast<uiLParamTbl*>(page->lParam) : nullptr;
    const INT_PTR result = uiInitDialog(dialog, message, wParam, lParam, table, dlgNo, dispatch->msgInfo,
                                        &dispatch->rows, &dispatch->count, dispatch->windKind);
    l_clearRebuild(dialog, dlgNo);
    return result;
}

INT_PTR uiMsg_InitDialogChildDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                 uiDspPrpInfo* dispatch) {
    // A sub-dialog is given the parameter table directly as lParam, without a page description
    // around it.
    auto* table = reinterpret_cast<uiLParamTbl*>(lParam);
    uiInitDialog(dialog, message, wParam, lParam, table, dlgNo, dispatch->msgInfo, &dispatch->rows,
                 &dispatch->count, dispatch->windKind);
    l_clearRebuild(dialog, dlgNo);
    // A plain dialog gets no page activation: it is made up here.
    PSHNOTIFY notify{};
    // Only the sender and the code are filled in, and the structure lives on the stack, so it may
    // be read only during this call. The activation's result is returned in place of the
    // initialisation's.
    notify.hdr.hwndFrom = dialog;
    notify.hdr.code = PSN_SETACTIVE;
    return uiSetActive(dispatch->msgInfo, dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify),
                       dispatch->rows, dispatch->count);
}

INT_PTR uiMsg_SetActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                        uiDspPrpInfo* dispatch) {
    return uiSetActive(dispatch->msgInfo, dialog, message, wParam, lParam, dispatch->rows, dispatch->count);
}

INT_PTR uiMsg_KillActive(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                         uiDspPrpInfo* dispatch) {
    const INT_PTR r =
        uiKillActive(dispatch->msgInfo, dialog, message, wParam, lParam, dispatch->rows, dispatch->count);
    // Set after the rows have run, since messages handled in between can overwrite this value. The
    // system reads it only when the dialog procedure returns nonzero: then 1 keeps the page
    // active, while a return of 0 lets the page go.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return r;
}

INT_PTR uiMsg_Apply(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                    uiDspPrpInfo* dispatch) {
    const INT_PTR r = uiApply(dispatch->msgInfo, dialog, message, wParam, lParam, dispatch->rows,
                              dispatch->count, dispatch->windKind);
    // The same rule as for leaving a page: with a nonzero return the 1 refuses the apply, and with
    // 0 it is ignored.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return r;
}

INT_PTR uiMsg_Reset(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                    uiDspPrpInfo* dispatch) {
    uiReset(dispatch->msgInfo, dialog, message, wParam, lParam, dispatch->rows, dispatch->count,
            dispatch->windKind);
    return 1;
}

INT_PTR uiMsg_Help(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                   uiDspPrpInfo* /*dispatch*/) {
    return uiHelp(dialog, message, wParam, lParam, dlgNo);
}

INT_PTR uiMsg_MeasureItem(HWND /*dialog*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM lParam, int /*dlgNo*/,
                          uiDspPrpInfo* /*dispatch*/) {
    // The window system can ask for item heights before WM_INITDIALOG, when the dialog has no rows
    // yet, so the height is worked out from the control id alone.
    if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))
        item->itemHeight = uiLcbx_SetHeight(int(item->CtlID));
    return 0;
}

// Tells the help program that this window no longer needs it. Without a sheet or a help file there
// is nothing to close, and the result is 1 only when the call fails.
INT_PTR uiMsg_Destroy(HWND dialog, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, int /*dlgNo*/,
                      uiDspPrpInfo* /*dispatch*/) {
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr || data->helpFile[0] == 0)
        return 0;
    return WinHelpW(dialog, data->helpFile, HELP_QUIT, 0) ? 0 : 1;
}

INT_PTR uiMsg_GetDlgNo(HWND /*dialog*/, UINT /*message*/, WPARAM /*wParam*/, LPARAM lParam, int dlgNo,
                       uiDspPrpInfo* /*dispatch*/) {
    // The number goes back through the DWORD that lParam points to. The return value is 0 with or
    // without a pointer, so it says nothing about success.
    if (auto* out = reinterpret_cast<DWORD*>(lParam))
        *out = DWORD(dlgNo);
    return 0;
}

INT_PTR uiMsg_DisplayConstMsg(HWND dialog, UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                              int /*dlgNo*/, uiDspPrpInfo* /*dispatch*/) {
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr || data->constCheckTexts == nullptr)
        return 0;
    WCHAR caption[kCaptionChars + 1] = {};
    // Without a caption no box is shown and the texts are kept, so a later message can still show
    // them.
    if (LoadStringW(uiGetDlgHInst(dialog), kCaptionAllConstMsg, caption, kCaptionChars + 1) <= 0)
        return 0;
    for (LPCWSTR text : {data->constCheckTexts->first, data->constCheckTexts->second})
        if (text != nullptr)
            MessageBoxW(dialog, text, caption, MB_ICONEXCLAMATION);
    // The texts are released once shown, so the same warning does not appear again.
    uiComAllConstCheckDestroy(&data->constCheckTexts);
    return 1;
}

INT_PTR uiMsg_SndMsgAllControl(HWND /*dialog*/, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                               uiDspPrpInfo* dispatch) {
    return uiAllControl(dispatch->msgInfo, message, wParam, lParam, dispatch->rows, dispatch->count, 0);
}

INT_PTR uiMsg_SndMsgTargetControl(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int /*dlgNo*/,
                                  uiDspPrpInfo* dispatch) {
    // Only these messages name a control in a form that local_GetTargetIdTbl can read; the rest
    // return 1 without reaching a row.
    switch (message) {
        case WM_COMMAND:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_VKEYTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case UI_MSG_TARGET_1:
        case UI_MSG_TARGET_2:
            break;
        default:
            return 1;
    }
    const UiIdTbl* row =
        local_GetTargetIdTbl(dialog, message, wParam, lParam, dispatch->rows, dispatch->count);
    if (row == nullptr)
        return 1;
    uiMsgInfo* info = dispatch->msgInfo;
    const INT_PTR result = local_SendMsgToTargetCtl(info, message, wParam, lParam, row);
    // A row's handler does not refresh other controls itself: it sets the flag and gathers the ids
    // of the changed settings, and the display is updated once here. The list is freed and set to
    // null because uiMsg_CallMsgFnc frees whatever is still in the field.
    if (uiGetUpDateFlag(info)) {
        uiUpdateDisplay(info, info->changedIds);
        uiSetUpDateFlag(info, 0);
        uiFreeChangedIds(info->changedIds);
        info->changedIds = nullptr;
    }
    info->commonFunc = nullptr;
    return result;
}

// Serves three requests: the sheet's Help button (WM_NOTIFY) opens the dialog's topic, while F1
// and a right click open the help of one control. The result is 1 even when there is nothing to
// show.
INT_PTR uiHelp(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo) {
    uiData* data = uiGetUiData(dialog);
    const uiControlInfo* info = uiGetControlInfoByDlgNo(dialog, dlgNo);
    if (dlgNo == UI_DLGNO_NONE || info == nullptr || data == nullptr || data->helpFile[0] == 0)
        return 1;
    if (message == WM_NOTIFY) {
        if (info->helpContext != 0)
            WinHelpW(dialog, data->helpFile, HELP_CONTEXT, info->helpContext);
        return 1;
    }
    if (info->helpPairs == nullptr)
        return 1;
    HWND control = nullptr;
    if (message == WM_HELP) {
        const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
        control = help != nullptr ? static_cast<HWND>(help->hItemHandle) : nullptr;
    } else if (message == WM_CONTEXTMENU) {
        // Screen coordinates can be negative on a monitor left of or above the main one, so each
        // half is read as signed: 65526 becomes -10.
        POINT point{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(dialog, &point);
        // A point on no child gives the dialog itself, which matches none of the pairs below, so
        // no help opens.
        control = ChildWindowFromPoint(dialog, point);
    }
    if (control == nullptr)
        return 1;
    // The list holds control id and help id in turn and ends with a control id of 0. The walk only
    // decides whether the control is listed; the help program is given the whole list and finds
    // the topic itself.
    for (const DWORD* pair = info->helpPairs; pair[0] != 0; pair += 2) {
        if (GetDlgItem(dialog, int(pair[0])) != control)
            continue;
        if (message == WM_HELP)
            WinHelpW(control, data->helpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(info->helpPairs));
        else
            WinHelpW(reinterpret_cast<HWND>(wParam), data->helpFile, HELP_CONTEXTMENU,
                     reinterpret_cast<ULONG_PTR>(info->helpPairs));
        break;
    }
    return 1;
}
