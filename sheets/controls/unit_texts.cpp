// Range labels, unit names and unit radios of lengths; the zoom condition of the paper
// dialogs and the zoom percentage behind it; the tool-tip helpers; the web-page button.
#include "controls/unit_texts.h"

#include <algorithm>
#include <string>

#include "controls/buttons.h"
#include "controls/ui_controls.h"
#include "devinfo/device_display.h"
#include "ddd/ddd_access.h"
#include "helpers/ui_common.h"
#include "framework/ui_display.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "helpers/ui_units.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "settings/paper_matching.h"
#include "constraints/select_items.h"
#include "winapi/property_sheets.h"

namespace {
// Handlers of single dialog controls fill labels and radios from the display unit kept in uiData:
// the radio handler stores it, and the label handlers read it again at the next update or page
// activation. The length and zoom handlers also pass their message to the common function found
// through the message info. For the zoom text, control runs from the handler to the string builder
// and on to the percentage, which compares two paper sizes after shift and poster division. A tool
// must be added to the tool tip before its text or rectangle is changed.
const int kPboUnitIds[] = {1752, 1753};
const int kMgnUnitIds[] = {1757, 1758};
const int kPrpUnitIds[] = {2782, 2785};
} // namespace
// The order of the two ids carries meaning: uiMmInchUnitRadioCtr takes the first as the millimetre
// button and the second as the inch button.
const uiRadioTbl RadioTblPboMMorInch = {2, kPboUnitIds};
const uiRadioTbl RadioTblMgnMMorInch = {2, kMgnUnitIds};
const uiRadioTbl RadioTblPrpMMorInch = {2, kPrpUnitIds};

