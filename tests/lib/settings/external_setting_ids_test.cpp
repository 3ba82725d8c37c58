// External setting numbers to setting ids and back: the documented pairs in both
// directions, the two directions over every number and every id, the settings the
// numbers name, and the old numbers that records of version 0x5002 kept.
#include <gtest/gtest.h>

#include <optional>

#include "qdlib/qdlib.h"
#include "settings/setting_access.h"

namespace {

constexpr WORD kCurrent = 0x5040;
constexpr WORD kVersion5002 = 0x5002;

// The setting of an external number, or nullopt when it has none.
std::optional<WORD> settingOf(unsigned number, WORD version = kCurrent) {
    WORD settingId = 0xBEEF;
    if (!qdLib_ConvertDmaIDtoFuncID(static_cast<WORD>(number), &settingId, version))
        return std::nullopt;
    return settingId;
}

// The external number of a setting, or nullopt when it has none.
std::optional<WORD> numberOf(unsigned settingId) {
    WORD number = 0xBEEF;
    if (!qdLib_ConvertFuncIDtoDmaID(static_cast<WORD>(settingId), &number))
        return std::nullopt;
    return number;
}

// The pairs as the mapping is documented, at the ends of its runs and where a number
// names a setting other than the one of its run; each holds in both directions.
TEST(ExternalSettingIds, DocumentedPairsHoldBothWays) {
    struct Pair {
        WORD number;
        WORD settingId;
    };
    const Pair pairs[] = {
        {1, 1},       {25, 25},                                              // public
        {257, 257},   {289, 1832},  {290, 1833},  {303, 303},                // private 1
        {337, 1829},  {347, 1831},                                           // private 2
        {378, 1830},  {379, 379},                                            // private 3
        {414, 414},   {415, 1834},  {434, 1853},  {435, 435},   {447, 447},  // private 4
        {4097, 448},  {4104, 455},  {4105, 458},  {4112, 465},               // private 5
        {449, 1281},  {462, 1294},  {463, 4129},  {464, 1296},               // bit flags 1
        {499, 1331},  {500, 1335},  {512, 1347},                             //
        {961, 1348},                                                         // bit flags 2
        {513, 1793},  {548, 1828},  {549, 1855},  {553, 1861},  {554, 1862}, // non-device data
        {769, 4097},  {800, 4128},  {801, 4353},  {810, 4362},               // printer options
        {897, 4609},  {928, 4640},                                           // printer bit flags
        {1025, 5121}, {1026, 1333}, {1027, 5123}, {1028, 1332},              // printer init
        {1032, 1334}, {1037, 456},  {1043, 1859}, {1044, 1860},              //
        {1055, 457},  {1096, 5192},                                          //
        {1281, 8201}, {1297, 8202}, {1307, 8204}, {1311, 5889},              // printer other
        {1321, 5909}, {1331, 5929}, {1341, 6145}, {1415, 6219},              //
        {1416, 6401}, {1426, 8208}, {1429, 8211}, {1430, 5899},              //
        {1439, 5908}, {1536, 5919}, {1546, 5939}, {1555, 5948},              //
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::Message() << "number " << p.number << ", setting " << p.settingId);
        EXPECT_EQ(settingOf(p.number), p.settingId);
        EXPECT_EQ(numberOf(p.settingId), p.number);
    }
}

// Numbers beside and between the runs, and ids beside the settings that have numbers.
TEST(ExternalSettingIds, NumbersAndIdsOutsideTheRunsHaveNoPartner) {
    for (unsigned number :
         {0u,    26u,   256u,  448u,  555u,  768u,  811u,  896u,  929u,  960u,  962u,   1024u,
          1097u, 1282u, 1296u, 1299u, 1306u, 1440u, 1535u, 1556u, 4096u, 4113u, 0xFFFFu})
        EXPECT_EQ(settingOf(number), std::nullopt) << "number " << number;
    for (unsigned settingId : {0u, 26u, 289u, 290u, 466u, 1295u, 1349u, 1863u, 4161u, 5122u, 9999u})
        EXPECT_EQ(numberOf(settingId), std::nullopt) << "setting " << settingId;
}

// Every number that has a setting comes back from that setting, and every setting that
// has a number goes back to it: no number and no setting is listed twice.
TEST(ExternalSettingIds, BothDirectionsAgreeOverEveryNumberAndId) {
    int mapped = 0;
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        const std::optional<WORD> settingId = settingOf(n);
        if (!settingId)
            continue;
        ++mapped;
        EXPECT_EQ(numberOf(*settingId), n) << "number " << n << " -> setting " << *settingId;
    }
    // 25 + 47 + 48 + 48 + 48 + 16 + 64 + 1 + 42 + 42 + 32 + 72 + 156 pairs.
    EXPECT_EQ(mapped, 641);
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const std::optional<WORD> number = numberOf(id);
        if (number) {
            EXPECT_EQ(settingOf(*number), id) << "setting " << id << " -> number " << *number;
        }
    }
}

// A number names a setting that the records hold: a fault in a run or an exception that
// lands on an id without a field shows here.
TEST(ExternalSettingIds, EveryNumberNamesASettingTheRecordsHold) {
    TVKDEVMODEEX record{};
    PrinterData printerData{};
    for (WORD version : {kCurrent, kVersion5002}) {
        for (unsigned n = 1; n <= 0xFFFF; ++n) {
            const std::optional<WORD> settingId = settingOf(n, version);
            if (!settingId)
                continue;
            WORD type = 0;
            DWORD size = 0;
            DDMSLOT value = 0;
            EXPECT_EQ(dma_GetValue(*settingId, &record.tvk, &printerData, &type, &size, &value, nullptr),
                      DDM_OK)
                << "number " << n << " version " << std::hex << version << " -> setting " << std::dec
                << *settingId;
        }
    }
}

// Records of version 0x5002 kept numbers 448-450 and 1281-1330 as their setting ids;
// every other number reads as in a current record.
TEST(ExternalSettingIds, Version0x5002KeepsItsOldNumbersOnly) {
    for (unsigned n = 1; n <= 0xFFFF; ++n) {
        const bool kept = (n >= 448 && n <= 450) || (n >= 1281 && n <= 1330);
        const std::optional<WORD> expected = kept ? std::optional<WORD>(WORD(n)) : settingOf(n);
        EXPECT_EQ(settingOf(n, kVersion5002), expected) << "number " << n;
    }
}

TEST(ExternalSettingIds, NullOutputs) {
    EXPECT_FALSE(qdLib_ConvertDmaIDtoFuncID(289, nullptr, kCurrent));
    EXPECT_FALSE(qdLib_ConvertFuncIDtoDmaID(1832, nullptr));
}

} // namespace
