// The graphics library enabled through the engine, as an application's CreateDCW does
// it: the sample printers' papers, orientations and resolutions against the geometry
// the description gives, custom and unknown papers, ResetDCW, and failed enables that
// leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devdata.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf8;

constexpr const char16_t* kPrinter = u"KAV C3520";
constexpr const char16_t* kFax = u"KAV F200";
constexpr LONG kMargin = 42; // the default margins of every sample paper, 0.1 mm

// The fixed papers of the sample model: number, name, width and length in 0.1 mm.
struct PaperCase {
    SHORT id;
    const char16_t* name;
    LONG width, length;
};
constexpr PaperCase kPapers[] = {
    {9, u"A4", 2100, 2970},
    {1, u"Letter", 2159, 2794},
    {5, u"Legal", 2159, 3556},
    {8, u"A3", 2970, 4200},
    {11, u"A5", 1480, 2100},
    {13, u"B5 (JIS)", 1820, 2570},
    {20, u"Envelope #10", 1047, 2413},
    {27, u"Envelope DL", 1100, 2200},
    {28, u"Envelope C5", 1620, 2290},
};
constexpr SHORT kResolutions[] = {300, 600, 1200};

// a x b / c rounded half up.
LONG rounded(LONG a, LONG b, LONG c) {
    return LONG((2LL * a * b + c) / (2LL * c));
}

// What GetDeviceCaps answers for a device.
struct Geometry {
    int horzRes, vertRes, physWidth, physHeight, offsetX, offsetY, horzMm, vertMm;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << "res " << g.horzRes << "x" << g.vertRes << " phys " << g.physWidth << "x" << g.physHeight
              << " offset " << g.offsetX << "," << g.offsetY << " mm " << g.horzMm << "x" << g.vertMm;
}

Geometry geometryOf(HDC dc) {
    return {GetDeviceCaps(dc, HORZRES),         GetDeviceCaps(dc, VERTRES),
            GetDeviceCaps(dc, PHYSICALWIDTH),   GetDeviceCaps(dc, PHYSICALHEIGHT),
            GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY),
            GetDeviceCaps(dc, HORZSIZE),        GetDeviceCaps(dc, VERTSIZE)};
}

// A paper of width x length (0.1 mm) with its printable area inside the margins, at 100 %
// scale. Upright the offset is the left and the bottom margin; turned for landscape the
// paper's length runs across and the offset is the top and the left margin.
Geometry expectedGeometry(LONG width, LONG length, LONG left, LONG top, LONG right, LONG bottom,
                          bool landscape, LONG dpi) {
    LONG pw = width - left - right, pl = length - top - bottom, W = width, L = length;
    LONG ox = left, oy = bottom;
    if (landscape) {
        std::swap(pw, pl);
        std::swap(W, L);
        ox = top;
        oy = left;
    }
    auto dots = [dpi](LONG tenths) { return int(rounded(tenths, dpi, 254)); };
    return {dots(pw),
            dots(pl),
            dots(W),
            dots(L),
            dots(ox),
            dots(oy),
            int(rounded(pw, 10, 100)),
            int(rounded(pl, 10, 100))};
}

Geometry expectedGeometry(LONG width, LONG length, bool landscape, LONG dpi) {
    return expectedGeometry(width, length, kMargin, kMargin, kMargin, kMargin, landscape, dpi);
}

// A settings record as an application hands it over.
struct Record {
    std::vector<BYTE> bytes;
    DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

