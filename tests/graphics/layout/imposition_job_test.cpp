// Poster and booklet jobs printed through a device context of the sample printer: the
// stored pages and their replays in the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devdata.h"
#include "document_state/job_stream.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/setting_values.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/windows.h"

namespace {

// Prints documents of empty pages with chosen settings and checks the records the job stream
// holds. The fixture installs the printer; print() turns setting changes and a page count into a
// parsed stream, and replays() and count() reduce that stream to values a test can compare.
// Reverse-order cases print the same document twice and judge one stream against the other, so
// they need no fixed matrices or record totals.
constexpr const char16_t* kPrinter = u"KAV C3520";
constexpr WORD kPageLayout = 321; // 1 poster, 2 booklet
constexpr WORD kPosterTiles = 296;
constexpr WORD kBookletKind = 446;
constexpr WORD kBookletSheets = 323;
constexpr WORD kReverseOrder = 1312;

struct Set {
    WORD id;
    DWORD value;
};

// One decoded EE00 record. Equality leaves the matrix out, so expected values can give {} for it;
// a test that cares about placement must compare the matrix fields itself.
struct Replay {
    int page;
    int kind;
    int other;
    tvkxform matrix;
    bool operator==(const Replay& o) const { return page == o.page && kind == o.kind && other == o.other; }
};

class ImpositionJob : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        installDriverFiles();
        kavtest::addPrinter(kPrinter, u"KAVC3520.DDD");
    }
    void TearDown() override {
        // Recording stops before the context is deleted, so nothing written during DeleteDC is
        // recorded, and the base class tears the machine down last.
        KavPlat_StopRecordingEngineWrites();
        if (dc_ != nullptr)
            DeleteDC(dc_);
        kavtest::MachineTest::TearDown();
    }

    // The stream of a document of empty pages printed with the setting changes.
    jobtest::Stream print(const std::vector<Set>& changes, int pages) {
        HDC probe = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        EXPECT_NE(probe, nullptr);
        // The pointer leads into data of the probe's context, so settings and printer data are
        // copied by value before DeleteDC.
        auto* defaults = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(probe));
        TVKDEVMODEEX record = defaults->settings;
        PrinterData printerData = *defaults->printerData;
        DeleteDC(probe);
        // Changes apply in list order: if an id appears twice, the later value is set last.
        for (const Set& s : changes)
            kavtest::setSettingNumber(s.id, &record.tvk, &printerData, s.value);
        dc_ = CreateDCW(u"WINSPOOL", kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(&record));
        EXPECT_NE(dc_, nullptr);
        // Recording starts after CreateDCW and before StartDocW, so it covers the document from
        // its start.
        KavPlat_RecordEngineWrites(0, 0);
        DOCINFOW info{sizeof(DOCINFOW), u"Imposition", nullptr, nullptr, 0};
        bool ok = StartDocW(dc_, &info) > 0;
        // The first failing call clears ok, which ends the loop and skips EndDoc.
        for (int p = 0; ok && p < pages; ++p)
            ok = StartPage(dc_) > 0 && EndPage(dc_) > 0;
        ok = ok && EndDoc(dc_) > 0;
        EXPECT_TRUE(ok);
        // The first call, without a buffer, gives the size; the second fills the vector.
        std::vector<BYTE> bytes(KavPlat_RecordedEngineWrites(nullptr, 0, nullptr));
        KavPlat_RecordedEngineWrites(bytes.data(), DWORD(bytes.size()), nullptr);
        return jobtest::readStream(bytes);
    }

    // Collects the EE00 records in stream order. Each payload must hold at least 32 bytes, since
    // the fields are read at fixed offsets without a length check.
    static std::vector<Replay> replays(const jobtest::Stream& s) {
        std::vector<Replay> out;
        for (size_t i = 0; i < s.names.size(); ++i) {
            if (s.names[i] != "EE00")
                continue;
            const std::vector<uint8_t>& p = s.payloads[i];
            Replay r{};
            r.page = p[0] | p[1] << 8;
            // Little-endian, like the page; the top byte is widened to unsigned first so that
            // shifting it by 24 cannot overflow an int.
            r.kind = int(p[2] | p[3] << 8 | p[4] << 16 | uint32_t(p[5]) << 24);
            // The matrix starts at offset 6, which need not be aligned for its type, hence a copy
            // instead of a cast.
            std::memcpy(&r.matrix, p.data() + 6, sizeof r.matrix);
            // The cast keeps the sign: bytes 9C FF read as -100, not 65436.
            r.other = int16_t(p[30] | p[31] << 8);
            out.push_back(r);
        }
        return out;
    }
    static int count(const jobtest::Stream& s, const std::string& name) {
        return int(std::count(s.names.begin(), s.names.end(), name));
    }

    HDC dc_ = nullptr;
};

TEST_F(ImpositionJob, APosterInReverseOrderReplaysTheLastPageFirstAndItsTilesBackwards) {
    const auto forward = replays(print({{kPageLayout, 1}, {kPosterTiles, 0x202}}, 2));
    // Two pages of 2 x 2 tiles make eight replays; the size must hold before the loop indexes both
    // lists.
    ASSERT_EQ(forward.size(), 8u);
    const auto reverse = replays(print({{kPageLayout, 1}, {kPosterTiles, 0x202}, {kReverseOrder, 1}}, 2));
    ASSERT_EQ(reverse.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(reverse[i].page, 1 - int(i / 4)) << i;
        EXPECT_EQ(reverse[i].kind, 9);
        const tvkxform& a = reverse[i].matrix;
        // Mirrors the index inside each group of four: i = 0 compares with forward[3], i = 5 with
        // forward[6].
        const tvkxform& b = forward[4 * (i / 4) + 3 - i % 4].matrix;
        EXPECT_FLOAT_EQ(a.dx, b.dx) << i;
        EXPECT_FLOAT_EQ(a.dy, b.dy) << i;
    }
}

TEST_F(ImpositionJob, AOnePageBookletPrintsThePageAloneOnItsSurface) {
    const jobtest::Stream s = print({{kPageLayout, 2}}, 1);
    EXPECT_EQ(replays(s), (std::vector<Replay>{{0, 15, -100, {}}}));
    // In reverse order the empty surface comes first, as a white page.
    const jobtest::Stream r = print({{kPageLayout, 2}, {kReverseOrder, 1}}, 1);
    EXPECT_EQ(replays(r), (std::vector<Replay>{{0, 15, -100, {}}}));
    EXPECT_EQ(count(r, "EDFF"), count(s, "EDFF") + 1);
}

TEST_F(ImpositionJob, FixedSizeSubBookletsCloseTheirStoreWhenFull) {
    // Two sheets hold eight pages, so 20 pages split into 8 + 8 + 4 and each closing record is
    // expected three times.
    const jobtest::Stream s = print({{kPageLayout, 2}, {kBookletKind, 2}, {kBookletSheets, 2}}, 20);
    EXPECT_EQ(count(s, "F2FF"), 3);
    EXPECT_EQ(count(s, "EF00"), 3);
    // Sub-booklets of pages 0-7, 8-15 and 16-19, each starting on its outer sheet.
    std::vector<int> starts;
    for (const Replay& r : replays(s))
        if (r.kind == 9 || r.kind == 15)
            starts.push_back(r.page);
    // Eight pages fill four surfaces and the last four pages two, which gives ten entries.
    EXPECT_EQ(starts, (std::vector<int>{7, 6, 5, 4, 15, 14, 13, 12, 19, 18}));
}

} // namespace
