// The pages of the margin sheet: the binding margin, the print position and the
// full-scale printing page with the user's margins per paper.
#include "dialogs/margin_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "controls/checks_radios.h"
#include "controls/scroll.h"
#include "controls/unit_texts.h"
#include "ddd/ddd_access.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "helpers/ui_units.h"
#include "previews/imageable_area.h"
#include "previews/preview_pictures.h"
#include "previews/preview_rows.h"
#include "printer_data/paper_margins.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/typed_values.h"

namespace {

// Ids of the settings read or written by the handlers below. Orientation 2 is treated as landscape
// and 1 is the fallback; 459 at 1 shows the controls for entering a position by value.
constexpr WORD kOrientation = 7;
constexpr WORD kPaperSize = 8;
constexpr WORD kBindingEdge = 267;
constexpr WORD kPrintPosition = 382;
constexpr WORD kPictureRow = 437;
constexpr WORD kByValue = 459;
constexpr WORD kZeroMargins = 383;
constexpr WORD kPerPaper = 387;
constexpr WORD kShownPaper = 1824;
constexpr WORD kMarginLeft = 1825;
constexpr WORD kMarginRight = 1826;
constexpr WORD kMarginTop = 1827;
constexpr WORD kMarginBottom = 1828;
constexpr WORD kCategoryPaper = 10;
constexpr int kCaption = 265;
// This message text takes three inserts in a fixed order: the setting's name, the lowest and the
// highest allowed value.
constexpr UINT kMsgRange = 700;
constexpr int kMsgNoPrintableArea = 727;
constexpr int kMessageChars = 512;

// The fallback stands in both for a missing info and for a setting that can't be read, so each
// caller picks the value that gives the plainest behaviour, such as 0 for no binding edge.
DWORD l_number(const uiMsgInfo* info, WORD id, DWORD fallback) {
    DWORD value = 0;
    return info != nullptr && ddm_GetNumber(id, info->devmode, info->printerData, &value) ? value : fallback;
}

// Kept apart from l_activation because some work belongs to entering the page and must not be
// repeated at a redisplay, such as picking the current paper in the list.
bool l_isSetActive(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE);
}

bool l_activation(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE || l_isSetActive(message, lParam);
}

// A hidden control is disabled too, so it can't be reached from the keyboard while out of sight.
// An id without a control is passed over.
void l_show(HWND dialog, int id, bool shown) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr)
        return;
    EnableWindow(control, shown ? TRUE : FALSE);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// Takes the length from the array type, so the row counts handed to the framework follow the
// tables when rows are added or removed.
template <size_t N> constexpr DWORD l_count(const UiIdTbl (&)[N]) {
    return DWORD(N);
}

// ---- Binding margin rows (dialog 14) ----

const uiDspInfo kDspEdge[] = {{kBindingEdge, 3}};
const uiDspInfo kDspShift[] = {{1283, 3}};
const uiDspInfo kDspFront[] = {{268, 3}};
const uiDspInfo kDspBack[] = {{269, 3}};
const uiDspInfo kDspMarginDummy[] = {{36889, 3}};

// Rows that name the same uiDspInfo array stand for one setting: 1204, 1029, 1208 and 1202 all
// belong to 268, while 1010, 1206, 1209 and 1203 belong to 269. A new control for a margin must
// reuse its array to stay tied to the setting.
const UiIdTbl UiIdTblMargin[] = {
    {UI_NONE, UI_LAYOUT_SETTINGS, DspInfoLayoutSettings, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1006, 1, kDspEdge, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1200, 9261, nullptr},
    {1201, 1, kDspShift, UI_CTL_CHECKBOX, nullptr, nullptr, 1201, 9072, nullptr},
    {1204, 1, kDspFront, UI_CTL_EDIT, nullptr, &EditTblMgnFront, UI_NONE, UI_NONE, nullptr},
    {1029, 1, kDspFront, UI_CTL_SPIN, nullptr, &SpinTblMgn, UI_NONE, UI_NONE, nullptr},
    {1208, 1, kDspFront, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, &TxtConst_Com, UI_NONE, UI_NONE, nullptr},
    {1202, 1, kDspFront, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9073, nullptr},
    {1010, 1, kDspBack, UI_CTL_EDIT, nullptr, &EditTblMgnBack, UI_NONE, UI_NONE, nullptr},
    {1206, 1, kDspBack, UI_CTL_SPIN, nullptr, &SpinTblMgn, UI_NONE, UI_NONE, nullptr},
    {1209, 1, kDspBack, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, &TxtConst_Com, UI_NONE, UI_NONE, nullptr},
    {1203, 1, kDspBack, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9074, nullptr},
    {1199, 0, nullptr, 0, uiBitmap, nullptr, UI_NONE, UI_NONE, nullptr},
    {1205, 0, nullptr, 0, uiMgnLandIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1756, 1, kDspMarginDummy, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr},
    {1757, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblMgnMMorInch, UI_NONE, 9207, nullptr},
    {1758, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblMgnMMorInch, UI_NONE, 9208, nullptr},
};
// Pairs of a control id and its help number, closed by a zero pair because the table is passed on
// without a length. Controls that form one input share a number, as 1202, 1204, 1029 and 1208
// share 1620.
const DWORD kMarginHelp[] = {1199, 1660, 1205, 1670,  1200, 1600,  1006, 1600,  1201, 1610,  1202, 1620,
                             1204, 1620, 1029, 1620,  1208, 1620,  1203, 1640,  1010, 1640,  1206, 1640,
                             1209, 1640, 1207, 1650,  1210, 1650,  1092, 1520,  1091, 1530,  1090, 1540,
                             1341, 7777, 1756, 16010, 1757, 16020, 1758, 16030, 1691, 16040, 0,    0};
// Passed on without a length, so the list must end with UI_NONE.
const int kMarginDimOut[] = {1200, UI_NONE};