    // The paper by its number, or by its form name as well.
    Record& paper(SHORT id, const char16_t* formName = nullptr) {
        dm()->dmFields &= ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
        dm()->dmFields |= DM_PAPERSIZE;
        dm()->dmPaperSize = id;
        if (formName != nullptr) {
            dm()->dmFields |= DM_FORMNAME;
            std::memset(dm()->dmFormName, 0, sizeof dm()->dmFormName);
            std::memcpy(dm()->dmFormName, formName, std::char_traits<char16_t>::length(formName) * 2);
        }
        return *this;
    }
    // A paper given by its size alone (0.1 mm).
    Record& size(SHORT width, SHORT length) {
        dm()->dmFields &= ~DWORD(DM_PAPERSIZE | DM_FORMNAME);
        dm()->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        dm()->dmPaperWidth = width;
        dm()->dmPaperLength = length;
        return *this;
    }
    Record& orientation(SHORT o) {
        dm()->dmFields |= DM_ORIENTATION;
        dm()->dmOrientation = o;
        return *this;
    }
    Record& resolution(SHORT dpi) {
        dm()->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
        dm()->dmPrintQuality = dpi;
        dm()->dmYResolution = dpi;
        return *this;
    }
};

// Live engine memory by tag, surfaces and palettes.
struct EngineLive {
    DWORD heap, zeroed, all, surfaces, palettes;
    bool operator==(const EngineLive&) const = default;
};
constexpr ULONG kTagHeap = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('h') << 24;
constexpr ULONG kTagZeroed = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('m') << 24;

EngineLive engineLive() {
    return {KavPlat_EngineLiveBlocks(kTagHeap), KavPlat_EngineLiveBlocks(kTagZeroed),
            KavPlat_EngineLiveBlocks(0), KavPlat_EngineLiveSurfaces(), KavPlat_EngineLivePalettes()};
}

std::ostream& operator<<(std::ostream& os, const EngineLive& l) {
    return os << "Dpsh " << l.heap << " Dpsm " << l.zeroed << " all " << l.all << " surfaces " << l.surfaces
              << " palettes " << l.palettes;
}

class DeviceContexts : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD");
        kavtest::addPrinter(kFax, u"KAVF200.DDD");
        withoutDocumentEvents();
    }

    // The printer's default settings record as the user interface saves it, portrait
    // and at 600 dpi unless changed.
    Record defaultRecord() {
        static std::string bytes;
        if (bytes.empty()) {
            const std::string file = root() + "/default.dm";
            const kavtest::ToolResult r = kavtest::runTool(
                std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod settings --root " + kavtest::quoted(root()) +
                " --printer " + kavtest::quoted(utf8(kPrinter)) + " --save-devmode " + kavtest::quoted(file));
            EXPECT_EQ(r.status, 0) << r.out;
            bytes = readHostFile(file);
        }
        Record record;
        record.bytes.assign(bytes.begin(), bytes.end());
        EXPECT_EQ(record.bytes.size(), 5364u);
        return record;
    }

    HDC create(const char16_t* printer, Record* record) {
        return CreateDCW(u"WINSPOOL", printer, nullptr, record != nullptr ? record->dm() : nullptr);
    }
};

TEST_F(DeviceContexts, EveryPaperOrientationAndResolutionHasItsGeometry) {
    for (const PaperCase& p : kPapers)
        for (SHORT orientation : {SHORT(1), SHORT(2)})
            for (SHORT dpi : kResolutions)
                for (bool byName : {false, true}) {
                    SCOPED_TRACE(utf8(p.name) + (orientation == 2 ? " landscape " : " portrait ") +
                                 std::to_string(dpi) + " dpi" + (byName ? " by form name" : " by number"));
                    Record r = defaultRecord();
                    r.paper(p.id, byName ? p.name : nullptr).orientation(orientation).resolution(dpi);
                    HDC dc = create(kPrinter, &r);
                    ASSERT_NE(dc, nullptr) << GetLastError();
                    EXPECT_EQ(geometryOf(dc), expectedGeometry(p.width, p.length, orientation == 2, dpi));
                    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), dpi);
                    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), dpi);
                    EXPECT_EQ(GetDeviceCaps(dc, ASPECTXY), dpi * 1414 / 1000);
                    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
                    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
                    GDIINFO info{};
                    ASSERT_TRUE(KavPlat_GetDeviceInfo(dc, &info, nullptr));
                    EXPECT_EQ(info.denStyleStep, dpi / 25);
                    EXPECT_TRUE(DeleteDC(dc));
                }
}

