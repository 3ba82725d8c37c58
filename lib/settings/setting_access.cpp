// Setting value access: the two operations that read and write a setting by its id, the
// per-library wrappers around them, the convenience readers and writers, and the
// availability layer.
//
// Built three ways: into the settings-access library kavroddm (KAV_DDM_LIBRARY: the two
// operations only, exported), into the user-mode variant of the library (the wrappers
// bind kavroddm's exports at run time) and into the kernel variant (the wrappers call the
// linked operations directly).
#include "settings/setting_access.h"

#include <cstddef>
#include <cstring>
#include <span>

#include "byte_order.h"
#ifdef KAV_KERNEL
#include "devdata.h"
#endif
#include "settings/binding_edge.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "qdlib/wide_length.h"

#if !defined(KAV_DDM_LIBRARY) && !defined(KAV_KERNEL)
#include <atomic>

#include "common/resource_service.h"
#endif

namespace {

constexpr DWORD kLogFontSize = sizeof(LOGFONTW); // 92
constexpr DWORD kAreaSize[] = {TVKDEVMODE_PUBLIC_SIZE, NONDEVDAT_SIZE, PRINTERDATA_SIZE};
constexpr DWORD kPrintQualityOffset = offsetof(DEVMODEW, dmPrintQuality); // 90
constexpr DWORD kYResolutionOffset = offsetof(DEVMODEW, dmYResolution);   // 96
constexpr DWORD kStampEscapementOffset = offsetof(TVKDEVMODE, lfStamp) + offsetof(LOGFONTW, lfEscapement);
constexpr DWORD kStampOrientationOffset = offsetof(TVKDEVMODE, lfStamp) + offsetof(LOGFONTW, lfOrientation);
constexpr DWORD kHeaderFooterOrientationOffset =
    offsetof(TVKDEVMODE, lfHeaderFooter) + offsetof(LOGFONTW, lfOrientation);
static_assert(kStampEscapementOffset == 596 && kStampOrientationOffset == 600);
static_assert(kHeaderFooterOrientationOffset == 828);

// Data size of a value of the type as it travels in a slot; 0 for a type without one.
// Strings and LOGFONTW travel as pointers (as offsets out of dma_GetValue).
DWORD l_dataSize(WORD type) {
    return type == DDM_TYPE_STRING || type == DDM_TYPE_LOGFONT ? DWORD(sizeof(DDMSLOT))
                                                               : ddm_NumberSize(type);
}

bool l_isBitFlagId(WORD id) {
    return (id >= DDMID_DEVMODEFLAG_FIRST && id <= DDMID_DEVMODEFLAG_LAST) ||
           (id >= DDMID_OPTIONFLAG_FIRST && id <= DDMID_OPTIONFLAG_LAST) ||
           (id >= DDMID_PDFLAG_FIRST && id <= DDMID_PDFLAG_LAST);
}

bool l_isPackedId(WORD id) {
    return id >= DDMID_PACKED_FIRST && id <= DDMID_PACKED_LAST;
}

// The little-endian number of `width` bytes (1-4) at `offset` of the bytes; 0 when it
// would pass their end.
DWORD l_number(std::span<const BYTE> bytes, DWORD offset, DWORD width) {
    DWORD v = 0;
    kav_get_le(bytes, offset, width, &v);
    return v;
}

// The caller's value slot, as wide as the value it carries.
std::span<BYTE> l_slotBytes(LPVOID value, DWORD width) {
    return {static_cast<BYTE*>(value), width};
}

DDMSLOT l_readSlot(const void* slot) {
    DDMSLOT v;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

void l_writeSlot(void* slot, DDMSLOT v) {
    std::memcpy(slot, &v, sizeof v);
}

// Byte length with its NUL of the UTF-16 string at p (any alignment), looking at no more
// than limit bytes; 0 when no NUL lies within them.
DWORD l_stringBytes(const void* p, DWORD limit) {
    const size_t chars = limit / sizeof(WCHAR);
    const size_t n = qdlib_UnalignedWideLength(static_cast<LPCWSTR>(p), chars);
    return n < chars ? DWORD(n + 1) * sizeof(WCHAR) : 0;
}

struct Place {
    WORD area;
    const DDMFieldEntry* entry;
    BYTE* base;            // start of the area
    BYTE* field;           // base + offset
    std::span<BYTE> bytes; // the whole area
};

// The lookup shared by both operations: range, entry, area base, stored type.
WORD l_lookup(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, Place& place) {
    const DDMFieldRange* range = ddm_FindFieldRange(id);
    if (range == nullptr)
        return DDM_ERR_NORANGE;
    const DDMFieldEntry* entry = ddm_FindFieldEntry(range, id);
    if (entry == nullptr)
        return DDM_ERR_OTHER;
    BYTE* base = nullptr;
    switch (range->area) {
        case DDM_AREA_DEVMODE:
            base = reinterpret_cast<BYTE*>(devmode);
            break;
        case DDM_AREA_NONDEVDAT:
            base = devmode != nullptr ? reinterpret_cast<BYTE*>(devmode) + NONDEVDAT_OFFSET : nullptr;
            break;
        case DDM_AREA_PRINTERDATA:
            base = reinterpret_cast<BYTE*>(printerData);
            break;
        default:
            return DDM_ERR_OTHER;
    }
    if (base == nullptr)
        return DDM_ERR_OTHER;
    const DWORD typeSize = l_dataSize(entry->type);
    if (typeSize == 0)
        return DDM_ERR_OTHER;
    // The field must lie inside its area; the table is checked when it is built, this
    // keeps a damaged entry from reaching past the record.
    const DWORD fieldSize =
        entry->type == DDM_TYPE_STRING || entry->type == DDM_TYPE_LOGFONT ? entry->maxSize : typeSize;
    if (entry->offset > kAreaSize[range->area] || fieldSize > kAreaSize[range->area] - entry->offset)
        return DDM_ERR_OTHER;
    place = {range->area, entry, base, base + entry->offset, {base, kAreaSize[range->area]}};
    return DDM_OK;
}

} // namespace

extern "C" WORD dma_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type,
                             LPDWORD size, LPVOID value, LPWORD area) {
    if (type == nullptr || size == nullptr || value == nullptr)
        return DDM_ERR_OTHER;
    Place place{};
    const WORD error = l_lookup(id, devmode, printerData, place);
    if (error != DDM_OK)
        return error;
    if (area != nullptr)
        *area = place.area;
    const DDMFieldEntry& entry = *place.entry;

    // The stamp angle is lfEscapement and lfOrientation at once; they must agree.
    if (id == DDMID_STAMPANGLE &&
        l_number(place.bytes, kStampEscapementOffset, 4) != l_number(place.bytes, kStampOrientationOffset, 4))
        return DDM_ERR_OTHER;

    const WORD outType = entry.shownType != 0 ? entry.shownType : entry.type;
    const DWORD slotSize = l_dataSize(outType);
    if (slotSize == 0)
        return DDM_ERR_OTHER;

    DDMSLOT v = 0;
    if (id == DDMID_RESOLUTION) {
        const auto quality = SHORT(l_number(place.bytes, kPrintQualityOffset, 2));
        const auto yResolution = SHORT(l_number(place.bytes, kYResolutionOffset, 2));
        v = DWORD(LONG(quality)) * 65536u + DWORD(LONG(yResolution));
    } else if (l_isPackedId(id)) {
        v = l_number(place.bytes, entry.offset, 4) & ddm_GetPackedByteMask(id);
    } else if (l_isBitFlagId(id)) {
        const DWORD mask = ddm_GetBitFlagMask(id);
        if (mask == 0)
            return DDM_ERR_OTHER;
        const bool set = (l_number(place.bytes, entry.offset, 4) & mask) != 0;
        v = (id == DDMID_INVERTEDFLAG ? !set : set) ? 1 : 0;
    } else if (entry.type == DDM_TYPE_STRING || entry.type == DDM_TYPE_LOGFONT) {
        v = entry.offset;
    } else {
        v = l_number(place.bytes, entry.offset, l_dataSize(entry.type));
    }

    // The slot is cleared and filled in the width of the type handed out: a one-byte
    // setting shown as type 3 arrives zero-extended, and a bit flag shown as a narrower
    // type fills only that width.
    std::memset(value, 0, slotSize);
    if (outType == DDM_TYPE_STRING || outType == DDM_TYPE_LOGFONT)
        l_writeSlot(value, v);
    else
        kav_put_le(l_slotBytes(value, slotSize), 0, slotSize, DWORD(v));

    *type = outType;
    if (outType == DDM_TYPE_STRING) {
        const DWORD bytes = l_stringBytes(place.field, entry.maxSize);
        *size = bytes != 0 ? bytes : entry.maxSize;
    } else if (outType == DDM_TYPE_LOGFONT) {
        *size = kLogFontSize;
    } else {
        *size = slotSize;
    }
    return DDM_OK;
}

