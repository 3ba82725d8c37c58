// kavrod settings --printer NAME --defaults: the device description defaults of a
// printer, as the settings library sees them (after the preconfiguration file), one
// JSON line {"id": N, "name": "NAME", "value": V} per setting id that has one, in the
// order of the ids ("name" for the ids that have one).
// Numbers are printed as numbers in the width and sign of their value type, strings as
// JSON strings; a default of a type that has no printed form is null.
//
// kavrod settings --printer NAME [--merge FILE]: the printer's default settings record,
// one JSON line per setting id of the field table, a LOGFONTW as an object of its
// members. With --merge, the settings record in FILE (1548 or 5364 bytes) is merged
// into it first, as the driver merges an application's record. With --save-devmode
// FILE, the record's 5364 bytes are written to FILE instead of being printed.
//
// kavrod settings --printer NAME --printer-data: the printer's printer data record as
// the driver reads it (stored, converted or default, with the user's own part and the
// enforced preconfiguration), one JSON line per setting id of the printer data.
//
// kavrod settings --printer NAME --list: one JSON line per setting the printer offers a
// user (docs/settings.md): its id, stable name, display name, current value and the
// choices or range it takes. --set NAME=CHOICE or ID=VALUE changes the default record
// first through the constraints engine (one JSON line each), for the record, --list and
// --save-devmode.
//
// kavrod settings --printer NAME --application [--merge FILE]: the 1548-byte record
// that DocumentPropertiesW hands an application (DM_OUT_BUFFER; with --merge also
// DM_IN_BUFFER, the record of FILE the input), one JSON line per setting id of the
// record's own part (devmode and private part), as the default record is printed.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../read_file.h"
#include "driver_files.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "settings/default_settings.h"
#include "ddd/preconfig.h"
#include "printer_data/printer_data_store.h"
#include "ddd/printer_description.h"
#include "common/resource_service.h"
#include "settings/setting_fields.h"
#include "settings/settings_merge.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {} // namespace

std::string slot_json(ULONG_PTR slot, WORD type) {
    if (type == DDM_TYPE_STRING) {
        std::string out;
        const auto* text = reinterpret_cast<LPCWSTR>(slot);
        json_string(out, text != nullptr ? std::u16string_view(text) : std::u16string_view());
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

namespace {

// A setting's value as slot_json gives it, a password only as set or not set.
std::string l_settingSlotJson(WORD id, ULONG_PTR slot, WORD type) {
    if (type == DDM_TYPE_STRING && password_setting(id)) {
        const auto* text = reinterpret_cast<LPCWSTR>(slot);
        return password_json(text != nullptr ? std::u16string_view(text) : std::u16string_view());
    }
    return slot_json(slot, type);
}

} // namespace

namespace {

// Every setting id of the field table (of one area, or all with 0xFFFF), in ascending
// order.
std::set<WORD> l_settingIds(WORD onlyArea = 0xFFFF) {
    std::set<WORD> ids;
    WORD area = 0;
    for (WORD table = 0; dmGetDevmodeTableKind(table, &area) == 1; ++table)
        for (WORD entry = 0; onlyArea == 0xFFFF || area == onlyArea; ++entry) {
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
        out += json_setting_id(id) + ", \"value\": " + l_settingSlotJson(id, value, type) + "}\n";
        cdddGetDefaultDataFree(&value, type);
    }
    return out;
}

// Every setting of the record (of one area, or all), read through the value access, in
// the order of the ids.
std::string l_record(TVKDEVMODE* devmode, PrinterData* printerData, WORD onlyArea = 0xFFFF) {
    std::string out;
    for (WORD id : l_settingIds(onlyArea)) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 0;
        std::string text = "null";
        if (ddm_GetValue(id, devmode, printerData, &type, &size, &value) == DDM_OK) {
            if (type == DDM_TYPE_STRING && value != 0) {
                // The field may sit at an odd offset: copied out byte-wise, within its size.
                std::u16string chars(size / sizeof(WCHAR), u'\0');
                std::memcpy(chars.data(), reinterpret_cast<const void*>(value), chars.size() * sizeof(WCHAR));
                chars.resize(std::min(chars.find(u'\0'), chars.size()));
                text.clear();
                if (password_setting(id))
                    text = password_json(chars);
                else
                    json_string(text, chars);
            } else if (type == DDM_TYPE_LOGFONT && value != 0) {
                LOGFONTW font;
                std::memcpy(&font, reinterpret_cast<const void*>(value), sizeof font);
                text = json_logfont(font);
            } else if (type != DDM_TYPE_STRING && type != DDM_TYPE_LOGFONT) {
                text = slot_json(value, type);
            }
        }
        out += json_setting_id(id) + ", \"value\": " + text + "}\n";
    }
    return out;
}

// Runs `work` with the settings-access library loaded; false with a message when it
// cannot be loaded.
template <class Work> bool l_withSettingsAccess(std::string& error, Work work) {
    HMODULE own = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&cmd_settings), &own);
    if (!ddm_AccessInit(own)) {
        error = "the settings-access library kavroddm.dll cannot be loaded from the driver directory (kavrod "
                "install puts it back)";
        return false;
    }
    const bool ok = work();
    ddm_AccessEnd();
    return ok;
}

