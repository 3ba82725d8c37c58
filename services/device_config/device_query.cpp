// The device configuration query: the description's device-query records (category 22)
// and the library's answers become setting values, the reported trays become the tray
// settings of the input-bin table. The library's answers are outside input: strings of
// 256 bytes or more are refused, and every count is bounded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "ddd/printer_description.h"
#include "device_config/device_config.h"
#include "helpers/ui_common_text.h"
#include "input_bins.h"
#include "qdlib/capabilities.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"

namespace {

constexpr WORD kCategoryTray = 5;
constexpr WORD kCategoryPaper = 10;
constexpr WORD kCategoryPaperType = 19;
constexpr WORD kCategoryQuery = 22;
constexpr WORD kCategoryTrayIndex = 23;
constexpr WORD kPrinterInfoString = 37;
constexpr UINT kStringLanguageId = 5146;

constexpr WORD kQueryTypeSpecial = 129;
// kFlagIndex applies to both plain and special queries and kFlagNoValue is read for plain ones.
// The remaining five choose how a special query is evaluated, tested in the order of
// local_GetAdcItemInfo, where the first one set decides.
constexpr WORD kFlagIndex = 0x0001;
constexpr WORD kFlagNoValue = 0x0008;
constexpr WORD kFlagFirmware = 0x0040;
constexpr WORD kFlagMemory = 0x0080;
constexpr WORD kFlagPaperGroup = 0x0200;
constexpr WORD kFlagTrayModule = 0x0400;
constexpr WORD kFlagConversion = 0x0800;
constexpr WORD kListConditions = 3;

// These codes serve twice: they choose the library getter in local_AdcGetValue, and they are the
// value types of items and table entries.
constexpr WORD kKindBoolean = 1;
constexpr WORD kKindInteger = 4;
constexpr WORD kKindUInteger = 5;
constexpr WORD kKindString = 6;

constexpr WORD kPaperUserSize = 275;
constexpr WORD kPaperUnknown = 273;
constexpr WORD kPaperTypeNone = 28;
constexpr WORD kUserTypeFirst = 13;
constexpr WORD kUserTypeLast = 17;
constexpr WORD kUserTypeNameFirst = 6401;
constexpr LONG kSizeTolerance = 1000; // 0.001 mm
constexpr DWORD kCapabilityFeedLong = 0x80000000;
// More trays than any printer has is a damaged answer.
constexpr LONG kMaxReportedTrays = 64;

// The six strings of one query, in the system's ANSI code page.
struct ConfigStrings {
    std::string port, model, library, configuration1, configuration2, printerInfo;
};

// A null text and a failed conversion both give an empty string, so callers treat empty as
// missing. The converter's block is copied and then freed here.
std::string l_ansi(LPCWSTR text) {
    if (text == nullptr)
        return {};
    LPSTR out = nullptr;
    DWORD length = 0;
    if (!uiComWideCharToMultiByte(text, &out, &length) || out == nullptr)
        return {};
    std::string s(out, length);
    qdlib_MemFree(out);
    return s;
}

std::u16string l_wide(LPCSTR text) {
    LPWSTR out = nullptr;
    DWORD length = 0;
    if (!uiComMultiByteToWideChar(text, &out, &length) || out == nullptr)
        return {};
    std::u16string s(out);
    qdlib_MemFree(out);
    return s;
}

// A string of the description (freed here), as ANSI.
std::string l_taken(LPWSTR text) {
    // The text is converted before its block is freed. Only this function's copy of the pointer
    // goes to ddd_Free, so the caller's pointer must not be used afterwards; local_GetConfigFiles
    // sets it to null before the next lookup.
    std::string s = l_ansi(text);
    if (text != nullptr)
        ddd_Free(reinterpret_cast<LPVOID*>(&text), DDD_FREE_BLOCK);
    return s;
}

// The port and the library path are required. The three library name lookups must succeed, but the
// model, the two configuration names and the printer information may come out empty.
bool local_GetConfigFiles(Finfo* ddd, LPCWSTR port, LPCWSTR model, ConfigStrings& c) {
    c.port = l_ansi(port);
    c.model = l_ansi(model);
    WCHAR directory[MAX_PATH] = {};
    if (!qdlib_GetDriverDirectory(directory, sizeof directory))
        return false;
    LPWSTR name = nullptr;
    if (ddd_GetDLLName(ddd->mainContext, DDD_DLL_DEVICE_CONFIG, &name) != 0 || name == nullptr)
        return false;
    // Directory and name are joined as they are, so the separator has to be part of one of them.
    c.library = l_ansi(directory) + l_taken(name);
    name = nullptr;
    if (ddd_GetDLLName(ddd->mainContext, DDD_DLL_DEVICE_CONFIG_FILE1, &name) != 0)
        return false;
    c.configuration1 = l_taken(name);
    name = nullptr;
    if (ddd_GetDLLName(ddd->mainContext, DDD_DLL_DEVICE_CONFIG_FILE2, &name) != 0)
        return false;
    c.configuration2 = l_taken(name);
    LPWSTR info = nullptr;
    // The result is not checked on purpose of the value: on failure info stays null, l_taken turns
    // it into an empty string and the query goes on without it.
    ddd_GetPrinterInfo_orderedString(ddd->mainContext, kPrinterInfoString, 0, &info);
    c.printerInfo = l_taken(info);
    return !c.port.empty() && !c.library.empty();
}

// Opens and selects the device; 0 on any failure (the device is closed again).
QDZADC_DEVICE local_ADC_GetHandle(HWND owner, const ConfigStrings& c, DWORD mode, LPCWSTR tryAddress) {
    // The path has to be fixed before the first library call, because every stub loads the library
    // from it.
    if (!QDZADC_StubInit(c.library.c_str()))
        return 0;
    const QDZADC_DEVICE device = QDZADC_OpenDevice(c.configuration1.c_str(), c.configuration2.c_str(), 0);
    if (device == 0)
        return 0;
    WCHAR language[6] = {};
    if (qdlib_LoadString(resource_get_hInstance(), kStringLanguageId, language, 6) <= 0) {
        QDZADC_CloseDevice(device);
        return 0;
    }
    // The language is a decimal number kept as a resource string: "1033" becomes 1, 10, 103, 1033.
    // Six characters leave room for five digits, and the terminator or any other non-digit ends
    // the loop.
    DWORD languageId = 0;
    for (size_t i = 0; language[i] >= u'0' && language[i] <= u'9'; ++i)
        languageId = languageId * 10 + DWORD(language[i] - u'0');
    if (QDZADC_SetAttribute(device, "_QDZADC_LangId", &languageId) != 0 ||
        QDZADC_SetAttribute(device, "_QDZADC_Mode", &mode) != 0) {
        QDZADC_CloseDevice(device);
        return 0;
    }
    // The address to try is a hint for address mode. Its result is ignored, so a library that
    // refuses the attribute can still go on to select the device.
    if (mode == ADC_MODE_ADDRESS && tryAddress != nullptr) {
        const std::string address = l_ansi(tryAddress);
        QDZADC_SetAttribute(device, "_QDZADC_EWSTryAddress", address.c_str());
    }
    // Selection comes last, after language, mode and hint are set. From the open onwards each
    // failure path closes the device, so the caller has something to close only when it gets a
    // nonzero handle.
    if (QDZADC_SelectDevice(device, owner, c.port.c_str(), c.model.c_str(), c.printerInfo.c_str()) != 0) {
        QDZADC_CloseDevice(device);
        return 0;
    }
    return device;
}

// One value the library reports.
struct AdcValue {
    DWORD number = 0;
    std::u16string text;
};

// 1 when a value of the kind was read.
int local_AdcGetValue(WORD kind, QDZADC_DEVICE device, LPCWSTR name, DWORD index, AdcValue& out) {
    const std::string attribute = l_ansi(name);
    if (attribute.empty())
        return 0;
    switch (kind) {
        case kKindBoolean: {
            BOOL value = FALSE;
            if (QDZADC_GetValueBoolean(device, attribute.c_str(), index, &value) != 0)
                return 0;
            out.number = value ? 1 : 0;
            return 1;
        }
        case kKindInteger: {
            LONG value = 0;
            if (QDZADC_GetValueInteger(device, attribute.c_str(), index, &value) != 0)
                return 0;
            out.number = DWORD(value);
            return 1;
        }
        case kKindUInteger: {
            DWORD value = 0;
            if (QDZADC_GetValueUInteger(device, attribute.c_str(), index, &value) != 0)
                return 0;
            out.number = value;
            return 1;
        }
        case kKindString: {
            // One byte more than the library may fill, all zeroed, so the buffer ends in a zero
            // even after a full answer. A text of 255 bytes passes the check below and one of 256
            // is refused.
            char text[ADC_TEXT_CHARS + 1] = {};
            if (QDZADC_GetValueString(device, attribute.c_str(), index, text) != 0)
                return 0;
            // An answer that fills the whole room has no end within it: refused.
            if (std::memchr(text, 0, ADC_TEXT_CHARS) == nullptr)
                return 0;
            std::u16string wide = l_wide(text);
            // This keeps the text and its terminator within ADC_TEXT_CHARS characters, which
            // AdcCtl_GetDeviceIPAddress relies on when it copies into the caller's buffer.
            if (wide.size() >= ADC_TEXT_CHARS)
                return 0;
            out.text = wide;
            return 1;
        }
        default:
            return 0;
    }
}

// An owned UTF-16 copy for an item's value.
ULONG_PTR l_ownedText(const std::u16string& text, DWORD& size) {
    size = DWORD(text.size() * 2 + 2);
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc(size));
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, text.c_str(), size);
    return reinterpret_cast<ULONG_PTR>(copy);
}

