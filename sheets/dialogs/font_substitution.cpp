// The TrueType substitution dialog (dialog 23) of the printer sheet: one row per
// TrueType face of the screen with the printer font that stands in for it, edited in a
// working copy of the printer's table and stored as its "FontSubTable" at OK.
#include <cstring>
#include <string>

#include "ddd/ddd_records.h"
#include "helpers/ui_common.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "printer_data/tt_subst_table.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "tabs/detail_tab.h"
#include "winapi/spooler.h"

namespace {

constexpr int kDlgNoFontSubst = 23;
constexpr int kFaceList = 1223;
constexpr int kPrinterFontList = 1268;
constexpr int kDefaultButton = 1309;
// String resource for the combo's first entry. It sits at index 0, so a combo index and a
// one-based printer font position are the same number throughout this code.
constexpr UINT kNoSubstitution = 81;
constexpr UINT kCaption = 265;
constexpr UINT kCannotStore = 9290;
// In dialog template units, as LB_SETTABSTOPS expects, not in pixels.
constexpr int kTabStop = 115;
// Also the stride of the name array, so reading a name and filling the array must use the same
// value.
constexpr size_t kPrinterFontChars = 32; // a printer font's name with its NUL
constexpr int kRowChars = 256;

uiData* l_data(HWND dialog) {
    return uiGetUiData(dialog);
}

std::u16string l_string(HWND dialog, UINT id) {
    // Zeroed first, so a string that fails to load comes back as an empty text.
    WCHAR text[kRowChars] = {};
    LoadStringW(uiGetDlgHInst(dialog), id, text, kRowChars);
    return text;
}

LPCWSTR l_printerFont(const uiFontEnumInfo* info, WORD oneBased) {
    // Position 0 means no substitution and gives null, as does a position past the last font. The
    // result points into the record's own array and lasts only as long as the record. Position 3,
    // for example, starts 64 characters into the array.
    if (info == nullptr || oneBased == 0 || oneBased > info->dwPrinterFontCount)
        return nullptr;
    return info->pPrinterFontNames + size_t(oneBased - 1) * kPrinterFontChars;
}

// The 1-based position of the printer font named exactly so, 0 for none.
WORD l_printerFontIndex(const uiFontEnumInfo* info, LPCWSTR name) {
    if (name == nullptr)
        return 0;
    // The comparison is exact, including case. A name this printer doesn't have gives 0, the same
    // answer as no substitution.
    for (WORD i = 1; i <= info->dwPrinterFontCount; ++i)
        if (std::u16string_view(l_printerFont(info, i)) == std::u16string_view(name))
            return i;
    return 0;
}

// Every face takes its printer font from the working table.
void l_assignIndexes(uiFontEnumInfo* info) {
    // Only the nodes change here, not the table. The rows and the combo read wPrinterFont, so this
    // must run again whenever the table is replaced as a whole.
    for (UI_FONTNAME* node = info->pFirstName; node != nullptr; node = node->pNext)
        node->wPrinterFont =
            l_printerFontIndex(info, ttsb_FindTrueTypeSubstTable(info->pSubstTable, node->pName));
}

std::u16string l_rowText(HWND dialog, const UI_FONTNAME* node) {
    // The right half of a row is read back from the combo, so the combo must be filled before any
    // row text is built. The tab between the two names lines up the second column.
    HWND combo = GetDlgItem(dialog, kPrinterFontList);
    WCHAR printer[kRowChars] = {};
    // CB_ERR is negative and leaves the printer half empty. The length excludes the NUL, so 255
    // characters is the longest text that fits the buffer of 256.
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, node->wPrinterFont, 0);
    if (length >= 0 && length < kRowChars)
        SendMessageW(combo, CB_GETLBTEXT, node->wPrinterFont, reinterpret_cast<LPARAM>(printer));
    return std::u16string(node->pName != nullptr ? node->pName : u"") + u"\t" + printer;
}

