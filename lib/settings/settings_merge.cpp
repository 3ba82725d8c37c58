// Settings check and merge: whether a record is the driver's own, single-value checks
// against the model, the merge of an application's record into the driver's, and the
// conversions that keep public fields and the private settings mirroring them in step.
#include <cstring>
#include <span>

#include "byte_order.h"
#include "settings/default_settings.h"
#include "settings/paper_matching.h"
#include "ddd/preconfig.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "settings/settings_merge.h"
#include "settings/typed_values.h"

namespace {

// One of these bits is enough to start the paper matching in local_AdjustDevmode.
constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
constexpr DWORD kResolutionBits = DM_PRINTQUALITY | DM_YRESOLUTION;

// Offsets of the two size words of the system devmode.
constexpr size_t kOffsetDmSize = offsetof(DEVMODEW, dmSize);
constexpr size_t kOffsetDmDriverExtra = offsetof(DEVMODEW, dmDriverExtra);

// A number setting: its value zero- or sign-extended by its type, and the type.
bool l_getNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD* value, WORD* type = nullptr) {
    DDMSLOT slot = 0;
    WORD t = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, devmode, printerData, &t, &size, &slot) != DDM_OK)
        return false;
    // For these two types the slot holds an address, which must not be converted as if it were the
    // value.
    if (t == DDM_TYPE_STRING || t == DDM_TYPE_LOGFONT)
        return false;
    *value = cdmDmConvertDWORD(t, &slot);
    if (type != nullptr)
        *type = t;
    return true;
}

// Writes a number in the setting's own type.
bool l_setNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value) {
    DWORD old = 0;
    WORD type = 0;
    // The old value is read only to learn the stored type. An id that cannot be read, or that is a
    // string or a font, is therefore refused before anything is written.
    if (!l_getNumber(id, devmode, printerData, &old, &type))
        return false;
    DDMSLOT slot = 0;
    // The number fills the first four bytes of the zeroed slot. With little-endian order its low
    // byte comes first, so a BYTE or WORD setting finds its value at the same address as a DWORD.
    std::memcpy(&slot, &value, sizeof value);
    return cdm_SetValue(id, devmode, printerData, DDM_SIZE_OF_TYPE, type, &slot) != FALSE;
}

// Changes dmFields by read, modify and write, so bits in neither argument survive. Clearing comes
// first: a bit given in both arguments ends up set.
bool l_orFields(TVKDEVMODE* devmode, PrinterData* printerData, DWORD set, DWORD clear = 0) {
    DWORD fields = 0;
    if (!l_getNumber(DDMID_FIELDS, devmode, printerData, &fields))
        return false;
    return l_setNumber(DDMID_FIELDS, devmode, printerData, (fields & ~clear) | set);
}

