// kavrod install registers a driver and creates a printer (the sample, or a printer for
// a given model file and its base file), and kavrod printers lists the printers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf16;
using kavtest::utf8;

const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string dddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";
constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

using ToolRun = kavtest::ToolResult;

ToolRun run(const std::string& command) {
    return kavtest::runTool(command);
}

std::string quoted(const fs::path& p) {
    return kavtest::quoted(p.string());
}

// What the platform says of one printer of a machine made by kavrod.
struct PrinterView {
    bool found = false;
    std::u16string port, driver, dataFile;
};

class KavrodPrinters : public kavtest::MachineTest {
protected:
    fs::path machine() const { return fs::path(root()) / "machine"; }

    ToolRun kav(const std::string& args) const {
        return run(kavrod + " " + args + " --root " + quoted(machine()));
    }
    // The same with standard error kept apart.
    ToolRun kavApart(const std::string& args) const {
        return kavtest::runTool(kavrod + " " + args + " --root " + quoted(machine()),
                                (fs::path(root()) / "stderr.txt").string());
    }

    // The names kavrod printers lists; the one marked the default goes to shownDefault
    // ("" when none is).
    std::vector<std::string> printers(std::string* shownDefault = nullptr) const {
        ToolRun r = kav("printers");
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> names;
        std::string marked;
        const std::string mark = "\t(default)";
        size_t start = 0;
        for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = r.out.substr(start, end - start);
            if (line.ends_with(mark)) {
                line.resize(line.size() - mark.size());
                EXPECT_EQ(marked, "") << "one default printer";
                marked = line;
            }
            names.push_back(line);
        }
        EXPECT_EQ(start, r.out.size()) << "every name ends its line";
        if (shownDefault)
            *shownDefault = marked;
        return names;
    }

    // The printer kavrod printers marks the default, "" when none.
    std::string shownDefault() const {
        std::string marked;
        printers(&marked);
        return marked;
    }

    // Runs `work` on the registry of the machine kavrod made, then returns to the
    // fixture's machine.
    void inMachine(const std::function<void()>& work) const {
        ASSERT_TRUE(KavPlat_SetMachineRoot(machine().string().c_str()));
        work();
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    }

    // Writes the user's "Device" value ("" deletes it), as Windows keeps the default printer.
    void writeDevice(const std::u16string& device) const {
        inMachine([&] {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, nullptr,
                                      0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            if (device.empty())
                RegDeleteValueW(key, u"Device");
            else
                EXPECT_EQ(RegSetValueExW(key, u"Device", 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(device.c_str()),
                                         DWORD((device.size() + 1) * 2)),
                          ERROR_SUCCESS);
            RegCloseKey(key);
        });
    }

    // Deletes a printer's key with everything below it, as a printer that is gone.
    void deletePrinter(const std::u16string& name) const {
        std::function<void(const std::u16string&)> remove = [&](const std::u16string& path) {
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
            std::vector<std::u16string> subkeys;
            WCHAR sub[256];
            for (DWORD length = 256; RegEnumKeyExW(key, DWORD(subkeys.size()), sub, &length, nullptr, nullptr,
                                                   nullptr, nullptr) == ERROR_SUCCESS;
                 length = 256)
                subkeys.emplace_back(sub, length);
            RegCloseKey(key);
            for (const std::u16string& s : subkeys)
                remove(path + u"\\" + s);
            ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str()), ERROR_SUCCESS);
        };
        inMachine([&] { remove(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + name); });
    }

    // The sample printer (the default, as the first printer) and "Front Desk" of the same
    // model.
    void installTwoPrinters() const {
        ToolRun r = kav("install");
        ASSERT_EQ(r.status, 0) << r.out;
        const fs::path models = fs::path(root()) / "models";
        fs::create_directories(models);
        fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVC3520.DDD", models / "Office.DDD");
        fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVBASE.DDD", models / "KAVBASE.DDD");
        r = kav("install --model " + quoted(models / "Office.DDD") + " --printer 'Front Desk'");
        ASSERT_EQ(r.status, 0) << r.out;
    }

    // The printer whose settings kavrod settings (without --printer) prints: its
    // DEVICENAME; the failure's text when it fails.
    std::string settingsPrinter() const {
        ToolRun r = kav("settings");
        const std::string key = "{\"id\": 1, \"name\": \"DEVICENAME\", \"value\": \"";
        const size_t at = r.out.find(key);
        if (r.status != 0 || at == std::string::npos)
            return "failed: " + r.out;
        const size_t begin = at + key.size();
        return r.out.substr(begin, r.out.find('"', begin) - begin);
    }

    // A drawing script of one empty page in the test's folder.
    std::string onePage() const {
        const fs::path script = fs::path(root()) / "one.json";
        std::ofstream(script) << R"({"pages": [{}]})";
        return quoted(script);
    }

    // Reads the printer through the platform in the machine kavrod made, then returns
    // to the fixture's machine.
    PrinterView view(const char16_t* name) const {
        PrinterView v;
        EXPECT_TRUE(KavPlat_SetMachineRoot(machine().string().c_str()));
        std::u16string n = name;
        HANDLE h = nullptr;
        if (OpenPrinterW(n.data(), &h, nullptr)) {
            v.found = true;
            DWORD needed = 0;
            GetPrinterW(h, 2, nullptr, 0, &needed);
            std::vector<BYTE> block(needed);
            if (GetPrinterW(h, 2, block.data(), needed, &needed)) {
                PRINTER_INFO_2W info;
                std::memcpy(&info, block.data(), sizeof info);
                v.port = info.pPortName ? info.pPortName : u"";
                v.driver = info.pDriverName ? info.pDriverName : u"";
            }
            GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
            block.assign(needed, 0);
            if (GetPrinterDriverW(h, nullptr, 2, block.data(), needed, &needed)) {
                DRIVER_INFO_2W info;
                std::memcpy(&info, block.data(), sizeof info);
                v.dataFile = info.pDataFile ? info.pDataFile : u"";
            }
            ClosePrinter(h);
        }
        EXPECT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        return v;
    }

    fs::path driverDir() const { return machine() / "C/Windows/System32/spool/drivers/x64/3"; }

    // Compiles a one-header model source with dddc into `folder`.
    fs::path compileModel(const fs::path& folder, const std::string& file, const std::string& base) const {
        fs::create_directories(folder);
        const fs::path source = folder / (file + ".json");
        std::ofstream(source) << R"({"header": {"title": "Test", "version": "Version:1.00.0001", )"
                              << R"("formatVersion": "0x1600", "model": "KAV Test", "base": ")" << base
                              << "\"}}";
        const fs::path model = folder / file;
        ToolRun r = run(dddc + " -o " + quoted(model) + " " + quoted(source));
        EXPECT_EQ(r.status, 0) << r.out;
        return model;
    }
};

