// External setting numbers to setting ids and back.
#include <gtest/gtest.h>

#include "qdlib/qdlib.h"

namespace {

constexpr WORD kCurrent = 0x5040;
constexpr WORD kVersion5002 = 0x5002;

TEST(ExternalSettingIds, NumbersToSettingIds) {
    struct Case {
        WORD external;
        WORD version;
        WORD settingId; // 0: not found
    };
    const Case cases[] = {
        {1, kCurrent, 1},
        {25, kCurrent, 25},
        {26, kCurrent, 0}, // public, then a gap
        {257, kCurrent, 257},
        {289, kCurrent, 1832},
        {290, kCurrent, 1833}, // private 1
        {303, kCurrent, 303},
        {337, kCurrent, 1829},
        {347, kCurrent, 1831}, // private 2
        {378, kCurrent, 1830},
        {379, kCurrent, 379}, // private 3
        {415, kCurrent, 1834},
        {434, kCurrent, 1853},
        {447, kCurrent, 447}, // private 4
        {4097, kCurrent, 448},
        {4105, kCurrent, 458},
        {4112, kCurrent, 465}, // private 5
        {449, kCurrent, 1281},
        {463, kCurrent, 4129},
        {464, kCurrent, 1296}, // bit flags 1
        {499, kCurrent, 1331},
        {500, kCurrent, 1335},
        {512, kCurrent, 1347},
        {961, kCurrent, 1348},
        {960, kCurrent, 0}, // bit flags 2
        {513, kCurrent, 1793},
        {549, kCurrent, 1855},
        {554, kCurrent, 1862}, // non-device data
        {769, kCurrent, 4097},
        {801, kCurrent, 4353},
        {810, kCurrent, 4362}, // printer options
        {897, kCurrent, 4609},
        {928, kCurrent, 4640},
        {929, kCurrent, 0},
        {1025, kCurrent, 5121},
        {1026, kCurrent, 1333},
        {1027, kCurrent, 5123}, // printer init
        {1037, kCurrent, 456},
        {1055, kCurrent, 457},
        {1096, kCurrent, 5192},
        {1281, kCurrent, 8201},
        {1282, kCurrent, 0},
        {1311, kCurrent, 5889}, // printer other
        {1331, kCurrent, 5929},
        {1415, kCurrent, 6219},
        {1439, kCurrent, 5908},
        {1440, kCurrent, 0},
        {1536, kCurrent, 5919},
        {1555, kCurrent, 5948},
        {0, kCurrent, 0},
        {0xFFFF, kCurrent, 0},
        // Records of version 0x5002 kept these numbers as ids; others go the usual way.
        {449, kVersion5002, 449},
        {448, kVersion5002, 448},
        {1300, kVersion5002, 1300},
        {1330, kVersion5002, 1330},
        {1331, kVersion5002, 5929},
        {451, kVersion5002, 1283},
        {289, kVersion5002, 1832},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "number " << c.external << " version " << std::hex << c.version);
        WORD settingId = 0xBEEF;
        const BOOL found = qdLib_ConvertDmaIDtoFuncID(c.external, &settingId, c.version);
        EXPECT_EQ(found, c.settingId != 0 ? TRUE : FALSE);
        if (found) {
            EXPECT_EQ(settingId, c.settingId);
        }
    }
}

TEST(ExternalSettingIds, SettingIdsToNumbers) {
    struct Case {
        WORD settingId;
        WORD external; // 0: not found
    };
    const Case cases[] = {
        {1, 1},       {1832, 289},  {1829, 337},  {458, 4105}, {1281, 449}, {4129, 463},
        {1348, 961},  {1862, 554},  {4353, 801},  {4640, 928}, {456, 1037}, {5192, 1096},
        {8201, 1281}, {5889, 1311}, {5948, 1555}, {9999, 0},   {0, 0},      {289, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.settingId);
        WORD external = 0xBEEF;
        const BOOL found = qdLib_ConvertFuncIDtoDmaID(c.settingId, &external);
        EXPECT_EQ(found, c.external != 0 ? TRUE : FALSE);
        if (found) {
            EXPECT_EQ(external, c.external);
        }
    }
}

// Every number that has a setting id comes back from that id: the lists hold no
// setting id twice.
TEST(ExternalSettingIds, EveryMappingRoundTrips) {
    int mapped = 0;
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        WORD settingId = 0;
        if (!qdLib_ConvertDmaIDtoFuncID(static_cast<WORD>(n), &settingId, kCurrent))
            continue;
        ++mapped;
        WORD back = 0;
        ASSERT_TRUE(qdLib_ConvertFuncIDtoDmaID(settingId, &back)) << "setting " << settingId;
        EXPECT_EQ(back, n) << "setting " << settingId;
    }
    // 25 + 47 + 48 + 48 + 48 + 16 + 64 + 1 + 42 + 42 + 32 + 72 + 156 pairs.
    EXPECT_EQ(mapped, 641);
}

TEST(ExternalSettingIds, NullOutputs) {
    EXPECT_FALSE(qdLib_ConvertDmaIDtoFuncID(289, nullptr, kCurrent));
    EXPECT_FALSE(qdLib_ConvertFuncIDtoDmaID(1832, nullptr));
}

} // namespace
