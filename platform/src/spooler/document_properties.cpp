// DocumentPropertiesW: an application's way to the driver's settings record, answered
// by the printer's configuration library.
#include "spooler/config_library.h"
#include "spooler/printer_handle.h"
#include "winapi/printer_driver.h"

using namespace kavplat;
using namespace kavplat::spooler;

KAVPLAT_API LONG WINAPI DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                            DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput, DWORD fMode) {
    auto printer = printer_of(hPrinter);
    if (!printer)
        return -1;
    ConfigLibrary library;
    const DWORD e = library.load_of_printer(printer->printerName);
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return -1;
    }
    auto entry = library.entry<PFN_DrvDocumentProperties>("DrvDocumentProperties");
    if (entry == nullptr) {
        SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
        return -1;
    }
    return entry(hWnd, hPrinter, pDeviceName, pDevModeOutput, pDevModeInput, fMode);
}
