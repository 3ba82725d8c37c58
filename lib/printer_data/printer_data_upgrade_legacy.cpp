// Printer data of a legacy layout (structure versions below 0x5000): its bytes and
// user-defined papers are placed into a default record of layout 0x5000, which the
// member upgrades below then correct; the key-by-key step takes it from there.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "settings/default_settings.h"
#include "printer_data/printer_data_upgrade.h"
#include "setting_ids.h"

namespace {

constexpr WORD kFamilyMask = 0xFFF0;
constexpr WORD kModel115 = 115;

// Printer-language versions of the old language setting 5125, by model family.
struct PdlVersionRow {
    WORD family;
    WORD oldValue;
    DWORD version;
};
constexpr PdlVersionRow aPdlVerTbl[] = {
    {0x10, 0, 0x01010501},
    {0x10, 1, 0x01010702},
    {0, 0, 0},
};

// Legacy user-defined papers.
constexpr DWORD kPaperNameBytes = 30;
constexpr DWORD kPaperNameChars = kPaperNameBytes / sizeof(WCHAR) - 1; // room for the NUL
// Structure versions 0x4006-0x4FFF: 10 entries of 34 bytes from byte 1608.
constexpr DWORD kPapersFrom = 1608;
constexpr DWORD kPaperEntryBytes = 34;
constexpr WORD kPapers = 10;
// Older ones: 5 entries, widths from 896, lengths from 906, names from 916.
constexpr DWORD kOldWidthsFrom = 896;
constexpr DWORD kOldLengthsFrom = 906;
constexpr DWORD kOldNamesFrom = 916;
constexpr WORD kOldPapers = 5;

// The stored bytes [at, at + n) lie within the block.
bool l_within(const PdSource* old, DWORD at, DWORD n) {
    return at <= old->valid && n <= old->valid - at;
}

const BYTE* l_bytes(const PdSource* old) {
    return reinterpret_cast<const BYTE*>(old->data);
}

// Writes one legacy paper into user paper slot i (0-19). A field that lies beyond the
// stored block keeps its default; a name is cut so that it ends within its 30 bytes.
BOOL l_writePaper(const PdSource* old, WORD i, DWORD widthAt, DWORD lengthAt, DWORD nameAt,
                  PrinterData* intermediate) {
    const std::span<const BYTE> stored(l_bytes(old), old->valid);
    BOOL ok = TRUE;
    WORD width = 0;
    WORD length = 0;
    if (kav_get_u16le(stored, widthAt, &width))
        ok = ddm_SetNumber(WORD(DDMID_USERPAPERWIDTH_FIRST + i), nullptr, intermediate, width) && ok;
    if (kav_get_u16le(stored, lengthAt, &length))
        ok = ddm_SetNumber(WORD(DDMID_USERPAPERLENGTH_FIRST + i), nullptr, intermediate, length) && ok;
    if (l_within(old, nameAt, kPaperNameBytes)) {
        WCHAR name[kPaperNameChars + 1] = {};
        for (DWORD c = 0; c < kPaperNameChars; ++c) {
            WORD unit = 0;
            kav_get_u16le(stored, nameAt + 2 * c, &unit);
            name[c] = WCHAR(unit);
            if (name[c] == 0)
                break;
        }
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(name);
        ok = ddm_SetValue(WORD(DDMID_USERPAPERNAME_FIRST + i), nullptr, intermediate, DDM_TYPE_STRING,
                          DWORD(sizeof(name)), &slot) == DDM_OK &&
             ok;
    }
    return ok;
}

// ---- Members of the legacy step ----------------------------------------------------------------

struct PdLegacyArgs {
    Finfo* handle;
    const PdSource* old;       // O
    PrinterData* intermediate; // I
    WORD structVersion;        // K's
    WORD model;                // IK's model id
};

// The duplex unit counts as installed when the description's option flags (item 12)
// set its bit: ddma_IsDefaultOption answers 0 then.
BOOL local_UpgradeOptionDuplexFlag(const PdLegacyArgs& a) {
    if (a.structVersion != 0x0100)
        return TRUE;
    if (ddma_IsDefaultOption(a.handle->mainContext, a.handle->baseContext, DDMID_DUPLEXOPTION) != 0)
        return TRUE;
    return ddm_SetNumber(DDMID_DUPLEXOPTION, nullptr, a.intermediate, 1);
}

BOOL local_UpgradeModelID(const PdLegacyArgs& a) {
    const WORD v = a.structVersion;
    if (v != 0x4001 && v != 0x4002 && !(v == 0x4005 && a.model == kModel115))
        return TRUE;
    return ddm_SetNumber(DDMID_MODELID, nullptr, a.intermediate, a.model);
}

BOOL local_UpgradePDLVersion(const PdLegacyArgs& a) {
    if (a.structVersion > 0x3000)
        return TRUE;
    DWORD oldValue = 0;
    if (!ddm_GetNumber(DDMID_PDLKIND, nullptr, a.intermediate, &oldValue))
        return FALSE;
    for (const PdlVersionRow* row = aPdlVerTbl; row->family != 0; ++row) {
        if (row->family == (a.model & kFamilyMask) && row->oldValue == oldValue)
            return ddm_SetNumber(DDMID_PDLVERSION, nullptr, a.intermediate, row->version);
    }
    return TRUE;
}

BOOL local_UpgradeDeviceCollate(const PdLegacyArgs& a) {
    if (a.structVersion >= 0x4005)
        return TRUE;
    return cdmSetDefaultData(a.handle, nullptr, DDMID_DEVICECOLLATE, a.intermediate);
}

BOOL local_UpgradeCustomPaper(const PdLegacyArgs& a) {
    if (a.structVersion >= 0x4006)
        return TRUE;
    BOOL ok = TRUE;
    for (WORD i = 0; i < kOldPapers; ++i)
        ok = l_writePaper(a.old, i, kOldWidthsFrom + 2u * i, kOldLengthsFrom + 2u * i,
                          kOldNamesFrom + kPaperNameBytes * i, a.intermediate) &&
             ok;
    return ok;
}

typedef BOOL (*PdLegacyMember)(const PdLegacyArgs&);

constexpr PdLegacyMember kLegacyMembers[] = {
    local_UpgradeOptionDuplexFlag, local_UpgradeModelID,     local_UpgradePDLVersion,
    local_UpgradeDeviceCollate,    local_UpgradeCustomPaper,
};

} // namespace

