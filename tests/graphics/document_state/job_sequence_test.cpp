// The records of whole jobs printed through a device context of the sample printer (a
// variant that may collate copies by storing pages), read back by record name and
// compared with a small model of the order page sequencing gives each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "devdata.h"
#include "printer_language/language_features.h"
#include "job_stream.h"
#include "support/fonts.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/run_tool.h"
#include "support/setting_values.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

constexpr const char16_t* kPrinter = u"KAV C3520";
constexpr DWORD kVersion = 0x01010903; // stores collated copies, knows the new section FC
constexpr DWORD kCollateCaps = 0x30000;

struct Set {
    WORD id;
    DWORD value;
};

using jobtest::joined;
using jobtest::readStream;
using jobtest::Stream;

class JobSequence : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        std::ifstream in(std::string(KAV_MODELS_DIR) + "/kavc3520.json");
        json model = json::parse(in);
        const DWORD caps = std::stoul(model["printerInfo"]["26"].get<std::string>(), nullptr, 16);
        std::ostringstream text;
        text << "0x" << std::hex << (caps | kCollateCaps);
        model["printerInfo"]["26"] = text.str();
        const std::string source = host(u"C:\\model.json");
        std::ofstream(source) << model.dump();
        const std::string dir = host(KAVPLAT_DRIVER_DIRECTORY) + "/";
        const kavtest::ToolResult r =
            kavtest::compileModel(source, dir + "KAVC3520.DDD", dir + "KAVBASE.DDD");
        ASSERT_EQ(r.status, 0) << r.out;
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD");
        withoutDocumentEvents();
    }
    void TearDown() override {
        KavPlat_StopRecordingEngineWrites();
        closeDc();
        kavtest::MachineTest::TearDown();
    }

    // A device context whose settings record is the printer's default with the changes, as
    // an application hands it to CreateDCW; the printer-language version is set on the
    // device's printer data.
    void openDc(const std::vector<Set>& changes) {
        closeDc();
        HDC probe = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(probe, nullptr) << GetLastError();
        auto* defaults = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(probe));
        TVKDEVMODEEX record = defaults->settings;
        PrinterData printerData = *defaults->printerData;
        DeleteDC(probe);
        kavtest::setSettingNumber(295, &record.tvk, &printerData, 1);
        for (const Set& s : changes)
            kavtest::setSettingNumber(s.id, &record.tvk, &printerData, s.value);
        dc_ = CreateDCW(u"WINSPOOL", kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(&record));
        ASSERT_NE(dc_, nullptr) << GetLastError();
        pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
        ASSERT_NE(pdev_, nullptr);
        kavtest::setSettingNumber(8205, &pdev_->settings.tvk, pdev_->printerData, kVersion);
        // Device option 4099 (the sample's punch unit, installed by default) on means that
        // copies are not collated by storing; these cases are about that collation.
        kavtest::setSettingNumber(4099, &pdev_->settings.tvk, pdev_->printerData, 0);
    }
    void closeDc() {
        if (dc_ != nullptr)
            DeleteDC(dc_);
        dc_ = nullptr;
        pdev_ = nullptr;
    }
    std::vector<BYTE> written(DWORD* calls = nullptr) const {
        std::vector<BYTE> bytes(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
        KavPlat_RecordedEngineWrites(bytes.data(), DWORD(bytes.size()), calls);
        return bytes;
    }

    // Prints pages empty pages as one document; true when every call succeeded.
    bool printPages(int pages) {
        DOCINFOW info{sizeof(DOCINFOW), u"Sequence", nullptr, nullptr, 0};
        bool ok = StartDocW(dc_, &info) > 0;
        for (int p = 0; ok && p < pages; ++p)
            ok = StartPage(dc_) > 0 && EndPage(dc_) > 0;
        return ok && EndDoc(dc_) > 0;
    }

    HDC dc_ = nullptr;
    DEVDATA* pdev_ = nullptr;
};

