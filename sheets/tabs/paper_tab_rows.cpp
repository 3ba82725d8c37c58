// The control rows of the Paper tab and of the poster/booklet dialog, with the type
// parameters that belong to them: the zoom and copies edits, the orientation and
// composition radios, the favorites buttons and the five rows of the print-type button.
#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/scroll.h"
#include "controls/ui_controls.h"
#include "controls/unit_texts.h"
#include "framework/ui_tables.h"
#include "previews/preview_pictures.h"
#include "previews/preview_rows.h"
#include "previews/preview_tool_tips.h"
#include "tabs/paper_tab_internal.h"

// ---- Type parameters ---------------------------------------------------------------------

const EditTbl EditTbl_Num_Zoom = {&EditInfoZoom};
// The character limit in EditInfoCopies is a fallback: uiDspEditCopies works on a copy with
// maxLength set from the setting's maximum, and passes this table on unchanged when no minimum and
// maximum can be had.
const EditTbl EditTblCopies = {&EditInfoCopies};
const EditTbl EditTblPboBookletNumber = {&EditInfoPboBookletNumber};
const EditTbl EditTblPboBookletMargin = {&EditInfoNumBookletMargin};

namespace {
// Each list names the radio buttons of one group, and each of those buttons also has a row of its
// own in a control table. The ids need not be consecutive, as 1507 and 1517 in the last list show,
// so they are written out one by one.
const int kOrientIds[] = {3836, 3837};
const int kComposeIds[] = {1513, 1514, 1515};
const int kDirectionIds[] = {1496, 1497};
const int kSeparateIds[] = {1507, 1517, 1518};
} // namespace
// The count is written by hand and must equal the length of the list beside it; a larger one would
// lead a reader past the end of the array. The rows of a group share one table, as 3836 and 3837
// do here.
const uiRadioTbl RadioTblPapOrient = {2, kOrientIds};
const uiRadioTbl RadioTblPboPageComposeType = {3, kComposeIds};
const uiRadioTbl RadioTblPboBookletDirection = {2, kDirectionIds};
const uiRadioTbl RadioTblPboBookletSeparate = {3, kSeparateIds};

// The favorites dialogs: the add dialog 35 and the edit dialog 36.
const uiDialogEntry ButtonMakeDispUserAddEntries[] = {{929, uiDlgUserAdd, 35, UI_NONE, 0}, {}};
// The two zeros stand where the print-type dialogs below give 1 and the function to check. The
// entry list carries no count, so its empty last entry has to stay as the end mark.
const uiMakeDialogTbl ButtonMakeDispUserAdd = {ButtonMakeDispUserAddEntries, 0, 0};
// A button reaches its dialog in three steps: the button table names the dialog table, the dialog
// table names the entry list, and the entry names the dialog procedure and the dialog number. Row
// 1355 passes this table to uiPapUadButton as its typeParam.
const uiButtonTbl ButtonPprUserAddSel = {UI_BTN_DIALOG, &ButtonMakeDispUserAdd};
const uiDialogEntry ButtonMakeDispUserEditEntries[] = {{930, uiDlgUserEdit, 36, UI_NONE, 0}, {}};
const uiMakeDialogTbl ButtonMakeDispUserEdit = {ButtonMakeDispUserEditEntries, 0, 0};
const uiButtonTbl ButtonPprUserEditSel = {UI_BTN_DIALOG, &ButtonMakeDispUserEdit};

