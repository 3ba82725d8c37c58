// Every escape once with a valid call inside a document: its answer and the records it
// adds to the job's stream, read back through the stream reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "escape_fixture.h"

namespace {

using EscapeTable = escapetest::EscapeTest;

// The names of b that a does not have, counted, in name order.
std::vector<std::string> added(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::map<std::string, int> count;
    for (const std::string& n : b)
        ++count[n];
    for (const std::string& n : a)
        --count[n];
    std::vector<std::string> out;
    for (const auto& [name, n] : count)
        for (int i = 0; i < n; ++i)
            out.push_back(name);
    return out;
}

std::vector<BYTE> le32(DWORD v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

TEST_F(EscapeTable, EveryEscapeInsideADocument) {
    std::vector<BYTE> settings(5364);
    ASSERT_EQ(esc(0x5002, {}, &settings), 1);
    std::vector<BYTE> printerData(4480);
    std::memcpy(printerData.data(), pdev_->printerData, printerData.size());
    std::vector<BYTE> fax(1442, 0);
    std::memcpy(fax.data(), u"DFAX001", 16);
    std::vector<BYTE> jcl(224, 0x5A);
    std::memcpy(jcl.data(), le32(2).data(), 4);
    std::memcpy(jcl.data() + 4, le32(100).data(), 4);
    std::vector<BYTE> headerFooter(768, 0);
    headerFooter[16] = 'u';
    // A JPEG image of four bytes in one part: part header, drawing description at 36,
    // bitmap header at 68, the bytes at 108.
    std::vector<BYTE> image(112, 0);
    auto put32 = [&image](size_t at, DWORD v) { std::memcpy(image.data() + at, &v, 4); };
    put32(0, 112);
    put32(4, 36);
    put32(8, 4);
    put32(16, 4);
    image[48] = 2;
    image[50] = 2;
    put32(52, 108);
    put32(56, 68);
    put32(64, 0xCC0020);
    put32(68, 40);
    put32(84, 4);

    struct Case {
        int escape;
        std::vector<BYTE> in;
        size_t out;
        int answer;
        std::vector<std::string> records;
        bool drawn = false; // after a drawing, which sends the job header
    };
    const Case cases[] = {
        {8, {0x07, 0x50}, 0, 1, {}},
        {17, le32(2), 4, 1, {}},
        {20, {0}, 4, 1, {}},
        {0x5001, le32(0), 44, 1, {}},
        {0x5002, {}, 5364, 1, {}},
        {0x5003, {}, 4, 1, {}},
        {0x5004, std::vector<BYTE>(8, 0), 0, 1, {"AR", "Aa"}},
        {0x5005, settings, 0, 1, {"FCFF"}},
        {0x5006, {}, 768, -1, {}}, // nothing stored in this job
        {0x5007, headerFooter, 0, 1, {}},
        {0x5008, le32(1), 0, -1, {}}, // the job header is not out yet
        {0x5008, le32(1), 0, 1, {"F8FF"}, true},
        {0x5008, le32(0), 0, 1, {"F7FF"}, true},
        {0x5009, {}, 4, 1, {}},
        {0x500A, {}, 4, 1, {}},
        {0x500B, printerData, 0, 1, {"DBFF"}},
        {0x5010, std::vector<BYTE>(10, 0), 0, 1, {}},
        {0x5020, {}, 0, 1, {}},
        {0x5021, {1, 0}, 0, 1, {}},
        {0x5023, {'N', 0, 0, 0}, 0, 1, {}},
        {0x5024, fax, 0, 1, {"D9FF", "DFFF", "FCFF"}},
        {0x5025, jcl, 0, 1, {"D7FF"}},
        {0x5028, {}, 12, 1, {}},
        {0x5029, std::vector<BYTE>(12, 0), 0, 1, {}},
        {0x502A, {}, 4, 1, {}},
        {0x502B, le32(0), 0, 1, {}},
        {0x502C, std::vector<BYTE>(2112, 0), 0, 1, {"D0FF"}},
        {0x502D, {1, 2, 3}, 0, 1, {"D1FF"}},
        {0x502E, {0, 0}, 4, 1, {}},
        {0x502F, std::vector<BYTE>(68, 1), 0, 1, {"CFFF"}},
        {0x5030, std::vector<BYTE>(8, 0), 0, 1, {}},
        {0x5031, {4, 5}, 0, 1, {"CEFF"}},
        {0x5100, {2}, 0, 1, {}},
        // The application escapes, the gate opened first.
        {0x1071, {8, 0, 0, 0, 1, 0, 0, 0}, 0, 1, {}},
    };
    startJob();
    const std::vector<std::string> plain = endJob().names;
    startJob();
    ASSERT_TRUE(Rectangle(dc_, 10, 10, 20, 20));
    const std::vector<std::string> drawn = endJob().names;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.escape);
        startJob();
        if (c.drawn) {
            ASSERT_TRUE(Rectangle(dc_, 10, 10, 20, 20));
        }
        std::vector<BYTE> out(c.out, 0xAA);
        EXPECT_EQ(esc(c.escape, c.in, c.out ? &out : nullptr), c.answer);
        const jobtest::Stream s = endJob();
        EXPECT_EQ(added(c.drawn ? drawn : plain, s.names), c.records) << jobtest::joined(s.names);
    }

    const Case gated[] = {
        {0x1072, image, 0, 1, {"AL", "AR", "Cq"}}, // the first image id; the clip is the page
        {0x1073, {0x05, 0x12}, 0, 0, {}},          // page colour: not available on this model
        {0x1074, {8, 0, 0, 0, 0x03, 0x13, 0, 0}, 2, 1, {}},
        {0x1078, {1, 0, 0, 0, 9}, 0, 1, {}},
    };
    for (const Case& c : gated) {
        SCOPED_TRACE(testing::Message() << std::hex << c.escape);
        startJob();
        ASSERT_EQ(gate(1), 1);
        std::vector<BYTE> out(c.out, 0xAA);
        EXPECT_EQ(esc(c.escape, c.in, c.out ? &out : nullptr), c.answer);
        const jobtest::Stream s = endJob();
        EXPECT_EQ(added(plain, s.names), c.records) << jobtest::joined(s.names);
    }
}

} // namespace
