// The check of a value that kavrod print --set gives a setting: the value the record now
// holds must be one that the settings library's own check accepts (the local checks of
// dmCopies, dmOrientation and their kind) or, for a setting the device description
// offers as a choice, one of its items; for a typed input, within the limits its items
// give. A setting the description does not describe is taken as it is.
#include <cstring>
#include <string>

#include "ddd/printer_description.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/settings_merge.h"

namespace kavrod {

namespace {

// A number value of the type, read from the first bytes of a value, in its sign.
long long l_number(WORD type, const void* value) {
    DWORD bits = 0;
    std::memcpy(&bits, value, ddm_NumberSize(type));
    switch (type) {
        case DDM_TYPE_SHORT:
            return SHORT(WORD(bits));
        case DDM_TYPE_WORD:
            return WORD(bits);
        case DDM_TYPE_BYTE:
            return BYTE(bits);
        case DDM_TYPE_DWORD:
        case DDM_TYPE_FLAG:
            return bits;
        default:
            return LONG(bits);
    }
}

// What the library's own checks of mode 2 accept, for the ids that have one.
std::string l_localWords(Finfo* handle, WORD id) {
    switch (id) {
        case DDMID_ORIENTATION:
            return "1 (portrait) or 2 (landscape)";
        case DDMID_SCALE:
            return "a number above 0";
        case DDMID_COPIES:
            return "1 to " + std::to_string(cdddGetMaxCopies(handle));
        case DDMID_COLOR:
            return "1 (monochrome) or 2 (colour)";
        case DDMID_TTOPTION:
            return "1 to 4";
        case DDMID_COLLATE:
            return "0 or 1";
        case DDMID_ICMMETHOD:
            return "1 to 4";
        case DDMID_ICMINTENT:
            return "1 to 3";
        default:
            return "only the value the driver itself writes";
    }
}

// The items of a description option in words: "1 (Portrait), 2 (Landscape)".
std::string l_itemWords(Finfo* handle, WORD id, WORD count) {
    std::string words;
    for (WORD n = 1; n <= count; ++n) {
        GUIData* data = nullptr;
        WORD error = 0;
        if (!cdddGetSelectItemData(handle, id, n, &data, &error) || data == nullptr)
            continue;
        LPVOID value = nullptr;
        LPWSTR name = nullptr;
        WORD type = 0;
        cdddGetSelectItemForDataTbl(data, &value, &name, &type, nullptr);
        std::string item;
        if (value != nullptr && type == DDM_TYPE_STRING)
            item = in_quotes(static_cast<LPCWSTR>(value));
        else if (value != nullptr && ddm_NumberSize(type) != 0)
            item = std::to_string(l_number(type, value));
        if (!item.empty()) {
            if (name != nullptr && *name != 0 && type != DDM_TYPE_STRING && utf8(name) != item)
                item += " (" + utf8(name) + ")";
            words += (words.empty() ? "" : ", ") + item;
        }
        cdddSelectItemDataFree(&data);
    }
    return words;
}

// The limits of a typed input: its first two items, the lowest and the highest value.
bool l_limits(Finfo* handle, WORD id, long long& low, long long& high) {
    long long values[2] = {};
    for (WORD n = 1; n <= 2; ++n) {
        GUIData* data = nullptr;
        WORD error = 0;
        if (!cdddGetSelectItemData(handle, id, n, &data, &error) || data == nullptr)
            return false;
        LPVOID value = nullptr;
        WORD type = 0;
        cdddGetSelectItemForDataTbl(data, &value, nullptr, &type, nullptr);
        const bool number = value != nullptr && ddm_NumberSize(type) != 0;
        if (number)
            values[n - 1] = l_number(type, value);
        cdddSelectItemDataFree(&data);
        if (!number)
            return false;
    }
    low = values[0];
    high = values[1];
    return true;
}

} // namespace

bool setting_value_allowed(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData,
                           std::string& allowed) {
    allowed.clear();
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return true; // the change itself was refused already
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    WORD method = 0, count = 0;
    LPVOID record = nullptr;
    WORD error = 0;
    const bool described = cdddGetSelectItemInfo(handle, id, &method, &count, nullptr, &record, &error) != FALSE;
    if (record != nullptr)
        cdddSelectItemInfoFree(record);
    // The library's own check of the id, where it has one.
    if (entry != nullptr && local_IsLocalFuncSupported(entry, CDM_MODE_CHECK) && entry->local->func != nullptr) {
        CdmCheckContext check{type, slot};
        const int checked = entry->local->func(handle, CDM_MODE_CHECK, id, &check);
        if (checked >= 0) {
            if (checked == 0)
                allowed = described && method != 4 && method != 6 && count > 0 ? l_itemWords(handle, id, count)
                                                                                 : l_localWords(handle, id);
            return checked == 1;
        }
    }
    if (!described || count == 0)
        return true;
    const LPCVOID value =
        type == DDM_TYPE_STRING || type == DDM_TYPE_LOGFONT ? reinterpret_cast<LPCVOID>(slot) : &slot;
    // Typed input: the items are the limits, not choices.
    if (method == 4 || method == 6) {
        long long low = 0, high = 0;
        if (ddm_NumberSize(type) == 0 || !l_limits(handle, id, low, high))
            return true;
        const long long given = l_number(type, &slot);
        if (given >= low && given <= high)
            return true;
        allowed = std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    if (cdddSearchItemData(handle, id, value))
        return true;
    allowed = l_itemWords(handle, id, count);
    return false;
}

} // namespace kavrod
