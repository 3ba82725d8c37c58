// kavrod print with the settings of the print-type dialogs and the margin sheet: the
// job-control head names the print type and the box and carries the secure-print password
// given, and a binding margin moves the pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/run_tool.h"
#include "winapi/kavplat.h"

namespace {

using Result = kavtest::ToolResult;
using kavtest::quoted;

class KavrodPrintTypes : public kavtest::InstalledMachineTest {
protected:
    // The printer's bytes of a one-page job printed with the options.
    std::string printed(const std::string& options) {
        const std::string one = input("one.json", R"({"pages": [{}]})");
        const std::string out = file("job.prn");
        const Result r = print(options + " --output " + quoted(out) + " " + one);
        EXPECT_EQ(r.status, 0) << r.err;
        return readHostFile(out);
    }
    // The head line of the printer's bytes that begins with `start`, as kavrod dump shows
    // it; "" when there is none.
    std::string headLine(const std::string& options, const std::string& start) {
        const std::string out = file("head.prn");
        const std::string one = input("one.json", R"({"pages": [{}]})");
        const Result r = print(options + " --output " + quoted(out) + " " + one);
        EXPECT_EQ(r.status, 0) << r.err;
        const Result dump = run(kavrod() + " dump " + quoted(out));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("head") && j["head"].get<std::string>().starts_with(start))
                return j["head"];
        }
        return {};
    }
    std::string passwordLine(const std::string& options) {
        return headLine("--set print_type=secure " + options, "@PJL SET JOBATTR=\"@JOPW=");
    }
    // The Secure Print dialog of the document sheet stores the user ID and the password.
    void storeInSecurePrintDialog(const std::string& password) {
        const std::string script =
            input("secure.ui",
                  "set 1699 \"Secure Print\"\nclick 3833\nset 1549 ann\nset 1550 " + password + "\nok\nok\n");
        const Result r =
            run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' --script " + script);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Whether a value of the user's own printer key holds the text (UTF-16), as the
    // driver stored it: kavrod shows a password only as set or not set.
    bool userKeyHolds(std::u16string_view text) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Solvi Dalmor\\KAV Printer Driver", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        const std::string wanted(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        bool found = false;
        WCHAR printer[64];
        for (DWORD i = 0; !found; ++i) {
            DWORD chars = 64;
            if (RegEnumKeyExW(key, i, printer, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            HKEY sub = nullptr;
            if (RegOpenKeyExW(key, printer, 0, KEY_READ, &sub) != ERROR_SUCCESS)
                continue;
            for (DWORD v = 0; !found; ++v) {
                WCHAR name[256];
                DWORD nameChars = 256, size = 0;
                if (RegEnumValueW(sub, v, name, &nameChars, nullptr, nullptr, nullptr, &size) !=
                    ERROR_SUCCESS)
                    break;
                std::string data(size, '\0');
                nameChars = 256;
                RegEnumValueW(sub, v, name, &nameChars, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(data.data()), &size);
                found = data.find(wanted) != std::string::npos;
            }
            RegCloseKey(sub);
        }
        RegCloseKey(key);
        return found;
    }
    // The value of a printer-data setting as the driver reads it for the user.
    nlohmann::json printerData(int id) {
        const Result r =
            run(kavrod() + " settings --root " + quoted(root()) + " --printer 'KAV C3520' --printer-data");
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("id", 0) == id)
                return j["value"];
        }
        return nullptr;
    }
    // The page matrices ("Aa") of the printer's bytes as kavrod dump shows them.
    std::vector<nlohmann::json> matrices(const std::string& options) {
        const std::string out = file("pages.prn");
        const std::string one = input("one.json", R"({"pages": [{}]})");
        EXPECT_EQ(print(options + " --output " + quoted(out) + " " + one).status, 0);
        const Result dump = run(kavrod() + " dump " + quoted(out));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> found;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
            const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("op", "") == "Aa")
                found.push_back(j["matrix"]);
        }
        return found;
    }
};

TEST_F(KavrodPrintTypes, TheHeadNamesThePrintTypeAndTheBox) {
    const std::string secure = printed("--set print_type=secure");
    EXPECT_NE(secure.find("@JOBK=SECURE"), std::string::npos);
    EXPECT_NE(secure.find("@JOPW="), std::string::npos);
    EXPECT_EQ(secure.find("@BOXN="), std::string::npos);

    const std::string mailbox = printed("--set print_type=mailbox --set 435=12");
    EXPECT_NE(mailbox.find("\"@JOBK=BOX\""), std::string::npos);
    EXPECT_NE(mailbox.find("\"@BOXN=12\""), std::string::npos);

    const std::string normal = printed("");
    EXPECT_EQ(normal.find("@JOBK="), std::string::npos);
}

