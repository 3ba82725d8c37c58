// Users and rights on the machine: what an administrator may write and a user may not
// (HKEY_LOCAL_MACHINE, printer data, forms, printers and drivers, the machine's
// folders), the user a process chooses from the machine's list, and the list itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kavplat_text.h"
#include "support/machine.h"
#include "support/printers.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

using kavtest::openPrinter;
using kavtest::Printer;

// The trailing backslash lets a file name be appended directly, as SetUp and the driver file tests
// do.
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr const char16_t* kPrinter = u"Kelpo";

class MachineRights : public kavtest::MachineTest {
protected:
    // The seeding runs before a process user is chosen, so it is done as the machine's default
    // user, who is an administrator.
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KELPO.DDD"})
            writeHostFile(host(std::u16string(kDriverDir) + file), "driver file");
        // The printer's data library is no real one: it adds nothing of its own.
        kavtest::addPrinter(kPrinter, u"KELPO.DDD");
        // The second argument is the administrator flag. alice is the only administrator in the
        // users list, which the ERROR_LAST_ADMIN check depends on; the default user does not
        // appear in that list.
        ASSERT_TRUE(KavPlat_AddUser(u"alice", TRUE));
        ASSERT_TRUE(KavPlat_AddUser(u"bob", FALSE));
    }
    void TearDown() override {
        // The chosen user belongs to the process, not to the fixture object, so it is dropped here
        // before the base class takes the machine down.
        KavPlat_SetProcessUser(nullptr);
        kavtest::MachineTest::TearDown();
    }

    // Everything the machine's registry holds, as one text, to tell that a refused write
    // left it as it was.
    static void dump(HKEY key, const std::u16string& path, std::string& out) {
        // Values come by index until a call returns anything but ERROR_SUCCESS, normally
        // ERROR_NO_MORE_ITEMS.
        for (DWORD i = 0;; ++i) {
            WCHAR name[512];
            // The call overwrites both lengths with the actual ones, so they must be set to the
            // full buffer sizes again on each pass.
            DWORD chars = 512;
            BYTE data[8192];
            DWORD size = sizeof data, type = 0;
            if (RegEnumValueW(key, i, name, &chars, nullptr, &type, data, &size) != ERROR_SUCCESS)
                break;
            // The data is added by length, so zero bytes inside it count in the comparison. A
            // REG_DWORD of 1 named Written under SOFTWARE becomes "HKLM\SOFTWARE|Written=4:", then
            // the bytes 01 00 00 00 and a newline.
            out += kavtest::utf8(path) + "|" + kavtest::utf8(name) + "=" + std::to_string(type) + ":" +
                   std::string(reinterpret_cast<const char*>(data), size) + "\n";
        }
        for (DWORD i = 0;; ++i) {
            WCHAR name[512];
            DWORD chars = 512;
            if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY sub = nullptr;
            // A subkey that does not open for reading is left out of the text, so two dumps
            // compare fairly only when the same user takes both.
            if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
                dump(sub, path + u"\\" + name, out);
                RegCloseKey(sub);
            }
        }
    }
    std::string machineHive() {
        std::string out;
        dump(HKEY_LOCAL_MACHINE, u"HKLM", out);
        return out;
    }
};

// One administrator-only write: what it does, through the road a caller takes.
struct Write {
    // Printed with a failed expectation, since all the writes run through the same loop.
    const char* what;
    std::function<DWORD()> attempt; // ERROR_SUCCESS, or the error
};

// Registry functions return their error directly and do not report it through GetLastError, so the
// value is only converted to the type the list compares.
DWORD reg(LONG e) {
    return DWORD(e);
}

// The last error means something only after a failure, so success is mapped to ERROR_SUCCESS
// without reading it. Callers pass the API call as the argument, so nothing runs between the call
// and GetLastError, and a local Printer is closed only after the result is taken.
DWORD last(BOOL ok) {
    return ok ? ERROR_SUCCESS : GetLastError();
}

