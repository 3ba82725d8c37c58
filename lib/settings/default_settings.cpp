// The default lists, the built-in defaults and the builder of the default settings
// record.
#include "settings/default_settings.h"

#include <cstring>

#include "ddd/preconfig.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"
#include "settings/settings_merge.h"
#include "printer_data/stamp_defaults.h"

// The leading 1 sets the flag bit that l_defaultDataInfo tests before it takes a constant; without
// it the record's function would be tried instead.
const CdmSetDataConst SetDataPrinterDataSize = {1, DDM_TYPE_WORD, DDM_SIZE_OF_TYPE, PRINTERDATA_SIZE};
const CdmSetDataConst SetDataDmStructVersion = {1, DDM_TYPE_WORD, DDM_SIZE_OF_TYPE, TVK_STRUCT_VERSION};
const CdmSetDataConst SetDataDocPropType = {1, DDM_TYPE_BYTE, DDM_SIZE_OF_TYPE, 0};

namespace {

constexpr DDMSLOT kPaperA4 = 9; // the paper whose size user papers start with
constexpr DWORD kDeviceNameBytes = 64;
// The 64 bytes hold 32 characters; copying at most 31 leaves the last one as the NUL.
constexpr DWORD kDeviceNameChars = 31;
constexpr DWORD kStampNameBytes = 66;
constexpr DWORD kFaceNameBytes = 64;
constexpr DWORD kUserPaperNameBytes = 30;

// A zero-filled block of bytes, or NULL.
LPWSTR l_newString(DWORD bytes) {
    auto* block = static_cast<LPWSTR>(qdlib_MemAlloc(bytes));
    if (block != nullptr)
        std::memset(block, 0, bytes);
    return block;
}

// The dmFields bits a default record announces.
BOOL l_getFields(Finfo* handle, DWORD* fields) {
    return cdmGetFields(handle, fields, CDM_FIELDS_DEFAULT);
}

// Stores a number through the context's output pointers. The size is left to cdmSetParamSize,
// which works it out from the type.
BOOL l_number(LPVOID context, DWORD value, WORD type) {
    return cdmSetParamDefaultData(DDMSLOT(value), type, DDM_SIZE_OF_TYPE, context);
}

// Takes over the text: on success it belongs to whoever receives the default, on failure it is
// freed here, so a caller must not free it after this call. NULL is accepted and answers FALSE,
// which lets callers pass the result of an allocation or a name lookup straight in.
BOOL l_string(LPVOID context, LPWSTR text, DWORD bytes) {
    if (text == nullptr)
        return FALSE;
    if (!cdmSetParamDefaultData(reinterpret_cast<DDMSLOT>(text), DDM_TYPE_STRING, bytes, context)) {
        qdlib_MemFree(text);
        return FALSE;
    }
    return TRUE;
}

// The default of another setting through its own entry (local, description,
// preconfiguration); FALSE when it has none.
BOOL l_defaultOf(Finfo* handle, WORD id, DDMSLOT* value, LPWORD type) {
    // An unknown id gives a NULL entry, which cdmGetDefaultDataInfo refuses. As the lookup may run
    // l_defaultFunc again, a setting asked for here must not itself depend on the one that asks,
    // or the calls would recurse without end.
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    DWORD size = 0;
    WORD error = 0;
    *value = 0;
    *type = 0;
    if (!cdmGetDefaultDataInfo(handle, nullptr, nullptr, entry, value, type, &size, &error))
        return FALSE;
    // Callers use the value as a number, so a string or font, whose slot holds a pointer to a
    // block, is released here and counts as no default.
    const bool number = *type != DDM_TYPE_STRING && *type != DDM_TYPE_LOGFONT;
    if (!number) {
        cdmGetDefaultDataFree(entry, value, *type);
        return FALSE;
    }
    return TRUE;
}

// Makes the defaults that have to be computed or allocated. The result goes out through the
// context, not the return value, which only tells whether one was made. User paper ids are handled
// by range first and the single ids by the switch; an id in neither answers FALSE.
BOOL l_defaultFunc(Finfo* handle, WORD mode, WORD id, LPVOID context) {
    if (mode != CDM_LOCAL_DEFAULT || context == nullptr)
        return FALSE;
    const auto* ctx = static_cast<const CdmDefaultContext*>(context);
    WORD error = 0;
    if (id >= DDMID_USERPAPERNAME_FIRST && id <= DDMID_USERPAPERNAME_LAST) {
        LPWSTR name = l_newString(kUserPaperNameBytes);
        if (name == nullptr)
            return FALSE;
        // The names are numbered from 0 by their distance from the first id, and the 30 bytes are
        // passed on as 15 characters.
        if (!qdLib_GetUsrDefPap_DefaultName(WORD(id - DDMID_USERPAPERNAME_FIRST), name,
                                            int(kUserPaperNameBytes / sizeof(WCHAR)))) {
            qdlib_MemFree(name);
            return FALSE;
        }
        return l_string(context, name, kUserPaperNameBytes);
    }
    // User paper widths, then lengths: those of A4, looked up once for the record.
    if (id >= DDMID_USERPAPERWIDTH_FIRST && id < DDMID_USERPAPERNAME_FIRST) {
        CdmPaperSize a4{};
        // ctx->a4 is NULL when a single default is asked for, and the size is then looked up on
        // each call. During a whole record the first user paper setting fills it and the others
        // reuse it. A failed lookup is not kept, so the next one tries again.
        if (ctx->a4 != nullptr && ctx->a4->known) {
            a4 = *ctx->a4;
        } else {
            if (!cdddGetPaperSize(handle, DDMID_PAPERSIZE, &kPaperA4, &a4.width, &a4.length, nullptr, nullptr,
                                  &error))
                return FALSE;
            a4.known = TRUE;
            if (ctx->a4 != nullptr)
                *ctx->a4 = a4;
        }
        return l_number(context, id < DDMID_USERPAPERLENGTH_FIRST ? a4.width : a4.length, DDM_TYPE_WORD);
    }
    switch (id) {
        case DDMID_DEVICENAME: {
            LPWSTR name = l_newString(kDeviceNameBytes);
            if (name == nullptr)
                return FALSE;
            // The block starts as zeros, so the copy needs no NUL of its own, and a NULL device
            // name gives an empty string rather than a failure.
            for (DWORD i = 0; ctx->deviceName != nullptr && i < kDeviceNameChars && ctx->deviceName[i] != 0;
                 ++i)
                name[i] = ctx->deviceName[i];
            return l_string(context, name, kDeviceNameBytes);
        }
        case DDMID_SPECVERSION:
            return l_number(context, TVK_DM_SPECVERSION, DDM_TYPE_WORD);
        case DDMID_SIZE:
            return l_number(context, TVK_DM_SIZE, DDM_TYPE_WORD);
        case DDMID_DRIVEREXTRA:
            return l_number(context, TVKDEVMODE_PRIVATE_SIZE, DDM_TYPE_WORD);
        case DDMID_FIELDS: {
            DWORD fields = 0;
            if (!l_getFields(handle, &fields))
                return FALSE;
            // DM_SCALE says that the application's scale counts, which the application zoom
            // (1324) decides: the merge and a sheet's apply keep the two in step, so the
            // default does too, and merging a default record into itself changes nothing.
            DDMSLOT zoom = 0;
            WORD zoomType = 0;
            // A zoom setting without a usable default is treated like a zoom other than 1, so
            // DM_SCALE is cleared for it as well.
            if (!l_defaultOf(handle, DDMID_APPLICATIONZOOM, &zoom, &zoomType) || DWORD(zoom) != 1)
                fields &= ~DWORD(DM_SCALE);
            return l_number(context, fields, DDM_TYPE_DWORD);
        }
        case DDMID_PAPERLENGTH:
        case DDMID_PAPERWIDTH: {
            WORD width = 0, length = 0;
            if (!cdddGetDefaultPaperSize(handle, DDMID_PAPERSIZE, &width, &length, &error))
                return FALSE;
            return l_number(context, id == DDMID_PAPERLENGTH ? length : width, DDM_TYPE_SHORT);
        }
        case DDMID_COPIES:
            return l_number(context, 1, DDM_TYPE_SHORT);
        case DDMID_COLOR: {
            DDMSLOT v270 = 0, v345 = 0;
            WORD t270 = 0, t345 = 0;
            if (!l_defaultOf(handle, DDMID_COLORMODE, &v270, &t270) ||
                !l_defaultOf(handle, DDMID_COLORCAPABILITY, &v345, &t345))
                return FALSE;
            // Gives 1 only when both defaults are 1; 1 with 0, for instance, gives 2. If either
            // default cannot be had, the setting fails instead of falling back to 2.
            return l_number(context, v270 == 1 && v345 == 1 ? 1 : 2, DDM_TYPE_SHORT);
        }
        case DDMID_FORMNAME: {
            // The name comes with no byte count, so DDM_SIZE_OF_TYPE leaves the size to
            // cdmSetParamSize. A NULL name makes l_string answer FALSE.
            LPWSTR name = cdddGetDefaultPaperName(handle, DDMID_PAPERSIZE, &error);
            return l_string(context, name, DDM_SIZE_OF_TYPE);
        }
        case DDMID_ICMMETHOD:
            return l_number(context, 1, DDM_TYPE_DWORD);
        case DDMID_PRIVDRIVERVERSION:
        case DDMID_PD_DRIVERVERSION:
            return l_number(context, TVK_DRIVER_VERSION, DDM_TYPE_WORD);
        case DDMID_MODELNAME:
            return l_string(context, cdddGetModelName(handle, &error), DDM_SIZE_OF_TYPE);
        case DDMID_STAMPNAME2:
            return l_string(context, l_newString(kStampNameBytes), kStampNameBytes);
        case DDMID_STAMPFACENAME:
            return l_string(context, l_newString(kFaceNameBytes), kFaceNameBytes);
#ifdef KAV_KERNEL
        // The graphics library has no default header font: a default record built
        // there ends the walk of its list at 357.
        case DDMID_HFFONT:
        case DDMID_HFFACENAME:
            return FALSE;
#else
        case DDMID_HFFONT: {
            auto* font = static_cast<LOGFONTW*>(qdlib_MemAlloc(sizeof(LOGFONTW)));
            if (font == nullptr)
                return FALSE;
            // Once stored, the font block belongs to the receiver of the default; it is freed here
            // only when filling or storing it failed.
            if (!SetDefaultHeaderLogFont(font) ||
                !cdmSetParamDefaultData(reinterpret_cast<DDMSLOT>(font), DDM_TYPE_LOGFONT, DDM_SIZE_OF_TYPE,
                                        context)) {
                qdlib_MemFree(font);
                return FALSE;
            }
            return TRUE;
        }
        case DDMID_HFFACENAME: {
            LOGFONTW font{};
            LPWSTR face = l_newString(kFaceNameBytes);
            if (face == nullptr || !SetDefaultHeaderLogFont(&font)) {
                qdlib_MemFree(face);
                return FALSE;
            }
            // Copies 62 bytes, or 31 characters, so the last character of the zeroed block stays
            // as the NUL even if the font's name fills its field.
            std::memcpy(face, font.lfFaceName, kFaceNameBytes - sizeof(WCHAR));
            return l_string(context, face, kFaceNameBytes);
        }
#endif
        default:
            return FALSE;
    }
}

// The default in mode 1, the field's own check in the check modes.
BOOL l_defaultOrCheck(Finfo* handle, WORD mode, WORD id, LPVOID context) {
    // One function serves records that both compute a default and have checks; the context is
    // passed on unchanged, so its meaning depends on the mode.
    return mode == CDM_LOCAL_DEFAULT ? l_defaultFunc(handle, mode, id, context)
                                     : cdmLocalCheck(handle, mode, id, context);
}

// The modes are bits, and local_IsLocalFuncSupported tests a record's mask for the one requested.
constexpr WORD kChecks = CDM_LOCAL_CHECK | CDM_LOCAL_PUBLIC_CHECK;
constexpr WORD kDefaultAndChecks = CDM_LOCAL_DEFAULT | kChecks;

// Each record holds a constant, a function and the modes it serves. The mode mask decides where a
// default comes from: a record without CDM_LOCAL_DEFAULT, such as kChecksOnly, keeps its local
// check while the default is still taken from the description.
const CdmLocalRecord kFuncDefault = {nullptr, l_defaultFunc, CDM_LOCAL_DEFAULT};
const CdmLocalRecord kFuncDefaultChecked = {nullptr, l_defaultOrCheck, kDefaultAndChecks};
const CdmLocalRecord kStructVersion = {&SetDataDmStructVersion, nullptr, kDefaultAndChecks};
const CdmLocalRecord kPrinterDataSize = {&SetDataPrinterDataSize, nullptr, CDM_LOCAL_DEFAULT};
const CdmLocalRecord kDocPropType = {&SetDataDocPropType, nullptr, CDM_LOCAL_DEFAULT};
const CdmLocalRecord kChecksOnly = {nullptr, cdmLocalCheck, kChecks};

// The local record of an id, or NULL when the id takes the description's default.
const CdmLocalRecord* l_localRecord(WORD id) {
    // Covers user paper widths, lengths and names with one test, which holds as long as their ids
    // stay in one unbroken range.
    if (id >= DDMID_USERPAPERWIDTH_FIRST && id <= DDMID_USERPAPERNAME_LAST)
        return &kFuncDefault;
    switch (id) {
        case DDMID_DRIVERVERSION:
        case DDMID_STRUCTVERSION:
        case DDMID_NONDEV_STRUCTVERSION:
        case DDMID_PD_STRUCTVERSION:
            return &kStructVersion;
        case DDMID_PD_RECORDSIZE:
            return &kPrinterDataSize;
        case DDMID_DOCPROPTYPE:
        case DDMID_DOCPROPTYPE2:
            return &kDocPropType;
        case DDMID_SPECVERSION:
        case DDMID_SIZE:
        case DDMID_DRIVEREXTRA:
        case DDMID_PRIVDRIVERVERSION:
        case DDMID_MODELNAME:
        case DDMID_COPIES:
        case DDMID_COLOR:
        case DDMID_ICMMETHOD:
            return &kFuncDefaultChecked;
        case DDMID_DEVICENAME:
        case DDMID_FIELDS:
        case DDMID_PAPERLENGTH:
        case DDMID_PAPERWIDTH:
        case DDMID_FORMNAME:
        case DDMID_STAMPNAME2:
        case DDMID_STAMPFACENAME:
        case DDMID_HFFONT:
        case DDMID_HFFACENAME:
        case DDMID_PD_DRIVERVERSION:
            return &kFuncDefault;
        case DDMID_ORIENTATION:
        case DDMID_SCALE:
        case DDMID_DEFAULTSOURCE:
        case DDMID_DUPLEX:
        case DDMID_TTOPTION:
        case DDMID_COLLATE:
        case DDMID_ICMINTENT:
        case DDMID_MEDIATYPE:
        case DDMID_DITHERTYPE:
            return &kChecksOnly;
        default:
            return nullptr;
    }
}

// Ids of the field table that are never defaulted and stay 0.
bool l_neverDefaulted(WORD id) {
    // An id listed here gets no entry at all, so cdmSerchDmDataFuncTbl answers NULL for it and
    // cdmGetDefaultData answers -1.
    return id == 20 || id == 21 || id == 304 || id == 309 || id == 310 || (id >= 312 && id <= 319) ||
           id == 329 || (id >= 362 && id <= 372) || id == 442 || id == 1295 || (id >= 5633 && id <= 5654) ||
           (id >= 6190 && id <= 6219);
}

// The list kind of each row of the field table, in its order.
constexpr WORD kKindOfFieldRow[DDM_FIELD_RANGE_COUNT] = {5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3, 4};

// Room for the entries of all kinds together. l_makeLists stops adding when it is reached, so a
// field table that grows past this number loses its last ids unless the number grows too.
constexpr WORD kMaxEntries = 724;

// All lists lie one after another in entries: kind k owns the count[k] entries from first[k]. The
// id span is that of the whole table row, so it also takes in ids that were left out as never
// defaulted.
struct DefaultLists {
    CdmDmDataFuncEntry entries[kMaxEntries];
    WORD first[CDM_LIST_END]; // of each kind in entries
    WORD count[CDM_LIST_END];
    WORD area[CDM_LIST_END];
    WORD firstId[CDM_LIST_END], lastId[CDM_LIST_END]; // the span of the kind
};

// The lists, made once from the field table: every id of a row in the row's order,
// without the ids that are never defaulted.
DefaultLists l_makeLists() {
    DefaultLists lists{};
    WORD used = 0;
    for (WORD kind = 0; kind < CDM_LIST_END; ++kind) {
        // Looks kKindOfFieldRow up backwards, from kind to row: kind 0 is found at row 7 and kind
        // 5 at row 0. The lists thus come in the order of the kinds, not of the rows.
        WORD row = 0;
        while (row < DDM_FIELD_RANGE_COUNT && kKindOfFieldRow[row] != kind)
            ++row;
        WORD area = 0;
        lists.first[kind] = used;
        // A kind skipped here keeps count 0, which makes the search pass over it and the record
        // builder find nothing to do.
        if (dmGetDevmodeTableKind(row, &area) != 1)
            continue;
        lists.area[kind] = area;
        lists.firstId[kind] = aId_FuncTbl[row].firstId;
        lists.lastId[kind] = aId_FuncTbl[row].lastId;
        // n counts the positions in the row and used the entries kept. They drift apart when an id
        // is left out, so neither can stand in for the other. Id 0 marks the end of the row.
        for (WORD n = 0; used < kMaxEntries; ++n) {
            const WORD id = dmGetDevmodeDdmID(row, n);
            if (id == 0)
                break;
            if (l_neverDefaulted(id))
                continue;
            lists.entries[used++] = {id, l_localRecord(id)};
            ++lists.count[kind];
        }
    }
    return lists;
}

const DefaultLists& l_lists() {
    // Built on the first call and kept until the program ends, so the entry pointers handed out
    // from it stay valid and need no release.
    static const DefaultLists lists = l_makeLists();
    return lists;
}

} // namespace

