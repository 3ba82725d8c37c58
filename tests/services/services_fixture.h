// Fixture of the printer-interface services: the sample printer of the settings
// library's tests with the library services running, and ways to look at what the
// services leave in the spooler: the printer's data values, its forms, the trace log
// and the message boxes.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "entry/document_properties.h"
#include "sample_printer_fixture.h"

namespace services_test {

using printer_test::kTestPrinter;
using printer_test::PrinterHandle;

inline const std::u16string kPrinterDataKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The printer-data values of a printer, by name.
inline std::map<std::u16string, std::vector<BYTE>> printerDataOf(const std::u16string& printer) {
    std::map<std::u16string, std::vector<BYTE>> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kPrinterDataKey + printer + u"\\PrinterDriverData").c_str(), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameChars = 256, size = 0;
        if (RegEnumValueW(key, i, name, &nameChars, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::vector<BYTE> data(size);
        nameChars = 256;
        RegEnumValueW(key, i, name, &nameChars, nullptr, nullptr, data.data(), &size);
        values[std::u16string(name, nameChars)] = data;
    }
    RegCloseKey(key);
    return values;
}

// Deletes every printer-data value of the printer, as before any printer event.
inline void clearPrinterData(const std::u16string& printer) {
    for (const auto& [name, data] : printerDataOf(printer)) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                (kPrinterDataKey + printer + u"\\PrinterDriverData").c_str(), 0, KEY_WRITE,
                                &key),
                  ERROR_SUCCESS);
        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
    }
}

// The names of the spooler's forms in database order.
inline std::vector<std::string> formNames(HANDLE printer) {
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> block(needed);
    std::vector<std::string> names;
    if (!EnumFormsW(printer, 1, block.data(), needed, &needed, &count))
        return names;
    for (DWORD i = 0; i < count; ++i)
        names.push_back(kavtest::utf8(reinterpret_cast<const FORM_INFO_1W*>(block.data())[i].pName));
    return names;
}

// The sample printer with the services' process-wide state fresh and no printer data.
class ServicesTest : public printer_test::SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        SimpleDocumentProperties_ResetForTest();
        ASSERT_NO_FATAL_FAILURE(clearPrinterData(kTestPrinter));
    }
    void TearDown() override {
        SimpleDocumentProperties_ResetForTest();
        SamplePrinterTest::TearDown();
    }

    // Lines of the machine's message-box log.
    std::vector<std::string> messageBoxes() const {
        std::ifstream file(root() + "/messageboxes.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    // Turns on the trace of entry points for the next library start.
    void traceEntryPoints() {
        for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
            writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\n");
        Logout_ResetStateForTest();
        Logout_SetLogoutStatus();
    }
    std::string traced() const {
        const std::string path = host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt");
        return hostFileExists(path) ? readHostFile(path) : std::string();
    }
};

} // namespace services_test
