// Settings record upgrade: the key values and the decision, the key-by-key path and its
// members, the favorite upgrade, the conversion service of the printer-interface
// services, the printer's current record and the own-record test.
//
// An incoming record is outside input (a document's, the spooler's or a favorite's
// bytes): it is first copied into a zero-filled full record of our own, and every read of
// it, by setting id or by offset, stays within the bytes its caller vouches for.
#ifndef KAV_KERNEL

#include "settings/settings_upgrade.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "byte_order.h"
#include "settings/default_settings.h"
#include "printer_data/non_device_data.h"
#include "ddd/preconfig.h"
#include "printer_data/printer_data_store.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/scoped.h"
#include "settings/setting_access.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade_internal.h"
#include "setting_ids.h"

namespace {

using RecordPtr = qdlib_SettingsRecord;

RecordPtr l_newRecord() {
    return RecordPtr(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
}

BYTE* l_bytes(TVKDEVMODE* record) {
    return reinterpret_cast<BYTE*>(record);
}

// Capability bit 45 of the description: the saddle-stitch finisher of the later models.
constexpr DWORD kCapabilitySaddleStaple = 0xFFFF002D;
// Structure versions at which layouts changed.
constexpr WORD kStructColorToBlack = 0x5005;
constexpr WORD kStructSaddleStaple = 0x5040;
// The model family (of the printer-data model id) and its codes.
constexpr DWORD kFamilyMask = 0xFFF0;
constexpr DWORD kFamilyVek = 0x20;

// No layout, old or current, keeps a setting beyond the size of a full record, so an
// incoming record is never read further.
constexpr DWORD kMaxIncomingBytes = TVKDEVMODE_FULL_SIZE;

} // namespace

// ---- Reading and writing settings by id -------------------------------------------------

BOOL local_MakeDefaultRecord(Finfo* handle, TVKDEVMODE* record, LPCWSTR deviceName) {
    return record != nullptr && cdm_SetDefaultDevmode(handle, record, nullptr, deviceName);
}

BOOL local_ReadOld(const IncomingRecord& old, DWORD offset, DWORD bytes, DWORD* value) {
    if (old.bytes == nullptr || bytes == 0 || bytes > 4 || offset > old.size || bytes > old.size - offset)
        return FALSE;
    DWORD v = 0;
    for (DWORD i = 0; i < bytes; ++i)
        v |= DWORD(old.bytes[offset + i]) << (8 * i);
    *value = v;
    return TRUE;
}

BOOL local_ReadPrinterDataOf(LPCWSTR deviceName, Finfo* handle, PrinterData* printerData) {
    if (deviceName == nullptr || deviceName[0] == 0)
        return FALSE;
    // Reading needs only use access, which every user of the printer has.
    std::u16string name = deviceName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(name.data(), &hPrinter, &defaults))
        return FALSE;
    const BOOL read = pd_GetPrinterData(hPrinter, printerData, handle);
    ClosePrinter(hPrinter);
    return read;
}

// ---- Key values and decision --------------------------------------------------------------

