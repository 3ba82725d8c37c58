// kavrod settings --printer NAME --defaults: the device description defaults of a
// printer, as the settings library sees them (after the preconfiguration file), one
// JSON line {"id": N, "value": V} per setting id that has one, in the order of the ids.
// Numbers are printed as numbers in the width and sign of their value type, strings as
// JSON strings; a default of a type that has no printed form is null.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "kavplat_text.h"
#include "kavrod.h"
#include "preconfig.h"
#include "printer_description.h"
#include "resource_service.h"
#include "setting_fields.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

void l_usage() {
    std::fprintf(stderr, "usage: kavrod settings [--root DIR] --printer NAME --defaults\n");
}

void l_jsonString(std::string& out, std::u16string_view text) {
    out += '"';
    for (unsigned char c : utf8(text)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

// The value of a slot as JSON, by its value type.
std::string l_jsonValue(DDMSLOT slot, WORD type) {
    if (type == DDM_TYPE_STRING) {
        std::string out;
        const auto* text = reinterpret_cast<LPCWSTR>(slot);
        l_jsonString(out, text != nullptr ? std::u16string_view(text) : std::u16string_view());
        return out;
    }
    DWORD bits = 0;
    std::memcpy(&bits, &slot, sizeof bits); // the slot's first 4 bytes, little-endian
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_DWORD:
            return std::to_string(bits);
        case DDM_TYPE_SHORT:
            return std::to_string(SHORT(WORD(bits)));
        case DDM_TYPE_WORD:
            return std::to_string(WORD(bits));
        case DDM_TYPE_LONG:
        case DDM_TYPE_INT:
            return std::to_string(LONG(bits));
        case DDM_TYPE_BYTE:
            return std::to_string(BYTE(bits));
        default:
            return "null";
    }
}

// Every setting id of the field table, in ascending order.
std::set<WORD> l_settingIds() {
    std::set<WORD> ids;
    WORD area = 0;
    for (WORD table = 0; dmGetDevmodeTableKind(table, &area) == 1; ++table)
        for (WORD entry = 0;; ++entry) {
            const WORD id = dmGetDevmodeDdmID(table, entry);
            if (id == 0)
                break;
            ids.insert(id);
        }
    return ids;
}

std::string l_defaults(Finfo* handle) {
    std::string out;
    for (WORD id : l_settingIds()) {
        DDMSLOT value = 0;
        WORD type = 0;
        WORD error = 0;
        if (!cdddGetDefaultDataInfo(handle, id, &value, &type, &error))
            continue;
        PreConfig_GetDefaultData(id, handle->preConfig, &value, &type);
        out += "{\"id\": " + std::to_string(id) + ", \"value\": " + l_jsonValue(value, type) + "}\n";
        cdddGetDefaultDataFree(&value, type);
    }
    return out;
}

} // namespace

int cmd_settings(const Options& options) {
    std::string printer;
    bool havePrinter = false, defaults = false;
    for (size_t i = 0; i < options.args.size(); ++i) {
        const std::string& a = options.args[i];
        if (a == "--printer" && i + 1 < options.args.size()) {
            printer = options.args[++i];
            havePrinter = true;
        } else if (a.rfind("--printer=", 0) == 0) {
            printer = a.substr(std::strlen("--printer="));
            havePrinter = true;
        } else if (a == "--defaults") {
            defaults = true;
        } else {
            l_usage();
            return 2;
        }
    }
    if (!havePrinter || printer.empty() || !defaults) {
        l_usage();
        return 2;
    }
    std::string error;
    if (!use_machine(options, error)) {
        std::fprintf(stderr, "kavrod settings: %s\n", error.c_str());
        return 1;
    }

    // The driver directory, where the description's files and the resource file lie.
    resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    std::u16string name = kavplat::from_utf8(printer);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(name.data(), &hPrinter, &access) || hPrinter == nullptr) {
        resource_finishToUse();
        std::fprintf(stderr, "kavrod settings: printer '%s' cannot be opened\n", printer.c_str());
        return 1;
    }
    Finfo* handle = cddd_Open(hPrinter);
    if (handle == nullptr) {
        resource_finishToUse();
        ClosePrinter(hPrinter);
        std::fprintf(stderr, "kavrod settings: the device description of printer '%s' cannot be opened\n",
                     printer.c_str());
        return 1;
    }
    const std::string out = l_defaults(handle);
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace kavrod
