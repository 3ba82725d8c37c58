// kavrod devcaps --printer NAME [--devmode FILE]: the physical device of a printer as
// an application's CreateDCW enables it, as one JSON object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;
using nlohmann::json;

// a x b / c rounded half up.
long rounded(long a, long b, long c) {
    return (2 * a * b + c) / (2 * c);
}
// 0.1 mm in 1/256 point, truncated.
long psReal(long tenths) {
    return tenths * 100 * 18432 / 25400;
}

class KavrodDevcaps : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // A machine of an A4 country: the driver gives the new printer its default
        // record, and with it A4 paper.
        setString(u"Country", u"49");
        Result r = run(kKavrod + " install --root " + quoted(root()));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    fs::path file(const std::string& name) const { return fs::path(root()) / name; }
    Result run(const std::string& command) { return kavtest::runTool(command, file("stderr.txt").string()); }
    Result devcaps(const std::string& args) {
        return run(kKavrod + " devcaps --root " + quoted(root()) + " --printer 'KAV C3520' " + args);
    }
    // The printer's default record as the user interface saves it.
    std::string savedRecord() {
        const fs::path saved = file("default.dm");
        Result r = run(kKavrod + " settings --root " + quoted(root()) +
                       " --printer 'KAV C3520' --save-devmode " + quoted(saved.string()));
        EXPECT_EQ(r.status, 0) << r.err;
        return readHostFile(saved.string());
    }
};

TEST_F(KavrodDevcaps, TheSamplePrintersDefaultDevice) {
    Result r = devcaps("");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json d = json::parse(r.out);
    ASSERT_EQ(d.size(), 3u);
    // Without a record of the printer's own the library takes the description's: A4,
    // 600 dpi, colour, margins of 4.2 mm.
    const json& g = d.at("gdiinfo");
    EXPECT_EQ(g.at("ulVersion"), 0x400);
    EXPECT_EQ(g.at("ulTechnology"), 2);
    EXPECT_EQ(g.at("szlPhysSize"), json({{"cx", rounded(2100, 600, 254)}, {"cy", rounded(2970, 600, 254)}}));
    EXPECT_EQ(g.at("ptlPhysOffset"), json({{"x", rounded(42, 600, 254)}, {"y", rounded(42, 600, 254)}}));
    EXPECT_EQ(g.at("ulHorzRes"), rounded(2100 - 84, 600, 254));
    EXPECT_EQ(g.at("ulVertRes"), rounded(2970 - 84, 600, 254));
    EXPECT_EQ(g.at("ulHorzSize"), rounded(2100 - 84, 10, 100));
    EXPECT_EQ(g.at("ulLogPixelsX"), 600);
    EXPECT_EQ(g.at("ulAspectXY"), 848);
    EXPECT_EQ(g.at("denStyleStep"), 24);
    EXPECT_EQ(g.at("ulHTPatternSize"), 7);
    EXPECT_EQ(g.at("cBitsPixel"), 24);
    EXPECT_EQ(g.at("flTextCaps"), 0x19F7);
    EXPECT_EQ(g.at("ciDevice").at("Red"), json({{"x", 6380}, {"y", 3350}, {"Y", 0}}));
    EXPECT_EQ(g.at("ciDevice").at("MagentaInYellowDye"), 10000);

    const json& i = d.at("devinfo");
    EXPECT_EQ(i.at("flGraphicsCaps"), 0x11F | 0x2000);
    EXPECT_EQ(i.at("iDitherFormat"), 5);
    EXPECT_EQ(i.at("cFonts"), 4);
    // The default device font is font number 0, Courier, 10 points at 600 dpi.
    EXPECT_EQ(i.at("lfDefaultFont").at("lfFaceName"), "Courier");
    EXPECT_EQ(i.at("lfDefaultFont").at("lfHeight"), -(600 * 10 / 72));
    EXPECT_EQ(i.at("lfAnsiVarFont").at("lfFaceName"), "Helvetica");
    EXPECT_EQ(i.at("lfAnsiVarFont").at("lfPitchAndFamily"), 0x22);
    EXPECT_EQ(i.at("lfAnsiFixFont").at("lfFaceName"), "Courier");
    EXPECT_EQ(i.at("lfAnsiFixFont").at("lfPitchAndFamily"), 0x31);

    const json& f = d.at("form");
    EXPECT_EQ(f.at("name"), "A4");
    EXPECT_EQ(f.at("width"), psReal(2100));
    EXPECT_EQ(f.at("length"), psReal(2970));
    EXPECT_EQ(f.at("imageableArea"), json({{"left", psReal(42)},
                                           {"top", psReal(42)},
                                           {"right", psReal(2100 - 42)},
                                           {"bottom", psReal(2970 - 42)}}));
}