BOOL local_GetDevmodeKeyValue(const IncomingRecord& in, DevmodeKeyValue* key) {
    *key = {};
    // The record must at least hold the public words read here and the two version words.
    if (in.bytes == nullptr || in.size < offsetof(TVKDEVMODE, szModelName))
        return FALSE;
    auto* record = reinterpret_cast<TVKDEVMODE*>(const_cast<BYTE*>(in.bytes));
    DWORD size = 0, specVersion = 0, privateSize = 0, structVersion = 0, driverVersion = 0;
    if (!ddm_GetNumber(DDMID_SIZE, record, nullptr, &size) ||
        !ddm_GetNumber(DDMID_SPECVERSION, record, nullptr, &specVersion) ||
        !ddm_GetNumber(DDMID_DRIVEREXTRA, record, nullptr, &privateSize))
        return FALSE;
    if (privateSize <= UPGRADE_MIN_PRIVATE_SIZE)
        return FALSE;
    if (!ddm_GetNumber(DDMID_STRUCTVERSION, record, nullptr, &structVersion) ||
        !ddm_GetNumber(DDMID_PRIVDRIVERVERSION, record, nullptr, &driverVersion))
        return FALSE;
    key->size = WORD(size);
    key->specVersion = WORD(specVersion);
    key->privateSize = WORD(privateSize);
    key->structVersion = WORD(structVersion);
    key->driverVersion = WORD(driverVersion);
    // The model name follows the two version words at the start of the private part;
    // only the characters within the record are taken, the rest stays 0.
    const DWORD nameAt = size + 4;
    for (DWORD i = 0; i < TVK_MODELNAME_CHARS; ++i) {
        DWORD c = 0;
        if (!local_ReadOld(in, nameAt + 2 * i, 2, &c))
            break;
        key->modelName[i] = WCHAR(c);
    }
    key->modelName[UPGRADE_MODELNAME_CHARS - 1] = 0;
    return TRUE;
}

BOOL local_GetDefaultKeyValue(Finfo* handle, DevmodeKeyValue* key) {
    *key = {};
    DWORD size = 0, specVersion = 0, driverVersion = 0, privateSize = 0, structVersion = 0;
    if (!cdmGetDefaultNumber(handle, DDMID_SIZE, &size) ||
        !cdmGetDefaultNumber(handle, DDMID_SPECVERSION, &specVersion) ||
        !cdmGetDefaultNumber(handle, DDMID_PRIVDRIVERVERSION, &driverVersion) ||
        !cdmGetDefaultNumber(handle, DDMID_DRIVEREXTRA, &privateSize) ||
        !cdmGetDefaultNumber(handle, DDMID_STRUCTVERSION, &structVersion))
        return FALSE;
    WORD type = 0;
    DWORD nameSize = 0;
    DDMSLOT name = 0;
    if (cdmGetDefaultData(handle, DDMID_MODELNAME, &type, &nameSize, &name) != 1)
        return FALSE;
    const bool text = type == DDM_TYPE_STRING && name != 0;
    if (text) {
        const auto* chars = reinterpret_cast<LPCWSTR>(name);
        for (DWORD i = 0; i < TVK_MODELNAME_CHARS && 2 * i + 2 <= nameSize && chars[i] != 0; ++i)
            key->modelName[i] = chars[i];
    }
    cdmDmIdDefaultDataFree(DDMID_MODELNAME, &name, type);
    if (!text)
        return FALSE;
    key->size = WORD(size);
    key->specVersion = WORD(specVersion);
    key->privateSize = WORD(privateSize);
    key->structVersion = WORD(structVersion);
    key->driverVersion = WORD(driverVersion);
    return TRUE;
}

int local_VersionUpCheck_DM(const DevmodeKeyValue& incoming, const DevmodeKeyValue& defaults) {
    WCHAR a[UPGRADE_MODELNAME_CHARS] = {}, b[UPGRADE_MODELNAME_CHARS] = {};
    std::memcpy(a, incoming.modelName, TVK_MODELNAME_CHARS * sizeof(WCHAR));
    std::memcpy(b, defaults.modelName, TVK_MODELNAME_CHARS * sizeof(WCHAR));
    if (incoming.size != defaults.size || incoming.specVersion != defaults.specVersion ||
        lstrcmpiW(a, b) != 0)
        return VERSIONUP_DEFAULTS;
    if (incoming.driverVersion > defaults.driverVersion)
        return VERSIONUP_DEFAULTS;
    if (incoming.driverVersion == defaults.driverVersion)
        return incoming.structVersion == defaults.structVersion ? VERSIONUP_UNCHANGED : VERSIONUP_DEFAULTS;
    return incoming.structVersion < UPGRADE_INTERMEDIATE_STRUCT_VERSION ? VERSIONUP_LEGACY
                                                                        : VERSIONUP_KEY_BY_KEY;
}

