// The library's entry point and the trace frame of its exports.
#include <string>

#include "common/resource_service.h"
#include "common/trace_log.h"
#include "printer_events.h"
#include "entry/property_sheets.h"
#include "services_fixture.h"
#include "settings/setting_access.h"
#include "support/own_module.h"

extern "C" {
// Calls the library's exported functions and compares the trace log they write, character for
// character, with the expected entry and exit lines. LibraryEntryTest covers attach and detach,
// first by calling DllInitialize inside the test process and then by really loading the installed
// library. TraceFrameTest runs a table of calls through the other entry points and then looks up
// the export names of the built library. The log is one file that grows with each call, so the
// switch must be in place before a call and the file must be gone before the next comparison.
BOOL DllInitialize(HINSTANCE hModule, DWORD reason, LPVOID reserved);
BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
BOOL DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                   DEVMODEW* pdmInput);
BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode);
DWORD DrvDeviceCapabilities(HANDLE hPrinter, LPWSTR pDeviceName, WORD iDevCap, LPVOID pvOutput,
                            DEVMODEW* pDevMode);
LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                           DEVMODEW* pdmInput, DWORD fMode);
BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
}

namespace {

using namespace services_test;

class LibraryEntryTest : public kavtest::MachineTest {
protected:
    // DllInitialize runs inside the test process here, so what the log, settings-access and
    // resource code keep would outlive the test; it is dropped before the machine itself goes.
    void TearDown() override {
        Logout_ResetStateForTest();
        ddm_ResetAccessForTest();
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }
};

// A machine without the resource file and without the settings-access library: the
// library loads all the same, rewrites the system font list, and with the trace of
// entry points on writes exactly the lines of attach and detach.
TEST_F(LibraryEntryTest, AttachAndDetachAreTracedAndNeverFail) {
    // The switch lies both in the Windows folder and in the driver directory, so this test does
    // not depend on which of the two is read.
    for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
        writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\n");
    // Comes after the files are written, so that no log state kept from before can stand in for
    // them.
    Logout_ResetStateForTest();
    EXPECT_TRUE(DllInitialize(kavtest::ownModule(), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(hostFileExists(host(u"C:\\Windows\\System32\\kavrttvk.tmp")));
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    // A thread attach must leave no trace: the exact text compared below has no lines for it.
    EXPECT_TRUE(DllInitialize(kavtest::ownModule(), DLL_THREAD_ATTACH, nullptr));
    EXPECT_TRUE(DllInitialize(kavtest::ownModule(), DLL_PROCESS_DETACH, nullptr));
    EXPECT_EQ(readHostFile(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt")),
              "IN <<DllInitialize_ATTACH\nOUT>>DllInitialize_ATTACH\n\n"
              "IN <<DllInitialize_DETACH\nOUT>>DllInitialize_DETACH\n\n");
}

// The installed library, loaded as the spooler loads it, finds the trace switch beside
// itself in the driver directory although it traces its attach before it knows that
// directory.
TEST_F(LibraryEntryTest, InstalledLibraryFindsTheSwitchInTheDriverDirectory) {
    installDriverFiles();
    writeHostFile(host(KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"), "[DEFAULT]\r\nLog=0x3\r\n");
    HMODULE library = LoadLibraryW(KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll");
    ASSERT_NE(library, nullptr);
    // The library has to be unloaded before the log is read, because the expected text ends with
    // the detach lines.
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(readHostFile(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt")),
              "IN <<DllInitialize_ATTACH\nOUT>>DllInitialize_ATTACH\n\n"
              "IN <<DllInitialize_DETACH\nOUT>>DllInitialize_DETACH\n\n");
}

// With no configuration file written, the log must not be created at all; an empty one would fail
// too.
TEST_F(LibraryEntryTest, AttachWithoutTraceSwitchWritesNoTrace) {
    EXPECT_TRUE(DllInitialize(kavtest::ownModule(), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_TRUE(DllInitialize(kavtest::ownModule(), DLL_PROCESS_DETACH, nullptr));
    EXPECT_FALSE(hostFileExists(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt")));
}

class TraceFrameTest : public ServicesTest {};

// Each entry point writes its entry line and, just before it returns, its exit line
// with the value it returns (the advanced properties: the value its TRUE comes from);
// the printer event's exit line carries no value.
TEST_F(TraceFrameTest, EveryEntryPointTracesItsExitFormat) {
    // The entry points take a non-const LPWSTR, so the name needs a writable buffer that lives
    // through all the calls.
    std::u16string name = kTestPrinter;
    PrinterHandle printer(openPrinter());
    // The call member is a plain function pointer, to which only lambdas without captures convert;
    // that is why the printer handle and name are passed in as arguments.
    struct Case {
        const char* entry;
        const char* exit;
        LONG (*call)(HANDLE, LPWSTR);
        LONG returned;
    };
    const Case cases[] = {
        {"DevQueryPrintEx", "DevQueryPrintEx RetValue = 0",
         [](HANDLE, LPWSTR) -> LONG { return DevQueryPrintEx(nullptr); }, FALSE},
        {"DrvAdvancedDocumentProperties", "DrvAdvancedDocumentProperties RetValue = 1548",
         [](HANDLE h, LPWSTR n) -> LONG {
             return DrvAdvancedDocumentProperties(nullptr, h, n, nullptr, nullptr);
         },
         TRUE},
        {"DrvConvertDevMode", "DrvConvertDevMode RetValue = 0",
         [](HANDLE, LPWSTR) -> LONG {
             return DrvConvertDevMode(nullptr, nullptr, nullptr, nullptr, CDM_CONVERT);
         },
         FALSE},
        {"DrvDeviceCapabilities", "DrvDeviceCapabilities RetValue = 0x000003E7",
         [](HANDLE h, LPWSTR n) -> LONG {
             // The capability value is traced as eight hexadecimal digits: 999 is 0x000003E7.
             return LONG(DrvDeviceCapabilities(h, n, DC_COPIES, nullptr, nullptr));
         },
         999},
        {"DrvDeviceCapabilities", "DrvDeviceCapabilities RetValue = 0xFFFFFFFF",
         [](HANDLE h, LPWSTR n) -> LONG {
             // The function returns a DWORD, so its 0xFFFFFFFF becomes -1 in the LONG that the
             // table compares.
             return LONG(DrvDeviceCapabilities(h, n, DC_COLLATE, nullptr, nullptr));
         },
         -1},
        {"DrvDocumentProperties", "DrvDocumentProperties RetValue = 1548",
         [](HANDLE h, LPWSTR n) -> LONG { return DrvDocumentProperties(nullptr, h, n, nullptr, nullptr, 0); },
         1548},
        {"DrvDocumentProperties", "DrvDocumentProperties RetValue = -1",
         [](HANDLE h, LPWSTR n) -> LONG {
             DEVMODEW out{};
             // Here -1 is traced as a signed decimal, unlike the hexadecimal of the capability
             // rows.
             return DrvDocumentProperties(nullptr, h, n, &out, nullptr, DM_MODIFY);
         },
         -1},
        {"DrvDocumentPropertySheets", "DrvDocumentPropertySheets RetValue = -1",
         [](HANDLE, LPWSTR) -> LONG { return DrvDocumentPropertySheets(nullptr, 0); }, -1},
        {"DrvDevicePropertySheets", "DrvDevicePropertySheets RetValue = -1",
         [](HANDLE, LPWSTR) -> LONG { return DrvDevicePropertySheets(nullptr, 0); }, -1},
        {"DrvPrinterEvent", "DrvPrinterEvent",
         [](HANDLE, LPWSTR n) -> LONG { return DrvPrinterEvent(n, PRINTER_EVENT_CACHE_REFRESH, 0, 0); },
         TRUE},
        {"DrvUpgradePrinter", "DrvUpgradePrinter RetValue = 0",
         [](HANDLE, LPWSTR) -> LONG { return DrvUpgradePrinter(2, nullptr); }, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        traceEntryPoints();
        EXPECT_EQ(c.call(printer.h, name.data()), c.returned);
        EXPECT_EQ(traced(), std::string("IN <<") + c.entry + "\nOUT>>" + c.exit + "\n\n");
        // Frames are appended to one file, so without the removal the next case would find this
        // frame in front of its own.
        std::remove(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt").c_str());
    }
}

// The built library exports the entry points it has, under their names, and the
// settings library's GetUpgradedPrinterData among them.
TEST_F(TraceFrameTest, TheBuiltLibraryExportsItsEntryPoints) {
    // Loading the built file makes the lookups below test its export table, not the functions
    // linked into this test.
    HMODULE library = LoadLibraryW(KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll");
    ASSERT_NE(library, nullptr);
    for (const char* name : {"DevQueryPrintEx", "DllInitialize", "DrvAdvancedDocumentProperties",
                             "DrvConvertDevMode", "DrvDeviceCapabilities", "DrvDevicePropertySheets",
                             "DrvDocumentProperties", "DrvDocumentPropertySheets", "DrvPrinterEvent",
                             "DrvUpgradePrinter", "GetUpgradedPrinterData", "PrinterProperties"})
        EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    EXPECT_NE(GetProcAddress(library, "DrvDocumentEvent"), nullptr);
    // These names must stay out of the export table, so a null address is the wanted answer.
    for (const char* name : {"SimpleDocumentProperties", "CallCompstui", "CommonPropSheetProc"})
        EXPECT_EQ(GetProcAddress(library, name), nullptr) << name;
    using Upgraded = BOOL (*)(HANDLE, LPVOID, LPDWORD, LPVOID);
    // The step through void* turns the generic procedure address into the real signature without a
    // compiler warning about incompatible function types.
    auto upgraded = reinterpret_cast<Upgraded>(
        reinterpret_cast<void*>(GetProcAddress(library, "GetUpgradedPrinterData")));
    ASSERT_NE(upgraded, nullptr);
    PrinterHandle printer(openPrinter());
    DWORD size = 0;
    // With no buffer and a size of 0 the call still succeeds and reports how many bytes the record
    // needs.
    EXPECT_TRUE(upgraded(printer.h, nullptr, &size, nullptr));
    EXPECT_EQ(size, PRINTERDATA_SIZE);
    // Comes last because the function pointer is dead once the library is unloaded.
    FreeLibrary(library);
}

} // namespace
