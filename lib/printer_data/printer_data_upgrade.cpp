// Upgrade of stored printer data to the current layout: the key values and the decision,
// the key-by-key merge with its member upgrades, and the way in for legacy layouts
// (printer_data_upgrade_legacy.cpp builds their intermediate record).
//
// The stored block is outside input of any size. It is read only through a whole
// 4480-byte working record holding the stored bytes within the block and the defaults
// beyond it, so a block shorter than its version implies keeps the defaults of the
// fields it lacks, and no read goes past it.
#include "printer_data/printer_data_upgrade.h"

#include <cstring>

#include "settings/default_settings.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "setting_ids.h"

namespace {

constexpr WORD kFamilyMask = 0xFFF0;
constexpr WORD kModel37 = 0x37;

// A new zeroed record of qdlib_MemAlloc, freed when it goes (none without memory).
qdlib_Block<PrinterData> l_newRecord() {
    return qdlib_Block<PrinterData>(static_cast<PrinterData*>(qdlib_MemAlloc(PRINTERDATA_SIZE)));
}

DWORD l_min(DWORD a, DWORD b) {
    return a < b ? a : b;
}

// TRUE when the field of a printer data id lies wholly within the first `valid` bytes.
bool l_fieldWithin(WORD id, DWORD valid) {
    const DDMFieldRange* range = ddm_FindFieldRange(id);
    if (range == nullptr || range->area != DDM_AREA_PRINTERDATA)
        return false;
    const DDMFieldEntry* entry = ddm_FindFieldEntry(range, id);
    if (entry == nullptr)
        return false;
    const DWORD size = entry->type == DDM_TYPE_STRING || entry->type == DDM_TYPE_LOGFONT
                           ? entry->maxSize
                           : ddm_NumberSize(entry->type);
    return size != 0 && entry->offset <= valid && size <= valid - entry->offset;
}

// A stored key value: the field must lie within the stored bytes.
bool l_storedWord(const PdSource* stored, WORD id, WORD* value) {
    DWORD v = 0;
    if (!l_fieldWithin(id, stored->valid) || !ddm_GetNumber(id, nullptr, stored->data, &v))
        return false;
    *value = WORD(v);
    return true;
}

// The description's default of a number setting ("found" only).
bool l_defaultWord(Finfo* handle, WORD id, WORD* value) {
    DWORD number = 0;
    if (!cdmGetDefaultNumber(handle, id, &number))
        return false;
    *value = WORD(number);
    return true;
}

// ---- Members of the key-by-key step ---------------------------------------------------------

struct PdMemberArgs {
    Finfo* handle;
    PrinterData* source; // S
    PrinterData* out;    // N
    WORD structVersion;  // K's
    WORD model;          // the description's default model id
};

BOOL local_UpgradeMaxBookletNumber(const PdMemberArgs& a) {
    if (a.structVersion != 0x5002)
        return TRUE;
    DWORD number = 0;
    if (!ddm_GetNumber(DDMID_MAXBOOKLETNUMBER, nullptr, a.out, &number))
        return FALSE;
    return number != 0 || cdmSetDefaultData(a.handle, nullptr, DDMID_MAXBOOKLETNUMBER, a.out);
}

BOOL local_UpgradeFinisherType(const PdMemberArgs& a) {
    if (a.structVersion >= 0x5011)
        return TRUE;
    DWORD finisher = 0;
    if (!ddm_GetNumber(DDMID_FINISHEROPTION, nullptr, a.source, &finisher))
        return FALSE;
    if (finisher == 0)
        return TRUE;
    DWORD type = 0;
    switch (a.model & kFamilyMask) {
        case 0x20:
            type = 4;
            break;
        case 0x30:
        case 0x40:
        case 0xA0:
        case 0x110:
            type = 1;
            break;
        case 0x190:
            type = 2;
            break;
        default:
            return FALSE; // a finisher this upgrade cannot name
    }
    return ddm_SetNumber(DDMID_FINISHERTYPE, nullptr, a.out, type);
}

// The first byte of the value of item n of the memory option, 0 when it cannot be read.
BYTE l_memorySelectValue(Finfo* handle, WORD n) {
    GUIData* data = nullptr;
    WORD error = 0;
    BYTE result = 0;
    if (cdddGetSelectItemData(handle, DDMID_MEMORYSELECT, n, &data, &error)) {
        LPVOID value = nullptr;
        WORD type = 0;
        // A value copy exists only for a stored value of at least one byte.
        if (cdddGetSelectItemForDataTbl(data, &value, nullptr, &type, nullptr) && value != nullptr)
            result = *static_cast<const BYTE*>(value);
    }
    cdddSelectItemDataFree(&data);
    return result;
}

BOOL local_UpgradeMemorySelect(const PdMemberArgs& a) {
    if (a.structVersion >= 0x5005)
        return TRUE;
    DWORD memory = 0, extra = 0;
    if (!ddm_GetNumber(DDMID_MEMORYOPTION, nullptr, a.source, &memory) ||
        !ddm_GetNumber(DDMID_MEMORYEXTRAOPTION, nullptr, a.source, &extra))
        return FALSE;
    WORD item = memory != 0 && a.model != kModel37 ? 2 : 1;
    if (extra != 0)
        ++item;
    return ddm_SetNumber(DDMID_MEMORYSELECT, nullptr, a.out, l_memorySelectValue(a.handle, item));
}

BOOL local_UpgradeTrayModulet(const PdMemberArgs& a) {
    if (a.structVersion >= 0x5010)
        return TRUE;
    DWORD one = 0, two = 0, three = 0;
    if (!ddm_GetNumber(DDMID_PAPERFEEDER1OPTION, nullptr, a.source, &one) ||
        !ddm_GetNumber(DDMID_PAPERFEEDER2OPTION, nullptr, a.source, &two) ||
        !ddm_GetNumber(DDMID_PAPERFEEDER3OPTION, nullptr, a.source, &three))
        return FALSE;
    if ((a.model & kFamilyMask) != 0x30)
        return TRUE;
    DWORD modulet = 0;
    if (a.model == kModel37)
        modulet = 2;
    else if (three != 0)
        modulet = 3;
    else if (two != 0)
        modulet = 2;
    else if (one != 0)
        modulet = 1;
    return ddm_SetNumber(DDMID_TRAYMODULET, nullptr, a.out, modulet);
}

BOOL local_UpgradeUserNameType(const PdMemberArgs& a) {
    if (a.structVersion >= 0x5010)
        return TRUE;
    DWORD type = 0;
    if (!ddm_GetNumber(DDMID_OWNERNAMEMODE, nullptr, a.source, &type))
        return FALSE;
    type &= 0xFFFF;
    BOOL ok = ddm_SetNumber(DDMID_ACCOUNTMODE, nullptr, a.out, type == 5 || type == 6 ? 1 : 0);
    if (type == 1) {
        ok = ddm_SetNumber(DDMID_OWNERNAMEMODE, nullptr, a.out, 7) && ok;
    } else if (type == 5) {
        ok = cdmSetDefaultData(a.handle, nullptr, DDMID_OWNERNAMEMODE, a.out) && ok;
        ok = ddm_SetNumber(DDMID_OWNERNAMEMODE_USER, nullptr, a.out, 7) && ok;
    }
    return ok;
}

typedef BOOL (*PdMember)(const PdMemberArgs&);

constexpr PdMember kKeyByKeyMembers[] = {
    local_UpgradeMaxBookletNumber, local_UpgradeFinisherType, local_UpgradeMemorySelect,
    local_UpgradeTrayModulet,      local_UpgradeUserNameType,
};

} // namespace