// ---- Record memory ---------------------------------------------------------------------

DWORD dmGetSizeTVKDEVMODE(WORD kind) {
    // Any kind other than the public one gets the full size. Creating, copying and clearing all
    // take their size from here, so a record must be used with the kind it was made with: clearing
    // a public block as a full one would write past its end.
    return kind == TVKDEVMODE_KIND_PUBLIC ? TVKDEVMODE_PUBLIC_SIZE : TVKDEVMODE_FULL_SIZE;
}

TVKDEVMODE* dmCreateTVKDEVMODE(WORD kind) {
    const DWORD size = dmGetSizeTVKDEVMODE(kind);
    auto* record = static_cast<TVKDEVMODE*>(qdlib_MemAlloc(size));
    if (record != nullptr)
        std::memset(record, 0, size);
    return record;
}

void dmDeleteTVKDEVMODE(TVKDEVMODE* devmode) {
    if (devmode != nullptr)
        qdlib_MemFree(devmode);
}

BOOL dmCopyTVKDEVMODE(TVKDEVMODE* destination, const TVKDEVMODE* source, WORD kind) {
    if (destination == nullptr || source == nullptr)
        return FALSE;
    // memmove allows the two records to overlap or to be the same.
    std::memmove(destination, source, dmGetSizeTVKDEVMODE(kind));
    return TRUE;
}