extern "C" WORD dma_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD type, DWORD size,
                             LPVOID value) {
    if (value == nullptr)
        return DDM_ERR_OTHER;
    Place place{};
    const WORD error = l_lookup(id, devmode, printerData, place);
    if (error != DDM_OK)
        return error;
    const DDMFieldEntry& entry = *place.entry;
    const bool bitFlag = l_isBitFlagId(id);
    if (bitFlag && entry.shownType == 0)
        size = 4;

    DWORD expected = 0;
    if (type == entry.type)
        expected = l_dataSize(entry.type);
    else if (entry.shownType != 0 && type == entry.shownType)
        expected = l_dataSize(entry.shownType);
    else
        return DDM_ERR_TYPE;

    const void* source = nullptr; // string or structure the slot points to
    DWORD length = 0;             // bytes written
    DWORD v = 0;                  // a number in the caller's type
    if (type == DDM_TYPE_STRING) {
        source = reinterpret_cast<const void*>(l_readSlot(value));
        if (source == nullptr)
            return DDM_ERR_OTHER;
        if (size > entry.maxSize)
            return DDM_ERR_TOOLONG;
        length = l_stringBytes(source, size); // size <= maxSize
        if (length == 0)
            return DDM_ERR_TOOLONG;
    } else if (type == DDM_TYPE_LOGFONT) {
        source = reinterpret_cast<const void*>(l_readSlot(value));
        if (source == nullptr)
            return DDM_ERR_OTHER;
        if (size > entry.maxSize)
            return DDM_ERR_TOOLONG;
        length = entry.maxSize;
    } else {
        if (size != expected)
            return DDM_ERR_SIZE;
        v = l_number(l_slotBytes(value, expected), 0, expected);
        length = l_dataSize(entry.type);
    }

    if (id == DDMID_RESOLUTION) {
        kav_put_le(place.bytes, kPrintQualityOffset, 2, v >> 16);
        kav_put_le(place.bytes, kYResolutionOffset, 2, v & 0xFFFF);
    } else if (l_isPackedId(id)) {
        const DWORD mask = ddm_GetPackedByteMask(id);
        kav_put_le(place.bytes, entry.offset, 4,
                   (l_number(place.bytes, entry.offset, 4) & ~mask) | (v & mask));
    } else if (bitFlag) {
        const DWORD mask = ddm_GetBitFlagMask(id);
        if (mask == 0)
            return DDM_ERR_OTHER;
        const bool set = id == DDMID_INVERTEDFLAG ? (v & 1) == 0 : (v & 0xFF) != 0;
        const DWORD word = l_number(place.bytes, entry.offset, 4);
        kav_put_le(place.bytes, entry.offset, 4, set ? word | mask : word & ~mask);
    } else if (source != nullptr) {
        // The source may lie in this record (a string read by id and written back).
        std::memmove(place.field, source, length);
    } else {
        kav_put_le(place.bytes, entry.offset, length, v);
    }

    // The angle ids are lfEscapement of their font; lfOrientation follows.
    if (id == DDMID_STAMPANGLE)
        std::memmove(place.base + kStampOrientationOffset, place.field, length);
    else if (id == DDMID_HFANGLE)
        std::memmove(place.base + kHeaderFooterOrientationOffset, place.field, length);

    // Writing a device position also sets the edge value the user sees.
    if (id == DDMID_MARGINPOSITION) {
        WORD edge = 0;
        if (TransEdge_TranslateMarginToEdge(WORD(l_number(place.bytes, entry.offset, length)), &edge) !=
            TRANSEDGE_OK)
            return DDM_ERR_OTHER;
        return dma_SetValue(DDMID_MARGINEDGE, devmode, printerData, DDM_TYPE_WORD, 2, &edge);
    }
    if (id == DDMID_STAPLEPOSITION || id == DDMID_PUNCHPOSITION) {
        WORD itemType = 0;
        DWORD itemSize = 0;
        DDMSLOT edgeCode = 0;
        DDMSLOT orientation = 0;
        if (dma_GetValue(DDMID_NUP, devmode, printerData, &itemType, &itemSize, &edgeCode, nullptr) != DDM_OK)
            return DDM_ERR_OTHER;
        const WORD orientationError = dma_GetValue(DDMID_ORIENTATION, devmode, printerData, &itemType,
                                                   &itemSize, &orientation, nullptr);
        if (orientationError != DDM_OK)
            return orientationError;
        const TransPosInfo info = {WORD(orientation), WORD(edgeCode),
                                   WORD(l_number(place.bytes, entry.offset, length))};
        WORD edge = 0;
        if (TransEdge_TranslatePosToEdge(id, &info, &edge) != TRANSEDGE_OK)
            edge = 0;
        const WORD edgeId = id == DDMID_STAPLEPOSITION ? DDMID_STAPLEEDGE : DDMID_PUNCHEDGE;
        return dma_SetValue(edgeId, devmode, printerData, DDM_TYPE_WORD, 2, &edge);
    }
    return DDM_OK;
}