// ---- Print position rows (dialog 29) ----

const uiDspInfo kDspPosition[] = {{kPrintPosition, 3}};
const uiDspInfo kDspByValue[] = {{kByValue, 3}};
const uiDspInfo kDspHorizontal[] = {{460, 3}};
const uiDspInfo kDspVertical[] = {{461, 3}};
const int kPositionRadioIds[] = {2787, 2786};
// The 2 is the number of ids in the array beside it and must change with it.
const uiRadioTbl RadioTblPrintPosition = {2, kPositionRadioIds};

// The first row belongs to the page rather than to a control; its handler shows or hides the parts
// for entering a position by value. The rows 1645 and 1646 share a handler, which tells the two
// pictures apart by control id.
const UiIdTbl UiIdTblPrintPosition[] = {
    {UI_NONE, 0, nullptr, 0, uiPrintPositionShowChange, nullptr, UI_NONE, UI_NONE, nullptr},
    {1648, 1, kDspPosition, UI_CTL_COMBOBOX, nullptr, &LbCbNormalBitmap, 1647, 9138, nullptr},
    {1645, 1, kDspPosition, 0, uiPrp_PrintPositionIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1646, 1, kDspPosition, 0, uiPrp_PrintPositionIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1651, 0, nullptr, UI_CTL_STATIC_TEXT, nullptr, &Text_OriginHelp, UI_NONE, UI_NONE, nullptr},
    {1653, 0, nullptr, UI_CTL_STATIC_TEXT, nullptr, &Text_OriginHelp2, UI_NONE, UI_NONE, nullptr},
    {2787, 1, kDspByValue, UI_CTL_RADIO, nullptr, &RadioTblPrintPosition, UI_NONE, UI_NONE, nullptr},
    {2786, 1, kDspByValue, UI_CTL_RADIO, nullptr, &RadioTblPrintPosition, UI_NONE, UI_NONE, nullptr},
    {2782, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblPrpMMorInch, UI_NONE, 9207, nullptr},
    {2785, 0, nullptr, UI_CTL_DUMMY, uiMmInchUnitRadioCtr, &RadioTblPrpMMorInch, UI_NONE, 9208, nullptr},
    {2773, 1, kDspHorizontal, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9139, nullptr},
    {2774, 1, kDspHorizontal, UI_CTL_EDIT, nullptr, &EditTblPrpHorizontal, UI_NONE, UI_NONE, nullptr},
    {2775, 1, kDspHorizontal, UI_CTL_SPIN, nullptr, &SpinTblPrpPrintPosition, UI_NONE, UI_NONE, nullptr},
    {2776, 1, kDspHorizontal, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, &TxtConst_Com, UI_NONE, UI_NONE,
     nullptr},
    {2777, 1, kDspVertical, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9140, nullptr},
    {2778, 1, kDspVertical, UI_CTL_EDIT, nullptr, &EditTblPrpVertical, UI_NONE, UI_NONE, nullptr},
    {2779, 1, kDspVertical, UI_CTL_SPIN, nullptr, &SpinTblPrpPrintPosition, UI_NONE, UI_NONE, nullptr},
    {2780, 1, kDspVertical, UI_CTL_STATIC_TEXT, uiMmInchUnitTxtCtr, &TxtConst_Com, UI_NONE, UI_NONE, nullptr},
};
// The pairs run on across the line breaks: 1091 at the end of the first line goes with 1530 at the
// start of the second. An entry must be added or removed as a pair, or the later ones shift.
const DWORD kPositionHelp[] = {1645, 8010, 1646, 8020, 1649, 8025, 1647, 8030, 1648, 8030, 1092, 1520, 1091,
                               1530, 1090, 1540, 1341, 7777, 2787, 8050, 2786, 8060, 2781, 8070, 2782, 8080,
                               2785, 8090, 2784, 8100, 2771, 8110, 2773, 8120, 2774, 8120, 2775, 8120, 2776,
                               8120, 2772, 8130, 2777, 8140, 2778, 8140, 2779, 8140, 2780, 8140, 0,    0};

// The position pictures by 2 x i + s (i: the place of 437's value among 0-4).
constexpr int kIcons1645[] = {893, 1003, 875, 1001, 896, 1004, 890, 1002, 887, 1005};
constexpr int kIcons1646[] = {891, 892, 897, 898, 894, 895, 888, 889, 885, 886};

// ---- Full-scale rows (dialog 28) ----

const uiDspInfo kDspPerPaper[] = {{kPerPaper, 3}};
const uiDspInfo kDspShownPaper[] = {{kShownPaper, 3}};
const uiDspInfo kDspLeft[] = {{kMarginLeft, 3}};
const uiDspInfo kDspRight[] = {{kMarginRight, 3}};
const uiDspInfo kDspTop[] = {{kMarginTop, 3}};
const uiDspInfo kDspBottom[] = {{kMarginBottom, 3}};
const int kFllUnitIds[] = {1674, 1690};
const uiRadioTbl RadioTblFllMmInch = {2, kFllUnitIds};
// The unit labels of this page have no rows in the table below, so l_updateUnitTexts sets them
// through this list, which ends with 0.
const int kFllUnitTexts[] = {1668, 1678, 1683, 1688, 0};

