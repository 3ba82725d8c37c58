// Device kind and capability words read from a description file.
#include <string>

#include "ddd_fixture.h"
#include "qdlib/qdlib.h"

namespace {

using ddd_test::DddTest;

// Adds to DddTest a helper that builds a small description, so a test states just the printer
// items it is about. Compiling and opening come from the base fixture.
class DddCapabilitiesTest : public DddTest {
protected:
    // A model without base whose printer information holds the given items.
    std::u16string model(const std::string& format, const std::string& items) {
        // The items are pasted unchecked between the braces of printerInfo, so they must be
        // comma-separated JSON members without braces of their own.
        return compile(R"({"header": {"title": "Caps", "version": "V:1.00.0001", "formatVersion": ")" +
                       format + R"(", "model": "KAV Caps", "base": ""}, "printerInfo": {)" + items + "}}");
    }
};

TEST_F(DddCapabilitiesTest, DeviceKindAndCapabilityWordsFollowItemsAndFormat) {
    struct Case {
        const char* format;
        const char* items;
        WORD device;
        DWORD word0, word1;
    } cases[] = {
        {"0x1600", R"("23": 0, "26": "0x00440810", "39": ["0x0000000C"])", 1, 0x00440810, 0x0C},
        {"0x1000", R"("23": 1, "26": "0x10", "39": ["0x0000000C"])", 2, 0x10,
         0},                                                        // item 39 not read below 0x1600
        {"0x1600", R"("23": 7, "26": "0x1", "39": [])", 0, 0x1, 0}, // item 39 without element
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const std::u16string path = model(c.format, c.items);
        ddd_test::Pair pair;
        ASSERT_EQ(open(path, pair), DDD_OK);
        // An arbitrary position other than 0, so the check below can tell a restored position from
        // a reset one.
        pair.model.position = 5;
        EXPECT_EQ(qdLib_WhatDevice(&pair.model, nullptr), c.device);
        // Nonzero fill shows that the call writes both words: the last two cases expect 0 in the
        // second one, which must not be a leftover.
        DWORD words[2] = {0xDEAD, 0xBEEF};
        ASSERT_TRUE(qdLib_GetDDDCapabilities(&pair.model, words));
        EXPECT_EQ(words[0], c.word0);
        EXPECT_EQ(words[1], c.word1);
        EXPECT_EQ(pair.model.position, 5u); // the read position is kept
        EXPECT_EQ(qdLib_CheckCapability_Indirect(&pair.model, c.word0), c.word0 != 0 ? TRUE : FALSE);
        // The expected answer follows bit 2 of the second word: 0x0C & 4 is nonzero, so the first
        // case wants TRUE, while the other two hold 0 there and want FALSE.
        EXPECT_EQ(qdLib_CheckCapability_Indirect(&pair.model, 0xFFFF0022), (c.word1 & 4) ? TRUE : FALSE);
    }
}

TEST_F(DddCapabilitiesTest, MissingOrClosedDescriptionAnswersNothing) {
    DWORD words[2];
    DFileContext closed{};
    EXPECT_FALSE(qdLib_GetDDDCapabilities(nullptr, words));
    EXPECT_FALSE(qdLib_GetDDDCapabilities(&closed, words));
    EXPECT_EQ(qdLib_WhatDevice(nullptr, nullptr), 0);
    EXPECT_EQ(qdLib_WhatDevice(&closed, nullptr), 0);
    EXPECT_FALSE(qdLib_CheckCapability_Indirect(&closed, 0x10));

    // A file cut inside the printer information has no readable item 26.
    const std::u16string path = model("0x1600", R"("26": "0x10")");
    std::string bytes = fileBytes("TEST.DDD");
    // The printer information starts at byte 224, so the cut leaves 16 bytes of it.
    putFileBytes("TEST.DDD", bytes.substr(0, 240));
    ddd_test::Pair pair;
    // Opened directly, because DFILE_OpenFileX copies the bytes without asking for complete
    // contents; the failure then has to come from the queries.
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &pair.model, nullptr), DDD_OK);
    EXPECT_FALSE(qdLib_GetDDDCapabilities(&pair.model, words));
    EXPECT_EQ(qdLib_WhatDevice(&pair.model, nullptr), 0);
}

} // namespace
