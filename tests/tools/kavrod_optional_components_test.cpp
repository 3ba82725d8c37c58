// kavrod install --with-monitor, --with-hidden-marks and --with-accounting: the
// components' files and the registry values through which the driver finds them; without
// the options none is there. (Jobs printed with them: tests/spooler/monitor/job_monitor_print_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounting_component.h"
#include "outside/optional_components_fixture.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using kavtest::quoted;

// Fixture with a model of its own: SetUp compiles a variant model into the machine's models
// folder, and install() puts in a printer of it together with whatever component options a test
// passes.
class KavrodOptionalComponents : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        fs::create_directories(file("models"));
        writeHostFile(file("models/variant.json"), optionaltest::variantModelSource());
        const kavtest::ToolResult r = optionaltest::compileModel(file("models/variant.json"), file("models"));
        // A fatal failure here makes gtest skip the test body, so no test installs from a model
        // that did not compile.
        ASSERT_EQ(r.status, 0) << r.out;
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    kavtest::ToolResult run(const std::string& command) {
        return kavtest::runTool(command, file("stderr.txt"));
    }
    // The options go into the command line unquoted, so one string can carry several switches, or
    // none when it is empty.
    kavtest::ToolResult install(const std::string& options) {
        return run(kKavrod + " install --root " + quoted(root()) + " --model " +
                   quoted(file("models/KAVC3520.DDD")) + " --printer 'KAV C3520' " + options);
    }
};

// The sample printer as installed: with the monitor, a job that asks for it (settings
// 1321 and an output tray) is registered and carries its id in the head.
TEST_F(KavrodOptionalComponents, TheSamplePrinterWithTheMonitorRegistersItsJobs) {
    kavtest::ToolResult r = run(kKavrod + " install --root " + quoted(root()) + " --with-monitor");
    ASSERT_EQ(r.status, 0) << r.err;
    writeHostFile(file("page.json"), R"({"pages": [{"draw": []}]})");
    r = run(kKavrod + " print --root " + quoted(root()) +
            " --printer 'KAV C3520' --set 1321=1 --set 266=1 --output " + quoted(file("out.prn")) + " " +
            quoted(file("page.json")));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string journal = readHostFile(file("pandor-jobs.jsonl"));
    EXPECT_NE(journal.find("\"call\":\"WvnSetWvnDataEx\""), std::string::npos) << journal;
    // Only the start of the line is matched, as the id that follows varies with the job.
    EXPECT_NE(readHostFile(file("out.prn")).find("@PJL SET JOBATTR=\"@JCID="), std::string::npos);
}

// Installs twice on one machine, first plain and then with the option, so that the keys absent
// after the first run can be put down to --with-monitor when they appear.
TEST_F(KavrodOptionalComponents, WithMonitorInstallsAndRegistersTheMonitor) {
    kavtest::ToolResult r = install("");
    ASSERT_EQ(r.status, 0) << r.err;
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, PANDOR_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);

    r = install("--with-monitor --verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("installed C:\\Program Files\\Dalmor\\Harbend\\Client\\kavwvnapi.dll"),
              std::string::npos)
        << r.out;
    // The line feeds on both sides make this match a whole line, so a longer key that merely
    // begins the same way does not pass.
    EXPECT_NE(r.out.find("\ndocument monitor HKEY_LOCAL_MACHINE\\" + kavtest::utf8(PANDOR_KEY) + "\n"),
              std::string::npos)
        << r.out;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, PANDOR_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
    WCHAR program[300] = {}, api[200] = {};
    // The size is in bytes, not characters. Leaving out the last two of the 600 keeps the final
    // WCHAR zero, so the text ends even if the stored value has no terminator of its own.
    DWORD size = sizeof program - 2, type = 0;
    // A null value name reads the key's default value, which holds the monitor program's full
    // path.
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(program), &size),
              ERROR_SUCCESS);
    // The call before overwrote size with the length of the path, so it is set again to what this
    // buffer can take, 398 bytes.
    size = sizeof api - 2;
    // Unlike the program, the library is registered by its bare file name, without a folder.
    EXPECT_EQ(RegQueryValueExW(key, PANDOR_VALUE_API, nullptr, &type, reinterpret_cast<LPBYTE>(api), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(kavtest::utf8(program), "C:\\Program Files\\Dalmor\\Harbend\\Client\\kavpandor.exe");
    EXPECT_EQ(kavtest::utf8(api), "kavwvnapi.dll");
    EXPECT_TRUE(hostFileExists(host(std::u16string(optionaltest::kMonitorFolder) + u"kavwvnapi.dll")));

    // The monitor program shows the journal; on a machine where nothing was registered it
    // says so.
    const std::string shown = quoted(host(program)) + " " + quoted(root());
    // Nothing has been printed on this machine yet, so there is no journal and the program ends
    // with status 1. It is started from the path just read from the registry, which shows that the
    // registered path leads to a program that runs.
    EXPECT_EQ(run(shown).status, 1);
    // A journal written by hand stands in for a printed job, so this part does not depend on the
    // driver. The program must give it back byte for byte.
    writeHostFile(file("pandor-jobs.jsonl"), "{\"call\":\"WvnInitializePandor\",\"monitor\":1}\n");
    r = run(shown);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readHostFile(file("pandor-jobs.jsonl")));
}