// The page row's handler makes the working state that the list, edit, spin and default button
// handlers reach through l_work. For one side, the edit, the spin and the limit text name the same
// setting, which is how an edit and its spin find each other.
const UiIdTbl UiIdTblFullScalePrinting[] = {
    {UI_NONE, 0, nullptr, 0, uiImageableAreaInfo, nullptr, UI_NONE, UI_NONE, nullptr},
    {1658, 1, kDspPerPaper, UI_CTL_CHECKBOX, nullptr, nullptr, 1658, 9038, nullptr},
    {1361, 1, kDspShownPaper, UI_CTL_LISTBOX, uiFll_PaperList, &LbCbFllPap, 1660, 9039, nullptr},
    {1674, 0, nullptr, UI_CTL_DUMMY, uiPaperMarginUnitRadio, &RadioTblFllMmInch, UI_NONE, 9207, nullptr},
    {1690, 0, nullptr, UI_CTL_DUMMY, uiPaperMarginUnitRadio, &RadioTblFllMmInch, UI_NONE, 9208, nullptr},
    {1666, 1, kDspLeft, UI_CTL_EDIT, uiFll_MarginEdit, &EditTblPaperMarginLeft, UI_NONE, UI_NONE, nullptr},
    {1681, 1, kDspRight, UI_CTL_EDIT, uiFll_MarginEdit, &EditTblPaperMarginRight, UI_NONE, UI_NONE, nullptr},
    {1676, 1, kDspTop, UI_CTL_EDIT, uiFll_MarginEdit, &EditTblPaperMarginTop, UI_NONE, UI_NONE, nullptr},
    {1686, 1, kDspBottom, UI_CTL_EDIT, uiFll_MarginEdit, &EditTblPaperMarginBottom, UI_NONE, UI_NONE,
     nullptr},
    {1667, 1, kDspLeft, UI_CTL_SPIN, uiFll_MarginSpin, &SpinTblPaperMargin, UI_NONE, UI_NONE, nullptr},
    {1677, 1, kDspTop, UI_CTL_SPIN, uiFll_MarginSpin, &SpinTblPaperMargin, UI_NONE, UI_NONE, nullptr},
    {1682, 1, kDspRight, UI_CTL_SPIN, uiFll_MarginSpin, &SpinTblPaperMargin, UI_NONE, UI_NONE, nullptr},
    {1687, 1, kDspBottom, UI_CTL_SPIN, uiFll_MarginSpin, &SpinTblPaperMargin, UI_NONE, UI_NONE, nullptr},
    {1661, 0, nullptr, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1662, 0, nullptr, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1663, 0, nullptr, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1664, 0, nullptr, 0, uiFll_SpaceIcon, nullptr, UI_NONE, UI_NONE, nullptr},
    {1665, 1, kDspLeft, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9040, nullptr},
    {1680, 1, kDspRight, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9041, nullptr},
    {1675, 1, kDspTop, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9042, nullptr},
    {1685, 1, kDspBottom, UI_CTL_STATIC_TEXT, uiMMInchLimitTxtCtr, &TxtConst_Com, UI_NONE, 9043, nullptr},
    {UI_ID_DEFAULT, 0, nullptr, UI_CTL_BUTTON, uiFll_Default, &ButtonFllDefault, UI_NONE, UI_NONE, nullptr},
};
const DWORD kFllHelp[] = {1658, 9035, 1660, 9040, 1361, 9040, 1673, 9045, 1674, 9050, 1690, 9055,
                          1670, 9120, 1661, 9065, 1665, 9070, 1666, 9070, 1667, 9070, 1668, 9070,
                          1321, 9070, 1662, 9075, 1680, 9080, 1681, 9080, 1682, 9080, 1683, 9080,
                          1322, 9080, 1663, 9085, 1675, 9090, 1676, 9090, 1677, 9090, 1678, 9090,
                          1323, 9090, 1664, 9095, 1685, 9110, 1686, 9110, 1687, 9110, 1688, 9110,
                          1324, 9110, 1092, 1520, 1091, 1530, 1090, 1540, 1341, 7777, 0,    0};
// Like the other such lists, it is closed by UI_NONE because no length goes with it.
const int kFllDimOut[] = {1652, 1659, 1665, 1680, 1675, 1685, UI_NONE};

// The side of each margin setting: left, top, right, bottom.
constexpr WORD FuncIDtoSide[4] = {kMarginLeft, kMarginTop, kMarginRight, kMarginBottom};

// Side pictures by orientation: portrait, landscape.
struct SideIcon {
    // Matched against the row's control id in uiFll_SpaceIcon; a control without an entry gets no
    // picture.
    int controlId;
    int portrait;
    int landscape;
};
constexpr SideIcon kSideIcons[] = {{1661, 876, 900}, {1662, 882, 881}, {1663, 884, 883}, {1664, 880, 879}};

} // namespace

const EditTbl EditTblMgnFront = {&EditInfoNumMgn};
const EditTbl EditTblMgnBack = {&EditInfoNumMgn};
const EditTbl EditTblPrpHorizontal = {&EditInfoPrpPrintPosition};
const EditTbl EditTblPrpVertical = {&EditInfoPrpPrintPosition};
// The four sides share one edit description. The full-scale handlers get back to it through the
// row's typeParam, so the margin rows must carry an EditTbl there.
const EditTbl EditTblPaperMarginLeft = {&EditInfoPaperMargin};
const EditTbl EditTblPaperMarginRight = {&EditInfoPaperMargin};
const EditTbl EditTblPaperMarginTop = {&EditInfoPaperMargin};
const EditTbl EditTblPaperMarginBottom = {&EditInfoPaperMargin};

// Ties the rows to their count, help pairs and dim-out list. The two lists carry no count here,
// which is why each has its own end mark.
const uiControlInfo uiControlInfoMarginRows = {UiIdTblMargin, l_count(UiIdTblMargin), 1630,
                                               kMarginHelp,   kMarginDimOut,          0};
// This page has no dim-out list, hence the null pointer.
const uiControlInfo uiControlInfoPrintPositionRows = {
    UiIdTblPrintPosition, l_count(UiIdTblPrintPosition), 8040, kPositionHelp, nullptr, 0};
const uiControlInfo uiControlInfoFullScalePrintingRows = {
    UiIdTblFullScalePrinting, l_count(UiIdTblFullScalePrinting), 9060, kFllHelp, kFllDimOut, 0};

// ---- Binding margin ----