// The password of --set reaches the printer after @JOPW=, by name or by id. A user who
// never gave one sends an empty one, as the dialog allows; each one given stays for the
// user's next jobs.
TEST_F(KavrodPrintTypes, TheSecurePrintPasswordOfSetIsSentAfterJopw) {
    const struct {
        const char* options;
        const char* sent;
    } cases[] = {
        {"", ""},
        {"--set password=4711", "4711"},
        {"", "4711"},
        {"--set 5130=0815", "0815"},
        {"--set password=7", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordLine(c.options), std::string("@PJL SET JOBATTR=\"@JOPW=") + c.sent + "\"")
            << c.options;
}

// A password the Secure Print dialog would not take is refused before the job, in words
// that do not repeat it; nothing reaches the printer.
TEST_F(KavrodPrintTypes, ASecurePrintPasswordTheDialogWouldNotTakeIsRefused) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    for (const char* password : {"47115", "47a1", "4\\n71", "-471"}) {
        const Result r =
            print(std::string("--set print_type=secure --set 'password=") + password + "' " + one);
        EXPECT_EQ(r.status, 1) << password;
        EXPECT_NE(r.err.find("--set password: the secure-print password, setting 5130"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("takes at most 4 digits 0-9"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
    }
    const Result tooLong = print("--set print_type=secure --set password_long=1234567890123 " + one);
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_NE(tooLong.err.find("takes at most 12 digits"), std::string::npos) << tooLong.err;
    EXPECT_FALSE(std::filesystem::exists(file("ports/KAVPORT1")));
}

// Once the sheet's Secure Print dialog has stored a password, a later --set password is
// the one sent; it is kept for the user's later jobs as the dialog keeps it (the short
// form as typed, the long one scrambled and in base64).
TEST_F(KavrodPrintTypes, APasswordOfSetReplacesTheOneTheSecurePrintDialogStored) {
    ASSERT_NO_FATAL_FAILURE(storeInSecurePrintDialog("1234"));
    EXPECT_EQ(passwordLine(""), "@PJL SET JOBATTR=\"@JOPW=1234\"");
    EXPECT_EQ(passwordLine("--set password=4711"), "@PJL SET JOBATTR=\"@JOPW=4711\"");
    EXPECT_EQ(passwordLine(""), "@PJL SET JOBATTR=\"@JOPW=4711\"");
    EXPECT_EQ(printerData(5130), "set");
    EXPECT_TRUE(userKeyHolds(u"4711"));
    EXPECT_EQ(printerData(5129), "ann");
    // "123456" XOR "kvdj" in base64.
    EXPECT_EQ(passwordLine("--set password_long=123456"), "@PJL SET JOBATTR=\"@JOPW=4711\"");
    EXPECT_EQ(printerData(5159), "set");
    EXPECT_TRUE(userKeyHolds(u"WkRXXl5A"));
}

// A printer-wide setting of the printer data never reaches a job from its settings: --set
// of one is refused, not dropped.
TEST_F(KavrodPrintTypes, APrinterWideSettingOfThePrinterDataIsRefused) {
    const std::string one = input("one.json", R"({"pages": [{}]})");
    const Result r = print("--set owner_name=Ann " + one);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--set owner_name: setting 5121"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("printer-wide setting of its printer data"), std::string::npos) << r.err;
}

// With the trace logs on, the passwords of a secure print are in none of them.
TEST_F(KavrodPrintTypes, TheSecurePrintPasswordNeverReachesTheTraceLogs) {
    for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
        writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\nLOG=0x3\r\n");
    EXPECT_EQ(passwordLine("--set password=9731 --set password_long=864208642086"),
              "@PJL SET JOBATTR=\"@JOPW=9731\"");
    std::string logs;
    for (const char16_t* log :
         {u"c:\\DEBUG_LOG\\WINNT\\DDI_UM_TRACE_LOG.txt", u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt"})
        if (hostFileExists(host(log)))
            logs += readHostFile(host(log));
    if (hostFileExists(file("debugger.log")))
        logs += readHostFile(file("debugger.log"));
    EXPECT_NE(logs.find("IN <<DrvSplStartDoc"), std::string::npos) << "the trace log is not on";
    for (const char* password : {"9731", "864208642086"})
        EXPECT_EQ(logs.find(password), std::string::npos) << password;
}

TEST_F(KavrodPrintTypes, ABindingMarginOfTenMillimetresOnTheLeftMovesThePage) {
    const std::vector<nlohmann::json> plain = matrices("");
    const std::vector<nlohmann::json> bound =
        matrices("--set binding_edge=Left --set shift_image=On --set front_margin=100");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(bound.size(), 1u);
    // The page starts 10 mm (28.35 points) from the left edge and is made smaller to fit.
    EXPECT_NEAR(bound[0]["dx"].get<double>(), 28.3465, 0.01);
    EXPECT_LT(bound[0]["m11"].get<double>(), plain[0]["m11"].get<double>());
    EXPECT_EQ(bound[0]["dy"], plain[0]["dy"]);
}

} // namespace