TEST_F(KavrodPrinters, InstallCreatesTheSamplePrinterOnce) {
    ToolRun r = kav("install --verbose");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("printer KAV C3520 on KAVPORT1:\ndefault printer KAV C3520\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(printers(), std::vector<std::string>{"KAV C3520"});
    PrinterView v = view(u"KAV C3520");
    ASSERT_TRUE(v.found);
    EXPECT_EQ(utf8(v.port), "KAVPORT1:");
    EXPECT_EQ(utf8(v.driver), "KAV C3520");
    EXPECT_EQ(v.dataFile, std::u16string(kDriverDir) + u"KAVC3520.DDD");
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "KAVC3520.DDD"));

    // The printer's initialisation names the spooler-side library and adds the
    // description's papers that the spooler lacks: the five user-defined sizes.
    EXPECT_NE(
        r.out.find("\nspooler-side library kavrodhm.dll\nform User Defined1 added\nform User Defined2 added\n"
                   "form User Defined3 added\nform User Defined4 added\nform User Defined5 added\n"),
        std::string::npos)
        << r.out;

    ToolRun reg = kav("registry");
    for (const char* line :
         {"Driver = REG_SZ \"kavrodhk.dll\"", "Data File = REG_SZ \"KAVC3520.DDD\"",
          "Configuration File = REG_SZ \"kavrodhu.dll\"", "SupportJobOwnerTool = REG_DWORD 0", "PRNID = ",
          "User Defined1 = ", "User Defined2 = ", "User Defined3 = ", "User Defined4 = ", "User Defined5 = "})
        EXPECT_NE(reg.out.find(line), std::string::npos) << line;

    // A second install keeps the printer and what it holds.
    EXPECT_TRUE(KavPlat_SetMachineRoot(machine().string().c_str()));
    {
        std::u16string name = u"KAV C3520", value = u"PRNID";
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
        DWORD id = 42;
        EXPECT_EQ(SetPrinterDataW(h, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&id), 4),
                  DWORD(ERROR_SUCCESS));
        ClosePrinter(h);
        // A form the upgrade of the printer adds again.
        HKEY forms = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms", 0,
                                KEY_SET_VALUE, &forms),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueW(forms, u"User Defined3"), ERROR_SUCCESS);
        RegCloseKey(forms);
    }
    EXPECT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    r = kav("install --verbose");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("printer KAV C3520 exists"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("printer KAV C3520 exists\nform User Defined3 added\n"), std::string::npos) << r.out;
    EXPECT_EQ(printers(), std::vector<std::string>{"KAV C3520"});
    EXPECT_TRUE(KavPlat_SetMachineRoot(machine().string().c_str()));
    {
        std::u16string name = u"KAV C3520", value = u"PRNID";
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
        DWORD id = 0, type = 0, needed = 0;
        EXPECT_EQ(GetPrinterDataW(h, value.data(), &type, reinterpret_cast<LPBYTE>(&id), 4, &needed),
                  DWORD(ERROR_SUCCESS));
        EXPECT_EQ(id, 42u);
        ClosePrinter(h);
    }
    EXPECT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
}