// 1 the check applies and the value passed, 0 it applies and failed, -1 the id has no
// check of that mode.
int l_fieldCheck(Finfo* handle, WORD id, WORD mode, WORD type, const DDMSLOT& slot) {
    const bool m2 = mode == CDM_MODE_CHECK, m16 = mode == CDM_MODE_PUBLIC_CHECK;
    const DWORD u = cdmDmConvertDWORD(type, &slot);
    // The signed view rejects values with the top bit set: a stored 0xFFFF reads as -1 and fails
    // the tests for more than 0.
    const SHORT s = SHORT(cdmDmConvertWORD(type, &slot));
    // On the two systems named here the ICM range test is waived. When the system cannot be
    // determined the lambda returns false, and the ICM check then fails instead of counting as not
    // applicable.
    const auto icmAny = [](bool* any) {
        WORD os = 0;
        if (osVer_GetOS(&os) != 1)
            return false;
        *any = os == QDLIB_OS_9X_40 || os == QDLIB_OS_NT_4;
        return true;
    };
    switch (id) {
        case DDMID_SPECVERSION:
            return m2 ? u == TVK_DM_SPECVERSION : -1;
        case DDMID_SIZE:
            // 220 is the size of a DEVMODEW and 1548 that of the whole settings record, so dmSize
            // may or may not count the private part.
            return m2 ? (u == 220 || u == 1548 || u == 212) : -1;
        case DDMID_DRIVEREXTRA:
            return m2 ? u == TVKDEVMODE_PRIVATE_SIZE : -1;
        case DDMID_ORIENTATION:
        case DDMID_COLOR:
            return (m2 || m16) ? (u == 1 || u == 2) : -1;
        case DDMID_SCALE:
            return (m2 || m16) ? s > 0 : -1;
        case DDMID_COPIES:
            // The full check reads the count unsigned and limits it to the model's maximum. The
            // public check asks only for a positive signed number: 500 copies pass there even if
            // the model allows 99.
            if (m2) {
                const WORD copies = cdmDmConvertWORD(type, &slot);
                return copies >= 1 && copies <= cdddGetMaxCopies(handle);
            }
            return m16 ? s > 0 : -1;
        // In the full check this id answers -1, which makes cdmCheckData look the source up among
        // the model's items.
        case DDMID_DEFAULTSOURCE:
            return m16 ? s > 0 : -1;
        case DDMID_DUPLEX:
            return m16 ? (u >= 1 && u <= 3) : -1;
        case DDMID_TTOPTION:
            return (m2 || m16) ? (u >= 1 && u <= 4) : -1;
        case DDMID_COLLATE:
            return (m2 || m16) ? (u == 0 || u == 1) : -1;
        case DDMID_ICMMETHOD:
        case DDMID_ICMINTENT: {
            if (!m2 && !m16)
                return -1;
            bool any = false;
            if (!icmAny(&any))
                return 0;
            // The highest accepted value is 4 for the method and 3 for the intent, so 4 passes for
            // one and fails for the other.
            return any || (u >= 1 && u <= (id == DDMID_ICMMETHOD ? 4u : 3u));
        }
        case DDMID_MEDIATYPE:
        case DDMID_DITHERTYPE:
            return m16 ? 1 : -1;
        case DDMID_PRIVDRIVERVERSION:
            return m2 ? u == TVK_DRIVER_VERSION : -1;
        // Ids without a rule are not rejected; -1 leaves the decision to the caller.
        default:
            return -1;
    }
}

// A copy of an outside record in a zeroed full-size block, read within its own sizes:
// the public header within dmSize, the private part within dmDriverExtra where
// cdm_GetOutsidePrivateOffset puts it.
TVKDEVMODE* l_copyOutsideRecord(const TVKDEVMODE* record) {
    // The caller owns the block and must release it with qdlib_MemFree. Whatever the input is too
    // short to supply stays zero.
    auto* copy = static_cast<TVKDEVMODE*>(qdlib_MemAlloc(TVKDEVMODE_FULL_SIZE));
    if (copy == nullptr)
        return nullptr;
    const auto* bytes = reinterpret_cast<const BYTE*>(record);
    WORD dmSize = 0, dmDriverExtra = 0;
    // These first 72 bytes are read before any size is known, so a record passed in must be at
    // least that long. dmSize lies at offset 68 and dmDriverExtra at 70.
    const std::span<const BYTE> head(bytes, kOffsetDmDriverExtra + 2);
    kav_get_u16le(head, kOffsetDmSize, &dmSize);
    kav_get_u16le(head, kOffsetDmDriverExtra, &dmDriverExtra);
    auto* out = reinterpret_cast<BYTE*>(copy);
    // The cap keeps a dmSize that includes the private part, such as 1548, from copying more than
    // the 220 header bytes here. A dmSize below 72 is raised to 72 by the copy that follows.
    const size_t publicBytes = dmSize < sizeof(DEVMODEW) ? dmSize : sizeof(DEVMODEW);
    // The two size words are always kept: they are what the size rules were read from.
    std::memcpy(out, bytes, publicBytes > kOffsetDmDriverExtra + 2 ? publicBytes : kOffsetDmDriverExtra + 2);
    const size_t privateBytes =
        dmDriverExtra < TVKDEVMODE_PRIVATE_SIZE ? dmDriverExtra : TVKDEVMODE_PRIVATE_SIZE;
    // The private part goes to offset 220 of the copy wherever it lay in the input, because the
    // field table counts on that place. With a dmSize of 212, bytes 212-219 stay zero and the
    // private part still starts at 220.
    std::memcpy(out + sizeof(DEVMODEW), bytes + cdm_GetOutsidePrivateOffset(dmSize), privateBytes);
    return copy;
}

