// The check of a value that a --set of kavrod print or kavrod settings gives a setting: it
// must be one that the settings library's own check accepts (the local checks of dmCopies,
// dmOrientation and their kind) or, for a setting the device description offers as a
// choice, one of its items; for a typed input, within the limits its items give. A setting
// the description does not describe is taken as it is. Then, for kavrod print, the check
// of the record as a whole against the lists of the graphics library's job records.
//
// Also what kavrod settings and kavrod print share for --set: the choice read by the
// display name (without its help text) or stable name of one of the description's items;
// kavrod print's change written and checked; and the line of kavrod settings --list for a
// setting a user chooses.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ddd/printer_description.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "qdlib/capabilities.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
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

// One item of a description option: its stored value (a number, or a text), its display
// name and the help text the description gives it.
struct Item {
    bool text = false;
    long long number = 0;
    std::u16string string;
    std::u16string display;
    std::u16string description;
};

// An item name of the description is its display name, then, after its last carriage
// return (and a line feed there), the help text a sheet shows below the list.
void l_splitItemName(std::u16string_view name, Item& item) {
    const size_t cr = name.rfind(u'\r');
    if (cr == std::u16string_view::npos) {
        item.display = name;
        return;
    }
    item.display = name.substr(0, cr);
    std::u16string_view rest = name.substr(cr + 1);
    if (!rest.empty() && rest.front() == u'\n')
        rest.remove_prefix(1);
    item.description = rest;
}

// The items of a choice (not of a typed input); empty when the description offers none.
std::vector<Item> l_items(Finfo* handle, WORD id, WORD count) {
    std::vector<Item> items;
    for (WORD n = 1; n <= count && n != 0; ++n) {
        GUIData* data = nullptr;
        WORD error = 0;
        if (!cdddGetSelectItemData(handle, id, n, &data, &error) || data == nullptr)
            continue;
        LPVOID value = nullptr;
        LPWSTR name = nullptr;
        WORD type = 0;
        cdddGetSelectItemForDataTbl(data, &value, &name, &type, nullptr);
        Item item;
        bool ok = value != nullptr;
        if (ok && type == DDM_TYPE_STRING) {
            item.text = true;
            item.string = static_cast<LPCWSTR>(value);
        } else if (ok && ddm_NumberSize(type) != 0) {
            item.number = l_number(type, value);
        } else {
            ok = false;
        }
        if (name != nullptr)
            l_splitItemName(name, item);
        if (ok)
            items.push_back(std::move(item));
        cdddSelectItemDataFree(&data);
    }
    return items;
}

// The items of a description option in words: "1 (Portrait), 2 (Landscape)"; with `takes`,
// only the items it takes.
std::string l_itemWords(Finfo* handle, WORD id, WORD count,
                        const std::function<bool(const Item&)>& takes = nullptr) {
    std::string words;
    for (const Item& it : l_items(handle, id, count)) {
        if (takes && !takes(it))
            continue;
        std::string item = it.text ? in_quotes(it.string.c_str()) : std::to_string(it.number);
        if (!it.text && !it.display.empty() && utf8(it.display.c_str()) != item)
            item += " (" + utf8(it.display.c_str()) + ")";
        words += (words.empty() ? "" : ", ") + item;
    }
    return words;
}

