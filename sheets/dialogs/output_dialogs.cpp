// The small dialogs of the Output tab: their procedures, rows and own handlers.
#include "dialogs/output_dialogs.h"

#include <string>

#include "controls/buttons.h"
#include "controls/icon.h"
#include "controls/ui_controls.h"
#include "controls/unit_texts.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "previews/preview_pictures.h"
#include "previews/preview_rows.h"
#include "previews/preview_tool_tips.h"
#include "tabs/output_tab.h"
#include "winapi/property_sheets.h"

namespace {

// Both renew flags are set on every setting bound below, so a row is refreshed when its page
// becomes active as well as on an update. The custom handlers react to the same two occasions
// through l_showMessage, which keeps their own texts and pictures in step with the controls.
constexpr WORD kShown = UI_DSP_RENEW_ON_ACTIVE | UI_DSP_RENEW_ON_UPDATE;
// Setting ids that the handlers read directly. Apart from 16, the same ids stand as plain numbers
// in the kDsp arrays below, so an id changed here has to change there too, or a handler would
// judge a different setting from the one its dialog shows.
constexpr WORD kPaper = 8, kOrientation = 7, kMixedOrientation = 328, kRotation = 437;
constexpr WORD kCover = 332, kCoverTray = 333, kCoverPaperType = 388, kDuplex = 16;
constexpr WORD kFoldKind = 448, kZFoldDirection = 449, kFoldDirection = 450;
constexpr WORD kPaperListItem = 34;
constexpr WORD kPaperTypeById = 32779;
constexpr DWORD kCapOtherStapleUnit = 0x20;
constexpr DWORD kCapCoverNote = 0xFFFF0000u + 37;
constexpr int kCoverNotePicture = 1573;
// State given to a list item that stays visible in the list but cannot be chosen; uiMixPaperSize
// sets it on papers.
constexpr WORD kItemShownNotSelectable = 1;

// Custom handlers add their own work and then hand the message to the shared handler through here,
// so ordinary control behaviour is not repeated in each of them. Without a shared handler the
// result is 0.
INT_PTR l_common(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

// True on the two occasions when a row has to be drawn afresh: an explicit update, or the property
// sheet activating the page. lParam is read as a notification only after the message is known to
// be WM_NOTIFY, because for other messages it need not point to a notification header.
bool l_showMessage(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// Reads the current value from the devmode together with the printer data. Callers treat a false
// result as "cannot decide" and ignore the number.
BOOL l_number(const uiMsgInfo* info, WORD id, DWORD* value) {
    return ddm_GetNumber(id, info->devmode, info->printerData, value);
}

const uiDspInfo kDsp343[] = {{343, kShown}};
const uiDspInfo kDsp8[] = {{8, kShown}};
const uiDspInfo kDsp7[] = {{7, kShown}};
const uiDspInfo kDsp327[] = {{327, kShown}};
const uiDspInfo kDsp328[] = {{328, kShown}};
const uiDspInfo kDsp437[] = {{437, kShown}};
const uiDspInfo kDsp342[] = {{342, kShown}};
const uiDspInfo kDsp445[] = {{445, kShown}};
const uiDspInfo kDsp1329[] = {{1329, kShown}};
const uiDspInfo kDsp1313[] = {{1313, kShown}};
const uiDspInfo kDsp441[] = {{441, kShown}};
const uiDspInfo kDsp389[] = {{389, kShown}};
// Shared by the transparency, cover sheet and manual tray tables, so those three dialogs show and
// change one and the same setting.
const uiDspInfo kDsp388[] = {{388, kShown}};
const uiDspInfo kDsp332[] = {{332, kShown}};
const uiDspInfo kDsp333[] = {{333, kShown}};
const uiDspInfo kDsp438[] = {{438, kShown}};
const uiDspInfo kDsp453[] = {{453, kShown}};
const uiDspInfo kDsp448[] = {{448, kShown}};
const uiDspInfo kDsp449[] = {{449, kShown}};
// The fold direction rows carry two settings, and only one applies at a time. l_followKind
// searches this list for the setting that suits the fold kind and makes its position current: 449
// is at position 0, 450 at position 1.
const uiDspInfo kDspDirections[] = {{449, kShown}, {450, kShown}};

// The order is deliberate and not numeric: 1782 stands before 1781, as it does in the dialog's
// rows.
const int kMixPunchHoles[] = {1780, 1782, 1781};
// The position in this array is the item number: uiFprDirection captions control i with item i of
// the setting and takes shortcut text i. Swapping the two would swap their captions.
const int kFprDirection[] = {1773, 1774};

} // namespace

// The count has to equal the length of the id array, since loops over the radio buttons trust it
// as their bound.
const uiRadioTbl RadioTblMixPunchHolesNum = {3, kMixPunchHoles};
const uiRadioTbl RadioTblFprDirection = {2, kFprDirection};

// The number of settings is computed from the array's size, so dsp must be a real array and not a
// pointer. It gives 2 for kDspDirections and 1 for the single-setting arrays.
#define DLG_ROW(id, dsp, type, custom, param, label, name, admin)                                            \
    { id, sizeof(dsp) / sizeof(uiDspInfo), dsp, type, custom, param, label, name, admin }
// A picture row has no setting: its count is 0 and its list is null. A handler that reads
// row->dspInfo[0], as uiMixPaperSize does, therefore cannot be used on such a row.
#define PICTURE_ROW(id, handler, admin)                                                                      \
    { id, 0, nullptr, 0, handler, nullptr, UI_NONE, UI_NONE, admin }
#define LAYOUT_ROW                                                                                           \
    { UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr }
#define ZOOM_ROW                                                                                             \
    { 3838, 0, nullptr, UI_CTL_STATIC_TEXT, uiZoomCondition, &TxtConst_Com, UI_NONE, UI_NONE, nullptr }

// ---- Mixed staple ---------------------------------------------------------------------------

const UiIdTbl UiIdTblMixStaple[UI_MIX_STAPLE_ROWS] = {
    DLG_ROW(1531, kDsp343, UI_CTL_CHECKBOX, nullptr, nullptr, 1531, 9075, nullptr),
    DLG_ROW(1529, kDsp8, UI_CTL_COMBOBOX, uiMixPaperSize, &LbCbNormal, 1528, 9076, nullptr),
    DLG_ROW(1007, kDsp7, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1175, 9077, nullptr),
    DLG_ROW(1530, kDsp327, UI_CTL_STATIC_TEXT, nullptr, &TextMixMixPaperSize, 1176, UI_NONE, nullptr),
    DLG_ROW(1009, kDsp328, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1177, 9078, nullptr),
    {1524, 0, nullptr, UI_CTL_STATIC_TEXT, uiMixStapleHelp, &TextMixMixStapleHelp, UI_NONE, UI_NONE, nullptr},
    PICTURE_ROW(1527, uiBitmap, nullptr),
    DLG_ROW(1779, kDsp437, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1778, 9079, nullptr),
    DLG_ROW(1532, kDsp342, UI_CTL_COMBOBOX, nullptr, &LbCbNormal, 1178, 9080, nullptr),
    DLG_ROW(1780, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblMixPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    DLG_ROW(1782, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblMixPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    DLG_ROW(1781, kDsp445, UI_CTL_RADIO, nullptr, &RadioTblMixPunchHolesNum, UI_NONE, UI_NONE, nullptr),
    DLG_ROW(1533, kDsp1329, UI_CTL_CHECKBOX, nullptr, nullptr, 1533, 9081, nullptr),
    LAYOUT_ROW,
};
// Pairs of control id and help id, closed by 0, 0. A control and its label share one help id, as
// 1528 and 1529 both lead to 1940, so a new control normally needs two pairs. The other help
// tables here have the same form.
const DWORD HelpIdMixStaple[] = {1527, 1900,  1526, 1920,  1525, 1920,  1524, 1920, 1522, 1930, 1528, 1940,
                                 1529, 1940,  1175, 1950,  1007, 1950,  1523, 1960, 1176, 1970, 1530, 1970,
                                 1177, 1980,  1009, 1980,  1092, 1520,  1091, 1530, 1090, 1540, 1341, 7777,
                                 1531, 1915,  1778, 19010, 1779, 19010, 1178, 1905, 1532, 1905, 1780, 19020,
                                 1782, 19050, 1781, 19030, 1533, 19040, 0,    0};
// Closed by UI_NONE rather than by a count. The two controls have no row in the table above, so no
// row handler here looks after them.
const int DimOutMixStaple[] = {1522, 1523, UI_NONE};

// ---- Transparency separators ------------------------------------------------------------------

const UiIdTbl UiIdTblOhpSheet[UI_OHP_SHEET_ROWS] = {
    DLG_ROW(1211, kDsp1313, UI_CTL_CHECKBOX, nullptr, nullptr, 1211, 9084, nullptr),
    DLG_ROW(1213, kDsp441, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1214, 9085, nullptr),
    DLG_ROW(1210, kDsp389, UI_CTL_COMBOBOX, nullptr, &LbCbOhpBin, 1209, 9086, nullptr),
    PICTURE_ROW(1212, uiBitmap_withToolTip, &SubIdTbl_Admin),
    DLG_ROW(2711, kDsp388, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 2710, 9087, nullptr),
    DLG_ROW(1619, kDsp1313, UI_CTL_HELP_TEXT, nullptr, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    ZOOM_ROW,
    LAYOUT_ROW,
};
const DWORD HelpIdOhpSheet[] = {1212, 1560,  1211, 1500,  1209, 1510,  1210, 1510,  1092, 1520,
                                1091, 1530,  1090, 1540,  1341, 7777,  1213, 15010, 1214, 15010,
                                2711, 15020, 2710, 15020, 1617, 15030, 3838, 10130, 0,    0};

// ---- Cover sheet --------------------------------------------------------------------------------

const UiIdTbl UiIdTblCoverSheet[UI_COVER_SHEET_ROWS] = {
    DLG_ROW(1558, kDsp332, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1557, 9006, nullptr),
    DLG_ROW(1560, kDsp333, UI_CTL_COMBOBOX, nullptr, &LbCbCovBin, 1559, 9007, nullptr),
    DLG_ROW(1562, kDsp388, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1561, 9008, nullptr),
    PICTURE_ROW(1556, uiBitmap_withToolTip, &SubIdTbl_Admin),
    LAYOUT_ROW,
    DLG_ROW(1572, kDsp332, UI_CTL_HELP_TEXT, uiDspCovHelp, nullptr, UI_NONE, UI_NONE, nullptr),
    ZOOM_ROW,
};
const DWORD HelpIdCoverSheet[] = {1556, 1000,  1557, 91000, 1558, 91000, 1559, 91010, 1560, 91010,
                                  1561, 91020, 1562, 91020, 1571, 91040, 3838, 10130, 1092, 1520,
                                  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

// ---- Fold, manual tray, paper-type preference ---------------------------------------------------

const UiIdTbl UiIdTblFoldPaper[UI_FOLD_PAPER_ROWS] = {
    DLG_ROW(1768, kDsp448, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1767, 9045, nullptr),
    DLG_ROW(1772, kDspDirections, UI_CTL_DUMMY, uiFprDirectionFrame, nullptr, UI_NONE, UI_NONE, nullptr),
    DLG_ROW(1773, kDspDirections, UI_CTL_RADIO, uiFprDirection, &RadioTblFprDirection, UI_NONE, UI_NONE,
            nullptr),
    DLG_ROW(1774, kDspDirections, UI_CTL_RADIO, uiFprDirection, &RadioTblFprDirection, UI_NONE, UI_NONE,
            nullptr),
    DLG_ROW(1771, kDsp448, UI_CTL_HELP_TEXT, nullptr, &HelpStrFprHelp, UI_NONE, UI_NONE, nullptr),
    DLG_ROW(1770, kDsp449, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    PICTURE_ROW(1766, uiBitmap, nullptr),
};
const DWORD HelpIdFoldPaper[] = {1767, 94030, 1768, 94030, 1772, 94040, 1773, 94050, 1774, 94060, 1769, 94020,
                                 1771, 94020, 1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

const UiIdTbl UiIdTblManualTray[UI_MANUAL_TRAY_ROWS] = {
    DLG_ROW(3464, kDsp388, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 3463, 9082, nullptr),
    DLG_ROW(3462, kDsp438, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 3461, 9083, nullptr),
    DLG_ROW(3465, kDsp438, UI_CTL_ICON, nullptr, &IconMnlOrt, UI_NONE, UI_NONE, &SubIdTbl_Admin),
};
// The icon 3465 has its own help entry although it follows the same setting, 438, as list 3462.
const DWORD HelpIdManualTray[] = {3463, 96010, 3464, 96010, 3461, 96020, 3462, 96020,
                                  3465, 96030, 3466, 96040, 3467, 96040, 1092, 1520,
                                  1091, 1530,  1090, 1540,  1341, 7777,  0,    0};

const UiIdTbl UiIdTblPaperTypeForAPS[UI_PAPER_TYPE_APS_ROWS] = {
    DLG_ROW(3492, kDsp453, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 3491, 9141, nullptr),
};
const DWORD HelpIdPaperTypeForAPS[] = {3491, 97010, 3492, 97010, 3493, 97020, 3494, 97020, 1092,
                                       1520, 1091,  1530, 1090,  1540, 1341,  7777, 0,     0};

// ---- Procedures ---------------------------------------------------------------------------------

INT_PTR CALLBACK uiDlgMixStaple(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedures differ only in the dialog number they pass on. That number has to agree with
    // the one under which the dispatcher knows the dialog's rows; all message handling happens
    // behind this call.
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 20, UI_WIND_CHILD_DLG);
}
INT_PTR CALLBACK uiDlgOhpSheet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 10, UI_WIND_CHILD_DLG);
}
INT_PTR CALLBACK uiDlgCoverSheet(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 21, UI_WIND_CHILD_DLG);
}
INT_PTR CALLBACK uiDlgFoldPaper(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 38, UI_WIND_CHILD_DLG);
}
INT_PTR CALLBACK uiDlgManualTray(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 40, UI_WIND_CHILD_DLG);
}
INT_PTR CALLBACK uiDlgPaperTypeForAPS(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 41, UI_WIND_CHILD_DLG);
}

// ---- Mixed staple handlers ----------------------------------------------------------------------

INT_PTR uiMixPaperSize(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    if (info == nullptr || row == nullptr)
        return 1;
    // The list stays closed to the user's drop-down: only the shown line counts.
    if (message == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN)
        return 0;
    // Before the shared handler shows the list, papers that the printer's list item 34 does not
    // name are marked as not selectable. If that list cannot be read, no paper is marked, and the
    // selection stays as it was built.
    if (l_showMessage(message, lParam)) {
        uiData* data = uiGetUiData(info->dialog);
        const CdmSelectItemInfo* sel = uiGetNowSelInfo(info->dialog, row);
        WORD count = 0;
        LPVOID block = nullptr;
        if (data != nullptr && data->ddd != nullptr && sel != nullptr &&
            ddd_GetPrinterInfo_allItems(data->ddd->mainContext, kPaperListItem, 2, &count, &block) == 0) {
            const WORD* papers = static_cast<const WORD*>(block);
            for (DWORD i = 0; i < sel->count; ++i) {
                // The value 0 ends the search, even when count promises more items. With values 9,
                // 8, 0 and a printer list holding only 9, item 0 is left alone, item 1 is marked,
                // and the loop stops at item 2.
                const DDMSLOT value = sel->items[i].value;
                if (value == 0)
                    break;
                bool listed = false;
                for (WORD k = 0; k < count && !listed; ++k)
                    listed = papers[k] == value;
                if (!listed)
                    uiTabSetConstInfoByAppointDdmId(info->dialog, row->dspInfo[0].id, int(i),
                                                    kItemShownNotSelectable);
            }
            // The block belongs to this handler once the read has succeeded, so it is released
            // inside that branch and nothing may keep a pointer into it afterwards.
            ddd_Free(&block, DDD_FREE_BLOCK);
        }
    }
    // This comes last so that the shared handler already finds the item states set above when it
    // fills the list.
    return l_common(info, message, wParam, lParam, row, typeParam);
}

// Picks the help text id, or 0 when there is nothing to say: an orientation other than 1 or 2, or
// a paper in neither group. For paper 9, orientation 1, mixed orientation 2 and rotation 1 the
// combination matches, giving 441, or 748 with the other unit. The same input with rotation 0
// gives 442 or 749.
UINT uiMix_StapleHelpString(DWORD paper, DWORD orientation, DWORD mixedOrientation, DWORD rotation,
                            BOOL otherUnit) {
    if ((orientation != 1 && orientation != 2) || (mixedOrientation != 1 && mixedOrientation != 2))
        return 0;
    // The two groups share no paper. They want opposite orientation pairs: group A matches on 1
    // with 2, group B on 2 with 1. A paper added to both would match on either pair.
    static const DWORD groupA[] = {1, 9, 13, 258, 283};
    static const DWORD groupB[] = {3, 8, 12, 257, 282};
    bool inA = false, inB = false;
    for (DWORD p : groupA)
        inA = inA || p == paper;
    for (DWORD p : groupB)
        inB = inB || p == paper;
    if (!inA && !inB)
        return 0;
    const bool match = (inA && orientation == 1 && mixedOrientation == 2) ||
                       (inB && orientation == 2 && mixedOrientation == 1);
    // Rotation values 0 and 3 turn the choice round, so a matching combination gets the second
    // text and any other combination of a listed paper gets the first.
    const bool straight = rotation != 0 && rotation != 3;
    const bool first = straight ? match : !match;
    if (otherUnit)
        return first ? 748 : 749;
    return first ? 441 : 442;
}

INT_PTR uiMixStapleHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    if (info == nullptr || row == nullptr || !l_showMessage(message, lParam))
        return l_common(info, message, wParam, lParam, row, typeParam);
    DWORD paper = 0, orientation = 0, mixed = 0, rotation = 0;
    UINT text = 0;
    // All four settings are needed. The first one that cannot be read ends the chain and leaves
    // text at 0, which leads to the blank text below.
    if (l_number(info, kPaper, &paper) && l_number(info, kOrientation, &orientation) &&
        l_number(info, kMixedOrientation, &mixed) && l_number(info, kRotation, &rotation))
        text = uiMix_StapleHelpString(paper, orientation, mixed, rotation,
                                      uiCom_CheckCapability(uiGetUiData(info->dialog), kCapOtherStapleUnit));
    // The row's text table is constant and shared, so the chosen id goes into a copy made for this
    // one message.
    uiStaticTextTbl* copy = nullptr;
    if (text == 0 ||
        !uiStaticTextReMakeResIdTbl(static_cast<const uiStaticTextTbl*>(typeParam), int(text), &copy)) {
        // With no fitting text the control is emptied here and the shared handler is skipped,
        // since it would otherwise be given the unchanged table. This also removes a text left
        // over from earlier settings.
        SetDlgItemTextW(info->dialog, row->controlId, u"");
        return 0;
    }
    const INT_PTR result = l_common(info, message, wParam, lParam, row, copy);
    // The copy lives only for the call above, so the shared handler must not hold on to the
    // pointer it was given.
    delete copy;
    return result;
}