// All five identity values must pass the full check. It expects a copy from l_copyOutsideRecord:
// in a foreign record with a short private part, the private ids then read zeros and not memory
// past its end.
bool l_isOwnCopy(Finfo* handle, TVKDEVMODE* copy, PrinterData* printerData) {
    static const WORD kIds[] = {DDMID_SPECVERSION, DDMID_SIZE, DDMID_DRIVEREXTRA, DDMID_PRIVDRIVERVERSION,
                                DDMID_MODELNAME};
    for (WORD id : kIds)
        if (!cdmCheckData(handle, id, copy, printerData, CDM_MODE_CHECK))
            return false;
    return true;
}

// Takes the resolution of the input: mode 2 the resolution pair when the model offers
// it, mode 16 dmPrintQuality into both resolution fields.
bool local_CheckAndModifyResolution(Finfo* handle, TVKDEVMODE* driver, TVKDEVMODE* input,
                                    PrinterData* printerData, WORD mode) {
    if (mode == CDM_MODE_CHECK) {
        DWORD pair = 0;
        if (!l_getNumber(DDMID_RESOLUTION, input, printerData, &pair))
            return false;
        // A resolution the model does not offer is no error: the driver's record keeps its own,
        // and its dmFields bits are not touched.
        if (!cdddSearchItemData(handle, DDMID_RESOLUTION, &pair))
            return true;
        if (!l_setNumber(DDMID_RESOLUTION, driver, printerData, pair))
            return false;
    } else if (mode == CDM_MODE_PUBLIC_CHECK) {
        DWORD quality = 0;
        if (!l_getNumber(DDMID_PRINTQUALITY, input, printerData, &quality))
            return false;
        // Negative qualities are the DMRES_ codes, such as -4 for DMRES_HIGH, and give no dots per
        // inch. They and 0 leave the driver's resolution as it is.
        if (SHORT(quality) <= 0)
            return true;
        if (!l_setNumber(DDMID_PRINTQUALITY, driver, printerData, quality) ||
            !l_setNumber(DDMID_YRESOLUTION, driver, printerData, quality))
            return false;
    } else {
        return false;
    }
    // Reached only after a resolution was written. Both bits are set even if the application set
    // just one, since both fields now hold values.
    return l_orFields(driver, printerData, kResolutionBits);
}

// Second half of the merge, run once the plain fields and dmFields are written. It stops at the
// first step that fails and does not take back what earlier steps wrote.
bool local_AdjustDevmode(Finfo* handle, TVKDEVMODE* driver, TVKDEVMODE* input, PrinterData* printerData,
                         HANDLE hPrinter, DWORD supported, DWORD inputFields, WORD mode) {
    const DWORD shared = supported & inputFields;
    // The paper is looked at when a supported paper field was set; the search then uses
    // every paper field the application set (the size fields are no supported field of
    // their own, yet a size given with the paper number decides).
    if ((shared & kPaperBits) != 0 &&
        !cdmCheckAndModifyPaper(handle, driver, input, printerData, hPrinter, inputFields))
        return false;
    if ((shared & kResolutionBits) != 0 &&
        !local_CheckAndModifyResolution(handle, driver, input, printerData, mode))
        return false;
    // The conversions run in two directions. TrueType option and paper source carry the public
    // values just merged into the private settings; colour, ICM method and the DM_SCALE bit are
    // derived from private settings. They must follow the merge, or they would work from the old
    // values.
    return cdmConvertTTOptionAndFontType(driver, printerData, DDMID_TTOPTION) &&
           cdmColorCapabilityTodmColor(driver, printerData) && cdmApplicationZoomToDmScale(driver) &&
           cdmDefaultSourceToInputBin(driver, printerData) && cdmIcmModeToIcmMethod(driver, printerData);
}