#if !defined(KAV_DDM_LIBRARY)

namespace {

// The base of an id's area, to turn an offset out of dma_GetValue into a pointer.
BYTE* l_areaBase(WORD area, TVKDEVMODE* devmode, PrinterData* printerData) {
    switch (area) {
        case DDM_AREA_DEVMODE:
            return reinterpret_cast<BYTE*>(devmode);
        case DDM_AREA_NONDEVDAT:
            return devmode != nullptr ? reinterpret_cast<BYTE*>(devmode) + NONDEVDAT_OFFSET : nullptr;
        case DDM_AREA_PRINTERDATA:
            return reinterpret_cast<BYTE*>(printerData);
        default:
            return nullptr;
    }
}

#ifndef KAV_KERNEL
// String 32766 of each user-mode library's own string table names the settings-access library.
constexpr UINT kDdmLibraryNameId = 32766;

// The binding is process-wide. The count changes only in attach and detach; the entry
// points are bound lazily and may be bound by several threads at once.
WORD wDdmAccessCounter = 0;
HMODULE lhDdmDll = nullptr;
std::atomic<PFN_dma_GetValue> lpProc_dma_GetValue{nullptr};
std::atomic<PFN_dma_SetValue> lpProc_dma_SetValue{nullptr};

HMODULE l_loadDdmLibrary(HINSTANCE hModule) {
    // Only the library beside the driver.
    WCHAR name[MAX_PATH];
    WCHAR path[MAX_PATH];
    if (qdlib_LoadString(hModule, kDdmLibraryNameId, name, MAX_PATH) <= 0 ||
        !qdlib_MakeDriverFilePath(name, path))
        return nullptr;
    return LoadLibraryW(path);
}

template <typename Proc> Proc l_bind(std::atomic<Proc>& cache, LPCSTR name) {
    Proc proc = cache.load(std::memory_order_acquire);
    if (proc != nullptr || lhDdmDll == nullptr)
        return proc;
    FARPROC found = GetProcAddress(lhDdmDll, name);
    if (found == nullptr)
        return nullptr;
    proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(found));
    cache.store(proc, std::memory_order_release);
    return proc;
}

