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

// File names are appended to this string directly, so its value has to end in a path separator.
constexpr const char16_t* kDriverDir = KAVPLAT_DRIVER_DIRECTORY;

// Each test gets a machine whose driver directory holds four kinds of file: a full configuration
// library, one without the entries, a text file that only has a library's name, and the driver and
// data files every registration names. Tests register a driver, add a printer, empty the log, make
// one spooler call and compare the log's exact text.
class ConfigLibrary : public kavtest::MachineTest {
protected:
    void SetUp() override {
        // The base set-up comes first because host() and root() below give paths inside the
        // machine it prepares.
        kavtest::MachineTest::SetUp();
        fs::create_directories(host(kDriverDir));
        copy(KAV_CONFIG_DOUBLE, u"config.dll");
        copy(KAV_CONFIG_DOUBLE_BARE, u"bare.dll");
        // These hold plain text. For text.dll that is the point: the file exists and can be
        // registered, but it cannot be loaded as a library.
        for (const char16_t* file : {u"kavrodhk.dll", u"text.dll", u"KAVC3520.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
        log_ = root() + "/config.log";
        // The environment is how the double learns where to write, so this has to be set before
        // any call that loads it.
        setenv("KAV_CONFIG_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("KAV_CONFIG_LOG");
        // Cleared here as well as in the test that sets it, because a failed ASSERT leaves that
        // test early and the refusal would otherwise reach later tests in the same process.
        unsetenv("KAV_CONFIG_REFUSE");
        kavtest::MachineTest::TearDown();
    }

    void copy(const char* hostFile, const char16_t* name) {
        fs::copy_file(hostFile, host(std::u16string(kDriverDir) + name),
                      fs::copy_options::overwrite_existing);
    }

    // Registers (or registers again) driver `name` configured by `configFile`.
    BOOL addDriver(const char16_t* name, const char16_t* configFile) {
        // The structure takes pointers to writable strings, so the names are copied into locals
        // that live until AddPrinterDriverW returns.
        std::u16string n = name, driver = u"kavrodhk.dll", data = u"KAVC3520.DDD", config = configFile;
        // The 3 is the driver version, which shows up again as the last directory of the old path
        // in the upgrade log. The files are given as bare names, without a directory.
        DRIVER_INFO_2W info{3, n.data(), nullptr, driver.data(), data.data(), config.data()};
        return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }

    // A printer of the driver, added and opened; the handle goes to `printer`.
    void addPrinter(const char16_t* name, const char16_t* driver, Printer& printer, DWORD attributes = 0,
                    DEVMODEW* devmode = nullptr) {
        // What is printed to this port ends up in the host file ports/CFGPORT below the machine's
        // root, where the job test looks for it.
        std::u16string n = name, d = driver, port = u"CFGPORT:";
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pPortName = port.data();
        info.pDriverName = d.data();
        info.pDevMode = devmode;
        info.Attributes = attributes;
        *printer.out() = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        // A failed ASSERT returns from this helper only. The calling test carries on with a null
        // handle, so its later failures may just follow from this one.
        ASSERT_NE(printer.get(), nullptr) << GetLastError();
    }

    // What the library logged since the last call, which clears it.
    std::string takeLog() {
        // A missing file counts as an empty log, so "" means that no library wrote anything since
        // the last call.
        std::string text = hostFileExists(log_) ? readHostFile(log_) : std::string();
        fs::remove(log_);
        return text;
    }

    std::string log_;
};

// Formats with %p so that expected lines match the log's pointers. A null pointer goes through it
// too, since its printed form differs between C libraries.
std::string pointer_text(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

TEST_F(ConfigLibrary, DocumentPropertiesAsksTheLibraryWithTheCallersArguments) {
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    Printer printer;
    addPrinter(u"P1", u"Config", printer);
    // Adding the printer already made the library log its own calls. They are dropped here so that
    // the next log holds DocumentPropertiesW's alone.
    takeLog();

    std::u16string device = u"P1";
    // No window has to exist behind this value; the test only checks that it reaches the library
    // unchanged.
    HWND window = reinterpret_cast<HWND>(uintptr_t(0x1234));
    const LONG size = DocumentPropertiesW(window, printer.get(), device.data(), nullptr, nullptr, 0);
    // With no buffers and mode 0 the call returns the size a record needs: the public structure
    // plus the 16 private bytes of this driver.
    ASSERT_EQ(size, LONG(sizeof(DEVMODEW) + 16));
    // Loaded for the call and freed after it.
    EXPECT_EQ(takeLog(), "attach\nDrvDocumentProperties hwnd=" + pointer_text(window) +
                             " handle=" + pointer_text(printer.get()) +
                             " printer=P1 device=P1 out=null in=null mode=0\ndetach\n");

    std::vector<BYTE> out(size_t(size), 0);
    std::vector<BYTE> in(out.size(), 0);
    auto* input = reinterpret_cast<DEVMODEW*>(in.data());
    // Twelve bytes are the five letters and the terminating NUL at two bytes each.
    std::memcpy(input->dmDeviceName, u"given", 12);
    input->dmSize = sizeof(DEVMODEW);
    input->dmDriverExtra = 16;
    auto* output = reinterpret_cast<DEVMODEW*>(out.data());
    // The mode is logged in decimal: DM_IN_BUFFER (8) with DM_OUT_BUFFER (2) gives the mode=10
    // expected below.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer.get(), device.data(), output, input,
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              1);
    // The input record was named "given", so finding "P1" shows that the library filled the output
    // and the input was not simply copied across.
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
    // The first two handles fail before any driver is looked up; the last two belong to real
    // printers whose driver has nothing to call. The two groups are told apart by their error
    // codes.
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
        // Cleared for each case so that a code left by the previous one cannot pass for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(DocumentPropertiesW(nullptr, c.handle, nullptr, nullptr, nullptr, 0), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The library without the entry was loaded to look, and freed.
    EXPECT_EQ(GetModuleHandleW((std::u16string(kDriverDir) + u"bare.dll").c_str()), nullptr);
}

// The printer's default devmode as GetPrinterW level 2 hands it out; empty for none.
std::vector<BYTE> default_devmode(HANDLE printer) {
    // The first call has no buffer and only reports the size needed; the second one fills a block
    // of that size.
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> block(needed);
    if (!GetPrinterW(printer, 2, block.data(), needed, &needed))
        return {};
    PRINTER_INFO_2W info;
    // The structure is copied out, but its pointers still lead into block, so the devmode has to
    // be copied before block goes away.
    std::memcpy(&info, block.data(), sizeof info);
    if (info.pDevMode == nullptr)
        return {};
    const auto* bytes = reinterpret_cast<const BYTE*>(info.pDevMode);
    // The length is taken from the record itself, so the driver's private bytes after the public
    // part come along: dmSize + 16 for this double.
    return std::vector<BYTE>(bytes, bytes + info.pDevMode->dmSize + info.pDevMode->dmDriverExtra);
}

// Shortens a record to its device name and private byte count, such as "P1+16", so that a table
// can hold it as text. A record that is not empty must have at least sizeof(DEVMODEW) bytes,
// because that many are read.
std::string device_of(const std::vector<BYTE>& devmode) {
    if (devmode.empty())
        return "none";
    DEVMODEW dm;
    std::memcpy(&dm, devmode.data(), sizeof dm);
    return utf8(dm.dmDeviceName) + "+" + std::to_string(dm.dmDriverExtra);
}

TEST_F(ConfigLibrary, AddPrinterTakesTheDriversDefaultRecordAndInitialisesThePrinter) {
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    ASSERT_TRUE(addDriver(u"Bare", u"bare.dll"));
    ASSERT_TRUE(addDriver(u"Text", u"text.dll"));
    DEVMODEW given{};
    std::memcpy(given.dmDeviceName, u"given", 12);
    // dmDriverExtra stays 0 from the initialiser, which is why this record is later described as
    // "given+0".
    given.dmSize = sizeof(DEVMODEW);
    // The driver's record when none is given: the size, then the record.
    const std::string conversion = "DrvConvertDevMode printer=P1 in=null out=null size=0 mode=4\n"
                                   "DrvConvertDevMode printer=P1 in=null out=buffer size=" +
                                   std::to_string(sizeof(DEVMODEW) + 16) + " mode=4\n";
    const struct {
        const char16_t* printer;
        const char16_t* driver;
        DEVMODEW* devmode;
        std::string log, stored;
    } cases[] = {
        {u"P1", u"Config", nullptr,
         "attach\n" + conversion + "DrvPrinterEvent printer=P1 event=3 flags=1 lparam=0\ndetach\n", "P1+16"},
        // A record given wins; the printer is still initialised.
        {u"P2", u"Config", &given, "attach\nDrvPrinterEvent printer=P2 event=3 flags=1 lparam=0\ndetach\n",
         "given+0"},
        // Without the entries or a library the printer is added all the same.
        {u"P3", u"Bare", nullptr, "attach\ndetach\n", "none"},
        {u"P4", u"Text", nullptr, "", "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.printer));
        // Drops whatever the registrations or the previous case logged, so the comparison covers
        // this AddPrinterW only.
        takeLog();
        Printer printer;
        // An arbitrary marker: adding a printer successfully must leave the caller's last error
        // alone, even when the library could not be loaded or lacks the entries.
        SetLastError(1234);
        addPrinter(c.printer, c.driver, printer, 0, c.devmode);
        EXPECT_EQ(GetLastError(), 1234u);
        EXPECT_EQ(takeLog(), c.log);
        const std::vector<BYTE> stored = default_devmode(printer.get());
        EXPECT_EQ(device_of(stored), c.stored);
        if (c.stored == "P1+16") {
            // An ASSERT, because the next two lines index into the private bytes and need them to
            // be there.
            ASSERT_EQ(stored.size(), sizeof(DEVMODEW) + 16);
            // Looking at the first and the last of the 16 private bytes shows that the tail was
            // stored to its end.
            EXPECT_EQ(stored[sizeof(DEVMODEW)], 0xD0);
            EXPECT_EQ(stored.back(), 0xDF);
        }
    }
}

TEST_F(ConfigLibrary, ADriverRegisteredAgainUpgradesItsPrinters) {
    // A first registration calls nothing.
    ASSERT_TRUE(addDriver(u"Config", u"bare.dll"));
    // This driver uses the full library from the start and is not registered again, so its printer
    // Q must be missing from the upgrade log below.
    ASSERT_TRUE(addDriver(u"Other", u"config.dll"));
    EXPECT_EQ(takeLog(), "");
    Printer p1, p2, other;
    addPrinter(u"P1", u"Config", p1);
    addPrinter(u"P2", u"Config", p2);
    addPrinter(u"Q", u"Other", other);
    takeLog();

    // The new library upgrades each printer of the driver, loaded once for them.
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    // A single attach and detach around both calls shows that the library stays loaded from one
    // printer to the next.
    EXPECT_EQ(takeLog(),
              "attach\n"
              "DrvUpgradePrinter level=1 printer=P1 old=C:\\Windows\\System32\\spool\\drivers\\x64\\3\n"
              "DrvUpgradePrinter level=1 printer=P2 old=C:\\Windows\\System32\\spool\\drivers\\x64\\3\n"
              "detach\n");
    // A new library without the entry, or none at all, upgrades nothing.
    ASSERT_TRUE(addDriver(u"Config", u"bare.dll"));
    EXPECT_EQ(takeLog(), "attach\ndetach\n");
    ASSERT_TRUE(addDriver(u"Config", u"text.dll"));
    // A text file cannot be loaded, so there is not even an attach line, unlike with bare.dll just
    // above.
    EXPECT_EQ(takeLog(), "");
}

// A job as EnumJobsW level 1 tells it: its status and status text.
struct JobState {
    DWORD status = 0;
    std::string text;
};

JobState job_state(HANDLE printer, DWORD id) {
    DWORD needed = 0, count = 0;
    // Asks for the size first, and looks at no more than the first 100 jobs of the queue.
    EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumJobsW(printer, 0, 100, 1, buffer.data(), needed, &needed, &count));
    for (DWORD i = 0; i < count; ++i) {
        JOB_INFO_1W info;
        // The fixed-size structures stand one after another at the front of the buffer, so job i
        // starts at i * sizeof info; their strings are reached through pointers.
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        if (info.JobId == id)
            return {info.Status, info.pStatus ? utf8(info.pStatus) : "null"};
    }
    // A job no longer in the queue gets status 0, so a check that certain status bits are clear
    // also passes for a job that has finished and left.
    return {0, "gone"};
}

// A RAW job of "job bytes" on a handle opened with the record given (none when NULL).
DWORD print_raw(const char16_t* printerName, DEVMODEW* devmode) {
    std::u16string name = printerName, document = u"doc", raw = u"RAW";
    PRINTER_DEFAULTSW defaults{nullptr, devmode, PRINTER_ACCESS_USE};
    Printer printer;
    // EXPECT is used throughout because this function returns a value, and ASSERT macros work only
    // in functions returning void.
    EXPECT_TRUE(OpenPrinterW(name.data(), printer.out(), &defaults));
    DOC_INFO_1W doc{document.data(), nullptr, raw.data()};
    const DWORD id = StartDocPrinterW(printer.get(), 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(id, 0u);
    DWORD written = 0;
    // Nine bytes are the text without its terminating NUL, so the port and spool files can be
    // compared with "job bytes" exactly.
    EXPECT_TRUE(WritePrinter(printer.get(), const_cast<char*>("job bytes"), 9, &written));
    EXPECT_TRUE(EndDocPrinter(printer.get()));
    return id;
}

TEST_F(ConfigLibrary, APrinterThatAsksItsDeviceSendsOnlyTheJobsItTakes) {
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    ASSERT_TRUE(addDriver(u"Bare", u"bare.dll"));
    DEVMODEW given{};
    std::memcpy(given.dmDeviceName, u"given", 12);
    given.dmSize = sizeof(DEVMODEW);
    // Builds the log of one query. Size and level describe the structure handed over, and
    // chars=512 is the room the library gets for its refusal text.
    auto asked = [](const std::string& printer, const std::string& devmode) {
        return "attach\nDevQueryPrintEx size=" + std::to_string(sizeof(DEVQUERYPRINT_INFO)) +
               " level=1 printer=" + printer + " devmode=" + devmode + " text=buffer chars=512\ndetach\n";
    };
    const struct {
        const char16_t* printer;
        const char16_t* driver;
        DWORD attributes;
        // Null leaves the environment variable unset, and the double then takes the job. Q3 and Q4
        // set a refusal although nothing should ask for it, so their jobs getting through shows
        // that no answer was consulted.
        const char* refusal;
        DEVMODEW* devmode;
        std::string log;
        bool sent;
    } cases[] = {
        // Taken, with the printer's default record as the job's.
        {u"Q1", u"Config", PRINTER_ATTRIBUTE_ENABLE_DEVQ, nullptr, nullptr, asked("Q1", "Q1+16"), true},
        // Refused, with the record the job's handle was opened with.
        {u"Q2", u"Config", PRINTER_ATTRIBUTE_ENABLE_DEVQ, "Tray 3 is missing", &given, asked("Q2", "given+0"),
         false},
        // A printer that does not ask, and a library without the entry, send every job.
        {u"Q3", u"Config", 0, "Tray 3 is missing", nullptr, "", true},
        {u"Q4", u"Bare", PRINTER_ATTRIBUTE_ENABLE_DEVQ, "Tray 3 is missing", nullptr, "attach\ndetach\n",
         true},
    };
    const std::string port = root() + "/ports/CFGPORT";
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.printer));
        // Removes the previous case's output, so that a file found here afterwards can only come
        // from this case's job.
        fs::remove(port);
        Printer printer;
        addPrinter(c.printer, c.driver, printer, c.attributes);
        if (c.refusal)
            setenv("KAV_CONFIG_REFUSE", c.refusal, 1);
        // Adding the printer loads the library as well; without this its lines would come before
        // the query's.
        takeLog();
        const DWORD id = print_raw(c.printer, c.devmode);
        unsetenv("KAV_CONFIG_REFUSE");
        EXPECT_EQ(takeLog(), c.log);
        const JobState state = job_state(printer.get(), id);
        if (c.sent) {
            EXPECT_EQ(readHostFile(port), "job bytes");
            // Only the two holding bits are tested, since a job that was sent may carry other
            // status bits or be gone already.
            EXPECT_EQ(state.status & (JOB_STATUS_PAUSED | JOB_STATUS_BLOCKED_DEVQ), 0u);
            continue;
        }
        // Held in the queue with the device's words; its bytes wait in its spool file.
        EXPECT_FALSE(fs::exists(port));
        // Compared whole, unlike for a sent job: a refused job carries these two bits and no
        // others.
        EXPECT_EQ(state.status, DWORD(JOB_STATUS_PAUSED | JOB_STATUS_BLOCKED_DEVQ));
        EXPECT_EQ(state.text, "Tray 3 is missing");
        KAVPLAT_JOB record{};
        ASSERT_TRUE(KavPlat_GetJob(printer.get(), id, &record));
        EXPECT_EQ(readHostFile(record.SpoolFile), "job bytes");
        // A held job would stay in the queue, so it is deleted once its spool file has been read.
        EXPECT_TRUE(SetJobW(printer.get(), id, 0, nullptr, JOB_CONTROL_DELETE));
    }
}

// DeviceCapabilitiesW opens the printer by its name for the call, asks the library with
// the caller's capability, output and record, and closes the printer again.
TEST_F(ConfigLibrary, DeviceCapabilitiesAsksTheLibraryOnAPrinterOpenedForTheCall) {
    ASSERT_TRUE(addDriver(u"Config", u"config.dll"));
    Printer printer;
    addPrinter(u"P1", u"Config", printer);
    takeLog();

    // The port name is given but does not appear in the log: the library is told the printer's
    // name as the device. DC_COPIES is the 18 logged below.
    EXPECT_EQ(DeviceCapabilitiesW(u"P1", u"ignored:", DC_COPIES, nullptr, nullptr), 180);
    EXPECT_EQ(takeLog(), "attach\nDrvDeviceCapabilities printer=P1 device=P1 capability=18 out=null "
                         "devmode=null\ndetach\n");

    std::vector<BYTE> in(sizeof(DEVMODEW) + 16, 0);
    auto* input = reinterpret_cast<DEVMODEW*>(in.data());
    std::memcpy(input->dmDeviceName, u"given", 12);
    input->dmSize = sizeof(DEVMODEW);
    input->dmDriverExtra = 16;
    WORD out[2] = {};
    // The output parameter is typed as a string whatever the capability, so the array of WORDs for
    // DC_PAPERS has to be cast.
    EXPECT_EQ(DeviceCapabilitiesW(u"P1", nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(out), input), 20);
    // Shows that the library wrote straight into the caller's array.
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(takeLog(), "attach\nDrvDeviceCapabilities printer=P1 device=P1 capability=2 out=buffer "
                         "devmode=given+16\ndetach\n");
}

TEST_F(ConfigLibrary, DeviceCapabilitiesWithoutAPrinterOrALibraryToAsk) {
    ASSERT_TRUE(addDriver(u"Bare", u"bare.dll"));
    ASSERT_TRUE(addDriver(u"Text", u"text.dll"));
    Printer bare, text;
    addPrinter(u"Bare", u"Bare", bare);
    addPrinter(u"Text", u"Text", text);
    // The first two cases fail before a printer is open, the last two after one was opened by
    // name; all return -1 and differ only in the error.
    const struct {
        const char* what;
        const char16_t* device;
        DWORD error;
    } cases[] = {
        {"no device", nullptr, ERROR_INVALID_PARAMETER},
        {"no such printer", u"Missing", ERROR_INVALID_PRINTER_NAME},
        {"a library without the entry", u"Bare", ERROR_UNKNOWN_PRINTER_DRIVER},
        {"a file that is no library", u"Text", ERROR_UNKNOWN_PRINTER_DRIVER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(DeviceCapabilitiesW(c.device, nullptr, DC_COPIES, nullptr, nullptr), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A library that lacks the entry must not stay loaded after the failed call.
    EXPECT_EQ(GetModuleHandleW((std::u16string(kDriverDir) + u"bare.dll").c_str()), nullptr);
}

} // namespace
