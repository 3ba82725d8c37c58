// The registry keeps what its reads found for the next reads: every write of this
// process, of another process on the same machine root and of another machine root's
// connection is seen by the next EnumFormsW, GetPrinterW, GetPrinterDriverW and
// GetPrinterDataW, exactly as without the kept copy.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/printers.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;

constexpr const char16_t* kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
constexpr const char16_t* kPrinterKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Kelpo";
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Name and width of every form, in database order.
std::vector<std::pair<std::u16string, LONG>> forms_of(HANDLE h) {
    DWORD needed = 0, count = 0;
    EnumFormsW(h, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::pair<std::u16string, LONG>> forms;
    if (!EnumFormsW(h, 1, buffer.data(), needed, &needed, &count))
        return forms;
    for (DWORD i = 0; i < count; ++i) {
        FORM_INFO_1W info;
        std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
        forms.emplace_back(info.pName, info.Size.cx);
    }
    return forms;
}

// The width of the form `name`, -1 when there is none.
LONG form_width(HANDLE h, std::u16string_view name) {
    for (const auto& [n, cx] : forms_of(h))
        if (n == name)
            return cx;
    return -1;
}

BOOL add_form(HANDLE h, const char16_t* name, LONG cx) {
    FORM_INFO_1W info{FORM_USER, const_cast<LPWSTR>(name), {cx, 100000}, {0, 0, cx, 100000}};
    return AddFormW(h, 1, reinterpret_cast<LPBYTE>(&info));
}

BOOL set_form(HANDLE h, const char16_t* name, LONG cx) {
    std::u16string n = name;
    FORM_INFO_1W info{FORM_USER, n.data(), {cx, 100000}, {0, 0, cx, 100000}};
    return SetFormW(h, n.data(), 1, reinterpret_cast<LPBYTE>(&info));
}

LONG delete_form(const char16_t* name) {
    HKEY key = nullptr;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFormsKey, 0, KEY_ALL_ACCESS, &key);
    if (e == ERROR_SUCCESS) {
        e = RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
    return e;
}

// The printer's comment as GetPrinterW gives it.
std::u16string comment_of(HANDLE h) {
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(h, 2, buffer.data(), needed, &needed))
        return u"<failed>";
    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof info);
    return info.pComment ? info.pComment : u"<null>";
}

LONG set_comment(const char16_t* text) {
    HKEY key = nullptr;
    LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrinterKey, 0, KEY_ALL_ACCESS, &key);
    if (e == ERROR_SUCCESS) {
        e = RegSetValueExW(key, u"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           DWORD((std::char_traits<char16_t>::length(text) + 1) * 2));
        RegCloseKey(key);
    }
    return e;
}

// The driver's data file as GetPrinterDriverW gives it.
std::u16string data_file_of(HANDLE h) {
    DWORD needed = 0;
    GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(h, nullptr, 2, buffer.data(), needed, &needed))
        return u"<failed>";
    DRIVER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof info);
    return info.pDataFile ? info.pDataFile : u"<null>";
}

BOOL add_driver(const char16_t* dataFile) {
    std::u16string n = u"KAV C3520", data = dataFile, driver = u"kavrodhk.dll", config = u"kavrodhu.dll";
    DRIVER_INFO_2W info{3, n.data(), nullptr, driver.data(), data.data(), config.data()};
    return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

DWORD set_data(HANDLE h, DWORD value) {
    std::u16string name = u"PRNID";
    return SetPrinterDataW(h, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
}

DWORD data_of(HANDLE h) {
    std::u16string name = u"PRNID";
    DWORD type = 0, needed = 0, value = 0;
    return GetPrinterDataW(h, name.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) ==
                   ERROR_SUCCESS
               ? value
               : DWORD(-1);
}

class RegistryCache : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD", u"OTHER.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
        ASSERT_TRUE(add_driver(u"KAVC3520.DDD"));
        std::u16string name = u"Kelpo", port = u"KAVPORT1:", driver = u"KAV C3520";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(added, nullptr);
        ClosePrinter(added);
    }

    // Every read the cache serves, with the test's values: the form "Mine" of width
    // `mine`, the comment, the data file and the printer data.
    void expectReads(HANDLE server, HANDLE printer, LONG mine, const char16_t* comment, const char16_t* data,
                     DWORD prnid, const char* when) {
        EXPECT_EQ(form_width(server, u"Mine"), mine) << when;
        EXPECT_EQ(comment_of(printer), comment) << when;
        EXPECT_EQ(data_file_of(printer), std::u16string(kDriverDir) + data) << when;
        EXPECT_EQ(data_of(printer), prnid) << when;
    }
};

