// The spooler's printers and drivers: adding them, GetPrinterW and GetPrinterDriverW
// with their size queries, printer data with its error codes and rights, and what the
// registry keeps of them across a reopened machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "kavplat_text.h"
#include "support/machine.h"
#include "support/printers.h"
#include "winapi/gdi_records.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;
using kavtest::utf8;

// Below HKEY_LOCAL_MACHINE. Each printer is a subkey under its name, with its printer data one
// level deeper in "PrinterDriverData". Tests write and delete these keys directly to reach states
// that AddPrinterW does not produce.
constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
// A driver's key carries the driver's name and holds its files as values such as "Data File".
// Removing one of them makes the driver incomplete.
constexpr const char16_t* kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
// Ends in a backslash so that a file name can be appended. The answer of
// GetPrinterDriverDirectoryW has none, which is why that test spells the folder out again.
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Turns a null field into a visible word, so a missing string fails a comparison with a readable
// message where building a string from null would be undefined.
std::u16string text(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string(u"<null>");
}

// A devmode of dmSize 220 with a private part, with recognisable bytes.
std::vector<BYTE> sample_devmode(WORD extra) {
    // The private part follows the structure directly, as dmSize and dmDriverExtra describe it;
    // both must add up to the size of this vector, for example 220 + 100 = 320 bytes.
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = BYTE(i * 7 + 3);
    DEVMODEW dm{};
    // The patterned bytes go through a real DEVMODEW and back, so the other fields keep the
    // pattern and only the two sizes get true values. Without those the block would not fit its
    // own description.
    std::memcpy(&dm, bytes.data(), sizeof dm);
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = extra;
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

// Gives each test a machine whose driver folder holds the files but which has no driver or printer
// of the test's own yet. A test calls addDriver() and then addPrinter(), because a printer is
// refused while its driver is unknown. Both go through the spooler's functions, whereas
// writePrinterKey() goes round them and writes the registry, for printers with missing or damaged
// values.
class Printers : public kavtest::MachineTest {
protected:
    void SetUp() override {
        // The base class must have set the machine up before host() can map the driver folder.
        kavtest::MachineTest::SetUp();
        // AddPrinterDriverW refuses a driver whose file is not there, so these must exist before
        // any addDriver(). Their content is not looked at; OTHER.DDD serves to replace a data
        // file.
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD", u"OTHER.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
    }

    BOOL addDriver(const char16_t* name, const char16_t* dataFile, DWORD version = 3,
                   const char16_t* environment = nullptr) {
        // The structure's members point to writable text, so the literals are copied into locals
        // that live until the call returns.
        std::u16string n = name, data = dataFile, driver = u"kavrodhk.dll", config = u"kavrodhu.dll";
        std::u16string env = environment ? environment : u"";
        // Without an environment the member stays null, which asks for the default one. Passing
        // the empty string would be a different request.
        DRIVER_INFO_2W info{version,       n.data(),    environment ? env.data() : nullptr,
                            driver.data(), data.data(), config.data()};
        return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }

    // Adds a printer on the sample driver; the handle (or NULL) goes to `printer`.
    void addPrinter(const char16_t* name, Printer& printer, const char16_t* driver = u"KAV C3520",
                    DEVMODEW* devmode = nullptr) {
        std::u16string n = name, d = driver, port = u"KAVPORT1:";
        // Zeroed, so share, comment, location and attributes are absent unless a test fills its
        // own structure.
        PRINTER_INFO_2W info{};
        info.pPrinterName = n.data();
        info.pPortName = port.data();
        info.pDriverName = d.data();
        info.pDevMode = devmode;
        *printer.out() = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    }

    // A printer key written straight into the registry, with the given values.
    void writePrinterKey(const char16_t* name,
                         std::initializer_list<std::pair<const char16_t*, const char16_t*>> sz,
                         const std::vector<BYTE>* devmode = nullptr) {
        HKEY key = nullptr;
        // A failed assertion leaves only this helper, not the test that called it, but it does
        // keep the writes below from using a key that was not opened.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + u"\\" + name).c_str(),
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const auto& [value, data] : sz) {
            std::u16string d = data;
            // The size is in bytes and includes the NUL, as REG_SZ expects: "Half" is stored as 10
            // bytes.
            RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(d.c_str()),
                           DWORD((d.size() + 1) * 2));
        }
        // Left out when null, so the printer has no devmode value at all. The key for printer data
        // is not created in either case, and one test depends on that.
        if (devmode)
            RegSetValueExW(key, u"Default DevMode", 0, REG_BINARY, devmode->data(), DWORD(devmode->size()));
        RegCloseKey(key);
    }
};