INT_PTR uiMgnLandIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    // The picture is handled first and its visibility settled afterwards. A binding edge that is 0
    // or can't be read hides it.
    const INT_PTR result = uiBitmap(info, message, wParam, lParam, row, typeParam);
    if (info != nullptr && row != nullptr && l_activation(message, lParam))
        l_show(info->dialog, row->controlId, l_number(info, kBindingEdge, 0) != 0);
    return result;
}

// ---- Print position ----

INT_PTR uiPrintPositionShowChange(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl*,
                                  const void*) {
    if (info == nullptr)
        return 0;
    // At every activation, and at a redisplay only when the choice itself changed.
    const bool due =
        l_isSetActive(message, lParam) || (message == UI_MSG_UPDATE && uiSearchChangedId(info, kByValue));
    if (!due)
        return 0;
    // Bit 2 stands for entry by value: a setting of 1 gives mask 2 and shows the controls, while
    // another value or a failed read gives mask 1 and hides them.
    const DWORD mask = l_number(info, kByValue, 0) == 1 ? 2 : 1;
    for (int id : {2781, 2782, 2785, 2784, 2771, 2772})
        l_show(info->dialog, id, (mask & 2) != 0);
    return 0;
}

// Returns 0 with the icon id stored, or 1 with the caller's id left untouched.
int local_DecidePrpIconIDbySetting(DWORD value437, DWORD itemNum, DWORD value382, int controlId,
                                   int* iconId) {
    if (iconId == nullptr || (controlId != 1645 && controlId != 1646))
        return 1;
    constexpr DWORD kRows = 5;
    // The value must lie within both the item count and the five rows of the tables. With an item
    // count of 3, a value of 3 is refused although the tables have a row for it.
    const DWORD searched = std::min(itemNum, kRows);
    if (value437 >= searched)
        return 1;
    // Picture 1645 changes for values 2 and 3 of setting 382, picture 1646 for 1 and 3. With 437
    // at 3 and 382 at 2, control 1645 takes entry 7, icon 1002, and control 1646 takes entry 6,
    // icon 888.
    const bool side = controlId == 1645 ? (value382 == 2 || value382 == 3) : (value382 == 1 || value382 == 3);
    const int* table = controlId == 1645 ? kIcons1645 : kIcons1646;
    *iconId = table[2 * value437 + (side ? 1 : 0)];
    return 0;
}

// The result tells the failures apart: 6 for missing input or item information, 3 for a setting
// that can't be read, 1 when no picture fits the values. 0 means that iconId was set.
int uiPrp_GetPrpIconID(uiMsgInfo* info, WORD settingId, int controlId, int* iconId) {
    if (info == nullptr || info->devmode == nullptr || iconId == nullptr)
        return 6;
    const CdmSelectItemInfo* selInfo = uiTabGetSelInfoTblPtr(info, settingId);
    if (selInfo == nullptr)
        return 6;
    DWORD value437 = 0, value382 = 0;
    if (!ddm_GetNumber(kPictureRow, info->devmode, info->printerData, &value437) ||
        !ddm_GetNumber(kPrintPosition, info->devmode, info->printerData, &value382))
        return 3;
    return local_DecidePrpIconIDbySetting(value437, selInfo->count, value382, controlId, iconId) == 0 ? 0 : 1;
}

INT_PTR uiPrp_PrintPositionIcon(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                                const UiIdTbl* row, const void*) {
    // lParam points to a notification header for WM_NOTIFY alone; with other messages it must not
    // be followed, so the code stays 0.
    const int code = message == WM_NOTIFY ? uiCtl_NotifyCode(lParam) : 0;
    return uiCom_DrawIconByUiSetting(info, message, wParam, code, row, uiPrp_GetPrpIconID);
}

// ---- Full-scale printing ----