namespace {

constexpr UINT kMmName = 460, kInchName = 461, kLabelSuffix = 466, kRangeFormat = 730;
constexpr UINT kOutputMark = 9242, kZoomFormat = 9243, kZoomAuto = 9244;
// Most of these are setting ids, but kSameAsPaper is a value of the setting kOutputPaper. That
// kEdgeCode has the same number is no link between them.
constexpr WORD kPaperSize = 8, kOutputPaper = 262, kSameAsPaper = 267, kZoomSetting = 263, kFixedZoom = 1281;
constexpr WORD kZoomOn = 295, kPageCompose = 321, kWholePaper = 383, kEdgeCode = 267, kShiftOn = 1283,
               kShift = 268, kPosterDivision = 296;
// Both ends belong to the range. It spans the 20 width ids and the 20 length ids of
// ConfigUserDefSize, 5889 to 5908 and 5909 to 5928.
constexpr WORD kUserDimFirst = 5889, kUserDimLast = 5928;
constexpr WORD kCategoryPaper = 10;

// Texts are rebuilt on an update message and whenever the page becomes active, so a page that was
// hidden during a change catches up when it is shown. The notification code is compared as int
// because PSN_SETACTIVE is an unsigned constant that stands for a negative number.
bool l_showMessage(UINT message, LPARAM lParam) {
    return message == UI_MSG_UPDATE ||
           (message == WM_NOTIFY && uiCtl_NotifyCode(lParam) == int(PSN_SETACTIVE));
}

// Without a common function the result is 0, the same as for a message nobody handled.
INT_PTR l_common(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    uiControlFuncPtr common = uiGetCommonFuncPtr(info);
    return common != nullptr ? common(info, message, wParam, lParam, row, typeParam) : 0;
}

std::u16string l_string(HINSTANCE module, UINT id, int chars) {
    // One character more than asked for, because LoadStringW counts the terminator in its buffer
    // size but not in its result. A longer resource is cut to chars characters, and a missing one
    // gives an empty string.
    std::u16string text(size_t(chars) + 1, u'\0');
    const int n = LoadStringW(module, id, text.data(), chars + 1);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

BOOL l_number(const uiMsgInfo* info, WORD id, DWORD* value) {
    return ddm_GetNumber(id, info->devmode, info->printerData, value);
}

// The same read for the paper calculations, which are given the two records without a message
// info.
BOOL l_number(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, DWORD* value) {
    return ddm_GetNumber(id, devmode, printerData, value);
}

// The name of the setting's current item: from the sheet's select information, else
// from a select information made for the question.
std::u16string l_itemName(uiMsgInfo* info, WORD settingId) {
    if (LPWSTR name = uiDoc_GetNowSelectItemNameByDdmID(info, settingId))
        return name;
    uiData* data = uiGetUiData(info->dialog);
    CdmSelectItemInfo* sel = cdmCreateSelectItemInfo(data != nullptr ? data->printer : nullptr, info->ddd,
                                                     settingId, uiGetDlgHInst(info->dialog), 0, nullptr,
                                                     info->devmode, info->printerData, nullptr);
    std::u16string out;
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT value = 0;
    // Both the select information and the value are needed; if either is missing the name stays
    // empty and callers simply show nothing for it.
    if (sel != nullptr &&
        ddm_GetValue(settingId, info->devmode, info->printerData, &type, &size, &value) == DDM_OK) {
        if (LPCWSTR name = cdmGetSelectItemName(sel, uiSelectItemOfValue(sel, value, type)))
            out = name;
    }
    // The name was copied into out above, so the result does not depend on the select information
    // once it is freed.
    cdmSelectInfoFree(sel);
    return out;
}

} // namespace

// ---- Range texts and unit names ----------------------------------------------------------

int uiCom_MakeMmInchRangeString(HINSTANCE module, LONG minimum, LONG maximum, DWORD decimals, WORD unit,
                                LPWSTR out) {
    // out must hold UI_RANGE_TEXT_CHARS characters. It is emptied before anything can fail, so a
    // failure from here on leaves an empty text and not an old one.
    if (out == nullptr)
        return 0;
    out[0] = 0;
    LPWSTR low = nullptr, high = nullptr;
    // The second conversion is skipped when the first fails. Both pointers start as null, so the
    // release below never sees an unset one.
    if (!uiNumtoStr(&low, decimals, TRUE, DDM_TYPE_LONG, &minimum) ||
        !uiNumtoStr(&high, decimals, TRUE, DDM_TYPE_LONG, &maximum)) {
        qdlib_MemFree(low);
        qdlib_MemFree(high);
        return 0;
    }
    const std::u16string name = l_string(module, unit == UI_UNIT_INCHES ? kInchName : kMmName, 32);
    const std::u16string format = l_string(module, kRangeFormat, 32);
    int r = 0;
    // The resource supplies the layout of the range; its arguments are the lower end, the upper
    // end and the unit name, in that order. Without the resource nothing is built and the result
    // stays 0, but both number strings are still released.
    if (!format.empty()) {
        OrderedSprintf(out, UI_RANGE_TEXT_CHARS, format.c_str(), low, high, name.c_str());
        r = 1;
    }
    qdlib_MemFree(low);
    qdlib_MemFree(high);
    return r;
}

// The maximum comes before the minimum here, the reverse of uiCom_MakeMmInchRangeString. Both are
// LONG, so the compiler does not notice a swap.
int uiMakeMMInchLimitTxt(HWND dialog, int, WORD settingId, LONG maximum, LONG minimum, WORD unit,
                         LPWSTR out) {
    if (out == nullptr)
        return 0;
    // The limits arrive in millimetre form and are converted only for inches; any other unit uses
    // them as they are.
    if (unit == UI_UNIT_INCHES) {
        minimum = uiMMToInchByDdmId(minimum, settingId);
        maximum = uiMMToInchByDdmId(maximum, settingId);
        WORD pair[2] = {0, 0};
        if (settingId >= kUserDimFirst && settingId <= kUserDimLast &&
            uiCom_GetPaperSizeUnit(uiGetUiData(dialog), pair) && pair[1]) {
            // For the user paper dimensions the inch limits are rounded to the nearest ten when
            // the second flag of the pair is set: 1164 becomes 1169 / 10 * 10 = 1160, and 1165
            // becomes 1170.
            minimum = (minimum + 5) / 10 * 10;
            maximum = (maximum + 5) / 10 * 10;
        }
    }
    DWORD decimals = 0;
    // This failure returns before out is touched, so the caller has to hand in an initialised
    // buffer.
    if (!uiGetMmInchDotPos(settingId, unit, &decimals))
        return 0;
    return uiCom_MakeMmInchRangeString(uiGetDlgHInst(dialog), minimum, maximum, decimals, unit, out);
}

INT_PTR uiMMInchLimitTxtCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam) {
    // The first display entry of the row names the setting whose limits are shown, so a row
    // without entries gets no range label.
    if (info != nullptr && row != nullptr && row->dspInfoNum > 0 && l_showMessage(message, lParam)) {
        const WORD id = row->dspInfo[0].id;
        LONG minimum = 0, maximum = 0;
        uiData* data = uiGetUiData(info->dialog);
        if (data != nullptr && uiGetMinMax(info, row, &minimum, &maximum)) {
            // The shown ends start as copies of the stored limits, so they hold defined numbers
            // whatever the conversion writes.
            LONG low = minimum, high = maximum;
            uiCalcSetData(2, id, nullptr, &minimum, &low);
            uiCalcSetData(2, id, nullptr, &maximum, &high);
            WCHAR range[UI_RANGE_TEXT_CHARS] = {};
            WCHAR label[UI_TITLE_MAX] = {};
            // The label is set only after both the range and the title have been built; otherwise
            // the control keeps the text it had.
            if (uiMakeMMInchLimitTxt(info->dialog, row->controlId, id, high, low, uiData_GetDspUnit(data),
                                     range) &&
                uiDspCom_MakeDDDTitle(info->dialog, label, id, row->stringId, int(kLabelSuffix), range))
                SetDlgItemTextW(info->dialog, row->controlId, label);
        }
    }
    // The common function runs whether or not the label could be built, so a failed range does not
    // stop the usual handling of the row.
    return l_common(info, message, wParam, lParam, row, typeParam);
}

