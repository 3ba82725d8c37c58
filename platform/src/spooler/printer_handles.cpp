// Printer handles: the table of open handles, OpenPrinterW and ClosePrinter.
#include <cstring>
#include <unordered_map>

#include "spooler/forms_database.h"
#include "spooler/job_store.h"
#include "spooler/printer_handle.h"
#include "spooler/printer_registry.h"
#include "spooler/spooler_faults.h"
#include "winapi/registry.h"
#include "winapi/spooler.h"

namespace kavplat::spooler {
namespace {

// Guards g_printers and g_nextPrinter. It is held just for the table work: find_printer copies the
// shared_ptr out under it, so a running call keeps its object even when ClosePrinter erases the
// entry meanwhile. Mutex and map come from new and are not deleted here, so static destruction at
// exit does not take them away from late calls.
std::mutex& g_printerMutex = *new std::mutex;
std::unordered_map<uintptr_t, std::shared_ptr<PrinterHandle>>& g_printers =
    *new std::unordered_map<uintptr_t, std::shared_ptr<PrinterHandle>>;

// Printer handles are 1 modulo 4 and below 2^31: never a file handle (a multiple of
// 4) nor a key handle (2 modulo 4), and they fit a 32-bit slot.
constexpr uintptr_t kFirstPrinterHandle = 0x50000001;
constexpr uintptr_t kPrinterHandleLimit = 0x7FFFFFF0;
// The number to try next. Counting on from the last one, rather than taking the lowest free, keeps
// a closed handle's number out of use until the count wraps.
uintptr_t g_nextPrinter = kFirstPrinterHandle;

constexpr ACCESS_MASK kAdministerRights = SERVER_ACCESS_ADMINISTER | PRINTER_ACCESS_ADMINISTER;
constexpr ACCESS_MASK kGenericAll = 0x10000000;
constexpr ACCESS_MASK kMaximumAllowed = 0x02000000;

// The rights a request asks for; generic "all" and "maximum" mean everything the
// target has (administering only for an administrator when maximum is asked).
ACCESS_MASK requested_rights(PrinterHandle::Target target, const PRINTER_DEFAULTSW* defaults) {
    const bool server = target == PrinterHandle::Target::Server;
    ACCESS_MASK access = defaults ? defaults->DesiredAccess : 0;
    // No defaults and a zero DesiredAccess come to the same: the basic right of the target,
    // without administering.
    if (access == 0)
        return server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
    // This adds the administer right whoever asks; OpenPrinterW then refuses the open when the
    // user is no administrator. The maximum request below asks first, so it does not fail for that
    // reason by itself.
    if (access & kGenericAll)
        access |= server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS;
    if (access & kMaximumAllowed) {
        access |= server ? SERVER_ACCESS_ENUMERATE : PRINTER_ACCESS_USE;
        if (user_is_administrator())
            access |= server ? SERVER_ALL_ACCESS : PRINTER_ALL_ACCESS;
    }
    // The two request bits are dropped, so PrinterHandle::access does not carry them.
    return access & ~(kGenericAll | kMaximumAllowed);
}

// Whether the printer's key exists; ERROR_INVALID_PRINTER_NAME when it does not.
DWORD check_printer_name(std::u16string_view name) {
    // A name with a backslash would name another key (or a remote printer).
    if (name.empty() || name.find(u'\\') != std::u16string_view::npos)
        return ERROR_INVALID_PRINTER_NAME;
    std::u16string path = kPrintersKeyPath;
    path += u'\\';
    path += name;
    HKEY key = nullptr;
    // The key is opened just to see that it exists. Nothing holds it afterwards, so a printer can
    // vanish under an open handle and later calls have to expect that.
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (e == ERROR_SUCCESS) {
        RegCloseKey(key);
        return ERROR_SUCCESS;
    }
    return e == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_PRINTER_NAME : DWORD(e);
}

} // namespace

bool PrinterHandle::may_administer() const {
    return (access & kAdministerRights) != 0;
}

HANDLE register_printer(std::shared_ptr<PrinterHandle> printer) {
    std::lock_guard<std::mutex> lock(g_printerMutex);
    for (uintptr_t tries = 0; tries < (kPrinterHandleLimit - kFirstPrinterHandle) / 4; ++tries) {
        uintptr_t h = g_nextPrinter;
        // The count steps by 4 to stay 1 modulo 4. The last number is 0x7FFFFFED: adding 4 gives
        // 0x7FFFFFF1, past the limit, so the count starts again at 0x50000001.
        g_nextPrinter = g_nextPrinter + 4 >= kPrinterHandleLimit ? kFirstPrinterHandle : g_nextPrinter + 4;
        if (g_printers.find(h) == g_printers.end()) {
            g_printers.emplace(h, std::move(printer));
            return reinterpret_cast<HANDLE>(h);
        }
    }
    return nullptr;
}

std::shared_ptr<PrinterHandle> find_printer(HANDLE h) {
    std::shared_ptr<PrinterHandle> printer;
    {
        std::lock_guard<std::mutex> lock(g_printerMutex);
        auto it = g_printers.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_printers.end())
            return nullptr;
        printer = it->second;
    }
    // A handle opened under another machine root counts as not open here, though
    // unregister_printer still removes it. The field is read without the lock because OpenPrinterW
    // sets it before registering the handle.
    if (printer->machineRoot != machine_root())
        return nullptr;
    return printer;
}