int dmZeroClearTVKDEVMODE(TVKDEVMODE* devmode, WORD kind) {
    if (devmode != nullptr)
        std::memset(devmode, 0, dmGetSizeTVKDEVMODE(kind));
    return 0;
}

LPBYTE cdm_GetPrivateDataAddr(TVKDEVMODE* devmode) {
    return devmode != nullptr ? reinterpret_cast<LPBYTE>(devmode) + TVK_DM_SIZE : nullptr;
}

DWORD cdm_GetExtraSize() {
    return TVKDEVMODE_PUBLIC_SIZE - TVK_DM_SIZE;
}

DWORD cdm_GetOutsidePrivateOffset(WORD dmSize) {
    // The smaller of the two sizes: a dmSize below TVK_DM_SIZE is used as it is, a larger one is
    // cut to TVK_DM_SIZE.
    return dmSize < TVK_DM_SIZE ? dmSize : TVK_DM_SIZE;
}

DWORD cdm_GetOutsideRecordSize(WORD dmSize, WORD dmDriverExtra) {
    // Two WORDs can add up to 131070, so the sum is formed and returned as a DWORD.
    return DWORD(dmSize) + dmDriverExtra;
}

// ---- Lists ---------------------------------------------------------------------------

BOOL cdmSetParamDefaultData(DDMSLOT value, WORD type, DWORD size, LPVOID context) {
    // The context has to be a CdmDefaultContext, whose pointers lead straight to the outputs of
    // l_defaultDataInfo's caller. All of them are checked before the first write, so a refusal
    // leaves the outputs alone. The value is stored before the size because cdmSetParamSize is
    // given the stored value.
    auto* ctx = static_cast<CdmDefaultContext*>(context);
    if (ctx == nullptr || ctx->value == nullptr || ctx->type == nullptr || ctx->size == nullptr)
        return FALSE;
    *ctx->value = value;
    *ctx->type = type;
    *ctx->size = cdmSetParamSize(ctx->value, type, size);
    return TRUE;
}