// ---- Cover sheet note ---------------------------------------------------------------------------

BOOL uiCov_NoteShown(DWORD cover, DWORD tray, DWORD duplex, BYTE paperDuplex) {
    return cover == 1 && tray == 4 && duplex != 1 && paperDuplex != 1;
}

INT_PTR uiDspCovHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                     const void* typeParam) {
    // The shared handler runs first, so the show or hide at the end has the last word on the
    // control. Its result is returned on every path, and each early return leaves the visibility
    // as the shared handler left it.
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    if (info == nullptr || row == nullptr || !l_showMessage(message, lParam))
        return result;
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr || data->ddd == nullptr || !uiCom_CheckCapability(data, kCapCoverNote))
        return result;
    DWORD cover = 0, tray = 0, paperType = 0, duplex = 0;
    if (!l_number(info, kCover, &cover) || !l_number(info, kCoverTray, &tray) ||
        !l_number(info, kCoverPaperType, &paperType) || !l_number(info, kDuplex, &duplex))
        return result;
    // The paper type record is looked up by a WORD key, so the number is narrowed here and its
    // address is passed to the read.
    const WORD id = WORD(paperType);
    WORD kind = 0;
    LPVOID record = nullptr;
    if (ddma_GetDataX(DDD_READ_ALL, data->ddd->mainContext, data->ddd->baseContext, kPaperTypeById, &id,
                      &kind, &record) != 0 ||
        record == nullptr)
        return result;
    BYTE paperDuplex = 0;
    const WORD read = ddd_GetPaperTypeDuplexAvailability(record, &paperDuplex);
    // The record is released before the result of the read is checked, so the failing path frees
    // it too. Only the byte copied out is used from here on.
    ddd_Free(&record, DDD_FREE_OWN_KIND);
    if (read != 0)
        return result;
    const int show = uiCov_NoteShown(cover, tray, duplex, paperDuplex) ? SW_SHOW : SW_HIDE;
    ShowWindow(GetDlgItem(info->dialog, row->controlId), show);
    // Control 1573 has no row of its own, so it is switched here along with the note; otherwise
    // one could remain without the other.
    ShowWindow(GetDlgItem(info->dialog, kCoverNotePicture), show);
    return result;
}