// Ties a dmFields bit to the setting id whose value is copied when that bit is set.
struct MergedField {
    DWORD bit;
    WORD id;
};
// Paper, resolution, colour and ICM method are absent on purpose of the loop that uses this list:
// local_AdjustDevmode matches the first two against the model and derives the other two from
// private settings.
const MergedField kMergedFields[] = {
    {DM_ORIENTATION, DDMID_ORIENTATION}, {DM_SCALE, DDMID_SCALE},
    {DM_COPIES, DDMID_COPIES},           {DM_DEFAULTSOURCE, DDMID_DEFAULTSOURCE},
    {DM_DUPLEX, DDMID_DUPLEX},           {DM_TTOPTION, DDMID_TTOPTION},
    {DM_COLLATE, DDMID_COLLATE},         {DM_ICMINTENT, DDMID_ICMINTENT},
    {DM_MEDIATYPE, DDMID_MEDIATYPE},     {DM_DITHERTYPE, DDMID_DITHERTYPE}};

// One dmFields bit with its availability per system. In flags, bits 1 and 2 are tested against the
// caller's mask, while bit 4 makes the field depend on usable ICM; 7 therefore means either mask,
// but only with ICM.
struct FieldTypeRow {
    DWORD bit;
    WORD id;
    WORD flags[4]; // 0x101, 0x102, 0x201, 0x202
};
// DM_FORMNAME has zeros in the first two columns, so it is not reported for the 9x systems.
// DM_PAPERLENGTH and DM_PAPERWIDTH have no row, so cdmGetFields does not return them for any mask.
const FieldTypeRow CdmFieldType[] = {{DM_ORIENTATION, DDMID_ORIENTATION, {3, 3, 3, 3}},
                                     {DM_PAPERSIZE, DDMID_PAPERSIZE, {3, 3, 3, 3}},
                                     {DM_SCALE, DDMID_SCALE, {3, 3, 3, 3}},
                                     {DM_COPIES, DDMID_COPIES, {3, 3, 3, 3}},
                                     {DM_DEFAULTSOURCE, DDMID_DEFAULTSOURCE, {3, 3, 3, 3}},
                                     {DM_PRINTQUALITY, DDMID_PRINTQUALITY, {3, 3, 3, 3}},
                                     {DM_COLOR, DDMID_COLOR, {3, 3, 3, 3}},
                                     {DM_DUPLEX, DDMID_DUPLEX, {3, 3, 3, 3}},
                                     {DM_YRESOLUTION, DDMID_YRESOLUTION, {3, 3, 3, 3}},
                                     {DM_TTOPTION, DDMID_TTOPTION, {3, 3, 3, 3}},
                                     {DM_COLLATE, DDMID_COLLATE, {3, 3, 3, 3}},
                                     {DM_FORMNAME, DDMID_FORMNAME, {0, 0, 3, 3}},
                                     {DM_ICMMETHOD, DDMID_ICMMETHOD, {7, 7, 7, 7}},
                                     {DM_ICMINTENT, DDMID_ICMINTENT, {7, 7, 7, 7}},
                                     {DM_MEDIATYPE, DDMID_MEDIATYPE, {7, 7, 7, 7}},
                                     {DM_DITHERTYPE, DDMID_DITHERTYPE, {7, 7, 7, 7}}};

} // namespace

// Check function with three answers: 1 passed, 0 failed, -1 no rule for this id in this mode. A
// missing context counts as failed. The model name is handled here because it needs the handle's
// text; other ids go to l_fieldCheck.
int cdmLocalCheck(Finfo* handle, WORD mode, WORD id, LPVOID context) {
    const auto* check = static_cast<const CdmCheckContext*>(context);
    if (check == nullptr)
        return 0;
    if (id == DDMID_MODELNAME) {
        if (mode != CDM_MODE_CHECK)
            return -1;
        WORD error = 0;
        LPWSTR model = cdddGetModelName(handle, &error);
        if (model == nullptr)
            return 0;
        const int same = cdmCompare(DDM_TYPE_STRING, model, reinterpret_cast<LPCWSTR>(check->value));
        // The name is an allocated string owned by this function, so it is released before the
        // result is returned.
        qdlib_MemFree(model);
        return same == 0 ? 1 : 0;
    }
    return l_fieldCheck(handle, id, mode, check->type, check->value);
}

