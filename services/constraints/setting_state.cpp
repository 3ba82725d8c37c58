// The constraint state of a setting or of one value: the coded rules first, then the
// constraint records that the setting's option or option item names.
#include <cstring>
#include <initializer_list>

#include "constraints/constraints.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/system_helpers.h"
#include "settings/typed_values.h"

namespace {

constexpr WORD kStampName = 297, kPosterTiles = 296, kPageLayout = 321;
constexpr WORD kStampNew = 36865, kStampEdit = 36866, kStampDelete = 36867;

// What the coded part found.
struct HardResult {
    // A CNST_ code; anything but CNST_OK makes the caller skip the description part and the
    // changed-id list.
    WORD error;
    // TRUE for a setting with a case of its own, even when that case finds nothing to restrict. It
    // decides whether the previous state may be restored later.
    BOOL hasRule;
};

// The stamp name (setting 297), empty when its first character is 0.
WORD l_stampName(const CnstContext* c, LPCWSTR* name) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    *name = nullptr;
    if (ddm_GetValue(kStampName, c->devmode, c->printerData, &type, &size, &slot) != DDM_OK || type != 6)
        return CNST_ERR;
    *name = reinterpret_cast<LPCWSTR>(slot);
    return CNST_OK;
}

BOOL l_empty(LPCWSTR name) {
    return name == nullptr || name[0] == 0;
}

// Stops at the first id that cannot be added; those added before it stay in the list.
WORD l_addIds(CnstIdList* ids, std::initializer_list<WORD> list) {
    for (WORD id : list) {
        const WORD e = cnstUtil_AddWordArray(id, ids);
        if (e != CNST_OK)
            return e;
    }
    return CNST_OK;
}

// The coded constraints: stamps, ICM, settings that are never shown.
HardResult l_hardUpdate(const CnstContext* c, const CnstTested* t, ConstData* data, CnstIdList* ids) {
    // Without a value the question is about the setting as a whole. Value rules and whole-setting
    // rules are kept apart by this flag.
    const BOOL withValue = t->value != nullptr;
    const DWORD value = withValue ? cdmDmConvertDWORD(t->valueType, t->value) : 0;
    WORD action = CNST_ACTION_NONE;
    WORD e = CNST_OK;
    LPCWSTR stamp = nullptr;
    DWORD layout = 0;
    // A value that a stamp makes questionable: a warning naming the stamp, when there is
    // one; false when the stamp name cannot be read.
    const auto warnWithStamp = [&]() {
        if (l_stampName(c, &stamp) != CNST_OK)
            return false;
        // An empty stamp name is no failure: the action stays CNST_ACTION_NONE and the lambda
        // still returns true.
        if (!l_empty(stamp)) {
            action = CNST_ACTION_WARNING;
            e = l_addIds(ids, {kStampName});
        }
        return true;
    };
    switch (t->settingId) {
        case 8:
            // The stamp name is read only for values 307 to 310, so a name that cannot be read
            // does not fail other values of setting 8.
            if (withValue && value >= 307 && value <= 310 && !warnWithStamp())
                return {CNST_ERR, TRUE};
            break;
        case 293:
            if (withValue) {
                if (t->valueType != 3)
                    return {CNST_ERR, TRUE};
                if (value == 3) {
                    WORD icm = 0;
                    const int r = osVer_IsAvaliableICM(&icm);
                    if (r < 0)
                        return {CNST_ERR, TRUE};
                    // Zero dims value 3, a negative result is a failure, and a positive one leaves
                    // the value open.
                    if (r == 0)
                        action = CNST_ACTION_DIM;
                }
            }
            break;
        case kPageLayout:
            // The counterpart of the stamp button rules below: layout 1 is questioned while a
            // stamp is chosen, and the stamp buttons are dimmed while layout 1 is set.
            if (withValue && value == 1 && !warnWithStamp())
                return {CNST_ERR, TRUE};
            break;
        case 1284:
            action = CNST_ACTION_HIDE;
            break;
        case 1286:
        case kStampEdit:
        case kStampDelete:
            if (!withValue) {
                if (!local_GetCurrentValue(c, nullptr, kPageLayout, &layout) ||
                    l_stampName(c, &stamp) != CNST_OK)
                    return {CNST_ERR, TRUE};
                BOOL dim = layout == 1 || l_empty(stamp);
                // Deleting has one more condition. It is asked only when nothing else has dimmed
                // the button, so the stamp name is not empty here.
                if (!dim && t->settingId == kStampDelete)
                    dim = qdStamp_EliminationCheck(c->printer, stamp, c->ddd) != 1;
                if (dim) {
                    action = CNST_ACTION_DIM;
                    // The layout is read from setting 321, but the id reported as the cause is
                    // 296.
                    e = l_addIds(ids, {kPosterTiles, kStampName});
                }
            }
            break;
        case kStampNew:
            if (!withValue) {
                if (!local_GetCurrentValue(c, nullptr, kPageLayout, &layout))
                    return {CNST_ERR, TRUE};
                if (layout == 1) {
                    action = CNST_ACTION_DIM;
                    e = l_addIds(ids, {kPosterTiles});
                } else {
                    DWORD stored = 0;
                    if (qdStamp_GetEntryNum(c->printer, &stored, c->ddd) != 1)
                        return {CNST_ERR, TRUE};
                    // A full stamp store gives a button warning instead of dimming, with the stamp
                    // name as the cause.
                    if (stored >= STAMP_MAX_COUNT) {
                        action = CNST_ACTION_BUTTON_WARNING;
                        e = l_addIds(ids, {kStampName});
                    }
                }
            }
            break;
        // These settings have no restriction here but still count as having a rule, so when the
        // description part passes them over they end with the cleared state, not the previous one.
        case 1333:
        case 5138:
            break;
        default:
            return {CNST_OK, FALSE};
    }
    if (e != CNST_OK)
        return {e, TRUE};
    cnstUtil_UpdateAction(&data->action, action);
    // local_AddRelationID: the stamp buttons depend on the poster division and the stamp.
    if (t->settingId == 1286 || (t->settingId >= kStampNew && t->settingId <= kStampDelete)) {
        // These ids are kept in the state itself. The next call reads them back as the previous
        // related ids, so a filter naming 296 or 297 reaches the buttons again.
        e = cnstUtil_AddWordArray(kPosterTiles, &data->related);
        if (e == CNST_OK)
            e = cnstUtil_AddWordArray(kStampName, &data->related);
    }
    return {e, TRUE};
}

