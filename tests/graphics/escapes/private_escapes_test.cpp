// The private escapes as an application and the user-interface library send them through
// ExtEscape on a device context of the sample printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "support/setting_values.h"

namespace {

using PrivateEscapes = escapetest::EscapeTest;

TEST_F(PrivateEscapes, QueryEscSupportAnswersTheEngineAndGatedEscapes) {
    EXPECT_EQ(query(17), 999);
    EXPECT_EQ(query(20), 0x1071);
    EXPECT_EQ(query(0x1071), 1);
    for (WORD gap : {0x500C, 0x5011, 0x5022, 0x1075, 0x1077})
        EXPECT_EQ(query(gap), 0) << std::hex << gap;
    for (WORD built : {0x5001, 0x5002, 0x5003, 0x5004, 0x5005, 0x5006, 0x5007, 0x5008, 0x5009, 0x500A,
                       0x500B, 0x5010, 0x5020, 0x5021, 0x5023, 0x5024, 0x5025, 0x5028, 0x5029, 0x502A,
                       0x502B, 0x502C, 0x502D, 0x502E, 0x502F, 0x5030, 0x5031, 0x5100})
        EXPECT_EQ(query(built), 1) << std::hex << built;
    EXPECT_EQ(query(0x1072), 0);
    EXPECT_EQ(query(0x1078), 0);
    EXPECT_EQ(gate(1), 1);
    EXPECT_EQ(query(0x1078), 1);
    EXPECT_EQ(query(0x1072), 1);
    EXPECT_EQ(gate(2), 1);
    EXPECT_EQ(query(0x1078), 0);
    EXPECT_EQ(esc(8, {0x11}), -1); // shorter than the queried number
}

TEST_F(PrivateEscapes, EngineEscapesCheckTheirBuffers) {
    std::vector<BYTE> tech(4, 0xAA);
    EXPECT_EQ(esc(20, {0}, &tech), 1);
    EXPECT_EQ(std::memcmp(tech.data(), "TVK", 4), 0);
    std::vector<BYTE> small(3, 0xAA);
    EXPECT_EQ(esc(20, {0}, &small), 0);
    EXPECT_EQ(small, std::vector<BYTE>(3, 0xAA));

    std::vector<BYTE> copies(4, 0xAA);
    EXPECT_EQ(esc(17, {0, 0, 0, 0}, &copies), 1);
    EXPECT_EQ(u32(copies, 0), 1u); // 0 copies become 1
    EXPECT_EQ(esc(17, {}, &copies), -1);
}

TEST_F(PrivateEscapes, GateAnswersFunctionInformation) {
    std::vector<BYTE> info(18, 0);
    EXPECT_EQ(gate(3, 0x1101, &info), 1);
    EXPECT_EQ(u32(info, 6), 0x8Fu);
    EXPECT_EQ(u32(info, 10), 0xFF00u);
    std::vector<BYTE> shortInfo(17, 0);
    EXPECT_EQ(gate(3, 0x1101, &shortInfo), -4);
    EXPECT_EQ(gate(3, 0x1234, &info), -3);
    EXPECT_EQ(gate(9), -2);
    EXPECT_EQ(esc(0x1071, {7, 0, 0, 0, 1, 0, 0, 0}), -4); // size field not 8
    std::vector<BYTE> id(4, 0);
    EXPECT_EQ(gate(0x6585, 0, &id), 1);
}

// Exact sizes: one byte more or less, or a missing buffer, fails with -1 and no effect.
TEST_F(PrivateEscapes, UserInterfaceEscapesRefuseOtherSizes) {
    struct Case {
        int escape;
        size_t in;  // exact input size, 0 none
        size_t out; // exact output size, 0 none
    };
    const Case cases[] = {{0x5001, 0, 44},   {0x5002, 0, 5364}, {0x5005, 5364, 0}, {0x5006, 0, 768},
                          {0x5007, 768, 0},  {0x500B, 4480, 0}, {0x5010, 10, 0},   {0x5021, 2, 0},
                          {0x5028, 0, 12},   {0x5029, 12, 0},   {0x502A, 0, 4},    {0x502B, 4, 0},
                          {0x502C, 2112, 0}, {0x5030, 8, 0}};
    for (const Case& c : cases) {
        for (int delta : {-1, 1}) {
            std::vector<BYTE> in(c.in ? c.in + delta : 0), out(c.out ? c.out + delta : 0);
            EXPECT_EQ(esc(c.escape, in, c.out ? &out : nullptr), -1) << std::hex << c.escape << " " << delta;
        }
        if (c.in) {
            std::vector<BYTE> out(c.out);
            EXPECT_EQ(esc(c.escape, {}, c.out ? &out : nullptr), -1) << std::hex << c.escape;
        }
        if (c.out) {
            std::vector<BYTE> in(c.in);
            EXPECT_EQ(esc(c.escape, in, nullptr), -1) << std::hex << c.escape;
        }
    }
}

TEST_F(PrivateEscapes, PrivateEscapeStatusRoundTripsAndHighBitsAreIgnored) {
    std::vector<BYTE> status{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0xEE, 0xEE};
    EXPECT_EQ(esc(0x5029, status), 1);
    std::vector<BYTE> back(12, 0x77);
    EXPECT_EQ(esc(0x00015028, {}, &back), 1);
    EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + 10),
              std::vector<BYTE>(status.begin(), status.begin() + 10));
    EXPECT_EQ(back[10], 0x77); // the last two bytes stay as they were
    EXPECT_EQ(query(0x1078), 1);
}