int uiMmInchUpdateUnitTxt(HWND dialog, WORD unit, const int* controlIds) {
    if (controlIds == nullptr)
        return 0;
    // The name is loaded once for the whole list. Every unit other than inches gets the millimetre
    // name, and a missing resource empties the controls.
    const std::u16string name =
        l_string(uiGetDlgHInst(dialog), unit == UI_UNIT_INCHES ? kInchName : kMmName, 32);
    for (const int* id = controlIds; *id != 0; ++id)
        SetDlgItemTextW(dialog, *id, name.c_str());
    return 1;
}

INT_PTR uiMmInchUnitTxtCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                           const void* typeParam) {
    if (info != nullptr && row != nullptr && l_showMessage(message, lParam))
        if (uiData* data = uiGetUiData(info->dialog)) {
            // A list of one control, closed by the 0 that ends the loop of uiMmInchUpdateUnitTxt.
            const int ids[] = {row->controlId, 0};
            uiMmInchUpdateUnitTxt(info->dialog, uiData_GetDspUnit(data), ids);
        }
    return l_common(info, message, wParam, lParam, row, typeParam);
}

void local_SetUnitRadio(HWND dialog, WORD unit, int firstId, int secondId) {
    // Both buttons are set in every call, so exactly one ends up checked whatever their state was.
    // A value other than UI_UNIT_METRIC checks the second one.
    CheckDlgButton(dialog, firstId, unit == UI_UNIT_METRIC ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, secondId, unit == UI_UNIT_METRIC ? BST_UNCHECKED : BST_CHECKED);
}