// Checks one setting of a record. A value that cannot be read and an id that cdmSerchDmDataFuncTbl
// does not know both count as failed.
BOOL cdmCheckData(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD mode) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    if (entry == nullptr)
        return FALSE;
    // A local record with a function of its own answers the modes it lists; an id
    // without one, or a mode it does not list, is checked against the model's items.
    if (local_IsLocalFuncSupported(entry, mode) && entry->local->func != nullptr) {
        CdmCheckContext check{type, slot};
        const int checked = entry->local->func(handle, mode, id, &check);
        // Only a definite answer ends the check. A -1, as l_fieldCheck gives for the paper source
        // in the full check, falls through to the search of the model's items.
        if (checked >= 0)
            return checked == 1;
    }
    const LPCVOID value =
        type == DDM_TYPE_STRING || type == DDM_TYPE_LOGFONT ? reinterpret_cast<LPCVOID>(slot) : &slot;
    return cdddSearchItemData(handle, id, value);
}

// Tests a copy, so the caller's record is only read. FALSE also covers a null record and a failed
// allocation.
BOOL cdm_IsDevmode(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (devmode == nullptr)
        return FALSE;
    TVKDEVMODE* copy = l_copyOutsideRecord(devmode);
    if (copy == nullptr)
        return FALSE;
    const bool own = l_isOwnCopy(handle, copy, printerData);
    qdlib_MemFree(copy);
    return own;
}

// Ids outside the list pass with 1 unchecked. Of the merged fields that concerns media type and
// dither type, whose values are taken as the application gives them.
int cdmPublicDataCheck(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD mode) {
    static const WORD kChecked[] = {DDMID_COPIES,   DDMID_DEFAULTSOURCE, DDMID_DUPLEX, DDMID_ORIENTATION,
                                    DDMID_TTOPTION, DDMID_ICMMETHOD,     DDMID_COLOR,  DDMID_SCALE,
                                    DDMID_COLLATE,  DDMID_ICMINTENT};
    for (WORD c : kChecked)
        if (c == id)
            return cdmCheckData(handle, id, devmode, printerData, mode) ? 1 : 0;
    return 1;
}

// Collects the dmFields bits for the running system whose flags share a bit with mask. The result
// is set to 0 first, so after a failure the caller finds no fields and not an old value.
BOOL cdmGetFields(Finfo* handle, DWORD* fields, WORD mask) {
    if (fields == nullptr)
        return FALSE;
    *fields = 0;
    WORD os = 0;
    if (osVer_GetOS(&os) != 1)
        return FALSE;
    // The system selects one of the four flag columns of CdmFieldType; an unlisted system fails,
    // as there is no column to read.
    int column = -1;
    switch (os) {
        case QDLIB_OS_9X_40:
            column = 0;
            break;
        case QDLIB_OS_9X_LATER:
            column = 1;
            break;
        case QDLIB_OS_NT_4:
            column = 2;
            break;
        case QDLIB_OS_NT_5:
            column = 3;
            break;
        default:
            return FALSE;
    }
    WORD icmOut = 0;
    const int icm = osVer_IsAvaliableICM(&icmOut);
    if (icm < 0)
        return FALSE;
    const WORD icmVersion = cdddGetICMVersion(handle);
    // Both sides must support ICM: the system must answer 1, and the model's version must be
    // neither 0 nor 0xFFFF.
    const bool icmUsable = icm == 1 && icmVersion >= 1 && icmVersion <= 0xFFFE;
    DWORD result = 0;
    for (const FieldTypeRow& row : CdmFieldType) {
        const WORD flags = row.flags[column];
        if ((flags & mask) == 0)
            continue;
        // For example, with mask 1 on NT 5 and no usable ICM, DM_FORMNAME (flags 3) is kept and
        // DM_MEDIATYPE (flags 7) is dropped.
        if ((flags & 4) != 0 && !icmUsable)
            continue;
        result |= row.bit;
    }
    *fields = result;
    return TRUE;
}