// The print-type dialogs, each opened after the check of the print-type button's function.
namespace {
// Must stay equal to the id in kPrintTypeFunc, which the rows of button 3833 use; otherwise the
// button's display and the check before its dialogs would follow different functions.
constexpr WORD kFunctionPrintType = 36896;
} // namespace
const uiDialogEntry ButtonMakeDispSecurityEntries[] = {{533, uiDlgSecurityPrint, 22, UI_NONE, 0}, {}};
const uiDialogEntry ButtonMakeDispSampleEntries[] = {{3340, uiDlgSamplePrint, 42, UI_NONE, 0}, {}};
const uiDialogEntry ButtonMakeDispLorvetEntries[] = {{3400, uiDlgLorvetPrint, 44, UI_NONE, 0}, {}};
const uiDialogEntry ButtonMakeDispDelayEntries[] = {{3377, uiDlgDelayPrint, 43, UI_NONE, 0}, {}};
const uiMakeDialogTbl ButtonMakeDispSecurity = {ButtonMakeDispSecurityEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl ButtonMakeDispSample = {ButtonMakeDispSampleEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl ButtonMakeDispLorvet = {ButtonMakeDispLorvetEntries, 1, kFunctionPrintType};
const uiMakeDialogTbl ButtonMakeDispDelay = {ButtonMakeDispDelayEntries, 1, kFunctionPrintType};
// Print types 1 to 4 reach these four tables through UiIdTblPrintTypeBtn, in the order secure,
// sample, mailbox, delay. A table put at another index there would open its dialog for the wrong
// print type.
const uiButtonTbl ButtonSecurity = {UI_BTN_DIALOG, &ButtonMakeDispSecurity};
const uiButtonTbl ButtonSample = {UI_BTN_DIALOG, &ButtonMakeDispSample};
const uiButtonTbl ButtonLorvet = {UI_BTN_DIALOG, &ButtonMakeDispLorvet};
const uiButtonTbl ButtonDelay = {UI_BTN_DIALOG, &ButtonMakeDispDelay};

// ---- Display infos -----------------------------------------------------------------------

#define DSP(id)                                                                                              \
    { id, UI_DSP_RENEW_ON_ACTIVE | UI_DSP_RENEW_ON_UPDATE }

namespace {

// These lists hold the setting or function ids a row depends on. kZoomByHand and kPrintType are
// also WORD constants in paper_tab.cpp; both files keep them in unnamed namespaces, so the names
// do not collide.
const uiDspInfo kZoomByHand[] = {DSP(1281)};
// Shared by the edit 1010 and the texts 1177 and 1185, so that all three are renewed for the same
// setting.
const uiDspInfo kZoom[] = {DSP(263)};
const uiDspInfo kCopies[] = {DSP(12)};
const uiDspInfo kPaperSize[] = {DSP(8)};
const uiDspInfo kOrientation[] = {DSP(7)};
const uiDspInfo kOutputSize[] = {DSP(262)};
const uiDspInfo kNup[] = {DSP(295)};
const uiDspInfo kNupOrder[] = {DSP(264)};
const uiDspInfo kDuplex[] = {DSP(16)};
// 36891, like the other ids from 36880 up in this group, names a function behind a button, not a
// setting that holds a value.
const uiDspInfo kPosterBookletFunc[] = {DSP(36891)};
const uiDspInfo kColourMode[] = {DSP(270)};
const uiDspInfo kPrintType[] = {DSP(334)};
const uiDspInfo kMarginFunc[] = {DSP(36880)};
const uiDspInfo kWebFunc[] = {DSP(36897)};
// Button 3833 follows function 36896, while combo box 1699, which shows the print type itself,
// follows setting 334; the two ids are not interchangeable.
const uiDspInfo kPrintTypeFunc[] = {DSP(36896)};
// Two entries make the second row of 1013 depend on both settings. Setting 1327 is unrelated to
// control 1327, the label of the copies edit, since settings and controls are numbered separately.
const uiDspInfo kFavoriteSettings[] = {DSP(1326), DSP(1327)};

// The number of display entries comes from sizeof at compile time: 1 for kZoom, 2 for
// kFavoriteSettings. dsp must therefore be a real array; with a pointer the division would still
// compile but give a wrong count. The rows with DspInfoLayoutSettings state their count as
// UI_LAYOUT_SETTINGS and are written out without the macro.
#define ROW(id, dsp, type, custom, param, label, string, admin)                                              \
    { id, sizeof dsp / sizeof dsp[0], dsp, type, custom, param, label, string, admin }
// For rows tied to no setting of their own, such as the pictures and the favorites combo box. The
// count of 0 goes with the null pointer, so a loop over the entries never follows it.
#define ROW0(id, type, custom, param, label, string, admin)                                                  \
    { id, 0, nullptr, type, custom, param, label, string, admin }

} // namespace

// The five rows of the print-type button, by print type 0 to 4.
const UiIdTbl UiIdTblPrintTypeBtn[UI_PRINT_TYPE_ROWS] = {
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, nullptr, nullptr, 3833, 9109, &SubIdTbl_Admin),
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, nullptr, &ButtonSecurity, 3833, 9109, &SubIdTbl_Admin),
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, nullptr, &ButtonSample, 3833, 9109, &SubIdTbl_Admin),
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, nullptr, &ButtonLorvet, 3833, 9109, &SubIdTbl_Admin),
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, nullptr, &ButtonDelay, 3833, 9109, &SubIdTbl_Admin),
};

