// Device capabilities: DrvDeviceCapabilities' worker, the dispatch table capFuncTbl and
// one handler per capability (or family of capabilities).
#include "device_capabilities.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "byte_order.h"
#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "printer_data/printer_data_store.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/paper_locale.h"
#include "qdlib/scoped.h"
#include "qdlib/spooler_forms.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/settings_merge.h"
#include "settings/settings_upgrade.h"

namespace {

constexpr DWORD kNoAnswer = 0xFFFFFFFFu;

// Fixed answers when the inputs are missing.
constexpr DWORD kFixedFields = 0x1FF13;
constexpr DWORD kFixedSize = TVK_DM_SIZE;                           // 220
constexpr DWORD kFixedExtra = TVKDEVMODE_PUBLIC_SIZE - TVK_DM_SIZE; // 1328
constexpr DWORD kFixedSpecVersion = 0x0401;
constexpr DWORD kFixedDriverVersion = 0x2145;
constexpr DWORD kFixedCopies = 999;
constexpr DWORD kTrueType = DCTT_DOWNLOAD | DCTT_SUBDEV;
constexpr DWORD kOrientation = 90;

// Printer-information item of the maximum number of copies.
constexpr WORD kCopiesItem = 4;
// The merge mode of device capabilities.
constexpr WORD kMergeMode = CDM_MODE_PUBLIC_CHECK;
// Papers that no answer lists.
constexpr WORD kUnlistedPapers[] = {311, 312};
// Forms give thousandths of a millimetre, papers tenths.
constexpr LONG kFormUnitsPerTenth = 100;
// Room for string 5174 filled: its format is at most 64 characters, each of its pieces
// at most 64 (the slot's name) or a number.
constexpr UINT kFilledNameChars = 64 * DC_PAPERNAME_CHARS + 1;

// A description record freed with its own kind.
struct HeldRecord {
    LPVOID record = nullptr;
    HeldRecord() = default;
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    ~HeldRecord() {
        if (record != nullptr)
            ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
};

// A block of the description library's copies (names, values), freed as a plain block.
struct HeldBlock {
    LPVOID block = nullptr;
    HeldBlock() = default;
    HeldBlock(const HeldBlock&) = delete;
    HeldBlock& operator=(const HeldBlock&) = delete;
    ~HeldBlock() {
        if (block != nullptr)
            ddd_Free(&block, DDD_FREE_BLOCK);
    }
};

// What every handler receives.
struct DcCall {
    HANDLE printer;
    WORD capability;
    LPVOID output;
    WORD readiness;
    TVKDEVMODE* devmode;
    PrinterData* printerData;
    Finfo* handle;

    bool has(WORD bits) const { return (readiness & bits) == bits; }
};

using DcHandler = DWORD (*)(const DcCall& call);

// One entry of the paper working list.
struct DcPaperEntry {
    WORD paperNumber; // 1-based position of the form of the paper's name; 0 for none
    WCHAR name[DC_PAPERNAME_CHARS];
    LONG width; // tenths of a millimetre
    LONG length;
};

// The number of items of an option setting; FALSE when the setting has no option.
bool l_optionItemCount(Finfo* handle, WORD settingId, WORD* count) {
    HeldRecord option;
    WORD kind = 0;
    if (ddma_GetDataX(DDD_READ_ALL, handle->mainContext, handle->baseContext, settingId, nullptr, &kind,
                      &option.record) != DDD_OK ||
        option.record == nullptr)
        return false;
    if (kind != DDD_KIND_DEVICE_OPTION && kind != DDD_KIND_DOCUMENT_OPTION)
        return false;
    *count = static_cast<const Option*>(option.record)->itemsCount;
    return true;
}

// The first bytes of a stored value as an unsigned number (little-endian, zero-extended).
DWORD l_valueNumber(LPCVOID data, WORD size) {
    if (data == nullptr || size == 0)
        return 0;
    const std::span<const BYTE> bytes(static_cast<const BYTE*>(data), size);
    DWORD value = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        value |= DWORD(bytes[i]) << (8 * i);
    return value;
}

// Copies a name into a field of `chars` characters: zero-padded, no terminator at full
// length.
void l_fillField(LPWSTR field, size_t chars, std::u16string_view name) {
    std::memset(field, 0, chars * sizeof(WCHAR));
    std::memcpy(field, name.data(), std::min(name.size(), chars) * sizeof(WCHAR));
}

// A name of the description or a setting's string, at most `chars` characters.
std::u16string_view l_cut(LPCWSTR text, size_t chars) {
    if (text == nullptr)
        return {};
    size_t n = 0;
    while (n < chars && text[n] != 0)
        ++n;
    return {text, n};
}

// Writes one value of a list into the caller's buffer, which need not be aligned.
template <class T> void l_put(LPVOID output, size_t index, const T& value) {
    std::memcpy(static_cast<BYTE*>(output) + index * sizeof(T), &value, sizeof(T));
}

// ---- Papers ---------------------------------------------------------------------------

// The spooler's forms, when they can be enumerated; the positions of their names.
struct DcForms {
    qdlib_Block<FORM_INFO_1W> forms;
    DWORD count = 0;