UI_FONTNAME* l_node(HWND dialog, int line) {
    // The item data is a borrowed pointer to a node of the font information, which must outlive
    // the rows. A line that doesn't exist, such as -1, answers LB_ERR and becomes null.
    const LRESULT data = SendDlgItemMessageW(dialog, kFaceList, LB_GETITEMDATA, WPARAM(line), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<UI_FONTNAME*>(data);
}

int l_selectedLine(HWND dialog) {
    // Gives -1 (LB_ERR) when no row is selected, so callers test for a negative line.
    return int(SendDlgItemMessageW(dialog, kFaceList, LB_GETCURSEL, 0, 0));
}

// The printer fonts of the description (at most 31 characters each) into the record.
bool l_readPrinterFonts(Finfo* ddd, uiFontEnumInfo* info) {
    if (ddd == nullptr || ddd->mainContext == nullptr)
        return false;
    const WORD count = ddd_GetNumOfData(ddd->mainContext, DDD_KIND_FONT);
    // Counts the slots already filled rather than the fonts expected, so a failure midway leaves a
    // count that matches the names present.
    info->dwPrinterFontCount = 0;
    // Room for at least one name, so that a description without fonts doesn't ask for zero bytes.
    // On a later failure the array stays in the record, and the caller releases both together.
    info->pPrinterFontNames =
        static_cast<LPWSTR>(qdlib_MemAlloc((count == 0 ? 1 : count) * kPrinterFontChars * sizeof(WCHAR)));
    if (info->pPrinterFontNames == nullptr)
        return false;
    // Records are numbered from 1, while the slots they fill start at 0.
    for (WORD n = 1; n <= count; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, DDD_KIND_FONT, n,
                                &record) != 0)
            return false;
        const auto* font = static_cast<const Font*>(record);
        LPWSTR slot = info->pPrinterFontNames + size_t(info->dwPrinterFontCount) * kPrinterFontChars;
        // The limit of 31 leaves room for the NUL in the slot's last place. A font without a name
        // still takes an empty slot, so the positions of the fonts after it don't shift.
        const size_t length = font->name != nullptr ? qdlib_WideLength(font->name, kPrinterFontChars - 1) : 0;
        if (length != 0)
            std::memcpy(slot, font->name, length * sizeof(WCHAR));
        slot[length] = 0;
        ++info->dwPrinterFontCount;
        // The name has been copied by now, so the record can go before the next one is read.
        ddd_Free(&record, DDD_KIND_FONT);
    }
    return true;
}

// Closes the dialog with the id: the font information, the dialog's tables and its tool
// tip go with it, as the framework's own Cancel lets them go.
void l_endDialog(uiMsgInfo* info, int id) {
    HWND dialog = info->dialog;
    uiData* data = l_data(dialog);
    uiFreeFontInfo(data);
    // The row table is looked up by dialog number, and its data is released while the dialog
    // window still exists. EndDialog comes last, and its id becomes the result of the modal
    // dialog.
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (uiGetControlTblPtrAndNum(dialog, kDlgNoFontSubst, &rows, &count))
        uiTabFreeAllDataTbl(info, rows, count);
    if (data != nullptr)
        uiData_SetToolTip(data, UI_WIND_CHILD_DLG, nullptr);
    EndDialog(dialog, id);
}

} // namespace

// ---- Rows -------------------------------------------------------------------------------------

// The printer fonts are a drop-down list (a combo box, as its handler hears CBN_SELCHANGE).

const UiIdTbl UiIdTblFontSubst[UI_FONT_SUBST_ROWS] = {
    {kFaceList, 0, nullptr, UI_CTL_LISTBOX, uiFontSubstList, &LbCbNormal, UI_NONE, 9046, &SubIdTbl_Admin},
    {kPrinterFontList, 0, nullptr, UI_CTL_COMBOBOX, uiPRNFontSubstCombo, &LbCbNormal, UI_NONE, 9047, nullptr},
    {1307, 0, nullptr, UI_CTL_BUTTON, uiFontSubstOK, nullptr, UI_NONE, UI_NONE, nullptr},
    {1308, 0, nullptr, UI_CTL_BUTTON, uiFontSubstCANCEL, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin},
    {kDefaultButton, 0, nullptr, UI_CTL_BUTTON, uiFontSubstDEFAULT, nullptr, UI_NONE, UI_NONE, nullptr},
};
// Read two at a time: a control id, then its help id, so the face list 1223 goes with 4100. The
// pair of zeros ends the list.
const DWORD FontSubstHelpPairs[] = {1267, 4100, 1318, 4105, 1319, 4108, 1223, 4100, 1303, 4110, 1268,
                                    4110, 1307, 4120, 1308, 4130, 1309, 4140, 1341, 7777, 0,    0};

