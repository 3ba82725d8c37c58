// Upgrade of settings records of the legacy layouts (structure versions 0x0100-0x4007
// and 0x5000-0x5002) into an intermediate record of structure version 0x5003: the
// translation lists of the record's generation, then the members that turn old meanings
// into current ones.
//
// The old record is read only within its bytes: a list entry or an old value that does
// not lie within them is left out, and the setting keeps its default.
#ifndef KAV_KERNEL

#include <cstring>
#include <string>

#include "settings/default_settings.h"
#include "printer_data/non_device_data.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings/settings_upgrade_internal.h"
#include "setting_ids.h"

namespace {

// Builds a record of the intermediate layout in stages that share one output buffer.
// Upgrade_LegacyDM fills it with the model's defaults, lets local_TranslateDevmode lay the old
// values over them, stamps the new sizes, and then runs the members of the record's generation and
// those common to both. Each member gets the same LegacyContext, tests the structure version, and
// usually reads the old record again to correct a setting in the intermediate one. A member
// returns TRUE when it has nothing to do; a FALSE does not stop the members after it but makes the
// whole upgrade fail.
constexpr DWORD kFamilyMask = 0xFFF0;
// The mask drops the low four bits of the model id, so 0x10 to 0x1F all count as this family, and
// 0x30 to 0x3F as the next.
constexpr DWORD kFamilyResConversion = 0x10;
constexpr DWORD kFamilyDepth = 0x30;

// Bytes an entry reads from the old record; 0 for a type that cannot be translated.
DWORD l_entryBytes(const TransDMEntry& entry) {
    switch (entry.type) {
        case DDM_TYPE_STRING:
        case DDM_TYPE_LOGFONT:
            // The type alone does not give the length here, so it comes from the table; a size of
            // 0 would make the translation fail.
            return entry.size;
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
        case DDM_TYPE_BYTE:
            return ddm_NumberSize(entry.type);
        default:
            return 0;
    }
}

const TransDMGeneration* l_generationOf(WORD structVersion) {
    // Both ends of a range belong to it. A version in no range gives nullptr, which
    // local_TranslateDevmode turns into FALSE.
    for (const TransDMGeneration& generation : TransDM_GenerationTbl) {
        if (structVersion >= generation.firstVersion && structVersion <= generation.lastVersion)
            return &generation;
    }
    return nullptr;
}

// What the members see.
struct LegacyContext {
    // The references point at the arguments of Upgrade_LegacyDM, so a context must not be kept
    // beyond that call.
    const IncomingRecord& old;       // O
    const DevmodeKeyValue& key;      // K
    TVKDEVMODE* intermediate;        // I
    const DevmodeKeyValue& interKey; // IK
    LPCWSTR deviceName;
    Finfo* handle; // P
    // 1 or 2; the common members choose their old offsets by it, because the two generations keep
    // the same setting in different places.
    int generation;
    WORD v() const { return key.structVersion; }
};

// Old u16, u32 and u8 values; FALSE when they lie outside the old record.
BOOL l_old16(const LegacyContext& c, DWORD offset, DWORD* value) {
    return local_ReadOld(c.old, offset, 2, value);
}
BOOL l_old32(const LegacyContext& c, DWORD offset, DWORD* value) {
    return local_ReadOld(c.old, offset, 4, value);
}
BOOL l_old8(const LegacyContext& c, DWORD offset, DWORD* value) {
    return local_ReadOld(c.old, offset, 1, value);
}

BOOL l_set(const LegacyContext& c, WORD id, DWORD value) {
    return ddm_SetNumber(id, c.intermediate, nullptr, value);
}

BOOL l_reset(const LegacyContext& c, WORD id) {
    return cdmSetDefaultData(c.handle, c.intermediate, id, nullptr);
}

// r(x): rounded to the nearest multiple of 10 (halves up), kept within 16 bits.
DWORD l_roundMargin(DWORD x) {
    // 254 gives 250 and 255 gives 260. 65535 would give 65540, which no longer fits 16 bits, so it
    // becomes 65530, the largest multiple of 10 that does.
    const DWORD r = (x + 5) / 10 * 10;
    return r > 0xFFFF ? 65530 : r;
}

// ---- Generation 1 ----

BOOL local_UpgradeNupMember(const LegacyContext& c) {
    DWORD nup = 0;
    if (c.v() != 0x0100 || !l_old16(c, 308, &nup))
        return TRUE;
    // 0 and values above 6 stay at one page; 1 and 2 become 2 pages, 3 to 6 become 4.
    DWORD pages = 1;
    if (nup >= 1 && nup <= 2)
        pages = 2;
    else if (nup >= 3 && nup <= 6)
        pages = 4;
    return l_set(c, DDMID_NUP, pages);
}

BOOL local_UpgradeColorModeMember(const LegacyContext& c) {
    DWORD mode = 0;
    // Only an old mode 2 is rewritten; other modes keep what the translation left.
    if (c.v() != 0x0100 || !l_old16(c, 342, &mode) || mode != 2)
        return TRUE;
    return l_set(c, DDMID_COLORMODE, 0);
}

BOOL local_UpgradePageComposeMember(const LegacyContext& c) {
    DWORD compose = 0;
    if (c.v() != 0x2000 || !l_old16(c, 1014, &compose))
        return TRUE;
    // The two settings change together: a nonzero old value becomes the tiles value with layout 1,
    // while 0 gives layout 0 and a fixed tiles value.
    if (compose != 0)
        return l_set(c, DDMID_POSTERTILES, compose) && l_set(c, DDMID_PAGELAYOUT, 1);
    return l_set(c, DDMID_POSTERTILES, 514) && l_set(c, DDMID_PAGELAYOUT, 0);
}

BOOL local_UpgradeMarginValue(const LegacyContext& c) {
    if (c.v() > 0x3002)
        return TRUE;
    BOOL ok = TRUE;
    DWORD x = 0;
    // The write stands before "&& ok" so that it is still tried after an earlier margin has
    // failed. A margin outside the old record is passed over without an error.
    if (l_old16(c, 324, &x))
        ok = l_set(c, DDMID_FRONTMARGIN, l_roundMargin(x)) && ok;
    if (l_old16(c, 326, &x))
        ok = l_set(c, DDMID_BACKMARGIN, l_roundMargin(x)) && ok;
    // Offset 1364 is read as a margin only from version 0x3000 on.
    if (c.v() >= 0x3000 && l_old16(c, 1364, &x))
        ok = l_set(c, DDMID_BOOKLETMARGIN, l_roundMargin(x)) && ok;
    return ok;
}

BOOL local_UpgradeOffsetCatch(const LegacyContext& c) {
    DWORD offsetCatch = 0;
    if (c.v() > 0x3002 || !l_old32(c, 316, &offsetCatch))
        return TRUE;
    return l_set(c, DDMID_OFFSETCATCH, offsetCatch != 0 ? 1 : 0);
}

BOOL local_UpgradeVUQ(const LegacyContext& c) {
    // Up to 0x3002 the setting becomes 0 whatever the old record holds; later versions are left
    // alone.
    return c.v() > 0x3002 || l_set(c, DDMID_COLORENGINEMODE, 0);
}

BOOL local_UpgradePresetAdjust(const LegacyContext& c) {
    DWORD preset = 0;
    if (c.v() > 0x3002 || !l_old16(c, 346, &preset))
        return TRUE;
    // Old values 3 and 5 become 0; the others pass through unchanged.
    return l_set(c, DDMID_PRESETADJUST, preset == 3 || preset == 5 ? 0 : preset);
}

BOOL local_UpgradePatternResolution(const LegacyContext& c) {
    DWORD pattern = 0;
    if (c.v() > 0x3002 || !l_old16(c, 344, &pattern))
        return TRUE;
    if (pattern == 1)
        return l_set(c, DDMID_PATTERNRESOLUTION, 150);
    if (pattern == 8)
        return l_set(c, DDMID_PATTERNRESOLUTION, 200);
    return FALSE; // an old value this layout never had: the record is not trusted
}

BOOL local_UpgradeInputBin(const LegacyContext& c) {
    DWORD source = 0;
    // local_UpgradePriorityInputBin runs later and resets this same setting for 0x4003, so the 15
    // written here lasts only for 0x4000 to 0x4002.
    if (c.v() < 0x4000 || c.v() > 0x4003 || !l_old16(c, 88, &source) || source != 263)
        return TRUE;
    return l_set(c, DDMID_DEFAULTSOURCE, 15);
}

BOOL local_UpgradeCollate(const LegacyContext& c) {
    DWORD collate = 0;
    if (c.v() >= 0x4005 || !l_old32(c, 304, &collate))
        return TRUE;
    return l_set(c, DDMID_COLLATE, collate != 0 ? 1 : 0);
}

BOOL local_UpgradeColorModeAndVagueAuto(const LegacyContext& c) {
    if (c.v() < 0x4000 || c.v() > 0x4002)
        return TRUE;
    BOOL ok = TRUE;
    DWORD mode = 0;
    if (l_old16(c, 342, &mode))
        ok = l_set(c, DDMID_COLORMODE, mode == 3 ? 0 : mode);
    // Written even when the old color mode could not be read or set; ok only carries the earlier
    // result.
    return l_set(c, DDMID_VAGUEAUTO, 0) && ok;
}

BOOL local_UpgradeApplicationZom(const LegacyContext& c) {
    // The zoom goes back to its default for versions below 0x4007, with one exception: 0x4004
    // keeps its translated value when the driver version is 0x180A or higher.
    const bool applies =
        (c.v() < 0x4007 && c.v() != 0x4004) || (c.v() == 0x4004 && c.key.driverVersion < 0x180A);
    return !applies || l_reset(c, DDMID_APPLICATIONZOOM);
}

BOOL local_UpgradePriorityInputBin(const LegacyContext& c) {
    if (!(c.v() < 0x4000 || c.v() == 0x4003))
        return TRUE;
    if (!l_reset(c, DDMID_DEFAULTSOURCE))
        return FALSE;
    DWORD source = 0;
    // The tray is reset only for an old source of 258, whereas the default source above is reset
    // for every version that gets this far.
    if (l_old16(c, 310, &source) && source == 258)
        return l_reset(c, DDMID_INPUTTRAY);
    return TRUE;
}

BOOL local_UpgradeResConversion(const LegacyContext& c) {
    DWORD family = 0;
    // A model id that cannot be read counts as another family here, while local_UpgradeDepth
    // treats it as a failure.
    if (!cdmGetDefaultNumber(c.handle, DDMID_MODELID, &family) ||
        (family & kFamilyMask) != kFamilyResConversion)
        return TRUE;
    return l_reset(c, DDMID_RESCONVERSION);
}

BOOL local_UpgradeDepth(const LegacyContext& c) {
    DWORD family = 0;
    if (!cdmGetDefaultNumber(c.handle, DDMID_MODELID, &family))
        return FALSE;
    DWORD pattern = 0;
    // local_UpgradePatternResolution reads the same offset and accepts only 1 and 8 up to 0x3002,
    // so 257 can belong to a successful upgrade only in later versions.
    if ((family & kFamilyMask) == kFamilyDepth && l_old16(c, 344, &pattern) && pattern == 257)
        return l_set(c, DDMID_DEPTH, 1);
    return TRUE;
}

BOOL local_UpgradePDtoDM_G1(const LegacyContext& c) {
    PrinterData printerData;
    std::memset(&printerData, 0, sizeof printerData);
    // Unlike in local_UpgradeNonDevDat, a printer that cannot be opened fails the upgrade here.
    if (!local_ReadPrinterDataOf(c.deviceName, c.handle, &printerData))
        return FALSE;
    for (const CopyFuncPDtoDMG1Entry& row : CopyFuncPDtoDM_G1) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 0;
        if (ddm_GetValue(row.printerDataId, nullptr, &printerData, &type, &size, &value) != DDM_OK)
            return FALSE;
        // The type and size written are those of the table row, not the ones ddm_GetValue
        // reported.
        if (ddm_SetValue(row.devmodeId, c.intermediate, nullptr, row.type, row.size, &value) != DDM_OK)
            return FALSE;
    }
    return TRUE;
}