// ---- Fold directions ----------------------------------------------------------------------------

WORD uiFpr_DirectionOfKind(DWORD kind) {
    if (kind <= 1)
        return kZFoldDirection;
    if (kind <= 4)
        return kFoldDirection;
    return 0;
}

// Returns 1 only when a direction setting applies. If the fold kind cannot be read, *id is left
// untouched; for a kind above 4 it is set to 0, so callers must go by the result.
int local_DecideDirectionID(const uiMsgInfo* info, LPWORD id) {
    DWORD kind = 0;
    if (info == nullptr || id == nullptr || !l_number(info, kFoldKind, &kind))
        return 0;
    *id = uiFpr_DirectionOfKind(kind);
    return *id != 0 ? 1 : 0;
}

// Each setting has two neighbouring string ids: 449 uses 9215 and 9216, 450 uses 9217 and 9218.
// The check on button keeps button 2 of the first setting from running into the texts of the
// second. The result 0 means no shortcut text.
UINT local_ShortCutID(WORD settingId, int button) {
    if (button < 0 || button > 1)
        return 0;
    if (settingId == kZFoldDirection)
        return 9215 + UINT(button);
    if (settingId == kFoldDirection)
        return 9217 + UINT(button);
    return 0;
}

// Joins the item name and the shortcut text. The buffer must hold UI_FPR_CAPTION_CHARS characters
// plus the terminator. Null texts count as empty.
void uiFpr_MakeCaption(LPCWSTR itemName, LPCWSTR shortCut, LPWSTR out) {
    std::u16string cut = shortCut != nullptr ? shortCut : u"";
    if (cut.size() > UI_FPR_SHORTCUT_CHARS)
        cut.resize(UI_FPR_SHORTCUT_CHARS);
    std::u16string caption = itemName != nullptr ? itemName : u"";
    // When both do not fit, the name is shortened and the shortcut kept, so the access key
    // survives. With a limit of 10 and a shortcut of 4, the name keeps 6 characters. The
    // subtraction relies on the shortcut limit not exceeding the caption limit.
    if (caption.size() + cut.size() > UI_FPR_CAPTION_CHARS)
        caption.resize(UI_FPR_CAPTION_CHARS - cut.size());
    caption += cut;
    caption.copy(out, caption.size());
    // The string's copy writes no terminator, so it is added by hand.
    out[caption.size()] = u'\0';
}

