// The private escapes as an application and the user-interface library send them through
// ExtEscape on a device context of the sample printer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../jobctrl/job_stream.h"
#include "../stream/sample_pdev_fixture.h"

namespace {

class PrivateEscapes : public streamtest::SamplePdevTest {
protected:
    int esc(int number, const std::vector<BYTE>& in, std::vector<BYTE>* out = nullptr) {
        return ExtEscape(dc_, number, int(in.size()),
                         in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()),
                         out ? int(out->size()) : 0, out ? reinterpret_cast<LPSTR>(out->data()) : nullptr);
    }
    int query(WORD number) { return esc(8, {BYTE(number), BYTE(number >> 8)}); }
    int gate(WORD sub, WORD function = 0, std::vector<BYTE>* out = nullptr) {
        return esc(0x1071, {8, 0, 0, 0, BYTE(sub), BYTE(sub >> 8), BYTE(function), BYTE(function >> 8)}, out);
    }
    static DWORD u32(const std::vector<BYTE>& b, size_t at) {
        DWORD v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
};

TEST_F(PrivateEscapes, QueryEscSupportAnswersTheEngineAndGatedEscapes) {
    EXPECT_EQ(query(17), 999);
    EXPECT_EQ(query(20), 0x1071);
    EXPECT_EQ(query(0x1071), 1);
    for (WORD gap : {0x500C, 0x5011, 0x5022, 0x1075, 0x1077})
        EXPECT_EQ(query(gap), 0) << std::hex << gap;
    EXPECT_EQ(query(0x5002), 1);
    EXPECT_EQ(query(0x1072), 0);
    EXPECT_EQ(query(0x1078), 0);
    EXPECT_EQ(gate(1), 1);
    EXPECT_EQ(query(0x1078), 1);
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
    const Case cases[] = {{0x5001, 0, 44}, {0x5002, 0, 5364}, {0x5005, 5364, 0}, {0x500B, 4480, 0},
                          {0x5010, 10, 0}, {0x5021, 2, 0},    {0x5028, 0, 12},   {0x5029, 12, 0},
                          {0x502A, 0, 4},  {0x502B, 4, 0},    {0x502C, 2112, 0}, {0x5030, 8, 0}};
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
    EXPECT_EQ(esc(0x5001, {0, 0, 0, 0}, &page), 1);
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

} // namespace