// One combination a user can choose.
struct JobCase {
    int pages;
    int copies;
    bool collate;
    int duplex; // setting 16: 1 off, 2 long edge, 3 short edge
    bool colourJudgement;
    bool reverse;
    std::string label() const {
        std::ostringstream out;
        out << pages << " pages, " << copies << " copies, collate " << collate << ", duplex " << duplex
            << ", colour judgement " << colourJudgement << ", reverse " << reverse;
        return out.str();
    }
};

// The record order of page sequencing for a case of one page per sheet, without banner,
// interleaf or trailing sheets.
Names expectedJob(const JobCase& c) {
    const bool collateByStoring = c.copies > 1 && c.collate;
    const bool storeEveryPage = collateByStoring || c.reverse;
    const int sides = c.duplex == 1 ? 1 : 2;
    Names n = {"F6FF", "F4FF", "FCFF", "FBFF", "DCFF", "DBFF", "D6FF", "D5FF",
               "D4FF", "FCFF", "FBFF", "EA",   "EP",   "EP",   "FA"};
    auto add = [&n](const Names& more) { n.insert(n.end(), more.begin(), more.end()); };
    int face = 0;
    int stored = 0;
    for (int p = 0; p < c.pages; ++p) {
        add({"E7FF"});
        if (storeEveryPage)
            add(stored == 0 ? Names{"F2FF", "F1FF"} : Names{"F1FF"});
        else if (c.colourJudgement)
            add({"F2FF", "F1FF"});
        add({"D5FF", "D4FF", "EDFF", "EP", "ECFF", "FF", "EP", "EBFF", "EAFF", "EP"});
        if (storeEveryPage)
            add({"F0FF"});
        else if (c.colourJudgement)
            add({"F0FF", "EE00", "EF00"});
        stored += storeEveryPage ? 1 : 0;
        face = (face + 1) % sides;
    }
    // In reverse order the back of an unfinished last sheet is filled with a white face,
    // so that the reversed faces keep their sheets.
    if (face == 1 && c.reverse) {
        add({"F1FF", "D5FF", "D4FF", "EDFF", "ECFF", "EBFF", "EAFF", "F0FF"});
        ++stored;
    }
    add({"D4FF"});
    if (c.pages > 0 && storeEveryPage) {
        for (int copy = 0; copy < (collateByStoring ? c.copies : 1); ++copy) {
            if (copy > 0)
                add({"FC"});
            for (int i = 0; i < stored; ++i)
                add({"EE00"});
        }
        add({"EP", "EB", "EF00"});
    } else if (c.pages > 0) {
        add({"EP", "EB"});
    }
    add({"F3FF", "F5FF"});
    return n;
}

TEST_F(JobSequence, RecordOrderOverEveryCombinationOfPagesCopiesCollateDuplexColourAndOrder) {
    std::vector<JobCase> cases;
    for (int pages : {1, 2, 5})
        for (int copies : {1, 3})
            for (bool collate : {true, false})
                for (int duplex : {1, 2, 3})
                    for (bool colour : {false, true})
                        for (bool reverse : {false, true})
                            cases.push_back({pages, copies, collate, duplex, colour, reverse});
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.label());
        openDc({{12, DWORD(c.copies)},
                {18, c.collate ? 1u : 0u},
                {16, DWORD(c.duplex)},
                {270, c.colourJudgement ? 0u : 1u},
                {1312, c.reverse ? 1u : 0u}});
        ASSERT_FALSE(HasFatalFailure());
        KavPlat_RecordEngineWrites(0, 0);
        ASSERT_TRUE(printPages(c.pages)) << GetLastError();
        const Stream s = readStream(written());
        EXPECT_EQ(joined(s.names), joined(expectedJob(c)));
        // The replayed pages come in the order the job asks for.
        std::vector<int> replayed;
        for (size_t i = 0; i < s.names.size(); ++i)
            if (s.names[i] == "EE00")
                replayed.push_back(s.payloads[i][0] | s.payloads[i][1] << 8);
        if (!replayed.empty()) {
            const int copies = c.copies > 1 && c.collate ? c.copies : 1;
            EXPECT_EQ(replayed.front(), c.reverse ? int(replayed.size()) / copies - 1 : 0);
        }
    }
}