// ---- Key by key -------------------------------------------------------------------------

namespace {

// Copies the parts of the source that the current layout has room for; the bytes
// copied, or -1 when a setting cannot be read or written back.
long local_ConvertDevmode(const IncomingRecord& source, TVKDEVMODE* out) {
    auto* s = reinterpret_cast<TVKDEVMODE*>(const_cast<BYTE*>(source.bytes));
    DWORD outDriver = 0, outSize = 0, outPrivate = 0, outSpecVersion = 0, outStruct = 0, outDriverVersion = 0;
    DWORD sSize = 0, sPrivate = 0;
    if (!ddm_GetNumber(DDMID_DRIVERVERSION, out, nullptr, &outDriver) ||
        !ddm_GetNumber(DDMID_SIZE, out, nullptr, &outSize) ||
        !ddm_GetNumber(DDMID_DRIVEREXTRA, out, nullptr, &outPrivate) ||
        !ddm_GetNumber(DDMID_SPECVERSION, out, nullptr, &outSpecVersion) ||
        !ddm_GetNumber(DDMID_STRUCTVERSION, out, nullptr, &outStruct) ||
        !ddm_GetNumber(DDMID_PRIVDRIVERVERSION, out, nullptr, &outDriverVersion) ||
        !ddm_GetNumber(DDMID_SIZE, s, nullptr, &sSize) ||
        !ddm_GetNumber(DDMID_DRIVEREXTRA, s, nullptr, &sPrivate))
        return -1;
    if (outSize + outPrivate > TVKDEVMODE_PUBLIC_SIZE)
        return -1;
    // Neither part is read beyond the bytes of the source.
    const DWORD publicBytes = std::min({outSize, sSize, source.size});
    std::memcpy(l_bytes(out), source.bytes, publicBytes);
    if (!ddm_SetNumber(DDMID_DRIVERVERSION, out, nullptr, outDriver) ||
        !ddm_SetNumber(DDMID_SIZE, out, nullptr, outSize) ||
        !ddm_SetNumber(DDMID_DRIVEREXTRA, out, nullptr, outPrivate))
        return -1;
    DWORD privateBytes = std::min(outPrivate, sPrivate);
    privateBytes = sSize < source.size ? std::min(privateBytes, source.size - sSize) : 0;
    std::memcpy(l_bytes(out) + outSize, source.bytes + sSize, privateBytes);
    if (!ddm_SetNumber(DDMID_STRUCTVERSION, out, nullptr, outStruct) ||
        !ddm_SetNumber(DDMID_PRIVDRIVERVERSION, out, nullptr, outDriverVersion))
        return -1;
    return long(publicBytes + privateBytes);
}

struct KeyByKeyContext {
    TVKDEVMODE* source; // S
    TVKDEVMODE* out;    // N
    Finfo* handle;      // P
    const DevmodeKeyValue& key;
    LPCWSTR deviceName;
};

BOOL local_UpgradeVekFamily(const KeyByKeyContext& c) {
    DWORD family = 0;
    if (!cdmGetDefaultNumber(c.handle, DDMID_MODELID, &family))
        return FALSE;
    if ((family & kFamilyMask) == kFamilyVek)
        return cdmSetDefaultData(c.handle, c.out, DDMID_DEPTH, nullptr);
    return TRUE;
}

BOOL local_UpgradeResConversionThreshold(const KeyByKeyContext& c) {
    DWORD threshold = 0;
    if (!ddm_GetNumber(DDMID_RESCONVERSIONTARGET, c.source, nullptr, &threshold))
        return FALSE;
    return threshold == 0 ? cdmSetDefaultData(c.handle, c.out, DDMID_RESCONVERSIONTARGET, nullptr) : TRUE;
}

// Two old flags folded into one value: 2 for the first, plus 1 for the second.
BOOL l_foldFlags(const KeyByKeyContext& c, WORD target, WORD twoId, WORD oneId) {
    DWORD two = 0, one = 0;
    if (!ddm_GetNumber(twoId, c.source, nullptr, &two) || !ddm_GetNumber(oneId, c.source, nullptr, &one))
        return FALSE;
    return ddm_SetNumber(target, c.out, nullptr, (two == 1 ? 2 : 0) + (one == 1 ? 1 : 0));
}

BOOL local_UpgradeColorToBlack(const KeyByKeyContext& c) {
    if (c.key.structVersion >= kStructColorToBlack)
        return TRUE;
    return l_foldFlags(c, DDMID_COLORTOBLACK, DDMID_GRAPHICSTOBLACKFLAG, DDMID_TEXTTOBLACKFLAG);
}

BOOL local_UpgradeGrayH(const KeyByKeyContext& c) {
    if (c.key.structVersion >= kStructColorToBlack)
        return TRUE;
    return l_foldFlags(c, DDMID_GRAYJUDGEMENT, DDMID_GRAPHICSGRAYFLAG, DDMID_TEXTGRAYFLAG);
}

BOOL local_UpgradeSaddleStaple(const KeyByKeyContext& c) {
    if (c.key.structVersion >= kStructSaddleStaple ||
        !qdLib_CheckCapability_Indirect(c.handle->mainContext, kCapabilitySaddleStaple))
        return TRUE;
    DWORD binding = 0;
    if (!ddm_GetNumber(DDMID_PAGELAYOUT, c.source, nullptr, &binding))
        return FALSE;
    if (binding != 2)
        return ddm_SetNumber(DDMID_SADDLESTAPLEFLAG, c.out, nullptr, 0);
    DWORD saddle = 0;
    if (!ddm_GetNumber(DDMID_SADDLESTAPLEFLAG, c.source, nullptr, &saddle))
        return FALSE;
    if (saddle == 0)
        return TRUE;
    return ddm_SetNumber(DDMID_SADDLESTAPLEFLAG, c.out, nullptr, 0) &&
           ddm_SetNumber(DDMID_STAPLEPOSITION, c.out, nullptr, 11) &&
           ddm_SetNumber(DDMID_FOLDKIND, c.out, nullptr, 5) &&
           ddm_SetNumber(DDMID_SADDLESTAPLE, c.out, nullptr, 2);
}

BOOL local_UpgradePDtoDM(const KeyByKeyContext& c) {
    if (c.key.structVersion >= kStructColorToBlack)
        return TRUE;
    PrinterData printerData;
    std::memset(&printerData, 0, sizeof printerData);
    if (!local_ReadPrinterDataOf(c.deviceName, c.handle, &printerData))
        return FALSE;
    for (const CopyFuncPDtoDMEntry& pair : CopyFuncPDtoDM) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 0;
        if (ddm_GetValue(pair.printerDataId, nullptr, &printerData, &type, &size, &value) != DDM_OK ||
            ddm_SetValue(pair.devmodeId, c.out, nullptr, type, size, &value) != DDM_OK)
            return FALSE;
    }
    return TRUE;
}

