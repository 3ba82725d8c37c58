// The dialog and control tables of the sheets and the functions over them.
#include "framework/ui_tables.h"

#include <cstring>
#include <new>

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/icon.h"
#include "controls/scroll.h"
#include "controls/ui_controls.h"
#include "dialogs/colour_balance.h"
#include "dialogs/colour_profile.h"
#include "dialogs/cover_insert.h"
#include "dialogs/margin_sheet.h"
#include "dialogs/output_dialogs.h"
#include "dialogs/print_type_dialogs.h"
#include "dialogs/user_paper.h"
#include "favorites/favorites.h"
#include "framework/ui_helpers.h"
#include "previews/preview_rows.h"
#include "tabs/printer_init_tab.h"
#include "tabs/printer_options_tab.h"
#include "qdlib/capabilities.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_string.h"
#include "tabs/detail_tab.h"
#include "tabs/graphics_tab.h"
#include "tabs/output_tab.h"
#include "tabs/paper_tab.h"
#include "tabs/stamp_tab.h"

const WORD SubIdTbl_Admin = UI_ADMIN_KEEP_ENABLED;
const WORD SubIdTbl_AdminDspByControl = UI_ADMIN_LABEL_BY_CTRL;
// The button rows below store the address of this word, not its value, so it has to be an object
// that lives as long as the tables do.
const WORD ComSubIdTbl_Admin = UI_ADMIN_KEEP_ENABLED;

// The handlers of the control types; a type without one yet is served by the rows' own
// handlers alone.
const uiControlFuncRow uiControlFunc[] = {
    {UI_CTL_COMBOBOX, uiComboBox},
    {UI_CTL_LISTBOX, uiListBox},
    {UI_CTL_EDIT, uiEdit},
    {UI_CTL_RADIO, uiRadio},
    {UI_CTL_BUTTON, uiButton},
    {UI_CTL_CHECKBOX, uiCheckBox},
    {UI_CTL_SCROLL, uiScroll},
    {UI_CTL_SPIN, uiSpin},
    {UI_CTL_STATIC_TEXT, uiStaticText},
    {UI_CTL_HELP_TEXT, uiHelpText},
    {UI_CTL_SLIDER, uiSlider},
    {UI_CTL_ICON, uiIcon},
    {UI_CTL_DUMMY, uiCtDmy},
    {0, nullptr},
};

// Walks the table up to its closing row of type 0, so 0 can't be used as the type of a real
// control. A null result is a normal answer for a type that has no common handler, and callers
// must test for it before calling.
uiControlFuncPtr uiSearchControlFunc(WORD type) {
    for (const uiControlFuncRow* row = uiControlFunc; row->type != 0; ++row)
        if (row->type == type)
            return row->func;
    return nullptr;
}

// Two rows lead to ButtonCancel: the sheets' own UI_ID_CANCEL, and IDCANCEL, which the Windows
// dialog manager sends for the Esc key and the close box. Only the UI_ID_DEFAULT row has no admin
// word. The array length is fixed by UI_COM_BUTTON_NUM, so an added row needs that constant raised
// as well.
const UiIdTbl UiIdTblComButton[UI_COM_BUTTON_NUM] = {
    {UI_ID_OK, 0, nullptr, UI_CTL_BUTTON, nullptr, &ButtonOk, UI_NONE, UI_NONE, &ComSubIdTbl_Admin},
    {UI_ID_CANCEL, 0, nullptr, UI_CTL_BUTTON, nullptr, &ButtonCancel, UI_NONE, UI_NONE, &ComSubIdTbl_Admin},
    {IDCANCEL, 0, nullptr, UI_CTL_BUTTON, nullptr, &ButtonCancel, UI_NONE, UI_NONE, &ComSubIdTbl_Admin},
    {UI_ID_DEFAULT, 0, nullptr, UI_CTL_BUTTON, nullptr, &ButtonDefault, UI_NONE, UI_NONE, nullptr},
    {UI_ID_HELP, 0, nullptr, UI_CTL_BUTTON, nullptr, &ButtonHelp, UI_NONE, UI_NONE, &ComSubIdTbl_Admin},
};