// For the failure path of AdcCtl_GetInfo: on success the strings belong to the result's lists and
// must not be freed from the vectors. String items with value 0 come from queries flagged
// kFlagNoValue and own nothing.
void l_freeItems(std::vector<AdcItem>& items) {
    for (AdcItem& item : items)
        if (item.valueType == kKindString && item.value != 0)
            qdlib_MemFree(reinterpret_cast<LPVOID>(item.value));
    items.clear();
}

struct ValuePair {
    WORD firstType;
    DWORD first;
    WORD secondType;
    DWORD second;
};

// At most four bytes are copied into the low end of a zeroed number. Nothing is sign-extended: a
// 16-bit -1 becomes 65535, and l_compare narrows it again by its type.
DWORD l_entryNumber(LPVOID value, WORD size) {
    DWORD number = 0;
    if (value != nullptr)
        std::memcpy(&number, value, size < 4 ? size : 4);
    return number;
}

// The record's value entries two by two; an odd count gives none.
std::vector<ValuePair> local_MakeSpecialDataTable(LPVOID record) {
    std::vector<ValuePair> pairs;
    WORD count = 0;
    if (ddd_GetNumOfDataEx(record, &count) != 0 || count % 2 != 0)
        return pairs;
    for (WORD n = 1; n + 1 <= count; n += 2) {
        WORD size1 = 0, type1 = 0, size2 = 0, type2 = 0;
        LPVOID value1 = nullptr, value2 = nullptr;
        if (ddd_GetDataEx(record, n, &size1, &type1, &value1) != 0 ||
            ddd_GetDataEx(record, WORD(n + 1), &size2, &type2, &value2) != 0)
            return {};
        pairs.push_back({type1, l_entryNumber(value1, size1), type2, l_entryNumber(value2, size2)});
    }
    return pairs;
}