// The order matters when an administrator runs the list: the driver is installed while its files
// are still intact, and only then is one file truncated and another deleted. Some entries need
// something to exist first, such as the form Card, or not to exist yet, such as new.tmp, so the
// list succeeds in full only once per machine.
std::vector<Write> administrator_writes() {
    // Static, because the lambdas use both forms without capturing them and run after this
    // function has returned. Sizes are in thousandths of a millimetre, so this card is 90 by 55 mm
    // with its whole area printable.
    static FORM_INFO_1W card{FORM_USER, const_cast<LPWSTR>(u"Card"), {90000, 55000}, {0, 0, 90000, 55000}};
    static FORM_INFO_1W ticket{
        FORM_USER, const_cast<LPWSTR>(u"Ticket"), {60000, 30000}, {0, 0, 60000, 30000}};
    return {
        {"HKLM value",
         [] {
             HKEY key = nullptr;
             // The refusal may come from the open or from the set; whichever fails first is the
             // error returned.
             LONG e = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_SET_VALUE, &key);
             if (e == ERROR_SUCCESS) {
                 const DWORD one = 1;
                 e = RegSetValueExW(key, u"Written", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
                 RegCloseKey(key);
             }
             return reg(e);
         }},
        {"HKLM value through the root key",
         [] {
             const DWORD one = 1;
             // The predefined root handle needs no open, so here the set call itself has to check
             // the rights.
             return reg(RegSetValueExW(HKEY_LOCAL_MACHINE, u"WriteCheck", 0, REG_DWORD,
                                       reinterpret_cast<const BYTE*>(&one), 4));
         }},
        {"HKLM value deleted",
         [] {
             HKEY key = nullptr;
             // RegOpenKeyW asks for the maximum allowed access, so it succeeds for a plain user
             // with reading rights, and the refusal has to come from the delete.
             LONG e = RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Machine", &key);
             if (e == ERROR_SUCCESS) {
                 e = RegDeleteValueW(key, u"AnsiCodePage");
                 RegCloseKey(key);
             }
             return reg(e);
         }},
        {"HKLM key created",
         [] {
             HKEY key = nullptr;
             const LONG e = RegCreateKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Made", &key);
             if (e == ERROR_SUCCESS)
                 RegCloseKey(key);
             return reg(e);
         }},
        {"HKLM key deleted",
         [] { return reg(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Users\\bob")); }},
        {"printer data",
         [] {
             Printer p;
             if (!openPrinter(kPrinter, PRINTER_ALL_ACCESS, p))
                 return GetLastError();
             DWORD one = 1;
             std::u16string name = u"Permission";
             return SetPrinterDataW(p.get(), name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&one), 4);
         }},
        {"form added",
         [] {
             Printer p;
             // A null printer name opens the print server itself instead of a single printer.
             if (!openPrinter(nullptr, SERVER_ALL_ACCESS, p))
                 return GetLastError();
             return last(AddFormW(p.get(), 1, reinterpret_cast<LPBYTE>(&ticket)));
         }},
        {"form changed",
         [] {
             Printer p;
             // Use access is open to a plain user, so the handle is obtained and SetFormW has to
             // make the refusal.
             if (!openPrinter(kPrinter, PRINTER_ACCESS_USE, p))
                 return GetLastError();
             std::u16string name = u"Card";
             // The user-defined form an administrator added first.
             return last(SetFormW(p.get(), name.data(), 1, reinterpret_cast<LPBYTE>(&card)));
         }},
        {"printer changed (added)",
         [] {
             std::u16string name = u"Second", port = u"FILE:", driver = kPrinter;
             PRINTER_INFO_2W info{};
             info.pPrinterName = name.data();
             info.pPortName = port.data();
             info.pDriverName = driver.data();
             // A null handle from AddPrinterW is how failure shows, and the last error is then
             // read before p is destroyed.
             Printer p(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
             return p.get() ? DWORD(ERROR_SUCCESS) : GetLastError();
         }},
        {"driver installed",
         [] {
             std::u16string name = u"Other", data = u"KELPO.DDD", dll = u"kavrodhk.dll", ui = u"kavrodhu.dll";
             // The fields in order are driver version 3, name, environment (null for the current
             // one), driver DLL, data file and configuration DLL.
             DRIVER_INFO_2W info{3, name.data(), nullptr, dll.data(), data.data(), ui.data()};
             return last(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
         }},
        {"driver file",
         [] {
             std::u16string path = std::u16string(kDriverDir) + u"kavrodhk.dll";
             // CREATE_ALWAYS empties an existing file, so a refusal that came too late would show
             // as lost content; the test compares the file afterwards.
             HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE)
                 return GetLastError();
             CloseHandle(h);
             return DWORD(ERROR_SUCCESS);
         }},
        {"driver file deleted",
         [] { return last(DeleteFileW((std::u16string(kDriverDir) + u"KELPO.DDD").c_str())); }},
        {"system folder file",
         [] {
             // CREATE_NEW fails if the file exists, so alice's success also shows that bob's
             // refused attempt left nothing behind.
             HANDLE h = CreateFileW(u"C:\\Windows\\System32\\new.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    0, nullptr);
             if (h == INVALID_HANDLE_VALUE)
                 return GetLastError();
             CloseHandle(h);
             return DWORD(ERROR_SUCCESS);
         }},
        {"machine folder made", [] { return last(CreateDirectoryW(u"C:\\Windows\\Made", nullptr)); }},
    };
}

// bob goes first because his run must change nothing, while alice's run alters the machine for
// good. Both run the same list, so a write refused to bob for a reason other than his rights would
// fail for alice too.
TEST_F(MachineRights, UserIsRefusedEveryAdministratorWriteAndTheMachineStaysAsItWas) {
    {
        // The form that "form changed" changes.
        Printer admin;
        ASSERT_TRUE(openPrinter(nullptr, SERVER_ALL_ACCESS, admin));
        // At 80 by 50 mm this differs from the 90 by 55 mm that "form changed" sets, so that write
        // is a real change.
        FORM_INFO_1W card{FORM_USER, const_cast<LPWSTR>(u"Card"), {80000, 50000}, {0, 0, 80000, 50000}};
        ASSERT_TRUE(AddFormW(admin.get(), 1, reinterpret_cast<LPBYTE>(&card)));
    }
    const std::string driverFile = readHostFile(host(std::u16string(kDriverDir) + u"kavrodhk.dll"));
    ASSERT_TRUE(KavPlat_SetProcessUser(u"bob"));
    // Taken after the switch to bob, so this text and the later ones are read with the same
    // rights.
    const std::string before = machineHive();
    for (const Write& w : administrator_writes()) {
        // Clears any earlier error, so a stale ERROR_ACCESS_DENIED cannot pass for a refusal.
        SetLastError(0);
        EXPECT_EQ(w.attempt(), DWORD(ERROR_ACCESS_DENIED)) << w.what;
        EXPECT_EQ(machineHive(), before) << w.what;
    }
    // The registry text does not cover files, so these are checked on the host, where drive C: is
    // the folder C under the machine's root.
    EXPECT_EQ(readHostFile(host(std::u16string(kDriverDir) + u"kavrodhk.dll")), driverFile);
    EXPECT_TRUE(hostFileExists(host(std::u16string(kDriverDir) + u"KELPO.DDD")));
    EXPECT_FALSE(hostFileExists(root() + "/C/Windows/System32/new.tmp"));
    EXPECT_FALSE(hostFileExists(root() + "/C/Windows/Made"));

    // The same writes as an administrator.
    ASSERT_TRUE(KavPlat_SetProcessUser(u"alice"));
    for (const Write& w : administrator_writes())
        EXPECT_EQ(w.attempt(), DWORD(ERROR_SUCCESS)) << w.what;
}

TEST_F(MachineRights, UserReadsTheMachineAndWritesOwnHiveAndTheTemporaryFolder) {
    ASSERT_TRUE(KavPlat_SetProcessUser(u"bob"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Machine", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD codePage = 0, size = sizeof codePage;
    EXPECT_EQ(
        RegQueryValueExW(key, u"AnsiCodePage", nullptr, nullptr, reinterpret_cast<BYTE*>(&codePage), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(codePage, 1252u);
    RegCloseKey(key);
    // MAXIMUM_ALLOWED gives a user the reading rights only.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Machine", &key), ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExW(key, u"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    // An existing machine key opens for reading through RegCreateKeyExW too.
    DWORD disposition = 0;
    // Asking for KEY_READ only is what lets this pass for bob; the disposition confirms that
    // nothing was created.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, nullptr, 0, KEY_READ, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    // This key is also what the end of the test looks for as alice.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Own", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    HANDLE h = CreateFileW(u"C:\\Windows\\Temp\\mine.tmp", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file was opened with no sharing, so it has to be closed before it can be deleted.
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileW(u"C:\\Windows\\Temp\\mine.tmp"));
    // Reading the driver directory stays open.
    h = CreateFileW((std::u16string(kDriverDir) + u"KELPO.DDD").c_str(), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::u16string name = u"Missing";
    DWORD type = 0, needed = 0;
    // "Not found" instead of "access denied" shows that the read was allowed and reached the
    // lookup.
    EXPECT_EQ(GetPrinterDataW(p.get(), name.data(), &type, nullptr, 0, &needed), DWORD(ERROR_FILE_NOT_FOUND));

    // The user's hive is bob's alone: alice does not see it.
    ASSERT_TRUE(KavPlat_SetProcessUser(u"alice"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Own", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, u"bob", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(MachineRights, UserPrintsAndTheSpoolerKeepsTheJobRecord) {
    ASSERT_TRUE(KavPlat_SetProcessUser(u"bob"));
    Printer p;
    ASSERT_TRUE(openPrinter(kPrinter, PRINTER_ACCESS_USE, p));
    std::u16string document = u"note", datatype = u"RAW";
    DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
    // Zero means failure; otherwise this is the job's id, needed below to delete it.
    const DWORD id = StartDocPrinterW(p.get(), 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(id, 0u) << GetLastError();
    DWORD written = 0;
    char bytes[] = "bytes";
    // Five bytes, without the terminating zero of the array.
    ASSERT_TRUE(WritePrinter(p.get(), bytes, 5, &written));
    ASSERT_TRUE(EndDocPrinter(p.get())) << GetLastError();
    BYTE buffer[4096];
    DWORD needed = 0, returned = 0;
    // Lists up to 10 jobs from position 0 at level 1. The job must still be there after
    // EndDocPrinter.
    ASSERT_TRUE(EnumJobsW(p.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    JOB_INFO_1W job;
    // The byte buffer is not guaranteed to be aligned for the structure, hence the copy. Its
    // string pointers still point into buffer, which must outlive job.
    std::memcpy(&job, buffer, sizeof job);
    EXPECT_EQ(std::u16string(job.pUserName), u"bob");
    // Use access is enough for bob to delete a job of his own.
    EXPECT_TRUE(SetJobW(p.get(), id, 0, nullptr, JOB_CONTROL_DELETE)) << GetLastError();
}

TEST_F(MachineRights, ProcessUserDecidesNameHiveAndToken) {
    WCHAR name[64];
    DWORD chars = 64;
    // The name is matched without regard to case.
    ASSERT_TRUE(KavPlat_SetProcessUser(u"BOB"));
    ASSERT_TRUE(GetUserNameW(name, &chars));
    EXPECT_EQ(std::u16string(name), u"bob") << "spelt as the list keeps it";
    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    PSID administrators = nullptr;
    // Two sub-authorities, 32 and 544, make S-1-5-32-544, the built-in Administrators group.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                         0, 0, 0, 0, &administrators));
    // Starts as TRUE so that the FALSE expected below can only come from the call.
    BOOL member = TRUE;
    ASSERT_TRUE(CheckTokenMembership(nullptr, administrators, &member));
    EXPECT_FALSE(member);
    ASSERT_TRUE(KavPlat_SetProcessUser(u"alice"));
    ASSERT_TRUE(CheckTokenMembership(nullptr, administrators, &member));
    EXPECT_TRUE(member);
    FreeSid(administrators);

    SetLastError(0);
    EXPECT_FALSE(KavPlat_SetProcessUser(u"carol"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_USER));
    // Back to the machine settings: the default user, an administrator.
    ASSERT_TRUE(KavPlat_SetProcessUser(nullptr));
    // GetUserNameW replaced the buffer size with the length of the name, so it is set again.
    chars = 64;
    ASSERT_TRUE(GetUserNameW(name, &chars));
    EXPECT_EQ(std::u16string(name), u"kavuser");
    // With no user chosen, this machine setting decides the rights, and the same default user is
    // now refused.
    setDword(u"IsAdministrator", 0);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Users\\bob"), ERROR_ACCESS_DENIED);
}

TEST_F(MachineRights, ChosenUserEndsWithTheMachineRoot) {
    ASSERT_TRUE(KavPlat_SetProcessUser(u"bob"));
    const std::string first = root();
    // A sibling of the first root, not a folder inside it, so this test has to remove it itself.
    const std::string second = first + "-second";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(second.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(second.c_str()));
    WCHAR name[64];
    DWORD chars = 64;
    ASSERT_TRUE(GetUserNameW(name, &chars));
    EXPECT_EQ(std::u16string(name), u"kavuser");
    // The first root is put back before the second is deleted, so the machine never points at a
    // removed folder and TearDown finds the root it set up.
    ASSERT_TRUE(KavPlat_SetMachineRoot(first.c_str()));
    std::error_code ignored;
    std::filesystem::remove_all(second, ignored);
}

TEST_F(MachineRights, UsersListChangesNeedAnAdministratorAndKeepOne) {
    struct Case {
        const char16_t* name;
        DWORD error;
    };
    // These run as the default administrator, so each error concerns the name and not the rights.
    // The long name has 21 characters, one over the Windows limit of 20, and ALICE differs from an
    // existing user only in case.
    const Case refused[] = {
        {u"", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u"a/b", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u"tab\there", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u"...", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u".default", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u"twentyonecharacters__", DWORD(ERROR_INVALID_ACCOUNT_NAME)},
        {u"ALICE", DWORD(ERROR_USER_EXISTS)},
    };
    for (const Case& c : refused) {
        SetLastError(0);
        EXPECT_FALSE(KavPlat_AddUser(c.name, FALSE)) << kavtest::utf8(c.name);
        EXPECT_EQ(GetLastError(), c.error) << kavtest::utf8(c.name);
    }
    ASSERT_TRUE(KavPlat_SetProcessUser(u"bob"));
    EXPECT_FALSE(KavPlat_AddUser(u"carol", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(KavPlat_RemoveUser(u"alice"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    ASSERT_TRUE(KavPlat_SetProcessUser(u"alice"));
    // alice has the right to remove users but is the only administrator listed, so the list
    // refuses to lose her.
    EXPECT_FALSE(KavPlat_RemoveUser(u"alice"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_LAST_ADMIN));
    EXPECT_FALSE(KavPlat_RemoveUser(u"carol"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_USER));
    // With a second administrator added, the final list has two, and bob can go under a different
    // spelling of his name.
    ASSERT_TRUE(KavPlat_AddUser(u"carol", TRUE));
    EXPECT_TRUE(KavPlat_RemoveUser(u"Bob"));
    std::vector<std::pair<std::u16string, BOOL>> listed;
    WCHAR name[64];
    BOOL admin = FALSE;
    // The failing call that ends the loop is the last one made, so the error checked next is its
    // own.
    for (DWORD i = 0; KavPlat_EnumUsers(i, name, 64, &admin); ++i)
        listed.emplace_back(name, admin);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    const std::vector<std::pair<std::u16string, BOOL>> expected = {{u"alice", TRUE}, {u"carol", TRUE}};
    EXPECT_EQ(listed, expected);
    // "alice" needs 6 characters with its terminator, so a buffer of 3 is too small.
    EXPECT_FALSE(KavPlat_EnumUsers(0, name, 3, &admin));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
}

TEST_F(MachineRights, RegistryFileIsItsOwnersAlone) {
    struct stat st;
    ASSERT_EQ(::stat((root() + "/registry.db").c_str(), &st), 0);
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