// ---- Generation 2 ----

BOOL local_UpgradeFavoriteBaseSet(const LegacyContext&) {
    return TRUE;
}

// ---- Both generations ----

BOOL local_UpgradeDmDriverVersion(const LegacyContext& c) {
    return c.v() >= 0x5001 || l_set(c, DDMID_DRIVERVERSION, c.interKey.structVersion);
}

BOOL local_UpgradeBookletPartition(const LegacyContext& c) {
    if (c.v() >= 0x5002)
        return TRUE;
    DWORD flag = 0;
    // Generation 1 has a whole 32-bit value for this; generation 2 has only bit 9 of a shared one,
    // so bits 0x200 give 2 and bits 0x100 give 0.
    if (c.generation == 1) {
        if (!l_old32(c, 1348, &flag))
            return TRUE;
    } else {
        DWORD bits = 0;
        if (!l_old32(c, 288, &bits))
            return TRUE;
        flag = bits & (1u << 9);
    }
    return l_set(c, DDMID_BOOKLETPARTITION, flag != 0 ? 2 : 0);
}

BOOL local_UpgradeBookletNumber(const LegacyContext& c) {
    if (c.v() >= 0x5002)
        return TRUE;
    DWORD n = 0;
    // The old number is 16 bits wide in generation 1 and a single byte in generation 2.
    if (!(c.generation == 1 ? l_old16(c, 1352, &n) : l_old8(c, 1203, &n)))
        return TRUE;
    // 35 becomes 20, while 20 or less keeps the value already in the intermediate record.
    return n > 20 ? l_set(c, DDMID_BOOKLETNUMBER, 20) : TRUE;
}