// Install says where the machine root is and, in one line, what became of the printer:
// installed or upgraded, its model file, whether it is the default printer and keeps its
// printed jobs. --verbose prints each file copied and each step before the same lines.
TEST_F(KavrodPrinters, InstallSaysWhereTheMachineIsAndWhatBecameOfThePrinter) {
    const fs::path models = fs::path(root()) / "models";
    fs::create_directories(models);
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD", models / "KAVF200.DDD");
    const std::string where = "machine root " + machine().string() + "\n";
    const std::string fax = " --model " + quoted(models / "KAVF200.DDD");
    struct Case {
        std::string args;
        const char* printer;
    };
    const Case cases[] = {
        {"install", "printer \"KAV C3520\" installed (model KAVC3520.DDD), the default printer\n"},
        {"install --keep-printed-jobs", "printer \"KAV C3520\" upgraded (model KAVC3520.DDD), the default "
                                        "printer, keeps its printed jobs\n"},
        {"install --keep-printed-jobs" + fax,
         "printer \"KAVF200\" installed (model KAVF200.DDD), keeps its printed jobs\n"},
        {"install" + fax, "printer \"KAVF200\" upgraded (model KAVF200.DDD)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = kavApart(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, where + c.printer);
    }

    const ToolRun r = kavApart("install --verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("installed C:\\Windows\\System32\\spool\\drivers\\x64\\3\\", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\ndriver KAV C3520 with KAVC3520.DDD\nprinter KAV C3520 exists\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(r.out.ends_with("\n" + where +
                                "printer \"KAV C3520\" upgraded (model KAVC3520.DDD), the default printer\n"))
        << r.out;
}