INT_PTR uiMmInchUnitRadioCtr(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                             const void* typeParam) {
    // The common function sees the message first; the unit work below does not alter its result.
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    const auto* table = static_cast<const uiRadioTbl*>(typeParam);
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    // Two ids are read from the table below, so a shorter or missing table ends the work here.
    if (data == nullptr || table == nullptr || table->count < 2 || table->controlIds == nullptr)
        return result;
    if (l_showMessage(message, lParam)) {
        local_SetUnitRadio(info->dialog, uiData_GetDspUnit(data), table->controlIds[0], table->controlIds[1]);
    } else if (message == WM_COMMAND) {
        // The low word of wParam is the id of the control that sent the command. Only the second
        // button selects inches; any other id selects millimetres.
        uiData_SetDspUnit(data,
                          int(LOWORD(wParam)) == table->controlIds[1] ? UI_UNIT_INCHES : UI_UNIT_METRIC);
        // This call follows the store because the handlers that answer UI_MSG_UPDATE read the unit
        // from uiData.
        uiSetUpDateMsgInfo(info, 1, nullptr, row);
    }
    return result;
}

// ---- Zoom condition ----------------------------------------------------------------------

void local_CutParenthesis(LPWSTR text) {
    if (text == nullptr)
        return;
    // The length before and after the cut shows whether there was a parenthesised part. Without
    // this test a name that has none would lose its last character.
    const size_t before = std::char_traits<char16_t>::length(text);
    uiCom_CutParenthesis(text);
    if (std::char_traits<char16_t>::length(text) == before)
        return;
    // Removes the character left before the parenthesis, usually a space: "A4 (x)" is first cut to
    // "A4 ", which is 3 bytes, and then to 2 bytes, "A4". An empty remainder is left alone so that
    // the subtraction cannot wrap.
    const DWORD bytes = uiCom_GetStringLength(text);
    if (bytes > 0)
        uiCom_CutString(bytes - 1, text);
}

namespace {

// The paper record of a paper id; the caller frees it with ddd_Free.
LPVOID l_paperRecord(Finfo* ddd, WORD paperId) {
    LPVOID record = nullptr;
    if (ddd == nullptr || ddd_GetDataByIDX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, kCategoryPaper,
                                           paperId, 0, &record) != DDD_OK)
        return nullptr;
    return record;
}

// Owns one paper record until the end of the scope, which covers the many early returns of
// local_CalcZoomScale. Copying is forbidden because two owners would free the same record twice. A
// null record is allowed and frees nothing.
struct l_Paper {
    LPVOID record = nullptr;
    explicit l_Paper(LPVOID r) : record(r) {}
    l_Paper(const l_Paper&) = delete;
    l_Paper& operator=(const l_Paper&) = delete;
    ~l_Paper() {
        if (record != nullptr)
            ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
};

} // namespace

// Works in two steps: the paper value is translated into the ids of its width and length settings,
// and then those settings are read. The outputs are written only when everything succeeded, so a
// failure leaves the caller's numbers unchanged.
int uiCom_GetUserDefPaperSize(TVKDEVMODE* devmode, PrinterData* printerData, WORD paperId, LPWORD width,
                              LPWORD length, WORD valueType) {
    WORD widthId = 0, lengthId = 0, nameId = 0;
    DDMSLOT value = paperId;
    DWORD w = 0, l = 0;
    if (width == nullptr || length == nullptr ||
        !cdmSearchDefineId(&value, valueType, &widthId, &lengthId, &nameId, nullptr) ||
        !l_number(devmode, printerData, widthId, &w) || !l_number(devmode, printerData, lengthId, &l))
        return 0;
    *width = WORD(w);
    *length = WORD(l);
    return 1;
}