// The size query, then a buffer one byte short, then the data. Returns the block.
std::vector<BYTE> get_printer(HANDLE h, DWORD level) {
    // Goes through the protocol every caller of GetPrinterW must follow, so each test that reads a
    // printer checks it on the way. The failures are EXPECTs and a block is returned regardless.
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_GT(needed, 0u);
    std::vector<BYTE> buffer(needed);
    DWORD again = 0;
    // One byte short must fail like no buffer at all and must report the full size again, not the
    // byte that is lacking.
    EXPECT_FALSE(GetPrinterW(h, level, buffer.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    EXPECT_TRUE(GetPrinterW(h, level, buffer.data(), needed, &again));
    // The block holds pointers into its own bytes. Returning the local vector keeps its storage,
    // so they stay valid; a copy of the block would still point into the original.
    return buffer;
}

std::vector<BYTE> get_driver(HANDLE h) {
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    // The size goes in by value and the same variable takes the new one, so the call gets the old
    // value before it can be overwritten.
    EXPECT_TRUE(GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed));
    return buffer;
}

// Every pointer of an answer lies in its block.
void expect_inside(const std::vector<BYTE>& block, const void* p) {
    // A null field is allowed here; tests that need the field check for null themselves.
    if (!p)
        return;
    const BYTE* b = static_cast<const BYTE*>(p);
    // Only the address given is checked, not the length of what it points to. For a block of data
    // the address of its last byte has to be checked too.
    EXPECT_GE(b, block.data());
    EXPECT_LT(b, block.data() + block.size());
}

TEST_F(Printers, AddPrinterAndReadItBackAtBothLevels) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    std::u16string name = u"Kelpo Office", port = u"KAVPORT1:", driver = u"KAV C3520", share = u"office",
                   comment = u"second floor", location = u"Room 12";
    std::vector<BYTE> devmode = sample_devmode(100);
    PRINTER_INFO_2W add{};
    add.pPrinterName = name.data();
    add.pShareName = share.data();
    add.pPortName = port.data();
    add.pDriverName = driver.data();
    add.pComment = comment.data();
    add.pLocation = location.data();
    add.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
    add.Attributes = PRINTER_ATTRIBUTE_SHARED;
    add.Priority = 5;
    // The wrapper owns the handle from here and closes it at the end of the test.
    Printer added(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&add)));
    ASSERT_NE(added.get(), nullptr) << GetLastError();

    // The handle AddPrinterW gives may administer the printer.
    DWORD one = 1;
    EXPECT_EQ(SetPrinterDataW(added.get(), driver.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4),
              DWORD(ERROR_SUCCESS));

    Printer p;
    // Opened in lower case and with use rights only: the name must be found without regard to
    // case, and reading needs no administration rights.
    ASSERT_TRUE(openPrinter(u"kelpo office", PRINTER_ACCESS_USE, p));
    std::vector<BYTE> block2 = get_printer(p.get(), 2);
    ASSERT_GE(block2.size(), sizeof(PRINTER_INFO_2W));
    PRINTER_INFO_2W info;
    // Copied out of the byte buffer before its fields are read. The pointers in the copy still
    // lead into block2, which therefore has to outlive it.
    std::memcpy(&info, block2.data(), sizeof info);
    EXPECT_EQ(info.pServerName, nullptr);
    EXPECT_EQ(text(info.pPrinterName), name) << "the creator's spelling";
    EXPECT_EQ(text(info.pShareName), share);
    EXPECT_EQ(text(info.pPortName), port);
    EXPECT_EQ(text(info.pDriverName), driver);
    EXPECT_EQ(text(info.pComment), comment);
    EXPECT_EQ(text(info.pLocation), location);
    // Neither this nor the data type was given above, so these are the spooler's defaults.
    EXPECT_EQ(text(info.pPrintProcessor), u"WinPrint");
    EXPECT_EQ(text(info.pDatatype), u"RAW");
    EXPECT_EQ(info.pSepFile, nullptr);
    EXPECT_EQ(info.pParameters, nullptr);
    EXPECT_EQ(info.pSecurityDescriptor, nullptr);
    // Only the shared bit was passed in. The local bit is added by AddPrinterW.
    EXPECT_EQ(info.Attributes, DWORD(PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL));
    EXPECT_EQ(info.Priority, 5u);
    EXPECT_EQ(info.cJobs, 0u);
    ASSERT_NE(info.pDevMode, nullptr);
    // A driver reads the devmode in place through a structure pointer, so it has to be aligned
    // although the strings around it have any length.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.pDevMode) % 8, 0u);
    // Compares all 320 bytes, so the 100 private ones behind the structure must have been kept as
    // well.
    EXPECT_EQ(std::memcmp(info.pDevMode, devmode.data(), devmode.size()), 0);
    for (const void* ptr :
         {static_cast<const void*>(info.pPrinterName), static_cast<const void*>(info.pShareName),
          static_cast<const void*>(info.pPortName), static_cast<const void*>(info.pDriverName),
          static_cast<const void*>(info.pComment), static_cast<const void*>(info.pLocation),
          static_cast<const void*>(info.pDevMode), static_cast<const void*>(info.pDatatype)})
        expect_inside(block2, ptr);
    // The start was checked in the loop above; with its last byte inside too, the whole devmode
    // lies in the block.
    expect_inside(block2, reinterpret_cast<const BYTE*>(info.pDevMode) + devmode.size() - 1);

    std::vector<BYTE> block1 = get_printer(p.get(), 1);
    PRINTER_INFO_1W info1;
    std::memcpy(&info1, block1.data(), sizeof info1);
    EXPECT_EQ(info1.Flags, DWORD(PRINTER_ENUM_ICON8));
    EXPECT_EQ(text(info1.pName), name);
    // The description is put together from name, driver and location with commas between them.
    EXPECT_EQ(text(info1.pDescription), u"Kelpo Office,KAV C3520,Room 12");
    EXPECT_EQ(text(info1.pComment), comment);
    expect_inside(block1, info1.pName);

    // An unaligned buffer gets the same answer, at the same offsets.
    std::vector<BYTE> unaligned(block1.size() + 1);
    DWORD needed = 0;
    // One byte into the buffer the address suits no WCHAR or pointer, yet the call must neither
    // refuse it nor shift the layout to align it.
    ASSERT_TRUE(GetPrinterW(p.get(), 1, unaligned.data() + 1, DWORD(block1.size()), &needed));
    PRINTER_INFO_1W shifted;
    std::memcpy(&shifted, unaligned.data() + 1, sizeof shifted);
    // The pointers are absolute and differ between the two buffers, so the name's distance from
    // the start of each block is compared instead.
    const ptrdiff_t nameAt = reinterpret_cast<BYTE*>(info1.pName) - block1.data();
    EXPECT_EQ(reinterpret_cast<BYTE*>(shifted.pName) - (unaligned.data() + 1), nameAt);
    // Starts at the name and not at the structure, whose pointers are different addresses in each
    // buffer.
    EXPECT_EQ(
        std::memcmp(unaligned.data() + 1 + nameAt, block1.data() + nameAt, block1.size() - size_t(nameAt)),
        0);

    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(p.get(), 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    EXPECT_FALSE(GetPrinterW(p.get(), 2, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// A printer added here is local; the machine can make it one shared on the network.
TEST_F(Printers, AttributesCanMakeAPrinterSharedAndNetworked) {
    // Qualified because the fixture has a member of the same name, which would hide this function.
    kavtest::addPrinter(u"Office", u"KAVC3520.DDD");
    const DWORD shared = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    ASSERT_TRUE(KavPlat_SetPrinterAttributes(u"office", shared)) << GetLastError();
    Printer p;
    ASSERT_TRUE(openPrinter(u"Office", PRINTER_ACCESS_USE, p));
    std::vector<BYTE> block = get_printer(p.get(), 2);
    PRINTER_INFO_2W info;
    std::memcpy(&info, block.data(), sizeof info);
    // The two bits are all that is left. The call replaces the attributes and does not add to
    // them, or the local bit from AddPrinterW would still be set.
    EXPECT_EQ(info.Attributes, shared);

    SetLastError(0);
    EXPECT_FALSE(KavPlat_SetPrinterAttributes(u"Nobody", shared));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(Printers, AddPrinterRefusals) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    Printer first;
    addPrinter(u"Kelpo", first);
    ASSERT_NE(first.get(), nullptr);

    struct Case {
        const char16_t* name;
        const char16_t* driver;
        DWORD error;
    };
    // One character over the limit; the longest name that is taken, 220 characters, comes further
    // down.
    const std::u16string tooLong(221, u'n');
    // Each row has one thing wrong, so the expected code cannot come from another fault. The rows
    // with a bad driver use a free name, and those with a bad name use the known driver.
    const Case cases[] = {
        {u"Kelpo", u"KAV C3520", ERROR_PRINTER_ALREADY_EXISTS},
        {u"KELPO", u"KAV C3520", ERROR_PRINTER_ALREADY_EXISTS}, // names ignore case
        {u"Other", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
        {u"Other", u"", ERROR_UNKNOWN_PRINTER_DRIVER},
        {u"", u"KAV C3520", ERROR_INVALID_PRINTER_NAME},
        {u"a\\b", u"KAV C3520", ERROR_INVALID_PRINTER_NAME},
        {u"a,b", u"KAV C3520", ERROR_INVALID_PRINTER_NAME},
        {tooLong.c_str(), u"KAV C3520", ERROR_INVALID_PRINTER_NAME},
    };
    for (const Case& c : cases) {
        Printer p;
        SetLastError(0);
        addPrinter(c.name, p, c.driver);
        EXPECT_EQ(p.get(), nullptr) << utf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.name) << " / " << utf8(c.driver);
    }
    // The rows called "Other" had a good name and failed on the driver. Had the key been written
    // before the driver was checked, the printer could be opened now.
    Printer missing;
    EXPECT_FALSE(openPrinter(u"Other", PRINTER_ACCESS_USE, missing)) << "a refused printer leaves no key";

    // The reason of a refused name, as the command line words it; a name the spooler
    // takes has none (a line break is no concern of the spooler's).
    const std::u16string longest(220, u'n');
    const struct {
        const char16_t* name;
        DWORD fault;
    } names[] = {
        {u"", KAVPLAT_PRINTER_NAME_EMPTY},
        {tooLong.c_str(), KAVPLAT_PRINTER_NAME_TOO_LONG},
        {u"a,b", KAVPLAT_PRINTER_NAME_COMMA},
        {u"a\\b", KAVPLAT_PRINTER_NAME_BACKSLASH},
        {longest.c_str(), 0},
        {u"Front Desk\nSecond", 0},
        {u"B\u00fcro 2/3 !", 0},
    };
    // Ties the two functions together: a name without a fault must give a printer, one with a
    // fault must give none. If a rule changes in one of them only, this loop fails.
    for (const auto& n : names) {
        EXPECT_EQ(KavPlat_PrinterNameFault(n.name), n.fault) << utf8(n.name);
        Printer p;
        addPrinter(n.name, p);
        EXPECT_EQ(p.get() != nullptr, n.fault == 0) << utf8(n.name);
    }
    EXPECT_EQ(KavPlat_PrinterNameFault(nullptr), DWORD(KAVPLAT_PRINTER_NAME_EMPTY));

    // Level, server name and rights.
    std::u16string name = u"Third", port = u"KAVPORT1:", driver = u"KAV C3520", server = u"\\\\server";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    // The structure is a complete one for level 2, so the refusal comes from the level alone.
    EXPECT_EQ(AddPrinterW(nullptr, 1, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    EXPECT_EQ(AddPrinterW(server.data(), 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
    EXPECT_EQ(AddPrinterW(nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The port is taken away for one call and put back at once, because the calls after it need a
    // structure with nothing wrong but the rights.
    info.pPortName = nullptr;
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    info.pPortName = port.data();
    // The setting takes effect on the next call, without reopening the machine. It covers adding
    // printers and drivers alike.
    setDword(u"IsAdministrator", 0);
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(addDriver(u"Another", u"OTHER.DDD"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    setDword(u"IsAdministrator", 1);
    // The same structure succeeds once the right is back, which shows that the refusal before was
    // about the right and nothing else.
    Printer third(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_NE(third.get(), nullptr);
}

TEST_F(Printers, DriverInformationGivesFullPaths) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    Printer p;
    addPrinter(u"Kelpo", p);
    ASSERT_NE(p.get(), nullptr);
    std::vector<BYTE> block = get_driver(p.get());
    DRIVER_INFO_2W info;
    std::memcpy(&info, block.data(), sizeof info);
    const std::u16string dir = kDriverDir;
    EXPECT_EQ(info.cVersion, 3u);
    EXPECT_EQ(text(info.pName), u"KAV C3520");
    EXPECT_EQ(text(info.pEnvironment), u"Windows x64");
    // The driver was registered with bare file names; the directory is added in the answer.
    EXPECT_EQ(text(info.pDriverPath), dir + u"kavrodhk.dll");
    EXPECT_EQ(text(info.pDataFile), dir + u"KAVC3520.DDD");
    EXPECT_EQ(text(info.pConfigFile), dir + u"kavrodhu.dll");
    expect_inside(block, info.pConfigFile);

    // Registering again replaces the files; a full path in the driver directory is
    // taken by its file name.
    const std::u16string otherPath = dir + u"OTHER.DDD";
    ASSERT_TRUE(addDriver(u"KAV C3520", otherPath.c_str()));
    // The handle was opened before the driver changed and still gives the new file, so the
    // driver's data are looked up at the call and not kept from the opening.
    block = get_driver(p.get());
    std::memcpy(&info, block.data(), sizeof info);
    // A path registered in full comes back once, not with the directory put in front of it a
    // second time.
    EXPECT_EQ(text(info.pDataFile), otherPath);

    std::u16string x64 = u"windows X64", x86 = u"Windows NT x86";
    DWORD needed = 0;
    SetLastError(0);
    // The environment is compared without case. Reaching the size error proves that the name was
    // accepted; the x86 one fails earlier with its own code.
    EXPECT_FALSE(GetPrinterDriverW(p.get(), x64.data(), 2, nullptr, 0, &needed)) << "size query";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(GetPrinterDriverW(p.get(), x86.data(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
    EXPECT_FALSE(GetPrinterDriverW(p.get(), nullptr, 3, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
    Printer server;
    // A null name opens the print server, whose handle is valid but has no printer behind it, so
    // both questions about a printer are refused.
    ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ENUMERATE, server));
    EXPECT_FALSE(GetPrinterDriverW(server.get(), nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetPrinterW(server.get(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Drivers call these for every page and setting: each key they read is read whole in one
// registry transaction, not value by value with a size query before each value.
TEST_F(Printers, DriverAndPrinterDataReadsTakeOneRegistryReadAKey) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    Printer p;
    addPrinter(u"Kelpo", p);
    ASSERT_NE(p.get(), nullptr);
    std::u16string name = u"PRNID";
    const BYTE id[4] = {1, 2, 3, 4};
    ASSERT_EQ(SetPrinterDataW(p.get(), name.data(), REG_BINARY, const_cast<BYTE*>(id), sizeof id),
              DWORD(ERROR_SUCCESS));
    DWORD needed = 0, type = 0;
    // The counter is taken after all the preparation, so only the one call between the two samples
    // counts towards the difference.
    DWORD before = KavPlat_RegistryReads();
    EXPECT_FALSE(GetPrinterDriverW(p.get(), nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(KavPlat_RegistryReads() - before, 1u) << "the printer's key and the driver's key at once";
    BYTE read[4] = {};
    before = KavPlat_RegistryReads();
    // Type, size and bytes all come from this single call with a buffer that is large enough, and
    // they must share one registry read.
    EXPECT_EQ(GetPrinterDataW(p.get(), name.data(), &type, read, sizeof read, &needed), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(KavPlat_RegistryReads() - before, 1u);
    EXPECT_EQ(std::memcmp(read, id, sizeof id), 0);
}

TEST_F(Printers, AddPrinterDriverRefusals) {
    struct Case {
        const char16_t* name;
        const char16_t* dataFile;
        DWORD version;
        const char16_t* environment;
        DWORD error;
    };
    // Each row breaks one rule: a file that does not exist, a path that ends in a folder, an empty
    // name, a backslash (the name becomes a registry key), a version other than 3, and an
    // environment other than x64.
    const Case cases[] = {
        {u"Missing", u"NOFILE.DDD", 3, nullptr, ERROR_FILE_NOT_FOUND},
        {u"Folder", u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", 3, nullptr, ERROR_INVALID_PARAMETER},
        {u"", u"KAVC3520.DDD", 3, nullptr, ERROR_INVALID_PARAMETER},
        {u"a\\b", u"KAVC3520.DDD", 3, nullptr, ERROR_INVALID_PARAMETER},
        {u"Old", u"KAVC3520.DDD", 2, nullptr, ERROR_INVALID_PARAMETER},
        {u"X86", u"KAVC3520.DDD", 3, u"Windows NT x86", ERROR_INVALID_ENVIRONMENT},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(addDriver(c.name, c.dataFile, c.version, c.environment)) << utf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.name);
    }
    HKEY key = nullptr;
    // Looks into the registry because a driver half written before its files were checked would
    // not show in the return value.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kDriversKey) + u"\\Missing").c_str(), 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // Naming the environment gives the same result as leaving it null, so the x86 row was refused
    // for its value.
    EXPECT_TRUE(addDriver(u"X64", u"KAVC3520.DDD", 3, u"Windows x64"));
    EXPECT_FALSE(AddPrinterDriverW(nullptr, 3, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(Printers, PrinterWithoutDriverInformation) {
    std::vector<BYTE> devmode = sample_devmode(0);
    // 219 bytes are stored while dmSize still says 220. Handing this out would let a reader run
    // one byte past the data.
    std::vector<BYTE> damaged(devmode.begin(), devmode.end() - 1); // shorter than its dmSize
    writePrinterKey(u"Bare", {}, &damaged);
    // The driver named here was never registered, unlike the next one, which is registered and
    // then loses a file.
    writePrinterKey(u"Orphan", {{u"Name", u"Orphan"}, {u"Printer Driver", u"Gone Driver"}});
    ASSERT_TRUE(addDriver(u"Half", u"KAVC3520.DDD"));
    writePrinterKey(u"Halfway", {{u"Printer Driver", u"Half"}});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kDriversKey) + u"\\Half").c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Registering an incomplete driver is refused, so it is registered whole and the value is
    // removed afterwards.
    RegDeleteValueW(key, u"Data File");
    RegCloseKey(key);

    // Three ways to lack a driver: none named, one that is unknown, and one without its data file.
    // All must give the same code, so a caller need not tell them apart.
    for (const char16_t* name : {u"Bare", u"Orphan", u"Halfway"}) {
        Printer p;
        ASSERT_TRUE(openPrinter(name, PRINTER_ACCESS_USE, p)) << utf8(name);
        DWORD needed = 0;
        SetLastError(0);
        EXPECT_FALSE(GetPrinterDriverW(p.get(), nullptr, 2, nullptr, 0, &needed)) << utf8(name);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER)) << utf8(name);
        // The printer itself still answers: the key's name stands in for a missing
        // "Name", and a devmode that does not fit its bytes is left out.
        std::vector<BYTE> block = get_printer(p.get(), 2);
        PRINTER_INFO_2W info;
        std::memcpy(&info, block.data(), sizeof info);
        EXPECT_EQ(text(info.pPrinterName), name);
        EXPECT_EQ(info.pDevMode, nullptr);
        // No port was written for any of them, and a missing text is a null pointer, not an empty
        // string.
        EXPECT_EQ(info.pPortName, nullptr);
    }
    // AddPrinterW takes no driver that lacks one of its files.
    Printer refused;
    addPrinter(u"Other", refused, u"Half");
    EXPECT_EQ(refused.get(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(Printers, PrinterDataSetGetDelete) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    Printer p;
    addPrinter(u"Kelpo", p);
    ASSERT_NE(p.get(), nullptr);
    std::u16string dwordName = u"Permission", binaryName = u"PrinterData6",
                   textName = u"SPLUserModePrinterDriver";
    const DWORD permission = 0x12345678;
    std::vector<BYTE> piece(640);
    // The bytes wrap after 255, so 640 bytes repeat the pattern two and a half times. Bytes of
    // zero inside must not end the value.
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = BYTE(i);
    // 12 characters make 24 bytes. The call must store and report 24, not add a NUL and answer 26,
    // so the comparison further down works on the exact size for text as well.
    const std::u16string dll = u"kavrodhm.dll"; // without its NUL, as the driver stores it
    EXPECT_EQ(SetPrinterDataW(p.get(), dwordName.data(), REG_DWORD, (LPBYTE)&permission, 4),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetPrinterDataW(p.get(), binaryName.data(), REG_BINARY, piece.data(), DWORD(piece.size())),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(SetPrinterDataW(p.get(), textName.data(), REG_SZ, (LPBYTE)dll.data(), DWORD(dll.size() * 2)),
              DWORD(ERROR_SUCCESS));

    struct Case {
        std::u16string* name;
        DWORD type;
        const BYTE* bytes;
        DWORD size;
    };
    const Case cases[] = {
        {&dwordName, REG_DWORD, reinterpret_cast<const BYTE*>(&permission), 4},
        {&binaryName, REG_BINARY, piece.data(), DWORD(piece.size())},
        {&textName, REG_SZ, reinterpret_cast<const BYTE*>(dll.data()), DWORD(dll.size() * 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(*c.name));
        DWORD type = 0, needed = 0;
        // The size query, with no buffer and with one byte too few.
        EXPECT_EQ(GetPrinterDataW(p.get(), c.name->data(), &type, nullptr, 0, &needed),
                  DWORD(ERROR_MORE_DATA));
        EXPECT_EQ(needed, c.size);
        EXPECT_EQ(type, c.type);
        // 200 spare bytes with a known pattern, so a write beyond the value can be seen.
        std::vector<BYTE> buffer(c.size + 200, 0xEE);
        needed = 0;
        EXPECT_EQ(GetPrinterDataW(p.get(), c.name->data(), &type, buffer.data(), c.size - 1, &needed),
                  DWORD(ERROR_MORE_DATA));
        EXPECT_EQ(needed, c.size);
        // A buffer larger than the value: success with the real size.
        needed = 0;
        EXPECT_EQ(
            GetPrinterDataW(p.get(), c.name->data(), &type, buffer.data(), DWORD(buffer.size()), &needed),
            DWORD(ERROR_SUCCESS));
        EXPECT_EQ(needed, c.size);
        EXPECT_EQ(std::memcmp(buffer.data(), c.bytes, c.size), 0);
        EXPECT_EQ(buffer[c.size], 0xEE) << "nothing written past the value";
        // The type may be left out, and a buffer of exactly the value's size is enough.
        EXPECT_EQ(GetPrinterDataW(p.get(), c.name->data(), nullptr, buffer.data(), c.size, &needed),
                  DWORD(ERROR_SUCCESS));
    }

    // Replacing keeps one value; deleting makes it missing.
    const DWORD other = 7;
    // The name already has a value. The read that follows has to give 7, not the first number.
    EXPECT_EQ(SetPrinterDataW(p.get(), dwordName.data(), REG_DWORD, (LPBYTE)&other, 4), DWORD(ERROR_SUCCESS));
    DWORD value = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(p.get(), dwordName.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(value, other);
    EXPECT_EQ(DeletePrinterDataW(p.get(), dwordName.data()), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GetPrinterDataW(p.get(), dwordName.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_FILE_NOT_FOUND));
    // A second delete reports that there was nothing to remove, so deleting is not silently
    // repeatable.
    EXPECT_EQ(DeletePrinterDataW(p.get(), dwordName.data()), DWORD(ERROR_FILE_NOT_FOUND));
    std::u16string never = u"PRNID";
    EXPECT_EQ(GetPrinterDataW(p.get(), never.data(), &type, nullptr, 0, &needed),
              DWORD(ERROR_FILE_NOT_FOUND));

    // A printer whose data key is missing has no values, and gets the key on a write.
    writePrinterKey(u"Bare", {});
    Printer bare;
    // Opened with all rights, because the write below would be refused to a handle with use rights
    // only.
    ASSERT_TRUE(openPrinter(u"Bare", PRINTER_ALL_ACCESS, bare));
    // The missing data key looks to the caller like a missing value; it does not make the handle
    // invalid.
    EXPECT_EQ(GetPrinterDataW(bare.get(), never.data(), &type, nullptr, 0, &needed),
              DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DeletePrinterDataW(bare.get(), never.data()), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(SetPrinterDataW(bare.get(), never.data(), REG_DWORD, (LPBYTE)&other, 4), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GetPrinterDataW(bare.get(), never.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GetPrinterDataW(p.get(), never.data(), &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND))
        << "printer data belong to one printer";

    EXPECT_EQ(GetPrinterDataW(p.get(), nullptr, &type, nullptr, 0, &needed), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetPrinterDataW(p.get(), never.data(), &type, nullptr, 0, nullptr),
              DWORD(ERROR_INVALID_PARAMETER));
    // A null pointer together with a size of 4 claims data that are not there.
    EXPECT_EQ(SetPrinterDataW(p.get(), never.data(), REG_BINARY, nullptr, 4), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Printers, PrinterDataRightsAndHandles) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    Printer admin;
    addPrinter(u"Kelpo", admin);
    ASSERT_NE(admin.get(), nullptr);
    std::u16string name = u"SupportJobOwnerTool";
    DWORD value = 1, type = 0, needed = 0;
    ASSERT_EQ(SetPrinterDataW(admin.get(), name.data(), REG_DWORD, (LPBYTE)&value, 4), DWORD(ERROR_SUCCESS));

    // A handle without administer rights reads, and may not change.
    Printer user;
    ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ACCESS_USE, user));
    EXPECT_EQ(GetPrinterDataW(user.get(), name.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_SUCCESS));
    // The same handle has just read the value, so it is valid and only lacks the right to change
    // things.
    EXPECT_EQ(SetPrinterDataW(user.get(), name.data(), REG_DWORD, (LPBYTE)&value, 4),
              DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletePrinterDataW(user.get(), name.data()), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(GetPrinterDataW(admin.get(), name.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_SUCCESS))
        << "the refused delete left the value";

    // The server and what is no open handle have no printer data.
    Printer server;
    // All rights are asked for, so the refusal below is about the kind of handle and not about
    // access.
    ASSERT_TRUE(openPrinter(nullptr, SERVER_ALL_ACCESS, server));
    HANDLE closed = nullptr;
    {
        Printer gone;
        ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, gone));
        // The value is kept while the wrapper closes the handle at the end of this block, which
        // leaves a handle value that was valid once.
        closed = gone.get();
    }
    // Every call has to check the handle before anything else, so the same code is expected for
    // the server, the closed handle and null, for reading, writing and deleting.
    for (HANDLE h : {server.get(), closed, static_cast<HANDLE>(nullptr)}) {
        EXPECT_EQ(GetPrinterDataW(h, name.data(), &type, (LPBYTE)&value, 4, &needed),
                  DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(SetPrinterDataW(h, name.data(), REG_DWORD, (LPBYTE)&value, 4), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(DeletePrinterDataW(h, name.data()), DWORD(ERROR_INVALID_HANDLE));
    }

    // A printer deleted under an open handle: the handle no longer reaches it.
    for (const char16_t* sub : {u"\\Kelpo\\PrinterDriverData", u"\\Kelpo"})
        ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + sub).c_str()),
                  ERROR_SUCCESS);
    // The handle itself is still open; only its printer's keys are gone. The printer data calls
    // answer ERROR_INVALID_HANDLE to that, while GetPrinterW below answers
    // ERROR_INVALID_PRINTER_NAME.
    EXPECT_EQ(GetPrinterDataW(admin.get(), name.data(), &type, (LPBYTE)&value, 4, &needed),
              DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetPrinterDataW(admin.get(), name.data(), REG_DWORD, (LPBYTE)&value, 4),
              DWORD(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(admin.get(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    HKEY key = nullptr;
    // SetPrinterDataW creates a missing data key, as the test with "Bare" shows. It must see that
    // the printer's own key is gone first, or the write would bring the deleted printer back.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kPrintersKey) + u"\\Kelpo").c_str(), 0,
                            KEY_READ, &key),
              ERROR_FILE_NOT_FOUND)
        << "a write through a stale handle makes no printer";
}

TEST_F(Printers, ValuesSurviveReopeningTheMachine) {
    ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
    std::vector<BYTE> devmode = sample_devmode(16);
    {
        Printer p;
        addPrinter(u"Kelpo", p, u"KAV C3520", reinterpret_cast<DEVMODEW*>(devmode.data()));
        ASSERT_NE(p.get(), nullptr);
        std::u16string name = u"PRNID";
        const BYTE id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_EQ(SetPrinterDataW(p.get(), name.data(), REG_BINARY, const_cast<BYTE*>(id), sizeof id),
                  DWORD(ERROR_SUCCESS));
    }
    const std::string other = root() + "/other-machine";
    std::filesystem::create_directories(other);
    // Switching to a second machine and back is what reopens the first one. The handle was closed
    // at the end of the block above, so nothing of it is carried over.
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    Printer none;
    EXPECT_FALSE(openPrinter(u"Kelpo", PRINTER_ACCESS_USE, none)) << "machines share no printers";
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));

    Printer p;
    ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ACCESS_USE, p));
    std::vector<BYTE> block = get_printer(p.get(), 2);
    PRINTER_INFO_2W info;
    std::memcpy(&info, block.data(), sizeof info);
    EXPECT_EQ(text(info.pPortName), u"KAVPORT1:");
    EXPECT_EQ(text(info.pDriverName), u"KAV C3520");
    ASSERT_NE(info.pDevMode, nullptr);
    EXPECT_EQ(std::memcmp(info.pDevMode, devmode.data(), devmode.size()), 0);
    // Counts the bytes from the devmode to the end of the block, so that its 16 private bytes are
    // known to lie inside.
    EXPECT_GE(block.size() - size_t(reinterpret_cast<BYTE*>(info.pDevMode) - block.data()), devmode.size());
    std::vector<BYTE> driver = get_driver(p.get());
    DRIVER_INFO_2W dinfo;
    std::memcpy(&dinfo, driver.data(), sizeof dinfo);
    EXPECT_EQ(text(dinfo.pDataFile), std::u16string(kDriverDir) + u"KAVC3520.DDD");
    std::u16string name = u"PRNID";
    BYTE id[32] = {};
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(p.get(), name.data(), &type, id, sizeof id, &needed), DWORD(ERROR_SUCCESS));
    // The buffer has 32 bytes and the value 16; the size reported is the value's.
    EXPECT_EQ(needed, 16u);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(id[15], 16);
}

TEST_F(Printers, DriverDirectory) {
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    const std::u16string expected = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
    // Counted in bytes with the NUL: 39 characters give (39 + 1) * 2 = 80.
    EXPECT_EQ(needed, (expected.size() + 1) * 2);
    std::vector<WCHAR> buffer(needed / 2 + 4, u'#');
    // Two bytes less is one character less, the smallest shortage that matters for text.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                                            needed - 2, &needed));
    std::u16string env = u"Windows x64";
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, env.data(), 1, reinterpret_cast<LPBYTE>(buffer.data()),
                                           DWORD(buffer.size() * 2), &needed));
    EXPECT_EQ(std::u16string(buffer.data()), expected);
    // The text takes indexes 0 to 38 and its NUL 39, so index 40 is the first that must be
    // untouched.
    EXPECT_EQ(buffer[expected.size() + 1], u'#');
    std::u16string x86 = u"Windows NT x86";
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, x86.data(), 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

// ---- The default printer ----

constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// GetDefaultPrinterW's answer: the name, or "" with the error in `error`.
std::u16string default_printer(DWORD* error = nullptr) {
    DWORD size = 0;
    SetLastError(0);
    if (!GetDefaultPrinterW(nullptr, &size)) {
        // A short buffer is the expected answer and leads on to the second call. Any other code
        // means there is no default, and it is handed on before a buffer is made.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            if (error)
                *error = GetLastError();
            return u"";
        }
    }
    std::vector<WCHAR> buffer(size);
    EXPECT_TRUE(GetDefaultPrinterW(buffer.data(), &size));
    // On success too the size counts the NUL, so it equals the capacity the first call asked for.
    EXPECT_EQ(size, buffer.size());
    if (error)
        *error = ERROR_SUCCESS;
    return std::u16string(buffer.data());
}

// The user's "Device" value as it is stored, "<none>" when there is none.
std::u16string device_value() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return u"<none>";
    WCHAR text[512] = {};
    // One character less than the array holds, so the zeroed end stays a NUL whatever the registry
    // returns. The type is not looked at.
    DWORD type = 0, size = sizeof text - sizeof(WCHAR);
    const LONG e = RegQueryValueExW(key, u"Device", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? std::u16string(text) : u"<none>";
}

// Takes the type from the caller, so the same text can be stored as something other than text. The
// key is created if the user has none yet.
void write_device_value(DWORD type, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"Device", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Adds two printers on one driver to the machine of the base fixture, in a fixed order: Front Desk
// first. No default is chosen, so each test starts without one.
class DefaultPrinter : public Printers {
protected:
    void SetUp() override {
        Printers::SetUp();
        // The driver comes after the base SetUp, which writes its files, and before the printers,
        // which name it.
        ASSERT_TRUE(addDriver(u"KAV C3520", u"KAVC3520.DDD"));
        for (const char16_t* name : {u"Front Desk", u"Back Office"}) {
            Printer p;
            addPrinter(name, p);
            ASSERT_NE(p.get(), nullptr);
        }
    }
};

TEST_F(DefaultPrinter, SetThenReadInTheWindowsLayout) {
    DWORD error = 0;
    EXPECT_EQ(default_printer(&error), u"");
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND)) << "a new machine has no default printer";

    // The name is compared without case; the printer's own spelling is kept.
    ASSERT_TRUE(SetDefaultPrinterW(u"back office"));
    // Stored as name, "winspool" and port with commas between them. That the name ends at the
    // first comma is why a printer's name may not contain one.
    EXPECT_EQ(device_value(), u"Back Office,winspool,KAVPORT1:");
    EXPECT_EQ(default_printer(), u"Back Office");
    ASSERT_TRUE(SetDefaultPrinterW(u"Front Desk"));
    EXPECT_EQ(default_printer(), u"Front Desk");

    // The buffer's size is counted in characters with the NUL.
    WCHAR buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // "Front Desk" has 10 characters and needs 11, so this is one too few for the NUL.
    DWORD size = 10;
    EXPECT_FALSE(GetDefaultPrinterW(buffer, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(buffer[0], u'#') << "nothing is written into a buffer too small";
    // The failed call left 11 in the variable, and that is passed back here as the capacity.
    EXPECT_TRUE(GetDefaultPrinterW(buffer, &size));
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(std::u16string(buffer), u"Front Desk");
    // The NUL is at index 10, so this is the first character behind the answer.
    EXPECT_EQ(buffer[11], u'#');

    EXPECT_FALSE(GetDefaultPrinterW(buffer, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // A null buffer is a size query only with a size of 0; with 4 it is a wrong argument.
    size = 4;
    EXPECT_FALSE(GetDefaultPrinterW(nullptr, &size));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(DefaultPrinter, UnknownNamesAreRefusedAndTheDefaultStays) {
    ASSERT_TRUE(SetDefaultPrinterW(u"Front Desk"));
    // Near misses: a part of a name, a trailing blank, the whole stored text, and the name behind
    // a server. The name must match as a whole, apart from its case.
    for (const char16_t* name :
         {u"Nobody", u"Front", u"Front Desk ", u"Front Desk,winspool,KAVPORT1:", u"\\\\server\\Front Desk"}) {
        SCOPED_TRACE(utf8(name));
        SetLastError(0);
        EXPECT_FALSE(SetDefaultPrinterW(name));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
        // The stored value is compared, not just the answer, so a refused name that was written
        // anyway cannot hide.
        EXPECT_EQ(device_value(), u"Front Desk,winspool,KAVPORT1:");
    }
}

// A "Device" value that names no printer of the machine (its printer deleted, or its
// key renamed), or that is no text, is no default printer.
TEST_F(DefaultPrinter, ADefaultThatNamesNoPrinterIsNone) {
    struct Case {
        DWORD type;
        const char16_t* device;
        const char16_t* answer; // "" for none
    } const cases[] = {
        {REG_SZ, u"Front Desk,winspool,KAVPORT1:", u"Front Desk"},
        {REG_SZ, u"front desk", u"Front Desk"}, // the name alone, in another case
        {REG_SZ, u"Gone,winspool,KAVPORT1:", u""},
        {REG_SZ, u"Front Des,winspool,KAVPORT1:", u""},
        {REG_SZ, u",winspool,KAVPORT1:", u""},
        {REG_SZ, u"", u""},
        {REG_BINARY, u"Front Desk,winspool,KAVPORT1:", u""},
    };
    // The rows overwrite one value in turn. "Front Des" is the start of a real name and still
    // names no printer, and the binary row holds the same text as the first and fails by its type
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.device));
        write_device_value(c.type, c.device);
        DWORD error = 0;
        EXPECT_EQ(default_printer(&error), c.answer);
        // The expected code follows from the expected name: an empty answer goes with
        // ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(error, *c.answer ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_FILE_NOT_FOUND));
    }

    // The last row left a binary value behind, and this call has to replace it with a proper one
    // before the printer is deleted.
    ASSERT_TRUE(SetDefaultPrinterW(u"Back Office"));
    const std::u16string key = std::u16string(kPrintersKey) + u"\\Back Office";
    // The data key goes first, because RegDeleteKeyW does not remove a key that still has subkeys.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, (key + u"\\PrinterDriverData").c_str()), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()), ERROR_SUCCESS);
    DWORD error = 0;
    // "Device" still names the deleted printer. The name is checked against the printers when it
    // is read, so nothing has to clear the value on deletion.
    EXPECT_EQ(default_printer(&error), u"");
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND)) << "the default printer was deleted";
}

TEST_F(DefaultPrinter, EachUserHasTheirOwn) {
    ASSERT_TRUE(SetDefaultPrinterW(u"Front Desk"));
    // Another user name means another HKEY_CURRENT_USER, in which no default has been set.
    setString(u"UserName", u"second");
    EXPECT_EQ(default_printer(), u"");
    ASSERT_TRUE(SetDefaultPrinterW(u"Back Office"));
    deleteSetting(u"UserName");
    // Back as the first user, the old choice is still there although the second user picked
    // another printer in between.
    EXPECT_EQ(default_printer(), u"Front Desk");
}

// Without a name, a user without a default printer gets the machine's first printer
// and one with a default keeps it.
TEST_F(DefaultPrinter, NoNameChoosesTheFirstPrinterOnlyWhenThereIsNoDefault) {
    ASSERT_TRUE(SetDefaultPrinterW(nullptr));
    // First means the one added first: by the alphabet Back Office would come before it.
    EXPECT_EQ(default_printer(), u"Front Desk");
    ASSERT_TRUE(SetDefaultPrinterW(u"Back Office"));
    // The empty name counts as no name, like null, and must not fall back to the first printer
    // once a choice exists.
    ASSERT_TRUE(SetDefaultPrinterW(u""));
    EXPECT_EQ(default_printer(), u"Back Office");
}

// Uses the base fixture, as the one for default printers would bring two printers with it.
TEST_F(Printers, NoNameGivesNoDefaultOnAMachineWithoutPrinters) {
    SetLastError(0);
    EXPECT_FALSE(SetDefaultPrinterW(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    // The refused call must not leave an empty or partial value behind.
    EXPECT_EQ(device_value(), u"<none>");
}

} // namespace
