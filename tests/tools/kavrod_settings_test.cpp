// kavrod settings --printer NAME --defaults: the description defaults of a printer of a
// machine, after its preconfiguration file, as JSON lines in the order of the ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kDddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command; standard output and standard error apart.
Result run(const std::string& command, const fs::path& errFile) {
    Result r;
    FILE* p = popen((command + " 2>" + quoted(errFile.string())).c_str(), "r");
    if (p == nullptr)
        return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        r.out.append(buffer.data(), n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE* e = std::fopen(errFile.c_str(), "rb");
    if (e != nullptr) {
        while ((n = fread(buffer.data(), 1, buffer.size(), e)) > 0)
            r.err.append(buffer.data(), n);
        std::fclose(e);
    }
    return r;
}

// A model with a string default that needs escaping, for a printer of its own.
const char* kStringModel = R"json({
  "header": {"title": "Strings", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "KAV Strings"},
  "records": {
    "documentOption": [
      {"id": 297, "name": "Stamp", "items": [{"name": "Quoted", "value": {"type": 6, "text": "Say \"hi\" \\ \u00e9"}}]},
      {"id": 16, "name": "Duplex", "defaultItem": 2, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}}, {"name": "Long", "value": {"type": 2, "value": -3}}]}
    ]
  }
})json";

class KavrodSettings : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Result r = run(kKavrod + " install --root " + quoted(root()), errFile());
        ASSERT_EQ(r.status, 0) << r.err;
    }

    fs::path errFile() const { return fs::path(root()) / "stderr.txt"; }
    std::string driverFile(const std::string& name) const {
        return host(KAVPLAT_DRIVER_DIRECTORY) + "/" + name;
    }

    Result settings(const std::string& args) {
        return run(kKavrod + " settings --root " + quoted(root()) + " " + args, errFile());
    }

    // The lines as id -> value text; every line must have the stable form, the ids rise.
    static std::map<int, std::string> parse(const std::string& out) {
        static const std::regex line(R"re(\{"id": (\d+), "value": (-?\d+|"(?:[^"\\]|\\.)*"|null)\})re");
        std::map<int, std::string> values;
        std::istringstream in(out);
        std::string text;
        int last = -1;
        while (std::getline(in, text)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(text, m, line)) << text;
            if (m.empty())
                continue;
            const int id = std::stoi(m[1]);
            EXPECT_GT(id, last) << text;
            last = id;
            values[id] = m[2];
        }
        return values;
    }
};

TEST_F(KavrodSettings, TheSamplePrintersDefaults) {
    Result r = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::map<int, std::string> values = parse(r.out);
    const std::map<int, std::string> expected = {
        {7, "1"},   {8, "1"},    {16, "1"},   {24, "257"}, {265, "0"},  {270, "0"},  {320, "0"},
        {341, "0"}, {4097, "1"}, {4098, "0"}, {4099, "0"}, {4100, "1"}, {4103, "1"}, {4353, "2"},
    };
    EXPECT_EQ(values, expected);

    // The machine's country counts: the paper size follows the locale's paper family.
    setString(u"Country", u"49");
    r = settings("--printer='KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parse(r.out).at(8), "9");
}

TEST_F(KavrodSettings, ThePreconfigurationFileOverridesDefaults) {
    writeHostFile(driverFile("KAVBASE.cfg"), "[default]\nColorMode.enforced=color\n"
                                             "[kav_c3520]\nColorMode.enforced=gray\nduplex.default=1\n"
                                             "staple.enforced=9\npunch.display=hide\n");
    Result r = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<int, std::string> values = parse(r.out);
    EXPECT_EQ(values.at(270), "1");
    EXPECT_EQ(values.at(16), "2");
    EXPECT_EQ(values.at(320), "10");
    EXPECT_EQ(values.at(341), "0");
    EXPECT_EQ(values.size(), 14u);

    // A file that is no preconfiguration changes nothing.
    writeHostFile(driverFile("KAVBASE.cfg"), std::string("\0\xff[\n=\x01", 6));
    Result plain = settings("--printer 'KAV C3520' --defaults");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(parse(plain.out).at(270), "0");
}

TEST_F(KavrodSettings, StringsAreJsonStringsAndNumbersKeepTheirSign) {
    writeHostFile(driverFile("STRINGS.DDD.json"), kStringModel);
    Result compiled =
        run(kDddc + " -o " + quoted(driverFile("STRINGS.DDD")) + " " + quoted(driverFile("STRINGS.DDD.json")),
            errFile());
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    std::u16string name = u"Strings", dataFile = u"STRINGS.DDD", driverPath = u"kavrodhk.dll",
                   configFile = u"kavrodhu.dll", port = u"FILE:";
    DRIVER_INFO_2W driver{};
    driver.cVersion = 3;
    driver.pName = name.data();
    driver.pDriverPath = driverPath.data();
    driver.pDataFile = dataFile.data();
    driver.pConfigFile = configFile.data();
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = name.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);

    Result r = settings("--printer Strings --defaults");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"id\": 16, \"value\": -3}\n"
                     "{\"id\": 297, \"value\": \"Say \\\"hi\\\" \\\\ \xc3\xa9\"}\n");
}

TEST_F(KavrodSettings, PrintersWithoutDescriptionFailWithOneLine) {
    Result unknown = settings("--printer 'No Such Printer' --defaults");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "kavrod settings: printer 'No Such Printer' cannot be opened\n");

    fs::remove(driverFile("KAVBASE.DDD"));
    Result noBase = settings("--printer 'KAV C3520' --defaults");
    EXPECT_EQ(noBase.status, 1);
    EXPECT_EQ(noBase.out, "");
    EXPECT_EQ(noBase.err,
              "kavrod settings: the device description of printer 'KAV C3520' cannot be opened\n");

    Result noRoot = run(
        kKavrod + " settings --root " + quoted(root() + "/nothing") + " --printer X --defaults", errFile());
    EXPECT_EQ(noRoot.status, 1);
    EXPECT_EQ(std::count(noRoot.err.begin(), noRoot.err.end(), '\n'), 1) << noRoot.err;
}

TEST_F(KavrodSettings, UsageErrors) {
    for (const char* args : {"--defaults", "--printer 'KAV C3520'", "--printer", "--printer '' --defaults",
                             "--printer 'KAV C3520' --defaults --verbose"}) {
        SCOPED_TRACE(args);
        Result r = settings(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: kavrod settings"), std::string::npos) << r.err;
    }
}

} // namespace