PFN_dma_GetValue l_getProc() {
    return l_bind(lpProc_dma_GetValue, "dma_GetValue");
}
PFN_dma_SetValue l_setProc() {
    return l_bind(lpProc_dma_SetValue, "dma_SetValue");
}
#else
PFN_dma_GetValue l_getProc() {
    return dma_GetValue;
}
PFN_dma_SetValue l_setProc() {
    return dma_SetValue;
}
#endif

// The size of the type for the by-value writers; a string's size is its byte length with
// its NUL (a fixed 4 would refuse every string of more than one character).
DWORD l_byValueSize(WORD type, DDMSLOT value) {
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
            return 4;
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            return 2;
        case DDM_TYPE_BYTE:
            return 1;
        case DDM_TYPE_STRING:
            return cdmSetParamSize(&value, type, DDM_SIZE_OF_TYPE);
        default:
            return 0;
    }
}

// A setting read for an availability condition; false when it cannot be read.
bool l_readNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD& number) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return false;
    number = DWORD(slot);
    return true;
}

enum class Availability { Available, Unavailable, Failed };

// Whether the current colour mode (270) and ICM mode (293) leave the setting meaningful.
Availability l_availability(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    const bool needsIcm = id == 273 || (id >= 274 && id <= 277) || (id >= 282 && id <= 288) || id == 1303 ||
                          id == 1304 || id == 1832 || id == 1833 || (id >= 278 && id <= 281) || id == 291;
    const bool needsColourModeNot1 =
        (id >= 278 && id <= 281) || id == 291 || (id >= 392 && id <= 400) || id == 1317;
    const bool needsColourMode1 = id == 454 || id == 1308 || id == 1311 || id == 1318;
    const bool needsColourLowByte8 = id == 1307;
    if (!needsIcm && !needsColourModeNot1 && !needsColourMode1 && !needsColourLowByte8)
        return Availability::Available;

    bool available = true;
    DWORD number = 0;
    if (needsIcm) {
        if (!l_readNumber(DDMID_ICMMODE, devmode, printerData, number))
            return Availability::Failed;
        available = available && (number == 2 || number == 4);
    }
    if (needsColourModeNot1 || needsColourMode1) {
        if (!l_readNumber(DDMID_COLORMODE, devmode, printerData, number))
            return Availability::Failed;
        available = available && (needsColourMode1 ? number == 1 : number != 1);
    }
    if (needsColourLowByte8) {
        if (!l_readNumber(DDMID_DEPTH, devmode, printerData, number))
            return Availability::Failed;
        available = available && (number & 0xFF) == 8;
    }
    return available ? Availability::Available : Availability::Unavailable;
}

} // namespace