TEST_F(KavrodPrinters, InstallModelFromTheBuiltSamples) {
    // The sample pair copied to a folder of its own, the model under another name.
    const fs::path source = fs::path(root()) / "models";
    fs::create_directories(source);
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVC3520.DDD", source / "Office.DDD");
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVBASE.DDD", source / "KAVBASE.DDD");
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD", source / "KAVF200.DDD");

    ToolRun r = kav("install --model " + quoted(source / "Office.DDD") + " --printer 'Front Desk'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "Office.DDD"));
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "KAVBASE.DDD"));
    PrinterView v = view(u"Front Desk");
    ASSERT_TRUE(v.found);
    EXPECT_EQ(utf8(v.driver), "Front Desk");
    EXPECT_EQ(v.dataFile, std::u16string(kDriverDir) + u"Office.DDD");
    EXPECT_FALSE(view(u"KAV C3520").found) << "the model is installed instead of the sample";

    // Without --printer the printer is named after the file; a model without a base
    // file needs none.
    r = kav("install --model=" + quoted(source / "KAVF200.DDD"));
    ASSERT_EQ(r.status, 0) << r.out;
    v = view(u"KAVF200");
    EXPECT_EQ(v.dataFile, std::u16string(kDriverDir) + u"KAVF200.DDD");
    EXPECT_EQ(printers(), (std::vector<std::string>{"Front Desk", "KAVF200"}));

    // Again: the printers stay as they are.
    r = kav("install --model " + quoted(source / "Office.DDD") + " --printer 'Front Desk'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nprinter \"Front Desk\" upgraded (model Office.DDD), the default printer\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(printers(), (std::vector<std::string>{"Front Desk", "KAVF200"}));
}

// The shipped models are named by --list-models and installed by their model name (or
// file name); every new printer gets a port of its own, so that each one's print reaches
// its own port file, and a printer installed again keeps its port.
TEST_F(KavrodPrinters, ShippedModelsInstallByNameEachOnAPortOfItsOwn) {
    ToolRun r = kav("install --list-models");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "KAV C3520\tKAVC3520.DDD\nKAV C7540\tKAVC7540.DDD\nKAV F200 Fax\tKAVF200.DDD\n"
                     "KAV M2020\tKAVM2020.DDD\n");
    EXPECT_FALSE(fs::exists(machine())) << "listing makes no machine root";

    ASSERT_EQ(kav("install").status, 0);
    r = kav("install --model 'kav m2020'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("printer \"KAV M2020\" installed (model KAVM2020.DDD)"), std::string::npos) << r.out;
    r = kav("install --model kavc7540.ddd");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "KAVC7BAS.DDD")) << "the base file the model names";
    ASSERT_EQ(kav("install --model 'KAV M2020'").status, 0); // again: kept as it is
    const std::pair<std::u16string, std::string> ports[] = {
        {u"KAV C3520", "KAVPORT1"}, {u"KAV M2020", "KAVPORT2"}, {u"KAVC7540", "KAVPORT3"}};
    for (const auto& [printer, port] : ports) {
        SCOPED_TRACE(port);
        const PrinterView v = view(printer.c_str());
        ASSERT_TRUE(v.found);
        EXPECT_EQ(utf8(v.port), port + ":");
    }

    const fs::path page = fs::path(root()) / "page.json";
    writeHostFile(page.string(), R"({"pages": [{}]})");
    for (const auto& [printer, port] : ports) {
        SCOPED_TRACE(port);
        r = kav("print --printer " + kavtest::quoted(utf8(printer)) + " " + quoted(page));
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("/ports/" + port + "\n"), std::string::npos) << r.out;
        EXPECT_GT(fs::file_size(machine() / "ports" / port), 0u);
    }

    r = kav("install --model 'KAV Nothing'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no model file KAV Nothing and no shipped model of that name (kavrod install "
                         "--list-models names them)"),
              std::string::npos)
        << r.out;
}