// A user-defined paper gets its area from its current size less the default margins, held between
// the record's bounds; any other paper takes the record's lower imageable size directly. Unlike
// local_GetPaperSize, this needs a record for both kinds.
int uiCom_GetImageableArea(TVKDEVMODE* devmode, PrinterData* printerData, LPVOID paperRecord, WORD paperId,
                           WORD valueType, LPWORD width, LPWORD length) {
    if (paperRecord == nullptr || width == nullptr || length == nullptr)
        return 0;
    if (qdLib_IsUsrDefPaper(paperId)) {
        WORD w = 0, l = 0;
        if (!uiCom_GetUserDefPaperSize(devmode, printerData, paperId, &w, &l, valueType))
            return 0;
        DDD_POINT* m1 = nullptr;
        DDD_POINT* m2 = nullptr;
        // If the margins cannot be had, the full user-defined size is returned as the area, and
        // the result is still 1.
        if (ddd_GetMarginDefault(paperRecord, &m1, &m2) == 0 && m1 != nullptr && m2 != nullptr) {
            // Signed arithmetic lets margins wider than the paper give a negative number, which is
            // raised to 0 below, where WORD arithmetic would wrap to a large size. Example: 2100
            // less 50 and 50 gives 2000, and an upper bound of 1900 then makes it 1900.
            LONG iw = LONG(w) - m1->width - m2->width;
            LONG il = LONG(l) - m1->length - m2->length;
            const DDD_POINT* lower = ddd_GetImageableSizeLower(paperRecord);
            const DDD_POINT* upper = ddd_GetImageableSizeUpper(paperRecord);
            if (lower != nullptr && upper != nullptr) {
                // std::clamp is undefined when its upper bound lies below the lower one, so
                // std::max repairs such a pair and the lower bound wins.
                iw = std::clamp(iw, LONG(lower->width), std::max(LONG(lower->width), LONG(upper->width)));
                il = std::clamp(il, LONG(lower->length), std::max(LONG(lower->length), LONG(upper->length)));
            }
            w = WORD(std::max(iw, LONG(0)));
            l = WORD(std::max(il, LONG(0)));
        }
        *width = w;
        *length = l;
        return 1;
    }
    const DDD_POINT* lower = ddd_GetImageableSizeLower(paperRecord);
    if (lower == nullptr)
        return 0;
    *width = lower->width;
    *length = lower->length;
    return 1;
}

int local_GetPaperSize(TVKDEVMODE* devmode, PrinterData* printerData, LPVOID paperRecord, WORD paperId,
                       WORD valueType, LPWORD width, LPWORD length) {
    if (width == nullptr || length == nullptr)
        return 0;
    // The size of a user-defined paper comes from the settings alone, so a null record is no
    // obstacle on this path.
    if (qdLib_IsUsrDefPaper(paperId))
        return uiCom_GetUserDefPaperSize(devmode, printerData, paperId, width, length, valueType);
    const DDD_POINT* lower = paperRecord != nullptr ? ddd_GetPaperLower(paperRecord) : nullptr;
    if (lower == nullptr)
        return 0;
    *width = lower->width;
    *length = lower->length;
    return 1;
}

