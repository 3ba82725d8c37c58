// kavrod printers: lists the machine's printers (the keys below the spooler's Printers
// key), one name a line, in the order they were added; the default printer's line
// ends in a tab and "(default)". With --default NAME it makes NAME the default printer
// instead.
#include <cstdio>
#include <string>

#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

int set_default(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--default"), name, error))
        return args.fail("the printer name " + error);
    if (!use_machine(args, error))
        return args.fail(error);
    if (!SetDefaultPrinterW(name.c_str())) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PRINTER_NAME)
            return args.fail(printer_open_words(args, name, code));
        return args.fail("cannot make printer " + in_quotes(name) + " the default: " + error_words(code));
    }
    // The printer's own spelling of its name.
    DWORD code = 0;
    std::u16string chosen;
    std::printf("default printer %s\n", utf8(default_printer(chosen, code) ? chosen : name).c_str());
    return 0;
}

} // namespace

bool list_printers(const Arguments& args, std::vector<std::u16string>& names, std::string& error) {
    names.clear();
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                            KEY_READ, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return true; // a machine without printers
    for (DWORD i = 0; rc == ERROR_SUCCESS; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        rc = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS)
            names.emplace_back(name, length);
    }
    if (key)
        RegCloseKey(key);
    if (rc != ERROR_NO_MORE_ITEMS) {
        error = "cannot read the printers of " + args.root + ": " + error_words(DWORD(rc));
        return false;
    }
    return true;
}

bool default_printer(std::u16string& name, DWORD& code) {
    // The value may change between the size query and the read (another process).
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (GetDefaultPrinterW(nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        std::u16string buffer(size, u'\0');
        if (GetDefaultPrinterW(buffer.data(), &size)) {
            name.assign(buffer.c_str());
            return true;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
    }
    code = GetLastError();
    return false;
}

int cmd_printers(const Arguments& args) {
    if (args.has("--default"))
        return set_default(args);
    std::string error;
    if (!use_machine(args, error))
        return args.fail(error);
    std::vector<std::u16string> names;
    const bool listed = list_printers(args, names, error);
    DWORD code = 0;
    std::u16string chosen;
    const bool hasDefault = default_printer(chosen, code);
    // The printers read before a failure are still shown.
    for (const std::u16string& name : names)
        std::printf("%s%s\n", utf8(name).c_str(),
                    hasDefault && kavplat::iequals(name, chosen) ? "\t(default)" : "");
    if (!listed)
        return args.fail(error);
    if (!hasDefault && code != ERROR_FILE_NOT_FOUND)
        return args.fail("cannot read the default printer of " + args.root + ": " + error_words(code));
    return 0;
}

} // namespace kavrod