TEST_F(KavrodDevcaps, ARecordGivenIsTheApplications) {
    // Landscape A4 at 300 dpi, by the paper number alone.
    std::string record = savedRecord();
    ASSERT_EQ(record.size(), 5364u);
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmFields = (dm->dmFields | DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION) &
                   ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    dm->dmOrientation = 2;
    dm->dmPaperSize = 9;
    dm->dmPrintQuality = dm->dmYResolution = 300;
    for (size_t size : {size_t(1548), size_t(5364)}) {
        SCOPED_TRACE(size);
        writeHostFile(file("landscape.dm").string(), record.substr(0, size));
        Result r = devcaps("--devmode " + quoted(file("landscape.dm").string()));
        ASSERT_EQ(r.status, 0) << r.err;
        const json g = json::parse(r.out).at("gdiinfo");
        EXPECT_EQ(g.at("szlPhysSize"),
                  json({{"cx", rounded(2970, 300, 254)}, {"cy", rounded(2100, 300, 254)}}));
        EXPECT_EQ(g.at("ulHorzRes"), rounded(2970 - 84, 300, 254));
        EXPECT_EQ(g.at("ulVertRes"), rounded(2100 - 84, 300, 254));
        EXPECT_EQ(g.at("ulLogPixelsX"), 300);
        // The paper is fed upright.
        const json f = json::parse(r.out).at("form");
        EXPECT_EQ(f.at("name"), "A4");
        EXPECT_EQ(f.at("width"), psReal(2100));
    }
}

TEST_F(KavrodDevcaps, FilesThatAreNoSettingsRecordAreRefused) {
    std::string record = savedRecord();
    auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
    dm->dmDriverExtra = 1400; // claims 1620 bytes
    writeHostFile(file("claims.dm").string(), record.substr(0, 1548));
    writeHostFile(file("short.dm").string(), record.substr(0, 1000));
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {
        {file("claims.dm").string(), "claim more than its 1548 bytes"},
        {file("short.dm").string(), "it has 1000 bytes"},
        {file("missing.dm").string(), "No such file"},
        {root(), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = devcaps("--devmode " + quoted(c.file));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    Result unknown = run(kKavrod + " devcaps --root " + quoted(root()) + " --printer 'No Such Printer'");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no printer \"No Such Printer\""), std::string::npos) << unknown.err;
}