// Merges an application's record into driverDevmode in place and returns 1 on success. A null
// input is a success that changes nothing, and not even the enforced presets are applied then.
// After a 0 the driver's record may be partly changed.
int cdm_ModifyDevmode(Finfo* handle, TVKDEVMODE* driverDevmode, TVKDEVMODE* inputDevmode,
                      PrinterData* printerData, HANDLE hPrinter, WORD mode) {
    if (driverDevmode == nullptr || printerData == nullptr)
        return 0;
    if (inputDevmode == nullptr)
        return 1;
    // Every read of the input goes to a copy bounded by its own sizes.
    TVKDEVMODE* input = l_copyOutsideRecord(inputDevmode);
    if (input == nullptr)
        return 0;
    int result = 0;
    // The loop runs once; it lets each failure break out to the single release of the copy below.
    do {
        const bool own = l_isOwnCopy(handle, input, printerData);
        // Only the driver's own record has a private part with this layout, so it is taken over
        // whole. For a foreign record the driver's private settings stay and just the public
        // fields are considered.
        if (own)
            std::memcpy(reinterpret_cast<BYTE*>(driverDevmode) + sizeof(DEVMODEW),
                        reinterpret_cast<BYTE*>(input) + sizeof(DEVMODEW), TVKDEVMODE_PRIVATE_SIZE);
        DWORD inputFields = 0, driverFields = 0, supported = 0;
        if (!l_getNumber(DDMID_FIELDS, input, printerData, &inputFields) ||
            !l_getNumber(DDMID_FIELDS, driverDevmode, printerData, &driverFields) ||
            !cdmGetFields(handle, &supported, CDM_FIELDS_SETTABLE))
            break;
        if (own) {
            DWORD zoom = 0;
            if (!l_getNumber(DDMID_APPLICATIONZOOM, input, printerData, &zoom))
                break;
            // With the application zoom off, the dmScale in the driver's own record is not a
            // request, so removing the bit keeps the loop below from copying it.
            if (zoom == 0)
                supported &= ~DWORD(DM_SCALE);
        }
        bool failed = false;
        for (const MergedField& f : kMergedFields) {
            // A field is merged only if the system supports it and the application marked it as
            // set.
            if ((supported & inputFields & f.bit) == 0)
                continue;
            // A value that fails its check is skipped without failing the merge: the driver's
            // record keeps its value and its dmFields bit.
            if (cdmPublicDataCheck(handle, input, printerData, f.id, mode) != 1)
                continue;
            DDMSLOT slot = 0;
            WORD type = 0;
            DWORD size = 0;
            if (ddm_GetValue(f.id, input, printerData, &type, &size, &slot) != DDM_OK ||
                ddm_SetValue(f.id, driverDevmode, printerData, type, size, &slot) != DDM_OK) {
                failed = true;
                break;
            }
            driverFields |= f.bit;
        }
        // Written before the adjustment, because the steps there change dmFields themselves.
        // Writing driverFields after them would undo bits such as DM_COLOR or a cleared DM_SCALE.
        if (failed || !l_setNumber(DDMID_FIELDS, driverDevmode, printerData, driverFields))
            break;
        result = local_AdjustDevmode(handle, driverDevmode, input, printerData, hPrinter, supported,
                                     inputFields, mode)
                     ? 1
                     : 0;
        // Enforced presets go in last so that they override what was merged. They are applied even
        // when the adjustment failed, and they do not alter the result.
        if (handle != nullptr && handle->preConfig != nullptr)
            PreConfig_SetAllDataToDDM(handle->preConfig, driverDevmode, printerData, PRECONFIG_MODE_ENFORCED);
    } while (false);
    qdlib_MemFree(input);
    return result;
}

// ---- Conversions ------------------------------------------------------------------------

BOOL cdmConvertInputBinAndDefaultSource(TVKDEVMODE* devmode, PrinterData* printerData, DWORD noCopyValue,
                                        WORD sourceId, WORD targetId) {
    DWORD link = 0, source = 0;
    // The link setting decides whether the public source and the private tray follow each other.
    // When it is 0 nothing is copied, and that counts as success.
    if (!l_getNumber(DDMID_TRAYLINK, devmode, printerData, &link))
        return FALSE;
    if (link == 0)
        return TRUE;
    if (!l_getNumber(sourceId, devmode, printerData, &source))
        return FALSE;
    // One source value has no counterpart on the other side; it leaves the target unchanged.
    if (source == noCopyValue)
        return TRUE;
    return l_setNumber(targetId, devmode, printerData, source);
}

