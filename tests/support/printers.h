// Printers of the test's machine, made through the platform's spooler.
#pragma once

#include <string>

#include "winapi/windows.h"

namespace kavtest {

// An open printer handle, closed at the end of the scope.
class Printer {
public:
    Printer() = default;
    explicit Printer(HANDLE h) : h_(h) {}
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    ~Printer() {
        if (h_)
            ClosePrinter(h_);
    }
    HANDLE get() const { return h_; }
    HANDLE* out() { return &h_; }

private:
    HANDLE h_ = nullptr;
};

// OpenPrinterW with the access asked for; name nullptr opens the print server.
BOOL openPrinter(const char16_t* name, ACCESS_MASK access, Printer& printer);

// Registers a driver named after the printer (kavrodhk.dll, configured by kavrodhu.dll)
// whose data file is modelFile in the driver directory, and a printer of that driver on
// the port given, with the default devmode given (none when NULL). Fails the test when
// either cannot be added.
void addPrinter(const std::u16string& printer, const std::u16string& modelFile, DEVMODEW* devmode = nullptr,
                const std::u16string& port = u"FILE:");
// The same without the test framework: FALSE, with the spooler's last error, when the
// driver or the printer cannot be added.
BOOL installPrinter(const std::u16string& printer, const std::u16string& modelFile,
                    DEVMODEW* devmode = nullptr, const std::u16string& port = u"FILE:");

} // namespace kavtest
