// kavrod printers: lists the machine's printers (the keys below the spooler's Printers
// key), one name a line, in the order they were added.
#include <cstdio>
#include <string>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

int cmd_printers(const Options& options) {
    if (!options.args.empty()) {
        std::fprintf(stderr, "kavrod printers: unexpected argument '%s'\n", options.args[0].c_str());
        return 2;
    }
    std::string error;
    if (!use_machine(options, error)) {
        std::fprintf(stderr, "kavrod printers: %s\n", error.c_str());
        return 1;
    }
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                            KEY_READ, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return 0; // a machine without printers
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "kavrod printers: cannot read the printers (error %d)\n", int(rc));
        return 1;
    }
    int status = 0;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        rc = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "kavrod printers: cannot read the printers (error %d)\n", int(rc));
            status = 1;
            break;
        }
        std::printf("%s\n", utf8(std::u16string_view(name, length)).c_str());
    }
    RegCloseKey(key);
    return status;
}

} // namespace kavrod