// The items of a setting of the type in words, only those that the library's own check of
// the id takes where it has one: a description may offer more than the driver accepts on
// this system (dmICMIntent 4).
std::string l_takenItemWords(Finfo* handle, WORD id, WORD type, WORD count) {
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    if (entry == nullptr || !local_IsLocalFuncSupported(entry, CDM_MODE_CHECK) ||
        entry->local->func == nullptr || ddm_NumberSize(type) == 0)
        return l_itemWords(handle, id, count);
    return l_itemWords(handle, id, count, [&](const Item& item) {
        if (item.text)
            return true;
        CdmCheckContext check{type, 0};
        const DWORD bits = DWORD(item.number);
        std::memcpy(&check.value, &bits, std::min<size_t>(ddm_NumberSize(type), sizeof bits));
        return entry->local->func(handle, CDM_MODE_CHECK, id, &check) != 0;
    });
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

// A number setting as the graphics library reads it for its job records: 0 when it cannot
// be read.
struct JobSettings {
    TVKDEVMODE* devmode;
    PrinterData* printerData;
    DWORD get(WORD id) const {
        DWORD value = 0;
        return ddm_GetNumber(id, devmode, printerData, &value) ? value : 0;
    }
};

bool l_oneOf(DWORD value, std::initializer_list<DWORD> list) {
    for (DWORD v : list)
        if (v == value)
            return true;
    return false;
}

// What the description offers for a setting: an option and how it is chosen.
struct Offer {
    bool described = false;
    WORD method = 0;
    WORD count = 0;
    std::u16string display;
    bool typed() const { return method == 4 || method == 6; }
};

Offer l_offer(Finfo* handle, WORD id) {
    Offer offer;
    LPVOID record = nullptr;
    LPWSTR name = nullptr;
    WORD error = 0;
    offer.described =
        cdddGetSelectItemInfo(handle, id, &offer.method, &offer.count, &name, &record, &error) != FALSE;
    if (offer.described && name != nullptr)
        offer.display = name;
    if (record != nullptr)
        cdddSelectItemInfoFree(record);
    return offer;
}

bool l_sameWords(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A number or a text of the record, as JSON.
std::string l_recordJson(WORD id, TVKDEVMODE* devmode, PrinterData* printerData,
                         std::optional<long long>& number, std::u16string& text) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return "null";
    if (type == DDM_TYPE_STRING) {
        if (slot == 0)
            return "null";
        // The field may sit at an odd offset: copied out byte-wise, within its size.
        std::u16string chars(size / sizeof(WCHAR), u'\0');
        std::memcpy(chars.data(), reinterpret_cast<const void*>(slot), chars.size() * sizeof(WCHAR));
        chars.resize(std::min(chars.find(u'\0'), chars.size()));
        text = chars;
        std::string out;
        json_string(out, chars);
        return out;
    }
    if (ddm_NumberSize(type) == 0)
        return "null";
    number = l_number(type, &slot);
    return std::to_string(*number);
}

std::string l_jsonText(std::u16string_view text) {
    std::string out;
    json_string(out, text);
    return out;
}

// Applies one change to the record in the setting's own type; false with a message.
bool l_applyChange(const SettingChange& change, const std::string& value, TVKDEVMODE* devmode,
                   PrinterData* printerData, std::string& error) {
    SettingValue typed;
    if (!setting_value(change, value, devmode, printerData, typed, error))
        return false;
    const bool written = typed.type == DDM_TYPE_STRING
                             ? cdm_SetValue(change.id, devmode, printerData, DDM_SIZE_OF_TYPE,
                                            DDM_TYPE_STRING, const_cast<void*>(typed.pointer()))
                             : ddm_SetNumber(change.id, devmode, printerData, DWORD(typed.number));
    if (!written) {
        error =
            "--set " + change.given + ": setting " + std::to_string(change.id) +
            (typed.type == DDM_TYPE_STRING ? " does not take this text (too long?)" : " cannot be written");
        return false;
    }
    return true;
}

// "setting 16 (DUPLEX) of printer "KAV C3520"", for messages.
std::string l_settingWords(WORD id, std::u16string_view printer) {
    const std::string name = setting_name(id);
    return "setting " + std::to_string(id) + (name.empty() ? "" : " (" + name + ")") + " of printer " +
           in_quotes(printer);
}

// The refusal of a --set whose value the printer does not allow.
std::string l_refusal(const SettingChange& change, std::u16string_view printer, const std::string& allowed) {
    return "--set " + change.given + ": " + l_settingWords(change.id, printer) + " takes " + allowed;
}

} // namespace

const void* SettingValue::pointer() const {
    return type == DDM_TYPE_STRING ? &text_pointer : &number_slot;
}