// The printer data record of the printer as the driver reads it.
bool l_printerData(Finfo* handle, HANDLE hPrinter, std::string& out, std::string& error) {
    return l_withSettingsAccess(error, [&] {
        PrinterData printerData;
        if (!pd_GetPrinterData(hPrinter, &printerData, handle)) {
            error = "the printer data record of the printer can neither be read nor be built from its device "
                    "description";
            return false;
        }
        out = l_record(nullptr, &printerData, DDM_AREA_PRINTERDATA);
        return true;
    });
}

// What kavrod settings prints of the default record.
struct RecordView {
    bool list = false;     // --list
    WORD items = 0;        // --items ID
    bool check = false;    // --check: mergeFile is the record to check
    bool answerOk = false; // --answer ok
};

// The changes in order, each through the constraints engine whether it names its setting by
// id or by name (a JSON line each in lines).
bool l_applyChanges(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                    const std::vector<SettingChange>& changes, const std::u16string& name, bool answerOk,
                    std::string& lines, std::string& error) {
    for (const SettingChange& change : changes) {
        std::string line;
        if (!checked_setting_change(handle, hPrinter, devmode, printerData, change, name, answerOk, line,
                                    error))
            return false;
        lines += line;
    }
    return true;
}

// The default record of the printer, with the record of mergeFile merged in when one
// is named and the changes made, as JSON lines in out (the lines of the changes first)
// and, when `record` is given, as its bytes there; false with a message on failure.
bool l_defaultRecord(Finfo* handle, HANDLE hPrinter, const std::u16string& name, const std::string& mergeFile,
                     const std::vector<SettingChange>& changes, const RecordView& view, std::string& out,
                     std::string* record, std::string& error) {
    std::string input, bytes;
    if (!mergeFile.empty() && !read_settings_record(mergeFile, input, error))
        return false;
    const RecordEdit print = [&](TVKDEVMODE* devmode, PrinterData* printerData, std::string& failure) {
        std::string lines;
        if (!l_applyChanges(handle, hPrinter, devmode, printerData, changes, name, view.answerOk, lines,
                            failure))
            return false;
        const std::set<WORD> ids = l_settingIds();
        std::string shown;
        if (view.check) {
            if (!check_whole_record(handle, hPrinter, devmode, printerData,
                                    std::vector<WORD>(ids.begin(), ids.end()), shown, failure))
                return false;
            // A paper or face the printer lacks passes the engine's checks but no job can
            // open on it: the check refuses it as print does.
            if (!device_settings_allowed(handle, devmode, printerData, failure))
                return false;
        } else if (view.items != 0) {
            if (!setting_items(handle, hPrinter, devmode, printerData, view.items, shown, failure))
                return false;
        } else if (view.list) {
            for (WORD id : ids)
                if (const std::string line = setting_list_line(handle, id, devmode, printerData);
                    !line.empty())
                    shown += line + "\n";
        } else {
            shown = l_record(devmode, printerData);
        }
        // With --save-devmode the record goes to the file; the changes' lines and what a
        // check tells are printed all the same.
        out = lines + (record == nullptr || view.check || view.items != 0 ? shown : std::string());
        return true;
    };
    if (!printer_settings_record(handle, hPrinter, name, input, mergeFile, print, bytes, error))
        return false;
    if (record != nullptr)
        *record = std::move(bytes);
    return true;
}

