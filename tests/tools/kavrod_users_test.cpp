// kavrod users and --user: the machine's users with their rights, the first
// administrator install records, the printer sheet as a user sees it (its
// administrator-only rows dimmed, its OK storing nothing) and as an administrator does,
// and a user's print and document sheet keeping their settings in that user's own hive.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/installed_machine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

constexpr const char16_t* kDataKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\KAV C3520\\PrinterDriverData";

class KavrodUsers : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        kavtest::InstalledMachineTest::SetUp();
        ASSERT_EQ(users("--add bob").status, 0);
        ASSERT_EQ(users("--add alice --admin").status, 0);
    }
    void TearDown() override {
        KavPlat_SetProcessUser(nullptr);
        kavtest::InstalledMachineTest::TearDown();
    }
    ToolResult kavrodOn(const std::string& command, const std::string& args) {
        return run(kavrod() + " " + command + " --root " + quoted(root()) + " " + args);
    }
    ToolResult users(const std::string& args = "") { return kavrodOn("users", args); }
    // The printer's stored printer data, every value as bytes.
    std::string printerData() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDataKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "";
        std::string out;
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD chars = 256, size = 0;
            if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
                break;
            std::string data(size, '\0');
            chars = 256;
            RegEnumValueW(key, i, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                          &size);
            out += kavtest::utf8(name) + "=" + data + "\n";
        }
        RegCloseKey(key);
        return out;
    }
    static std::string find(HKEY key, const char16_t* value) {
        DWORD size = 0;
        if (RegQueryValueExW(key, value, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            std::string data(size, '\0');
            RegQueryValueExW(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
            return data;
        }
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            DWORD chars = 256;
            if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                return "";
            HKEY sub = nullptr;
            if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
                const std::string found = find(sub, value);
                RegCloseKey(sub);
                if (!found.empty())
                    return found;
            }
        }
    }
    // The count of pixels in the window colour (white) of a sheet's picture.
    static long windowPixels(const std::string& png) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
        long count = -1;
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            count = 0;
            const unsigned char* d = cairo_image_surface_get_data(s);
            for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
                for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                    const unsigned char* p = d + y * cairo_image_surface_get_stride(s) + 4 * x;
                    count += p[0] == 255 && p[1] == 255 && p[2] == 255;
                }
        }
        cairo_surface_destroy(s);
        return count;
    }
    // The value's bytes wherever the user's hive holds it below "Software"; "" when it
    // holds none.
    std::string hiveValue(const char16_t* user, const char16_t* value) {
        EXPECT_TRUE(KavPlat_SetProcessUser(user));
        HKEY key = nullptr;
        std::string found;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key) == ERROR_SUCCESS) {
            found = find(key, value);
            RegCloseKey(key);
        }
        KavPlat_SetProcessUser(nullptr);
        return found;
    }
};

TEST_F(KavrodUsers, InstallingUserIsTheFirstAdministratorAndOnlyAdministratorsChangeTheList) {
    ToolResult r = users();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "kavuser\t(administrator)\nbob\nalice\t(administrator)\n");

    struct Case {
        const char* command; // the command line after kavrod, ROOT standing for --root DIR
        int status;
        const char* out;
        const char* err; // a part of standard error
    } cases[] = {
        {"users ROOT --user bob --add carol", 1, "",
         "only an administrator of the machine adds and removes users"},
        {"--user bob users ROOT --remove alice", 1, "", "user \"bob\" is none"},
        {"users ROOT --user carol", 1, "", "no user \"carol\" on the machine root"},
        {"print ROOT --user carol x.txt", 1, "", "an administrator adds one with kavrod users --add carol"},
        {"users ROOT --add 'a/b'", 1, "", "cannot be a user's name"},
        {"users ROOT --add BOB", 1, "", "the machine has a user \"BOB\" already"},
        {"--user alice users ROOT --add carol", 0, "user \"carol\" added\n", ""},
        {"users ROOT --remove carol", 0, "user \"carol\" removed\n", ""},
        {"users ROOT --remove carol", 1, "", "no user \"carol\""},
        {"users ROOT --remove kavuser", 0, "user \"kavuser\" removed\n", ""},
        {"users ROOT --user alice --remove alice", 1, "", "the machine's last administrator and stays"},
        {"users ROOT --admin", 2, "", "--admin goes with --add"},
    };
    for (const Case& c : cases) {
        std::string command = c.command;
        command.replace(command.find("ROOT"), 4, "--root " + quoted(root()));
        r = run(kavrod() + " " + command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.command << "\n" << r.err;
    }
    r = users("--user alice");
    EXPECT_EQ(r.out, "bob\nalice\t(administrator)\n");
}