bool setting_value(const SettingChange& change, const std::string& value, TVKDEVMODE* devmode,
                   PrinterData* printerData, SettingValue& typed, std::string& error) {
    const std::string what = "--set " + change.given + ": ";
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(change.id, devmode, printerData, &typed.type, &size, &slot) != DDM_OK) {
        error = what + "the settings record has no setting " + std::to_string(change.id) +
                " (kavrod settings lists the printer's settings)";
        return false;
    }
    typed.size = size;
    if (typed.type == DDM_TYPE_STRING) {
        if (!utf16_argument(value, typed.text, error)) {
            error = what + "the text " + error;
            return false;
        }
        // The field holds its characters and a terminating NUL.
        const DDMFieldRange* range = ddm_FindFieldRange(change.id);
        const DDMFieldEntry* field = range != nullptr ? ddm_FindFieldEntry(range, change.id) : nullptr;
        const DWORD room = field != nullptr ? field->maxSize : size;
        if (room < sizeof(WCHAR) || (typed.text.size() + 1) * sizeof(WCHAR) > room) {
            error = what + "setting " + std::to_string(change.id) + " takes at most " +
                    std::to_string(room / sizeof(WCHAR) - (room >= sizeof(WCHAR) ? 1 : 0)) + " characters";
            return false;
        }
        typed.text_pointer = reinterpret_cast<DDMSLOT>(typed.text.c_str());
        return true;
    }
    if (typed.type == DDM_TYPE_LOGFONT || ddm_NumberSize(typed.type) == 0) {
        error = what + "setting " + std::to_string(change.id) +
                (typed.type == DDM_TYPE_LOGFONT ? " holds a font" : " holds a value") +
                ", which --set cannot give";
        return false;
    }
    if (!parse_integer(value, typed.number)) {
        error = what + "setting " + std::to_string(change.id) + " takes a whole number";
        return false;
    }
    // The value must fit the setting's size, as a signed or as an unsigned number.
    const int bits = int(std::min<DWORD>(size, 4)) * 8;
    const long long low = -(1LL << (bits - 1)), high = (1LL << bits) - 1;
    if (typed.number < low || typed.number > high) {
        error = what + "setting " + std::to_string(change.id) + " holds " + std::to_string(bits) +
                " bits: " + value + " does not fit";
        return false;
    }
    const DWORD bitsValue = DWORD(typed.number);
    std::memcpy(&typed.number_slot, &bitsValue, sizeof bitsValue);
    return true;
}

std::string record_value_json(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    std::optional<long long> number;
    std::u16string text;
    return l_recordJson(id, devmode, printerData, number, text);
}

bool device_settings_allowed(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                             std::string& failure) {
    failure.clear();
    const struct {
        WORD id;
        const char* what;
    } settings[] = {{DDMID_OUTPUTPAPERSIZE, "output paper size"},
                    {DDMID_DEFAULTDEVICEFONT, "default device font"}};
    for (const auto& setting : settings) {
        std::string allowed;
        if (setting_value_allowed(handle, setting.id, devmode, printerData, allowed))
            continue;
        failure = "setting " + std::to_string(setting.id) + " (" + setting.what + ") is " +
                  record_value_json(setting.id, devmode, printerData) + ", which the printer does not have" +
                  (allowed.empty() ? std::string() : "; it takes " + allowed);
        return false;
    }
    return true;
}

bool job_settings_allowed(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                          std::string& failure) {
    failure.clear();
    const JobSettings s{devmode, printerData};
    DWORD caps[2] = {};
    qdLib_GetDDDCapabilities(handle->mainContext, caps);
    const auto cap = [&caps](DWORD code) { return qdLib_CheckCapability(caps, code) != FALSE; };
    const auto refuse = [&](WORD id, const std::string& what, const std::string& takes) {
        failure = "setting " + std::to_string(id) + " (" + what + ") is " + std::to_string(s.get(id)) + "; " +
                  takes;
        return false;
    };
    if (!device_settings_allowed(handle, devmode, printerData, failure))
        return false;
    // The job record (its printer-language independent lists), in the order it is filled.
    const DWORD colour = s.get(270);
    if (colour > 3)
        return refuse(270, "colour mode", "it takes 0 (automatic), 1 (monochrome), 2 (colour) or 3");
    if (s.get(4129) == 1 && s.get(5153) == 1 && colour == 0 && ((s.get(5126) >> 8) & 0xF) > 2)
        return refuse(5126, "special colour mode", "its kind (bits 8 to 11) is 0, 1 or 2");
    if (!l_oneOf(s.get(DDMID_DUPLEX), {1, 2, 3}))
        return refuse(DDMID_DUPLEX, "duplex", "it takes 1 (off), 2 (long edge) or 3 (short edge)");
    if (!l_oneOf(s.get(295), {1, 2, 4, 8, 16, 32}))
        return refuse(295, "pages per sheet", "it takes 1, 2, 4, 8, 16 or 32");
    const DWORD jobType = s.get(334);
    const bool type3WithBit42 = cap(0xFFFF0000u + 42) && jobType == 3;
    const bool poster = s.get(321) == 1;
    if (poster && !l_oneOf(s.get(296), {0x102, 0x103, 0x104, 0x202, 0x303, 0x404}))
        return refuse(296, "poster division",
                      "a poster (setting 321 = 1) takes its sheets across and down from it: 258 (2 x 1), "
                      "259 (1 x 3), 260 (1 x 4), 514 (2 x 2), 771 (3 x 3) or 1028 (4 x 4)");
    const bool booklet = s.get(321) == 2 && !type3WithBit42;
    if (booklet && s.get(446) > 2)
        return refuse(446, "booklet kind", "a booklet (setting 321 = 2) takes 0, 1 or 2");
    if (!(cap(0xFFFF0000u + 38) && s.get(404) != 0) && s.get(332) > 2)
        return refuse(332, "banner sheet", "it takes 0, 1 or 2");
    // The layout record.
    if (s.get(437) > 3)
        return refuse(437, "180-degree mode", "it takes 0 to 3");
    const bool imposed = poster || booklet;
    if (!imposed && !type3WithBit42 && s.get(267) > 8)
        return refuse(267, "output margin position", "it takes 0 to 8");
    if (!imposed && s.get(264) > 6)
        return refuse(264, "page order", "it takes 0 to 6");
    const bool zoom = (imposed || s.get(295) == 1) && s.get(1281) != 0;
    if (zoom && (s.get(263) < 25 || s.get(263) > 400))
        return refuse(263, "zoom percent", "with the zoom on (setting 1281) it takes 25 to 400");
    const DWORD turned = s.get(294);
    if (turned != 0 && !l_oneOf(turned, {1, 2}))
        return refuse(294, "page orientation",
                      "it takes 0 (that of setting 7), 1 (portrait) or 2 (landscape)");
    if (turned == 0 && !l_oneOf(s.get(DDMID_ORIENTATION), {1, 2}))
        return refuse(DDMID_ORIENTATION, "orientation", "it takes 1 (portrait) or 2 (landscape)");
    if (s.get(322) > 1)
        return refuse(322, "booklet binding", "it takes 0 or 1");
    return true;
}

