// One change of a setting as the property sheets make it: the check its setting calls
// for (range, coded rule or confirmation of the constraint state), the message and the
// user's answer, then the write of the value with the solutions that go with it.
#include <cstring>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "helpers/ui_units.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "settings/binding_edge.h"
#include "settings/typed_values.h"

namespace {

// Check types and their bits.
constexpr WORD kRangeData = 0x8, kPreparedSolution = 0x20, kEdgeTranslation = 0x80;
// A count of 31 is still below the limit and 32 has reached it; const_HardCheckConstraints
// compares with "less than".
constexpr WORD kStampLimit = 32;
constexpr UINT kCaption = 265, kPositionName = 300, kValueName = 301, kStampName = 302, kNoStamp = 426,
               kStampLimitText = 427, kListLine = 706;

// {setting id, check type, check type when a value is given}. The third column stands
// for the second when it lacks the value 0x2 (no row's does): 296 -> 68, 295 and 7 -> 132.
struct CheckTypeRow {
    // withValue is used only when the change carries a value, so one setting can be checked one
    // way for a new value and another way for a call without one.
    WORD id, type, withValue;
};
// The type numbers are sums of bits that const_CheckCnst_CnfmMsg_SetDev also tests singly: 12 = 8
// + 4 holds kRangeData, 36 and 100 hold kPreparedSolution, 132 = 128 + 4 holds kEdgeTranslation,
// and 68 = 64 + 4 holds none of them. A new number also needs a case in
// const_CheckConstToChangeDevValue, which answers CNST_ERR for a number it does not know.
constexpr CheckTypeRow const_SpecialCheckType[] = {
    {11, 12, 12},   {12, 12, 12},    {1814, 12, 12}, {1801, 12, 12}, {1802, 12, 12},  {1812, 12, 12},
    {8210, 12, 12}, {323, 12, 12},   {451, 8, 8},    {452, 8, 8},    {268, 8, 8},     {269, 8, 8},
    {460, 8, 8},    {461, 8, 8},     {274, 8, 8},    {275, 8, 8},    {276, 8, 8},     {277, 8, 8},
    {278, 8, 8},    {279, 8, 8},     {280, 8, 8},    {281, 8, 8},    {282, 8, 8},     {283, 8, 8},
    {284, 8, 8},    {285, 8, 8},     {324, 8, 8},    {401, 8, 8},    {392, 8, 8},     {395, 8, 8},
    {398, 8, 8},    {393, 8, 8},     {402, 8, 8},    {396, 8, 8},    {399, 8, 8},     {403, 8, 8},
    {394, 8, 8},    {397, 8, 8},     {400, 8, 8},    {263, 8, 8},    {306, 8, 8},     {359, 8, 8},
    {385, 8, 8},    {311, 8, 8},     {309, 8, 8},    {310, 8, 8},    {36865, 16, 16}, {272, 16, 16},
    {296, 36, 68},  {321, 100, 100}, {8, 100, 100},  {262, 68, 68},  {295, 1, 132},   {7, 1, 132},
};

WORD l_checkType(WORD id, BOOL withValue) {
    for (const CheckTypeRow& row : const_SpecialCheckType)
        if (row.id == id)
            return withValue && (row.withValue & 0x2) == 0 ? row.withValue : row.type;
    // A setting without a row still has its constraint state confirmed: type 4 leads to
    // CNST_MSG_ACTION, with no range check, prepared solution or edge translation.
    return 4;
}

// Keep these ids equal to those handled by the CNST_RANGE_FIXED branch of
// const_RangeCheckConstraints, because that branch answers CNST_ERR for any other id.
BOOL l_isFixedRangeSetting(WORD id) {
    return id == 306 || id == 359 || id == 385 || (id >= 309 && id <= 311);
}

// A value as a long integer by its type: 1, 4, 5 and 10 as stored, 2 sign-extended, 3 and
// 8 zero-extended; 0 for other types.
LONG cdmDmConvertLONG(WORD type, LPCVOID value) {
    // The result 0 for a missing value looks the same as a stored 0, so
    // const_RangeCheckConstraints sorts out null values before it calls this.
    if (value == nullptr)
        return 0;
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 10: {
            // Copying the bytes puts no alignment demand on the caller's pointer.
            LONG v = 0;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
        case 2: {
            // The bytes FF FF become -1 here but 65535 as type 3, so the type decides how the same
            // bits compare with a range.
            SHORT v = 0;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
        case 3: {
            WORD v = 0;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
        case 8:
            return *static_cast<const BYTE*>(value);
        default:
            return 0;
    }
}

// Reads the stored value into a slot and widens it by the type that came back with it. On failure
// *value keeps what the caller put there, so callers must test the result.
BOOL l_readNumber(const CnstContext* c, WORD id, DWORD* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, c->devmode, c->printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    *value = cdmDmConvertDWORD(type, &slot);
    return TRUE;
}

// Type 3 matches the two bytes of the parameter. The tested value points at that parameter, so it
// is valid only until this call returns.
WORD l_writeWord(const CnstContext* c, WORD id, WORD value) {
    const CnstTested v{id, 3, &value};
    return cnstUtil_SetDevmodeValue(c, &v);
}

// The range of a setting from its option: items 1 and 2.
BOOL l_descriptionRange(const CnstContext* c, WORD id, LONG* minimum, LONG* maximum) {
    // Both ends are collected here first, so the caller's minimum and maximum change only when
    // both items could be read.
    LONG ends[2] = {0, 0};
    for (WORD n = 1; n <= 2; ++n) {
        LPWSTR name = nullptr;
        LPVOID value = nullptr;
        WORD type = 0;
        if (ddma_GetNameAndDEVMODE(c->ddd->mainContext, c->ddd->baseContext, id, n, &name, &value, &type) !=
                DDD_OK ||
            value == nullptr) {
            if (name != nullptr) {
                // ddd_Free takes the address of an LPVOID, hence the copy of the string pointer
                // into a variable of that type.
                LPVOID block = name;
                ddd_Free(&block, DDD_FREE_BLOCK);
            }
            return FALSE;
        }
        // Each end in its own type: type 2 is signed, so negative margins and
        // offsets keep their sign.
        ends[n - 1] = LONG(cdmDmConvertINT(type, value));
        LPVOID block = name;
        if (block != nullptr)
            ddd_Free(&block, DDD_FREE_BLOCK);
        ddd_Free(&value, DDD_FREE_BLOCK);
    }
    *minimum = ends[0];
    *maximum = ends[1];
    return TRUE;
}

// Turns a number of decimals into a divisor: 0 gives 1, 1 gives 10, 2 gives 100.
LONG l_power10(DWORD places) {
    LONG d = 1;
    // The second condition ends the growth at 100000, so a large number of places cannot overflow
    // the LONG.
    for (DWORD i = 0; i < places && d < 100000; ++i)
        d *= 10;
    return d;
}

// Releases everything a pack owns and leaves it empty, so a later call finds nothing to release.
// Each entry's value must be a cell of its own that holds a string pointer, as
// const_SetSolution_StampNone builds it, because the string is freed through the cell before the
// cell itself.
void l_freePack(CnstSolutionPack* pack) {
    if (pack == nullptr)
        return;
    qdlib_MemFree(pack->textBefore);
    qdlib_MemFree(pack->textAfter);
    // count covers only finished entries, which lets this loop also clear a pack whose building
    // stopped halfway.
    for (WORD i = 0; pack->entries != nullptr && i < pack->count; ++i) {
        auto* cell = static_cast<LPWSTR*>(const_cast<LPVOID>(pack->entries[i].value));
        if (cell != nullptr)
            qdlib_MemFree(*cell);
        qdlib_MemFree(cell);
    }
    qdlib_MemFree(pack->entries);
    *pack = CnstSolutionPack{};
}

// The pack that empties the stamp when the change would drop it.
WORD const_SetSolution_StampNone(LPCWSTR stampName, CnstSolutionPack* pack) {
    // The stamp's label and the text for "no stamp" come from the resources. Without them there is
    // nothing to show the user, so no pack is made.
    const HINSTANCE module = resource_get_hInstance();
    char16_t stamp[CNST_NAME_CHARS] = {}, none[CNST_NAME_CHARS] = {};
    if (module == nullptr || LoadStringW(module, kStampName, stamp, CNST_NAME_CHARS) <= 0 ||
        LoadStringW(module, kNoStamp, none, CNST_NAME_CHARS) <= 0)
        return CNST_ERR;
    // Both lines use the same template with the same label: the first pairs it with the present
    // stamp name, the second with the text for none. They later join the condition and solution
    // lists of the message.
    if (!CnsMkMsg_MakeMsg(module, &pack->textBefore, CNST_LIST_CHARS, kListLine, stamp, stampName) ||
        !CnsMkMsg_MakeMsg(module, &pack->textAfter, CNST_LIST_CHARS, kListLine, stamp, none)) {
        // The first text may already exist when the second one fails, so the whole pack is
        // released.
        l_freePack(pack);
        return CNST_ERR;
    }
    // Both settings are set to an empty string together.
    constexpr WORD kEmptied[2] = {297, 299};
    pack->entries = static_cast<CnstSolutionEntry*>(qdlib_MemAlloc(2 * sizeof(CnstSolutionEntry)));
    if (pack->entries == nullptr) {
        l_freePack(pack);
        return CNST_ERR_MEMORY;
    }
    for (WORD i = 0; i < 2; ++i) {
        // Each entry gets its own cell and its own string, because l_freePack frees both for every
        // entry; a shared one would be freed twice.
        auto* cell = static_cast<LPWSTR*>(qdlib_MemAlloc(sizeof(LPWSTR)));
        auto* empty = static_cast<LPWSTR>(qdlib_MemAlloc(sizeof(char16_t)));
        if (cell == nullptr || empty == nullptr) {
            // These two blocks are not in the pack yet, so l_freePack would not reach them.
            qdlib_MemFree(cell);
            qdlib_MemFree(empty);
            l_freePack(pack);
            return CNST_ERR_MEMORY;
        }
        empty[0] = 0;
        *cell = empty;
        // The size field holds the size of the string pointer of this build.
        pack->entries[i] = CnstSolutionEntry{kEmptied[i], 6, WORD(sizeof(LPWSTR)), cell};
        // The count rises only after the entry is complete, so a failure in the next round
        // releases just the finished ones.
        pack->count = WORD(i + 1);
    }
    return CNST_OK;
}

// The confirmation of a message kind.
WORD local_ConfirmMsg(HWND owner, const CnstContext* c, const CnstTested* t, const ConstData* data, WORD kind,
                      const CnstSolutionPack* pack, const CnstRangeMsgData* range) {
    // Turns a message kind into the user's answer: 9 lets the caller write the change, while 3, 10
    // and CNST_ERR end it without a write. Unlike the other callers of uiSheet_GetPaperSizeUnit in
    // this code, this one gives up when the unit cannot be read.
    WORD unit[2] = {0, 0};
    if (!uiSheet_GetPaperSizeUnit(owner, unit))
        return CNST_ERR;
    switch (kind) {
        case CNST_MSG_ACTION:
        case CNST_MSG_ACTION_POSTER: {
            const WORD answer = constDDD_ActionConfirmMsg(owner, c, t, pack->textBefore, pack->textAfter,
                                                          pack->count, pack->entries, data);
            // The poster check comes second and only after a 9, so a change refused by its action
            // is not followed by a poster message.
            if (answer != 9 || kind == CNST_MSG_ACTION)
                return answer;
            return cnst_HardCheckPOSTER(owner, c, t);
        }
        case CNST_MSG_RANGE_OVER:
            cnstMsg_ConfirmRangeOver(owner, c, range->divisor, range->whole != 0, t->settingId, range->name,
                                     range->valueType, range->minimum, range->maximum, unit);
            // The answer of the message function is not used: a value outside its range is refused
            // even when its message could not be made.
            return 3;
        case CNST_MSG_STAMP_LIMIT: {
            const HINSTANCE module = resource_get_hInstance();
            char16_t text[CNST_MSG_CHARS] = {}, caption[CNST_NAME_CHARS] = {};
            if (module != nullptr && LoadStringW(module, kStampLimitText, text, CNST_MSG_CHARS) > 0) {
                // The caption is optional. If it cannot be loaded, the box still appears with an
                // empty title.
                LoadStringW(module, kCaption, caption, CNST_NAME_CHARS);
                MessageBoxW(owner, text, caption, MB_ICONEXCLAMATION | MB_OK);
            }
            // The answer is the same whether or not the box could be shown.
            return 10;
        }
        default:
            return CNST_ERR;
    }
}

// The write of the change and of its solutions: 4 written, 3 nothing to write, 1 failure.
WORD local_SetDevmodeAndAppSolution(const CnstContext* c, const CnstTested* t, const ConstData* data,
                                    const CnstSolutionPack* pack, CnstIdList* ids) {
    // Writes in a fixed order: the setting itself, the solutions of the device records, those of
    // the document records, then the prepared entries. ids gathers the changed settings on the way
    // and becomes the caller's list.
    BOOL wrote = FALSE;
    // A call without a value writes nothing for the setting itself, but the solutions below may
    // still apply.
    if (t->value != nullptr) {
        if (cnstUtil_SetDevmodeValue(c, t) != CNST_OK || cnstUtil_AddWordArray(t->settingId, ids) != CNST_OK)
            return CNST_ERR;
        wrote = TRUE;
    }
    if (data->action != CNST_ACTION_NONE) {
        // All three steps run before any result is looked at, so a failure of one does not keep
        // the next from running.
        const WORD r7 =
            cnstDDD_ApplySolution(TRUE, c, ids, data->matchedDevice.count, data->matchedDevice.words);
        const WORD r8 =
            cnstDDD_ApplySolution(FALSE, c, ids, data->matchedDocument.count, data->matchedDocument.words);
        const WORD rp = cnstDDD_ApplySolutionData(c, ids, pack->count, pack->entries);
        if (r7 == CNST_ERR || r8 == CNST_ERR || rp == CNST_ERR)
            return CNST_ERR;
        // An action alone counts as a write. A call without a value therefore answers 4 when the
        // state has an action and 3 when it has none.
        wrote = TRUE;
    }
    return wrote ? 4 : 3;
}

} // namespace

// Answers 9 when the value is within its range, 11 when it is not, 3 when there is no value and
// CNST_ERR when the range cannot be found. Only with 11 are kind and the range data complete for
// the message. The caller sets rangeFlags, decimals and unit beforehand; they choose the source of
// the range and the way its ends are shown.
WORD const_RangeCheckConstraints(const CnstContext* context, const CnstTested* tested, LPVOID unused,
                                 LPWORD kind, CnstRangeMsgData* range) {
    (void)unused;
    if (context == nullptr || tested == nullptr || kind == nullptr || range == nullptr)
        return CNST_ERR;
    if (tested->value == nullptr)
        return 3;
    const LONG value = cdmDmConvertLONG(tested->valueType, tested->value);
    const WORD id = tested->settingId;
    if (range->rangeFlags & CNST_RANGE_FIXED) {
        const HINSTANCE module = resource_get_hInstance();
        range->valueType = tested->valueType;
        range->name[0] = 0;
        if (id == 306 || id == 359 || id == 385) {
            struct Row {
                WORD id, low, high, divisor;
            };
            // low and high are in the stored scale and divisor leads to the shown one: 385 is
            // stored as 50 to 240 and shown as 5 to 24.
            static constexpr Row kRows[] = {{306, 7, 600, 1}, {359, 5, 24, 1}, {385, 50, 240, 10}};
            for (const Row& row : kRows) {
                if (row.id != id)
                    continue;
                // Negative input becomes a large WORD, for example -1 becomes 65535, and so lies
                // above every upper end of the table.
                const WORD v = WORD(value);
                if (v >= row.low && v <= row.high)
                    return 9;
                if (module == nullptr || LoadStringW(module, kValueName, range->name, CNST_NAME_CHARS) <= 0)
                    return CNST_ERR;
                range->minimum = row.low / row.divisor;
                range->maximum = row.high / row.divisor;
                // The ends were divided just above, so the message must not divide them again.
                range->divisor = 1;
                range->whole = 1;
            }
        } else if (id >= 309 && id <= 311) {
            // This range has negative values, so the comparison uses the signed LONG.
            if (value >= -900 && value <= 900)
                return 9;
            if (module == nullptr || LoadStringW(module, kPositionName, range->name, CNST_NAME_CHARS) <= 0)
                return CNST_ERR;
            range->minimum = -900;
            range->maximum = 900;
            // Here the message does the division: -900 and 900 with divisor 10 and whole set are
            // shown as -90 and 90.
            range->divisor = 10;
            range->whole = 1;
        } else {
            return CNST_ERR;
        }
        *kind = CNST_MSG_RANGE_OVER;
        return 11;
    }
    // Setting 263 has to keep its range only while setting 1281 is not 0; otherwise every value
    // passes.
    if (id == 263) {
        DWORD zoomOn = 0;
        if (!l_readNumber(context, 1281, &zoomOn))
            return CNST_ERR;
        if (zoomOn == 0)
            return 9;
    }
    LONG minimum = 0, maximum = 0;
    if (!l_descriptionRange(context, id, &minimum, &maximum))
        return CNST_ERR;
    // The test uses the stored scale on both sides, with both ends included. All conversions below
    // change only the numbers that the message shows.
    if (value >= minimum && value <= maximum)
        return 9;
    range->divisor = 1;
    range->whole = 1;
    if (range->rangeFlags & (CNST_RANGE_CONVERTED | CNST_RANGE_LENGTH)) {
        // With two decimals the divisor is 100, so an end of 2540 is shown as 25.40. With none the
        // divisor is 1 and the number is shown whole.
        range->divisor = WORD(l_power10(range->decimals));
        range->whole = range->decimals == 0 ? 1 : 0;
    }
    if (range->rangeFlags & CNST_RANGE_CONVERTED) {
        LONG shown = 0;
        // An end that cannot be converted keeps its stored number.
        if (uiCalcSetData(2, id, nullptr, &minimum, &shown))
            minimum = shown;
        if (uiCalcSetData(2, id, nullptr, &maximum, &shown))
            maximum = shown;
    }
    if ((range->rangeFlags & CNST_RANGE_LENGTH) && range->unit == 1) {
        // This step works on the result of the conversion above when both flags are set, so the
        // two must stay in this order.
        minimum = uiMMToInchByDdmId(minimum, id);
        maximum = uiMMToInchByDdmId(maximum, id);
    }
    range->minimum = minimum;
    range->maximum = maximum;
    // An empty name makes cnstMsg_ConfirmRangeOver look up the setting's own name.
    range->name[0] = 0;
    range->valueType = 4;
    *kind = CNST_MSG_RANGE_OVER;
    return 11;
}

// Setting 272 passes at once with 9. For 36865 the number of stamps decides, and no value is
// written in either case: below the limit the answer 3 ends the change quietly, and from 32 on the
// answer 11 asks for the limit message. Other settings are an error.
WORD const_HardCheckConstraints(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                                LPVOID unused, LPWORD kind) {
    (void)unused;
    if (context == nullptr || tested == nullptr || kind == nullptr)
        return CNST_ERR;
    if (tested->settingId == 272)
        return 9;
    if (tested->settingId != 36865)
        return CNST_ERR;
    DWORD count = 0;
    if (qdStamp_GetEntryNum(printer, &count, context->ddd) != 1)
        return CNST_ERR;
    if (count < kStampLimit)
        return 3;
    *kind = CNST_MSG_STAMP_LIMIT;
    return 11;
}

// Decides only what has to happen next and shows or writes nothing. 9 means write, 11 means ask
// first with the message named in *kind, 3 means there is nothing to do, and other results are
// errors.
WORD const_CheckConstToChangeDevValue(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                                      const ConstData* data, WORD checkType, LPWORD kind,
                                      CnstRangeMsgData* range) {
    (void)data;
    switch (checkType) {
        case 12: {
            // The range comes first. A value outside it gets the range message alone, and only the
            // answer 9 leads on to the confirmation of the constraint state. A call without a
            // value ends here with 3.
            const WORD r = const_RangeCheckConstraints(context, tested, nullptr, kind, range);
            if (r != 9)
                return r;
            *kind = CNST_MSG_ACTION;
            return 11;
        }
        case 8:
            return const_RangeCheckConstraints(context, tested, nullptr, kind, range);
        case 16:
            return const_HardCheckConstraints(printer, context, tested, nullptr, kind);
        // The table gives this type to 295 and 7 when they come without a value, so there is
        // nothing to check.
        case 1:
            return 3;
        case 4:
        case 36:
        case 132:
            *kind = CNST_MSG_ACTION;
            return 11;
        // These types add the poster check once the action message has been accepted.
        case 68:
        case 100:
            *kind = CNST_MSG_ACTION_POSTER;
            return 11;
        default:
            return CNST_ERR;
    }
}

// Fills the pack with the loss of the stamp where the change causes one, and otherwise leaves it
// empty with CNST_OK. It runs only for types with kPreparedSolution, so setting 296 gets here
// without a value (type 36) but not with one (type 68).
WORD const_MakeHardSolution(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                            CnstSolutionPack* pack, const ConstData* data) {
    (void)printer;
    (void)data;
    if (context == nullptr || tested == nullptr || pack == nullptr)
        return CNST_ERR;
    *pack = CnstSolutionPack{};
    const DWORD v = tested->value != nullptr ? cdmDmConvertDWORD(tested->valueType, tested->value) : 0;
    const WORD id = tested->settingId;
    // Setting 8 drops the stamp for the values 307 to 310, 321 for the value 1, and 296 in any
    // case, even without a value.
    const BOOL dropsStamp = (id == 8 && tested->value != nullptr && v >= 307 && v <= 310) || id == 296 ||
                            (id == 321 && tested->value != nullptr && v == 1);
    if (!dropsStamp)
        return CNST_OK;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    // The slot is read as a string pointer below, which is valid only for type 6.
    if (ddm_GetValue(297, context->devmode, context->printerData, &type, &size, &slot) != DDM_OK || type != 6)
        return CNST_ERR;
    const auto name = reinterpret_cast<LPCWSTR>(slot);
    // With no stamp chosen nothing is lost, so the message needs no extra lines.
    if (name == nullptr || name[0] == 0)
        return CNST_OK;
    return const_SetSolution_StampNone(name, pack);
}

// The poster message is a notice and not a question: once it has been shown, the change goes on
// with 9. If it could not be shown, the answer is 3 and the change is not written.
WORD cnst_HardCheckPOSTER(HWND owner, const CnstContext* context, const CnstTested* tested) {
    LPWORD settings = nullptr;
    const WORD problem = cnst_HardCheckPOSTERCheck(context, tested, &settings);
    if (problem == CNST_ERR)
        return CNST_ERR;
    if (problem == 0)
        return 9;
    WORD unit[2] = {0, 0};
    uiSheet_GetPaperSizeUnit(owner, unit);
    const WORD shown = cnstMsg_POSTERMessage(problem == CNST_POSTER_TOO_SMALL ? 17 : 16, owner, context,
                                             tested, settings, unit);
    // The list is released only here because the message reads its settings from it.
    qdlib_MemFree(settings);
    return shown == 0 ? 9 : 3;
}

// Recomputes the three device positions from the user's edge choices after setting 7 or 295 has
// changed. Orientation and edge code are both read from the settings, then the tested value
// replaces the one that changed.
WORD const_TransEdge(const CnstContext* context, const CnstTested* tested) {
    if (context == nullptr || tested == nullptr || tested->value == nullptr ||
        (tested->settingId != 7 && tested->settingId != 295))
        return CNST_ERR;
    DWORD orientation = 0, edgeCode = 0;
    if (!l_readNumber(context, 7, &orientation) || !l_readNumber(context, 295, &edgeCode))
        return CNST_ERR;
    const DWORD changed = cdmDmConvertDWORD(tested->valueType, tested->value);
    if (tested->settingId == 7)
        orientation = changed;
    else
        edgeCode = changed;
    struct Pair {
        WORD user, device;
    };
    // user is the setting that is read and device the one that is written; the device id also
    // selects the translation.
    static constexpr Pair kPairs[] = {{325, 267}, {326, 320}, {344, 341}};
    for (const Pair& p : kPairs) {
        DWORD edgeValue = 0;
        if (!l_readNumber(context, p.user, &edgeValue))
            return CNST_ERR;
        const TransEdgeInfo info{WORD(orientation), WORD(edgeCode), 0, WORD(edgeValue)};
        WORD position = 0;
        const WORD r = p.device == 267 ? TransEdge_TranslateOtherToMargin(&info, &position)
                                       : TransEdge_TranslateOtherToPos(p.device, &info, &position);
        // Pairs are written one after another, so a failure ends the work with the earlier pairs
        // already written.
        if (r != TRANSEDGE_OK || l_writeWord(context, p.device, position) != CNST_OK)
            return CNST_ERR;
    }
    return CNST_OK;
}

// Runs the whole change and answers 4 when something was written, 3 or 10 when the change was
// dropped, 11 when its prepared solution could not be made, and CNST_ERR on failure. *changedIds
// is set to null only after the comparison with the stored value, so the earlier returns leave the
// caller's pointer as it was.
WORD const_CheckCnst_CnfmMsg_SetDev(HWND owner, HANDLE printer, WORD lookupFlag, Finfo* ddd,
                                    TVKDEVMODE* devmode, PrinterData* printerData, WORD settingId,
                                    WORD valueType, LPCVOID value, LPWORD* changedIds, ConstData* data) {
    if (owner == nullptr || ddd == nullptr || devmode == nullptr || printerData == nullptr ||
        data == nullptr || changedIds == nullptr)
        return CNST_ERR;
    const CnstContext context{ddd, devmode, printerData, printer};
    const CnstTested tested{settingId, valueType, value};
    if (value != nullptr) {
        const WORD same = cnstUtil_IsDevmodeUpdated(&context, &tested);
        if (same == CNST_ERR)
            return CNST_ERR;
        // An unchanged value needs no check, except for 263 and 266, which go through all steps
        // again.
        if (same == CNST_CMP_TRUE && settingId != 263 && settingId != 266)
            return 3;
    }
    *changedIds = nullptr;
    const WORD checkType = l_checkType(settingId, value != nullptr);
    CnstRangeMsgData range{};
    if (checkType & kRangeData) {
        WORD unit[2] = {0, 0};
        uiSheet_GetPaperSizeUnit(owner, unit);
        range.unit = unit[0];
        DWORD decimals = 0;
        WORD flags = 0;
        if (uiSheet_FindEditControl(owner, settingId, lookupFlag == 1, &decimals, &flags)) {
            range.decimals = decimals;
            // Only the two display flags are taken over, so an edit control cannot switch on the
            // fixed table.
            range.rangeFlags = WORD(flags & (CNST_RANGE_CONVERTED | CNST_RANGE_LENGTH));
        } else if (uiSheet_HasLookup() || l_isFixedRangeSetting(settingId)) {
            // Without a sheet framework only the settings of the fixed table take it; the
            // others keep the description's range, as it is stored.
            range.rangeFlags = CNST_RANGE_FIXED;
        }
    }
    WORD kind = 0;
    WORD result =
        const_CheckConstToChangeDevValue(printer, &context, &tested, data, checkType, &kind, &range);
    CnstSolutionPack pack{};
    if (result == 11) {
        // The pack must be ready before the message, which shows its texts, and before the write,
        // which applies its entries. If it cannot be built, the user is not asked and nothing is
        // written.
        if ((checkType & kPreparedSolution) &&
            const_MakeHardSolution(printer, &context, &tested, &pack, data) != 0)
            return 11;
        result = local_ConfirmMsg(owner, &context, &tested, data, kind, &pack, &range);
    }
    CnstIdList ids;
    // Set up on every path from here on, since the reset at the end runs even when nothing was
    // written.
    cnstInitWordArray(&ids);
    if (result == 9) {
        result = local_SetDevmodeAndAppSolution(&context, &tested, data, &pack, &ids);
        if (result == 4) {
            if (checkType & kEdgeTranslation)
                const_TransEdge(&context, &tested);
            // This report comes after the write and cannot stop it; its answer is not used.
            if (data->action == CNST_ACTION_SILENT_REPORT)
                cnstDDD_MsgConstraintsCHANGE_CONFIRM(owner, &context, &tested, data);
        }
    }
    // Released only now, because the message used its texts and the write its entries.
    l_freePack(&pack);
    if (result == CNST_ERR_MEMORY)
        result = CNST_ERR;
    if (result == 4) {
        // The extra word holds the closing 0: changed settings 8, 297 and 299 give 8, 297, 299, 0.
        // The caller owns the block, which comes from qdlib_MemAlloc.
        auto* list = static_cast<LPWORD>(qdlib_MemAlloc((SIZE_T(ids.count) + 1) * sizeof(WORD)));
        if (list == nullptr) {
            // The change itself has been written by now; CNST_ERR here means that its list could
            // not be handed over.
            cnstUtil_ResetWordArray(cnstRef(&ids));
            return CNST_ERR;
        }
        std::memcpy(list, ids.words, SIZE_T(ids.count) * sizeof(WORD));
        list[ids.count] = 0;
        *changedIds = list;
    }
    cnstUtil_ResetWordArray(cnstRef(&ids));
    return result;
}