// The names of the spooler's forms in EnumFormsW's order.
std::vector<std::string> formNames() {
    std::u16string printer = u"KAV C3520";
    HANDLE h = nullptr;
    std::vector<std::string> names;
    if (!OpenPrinterW(printer.data(), &h, nullptr))
        return names;
    DWORD needed = 0, count = 0;
    EnumFormsW(h, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> block(needed);
    if (EnumFormsW(h, 1, block.data(), needed, &needed, &count))
        for (DWORD i = 0; i < count; ++i)
            names.push_back(kavtest::utf8(reinterpret_cast<const FORM_INFO_1W*>(block.data())[i].pName));
    ClosePrinter(h);
    return names;
}

// Every capability the platform defines, keyed by its DC_ name: the sample's papers are
// the forms of their names (its user sizes included), its resolutions the items of its
// print quality, and each list counts with a null output what it lists.
TEST_F(KavrodDevcaps, TheSamplePrintersCapabilities) {
    Result r = devcaps("--capabilities");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json d = json::parse(r.out);
    EXPECT_EQ(d.size(), 35u);
    for (const auto& [name, answer] : d.items()) {
        if (answer.is_object() && answer.contains("count")) {
            EXPECT_EQ(answer.at("count"), answer.at("values").size()) << name;
        }
    }

    const json& papers = d.at("DC_PAPERS");
    ASSERT_EQ(papers.at("count"), 14);
    const json& names = d.at("DC_PAPERNAMES").at("values");
    const std::vector<std::string> forms = formNames();
    for (size_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        const int number = papers.at("values").at(i);
        ASSERT_GT(number, 0);
        ASSERT_LE(size_t(number), forms.size());
        const std::string name = names.at(i);
        if (i < 9) {
            EXPECT_EQ(forms[size_t(number - 1)], name);
        } else {
            // A user size: the form of its slot, its name the slot's with the size in mm.
            const std::string slot = "User Defined" + std::to_string(i - 8);
            EXPECT_EQ(forms[size_t(number - 1)], slot);
            EXPECT_EQ(name.rfind(slot + " (", 0), 0u) << name;
        }
    }
    EXPECT_EQ(d.at("DC_PAPERSIZE").at("values").at(0), json({{"x", 2100}, {"y", 2970}}));
    EXPECT_EQ(d.at("DC_ENUMRESOLUTIONS"), json::parse(R"({"count": 3, "values": [[300, 300], [600, 600],
                                                          [1200, 1200]]})"));
    const struct {
        const char* name;
        long long answer;
    } fixed[] = {
        {"DC_COPIES", 999},    {"DC_SIZE", 220},     {"DC_EXTRA", 1328},     {"DC_VERSION", 0x0401},
        {"DC_DRIVER", 0x2145}, {"DC_TRUETYPE", 6},   {"DC_ORIENTATION", 90}, {"DC_COLLATE", -1},
        {"DC_MEDIATYPES", -1}, {"DC_BINADJUST", -1},
    };
    for (const auto& f : fixed)
        EXPECT_EQ(d.at(f.name), f.answer) << f.name;
    EXPECT_EQ(d.at("DC_FILEDEPENDENCIES"), json::parse(R"({"count": 0, "values": []})"));
    EXPECT_TRUE(d.at("DC_MINEXTENT").is_object());
    // The paper sources of the application's record, none of them constrained by the defaults.
    EXPECT_EQ(d.at("DC_BINS"), json::parse(R"({"count": 4, "values": [7, 1, 2, 3]})"));
    EXPECT_EQ(d.at("DC_BINNAMES"),
              json::parse(R"({"count": 4, "values": ["Auto Select", "Bypass Tray", "Tray 1", "Tray 2"]})"));
}

// A record given is the application's: merged, the answers are those of the record; and
// with the trace switch on every call writes its exit line.
TEST_F(KavrodDevcaps, CapabilitiesWithARecordAndTheTrace) {
    const std::string record = savedRecord();
    writeHostFile(file("saved.dm").string(), record);
    for (const char16_t* config : {u"C:\\Windows\\kavrod.cfg", KAVPLAT_DRIVER_DIRECTORY u"kavrod.cfg"})
        writeHostFile(host(config), "[DEFAULT]\r\nLog=0x3\r\n");
    Result r = devcaps("--capabilities --devmode " + quoted(file("saved.dm").string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const json d = json::parse(r.out);
    EXPECT_EQ(d.at("DC_PAPERS").at("count"), 14);
    EXPECT_EQ(d.at("DC_SIZE"), 220);
    const std::string trace = readHostFile(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt"));
    EXPECT_NE(trace.find("OUT>>DrvDeviceCapabilities RetValue = 0x000003E7\n"), std::string::npos);
    EXPECT_NE(trace.find("OUT>>DrvDeviceCapabilities RetValue = 0x0000000E\n"), std::string::npos);
    EXPECT_NE(trace.find("OUT>>DrvDeviceCapabilities RetValue = 0xFFFFFFFF\n"), std::string::npos);

    Result unknown =
        run(kKavrod + " devcaps --root " + quoted(root()) + " --printer 'No Such' --capabilities");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("no printer \"No Such\""), std::string::npos) << unknown.err;
}

} // namespace