// ---- Key values and decision ---------------------------------------------------------------------

BOOL local_GetPrinterDataKeyValue(Finfo* handle, const PdSource* stored, PdKeyValue* key,
                                  PdKeyValue* defaults) {
    if (stored == nullptr || stored->data == nullptr || key == nullptr || defaults == nullptr)
        return FALSE;
    *key = {};
    *defaults = {};
    if (!l_storedWord(stored, DDMID_PD_DRIVERVERSION, &key->driverVersion) ||
        !l_storedWord(stored, DDMID_PD_STRUCTVERSION, &key->structVersion) ||
        !l_storedWord(stored, DDMID_PD_RECORDSIZE, &key->size))
        return FALSE;
    if (!l_defaultWord(handle, DDMID_PD_DRIVERVERSION, &defaults->driverVersion) ||
        !l_defaultWord(handle, DDMID_PD_STRUCTVERSION, &defaults->structVersion) ||
        !l_defaultWord(handle, DDMID_PD_RECORDSIZE, &defaults->size) ||
        !l_defaultWord(handle, DDMID_MODELID, &defaults->modelId))
        return FALSE;
    // Older layouts kept no model id of their own. A block that should hold one but is
    // too short for it cannot show that it belongs to this model, so it fails here.
    const bool ownModelId =
        key->structVersion >= 0x4003 && !(key->structVersion == 0x4005 && defaults->modelId == 115);
    if (!ownModelId)
        key->modelId = defaults->modelId;
    else if (!l_storedWord(stored, DDMID_MODELID, &key->modelId))
        return FALSE;
    return TRUE;
}

int local_VersionUpCheck_PD(const PdKeyValue* k, const PdKeyValue* d) {
    if (k->modelId != d->modelId || k->driverVersion > d->driverVersion)
        return PD_CHECK_DEFAULTS;
    if (k->driverVersion == d->driverVersion)
        return k->structVersion == d->structVersion ? PD_CHECK_COPY : PD_CHECK_DEFAULTS;
    return k->structVersion < PD_STRUCT_VERSION_KEY_BY_KEY ? PD_CHECK_LEGACY : PD_CHECK_KEY_BY_KEY;
}