const CdmDmDataFuncEntry* cdmSerchDmDataFuncTbl(WORD id) {
    const DefaultLists& lists = l_lists();
    for (WORD kind = 0; kind < CDM_LIST_END; ++kind) {
        // Empty kinds are passed over first; their span is 0 to 0 and says nothing about which ids
        // they hold.
        if (lists.count[kind] == 0 || id < lists.firstId[kind] || id > lists.lastId[kind])
            continue;
        for (WORD n = 0; n < lists.count[kind]; ++n)
            if (lists.entries[lists.first[kind] + n].id == id)
                return &lists.entries[lists.first[kind] + n];
        return nullptr; // only the first span that holds the id is searched
    }
    return nullptr;
}

// Each output is optional. The list pointer leads into the shared lists and must not be freed; it
// may be read for count entries only, which can be 0.
BOOL local_GetCdmDmDataFuncTbl(WORD kind, const CdmDmDataFuncEntry** list, LPWORD count, LPWORD area) {
    if (kind >= CDM_LIST_END)
        return FALSE;
    const DefaultLists& lists = l_lists();
    if (list != nullptr)
        *list = &lists.entries[lists.first[kind]];
    if (count != nullptr)
        *count = lists.count[kind];
    if (area != nullptr)
        *area = lists.area[kind];
    return TRUE;
}