    // The 1-based position of the form of that name and its size; 0 for none.
    DWORD find(LPCWSTR name, const FORM_INFO_1W** form) const {
        if (name == nullptr || !forms)
            return 0;
        const std::u16string_view wanted(name);
        for (DWORD i = 0; i < count; ++i)
            if (forms[i].pName != nullptr && std::u16string_view(forms[i].pName) == wanted) {
                *form = &forms[i];
                return i + 1;
            }
        return 0;
    }
};

// The name of a user-defined paper: string 5174 filled with the slot's name and the size
// in whole millimetres by the positional formatter (the name is an argument, never a
// format), cut to the entry's field; the slot's name alone without the string.
void l_userPaperName(DcPaperEntry& entry, std::u16string_view slotName) {
    WCHAR name[DC_PAPERNAME_CHARS + 1] = {};
    std::memcpy(name, slotName.data(), slotName.size() * sizeof(WCHAR));
    WCHAR format[DC_PAPERNAME_CHARS + 1] = {};
    HINSTANCE module = resource_get_hInstance();
    if (module == nullptr ||
        LoadStringW(module, DEVCAPS_USER_PAPER_NAME_STRING, format, DC_PAPERNAME_CHARS + 1) <= 0) {
        l_fillField(entry.name, DC_PAPERNAME_CHARS, slotName);
        return;
    }
    qdlib_Block<WCHAR> filled(static_cast<LPWSTR>(qdlib_MemAlloc(kFilledNameChars * sizeof(WCHAR))));
    if (!filled) {
        l_fillField(entry.name, DC_PAPERNAME_CHARS, slotName);
        return;
    }
    const int length = OrderedSprintf(filled.get(), kFilledNameChars, format, name, int(entry.width / 10),
                                      int(entry.length / 10));
    l_fillField(entry.name, DC_PAPERNAME_CHARS, l_cut(filled.get(), length > 0 ? size_t(length) : 0));
}

// A user-defined paper's entry: its size from the form of the paper's name, else (no
// such form, or no forms) from the slot's own width and length settings; false when the
// slot's settings cannot be read.
bool l_userPaperEntry(const DcCall& call, const Paper* paper, const DcForms& forms, DcPaperEntry& entry) {
    const WORD slot = qdLib_GetUsrDefPapIndex(paper->header.id);
    DDMSLOT value = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(WORD(DDMID_USERPAPERNAME_FIRST + slot), call.devmode, call.printerData, &type, &size,
                     &value) != DDM_OK ||
        type != DDM_TYPE_STRING)
        return false;
    // The name lies in the record, possibly unaligned: copied out, within the bytes the
    // read reports (its field at most), before it is used.
    WCHAR slotName[DC_PAPERNAME_CHARS + 1] = {};
    const auto* stored = reinterpret_cast<const BYTE*>(value);
    const size_t limit = std::min<size_t>(DC_PAPERNAME_CHARS, size / sizeof(WCHAR));
    size_t chars = 0;
    for (; stored != nullptr && chars < limit; ++chars) {
        WCHAR c = 0;
        std::memcpy(&c, stored + chars * sizeof(WCHAR), sizeof c);
        if (c == 0)
            break;
        slotName[chars] = c;
    }
    const FORM_INFO_1W* form = nullptr;
    entry.paperNumber = WORD(forms.find(paper->name, &form));
    if (form != nullptr) {
        entry.width = form->Size.cx / kFormUnitsPerTenth;
        entry.length = form->Size.cy / kFormUnitsPerTenth;
    } else {
        DWORD width = 0, length = 0;
        if (!ddm_GetNumber(WORD(DDMID_USERPAPERWIDTH_FIRST + slot), call.devmode, call.printerData, &width) ||
            !ddm_GetNumber(WORD(DDMID_USERPAPERLENGTH_FIRST + slot), call.devmode, call.printerData, &length))
            return false;
        entry.width = LONG(WORD(width));
        entry.length = LONG(WORD(length));
    }
    l_userPaperName(entry, std::u16string_view(slotName, chars));
    return true;
}

// The paper working list: one entry per item of the paper-size setting, leaving out the
// unlisted papers and items that refer to no paper. When the spooler's forms cannot be
// enumerated the entries still have their names and sizes, with form number 0. The
// forms are read for a count as well, so that a count and its list never differ. False
// when the list cannot be built.
bool l_paperList(const DcCall& call, qdlib_Block<DcPaperEntry>& entries, WORD* count) {
    *count = 0;
    WORD items = 0;
    if (!l_optionItemCount(call.handle, DDMID_PAPERSIZE, &items))
        return false;
    entries.reset(static_cast<DcPaperEntry*>(qdlib_MemAlloc((items > 0 ? items : 1) * sizeof(DcPaperEntry))));
    if (!entries)
        return false;
    DcForms forms;
    DWORD bytes = 0;
    if (MyEnumForms(call.printer, forms.forms.out(), &bytes, &forms.count) != QDLIB_FORM_OK)
        forms.count = 0;
    for (WORD n = 1; n <= items; ++n) {
        HeldRecord item, paper;
        WORD kind = 0, paperKind = 0;
        if (ddma_GetItemDataX(DDD_READ_ALL, call.handle->mainContext, call.handle->baseContext,
                              DDMID_PAPERSIZE, n, &kind, &item.record) != DDD_OK ||
            item.record == nullptr ||
            ddma_GetRefDataX(DDD_READ_ALL, call.handle->mainContext, call.handle->baseContext, item.record,
                             &paperKind, &paper.record) != DDD_OK ||
            paper.record == nullptr)
            return false;
        const DDD_POINT* lower = ddd_GetPaperLower(paper.record);
        if (lower == nullptr)
            continue; // an item that refers to no paper has no size to give
        const auto* record = static_cast<const Paper*>(paper.record);
        if (std::find(std::begin(kUnlistedPapers), std::end(kUnlistedPapers), record->header.id) !=
            std::end(kUnlistedPapers))
            continue;
        DcPaperEntry& entry = entries[*count];
        if (qdLib_IsUsrDefPaper(record->header.id)) {
            if (!l_userPaperEntry(call, record, forms, entry))
                return false;
        } else {
            entry.width = lower->width;
            entry.length = lower->length;
            l_fillField(entry.name, DC_PAPERNAME_CHARS,
                        l_cut(ddd_GetNameFromData(item.record), DC_PAPERNAME_CHARS));
            const FORM_INFO_1W* form = nullptr;
            entry.paperNumber = WORD(forms.find(record->name, &form));
        }
        ++*count;
    }
    return true;
}

DWORD local_DC_PAPERxxx(const DcCall& call) {
    if (!call.has(DEVCAPS_ALL_READY))
        return kNoAnswer;
    qdlib_Block<DcPaperEntry> entries;
    WORD count = 0;
    if (!l_paperList(call, entries, &count))
        return kNoAnswer;
    if (call.output == nullptr)
        return count;
    for (WORD i = 0; i < count; ++i) {
        const DcPaperEntry& e = entries[i];
        if (call.capability == DC_PAPERS) {
            l_put(call.output, i, e.paperNumber);
        } else if (call.capability == DC_PAPERSIZE) {
            l_put(call.output, i, POINT{e.width, e.length});
        } else {
            std::memcpy(static_cast<BYTE*>(call.output) + size_t(i) * sizeof e.name, e.name, sizeof e.name);
        }
    }
    return count;
}

// The smallest (DC_MINEXTENT) or largest width and length over the papers, each on its
// own: the length in the high 16 bits, the width in the low.
DWORD local_DC_xxxEXTENT(const DcCall& call) {
    if (!call.has(DEVCAPS_ALL_READY))
        return kNoAnswer;
    qdlib_Block<DcPaperEntry> entries;
    WORD count = 0;
    if (!l_paperList(call, entries, &count))
        return kNoAnswer;
    const bool smallest = call.capability == DC_MINEXTENT;
    LONG width = smallest ? 0x7FFFFFFF : 0, length = width;
    for (WORD i = 0; i < count; ++i) {
        const DcPaperEntry& e = entries[i];
        width = smallest ? std::min(width, e.width) : std::max(width, e.width);
        length = smallest ? std::min(length, e.length) : std::max(length, e.length);
    }
    return (DWORD(WORD(length)) << 16) | DWORD(WORD(width));
}

// ---- Bins -----------------------------------------------------------------------------

// One entry of the bin working list.
struct DcBinEntry {
    LPWSTR name; // owned copy of the item's display name
    WORD value;  // the item's dmDefaultSource value
    BYTE marks;  // kBinAlsoTray, kBinAllowed
};
constexpr BYTE kBinAlsoTray = 0x01; // the value is also an item of setting 265
constexpr BYTE kBinAllowed = 0x02;

// The bin working list, freeing the names it owns.
struct DcBins {
    qdlib_Block<DcBinEntry> entries;
    WORD count = 0;
    DcBins() = default;
    DcBins(const DcBins&) = delete;
    DcBins& operator=(const DcBins&) = delete;
    ~DcBins() {
        for (WORD i = 0; i < count; ++i)
            if (entries[i].name != nullptr)
                ddd_Free(reinterpret_cast<LPVOID*>(&entries[i].name), DDD_FREE_BLOCK);
    }
};

// The values of the items of an option setting, in item order; reading stops at the
// first item that cannot be read. False when the setting has no option.
bool l_itemValues(Finfo* handle, WORD settingId, qdlib_Block<WORD>& values, WORD* count, DcBins* bins) {
    *count = 0;
    WORD items = 0;
    if (!l_optionItemCount(handle, settingId, &items))
        return false;
    values.reset(static_cast<LPWORD>(qdlib_MemAlloc((items > 0 ? items : 1) * sizeof(WORD))));
    if (!values)
        return false;
    if (bins != nullptr) {
        bins->entries.reset(
            static_cast<DcBinEntry*>(qdlib_MemAlloc((items > 0 ? items : 1) * sizeof(DcBinEntry))));
        if (!bins->entries)
            return false;
    }
    for (WORD n = 1; n <= items; ++n) {
        LPWSTR name = nullptr;
        HeldBlock value;
        WORD type = 0;
        if (ddma_GetNameAndDEVMODE(handle->mainContext, handle->baseContext, settingId, n, &name,
                                   &value.block, &type) != DDD_OK) {
            if (name != nullptr)
                ddd_Free(reinterpret_cast<LPVOID*>(&name), DDD_FREE_BLOCK);
            break;
        }
        // A bin value is a 16-bit number; a one-byte value is its byte.
        const SIZE_T held = qdlib_MemSize(value.block);
        const WORD v =
            WORD(l_valueNumber(value.block, WORD(std::min<SIZE_T>(held, type == DDM_TYPE_BYTE ? 1 : 2))));
        values[*count] = v;
        if (bins != nullptr) {
            bins->entries[bins->count] = DcBinEntry{name, v, 0};
            ++bins->count;
        } else if (name != nullptr) {
            ddd_Free(reinterpret_cast<LPVOID*>(&name), DDD_FREE_BLOCK);
        }
        ++*count;
    }
    return true;
}

// Whether the constraints engine allows the value of the setting in the current settings;
// false when the engine fails.
bool l_binAllowed(const DcCall& call, WORD settingId, WORD valueType, WORD value, bool* allowed) {
    ConstData* data = const_AllocConstData();
    if (data == nullptr)
        return false;
    const WORD e =
        const_UpdateConstDataX(CNST_MODE_NORMAL, call.printer, call.handle, call.devmode, call.printerData,
                               nullptr, settingId, valueType, &value, data, nullptr, 0);
    const WORD action = const_GetConstAction(data);
    const_FreeConstData(data);
    if (e != CNST_OK)
        return false;
    *allowed = action != CNST_ACTION_DIM && action != CNST_ACTION_HIDE;
    return true;
}

// The bins of setting 13 that the constraints allow; a bin that is also an item of
// setting 265 is judged as that setting's value.
DWORD local_DC_BINxxx(const DcCall& call) {
    if (!call.has(DEVCAPS_ALL_READY))
        return kNoAnswer;
    DcBins bins;
    qdlib_Block<WORD> binValues, trayValues;
    WORD binCount = 0, trayCount = 0;
    if (!l_itemValues(call.handle, DDMID_DEFAULTSOURCE, binValues, &binCount, &bins) ||
        !l_itemValues(call.handle, DDMID_INPUTTRAY, trayValues, &trayCount, nullptr))
        return kNoAnswer;
    WORD allowed = 0;
    for (WORD i = 0; i < bins.count; ++i) {
        DcBinEntry& bin = bins.entries[i];
        for (WORD t = 0; t < trayCount; ++t)
            if (trayValues[t] == bin.value)
                bin.marks |= kBinAlsoTray;
        const bool tray = (bin.marks & kBinAlsoTray) != 0;
        bool ok = false;
        if (!l_binAllowed(call, tray ? WORD(DDMID_INPUTTRAY) : WORD(DDMID_DEFAULTSOURCE),
                          tray ? WORD(DDM_TYPE_WORD) : WORD(DDM_TYPE_SHORT), bin.value, &ok))
            return kNoAnswer;
        if (!ok)
            continue;
        bin.marks |= kBinAllowed;
        if (call.output != nullptr) {
            if (call.capability == DC_BINS) {
                l_put(call.output, allowed, bin.value);
            } else {
                WCHAR field[DC_BINNAME_CHARS];
                l_fillField(field, DC_BINNAME_CHARS, l_cut(bin.name, DC_BINNAME_CHARS));
                std::memcpy(static_cast<BYTE*>(call.output) + size_t(allowed) * sizeof field, field,
                            sizeof field);
            }
        }
        ++allowed;
    }
    return allowed;
}

// ---- Resolutions ------------------------------------------------------------------------

// The items of the print-quality setting: x in the low half of each value, y in the high.
DWORD local_DC_ENUMRESOLUTIONS(const DcCall& call) {
    if (!call.has(DEVCAPS_DDD_OPEN))
        return kNoAnswer;
    WORD items = 0;
    if (!l_optionItemCount(call.handle, DDMID_RESOLUTION, &items) || items == 0)
        return kNoAnswer;
    for (WORD n = 1; n <= items; ++n) {
        HeldRecord item;
        WORD kind = 0;
        if (ddma_GetItemDataX(DDD_READ_ALL, call.handle->mainContext, call.handle->baseContext,
                              DDMID_RESOLUTION, n, &kind, &item.record) != DDD_OK ||
            item.record == nullptr ||
            (kind != DDD_KIND_DEVICE_OPTION_ITEM && kind != DDD_KIND_DOCUMENT_OPTION_ITEM))
            return kNoAnswer;
        if (call.output == nullptr)
            continue;
        const DevmodeValue& value = static_cast<const OptionItem*>(item.record)->value;
        const DWORD pair = l_valueNumber(value.data, value.size);
        l_put(call.output, 2 * size_t(n - 1), LONG(LOWORD(pair)));
        l_put(call.output, 2 * size_t(n - 1) + 1, LONG(HIWORD(pair)));
    }
    return items;
}

// ---- Single answers ---------------------------------------------------------------------

// A setting of the record as a number, or the fixed answer without the record.
DWORD l_recordNumber(const DcCall& call, WORD id, DWORD fixed) {
    DWORD value = 0;
    if (!call.has(DEVCAPS_RECORD_READY) || !ddm_GetNumber(id, call.devmode, call.printerData, &value))
        return fixed;
    return value;
}

DWORD local_DC_FIELDS(const DcCall& call) {
    DWORD fields = 0;
    if (call.has(DEVCAPS_RECORD_READY) &&
        ddm_GetNumber(DDMID_FIELDS, call.devmode, call.printerData, &fields))
        return fields;
    if (call.has(DEVCAPS_DDD_OPEN))
        return cdmGetFields(call.handle, &fields, CDM_FIELDS_SETTABLE) ? fields : kNoAnswer;
    return kFixedFields;
}

DWORD local_DC_DUPLEX(const DcCall& call) {
    DWORD unit = 0;
    if (!call.has(DEVCAPS_RECORD_READY | DEVCAPS_PRINTER_DATA) ||
        !ddm_GetNumber(DDMID_DUPLEXOPTION, call.devmode, call.printerData, &unit))
        return kNoAnswer;
    return unit != 0 ? 1 : 0;
}

DWORD local_DC_SIZE(const DcCall& call) {
    return WORD(l_recordNumber(call, DDMID_SIZE, kFixedSize));
}

DWORD local_DC_EXTRA(const DcCall& call) {
    return WORD(l_recordNumber(call, DDMID_DRIVEREXTRA, kFixedExtra));
}

DWORD local_DC_VERSION(const DcCall& call) {
    return WORD(l_recordNumber(call, DDMID_SPECVERSION, kFixedSpecVersion));
}

// The driver version of the private part, not dmDriverVersion.
DWORD local_DC_DRIVER(const DcCall& call) {
    return WORD(l_recordNumber(call, DDMID_PRIVDRIVERVERSION, kFixedDriverVersion));
}

DWORD local_DC_COPIES(const DcCall& call) {
    if (!call.has(DEVCAPS_DDD_OPEN))
        return kFixedCopies;
    return ddd_GetPrinterInfo_orderedItem_Indirect(call.handle->mainContext, kCopiesItem, 2, 0);
}

DWORD local_DC_TRUETYPE(const DcCall&) {
    return kTrueType;
}

DWORD local_DC_ORIENTATION(const DcCall&) {
    return kOrientation;
}

// No file the driver depends on: a given output gets one empty name.
DWORD local_DC_FILEDEPENDENCIES(const DcCall& call) {
    if (call.output != nullptr)
        l_put(call.output, 0, WCHAR(0));
    return 0;
}

struct CapFunc {
    WORD capability;
    DcHandler handler;
};

// Searched from the top; the row with a NULL handler ends it.
constexpr CapFunc capFuncTbl[] = {
    {DC_PAPERNAMES, local_DC_PAPERxxx},
    {DC_PAPERSIZE, local_DC_PAPERxxx},
    {DC_PAPERS, local_DC_PAPERxxx},
    {DC_BINS, local_DC_BINxxx},
    {DC_BINNAMES, local_DC_BINxxx},
    {DC_ENUMRESOLUTIONS, local_DC_ENUMRESOLUTIONS},
    {DC_TRUETYPE, local_DC_TRUETYPE},
    {DC_VERSION, local_DC_VERSION},
    {DC_DRIVER, local_DC_DRIVER},
    {DC_SIZE, local_DC_SIZE},
    {DC_EXTRA, local_DC_EXTRA},
    {DC_FIELDS, local_DC_FIELDS},
    {DC_COPIES, local_DC_COPIES},
    {DC_DUPLEX, local_DC_DUPLEX},
    {DC_ORIENTATION, local_DC_ORIENTATION},
    {DC_FILEDEPENDENCIES, local_DC_FILEDEPENDENCIES},
    {DC_MINEXTENT, local_DC_xxxEXTENT},
    {DC_MAXEXTENT, local_DC_xxxEXTENT},
    {0, nullptr},
};

} // namespace