TEST_F(KavrodPrinters, InstallModelCompiledByDddc) {
    const fs::path folder = fs::path(root()) / "compiled";
    // The base name is ANSI text of the machine's code page (1252): "é" is one byte.
    const fs::path model = compileModel(folder, "Mini.DDD", "Basé.ddd");
    ASSERT_TRUE(fs::is_regular_file(folder / "Basé.ddd"));
    ToolRun r = kav("install --model " + quoted(model));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "Mini.DDD"));
    EXPECT_TRUE(fs::is_regular_file(driverDir() / "Basé.ddd"));
    EXPECT_EQ(printers(), std::vector<std::string>{"Mini"});
    EXPECT_EQ(view(u"Mini").dataFile, std::u16string(kDriverDir) + u"Mini.DDD");
}

// A bad --model is refused before anything is written: no machine root is made, and
// an existing one keeps its files and keys as they were (the driver files were copied
// before the model was looked at).
TEST_F(KavrodPrinters, InstallModelRefusals) {
    const fs::path folder = fs::path(root()) / "bad";
    const fs::path good = compileModel(folder, "Good.DDD", "GOODBASE.DDD");
    fs::remove(folder / "GOODBASE.DDD");

    // Copies of the good model with another base name patched into the header.
    auto patched = [&](const std::string& file, const std::string& base) {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::memset(&bytes[160], 0, 64);
        std::memcpy(&bytes[160], base.data(), base.size());
        std::ofstream(folder / file, std::ios::binary) << bytes;
        return folder / file;
    };
    std::ofstream(folder / "Short.DDD", std::ios::binary) << std::string(100, 'x');
    std::ofstream(folder / "Zero.DDD", std::ios::binary) << std::string(300, '\0');
    std::ofstream(folder / "Model.txt", std::ios::binary) << std::string(300, '\0');
    std::ofstream(folder / "JUNK.DDD", std::ios::binary) << std::string(300, 'x');
    std::ofstream(folder / "Text.DDD", std::ios::binary)
        << std::string(100, 'x') + ":1.2.3\n" + std::string(200, 'x');
    fs::create_directories(folder / "Dir.DDD");
    fs::create_symlink("/dev/zero", folder / "Device.DDD");
    struct Case {
        fs::path model;
        const char* message;
    };
    const Case cases[] = {
        {good, "the base file \"GOODBASE.DDD\" that Good.DDD names is not in"},
        {patched("Up.DDD", "..\\KAVC3520.DDD"), "not a plain file name"},
        {patched("Slash.DDD", "sub/BASE.DDD"), "not a plain file name"},
        {patched("Dots.DDD", ".."), "not a plain file name"},
        {patched("JunkBase.DDD", "JUNK.DDD"), "cannot install the base file"},
        {folder / "Short.DDD", "too short"},
        {folder / "Zero.DDD", "no device description file"},
        {folder / "Text.DDD", "no device description file"},
        {folder / "Model.txt", ".DDD"},
        {folder / "Missing.DDD", "no model file"},
        {folder / "Dir.DDD", "Is a directory"},
        {folder / "Device.DDD", "Not a regular file"},
    };
    auto refuseAll = [&] {
        for (const Case& c : cases) {
            ToolRun r = kav("install --model " + quoted(c.model));
            EXPECT_EQ(r.status, 1) << c.model << ": " << r.out;
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.model << ": " << r.out;
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    };
    refuseAll();
    EXPECT_FALSE(fs::exists(machine())) << "no machine root is made for a refused model";

    ASSERT_EQ(kav("install").status, 0);
    // Every file of the machine with its size and time, and every key and value.
    auto state = [&] {
        std::string files;
        for (const auto& entry : fs::recursive_directory_iterator(machine()))
            if (entry.is_regular_file())
                files += entry.path().string() + " " + std::to_string(entry.file_size()) + " " +
                         std::to_string(entry.last_write_time().time_since_epoch().count()) + "\n";
        return files + kav("registry").out;
    };
    const std::string before = state();
    refuseAll();
    EXPECT_EQ(state(), before);

    EXPECT_EQ(kav("install --printer Lonely").status, 2);
    EXPECT_EQ(kav("install --model").status, 2);
    EXPECT_EQ(kav("install extra").status, 2);
}

// A printer name that the spooler refuses, or that no list can show on one line, is
// refused in words before a driver key is made for it (the driver was registered under
// the name first, and the refusal came as "error 87" or "error 1801").
TEST_F(KavrodPrinters, RefusedPrinterNamesSayWhyAndLeaveNoDriver) {
    const fs::path source = fs::path(root()) / "models";
    fs::create_directories(source);
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD", source / "KAVF200.DDD");
    struct Case {
        std::string name;
        const char* why;
    };
    const Case cases[] = {
        {"Front\nDesk", "holds a line break"},
        {"Tab\there", "holds a control character"},
        {"Front,Desk", "holds a ','"},
        {"Front\\Desk", "holds a '\\'"},
        {std::string(221, 'n'), "has 221 characters; the spooler takes at most 220"},
        {"B\xfcro", "is not UTF-8 text (byte 0xFC at offset 1)"},
        {"Caf\xc3", "is not UTF-8 text (byte 0xC3 at offset 3)"},
        {"\xed\xa0\x80", "is not UTF-8 text (byte 0xED at offset 0)"}, // a surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ToolRun r = kav("install --model " + quoted(source / "KAVF200.DDD") + " --printer " +
                        kavtest::quoted(c.name));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.why), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("error "), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    ASSERT_EQ(kav("install").status, 0);
    const ToolRun reg = kav("registry");
    EXPECT_EQ(reg.out.find("Version-3\\Front"), std::string::npos) << "no driver key of a refused name";
    EXPECT_EQ(printers(), std::vector<std::string>{"KAV C3520"});

    // The longest name the spooler takes, and UTF-8 text, are taken.
    const std::string longest(220, 'n');
    for (const std::string& name : {longest, std::string("B\xc3\xbcro 2/3")}) {
        ToolRun r =
            kav("install --model " + quoted(source / "KAVF200.DDD") + " --printer " + kavtest::quoted(name));
        EXPECT_EQ(r.status, 0) << r.out;
    }
    EXPECT_EQ(printers(), (std::vector<std::string>{"KAV C3520", longest, "B\xc3\xbcro 2/3"}));
    EXPECT_TRUE(view(u"B\u00fcro 2/3").found);
}