LPWSTR l_queryString(LPVOID record, WORD n) {
    LPWSTR text = nullptr;
    return ddd_GetQueryString(record, n, &text) == 0 ? text : nullptr;
}

// Counts up to the first missing string. The limit of 32 matches the bits of the DWORD mask that a
// tray-module query builds from these strings.
WORD l_queryStringCount(LPVOID record) {
    WORD n = 0;
    while (n < 32 && l_queryString(record, WORD(n + 1)) != nullptr)
        ++n;
    return n;
}

// The item of one device-query record: 1 found (into item), 0 none, -1 failure.
int local_GetAdcItemInfo(QDZADC_DEVICE device, AdcQuery* q, WORD flag, AdcItem& item) {
    const DWORD index = (flag & kFlagIndex) ? q->code : 0;
    item = AdcItem{q->targetId, q->valueType, q->valueSize, 0};
    AdcValue value;
    const WORD strings = l_queryStringCount(q);
    if (q->handler != kQueryTypeSpecial) {
        if (strings != 1)
            return 0;
        if (!local_AdcGetValue(q->handler, device, l_queryString(q, 1), index, value))
            return 0;
        if (q->handler == kKindString) {
            item.valueType = kKindString;
            // With kFlagNoValue the text is dropped but its size is still reported: a text of
            // three characters gives valueSize 8 and value 0.
            if (!(flag & kFlagNoValue)) {
                item.value = l_ownedText(value.text, item.valueSize);
                return item.value != 0 ? 1 : -1;
            }
            item.valueSize = DWORD(value.text.size() * 2 + 2);
            return 1;
        }
        if (!(flag & kFlagNoValue))
            item.value = value.number;
        return 1;
    }
    const std::vector<ValuePair> pairs = local_MakeSpecialDataTable(q);
    if (pairs.empty())
        return 0;
    if (flag & kFlagFirmware) {
        if (strings != 3)
            return 0;
        DWORD parts[3];
        for (WORD i = 0; i < 3; ++i) {
            if (!local_AdcGetValue(kKindInteger, device, l_queryString(q, WORD(i + 1)), index, value))
                return 0;
            parts[i] = value.number;
        }
        // The pairs are upper bounds in rising order: the first bound above the version wins, and
        // the last pair also serves everything beyond it. Parts 1, 2, 3 give 66051; with the pairs
        // (66051, 7) and (70000, 8) that version takes 8, because a bound equal to the version is
        // not above it.
        const DWORD version = adc_FirmwareVersion(parts[0], parts[1], parts[2]);
        item.value = pairs.back().second;
        for (const ValuePair& p : pairs)
            if (p.first > version) {
                item.value = p.second;
                break;
            }
        return 1;
    }
    if (flag & (kFlagMemory | kFlagPaperGroup)) {
        if (strings != 1 || !local_AdcGetValue(kKindInteger, device, l_queryString(q, 1), index, value))
            return 0;
        // The reported number must equal a pair's first value exactly. A memory query takes the
        // whole second value, a paper group its low byte, so 0x0105 gives 5. With both flags set,
        // memory decides.
        for (const ValuePair& p : pairs)
            if (p.first == value.number) {
                item.value = (flag & kFlagMemory) ? p.second : (p.second & 0xFF);
                return 1;
            }
        return 0;
    }
    if (flag & kFlagTrayModule) {
        if (strings == 0)
            return 0;
        // String i + 1 supplies bit i: when the first and third of three modules are present the
        // mask is 1 + 4 = 5, and only a pair starting with 5 matches. One unreadable module gives
        // up the query, since the mask would no longer describe the device.
        DWORD mask = 0;
        for (WORD i = 0; i < strings; ++i) {
            if (!local_AdcGetValue(kKindBoolean, device, l_queryString(q, WORD(i + 1)), index, value))
                return 0;
            if (value.number != 0)
                mask |= DWORD(1) << i;
        }
        for (const ValuePair& p : pairs)
            if (p.first == mask) {
                item.value = p.second & 0xFF;
                return 1;
            }
        return 0;
    }
    if (flag & kFlagConversion) {
        // The first pair's type tells which getter to use for the device value. The kinds allowed
        // here are numeric, because the pairs hold only numbers.
        const WORD kind = pairs.front().firstType;
        if (strings != 1 || (kind != kKindBoolean && kind != kKindInteger && kind != kKindUInteger) ||
            !local_AdcGetValue(kind, device, l_queryString(q, 1), index, value))
            return 0;
        for (const ValuePair& p : pairs)
            if (p.first == value.number) {
                item.value = p.second;
                return 1;
            }
        return 0;
    }
    return 0;
}