namespace {

// ---- Control information of every dialog: the rows come with each dialog ----

const uiControlInfo uiControlInfoPaper = {UiIdTblPaper,     UI_PAPER_ROWS, 9999,
                                          uiPaperHelpPairs, uiPaperDimOut, 0};
// The row count stands beside the row table because the search functions loop up to it and the
// tables carry no closing row they look for. Table and count must change together: a count that is
// too high makes uiSameIdTbl read past the table, one too low hides the last controls.
const uiControlInfo uiControlInfoOutput = {UiIdTblOutput, UI_OUTPUT_ROWS, 9999, HelpIdOutput, nullptr, 0};
const uiControlInfo uiControlInfoGraphicsColor = {UiIdTblGraphicsColor, UI_GRP_COLOR_ROWS, 9999,
                                                  GrpColorHelpPairs,    GrpColorDimOut,    0};
const uiControlInfo uiControlInfoGrpMono = {UiIdTblGraphicsMono, UI_GRP_MONO_ROWS, 9999,
                                            GrpMonoHelpPairs,    GrpMonoDimOut,    0};
const uiControlInfo uiControlInfoFont = {UiIdTblFont, UI_FONT_ROWS, 3080, FntHelpPairs, uiDimOutFont, 0};
const uiControlInfo uiControlInfoInit = {UiIdTblInit, UI_INIT_ROWS, 9999, UiHelpInit, nullptr, 0};
const uiControlInfo uiControlInfoOptionPrt = {UiIdTblOptionPrt, UI_OPTION_ROWS,    9999,
                                              UiHelpOptionPrt,  UiDimOutOptionPrt, 0};
const uiControlInfo uiControlInfoVersion = {UiIdTblVersion,   UI_VERSION_ROWS, 9999,
                                            VersionHelpPairs, nullptr,         0};
const uiControlInfo uiControlInfoOHPSheet = {UiIdTblOhpSheet, UI_OHP_SHEET_ROWS, 1550,
                                             HelpIdOhpSheet,  nullptr,           0};
const uiControlInfo uiControlInfoColor = {UiIdTblLCCColor,   UI_LCC_COLOR_ROWS, 8888,
                                          LCCColorHelpPairs, LCCColorDimOut,    0};
const uiControlInfo uiControlInfoDetail = {UiIdTblDetail, UI_DETAIL_ROWS, 9999,
                                           DtlHelpPairs,  uiDimOutDetAll, 0};
// A reference, not a second object: taking its address below gives the address of
// uiControlInfoMarginRows itself. The other references in this block work the same way.
const uiControlInfo& uiControlInfoMargin = uiControlInfoMarginRows;
const uiControlInfo uiControlInfoPosterBooklet = {UiIdTblPosterBooklet,     UI_POSTER_BOOKLET_ROWS, 1730,
                                                  uiPosterBookletHelpPairs, uiPosterBookletDimOut,  0};
const uiControlInfo uiControlInfoStamp = {UiIdTblStamp,   UI_STAMP_TAB_ROWS, 9999,
                                          StampHelpPairs, StampDimOut,       0};
const uiControlInfo uiControlInfoNewStamp = {UiIdTblStampEdit,   UI_STAMP_EDIT_ROWS, 7250,
                                             StampEditHelpPairs, StampEditDimOut,    0};
// Same rows, help pairs and dim-out table as uiControlInfoNewStamp, so a change to
// UiIdTblStampEdit reaches both dialogs. They remain separate entries because their window
// informations carry different dialog numbers, 18 and 19, and so get separate copies in
// uiTabCopyIdTblInfo.
const uiControlInfo uiControlInfoEditStamp = {UiIdTblStampEdit,   UI_STAMP_EDIT_ROWS, 7250,
                                              StampEditHelpPairs, StampEditDimOut,    0};
const uiControlInfo uiControlInfoMixStample = {UiIdTblMixStaple, UI_MIX_STAPLE_ROWS, 1990,
                                               HelpIdMixStaple,  DimOutMixStaple,    0};
const uiControlInfo uiControlInfoCoverSheet = {
    UiIdTblCoverSheet, UI_COVER_SHEET_ROWS, 91030, HelpIdCoverSheet, nullptr, 0};
const uiControlInfo& uiControlInfoSecurityPrint = uiControlInfoSecurityPrintRows;
const uiControlInfo uiControlInfoFontSubst = {
    UiIdTblFontSubst, UI_FONT_SUBST_ROWS, 4150, FontSubstHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoUsrDfnPpr = {UiIdTblUsrDfnPpr, UI_USER_PAPER_ROWS, 4270,
                                              UiHelpUsrDfnPpr,  UiDimOutUsrDfnPpr,  0};
const uiControlInfo uiControlInfoHeaderPrint = {UiIdTblHeaderPrint,   UI_HEADER_PRINT_ROWS, 9260,
                                                HeaderPrintHelpPairs, HeaderPrintDimOut,    0};
const uiControlInfo uiControlInfoClrBlnc = {UiIdTblClrBlnc, UI_CLB_ROWS, 8888, nullptr, nullptr, 0};
const uiControlInfo uiControlInfoProfile = {UiIdTblProfile,   UI_PRO_ROWS,   8888,
                                            ProfileHelpPairs, ProfileDimOut, 0};
const uiControlInfo& uiControlInfoFullScalePrinting = uiControlInfoFullScalePrintingRows;
const uiControlInfo& uiControlInfoPrintPosition = uiControlInfoPrintPositionRows;
const uiControlInfo uiControlInfoUad = {UiIdTblUad, UI_UAD_ROWS, 92030, UadHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoUed = {UiIdTblUed, UI_UED_ROWS, 93100, UedHelpPairs, nullptr, 0};
const uiControlInfo uiControlInfoCoverInsert = {
    UiIdTblCoverInsert, UI_COVER_INSERT_ROWS, 1295, HelpIdCoverInsert, nullptr, 0};
const uiControlInfo uiControlInfoFoldPaper = {
    UiIdTblFoldPaper, UI_FOLD_PAPER_ROWS, 94070, HelpIdFoldPaper, nullptr, 0};
const uiControlInfo uiControlInfoManualTray = {
    UiIdTblManualTray, UI_MANUAL_TRAY_ROWS, 96050, HelpIdManualTray, nullptr, 0};
const uiControlInfo uiControlInfoPapTypeAPS = {
    UiIdTblPaperTypeForAPS, UI_PAPER_TYPE_APS_ROWS, 97030, HelpIdPaperTypeForAPS, nullptr, 0};
const uiControlInfo& uiControlInfoSamplePrint = uiControlInfoSamplePrintRows;
const uiControlInfo& uiControlInfoDelayPrint = uiControlInfoDelayPrintRows;
const uiControlInfo& uiControlInfoLorvetPrint = uiControlInfoLorvetPrintRows;
const uiControlInfo uiControlInfoInitRWC = {UiIdTblInitRWC, UI_INIT_RWC_ROWS, 9999,
                                            UiHelpInitRWC,  nullptr,          0};
const uiControlInfo uiControlInfoRWCDetail = {
    UiIdTblRWCDetail, UI_RWC_DETAIL_ROWS, 42570, UiHelpRWCDetail, nullptr, 0};
const uiControlInfo uiControlInfoCoverInsertKFinisher = {
    UiIdTblCoverInsertKFinisher, UI_COVER_INSERT_K_ROWS, 12100, HelpIdCoverInsertKFinisher, nullptr, 0};
// The Paper and Output tabs show their preview pictures; their settings' rows come with
// the tabs.

// ---- Sub-dialog lists and tab sheets ----

const uiWndInfo* const SubDlgPaper[] = {
    &uiWndInfoPosterBooklet, &uiWndInfoFullScalePrinting, &uiWndInfoPrintPosition, &uiWndInfoUad,
    &uiWndInfoUed,           &uiWndInfoSecurityPrint,     &uiWndInfoSamplePrint,   &uiWndInfoLorvetPrint,
    &uiWndInfoDelayPrint};
// The number after the sub-dialog list is its length, written by hand: 9 for the nine entries of
// SubDlgPaper. l_subDlgNum hands it on as the loop limit, so adding or removing a sub-dialog means
// changing both. The lists may name window informations that are defined further down, since only
// their addresses are needed.
const uiTabSheet uiTabSheetPaper = {520, uiDlgPaper, 1, -3, 0, SubDlgPaper, 9, 0};
// uiWndInfoPrintPosition and uiWndInfoFullScalePrinting are also in SubDlgPaper. A document window
// table therefore holds each of them twice, while the copies made per dialog number still hold one
// for each.
const uiWndInfo* const SubDlgOutput[] = {
    &uiWndInfoOHPSheet,   &uiWndInfoMixStample, &uiWndInfoCoverSheet,          &uiWndInfoCoverInsert,
    &uiWndInfoFoldPaper,  &uiWndInfoMargin,     &uiWndInfoPrintPosition,       &uiWndInfoFullScalePrinting,
    &uiWndInfoPapTypeAPS, &uiWndInfoManualTray, &uiWndInfoCoverInsertKFinisher};
const uiTabSheet uiTabSheetOutput = {521, uiDlgOutput, 2, -3, 0, SubDlgOutput, 11, 0};
const uiWndInfo* const SubDlgGraphicsColor[] = {&uiWndInfoColor, &uiWndInfoClrBlnc, &uiWndInfoProfile};
const uiTabSheet uiTabSheetGraphicsColor = {505, uiDlgGraphics, 3, -3, 0, SubDlgGraphicsColor, 3, 0};
// No sub-dialogs: the null list with length 0 makes this sheet take a single place in the window
// table, where the colour sheet takes four.
const uiTabSheet uiTabSheetGrpMono = {537, uiDlgGraphics, 3, -3, 0, nullptr, 0, 0};
const uiWndInfo* const SubDlgInit[] = {&uiWndInfoFontSubst, &uiWndInfoUsrDfnPpr};
const uiTabSheet uiTabSheetInit = {501, uiDlgInit, 5, -3, 0, SubDlgInit, 2, 0};
const uiTabSheet uiTabSheetOptionPrt = {503, uiDlgOption, 6, -3, 0, nullptr, 0, 0};
const uiWndInfo* const SubDlgDetail[] = {&uiWndInfoFont, &uiWndInfoVersion};
const uiTabSheet uiTabSheetDetail = {504, uiDlgDetail, 13, -3, 0, SubDlgDetail, 2, 0};
const uiWndInfo* const SubDlgStamp[] = {&uiWndInfoNewStamp, &uiWndInfoEditStamp, &uiWndInfoHeaderPrint};
const uiTabSheet uiTabSheetStamp = {524, uiDlgStamp, 17, -3, 36894, SubDlgStamp, 3, 0};
const uiWndInfo* const SubDlgInitRWC[] = {&uiWndInfoRWCDetail, &uiWndInfoFontSubst, &uiWndInfoUsrDfnPpr};
const uiTabSheet uiTabSheetInitRWC = {3580, uiDlgInitRWC, 46, -3, 0, SubDlgInitRWC, 3, 0};

} // namespace

// ---- Window informations ----

const uiWndInfo uiWndInfoPaper = {1, &uiControlInfoPaper, &uiTabSheetPaper};
// The first value is the dialog number, which serves as the index into the array built by
// uiTabCopyIdTblInfo. It must stay below UI_DLGNO_COUNT, because that function leaves out larger
// numbers without reporting an error. Only windows that are tabs of the sheet have a tab sheet;
// the others end in nullptr, and ui_PropSheetInit relies on that to skip them.
const uiWndInfo uiWndInfoOutput = {2, &uiControlInfoOutput, &uiTabSheetOutput};
const uiWndInfo uiWndInfoGraphicsColor = {3, &uiControlInfoGraphicsColor, &uiTabSheetGraphicsColor};
// Shares dialog number 3 with the colour sheet, so code that asks for dialog 3 gets the rows of
// whichever of the two is in the table. Both must not be in one table, as uiCreateControlInfo
// would use the first for both.
const uiWndInfo uiWndInfoGrpMono = {3, &uiControlInfoGrpMono, &uiTabSheetGrpMono};
const uiWndInfo uiWndInfoFont = {4, &uiControlInfoFont, nullptr};
const uiWndInfo uiWndInfoInit = {5, &uiControlInfoInit, &uiTabSheetInit};
const uiWndInfo uiWndInfoOptionPrt = {6, &uiControlInfoOptionPrt, &uiTabSheetOptionPrt};
const uiWndInfo uiWndInfoVersion = {8, &uiControlInfoVersion, nullptr};
const uiWndInfo uiWndInfoOHPSheet = {10, &uiControlInfoOHPSheet, nullptr};
const uiWndInfo uiWndInfoColor = {11, &uiControlInfoColor, nullptr};
const uiWndInfo uiWndInfoDetail = {13, &uiControlInfoDetail, &uiTabSheetDetail};
const uiWndInfo uiWndInfoMargin = {14, &uiControlInfoMargin, nullptr};
const uiWndInfo uiWndInfoPosterBooklet = {16, &uiControlInfoPosterBooklet, nullptr};
const uiWndInfo uiWndInfoStamp = {17, &uiControlInfoStamp, &uiTabSheetStamp};
const uiWndInfo uiWndInfoNewStamp = {18, &uiControlInfoNewStamp, nullptr};
const uiWndInfo uiWndInfoEditStamp = {19, &uiControlInfoEditStamp, nullptr};
const uiWndInfo uiWndInfoMixStample = {20, &uiControlInfoMixStample, nullptr};
const uiWndInfo uiWndInfoCoverSheet = {21, &uiControlInfoCoverSheet, nullptr};
const uiWndInfo uiWndInfoSecurityPrint = {22, &uiControlInfoSecurityPrint, nullptr};
const uiWndInfo uiWndInfoFontSubst = {23, &uiControlInfoFontSubst, nullptr};
const uiWndInfo uiWndInfoUsrDfnPpr = {24, &uiControlInfoUsrDfnPpr, nullptr};
const uiWndInfo uiWndInfoHeaderPrint = {25, &uiControlInfoHeaderPrint, nullptr};
const uiWndInfo uiWndInfoClrBlnc = {26, &uiControlInfoClrBlnc, nullptr};
const uiWndInfo uiWndInfoProfile = {27, &uiControlInfoProfile, nullptr};
const uiWndInfo uiWndInfoFullScalePrinting = {28, &uiControlInfoFullScalePrinting, nullptr};
const uiWndInfo uiWndInfoPrintPosition = {29, &uiControlInfoPrintPosition, nullptr};
const uiWndInfo uiWndInfoUad = {35, &uiControlInfoUad, nullptr};
const uiWndInfo uiWndInfoUed = {36, &uiControlInfoUed, nullptr};
const uiWndInfo uiWndInfoCoverInsert = {37, &uiControlInfoCoverInsert, nullptr};
const uiWndInfo uiWndInfoFoldPaper = {38, &uiControlInfoFoldPaper, nullptr};
const uiWndInfo uiWndInfoManualTray = {40, &uiControlInfoManualTray, nullptr};
const uiWndInfo uiWndInfoPapTypeAPS = {41, &uiControlInfoPapTypeAPS, nullptr};
const uiWndInfo uiWndInfoSamplePrint = {42, &uiControlInfoSamplePrint, nullptr};
const uiWndInfo uiWndInfoDelayPrint = {43, &uiControlInfoDelayPrint, nullptr};
const uiWndInfo uiWndInfoLorvetPrint = {44, &uiControlInfoLorvetPrint, nullptr};
// Unlike the mono graphics sheet, this replacement has a number of its own. Once it has taken the
// place of uiWndInfoInit, slot 46 is filled and slot 5 stays null, so a lookup of dialog 5 finds
// nothing.
const uiWndInfo uiWndInfoInitRWC = {46, &uiControlInfoInitRWC, &uiTabSheetInitRWC};
const uiWndInfo uiWndInfoRWCDetail = {47, &uiControlInfoRWCDetail, nullptr};
const uiWndInfo uiWndInfoCoverInsertKFinisher = {48, &uiControlInfoCoverInsertKFinisher, nullptr};

// Template ids and dialog procedures of the root tabs are repeated from their uiTabSheet entries,
// for example 520 and uiDlgPaper, and the two places must agree. A template id is no unique key:
// the new and edit stamp dialogs both use 525 and differ in their procedure, while the two
// graphics sheets share a procedure and differ in their template.
const uiDialogNumberRow uiDialogNumberTable[] = {
    {&uiWndInfoPaper, 520, uiDlgPaper, UI_WIND_ROOT_TAB},
    {&uiWndInfoOutput, 521, uiDlgOutput, UI_WIND_ROOT_TAB},
    {&uiWndInfoGraphicsColor, 505, uiDlgGraphics, UI_WIND_ROOT_TAB},
    {&uiWndInfoGrpMono, 537, uiDlgGraphics, UI_WIND_ROOT_TAB},
    {&uiWndInfoFont, 869, uiDlgFont, UI_WIND_CHILD_DLG},
    {&uiWndInfoInit, 501, uiDlgInit, UI_WIND_ROOT_TAB},
    {&uiWndInfoOptionPrt, 503, uiDlgOption, UI_WIND_ROOT_TAB},
    {&uiWndInfoVersion, 510, uiDlgVersion, UI_WIND_CHILD_DLG},
    {&uiWndInfoOHPSheet, 509, uiDlgOhpSheet, UI_WIND_CHILD_DLG},
    {&uiWndInfoColor, 506, uiDlgLCC_Color, UI_WIND_CHILD_TAB},
    {&uiWndInfoDetail, 504, uiDlgDetail, UI_WIND_ROOT_TAB},
    {&uiWndInfoMargin, 2590, uiDlgMargin, UI_WIND_CHILD_TAB},
    {&uiWndInfoPosterBooklet, 529, uiDlgPosterBooklet, UI_WIND_CHILD_DLG},
    {&uiWndInfoStamp, 524, uiDlgStamp, UI_WIND_ROOT_TAB},
    {&uiWndInfoNewStamp, 525, uiDlgStampNew, UI_WIND_CHILD_DLG},
    {&uiWndInfoEditStamp, 525, uiDlgStampEdit, UI_WIND_CHILD_DLG},
    {&uiWndInfoMixStample, 532, uiDlgMixStaple, UI_WIND_CHILD_DLG},
    {&uiWndInfoCoverSheet, 534, uiDlgCoverSheet, UI_WIND_CHILD_DLG},
    {&uiWndInfoSecurityPrint, 533, uiDlgSecurityPrint, UI_WIND_CHILD_DLG},
    {&uiWndInfoFontSubst, 513, uiDlgFontSubst, UI_WIND_CHILD_DLG},
    {&uiWndInfoUsrDfnPpr, 514, uiDlgUserDefine, UI_WIND_CHILD_DLG},
    {&uiWndInfoHeaderPrint, 536, uiDlgHeaderPrint, UI_WIND_CHILD_DLG},
    {&uiWndInfoClrBlnc, 512, uiDlgBalance, UI_WIND_CHILD_TAB},
    {&uiWndInfoProfile, 507, uiDlgICCProfile, UI_WIND_CHILD_TAB},
    {&uiWndInfoFullScalePrinting, 2440, uiDlgFullScalePrinting, UI_WIND_CHILD_TAB},
    {&uiWndInfoPrintPosition, 2770, uiDlgPrintPosition, UI_WIND_CHILD_TAB},
    {&uiWndInfoUad, 929, uiDlgUserAdd, UI_WIND_CHILD_DLG},
    {&uiWndInfoUed, 930, uiDlgUserEdit, UI_WIND_CHILD_DLG},
    {&uiWndInfoCoverInsert, 867, uiDlgCoverInsert, UI_WIND_CHILD_DLG},
    {&uiWndInfoFoldPaper, 934, uiDlgFoldPaper, UI_WIND_CHILD_DLG},
    {&uiWndInfoManualTray, 3460, uiDlgManualTray, UI_WIND_CHILD_DLG},
    {&uiWndInfoPapTypeAPS, 3490, uiDlgPaperTypeForAPS, UI_WIND_CHILD_DLG},
    {&uiWndInfoSamplePrint, 3340, uiDlgSamplePrint, UI_WIND_CHILD_DLG},
    {&uiWndInfoDelayPrint, 3377, uiDlgDelayPrint, UI_WIND_CHILD_DLG},
    {&uiWndInfoLorvetPrint, 3400, uiDlgLorvetPrint, UI_WIND_CHILD_DLG},
    {&uiWndInfoInitRWC, 3580, uiDlgInitRWC, UI_WIND_ROOT_TAB},
    {&uiWndInfoRWCDetail, 3520, uiDlgRWCDetail, UI_WIND_CHILD_DLG},
    {&uiWndInfoCoverInsertKFinisher, 3670, uiDlgCoverInsertKFinisher, UI_WIND_CHILD_DLG},
};
const DWORD uiDialogNumberTableNum = sizeof uiDialogNumberTable / sizeof uiDialogNumberTable[0];

// The order here becomes the order of the pages, as the later steps keep it. These are the
// defaults; local_uiSwapTab may put another window in the place of an entry when a table is built.
const uiWndInfo* const DefaultTabListDoc[UI_DOC_TAB_NUM] = {
    &uiWndInfoPaper, &uiWndInfoOutput, &uiWndInfoGraphicsColor, &uiWndInfoStamp, &uiWndInfoDetail};
const uiWndInfo* const DefaultTabListPrn[UI_PRN_TAB_NUM] = {&uiWndInfoInit, &uiWndInfoOptionPrt};

namespace {

constexpr DWORD kCapabilityAccounting = 0x2000000;
// These two must equal the dialog numbers given to uiWndInfoGraphicsColor and uiWndInfoInit above,
// since local_uiSwapTab recognises the sheets by number and not by address.
constexpr WORD kDlgNoGraphics = 3;
constexpr WORD kDlgNoInit = 5;

// Chooses the default list for a kind of sheet. For an unknown kind the outputs are left as they
// were, so callers may use them only after a true result.
bool l_tabList(int kind, const uiWndInfo* const** list, DWORD* count) {
    if (kind == UI_TABLE_PRINTER) {
        *list = DefaultTabListPrn;
        *count = UI_PRN_TAB_NUM;
        return true;
    }
    if (kind == UI_TABLE_DOCUMENT) {
        *list = DefaultTabListDoc;
        *count = UI_DOC_TAB_NUM;
        return true;
    }
    return false;
}

// Yields 0 when the window has no tab sheet or the sheet has no list, so loops bounded by it never
// touch a null list. The window pointer itself is not tested and must be valid.
DWORD l_subDlgNum(const uiWndInfo* window) {
    return window->tabSheet != nullptr && window->tabSheet->subDlg != nullptr ? window->tabSheet->subDlgNum
                                                                              : 0;
}

uiControlInfo** l_copies(HWND window) {
    return uiGetControlInfo(window);
}

} // namespace

// ---- Building a sheet's window table -------------------------------------------------

const uiWndInfo* local_uiSwapTab(const uiWndInfo* window, uiData* data) {
    // Without data there is nothing to ask about the printer, so the default window stays.
    if (window == nullptr || data == nullptr)
        return window;
    // Swapping an already swapped window changes nothing: the mono sheet also has number 3 and
    // either returns itself here or falls through to the end, and the replacement for the init
    // sheet has number 46 and matches neither test.
    if (window->dlgNo == kDlgNoGraphics && uiCom_CheckPrinterSupportColor(data->ddd) == 2)
        return &uiWndInfoGrpMono;
    if (window->dlgNo == kDlgNoInit && qdLib_CheckCapability(data->capabilities, kCapabilityAccounting))
        return &uiWndInfoInitRWC;
    return window;
}

// First half of a pair: it sizes and allocates the table, and uiTabDef_MakeWndInfoTbl fills it.
// Both must be called with the same kind and data, because the swaps decide the size. The caller
// owns the array and releases it with delete[]; the windows it points to are static and must not
// be freed.
const uiWndInfo** uiTabDef_AllocWndInfoTbl(int kind, uiData* data, LPDWORD count, DWORD /*reserved*/) {
    const uiWndInfo* const* list = nullptr;
    DWORD tabs = 0;
    if (count == nullptr || !l_tabList(kind, &list, &tabs))
        return nullptr;
    DWORD total = 0;
    // Counts each tab after the swap, plus its sub-dialogs. The document list gives 10 + 12 + 4 +
    // 4 + 3 = 33 with the colour sheet, but 30 with the mono sheet, which has no sub-dialogs. The
    // printer list gives 3 + 1 = 4, or 5 when the init sheet is swapped.
    for (DWORD i = 0; i < tabs; ++i)
        total += 1 + l_subDlgNum(local_uiSwapTab(list[i], data));
    *count = total;
    // The entries start as null. When memory runs out the result is null although *count is
    // already set, so the pointer is what tells success.
    return new (std::nothrow) const uiWndInfo*[total]();
}

// Fills a block from uiTabDef_AllocWndInfoTbl. No size is passed in, so the block must have room
// for the whole table; on failure it is left untouched.
BOOL uiTabDef_MakeWndInfoTbl(int kind, uiData* data, const uiWndInfo** block, DWORD /*reserved*/) {
    const uiWndInfo* const* list = nullptr;
    DWORD tabs = 0;
    if (block == nullptr || !l_tabList(kind, &list, &tabs))
        return FALSE;
    // Sized for the document list but used for both kinds, so the printer list must not grow
    // longer than UI_DOC_TAB_NUM.
    const uiWndInfo* swapped[UI_DOC_TAB_NUM] = {};
    for (DWORD i = 0; i < tabs; ++i)
        swapped[i] = local_uiSwapTab(list[i], data);
    DWORD count = 0;
    // The layout is left to uiSetWndInfoTbl, which keeps a single definition of the order of tabs
    // and sub-dialogs. Its array is only a temporary here and is deleted after the pointers have
    // been copied.
    const uiWndInfo** made = uiSetWndInfoTbl(swapped, tabs, &count);
    if (made == nullptr)
        return FALSE;
    std::memcpy(block, made, count * sizeof *made);
    delete[] made;
    return TRUE;
}

// Flattens the tabs into one table in which each window is followed directly by its sub-dialogs,
// for example stamp tab, new stamp, edit stamp, header print, then the next tab. Only one level is
// expanded. The entries of windows must not be null, and the caller deletes the returned array.
const uiWndInfo** uiSetWndInfoTbl(const uiWndInfo* const* windows, DWORD n, LPDWORD count) {
    if (windows == nullptr || count == nullptr)
        return nullptr;
    DWORD total = 0;
    for (DWORD i = 0; i < n; ++i)
        total += 1 + l_subDlgNum(windows[i]);
    // At least one entry is allocated, so an empty list gives a valid array with a count of 0 and
    // null is kept for failures.
    auto** made = new (std::nothrow) const uiWndInfo*[total == 0 ? 1 : total]();
    if (made == nullptr)
        return nullptr;
    DWORD at = 0;
    for (DWORD i = 0; i < n; ++i) {
        made[at++] = windows[i];
        for (DWORD s = 0; s < l_subDlgNum(windows[i]); ++s)
            made[at++] = windows[i]->tabSheet->subDlg[s];
    }
    *count = total;
    return made;
}

// Turns a window table into property sheet pages, one for each window that has a tab sheet, in
// table order. The flat table with sub-dialogs can be passed as it is, since those have no tab
// sheet. The caller gives the array back through ui_PropSheetDelete; titles copied on the way
// belong to data instead.
PROPSHEETPAGEW* ui_PropSheetInit(const uiWndInfo* const* windows, uiData* data, DWORD count,
                                 LPDWORD pageCount) {
    if (windows == nullptr || data == nullptr || pageCount == nullptr)
        return nullptr;
    *pageCount = 0;
    // The tabs are counted in a pass of their own because both the title store in data and the
    // page array need the number before the first page is filled.
    DWORD tabs = 0;
    for (DWORD i = 0; i < count; ++i)
        if (windows[i] != nullptr && windows[i]->tabSheet != nullptr)
            ++tabs;
    // Has to succeed before the loop below writes to data->rootTabTitle. Each page stores one
    // title at most, so the number of tabs is enough room.
    if (!uiData_InitRootTabTitle(data, tabs))
        return nullptr;
    auto* pages = new (std::nothrow) PROPSHEETPAGEW[tabs == 0 ? 1 : tabs]();
    if (pages == nullptr)
        return nullptr;
    DWORD page = 0;
    // Runs apart from page, because only titles copied from a device item are stored. If the
    // fourth sheet is the only one with such a title, its page index is 3 and its title index 0.
    DWORD titles = 0;
    for (DWORD i = 0; i < count; ++i) {
        const uiTabSheet* sheet = windows[i] != nullptr ? windows[i]->tabSheet : nullptr;
        if (sheet == nullptr)
            continue;
        PROPSHEETPAGEW& p = pages[page++];
        p.dwSize = sizeof p;
        // PSP_HASHELP makes the Help button of the property sheet available while this page is
        // active.
        p.dwFlags = PSP_HASHELP;
        p.pszTemplate = MAKEINTRESOURCEW(sheet->templateId);
        p.pfnDlgProc = sheet->proc;
        // A title comes from a string resource if the sheet names one, otherwise from the name of
        // a device item. If neither is given, or the lookup fails, PSP_USETITLE stays off and
        // Windows shows the caption of the dialog template, so a missing title never costs the
        // page.
        if (sheet->titleStringId != UI_NONE) {
            p.dwFlags |= PSP_USETITLE;
            p.pszTitle = MAKEINTRESOURCEW(sheet->titleStringId);
        } else if (sheet->titleItemId != 0) {
            LPWSTR name = nullptr;
            LPVOID record = nullptr;
            WORD error = 0;
            if (cdddGetSelectItemInfo(data->ddd, WORD(sheet->titleItemId), nullptr, nullptr, &name, &record,
                                      &error)) {
                // The name is duplicated before the record is released, and the original pointer
                // is not used after that.
                LPWSTR copy = name != nullptr ? qdlib_WideDup(name) : nullptr;
                cdddSelectItemInfoFree(record);
                if (copy != nullptr) {
                    // The page keeps only a pointer to the text, so the copy is handed to data,
                    // which must outlive the use of the pages. Deleting the page array does not
                    // free it.
                    data->rootTabTitle[titles++] = copy;
                    p.dwFlags |= PSP_USETITLE;
                    p.pszTitle = copy;
                }
            }
        }
    }
    *pageCount = page;
    return pages;
}

// Releases only the array made by ui_PropSheetInit, not the titles held in data. Null is accepted,
// as delete[] ignores it, and the result is TRUE in every case.
BOOL ui_PropSheetDelete(PROPSHEETPAGEW* pages) {
    delete[] pages;
    return TRUE;
}

// Collects the tab sheets without gaps and in table order. The array is allocated for n entries,
// but only the first *count are filled; the rest stay null. The caller deletes the array, never
// the static sheets in it.
const uiTabSheet** uiMakeTabSheetInfo(const uiWndInfo* const* windows, DWORD n, LPDWORD count) {
    if (windows == nullptr || count == nullptr)
        return nullptr;
    auto** sheets = new (std::nothrow) const uiTabSheet*[n == 0 ? 1 : n]();
    if (sheets == nullptr)
        return nullptr;
    DWORD made = 0;
    for (DWORD i = 0; i < n; ++i)
        if (windows[i] != nullptr && windows[i]->tabSheet != nullptr)
            sheets[made++] = windows[i]->tabSheet;
    *count = made;
    return sheets;
}

// ---- Control information per dialog number -------------------------------------------

uiControlInfo* uiCreateControlInfo(int dlgNo, const uiWndInfo* const* windows, DWORD count) {
    for (DWORD i = 0; windows != nullptr && i < count; ++i) {
        // The first window with the number and with control information wins; a match without
        // control information is passed over and the search goes on.
        if (windows[i] == nullptr || int(windows[i]->dlgNo) != dlgNo || windows[i]->controlInfo == nullptr)
            continue;
        // A shallow copy: each sheet gets its own structure whose fields can change without
        // touching the constant original, while the row, help and dim-out tables remain shared. It
        // must be released with delete, and those tables must not.
        auto* copy = new (std::nothrow) uiControlInfo(*windows[i]->controlInfo);
        if (copy != nullptr)
            copy->rebuild = 0;
        // Null here means that memory ran out, but the caller can't tell this from a number that
        // was not found. That is why uiTabCopyIdTblInfo checks first whether the number is
        // present.
        return copy;
    }
    return nullptr;
}

// Builds an array with one slot for each dialog number, so later lookups are a plain index.
// Numbers not in the window table keep a null slot, and a number that occurs twice gets a single
// copy. The result goes back through uiTabFreeCopyIdTblInfo.
uiControlInfo** uiTabCopyIdTblInfo(const uiWndInfo* const* windows, DWORD count) {
    auto** copies = new (std::nothrow) uiControlInfo*[UI_DLGNO_COUNT]();
    if (copies == nullptr)
        return nullptr;
    for (int n = 0; n < UI_DLGNO_COUNT; ++n) {
        bool present = false;
        for (DWORD i = 0; windows != nullptr && i < count; ++i)
            present = present || (windows[i] != nullptr && int(windows[i]->dlgNo) == n);
        if (!present)
            continue;
        copies[n] = uiCreateControlInfo(n, windows, count);
        // The number is known to be in the table, so null is a failure: no memory, or no window of
        // that number with control information. The whole set is then given up rather than
        // returned with a hole.
        if (copies[n] == nullptr) {
            // Works on a half-filled array because the slots were set to null at allocation and
            // delete ignores null.
            uiTabFreeCopyIdTblInfo(copies);
            return nullptr;
        }
    }
    return copies;
}

// Frees the copies and then the array itself. Sheets still open must not use a pointer from
// uiGetControlInfoByDlgNo after this.
BOOL uiTabFreeCopyIdTblInfo(uiControlInfo** copies) {
    if (copies == nullptr)
        return FALSE;
    for (int n = 0; n < UI_DLGNO_COUNT; ++n)
        delete copies[n];
    delete[] copies;
    return TRUE;
}

// Base of the lookups by dialog number. Null covers three cases: the window has no copies, the
// number is out of range, or the dialog is not part of this sheet. The copy still belongs to the
// sheet, so callers must not delete it.
uiControlInfo* uiGetControlInfoByDlgNo(HWND window, int dlgNo) {
    uiControlInfo** copies = l_copies(window);
    if (copies == nullptr || dlgNo < 0 || dlgNo >= UI_DLGNO_COUNT)
        return nullptr;
    return copies[dlgNo];
}

BOOL uiGetControlTblPtrAndNum(HWND window, int dlgNo, const UiIdTbl** rows, LPDWORD count) {
    // The outputs are cleared before anything can fail, so a caller that ignores the result sees
    // an empty table and not old values.
    if (rows != nullptr)
        *rows = nullptr;
    if (count != nullptr)
        *count = 0;
    const uiControlInfo* info = uiGetControlInfoByDlgNo(window, dlgNo);
    if (info == nullptr || rows == nullptr || count == nullptr)
        return FALSE;
    *rows = info->rows;
    *count = info->rowNum;
    return TRUE;
}

const UiIdTbl* uiGetControlTbl(HWND window, int dlgNo) {
    const uiControlInfo* info = uiGetControlInfoByDlgNo(window, dlgNo);
    return info != nullptr ? info->rows : nullptr;
}

// Returns -1 when the dialog has no control information, which keeps it apart from a table of 0
// rows. Only the low 16 bits of the row count are passed on.
int uiGetControlInfoNum(HWND window, int dlgNo) {
    const uiControlInfo* info = uiGetControlInfoByDlgNo(window, dlgNo);
    return info != nullptr ? int(WORD(info->rowNum)) : -1;
}

// ---- Row accessors -------------------------------------------------------------------

BOOL uiGetControlResId(const UiIdTbl* row, int* controlId) {
    if (row == nullptr || controlId == nullptr)
        return FALSE;
    *controlId = row->controlId;
    return TRUE;
}

int uiGetControlDspInfoNum(const UiIdTbl* row) {
    return row != nullptr ? int(row->dspInfoNum) : -1;
}

// Valid positions run from 0 to dspInfoNum - 1; with three entries, position 3 already gives null.
const uiDspInfo* uiGetDspInfoByTblPos(const UiIdTbl* row, int position) {
    if (row == nullptr || row->dspInfo == nullptr || position < 0 || DWORD(position) >= row->dspInfoNum)
        return nullptr;
    return &row->dspInfo[position];
}

// The pointer is untyped, so the caller must know which parameter structure the row holds before
// casting it.
const void* uiGetControllParam(const UiIdTbl* row) {
    return row != nullptr ? row->typeParam : nullptr;
}

BOOL uiGetCtlType(const UiIdTbl* row, LPWORD type) {
    if (row == nullptr || type == nullptr)
        return FALSE;
    *type = row->type;
    return TRUE;
}

// If several rows share a control id, the first in table order is returned. The common buttons in
// UiIdTblComButton are not searched unless the dialog's own table also has them.
const UiIdTbl* uiSameIdTbl(HWND window, int dlgNo, int controlId) {
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!uiGetControlTblPtrAndNum(window, dlgNo, &rows, &count))
        return nullptr;
    for (DWORD i = 0; i < count; ++i)
        if (rows[i].controlId == controlId)
            return &rows[i];
    return nullptr;
}

// The position is 0 both when nothing is found and when the first entry matches, so the return
// value has to be checked. A row without display entries must have dspInfoNum 0, as the list
// pointer is not tested.
BOOL uiSerchDispInfoNum(const UiIdTbl* row, WORD settingId, int* position) {
    if (position != nullptr)
        *position = 0;
    if (row == nullptr || position == nullptr)
        return FALSE;
    for (DWORD i = 0; i < row->dspInfoNum; ++i)
        if (row->dspInfo[i].id == settingId) {
            *position = int(i);
            return TRUE;
        }
    return FALSE;
}

// Finds the control of another type that works on the same settings, within the dialog named by
// info. Rows belong together when they point to the same dspInfo array; equal contents at another
// address don't count. If type is the row's own type, the search can return that row itself.
const UiIdTbl* uiGetSameControlTbl(const uiMsgInfo* info, HWND window, const UiIdTbl* row, WORD type) {
    if (info == nullptr || row == nullptr)
        return nullptr;
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!uiGetControlTblPtrAndNum(window, info->dlgNo, &rows, &count))
        return nullptr;
    for (DWORD i = 0; i < count; ++i)
        if (rows[i].dspInfo == row->dspInfo && rows[i].type == type)
            return &rows[i];
    return nullptr;
}

// Only null and negative indexes are refused. The function doesn't know the table length, so the
// caller must keep the index below the count from uiGetControlTblPtrAndNum.
const UiIdTbl* uiGetControlTblByAppointTblPos(const UiIdTbl* rows, int index) {
    return rows != nullptr && index >= 0 ? &rows[index] : nullptr;
}

DLGPROC uiGetDlgProc(const uiTabSheet* sheet) {
    return sheet != nullptr ? sheet->proc : nullptr;
}

DLGPROC uiGetDlgProc(const uiDialogEntry* entry) {
    return entry != nullptr ? entry->proc : nullptr;
}

// As with the row lookup by position, there is no upper limit here; the caller has to know how
// many entries the array holds.
const uiDialogEntry* uiGetDialogBoxByIndex(const uiDialogEntry* entries, int index) {
    return entries != nullptr && index >= 0 ? &entries[index] : nullptr;
}
