// DeviceCapabilitiesW: an application's questions about a printer, answered by the
// printer's configuration library on a handle opened for the call.
#include <string>

#include "spooler/config_library.h"
#include "winapi/device_capabilities.h"
#include "winapi/spooler.h"

using namespace kavplat::spooler;

KAVPLAT_API int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR /*pPort*/, WORD fwCapability,
                                           LPWSTR pOutput, const DEVMODEW* pDevMode) {
    if (pDevice == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::u16string name = pDevice;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr))
        return -1;
    int answer = -1;
    {
        ConfigLibrary library;
        const DWORD e = library.load_of_printer(name);
        auto entry =
            e == ERROR_SUCCESS ? library.entry<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities") : nullptr;
        if (entry != nullptr) {
            // The entry takes the record as the interface types it; the driver only reads it.
            answer = int(entry(printer, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
        }
        ClosePrinter(printer);
        if (entry == nullptr)
            SetLastError(e != ERROR_SUCCESS ? e : DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
    }
    return answer;
}