// ---- Trays ----

struct DddPaper {
    WORD id;
    WORD width, length; // 0.1 mm
};
struct DddPaperType {
    WORD id;
    std::u16string name;
};
// The description's side of a tray: the size range in 0.1 mm, the papers it accepts and the index
// under which the device reports it. A trayIndex of 0 means that none was found, and such a tray
// is not matched.
struct DddTray {
    WORD id;
    DDD_POINT lower, upper;
    std::vector<WORD> papers;
    WORD trayIndex;
};

// Comparison of a condition's expected value with the device's; -1 evaluation error.
int l_compare(BYTE op, WORD type, const AdcItem& actual, const DevmodeValue& expected) {
    if (expected.data == nullptr || expected.size == 0)
        return 0;
    if (type == kKindBoolean || type == kKindString) {
        bool equal;
        if (type == kKindString) {
            const auto* a = reinterpret_cast<LPCWSTR>(actual.value);
            const auto* e = static_cast<LPCWSTR>(expected.data);
            equal = a != nullptr && std::u16string_view(a) == std::u16string_view(e);
        } else {
            equal = (actual.value != 0) == (l_entryNumber(expected.data, expected.size) != 0);
        }
        // Booleans and strings know equality only: op 2 is unequal, the listed codes are equal,
        // and the ordering codes 3 to 6 give 0. Booleans are compared as zero or nonzero, so 1
        // equals 255.
        if (op == 2)
            return equal ? 0 : 1;
        return (op == 1 || op == 7 || op == 8 || op == 10 || op == 11 || op == 12) && equal ? 1 : 0;
    }
    const bool isSigned = type == 2 || type == 4 || type == 10;
    const DWORD raw = l_entryNumber(expected.data, expected.size);
    // Both sides are narrowed to the declared type before being widened, so that unused high bits
    // don't count and signs are right. 0xFFFF is -1 as type 2 and below 1, but 65535 as type 3 and
    // above it.
    long long a, e;
    if (type == 2) {
        a = int16_t(actual.value);
        e = int16_t(raw);
    } else if (isSigned) {
        a = int32_t(actual.value);
        e = int32_t(raw);
    } else if (type == 3) {
        a = uint16_t(actual.value);
        e = uint16_t(raw);
    } else if (type == 8) {
        a = uint8_t(actual.value);
        e = uint8_t(raw);
    } else {
        a = uint32_t(actual.value);
        e = raw;
    }
    switch (op) {
        case 2:
            return a != e;
        case 3:
            return a > e;
        case 4:
            return a >= e;
        case 5:
            return a < e;
        case 6:
            return a <= e;
        // For numbers every code other than 2 to 6 means equality, unlike the listed codes for
        // booleans and strings above.
        default:
            return a == e;
    }
}