// The percentage is output size over source size, taken for width and length separately; the
// smaller one is used so that the page fits both ways. Shift first reduces the output size, then
// poster division multiplies it, and the quotient comes last.
int local_CalcZoomScale(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, WORD paper,
                        WORD outputPaper, WORD valueType, LPDWORD percentage) {
    if (percentage == nullptr)
        return 0;
    DWORD whole = 0, edge = 0, shiftOn = 0, shift = 0, compose = 0, division = 0;
    // Shift and division are read only when they are in force, so an unreadable value of an
    // inactive feature does not spoil the result.
    if (!l_number(devmode, printerData, kWholePaper, &whole) ||
        !l_number(devmode, printerData, kEdgeCode, &edge) ||
        !l_number(devmode, printerData, kShiftOn, &shiftOn) ||
        (shiftOn && !l_number(devmode, printerData, kShift, &shift)) ||
        !l_number(devmode, printerData, kPageCompose, &compose) ||
        (compose == 1 && !l_number(devmode, printerData, kPosterDivision, &division)))
        return 0;
    l_Paper source(l_paperRecord(ddd, paper));
    l_Paper output(l_paperRecord(ddd, outputPaper));
    WORD sw = 0, sl = 0, ow = 0, ol = 0;
    // With kWholePaper at 1 both papers are measured edge to edge, otherwise by their imageable
    // areas. Both sizes have to come from the same function, or the ratio would compare unlike
    // things.
    auto size = whole == 1 ? local_GetPaperSize : uiCom_GetImageableArea;
    if (!size(devmode, printerData, source.record, paper, valueType, &sw, &sl) ||
        !size(devmode, printerData, output.record, outputPaper, valueType, &ow, &ol))
        return 0;
    // Sizes are 16-bit: a result that does not fit, or is not positive, gives no percentage.
    LONG w = ow, l = ol;
    if (shiftOn && edge != 0) {
        DDD_POINT zero{};
        DDD_POINT* m1 = &zero;
        DDD_POINT* m2 = &zero;
        // Whole-paper mode counts margins as zero and needs no margin data. In the other mode
        // missing margins end the calculation, because the shift is weighed against them.
        if (whole != 1 && (output.record == nullptr || ddd_GetMarginDefault(output.record, &m1, &m2) != 0 ||
                           m1 == nullptr || m2 == nullptr))
            return 0;
        if (whole == 1)
            m1 = m2 = &zero;
        WORD pw = 0, pl = 0;
        if (!local_GetPaperSize(devmode, printerData, output.record, outputPaper, valueType, &pw, &pl))
            return 0;
        const LONG s = LONG(WORD(shift));
        // The edge code picks one side. A margin at least as large as the shift absorbs it and the
        // size stays; a smaller margin is replaced by the shift. With length 2970, both margins 50
        // and shift 100, code 4 gives 2970 - 50 - 100 = 2820. Other codes change nothing.
        if ((edge == 4 || edge == 8) && m1->length < s)
            l = LONG(pl) - m2->length - s;
        else if ((edge == 5 || edge == 6) && m2->length < s)
            l = LONG(pl) - m1->length - s;
        else if ((edge == 1 || edge == 3) && m1->width < s)
            w = LONG(pw) - m2->width - s;
        else if ((edge == 2 || edge == 7) && m2->width < s)
            w = LONG(pw) - m1->width - s;
    }
    if (compose == 1) {
        // Division 0x102 turns the sheet as well: the old length becomes the width and twice the
        // old width the length, so 2000 by 2900 becomes 2900 by 4000. The old width is kept in t
        // because w is overwritten first.
        if ((division & 0xFFFF) == 0x102) {
            const LONG t = w;
            w = l;
            l = 2 * t;
        } else {
            // Otherwise the low byte multiplies the length and the high byte the width: 0x303
            // makes both three times as large. A zero byte gives size 0, which is refused below.
            l *= LONG(division & 0xFF);
            w *= LONG((division >> 8) & 0xFF);
        }
    }
    // Rules out a division by zero, and the upper limit keeps the products below at 65535 * 1000,
    // which fits a DWORD.
    if (sw == 0 || sl == 0 || w <= 0 || l <= 0 || w > 0xFFFF || l > 0xFFFF)
        return 0;
    // The quotient is formed in tenths of a percent and then rounded: 2970 over 2100 gives 1414,
    // and (1414 + 5) / 10 is 141.
    const DWORD byWidth = (DWORD(w) * 1000 / sw + 5) / 10;
    const DWORD byLength = (DWORD(l) * 1000 / sl + 5) / 10;
    *percentage = std::min(byWidth, byLength);
    return 1;
}

