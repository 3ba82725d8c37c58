// Calls into a printer driver's configuration library: the "Configuration File" of the
// driver's key, a file in the driver directory. The spooler loads the library for each
// of its calls and frees it after them.
#pragma once

#include <string>
#include <string_view>

#include "internal.h"

namespace kavplat::spooler {

// The driver of a printer, as its key names it; ERROR_INVALID_PRINTER_NAME when the
// printer is gone, ERROR_UNKNOWN_PRINTER_DRIVER when its key names none.
DWORD driver_of_printer(std::u16string_view printerName, std::u16string& driverName);

// A driver's configuration library, loaded for the scope and freed at its end (the last
// error of the calls made kept).
class ConfigLibrary {
public:
    ConfigLibrary() = default;
    ConfigLibrary(const ConfigLibrary&) = delete;
    ConfigLibrary& operator=(const ConfigLibrary&) = delete;
    ~ConfigLibrary();

    // Loads the library of the driver, or of the printer's driver. ERROR_SUCCESS, else
    // ERROR_UNKNOWN_PRINTER_DRIVER when the driver names no library or it does not load
    // (ERROR_INVALID_PRINTER_NAME for a printer that is gone).
    DWORD load_of_driver(std::u16string_view driverName);
    DWORD load_of_printer(std::u16string_view printerName);

    // The library's export `name` as an entry of type Fn; NULL when it has none (or
    // nothing is loaded).
    template <typename Fn> Fn entry(const char* name) const {
        // Through void(*)(): the one function type that converts to any other unwarned.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc(name)));
    }

private:
    FARPROC proc(const char* name) const;
    HMODULE module_ = nullptr;
};

} // namespace kavplat::spooler