// Whether one condition holds over the condition items: 1, 0, or -1 evaluation error.
int l_condition(const ConditionEntry& c, const std::vector<AdcItem>& conditions) {
    for (const AdcItem& item : conditions) {
        if (item.settingId != c.item.settingId)
            continue;
        const WORD type = c.item.value.type;
        constexpr WORD kTypes[] = {1, 2, 3, 4, 5, 6, 8, 10};
        if (type != item.valueType ||
            std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes))
            return -1;
        return l_compare(c.item.op, type, item, c.item.value);
    }
    return -1;
}

// Whether a tray-index record applies, by its own connective rule: 1, 0, -1 error.
int l_recordApplies(const TrayIndex* record, const std::vector<AdcItem>& conditions) {
    const size_t n = record->conditionsCount;
    const ConditionEntry* c = record->conditions;
    int held = 0;
    size_t i = 0;
    while (i < n) {
        bool chain = false;
        size_t j = i;
        for (;;) {
            const int r = l_condition(c[j], conditions);
            if (r < 0)
                return -1;
            chain = chain || r == 1;
            if (c[j].link != 2 || j + 1 >= n)
                break;
            // The skipped alternatives are not evaluated, so an error in one of them has no effect
            // once an earlier one holds.
            if (chain) {
                // A held alternative skips the ones that follow it.
                while (j + 1 < n && c[j].link == 2)
                    ++j;
                break;
            }
            ++j;
        }
        const BYTE link = c[j].link;
        if (chain) {
            ++held;
            if (link == 3 || link == 4)
                return 1;
        } else {
            // A failed requirement spoils its whole group: the count is cleared and the rest is
            // skipped up to the link that ends the group, where the next group starts afresh.
            held = 0;
            while (j < n && c[j].link != 3 && c[j].link != 4)
                ++j;
        }
        i = j + 1;
    }
    return held > 0 ? 1 : 0;
}

// Records are tried in order, and the first one that applies and gives this tray a nonzero index
// wins. Within a record values[0] is the tray and values[1] its index, and a later entry for the
// same tray replaces an earlier one. An evaluation error ends the search with 0 instead of trying
// further records.
WORD local_GetTrayIndex(Finfo* ddd, WORD trayId, const std::vector<AdcItem>& conditions) {
    const WORD count = ddd_GetNumOfData(ddd->mainContext, kCategoryTrayIndex);
    for (WORD n = 1; n <= count; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, kCategoryTrayIndex, n,
                                &record) != 0 ||
            record == nullptr)
            continue;
        const auto* index = static_cast<const TrayIndex*>(record);
        const int applies = l_recordApplies(index, conditions);
        WORD found = 0;
        if (applies == 1)
            for (WORD t = 0; t < index->traysCount; ++t)
                if (index->trays[t].values[0] == trayId)
                    found = index->trays[t].values[1];
        // The record is freed before either return below, so found has to be copied out of it
        // first.
        ddd_Free(&record, DDD_FREE_OWN_KIND);
        if (applies < 0)
            return 0;
        if (found != 0)
            return found;
    }
    return 0;
}

// The record is freed right after visit returns, so a visitor must copy what it keeps, names
// included. Unreadable records are passed over.
template <class Visit> void l_eachRecord(Finfo* ddd, WORD category, Visit visit) {
    const WORD count = ddd_GetNumOfData(ddd->mainContext, category);
    for (WORD n = 1; n <= count; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, category, n, &record) ==
                0 &&
            record != nullptr) {
            visit(record);
            ddd_Free(&record, DDD_FREE_OWN_KIND);
        }
    }
}

bool l_within(LONG a, LONG b) {
    return a - b <= kSizeTolerance && b - a <= kSizeTolerance;
}

