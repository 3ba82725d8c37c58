// Adding a printer of the test's machine without the test framework, so that programs
// that are no tests (the fuzz entries) make their printers the same way.
#include "support/printers.h"

namespace kavtest {

BOOL installPrinter(const std::u16string& printer, const std::u16string& modelFile, DEVMODEW* devmode,
                    const std::u16string& portName) {
    std::u16string name = printer, dataFile = modelFile, driverPath = u"kavrodhk.dll",
                   configFile = u"kavrodhu.dll", port = portName;
    DRIVER_INFO_2W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver)))
        return FALSE;
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    info.pDevMode = devmode;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (h == nullptr)
        return FALSE;
    ClosePrinter(h);
    return TRUE;
}

} // namespace kavtest