// A tray value of 258 is not carried over, so dmDefaultSource keeps what it had.
BOOL cdmInputBinToDefaultSource(TVKDEVMODE* devmode, PrinterData* printerData) {
    return cdmConvertInputBinAndDefaultSource(devmode, printerData, 258, DDMID_INPUTTRAY,
                                              DDMID_DEFAULTSOURCE);
}

// The reverse direction, used after a merge. 15 is DMBIN_FORMSOURCE, which names no particular
// tray, so the private tray setting stays.
BOOL cdmDefaultSourceToInputBin(TVKDEVMODE* devmode, PrinterData* printerData) {
    return cdmConvertInputBinAndDefaultSource(devmode, printerData, 15, DDMID_DEFAULTSOURCE, DDMID_INPUTTRAY);
}

BOOL cdmGetColorFromColorCapability(WORD type345, WORD type270, LPCVOID value345, LPCVOID value270,
                                    SHORT* dmColor) {
    if (value345 == nullptr || value270 == nullptr || dmColor == nullptr)
        return FALSE;
    // Monochrome needs both values to be 1. A capability of 2 with colour mode 1 gives 2, which is
    // DMCOLOR_COLOR.
    const bool mono = cdmDmConvertDWORD(type345, value345) == 1 && cdmDmConvertDWORD(type270, value270) == 1;
    *dmColor = mono ? 1 : 2;
    return TRUE;
}

BOOL cdmColorCapabilityTodmColor(TVKDEVMODE* devmode, PrinterData* printerData) {
    DDMSLOT v345 = 0, v270 = 0;
    WORD t345 = 0, t270 = 0;
    DWORD size = 0;
    if (ddm_GetValue(DDMID_COLORCAPABILITY, devmode, printerData, &t345, &size, &v345) != DDM_OK ||
        ddm_GetValue(DDMID_COLORMODE, devmode, printerData, &t270, &size, &v270) != DDM_OK)
        return FALSE;
    SHORT color = 0;
    if (!cdmGetColorFromColorCapability(t345, t270, &v345, &v270, &color))
        return FALSE;
    // DM_COLOR is set whatever the input's dmFields said, since dmColor now mirrors the private
    // settings.
    return l_setNumber(DDMID_COLOR, devmode, printerData, DWORD(color)) &&
           l_orFields(devmode, printerData, DM_COLOR);
}

BOOL cdmConvertTTOptionAndFontType(TVKDEVMODE* devmode, PrinterData* printerData, WORD sourceId) {
    DWORD ttOption = 0, fontType = 0;
    if (sourceId == DDMID_TTOPTION) {
        if (!l_getNumber(DDMID_TTOPTION, devmode, printerData, &ttOption) ||
            !l_getNumber(DDMID_TRUETYPEHANDLING, devmode, printerData, &fontType))
            return FALSE;
        // Option 1 (DMTT_BITMAP) forces handling 1. Other options only distinguish zero from
        // nonzero: with option 3 an old handling of 1 becomes 2, while 0 stays 0.
        const DWORD value = ttOption == 1 ? 1 : (fontType != 0 ? 2 : 0);
        return l_setNumber(DDMID_TRUETYPEHANDLING, devmode, printerData, value);
    }
    if (sourceId == DDMID_TRUETYPEHANDLING) {
        if (!l_getNumber(DDMID_TRUETYPEHANDLING, devmode, printerData, &fontType))
            return FALSE;
        // Handling 1 becomes DMTT_BITMAP and all else DMTT_SUBDEV (3). Handling 0 and 2 both give
        // 3, yet converting back restores each, because the other branch looks at the handling
        // still stored.
        return l_setNumber(DDMID_TTOPTION, devmode, printerData, fontType == 1 ? 1 : 3);
    }
    return FALSE;
}

