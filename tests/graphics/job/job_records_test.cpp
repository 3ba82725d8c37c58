// The job records of a physical device that the graphics library made for the sample
// printer through CreateDCW: jobInfo and layoutInfo filled from a table of settings
// (copies, collate, duplex, N-up, poster, booklet, banner, colour), the papers and the
// tray the job start takes from the device's forms, the page counters, the values the
// fill refuses, and the three records read back through the stream reader.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "job/job_records.h"
#include "setting_ids.h"
#include "stream_reader.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/setting_values.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

// SetUp registers the printer under this name and Device opens it by the same name, so both must
// go through this constant.
constexpr const char16_t* kPrinter = u"KAV C3520";
// The sample model's capability words: bits 4 (tray by source), 11, 18 (0x40000), 22;
// bits 34 and 35.
constexpr DWORD kSampleCaps[2] = {0x00440810, 0x0000000C};

// Gives the mask inside one capability word, not the word itself: the caller must put a bit of 32
// or more into the second word. For example bit(38) is 1 << 6 = 0x40 and belongs in caps[1].
constexpr DWORD bit(int n) {
    return n < 32 ? 1u << n : 1u << (n - 32);
}

// The two stamp texts; a case gives them as 1 (a text) or 0 (empty).
constexpr WORD kStampName = 297;
// Both stamp settings hold text, so the case loop writes them with setSettingText and not with
// Device::set, which writes numbers.
constexpr WORD kStampText = 299;

// The output margin position, whose writes also translate it into an edge value.
constexpr WORD kMarginPosition = 267;

// A setting and the value a case gives it.
struct Set {
    WORD id;
    DWORD value;
};
// A field of a record by its name in the field tables of include/job_records.h.
struct Want {
    // Must match a name in the table exactly; fieldValue reports a test failure for a name it
    // doesn't find.
    const char* field;
    int64_t value;
};

// Reads a number by the offset and kind in the field table, not through the struct member, so a
// table entry that disagrees with the struct shows up as a wrong value. Fields that are no plain
// number, such as texts and arrays, count as not found.
template <size_t N>
int64_t fieldValue(const void* record, const JobField (&table)[N], std::string_view name) {
    for (const JobField& f : table) {
        if (name != f.name)
            continue;
        const auto* p = static_cast<const BYTE*>(record) + f.offset;
        switch (f.kind) {
            case JobFieldKind::U8:
                return p[0];
            case JobFieldKind::U16:
                return p[0] | p[1] << 8;
            case JobFieldKind::U32:
                // The top byte is made unsigned before the shift, as a byte of 0x80 or more would
                // otherwise run into the sign of an int. The result stays positive: four bytes of
                // 0xFF read as 4294967295.
                return int64_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            case JobFieldKind::S32:
                // The same four bytes with a sign: four times 0xFF reads as -1, the value the
                // cases expect for a thin-line mode that isn't sent.
                return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            // This leaves the switch but not the loop; the search runs on to the end of the table
            // and finishes in the failure below.
            default:
                break;
        }
    }
    // The failure is recorded without ending the test, and -1 is returned to have a value. Since
    // -1 is also a legal field value, the recorded failure is what tells the two apart.
    ADD_FAILURE() << "no number field " << name;
    return -1;
}

// A physical device of the sample printer, deleted at the end of the scope.
struct Device {
    // Owned by this object and released in the destructor.
    HDC dc = nullptr;
    // Borrowed from dc: the graphics library made it with the context, so it must not be used
    // after DeleteDC.
    DEVDATA* pdev = nullptr;
    // A copy would hold the same context and delete it a second time.
    Device(const Device&) = delete;
    // Without a devmode the context starts from the printer's default record. A constructor can't
    // use the ASSERT macros, because they return from the function, so a failure here is recorded
    // and pdev stays null. That is why the tests check pdev themselves before they touch the
    // device.
    explicit Device(const DEVMODEW* devmode = nullptr) {
        dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, devmode);
        EXPECT_NE(dc, nullptr) << GetLastError();
        if (dc != nullptr)
            pdev = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc));
        EXPECT_NE(pdev, nullptr);
    }
    // A context that could not be created is null and has nothing to delete.
    ~Device() {
        if (dc != nullptr)
            DeleteDC(dc);
    }
    // Points into the device's own record, so a value written through it is what a later
    // _setJobCtrl_atJobStart on this device reads.
    TVKDEVMODE* settings() { return &pdev->settings.tvk; }
    // Needs a valid pdev, since both the settings record and the printer data are taken from it.
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, settings(), pdev->printerData, value); }
    // Writes the values in the order given, so a later entry for the same setting wins.
    void set(std::initializer_list<Set> values) {
        for (const Set& s : values)
            set(s.id, s.value);
    }
    DWORD get(WORD id) { return kavtest::settingNumber(id, settings(), pdev->printerData); }
    // A value the setting's own checks refuse but keep written (a margin position without
    // an edge value).
    void setKept(WORD id, DWORD value) {
        // The present value is read first to learn the setting's type; the new one is then written
        // with that type and the byte size that goes with it.
        const kavtest::SettingRead r = kavtest::readSetting(id, settings(), pdev->printerData);
        DDMSLOT slot = value;
        // The result is ignored on purpose, since the setting's check is expected to refuse the
        // value. Reading it back afterwards proves that it was stored all the same.
        ddm_SetValue(id, settings(), pdev->printerData, r.type, ddm_NumberSize(r.type), &slot);
        EXPECT_EQ(get(id), value) << "setting " << id;
    }
};

// Every test starts on a machine with the driver files and the sample printer installed, then
// opens its own Device. Tests either call the fills on records of their own, passing version and
// capability words, or run _setJobCtrl_atJobStart, which fills the records inside the device.
class JobRecords : public kavtest::MachineTest {
protected:
    void SetUp() override {
        // The base class prepares the machine, so it has to run before files and a printer are
        // added to it.
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD");
        withoutDocumentEvents();
    }
    // The sample's defaults give no page count per sheet (setting 295 reads 0): every
    // device here prints one page per sheet unless a case says otherwise.
    static void ordinaryJob(Device& d) { d.set(295, 1); }

    // The device's record with a paper and an orientation, as an application hands it over.
    static std::vector<BYTE> recordWith(Device& d, SHORT paper, SHORT orientation) {
        // The buffer has the size of the extended record, so the driver's private part behind the
        // public DEVMODEW travels along and the new device sees the same settings.
        std::vector<BYTE> bytes(sizeof(TVKDEVMODEEX));
        std::memcpy(bytes.data(), &d.pdev->settings, bytes.size());
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        // A paper length, a paper width or a form name could name another paper than dmPaperSize.
        // Their flags are taken out so that the paper number alone decides, and the flags for the
        // two members set below are put in.
        dm->dmFields = (dm->dmFields & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME)) | DM_PAPERSIZE |
                       DM_ORIENTATION;
        dm->dmPaperSize = paper;
        dm->dmOrientation = orientation;
        return bytes;
    }
};