// A job in reverse order stores every page and replays the last first: each stored page
// starts with an empty glyph cache, so it registers (DL) every glyph it shows (DM).
TEST_F(JobSequence, EveryStoredPageOfAReversedJobRegistersTheGlyphsItShows) {
    std::filesystem::create_directories(host(u"C:\\Windows\\Fonts"));
    std::filesystem::copy_file(kavtest::kLiberation + "LiberationSans-Regular.ttf",
                               host(u"C:\\Windows\\Fonts") + "/LiberationSans-Regular.ttf");
    openDc({{270, 1}, {1312, 1}});
    ASSERT_FALSE(HasFatalFailure());
    KavPlat_RecordEngineWrites(0, 0);
    LOGFONTW look{};
    look.lfHeight = -60;
    const std::u16string face = u"Liberation Sans";
    std::copy(face.begin(), face.end(), look.lfFaceName);
    HFONT font = CreateFontIndirectW(&look);
    ASSERT_NE(font, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"Reversed", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0);
    for (int p = 0; p < 3; ++p) {
        ASSERT_GT(StartPage(dc_), 0);
        HGDIOBJ old = SelectObject(dc_, font);
        ASSERT_TRUE(TextOutW(dc_, 100, 100, u"ABBA", 4));
        SelectObject(dc_, old);
        ASSERT_GT(EndPage(dc_), 0);
    }
    ASSERT_GT(EndDoc(dc_), 0);
    DeleteObject(font);
    const Stream s = readStream(written());
    const auto u16at = [](const std::vector<uint8_t>& p, size_t at) { return p[at] | p[at + 1] << 8; };
    int pages = 0, shown = 0;
    std::vector<int> registered;
    bool inPage = false;
    for (size_t i = 0; i < s.names.size(); ++i) {
        const std::string& op = s.names[i];
        if (op == "F1FF") { // a stored page starts
            inPage = true;
            registered.clear();
            ++pages;
        } else if (op == "F0FF") {
            inPage = false;
        } else if (op == "DL") {
            registered.push_back(u16at(s.payloads[i], 0));
        } else if (op == "DM") {
            ++shown;
            EXPECT_TRUE(inPage);
            EXPECT_NE(std::find(registered.begin(), registered.end(), u16at(s.payloads[i], 4)),
                      registered.end())
                << "stored page " << pages;
        }
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(shown, 12);
}

// Once a booklet's replay has begun its finish succeeds: a replay that fails (here the
// banner of the first sheet asks for a cover tray that the description does not have)
// leaves its pages replayed, and a job of sub-booklets of one sheet each goes on to its
// next sub-booklet and its end.
TEST_F(JobSequence, ABookletFinishSucceedsOnceItsReplayHasBegun) {
    openDc({{321, 2}, {332, 1}, {333, 99}, {13, 15}, {446, 2}, {323, 1}});
    KavPlat_RecordEngineWrites(0, 0);
    ASSERT_TRUE(printPages(8));
    const Stream s = readStream(written());
    EXPECT_EQ(std::count(s.names.begin(), s.names.end(), "EE00"), 8) << joined(s.names);
    EXPECT_EQ(s.names.back(), "F5FF") << joined(s.names);
}

TEST_F(JobSequence, EmptyAndAbortedDocumentsEndAsTheirStreamsSay) {
    openDc({});
    ASSERT_FALSE(HasFatalFailure());
    KavPlat_RecordEngineWrites(0, 0);
    ASSERT_TRUE(printPages(0));
    EXPECT_EQ(joined(readStream(written()).names), "F6FF F4FF F5FF ");

    KavPlat_RecordEngineWrites(0, 0);
    DOCINFOW info{sizeof(DOCINFOW), u"Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0);
    for (int p = 0; p < 2; ++p)
        ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(AbortDoc(dc_), 0);
    Names names = readStream(written()).names;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "F3FF");
    EXPECT_EQ(std::count(names.begin(), names.end(), "EB"), 0) << joined(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "F5FF"), 0) << joined(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "EDFF"), 2) << joined(names);

    // The next document on the same device is whole again (the default colour mode is
    // automatic: its page is judged).
    KavPlat_RecordEngineWrites(0, 0);
    ASSERT_TRUE(printPages(1));
    names = readStream(written()).names;
    EXPECT_EQ(joined(names), joined(expectedJob({1, 1, false, 1, true, false})));
}