using KeyByKeyMember = BOOL (*)(const KeyByKeyContext&);
constexpr KeyByKeyMember kKeyByKeyMembers[] = {
    local_UpgradeVekFamily, local_UpgradeResConversionThreshold, local_UpgradeColorToBlack,
    local_UpgradeGrayH,     local_UpgradeSaddleStaple,           local_UpgradePDtoDM,
};

} // namespace

int local_Upgrade_DM(const IncomingRecord& source, const DevmodeKeyValue& key, TVKDEVMODE* out,
                     LPCWSTR deviceName, Finfo* handle) {
    RecordPtr defaults = l_newRecord();
    if (!local_MakeDefaultRecord(handle, defaults.get(), deviceName))
        return UPGRADE_DM_FAILED;
    std::memcpy(out, defaults.get(), TVKDEVMODE_FULL_SIZE);
    const long copied = local_ConvertDevmode(source, out);
    if (copied == long(key.size) + long(key.privateSize)) {
        const KeyByKeyContext c{reinterpret_cast<TVKDEVMODE*>(const_cast<BYTE*>(source.bytes)), out, handle,
                                key, deviceName};
        BOOL all = TRUE;
        for (KeyByKeyMember member : kKeyByKeyMembers)
            all = member(c) && all; // every member runs
        if (all)
            return UPGRADE_DM_UPGRADED;
    }
    std::memcpy(out, defaults.get(), TVKDEVMODE_FULL_SIZE);
    return UPGRADE_DM_DEFAULTS;
}

