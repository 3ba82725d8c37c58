// Printer data: the values of the printer's "PrinterDriverData" key, stored with the
// type and bytes the caller gives. The calls answer the error code, as on Windows;
// only a printer's handle has printer data, and changing it needs administer rights.
#include <cstring>

#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

// The printer behind a handle that names one, or the error for it.
DWORD printer_of(HANDLE h, std::shared_ptr<PrinterHandle>& printer) {
    printer = find_printer(h);
    if (!printer || printer->target != PrinterHandle::Target::Printer)
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

enum class DataAccess {
    Change, // a missing data key is ERROR_FILE_NOT_FOUND (no such value)
    Create, // a printer without a data key gets one
};

// Opens the printer's data key. A printer deleted since the handle was opened is
// ERROR_INVALID_HANDLE.
DWORD open_data_key(const PrinterHandle& printer, DataAccess access, ScopedKey& data) {
    // A write comes here once the handle's rights are checked: the spooler changes the
    // printer's key itself.
    ServiceRights service;
    ScopedKey k;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, printer_key_path(printer.printerName).c_str(), 0,
                           access == DataAccess::Create ? KEY_ALL_ACCESS : KEY_READ, &k.key);
    if (e == ERROR_FILE_NOT_FOUND)
        return ERROR_INVALID_HANDLE;
    if (e != ERROR_SUCCESS)
        return DWORD(e);
    if (access == DataAccess::Create)
        e = RegCreateKeyExW(k.key, kPrinterDataKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &data.key, nullptr);
    else
        e = RegOpenKeyExW(k.key, kPrinterDataKeyName, 0, KEY_ALL_ACCESS, &data.key);
    return DWORD(e);
}

} // namespace
} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

// ERROR_MORE_DATA with the needed size when nSize is too small (a NULL pData asks for
// the size only); on success *pcbNeeded is the value's real size.
KAVPLAT_API DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                         DWORD nSize, LPDWORD pcbNeeded) {
    std::shared_ptr<PrinterHandle> printer;
    DWORD e = printer_of(hPrinter, printer);
    if (e != ERROR_SUCCESS)
        return e;
    if (!pValueName || !pcbNeeded)
        return ERROR_INVALID_PARAMETER;
    // The printer's key, its data key and the value in one read of the registry: drivers
    // read their printer data value by value.
    KeyValues values;
    KeyValues::Found found = KeyValues::Found::Neither;
    const std::u16string path = printer_key_path(printer->printerName) + u'\\' + kPrinterDataKeyName;
    e = DWORD(values.load_path(path, pValueName, found));
    if (e == ERROR_FILE_NOT_FOUND && found == KeyValues::Found::Neither)
        return ERROR_INVALID_HANDLE; // the printer was deleted since the handle was opened
    if (e != ERROR_SUCCESS)
        return e;
    const registry::StoredValue& v = values.only();
    const DWORD size = DWORD(v.data.size());
    e = ERROR_SUCCESS;
    if (!pData)
        e = size > 0 ? DWORD(ERROR_MORE_DATA) : DWORD(ERROR_SUCCESS); // the size query
    else if (nSize < size)
        e = ERROR_MORE_DATA;
    else if (size > 0)
        std::memcpy(pData, v.data.data(), size);
    if (pType)
        *pType = v.type;
    *pcbNeeded = size;
    return e;
}

KAVPLAT_API DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                                         DWORD cbData) {
    std::shared_ptr<PrinterHandle> printer;
    DWORD e = printer_of(hPrinter, printer);
    if (e != ERROR_SUCCESS)
        return e;
    if (!pValueName || (!pData && cbData))
        return ERROR_INVALID_PARAMETER;
    if (!(printer->access & PRINTER_ACCESS_ADMINISTER))
        return ERROR_ACCESS_DENIED;
    ScopedKey data;
    if ((e = open_data_key(*printer, DataAccess::Create, data)) != ERROR_SUCCESS)
        return e;
    return DWORD(RegSetValueExW(data.key, pValueName, 0, Type, pData, cbData));
}

KAVPLAT_API DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
    std::shared_ptr<PrinterHandle> printer;
    DWORD e = printer_of(hPrinter, printer);
    if (e != ERROR_SUCCESS)
        return e;
    if (!pValueName)
        return ERROR_INVALID_PARAMETER;
    if (!(printer->access & PRINTER_ACCESS_ADMINISTER))
        return ERROR_ACCESS_DENIED;
    ScopedKey data;
    if ((e = open_data_key(*printer, DataAccess::Change, data)) != ERROR_SUCCESS)
        return e;
    return DWORD(RegDeleteValueW(data.key, pValueName));
}