TEST_F(KavrodUsers, UserOfTheEnvironmentAndAUserWhoMayNotInstall) {
    ToolResult r = run("KAVROD_USER=bob " + kavrod() + " users --root " + quoted(root()) + " --add carol");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("user \"bob\" is none"), std::string::npos) << r.err;
    // --user wins over the environment.
    r = run("KAVROD_USER=bob " + kavrod() + " users --root " + quoted(root()) + " --user alice --add carol");
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string driver = file("C/Windows/System32/spool/drivers/x64/3/kavrodhk.dll");
    const auto written = fs::last_write_time(driver);
    r = kavrodOn("install", "--user bob");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("installing drivers and printers needs an administrator of the machine, and user "
                         "\"bob\" is none"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fs::last_write_time(driver), written) << "a refused install writes no file";
    r = kavrodOn("install", "--user alice");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(KavrodUsers, NewMachineRecordsTheInstallingUserAsItsAdministrator) {
    const std::string other = file("other-machine");
    ToolResult r = run(kavrod() + " install --root " + quoted(other) + " --user ada");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(kavrod() + " users --root " + quoted(other));
    EXPECT_EQ(r.out, "ada\t(administrator)\n");
    EXPECT_EQ(fs::status(other + "/registry.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The printer sheet of a user: the rows only an administrator may change are dimmed (the
// buttons that open their own dialogs, OK and Cancel stay usable), and OK stores nothing;
// an administrator's change is stored.
TEST_F(KavrodUsers, PrinterSheetOfAUserIsDimmedAndItsOkStoresNothing) {
    const std::string before = printerData();
    ASSERT_NE(before, "");
    writeHostFile(file("look.txt"), "expect \"Special Function 1\" disabled\n"
                                    "expect \"Account Mode\" disabled\n"
                                    "expect \"Owner Name\" disabled\n"
                                    "expect \"TrueType Font Substitution...\" enabled\n"
                                    "expect \"User Defined Paper...\" enabled\n"
                                    "picture look\nok\n");
    const std::string pictures = file("pictures");
    ToolResult r = kavrodOn("sheet", "--user bob --printer-sheet --script " + quoted(file("look.txt")) +
                                         " --png " + quoted(pictures));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("sheet closed")), "sheet closed with OK\n");
    EXPECT_EQ(printerData(), before) << "the user's OK stores no printer data";

    writeHostFile(file("change.txt"), "set \"Special Function 1\" on\nok\n");
    r = kavrodOn("sheet", "--user bob --printer-sheet --script " + quoted(file("change.txt")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("control \"Special Function 1\" on tab \"Init\" is disabled"), std::string::npos)
        << r.err;
    EXPECT_EQ(printerData(), before);

    r = kavrodOn("sheet", "--user alice --printer-sheet --script " + quoted(file("change.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(printerData(), before);
    r = kavrodOn("settings", "--printer-data");
    EXPECT_NE(r.out.find("{\"id\": 5153, \"name\": \"SPECIAL1\", \"value\": 1}"), std::string::npos);

    // The same tab as an administrator sees it: its edits, combo boxes and check box are
    // window-coloured fields, which the user's picture shows in the button face instead.
    writeHostFile(file("plain.txt"), "picture look\ncancel\n");
    r = kavrodOn("sheet", "--user alice --printer-sheet --script " + quoted(file("plain.txt")) + " --png " +
                              quoted(file("administrator")));
    ASSERT_EQ(r.status, 0) << r.err;
    const long user = windowPixels(pictures + "/02-look.png");
    const long administrator = windowPixels(file("administrator/02-look.png"));
    ASSERT_GT(user, 0);
    EXPECT_LT(user * 4, administrator) << "the user's picture shows the rows dimmed";
}

// The user-defined paper dialog of a user: the slots and the unit are shown, but the
// sizes, the names, Default and OK are dimmed, so nothing reaches the forms; an
// administrator may change them all.
TEST_F(KavrodUsers, UserPaperDialogOfAUserIsDimmed) {
    struct Case {
        const char* user;
        const char* changeable; // the state of the sizes, the names, Default and OK
    } cases[] = {{"bob", "disabled"}, {"alice", "enabled"}};
    for (const Case& c : cases) {
        std::string script = "tab Init\nclick \"User Defined Paper...\"\n"
                             "expect 1286 enabled\nexpect 1565 enabled\nexpect 1305 enabled\n";
        // Slot 0 holds its default name, so its name edit is one an administrator may change.
        for (const char* control : {"1010", "1011", "1014", "1204", "1304", "1306"})
            script += std::string("expect ") + control + " " + c.changeable + "\n";
        writeHostFile(file("paper.txt"), script + "cancel\ncancel\n");
        const ToolResult r = kavrodOn("sheet", std::string("--user ") + c.user +
                                                   " --printer-sheet --script " + quoted(file("paper.txt")));
        EXPECT_EQ(r.status, 0) << c.user << "\n" << r.err;
    }
}

// The registry check of a printer that does not name its spooler-side library: a user
// is told to ask an administrator and cannot repair it; an administrator is told to
// apply the properties, and the opening of the sheet repairs it.
TEST_F(KavrodUsers, RegistryCheckSpeaksToTheUsersRights) {
    {
        std::u16string name = u"KAV C3520", value = u"SPLUserModePrinterDriver";
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
        ASSERT_EQ(DeletePrinterDataW(printer, value.data()), DWORD(ERROR_SUCCESS));
        ClosePrinter(printer);
    }
    const std::string incomplete = "0x00000030\tKELPO Printer Driver\tThe settings of this printer are "
                                   "incomplete: the printer does not name its spooler-side library.\n";
    writeHostFile(file("cancel.txt"), "cancel\n");
    ToolResult r = kavrodOn("sheet", "--user bob --printer-sheet --script " + quoted(file("cancel.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string user = incomplete +
                             "0x00000030\tKELPO Printer Driver\tAsk an administrator to open the "
                             "properties of this printer once; that repairs its settings.\n";
    EXPECT_EQ(readHostFile(file("messageboxes.log")), user);
    EXPECT_EQ(printerData().find("SPLUserModePrinterDriver="), std::string::npos) << "a user repairs nothing";

    r = kavrodOn("sheet", "--user alice --printer-sheet --script " + quoted(file("cancel.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readHostFile(file("messageboxes.log")),
              user + incomplete +
                  "0x00000030\tKELPO Printer Driver\tOpen the properties of this printer and apply them "
                  "once; that repairs its settings.\n");
    EXPECT_NE(printerData().find("SPLUserModePrinterDriver="), std::string::npos);
}

// A user prints and opens the document sheet as before; what they keep (settings,
// favorites) goes to their own hive, and a password shows only as set.
TEST_F(KavrodUsers, UserPrintsAndKeepsSettingsInOwnHive) {
    const std::string before = printerData();
    const std::string administrators = hiveValue(u"kavuser", u"UserSettingInfo");
    ToolResult r = kavrodOn("print", "--user bob --set user_id=bobby --set password=4711 " +
                                         input("note.txt", "a note\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("printed: 1 page"), std::string::npos) << r.err;
    EXPECT_EQ(printerData(), before);
    EXPECT_NE(hiveValue(u"bob", u"UserSettingInfo"), "");
    EXPECT_EQ(hiveValue(u"kavuser", u"UserSettingInfo"), administrators)
        << "another user's hive is not touched";
    EXPECT_EQ(hiveValue(u"alice", u"UserSettingInfo"), "");

    r = kavrodOn("settings", "--user bob --printer-data");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"id\": 5129, \"name\": \"JOBUSERID\", \"value\": \"bobby\"}"), std::string::npos);
    EXPECT_NE(r.out.find("{\"id\": 5130, \"name\": \"JOBPASSWORD\", \"value\": \"set\"}"), std::string::npos);
    EXPECT_EQ(r.out.find("4711"), std::string::npos) << "no password's text is printed";
    r = kavrodOn("settings", "--printer-data");
    EXPECT_NE(r.out.find("{\"id\": 5130, \"name\": \"JOBPASSWORD\", \"value\": \"not set\"}"),
              std::string::npos);
    r = kavrodOn("settings", "--user bob --list");
    EXPECT_EQ(r.out.find("4711"), std::string::npos);

    // The document sheet of the user: a favorite added there is the user's alone.
    writeHostFile(file("favorite.txt"), "click \"Add...\"\ntype 1698 \"Bobs\"\nclick OK\nok\n");
    r = kavrodOn("sheet", "--user bob --script " + quoted(file("favorite.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("sheet closed")), "sheet closed with OK\n");
    EXPECT_EQ(printerData(), before);
    const std::string favorite = "Name = REG_SZ \"Bobs\"";
    EXPECT_NE(kavrodOn("registry", "--user bob").out.find(favorite), std::string::npos);
    EXPECT_EQ(kavrodOn("registry", "--user alice").out.find(favorite), std::string::npos);
    EXPECT_EQ(kavrodOn("registry", "").out.find(favorite), std::string::npos);
}

} // namespace