// ---- Paper tab ---------------------------------------------------------------------------

const UiIdTbl UiIdTblPaper[] = {
    ROW0(UI_NONE, 0, uiPap_FreeToolInfo, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1184, kZoomByHand, UI_CTL_CHECKBOX, nullptr, nullptr, 1184, 9110, nullptr),
    ROW(1010, kZoom, UI_CTL_EDIT, uiEditZoom, &EditTbl_Num_Zoom, UI_NONE, UI_NONE, nullptr),
    ROW(1177, kZoom, UI_CTL_STATIC_TEXT, nullptr, &TxtConst_Com, 1177, 9111, nullptr),
    ROW(1185, kZoom, UI_CTL_STATIC_TEXT, nullptr, &TxtConst_Com, UI_NONE, UI_NONE, nullptr),
    ROW(1011, kCopies, UI_CTL_EDIT, uiDspEditCopies, &EditTblCopies, 1327, 9112, nullptr),
    ROW(1029, kCopies, UI_CTL_SPIN, nullptr, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(1006, kPaperSize, UI_CTL_COMBOBOX, uiPaperOutput, &LbCbNormalBitmap, 1174, 9113, nullptr),
    ROW(3836, kOrientation, UI_CTL_RADIO, nullptr, &RadioTblPapOrient, UI_NONE, UI_NONE, nullptr),
    ROW(3837, kOrientation, UI_CTL_RADIO, nullptr, &RadioTblPapOrient, UI_NONE, UI_NONE, nullptr),
    ROW(1008, kOutputSize, UI_CTL_COMBOBOX, uiPaperOutput, &LbCbNormalBitmap, 1175, 9114, nullptr),
    ROW(1351, kNup, UI_CTL_COMBOBOX, nullptr, &Lbcb_NupNumber, 1350, 9115, nullptr),
    ROW(1007, kNupOrder, UI_CTL_COMBOBOX, uiPap_NupOrient, &Lbcb_NupOrient, 1176, 9116, nullptr),
    ROW(1012, kDuplex, UI_CTL_COMBOBOX, nullptr, &Lbcb_Duplex, 1179, 9118, nullptr),
    ROW(1352, kPosterBookletFunc, UI_CTL_BUTTON, nullptr, &ButtonPprPosterBooklet, 1352, 9120,
        &SubIdTbl_Admin),
    ROW0(1187, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    ROW0(1186, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    {UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    ROW(1615, kColourMode, UI_CTL_COMBOBOX, nullptr, &Lbcb_ColorMode, 1616, 9121, nullptr),
    ROW0(1013, UI_CTL_COMBOBOX, uiPapUserSelComb, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW0(1355, UI_CTL_BUTTON, uiPapUadButton, &ButtonPprUserAddSel, UI_NONE, UI_NONE, nullptr),
    ROW0(1356, UI_CTL_BUTTON, uiPapUedButton, &ButtonPprUserEditSel, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    ROW0(1105, 0, uiBitmap, &uiStatBmpPaperSize, UI_NONE, UI_NONE, nullptr),
    ROW0(1761, 0, uiBitmap, &uiStatBmpArrow, UI_NONE, UI_NONE, nullptr),
    ROW0(1762, 0, uiBitmap, &uiStatBmpOutPaperSize, UI_NONE, UI_NONE, nullptr),
    ROW(1699, kPrintType, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1698, 9123, nullptr),
    ROW(1354, kMarginFunc, UI_CTL_BUTTON, nullptr, &ButtonPprMarginPap, 1354, 9124, &SubIdTbl_Admin),
    ROW(3831, kWebFunc, UI_CTL_BUTTON, uiEWSBtn, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    ROW0(3838, UI_CTL_STATIC_TEXT, uiZoomCondition, &TxtConst_Com, UI_NONE, UI_NONE, nullptr),
    ROW(3833, kPrintTypeFunc, UI_CTL_BUTTON, uiPrintTypeBtn, UiIdTblPrintTypeBtn, 3833, 9125,
        &SubIdTbl_AdminDspByControl),
    // Carries the two settings of the favorites' display only; lookups by id find the
    // combo's row above first.
    ROW(1013, kFavoriteSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
};

// Pairs of control id and help id, closed by a pair of zeros that must stay last because the array
// carries no count. A label and its control share a help id: 1174 and 1006 both lead to 1030. A
// single value added or lost would shift the pairs after it.
const DWORD uiPaperHelpPairs[] = {
    1186,  1000,  1187,  1010,  1327,  1020,  1011,  1020,  1029,  1020,  1174, 1030,  1006,  1030,  1175,
    1040,  1008,  1040,  1184,  1050,  1177,  1060,  1010,  1065,  1185,  1065, 1179,  1100,  1012,  1100,
    1350,  1080,  1351,  1080,  1176,  1195,  1007,  1195,  1352,  1095,  1698, 10090, 1699,  10090, 3833,
    10100, 3831,  10110, 1354,  10120, 1615,  10020, 1616,  10020, 1090,  1190, 1013,  10050, 1716,  10050,
    1355,  10060, 1356,  10070, 3835,  10140, 3836,  10150, 3837,  10160, 3838, 10130, 0,     0};
// UI_NONE ends the list, so a new id goes before it.
const int uiPaperDimOut[] = {3835, UI_NONE};

// ---- Poster/booklet dialog ---------------------------------------------------------------

namespace {

const uiDspInfo kDivision[] = {DSP(296)};
const uiDspInfo kCuttingLines[] = {DSP(1285)};
const uiDspInfo kCompose[] = {DSP(321)};
// Besides the radios 1496 and 1497 this serves the second row of 1520, whose first row uses
// kSeparate; control 1520 is thus renewed for setting 322 as well as 446.
const uiDspInfo kDirection[] = {DSP(322)};
const uiDspInfo kSeparate[] = {DSP(446)};
const uiDspInfo kSubBooklet[] = {DSP(1328)};
const uiDspInfo kPrinterBooklet[] = {DSP(465)};
// For rows 1777 and 1765, whose handlers concern both settings. Rows that need one of the two use
// the single lists above, as check box 1521 and combo box 2987 do.
const uiDspInfo kSubBookletPair[] = {DSP(1328), DSP(465)};
const uiDspInfo kSubset[] = {DSP(323)};
const uiDspInfo kCover[] = {DSP(1291)};
// Serves four rows, the texts 1533 and 1511, the edit 1509 and the spin 1510, so that they are
// renewed together.
const uiDspInfo kBookletMargin[] = {DSP(324)};
const uiDspInfo kShrink[] = {DSP(1292)};
const uiDspInfo kUnitFunc[] = {DSP(36890)};
const uiDspInfo kRotate[] = {DSP(437)};
const uiDspInfo kImageOrient[] = {DSP(294)};
const uiDspInfo kMixedSizes[] = {DSP(1330)};

} // namespace

// The length comes from the initialisers, but the header declares the array with
// UI_POSTER_BOOKLET_ROWS, so a row added or removed without changing that number, now 40, does not
// compile. The same holds for UiIdTblPaper and its 31 rows.
const UiIdTbl UiIdTblPosterBooklet[] = {
    ROW(1476, kDivision, UI_CTL_COMBOBOX, nullptr, &Lbcb_PboDivision, 1475, 9126, nullptr),
    ROW(1477, kCuttingLines, UI_CTL_CHECKBOX, nullptr, nullptr, 1477, 9127, nullptr),
    ROW(1513, kCompose, UI_CTL_RADIO, nullptr, &RadioTblPboPageComposeType, UI_NONE, UI_NONE, nullptr),
    ROW(1514, kCompose, UI_CTL_RADIO, nullptr, &RadioTblPboPageComposeType, UI_NONE, UI_NONE, nullptr),
    ROW(1515, kCompose, UI_CTL_RADIO, nullptr, &RadioTblPboPageComposeType, UI_NONE, UI_NONE, nullptr),
    ROW(1496, kDirection, UI_CTL_RADIO, nullptr, &RadioTblPboBookletDirection, UI_NONE, UI_NONE, nullptr),
    ROW(1497, kDirection, UI_CTL_RADIO, nullptr, &RadioTblPboBookletDirection, UI_NONE, UI_NONE, nullptr),
    ROW(1520, kSeparate, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1507, kSeparate, UI_CTL_RADIO, nullptr, &RadioTblPboBookletSeparate, UI_NONE, UI_NONE, nullptr),
    ROW(1517, kSeparate, UI_CTL_RADIO, nullptr, &RadioTblPboBookletSeparate, UI_NONE, UI_NONE, nullptr),
    ROW(1518, kSeparate, UI_CTL_RADIO, nullptr, &RadioTblPboBookletSeparate, UI_NONE, UI_NONE, nullptr),
    ROW(2980, kSubBooklet, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(2989, kPrinterBooklet, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1521, kSubBooklet, UI_CTL_CHECKBOX, nullptr, nullptr, 1521, 9128, nullptr),
    ROW(1777, kSubBookletPair, UI_CTL_DUMMY, uiPosterBookletMakeHelpText, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1765, kSubBookletPair, UI_CTL_DUMMY, uiPosterBookletChangeFuncID, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1501, kSubset, UI_CTL_EDIT, nullptr, &EditTblPboBookletNumber, 1500, 9129, nullptr),
    ROW(1502, kSubset, UI_CTL_SPIN, nullptr, &SpinTbl_Common, UI_NONE, UI_NONE, nullptr),
    ROW(1503, kSubset, UI_CTL_STATIC_TEXT, nullptr, &TxtConst_Com, UI_NONE, UI_NONE, nullptr),
    ROW(1505, kCover, UI_CTL_CHECKBOX, nullptr, nullptr, 1505, 9130, nullptr),
    ROW(1533, kBookletMargin, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, &TxtConst_Com, UI_NONE, UI_NONE,
        nullptr),
    ROW(1506, kShrink, UI_CTL_CHECKBOX, nullptr, nullptr, 1506, 9131, nullptr),
    ROW(1511, kBookletMargin, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9132, nullptr),
    ROW(1509, kBookletMargin, UI_CTL_EDIT, nullptr, &EditTblPboBookletMargin, UI_NONE, UI_NONE, nullptr),
    ROW(1510, kBookletMargin, UI_CTL_SPIN, nullptr, &SpinTblMarginValue, UI_NONE, UI_NONE, nullptr),
    ROW0(1534, 0, uiBitmap_withToolTip, nullptr, UI_NONE, UI_NONE, &SubIdTbl_Admin),
    {UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    ROW0(1531, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW0(1508, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1751, kUnitFunc, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1752, kUnitFunc, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblPboMMorInch, UI_NONE, 9207, nullptr),
    ROW(1753, kUnitFunc, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblPboMMorInch, UI_NONE, 9208, nullptr),
    ROW(2982, kRotate, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 2981, 9133, nullptr),
    ROW(2984, kImageOrient, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 2983, 9134, nullptr),
    ROW(2986, kMixedSizes, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 2985, 9135, nullptr),
    ROW0(3838, UI_CTL_STATIC_TEXT, uiZoomCondition, &TxtConst_Com, UI_NONE, UI_NONE, nullptr),
    ROW(2987, kPrinterBooklet, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 2988, 9274, nullptr),
    ROW(1519, kDivision, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    // A second row of 1520 for its display only; lookups by id find the first.
    ROW(1520, kDirection, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    // Last, so that the booklet-only controls stay hidden after the rows before it have
    // shown their constraint state.
    ROW0(UI_NONE, 0, uiPosterBookletShowChange, nullptr, UI_NONE, UI_NONE, nullptr),
};

// Laid out like the tab's pairs. Controls that belong together repeat a help id: the margin's
// 1509, 1510, 1511 and 1533 all lead to 1860. Control 3838 is in both windows and has help id
// 10130 in both lists, so a change to one calls for the other.
const DWORD uiPosterBookletHelpPairs[] = {
    1534, 1700,  1475, 1710,  1476, 1710,  1477, 1720,  1092, 1520,  1091, 1530,  1090, 1540,  1341, 7777,
    1513, 1740,  1514, 1750,  1515, 1760,  1519, 1770,  1520, 1770,  1496, 1800,  1497, 1810,  1500, 1830,
    1501, 1830,  1502, 1830,  1503, 1830,  1505, 1840,  1506, 1850,  1509, 1860,  1510, 1860,  1533, 1860,
    1512, 1650,  1531, 1870,  1511, 1860,  1508, 1870,  1751, 18010, 1752, 18020, 1753, 18030, 1520, 18040,
    1507, 18050, 1517, 18060, 1518, 18070, 1521, 18080, 1765, 18090, 2981, 18100, 2982, 18100, 2983, 18110,
    2984, 18110, 2985, 18120, 2986, 18120, 3838, 10130, 2987, 18130, 0,    0};
const int uiPosterBookletDimOut[] = {1519, UI_NONE};