namespace {

// Shows the direction setting of the fold kind on the row: 1 with the setting, else 0.
WORD l_followKind(uiMsgInfo* info, const UiIdTbl* row) {
    // The value handed back is the setting id itself, 449 or 450, which both direction handlers
    // use for their lookups. It is 0 when the kind has no direction or the row does not list the
    // setting, and the row's position is then unchanged.
    WORD id = 0;
    int position = 0;
    if (!local_DecideDirectionID(info, &id) || !uiSerchDispInfoNum(row, id, &position))
        return 0;
    // The position has to be set before the shared handler runs, so that it works on the setting
    // that fits the present fold kind.
    uiTabSetDspPos(info->dialog, row, position);
    return id;
}

} // namespace

// The frame takes the name of whichever direction setting applies, so its title changes with the
// fold kind. Without a setting or a name, the old title stays. Other messages go straight to the
// shared handler.
INT_PTR uiFprDirectionFrame(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    if (info != nullptr && row != nullptr && l_showMessage(message, lParam)) {
        if (const WORD id = l_followKind(info, row); id != 0) {
            const CdmSelectItemInfo* sel = uiTabGetSelInfoTblPtr(info, id);
            if (sel != nullptr && sel->funcName != nullptr)
                SetDlgItemTextW(info->dialog, row->controlId, sel->funcName);
        }
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiFprDirection(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam) {
    const auto* radios = static_cast<const uiRadioTbl*>(typeParam);
    // Both radio rows use this handler with the same table, so each of them writes both captions.
    // The repetition does no harm because the texts come out the same.
    if (info != nullptr && row != nullptr && radios != nullptr && l_showMessage(message, lParam)) {
        if (const WORD id = l_followKind(info, row); id != 0) {
            const CdmSelectItemInfo* sel = uiTabGetSelInfoTblPtr(info, id);
            HINSTANCE module = uiGetDlgHInst(info->dialog);
            // The loop stops at the shorter of the two lists, so a setting with fewer items than
            // radio buttons leaves the remaining captions alone.
            for (DWORD i = 0; sel != nullptr && i < radios->count && i < sel->count; ++i) {
                // Cleared for each button, so a missing shortcut id or a string that fails to load
                // adds nothing to the caption, and no text carries over from the previous button.
                WCHAR shortCut[UI_FPR_SHORTCUT_CHARS + 1] = {};
                if (const UINT sid = local_ShortCutID(id, int(i)); sid != 0)
                    LoadStringW(module, sid, shortCut, UI_FPR_SHORTCUT_CHARS + 1);
                WCHAR caption[UI_FPR_CAPTION_CHARS + 1] = {};
                uiFpr_MakeCaption(sel->items[i].name, shortCut, caption);
                SetDlgItemTextW(info->dialog, radios->controlIds[i], caption);
            }
        }
    }
    return l_common(info, message, wParam, lParam, row, typeParam);
}
