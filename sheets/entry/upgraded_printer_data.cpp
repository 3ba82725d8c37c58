// GetUpgradedPrinterData of the settings library, exported under its own name and
// without trace lines: the library's function has C++ linkage, so the export is a
// C-named forwarder.
#include "printer_data/printer_data_store.h"

extern "C" __attribute__((visibility("default"))) BOOL
kavrodhu_GetUpgradedPrinterData(HANDLE hPrinter, LPVOID buffer, LPDWORD size,
                                LPVOID reserved) __asm__("GetUpgradedPrinterData");

BOOL kavrodhu_GetUpgradedPrinterData(HANDLE hPrinter, LPVOID buffer, LPDWORD size, LPVOID reserved) {
    return GetUpgradedPrinterData(hPrinter, buffer, size, reserved);
}