namespace {

// Null before WM_INITDIALOG has made the state and again after an apply or a reset has freed it.
// Handlers have to test the result before each use.
uiFllWork* l_work(const uiMsgInfo* info) {
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    return data != nullptr ? static_cast<uiFllWork*>(data->fullScaleMargin) : nullptr;
}

// Returns a pointer into the array itself, so a caller that writes to the record changes the
// working state. A null array or an unknown paper gives null.
uiFllMarginRec* l_find(uiFllMarginRec* records, DWORD count, WORD paperId) {
    for (DWORD i = 0; records != nullptr && i < count; ++i)
        if (records[i].paperId == paperId)
            return &records[i];
    return nullptr;
}

const UiIdTbl* l_row(int controlId) {
    for (const UiIdTbl& row : UiIdTblFullScalePrinting)
        if (row.controlId == controlId)
            return &row;
    return nullptr;
}

// The working state at WM_INITDIALOG: 1 made.
int l_makeWork(uiMsgInfo* info) {
    // Gathers what the page needs while open: the allowed range, the default margins, the
    // description's margins and the user's margins for the listed papers. Returns 0 if the sheet's
    // data is missing or memory runs out, and then no state stays attached.
    uiData* data = uiGetUiData(info->dialog);
    if (data == nullptr || data->ddd == nullptr || info->devmode == nullptr)
        return 0;
    // A state left from an earlier initialisation is released first, since the pointer to it is
    // about to be replaced.
    uiFll_FreeWork(data);
    auto* work = new (std::nothrow) uiFllWork{};
    if (work == nullptr)
        return 0;
    const WORD orientation = WORD(l_number(info, kOrientation, 1));
    LONG minimum = 0, maximum = 0;
    // The range of the left margin's edit is used for all four sides. If it can't be had, both
    // limits are 0 and no margin other than 0 is accepted.
    if (!uiGetMinMax(info, l_row(1666), &minimum, &maximum)) {
        minimum = 0;
        maximum = 0;
    }
    work->minimum = minimum;
    work->maximum = maximum;
    PpMgn_GetDefaultUiMargin(work->defaults, orientation);
    ddd_GetRegistry(data->ddd->mainContext, DDD_REGISTRY_MACHINE, &work->templateRoot);

    // The description's margins of every paper.
    const WORD papers = ddd_GetNumOfData(data->ddd->mainContext, kCategoryPaper);
    // One record more than needed keeps the array from having zero length, and the parentheses
    // zero the records. The description's papers are numbered from 1, not 0.
    work->ddd = new (std::nothrow) uiFllMarginRec[papers + 1]();
    for (WORD n = 1; work->ddd != nullptr && n <= papers; ++n) {
        CnstHeldRecord paper;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, data->ddd->mainContext, data->ddd->baseContext, kCategoryPaper,
                                n, &paper.record) != DDD_OK ||
            paper.record == nullptr)
            continue;
        DDD_POINT* lower = nullptr;
        DDD_POINT* upper = nullptr;
        WORD id = 0;
        // The paper id is the first two bytes of the record. Copying them avoids assuming how the
        // record is aligned.
        std::memcpy(&id, paper.record, sizeof id);
        if (ddd_GetMarginDefault(paper.record, &lower, &upper) != 0 || lower == nullptr || upper == nullptr)
            continue;
        // Translation starts from the order lower width, lower length, upper width, upper length.
        // What it writes is indexed by side like FuncIDtoSide: left, top, right, bottom.
        DWORD stored[4] = {lower->width, lower->length, upper->width, upper->length};
        // The count grows once the paper's data has been read, so papers that were skipped leave
        // no gaps in the array.
        uiFllMarginRec& rec = work->ddd[work->dddCount++];
        rec.paperId = id;
        PpMgn_TranslateMargin(PPMGN_TO_UI, orientation, stored, rec.margins);
    }

    // The user's margins (or the defaults) of every paper of the list, in list order.
    const CdmSelectItemInfo* list = uiGetNowSelInfo(info->dialog, l_row(1361));
    const DWORD items = list != nullptr ? list->count : 0;
    work->work = new (std::nothrow) uiFllMarginRec[items + 1]();
    for (DWORD i = 0; work->work != nullptr && i < items; ++i) {
        // A record is made for every list item, even when its margins fall back to the defaults,
        // so record i belongs to list line i. uiFll_PaperList relies on this when it selects a
        // line by record index.
        uiFllMarginRec& rec = work->work[work->workCount++];
        rec.paperId = WORD(cdmDmConvertDWORD(list->valueType, &list->items[i].value));
        // A paper marked as default isn't looked up at all. For the others a failed lookup gives
        // the defaults, copied over all four sides so that nothing half read remains.
        if (uiCom_IsMarginDefaultPaper(data, rec.paperId) ||
            PpMgn_GetUiMargin_Priority(data->printer, data->ddd, rec.paperId, rec.margins, work->templateRoot,
                                       orientation) != PPMGN_OK)
            std::copy(work->defaults, work->defaults + 4, rec.margins);
    }
    // The incomplete state is attached for a moment so that uiFll_FreeWork can release its parts
    // and clear the pointer again.
    if (work->ddd == nullptr || work->work == nullptr) {
        data->fullScaleMargin = work;
        uiFll_FreeWork(data);
        return 0;
    }
    data->fullScaleMargin = work;
    return 1;
}

void l_updateUnitTexts(uiMsgInfo* info) {
    if (uiData* data = uiGetUiData(info->dialog))
        uiMmInchUpdateUnitTxt(info->dialog, uiData_GetDspUnit(data), kFllUnitTexts);
}

// The value shown by the margin edit in millimetre tenths: its typed text read in the
// sheet's unit. 1 read.
int l_typedMargin(uiMsgInfo* info, const UiIdTbl* row, LONG* value) {
    // The row must be a margin edit, with an EditTbl as typeParam and its setting first in
    // dspInfo. The caller's value is written on success alone.
    const auto* table = static_cast<const EditTbl*>(row->typeParam);
    LONG typed = 0;
    LPWSTR text = nullptr;
    const int r = uiEditGetInputData(info, row, &typed, &text, table->info, TRUE);
    // The text may have been allocated even when the input is invalid, so it is freed before the
    // result is looked at.
    qdlib_MemFree(text);
    if (r != UI_EDIT_VALID)
        return 0;
    LONG stored = typed;
    DWORD decimals = 0, flags = 0;
    uiEdit_ChangeMMorInch(info->dialog, UI_UNIT_TO_MM, row->dspInfo[0].id, DDM_TYPE_LONG, typed, &stored,
                          table->info, &decimals, &flags);
    *value = stored;
    return 1;
}