BOOL local_UpgradeOutputSelection(const LegacyContext& c) {
    if (c.v() >= 0x5002)
        return TRUE;
    DWORD s = 0;
    if (!l_old16(c, c.generation == 1 ? 312 : 304, &s))
        return TRUE;
    // The test uses the old value, not the one just written, so steps cannot chain: 11 becomes 12
    // and is not then turned into 1. Values 0, 1, 13, 14 and those above 15 are left as they are.
    if (s >= 2 && s <= 11)
        return l_set(c, DDMID_OUTPUTSELECTION, s + 1);
    if (s == 12)
        return l_set(c, DDMID_OUTPUTSELECTION, 1);
    if (s == 15)
        return l_set(c, DDMID_OUTPUTSELECTION, 2);
    return TRUE;
}

// Moves the record's non-device data, with the printer's fax list, into the printer's
// own non-device data. That rewrites printer data, so it is done only through a handle
// that may write; a user who cannot open the printer so keeps the upgrade of the record
// without it.
BOOL local_UpgradeNonDevDat(const LegacyContext& c) {
    if (c.deviceName == nullptr || c.deviceName[0] == 0)
        return TRUE;
    // OpenPrinterW takes a non-const name, so it gets a writable copy.
    std::u16string name = c.deviceName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(name.data(), &hPrinter, &defaults))
        return TRUE;
    LPBYTE fax = nullptr;
    DWORD faxSize = 0;
    if (!nonDev_LoadFaxData_v1(hPrinter, &fax, &faxSize)) {
        fax = nullptr;
        faxSize = 0;
    }
    // The fax list travels with a 16-bit size; a list that cannot is left behind.
    const bool withFax = fax != nullptr && faxSize != 0 && faxSize <= 0xFFFF;
    // The non-device block comes from the intermediate record, not the old one. Without the size
    // limit above, the cast to WORD would cut a list of 70000 bytes to 4464.
    const BOOL saved = nonDev_SaveNonDevDat(
        hPrinter, nullptr, nullptr, nullptr, withFax ? fax : nullptr, withFax ? WORD(faxSize) : 0,
        reinterpret_cast<const BYTE*>(c.intermediate) + NONDEVDAT_OFFSET, nullptr, 0);
    // Freed only after the save has read it, and also when the list was too long to pass on.
    if (fax != nullptr)
        GlobalFree(fax);
    ClosePrinter(hPrinter);
    return saved;
}