TEST_F(JobSequence, AFailedWriteAnywhereFailsTheJobAndNothingFollowsIt) {
    openDc({{270, 0}});
    ASSERT_FALSE(HasFatalFailure());
    KavPlat_RecordEngineWrites(0, 0);
    ASSERT_TRUE(printPages(3));
    DWORD calls = 0;
    std::vector<BYTE> whole = written(&calls);
    // The job-information record carries a token of the device's printer handle, which
    // differs between devices.
    const Stream parts = readStream(whole);
    size_t handleAt = 0;
    for (size_t i = 0, at = 0; i < parts.names.size(); at += 6 + parts.payloads[i].size(), ++i)
        if (parts.names[i] == "D6FF")
            handleAt = at + 6 + offsetof(JobInfo, printerHandle);
    ASSERT_NE(handleAt, 0u);
    auto maskHandle = [handleAt](std::vector<BYTE>& bytes) {
        for (size_t i = handleAt; i < handleAt + 4 && i < bytes.size(); ++i)
            bytes[i] = 0;
    };
    maskHandle(whole);
    ASSERT_GT(calls, 2u);
    for (DWORD fail = 1; fail <= calls; ++fail) {
        for (bool shortWrite : {false, true}) {
            SCOPED_TRACE(testing::Message() << "write " << fail << (shortWrite ? " short" : " failed"));
            openDc({{270, 0}});
            ASSERT_FALSE(HasFatalFailure());
            KavPlat_RecordEngineWrites(shortWrite ? 0 : fail, shortWrite ? fail : 0);
            EXPECT_FALSE(printPages(3));
            DWORD made = 0;
            std::vector<BYTE> bytes = written(&made);
            maskHandle(bytes);
            // The writes before the failed one arrived as they were; none came after it.
            EXPECT_LE(made, fail);
            ASSERT_LE(bytes.size(), whole.size());
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), whole.begin()));
        }
    }
}

TEST_F(JobSequence, ResetBetweenPagesContinuesTheJobWithoutRepeatingItsHeader) {
    openDc({});
    ASSERT_FALSE(HasFatalFailure());
    KavPlat_RecordEngineWrites(0, 0);
    DOCINFOW info{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0);
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    auto* before = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
    DEVMODEW* record = reinterpret_cast<DEVMODEW*>(&before->settings);
    ASSERT_EQ(ResetDCW(dc_, record), dc_) << GetLastError();
    auto* after = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
    EXPECT_NE(after->jobData, nullptr);
    EXPECT_EQ(after->pageControl.logicalPagesDone, 1);
    ASSERT_TRUE(StartPage(dc_) > 0 && EndPage(dc_) > 0);
    ASSERT_GT(EndDoc(dc_), 0);
    const Names names = readStream(written()).names;
    EXPECT_EQ(std::count(names.begin(), names.end(), "D6FF"), 1) << joined(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "EDFF"), 2) << joined(names);
    EXPECT_EQ(names.back(), "F5FF");
}

} // namespace