// ---- Font information and the rows ------------------------------------------------------------

int uiInitFontInfo(HWND /*dialog*/, uiData* data) {
    if (data == nullptr)
        return 0;
    // Releases what an earlier start left behind before a new record takes its place.
    uiFreeFontInfo(data);
    auto* info = static_cast<uiFontEnumInfo*>(qdlib_MemAlloc(sizeof(uiFontEnumInfo)));
    if (info == nullptr)
        return 0;
    // Pointers and counts start at zero, so a record that is only partly filled can be handed to
    // uiFreeFontInfo.
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    // Attached before it is filled, because the failure path below releases it through data.
    data->fontInfo = info;
    // Set before the enumeration, since the result is judged by this flag afterwards. The return
    // value of EnumFontFamiliesW isn't used.
    info->bSuccess = TRUE;
    HWND desktop = GetDesktopWindow();
    info->hdc = GetDC(desktop);
    if (info->hdc != nullptr) {
        // A null family name makes GDI report one font for each family of the screen. The record
        // travels as the callback's LPARAM.
        EnumFontFamiliesW(info->hdc, nullptr, uiEnumFontFamilyProc, reinterpret_cast<LPARAM>(info));
        ReleaseDC(desktop, info->hdc);
        info->hdc = nullptr;
    } else {
        info->bSuccess = FALSE;
    }
    if (info->bSuccess)
        info->pSubstTable = ttsb_CurrentTrueTypeSubstTable(data->printer, nullptr);
    // The tests run in this order, so the printer fonts are read only once the faces and the
    // working table are there. If one step fails, the whole record is given up.
    if (!info->bSuccess || info->pSubstTable == nullptr || !l_readPrinterFonts(data->ddd, info)) {
        uiFreeFontInfo(data);
        return 0;
    }
    return 1;
}

int uiInitFontLB(HWND dialog, uiData* data) {
    uiFontEnumInfo* info = data != nullptr ? data->fontInfo : nullptr;
    HWND list = GetDlgItem(dialog, kFaceList);
    if (info == nullptr || list == nullptr)
        return 0;
    // Rebuilds the list from the nodes, both at the start and after the defaults are loaded. The
    // combo must be filled and the indexes assigned before this, as each row's text depends on
    // both.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    int stop = kTabStop;
    SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    for (UI_FONTNAME* node = info->pFirstName; node != nullptr; node = node->pNext) {
        const std::u16string text = l_rowText(dialog, node);
        // The answer is the line where the row really landed, which in a sorted list needn't be
        // the last one. The node is attached to that line, so the order of the list and of the
        // chain may differ.
        const LRESULT line = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (line < 0)
            return 0;
        SendMessageW(list, LB_SETITEMDATA, WPARAM(line), reinterpret_cast<LPARAM>(node));
    }
    // The first row is selected so that the combo shows a matching font from the start.
    uiSelectFontLB(dialog, data, 0);
    return 1;
}

int uiSelectFontLB(HWND dialog, uiData* data, int line) {
    if (data == nullptr)
        return 0;
    // Brings list and combo into step. Setting a selection by message sends no LBN_SELCHANGE or
    // CBN_SELCHANGE, so this doesn't call the handlers back.
    SendDlgItemMessageW(dialog, kFaceList, LB_SETCURSEL, WPARAM(line), 0);
    const UI_FONTNAME* node = l_node(dialog, line);
    if (node != nullptr)
        SendDlgItemMessageW(dialog, kPrinterFontList, CB_SETCURSEL, node->wPrinterFont, 0);
    // Without permission the rows can still be looked through, but the combo can't be used to
    // change them.
    EnableWindow(GetDlgItem(dialog, kPrinterFontList), data->permission ? TRUE : FALSE);
    return 1;
}

