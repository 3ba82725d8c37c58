// kavrod devconfig --printer NAME [--address [TRY]]: the device configuration query of the
// Options tab and the device display. The answer is one JSON object: the network item,
// then the condition, tray and setting items, each {"id", "type", "value"}; with
// --address the address query's answer alone.
#include <cstdio>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "ddd/printer_description.h"
#include "device_config/device_config.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Empty when the description gives no file information; the caller then passes an empty model name
// on instead of failing.
std::u16string l_model(Finfo* handle) {
    FileInfo* info = nullptr;
    if (ddd_GetFileInfo(handle->mainContext, &info) != 0 || info == nullptr)
        return {};
    std::u16string model = info->modelName ? std::u16string(info->modelName) : std::u16string();
    // The name has been copied into model by now, since the record it was read from is given back
    // here.
    ddd_Free(reinterpret_cast<LPVOID*>(&info), DDD_FREE_OWN_KIND);
    return model;
}

// Value type 6 carries a pointer to a text in its value, with 0 written as null; every other type
// is written as a number.
std::string l_item(const AdcItem& item) {
    std::string out = "{\"id\": " + std::to_string(item.settingId) +
                      ", \"type\": " + std::to_string(item.valueType) + ", \"value\": ";
    if (item.valueType == 6) {
        if (item.value != 0)
            json_string(out, reinterpret_cast<LPCWSTR>(item.value));
        else
            out += "null";
    } else {
        // The cast keeps the low 32 bits and makes them unsigned, so a value of -1 is written as
        // 4294967295.
        out += std::to_string(DWORD(item.value));
    }
    return out + "}";
}

// The comma depends on whether an entry has been written, not on the index: if entry 0 is unused,
// entry 1 still opens the list without one. A null list, or one with unused entries alone, gives
// "[]".
std::string l_items(const AdcItem* items, WORD count) {
    std::string out = "[";
    bool first = true;
    for (WORD i = 0; items != nullptr && i < count; ++i) {
        if (items[i].settingId == 0)
            continue; // a tray's unused entry
        out += first ? "\n    " : ",\n    ";
        out += l_item(items[i]);
        first = false;
    }
    return out + (first ? "]" : "\n  ]");
}

} // namespace

int cmd_devconfig(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--printer"), name, error))
        return args.fail("the printer name " + error);
    std::u16string tryAddress;
    if (!args.value("--address").empty() && !utf16_argument(args.value("--address"), tryAddress, error))
        return args.fail("the address " + error);
    if (!use_machine(args, error))
        return args.fail(error);

    HANDLE hPrinter = nullptr;
    Finfo* handle = nullptr;
    if (!open_described_printer(args, name, hPrinter, handle, error))
        return args.fail(error);
    const std::u16string port = printer_port(hPrinter);
    const std::u16string model = l_model(handle);
    std::string out;
    bool ok = false;
    // The option itself chooses the query; its value may be empty, and the library then gets a
    // null address to try.
    if (args.has("--address")) {
        WCHAR address[ADC_TEXT_CHARS] = {};
        ok = AdcCtl_GetDeviceIPAddress(nullptr, handle, port.c_str(), model.c_str(),
                                       tryAddress.empty() ? nullptr : tryAddress.c_str(), address) == 1;
        if (ok) {
            json_string(out, address);
            out += "\n";
        }
    } else {
        AdcInfo* info = nullptr;
        ok = AdcCtl_GetInfo(nullptr, handle, port.c_str(), model.c_str(), 0, nullptr, &info) == 1;
        if (ok) {
            out = "{\n  \"network\": " + l_item(info->network) +
                  ",\n  \"conditions\": " + l_items(info->conditions, info->conditionCount) +
                  ",\n  \"trays\": " + l_items(info->trays, info->trayCount) +
                  ",\n  \"settings\": " + l_items(info->settings, info->settingCount) + "\n}\n";
            // The items' texts are reached through pointers while the JSON is built, so the answer
            // is released after out is complete.
            AdcCtl_DelInfo(info);
        }
    }
    // Both queries arrive here whether they succeeded or not, so the description, the resources
    // and the printer are given back before a failure is reported. The message below needs just
    // the copied name and port.
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    if (!ok)
        return args.fail(
            "printer " + in_quotes(name) + " on port " + in_quotes(port) +
            " gives no device configuration: its device configuration library or its answers file "
            "(docs/device-config.md) is missing, or an answer is missing or damaged");
    std::fputs(out.c_str(), stdout);
    return 0;
}

} // namespace kavrod
