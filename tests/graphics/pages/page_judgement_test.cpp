// Page decisions that read the device description: image rotation from finishing and
// feed direction, two-sided printing by tray, paper type and output tray, and the fax
// send sheet's paper. The description is the sample model with a manual feed tray,
// two output trays and paper types of both kinds.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "pages/page_judgement.h"
#include "setting_ids.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "support/setting_values.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

using nlohmann::json;

// The tests here build a printer of their own and then call the judgement functions directly on
// its device data. The fixture edits the sample model, compiles it to a device description,
// registers a printer for it and opens a device context, whose DEVDATA each test passes on. The
// first two tests run tables of cases: rotation gets its inputs in one structure, while the
// two-sided decision also reads settings that must be written before the call. The sheet test
// takes its expected sizes from the same model that was compiled, so they follow the model file.
constexpr const char16_t* kPrinter = u"KAV C3520";

// model_ stays loaded after compiling so that tests can look up expected values in it. pdev_ is
// obtained from dc_ and is not released separately; TearDown deletes only the context.
class PageJudgement : public kavtest::MachineTest {
protected:
    // The order matters: the description must be in the driver directory before the printer names
    // it, and the printer must exist before a context is opened on it. A failed ASSERT here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        model_ = json::parse(in);
        // This is a reference into model_, so the edits below change both what is compiled and
        // what the tests read later.
        json& records = model_["records"];
        // Tray 4 feeds A4 either way (3), Letter portrait and Legal landscape; it takes the
        // place of the model's own tray 4.
        json& trays = records["tray"];
        // erase returns the iterator after the removed element, so the loop steps forward only
        // when it keeps a tray; stepping after an erase as well would skip one.
        for (auto t = trays.begin(); t != trays.end();)
            t = (*t)["id"] == 4 ? trays.erase(t) : t + 1;
        // papers and feeds are matched by position: paper 9 has feed 3, paper 1 has feed 1 and
        // paper 5 has feed 2.
        trays.push_back({{"id", 4},
                         {"name", "Manual Feed"},
                         {"sizeId", 162},
                         {"trayArg", 4},
                         {"papers", {9, 1, 5}},
                         {"feeds", {3, 1, 2}},
                         {"duplex", 1}});
        // The assignment replaces the whole list, leaving output trays 1 and 2 only; the duplex
        // case with output tray 5 relies on finding no record.
        records["secondTray"] =
            json::array({{{"id", 1}, {"name", "Face Down"}, {"sizeId", 162}, {"duplex", 1}},
                         {{"id", 2}, {"name", "Side Tray"}, {"sizeId", 162}, {"duplex", 0}}});
        const std::string source = host(u"C:\\model.json");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the compiler reads it.
        std::ofstream(source) << model_.dump();
        const std::string dir = host(KAVPLAT_DRIVER_DIRECTORY) + "/";
        kavtest::ToolResult r = kavtest::compileModel(source, dir + "KAVC3520.DDD", dir + "KAVBASE.DDD");
        ASSERT_EQ(r.status, 0) << r.out;
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD");
        dc_ = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(dc_, nullptr) << GetLastError();
        pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
        ASSERT_NE(pdev_, nullptr);
    }
    void TearDown() override {
        // dc_ is still null when SetUp stopped before opening the context.
        if (dc_ != nullptr)
            DeleteDC(dc_);
        kavtest::MachineTest::TearDown();
    }
    // A value written here stays in the device's settings until it is written again, so a test
    // must set each setting its cases depend on.
    void set(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, &pdev_->settings.tvk, pdev_->printerData, value);
    }
    // A size record of the model by id: its lower limits.
    json size(int id) const {
        for (const json& s : model_["records"]["sizeData"])
            if (s["id"] == id)
                return s["lower"];
        // The failure is not fatal, so a pair of zeros is returned to let callers index [0] and
        // [1].
        ADD_FAILURE() << "no size " << id;
        return json::array({0, 0});
    }

    json model_;
    HDC dc_ = nullptr;
    DEVDATA* pdev_ = nullptr;
};