using LegacyMember = BOOL (*)(const LegacyContext&);

// The order counts where members write the same setting, because the later one wins.
constexpr LegacyMember kGeneration1Members[] = {
    local_UpgradeNupMember,        local_UpgradeColorModeMember,       local_UpgradePageComposeMember,
    local_UpgradeMarginValue,      local_UpgradeOffsetCatch,           local_UpgradeVUQ,
    local_UpgradePresetAdjust,     local_UpgradePatternResolution,     local_UpgradeInputBin,
    local_UpgradeCollate,          local_UpgradeColorModeAndVagueAuto, local_UpgradeApplicationZom,
    local_UpgradePriorityInputBin, local_UpgradeResConversion,         local_UpgradeDepth,
    local_UpgradePDtoDM_G1,
};

// l_runAll takes an array reference and C++ has no empty arrays, so this group needs at least one
// member.
constexpr LegacyMember kGeneration2Members[] = {local_UpgradeFavoriteBaseSet};

// local_UpgradeNonDevDat stands last so that it saves the record after the other members have
// changed it.
constexpr LegacyMember kCommonMembers[] = {
    local_UpgradeDmDriverVersion, local_UpgradeBookletPartition, local_UpgradeBookletNumber,
    local_UpgradeOutputSelection, local_UpgradeNonDevDat,
};