BOOL local_IsLocalFuncSupported(const CdmDmDataFuncEntry* entry, WORD mode) {
    return entry != nullptr && entry->local != nullptr && (entry->local->modes & mode) != 0;
}

// ---- Defaults ------------------------------------------------------------------------

namespace {

// cdmGetDefaultDataInfo, with the A4 size kept across the settings of one record.
BOOL l_defaultDataInfo(Finfo* handle, PrinterData* printerData, LPCWSTR deviceName,
                       const CdmDmDataFuncEntry* entry, DDMSLOT* value, LPWORD type, LPDWORD size,
                       LPWORD error, CdmPaperSize* a4) {
    // Lets the code below write the error without testing for NULL each time. The error starts as
    // a failure and stays so when a local record yields nothing; a local function's own error code
    // is not passed on. CDDD_ERR_NOT_FOUND can therefore come only from the description, and
    // cdm_SetDefaultDevmode treats the two differently.
    WORD ignored = 0;
    if (error == nullptr)
        error = &ignored;
    *error = CDDD_ERR_FAILURE;
    if (entry == nullptr || value == nullptr || type == nullptr || size == nullptr)
        return FALSE;
    *value = 0;
    *type = 0;
    *size = 0;
    BOOL found = FALSE;
    // A local record that serves defaults shuts out the description: if its constant or function
    // gives nothing, the call fails without asking cdddGetDefaultDataInfo. Within the record, a
    // constant with its flag set goes before the function.
    if (local_IsLocalFuncSupported(entry, CDM_LOCAL_DEFAULT)) {
        const CdmLocalRecord* local = entry->local;
        if (local->constant != nullptr && (local->constant->flags & 1) != 0) {
            const CdmSetDataConst& c = *local->constant;
            if (c.type == DDM_TYPE_STRING) { // a string constant: a block of size x 2 + 2 bytes
                const DWORD bytes = c.size * 2 + 2;
                // The limit keeps size x 2 + 2 within a DWORD: 31 gives 64 bytes, whereas
                // 0x7FFFFFFF would wrap to 0 and ask for an empty block.
                LPWSTR copy = c.size < 0x7FFFFFFF ? l_newString(bytes) : nullptr;
                if (copy == nullptr)
                    return FALSE;
                *value = reinterpret_cast<DDMSLOT>(copy);
                *type = c.type;
                *size = bytes;
            } else {
                *value = c.value;
                *type = c.type;
                *size = cdmSetParamSize(value, c.type, c.size);
            }
            found = TRUE;
        } else if (local->func != nullptr) {
            // The context borrows the caller's output pointers, so the function fills value, type
            // and size directly. It lives only for this call and must not be kept.
            CdmDefaultContext context{printerData, deviceName, value, type, size, a4};
            found = local->func(handle, CDM_LOCAL_DEFAULT, entry->id, &context);
        }
        if (!found)
            return FALSE;
        *error = CDDD_ERR_NONE;
    } else {
        found = cdddGetDefaultDataInfo(handle, entry->id, value, type, error);
        if (found)
            *size = cdmSetParamSize(value, *type, DDM_SIZE_OF_TYPE);
    }
    // The preconfiguration comes last, working on a value and type already filled in. It is not
    // asked when no default was found, so it cannot supply one by itself.
    if (found && handle != nullptr)
        PreConfig_GetDefaultData(entry->id, handle->preConfig, value, type);
    return found;
}

} // namespace