BOOL cdmIcmModeToIcmMethod(TVKDEVMODE* devmode, PrinterData* printerData) {
    DWORD icmMode = 0;
    if (!l_getNumber(DDMID_ICMMODE, devmode, printerData, &icmMode))
        return FALSE;
    // Mode 3 maps to method 2 (DMICMMETHOD_SYSTEM), other modes to 1 (DMICMMETHOD_NONE). The field
    // bit is set in both cases.
    return l_setNumber(DDMID_ICMMETHOD, devmode, printerData, icmMode == 3 ? 2 : 1) &&
           l_orFields(devmode, printerData, DM_ICMMETHOD);
}

// Makes the DM_SCALE bit follow the zoom setting and leaves dmScale alone. In a merge it runs
// after the fields are copied, so a zoom other than 1 clears the bit even if a scale was just
// taken over.
BOOL cdmApplicationZoomToDmScale(TVKDEVMODE* devmode) {
    DWORD zoom = 0;
    if (!l_getNumber(DDMID_APPLICATIONZOOM, devmode, nullptr, &zoom))
        return FALSE;
    return zoom == 1 ? l_orFields(devmode, nullptr, DM_SCALE) : l_orFields(devmode, nullptr, 0, DM_SCALE);
}

// Switches the length and width bits together, so that a custom size is announced with both
// dimensions or not at all; the dimensions themselves stay.
BOOL cdmEnableDmPaperWidthLength(TVKDEVMODE* devmode) {
    DWORD enabled = 0;
    if (!l_getNumber(DDMID_PAPERWIDTHLENGTH, devmode, nullptr, &enabled))
        return FALSE;
    const DWORD bits = DM_PAPERLENGTH | DM_PAPERWIDTH;
    return enabled == 1 ? l_orFields(devmode, nullptr, bits) : l_orFields(devmode, nullptr, 0, bits);
}

// Rebuilds the mask of object kinds that have an adjustment other than 0: 1 for text, 2 for
// graphics, 4 for images. It must run again after an adjustment value changes, or the mask goes
// stale.
BOOL cdmAdjustObjectSet(TVKDEVMODE* devmode, PrinterData* printerData) {
    DWORD perKind = 0;
    if (!l_getNumber(DDMID_ADJUSTEACHOBJECT, devmode, printerData, &perKind))
        return FALSE;
    // The return value reports whether the three reads worked, and the answer itself goes to any,
    // so a failed read is not mistaken for no adjustment.
    const auto anySet = [&](WORD a, WORD b, WORD c, bool* any) {
        DWORD va = 0, vb = 0, vc = 0;
        if (!l_getNumber(a, devmode, printerData, &va) || !l_getNumber(b, devmode, printerData, &vb) ||
            !l_getNumber(c, devmode, printerData, &vc))
            return false;
        *any = va != 0 || vb != 0 || vc != 0;
        return true;
    };
    DWORD mask = 0;
    bool any = false;
    // With separate adjustments each kind adds its own bit: a contrast set for graphics and a
    // lightness for images give 2 + 4 = 6.
    if (perKind == 1) {
        if (!anySet(DDMID_LIGHTNESS_TEXT, DDMID_SATURATION_TEXT, DDMID_CONTRAST_TEXT, &any))
            return FALSE;
        mask |= any ? 1 : 0;
        if (!anySet(DDMID_LIGHTNESS_GRAPHICS, DDMID_SATURATION_GRAPHICS, DDMID_CONTRAST_GRAPHICS, &any))
            return FALSE;
        mask |= any ? 2 : 0;
        if (!anySet(DDMID_LIGHTNESS_IMAGE, DDMID_SATURATION_IMAGE, DDMID_CONTRAST_IMAGE, &any))
            return FALSE;
        mask |= any ? 4 : 0;
    } else {
        // Common values apply to all three kinds, so one nonzero value marks them all with 7.
        if (!anySet(DDMID_LIGHTNESS_ALL, DDMID_SATURATION_ALL, DDMID_CONTRAST_ALL, &any))
            return FALSE;
        mask = any ? 7 : 0;
    }
    return l_setNumber(DDMID_OBJECTKINDMASK, devmode, printerData, mask);
}

int cdmGetPrinterColor(Finfo* handle) {
    return cdddGetPrinterColor(handle);
}
