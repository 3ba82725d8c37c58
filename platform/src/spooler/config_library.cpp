// Loading a driver's configuration library for the spooler's calls of its entries.
#include "spooler/config_library.h"

#include "spooler/printer_registry.h"
#include "winapi/modules.h"
#include "winapi/registry.h"

namespace kavplat::spooler {

DWORD driver_of_printer(std::u16string_view printerName, std::u16string& driverName) {
    ScopedKey k;
    const LONG e =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printerName).c_str(), 0, KEY_READ, &k.key);
    // Only a missing key means the printer is gone; other registry errors go back to the caller
    // unchanged.
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    if (read_string(k.key, kValuePrinterDriver, driverName) != ERROR_SUCCESS || driverName.empty())
        return ERROR_UNKNOWN_PRINTER_DRIVER;
    return ERROR_SUCCESS;
}

ConfigLibrary::~ConfigLibrary() {
    if (module_ == nullptr)
        return;
    // FreeLibrary may change the last error, so the value left by the library's own calls is put
    // back for whoever reads it after the scope.
    const DWORD error = GetLastError();
    FreeLibrary(module_);
    SetLastError(error);
}

DWORD ConfigLibrary::load_of_driver(std::u16string_view driverName) {
    std::u16string file;
    {
        ScopedKey k;
        // The name is checked before it becomes part of a key path, where a backslash would lead
        // to a different, deeper key. Every failure in this chain gives the same error.
        if (driverName.empty() || driverName.size() > kMaxKeyNameLength ||
            driverName.find(u'\\') != std::u16string_view::npos ||
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, driver_key_path(driverName).c_str(), 0, KEY_READ, &k.key) !=
                ERROR_SUCCESS ||
            read_string(k.key, kValueConfigFile, file) != ERROR_SUCCESS || file.empty())
            return ERROR_UNKNOWN_PRINTER_DRIVER;
    }
    const std::u16string path = driver_file_path(file);
    // An earlier library is released only once the new file is known, so a failed lookup above
    // leaves it loaded. If LoadLibraryExW then fails, module_ is null and the destructor has
    // nothing to free.
    if (module_ != nullptr)
        FreeLibrary(module_);
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module_ != nullptr ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_UNKNOWN_PRINTER_DRIVER);
}

DWORD ConfigLibrary::load_of_printer(std::u16string_view printerName) {
    std::u16string driverName;
    const DWORD e = driver_of_printer(printerName, driverName);
    // When the printer's driver can't be determined, load_of_driver isn't reached and module_
    // stays as it was.
    return e != ERROR_SUCCESS ? e : load_of_driver(driverName);
}

FARPROC ConfigLibrary::proc(const char* name) const {
    return module_ != nullptr ? GetProcAddress(module_, name) : nullptr;
}

} // namespace kavplat::spooler