// Result of the device-description part when it passes the setting over.
constexpr WORD kFilteredOut = 0x100;

// The list ends at its first 0, so an id of 0 is never found.
BOOL l_inList(const WORD* list, WORD id) {
    for (; *list != 0; ++list)
        if (*list == id)
            return TRUE;
    return FALSE;
}

WORD l_dddUpdate(WORD mode, const CnstContext* c, const WORD* filter, const ConstData* previous,
                 const CnstTested* t, WORD flags, ConstData* data, CnstIdList* ids) {
    // A missing or empty filter lets every setting through. Otherwise the setting's own id or one
    // of its previous related ids must be listed: with filter 297, 0, setting 36866 is examined if
    // 297 was recorded for it before.
    if (filter != nullptr && filter[0] != 0) {
        BOOL concerned = l_inList(filter, t->settingId);
        for (WORD i = 0; !concerned && i < previous->related.count; ++i)
            concerned = l_inList(filter, previous->related.words[i]);
        if (!concerned)
            return kFilteredOut;
    }
    // A number goes to the lookup in a slot of its own: the lookup reads at least two
    // bytes of it, wider than a type-8 value.
    LPCVOID lookup = nullptr;
    DDMSLOT slot = 0;
    // With flags 1 the lookup gets no value and so asks for the setting's own record, while the
    // check below still receives the tested value.
    if (t->value != nullptr && flags != 1) {
        if (t->valueType == 6) {
            lookup = *static_cast<const LPCWSTR*>(t->value);
        } else {
            // The slot starts as zero, so a type-8 value of 5 is read as the two-byte number 5,
            // with no stray byte beside it.
            const DWORD size = t->valueType == 8 ? 1 : (t->valueType == 2 || t->valueType == 3) ? 2 : 4;
            std::memcpy(&slot, t->value, size);
            lookup = &slot;
        }
    }
    LPVOID record = nullptr;
    WORD kind = 0;
    // A setting or value without a record counts as passed over, not as an error.
    if (ddma_GetDataX(DDD_READ_ALL, c->ddd->mainContext, c->ddd->baseContext, t->settingId, lookup, &kind,
                      &record) != DDD_OK ||
        record == nullptr)
        return kFilteredOut;
    WORD e = CNST_OK;
    if (kind == DDD_KIND_DEVICE_OPTION || kind == DDD_KIND_DOCUMENT_OPTION ||
        kind == DDD_KIND_DEVICE_OPTION_ITEM || kind == DDD_KIND_DOCUMENT_OPTION_ITEM) {
        e = cnstUtil_CheckConstAcceptX(mode, TRUE, 0, c, t, data, record, nullptr, ids);
        // Both passes add to the same state and id list; the second runs only if the first
        // succeeded.
        if (e == CNST_OK)
            e = cnstUtil_CheckConstAcceptX(mode, TRUE, 1, c, t, data, record, nullptr, ids);
    }
    // Settings 1 and 259 give a plain copy of the model name, without a kind.
    ddd_Free(&record, kind == 0 ? DDD_FREE_BLOCK : DDD_FREE_OWN_KIND);
    return e;
}