TEST_F(KavrodPrinters, PrintersNeedsAMachine) {
    ToolRun r = run(kavrod + " printers --root " + quoted(fs::path(root()) / "nothing"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no machine root"), std::string::npos) << r.out;
    ASSERT_EQ(kav("install").status, 0);
    EXPECT_EQ(kav("printers extra").status, 2);
}

// ---- The default printer ----

TEST_F(KavrodPrinters, InstallMakesANewPrinterTheDefaultOfAMachineWithoutOne) {
    ToolRun r = kav("install");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nprinter \"KAV C3520\" installed (model KAVC3520.DDD), the default printer\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(shownDefault(), "KAV C3520");

    // A second printer leaves the default as it is.
    const fs::path models = fs::path(root()) / "models";
    fs::create_directories(models);
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVF200.DDD", models / "KAVF200.DDD");
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVC3520.DDD", models / "Office.DDD");
    fs::copy_file(fs::path(KAV_DRIVER_FILES_DIR) / "KAVBASE.DDD", models / "KAVBASE.DDD");
    r = kav("install --verbose --model " + quoted(models / "KAVF200.DDD"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("default printer"), std::string::npos) << r.out;
    EXPECT_EQ(shownDefault(), "KAV C3520");

    // Without a default, a printer that exists is not made it; a new one is.
    writeDevice(u"");
    r = kav("install --verbose");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("default printer"), std::string::npos) << r.out;
    EXPECT_EQ(shownDefault(), "");
    r = kav("install --model " + quoted(models / "Office.DDD") + " --printer 'Front Desk'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nprinter \"Front Desk\" installed (model Office.DDD), the default printer\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(printers(), (std::vector<std::string>{"KAV C3520", "KAVF200", "Front Desk"}));
    EXPECT_EQ(shownDefault(), "Front Desk");
}

TEST_F(KavrodPrinters, DefaultIsSetShownAndUnknownNamesRefused) {
    installTwoPrinters();
    ToolRun r = kav("printers");
    EXPECT_EQ(r.out, "KAV C3520\t(default)\nFront Desk\n");

    // The name is compared without case; the printer's own spelling is shown.
    r = kav("printers --default 'front desk'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "default printer Front Desk\n");
    r = kav("printers");
    EXPECT_EQ(r.out, "KAV C3520\nFront Desk\t(default)\n");

    const struct {
        std::string name;
        const char* message;
    } refused[] = {
        {"Nobody", "kavrod printers: no printer \"Nobody\" in the machine root "},
        {"Front", "kavrod printers: no printer \"Front\" in the machine root "},
        {"Front Desk,winspool,KAVPORT1:", "no printer \"Front Desk,winspool,KAVPORT1:\""},
        {"B\xfcro", "the printer name is not UTF-8 text (byte 0xFC at offset 1)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        r = kav("printers --default " + kavtest::quoted(c.name));
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(shownDefault(), "Front Desk");
    }
    EXPECT_EQ(kav("printers --default").status, 2);
    r = run(kavrod + " printers --default 'KAV C3520' --root " + quoted(fs::path(root()) / "nothing"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no machine root"), std::string::npos) << r.out;

    r = run(kavrod + " printers --help");
    EXPECT_NE(r.out.find("kavrod printers [--root DIR] [--default NAME]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default)"), std::string::npos) << r.out;
}

// Each command that works on one printer, without --printer; the despool reads a
// stream that print keeps.
struct PrinterCommand {
    const char* name;
    std::string args;
};

TEST_F(KavrodPrinters, OnePrinterNeedsNoPrinterOption) {
    ASSERT_EQ(kav("install").status, 0);
    writeDevice(u""); // the only printer, not as the default
    const std::string spool = quoted(fs::path(root()) / "job.spl");
    const PrinterCommand commands[] = {
        {"settings", "settings"},
        {"devcaps", "devcaps"},
        {"print",
         "print --spool " + spool + " --output " + quoted(fs::path(root()) / "print.out") + " " + onePage()},
        {"despool", "despool --output " + quoted(fs::path(root()) / "despool.out") + " " + spool},
        {"sheet", "sheet"},
    };
    for (const PrinterCommand& c : commands) {
        SCOPED_TRACE(c.name);
        ToolRun r = kav(c.args);
        EXPECT_EQ(r.status, 0) << r.out;
    }
    EXPECT_GT(fs::file_size(fs::path(root()) / "despool.out"), 0u);
    EXPECT_EQ(settingsPrinter(), "KAV C3520");
}

TEST_F(KavrodPrinters, SeveralPrintersWithoutADefaultAreListedWithHowToChoose) {
    installTwoPrinters();
    writeDevice(u"");
    const std::string stream = (fs::path(root()) / "job.spl").string();
    std::ofstream(stream) << "stream";
    const std::string words =
        "has 2 printers and no default printer (\"KAV C3520\", \"Front Desk\"): choose one "
        "with --printer NAME, or make one the default with: kavrod printers --root " +
        machine().string() + " --default NAME";
    const PrinterCommand commands[] = {
        {"settings", "settings --defaults"},
        {"devcaps", "devcaps"},
        {"print", "print " + onePage()},
        {"despool", "despool " + kavtest::quoted(stream)},
        {"sheet", "sheet"},
    };
    for (const PrinterCommand& c : commands) {
        SCOPED_TRACE(c.name);
        ToolRun r = kav(c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, "kavrod " + std::string(c.name) + ": the machine root " + machine().string() + " " +
                             words + "\n");
    }
    EXPECT_EQ(kav("settings --printer 'Front Desk'").status, 0) << "--printer still chooses";
    EXPECT_EQ(kav("jobs").status, 0) << "jobs lists the jobs of every printer";

    // Either way of choosing works.
    ASSERT_EQ(kav("printers --default 'Front Desk'").status, 0);
    EXPECT_EQ(settingsPrinter(), "Front Desk");

    // A machine without printers says how to make one.
    deletePrinter(u"KAV C3520");
    deletePrinter(u"Front Desk");
    ToolRun r = kav("settings");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "kavrod settings: the machine root " + machine().string() +
                         " has no printer (kavrod install --root " + machine().string() + " makes one)\n");
}

TEST_F(KavrodPrinters, TheDefaultPrinterIsTakenWithoutPrinterOption) {
    installTwoPrinters();
    ASSERT_EQ(kav("printers --default 'Front Desk'").status, 0);
    EXPECT_EQ(settingsPrinter(), "Front Desk");
    const std::string spool = quoted(fs::path(root()) / "job.spl");
    ToolRun r = kav("print --spool " + spool + " --output " + quoted(fs::path(root()) / "print.out") + " " +
                    onePage());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("on printer \"Front Desk\""), std::string::npos) << r.out;
    r = kav("despool " + spool);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("to the port of \"Front Desk\""), std::string::npos) << r.out;
    EXPECT_EQ(kav("devcaps").status, 0);
    r = kav("sheet");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("{\"id\": 1, \"name\": \"DEVICENAME\", \"value\": \"Front Desk\"}\n"),
              std::string::npos)
        << r.out;

    // --printer is taken before the default.
    r = kav("print --printer 'KAV C3520' --output " + quoted(fs::path(root()) / "print.out") + " " +
            onePage());
    EXPECT_NE(r.out.find("on printer \"KAV C3520\""), std::string::npos) << r.out;
}

// A default printer that is gone (deleted, or renamed so that the default names its old
// name) is not taken: the only printer is, and of several none is.
TEST_F(KavrodPrinters, AGoneDefaultPrinterIsNotTaken) {
    installTwoPrinters();
    ASSERT_EQ(kav("printers --default 'Front Desk'").status, 0);
    writeDevice(u"Old Desk,winspool,KAVPORT1:");
    EXPECT_EQ(shownDefault(), "");
    EXPECT_NE(settingsPrinter().find("has 2 printers and no default printer"), std::string::npos);

    ASSERT_EQ(kav("printers --default 'Front Desk'").status, 0);
    deletePrinter(u"Front Desk");
    EXPECT_EQ(printers(), std::vector<std::string>{"KAV C3520"});
    EXPECT_EQ(shownDefault(), "");
    EXPECT_EQ(settingsPrinter(), "KAV C3520");
}

TEST_F(KavrodPrinters, HelpSaysWhichPrinterIsTakenWithoutPrinterOption) {
    for (const char* command : {"settings", "devcaps", "print", "despool", "sheet"}) {
        SCOPED_TRACE(command);
        ToolRun r = run(kavrod + " " + command + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("usage: kavrod " + std::string(command) + " [--printer NAME]"),
                  std::string::npos)
            << r.out;
        // The help as one line, without its wrapping.
        std::string help;
        for (char c : r.out)
            if (c != ' ' && c != '\n')
                help += c;
            else if (!help.empty() && help.back() != ' ')
                help += ' ';
        EXPECT_NE(help.find("default: the machine's default printer, else its only printer"),
                  std::string::npos)
            << r.out;
    }
}

} // namespace