int uiCom_GetZoomScale(uiMsgInfo* info, LPDWORD percentage) {
    if (info == nullptr || percentage == nullptr)
        return 0;
    DWORD fixed = 0;
    // A fixed zoom returns the stored percentage without looking at any paper. An unreadable
    // switch counts as off and leads to the calculation.
    if (l_number(info, kFixedZoom, &fixed) && fixed != 0)
        return l_number(info, kZoomSetting, percentage);
    DWORD paper = 0, output = 0;
    WORD type = 0;
    DWORD size = DDM_SIZE_OF_TYPE;
    DDMSLOT slot = 0;
    // The output paper is read with its type because the search for user-defined sizes needs the
    // value type; that type then serves both papers.
    if (!l_number(info, kPaperSize, &paper) ||
        ddm_GetValue(kOutputPaper, info->devmode, info->printerData, &type, &size, &slot) != DDM_OK)
        return 0;
    output = DWORD(slot);
    // Equal papers give 1000 tenths and so 100 percent, unless shift or poster division changes
    // the output size.
    if (WORD(output) == kSameAsPaper)
        output = paper;
    return local_CalcZoomScale(info->ddd, info->devmode, info->printerData, WORD(paper), WORD(output), type,
                               percentage);
}

int local_MakeZoomConditionString(uiMsgInfo* info, LPWSTR out) {
    if (info == nullptr || out == nullptr)
        return 0;
    out[0] = 0;
    HINSTANCE module = uiGetDlgHInst(info->dialog);
    std::u16string text = l_itemName(info, kPaperSize);
    text.resize(std::min<size_t>(text.size(), UI_ZOOM_TEXT_CHARS - 1));
    // The cut works in place on a plain character buffer, so the string is padded with zeros to
    // full size and shortened to its first zero afterwards.
    text.resize(UI_ZOOM_TEXT_CHARS, u'\0');
    local_CutParenthesis(text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    DWORD output = 0;
    if (l_number(info, kOutputPaper, &output) && WORD(output) != kSameAsPaper) {
        std::u16string name = l_itemName(info, kOutputPaper);
        name.resize(std::min<size_t>(name.size(), UI_ZOOM_TEXT_CHARS - 1));
        name.resize(UI_ZOOM_TEXT_CHARS, u'\0');
        local_CutParenthesis(name.data());
        // c_str() stops at the first zero and so drops the padding of name; appending the string
        // itself would put zeros into the middle of the text.
        text += l_string(module, kOutputMark, 8) + name.c_str();
    }
    DWORD zoomOn = 0, compose = 0, percentage = 0;
    // Zoom switched off, page composition 2 or an unreadable setting all lead to the automatic
    // text. With zoom on and no percentage to be had, the text ends after the paper names.
    if (l_number(info, kZoomOn, &zoomOn) && zoomOn == 1 && l_number(info, kPageCompose, &compose) &&
        compose != 2) {
        if (uiCom_GetZoomScale(info, &percentage)) {
            WCHAR part[64] = {};
            OrderedSprintf(part, 64, l_string(module, kZoomFormat, 16).c_str(), int(percentage));
            text += part;
        }
    } else {
        text += l_string(module, kZoomAuto, 16);
    }
    // Leaves room for the terminator, which the copy below includes through size() + 1: at most
    // 255 characters and one zero.
    text.resize(std::min<size_t>(text.size(), UI_ZOOM_TEXT_CHARS - 1));
    std::char_traits<char16_t>::copy(out, text.c_str(), text.size() + 1);
    return 1;
}

INT_PTR uiZoomCondition(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam) {
    const INT_PTR result = l_common(info, message, wParam, lParam, row, typeParam);
    uiData* data = info != nullptr ? uiGetUiData(info->dialog) : nullptr;
    if (data == nullptr || row == nullptr)
        return result;
    HWND dialog = info->dialog;
    HWND tip = uiData_GetToolTip(data, info->windKind);
    // The tool is registered with an empty text once per dialog, because the later text and
    // rectangle messages only reach a tool that is already known.
    if (message == WM_INITDIALOG) {
        uiData_SetZoomToolTipString(data, u"");
        if (tip != nullptr)
            uiTltp_AddTool(dialog, tip, row->controlId, TTF_SUBCLASS, u"");
    } else if (l_showMessage(message, lParam)) {
        WCHAR text[UI_ZOOM_TEXT_CHARS] = {};
        if (!local_MakeZoomConditionString(info, text))
            return result;
        SetDlgItemTextW(dialog, row->controlId, text);
        if (tip != nullptr) {
            RECT rect{};
            HWND control = GetDlgItem(dialog, row->controlId);
            GetWindowRect(control, &rect);
            // GetWindowRect gives screen coordinates, but the rectangle of a tool is in client
            // coordinates of its window. The two points converted are the corners of the
            // rectangle.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<LPPOINT>(&rect), 2);
            uiTltp_NewToolRect(dialog, tip, row->controlId, TTF_SUBCLASS, rect.left, rect.top, rect.right,
                               rect.bottom);
            // The string is stored first because the tool tip is then given the one kept in
            // uiData, not the local buffer.
            uiData_SetZoomToolTipString(data, text);
            uiTltp_UpdateText(dialog, tip, row->controlId, TTF_SUBCLASS, uiData_GetZoomToolTipString(data));
        }
    }
    return result;
}

// ---- Tool tips -------------------------------------------------------------------------------

HWND uiTltp_InitToolTip(HWND dialog, int maximumWidth) {
    HWND tip = CreateWindowExW(0, u"tooltips_class32", nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, uiGetDlgHInst(dialog), nullptr);
    // A maximum width also lets the tool tip break its text into lines; with 0 or less the control
    // keeps its default.
    if (tip != nullptr && maximumWidth > 0)
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, maximumWidth);
    return tip;
}