TEST_F(DeviceContexts, WithoutARecordThePrinterGetsTheDescriptionsDefaults) {
    // The printer has no default record of its own: the library builds the
    // description's, which the graphics library takes without the user's country (A4),
    // at the default 600 dpi.
    HDC dc = create(kPrinter, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2100, 2970, false, 600));
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DeviceContexts, APaperGivenBySizeMatchesWithinOneMillimetre) {
    struct Case {
        const char* what;
        SHORT width, length;
        Geometry expected;
    };
    // Custom paper keeps the custom record's margins; the printable area is the paper less them.
    const Case cases[] = {
        {"0.5 mm off A4", 2105, 2965, expectedGeometry(2100, 2970, false, 600)},
        {"1.0 mm off Letter", 2169, 2794, expectedGeometry(2159, 2794, false, 600)},
        {"1.1 mm off A4: custom", 2111, 2970, expectedGeometry(2111, 2970, false, 600)},
        {"custom size", 1500, 2500, expectedGeometry(1500, 2500, false, 600)},
        {"the smallest custom size", 900, 1480, expectedGeometry(900, 1480, false, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = defaultRecord();
        r.size(c.width, c.length).resolution(600);
        HDC dc = create(kPrinter, &r);
        ASSERT_NE(dc, nullptr) << GetLastError();
        EXPECT_EQ(geometryOf(dc), c.expected);
        EXPECT_TRUE(DeleteDC(dc));
    }
}

TEST_F(DeviceContexts, AFormThePrinterLacksIsPrintedAsCustomPaper) {
    // A6 (105 x 148 mm) is in the forms database, not in the description: it takes the
    // custom paper's margins. A form the database does not know falls to the paper number.
    Record a6 = defaultRecord();
    a6.paper(9, u"A6").resolution(600);
    HDC dc = create(kPrinter, &a6);
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(1050, 1480, false, 600));
    EXPECT_TRUE(DeleteDC(dc));

    Record unknown = defaultRecord();
    unknown.paper(8, u"No Such Form").resolution(300);
    dc = create(kPrinter, &unknown);
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2970, 4200, false, 300));
    EXPECT_TRUE(DeleteDC(dc));
}

// A paper without a command of its own is fed on the default paper (A4); the output
// form tells that the default paper replaced it only when the requested paper is not
// larger than the default one.
TEST_F(DeviceContexts, APaperWithoutACommandIsReplacedByTheDefaultPaperOnlyWhenNotLarger) {
    std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
    nlohmann::json model = nlohmann::json::parse(in);
    for (nlohmann::json& paper : model["records"]["paper"])
        if (paper["id"] == 8 || paper["id"] == 11)
            paper["portraitArg"] = 65535; // no command
    const std::string source = root() + "/model.json";
    std::ofstream(source) << model.dump();
    const std::string dir = host(KAVPLAT_DRIVER_DIRECTORY) + "/";
    const kavtest::ToolResult r = kavtest::compileModel(source, dir + "KAVC3520.DDD", dir + "KAVBASE.DDD");
    ASSERT_EQ(r.status, 0) << r.out;
    const struct {
        SHORT paper;
        const char16_t* name;
        DWORD replaced;
    } cases[] = {
        {8, u"A3", 0},  // larger than A4
        {11, u"A5", 1}, // fits on A4
        {9, u"A4", 0},  // has its command: fed as itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        Record record = defaultRecord();
        record.paper(c.paper).resolution(600);
        HDC dc = create(kPrinter, &record);
        ASSERT_NE(dc, nullptr) << GetLastError();
        const auto* pdev = static_cast<const DEVDATA*>(KavPlat_GetDevicePdev(dc));
        ASSERT_NE(pdev, nullptr);
        EXPECT_EQ(std::u16string(pdev->currentForm.name), c.name);
        EXPECT_EQ(std::u16string(pdev->outputForm.name), u"A4");
        EXPECT_EQ(pdev->outputForm.replaced, c.replaced);
        EXPECT_TRUE(DeleteDC(dc));
    }
}

