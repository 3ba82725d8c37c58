// The user's default printer: GetDefaultPrinterW and SetDefaultPrinterW over the
// "Device" value of HKEY_CURRENT_USER "Software\Microsoft\Windows NT\CurrentVersion\Windows",
// "NAME,winspool,PORT" as Windows keeps it. The value is the current user's, so each
// user of the machine has a default of their own. A value that names a printer the
// machine no longer has (deleted, or its key renamed) is no default.
#include <cstring>
#include <iterator>

#include "spooler/forms_database.h"
#include "spooler/printer_registry.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

constexpr const char16_t* kWindowsKeyPath = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
constexpr const char16_t* kDeviceValue = u"Device";

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The name and port of a printer of the machine, the name as its key keeps it (the
// given one is compared without case); ERROR_INVALID_PRINTER_NAME when there is none.
DWORD own_printer(std::u16string_view given, std::u16string& name, std::u16string& port) {
    // A ',' would end the name inside the "Device" value; a '\\' would name another key.
    if (given.empty() || given.find_first_of(u",\\") != std::u16string_view::npos)
        return ERROR_INVALID_PRINTER_NAME;
    ScopedKey k;
    const LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(given).c_str(), 0, KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    if (read_string(k.key, kValueName, name) != ERROR_SUCCESS || name.empty())
        name = given;
    port = optional_string(k.key, kValuePort).value_or(u"");
    return ERROR_SUCCESS;
}

// The printer the user's "Device" value names; ERROR_FILE_NOT_FOUND when it names none
// or a printer that is gone.
DWORD read_default(std::u16string& name) {
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKeyPath, 0, KEY_READ, &k.key);
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    std::u16string device;
    e = read_string(k.key, kDeviceValue, device);
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    std::u16string port;
    const DWORD found = own_printer(std::u16string_view(device).substr(0, device.find(u',')), name, port);
    return found == ERROR_INVALID_PRINTER_NAME ? ERROR_FILE_NOT_FOUND : found;
}

DWORD write_default(std::u16string_view given) {
    std::u16string name, port;
    DWORD e = own_printer(given, name, port);
    if (e != ERROR_SUCCESS)
        return e;
    ScopedKey k;
    e = DWORD(RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &k.key, nullptr));
    if (e != ERROR_SUCCESS)
        return e;
    return DWORD(write_string(k.key, kDeviceValue, name + u",winspool," + port));
}

// The first printer of the machine in the order of its Printers key;
// ERROR_INVALID_PRINTER_NAME when it has none.
DWORD first_printer(std::u16string& name) {
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintersKeyPath, 0, KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_PRINTER_NAME;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    WCHAR key[kMaxKeyNameLength + 1];
    DWORD length = DWORD(std::size(key));
    e = RegEnumKeyExW(k.key, 0, key, &length, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS)
        return ERROR_INVALID_PRINTER_NAME;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    name.assign(key, length);
    return ERROR_SUCCESS;
}

} // namespace
} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
    if (!pcchBuffer || (!pszBuffer && *pcchBuffer))
        return fail(ERROR_INVALID_PARAMETER);
    std::u16string name;
    const DWORD e = read_default(name);
    if (e != ERROR_SUCCESS)
        return fail(e);
    const DWORD needed = DWORD(name.size() + 1);
    if (*pcchBuffer < needed) {
        *pcchBuffer = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
    *pcchBuffer = needed;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
    if (pszPrinter && *pszPrinter) {
        const DWORD e = write_default(wview(pszPrinter));
        return e == ERROR_SUCCESS ? TRUE : fail(e);
    }
    // No name: a user who has a default keeps it; one who has none gets the first printer.
    std::u16string name;
    DWORD e = read_default(name);
    if (e == ERROR_SUCCESS)
        return TRUE;
    if (e != ERROR_FILE_NOT_FOUND)
        return fail(e);
    e = first_printer(name);
    if (e == ERROR_SUCCESS)
        e = write_default(name);
    return e == ERROR_SUCCESS ? TRUE : fail(e);
}