// A value in millimetre tenths as the sheet shows it ("4.6", or inches with two places).
std::u16string l_shownLimit(uiMsgInfo* info, WORD settingId, LONG value) {
    // In millimetres 46 splits into 4 and 6 and gives "4.6". In inches the value is first turned
    // into hundredths, and the fraction is padded to two digits, so 5 gives "0.05".
    uiData* data = uiGetUiData(info->dialog);
    const bool inches = data != nullptr && uiData_GetDspUnit(data) == UI_UNIT_INCHES;
    char text[32] = {};
    if (inches) {
        const LONG hundredths = uiMMToInchByDdmId(value, settingId);
        std::snprintf(text, sizeof text, "%ld.%02ld", long(hundredths / 100),
                      long(std::labs(hundredths % 100)));
    } else {
        std::snprintf(text, sizeof text, "%ld.%01ld", long(value / 10), long(std::labs(value % 10)));
    }
    // The digits, point and sign are plain ASCII, so widening them one by one gives valid UTF-16.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The OK, leave and kill-focus check of a margin: 0 taken, 1 refused (the page stays).
int local_MgnEdtKillFocus(uiMsgInfo* info, const UiIdTbl* row, uiFllWork* work) {
    // Reads the typed margin, checks its range and then the printable area, and either stores it
    // or brings back the last stored value with a warning. The page's leaving and the OK check
    // depend on the result.
    const WORD settingId = row->dspInfo[0].id;
    const int side = uiFll_SideOfSetting(settingId);
    uiFllMarginRec* rec = l_find(work->work, work->workCount, WORD(l_number(info, kShownPaper, 0)));
    // With no side or no record for the shown paper there is nothing to check, and 0 lets the user
    // go on.
    if (side < 0 || rec == nullptr)
        return 0;
    LONG value = 0;
    const bool read = l_typedMargin(info, row, &value) != 0;
    int refusal = 0; // 1 out of range, 2 no printable area
    // The range comes first, so the printable area is never worked out from a text that couldn't
    // be read or a value outside the limits.
    if (!read || value < work->minimum || value > work->maximum)
        refusal = 1;
    else if (uiCnstIA_UICheckImageableArea(info, rec->margins, rec->paperId, side, DWORD(value), FALSE) != 1)
        refusal = 2;
    if (refusal == 0) {
        // The record and the setting are both written: the page's controls read the setting, while
        // uiDlgFll_Apply stores the records. PropSheet_Changed then marks the page as modified.
        rec->margins[side] = DWORD(value);
        ddm_SetNumber(settingId, info->devmode, info->printerData, DWORD(value));
        if (uiDmData* dm = uiGetNowDmData(info->dialog, row))
            uiTabDmDataRenewalData(info, dm);
        PropSheet_Changed(GetParent(info->dialog), info->dialog);
    } else {
        // The setting still holds the last accepted value, because a refused one was never
        // written. The edit gets it back before the warning opens.
        uiEditSetNowDataToControl(info, row, static_cast<const EditTbl*>(row->typeParam)->info);
        if (refusal == 1) {
            const CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
            const std::u16string name =
                selInfo != nullptr && selInfo->funcName != nullptr ? selInfo->funcName : u"";
            const std::u16string low = l_shownLimit(info, settingId, work->minimum);
            const std::u16string high = l_shownLimit(info, settingId, work->maximum);
            LPWSTR text = nullptr;
            if (uiMakeMsg(nullptr, &text, kMessageChars, kMsgRange, name.c_str(), low.c_str(),
                          high.c_str()) &&
                text != nullptr)
                uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONWARNING, UI_NONE, text);
            // The text is freed whether or not a message could be made from it.
            qdlib_MemFree(text);
        } else {
            uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONWARNING, kMsgNoPrintableArea,
                        nullptr);
        }
        // Back to the edit at fault, so that the user can type another value.
        SetFocus(GetDlgItem(info->dialog, row->controlId));
    }
    // The working record follows the setting.
    DWORD now = 0;
    // Done after a refusal as well: reading the setting back keeps the record equal to what the
    // page shows.
    if (ddm_GetNumber(settingId, info->devmode, info->printerData, &now))
        rec->margins[side] = now;
    return refusal == 0 ? 0 : 1;
}

// Fills the margin setting of the edit from the working state; 1 when there was one.
int l_fillMargin(uiMsgInfo* info, const UiIdTbl* row, uiFllWork* work) {
    // The source depends on two settings. With margins per paper on, it is the user's record; with
    // them off, it is four zeros if 383 is 1 and the description's margins otherwise.
    const WORD settingId = row->dspInfo[0].id;
    const int side = uiFll_SideOfSetting(settingId);
    const WORD paper = WORD(l_number(info, kShownPaper, 0));
    const DWORD* margins = nullptr;
    if (l_number(info, kPerPaper, 0) != 0) {
        if (uiFllMarginRec* rec = l_find(work->work, work->workCount, paper))
            margins = rec->margins;
    } else if (l_number(info, kZeroMargins, 0) == 1) {
        margins = work->zeros;
    } else if (uiFllMarginRec* rec = l_find(work->ddd, work->dddCount, paper)) {
        margins = rec->margins;
    }
    // Without a source the setting keeps its value, for instance when the description has no
    // margins for the paper.
    if (side < 0 || margins == nullptr)
        return 0;
    ddm_SetNumber(settingId, info->devmode, info->printerData, margins[side]);
    if (uiDmData* dm = uiGetNowDmData(info->dialog, row))
        uiTabDmDataRenewalData(info, dm);
    return 1;
}

INT_PTR l_dispatchFullScale(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    constexpr int kApplySlot = 5;
    // This page can't use the plain dispatcher of the other two, because its margins must be
    // stored at apply. The usual handler is looked up first, then exchanged for uiDlgFll_Apply if
    // it is the one in the apply slot.
    uiMsgFncPtr handler = nullptr;
    int slot = -1;
    if (!uiMsg_GetMsgFncTemplete(message, wParam, lParam, UI_WIND_CHILD_TAB, &handler, &slot))
        return FALSE;
    uiMsg_ReplaceMsgFnc(uiDlgFll_Apply, kApplySlot, &handler, slot);
    return uiMsg_CallMsgFnc(dialog, message, wParam, lParam, 28, UI_WIND_CHILD_TAB, handler);
}

} // namespace

// The index returned is the place in a record's margins, which differs from the order of the ids:
// 1826 is side 2 and 1827 is side 1. An id that is no margin gives -1, which callers must test
// before indexing.
int uiFll_SideOfSetting(WORD settingId) {
    for (int side = 0; side < 4; ++side)
        if (FuncIDtoSide[side] == settingId)
            return side;
    return -1;
}

// Called at reset, after apply, before a new state is made and when making one fails. Clearing the
// pointer turns a second call into a no-op and makes the edit and spin handlers behave as plain
// ones.
void uiFll_FreeWork(uiData* data) {
    if (data == nullptr || data->fullScaleMargin == nullptr)
        return;
    auto* work = static_cast<uiFllWork*>(data->fullScaleMargin);
    delete[] work->ddd;
    delete[] work->work;
    // This block came from the ddd library, so it goes back through ddd_Free and not through
    // delete.
    if (work->templateRoot != nullptr) {
        LPVOID block = work->templateRoot;
        ddd_Free(&block, DDD_FREE_BLOCK);
    }
    delete work;
    data->fullScaleMargin = nullptr;
}