BOOL cdmGetDefaultDataInfo(Finfo* handle, PrinterData* printerData, LPCWSTR deviceName,
                           const CdmDmDataFuncEntry* entry, DDMSLOT* value, LPWORD type, LPDWORD size,
                           LPWORD error) {
    // Passes no A4 cache, since a single setting has nothing to share it with.
    return l_defaultDataInfo(handle, printerData, deviceName, entry, value, type, size, error, nullptr);
}

BOOL cdmGetDefaultDataFree(const CdmDmDataFuncEntry* entry, DDMSLOT* value, WORD type) {
    if (entry == nullptr || value == nullptr)
        return FALSE;
    // The entry decides who frees, by the same test that chose the source in l_defaultDataInfo:
    // blocks from a local record go back to qdlib_MemFree, the rest to cdddGetDefaultDataFree. The
    // caller must therefore pass the entry and type the value came with. Numbers own no block, so
    // TRUE is answered with nothing done.
    if (local_IsLocalFuncSupported(entry, CDM_LOCAL_DEFAULT)) {
        if (type == DDM_TYPE_STRING || type == DDM_TYPE_LOGFONT) {
            qdlib_MemFree(reinterpret_cast<LPVOID>(*value));
            *value = 0;
        }
        return TRUE;
    }
    return cdddGetDefaultDataFree(value, type);
}