// Feed and cross sizes are in 0.001 mm, the description's and user sizes in 0.1 mm. The sides are
// sorted first, so orientation does not matter: 297000 by 210000 gives width 2100 and length 2970.
// The order of choice is a known paper, a user size, the tray's custom range, then unknown. A
// negative side gives unknown with both sizes 0.
WORD local_SearchPaperSizeId(const std::vector<DddPaper>& papers, const DddTray& tray, LONG feed, LONG cross,
                             WORD userSizeCount, const AdcUserSize* userSizes, WORD& width, WORD& length) {
    if (feed < 0 || cross < 0) {
        width = length = 0;
        return kPaperUnknown;
    }
    const LONG s = feed < cross ? feed : cross;
    const LONG l = feed < cross ? cross : feed;
    width = WORD(s / 100);
    length = WORD(l / 100);
    const auto accepts = [&](WORD id) {
        return std::find(tray.papers.begin(), tray.papers.end(), id) != tray.papers.end();
    };
    // Exactly, then within 1 mm: the first paper of that size, when the tray takes it.
    for (int pass = 0; pass < 2; ++pass)
        for (const DddPaper& p : papers) {
            const LONG pw = LONG(p.width) * 100, pl = LONG(p.length) * 100;
            const bool match = pass == 0 ? pw == s && pl == l : l_within(pw, s) && l_within(pl, l);
            if (match) {
                if (accepts(p.id))
                    return p.id;
                // The tray does not take the paper of this size, so both passes end here: no near
                // match is tried and the search goes on with the user sizes.
                pass = 2;
                break;
            }
        }
    for (WORD i = 0; userSizes != nullptr && i < userSizeCount; ++i)
        if (l_within(LONG(userSizes[i].width) * 100, s) && l_within(LONG(userSizes[i].length) * 100, l))
            return userSizes[i].paperId;
    // The bounds are inclusive and compared in 0.1 mm, after the division has cut off the rest.
    if (width >= tray.lower.width && width <= tray.upper.width && length >= tray.lower.length &&
        length <= tray.upper.length)
        return kPaperUserSize;
    return kPaperUnknown;
}

// The tray items of the reported trays: false when a value is missing.
bool local_GetInputTrayInfo(Finfo* ddd, QDZADC_DEVICE device, WORD userSizeCount,
                            const AdcUserSize* userSizes, const std::vector<AdcItem>& conditions,
                            std::vector<AdcItem>& trays) {
    std::vector<DddPaper> papers;
    l_eachRecord(ddd, kCategoryPaper, [&](LPVOID r) {
        const auto* p = static_cast<const Paper*>(r);
        // User-defined papers are left out here; their sizes are matched through userSizes
        // instead.
        if (!qdLib_IsUsrDefPaper(p->header.id))
            papers.push_back({p->header.id, p->sizeLower.width, p->sizeLower.length});
    });
    std::vector<DddPaperType> types;
    l_eachRecord(ddd, kCategoryPaperType, [&](LPVOID r) {
        const auto* t = static_cast<const PaperType*>(r);
        types.push_back({t->header.id, t->name ? std::u16string(t->name) : std::u16string()});
    });
    std::vector<DddTray> dddTrays;
    l_eachRecord(ddd, kCategoryTray, [&](LPVOID r) {
        const auto* t = static_cast<const Tray*>(r);
        DddTray tray{t->header.id, t->lower, t->upper, {}, 0};
        for (WORD i = 0; i < t->papersCount; ++i)
            tray.papers.push_back(t->papers[i].id);
        dddTrays.push_back(tray);
    });
    for (DddTray& t : dddTrays)
        t.trayIndex = local_GetTrayIndex(ddd, t.id, conditions);

    AdcValue value;
    if (!local_AdcGetValue(kKindInteger, device, u"NumberOfInputTray", 0, value))
        return false;
    const LONG reported = LONG(value.number);
    // No trays is a valid answer and gives an empty list. A count outside 0 to 64 fails the whole
    // query before anything is read by it.
    if (reported < 0 || reported > kMaxReportedTrays)
        return false;
    const bool feedLong = qdLib_CheckCapability_Indirect(ddd->mainContext, kCapabilityFeedLong) != 0;
    for (LONG i = 0; i < reported; ++i) {
        AdcValue index, direction, feed, cross, media;
        if (!local_AdcGetValue(kKindInteger, device, u"InputTrayIndex", DWORD(i), index) ||
            !local_AdcGetValue(kKindInteger, device, u"InputTrayMediaDirection", DWORD(i), direction) ||
            !local_AdcGetValue(kKindInteger, device, u"InputTrayMediaDimFeedDirChosen", DWORD(i), feed) ||
            !local_AdcGetValue(kKindInteger, device, u"InputTrayMediaDimXFeedDirChosen", DWORD(i), cross) ||
            !local_AdcGetValue(kKindString, device, u"InputTrayMediaType", DWORD(i), media))
            return false;
        // Each reported tray gets its block of six zeroed items even if nothing matches it, so
        // tray i starts at item 6 x i: the third one, i = 2, takes 12 to 17. Entries with
        // settingId 0 count as unused.
        const size_t first = trays.size();
        trays.resize(first + ADC_TRAY_ITEMS, AdcItem{});
        const DddTray* tray = nullptr;
        for (const DddTray& t : dddTrays)
            if (t.trayIndex != 0 && t.trayIndex == index.number) {
                tray = &t;
                break;
            }
        WORD settings[INPUT_BIN_SETTINGS] = {};
        if (tray == nullptr || !ioBinLib_GetInputBinConfig(tray->id, settings))
            continue;
        WORD width = 0, length = 0;
        const WORD size = local_SearchPaperSizeId(papers, *tray, LONG(feed.number), LONG(cross.number),
                                                  userSizeCount, userSizes, width, length);
        const LONG f = LONG(feed.number), x = LONG(cross.number);
        // The result is 1 or 2. For direction 1 it follows from the sides: a feed of 297000 with a
        // cross of 210000 gives 2 when feedLong is set and 1 otherwise, and equal sides give 2
        // either way. For other directions the code itself decides: 3 gives 2 with feedLong, 2
        // gives 2 without it, and the rest give 1.
        const WORD feedDirection = direction.number == 1
                                       ? WORD(1 + (feedLong ? f >= x : f <= x))
                                       : WORD(1 + (feedLong ? direction.number == 3 : direction.number == 2));
        WORD type = kPaperTypeNone;
        std::u16string ownName;
        bool userType = false;
        // An exact name ends the search and overrides a user type found before it. A user type
        // matches by its name followed by "(", so with a type named "Custom" the text
        // "Custom(Glossy)" selects it with the own name "Glossy". The search goes on after such a
        // match because an ordinary type may bear the full text as its name.
        for (const DddPaperType& t : types) {
            if (t.id >= kUserTypeFirst && t.id <= kUserTypeLast) {
                const std::u16string prefix = t.name + u"(";
                if (!t.name.empty() && media.text.compare(0, prefix.size(), prefix) == 0) {
                    type = t.id;
                    userType = true;
                    WCHAR inner[ADC_TEXT_CHARS] = {};
                    DWORD chars = 0;
                    // "Name(" without ")" is the type without a name of its own.
                    ownName =
                        uiCom_CutOutString(inner, ADC_TEXT_CHARS, &chars, media.text.c_str(), u'(', u')')
                            ? std::u16string(inner, chars)
                            : std::u16string();
                }
            } else if (media.text == t.name) {
                type = t.id;
                userType = false;
                ownName.clear();
                break;
            }
        }
        // Settings in the input-bin row's order: size, feed direction, type, width, length.
        AdcItem* out = trays.data() + first;
        // Width and length follow the size directly here, so the settings are picked by the
        // indexes 0, 3, 4, 1, 2. Each of these items is a u16 of 2 bytes.
        out[0] = {settings[0], 3, 2, size};
        out[1] = {settings[3], 3, 2, width};
        out[2] = {settings[4], 3, 2, length};
        out[3] = {settings[1], 3, 2, feedDirection};
        out[4] = {settings[2], 3, 2, type};
        if (userType && !ownName.empty()) {
            DWORD bytes = 0;
            const ULONG_PTR text = l_ownedText(ownName, bytes);
            if (text == 0)
                return false;
            // Each user type has its own name setting: type 13 uses 6401 and type 15 uses 6403.
            // Without an own name the sixth item stays unused.
            out[5] = {WORD(kUserTypeNameFirst + (type - kUserTypeFirst)), kKindString, bytes, text};
        }
    }
    return true;
}