INT_PTR CALLBACK uiDlgMargin(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 14, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgPrintPosition(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return uiMsg_DispatchDialog(dialog, message, wParam, lParam, 29, UI_WIND_CHILD_TAB);
}

INT_PTR CALLBACK uiDlgFullScalePrinting(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return l_dispatchFullScale(dialog, message, wParam, lParam);
}

INT_PTR uiDlgFll_Apply(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int dlgNo,
                       uiDspPrpInfo* dispatch) {
    uiData* data = uiGetUiData(dialog);
    uiMsgInfo* info = dispatch != nullptr ? dispatch->msgInfo : nullptr;
    auto* work = data != nullptr ? static_cast<uiFllWork*>(data->fullScaleMargin) : nullptr;
    if (data != nullptr && work != nullptr && info != nullptr) {
        // PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open on this page, and the 1 returned makes
        // the dialog manager use that result. The working state isn't freed on this path, so the
        // user's margins are still there for another try.
        auto refuse = [dialog]() -> INT_PTR {
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
            return 1;
        };
        // The user's margins are stored before the sheet's own apply: they are kept
        // outside the settings record.
        if (work->reset && PpMgn_DeleteRegData(data->printer, data->ddd, work->templateRoot) != PPMGN_OK)
            return refuse();
        // The deletion asked for by the default button comes before this, so the margins stored
        // here aren't wiped by it. With margins per paper off, the records aren't written.
        if (l_number(info, kPerPaper, 0) != 0) {
            const WORD orientation = WORD(l_number(info, kOrientation, 1));
            // Every listed paper is stored, not just the shown one, since the user may have gone
            // through several papers before applying.
            for (DWORD i = 0; i < work->workCount; ++i) {
                if (PpMgn_SetUiMargin(data->printer, data->ddd, work->work[i].paperId, work->work[i].margins,
                                      work->templateRoot, orientation) != PPMGN_OK)
                    return refuse();
                // l_makeWork skips the stored margins of a paper marked as default, so the mark
                // has to go or the margins just stored wouldn't be read the next time.
                uiCom_DropMarginDefaultPaper(data, work->work[i].paperId);
            }
        }
    }
    const INT_PTR result = uiMsg_Apply(dialog, message, wParam, lParam, dlgNo, dispatch);
    // Freed only after every row has had the apply.
    uiFll_FreeWork(data);
    return result;
}

INT_PTR uiImageableAreaInfo(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl*,
                            const void*) {
    if (info == nullptr)
        return 0;
    if (message == WM_INITDIALOG) {
        // A failure is passed on as 1. The list, edit and spin handlers then find no working state
        // and fall back to their plain controls.
        if (!l_makeWork(info))
            return 1;
        l_updateUnitTexts(info);
        return 0;
    }
    // The display unit belongs to the sheet, not to this page, so the labels are set again
    // whenever the page is entered.
    if (l_isSetActive(message, lParam)) {
        l_updateUnitTexts(info);
    } else if (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_RESET)) {
        // After a cancel the records are simply dropped. Margins are stored at apply and not
        // before, so there is nothing to undo.
        uiFll_FreeWork(uiGetUiData(info->dialog));
    }
    return 0;
}

INT_PTR uiFll_PaperList(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    const INT_PTR result = uiListBox(info, message, wParam, lParam, row, typeParam);
    uiFllWork* work = l_work(info);
    if (info == nullptr || row == nullptr || work == nullptr || !l_isSetActive(message, lParam))
        return result;
    // On entering the page, the list turns to the paper the document uses. If that paper isn't
    // listed, the selection and the shown paper stay as they are.
    const WORD paper = WORD(l_number(info, kPaperSize, 0));
    for (DWORD i = 0; i < work->workCount; ++i) {
        if (work->work[i].paperId != paper)
            continue;
        // Selecting a line by message sends no selection notice, so the shown-paper setting is
        // written here by hand. The margin edits look up their record by that setting.
        SendDlgItemMessageW(info->dialog, row->controlId, LB_SETCURSEL, i, 0);
        ddm_SetNumber(kShownPaper, info->devmode, info->printerData, paper);
        if (uiDmData* dm = uiGetNowDmData(info->dialog, row))
            uiTabDmDataRenewalData(info, dm);
        break;
    }
    return result;
}

INT_PTR uiFll_MarginEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    uiFllWork* work = l_work(info);
    if (info == nullptr || row == nullptr)
        return 1;
    // Without the working state (it has gone with the page's apply or reset) the edit is
    // a plain one.
    if (work == nullptr)
        return uiEdit(info, message, wParam, lParam, row, typeParam);
    // Decides whether the margins can be edited at all: when off, they are read-only and the
    // checks on leaving are skipped.
    const bool perPaper = l_number(info, kPerPaper, 0) != 0;
    if (l_activation(message, lParam)) {
        // The setting is filled before the edit handles the message, so the edit shows the margin
        // of the current paper. The spin is then told to update, to start from the same value.
        l_fillMargin(info, row, work);
        const INT_PTR result = uiEdit(info, message, wParam, lParam, row, typeParam);
        if (const UiIdTbl* spin = uiGetSameControlTbl(info, info->dialog, row, UI_CTL_SPIN))
            uiSpin(info, UI_MSG_UPDATE, 0, 0, spin, spin->typeParam);
        HWND edit = GetDlgItem(info->dialog, row->controlId);
        // Read-only rather than disabled, so a margin that can't be changed can still be selected
        // and copied.
        EnableWindow(edit, TRUE);
        SendMessageW(edit, EM_SETREADONLY, perPaper ? FALSE : TRUE, 0);
        return result;
    }
    const bool killActive = message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_KILLACTIVE);
    const bool killFocus = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
    if (perPaper && (killActive || killFocus || message == UI_MSG_OK_CHECK)) {
        const uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
        // uiFll_MarginSpin sets this mark while it checks a step. Leaving the edit in that time
        // starts no second check, but the OK check is made regardless.
        const bool pending = keep != nullptr && keep->spinBusy != 0;
        INT_PTR result = 0;
        if (message == UI_MSG_OK_CHECK || !pending)
            result = local_MgnEdtKillFocus(info, row, work);
        // The data kept for the edit is released when the page is really left; after a refusal the
        // edit stays in use and still needs it.
        if (killActive && result == 0)
            uiEditFreeEditData(info, row);
        // For PSN_KILLACTIVE the sheet reads its answer from the dialog's message result: 1 keeps
        // the page, 0 lets it go.
        if (killActive)
            SetWindowLongPtrW(info->dialog, DWLP_MSGRESULT, result);
        return result;
    }
    return uiEdit(info, message, wParam, lParam, row, typeParam);
}