TEST_F(PrivateEscapes, DataEscapesOffKeepTheSettings) {
    std::vector<BYTE> before(5364);
    ASSERT_EQ(esc(0x5002, {}, &before), 1);
    ASSERT_EQ(esc(0x5021, {0, 0}), 1); // no job enabled: data escapes off
    std::vector<BYTE> changed = before;
    changed[100] ^= 0xFF;
    EXPECT_EQ(esc(0x5005, changed), 1);
    std::vector<BYTE> after(5364);
    ASSERT_EQ(esc(0x5002, {}, &after), 1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(esc(0x502D, {1, 2, 3}), -1);
    ASSERT_EQ(esc(0x5021, {1, 0}), 1);
    EXPECT_EQ(esc(0x502D, {1, 2, 3}), 1);
}

TEST_F(PrivateEscapes, ExtendedHiddenMarkDataIsCheckedAndReadBack) {
    ASSERT_EQ(gate(1), 1);
    EXPECT_EQ(esc(0x1078, {5, 0, 0, 0, 1, 2, 3, 4}), -4); // n beyond the input
    EXPECT_EQ(esc(0x1078, {0xFD, 0xFF, 0, 0, 1}), -4);    // n + 4 above 0x10000
    EXPECT_EQ(esc(0x1078, {3, 0, 0, 0, 7, 8, 9}), 1);
    std::vector<BYTE> size(4, 0);
    EXPECT_EQ(esc(0x502E, {0, 0}, &size), 1);
    EXPECT_EQ(u32(size, 0), 3u);
    std::vector<BYTE> data(3, 0), wrong(4, 0);
    EXPECT_EQ(esc(0x502E, {1, 0}, &data), 1);
    EXPECT_EQ(data, (std::vector<BYTE>{7, 8, 9}));
    EXPECT_EQ(esc(0x502E, {1, 0}, &wrong), -1);
}

TEST_F(PrivateEscapes, FunctionEscapesAnswerZeroWhileTheGateIsClosed) {
    EXPECT_EQ(esc(0x1078, {0, 0, 0, 0}), 0);
    EXPECT_EQ(esc(0x1074, {8, 0, 0, 0, 0x04, 0x13, 2, 0}), 0);
    EXPECT_EQ(esc(0x1075, {}), 0);
    ASSERT_EQ(gate(1), 1);
    EXPECT_EQ(esc(0x1074, {8, 0, 0, 0, 0x04, 0x13, 3, 0}), -5); // 3 pages per sheet
    EXPECT_EQ(esc(0x1074, {8, 0, 0, 0, 0x04, 0x13, 2, 0}), 1);
    EXPECT_EQ(esc(0x1074, {8, 0, 0, 0, 0x03, 0x13, 0, 0}), -4); // a query without output
    EXPECT_EQ(esc(0x1074, {8, 0, 0, 0, 0x09, 0x13, 0, 0}), -3);
}

TEST_F(PrivateEscapes, OutsideADocument) {
    std::vector<BYTE> page(44, 0xAA);
    EXPECT_EQ(esc(0x5001, {}, &page), 1); // no open page: everything 0
    EXPECT_EQ(page, std::vector<BYTE>(44, 0));
    std::vector<BYTE> flag(4, 0xAA);
    EXPECT_EQ(esc(0x502A, {}, &flag), -1); // no start-document flag, no job
    EXPECT_EQ(u32(flag, 0), 0u);
    EXPECT_EQ(esc(0x5020, {}), 1);
    EXPECT_EQ(esc(0x502A, {}, &flag), 1);
    EXPECT_EQ(u32(flag, 0), 1u);
    EXPECT_EQ(esc(0x5003, {1, 0, 0, 0}), -1); // stamps need an open page of a job
    std::vector<BYTE> mode(4, 0xAA);
    EXPECT_EQ(esc(0x5003, {}, &mode), 1);
    EXPECT_EQ(u32(mode, 0), 0u);
    std::vector<BYTE> fax(4, 0xAA), small(3);
    EXPECT_EQ(esc(0x5009, {}, &fax), 1);
    EXPECT_EQ(u32(fax, 0), 0u);
    EXPECT_EQ(esc(0x5009, {}, &small), 0);
    EXPECT_EQ(esc(0x5024, {}), 0);
    EXPECT_EQ(esc(0x5024, {'D', 'F', 'A', 'X'}), -1);
}

// Forced layout values reach the job's records and are given back at the document end.
TEST_F(PrivateEscapes, ForcedNupAppliesToTheJobAndIsRestored) {
    std::vector<BYTE> before(5364), after(5364);
    ASSERT_EQ(esc(0x5002, {}, &before), 1);
    ASSERT_EQ(gate(1), 1);
    ASSERT_EQ(esc(0x1074, {8, 0, 0, 0, 0x04, 0x13, 2, 0}), 1);
    record();
    DOCINFOW info{sizeof(DOCINFOW), u"Forced", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    EXPECT_EQ(EndPage(dc_), 1);
    EXPECT_EQ(EndDoc(dc_), 1);
    ASSERT_EQ(esc(0x5002, {}, &after), 1);
    EXPECT_EQ(after, before);
    const jobtest::Stream s = jobtest::readStream(written());
    bool seen = false;
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (s.names[i] != "D6FF" || s.payloads[i].size() < 36)
            continue;
        seen = true;
        EXPECT_EQ(s.payloads[i][34], 2); // pages per sheet
    }
    EXPECT_TRUE(seen) << jobtest::joined(s.names);
}

// The document name keeps 260 characters; the record's terminator follows them.
TEST_F(PrivateEscapes, DocumentNameKeepsTwoHundredSixtyCharacters) {
    for (const size_t chars : {259u, 260u, 261u}) {
        SCOPED_TRACE(chars);
        std::vector<BYTE> in;
        for (size_t i = 0; i < chars; ++i) {
            in.push_back(BYTE('a' + i % 26));
            in.push_back(0);
        }
        ASSERT_EQ(esc(0x5023, in), 1);
        const std::u16string field(pdev_->jobInfo.documentName, JOBINFO_NAME_CHARS);
        const std::u16string kept = field.substr(0, field.find(u'\0'));
        EXPECT_EQ(kept.size(), std::min<size_t>(chars, 260));
        EXPECT_EQ(kept.back(), char16_t('a' + (kept.size() - 1) % 26));
        EXPECT_EQ(pdev_->jobInfo.documentNameEnd, 0);
    }
}

// Status 1 of the user-interface library is kept in the job record's escape status, and
// the job header the first page sends carries it (its byte 200).
TEST_F(PrivateEscapes, StatusOneIsRecordedInTheEscapeStatus) {
    pdev_->jobInfo.escapeStatus = JOBINFO_DATA_ESCAPES_OFF;
    ASSERT_EQ(esc(0x5021, {1, 0}), 1);
    EXPECT_EQ(pdev_->jobInfo.escapeStatus, JOBINFO_STATUS_RECEIVED);

    record();
    DOCINFOW info{sizeof(DOCINFOW), u"Status", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_EQ(esc(0x5021, {1, 0}), 1);
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    const jobtest::Stream s = endJob();
    std::vector<int> statuses;
    for (size_t i = 0; i < s.names.size(); ++i)
        if (s.names[i] == "D6FF" && s.payloads[i].size() > 200)
            statuses.push_back(s.payloads[i][200]);
    EXPECT_EQ(statuses, (std::vector<int>{JOBINFO_STATUS_RECEIVED})) << jobtest::joined(s.names);
}

// An application that controls the page colour by escape chooses it page by page: each
// physical page takes the colour the escape set last (0xE7FF), and its start record the
// colour argument of it; the job is judged per page only where the escape says automatic.
TEST_F(PrivateEscapes, ThePageColourAnApplicationForcesReachesEachPage) {
    // A device whose application functions follow the printer-language version: the
    // sample's 2.0.7 has the page colour.
    TVKDEVMODEEX settings = pdev_->settings;
    kavtest::setSettingNumber(1332, &settings.tvk, pdev_->printerData, 1);
    DeleteDC(dc_);
    dc_ = CreateDCW(u"WINSPOOL", u"KAV C3520", nullptr, reinterpret_cast<const DEVMODEW*>(&settings));
    ASSERT_NE(dc_, nullptr) << GetLastError();
    pdev_ = static_cast<DEVDATA*>(KavPlat_GetDevicePdev(dc_));
    ASSERT_NE(pdev_, nullptr);
    ASSERT_EQ(gate(1), 1);
    ASSERT_EQ(esc(0x1073, {0x01, 0x12}), 1) << "page colour control on";
    record();
    DOCINFOW info{sizeof(DOCINFOW), u"Colours", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    for (const BYTE mode : {0x03, 0x04, 0x05}) { // monochrome, colour, automatic
        ASSERT_EQ(esc(0x1073, {mode, 0x12}), 1);
        ASSERT_GT(StartPage(dc_), 0) << GetLastError();
        ASSERT_TRUE(Rectangle(dc_, 10, 10, 20, 20));
        ASSERT_EQ(EndPage(dc_), 1);
    }
    ASSERT_EQ(EndDoc(dc_), 1);
    const jobtest::Stream s = jobtest::readStream(written());
    std::vector<int> pageColours, colourArguments;
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (s.names[i] == "E7FF" && s.payloads[i].size() >= 2)
            pageColours.push_back(s.payloads[i][0] | s.payloads[i][1] << 8);
        if (s.names[i] == "EDFF" && !s.payloads[i].empty())
            colourArguments.push_back(s.payloads[i][0]);
    }
    EXPECT_EQ(pageColours, (std::vector<int>{1, 2, 0})) << jobtest::joined(s.names);
    EXPECT_EQ(colourArguments, (std::vector<int>{1, 2, 1})) << jobtest::joined(s.names);
}

TEST_F(PrivateEscapes, DocumentNameStopsAtTheEndOfTheInput) {
    // An odd, unterminated name: only whole characters inside the input are read.
    EXPECT_EQ(esc(0x5023, {'A', 0, 'B', 0, 'C'}), 1);
    EXPECT_EQ(esc(0x5023, {}), -1);
}

// The job-data escapes inside a document write their records, read back through the
// stream reader; refused ones write nothing.
TEST_F(PrivateEscapes, JobDataEscapesWriteTheirRecords) {
    record();
    DOCINFOW info{sizeof(DOCINFOW), u"Escapes", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
    ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    std::vector<BYTE> jcl(224, 0x5A);
    const DWORD head[2] = {2, 100}; // count, entry size
    std::memcpy(jcl.data(), head, sizeof head);
    EXPECT_EQ(esc(0x5025, std::vector<BYTE>(jcl.begin(), jcl.end() - 1)), -1);
    std::vector<BYTE> overflow = jcl;
    const DWORD huge[2] = {0x40000000u, 0xFFFFFFFCu};
    std::memcpy(overflow.data(), huge, sizeof huge);
    EXPECT_EQ(esc(0x5025, overflow), -1);
    EXPECT_EQ(esc(0x5025, jcl), 1);
    EXPECT_EQ(esc(0x502D, {1, 2, 3}), 1);
    EXPECT_EQ(esc(0x5004, {0, 0, 0, 0, 0, 0, 0, 0}), 1);
    std::vector<BYTE> page(44, 0xAA);
    // Header/footer items are due on the sheet without a stamp on it.
    pdev_->jobInfo.headerFooterItems = 1;
    EXPECT_EQ(esc(0x5001, {0, 0, 0, 0}, &page), 1);
    EXPECT_EQ(u32(page, 0), 0u);
    EXPECT_EQ(u32(page, 8), 1u);
    pdev_->jobInfo.headerFooterItems = 0;
    EXPECT_EQ(esc(0x5001, {0, 0, 0, 0}, &page), 1);
    EXPECT_EQ(u32(page, 8), 0u);
    float area[8];
    std::memcpy(area, page.data() + 12, sizeof area);
    EXPECT_LT(area[0], area[2]); // logical area left < right, top < bottom
    EXPECT_LT(area[1], area[3]);
    EXPECT_LT(area[4], area[6]); // output area
    EXPECT_LT(area[5], area[7]);
    EXPECT_EQ(EndPage(dc_), 1);
    EXPECT_EQ(EndDoc(dc_), 1);

    const jobtest::Stream s = jobtest::readStream(written());
    const std::string names = jobtest::joined(s.names);
    size_t jclRecords = 0;
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (s.names[i] == "D7FF") {
            ++jclRecords;
            EXPECT_EQ(s.payloads[i], jcl);
        }
        if (s.names[i] == "D1FF") {
            EXPECT_EQ(s.payloads[i], (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
        }
    }
    EXPECT_EQ(jclRecords, 1u) << names;
    EXPECT_NE(names.find("D1FF"), std::string::npos) << names;
    EXPECT_NE(names.find("Aa AR"), std::string::npos) << names;
}

// The header/footer record: kept parts come back where the job's items are on, with the
// page number; without a record the answer is -1 with only the page number.
TEST_F(PrivateEscapes, HeaderFooterRecordRoundTrips) {
    std::vector<BYTE> out(768, 0xAA);
    EXPECT_EQ(esc(0x5006, {}, &out), -1);
    std::vector<BYTE> onlyPage(768, 0);
    onlyPage[730] = 1; // physical page 0 + 1
    EXPECT_EQ(out, onlyPage);

    std::vector<BYTE> in(768, 0);
    const struct {
        size_t offset, size;
        BYTE fill;
    } parts[] = {{16, 128, 'u'}, {144, 64, 'h'}, {208, 522, 'd'}, {732, 22, 'D'}, {754, 12, 't'}};
    for (const auto& p : parts)
        for (size_t i = 0; i + 2 < p.size; i += 2)
            in[p.offset + i] = p.fill;
    in[0] = 0x77; // output-only fields are not taken
    in[730] = 0x55;
    ASSERT_EQ(esc(0x5007, in), 1);
    for (size_t i = 0; i < 6; ++i)
        pdev_->jobInfo.headerFooterValues[i] = i == 2 ? 0xFFFF : WORD(i + 1); // the document item off
    pdev_->jobInfo.headerFooterItems = 1;
    pdev_->pageControl.physicalPage = 4;
    ASSERT_EQ(esc(0x5006, {}, &out), 1);
    EXPECT_EQ(u32(out, 0), 1u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(u16(out, 4 + 2 * i), i == 2 ? 0xFFFF : i + 1);
    EXPECT_EQ(u16(out, 730), 5);
    for (const auto& p : parts) {
        const bool off = p.offset == 208;
        EXPECT_TRUE(std::equal(out.begin() + p.offset, out.begin() + p.offset + p.size,
                               off ? onlyPage.begin() + 16 : in.begin() + p.offset))
            << p.offset;
    }

    // An empty part keeps what was stored; a new text replaces it.
    std::vector<BYTE> second(768, 0);
    second[754] = 'T';
    ASSERT_EQ(esc(0x5007, second), 1);
    ASSERT_EQ(esc(0x5006, {}, &out), 1);
    EXPECT_EQ(out[16], 'u');
    EXPECT_EQ(out[754], 'T');
    EXPECT_EQ(out[756], 0);
}

TEST_F(PrivateEscapes, HeaderFooterKeepsNothingWithoutMemoryOrWhileDataEscapesAreOff) {
    std::vector<BYTE> in(768, 0), out(768);
    in[16] = 'u';
    KavPlat_FailEngineAllocation(1);
    EXPECT_EQ(esc(0x5007, in), -1);
    KavPlat_FailEngineAllocation(0);
    EXPECT_EQ(esc(0x5006, {}, &out), -1);
    ASSERT_EQ(esc(0x5021, {0, 0}), 1);
    EXPECT_EQ(esc(0x5007, in), 1);
    EXPECT_EQ(esc(0x5006, {}, &out), -1);
}

// The host item gives way to the entered owner name (setting 5121) when the owner kind is
// not the account's; an empty owner name keeps the given host.
TEST_F(PrivateEscapes, HeaderFooterHostItemTakesTheEnteredOwnerName) {
    std::vector<BYTE> in(768, 0), out(768);
    in[144] = 'h';
    pdev_->jobInfo.headerFooterValues[1] = 1;
    ASSERT_EQ(esc(0x5007, in), 1);
    ASSERT_EQ(esc(0x5006, {}, &out), 1);
    EXPECT_EQ(out[144], 'h');

    // A name longer than the item is cut to 31 characters and terminated.
    kavtest::setSettingText(5121, &pdev_->settings.tvk, pdev_->printerData, std::u16string(32, u'O'));
    ASSERT_EQ(esc(0x5007, in), 1);
    ASSERT_EQ(esc(0x5006, {}, &out), 1);
    for (size_t k = 0; k < 31; ++k)
        EXPECT_EQ(u16(out, 144 + 2 * k), u'O') << k;
    EXPECT_EQ(u16(out, 144 + 62), 0);
}

// The fax address block is checked whole before the fax job starts: a damaged one writes
// nothing.
TEST_F(PrivateEscapes, FaxAddressBlockIsCheckedBeforeAnythingIsWritten) {
    std::vector<BYTE> blob(1442, 0);
    const char16_t magic[] = u"DFAX001";
    std::memcpy(blob.data(), magic, sizeof magic);
    std::vector<BYTE> wrongMagic = blob;
    wrongMagic[0] = 'X';
    std::vector<BYTE> countTooLarge = blob;
    countTooLarge[16] = 1; // one entry that the block does not hold
    startJob();
    EXPECT_EQ(esc(0x5024, wrongMagic), -1);
    EXPECT_EQ(esc(0x5024, countTooLarge), -1);
    EXPECT_EQ(esc(0x5024, std::vector<BYTE>(blob.begin(), blob.end() - 1)), -1);
    const size_t before = endJob().names.size();
    startJob();
    EXPECT_EQ(esc(0x5024, blob), 1);
    const jobtest::Stream s = endJob();
    EXPECT_EQ(s.names.size(), before + 3) << jobtest::joined(s.names); // FCFF, DFFF, D9FF
    for (size_t i = 0; i < s.names.size(); ++i) {
        if (s.names[i] == "D9FF") {
            EXPECT_EQ(s.payloads[i], blob);
        }
    }
}

} // namespace
