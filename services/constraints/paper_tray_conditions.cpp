// Paper, tray and size conditions: which paper and tray a change concerns, whether the
// paper fits the tray or its own limits, printable areas and the poster size check.
#include <cstdint>

#include "constraints/constraints.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "settings/typed_values.h"

namespace {

constexpr WORD kPaperSizeSetting = 8;
constexpr WORD kOutputPaperSetting = 262;
constexpr WORD kFollowsPaperSize = 267; // setting 262: the paper of setting 8
constexpr WORD kInputTraySetting = 265;
constexpr WORD kAutoSelectTray = 258; // setting 265: the public default source decides
constexpr WORD kDefaultSourceSetting = 13;
// A user-defined paper's width is setting 5889 + slot and its length 5909 + slot, so the two id
// runs stay apart only for slots 0 to 19.
constexpr WORD kUserWidthFirst = 5889;
constexpr WORD kUserLengthFirst = 5909;
constexpr WORD kCategoryInputTray = 5, kCategoryOutputTray = 6, kCategoryPaper = 10, kCategorySizeData = 17;

// Detail bits of the decision.
constexpr WORD kBitPaperFromSize = 0x1, kBitPaper = 0x2, kBitTrayFromSource = 0x4, kBitInputTray = 0x8;
// Bits 0x1/0x2 and 0x4/0x8 are pairs: a decision sets exactly one of each, telling which setting
// supplied the paper and which the input tray. The other bits name a single setting.
constexpr WORD kBitTray389 = 0x10, kBitOutputTray = 0x20, kBitPaper410 = 0x40, kBitPaper411 = 0x80;
constexpr WORD kBitTray333 = 0x800;

// Fixed4 and Fixed264 stand for constant tray ids; the other values select a field of the
// decision. A new value needs a case in l_trayOf, which otherwise yields tray 0.
enum class TrayOf { Input, Output, Tray389, Fixed4, Fixed264, Tray333 };
enum class PaperOf { Paper, Paper410, Paper411 };
enum class RunsWhen { Always, Setting1313, Setting332 };

// The paper/tray kinds of a constraint record.
struct PaperTrayKind {
    WORD kind;
    TrayOf tray;
    PaperOf paper;
    WORD category;
    // Limits the reported bits to the settings this kind depends on. Both bits of a pair are
    // included because either source may have been used: 0x0F covers paper and input tray from
    // either setting.
    WORD detailMask;
    // Setting ids to report as related. A full row of four has no 0 at the end, so readers must
    // also stop at the array's end.
    WORD related[4]; // 0 ends
    RunsWhen runs;
};
// One row per kind value, matched exactly. A value without a row, such as 0x1000, makes the size
// check answer "does not apply" and adds no related settings.
constexpr PaperTrayKind kPaperTrayKinds[] = {
    {0x0400, TrayOf::Input, PaperOf::Paper, kCategoryInputTray, 0x0F, {262, 8, 265, 13}, RunsWhen::Always},
    {0x0800,
     TrayOf::Tray389,
     PaperOf::Paper,
     kCategoryInputTray,
     0x13,
     {262, 8, 389, 0},
     RunsWhen::Setting1313},
    {0x0C00, TrayOf::Output, PaperOf::Paper, kCategoryOutputTray, 0x23, {262, 8, 266, 0}, RunsWhen::Always},
    {0x1400, TrayOf::Fixed4, PaperOf::Paper410, kCategoryInputTray, 0x40, {410, 0, 0, 0}, RunsWhen::Always},
    {0x1800, TrayOf::Fixed264, PaperOf::Paper411, kCategoryInputTray, 0x80, {411, 0, 0, 0}, RunsWhen::Always},
    {0x1C00,
     TrayOf::Output,
     PaperOf::Paper411,
     kCategoryOutputTray,
     0xA0,
     {411, 266, 0, 0},
     RunsWhen::Always},
    {0x2000,
     TrayOf::Output,
     PaperOf::Paper410,
     kCategoryOutputTray,
     0x60,
     {410, 266, 0, 0},
     RunsWhen::Always},
    {0x2400,
     TrayOf::Tray333,
     PaperOf::Paper,
     kCategoryInputTray,
     0x803,
     {262, 8, 333, 0},
     RunsWhen::Setting332},
};

const PaperTrayKind* l_kindRow(WORD kind) {
    for (const PaperTrayKind& k : kPaperTrayKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

WORD l_trayOf(const PaperTrayKind& k, const CnstPaperTray& d) {
    switch (k.tray) {
        case TrayOf::Input:
            return d.inputTray;
        case TrayOf::Output:
            return d.outputTray;
        case TrayOf::Tray389:
            return d.tray389;
        case TrayOf::Fixed4:
            return 4;
        case TrayOf::Fixed264:
            return 264;
        case TrayOf::Tray333:
            return d.tray333;
    }
    return 0;
}

WORD l_paperOf(const PaperTrayKind& k, const CnstPaperTray& d) {
    switch (k.paper) {
        case PaperOf::Paper:
            return d.paper;
        case PaperOf::Paper410:
            return d.paper410;
        case PaperOf::Paper411:
            return d.paper411;
    }
    return 0;
}

// Succeeds only when the lookup reports DDD_OK and a record was really delivered, so callers may
// use held->record without testing it again.
BOOL l_readById(Finfo* ddd, WORD category, WORD id, CnstHeldRecord* held) {
    if (ddd == nullptr)
        return FALSE;
    return ddd_GetDataByIDX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, category, id, 0,
                            &held->record) == DDD_OK &&
           held->record != nullptr;
}

// Both ends belong to the range. If lowest exceeds highest, no value passes.
BOOL l_within(WORD value, WORD lowest, WORD highest) {
    return value >= lowest && value <= highest;
}

// The paper of the size checks: setting 262, or setting 8 when 262 follows it.
BOOL l_checkedPaper(const CnstContext* context, const CnstTested* tested, WORD* paper, WORD* bit) {
    DWORD v = 0;
    if (!local_GetCurrentValue(context, tested, kOutputPaperSetting, &v))
        return FALSE;
    *bit = kBitPaper;
    if (v == kFollowsPaperSize) {
        // The follow-up read also goes through the tested value, so trying a new setting 8 changes
        // the result while 262 holds 267. With 262 = 267 and 8 = 9 the paper is 9 and the bit is
        // 0x1.
        if (!local_GetCurrentValue(context, tested, kPaperSizeSetting, &v))
            return FALSE;
        *bit = kBitPaperFromSize;
    }
    *paper = WORD(v);
    return TRUE;
}

} // namespace

// The value a setting would have if the tested change were made: the tested value wins for its own
// id, and other ids come from the devmode and printer data. On failure *value is left as it was,
// and a null context fails even when the tested value would have answered.
BOOL local_GetCurrentValue(const CnstContext* context, const CnstTested* tested, WORD settingId,
                           DWORD* value) {
    if (context == nullptr || value == nullptr)
        return FALSE;
    if (tested != nullptr && tested->settingId == settingId && tested->value != nullptr) {
        *value = cdmDmConvertDWORD(tested->valueType, tested->value);
        return TRUE;
    }
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(settingId, context->devmode, context->printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    // Stored values of these three types are refused before conversion, so callers only get values
    // that convert to a DWORD.
    if (type == 6 || type == 7 || type == 9)
        return FALSE;
    *value = cdmDmConvertDWORD(type, &slot);
    return TRUE;
}

BOOL local_CheckCapability(const CnstContext* context, DWORD mask) {
    if (context == nullptr || context->ddd == nullptr)
        return FALSE;
    return (ddd_GetPrinterInfo_orderedItem_Indirect(context->ddd->mainContext, 26, 4, 0) & mask) != 0;
}

// Gathers the papers, trays and switches that the checks work on, and records in bits where they
// came from. One unreadable setting fails the whole decision, even if the caller's record would
// not use it; *decision may then be partly filled, but *detail is untouched. On success the bits
// are ORed into *detail, so callers start from 0.
WORD local_DecidePaperTray(const CnstContext* context, const CnstTested* tested, CnstPaperTray* decision,
                           LPWORD detail) {
    if (decision == nullptr || detail == nullptr)
        return 0;
    *decision = CnstPaperTray{};
    WORD bits = 0;
    DWORD v = 0;
    if (!local_GetCurrentValue(context, tested, kInputTraySetting, &v))
        return 0;
    // Auto select is replaced by setting 13 only when the capability bit 0x10 is absent. With 265
    // = 258 and 13 = 7, the tray becomes 7 with bit 0x4; with the capability present, 258 itself
    // stays as the tray id with bit 0x8.
    if (v == kAutoSelectTray && !local_CheckCapability(context, 0x10)) {
        if (!local_GetCurrentValue(context, tested, kDefaultSourceSetting, &v))
            return 0;
        bits |= kBitTrayFromSource;
    } else {
        bits |= kBitInputTray;
    }
    decision->inputTray = WORD(v);
    if (!local_GetCurrentValue(context, tested, 266, &v))
        return 0;
    decision->outputTray = WORD(v);
    bits |= kBitOutputTray;
    if (!local_GetCurrentValue(context, tested, 389, &v))
        return 0;
    decision->tray389 = WORD(v);
    bits |= kBitTray389;
    WORD paperBit = 0;
    if (!l_checkedPaper(context, tested, &decision->paper, &paperBit))
        return 0;
    bits |= paperBit;
    if (!local_GetCurrentValue(context, tested, 1313, &v))
        return 0;
    decision->setting1313 = v;
    if (!local_GetCurrentValue(context, tested, 410, &v))
        return 0;
    decision->paper410 = WORD(v);
    bits |= kBitPaper410;
    if (!local_GetCurrentValue(context, tested, 411, &v))
        return 0;
    decision->paper411 = WORD(v);
    bits |= kBitPaper411;
    if (!local_GetCurrentValue(context, tested, 333, &v))
        return 0;
    decision->tray333 = WORD(v);
    bits |= kBitTray333;
    if (!local_GetCurrentValue(context, tested, 332, &v))
        return 0;
    decision->setting332 = WORD(v);
    *detail |= bits;
    return 1;
}

// Appends the row's setting ids to data->related in table order. A null data or an unlisted kind
// counts as success with nothing added. If an append fails, the ids added before it stay.
WORD local_AddRelationID_Tray_Paper(WORD kind, ConstData* data) {
    const PaperTrayKind* row = l_kindRow(kind);
    if (row == nullptr || data == nullptr)
        return CNST_OK;
    for (WORD id : row->related) {
        if (id == 0)
            break;
        const WORD e = cnstUtil_AddWordArray(id, &data->related);
        if (e != CNST_OK)
            return e;
    }
    return CNST_OK;
}

// Returns 1 with the size, or 0 on failure. A user-defined paper takes its size from two settings,
// for instance 5891 and 5911 for slot 2; other papers use the lower size in their record. No
// tested value is passed on, so the stored user sizes count here.
WORD cnstUtil_GetPaperSize(const CnstContext* context, WORD paperId, LPWORD width, LPWORD length) {
    if (context == nullptr || width == nullptr || length == nullptr)
        return 0;
    if (qdLib_IsUsrDefPaper(paperId)) {
        const WORD slot = qdLib_GetUsrDefPapIndex(paperId);
        DWORD w = 0, l = 0;
        if (!local_GetCurrentValue(context, nullptr, WORD(kUserWidthFirst + slot), &w) ||
            !local_GetCurrentValue(context, nullptr, WORD(kUserLengthFirst + slot), &l))
            return 0;
        *width = WORD(w);
        *length = WORD(l);
        return 1;
    }
    CnstHeldRecord paper;
    if (!l_readById(context->ddd, kCategoryPaper, paperId, &paper))
        return 0;
    const DDD_POINT* lower = ddd_GetPaperLower(paper.record);
    if (lower == nullptr)
        return 0;
    *width = lower->width;
    *length = lower->length;
    return 1;
}

// Fills the four limits only on CNST_OK. Callers must tell CNST_TRAY_NO_RANGE from CNST_ERR, since
// the outputs are unchanged in both cases.
WORD cnstUtil_getTrayAcceptableSize(Finfo* ddd, WORD category, WORD trayId, LPWORD minWidth, LPWORD minLength,
                                    LPWORD maxWidth, LPWORD maxLength) {
    if (minWidth == nullptr || minLength == nullptr || maxWidth == nullptr || maxLength == nullptr)
        return CNST_ERR;
    CnstHeldRecord tray;
    if (!l_readById(ddd, category, trayId, &tray))
        return CNST_ERR;
    const DDD_POINT* lower = ddd_GetTrayLowerPaper(tray.record);
    const DDD_POINT* upper = ddd_GetTrayUpperPaper(tray.record);
    if (lower == nullptr || upper == nullptr)
        return CNST_ERR;
    // Our tray records carry no list of related settings; a tray whose size record is
    // 0 x 0 at both ends is the tray without a size range.
    if (lower->width == 0 && lower->length == 0 && upper->width == 0 && upper->length == 0)
        return CNST_TRAY_NO_RANGE;
    *minWidth = lower->width;
    *minLength = lower->length;
    *maxWidth = upper->width;
    *maxLength = upper->length;
    return CNST_OK;
}

// Returns 1 when the record applies because the paper does not fit the tray, 0 when it does not
// apply and 2 on failure. A record skipped because of its mode leaves *detail alone; the later 0
// results clear it, and a 1 ORs bits into it.
WORD local_Check_PaperTraySize(WORD mode, const CnstContext* context, const CnstTested* tested,
                               const Constraints* record, LPWORD detail) {
    if (record == nullptr || detail == nullptr)
        return 2;
    if (!cnstUtil_ModeTakesRecord(mode, record->code))
        return 0;
    const PaperTrayKind* row = l_kindRow(WORD(record->code & CNST_KIND_PAPER_MASK));
    if (row == nullptr) {
        *detail = 0;
        return 0;
    }
    CnstPaperTray d{};
    WORD bits = 0;
    // This also guards against a null context: the first setting read inside fails, so
    // context->ddd below is reached only with a valid pointer.
    if (local_DecidePaperTray(context, tested, &d, &bits) == 0)
        return 2;
    // Two kinds depend on a switch: 0x0800 needs setting 1313 and 0x2400 needs setting 332 to be
    // nonzero. Otherwise the tray is not looked at.
    if ((row->runs == RunsWhen::Setting1313 && d.setting1313 == 0) ||
        (row->runs == RunsWhen::Setting332 && d.setting332 == 0)) {
        *detail = 0;
        return 0;
    }
    const WORD tray = l_trayOf(*row, d);
    WORD width = 0, length = 0;
    if (cnstUtil_GetPaperSize(context, l_paperOf(*row, d), &width, &length) == 0)
        return 2;
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    const WORD e =
        cnstUtil_getTrayAcceptableSize(context->ddd, row->category, tray, &minW, &minL, &maxW, &maxL);
    if (e == CNST_ERR)
        return 2;
    // A tray without a size range does not accept the paper, as in the tray size
    // condition: the record applies.
    if (e == CNST_OK && l_within(width, minW, maxW) && l_within(length, minL, maxL)) {
        *detail = 0;
        return 0;
    }
    *detail |= WORD(bits & row->detailMask);
    // The kinds with a fixed tray also report which of settings 407 to 409 currently select that
    // tray. For 0x1400 the tray is 4, so 408 = 4 turns detail 0x40 into 0x240. A setting that
    // cannot be read is passed over and does not fail the check.
    if (row->kind == 0x1400 || row->kind == 0x1800) {
        constexpr WORD kNamedBy[][2] = {{407, 0x100}, {408, 0x200}, {409, 0x400}};
        for (const auto& n : kNamedBy) {
            DWORD v = 0;
            if (local_GetCurrentValue(context, tested, n[0], &v) && v == tray)
                *detail |= n[1];
        }
    }
    return 1;
}

// Checks a user-defined paper's size against the lower and upper limits in its own paper record.
// Returns 0 if it lies inside or the paper is not user-defined, 1 if it lies outside, 2 on
// failure. Of the constraint record only the code matters, for the mode test.
WORD local_Check_UserDefRange(WORD mode, const CnstContext* context, const CnstTested* tested,
                              const Constraints* record) {
    if (record == nullptr)
        return 2;
    if (!cnstUtil_ModeTakesRecord(mode, record->code))
        return 0;
    CnstPaperTray d{};
    WORD bits = 0;
    if (local_DecidePaperTray(context, tested, &d, &bits) == 0)
        return 2;
    if (!qdLib_IsUsrDefPaper(d.paper))
        return 0;
    WORD width = 0, length = 0;
    if (cnstUtil_GetPaperSize(context, d.paper, &width, &length) == 0)
        return 2;
    CnstHeldRecord paper;
    if (!l_readById(context->ddd, kCategoryPaper, d.paper, &paper))
        return 2;
    const DDD_POINT* lower = ddd_GetPaperLower(paper.record);
    const DDD_POINT* upper = ddd_GetPaperUpper(paper.record);
    if (lower == nullptr || upper == nullptr)
        return 2;
    const BOOL inside =
        l_within(width, lower->width, upper->width) && l_within(length, lower->length, upper->length);
    return inside ? 0 : 1;
}

// CNST_CMP_TRUE means a user-defined paper does not fit the tray, with *detail naming the settings
// involved; other papers give CNST_CMP_FALSE. The verdict is carried by the bits: a fit clears
// them, and whatever is left at the end makes the condition true. *detail is written only for a
// true result.
WORD cnstUtil_TraySizeCheck(const CnstContext* context, const CnstTested* tested, const ITEM* condition,
                            LPWORD detail) {
    if (context == nullptr || condition == nullptr || detail == nullptr)
        return CNST_ERR;
    CnstPaperTray d{};
    WORD bits = 0;
    if (local_DecidePaperTray(context, tested, &d, &bits) == 0)
        return CNST_ERR;
    // Keeps the paper, input tray and 389 bits. The output tray, 410, 411 and 333 bits are set by
    // a successful decision too, and would keep the result from ever reaching 0.
    bits &= 0x1F;
    if (!qdLib_IsUsrDefPaper(d.paper))
        return CNST_CMP_FALSE;
    WORD width = 0, length = 0;
    if (cnstUtil_GetPaperSize(context, d.paper, &width, &length) == 0)
        return CNST_ERR;
    const WORD op = condition->op;
    const WORD tray = op == 8 ? d.tray389 : d.inputTray;
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    const WORD e =
        cnstUtil_getTrayAcceptableSize(context->ddd, kCategoryInputTray, tray, &minW, &minL, &maxW, &maxL);
    if (e == CNST_ERR)
        return CNST_ERR;
    const BOOL ranged = e == CNST_OK;
    const BOOL straight = ranged && l_within(width, minW, maxW) && l_within(length, minL, maxL);
    // The paper turned by a quarter: length is held against the width limits and width against the
    // length limits. A 2970 x 2100 paper in a tray taking 1000-2200 by 1480-3000 fails straight,
    // as 2970 > 2200, but fits turned. A tray without a range fits neither way.
    const BOOL turned = ranged && l_within(length, minW, maxW) && l_within(width, minL, maxL);
    if (op == 8) {
        // Operator 8 judges the tray of setting 389, so the input tray bits must go even when the
        // paper does not fit. From bits 0x1A a misfit leaves 0x12 and a fit leaves 0.
        bits &= WORD(~(kBitTrayFromSource | kBitInputTray));
        if (straight)
            bits &= WORD(~(kBitTray389 | kBitPaper | kBitPaperFromSize));
    } else {
        // Operator 11 accepts only the turned paper, 12 either direction, and the remaining
        // operators only the straight one.
        const BOOL fits = op == 11 ? turned : op == 12 ? (straight || turned) : straight;
        if (fits)
            bits &= WORD(~(kBitTrayFromSource | kBitInputTray | kBitPaper | kBitPaperFromSize));
        bits &= WORD(~kBitTray389);
    }
    if (bits == 0)
        return CNST_CMP_FALSE;
    *detail = bits;
    return CNST_CMP_TRUE;
}

// Compares a user-defined paper with the limits of a size data record. CNST_CMP_TRUE means outside
// them; other papers give CNST_CMP_FALSE before the record is looked up.
WORD cnstUtil_SizeCheck(const CnstContext* context, const CnstTested* tested, WORD sizeDataId,
                        LPWORD detail) {
    if (context == nullptr || detail == nullptr)
        return CNST_ERR;
    WORD paper = 0, bit = 0;
    if (!l_checkedPaper(context, tested, &paper, &bit))
        return CNST_ERR;
    if (!qdLib_IsUsrDefPaper(paper))
        return CNST_CMP_FALSE;
    WORD width = 0, length = 0;
    if (cnstUtil_GetPaperSize(context, paper, &width, &length) == 0)
        return CNST_ERR;
    CnstHeldRecord size;
    if (!l_readById(context->ddd, kCategorySizeData, sizeDataId, &size))
        return CNST_ERR;
    const auto* s = static_cast<const SizeData*>(size.record);
    // The record arrives untyped, so its kind must be confirmed before the limits are read through
    // the SizeData layout.
    if (s->header.kind != DDD_KIND_SIZEDATA)
        return CNST_ERR;
    if (l_within(width, s->lower.width, s->upper.width) && l_within(length, s->lower.length, s->upper.length))
        return CNST_CMP_FALSE;
    *detail = kBitPaper;
    return CNST_CMP_TRUE;
}

// Papers that are not user-defined take the printable size straight from the record's lower entry.
// For a user-defined paper it is computed as the page size less both default margins, held between
// the record's lower and upper printable sizes.
WORD cnstUtil_GetRealImageableArea(const CnstContext* context, WORD paperId, LPWORD width, LPWORD length) {
    if (context == nullptr || width == nullptr || length == nullptr)
        return CNST_ERR;
    CnstHeldRecord paper;
    if (!l_readById(context->ddd, kCategoryPaper, paperId, &paper))
        return CNST_ERR;
    const DDD_POINT* lower = ddd_GetImageableSizeLower(paper.record);
    const DDD_POINT* upper = ddd_GetImageableSizeUpper(paper.record);
    if (lower == nullptr || upper == nullptr)
        return CNST_ERR;
    if (!qdLib_IsUsrDefPaper(paperId)) {
        *width = lower->width;
        *length = lower->length;
        return CNST_OK;
    }
    WORD w = 0, l = 0;
    DDD_POINT* m1 = nullptr;
    DDD_POINT* m2 = nullptr;
    if (cnstUtil_GetPaperSize(context, paperId, &w, &l) == 0 ||
        ddd_GetMarginDefault(paper.record, &m1, &m2) != 0 || m1 == nullptr || m2 == nullptr)
        return CNST_ERR;
    // Works on a signed 32-bit value so that margins larger than the page give a negative number,
    // which rises to the lowest size instead of wrapping to a huge WORD. For example, 2100 - 50 -
    // 50 = 2000 with limits 900 to 1900 gives 1900.
    auto clamp = [](int32_t v, WORD lowest, WORD highest) {
        if (v > highest)
            v = highest;
        if (v < lowest)
            v = lowest;
        return WORD(v);
    };
    *width = clamp(int32_t(w) - m1->width - m2->width, lower->width, upper->width);
    *length = clamp(int32_t(l) - m1->length - m2->length, lower->length, upper->length);
    return CNST_OK;
}

// Tests whether the poster's sheets suit the scaled document page. Returns 0 if they do or the
// check is not needed, a CNST_POSTER_ code for a misfit, or CNST_ERR. With a misfit and a non-null
// settings pointer, the caller receives an allocated, 0-terminated list of the other settings
// involved, which is not freed here.
WORD cnst_HardCheckPOSTERCheck(const CnstContext* context, const CnstTested* tested, LPWORD* settings) {
    // Cleared first, so that the early returns and failures leave the caller with null and not a
    // stale pointer.
    if (settings != nullptr)
        *settings = nullptr;
    DWORD division = 0, layout = 0, zoomOn = 0;
    if (!local_GetCurrentValue(context, tested, 296, &division) ||
        !local_GetCurrentValue(context, tested, 321, &layout) ||
        !local_GetCurrentValue(context, tested, 1281, &zoomOn))
        return CNST_ERR;
    if (layout != 1 || zoomOn == 0)
        return 0;
    // The sheet counts are packed in two bytes: 0x102 gives L = 2 and H = 1.
    const int64_t L = division & 0xFF, H = (division >> 8) & 0xFF;
    DWORD documentPaper = 0, outputPaper = 0, zoom = 0;
    if (!local_GetCurrentValue(context, tested, kPaperSizeSetting, &documentPaper) ||
        !local_GetCurrentValue(context, tested, kOutputPaperSetting, &outputPaper) ||
        !local_GetCurrentValue(context, tested, 263, &zoom))
        return CNST_ERR;
    if (outputPaper == kFollowsPaperSize)
        outputPaper = documentPaper;
    WORD w1 = 0, l1 = 0, w2 = 0, l2 = 0;
    if (cnstUtil_GetRealImageableArea(context, WORD(documentPaper), &w1, &l1) != CNST_OK ||
        cnstUtil_GetRealImageableArea(context, WORD(outputPaper), &w2, &l2) != CNST_OK)
        return CNST_ERR;
    // Sheet counts are scaled by 100 to match the zoom in percent, which avoids fractions. The
    // 64-bit type is needed because a size times the zoom can reach 65535 * 65535.
    const int64_t A = 100 * L, B = 100 * H, Z = WORD(zoom);
    // X and Y: the tiles' printable extent (times 100) less the scaled document page; for
    // division 0x102 the output sheets lie turned.
    const bool turned = division == 0x102;
    // With both printable areas 2000 x 2900, division 0x202 and zoom 200, X = 2000 * 200 - 2000 *
    // 200 = 0 and Y is 0 too: an exact fit.
    const int64_t X = turned ? l2 * B - w1 * Z : w2 * B - w1 * Z;
    const int64_t Y = turned ? w2 * A - l1 * Z : l2 * A - l1 * Z;
    WORD problem = 0;
    if (X < 0 || Y < 0)
        problem = CNST_POSTER_TOO_SMALL;
    // A large surplus means sheets would stay unused. With 2000 x 2900 areas and division 0x202,
    // zoom 100 leaves X = 200000 and Y = 290000, a full sheet both ways, so the result is too
    // many. Turned, only Y is judged, against the sheet's width, which then runs along the page
    // length: at zoom 50, Y = 400000 - 145000 = 255000 exceeds 200000.
    if (turned) {
        if (Y > 100 * int64_t(w2))
            problem = CNST_POSTER_TOO_MANY;
    } else if (X >= 100 * int64_t(w2) && Y >= 100 * int64_t(l2)) {
        problem = CNST_POSTER_TOO_MANY;
    }
    if (problem != 0 && settings != nullptr) {
        constexpr WORD kInvolved[] = {8, 262, 296, 1281, 263};
        // Room for the five ids and the closing 0. The tested setting is left out of the list, so
        // it may end up one entry shorter than the buffer allows.
        auto* list = static_cast<LPWORD>(qdlib_MemAlloc(sizeof kInvolved + sizeof(WORD)));
        if (list == nullptr)
            return CNST_ERR;
        WORD n = 0;
        for (WORD id : kInvolved)
            if (tested == nullptr || id != tested->settingId)
                list[n++] = id;
        list[n] = 0;
        *settings = list;
    }
    return problem;
}