TEST_F(DeviceContexts, TheFaxModelIsAMonochromeDevice) {
    HDC dc = create(kFax, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    // A4 at the fax model's default 200 dpi, one bit per pixel.
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2100, 2970, false, 200));
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 200);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DeviceContexts, ResetMovesTheContextToAnotherPaperAndOrientation) {
    Record a4 = defaultRecord();
    a4.paper(9, u"A4").orientation(1).resolution(600);
    Record legal = defaultRecord();
    legal.paper(5).orientation(2).resolution(300);
    const EngineLive before = engineLive();
    HDC dc = create(kPrinter, &a4);
    ASSERT_NE(dc, nullptr) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2100, 2970, false, 600));
    ASSERT_EQ(ResetDCW(dc, legal.dm()), dc) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2159, 3556, true, 300));
    ASSERT_EQ(ResetDCW(dc, a4.dm()), dc) << GetLastError();
    EXPECT_EQ(geometryOf(dc), expectedGeometry(2100, 2970, false, 600));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(engineLive(), before);
}

TEST_F(DeviceContexts, RecordsOfAnySizeGiveADeviceOrNothing) {
    HDC warm = create(kPrinter, nullptr); // the library's own lasting state is made once
    ASSERT_NE(warm, nullptr);
    DeleteDC(warm);
    struct Case {
        const char* what;
        WORD dmSize, dmDriverExtra;
        bool device;
    };
    // The engine copies dmSize + dmDriverExtra bytes; the library reads no further.
    const Case cases[] = {
        {"no dmFields", 64, 0, false},
        {"public part only", 220, 0, true},
        {"a short private part", 220, 1000, true},
        {"a foreign public part", 156, 1392, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r = defaultRecord();
        r.resolution(600);
        r.bytes.resize(size_t(c.dmSize) + c.dmDriverExtra);
        r.dm()->dmSize = c.dmSize;
        r.dm()->dmDriverExtra = c.dmDriverExtra;
        const EngineLive before = engineLive();
        HDC dc = create(kPrinter, &r);
        EXPECT_EQ(dc != nullptr, c.device) << GetLastError();
        if (dc != nullptr) {
            EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
            DeleteDC(dc);
        }
        EXPECT_EQ(engineLive(), before);
    }
}

TEST_F(DeviceContexts, AMissingModelFileGivesNoDevice) {
    const std::string model = host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"GONE.DDD");
    writeHostFile(model, readHostFile(host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"KAVF200.DDD")));
    installDriverFiles();
    kavtest::addPrinter(u"No Model", u"GONE.DDD");
    withoutDocumentEvents();
    std::filesystem::remove(model);
    const EngineLive before = engineLive();
    EXPECT_EQ(create(u"No Model", nullptr), nullptr);
    EXPECT_EQ(engineLive(), before);
}

TEST_F(DeviceContexts, AFailedAllocationAtAnyStepLeavesNothingLive) {
    Record r = defaultRecord();
    r.paper(9, u"A4").orientation(2).resolution(600);
    HDC warm = create(kPrinter, &r);
    ASSERT_NE(warm, nullptr);
    DeleteDC(warm);
    const EngineLive before = engineLive();
    const DWORD start = KavPlat_EngineAllocations();
    warm = create(kPrinter, &r);
    ASSERT_NE(warm, nullptr);
    const DWORD steps = KavPlat_EngineAllocations() - start;
    DeleteDC(warm);
    ASSERT_GT(steps, 0u);
    for (DWORD n = 1; n <= steps; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(steps) + " fails");
        KavPlat_FailEngineAllocation(n);
        HDC dc = create(kPrinter, &r);
        KavPlat_FailEngineAllocation(0);
        // Either the enable failed as a whole, or the allocation was one the device
        // can do without.
        if (dc != nullptr) {
            EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
            DeleteDC(dc);
        }
        EXPECT_EQ(engineLive(), before);
    }
}

} // namespace
