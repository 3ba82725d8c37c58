// Constraint records of the description file against a settings record: the record walk
// (check mode notes what applies, apply mode writes the solutions), condition groups,
// one condition, and the solutions.
#include <cstring>

#include "constraints/constraints.h"
#include "ddd/ddd_file.h"
#include "qdlib/wide_length.h"
#include "qdlib/qdlib_memory.h"
#include "settings/typed_values.h"

namespace {

constexpr WORD kCategoryDevice = 7, kCategoryDocument = 8;
constexpr WORD kPaperSizeSetting = 8;
constexpr WORD kDefaultOfOwnSetting = 0x8000, kDefaultOfPaperSize = 0x8001;

// Answers of a record test and of one condition.
enum class Answer { No, Yes, Undecided };

BOOL l_closesGroup(BYTE link) {
    return link == 3 || link == 4;
}

BOOL l_isEquality(WORD op) {
    return op <= 1 || op == 7 || op == 8 || (op >= 10 && op <= 12);
}

// Element i of a record value in the form ddm_GetValue gives: the number zero-extended
// in a slot, a string as the pointer to its text.
BOOL l_element(const DevmodeValue& v, WORD i, DDMSLOT* slot) {
    *slot = 0;
    if (v.data == nullptr || i >= v.count)
        return FALSE;
    if (v.type == 6) {
        *slot = reinterpret_cast<DDMSLOT>(v.data);
        return TRUE;
    }
    const WORD n = v.size < 4 ? v.size : WORD(4);
    std::memcpy(slot, static_cast<const BYTE*>(v.data) + SIZE_T(i) * v.size, n);
    return TRUE;
}

BOOL l_isNumberType(WORD type) {
    return type == 1 || type == 2 || type == 3 || type == 4 || type == 5 || type == 8 || type == 10;
}

// A number of a record in the type in which the settings library gives the setting: the
// description files store some settings narrower (type 8) than they are read (type 3).
// Strings and other types stay as they are, so that a real mismatch still cannot be
// decided.
WORD l_matchType(WORD type, DDMSLOT* slot, WORD wanted) {
    if (type == wanted || !l_isNumberType(type) || !l_isNumberType(wanted))
        return type;
    const DWORD v = cdmDmConvertDWORD(type, slot);
    *slot = 0;
    std::memcpy(slot, &v, wanted == 8 ? 1 : (wanted == 2 || wanted == 3) ? 2 : 4);
    return wanted;
}

SIZE_T l_width(WORD type) {
    return type == 8 ? 1 : (type == 2 || type == 3) ? 2 : 4;
}

// A record's number against a setting's, compared in the wider of their two types: a
// record value that the setting cannot hold (256 for a byte setting) never equals it.
// Numbers of one width are compared in the setting's type.
WORD l_compareValues(WORD op, WORD expectedType, DDMSLOT expected, WORD actualType, LPCVOID actual) {
    if (expectedType == actualType || !l_isNumberType(expectedType) || !l_isNumberType(actualType) ||
        actual == nullptr)
        return cnstUtil_CompareDevmodeValue(op, l_matchType(expectedType, &expected, actualType), &expected,
                                            actualType, actual);
    DDMSLOT own = 0;
    std::memcpy(&own, actual, l_width(actualType));
    if (l_width(expectedType) > l_width(actualType))
        actualType = l_matchType(actualType, &own, expectedType);
    else
        expectedType = l_matchType(expectedType, &expected, actualType);
    return cnstUtil_CompareDevmodeValue(op, expectedType, &expected, actualType, &own);
}

int l_compareStrings(LPCWSTR a, LPCWSTR b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

template <class T> int l_order(T a, T b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}

// The order of two values of type T read from unaligned memory.
template <class T> int l_orderAt(LPCVOID a, LPCVOID b) {
    T x{}, y{};
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return l_order(x, y);
}

// The value as the argument of ddma_GetDataX: its bytes, for a string its text.
LPCVOID l_lookupForm(WORD type, LPCVOID value) {
    if (value == nullptr)
        return nullptr;
    return type == 6 ? *static_cast<const LPCWSTR*>(value) : value;
}

// The current value of a setting in the settings record.
WORD l_read(const CnstContext* c, WORD id, LPWORD type, DDMSLOT* slot) {
    DWORD size = 0;
    *slot = 0;
    return ddm_GetValue(id, c->devmode, c->printerData, type, &size, slot);
}

WORD l_expand(const CnstContext* c, DevmodeValue* v) {
    if (v->type != DDD_VALUE_GROUPED)
        return DDD_OK;
    return DFILE_ExpandGroupedDevmodeValues(c->ddd->mainContext, v);
}

WORD l_expandRecord(const CnstContext* c, Constraints* k) {
    WORD e = l_expand(c, &k->item.value);
    for (WORD i = 0; e == DDD_OK && i < k->conditionsCount; ++i)
        e = l_expand(c, &k->conditions[i].item.value);
    for (WORD i = 0; e == DDD_OK && i < k->solutionsCount; ++i)
        e = l_expand(c, &k->solutions[i].value);
    return e;
}

// The size-data id an option or option item carries for size conditions: an item's
// item reference, an option's reference.
WORD l_sizeDataId(LPVOID record) {
    const auto* h = static_cast<const DRecordHeader*>(record);
    switch (h->kind) {
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM:
            return static_cast<const OptionItem*>(record)->itemReferenceId.id;
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION:
            return static_cast<const Option*>(record)->referenceId.id;
        default:
            return 0;
    }
}

// One condition: true, false or undecided, with the detail bits of a size or tray check.
Answer l_condition(const CnstContext* c, const CnstTested* tested, const ITEM& item, LPWORD detail) {
    *detail = 0;
    if (item.op == 9) {
        DDMSLOT expected = 0;
        if (!l_element(item.value, 0, &expected))
            return Answer::No;
        CnstHeldRecord option;
        WORD kind = 0;
        if (ddma_GetDataX(DDD_READ_ALL, c->ddd->mainContext, c->ddd->baseContext, item.settingId,
                          l_lookupForm(item.value.type, &expected), &kind, &option.record) != DDD_OK ||
            option.record == nullptr || kind == 0) {
            if (kind == 0 && option.record != nullptr)
                ddd_Free(&option.record, DDD_FREE_BLOCK);
            return Answer::No;
        }
        const WORD sizeId = l_sizeDataId(option.record);
        if (sizeId == 0)
            return Answer::No;
        const WORD r = cnstUtil_SizeCheck(c, tested, sizeId, detail);
        return r == CNST_CMP_TRUE ? Answer::Yes : r == CNST_CMP_FALSE ? Answer::No : Answer::Undecided;
    }
    WORD type = 0;
    DDMSLOT actual = 0;
    const WORD e = l_read(c, item.settingId, &type, &actual);
    if (e == DDM_ERR_NORANGE)
        return Answer::No;
    if (e != DDM_OK)
        return Answer::Undecided;
    BOOL holds = item.op == 2;
    for (WORD i = 0; i < item.value.count; ++i) {
        DDMSLOT expected = 0;
        l_element(item.value, i, &expected);
        const WORD r = l_compareValues(item.op, item.value.type, expected, type, &actual);
        if (r != CNST_CMP_TRUE && r != CNST_CMP_FALSE)
            return Answer::Undecided;
        if (item.op == 2 && r == CNST_CMP_FALSE) {
            holds = FALSE; // one equal value is enough to fail "differs"
            break;
        }
        if (item.op != 2 && r == CNST_CMP_TRUE) {
            holds = TRUE;
            break;
        }
    }
    if (!holds)
        return Answer::No;
    if (item.op == 7 || item.op == 8 || (item.op >= 10 && item.op <= 12)) {
        const WORD r = cnstUtil_TraySizeCheck(c, tested, &item, detail);
        return r == CNST_CMP_TRUE ? Answer::Yes : r == CNST_CMP_FALSE ? Answer::No : Answer::Undecided;
    }
    return Answer::Yes;
}

// TRUE when a setting is dimmed as a whole in the ordinary evaluation.
BOOL l_isDimmed(const CnstContext* c, WORD id) {
    ConstData* probe = const_AllocConstData();
    if (probe == nullptr)
        return FALSE;
    const WORD e = const_UpdateConstDataX(CNST_MODE_NORMAL, c->printer, c->ddd, c->devmode, c->printerData,
                                          nullptr, id, 0, nullptr, probe, nullptr, 0);
    const BOOL dimmed = e == CNST_OK && probe->action == CNST_ACTION_DIM;
    const_FreeConstData(probe);
    return dimmed;
}

// The condition groups of a category-7 record.
struct GroupResult {
    Answer answer;
    WORD error;
};

GroupResult l_groups(WORD mode, const CnstContext* c, const CnstTested* tested, const Constraints& k,
                     LPWORD detail, CnstIdList* ids) {
    const WORD n = k.conditionsCount;
    BOOL satisfiedAny = FALSE;
    CnstIdList group;
    cnstInitWordArray(&group);
    WORD groupDetail = 0;
    auto forget = [&] {
        cnstUtil_ResetWordArray(cnstRef(&group));
        groupDetail = 0;
    };
    GroupResult result{Answer::No, CNST_OK};
    for (WORD i = 0; i < n; ++i) {
        const ConditionEntry& entry = k.conditions[i];
        WORD bits = 0;
        const Answer a = l_condition(c, tested, entry.item, &bits);
        if (a == Answer::Undecided) {
            result.answer = Answer::Undecided;
            break;
        }
        if (a == Answer::No) {
            if (entry.link == 2)
                continue;
            // The group fails: on after the entry that ends it.
            while (i < n && !l_closesGroup(k.conditions[i].link))
                ++i;
            forget();
            continue;
        }
        WORD e = cnstUtil_AddWordArray(entry.item.settingId, &group);
        if (e != CNST_OK) {
            result.error = e;
            break;
        }
        groupDetail |= bits;
        BOOL satisfied = l_closesGroup(entry.link);
        if (!satisfied && entry.link == 2) {
            // The rest of the "or" chain is not read.
            while (i + 1 < n && k.conditions[i].link == 2)
                ++i;
            satisfied = l_closesGroup(k.conditions[i].link);
        }
        if (!satisfied)
            continue;
        if (mode == CNST_MODE_DEFAULT_BUTTON || mode == CNST_MODE_RESET) {
            BOOL dimmed = FALSE;
            for (WORD j = 0; j < group.count && !dimmed; ++j)
                dimmed = l_isDimmed(c, group.words[j]);
            if (dimmed) {
                forget();
                continue;
            }
        }
        satisfiedAny = TRUE;
        if (detail != nullptr)
            *detail |= groupDetail;
        if (ids == nullptr) {
            forget();
            break;
        }
        e = cnstUtil_MergeWordArray(group.words, group.count, 5, cnstRef(ids));
        forget();
        if (e != CNST_OK) {
            result.error = e;
            break;
        }
    }
    forget();
    if (result.error == CNST_OK && result.answer != Answer::Undecided)
        result.answer = satisfiedAny ? Answer::Yes : Answer::No;
    return result;
}

// The record test: whether a record applies to the tested setting or value at one
// element of its constrained item (element -1: the item has no value).
GroupResult l_recordTest(WORD mode, BOOL checkMode, WORD pass, const CnstContext* c, const CnstTested* tested,
                         ConstData* data, const Constraints& k, int element, LPWORD detail, CnstIdList* ids) {
    if (k.conditionsCount == 0)
        return {Answer::Yes, CNST_OK};
    if (checkMode && data != nullptr) {
        WORD e = CNST_OK;
        if (pass == 0) {
            for (WORD i = 0; e == CNST_OK && i < k.conditionsCount; ++i)
                e = cnstUtil_AddWordArray(k.conditions[i].item.settingId, &data->related);
            if (e == CNST_OK)
                e = local_AddRelationID_Tray_Paper(WORD(k.code & CNST_KIND_PAPER_MASK), data);
        } else {
            e = cnstUtil_AddWordArray(k.item.settingId, &data->related);
        }
        if (e != CNST_OK)
            return {Answer::No, e};
    }
    if (element >= 0) {
        if (k.item.settingId != tested->settingId)
            return {Answer::Undecided, CNST_OK};
        DDMSLOT expected = 0;
        l_element(k.item.value, WORD(element), &expected);
        DDMSLOT own = 0;
        LPCVOID actual = tested->value;
        WORD actualType = tested->valueType;
        if (actual == nullptr) {
            if (l_read(c, tested->settingId, &actualType, &own) != DDM_OK)
                return {Answer::Undecided, CNST_OK};
            actual = &own;
        }
        const WORD r = l_compareValues(k.item.op, k.item.value.type, expected, actualType, actual);
        if (r == CNST_CMP_FALSE)
            return {Answer::No, CNST_OK};
        if (r != CNST_CMP_TRUE)
            return {Answer::Undecided, CNST_OK};
    }
    if (!cnstUtil_ModeTakesRecord(mode, k.code))
        return {Answer::No, CNST_OK};
    if (pass == 0)
        return l_groups(mode, c, tested, k, detail, ids);
    // A category-8 record applies when its own item does not hold.
    WORD bits = 0;
    const Answer a = l_condition(c, tested, k.item, &bits);
    if (a == Answer::Undecided)
        return {Answer::Undecided, CNST_OK};
    return {a == Answer::Yes ? Answer::No : Answer::Yes, CNST_OK};
}

// The elements of the constrained item to test: -1 alone for an item without values;
// for a multi-value item only the one equal to the tested value (none: skip).
BOOL l_chooseElements(const CnstContext* c, const CnstTested* tested, const Constraints& k, int* first,
                      int* last) {
    const DevmodeValue& v = k.item.value;
    if (v.count == 0) {
        *first = *last = -1;
        return TRUE;
    }
    if (k.item.op == 1 && v.size == 2 && v.count > 1) {
        DDMSLOT own = 0;
        LPCVOID actual = tested->value;
        WORD type = tested->valueType;
        if (actual == nullptr) {
            if (l_read(c, tested->settingId, &type, &own) != DDM_OK)
                return FALSE;
            actual = &own;
        }
        for (WORD i = 0; i < v.count; ++i) {
            DDMSLOT expected = 0;
            l_element(v, i, &expected);
            if (l_compareValues(1, v.type, expected, type, actual) == CNST_CMP_TRUE) {
                *first = *last = i;
                return TRUE;
            }
        }
        return FALSE;
    }
    *first = 0;
    *last = v.count - 1;
    return TRUE;
}

// The list of constraint record numbers of an option or option item for a pass.
BOOL l_list(LPVOID record, WORD pass, WORD* count, const ID** ids) {
    const auto* h = static_cast<const DRecordHeader*>(record);
    switch (h->kind) {
        case DDD_KIND_DEVICE_OPTION:
        case DDD_KIND_DOCUMENT_OPTION: {
            const auto* o = static_cast<const Option*>(record);
            *count = pass == 0 ? o->list2Count : o->list3Count;
            *ids = pass == 0 ? o->list2 : o->list3;
            return TRUE;
        }
        case DDD_KIND_DEVICE_OPTION_ITEM:
        case DDD_KIND_DOCUMENT_OPTION_ITEM: {
            const auto* o = static_cast<const OptionItem*>(record);
            *count = pass == 0 ? o->list1Count : o->list2Count;
            *ids = pass == 0 ? o->list1 : o->list2;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The size a value is written with: its number width, or a string's bytes with its NUL;
// 0 for a type that cannot be written (type 7 has a width but is no setting's type).
DWORD l_size(WORD type, LPCVOID value) {
    if (type == 6) {
        LPCWSTR s = *static_cast<const LPCWSTR*>(value);
        return s == nullptr ? 0 : DWORD(qdlib_WideLength(s, 0x7FFFFFFF) * 2 + 2);
    }
    return type == 7 ? 0 : DFILE_DataSizeOfType(type);
}

// Writes one solution value, resolving the two special defaults of types 2 and 3.
// A solution value of a setting in a slot: for a string its pointer (its setter takes
// the slot's address); the special values of types 2 and 3 become the file default of
// the setting itself (0x8000) or of the paper size (0x8001). FALSE when the value or
// that default cannot be read.
BOOL l_solutionValue(const CnstContext* c, WORD id, const DevmodeValue& value, DDMSLOT* slot) {
    *slot = 0;
    if (!l_element(value, 0, slot))
        return FALSE;
    if (value.type != 2 && value.type != 3)
        return TRUE;
    const WORD w = WORD(*slot);
    if (w != kDefaultOfOwnSetting && w != kDefaultOfPaperSize)
        return TRUE;
    LPVOID block = nullptr;
    WORD type = 0;
    const WORD of = w == kDefaultOfOwnSetting ? id : kPaperSizeSetting;
    if (ddma_GetDefaultPDEV(c->ddd->mainContext, c->ddd->baseContext, of, &block, &type) != DDD_OK ||
        block == nullptr)
        return FALSE;
    WORD d = 0;
    std::memcpy(&d, block, sizeof d);
    ddd_Free(&block, DDD_FREE_BLOCK);
    *slot = d;
    return TRUE;
}

WORD l_applyOne(const CnstContext* c, WORD id, const DevmodeValue& value, CnstIdList* ids) {
    DDMSLOT slot = 0;
    if (!l_solutionValue(c, id, value, &slot))
        return CNST_ERR;
    // A string goes as the address of its pointer, which the slot holds.
    const CnstTested v{id, value.type, &slot};
    if (cnstUtil_SetDevmodeValue(c, &v) != CNST_OK)
        return CNST_ERR;
    if (ids != nullptr && cnstUtil_AddWordArray(id, ids) != CNST_OK)
        return CNST_ERR;
    return CNST_OK;
}

// The n-th category-7 record, as the record walk numbers the matched records, held by the
// holder; NULL when it cannot be read.
Constraints* l_deviceRecordByNumber(const CnstContext* c, WORD number, CnstHeldRecord* held) {
    if (ddd_GetDataByIndexX(DDD_READ_ALL, c->ddd->mainContext, c->ddd->baseContext, kCategoryDevice, number,
                            &held->record) != DDD_OK)
        return nullptr;
    return static_cast<Constraints*>(held->record);
}

BOOL l_contextOk(const CnstContext* c) {
    return c != nullptr && c->ddd != nullptr && c->devmode != nullptr && c->printerData != nullptr;
}

} // namespace

WORD cnstUtil_CompareDevmodeValue(WORD op, WORD expectedType, LPCVOID expected, WORD actualType,
                                  LPCVOID actual) {
    if (expected == nullptr || actual == nullptr)
        return CNST_CMP_NULL;
    if (expectedType != actualType)
        return CNST_CMP_TYPES_DIFFER;
    int order = 0;
    switch (expectedType) {
        case 1:
        case 6:
            if (!l_isEquality(op) && op != 2)
                return CNST_CMP_BAD_OPERATOR;
            if (expectedType == 1) {
                DWORD a = 0, b = 0;
                std::memcpy(&a, actual, 4);
                std::memcpy(&b, expected, 4);
                order = a == b ? 0 : 1;
            } else {
                LPCWSTR a = *static_cast<const LPCWSTR*>(actual);
                LPCWSTR b = *static_cast<const LPCWSTR*>(expected);
                if (a == nullptr || b == nullptr)
                    return CNST_CMP_NULL;
                order = l_compareStrings(a, b);
            }
            break;
        case 2:
            order = l_orderAt<SHORT>(actual, expected);
            break;
        case 3:
            order = l_orderAt<WORD>(actual, expected);
            break;
        case 4:
        case 10:
            order = l_orderAt<LONG>(actual, expected);
            break;
        case 5:
            order = l_orderAt<DWORD>(actual, expected);
            break;
        case 8:
            // Type 8 compares unsigned, as every reader of the settings treats it.
            order = l_orderAt<BYTE>(actual, expected);
            break;
        default:
            return CNST_CMP_UNKNOWN_TYPE;
    }
    bool result = false;
    if (l_isEquality(op))
        result = order == 0;
    else if (op == 2)
        result = order != 0;
    else if (op == 3)
        result = order < 0;
    else if (op == 4)
        result = order <= 0;
    else if (op == 5)
        result = order > 0;
    else if (op == 6)
        result = order >= 0;
    else
        return CNST_CMP_BAD_OPERATOR; // 9 (size conditions) and above 12
    return result ? CNST_CMP_TRUE : CNST_CMP_FALSE;
}

WORD cnstUtil_CheckConstAcceptX(WORD mode, BOOL checkMode, WORD pass, const CnstContext* context,
                                const CnstTested* tested, ConstData* data, LPVOID record,
                                CnstIdList* applyIds, CnstIdList* checkIds) {
    if (!l_contextOk(context) || tested == nullptr || record == nullptr || pass > 1)
        return CNST_ERR;
    if (checkMode ? data == nullptr : applyIds == nullptr)
        return CNST_ERR;
    WORD count = 0;
    const ID* numbers = nullptr;
    if (!l_list(record, pass, &count, &numbers))
        return CNST_OK;
    WORD localDetail = 0;
    LPWORD detail = checkMode ? &data->detail : &localDetail;
    for (WORD r = 0; r < count; ++r) {
        // The lists hold the n-th record of the category (the sample models number their
        // records from 1 in table order, so this is also the record's id there).
        const WORD number = numbers[r].id;
        CnstHeldRecord held;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, context->ddd->mainContext, context->ddd->baseContext,
                                pass == 0 ? kCategoryDevice : kCategoryDocument, number,
                                &held.record) != DDD_OK ||
            held.record == nullptr)
            return CNST_ERR;
        auto* k = static_cast<Constraints*>(held.record);
        if (l_expandRecord(context, k) != DDD_OK)
            continue;
        int first = 0, last = 0;
        if (!l_chooseElements(context, tested, *k, &first, &last))
            continue;
        for (int element = first; element <= last; ++element) {
            GroupResult t = l_recordTest(mode, checkMode, pass, context, tested, data, *k, element, detail,
                                         checkMode ? checkIds : nullptr);
            if (t.error != CNST_OK)
                return t.error;
            if (t.answer != Answer::Yes)
                continue;
            const WORD kind = WORD(k->code & CNST_KIND_PAPER_MASK);
            if (kind == CNST_KIND_USER_RANGE) {
                if (local_Check_UserDefRange(mode, context, tested, k) != 1)
                    continue;
            } else if (kind != 0) {
                if (local_Check_PaperTraySize(mode, context, tested, k, detail) != 1)
                    continue;
            }
            if (checkMode) {
                if (cnstUtil_WriteConstInfo(pass, data, number) != CNST_OK)
                    return CNST_ERR;
                cnstUtil_UpdateAction(&data->action, WORD(k->code & CNST_KIND_ACTION_MASK));
            } else if (cnstUtil_ApplySolution(context, k, applyIds) == CNST_ERR) {
                return CNST_ERR;
            }
            break;
        }
    }
    return CNST_OK;
}

WORD cnstUtil_GetConditionSettings(const CnstContext* context, WORD recordId, CnstIdList* ids, LPWORD kind) {
    if (!l_contextOk(context) || ids == nullptr)
        return CNST_ERR;
    CnstHeldRecord held;
    Constraints* k = l_deviceRecordByNumber(context, recordId, &held);
    if (k == nullptr)
        return CNST_ERR;
    if (kind != nullptr)
        *kind = k->code;
    if (l_expandRecord(context, k) != DDD_OK)
        return CNST_ERR;
    const CnstTested none{0, 0, nullptr};
    CnstIdList found;
    cnstInitWordArray(&found);
    const GroupResult r = l_groups(CNST_MODE_NORMAL, context, &none, *k, nullptr, &found);
    WORD e = r.error;
    for (WORD i = 0; e == CNST_OK && i < found.count; ++i) {
        // Size conditions name no setting of their own that a list should show.
        BOOL sizeOnly = TRUE;
        for (WORD j = 0; j < k->conditionsCount && sizeOnly; ++j)
            if (k->conditions[j].item.settingId == found.words[i] && k->conditions[j].item.op != 9)
                sizeOnly = FALSE;
        if (!sizeOnly)
            e = cnstUtil_AddWordArray(found.words[i], ids);
    }
    cnstUtil_ResetWordArray(cnstRef(&found));
    return e;
}

WORD cnstUtil_GetMarginSetting(const CnstContext* context, WORD recordNumber, LPWORD settingId) {
    if (!l_contextOk(context) || settingId == nullptr)
        return CNST_ERR;
    *settingId = 0;
    CnstHeldRecord held;
    Constraints* k = l_deviceRecordByNumber(context, recordNumber, &held);
    if (k == nullptr || l_expandRecord(context, k) != DDD_OK)
        return CNST_ERR;
    for (WORD i = 0; i < k->conditionsCount; ++i) {
        const WORD id = k->conditions[i].item.settingId;
        if (id == 267 || id == 320) {
            *settingId = id;
            break;
        }
    }
    return CNST_OK;
}

WORD cnstUtil_GetSolutions(const CnstContext* context, WORD recordId, CnstSolutionVisitor visit, LPVOID user,
                           LPWORD action) {
    if (!l_contextOk(context) || visit == nullptr)
        return CNST_ERR;
    CnstHeldRecord held;
    Constraints* k = l_deviceRecordByNumber(context, recordId, &held);
    if (k == nullptr)
        return CNST_ERR;
    if (action != nullptr)
        *action = WORD(k->code & CNST_KIND_ACTION_MASK);
    if (l_expandRecord(context, k) != DDD_OK)
        return CNST_ERR;
    for (WORD i = 0; i < k->solutionsCount; ++i) {
        const ITEM& s = k->solutions[i];
        DDMSLOT slot = 0;
        if (!l_solutionValue(context, s.settingId, s.value, &slot))
            return CNST_ERR;
        const WORD e = visit(user, s.settingId, s.value.type,
                             &slot); // a string as its pointer's address
        if (e != CNST_OK)
            return e;
    }
    return CNST_OK;
}

WORD cnstUtil_ApplySolution(const CnstContext* context, const Constraints* record, CnstIdList* ids) {
    if (!l_contextOk(context) || record == nullptr)
        return CNST_ERR;
    if (record->solutionsCount == 0)
        return CNST_SOLUTION_NONE;
    for (WORD i = 0; i < record->solutionsCount; ++i) {
        const ITEM& s = record->solutions[i];
        if (l_applyOne(context, s.settingId, s.value, ids) != CNST_OK)
            return CNST_ERR;
    }
    return CNST_SOLUTION_APPLIED;
}

WORD cnstDDD_ApplySolution(BOOL deviceCategory, const CnstContext* context, CnstIdList* ids, WORD count,
                           const WORD* recordIds) {
    if (!l_contextOk(context) || (count > 0 && recordIds == nullptr))
        return CNST_ERR;
    WORD result = CNST_SOLUTION_NONE;
    for (WORD i = 0; i < count; ++i) {
        // Read by id, as the confirmation step names its records.
        CnstHeldRecord held;
        if (ddd_GetDataByIDX(DDD_READ_ALL, context->ddd->mainContext, context->ddd->baseContext,
                             deviceCategory ? kCategoryDevice : kCategoryDocument, recordIds[i], 0,
                             &held.record) != DDD_OK ||
            held.record == nullptr)
            return CNST_ERR;
        auto* k = static_cast<Constraints*>(held.record);
        if (l_expandRecord(context, k) != DDD_OK)
            return CNST_ERR;
        const WORD r = cnstUtil_ApplySolution(context, k, ids);
        if (r == CNST_ERR)
            return CNST_ERR;
        if (r == CNST_SOLUTION_APPLIED)
            result = CNST_SOLUTION_APPLIED;
    }
    return result;
}

WORD cnstDDD_ApplySolutionData(const CnstContext* context, CnstIdList* ids, WORD count,
                               const CnstSolutionEntry* entries) {
    if (!l_contextOk(context) || (count > 0 && entries == nullptr))
        return CNST_ERR;
    if (count == 0)
        return CNST_SOLUTION_NONE;
    for (WORD i = 0; i < count; ++i) {
        const CnstSolutionEntry& e = entries[i];
        const CnstTested v{e.settingId, e.valueType, e.value};
        if (e.value == nullptr || cnstUtil_SetDevmodeValue(context, &v) != CNST_OK)
            return CNST_ERR;
        if (ids != nullptr && cnstUtil_AddWordArray(e.settingId, ids) != CNST_OK)
            return CNST_ERR;
    }
    return CNST_SOLUTION_APPLIED;
}

WORD cnstUtil_SetDevmodeValue(const CnstContext* context, const CnstTested* value) {
    if (context == nullptr || value == nullptr || value->value == nullptr)
        return CNST_ERR;
    const DWORD size = l_size(value->valueType, value->value);
    if (size == 0)
        return CNST_ERR;
    return ddm_SetValue(value->settingId, context->devmode, context->printerData, value->valueType, size,
                        const_cast<LPVOID>(value->value)) == DDM_OK
               ? CNST_OK
               : CNST_ERR;
}

WORD cnstUtil_IsDevmodeUpdated(const CnstContext* context, const CnstTested* value) {
    if (context == nullptr || value == nullptr)
        return CNST_ERR;
    WORD type = 0;
    DDMSLOT slot = 0;
    if (l_read(context, value->settingId, &type, &slot) != DDM_OK)
        return CNST_ERR;
    const WORD r = cnstUtil_CompareDevmodeValue(1, value->valueType, value->value, type, &slot);
    return r == CNST_CMP_TRUE || r == CNST_CMP_FALSE ? r : CNST_ERR;
}