int cdmGetDefaultData(Finfo* handle, WORD id, LPWORD type, LPDWORD size, DDMSLOT* value) {
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    if (entry == nullptr || type == nullptr || size == nullptr || value == nullptr)
        return -1;
    WORD error = 0;
    // On 1 the caller owns the value and releases it with cdmDmIdDefaultDataFree. An unknown id
    // has already answered -1 above; 2 means that the id has an entry but the description knows no
    // default for it.
    if (cdmGetDefaultDataInfo(handle, nullptr, nullptr, entry, value, type, size, &error))
        return 1;
    return error == CDDD_ERR_NOT_FOUND ? 2 : -1;
}

BOOL cdmGetDefaultNumber(Finfo* handle, WORD id, DWORD* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (value == nullptr || cdmGetDefaultData(handle, id, &type, &size, &slot) != 1)
        return FALSE;
    // A type without a number size leaves *value untouched and answers FALSE. The slot is released
    // in both cases, because a string or font default has a block behind it.
    const bool number = ddm_NumberSize(type) != 0;
    if (number)
        *value = DWORD(slot);
    cdmDmIdDefaultDataFree(id, &slot, type);
    return number;
}

BOOL cdmDmIdDefaultDataFree(WORD id, DDMSLOT* value, WORD type) {
    return cdmGetDefaultDataFree(cdmSerchDmDataFuncTbl(id), value, type);
}