bool setting_value_allowed(Finfo* handle, WORD id, WORD type, ULONG_PTR slot, std::string& allowed) {
    allowed.clear();
    const CdmDmDataFuncEntry* entry = cdmSerchDmDataFuncTbl(id);
    WORD method = 0, count = 0;
    LPVOID record = nullptr;
    WORD error = 0;
    const bool described =
        cdddGetSelectItemInfo(handle, id, &method, &count, nullptr, &record, &error) != FALSE;
    if (record != nullptr)
        cdddSelectItemInfoFree(record);
    // The library's own check of the id, where it has one.
    if (entry != nullptr && local_IsLocalFuncSupported(entry, CDM_MODE_CHECK) &&
        entry->local->func != nullptr) {
        CdmCheckContext check{type, slot};
        const int checked = entry->local->func(handle, CDM_MODE_CHECK, id, &check);
        if (checked >= 0) {
            if (checked == 0 && described && method != 4 && method != 6 && count > 0)
                allowed = l_takenItemWords(handle, id, type, count);
            if (checked == 0 && allowed.empty())
                allowed = l_localWords(handle, id);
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

bool setting_value_allowed(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData,
                           std::string& allowed) {
    allowed.clear();
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return true; // the change itself was refused already
    return setting_value_allowed(handle, id, type, slot, allowed);
}

bool given_value_allowed(Finfo* handle, const SettingChange& change, const SettingValue& typed,
                         std::u16string_view printer, std::string& error) {
    if (typed.type == DDM_TYPE_LOGFONT)
        return true; // --set gives no font; setting_value refused it already
    DDMSLOT slot = typed.text_pointer;
    if (typed.type != DDM_TYPE_STRING) {
        // The number in its type's width, as the record would hand it out.
        const DWORD bits = DWORD(typed.number);
        slot = 0;
        std::memcpy(&slot, &bits, std::min<size_t>(ddm_NumberSize(typed.type), sizeof bits));
    }
    std::string allowed;
    if (setting_value_allowed(handle, change.id, typed.type, slot, allowed))
        return true;
    error = l_refusal(change, printer, allowed);
    return false;
}

bool parse_setting_change(const std::string& given, SettingChange& change, std::string& error) {
    const size_t equals = given.find('=');
    const std::string name = given.substr(0, equals);
    long long number = 0;
    WORD id = 0;
    if (equals != std::string::npos && setting_id_by_name(name, id)) {
        change = SettingChange{id, given.substr(equals + 1), given};
        return true;
    }
    if (equals == std::string::npos || !parse_integer(name, number) || number < 1 || number > 0xFFFF) {
        error =
            "--set takes ID=VALUE or NAME=CHOICE, with ID a setting id from 1 to 65535 (kavrod fields lists "
            "them) and NAME a setting's name (kavrod settings --list names them, docs/settings.md), not '" +
            given + "'";
        return false;
    }
    change = SettingChange{WORD(number), given.substr(equals + 1), given};
    return true;
}

bool setting_choice_value(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                          const SettingChange& change, std::u16string_view printer, std::string& value,
                          std::string& error) {
    // A choice by its number, its stable name or the display name of the description's item.
    value = change.value;
    const Offer offer = l_offer(handle, change.id);
    long long number = 0;
    if (parse_integer(change.value, number)) {
        // A number is the stored value itself, even where a display name reads the same.
        return true;
    }
    if (choice_by_stable_name(change.id, change.value, number)) {
        value = std::to_string(number);
        return true;
    }
    if (!offer.described || offer.typed())
        return true;
    for (const Item& item : l_items(handle, change.id, offer.count))
        if (!item.display.empty() && l_sameWords(utf8(item.display), change.value)) {
            value = item.text ? utf8(item.string) : std::to_string(item.number);
            return true;
        }
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    const bool numberSetting = ddm_GetValue(change.id, devmode, printerData, &type, &size, &slot) == DDM_OK &&
                               type != DDM_TYPE_STRING && type != DDM_TYPE_LOGFONT;
    if (!numberSetting)
        return true; // a text setting takes the text itself
    error = "--set " + change.given + ": " + l_settingWords(change.id, printer) + " has no choice \"" +
            printable_text(change.value) + "\"; it takes " +
            l_takenItemWords(handle, change.id, type, offer.count);
    return false;
}

bool apply_setting_changes(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                           const std::vector<SettingChange>& changes, std::u16string_view printer,
                           std::string& error) {
    for (const SettingChange& change : changes) {
        std::string value;
        if (!setting_choice_value(handle, devmode, printerData, change, printer, value, error) ||
            !l_applyChange(change, value, devmode, printerData, error))
            return false;
    }
    // The record's values as the changes left them: a later change of a setting decides.
    for (const SettingChange& change : changes) {
        std::string allowed;
        if (!setting_value_allowed(handle, change.id, devmode, printerData, allowed)) {
            error = l_refusal(change, printer, allowed);
            return false;
        }
    }
    return true;
}

std::string setting_list_line(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    const Offer offer = l_offer(handle, id);
    const StableSetting* stable = stable_setting(id);
    // A device option is offered only where the description describes it.
    if (!offer.described && (stable == nullptr || id >= DDMID_OPTIONFLAG_FIRST))
        return {};
    std::optional<long long> number;
    std::u16string text;
    const std::string recorded = l_recordJson(id, devmode, printerData, number, text);
    const std::string value =
        recorded != "null" && !number.has_value() && password_setting(id) ? password_json(text) : recorded;
    const std::string name = stable_setting_name(id);
    std::string line =
        "{\"id\": " + std::to_string(id) + ", \"name\": " + (name.empty() ? "null" : "\"" + name + "\"") +
        ", \"display\": " + (offer.described ? l_jsonText(offer.display) : "null") + ", \"value\": " + value;
    if (offer.described && offer.typed()) {
        long long low = 0, high = 0;
        if (l_limits(handle, id, low, high))
            line +=
                ", \"range\": {\"low\": " + std::to_string(low) + ", \"high\": " + std::to_string(high) + "}";
    } else if (offer.described) {
        std::string current = "null", choices;
        for (const Item& item : l_items(handle, id, offer.count)) {
            const bool chosen = item.text ? number == std::nullopt && item.string == text
                                          : number.has_value() && *number == item.number;
            if (chosen)
                current = l_jsonText(item.display);
            const std::string choice = item.text ? std::string() : stable_choice_name(id, item.number);
            choices +=
                std::string(choices.empty() ? "" : ", ") +
                "{\"value\": " + (item.text ? l_jsonText(item.string) : std::to_string(item.number)) +
                (choice.empty() ? "" : ", \"name\": \"" + choice + "\"") +
                ", \"display\": " + l_jsonText(item.display) +
                (item.description.empty() ? "" : ", \"description\": " + l_jsonText(item.description)) + "}";
        }
        line += ", \"value_display\": " + current + ", \"choices\": [" + choices + "]";
    } else if (id == DDMID_COPIES) {
        line += ", \"range\": {\"low\": 1, \"high\": " + std::to_string(cdddGetMaxCopies(handle)) + "}";
    }
    if (stable != nullptr && stable->unit != nullptr)
        line += std::string(", \"unit\": \"") + stable->unit + "\"";
    return line + "}";
}

bool parse_setting_changes(const Arguments& args, std::vector<SettingChange>& changes, std::string& error) {
    for (const std::string& given : args.all("--set")) {
        SettingChange change;
        if (!parse_setting_change(given, change, error))
            return false;
        changes.push_back(change);
    }
    return true;
}

} // namespace kavrod