// A list in zeroed global memory (NULL for none); false without memory.
bool l_list(const std::vector<AdcItem>& items, WORD& count, AdcItem*& list) {
    count = WORD(items.size());
    list = nullptr;
    if (items.empty())
        return true;
    list = static_cast<AdcItem*>(qdlib_MemAlloc(items.size() * sizeof(AdcItem)));
    if (list == nullptr)
        return false;
    std::memcpy(list, items.data(), items.size() * sizeof(AdcItem));
    return true;
}

void l_freeList(AdcItem* list, WORD count) {
    if (list == nullptr)
        return;
    for (WORD i = 0; i < count; ++i)
        if (list[i].valueType == kKindString && list[i].value != 0)
            qdlib_MemFree(reinterpret_cast<LPVOID>(list[i].value));
    qdlib_MemFree(list);
}

} // namespace

int AdcCtl_GetDeviceIPAddress(HWND owner, Finfo* ddd, LPCWSTR port, LPCWSTR model, LPCWSTR tryAddress,
                              LPWSTR address) {
    if (ddd == nullptr || address == nullptr)
        return 0;
    // Cleared early, so the caller finds an empty text when a later step fails.
    address[0] = 0;
    ConfigStrings c;
    if (!local_GetConfigFiles(ddd, port, model, c))
        return 0;
    const QDZADC_DEVICE device = local_ADC_GetHandle(owner, c, ADC_MODE_ADDRESS, tryAddress);
    if (device == 0)
        return 0;
    AdcValue value;
    const int ok = local_AdcGetValue(kKindString, device, u"_QDZADC_NetworkAddress", 0, value);
    // The copy includes the terminator. The text has at most 255 characters, so it fits the 256
    // the caller has to provide.
    if (ok)
        std::memcpy(address, value.text.c_str(), (value.text.size() + 1) * sizeof(WCHAR));
    QDZADC_CloseDevice(device);
    return ok;
}