// ---- Key by key ------------------------------------------------------------------------------------

int local_ConvertPrinterData(const PdSource* source, const PdKeyValue* k, const PdKeyValue* d,
                             PrinterData* out) {
    const DWORD copied = l_min(l_min(k->size, d->size), l_min(source->valid, PRINTERDATA_SIZE));
    std::memmove(out, source->data, copied);
    if (!ddm_SetNumber(DDMID_PD_DRIVERVERSION, nullptr, out, d->driverVersion) ||
        !ddm_SetNumber(DDMID_PD_STRUCTVERSION, nullptr, out, d->structVersion) ||
        !ddm_SetNumber(DDMID_PD_RECORDSIZE, nullptr, out, d->size))
        return -1;
    return int(copied);
}

int local_Upgrade_PD(Finfo* handle, const PdSource* source, const PdKeyValue* k, const PdKeyValue* d,
                     const PrinterData* r, PrinterData* out) {
    if (r == nullptr)
        return UPGRADE_PD_FAILED;
    std::memcpy(out, r, PRINTERDATA_SIZE);
    const int copied = local_ConvertPrinterData(source, k, d, out);
    // Every byte of K's layout must have found its place (a layout larger than the
    // current one is never merged). A block shorter than K's size gives what it holds
    // and its missing fields keep their defaults.
    if (copied >= 0 && k->size <= d->size) {
        const PdMemberArgs args{handle, source->data, out, k->structVersion, d->modelId};
        BOOL all = TRUE;
        for (PdMember member : kKeyByKeyMembers)
            all = member(args) && all;
        if (all)
            return UPGRADE_PD_UPGRADED;
    }
    std::memcpy(out, r, PRINTERDATA_SIZE);
    return UPGRADE_PD_DEFAULTS;
}

// ---- Entry -------------------------------------------------------------------------------------------

int CommonConvertPrinterData(const BYTE* stored, DWORD storedSize, PrinterData* out, Finfo* handle) {
    if (stored == nullptr || out == nullptr || handle == nullptr)
        return UPGRADE_PD_FAILED;

    const qdlib_Block<PrinterData> defaults = l_newRecord();
    const qdlib_Block<PrinterData> working = l_newRecord();
    if (defaults.get() == nullptr || working.get() == nullptr)
        return UPGRADE_PD_FAILED;
    const bool haveDefaults = cdm_SetDefaultDevmode(handle, nullptr, defaults.get(), u"DummyName") != FALSE;
    const PrinterData* r = haveDefaults ? defaults.get() : nullptr;

    // The stored bytes over the defaults (over zeros when there are none).
    const DWORD valid = l_min(storedSize, PRINTERDATA_SIZE);
    if (haveDefaults)
        std::memcpy(working.get(), defaults.get(), PRINTERDATA_SIZE);
    std::memcpy(working.get(), stored, valid);
    const PdSource source{working.get(), valid};

    int result = UPGRADE_PD_FAILED;
    PdKeyValue k{}, d{};
    if (local_GetPrinterDataKeyValue(handle, &source, &k, &d)) {
        int check = local_VersionUpCheck_PD(&k, &d);
        // A block of the current versions that is shorter than a record, or whose size
        // names another layout, is merged from what it holds instead of being taken as a
        // whole.
        if (check == PD_CHECK_COPY && (valid < PRINTERDATA_SIZE || k.size != d.size))
            check = PD_CHECK_KEY_BY_KEY;
        switch (check) {
            case PD_CHECK_COPY:
                std::memmove(out, stored, PRINTERDATA_SIZE);
                return UPGRADE_PD_UNCHANGED;
            case PD_CHECK_KEY_BY_KEY:
                result = local_Upgrade_PD(handle, &source, &k, &d, r, out);
                break;
            case PD_CHECK_LEGACY: {
                PdKeyValue ik = d;
                ik.structVersion = PD_STRUCT_VERSION_KEY_BY_KEY;
                const qdlib_Block<PrinterData> intermediate = l_newRecord();
                if (intermediate.get() != nullptr &&
                    Upgrade_LegacyPD(handle, &source, &k, intermediate.get(), &ik, r)) {
                    const PdSource upgraded{intermediate.get(), PRINTERDATA_SIZE};
                    result = local_Upgrade_PD(handle, &upgraded, &ik, &d, r, out);
                }
                break;
            }
            default:
                break;
        }
    }
    if (result == UPGRADE_PD_UPGRADED || result == UPGRADE_PD_DEFAULTS)
        return result;

    // The defaults path.
    if (r == nullptr)
        return UPGRADE_PD_FAILED;
    std::memcpy(out, r, PRINTERDATA_SIZE);
    return UPGRADE_PD_DEFAULTS;
}
