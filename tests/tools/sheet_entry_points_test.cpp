// kavrod sheet with the system's own user-interface library: the document sheet's OK
// hands the application its record with the document-property file that carries the
// non-device data, and the printer sheet's OK shows the printer data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::quoted;
using kavtest::ToolResult;

class SheetEntryPoints : public kavtest::InstalledMachineTest {
protected:
    ToolResult sheet(const std::string& args) {
        return run(kavrod() + " sheet --root " + quoted(root()) + " --printer 'KAV C3520' " + args);
    }
    // The "QDF" files of the machine's temporary folder.
    std::vector<std::string> qdfFiles() const {
        std::vector<std::string> names;
        const fs::path folder = file("C/Windows/Temp");
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().rfind("QDF", 0) == 0)
                    names.push_back(e.path().filename().string());
        return names;
    }
    // The JSON line of the setting in kavrod's output, empty when there is none.
    static std::string settingLine(const std::string& out, int id) {
        const std::string key = "{\"id\": " + std::to_string(id) + ",";
        const size_t at = out.find(key);
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    }
    static const inline std::u16string kDataKey =
        u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\KAV C3520\\PrinterDriverData";
    // Whether the printer's stored printer data record exists.
    bool printerDataStored() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDataKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        const bool stored =
            RegQueryValueExW(key, u"PrinterDataSize", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return stored;
    }
    void forgetPrinterData() {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDataKey.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        RegDeleteValueW(key, u"PrinterDataSize");
        RegCloseKey(key);
    }
};

// OK on an application's sheet: the saved record is the 1548 bytes the application got,
// setting 374 names the new "QDF" file of the temporary folder and 439 is 1. On the
// user's defaults the non-device data stay in the printer data: 439 is 0, no file.
TEST_F(SheetEntryPoints, TheDocumentSheetsOkNamesItsFile) {
    struct Case {
        const char* args;
        bool file;
    } cases[] = {{"", true}, {"--user-default", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string& name : qdfFiles())
            fs::remove(file("C/Windows/Temp/" + name));
        const std::string saved = file("saved.devmode");
        const ToolResult r = sheet(std::string(c.args) + " --save-devmode " + quoted(saved));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.substr(r.err.rfind("sheet closed")), "sheet closed with OK\n");
        EXPECT_EQ(fs::file_size(saved), 1548u);
        const std::vector<std::string> files = qdfFiles();
        if (c.file) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(settingLine(r.out, 374),
                      "{\"id\": 374, \"value\": \"C:\\\\Windows\\\\Temp\\\\" + files[0] + "\"}");
            EXPECT_EQ(settingLine(r.out, 439), "{\"id\": 439, \"name\": \"DOCPROPTYPE\", \"value\": 1}");
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_EQ(settingLine(r.out, 374), "{\"id\": 374, \"value\": \"\"}");
            EXPECT_EQ(settingLine(r.out, 439), "{\"id\": 439, \"name\": \"DOCPROPTYPE\", \"value\": 0}");
        }
    }
}

// The printer sheet through PrinterProperties, opened as its administrator opens it:
// Cancel writes and prints nothing; OK writes the printer data back and prints them as
// kavrod settings --printer-data shows them afterwards.
TEST_F(SheetEntryPoints, ThePrinterSheetsOkShowsItsPrinterData) {
    ASSERT_NO_FATAL_FAILURE(forgetPrinterData());
    writeHostFile(file("cancel.txt"), "cancel\n");
    ToolResult r = sheet("--printer-sheet --script " + quoted(file("cancel.txt")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("sheet closed")), "sheet closed with Cancel\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(printerDataStored());

    r = sheet("--printer-sheet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(r.err.rfind("sheet closed")), "sheet closed with OK\n");
    EXPECT_TRUE(printerDataStored());
    const ToolResult data =
        run(kavrod() + " settings --root " + quoted(root()) + " --printer 'KAV C3520' --printer-data");
    ASSERT_EQ(data.status, 0) << data.err;
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.out, data.out);
}

// Without a script every page is shown in turn: the document sheet's five tabs and the
// printer sheet's two, each pictured under its title.
TEST_F(SheetEntryPoints, EveryPageOfBothSheetsIsPictured) {
    struct Case {
        const char* args;
        std::vector<std::string> pictures;
    } cases[] = {
        {"", {"01-Paper.png", "02-Output.png", "03-Graphics.png", "04-Stamp.png", "05-Detail.png"}},
        {"--printer-sheet", {"01-Init.png", "02-Options.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string folder = file(std::string("pictures") + c.args);
        const ToolResult r = sheet(std::string(c.args) + " --png " + quoted(folder));
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) {
            names.push_back(e.path().filename().string());
            EXPECT_GT(fs::file_size(e.path()), 2000u) << names.back();
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.pictures);
    }
}

} // namespace
