// The engine's devices: a graphics library loaded and enabled once per process
// (DrvEnableDriver), and per device context a physical device enabled through it
// (DrvEnablePDEV, DrvCompletePDEV, DrvEnableSurface) and disabled in reverse.
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>

#include "engine/engine_internal.h"
#include "winapi/modules.h"
#include "winapi/spooler.h"

namespace kavplat::engine {
namespace {

// ---- live devices ----

std::mutex g_devicesMutex;
std::unordered_set<Device*> g_devices;

void register_device(Device* d) {
    std::lock_guard<std::mutex> guard(g_devicesMutex);
    g_devices.insert(d);
}

void unregister_device(Device* d) {
    std::lock_guard<std::mutex> guard(g_devicesMutex);
    g_devices.erase(d);
}

// ---- enabled libraries ----

struct Library {
    DRVENABLEDATA data{};
    DriverEntries entries;
};

std::mutex g_librariesMutex;
// Keyed by module: the same library loaded again is the same module. A library
// stays loaded (one reference) once enabled, as the engine keeps it for the process.
std::map<HMODULE, Library> g_libraries;

// The entry of that index in a library's table, as its own function type.
template <typename Entry> Entry find_entry(const DRVENABLEDATA& data, ULONG index) {
    for (ULONG i = 0; i < data.c; ++i)
        if (data.pdrvfn[i].iFunc == index)
            return reinterpret_cast<Entry>(reinterpret_cast<void*>(data.pdrvfn[i].pfn));
    return nullptr;
}

// The entries of the library at a Windows path, loading and enabling it when this
// process has not yet; false with the last error when it cannot be.
bool library_entries(const std::u16string& path, DriverEntries& entries) {
    std::lock_guard<std::mutex> guard(g_librariesMutex);
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (h == nullptr)
        return false;
    auto known = g_libraries.find(h);
    if (known != g_libraries.end()) {
        FreeLibrary(h); // the table keeps its own reference
        entries = known->second.entries;
        return true;
    }
    auto enable =
        reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void*>(GetProcAddress(h, "DrvEnableDriver")));
    Library lib;
    SetLastError(ERROR_SUCCESS);
    if (enable == nullptr || !enable(KAVPLAT_ENGINE_VERSION, sizeof(DRVENABLEDATA), &lib.data) ||
        lib.data.pdrvfn == nullptr) {
        DWORD e = enable == nullptr ? ERROR_PROC_NOT_FOUND : GetLastError();
        FreeLibrary(h);
        SetLastError(e != ERROR_SUCCESS ? e : ERROR_INVALID_FUNCTION);
        return false;
    }
    DriverEntries& e = lib.entries;
    e.enablePdev = find_entry<PFN_DrvEnablePDEV>(lib.data, INDEX_DrvEnablePDEV);
    e.completePdev = find_entry<PFN_DrvCompletePDEV>(lib.data, INDEX_DrvCompletePDEV);
    e.enableSurface = find_entry<PFN_DrvEnableSurface>(lib.data, INDEX_DrvEnableSurface);
    e.disableSurface = find_entry<PFN_DrvDisableSurface>(lib.data, INDEX_DrvDisableSurface);
    e.disablePdev = find_entry<PFN_DrvDisablePDEV>(lib.data, INDEX_DrvDisablePDEV);
    e.resetPdev = find_entry<PFN_DrvResetPDEV>(lib.data, INDEX_DrvResetPDEV);
    e.startDoc = find_entry<PFN_DrvStartDoc>(lib.data, INDEX_DrvStartDoc);
    e.startPage = find_entry<PFN_DrvStartPage>(lib.data, INDEX_DrvStartPage);
    e.sendPage = find_entry<PFN_DrvSendPage>(lib.data, INDEX_DrvSendPage);
    e.endDoc = find_entry<PFN_DrvEndDoc>(lib.data, INDEX_DrvEndDoc);
    e.escape = find_entry<PFN_DrvEscape>(lib.data, INDEX_DrvEscape);
    e.realizeBrush = find_entry<PFN_DrvRealizeBrush>(lib.data, INDEX_DrvRealizeBrush);
    e.strokePath = find_entry<PFN_DrvStrokePath>(lib.data, INDEX_DrvStrokePath);
    e.fillPath = find_entry<PFN_DrvFillPath>(lib.data, INDEX_DrvFillPath);
    e.strokeAndFillPath = find_entry<PFN_DrvStrokeAndFillPath>(lib.data, INDEX_DrvStrokeAndFillPath);
    e.bitBlt = find_entry<PFN_DrvBitBlt>(lib.data, INDEX_DrvBitBlt);
    e.copyBits = find_entry<PFN_DrvCopyBits>(lib.data, INDEX_DrvCopyBits);
    e.stretchBlt = find_entry<PFN_DrvStretchBlt>(lib.data, INDEX_DrvStretchBlt);
    e.textOut = find_entry<PFN_DrvTextOut>(lib.data, INDEX_DrvTextOut);
    e.queryFont = find_entry<PFN_DrvQueryFont>(lib.data, INDEX_DrvQueryFont);
    e.queryFontTree = find_entry<PFN_DrvQueryFontTree>(lib.data, INDEX_DrvQueryFontTree);
    e.queryAdvanceWidths = find_entry<PFN_DrvQueryAdvanceWidths>(lib.data, INDEX_DrvQueryAdvanceWidths);
    // A library without its lifecycle entries cannot make a device; it stays
    // enabled all the same (DrvEnableDriver ran), and every device fails.
    g_libraries.emplace(h, lib);
    entries = e;
    return true;
}

// ---- printer records ----

// A spooler record of a level, fetched with its size query first. Empty on failure.
template <typename Query> std::vector<BYTE> spooler_record(Query query) {
    DWORD needed = 0;
    query(nullptr, 0, &needed);
    if (needed == 0)
        return {};
    std::vector<BYTE> bytes(needed);
    if (!query(bytes.data(), needed, &needed))
        return {};
    return bytes;
}

std::u16string text(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string();
}

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

// Opens the printer and learns its library, data file, port and default devmode.
bool open_printer(Device& d, const DEVMODEW* devmode, std::u16string& port) {
    std::u16string name = d.printerName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (d.printer == nullptr && !OpenPrinterW(name.data(), &d.printer, &defaults)) {
        d.printer = nullptr;
        return fail(ERROR_INVALID_PRINTER_NAME);
    }
    std::vector<BYTE> driver = spooler_record([&](LPBYTE buf, DWORD size, LPDWORD needed) {
        return GetPrinterDriverW(d.printer, nullptr, 2, buf, size, needed);
    });
    if (driver.empty())
        return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
    d.driverPath = text(info->pDriverPath);
    d.dataFile = text(info->pDataFile);
    std::vector<BYTE> printer = spooler_record(
        [&](LPBYTE buf, DWORD size, LPDWORD needed) { return GetPrinterW(d.printer, 2, buf, size, needed); });
    const auto* pi = printer.empty() ? nullptr : reinterpret_cast<const PRINTER_INFO_2W*>(printer.data());
    port = pi ? text(pi->pPortName) : std::u16string();
    if (devmode == nullptr && pi != nullptr)
        devmode = pi->pDevMode;
    if (devmode != nullptr) {
        // The header up to dmFields must be there for the library to read any field.
        if (devmode->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD))
            return fail(ERROR_INVALID_PARAMETER);
        size_t size = size_t(devmode->dmSize) + devmode->dmDriverExtra;
        const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
        d.devmode.assign(bytes, bytes + size);
    }
    return true;
}