int uiUpdateFontLB(HWND dialog, uiData* data, int line, WORD printerFont) {
    uiFontEnumInfo* info = data != nullptr ? data->fontInfo : nullptr;
    UI_FONTNAME* node = l_node(dialog, line);
    if (info == nullptr || node == nullptr || node->pName == nullptr)
        return 0;
    // Builds a changed table beside the current one, with a null name when printerFont is 0. The
    // old table is freed only once the new one exists, so a failure leaves table, node and row as
    // they were.
    LPBYTE changed =
        ttsb_ModifyTrueTypeSubstTable(info->pSubstTable, node->pName, l_printerFont(info, printerFont));
    if (changed == nullptr)
        return 0;
    ttsb_FreeTrueTypeSubstTable(info->pSubstTable);
    info->pSubstTable = changed;
    // Must precede l_rowText, which takes the printer font from the node.
    node->wPrinterFont = printerFont;
    HWND list = GetDlgItem(dialog, kFaceList);
    const std::u16string text = l_rowText(dialog, node);
    // A list box can't change a row's text in place, so the row is deleted and inserted again at
    // the same line. LB_INSERTSTRING doesn't sort, so the row keeps its place. Deleting drops the
    // item data and the selection, which is why both are set again.
    SendMessageW(list, LB_DELETESTRING, WPARAM(line), 0);
    SendMessageW(list, LB_INSERTSTRING, WPARAM(line), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, LB_SETITEMDATA, WPARAM(line), reinterpret_cast<LPARAM>(node));
    uiSelectFontLB(dialog, data, line);
    return 1;
}

// ---- Handlers -----------------------------------------------------------------------------------

INT_PTR uiFontSubstList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*, const void*) {
    if (info == nullptr || message != WM_COMMAND)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = l_data(dialog);
    const int line = l_selectedLine(dialog);
    if (data == nullptr || data->fontInfo == nullptr || line < 0)
        return 0;
    // A single click only shows the row's font in the combo. A double click edits without the
    // combo, so disabling the combo isn't enough and permission is tested here too.
    if (HIWORD(wParam) == LBN_SELCHANGE) {
        uiSelectFontLB(dialog, data, line);
    } else if (HIWORD(wParam) == LBN_DBLCLK && data->permission) {
        const UI_FONTNAME* node = l_node(dialog, line);
        if (node != nullptr) {
            // Steps to the next printer font and wraps to no substitution. With three fonts the
            // positions run 0, 1, 2, 3 and back to 0; with none it stays at 0.
            const WORD next =
                node->wPrinterFont >= data->fontInfo->dwPrinterFontCount ? 0 : WORD(node->wPrinterFont + 1);
            uiUpdateFontLB(dialog, data, line, next);
        }
    }
    return 0;
}