// ---- The decision and its paths -----------------------------------------------------------

namespace {

// The defaults path into the first 1548 bytes of the out record: 2, or -1.
int l_defaultsPath(Finfo* handle, TVKDEVMODE* out, LPCWSTR deviceName) {
    RecordPtr defaults = l_newRecord();
    if (!local_MakeDefaultRecord(handle, defaults.get(), deviceName))
        return UPGRADE_DM_FAILED;
    std::memcpy(out, defaults.get(), TVKDEVMODE_PUBLIC_SIZE);
    return UPGRADE_DM_DEFAULTS;
}

} // namespace

int UpgradeDefaultDevmode(const TVKDEVMODE* in, DWORD inSize, TVKDEVMODE* out, LPCWSTR deviceName,
                          Finfo* handle) {
    if (out == nullptr || handle == nullptr)
        return UPGRADE_DM_FAILED;
    if (in == nullptr)
        return l_defaultsPath(handle, out, deviceName);
    // Our own copy of the incoming bytes: zero beyond what the caller vouches for, so
    // that reads by setting id never reach past them, and safe when in and out are one.
    RecordPtr copy = l_newRecord();
    if (copy == nullptr)
        return UPGRADE_DM_FAILED;
    const IncomingRecord incoming{l_bytes(copy.get()), std::min(inSize, kMaxIncomingBytes)};
    std::memcpy(copy.get(), in, incoming.size);

    DevmodeKeyValue key{}, defaultKey{};
    if (!local_GetDevmodeKeyValue(incoming, &key) || !local_GetDefaultKeyValue(handle, &defaultKey))
        return l_defaultsPath(handle, out, deviceName);

    RecordPtr result = l_newRecord();
    if (result == nullptr)
        return UPGRADE_DM_FAILED;
    int upgraded = UPGRADE_DM_FAILED;
    switch (local_VersionUpCheck_DM(key, defaultKey)) {
        case VERSIONUP_UNCHANGED:
            // A record shorter than its own layout is not taken as it is, nor one whose
            // private part is not the size of the layout its versions name.
            if (incoming.size < TVKDEVMODE_PUBLIC_SIZE || DWORD(key.size) + key.privateSize > incoming.size ||
                key.privateSize != defaultKey.privateSize)
                return l_defaultsPath(handle, out, deviceName);
            std::memcpy(out, incoming.bytes, TVKDEVMODE_PUBLIC_SIZE);
            return UPGRADE_DM_UNCHANGED;
        case VERSIONUP_KEY_BY_KEY:
            upgraded = local_Upgrade_DM(incoming, key, result.get(), deviceName, handle);
            break;
        case VERSIONUP_LEGACY: {
            DevmodeKeyValue intermediateKey = defaultKey;
            intermediateKey.structVersion = UPGRADE_INTERMEDIATE_STRUCT_VERSION;
            RecordPtr intermediate = l_newRecord();
            if (intermediate != nullptr &&
                Upgrade_LegacyDM(incoming, key, intermediate.get(), intermediateKey, deviceName, handle)) {
                const IncomingRecord source{l_bytes(intermediate.get()), TVKDEVMODE_FULL_SIZE};
                upgraded = local_Upgrade_DM(source, intermediateKey, result.get(), deviceName, handle);
            }
            break;
        }
        default:
            break;
    }
    if (upgraded == UPGRADE_DM_UPGRADED || upgraded == UPGRADE_DM_DEFAULTS) {
        std::memcpy(out, result.get(), TVKDEVMODE_PUBLIC_SIZE);
        return upgraded;
    }
    return l_defaultsPath(handle, out, deviceName);
}