TEST_F(JobRecords, JobAndLayoutInfoFollowTheSettings) {
    struct Case {
        const char* what;
        // Written over the sample's defaults after ordinaryJob, so a case lists just what differs.
        // An entry for setting 295 replaces the 1 that ordinaryJob wrote.
        std::vector<Set> settings;
        // The printer's capabilities, handed straight to the fills in place of those of the
        // sample. Most capability cases come in pairs, with and without a bit, to show that the
        // bit decides and not the setting.
        DWORD caps[2];
        // Names the jobInfo fields that matter to the case; fields left out aren't checked. For
        // special mode, setting 5126 = 0x1A7 splits into the value 0xA7 from the low byte and the
        // kind 1 from the byte above. With colour mode 2 in setting 270 all three special-mode
        // fields stay 0.
        std::vector<Want> job;
        // For N-up, outLandscape is the page orientation flipped when the sheet is turned: 2 up of
        // portrait pages gives 0 flipped to 1, 8 up of landscape pages gives 1 flipped to 0. A
        // grid of 4 x 4 isn't turned. A poster or a booklet puts nupCount at 1 and duplex at 0
        // here, whatever settings 295 and 16 say, while jobInfo can still report 2 sides.
        std::vector<Want> layout;
    };
    // Storing for collation needs both bits, more than one copy, collation switched on and a
    // language of at least 0x01010903. Three cases below each take one of these away, and
    // collateByStoring must drop to 0.
    const DWORD collateCaps = 0x10000 | 0x20000;
    // Poster sizes in setting 296 are a list and can't be split into bytes: 0x104 means 1 column
    // and 4 rows, but 0x102 means 2 columns and 1 row. Sub-booklet sheets come from setting 5158
    // for booklet kind 1 and from setting 323 for kind 2. With capability bit 38 the banner comes
    // from settings 404 and 407, without it from 332 and 333, which is why the cases give the two
    // sources different trays.
    const Case cases[] = {
        {"an ordinary job",
         {},
         {kSampleCaps[0], kSampleCaps[1]},
         {{"pdlVersion", 0x01020007}, // the sample's version 2.0.7
          {"colorMode", 0},
          {"sides", 1},
          {"pagesPerSheet", 1},
          {"copies", 1},
          {"poster", 0},
          {"booklet", 0},
          {"outputPaperFollowsInput", 1},
          {"paperMayChangePerPage", 1},
          {"thinLineMode", 0},
          {"subpathMode", 0},
          {"constantOne", 1},
          {"capability40000", 1},
          {"storeEveryPage", 0},
          {"bannerMode", 0},
          {"headerFooterItems", 0},
          {"jobHeaderDeferred", 0}},
         {{"duplex", 0},
          {"nupCount", 1},
          {"nupColumns", 1},
          {"nupRows", 1},
          {"nupTurned", 0},
          {"orientation", 0},
          {"outLandscape", 0},
          {"zoomOn", 0},
          {"zoomPercent", 100},
          {"xResolution", 600},
          {"yResolution", 600},
          {"bookletBinding", 1},
          {"posterColumns", 1},
          {"posterRows", 1}}},
        {"a printer that names no version takes the oldest",
         {{8205, 0}},
         {0, 0},
         {{"pdlVersion", 0x01010501}, {"thinLineMode", -1}, {"subpathMode", -1}},
         {}},
        {"collated copies stored on a printer that can",
         {{12, 3}, {18, 1}, {4099, 0}, {8205, 0x01010903}},
         {collateCaps, 0},
         {{"copies", 3},
          {"collate", 1},
          {"collateByStoring", 1},
          {"storeEveryPage", 1},
          {"pdlVersion", 0x01010903}},
         {}},
        {"collated copies on a language before 0x01010903",
         {{12, 3}, {18, 1}, {8205, 0x01010902}},
         {collateCaps, 0},
         {{"copies", 3}, {"collate", 1}, {"collateByStoring", 0}, {"storeEveryPage", 0}},
         {}},
        {"collated copies without the second capability",
         {{12, 3}, {18, 1}, {8205, 0x01010903}},
         {0x10000, 0},
         {{"collateByStoring", 0}},
         {}},
        {"one collated copy",
         {{12, 1}, {18, 1}, {8205, 0x01010903}},
         {collateCaps, 0},
         {{"collateByStoring", 0}},
         {}},
        {"reverse order stores every page",
         {{1312, 1}},
         {0, 0},
         {{"setting1312On", 1}, {"storeEveryPage", 1}},
         {}},
        {"long-edge duplex", {{16, 2}}, {0, 0}, {{"sides", 2}}, {{"duplex", 2}}},
        {"short-edge duplex", {{16, 3}}, {0, 0}, {{"sides", 2}}, {{"duplex", 1}}},
        {"2 up portrait",
         {{295, 2}, {264, 1}, {1281, 1}, {263, 150}},
         {0, 0},
         {{"pagesPerSheet", 2}, {"paperMayChangePerPage", 0}, {"outputPaperFollowsInput", 0}},
         {{"nupCount", 2},
          {"nupOrder", 1},
          {"nupTurned", 1},
          {"nupColumns", 1},
          {"nupRows", 2},
          {"outLandscape", 1},
          {"zoomOn", 0},
          {"zoomPercent", 100}}},
        {"8 up landscape pages",
         {{295, 8}, {294, 2}},
         {0, 0},
         {{"pagesPerSheet", 8}},
         {{"nupCount", 8},
          {"nupColumns", 2},
          {"nupRows", 4},
          {"nupTurned", 1},
          {"orientation", 1},
          {"outLandscape", 0}}},
        {"16 up",
         {{295, 16}, {264, 6}},
         {0, 0},
         {},
         {{"nupColumns", 4}, {"nupRows", 4}, {"nupTurned", 0}, {"nupOrder", 6}}},
        {"32 up",
         {{295, 32}},
         {0, 0},
         {},
         {{"nupColumns", 4}, {"nupRows", 8}, {"nupTurned", 1}, {"outLandscape", 1}}},
        {"poster 3 x 3 with N-up 4, duplex and a margin mode",
         {{321, 1}, {296, 0x303}, {295, 4}, {264, 3}, {16, 2}, {267, 1}, {1285, 1}, {382, 2}},
         {0, 0},
         {{"poster", 1},
          {"posterColumns", 3},
          {"posterRows", 3},
          {"posterCropMarks", 1},
          {"pagesPerSheet", 4},
          {"sides", 2},
          {"booklet", 0}},
         {{"nupCount", 1},
          {"nupOrder", 0},
          {"duplex", 0},
          {"marginMode", 0},
          {"posterColumns", 3},
          {"posterRows", 3},
          {"originAnchor", 0},
          {"nupColumns", 1},
          {"nupRows", 1}}},
        {"poster 1 x 4", {{321, 1}, {296, 0x104}}, {0, 0}, {{"posterColumns", 1}, {"posterRows", 4}}, {}},
        {"poster 2 x 1", {{321, 1}, {296, 0x102}}, {0, 0}, {{"posterColumns", 2}, {"posterRows", 1}}, {}},
        {"booklet divided evenly, stapled by the printer",
         {{321, 2},
          {446, 1},
          {5158, 5},
          {323, 9},
          {1328, 1},
          {322, 1},
          {1291, 1},
          {1292, 1},
          {324, 50},
          {16, 2},
          {295, 2}},
         {0x4000000, 0},
         {{"booklet", 1},
          {"bookletKind", 1},
          {"sheetsPerSubBooklet", 5},
          {"bookletByPrinter", 1},
          {"jobHeaderDeferred", 1},
          {"paperMayChangePerPage", 0},
          {"outputPaperFollowsInput", 0}},
         {{"nupCount", 1},
          {"duplex", 0},
          {"bookletBinding", 2},
          {"bookletSetting1291", 1},
          {"bookletShrink", 1},
          {"bookletGutter", 50}}},
        {"booklet divided evenly, saddle stapling asked by setting 465",
         {{321, 2}, {446, 1}, {465, 2}},
         {0x4000000, bit(45)},
         {{"bookletByPrinter", 1}},
         {}},
        {"booklet with setting 1291 off keeps the booklet details 0",
         {{321, 2}, {446, 0}, {1292, 1}, {324, 50}},
         {0x4000000, 0},
         {{"booklet", 1}, {"bookletKind", 0}, {"sheetsPerSubBooklet", 0}, {"bookletByPrinter", 0}},
         {{"bookletSetting1291", 0}, {"bookletShrink", 0}, {"bookletGutter", 0}}},
        {"booklet of sub-booklets",
         {{321, 2}, {446, 2}, {5158, 5}, {323, 3}, {465, 2}},
         {0x4000000, bit(45)},
         {{"bookletKind", 2}, {"sheetsPerSubBooklet", 3}, {"bookletByPrinter", 0}},
         {}},
        {"job type 3 on a printer with capability bit 42",
         {{321, 2}, {334, 3}, {332, 1}, {267, 1}},
         {0, bit(42)},
         {{"jobType", 3}, {"booklet", 0}, {"bannerMode", 0}},
         {{"marginMode", 0}}},
        {"job type 3 elsewhere",
         {{321, 2}, {334, 3}, {332, 1}},
         {0, 0},
         {{"jobType", 3}, {"booklet", 1}, {"bannerMode", 1}},
         {}},
        {"job type 5 is no type", {{334, 5}}, {0, 0}, {{"jobType", 0}}, {}},
        {"monochrome", {{270, 1}}, {0, 0}, {{"colorMode", 1}, {"specialMode", 0}}, {}},
        {"colour", {{270, 2}}, {0, 0}, {{"colorMode", 2}}, {}},
        {"automatic colour of setting 1289",
         {{270, 3}, {1289, 1}},
         {0, 0},
         {{"colorMode", 0}, {"setting1289On", 1}},
         {}},
        {"colour 3 without setting 1289", {{270, 3}}, {0, 0}, {{"colorMode", 2}, {"setting1289On", 0}}, {}},
        {"special mode",
         {{270, 0}, {4129, 1}, {5153, 1}, {5126, 0x1A7}},
         {0, 0},
         {{"specialMode", 1}, {"specialModeValue", 0xA7}, {"specialModeKind", 1}},
         {}},
        {"no special mode in colour",
         {{270, 2}, {4129, 1}, {5153, 1}, {5126, 0x1A7}},
         {0, 0},
         {{"specialMode", 0}, {"specialModeValue", 0}, {"specialModeKind", 0}},
         {}},
        {"banner, trailing and interleaved sheets",
         {{404, 1}, {1340, 1}, {407, 3}, {405, 1}, {406, 1}, {408, 4}, {409, 5}, {333, 7}},
         {0, bit(38)},
         {{"bannerMode", 1},
          {"bannerTray", 3},
          {"trailingSheet", 1},
          {"interleavedSheets", 1},
          {"trailingSheetTray", 4},
          {"interleafTray", 5}},
         {}},
        {"banner from tray 264 is a white banner page",
         {{404, 1}, {1340, 1}, {407, 264}},
         {0, bit(38)},
         {{"bannerMode", 2}, {"bannerTray", 264}},
         {}},
        {"a back cover and insert sheets without a front cover",
         {{404, 0}, {405, 1}, {406, 1}, {408, 4}, {332, 0}},
         {0, bit(38)},
         {{"bannerMode", 0}, {"trailingSheet", 1}, {"interleavedSheets", 1}, {"trailingSheetTray", 4}},
         {}},
        {"sheet settings without capability bit 38",
         {{404, 1}, {1340, 1}, {407, 3}, {405, 1}, {332, 1}, {333, 7}},
         {0, 0},
         {{"bannerMode", 1}, {"bannerTray", 7}, {"trailingSheet", 0}},
         {}},
        {"banner 2 before version 0x01020000",
         {{332, 2}, {8205, 0x01010903}},
         {0, 0},
         {{"bannerMode", 0}},
         {}},
        {"banner 2 from version 0x01020000", {{332, 2}, {8205, 0x01020000}}, {0, 0}, {{"bannerMode", 2}}, {}},
        {"thin lines and subpaths from version 0x01010701",
         {{8205, 0x01010701}, {1293, 1}, {1294, 0}},
         {0, 0},
         {{"thinLineMode", 1}, {"subpathMode", 0}},
         {}},
        {"form registration defers the header and sends no orientation",
         {{336, 1}, {5149, 1}},
         {0, 0},
         {{"formRegistration", 1}, {"jobHeaderDeferred", 1}, {"sendOrientation", 0}},
         {}},
        {"orientation sent", {{5149, 1}}, {0, 0}, {{"sendOrientation", 1}, {"formRegistration", 0}}, {}},
        {"setting 1313 with setting 441",
         {{1313, 1}, {441, 3}, {1320, 1}},
         {0, 0},
         {{"setting1313Mode", 2}, {"setting1320On", 1}},
         {}},
        {"setting 1313 alone", {{1313, 1}}, {0, 0}, {{"setting1313Mode", 1}}, {}},
        {"zoom 400 with margin shrink",
         {{1281, 1}, {263, 400}, {1283, 1}},
         {0, 0},
         {},
         {{"zoomOn", 1}, {"zoomPercent", 400}, {"marginShrink", 0}}},
        {"margin shrink without zoom", {{1283, 1}}, {0, 0}, {}, {{"zoomOn", 0}, {"marginShrink", 1}}},
        {"output margin mode 5",
         {{267, 5}, {268, 100}, {269, 50}},
         {0, 0},
         {},
         {{"marginMode", 3}, {"marginFront", 100}, {"marginBack", 50}}},
        {"no output margin mode keeps its margins 0",
         {{267, 0}, {268, 100}},
         {0, 0},
         {},
         {{"marginMode", 0}, {"marginFront", 0}}},
        {"resolution 0", {{20, 0}}, {0, 0}, {}, {{"xResolution", 600}, {"yResolution", 600}}},
        {"resolution 1200", {{20, 1200}}, {0, 0}, {}, {{"xResolution", 1200}, {"yResolution", 1200}}},
        {"180 degrees, anchor and print-position adjustment",
         {{437, 3}, {382, 4}, {459, 1}, {460, 15}, {461, 25}},
         {0, 0},
         {},
         {{"rotate180", 3}, {"originAnchor", 4}, {"adjustMode", 1}, {"adjustX", 15}, {"adjustY", 25}}},
        {"adjustment mode 2 sends no offsets, anchor 5 is none",
         {{459, 2}, {460, 15}, {382, 5}},
         {0, 0},
         {},
         {{"adjustMode", 2}, {"adjustX", 0}, {"originAnchor", 0}}},
        {"stamps on the logical pages, first page only",
         {{kStampName, 1}, {kStampText, 1}, {1288, 0}, {1286, 1}, {1287, 1}},
         {0, 0},
         {{"stampOnLogicalPages", 1},
          {"stampOnPhysicalSheet", 0},
          {"stampFirstPageOnly", 1},
          {"stampTransparent", 1}},
         {}},
        {"stamps on the sheet",
         {{kStampName, 1}, {kStampText, 1}, {1288, 1}},
         {0, 0},
         {{"stampOnLogicalPages", 0}, {"stampOnPhysicalSheet", 1}},
         {}},
        {"a stamp without its name is no stamp",
         {{kStampName, 0}, {kStampText, 1}, {1288, 1}, {1286, 1}},
         {0, 0},
         {{"stampOnLogicalPages", 0}, {"stampOnPhysicalSheet", 0}, {"stampFirstPageOnly", 0}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, so no setting of one case reaches the next.
        Device d;
        ASSERT_NE(d.pdev, nullptr);
        ordinaryJob(d);
        for (const Set& s : c.settings) {
            // For the two texts the number is just a switch: nonzero writes a sample text, 0
            // writes an empty one, which counts as no stamp.
            if (s.id == kStampName || s.id == kStampText)
                kavtest::setSettingText(s.id, d.settings(), d.pdev->printerData, s.value ? u"Draft" : u"");
            else
                d.set(s.id, s.value);
        }
        // Both records start at zero because the fills keep some members as they find them;
        // leftover bytes would show through in those.
        JobInfo job{};
        LayoutInfo layout{};
        // Taken after the settings are written, since setting 8205 may be one of them. A stored 0
        // gives 0x01010501, which then leads to the thin-line and subpath modes of -1.
        const DWORD version = jobInfo_getPDLVersion(d.settings(), d.pdev->printerData);
        // The job record comes first because the layout fill reads it. Going on after a failure
        // would check a layout made from an empty job, so the test stops here.
        ASSERT_EQ(jobInfo_jobInfo_initAtJobStart(&job, version, d.settings(), d.pdev->printerData, c.caps),
                  0);
        ASSERT_EQ(jobInfo_layoutInfo_initAtJobStart(&layout, &job, d.settings(), c.caps), 0);
        for (const Want& w : c.job)
            EXPECT_EQ(fieldValue(&job, kJobInfoFields, w.field), w.value) << "jobInfo." << w.field;
        for (const Want& w : c.layout)
            EXPECT_EQ(fieldValue(&layout, kLayoutInfoFields, w.field), w.value) << "layoutInfo." << w.field;
    }
}

// The sample installs its punch unit by default; that unit is not setting 4099, which
// keeps the driver from collating copies by storing, so collated copies of the default
// record are stored on a printer that can.
TEST_F(JobRecords, TheSampleDefaultsCollateByStoringWithThePunchUnitInstalled) {
    // No devmode is passed: the point is what the printer's own defaults lead to.
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    EXPECT_EQ(d.get(4102), 1u); // the punch unit
    // The setting that would prevent storing must be off in the defaults, or the result below
    // would say nothing about the punch unit.
    EXPECT_EQ(d.get(4099), 0u);
    EXPECT_EQ(d.get(DDMID_DUPLEXOPTION), 1u); // the duplex unit
    d.set({{12, 3}, {18, 1}});
    // The same two bits that collation by storing needs in the table above; the sample's own
    // capability words have neither of them.
    const DWORD caps[2] = {0x10000 | 0x20000, 0};
    JobInfo job{};
    const DWORD version = jobInfo_getPDLVersion(d.settings(), d.pdev->printerData);
    ASSERT_EQ(jobInfo_jobInfo_initAtJobStart(&job, version, d.settings(), d.pdev->printerData, caps), 0);
    EXPECT_EQ(fieldValue(&job, kJobInfoFields, "collateByStoring"), 1);
    // Copies made by storing need the pages in store, so this flag has to follow collateByStoring.
    EXPECT_EQ(fieldValue(&job, kJobInfoFields, "storeEveryPage"), 1);
}

TEST_F(JobRecords, ValuesOutsideTheirListsFailTheFillAndChangeNothing) {
    struct Case {
        const char* what;
        std::vector<Set> settings;
        // The job fill runs first and takes the values it needs itself. A value that belongs to
        // the layout passes it unnoticed and must be caught by the second fill.
        bool jobFails; // else the layout fill fails
    };
    // Several values sit right beside a legal one: zoom 401 next to the accepted 400, poster 0x105
    // next to 0x104. The special-mode value 0x300 is refused for the 3 in its second byte, and its
    // entry needs colour setting 0 and the two switches before the value is looked at.
    const Case cases[] = {
        {"3 pages per sheet", {{295, 3}}, true},
        {"64 pages per sheet", {{295, 64}}, true},
        {"colour mode 4", {{270, 4}}, true},
        {"duplex 4", {{16, 4}}, true},
        {"poster tiles 0x105", {{321, 1}, {296, 0x105}}, true},
        {"booklet kind 3", {{321, 2}, {446, 3}}, true},
        {"special-mode kind 3", {{270, 0}, {4129, 1}, {5153, 1}, {5126, 0x300}}, true},
        {"banner setting 3", {{332, 3}}, true},
        {"180-degree mode 4", {{437, 4}}, false},
        {"N-up order 7", {{295, 2}, {264, 7}}, false},
        {"output margin position 9", {{kMarginPosition, 9}}, false},
        {"zoom 24 %", {{1281, 1}, {263, 24}}, false},
        {"zoom 401 %", {{1281, 1}, {263, 401}}, false},
        {"page orientation 3", {{294, 3}}, false},
        {"binding 2", {{322, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device d;
        ASSERT_NE(d.pdev, nullptr);
        ordinaryJob(d);
        for (const Set& s : c.settings) {
            // The ordinary write can't be used for position 9, because the setting's own check
            // refuses it; setKept stores it so that the fill gets to see it.
            if (s.id == kMarginPosition)
                d.setKept(s.id, s.value);
            else
                d.set(s.id, s.value);
        }
        JobInfo job{};
        // A marker that no case would produce: a completed fill would write 1 copy here. If 77
        // survives, the failed fill left the field alone.
        job.copies = 77;
        LayoutInfo layout{};
        // The same kind of marker for the layout; without zoom a completed fill would write 100.
        layout.zoomPercent = 77;
        const int jobResult = jobInfo_jobInfo_initAtJobStart(&job, PDL_VERSION_MIN, d.settings(),
                                                             d.pdev->printerData, kSampleCaps);
        EXPECT_EQ(jobResult, c.jobFails ? -1 : 0);
        // After a failed job fill there is no job record to build a layout from, so the case ends
        // here.
        if (c.jobFails) {
            EXPECT_EQ(job.copies, 77);
            continue;
        }
        // The job record is complete at this point, so the failure can only come from the layout's
        // own checks.
        EXPECT_EQ(jobInfo_layoutInfo_initAtJobStart(&layout, &job, d.settings(), kSampleCaps), -1);
        EXPECT_EQ(layout.zoomPercent, 77);
    }
}

TEST_F(JobRecords, TheLanguageVersionIsClampedAndAVersionOutsideFails) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    // Values below the range rise to its lowest version and values above it fall to the highest:
    // 0x01010500 becomes 0x01010501 and 0x01020008 becomes 0x01020007. The stored 0 of a printer
    // that names no version is handled by the same lower limit.
    const struct {
        DWORD stored, used;
    } versions[] = {{0, 0x01010501},          {0x01010500, 0x01010501}, {0x01010501, 0x01010501},
                    {0x01010903, 0x01010903}, {0x01020007, 0x01020007}, {0x01020008, 0x01020007},
                    {0x02000000, 0x01020007}};
    for (const auto& v : versions) {
        d.set(8205, v.stored);
        EXPECT_EQ(jobInfo_getPDLVersion(d.settings(), d.pdev->printerData), v.used) << std::hex << v.stored;
    }
    JobInfo job{};
    // The fill itself doesn't clamp: a caller that passes a version one step outside the range on
    // either side gets -1. Callers therefore have to go through jobInfo_getPDLVersion first.
    for (DWORD outside : {0x01010500u, 0x01020008u})
        EXPECT_EQ(
            jobInfo_jobInfo_initAtJobStart(&job, outside, d.settings(), d.pdev->printerData, kSampleCaps),
            -1);
    // The version the escapes use needs setting 1332.
    EXPECT_EQ(jobInfo_getPDLVersion_forQuorbind(0x01010903, d.settings(), d.pdev->printerData), 0x01010501u);
    // With this setting off, the call above fell back to the lowest version although the one
    // passed was legal.
    d.set(1332, 1);
    EXPECT_EQ(jobInfo_getPDLVersion_forQuorbind(0x01010903, d.settings(), d.pdev->printerData), 0x01010903u);
    EXPECT_EQ(jobInfo_getPDLVersion_forQuorbind(0x01010500, d.settings(), d.pdev->printerData), 0x01010501u);
    // Here a version above the range falls back to the lowest one, unlike in
    // jobInfo_getPDLVersion, which gives the highest for the same value.
    EXPECT_EQ(jobInfo_getPDLVersion_forQuorbind(0x01020008, d.settings(), d.pdev->printerData), 0x01010501u);
}

TEST_F(JobRecords, HeaderFooterItemsAndInterleafSheetsComeFromTheirSettings) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    // Each item has a switch and a value of its own: 1297 goes with 352 for item 1, 1301 with 356
    // for item 5. Setting 351 gets a value without its switch, so item 0 must not show the 5. For
    // the interleaf sheets the index is the setting number less 1834, so 1853 lands at 19.
    d.set({{1297, 1}, {352, 7}, {1301, 1}, {356, 9}, {351, 5}, {1834, 3}, {1853, 12}});
    JobInfo job{};
    ASSERT_EQ(
        jobInfo_jobInfo_initAtJobStart(&job, PDL_VERSION_MIN, d.settings(), d.pdev->printerData, kSampleCaps),
        0);
    // A flag and no count: it is 1 although two items are on.
    EXPECT_EQ(job.headerFooterItems, 1u);
    // An item that is switched off reads 0xFFFF, so that a value of 0 stays free for an item that
    // is on.
    const uint16_t values[] = {0xFFFF, 7, 0xFFFF, 0xFFFF, 0xFFFF, 9};
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(job.headerFooterValues[i], values[i]) << "item " << i;
    EXPECT_EQ(job.interleafSheetNumbers[0], 3);
    EXPECT_EQ(job.interleafSheetNumbers[1], 0);
    EXPECT_EQ(job.interleafSheetNumbers[19], 12);
}

TEST_F(JobRecords, TheFillKeepsWhatTheDocumentStartAndTheEscapesSet) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    // Has an effect here through the hidden-mark status set below; together they ask for serial
    // copies.
    d.set(1339, 1);
    JobInfo job{};
    // The sizes include the terminating zero, so the names are complete strings in the record.
    std::memcpy(job.documentName, u"Report", sizeof u"Report");
    std::memcpy(job.outputName, u"out.prn", sizeof u"out.prn");
    job.printerHandle = 0x1234;
    job.escapeStatus = JOBINFO_DATA_ESCAPES_OFF;
    job.formFileDisabled = 1;
    job.hiddenMarkStatus[0] = 1;
    job.hiddenMarkStatus[1] = 4;
    job.coverFlag = 1; // page sequencing's: 0 at every job start
    // Left over from an earlier job, as it were: unlike the names and the handle, this value must
    // be gone after the fill.
    job.jobTray = 3;
    ASSERT_EQ(
        jobInfo_jobInfo_initAtJobStart(&job, PDL_VERSION_MIN, d.settings(), d.pdev->printerData, kSampleCaps),
        0);
    EXPECT_EQ(std::u16string(job.documentName), u"Report");
    EXPECT_EQ(std::u16string(job.outputName), u"out.prn");
    EXPECT_EQ(job.printerHandle, 0x1234u);
    EXPECT_EQ(job.escapeStatus, JOBINFO_DATA_ESCAPES_OFF);
    EXPECT_EQ(job.formFileDisabled, 1u);
    EXPECT_EQ(job.hiddenMarkStatus[1], 4u);
    EXPECT_EQ(job.coverFlag, 0u);
    EXPECT_EQ(job.jobTray, 0);
    // Setting 1339 with a hidden-mark status makes serial copies, which store every page.
    EXPECT_EQ(job.hiddenMarkCopies, 1u);
    // Follows from hiddenMarkCopies; neither collation nor reverse order is set in this test.
    EXPECT_EQ(job.storeEveryPage, 1u);
    EXPECT_EQ(job.jobHeaderDeferred, 1);

    LayoutInfo layout{};
    // Different numbers on each side, so that exchanged margins would be noticed. These members
    // are put there before the job start and the fill has to leave them as they are.
    layout.appLeft = 11;
    layout.appRight = 12;
    layout.appTop = 13;
    layout.appBottom = 14;
    layout.appPaperId = 9;
    layout.inputTray = 2;
    layout.inputPaper.width = 2100;
    ASSERT_EQ(jobInfo_layoutInfo_initAtJobStart(&layout, &job, d.settings(), kSampleCaps), 0);
    EXPECT_EQ(layout.appLeft, 11);
    EXPECT_EQ(layout.appRight, 12);
    EXPECT_EQ(layout.appTop, 13);
    EXPECT_EQ(layout.appBottom, 14);
    EXPECT_EQ(layout.appPaperId, 9);
    EXPECT_EQ(layout.inputTray, 2);
    EXPECT_EQ(layout.inputPaper.width, 2100);
}

// The sample's papers have default margins of 4.2 mm on every side.
PaperInfo paper(WORD id, WORD width, WORD length, WORD printableWidth, WORD printableLength, WORD left,
                WORD top, WORD leftMargin, WORD rightMargin, WORD topMargin, WORD bottomMargin, DWORD flag) {
    // Members that have no parameter here stay zero. All lengths are in tenths of a millimetre.
    PaperInfo p{};
    p.paperId = id;
    p.width = width;
    p.length = length;
    p.printableWidth = printableWidth;
    p.printableLength = printableLength;
    p.leftOffset = left;
    p.topOffset = top;
    p.leftMargin = leftMargin;
    p.rightMargin = rightMargin;
    p.topMargin = topMargin;
    p.bottomMargin = bottomMargin;
    p.flag = flag;
    return p;
}

void expectPaper(const PaperInfo& got, const PaperInfo& want, const char* which) {
    SCOPED_TRACE(which);
    // Walks through the field table, so a field added to it is compared too without a change here.
    // The name of the field is printed on a mismatch.
    for (const JobField& f : kPaperInfoFields)
        EXPECT_EQ(fieldValue(&got, kPaperInfoFields, f.name), fieldValue(&want, kPaperInfoFields, f.name))
            << f.name;
}

TEST_F(JobRecords, TheJobStartTakesThePapersOfTheDevice) {
    struct AppMargins {
        // Written into the layout before the job start. A paper id of 0, as in the cases that
        // leave this empty, stands for no margins from the application.
        WORD paperId, left, right, top, bottom;
    };
    struct Case {
        const char* what;
        SHORT paper, orientation;
        std::vector<Set> settings;
        AppMargins margins;
        PaperInfo input;
        // The paper itself is always described upright in these cases; this flag alone tells that
        // the page lies on its side.
        DWORD inputLandscape;
        PaperInfo output;
        DWORD direction;
    };
    // The printable size is the paper less 42 on both sides: 2100 - 84 = 2016 and 2970 - 84 =
    // 2886.
    const PaperInfo a4 = paper(0, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1);
    // The output paper has the same measures but carries the id 267 unless setting 262 asks for a
    // paper, as the last case does with 9.
    const PaperInfo a4Out = paper(267, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1);
    // Application margins must leave something to print on. 1100 + 1000 uses up the width of 2100
    // exactly and 1500 + 1470 the length of 2970, so both are turned down and the defaults of 42
    // stay, though the paper id is still taken over. Margins that are accepted change the four
    // margin fields but not the printable size or the offsets. For the envelope the flag of the
    // output paper is 0 while the input paper keeps 1.
    const Case cases[] = {
        {"A4 portrait", 9, 1, {}, {}, a4, 0, a4Out, 1},
        {"A4 landscape goes in upright", 9, 2, {}, {}, a4, 1, a4Out, 3},
        {"an envelope cannot be printed on both sides",
         20,
         1,
         {},
         {},
         paper(0, 1047, 2413, 963, 2329, 42, 42, 42, 42, 42, 42, 1),
         0,
         paper(267, 1047, 2413, 963, 2329, 42, 42, 42, 42, 42, 42, 0),
         1},
        {"printing without margins takes the whole paper",
         9,
         1,
         {{383, 1}},
         {},
         paper(0, 2100, 2970, 2100, 2970, 0, 0, 0, 0, 0, 0, 1),
         0,
         paper(267, 2100, 2970, 2100, 2970, 0, 0, 0, 0, 0, 0, 1),
         1},
        {"application margins replace the margins",
         9,
         1,
         {{387, 1}},
         {9, 50, 60, 70, 80},
         paper(9, 2100, 2970, 2016, 2886, 42, 42, 50, 60, 70, 80, 1),
         0,
         a4Out,
         1},
        {"application margins that leave no width are not taken",
         9,
         1,
         {{387, 1}},
         {9, 1100, 1000, 70, 80},
         paper(9, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1),
         0,
         a4Out,
         1},
        {"application margins that leave no length are not taken",
         9,
         2,
         {{387, 1}},
         {9, 50, 60, 1500, 1470},
         paper(9, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1),
         1,
         a4Out,
         3},
        {"application margins without setting 387 give only the paper id",
         9,
         1,
         {},
         {9, 50, 60, 70, 80},
         paper(9, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1),
         0,
         a4Out,
         1},
        {"output paper A4 asked for",
         9,
         1,
         {{262, 9}},
         {},
         a4,
         0,
         paper(9, 2100, 2970, 2016, 2886, 42, 42, 42, 42, 42, 42, 1),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> record;
        {
            // This device just supplies a valid record to change. It is closed at the end of the
            // block, and the bytes are a copy, so they outlive it.
            Device first;
            ASSERT_NE(first.pdev, nullptr);
            record = recordWith(first, c.paper, c.orientation);
        }
        // The paper has to come in with the record when the device is created, because the job
        // start takes it from the device's form and not from a setting written later.
        Device d(reinterpret_cast<const DEVMODEW*>(record.data()));
        ASSERT_NE(d.pdev, nullptr);
        ordinaryJob(d);
        d.set(DDMID_ORIENTATION, DWORD(c.orientation)); // also the page orientation of layoutInfo
        for (const Set& s : c.settings)
            d.set(s.id, s.value);
        // The record inside the device, as _setJobCtrl_atJobStart works on that one and takes no
        // record from the caller.
        LayoutInfo& layout = d.pdev->layoutInfo;
        // Has to be in place before the job start, which combines these values with the margins of
        // the form.
        layout.appPaperId = c.margins.paperId;
        layout.appLeft = c.margins.left;
        layout.appRight = c.margins.right;
        layout.appTop = c.margins.top;
        layout.appBottom = c.margins.bottom;
        // Runs the whole start: both fills, the papers, the tray and the page control. The checks
        // below mean nothing if it failed, so the case stops here.
        ASSERT_EQ(_setJobCtrl_atJobStart(d.pdev), 0);
        expectPaper(layout.inputPaper, c.input, "input paper");
        EXPECT_EQ(layout.inputLandscape, c.inputLandscape);
        expectPaper(layout.outputPaper, c.output, "output paper");
        EXPECT_EQ(d.pdev->pageControl.paperDirection, c.direction);
        // Every paper of the sample has a printer command.
        EXPECT_EQ(d.pdev->pageControl.inputPaperNoCommand, 0u);
    }
}

TEST_F(JobRecords, TheJobStartTakesTheTrayAndThePaperDirection) {
    struct Case {
        const char* what;
        std::vector<Set> settings;
        // The tray expected in the layout, from setting 13 or, when that one defers, from setting
        // 265.
        WORD tray;
        DWORD bannerMode, direction;
    };
    // In the first case setting 13 names a tray, so 265 isn't asked and the banner of setting 332
    // is dropped. In the second, 15 hands the choice to 265, which gives 257 and keeps the banner.
    // For the direction, 2 up turns the sheet and gives 3, the same as a landscape page, while 4
    // up stays at 1. A booklet gives four different directions from its two bindings and two
    // orientations.
    const Case cases[] = {
        // The sample printer takes the tray from setting 13 (capability 16).
        {"the application's tray feeds no banner sheet", {{13, 2}, {265, 257}, {332, 1}}, 2, 0, 1},
        {"tray 15 of the application defers to setting 265", {{13, 15}, {265, 257}, {332, 1}}, 257, 1, 1},
        {"2 up", {{295, 2}}, 0, 0, 3},
        {"4 up", {{295, 4}}, 0, 0, 1},
        {"booklet bound on the left", {{321, 2}, {322, 0}}, 0, 0, 3},
        {"booklet bound on the left, landscape", {{321, 2}, {322, 0}, {294, 2}}, 0, 0, 2},
        {"booklet bound on the top", {{321, 2}, {322, 1}}, 0, 0, 4},
        {"booklet bound on the top, landscape", {{321, 2}, {322, 1}, {294, 2}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device d;
        ASSERT_NE(d.pdev, nullptr);
        ordinaryJob(d);
        // Both tray sources are emptied first, so a case that names no tray can expect 0 whatever
        // the sample's defaults are.
        d.set({{13, 0}, {265, 0}});
        for (const Set& s : c.settings)
            d.set(s.id, s.value);
        ASSERT_EQ(_setJobCtrl_atJobStart(d.pdev), 0);
        EXPECT_EQ(d.pdev->layoutInfo.inputTray, c.tray);
        EXPECT_EQ(d.pdev->jobInfo.bannerMode, c.bannerMode);
        EXPECT_EQ(d.pdev->pageControl.paperDirection, c.direction);
    }
}

TEST_F(JobRecords, TheJobStartClearsThePageCountersAndKeepsTheJobState) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    PageCtrl& p = d.pdev->pageControl;
    // All members get a nonzero value before the start, so that clearing and keeping can both be
    // seen.
    p.jobState = 0x3;
    p.pageStoring = 0x8000;
    p.pageColorMode = 2;
    p.sheetNumber = 5;
    p.physicalPage = 4;
    p.logicalPagesDone = 3;
    p.logicalPageOnSheet = 2;
    p.face = 1;
    p.firstStoredPage = 6;
    p.storedPagesStopped = 7;
    p.stampDrawing = 1;
    p.headerDrawing = 1;
    p.imageRotation = 1;
    p.inputTray = 7;
    p.colorArgKind = 2;
    ASSERT_EQ(_setJobCtrl_atJobStart(d.pdev), 0);
    // These count or mark the progress within one job, and a value from the job before would put
    // the first page in the wrong place.
    for (const char* counter :
         {"sheetNumber", "physicalPage", "logicalPagesDone", "logicalPageOnSheet", "face", "firstStoredPage",
          "storedPagesStopped", "stampDrawing", "headerDrawing", "imageRotation"})
        EXPECT_EQ(fieldValue(&p, kPageCtrlFields, counter), 0) << counter;
    // From here on the members that belong to the device's state and not to the page count; the
    // start must leave them alone.
    EXPECT_EQ(p.jobState, 0x3u);
    EXPECT_EQ(p.pageStoring, 0x8000u);
    EXPECT_EQ(p.pageColorMode, 2u);
    EXPECT_EQ(p.inputTray, 7);
    EXPECT_EQ(p.colorArgKind, 2u);

    // The four legal modes in rising order, which leaves 3 in the record for the check after the
    // loop.
    for (DWORD mode : {0u, 1u, 2u, 3u}) {
        EXPECT_EQ(jobInfo_pageColorMode_init(d.pdev, mode), 0);
        EXPECT_EQ(p.pageColorMode, mode);
    }
    // The first value past the list is refused before anything is stored, so the 3 from the loop
    // is still there.
    EXPECT_EQ(jobInfo_pageColorMode_init(d.pdev, 4), -1);
    EXPECT_EQ(p.pageColorMode, 3u);
}

TEST_F(JobRecords, HiddenMarkExtendedDataMakesSerialCopiesWhileTheFillRuns) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    // Switched off so that the extended data is the one remaining reason for serial copies.
    d.set(1339, 0);
    BYTE extended[4] = {1, 2, 3, 4};
    // The device gets a pointer to a local array and no copy, so it must be taken out again before
    // the test ends.
    d.pdev->hiddenMarkExt = extended;
    d.pdev->hiddenMarkExtSize = sizeof extended;
    d.pdev->jobInfo.hiddenMarkStatus[0] = 1;
    const int result = _setJobCtrl_atJobStart(d.pdev);
    // Detached before the result is asserted: a failing ASSERT returns at once, and the device
    // would then be deleted while still pointing at an array that is gone.
    d.pdev->hiddenMarkExt = nullptr;
    d.pdev->hiddenMarkExtSize = 0;
    ASSERT_EQ(result, 0);
    EXPECT_EQ(d.pdev->jobInfo.hiddenMarkCopies, 1u);
    EXPECT_EQ(d.pdev->jobInfo.storeEveryPage, 1u);
    // The start may treat the setting as on while it fills the record, but the stored value has to
    // read 0 afterwards.
    EXPECT_EQ(d.get(1339), 0u);
}

TEST_F(JobRecords, AJobStartThatFailsLeavesTheRecords) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    // 3 pages per sheet is refused by the job fill, the first step, so the whole start must fail.
    d.set(295, 3);
    d.pdev->jobInfo.copies = 77;
    EXPECT_EQ(_setJobCtrl_atJobStart(d.pdev), -1);
    EXPECT_EQ(d.pdev->jobInfo.copies, 77);
    // Each entry checks for a missing device itself and answers -1.
    EXPECT_EQ(_setJobCtrl_atJobStart(nullptr), -1);
    EXPECT_EQ(jobInfo_jobInfo_init(nullptr), -1);
    EXPECT_EQ(jobInfo_layoutInfo_init(nullptr), -1);
    EXPECT_EQ(_pageCtrl_init(nullptr), -1);
    EXPECT_EQ(_pageCtrl_initAtJobStart(nullptr), -1);
}

TEST(PSRealToDeciMM, RoundsToTheNearestTenth) {
    // 18432 units are an inch, 254 tenths.
    EXPECT_EQ(PSRealToDeciMM(18432), 254);
    EXPECT_EQ(PSRealToDeciMM(36), 0); // 0.496 -> 0
    EXPECT_EQ(PSRealToDeciMM(37), 1); // 0.51 -> 1
    // 152390 x 254 / 18432 is 2099.992, so cutting off the fraction would make A4 a tenth too
    // narrow.
    EXPECT_EQ(PSRealToDeciMM(152390), 2100);
    EXPECT_EQ(PSRealToDeciMM(0), 0);
}

std::map<std::string, std::string> describe(uint16_t opcode, const void* record, size_t size) {
    kavstream::Fields fields;
    std::string error;
    // The record goes in as raw bytes with its size, the way it would stand in the stream.
    EXPECT_EQ(kavstream::describe_record(opcode, {static_cast<const uint8_t*>(record), size}, fields, error),
              kavstream::Describe::Done)
        << error;
    std::map<std::string, std::string> byName;
    for (const kavstream::Field& f : fields)
        byName[f.name] = f.json;
    // The map merges equal names, so it would be smaller than the list if the reader gave one name
    // to two fields.
    EXPECT_EQ(byName.size(), fields.size()) << "a name twice";
    return byName;
}

TEST_F(JobRecords, TheStreamReaderDescribesTheRecordsAsTheJobStartFilledThem) {
    Device d;
    ASSERT_NE(d.pdev, nullptr);
    ordinaryJob(d);
    d.set({{12, 2}, {1297, 1}, {352, 7}, {16, 3}, {8205, 0x01010701}, {1293, 1}});
    // Picked for the hard parts of the text output: letters beyond ASCII, a quote, a backslash and
    // a line break that need escapes, and a last character that takes two UTF-16 units and four
    // UTF-8 bytes.
    const char16_t name[] = u"Gr\u00fc\u00dfe \"Q3\"\\\n\U0001F4C4";
    // Written before the start, which keeps the name, as the document start does it.
    std::memcpy(d.pdev->jobInfo.documentName, name, sizeof name);
    d.pdev->jobInfo.printerHandle = 0xCAFE;
    ASSERT_EQ(_setJobCtrl_atJobStart(d.pdev), 0);
    d.pdev->pageControl.pageStoring = 0x8026;

    auto job = describe(TVKOP_JOBINFO, &d.pdev->jobInfo, sizeof(JobInfo));
    // One entry for each row of the field table, so the reader and the table can't drift apart
    // unnoticed.
    EXPECT_EQ(job.size(), std::size(kJobInfoFields));
    // The literal is split because the e after \x9F is a hex digit and would be read as part of
    // the escape.
    EXPECT_EQ(job["documentName"], "\"Gr\xC3\xBC\xC3\x9F"
                                   "e \\\"Q3\\\"\\\\\\n\xF0\x9F\x93\x84\"");
    EXPECT_EQ(job["outputName"], "\"\"");
    EXPECT_EQ(job["copies"], "2");
    EXPECT_EQ(job["sides"], "2");
    // Numbers come out in decimal: this is 0x01010701, the version set above, which is also what
    // makes the thin-line mode 1 and not -1.
    EXPECT_EQ(job["pdlVersion"], "16844545");
    EXPECT_EQ(job["thinLineMode"], "1");
    EXPECT_EQ(job["printerHandle"], "51966");
    EXPECT_EQ(job["headerFooterValues"], "[65535, 7, 65535, 65535, 65535, 65535]");
    EXPECT_EQ(job["hiddenMarkStatus"], "[0, 0]");

    auto layout = describe(TVKOP_LAYOUTINFO, &d.pdev->layoutInfo, sizeof(LayoutInfo));
    EXPECT_EQ(layout.size(), std::size(kLayoutInfoFields));
    EXPECT_EQ(layout["inputPaper"],
              "{\"paperId\": 0, \"width\": 2100, \"length\": 2970, \"printableWidth\": 2016, "
              "\"printableLength\": 2886, \"leftOffset\": 42, \"topOffset\": 42, "
              "\"leftMargin\": 42, \"rightMargin\": 42, \"topMargin\": 42, "
              "\"bottomMargin\": 42, \"flag\": 1}");
    // Setting 16 = 3 turns into the duplex value 1, while jobInfo reports just the 2 sides.
    EXPECT_EQ(layout["duplex"], "1");
    EXPECT_EQ(layout["zoomPercent"], "100");

    auto page = describe(TVKOP_PAGECONTROL, &d.pdev->pageControl, sizeof(PageCtrl));
    EXPECT_EQ(page.size(), std::size(kPageCtrlFields));
    // 0x8026 in decimal; the top bit must not make the number negative.
    EXPECT_EQ(page["pageStoring"], "32806");
    EXPECT_EQ(page["paperDirection"], "1");
    // A member that is no part of the stream's record and must not be shown.
    EXPECT_EQ(page.count("receiverState"), 0u);

    // A thin-line mode that is not sent reads -1.
    JobInfo old{};
    // Read as a signed number; as an unsigned one it would come out as 4294967295.
    old.thinLineMode = -1;
    EXPECT_EQ(describe(TVKOP_JOBINFO, &old, sizeof old)["thinLineMode"], "-1");
}

TEST(JobRecordDescribe, ARecordOfAnotherSizeIsMalformed) {
    // One byte longer than the largest size in the table, so every span below stays inside the
    // buffer.
    const std::vector<uint8_t> bytes(TVK_JOBINFO_SIZE + 1);
    const struct {
        uint16_t opcode;
        size_t size;
        const char* words;
    } cases[] = {
        {TVKOP_JOBINFO, TVK_JOBINFO_SIZE - 1, "job information of 1339 bytes, 1340 expected"},
        {TVKOP_JOBINFO, TVK_JOBINFO_SIZE + 1, "job information of 1341 bytes, 1340 expected"},
        {TVKOP_LAYOUTINFO, 0, "layout information of 0 bytes, 176 expected"},
        {TVKOP_PAGECONTROL, TVK_LAYOUTINFO_SIZE, "page-control record of 176 bytes, 140 expected"},
    };
    for (const auto& c : cases) {
        kavstream::Fields fields;
        std::string error;
        EXPECT_EQ(kavstream::describe_job_record(c.opcode, {bytes.data(), c.size}, fields, error),
                  kavstream::Describe::Malformed);
        EXPECT_EQ(error, c.words);
        // A record that is refused must leave no half-filled list behind.
        EXPECT_TRUE(fields.empty());
    }
    kavstream::Fields fields;
    std::string error;
    // Another opcode is no error: the answer is NotMine and not Malformed, even with 0 bytes, so
    // the size can't have been judged first.
    EXPECT_EQ(kavstream::describe_job_record(TVKOP_PRINTERDATA, {bytes.data(), 0}, fields, error),
              kavstream::Describe::NotMine);
}

TEST(JobRecordDescribe, ALoneSurrogateInANameReadsAsAReplacementCharacter) {
    JobInfo job{};
    job.documentName[0] = u'A';
    // The first half of a surrogate pair, followed by a plain letter; the other one below is a
    // second half without a first. Each becomes one U+FFFD, in UTF-8 the bytes EF BF BD, and the
    // letters around them must survive.
    job.documentName[1] = char16_t(0xD800);
    job.documentName[2] = u'B';
    job.documentName[3] = char16_t(0xDC00);
    // A name that fills its 260 characters ends at the record's terminator.
    for (char16_t& c : job.outputName)
        c = u'x';
    auto fields = describe(TVKOP_JOBINFO, &job, sizeof job);
    // Split for the same reason as the name above: the B after \xBD would count as a hex digit.
    EXPECT_EQ(fields["documentName"], "\"A\xEF\xBF\xBD"
                                      "B\xEF\xBF\xBD\"");
    EXPECT_EQ(fields["outputName"], "\"" + std::string(JOBINFO_NAME_CHARS, 'x') + "\"");
}

} // namespace