DWORD DeviceCapabilitiesCom(HANDLE hPrinter, WORD capability, LPVOID output, WORD readiness,
                            TVKDEVMODE* devmode, PrinterData* printerData, Finfo* handle) {
    const DcCall call{hPrinter, capability, output, readiness, devmode, printerData, handle};
    for (const CapFunc* row = capFuncTbl; row->handler != nullptr; ++row)
        if (row->capability == capability)
            return row->handler(call);
    return kNoAnswer;
}

DWORD DDI_DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR /*pDeviceName*/, WORD iDevCap, LPVOID pvOutput,
                                DEVMODEW* pDevMode) {
    WORD readiness = 0;
    Finfo* handle = cddd_Open(hPrinter);
    if (handle != nullptr)
        readiness |= DEVCAPS_DDD_OPEN;
    qdlib_SettingsRecord record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    auto* printerData = static_cast<PrinterData*>(GlobalAlloc(GPTR, PRINTERDATA_SIZE));
    if (record && printerData != nullptr) {
        DWORD size = dmGetSizeTVKDEVMODE(TVKDEVMODE_KIND_PUBLIC);
        BOOL made = FALSE;
        LPBYTE info = wNTc_MakeEnvironment(hPrinter, handle, record.get(), &size, &made);
        if (made && pd_GetPrinterData(hPrinter, printerData, handle) &&
            (pDevMode == nullptr ||
             cdm_ModifyDevmode(handle, record.get(), reinterpret_cast<TVKDEVMODE*>(pDevMode), printerData,
                               hPrinter, kMergeMode) != 0))
            readiness |= DEVCAPS_RECORD_READY | DEVCAPS_PRINTER_DATA;
        if (info != nullptr)
            GlobalFree(info);
    }
    const DWORD answer =
        DeviceCapabilitiesCom(hPrinter, iDevCap, pvOutput, readiness, record.get(), printerData, handle);
    if (printerData != nullptr)
        GlobalFree(printerData);
    record.reset();
    cddd_Close(handle);
    return answer;
}