BOOL local_TranslatePrinterData(const PdSource* old, const PdKeyValue* k, PrinterData* intermediate) {
    if (k->structVersion < 0x4006) {
        // The old bytes as they stand, as far as the block and a record reach.
        const DWORD n = k->size < old->valid ? k->size : old->valid;
        std::memmove(intermediate, old->data, n < PRINTERDATA_SIZE ? n : PRINTERDATA_SIZE);
        return TRUE;
    }
    const DWORD head = kPapersFrom < old->valid ? kPapersFrom : old->valid;
    std::memmove(intermediate, old->data, head);
    BOOL ok = TRUE;
    for (WORD i = 0; i < kPapers; ++i) {
        const DWORD entry = kPapersFrom + kPaperEntryBytes * i;
        ok = l_writePaper(old, i, entry, entry + 2, entry + 4, intermediate) && ok;
    }
    return ok;
}

BOOL Upgrade_LegacyPD(Finfo* handle, const PdSource* old, const PdKeyValue* k, PrinterData* intermediate,
                      const PdKeyValue* ik, const PrinterData* r) {
    if (r == nullptr || handle == nullptr)
        return FALSE;
    std::memcpy(intermediate, r, PRINTERDATA_SIZE);
    if (!local_TranslatePrinterData(old, k, intermediate) ||
        !ddm_SetNumber(DDMID_PD_RECORDSIZE, nullptr, intermediate, ik->size))
        return FALSE;
    const PdLegacyArgs args{handle, old, intermediate, k->structVersion, ik->modelId};
    BOOL all = TRUE;
    for (PdLegacyMember member : kLegacyMembers)
        all = member(args) && all;
    return all;
}