// The record DocumentPropertiesW gives an application, with the record of mergeFile as
// its input when one is named, as JSON lines in out; false with a message on failure.
bool l_applicationRecord(HANDLE hPrinter, const std::u16string& name, const std::string& mergeFile,
                         std::string& out, std::string& error) {
    std::string input;
    if (!mergeFile.empty() && !read_settings_record(mergeFile, input, error))
        return false;
    std::u16string device = name;
    const LONG size = DocumentPropertiesW(nullptr, hPrinter, device.data(), nullptr, nullptr, 0);
    if (size <= 0) {
        error = "the driver of printer " + in_quotes(name) +
                " gives no settings record size: " + error_words(GetLastError());
        return false;
    }
    // Exactly the bytes of the application's record and of the size the driver asked.
    std::vector<BYTE> output(size_t(size), 0);
    std::vector<BYTE> in(input.begin(), input.end());
    const DWORD mode = DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
    SetLastError(ERROR_SUCCESS);
    const LONG r =
        DocumentPropertiesW(nullptr, hPrinter, device.data(), reinterpret_cast<DEVMODEW*>(output.data()),
                            in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
    if (r != IDOK) {
        const DWORD code = GetLastError();
        error = "the driver of printer " + in_quotes(name) +
                " gives no settings record (DocumentPropertiesW " + "answers " + std::to_string(r) +
                (code != ERROR_SUCCESS ? ": " + error_words(code) : std::string()) + ")" +
                (mergeFile.empty() ? "" : "; it may refuse the record in '" + mergeFile + "'");
        return false;
    }
    return application_record_lines(output, out, error);
}

} // namespace

bool application_record_lines(std::span<const BYTE> bytes, std::string& out, std::string& error) {
    // Read through a whole record, so that no setting is read past the 1548 bytes.
    TVKDEVMODE* record = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    if (record == nullptr) {
        error = "out of memory";
        return false;
    }
    std::memcpy(record, bytes.data(), std::min<size_t>(bytes.size(), TVKDEVMODE_PUBLIC_SIZE));
    const bool ok = l_withSettingsAccess(error, [&] {
        out = l_record(record, nullptr, DDM_AREA_DEVMODE);
        return true;
    });
    dmDeleteTVKDEVMODE(record);
    return ok;
}

bool printer_data_lines(Finfo* handle, HANDLE hPrinter, std::string& out, std::string& error) {
    return l_printerData(handle, hPrinter, out, error);
}

bool read_settings_record(const std::string& path, std::string& bytes, std::string& error) {
    // The public part or the whole record.
    constexpr tools::InputKind kSettingsRecordFile{TVKDEVMODE_FULL_SIZE, "a settings record"};
    if (!tools::read_file(path, kSettingsRecordFile, bytes, error)) {
        error = "cannot read the settings record '" + path + "': " + error;
        return false;
    }
    if (bytes.size() != TVKDEVMODE_PUBLIC_SIZE && bytes.size() != TVKDEVMODE_FULL_SIZE) {
        error = "'" + path + "' is no settings record: it has " + std::to_string(bytes.size()) +
                " bytes, where a record has 1548 or 5364 (kavrod settings --save-devmode writes one)";
        return false;
    }
    // An application's record is only as long as what it hands over.
    WORD dmSize = 0, dmDriverExtra = 0;
    std::memcpy(&dmSize, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof dmSize);
    std::memcpy(&dmDriverExtra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof dmDriverExtra);
    if (cdm_GetOutsideRecordSize(dmSize, dmDriverExtra) > bytes.size()) {
        error = "'" + path + "' is no settings record: its sizes (dmSize " + std::to_string(dmSize) +
                " + dmDriverExtra " + std::to_string(dmDriverExtra) + ") claim more than its " +
                std::to_string(bytes.size()) + " bytes";
        return false;
    }
    return true;
}

