// Adding a printer of the test's machine without the test framework, so that programs
// that are no tests (the fuzz entries) make their printers the same way.
#include "support/printers.h"

namespace kavtest {

namespace {

// The tests' printers start as the spooler adds them before the driver's configuration
// library has initialised them: without printer data and, when none was given, without
// a default record; the forms the library added stay.
void l_asBeforeItsInitialisation(const std::u16string& printer, bool withoutRecord) {
    const std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer;
    HKEY k = nullptr;
    if (withoutRecord &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
        RegDeleteValueW(k, u"Default DevMode");
        RegCloseKey(k);
    }
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key + u"\\PrinterDriverData").c_str(), 0, KEY_READ | KEY_SET_VALUE,
                      &k) != ERROR_SUCCESS)
        return;
    WCHAR name[256];
    for (DWORD chars = 256;
         RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; chars = 256)
        if (RegDeleteValueW(k, name) != ERROR_SUCCESS)
            break;
    RegCloseKey(k);
}

} // namespace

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
    l_asBeforeItsInitialisation(printer, devmode == nullptr);
    return TRUE;
}

} // namespace kavtest
