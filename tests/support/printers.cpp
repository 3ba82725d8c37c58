#include "support/printers.h"

#include <gtest/gtest.h>

namespace kavtest {

BOOL openPrinter(const char16_t* name, ACCESS_MASK access, Printer& printer) {
    std::u16string n = name ? name : u"";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name ? n.data() : nullptr, printer.out(), &defaults);
}

void addPrinter(const std::u16string& printer, const std::u16string& modelFile, DEVMODEW* devmode,
                const std::u16string& portName) {
    std::u16string name = printer, dataFile = modelFile, driverPath = u"kavrodhk.dll",
                   configFile = u"kavrodhu.dll", port = portName;
    DRIVER_INFO_2W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    info.pDevMode = devmode;
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
}

} // namespace kavtest