INT_PTR uiFll_MarginSpin(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam) {
    uiFllWork* work = l_work(info);
    if (info == nullptr || row == nullptr)
        return 1;
    if (work == nullptr)
        return uiSpin(info, message, wParam, lParam, row, typeParam);
    const WORD settingId = row->dspInfo[0].id;
    const int side = uiFll_SideOfSetting(settingId);
    uiFllMarginRec* rec = l_find(work->work, work->workCount, WORD(l_number(info, kShownPaper, 0)));
    // An up-down control reports a step as a thumb position. The step is checked before uiSpin
    // sees it, so a refused one never reaches the setting.
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION && side >= 0 && rec != nullptr) {
        // The high word is unsigned, and the cast to SHORT restores the sign: 65535 becomes -1.
        const LONG proposed = LONG(SHORT(HIWORD(wParam)));
        const UiIdTbl* edit = uiGetSameControlTbl(info, info->dialog, row, UI_CTL_EDIT);
        uiEditKeepData* keep = edit != nullptr ? uiEditGetKeepData(info->dialog, edit->controlId) : nullptr;
        // Marks the edit as busy for the length of the check, and uiFll_MarginEdit then leaves out
        // its own check. It must be cleared again on the way to either outcome, as is done before
        // the result is tested.
        if (keep != nullptr)
            keep->spinBusy = 1;
        LONG stored = 0;
        HWND spin = lParam != 0 ? reinterpret_cast<HWND>(lParam) : GetDlgItem(info->dialog, row->controlId);
        DWORD now = 0;
        ddm_GetNumber(settingId, info->devmode, info->printerData, &now);
        // The spin counts in its own steps and display unit, while the check needs the value as
        // the setting stores it.
        stored =
            uiSpinConvertToDevUnitData(settingId, static_cast<const uiSpinTbl*>(typeParam), FALSE, proposed);
        const int check =
            uiCnstIA_UICheckImageableArea(info, rec->margins, rec->paperId, side, DWORD(stored), FALSE);
        if (keep != nullptr)
            keep->spinBusy = 0;
        if (check != 1) {
            SendMessageW(spin, UDM_SETPOS32, 0, LONG(now));
            // The warning is tied to the result -1; with another refusal the step is undone
            // without a message.
            if (check == -1)
                uiMsgWindow(info->dialog, kCaption, nullptr, MB_OK | MB_ICONWARNING, kMsgNoPrintableArea,
                            nullptr);
            return 0;
        }
    }
    const INT_PTR result = uiSpin(info, message, wParam, lParam, row, typeParam);
    // After a scroll the record takes over the setting's value. Without this, uiDlgFll_Apply would
    // store the margin as it was before the step.
    if (message == WM_VSCROLL && side >= 0 && rec != nullptr) {
        DWORD now = 0;
        if (ddm_GetNumber(settingId, info->devmode, info->printerData, &now))
            rec->margins[side] = now;
    }
    if (l_activation(message, lParam))
        EnableWindow(GetDlgItem(info->dialog, row->controlId), l_number(info, kPerPaper, 0) != 0);
    return result;
}

INT_PTR uiPaperMarginUnitRadio(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam) {
    // The radio handler runs first, so the labels are written in the unit it has just set.
    const INT_PTR result = uiMmInchUnitRadioCtr(info, message, wParam, lParam, row, typeParam);
    if (info != nullptr && (message == WM_COMMAND || message == UI_MSG_UPDATE))
        l_updateUnitTexts(info);
    return result;
}

INT_PTR uiFll_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam) {
    const INT_PTR result = uiButton(info, message, wParam, lParam, row, typeParam);
    uiFllWork* work = l_work(info);
    if (message == WM_COMMAND && work != nullptr) {
        // Pressing the button only notes the wish; the stored margins are deleted at apply, so a
        // cancel keeps them. The records of all papers return to the defaults, whichever paper is
        // shown.
        work->reset = 1;
        for (DWORD i = 0; i < work->workCount; ++i)
            std::copy(work->defaults, work->defaults + 4, work->work[i].margins);
    }
    return result;
}

INT_PTR uiFll_SpaceIcon(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl* row,
                        const void*) {
    if (info == nullptr || row == nullptr || !l_activation(message, lParam))
        return 0;
    // The pictures exist for portrait and landscape, so nothing is drawn when the printer offers
    // more than two orientations. A missing list doesn't stop the drawing.
    const CdmSelectItemInfo* orientations = uiTabGetSelInfoTblPtr(info, kOrientation);
    if (orientations != nullptr && orientations->count > 2)
        return 0;
    // An orientation that can't be read counts as portrait. For control 1661 this means icon 876,
    // where landscape would give 900.
    const bool landscape = l_number(info, kOrientation, 1) == 2;
    for (const SideIcon& icon : kSideIcons)
        if (icon.controlId == row->controlId)
            local_DrawIcon(info, landscape ? icon.landscape : icon.portrait, row->controlId);
    return 0;
}
