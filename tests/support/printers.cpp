/*
 * Wraps the spooler calls for tests: opening a printer with a chosen access, and turning a failed
 * installation into a test failure.
 */
#include "support/printers.h"

#include <gtest/gtest.h>

namespace kavtest {

BOOL openPrinter(const char16_t* name, ACCESS_MASK access, Printer& printer) {
    // OpenPrinterW takes a mutable name, hence the copy.
    std::u16string n = name ? name : u"";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name ? n.data() : nullptr, printer.out(), &defaults);
}

void addPrinter(const std::u16string& printer, const std::u16string& modelFile, DEVMODEW* devmode,
                const std::u16string& port) {
    ASSERT_TRUE(installPrinter(printer, modelFile, devmode, port)) << GetLastError();
}

} // namespace kavtest