// ---- Favorites ----------------------------------------------------------------------------

using PrinterInfoPtr = qdlib_Block<BYTE>;

int UpgradeUserSelDevmode(HANDLE hPrinter, const BYTE* stored, DWORD storedSize, TVKDEVMODE* out) {
    if (hPrinter == nullptr || out == nullptr)
        return UPGRADE_DM_FAILED;
    PrinterInfoPtr info(MyGetPrinter(hPrinter, 2));
    if (info == nullptr)
        return UPGRADE_DM_FAILED;
    LPCWSTR deviceName = reinterpret_cast<PRINTER_INFO_2W*>(info.get())->pPrinterName;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr)
        return UPGRADE_DM_FAILED;

    BYTE* nonDev = l_bytes(out) + NONDEVDAT_OFFSET;
    const int result = UpgradeDefaultDevmode(reinterpret_cast<const TVKDEVMODE*>(stored),
                                             stored != nullptr ? storedSize : 0, out, deviceName, handle);
    int answer = result;
    if (result == UPGRADE_DM_UNCHANGED && storedSize >= TVKDEVMODE_FULL_SIZE) {
        std::memcpy(nonDev, stored + NONDEVDAT_OFFSET, NONDEVDAT_SIZE);
    } else if (result == UPGRADE_DM_UNCHANGED || result == UPGRADE_DM_UPGRADED ||
               result == UPGRADE_DM_DEFAULTS) {
        // A stored record without its whole non-device part takes the defaults for it.
        RecordPtr defaults = l_newRecord();
        if (!local_MakeDefaultRecord(handle, defaults.get(), deviceName)) {
            answer = UPGRADE_DM_FAILED;
        } else {
            std::memcpy(nonDev, l_bytes(defaults.get()) + NONDEVDAT_OFFSET, NONDEVDAT_SIZE);
            if (result == UPGRADE_DM_UPGRADED) {
                // The non-device bytes that follow the stored record's own two parts.
                const IncomingRecord record{stored, storedSize};
                DWORD size = 0, privateSize = 0;
                if (local_ReadOld(record, offsetof(DEVMODEW, dmSize), 2, &size) &&
                    local_ReadOld(record, offsetof(DEVMODEW, dmDriverExtra), 2, &privateSize) &&
                    size + privateSize < storedSize) {
                    const DWORD from = size + privateSize;
                    std::memcpy(nonDev, stored + from, std::min(storedSize - from, NONDEVDAT_SIZE));
                }
                if (!cdmSetDefaultData(handle, out, DDMID_NONDEV_STRUCTVERSION, nullptr))
                    answer = UPGRADE_DM_FAILED;
            }
        }
    }
    cddd_Close(handle);
    return answer;
}

// ---- Conversion service of the printer-interface services ---------------------------------