INT_PTR uiPRNFontSubstCombo(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl*,
                            const void*) {
    if (info == nullptr || message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = l_data(dialog);
    const int line = l_selectedLine(dialog);
    const LRESULT chosen = SendDlgItemMessageW(dialog, kPrinterFontList, CB_GETCURSEL, 0, 0);
    // CB_ERR has to be ruled out before the cast below, since -1 as a WORD would be 65535. Any
    // other index is already the printer font's position, with 0 for none.
    if (data == nullptr || data->fontInfo == nullptr || line < 0 || chosen < 0)
        return 0;
    uiUpdateFontLB(dialog, data, line, WORD(chosen));
    return 0;
}

INT_PTR uiFontSubstOK(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row, const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = l_data(dialog);
    if (data == nullptr || data->fontInfo == nullptr)
        return 0;
    HANDLE printer = nullptr;
    // Writing the table needs more than plain use rights, so the printer is opened by name just
    // for this, with full access, and closed straight after.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // Stays FALSE when the printer can't be opened, so a failed open and a failed write lead to
    // the same message.
    BOOL stored = FALSE;
    if (OpenPrinterW(data->printerName, &printer, &access)) {
        stored = ttsb_SetTrueTypeSubstTable(printer, nullptr, data->fontInfo->pSubstTable);
        ClosePrinter(printer);
    }
    if (!stored) {
        // The table is kept: the user can try again or cancel.
        uiMsgWindow(dialog, int(kCaption), nullptr, MB_ICONEXCLAMATION, int(kCannotStore), nullptr);
        return 0;
    }
    // The pressed button's own id is the dialog's result, here 1307.
    l_endDialog(info, row->controlId);
    return 0;
}

INT_PTR uiFontSubstCANCEL(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row,
                          const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    // Edits exist only in the working table until OK stores it, so dropping the font information
    // is enough to undo them.
    l_endDialog(info, row->controlId);
    return 0;
}

INT_PTR uiFontSubstDEFAULT(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM, const UiIdTbl* row,
                           const void*) {
    if (info == nullptr || row == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return 0;
    HWND dialog = info->dialog;
    uiData* data = l_data(dialog);
    if (data == nullptr || data->fontInfo == nullptr)
        return 0;
    SetFocus(GetDlgItem(dialog, row->controlId));
    // The defaults come from the printer description. They are fetched before the current table is
    // freed, so a failure keeps the user's edits.
    LPBYTE defaults = ttsb_DefaultTrueTypeSubstTable(data->ddd);
    if (defaults == nullptr)
        return 0;
    ttsb_FreeTrueTypeSubstTable(data->fontInfo->pSubstTable);
    data->fontInfo->pSubstTable = defaults;
    // The indexes come before the list, because the rows are built from them. The defaults are
    // only shown at this point; the printer gets them at OK.
    l_assignIndexes(data->fontInfo);
    uiInitFontLB(dialog, data);
    return 0;
}

// ---- Slots and procedure ----------------------------------------------------------------------

INT_PTR uiDlgFontSubst_InitDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                                  uiDspPrpInfo* dispatch) {
    auto* table = reinterpret_cast<uiLParamTbl*>(lParam);
    if (table == nullptr || table->data == nullptr)
        return 0;
    // The parameter arrives only with WM_INITDIALOG, so it is kept in the window for later
    // messages.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(table));
    uiData* data = table->data;
    if (!uiInitFontInfo(dialog, data))
        return 0;
    HWND combo = GetDlgItem(dialog, kPrinterFontList);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const std::u16string none = l_string(dialog, kNoSubstitution);
    // This entry must go in first and the fonts after it in their own order. It makes combo index
    // 0 mean no substitution and index n mean printer font n.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
    for (WORD i = 1; i <= data->fontInfo->dwPrinterFontCount; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l_printerFont(data->fontInfo, i)));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // Needs the font names and the working table from uiInitFontInfo. The list comes next, since
    // its rows take their text from these indexes and the filled combo.
    l_assignIndexes(data->fontInfo);
    uiInitFontLB(dialog, data);
    return uiMsg_InitDialogChildDlg(dialog, message, wParam, lParam, dlgNo, dispatch);
}

INT_PTR uiDlgFontSubst_Command(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                               uiDspPrpInfo* dispatch) {
    // Esc and the close box send IDCANCEL, which has no row in this dialog's table, so
    // uiFontSubstCANCEL doesn't see it. The font information is released here and the framework's
    // handling follows. The Cancel button has the id 1308 and goes through its own handler.
    if (LOWORD(wParam) == IDCANCEL)
        uiFreeFontInfo(l_data(dialog));
    return uiMsg_SndMsgTargetControl(dialog, message, wParam, lParam, dlgNo, dispatch);
}

INT_PTR CALLBACK uiDlgFontSubst(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // Finds the framework's handler for the message. FALSE leaves messages it doesn't handle to
    // the dialog manager.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_DLG, &handler, &slot))
        return FALSE;
    // The handler is passed by address so that this dialog's own function can take its place
    // before the call below. The numbers 1 and 0 name the slots meant, initialization and command,
    // and must agree with the framework's numbering.
    uiMsg_ReplaceMsgFnc(uiDlgFontSubst_InitDialog, 1, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiDlgFontSubst_Command, 0, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, kDlgNoFontSubst, UI_WIND_CHILD_DLG, handler);
}