bool enable(Device& d, const DEVMODEW* devmode) {
    std::u16string port;
    if (!open_printer(d, devmode, port))
        return false;
    if (!library_entries(d.driverPath, d.entries))
        return false;
    const DriverEntries& e = d.entries;
    if (!e.enablePdev || !e.completePdev || !e.enableSurface || !e.disableSurface || !e.disablePdev)
        return fail(ERROR_PROC_NOT_FOUND);
    std::u16string deviceName = d.printerName;
    SetLastError(ERROR_SUCCESS);
    d.dhpdev =
        e.enablePdev(d.devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(d.devmode.data()), port.data(),
                     HS_DDI_MAX, d.patterns, sizeof(GDIINFO), reinterpret_cast<ULONG*>(&d.gdiInfo),
                     sizeof(DEVINFO), &d.devInfo, handle_of(&d), deviceName.data(), d.printer);
    if (d.dhpdev == nullptr)
        return fail(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_PARAMETER);
    e.completePdev(d.dhpdev, handle_of(&d));
    d.completed = true;
    SetLastError(ERROR_SUCCESS);
    d.surface = e.enableSurface(d.dhpdev);
    if (d.surface == nullptr)
        return fail(GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_PARAMETER);
    d.surfaceOn = true;
    return true;
}

// Everything of the device that was enabled, in reverse; keeps the last error.
void disable(Device& d) {
    DWORD error = GetLastError();
    if (d.surfaceOn)
        d.entries.disableSurface(d.dhpdev);
    if (d.dhpdev != nullptr)
        d.entries.disablePdev(d.dhpdev);
    d.surfaceOn = false;
    d.dhpdev = nullptr;
    if (d.printer != nullptr && d.ownsPrinter)
        ClosePrinter(d.printer);
    d.printer = nullptr;
    SetLastError(error);
}

} // namespace

std::unique_ptr<Device> enable_device(LPCWSTR printerName, const DEVMODEW* devmode, HANDLE printer) {
    if (printerName == nullptr || *printerName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto d = std::make_unique<Device>();
    d->printerName = printerName;
    if (printer != nullptr) {
        d->printer = printer;
        d->ownsPrinter = false; // handed over only when the reset succeeds
    }
    register_device(d.get());
    if (!enable(*d, devmode)) {
        disable(*d);
        unregister_device(d.get());
        return nullptr;
    }
    return d;
}

void disable_device(std::unique_ptr<Device> device) {
    if (!device)
        return;
    disable(*device);
    unregister_device(device.get());
}

Device* find_device(HDEV hdev) {
    std::lock_guard<std::mutex> guard(g_devicesMutex);
    auto* d = reinterpret_cast<Device*>(hdev);
    return g_devices.count(d) ? d : nullptr;
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API LPWSTR APIENTRY EngGetDriverName(HDEV hdev) {
    Device* d = find_device(hdev);
    return d ? d->driverPath.data() : nullptr;
}

KAVPLAT_API LPWSTR APIENTRY EngGetPrinterDataFileName(HDEV hdev) {
    Device* d = find_device(hdev);
    return d ? d->dataFile.data() : nullptr;
}
