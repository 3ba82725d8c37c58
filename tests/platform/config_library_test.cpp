// The spooler's calls of a driver's configuration library: DocumentPropertiesW, and
// what the spooler asks of the library itself. The library is the configuration
// double (doubles/config_double.cpp), which logs every call with its arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/gdi_records.h"
#include "winapi/printer_driver.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::Printer;
using kavtest::utf8;

constexpr const char16_t* kDriverDir = KAVPLAT_DRIVER_DIRECTORY;

class ConfigLibrary : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        fs::create_directories(host(kDriverDir));
        copy(KAV_CONFIG_DOUBLE, u"config.dll");
        copy(KAV_CONFIG_DOUBLE_BARE, u"bare.dll");
        for (const char16_t* file : {u"kavrodhk.dll", u"text.dll", u"KAVC3520.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
        log_ = root() + "/config.log";
        setenv("KAV_CONFIG_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KAV_CONFIG_LOG");
        unsetenv("KAV_CONFIG_REFUSE");
        kavtest::MachineTest::TearDown();
    }

    void copy(const char* hostFile, const char16_t* name) {
        fs::copy_file(hostFile, host(std::u16string(kDriverDir) + name), fs::copy_options::overwrite_existing);
    }

    // Registers (or registers again) driver `name` configured by `configFile`.
    BOOL addDriver(const char16_t* name, const char16_t* configFile) {
        std::u16string n = name, driver = u"kavrodhk.dll", data = u"KAVC3520.DDD", config = configFile;
        DRIVER_INFO_2W info{3, n.data(), nullptr, driver.data(), data.data(), config.data()};
        return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }

    // A printer of the driver, added and opened; the handle goes to `printer`.
    void addPrinter(const char16_t* name, const char16_t* driver, Printer& printer, DWORD attributes = 0,
                    DEVMODEW* devmode = nullptr) {
        std::u16string n = name, d = driver, port = u"CFGPORT:";
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pPortName = port.data();
        info.pDriverName = d.data();
        info.pDevMode = devmode;
        info.Attributes = attributes;
        *printer.out() = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer.get(), nullptr) << GetLastError();
    }

    // What the library logged since the last call, which clears it.
    std::string takeLog() {
        std::string text = hostFileExists(log_) ? readHostFile(log_) : std::string();
        fs::remove(log_);
        return text;
    }

    std::string log_;
};

std::string pointer_text(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

TEST_F(ConfigLibrary, DocumentPropertiesAsksTheLibraryWithTheCallersArguments) {
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    Printer printer;
    addPrinter(u"P1", u"Config", printer);
    takeLog();

    std::u16string device = u"P1";
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    const LONG size = DocumentPropertiesW(window, printer.get(), device.data(), nullptr, nullptr, 0);
    ASSERT_EQ(size, LONG(sizeof(DEVMODEW) + 16));
    // Loaded for the call and freed after it.
    EXPECT_EQ(takeLog(), "attach\nDrvDocumentProperties hwnd=" + pointer_text(window) +
                             " handle=" + pointer_text(printer.get()) +
                             " printer=P1 device=P1 out=null in=null mode=0\ndetach\n");

    std::vector<BYTE> out(size_t(size), 0);
    std::vector<BYTE> in(out.size(), 0);
    auto* input = reinterpret_cast<DEVMODEW*>(in.data());
    std::memcpy(input->dmDeviceName, u"given", 12);
    input->dmSize = sizeof(DEVMODEW);
    input->dmDriverExtra = 16;
    auto* output = reinterpret_cast<DEVMODEW*>(out.data());
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer.get(), device.data(), output, input,
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    EXPECT_EQ(utf8(output->dmDeviceName), "P1");
    EXPECT_EQ(takeLog(), "attach\nDrvDocumentProperties hwnd=" + pointer_text(nullptr) +
                             " handle=" + pointer_text(printer.get()) +
                             " printer=P1 device=P1 out=buffer in=given+16 mode=10\ndetach\n");
}

TEST_F(ConfigLibrary, DocumentPropertiesWithoutALibraryToAsk) {
    ASSERT_TRUE(addDriver(u"Bare", u"bare.dll"));
    ASSERT_TRUE(addDriver(u"Text", u"text.dll"));
    Printer bare, text, server;
    addPrinter(u"Bare", u"Bare", bare);
    addPrinter(u"Text", u"Text", text);
    ASSERT_TRUE(kavtest::openPrinter(nullptr, SERVER_ACCESS_ENUMERATE, server));
    const struct {
        const char* what;
        HANDLE handle;
        DWORD error;
    } cases[] = {
        {"no printer's handle", reinterpret_cast<HANDLE>(uintptr_t(0xBAD)), ERROR_INVALID_HANDLE},
        {"the server's handle", server.get(), ERROR_INVALID_HANDLE},
        {"a library without the entry", bare.get(), ERROR_UNKNOWN_PRINTER_DRIVER},
        {"a file that is no library", text.get(), ERROR_UNKNOWN_PRINTER_DRIVER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(DocumentPropertiesW(nullptr, c.handle, nullptr, nullptr, nullptr, 0), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The library without the entry was loaded to look, and freed.
    EXPECT_EQ(GetModuleHandleW((std::u16string(kDriverDir) + u"bare.dll").c_str()), nullptr);
}

} // namespace