int CommonConvertDevmode(LPCWSTR printerName, Finfo* handle, const TVKDEVMODE* in, TVKDEVMODE* out,
                         LPDWORD size, WORD mode) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -2;
    }
    if (handle == nullptr || (mode != CONVERT_DM_UPGRADE && mode != CONVERT_DM_DEFAULT))
        return -2;
    if (*size < TVKDEVMODE_PUBLIC_SIZE) {
        *size = TVKDEVMODE_PUBLIC_SIZE;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return -1;
    }
    *size = TVKDEVMODE_PUBLIC_SIZE;
    if (out == nullptr)
        return -2;
    if (mode == CONVERT_DM_DEFAULT) {
        // The record's bytes go out whether or not every default could be set.
        RecordPtr defaults = l_newRecord();
        if (defaults == nullptr)
            return -2;
        const BOOL set = cdm_SetDefaultDevmode(handle, defaults.get(), nullptr, printerName);
        std::memcpy(out, defaults.get(), TVKDEVMODE_PUBLIC_SIZE);
        return set ? 3 : -2;
    }
    if (in == nullptr)
        return -2;
    // An application's record vouches for its own two parts.
    WORD dmSize = 0, dmDriverExtra = 0;
    const std::span<const BYTE> head(reinterpret_cast<const BYTE*>(in),
                                     offsetof(DEVMODEW, dmDriverExtra) + 2);
    kav_get_u16le(head, offsetof(DEVMODEW, dmSize), &dmSize);
    kav_get_u16le(head, offsetof(DEVMODEW, dmDriverExtra), &dmDriverExtra);
    const DWORD inSize = std::min(cdm_GetOutsideRecordSize(dmSize, dmDriverExtra), kMaxIncomingBytes);
    switch (UpgradeDefaultDevmode(in, inSize, out, printerName, handle)) {
        case UPGRADE_DM_UPGRADED:
            return 1;
        case UPGRADE_DM_UNCHANGED:
            return 2;
        case UPGRADE_DM_DEFAULTS:
            return 3;
        default:
            return -2;
    }
}

// ---- The printer's current record and the own-record test ---------------------------------

LPBYTE wNTc_MakeEnvironment(HANDLE hPrinter, Finfo* handle, TVKDEVMODE* out, LPDWORD size, LPBOOL success) {
    if (success == nullptr)
        return nullptr;
    *success = FALSE;
    if (hPrinter == nullptr || handle == nullptr || out == nullptr || size == nullptr)
        return nullptr;
    PrinterInfoPtr info(MyGetPrinter(hPrinter, 2));
    if (info == nullptr)
        return nullptr;
    auto* printer = reinterpret_cast<PRINTER_INFO_2W*>(info.get());
    RecordPtr defaults;
    const TVKDEVMODE* current = reinterpret_cast<const TVKDEVMODE*>(printer->pDevMode);
    if (current == nullptr) {
        defaults = l_newRecord();
        if (!local_MakeDefaultRecord(handle, defaults.get(), printer->pPrinterName))
            return nullptr;
        current = defaults.get();
    }
    const int converted =
        CommonConvertDevmode(printer->pPrinterName, handle, current, out, size, CONVERT_DM_UPGRADE);
    if (converted < 1 || converted > 3)
        return nullptr;
    // The enforced preconfiguration goes onto a full record of ours: the caller's record
    // has only its 1548 bytes.
    RecordPtr full = l_newRecord();
    if (full == nullptr)
        return nullptr;
    std::memcpy(full.get(), out, TVKDEVMODE_PUBLIC_SIZE);
    PreConfig_SetAllDataToDDM(handle->preConfig, full.get(), nullptr, PRECONFIG_MODE_ENFORCED);
    std::memcpy(out, full.get(), TVKDEVMODE_PUBLIC_SIZE);
    printer->pDevMode = &out->dm;
    *success = TRUE;
    return info.release();
}

BOOL wNTc_IsDevmodeOurs(TVKDEVMODE* devmode) {
    if (devmode == nullptr)
        return FALSE;
    for (WORD id : {WORD(DDMID_SPECVERSION), WORD(DDMID_SIZE), WORD(DDMID_DRIVEREXTRA),
                    WORD(DDMID_PRIVDRIVERVERSION)}) {
        if (!cdmCheckData(nullptr, id, devmode, nullptr, 2))
            return FALSE;
    }
    return TRUE;
}

#endif // KAV_KERNEL