// The steps depend on each other: network address, query records, trays, then the result block.
// Everything is gathered in vectors, and ownership of the strings passes to the result only once
// all three lists are built. The device is closed on both outcomes.
int AdcCtl_GetInfo(HWND owner, Finfo* ddd, LPCWSTR port, LPCWSTR model, WORD userSizeCount,
                   const AdcUserSize* userSizes, AdcInfo** info) {
    if (ddd == nullptr || info == nullptr)
        return 0;
    *info = nullptr;
    ConfigStrings c;
    if (!local_GetConfigFiles(ddd, port, model, c))
        return 0;
    const QDZADC_DEVICE device = local_ADC_GetHandle(owner, c, ADC_MODE_INFORMATION, nullptr);
    if (device == 0)
        return 0;

    std::vector<AdcItem> conditions, settings, trays;
    AdcItem network{};
    bool ok = false;
    AdcValue address;
    // The network address is mandatory: without it ok stays false, and neither the query records
    // nor the trays are read.
    if (local_AdcGetValue(kKindString, device, u"_QDZADC_NetworkAddress", 0, address)) {
        DWORD size = 0;
        const ULONG_PTR text = l_ownedText(address.text, size);
        network = {ADC_NETWORK_SETTING, kKindString, size, text};
        ok = text != 0;
    }
    const WORD count = ok ? ddd_GetNumOfData(ddd->mainContext, kCategoryQuery) : 0;
    for (WORD n = 1; ok && n <= count; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext, kCategoryQuery, n,
                                &record) != 0 ||
            record == nullptr)
            continue;
        WORD flag = 0;
        if (ddd_GetAdditionalFlag(record, &flag) == 0) {
            auto* q = static_cast<AdcQuery*>(record);
            AdcItem item{};
            // A failure clears ok instead of leaving the loop at once, so the record is still
            // freed below. A result of 0 just leaves the setting out.
            const int found = local_GetAdcItemInfo(device, q, flag, item);
            if (found < 0)
                ok = false;
            else if (found == 1)
                (q->group == kListConditions ? conditions : settings).push_back(item);
        }
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    // Trays come after the loop because choosing their indexes needs the full conditions list.
    ok = ok && local_GetInputTrayInfo(ddd, device, userSizeCount, userSizes, conditions, trays);

    AdcInfo* result = nullptr;
    if (ok) {
        result = static_cast<AdcInfo*>(qdlib_MemAlloc(sizeof(AdcInfo)));
        ok = result != nullptr;
    }
    if (ok) {
        // Zeroed first because l_list may fail partway: the lists that were not reached are then
        // null in the cleanup below rather than leftover memory.
        std::memset(result, 0, sizeof *result);
        ok = l_list(conditions, result->conditionCount, result->conditions) &&
             l_list(trays, result->trayCount, result->trays) &&
             l_list(settings, result->settingCount, result->settings);
        if (!ok) {
            // Only the arrays and the block are freed here. Their strings are still held by the
            // vectors and are freed through l_freeItems below; freeing them here too would release
            // them twice.
            qdlib_MemFree(result->conditions);
            qdlib_MemFree(result->trays);
            qdlib_MemFree(result->settings);
            qdlib_MemFree(result);
            result = nullptr;
        }
    }
    QDZADC_CloseDevice(device);
    if (!ok) {
        if (network.value != 0)
            qdlib_MemFree(reinterpret_cast<LPVOID>(network.value));
        l_freeItems(conditions);
        l_freeItems(trays);
        l_freeItems(settings);
        return 0;
    }
    // From here the result owns the address text and all strings in its lists. The vectors go away
    // without touching them, as AdcItem has no destructor, and AdcCtl_DelInfo releases them later.
    result->network = network;
    *info = result;
    return 1;
}

int AdcCtl_DelInfo(AdcInfo* info) {
    if (info == nullptr)
        return 0;
    // The strings and lists are reached through the block, so the block itself has to be freed
    // last.
    if (info->network.value != 0)
        qdlib_MemFree(reinterpret_cast<LPVOID>(info->network.value));
    l_freeList(info->conditions, info->conditionCount);
    l_freeList(info->trays, info->trayCount);
    l_freeList(info->settings, info->settingCount);
    qdlib_MemFree(info);
    return 1;
}
