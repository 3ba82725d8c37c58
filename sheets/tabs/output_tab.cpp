// The Output tab: its rows, the buttons of its sub-dialogs and its four handlers.
#include "tabs/output_tab.h"

#include "controls/unit_texts.h"
#include "devinfo/device_display.h"
#include "framework/ui_apply.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "previews/preview_pictures.h"
#include "previews/preview_rows.h"
#include "previews/preview_tool_tips.h"
#include "qdlib/qdlib_memory.h"
#include "tabs/paper_tab.h"
#include "winapi/shell.h"
#include "winapi/user.h"

namespace {

// Every kDsp entry below carries both flags, so the setting behind a row is tied to the activation
// of the page and to each update alike.
constexpr WORD kShown = UI_DSP_RENEW_ON_ACTIVE | UI_DSP_RENEW_ON_UPDATE;
// Each of these ids stands in three places that must agree: the row's display entry, the dialog
// entry and the make-dialog table. Naming them once keeps the three in step.
constexpr WORD kFunctionOhpSheet = 36882, kFunctionMixStaple = 36868, kFunctionCoverSheet = 36874,
               kFunctionManualTray = 36898, kFunctionPaperType = 36899;
// The constraint action of an item that is not listed at all.
constexpr WORD kActionHidden = 6;

// Passes its arguments on unchanged. It sits in the custom-draw slot of TRAY_LINES, so all four
// tray tables draw their lines through the same shared function.
INT_PTR l_trayDraw(uiMsgInfo* info, const DRAWITEMSTRUCT* item, const UiIdTbl* row, const UiLbCbTbl* table,
                   BOOL combo) {
    return uiAdcDsp_PaperTrayLcbxCustomDisp(info, item, row, table, combo);
}

// The way back to the framework's standard handling of the row's control: it looks the function up
// from info and forwards the message. Handlers call it before or after their own step; 0 is
// returned when no common function is found.
INT_PTR l_common(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// Reads a setting from the sheet's current record. Callers treat a failure differently:
// uiOutMixStaple starts its values at 0 and goes on regardless, while the tray offer and the
// bypass help give up.
BOOL l_number(const uiMsgInfo* info, WORD id, DWORD* value) {
    return ddm_GetNumber(id, info->devmode, info->printerData, value);
}

// The list ends at its first 0, so 0 itself can never be found, and a null list counts as empty.
// With {320, 341, 0} a search for 341 succeeds on the second step.
BOOL l_inList(const WORD* ids, WORD id) {
    for (const WORD* p = ids; p != nullptr && *p != 0; ++p)
        if (*p == id)
            return TRUE;
    return FALSE;
}

const uiDspInfo kDsp265[] = {{265, kShown}};
const uiDspInfo kDspManualTray[] = {{kFunctionManualTray, kShown}};
const uiDspInfo kDspPaperType[] = {{kFunctionPaperType, kShown}};
const uiDspInfo kDspCover[] = {{kFunctionCoverSheet, kShown}};
const uiDspInfo kDspOhp[] = {{kFunctionOhpSheet, kShown}};
const uiDspInfo kDsp444[] = {{444, kShown}};
const uiDspInfo kDsp331[] = {{331, kShown}};
const uiDspInfo kDsp18[] = {{18, kShown}};
const uiDspInfo kDspFinishing[] = {{36878, kShown}};
const uiDspInfo kDsp320[] = {{320, kShown}};
const uiDspInfo kDsp341[] = {{341, kShown}};
const uiDspInfo kDsp445[] = {{445, kShown}};
const uiDspInfo kDsp448[] = {{448, kShown}};
const uiDspInfo kDsp449[] = {{449, kShown}};
const uiDspInfo kDsp450[] = {{450, kShown}};
const uiDspInfo kDspMixStaple[] = {{kFunctionMixStaple, kShown}};
const uiDspInfo kDspWeb[] = {{36897, kShown}};
const uiDspInfo kDsp266[] = {{266, kShown}};

// The order is not numeric: 1769 stands between 1763 and 1764, just as in the rows of
// UiIdTblOutput. Sorting the ids would change the index each button has in its group.
const int kPunchHoles[] = {1763, 1769, 1764};
const int kZFold[] = {1765, 1766};
const int kFold[] = {1767, 1768};

// Each array holds one real entry followed by a zeroed one. The make-dialog tables below give a
// count of 1, which leaves the zeroed entry out.
const uiDialogEntry kManualTray[] = {{3460, uiDlgManualTray, 40, UI_NONE, kFunctionManualTray}, {}};
const uiDialogEntry kPaperType[] = {{3490, uiDlgPaperTypeForAPS, 41, UI_NONE, kFunctionPaperType}, {}};
const uiDialogEntry kOhpSheet[] = {{509, uiDlgOhpSheet, 10, UI_NONE, kFunctionOhpSheet}, {}};
const uiDialogEntry kMixStaple[] = {{532, uiDlgMixStaple, 20, UI_NONE, kFunctionMixStaple}, {}};
const uiDialogEntry kCoverSheet[] = {{534, uiDlgCoverSheet, 21, UI_NONE, kFunctionCoverSheet}, {}};
// The three cover dialogs share one function id, so the single display entry kDspCover suits the
// cover button whichever of them it opens.
const uiDialogEntry kCoverInsert[] = {{867, uiDlgCoverInsert, 37, UI_NONE, kFunctionCoverSheet}, {}};
const uiDialogEntry kCoverInsertK[] = {{3670, uiDlgCoverInsertKFinisher, 48, UI_NONE, kFunctionCoverSheet},
                                       {}};
const uiMakeDialogTbl kMakeManualTray = {kManualTray, 1, kFunctionManualTray};
const uiMakeDialogTbl kMakePaperType = {kPaperType, 1, kFunctionPaperType};
const uiMakeDialogTbl kMakeOhpSheet = {kOhpSheet, 1, kFunctionOhpSheet};
const uiMakeDialogTbl kMakeMixStaple = {kMixStaple, 1, kFunctionMixStaple};
const uiMakeDialogTbl kMakeCoverSheet = {kCoverSheet, 1, kFunctionCoverSheet};
const uiMakeDialogTbl kMakeCoverInsert = {kCoverInsert, 1, kFunctionCoverSheet};
const uiMakeDialogTbl kMakeCoverInsertK = {kCoverInsertK, 1, kFunctionCoverSheet};

} // namespace

// A macro rather than one shared object, because the four tables are exported as separate objects
// with their own addresses while their contents must stay the same.
#define TRAY_LINES                                                                                           \
    {                                                                                                        \
        UI_LBCB_ONE_SETTING, 0, 0, UI_LBCB_CONST_ICON | UI_LBCB_CUSTOM_DRAW, nullptr, nullptr, l_trayDraw,   \
            nullptr                                                                                          \
    }
const UiLbCbTbl LbCbPprSource = TRAY_LINES;
const UiLbCbTbl LbCbCovBin = TRAY_LINES;
const UiLbCbTbl LbCbOhpBin = TRAY_LINES;
const UiLbCbTbl LbCbCidBin = TRAY_LINES;

// The leading number is the length of the id array and has to be changed by hand along with it.
const uiRadioTbl RadioTblPunchHolesNum = {3, kPunchHoles};
const uiRadioTbl RadioTblDirectionOfZ_Folding = {2, kZFold};
const uiRadioTbl RadioTblDirectionOfFolding = {2, kFold};

// A button reaches its dialog through a chain of tables. Row 1008, for example, points to
// ButtonPprPreferenceOfPaperType, that to kMakePaperType, that to kPaperType, and there stand
// dialog 3490 and its procedure uiDlgPaperTypeForAPS.
const uiButtonTbl ButtonPprManualTray = {UI_BTN_DIALOG, &kMakeManualTray};
const uiButtonTbl ButtonPprPreferenceOfPaperType = {UI_BTN_DIALOG, &kMakePaperType};
const uiButtonTbl ButtonPprOhpSheet = {UI_BTN_DIALOG, &kMakeOhpSheet};
const uiButtonTbl ButtonPprMixStaple = {UI_BTN_DIALOG, &kMakeMixStaple};
const uiButtonTbl ButtonPprCoverSheet = {UI_BTN_DIALOG, &kMakeCoverSheet};
const uiButtonTbl ButtonPprCoverInsert = {UI_BTN_DIALOG, &kMakeCoverInsert};
const uiButtonTbl ButtonPprCoverInsertKFinisher = {UI_BTN_DIALOG, &kMakeCoverInsertK};

// Fills in a display count of 1, so dsp must be an array with one entry. Rows with no entry or
// with several, such as the pictures and the layout settings, are written out in full instead.
#define OUT_ROW(id, dsp, type, custom, param, label, name, admin)                                            \
    { id, 1, dsp, type, custom, param, label, name, admin }

// Indexed by the dialog kind that uiOutCoverSheet obtains, so the order of the rows is fixed. They
// describe the same control 1004 and differ only in the button table, which decides the dialog.
const UiIdTbl UiIdTblCoverSheetBtn[UI_COVER_BUTTON_KINDS] = {
    OUT_ROW(1004, kDspCover, UI_CTL_BUTTON, nullptr, &ButtonPprCoverSheet, 1004, 9099, &SubIdTbl_Admin),
    OUT_ROW(1004, kDspCover, UI_CTL_BUTTON, nullptr, &ButtonPprCoverInsert, 1004, 9099, &SubIdTbl_Admin),
    OUT_ROW(1004, kDspCover, UI_CTL_BUTTON, nullptr, &ButtonPprCoverInsertKFinisher, 1004, 9099,
            &SubIdTbl_Admin),
};

// Cover row 1004 is special: its parameter is the table of cover rows, not a button table. That
// works only because uiOutCoverSheet ignores the parameter it is given and passes on that of the
// chosen cover row. Radio buttons of one group repeat the same setting and group table, one row
// per button. The array size is fixed in the header, so a row added here needs UI_OUTPUT_ROWS
// raised too.
const UiIdTbl UiIdTblOutput[UI_OUTPUT_ROWS] = {
    OUT_ROW(1016, kDsp265, UI_CTL_COMBOBOX, uiOutDsp_ConfirmMSI, &LbCbPprSource, 1182, 9096, nullptr),
    OUT_ROW(1006, kDspManualTray, UI_CTL_BUTTON, uiOutManualTray, &ButtonPprManualTray, 1006, 9097,
            &SubIdTbl_AdminDspByControl),
    OUT_ROW(1008, kDspPaperType, UI_CTL_BUTTON, nullptr, &ButtonPprPreferenceOfPaperType, 1008, 9098,
            &SubIdTbl_Admin),
    OUT_ROW(1004, kDspCover, UI_CTL_BUTTON, uiOutCoverSheet, UiIdTblCoverSheetBtn, 1004, 9099,
            &SubIdTbl_Admin),
    OUT_ROW(1001, kDspOhp, UI_CTL_BUTTON, nullptr, &ButtonPprOhpSheet, 1001, 9100, &SubIdTbl_Admin),
    OUT_ROW(1014, kDsp444, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1191, 9101, nullptr),
    OUT_ROW(1015, kDsp331, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1181, 9102, nullptr),
    OUT_ROW(1031, kDsp18, UI_CTL_CHECKBOX, nullptr, nullptr, 1031, 9103, nullptr),
    OUT_ROW(1190, kDspFinishing, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1018, kDsp320, UI_CTL_COMBOBOX, nullptr, &Lbcb_Staple, 1184, 9104, nullptr),
    OUT_ROW(1019, kDsp341, UI_CTL_COMBOBOX, nullptr, &Lbcb_Punch, 1185, 9105, nullptr),
    OUT_ROW(1763, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1769, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1764, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1020, kDsp448, UI_CTL_COMBOBOX, nullptr, &Lbcb_FoldPaper, 1189, 9045, nullptr),
    OUT_ROW(1765, kDsp449, UI_CTL_RADIO, nullptr, &RadioTblDirectionOfZ_Folding, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1766, kDsp449, UI_CTL_RADIO, nullptr, &RadioTblDirectionOfZ_Folding, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1767, kDsp450, UI_CTL_RADIO, nullptr, &RadioTblDirectionOfFolding, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1768, kDsp450, UI_CTL_RADIO, nullptr, &RadioTblDirectionOfFolding, UI_NONE, UI_NONE, nullptr),
    OUT_ROW(1003, kDspMixStaple, UI_CTL_BUTTON, uiOutMixStaple, &ButtonPprMixStaple, 1003, 9106,
            &SubIdTbl_Admin),
    // The pictures and the whole-dialog row of the layout settings, as on the preview rows.
    {1187, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin},
    {1186, 0, nullptr, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin},
    {UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    OUT_ROW(3831, kDspWeb, UI_CTL_BUTTON, uiEWSBtn, &ButtonNone, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    OUT_ROW(3801, kDsp266, UI_CTL_HELP_TEXT, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    {3838, 0, nullptr, UI_CTL_STATIC_TEXT, uiZoomCondition, &TxtConst_Com, UI_NONE, UI_NONE, nullptr},
};

// Read in twos, control id and then help context, up to the closing pair of zeros. The position in
// the pair matters because some numbers occur in both roles: 1184 and 1018 lead to context 1185,
// while control 1185 leads to context 1197. A label and its combo box share a context, as 1182 and
// 1016 do with 1140.
const DWORD HelpIdOutput[] = {
    1186, 1000,  1187, 1010,  1182, 1140,  1016, 1140,  1006, 11060, 1008, 11070, 1004, 11000, 1001, 1160,
    1191, 11020, 1014, 11020, 1181, 1120,  1015, 1120,  1031, 1130,  1184, 1185,  1018, 1185,  1185, 1197,
    1019, 1197,  1763, 11030, 1769, 11140, 1764, 11040, 1003, 1175,  3831, 10110, 1090, 1190,  3800, 11080,
    3838, 10130, 1189, 11090, 1020, 11090, 1765, 11100, 1766, 11110, 1767, 11120, 1768, 11130, 0,    0};

// ---- Handlers -----------------------------------------------------------------------------

BOOL uiOut_WantsMixStaple(const WORD* changedIds, DWORD staple, DWORD punch) {
    // A staple change decides alone, and punch is then not looked at. Changed ids {320, 341, 0}
    // with staple 3 and punch 5 give FALSE; {341, 0} with punch 5 gives TRUE.
    if (l_inList(changedIds, UI_OUT_ID_STAPLE))
        return staple == 9 || staple == 10;
    return l_inList(changedIds, UI_OUT_ID_PUNCH) && punch == 5;
}

BOOL uiOut_WantsBypassHelp(DWORD modelKind, UINT notification, DWORD source, DWORD note) {
    // The mask drops the low four bits, so model kinds 0x230 to 0x23F all match: 0x23A becomes
    // 0x230, while 0x240 stays different. CBN_SELENDOK comes when a line is accepted, not when the
    // list is cancelled.
    return (modelKind & ~DWORD(0xF)) == UI_OUT_BYPASS_MODEL_KIND && notification == CBN_SELENDOK &&
           source == UI_OUT_MANUAL_TRAY && note != 0;
}

INT_PTR uiOutMixStaple(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info != nullptr && row != nullptr && message == UI_MSG_UPDATE) {
        DWORD staple = 0, punch = 0;
        // For UI_MSG_UPDATE lParam carries the zero-terminated list of the setting ids that
        // changed. The current values alone would not do, since the dialog would then open again
        // at every later update.
        const WORD* changed = reinterpret_cast<const WORD*>(lParam);
        l_number(info, UI_OUT_ID_STAPLE, &staple);
        l_number(info, UI_OUT_ID_PUNCH, &punch);
        // The dialog opens once the redisplay is over, as a click on the button would.
        if (uiOut_WantsMixStaple(changed, staple, punch))
            PostMessageW(info->dialog, WM_COMMAND, MAKEWPARAM(row->controlId, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(info->dialog, row->controlId)));
    }
    // The common handling still runs in every case. The click above is only posted, so it is taken
    // from the queue after this call has returned.
    return l_common(info, message, wParam, lParam, row, typeParam);
}

namespace {

// Offers the manual tray as paper source before its dialog opens; Yes stores it.
void l_offerManualTray(uiMsgInfo* info) {
    // Asks only when there is something to offer: the manual tray must be among the items, carry
    // no constraint action and not be the source already. Each early return merely skips the
    // offer, because uiOutManualTray goes on to the common handler whatever happens here.
    HWND dialog = info->dialog;
    CdmSelectItemInfo* sel = uiTabGetSelInfoTblPtr(info, UI_OUT_ID_PAPER_SOURCE);
    if (sel == nullptr)
        return;
    const int item = uiSelectItemOfValue(sel, UI_OUT_MANUAL_TRAY, sel->valueType);
    if (item < 0)
        return;
    WORD action = 0;
    // Any action other than 0 rules the offer out, hidden items included, and so does an action
    // that cannot be read.
    if (!uiTabGetItemConstAction(dialog, UI_OUT_ID_PAPER_SOURCE, item, &action, nullptr) || action != 0)
        return;
    DWORD source = 0;
    if (!l_number(info, UI_OUT_ID_PAPER_SOURCE, &source) || source == UI_OUT_MANUAL_TRAY)
        return;
    LPWSTR text = nullptr;
    LPCWSTR itemName = sel->items[item].name != nullptr ? sel->items[item].name : u"";
    LPCWSTR funcName = sel->funcName != nullptr ? sel->funcName : u"";
    if (!uiMakeMsg(nullptr, &text, 512, UI_OUT_MSG_MANUAL_TRAY, funcName, itemName, itemName) ||
        text == nullptr)
        return;
    const int answer = uiMsgWindow(dialog, 265, nullptr, MB_YESNO | MB_ICONINFORMATION, UI_NONE, text);
    // The text was allocated by uiMakeMsg and is released before the answer is looked at, so that
    // both answers free it.
    qdlib_MemFree(text);
    if (answer != IDYES)
        return;
    const UiIdTbl* combo = uiSameIdTbl(dialog, info->dlgNo, UI_OUT_CONTROL_PAPER_SOURCE);
    uiDmData* dm = combo != nullptr ? uiGetNowDmData(dialog, combo) : nullptr;
    if (dm == nullptr)
        return;
    DDMSLOT value = UI_OUT_MANUAL_TRAY;
    // Receives the ids of the settings the write changed. They are freed here if the write is not
    // done, and handed to the update message otherwise.
    LPWORD ids = nullptr;
    // A refused or failed write leaves the combo as it was.
    if (uiSetRightData(info, nullptr, dm, nullptr, &value, &ids) != UI_SET_DONE) {
        uiFreeChangedIds(ids);
        return;
    }
    // The combo lists the items that are not hidden.
    int line = 0;
    // Turns the item index into a line number by counting the earlier items that are listed. For
    // item 3 with item 1 hidden, items 0 and 2 count and the line is 2. An item whose action
    // cannot be read counts as listed.
    for (int i = 0; i < item; ++i) {
        WORD before = 0;
        if (!uiTabGetItemConstAction(dialog, UI_OUT_ID_PAPER_SOURCE, i, &before, nullptr) ||
            before != kActionHidden)
            ++line;
    }
    // CB_SETCURSEL sends no selection notification to the dialog, so the update has to be
    // announced by the next call.
    SendDlgItemMessageW(dialog, UI_OUT_CONTROL_PAPER_SOURCE, CB_SETCURSEL, WPARAM(line), 0);
    uiSetUpDateMsgInfo(info, 1, ids, combo);
    // The work so far was done for the combo's row. The data of the button's row is fetched again
    // before the click goes on to the common handler.
    const UiIdTbl* button = uiSameIdTbl(dialog, info->dlgNo, UI_OUT_CONTROL_MANUAL_TRAY);
    if (button != nullptr)
        uiGetDmIdData(info, button);
}

} // namespace

INT_PTR uiOutManualTray(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    // The offer has to come before the common call, which handles the click itself. The message
    // box is modal, so the click waits for the answer.
    if (info != nullptr && row != nullptr && message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        l_offerManualTray(info);
    return l_common(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiOutCoverSheet(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void*) {
    // Kind 0, the plain cover sheet, is the fallback for a null info, missing sheet data, a failed
    // query and a kind beyond the table, which keeps the index below within its three rows.
    DWORD kind = 0;
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    if (data == nullptr || !uiCom_GetCoverInsertDlgKind(data, &kind) || kind >= UI_COVER_BUTTON_KINDS)
        kind = 0;
    const UiIdTbl* cover = &UiIdTblCoverSheetBtn[kind];
    (void)row;
    // Calls uiButton directly with the chosen row and that row's own parameter, since the
    // parameter of row 1004 is not a button table.
    return uiButton(info, message, wParam, lParam, cover, cover->typeParam);
}

INT_PTR uiOutDsp_ConfirmMSI(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    // The common handler goes first so that a newly chosen paper source is already stored when it
    // is read below. Its result is returned whether or not help is shown.
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    if (info == nullptr || message != WM_COMMAND)
        return result;
    DWORD model = 0, source = 0, note = 0;
    // All three settings must be readable; a model without one of them gets no help topic.
    if (!l_number(info, UI_OUT_ID_BYPASS_MODEL, &model) || !l_number(info, UI_OUT_ID_PAPER_SOURCE, &source) ||
        !l_number(info, UI_OUT_ID_BYPASS_NOTE, &note))
        return result;
    if (uiOut_WantsBypassHelp(model, HIWORD(wParam), source, note))
        WinHelpW(info->dialog, uiGetHelpFileName(info->dialog), HELP_CONTEXT, UI_OUT_BYPASS_HELP_CONTEXT);
    return result;
}

// The Output tab opens and activates as the Paper tab does, with its handlers.
INT_PTR CALLBACK uiDlgOutput(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr int kSlotInitDialog = 1, kSlotSetActive = 2;
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    // A message without a template entry returns FALSE, which leaves it to the dialog manager's
    // default handling. For the others, slot identifies the entry found, and the two calls below
    // use it to put in the Paper tab's functions.
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_ROOT_TAB, &handler, &slot))
        return FALSE;
    uiMsg_ReplaceMsgFnc(uiPapInitDialog, kSlotInitDialog, &handler, slot);
    uiMsg_ReplaceMsgFnc(uiPapSetActive, kSlotSetActive, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, 2, UI_WIND_ROOT_TAB, handler);
}