// The changed-id list handed to the caller: the ids, the setting's own id, then 0.
WORD l_finish(CnstIdList* ids, WORD settingId, LPWORD* out) {
    // With no ids the caller's pointer stays NULL and the call still succeeds.
    if (out == nullptr || ids->count == 0)
        return CNST_OK;
    // Added before the block is sized, so that the count includes it. For a dimmed setting 36866
    // with no further ids the list is 296, 297, 36866, 0.
    WORD e = cnstUtil_AddWordArray(settingId, ids);
    if (e != CNST_OK)
        return e;
    auto* list = static_cast<LPWORD>(qdlib_MemAlloc((SIZE_T(ids->count) + 1) * sizeof(WORD)));
    if (list == nullptr)
        return CNST_ERR_MEMORY;
    std::memcpy(list, ids->words, SIZE_T(ids->count) * sizeof(WORD));
    list[ids->count] = 0;
    *out = list;
    return CNST_OK;
}

} // namespace

// The state in data is input as well as output: its related ids feed the filter, and it is put
// back when a setting without coded rule is passed over.
WORD const_UpdateConstDataX(WORD mode, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                            PrinterData* printerData, const WORD* relationFilter, WORD settingId,
                            WORD valueType, LPCVOID value, ConstData* data, LPWORD* changedIds, WORD flags) {
    if (changedIds != nullptr)
        *changedIds = nullptr;
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr || data == nullptr)
        return CNST_ERR;
    // Unlike the other missing inputs, a missing printer also clears the state.
    if (printer == nullptr) {
        cnstUtil_ClearConstInfo(data);
        return CNST_ERR;
    }
    const CnstContext context{ddd, devmode, printerData, printer};
    const CnstTested tested{settingId, valueType, value};

    if (mode == CNST_MODE_DEFAULT_BUTTON && value != nullptr) {
        // A value of a setting that is closed as a whole is not questioned on its own.
        ConstData* whole = const_AllocConstData();
        if (whole == nullptr)
            return CNST_ERR_MEMORY;
        // The whole-setting check works on a copy, so data still holds the previous state if the
        // value has to be examined afterwards. The nested call passes no value and therefore does
        // not nest again.
        WORD e = cnstUtil_CopyConstInfo(whole, data);
        if (e == CNST_OK)
            e = const_UpdateConstDataX(mode, printer, ddd, devmode, printerData, relationFilter, settingId,
                                       valueType, nullptr, whole, nullptr, 0);
        const WORD a = whole->action;
        if (e == CNST_OK && (a == CNST_ACTION_DIM || a == CNST_ACTION_HIDE || a == CNST_ACTION_NOT_OPEN ||
                             a == CNST_ACTION_BUTTON_WARNING)) {
            // The value takes over the related ids of the whole setting but no action of its own,
            // and no changed-id list is made.
            e = cnstUtil_CopyConstInfo(data, whole);
            data->action = CNST_ACTION_NONE;
            const_FreeConstData(whole);
            return e;
        }
        const_FreeConstData(whole);
    }

    ConstData* previous = const_AllocConstData();
    if (previous == nullptr)
        return CNST_ERR_MEMORY;
    // Must come before the clearing below, which would otherwise lose the related ids and the
    // state to restore.
    WORD e = cnstUtil_CopyConstInfo(previous, data);
    if (e != CNST_OK) {
        const_FreeConstData(previous);
        return e;
    }
    cnstUtil_ClearConstInfo(data);

    CnstIdList ids;
    cnstInitWordArray(&ids);
    const HardResult hard = l_hardUpdate(&context, &tested, data, &ids);
    e = hard.error;
    if (e == CNST_OK) {
        // Runs after the coded rules and adds to the same state and ids, so a setting can be
        // restricted by both.
        const WORD d = l_dddUpdate(mode, &context, relationFilter, previous, &tested, flags, data, &ids);
        if (d == kFilteredOut) {
            // Passed over: a setting without coded rule keeps the state it had.
            if (!hard.hasRule)
                e = cnstUtil_CopyConstInfo(data, previous);
        } else {
            e = d;
        }
    }
    if (e == CNST_OK)
        e = l_finish(&ids, settingId, changedIds);
    // Every path after the list is initialised must reach this point, since the id list and the
    // saved state are released only here.
    cnstUtil_ResetWordArray(cnstRef(&ids));
    const_FreeConstData(previous);
    return e;
}