#ifndef KAV_KERNEL
BOOL ddm_AccessInit(HINSTANCE hModule) {
    if (wDdmAccessCounter < 0xFFFF)
        ++wDdmAccessCounter;
    // Later users share the first load; while the library is not loaded they are told so.
    if (wDdmAccessCounter != 1)
        return lhDdmDll != nullptr;
    if (hModule == nullptr)
        return FALSE;
    lhDdmDll = l_loadDdmLibrary(hModule);
    return lhDdmDll != nullptr;
}

void ddm_AccessEnd() {
    if (wDdmAccessCounter == 0)
        return;
    if (--wDdmAccessCounter != 0)
        return;
    if (lhDdmDll != nullptr) {
        lpProc_dma_GetValue.store(nullptr);
        lpProc_dma_SetValue.store(nullptr);
        FreeLibrary(lhDdmDll);
        lhDdmDll = nullptr;
    }
}

void ddm_ResetAccessForTest() {
    if (wDdmAccessCounter > 0) {
        wDdmAccessCounter = 1;
        ddm_AccessEnd();
    }
    wDdmAccessCounter = 0;
    lhDdmDll = nullptr;
    lpProc_dma_GetValue.store(nullptr);
    lpProc_dma_SetValue.store(nullptr);
}
#endif

WORD ddm_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type, LPDWORD size,
                  LPVOID value) {
    const PFN_dma_GetValue get = l_getProc();
    if (get == nullptr)
        return DDM_ERR_OTHER;
    WORD area = 0;
    const WORD error = get(id, devmode, printerData, type, size, value, &area);
    if (error == DDM_OK && (*type == DDM_TYPE_STRING || *type == DDM_TYPE_LOGFONT)) {
        BYTE* base = l_areaBase(area, devmode, printerData);
        if (base == nullptr)
            return DDM_ERR_OTHER;
        l_writeSlot(value, reinterpret_cast<DDMSLOT>(base + l_readSlot(value)));
    }
    return error;
}

WORD ddm_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, WORD type, DWORD size,
                  LPVOID value) {
    const PFN_dma_SetValue set = l_setProc();
    if (set == nullptr)
        return DDM_ERR_OTHER;
    return set(id, devmode, printerData, type, size, value);
}

DWORD cdmSetParamSize(LPVOID value, WORD type, DWORD size) {
    switch (type) {
        case DDM_TYPE_LOGFONT:
            return kLogFontSize;
        case DDM_TYPE_STRING: {
            if (size != DDM_SIZE_OF_TYPE)
                return size;
            if (value == nullptr)
                return 0;
            const auto* text = reinterpret_cast<LPCWSTR>(l_readSlot(value));
            if (text == nullptr)
                return 0;
            // The caller's own string: read byte-wise, it may lie at an odd place of a record.
            return DWORD(qdlib_UnalignedWideLength(text) + 1) * sizeof(WCHAR);
        }
        default:
            return ddm_NumberSize(type);
    }
}

BOOL ddm_GetNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (value == nullptr || ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK ||
        ddm_NumberSize(type) == 0)
        return FALSE;
    *value = DWORD(slot);
    return TRUE;
}

BOOL ddm_SetNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return FALSE;
    const DWORD bytes = ddm_NumberSize(type);
    if (bytes == 0)
        return FALSE;
    slot = value;
    return ddm_SetValue(id, devmode, printerData, type, bytes, &slot) == DDM_OK;
}

BOOL cdm_SetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD size, WORD type,
                  LPVOID value) {
    if (size == DDM_SIZE_OF_TYPE)
        size = cdmSetParamSize(value, type, size);
    return ddm_SetValue(id, devmode, printerData, type, size, value) == DDM_OK;
}

