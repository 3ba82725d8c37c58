// kavrod devcaps --printer NAME [--devmode FILE]: the physical device of a printer as
// an application's CreateDCW enables it, as one JSON object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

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

} // namespace