BOOL cdmSetDefaultData(Finfo* handle, TVKDEVMODE* devmode, WORD id, PrinterData* printerData) {
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    DDMSLOT value = 0;
    WORD type = 0, error = 0;
    DWORD size = 0;
    // A setting without a default counts as success and leaves the record as it was.
    if (!cdmGetDefaultDataInfo(handle, printerData, nullptr, entry, &value, &type, &size, &error))
        return TRUE;
    // The value is released only after cdm_SetValue has returned, since for a string or font the
    // slot points to the block being read.
    const BOOL written = cdm_SetValue(id, devmode, printerData, size, type, &value);
    cdmGetDefaultDataFree(entry, &value, type);
    return written;
}

// Clears the records given, then walks the lists kind by kind: each entry's default is fetched,
// written with cdm_SetValue and released before the next one. devmode must be a full-size record,
// because TVKDEVMODE_FULL_SIZE bytes are cleared whatever kind it was created as. Either record
// may be NULL, and its lists are then skipped.
BOOL cdm_SetDefaultDevmode(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR deviceName) {
    if (devmode != nullptr)
        std::memset(devmode, 0, TVKDEVMODE_FULL_SIZE);
    if (printerData != nullptr)
        std::memset(printerData, 0, PRINTERDATA_SIZE);
    // The result is the outcome of the last entry handled: a list that fails ends its own
    // walk, and a later list that goes well makes the record a made one.
    BOOL result = TRUE;
    // Shared by all lists of this record, so the A4 size is looked up once for all user papers. It
    // starts as not known.
    CdmPaperSize a4{};
    for (WORD kind = 0; kind < CDM_LIST_END; ++kind) {
        const CdmDmDataFuncEntry* list = nullptr;
        WORD count = 0, area = 0;
        if (!local_GetCdmDmDataFuncTbl(kind, &list, &count, &area))
            continue;
        // The area tells which record a list writes to. If both records are NULL, every list is
        // skipped and the result stays TRUE.
        if ((area == DDM_AREA_PRINTERDATA && printerData == nullptr) ||
            (area != DDM_AREA_PRINTERDATA && devmode == nullptr))
            continue;
        for (WORD n = 0; n < count; ++n) {
            const CdmDmDataFuncEntry* entry = &list[n];
            DDMSLOT value = 0;
            WORD type = 0, error = 0;
            DWORD size = 0;
            if (!l_defaultDataInfo(handle, printerData, deviceName, entry, &value, &type, &size, &error,
                                   &a4)) {
                // A setting the description does not know is no failure: its field keeps the 0
                // from the clearing and the walk goes on. Any other error ends this list.
                if (error == CDDD_ERR_NOT_FOUND) {
                    result = TRUE;
                    continue;
                }
                result = FALSE; // the rest of this list stays 0
                break;
            }
            const BOOL written = cdm_SetValue(entry->id, devmode, printerData, size, type, &value);
            // Released before the outcome of the write is looked at, so a failed write does not
            // leak the block of a string or font.
            const BOOL released = cdmGetDefaultDataFree(entry, &value, type);
            result = written && released ? TRUE : FALSE;
            if (!result)
                break;
        }
    }
    return result;
}