// A result of 1 means the page's orientation differs from the one demanded. The 0x606 staple turns
// a portrait A4 page, while 0x303 leaves a page that is already landscape alone.
TEST_F(PageJudgement, ImagesTurnWhenFinishingOrFeedDemandTheOtherOrientation) {
    struct Case {
        const char* what;
        WORD paper, tray, feedDirection;
        DWORD landscape, layout, kind, further;
        WORD finishing0, finishing1;
        int turn;
    };
    const Case cases[] = {
        {"staple 0x606 on A4 demands landscape", 9, 2, 0, 0, 0, 0, 0, 0x606, 0, 1},
        {"the second finishing value decides when the first does not", 9, 2, 0, 1, 0, 0, 0, 0, 0x101, 1},
        {"0x303 demands landscape, as a landscape page has", 9, 2, 0, 1, 0, 0, 0, 0x303, 0, 0},
        {"0x606 on paper 10: the feed decides, tray 1 does not list it", 10, 1, 0, 0, 0, 0, 0, 0x606, 0, 0},
        {"tray 1 feeds A4 portrait: a landscape page turns", 9, 1, 0, 1, 0, 0, 0, 0, 0, 1},
        {"tray 1 feeds Letter landscape: a portrait page turns", 1, 1, 0, 0, 0, 0, 0, 0, 0, 1},
        {"a paper beyond the tray's feed list: no rotation", 5, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"manual feed either way, feed direction 1: landscape", 9, 4, 1, 0, 0, 0, 0, 0, 0, 1},
        {"manual feed either way, feed direction 0: portrait", 9, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {"a booklet on portrait paper lies landscape", 9, 1, 0, 0, 0, 2, 0, 0, 0, 1},
        {"layout 1 takes the further value", 9, 1, 0, 0, 1, 0, 1, 0, 0, 0},
        {"a tray without a record: no rotation", 9, 9, 0, 1, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The structure is filled by position and its order is not that of Case: landscape comes
        // first. The first row becomes {0, 9, 2, 0, 0, 0, 0, {0x606, 0}}.
        ImageRotationInput in{c.landscape, c.paper, c.tray,    c.feedDirection,
                              c.layout,    c.kind,  c.further, {c.finishing0, c.finishing1}};
        EXPECT_EQ(JudgeImageRotation(pdev_, &in), c.turn) << c.what;
    }
}

// Which inputs count depends on the input tray. With auto select, thick paper and the one-sided
// output tray 2 change nothing; cassette 2 ignores paper flag and type but heeds the output tray;
// manual feed 4 needs both the flag and a suitable type.
TEST_F(PageJudgement, DuplexNeedsEveryTrayPaperAndTypeToAllowIt) {
    struct Case {
        const char* what;
        WORD inputTray;
        DWORD paperFlag;
        WORD paperType, outputTray;
        int allowed;
    };
    const Case cases[] = {
        {"auto select: only the output paper decides", 7, 1, 3, 2, 1},
        {"auto select with a one-sided paper", 7, 0, 1, 1, 0},
        {"tray 0 allows, the output tray decides", 0, 0, 1, 1, 1},
        {"a tray that prints one side", 1, 1, 1, 1, 0},
        {"a tray without a record allows", 9, 0, 1, 1, 1},
        {"cassette and an output tray that allows", 2, 0, 3, 1, 1},
        {"cassette and a one-sided output tray", 2, 1, 1, 2, 0},
        {"an output tray without a record allows", 2, 1, 1, 5, 1},
        {"manual feed, two-sided paper and plain paper", 4, 1, 1, 1, 1},
        {"manual feed with a one-sided paper", 4, 0, 1, 1, 0},
        {"manual feed with thick paper", 4, 1, 3, 1, 0},
    };
    // Both settings are written for every case, so none inherits a value from the row before.
    for (const Case& c : cases) {
        set(DDMID_PAPERTYPE, c.paperType);
        set(DDMID_OUTPUTTRAY, c.outputTray);
        // Zeroed first, so that only the paper id and the flag carry information into the call.
        PaperInfo output{};
        output.paperId = 9;
        output.flag = c.paperFlag;
        EXPECT_EQ(queryDup_isEnableDuplex(pdev_, &output, c.inputTray), c.allowed) << c.what;
    }
}

TEST_F(PageJudgement, TheSendSheetTakesThePaperAtRecordNine) {
    // Index 8 counts from zero, hence the ninth record, whose paper id is expected to be 9.
    const json& record = model_["records"]["paper"][8];
    const json whole = size(record["sizeId"]);
    const json imageable = size(record["imageableId"]);
    // size() gives only lower limits, but the margins need the upper ones too, so the whole record
    // is searched for. It stays null when no id matches, which the assertion below catches.
    json margins;
    for (const json& s : model_["records"]["sizeData"])
        if (s["id"] == record["marginId"])
            margins = s;
    ASSERT_FALSE(margins.is_null());
    PaperInfo paper{};
    BYTE portrait = 0;
    // Starting at 1 shows that the call itself writes the zeros checked below.
    FLOATL floats[2] = {1.0f, 1.0f};
    ASSERT_EQ(faxctrl_GetSheetPaperInfo(pdev_, &paper, &portrait, floats), 0);
    const int w = whole[0], l = whole[1], pw = imageable[0], pl = imageable[1];
    EXPECT_EQ(paper.paperId, 9);
    EXPECT_EQ(paper.width, w);
    EXPECT_EQ(paper.length, l);
    EXPECT_EQ(paper.printableWidth, pw);
    EXPECT_EQ(paper.printableLength, pl);
    // The printable area is centred and an odd remainder rounds up: a difference of 5 gives an
    // offset of 3, a difference of 4 gives 2.
    EXPECT_EQ(paper.leftOffset, (w - pw + 1) / 2);
    EXPECT_EQ(paper.topOffset, (l - pl + 1) / 2);
    EXPECT_EQ(paper.leftMargin, margins["lower"][0]);
    EXPECT_EQ(paper.topMargin, margins["lower"][1]);
    EXPECT_EQ(paper.rightMargin, margins["upper"][0]);
    EXPECT_EQ(paper.bottomMargin, margins["upper"][1]);
    EXPECT_EQ(portrait, BYTE(int(record["portraitArg"])));
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[1], 0.0f);
    // The optional outputs may be left out; missing arguments fail.
    EXPECT_EQ(faxctrl_GetSheetPaperInfo(pdev_, &paper, nullptr, nullptr), 0);
    EXPECT_EQ(faxctrl_GetSheetPaperInfo(pdev_, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(faxctrl_GetSheetPaperInfo(nullptr, &paper, nullptr, nullptr), -1);
}

} // namespace