DDMSLOT ctl_GetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type) {
    if (devmode == nullptr)
        return 0;
    DWORD expectedSize = 0; // 0: any size (strings)
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
            expectedSize = 4;
            break;
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            expectedSize = 2;
            break;
        case DDM_TYPE_BYTE:
            expectedSize = 1;
            break;
        case DDM_TYPE_STRING:
            break;
        default:
            return 0;
    }
    DDMSLOT slot = 0;
    WORD readType = 0;
    DWORD readSize = 0;
    if (ddm_GetValue(id, devmode, printerData, &readType, &readSize, &slot) != DDM_OK)
        return 0;
    if (expectedSize != 0 && readSize != expectedSize)
        return 0;
    return slot;
}

int ctl_SetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type, DDMSLOT value) {
    if (devmode == nullptr)
        return -1;
    const DWORD size = l_byValueSize(type, value);
    if (size != 0)
        ddm_SetValue(id, devmode, printerData, type, size, &value);
    return 0;
}

#ifdef KAV_KERNEL
WORD CoreDDM_SetValue(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, WORD type, DDMSLOT value) {
    return ddm_SetValue(id, devmode, printerData, type, l_byValueSize(type, value), &value);
}
#endif

WORD CoreDDM_GetValue(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, LPWORD type, LPDWORD size,
                      LPVOID value) {
    if (type == nullptr || size == nullptr || value == nullptr)
        return COREDDM_FAILED;
    if (ddm_GetValue(id, devmode, printerData, type, size, value) != DDM_OK)
        return COREDDM_FAILED;

    DWORD number = 0;
    if (id == DDMID_OUTLINEPOINTSIZE) {
        // Only meaningful at 600 dpi.
        if (l_readNumber(DDMID_PRINTQUALITY, devmode, printerData, number) && SHORT(number) != 600)
            std::memset(value, 0, l_dataSize(*type));
        return COREDDM_OK;
    }
    if (id == DDMID_PDLVERSION) {
        if (l_readNumber(DDMID_FORMREGISTRATION, devmode, printerData, number) && number == 1) {
            std::memset(value, 0, l_dataSize(*type));
            kav_put_le(l_slotBytes(value, l_dataSize(*type)), 0, l_dataSize(*type), 0x01010802u);
        }
        return COREDDM_OK;
    }
    switch (l_availability(id, devmode, printerData)) {
        case Availability::Failed:
            return COREDDM_FAILED;
        case Availability::Unavailable:
            std::memset(value, 0, l_dataSize(*type));
            return COREDDM_OK;
        case Availability::Available:
            return COREDDM_OK;
    }
    return COREDDM_OK;
}

DDMSLOT CoreDDM_GetValueEx(TVKDEVMODE* devmode, PrinterData* printerData, WORD id, DWORD) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (CoreDDM_GetValue(id, devmode, printerData, &type, &size, &slot) != COREDDM_OK)
        return DDM_VALUE_FAILED;
    return slot;
}

#ifdef KAV_KERNEL
namespace {
DDMSLOT l_pdevSlot(DEVDATA* pdev, WORD id) {
    if (pdev == nullptr)
        return 0;
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, &pdev->settings.tvk, pdev->printerData, &type, &size, &slot) != DDM_OK)
        return 0;
    return slot;
}
} // namespace

DWORD DDMS_GetBool(DEVDATA* pdev, WORD id) {
    return DWORD(l_pdevSlot(pdev, id));
}

DWORD DDMS_GetUlong(DEVDATA* pdev, WORD id) {
    return DDMS_GetBool(pdev, id);
}

WORD DDMS_GetShort(DEVDATA* pdev, WORD id) {
    return WORD(l_pdevSlot(pdev, id));
}

WORD DDMS_GetWord(DEVDATA* pdev, WORD id) {
    return DDMS_GetShort(pdev, id);
}

LPWSTR DDMS_GetPStr(DEVDATA* pdev, WORD id) {
    return reinterpret_cast<LPWSTR>(l_pdevSlot(pdev, id));
}

WORD DDMS_SetShort(DEVDATA* pdev, WORD id, SHORT value) {
    if (pdev == nullptr)
        return DDM_ERR_OTHER;
    return ddm_SetValue(id, &pdev->settings.tvk, pdev->printerData, DDM_TYPE_SHORT, 2, &value);
}
#endif

#endif // !KAV_DDM_LIBRARY