namespace {
// A tool is recognised by window and id together, so each message has to pass the same pair. The
// cleared structure leaves the rectangle empty until uiTltp_NewToolRect sets it. The cast is
// needed because TOOLINFOW has a non-const text pointer.
TOOLINFOW l_tool(HWND dialog, int controlId, UINT flags, LPCWSTR text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = flags;
    tool.hwnd = dialog;
    tool.uId = UINT_PTR(controlId);
    tool.hinst = uiGetDlgHInst(dialog);
    tool.lpszText = const_cast<LPWSTR>(text);
    return tool;
}
} // namespace

int uiTltp_AddTool(HWND dialog, HWND toolTip, int controlId, UINT flags, LPCWSTR text) {
    if (text == nullptr)
        return 0;
    TOOLINFOW tool = l_tool(dialog, controlId, flags, text);
    SendMessageW(toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The 1 says that the message was sent; the answer of the tool tip is not looked at.
    return 1;
}

int uiTltp_UpdateText(HWND dialog, HWND toolTip, int controlId, UINT flags, LPCWSTR text) {
    if (text == nullptr)
        return 0;
    TOOLINFOW tool = l_tool(dialog, controlId, flags, text);
    SendMessageW(toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    return 1;
}

int uiTltp_NewToolRect(HWND dialog, HWND toolTip, int controlId, UINT flags, int left, int top, int right,
                       int bottom) {
    // No text is needed, since this message goes by window, id and rectangle only.
    TOOLINFOW tool = l_tool(dialog, controlId, flags, nullptr);
    tool.rect = RECT{left, top, right, bottom};
    SendMessageW(toolTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    return 1;
}

// ---- Web page button -------------------------------------------------------------------------

INT_PTR uiEWSBtn(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                 const void* typeParam) {
    // The standard button (a table of kind 0) gives the constraint display.
    const INT_PTR result = uiButton(info, message, wParam, lParam, row, typeParam);
    // uiButton has already handled the message here, the command included; other messages keep its
    // result.
    if (message != WM_COMMAND)
        return result;
    // Returns 0 when the page was opened and 1 when it was not.
    return uiAdcDsp_DispEWSWindow(info) ? 0 : 1;
}
