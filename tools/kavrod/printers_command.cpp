// kavrod printers: lists the machine's printers (the keys below the spooler's Printers
// key), one name a line, in the order they were added.
#include <cstdio>
#include <string>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

int cmd_printers(const Arguments& args) {
    std::string error;
    if (!use_machine(args, error))
        return args.fail(error);
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", 0,
                            KEY_READ, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return 0; // a machine without printers
    if (rc != ERROR_SUCCESS)
        return args.fail("cannot read the printers of " + args.root + ": " + error_words(DWORD(rc)));
    int status = 0;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD length = 256;
        rc = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            status = args.fail("cannot read the printers of " + args.root + ": " + error_words(DWORD(rc)));
            break;
        }
        std::printf("%s\n", utf8(std::u16string_view(name, length)).c_str());
    }
    RegCloseKey(key);
    return status;
}

} // namespace kavrod