std::shared_ptr<PrinterHandle> printer_of(HANDLE h) {
    auto printer = find_printer(h);
    if (!printer || printer->target != PrinterHandle::Target::Printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return printer;
}

std::shared_ptr<PrinterHandle> unregister_printer(HANDLE h) {
    std::lock_guard<std::mutex> lock(g_printerMutex);
    auto it = g_printers.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_printers.end())
        return nullptr;
    // The table's reference moves to the caller, so the object outlives its entry and its cleanup
    // can run after the lock is released.
    std::shared_ptr<PrinterHandle> printer = std::move(it->second);
    g_printers.erase(it);
    return printer;
}

} // namespace kavplat::spooler

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, PHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    if (!phPrinter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phPrinter = nullptr;
    if (pPrinterName && fault_open()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    auto printer = std::make_shared<PrinterHandle>();
    printer->target = pPrinterName ? PrinterHandle::Target::Printer : PrinterHandle::Target::Server;
    if (pPrinterName) {
        printer->printerName = pPrinterName;
        // An empty name is not the server: just NULL is, and "" fails here. The check comes before
        // the rights check, so a missing printer is reported as such even to a user who may not
        // administer.
        DWORD e = check_printer_name(printer->printerName);
        if (e != ERROR_SUCCESS) {
            SetLastError(e);
            return FALSE;
        }
    }
    printer->access = requested_rights(printer->target, pDefault);
    if (pDefault && pDefault->pDatatype)
        printer->datatype = pDefault->pDatatype;
    // A record whose header is none is not kept.
    if (pDefault && pDefault->pDevMode) {
        // The caller's record must have at least kMinDevmodeSize readable bytes, and then as many
        // as its header states: dmSize 220 with dmDriverExtra 100 keeps 320 bytes.
        BYTE header[kMinDevmodeSize];
        std::memcpy(header, pDefault->pDevMode, sizeof header);
        if (const size_t size = devmode_size(header)) {
            const auto* bytes = reinterpret_cast<const BYTE*>(pDefault->pDevMode);
            printer->devmode.assign(bytes, bytes + size);
        }
    }
    if (printer->may_administer() && !user_is_administrator()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // This has to be set before the handle is registered, as find_printer compares it.
    printer->machineRoot = machine_root();
    HANDLE h = register_printer(std::move(printer));
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    *phPrinter = h;
    return TRUE;
}

KAVPLAT_API BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
    // Taking the handle out of the table first means that of two closes just one gets the object
    // and ends its document; the other gets ERROR_INVALID_HANDLE.
    auto printer = unregister_printer(hPrinter);
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    end_open_document(*printer);
    return TRUE;
}