TEST_F(RegistryCache, EveryWriteOfThisOrAnotherProcessIsSeenByTheNextRead) {
    Printer server, printer;
    ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE, server));
    ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, printer));
    ASSERT_TRUE(add_form(server.get(), u"Mine", 100000));
    ASSERT_TRUE(add_form(server.get(), u"Doomed", 100000));
    ASSERT_EQ(set_comment(u"first"), ERROR_SUCCESS);
    ASSERT_EQ(set_data(printer.get(), 1), DWORD(ERROR_SUCCESS));
    expectReads(server.get(), printer.get(), 100000, u"first", u"KAVC3520.DDD", 1, "before");

    // This process's own writes, each read again at once (twice: the second read is
    // the one a kept copy would answer).
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(set_form(server.get(), u"Mine", 120000));
        ASSERT_EQ(set_comment(u"second"), ERROR_SUCCESS);
        ASSERT_TRUE(add_driver(u"OTHER.DDD"));
        ASSERT_EQ(set_data(printer.get(), 2), DWORD(ERROR_SUCCESS));
        expectReads(server.get(), printer.get(), 120000, u"second", u"OTHER.DDD", 2, "own writes");
        expectReads(server.get(), printer.get(), 120000, u"second", u"OTHER.DDD", 2, "own writes again");
    }

    // Another process of the same machine root. The connection must not cross fork():
    // it is closed first, and each side opens its own.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]);
        char c = 0;
        if (read(go[0], &c, 1) != 1)
            _exit(2);
        Printer s, p;
        if (!openPrinter(nullptr, SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE, s) ||
            !openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, p))
            _exit(3);
        // What the parent wrote after the fork.
        if (form_width(s.get(), u"Parent's") != 130000)
            _exit(4);
        if (!add_form(s.get(), u"Child's", 140000) || !set_form(s.get(), u"Mine", 150000) ||
            delete_form(u"Doomed") != ERROR_SUCCESS || set_comment(u"third") != ERROR_SUCCESS ||
            !add_driver(u"KAVC3520.DDD") || set_data(p.get(), 3) != ERROR_SUCCESS)
            _exit(5);
        _exit(0);
    }
    close(go[0]);
    // The parent reads everything (keeping it), writes once, then lets the child go.
    expectReads(server.get(), printer.get(), 120000, u"second", u"OTHER.DDD", 2, "after the fork");
    ASSERT_TRUE(add_form(server.get(), u"Parent's", 130000));
    EXPECT_EQ(form_width(server.get(), u"Doomed"), 100000);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child's step that failed";

    expectReads(server.get(), printer.get(), 150000, u"third", u"KAVC3520.DDD", 3, "the child's writes");
    EXPECT_EQ(form_width(server.get(), u"Child's"), 140000);
    EXPECT_EQ(form_width(server.get(), u"Doomed"), -1);
}

// A switch to another machine root whose database is a copy (the same key ids) reads
// that machine, not what the first one's reads kept.
TEST_F(RegistryCache, AnotherMachineRootReadsItsOwnDatabase) {
    namespace fs = std::filesystem;
    const std::string other = root() + "-copy";
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str())); // registry.db whole, as at rest
    fs::copy(root(), other, fs::copy_options::recursive);
    {
        Printer server, printer;
        ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE, server));
        ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, printer));
        ASSERT_TRUE(add_form(server.get(), u"Mine", 100000));
        ASSERT_EQ(set_comment(u"first"), ERROR_SUCCESS);
        ASSERT_EQ(set_data(printer.get(), 1), DWORD(ERROR_SUCCESS));
        expectReads(server.get(), printer.get(), 100000, u"first", u"KAVC3520.DDD", 1, "first root");
    }
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    {
        Printer server, printer;
        ASSERT_TRUE(openPrinter(nullptr, SERVER_ACCESS_ADMINISTER | SERVER_ACCESS_ENUMERATE, server));
        ASSERT_TRUE(openPrinter(u"Kelpo", PRINTER_ALL_ACCESS, printer));
        EXPECT_EQ(form_width(server.get(), u"Mine"), -1);
        EXPECT_NE(comment_of(printer.get()), u"first");
        EXPECT_EQ(data_of(printer.get()), DWORD(-1));
    }
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    std::error_code ec;
    fs::remove_all(other, ec);
}

} // namespace