bool printer_settings_record(Finfo* handle, HANDLE hPrinter, const std::u16string& name,
                             const std::string& application, const std::string& applicationFile,
                             const RecordEdit& edit, std::string& record, std::string& error) {
    return l_withSettingsAccess(error, [&] {
        TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        TVKDEVMODE* inputRecord = application.empty() ? nullptr : dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        PrinterData printerData;
        bool ok = devmode != nullptr && (application.empty() || inputRecord != nullptr);
        if (ok) {
            // A record that stops at a missing default is still used as it came out.
            cdm_SetDefaultDevmode(handle, devmode, &printerData, name.c_str());
            if (inputRecord != nullptr) {
                std::memcpy(inputRecord, application.data(),
                            std::min<size_t>(application.size(), TVKDEVMODE_FULL_SIZE));
                ok = cdm_ModifyDevmode(handle, devmode, inputRecord, &printerData, hPrinter,
                                       CDM_MODE_CHECK) == 1;
                if (!ok)
                    error = "the settings record in '" + applicationFile +
                            "' cannot be merged: the driver refuses it (kavrod settings --save-devmode "
                            "writes one "
                            "it takes)";
            }
            if (ok && edit)
                ok = edit(devmode, &printerData, error);
            if (ok)
                record.assign(reinterpret_cast<const char*>(devmode), TVKDEVMODE_FULL_SIZE);
        } else {
            error = "out of memory";
        }
        dmDeleteTVKDEVMODE(inputRecord);
        dmDeleteTVKDEVMODE(devmode);
        return ok;
    });
}

int cmd_settings(const Arguments& args) {
    const std::string& printer = args.value("--printer");
    const std::string& mergeFile = args.value("--merge");
    const std::string& saveFile = args.value("--save-devmode");
    std::u16string name;
    std::string error;
    if (!utf16_argument(printer, name, error))
        return args.fail("the printer name " + error);
    std::vector<SettingChange> changes;
    if (!parse_setting_changes(args, changes, error))
        return args.usage_error(error);
    if (!changes.empty() && (args.has("--defaults") || args.has("--printer-data")))
        return args.usage_error(
            "--set changes the default record: it does not go with --defaults or --printer-data");
    if (args.has("--application")) {
        for (const char* other : {"--defaults", "--printer-data", "--save-devmode", "--list", "--set"})
            if (args.has(other))
                return args.usage_error(std::string("--application and ") + other + " exclude each other");
    }
    RecordView view;
    view.list = args.has("--list");
    view.check = args.has("--check");
    if (args.has("--answer")) {
        const std::string& answer = args.value("--answer");
        if (answer != "ok" && answer != "cancel")
            return args.usage_error("--answer takes ok or cancel, not '" + answer + "'");
        view.answerOk = answer == "ok";
    }
    if (args.has("--items")) {
        long long id = 0;
        if (!parse_integer(args.value("--items"), id) || id < 1 || id > 0xFFFF)
            return args.usage_error("--items takes a setting id from 1 to 65535, not '" +
                                    args.value("--items") + "'");
        view.items = WORD(id);
    }
    for (const char* other : {"--defaults", "--printer-data", "--application", "--list", "--merge"})
        for (const char* view : {"--check", "--items"})
            if (args.has(view) && args.has(other))
                return args.usage_error(std::string(other) + " and " + view + " exclude each other");
    if (!use_machine(args, error))
        return args.fail(error);

    HANDLE hPrinter = nullptr;
    Finfo* handle = nullptr;
    if (!open_described_printer(args, name, hPrinter, handle, error))
        return args.fail(error);
    std::string out, failure, record;
    bool ok = true;
    if (args.has("--defaults"))
        out = l_defaults(handle);
    else if (args.has("--printer-data"))
        ok = l_printerData(handle, hPrinter, out, failure);
    else if (args.has("--application"))
        ok = l_applicationRecord(hPrinter, name, mergeFile, out, failure);
    else
        ok = l_defaultRecord(handle, hPrinter, name, view.check ? args.value("--check") : mergeFile, changes,
                             view, out, saveFile.empty() ? nullptr : &record, failure);
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    if (!ok)
        return args.fail(failure);
    if (!saveFile.empty()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::error_code ec;
        if (!replace_file(saveFile, record, ec))
            return args.fail("cannot write the settings record to '" + saveFile + "': " + ec.message());
        const char* what = view.check                               ? "checked"
                           : !changes.empty() || !mergeFile.empty() ? "changed"
                                                                    : "default";
        std::printf("saved the %s settings record of printer %s (%zu bytes) to %s\n", what,
                    in_quotes(name).c_str(), record.size(), saveFile.c_str());
        return 0;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace kavrod