TEST_F(KavrodOptionalComponents, TheHiddenMarkLibraryIsRegisteredForThePrintersModel) {
    const kavtest::ToolResult r = install("--with-hidden-marks");
    ASSERT_EQ(r.status, 0) << r.err;
    // Drive C: of the machine is the folder C under its root.
    EXPECT_TRUE(hostFileExists(file("C/Program Files/Solvi Dalmor/Ostrivane Basic/kavqdkwz.dll")));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY u"\\PRINTERS", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR models[256] = {};
    DWORD size = sizeof models - 2, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"TYPE_1", nullptr, &type, reinterpret_cast<LPBYTE>(models), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(kavtest::utf8(models), "KAV C3520");
    // Installing again lists the model once.
    ASSERT_EQ(install("--with-hidden-marks").status, 0);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY u"\\PRINTERS", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // After the first read size holds only that answer's length; without the reset a list that had
    // grown would not fit.
    size = sizeof models - 2;
    RegQueryValueExW(key, u"TYPE_1", nullptr, &type, reinterpret_cast<LPBYTE>(models), &size);
    RegCloseKey(key);
    EXPECT_EQ(kavtest::utf8(models), "KAV C3520");

    const kavtest::ToolResult help = run(kKavrod + " install --help");
    EXPECT_NE(help.out.find("--with-monitor"), std::string::npos);
    EXPECT_NE(help.out.find("--with-hidden-marks"), std::string::npos);
}

// The accounting component is registered as its class, and what COM makes of it answers
// from the machine's accounting.txt.
TEST_F(KavrodOptionalComponents, WithAccountingRegistersTheComponentsClass) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    void* object = nullptr;
    // The class must be unknown before the install, or the success further down would prove
    // nothing about --with-accounting.
    EXPECT_EQ(
        CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER, IID_IKavAccounting, &object),
        REGDB_E_CLASSNOTREG);
    const kavtest::ToolResult r = install("--with-accounting --verbose");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("installed C:\\Program Files\\Accounting\\kavacct.dll"), std::string::npos) << r.out;
    ASSERT_EQ(CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                               IID_IKavAccounting, &object),
              S_OK);
    auto* accounting = static_cast<IKavAccounting*>(object);
    // Written only after the object exists, so the component has to read the file when it is
    // asked, not when it is created.
    writeHostFile(file("accounting.txt"), "a=1\nb=2\nc=pw\n");
    char answers[KAV_ACCOUNTING_ANSWER_BYTES] = {};
    // Names and answers are lists of NUL-ended strings closed by an empty one. The literal's own
    // terminator supplies that closing string after "c\0".
    EXPECT_EQ(accounting->Prompt(nullptr, "a\0b\0c\0", answers, sizeof answers), S_OK);
    constexpr char kExpected[] = "a=1\0b=2\0c=pw\0"; // and the closing empty string
    // Compared by length, since a plain C string would stop after "a=1". The 14 bytes are 4 + 4 +
    // 5 for the three answers and 1 for the closing NUL.
    EXPECT_EQ(std::string(answers, sizeof kExpected), std::string(kExpected, sizeof kExpected));
    // The object goes before CoUninitialize, which unloads the libraries COM has loaded and with
    // them the code that Release runs.
    accounting->Release();
    CoUninitialize();
}

} // namespace