// Runs every member of a group; TRUE when all succeeded.
template <size_t N> BOOL l_runAll(const LegacyMember (&members)[N], const LegacyContext& c) {
    BOOL all = TRUE;
    // The call stands on the left of &&, so a member runs even when an earlier one failed.
    for (LegacyMember member : members)
        all = member(c) && all;
    return all;
}

} // namespace

BOOL local_TranslateDevmode(const IncomingRecord& old, WORD structVersion, TVKDEVMODE* intermediate) {
    const TransDMGeneration* generation = l_generationOf(structVersion);
    if (generation == nullptr)
        return FALSE;
    // The lists build on one another: a 0x3002 record gets the rows up to and including 0x3002,
    // and a later row overwrites an earlier one for the same id. The loop ends at the first higher
    // version, so the rows must be in ascending order.
    for (const TransDMStructVer* row = generation->table;
         row->list != nullptr && row->structVersion <= structVersion; ++row) {
        for (const TransDMEntry* entry = row->list; entry->id != 0; ++entry) {
            // The range test below subtracts rather than adds, so a large offset cannot wrap
            // around. With 1400 old bytes, a 4-byte entry at 1398 is skipped because only 2
            // remain.
            const DWORD bytes = l_entryBytes(*entry);
            if (bytes == 0)
                return FALSE;
            // An entry beyond the old record's bytes is not there: the default stays.
            if (entry->offset > old.size || bytes > old.size - entry->offset)
                continue;
            DDMSLOT value = 0;
            if (entry->type == DDM_TYPE_STRING || entry->type == DDM_TYPE_LOGFONT) {
                // Strings and fonts are handed over as a pointer into the old record, numbers as
                // the value itself.
                value = reinterpret_cast<DDMSLOT>(old.bytes + entry->offset);
            } else {
                DWORD number = 0;
                // The result needs no check, as the range test above has covered the same bytes.
                local_ReadOld(old, entry->offset, bytes, &number);
                value = number;
            }
            if (ddm_SetValue(entry->id, intermediate, nullptr, entry->type, bytes, &value) != DDM_OK)
                return FALSE;
        }
    }
    return TRUE;
}

BOOL Upgrade_LegacyDM(const IncomingRecord& old, const DevmodeKeyValue& key, TVKDEVMODE* intermediate,
                      const DevmodeKeyValue& intermediateKey, LPCWSTR deviceName, Finfo* handle) {
    // The defaults must come first, since a setting that no list or member writes keeps what is
    // put here.
    if (!local_MakeDefaultRecord(handle, intermediate, deviceName))
        return FALSE;
    if (!local_TranslateDevmode(old, key.structVersion, intermediate))
        return FALSE;
    // Set after the translation, so the sizes of the intermediate layout stand whatever the lists
    // wrote.
    if (!ddm_SetNumber(DDMID_SIZE, intermediate, nullptr, intermediateKey.size) ||
        !ddm_SetNumber(DDMID_DRIVEREXTRA, intermediate, nullptr, intermediateKey.privateSize))
        return FALSE;
    const WORD v = key.structVersion;
    // Versions that no generation holds have already failed in the translation. This range must
    // agree with the one in TransDM_GenerationTbl, or a record would be translated by one
    // generation and corrected by the other.
    const int generation = v >= 0x0100 && v <= 0x4007 ? 1 : 2;
    const LegacyContext c{old, key, intermediate, intermediateKey, deviceName, handle, generation};
    // Both results are stored before they are combined, so the common members run even when the
    // generation's own have failed.
    const BOOL own = generation == 1 ? l_runAll(kGeneration1Members, c) : l_runAll(kGeneration2Members, c);
    const BOOL common = l_runAll(kCommonMembers, c);
    return own && common;
}

#endif // KAV_KERNEL
