// Setting value access: the two operations over every value type and area, shown types,
// bit flags, packed bytes, the resolution pair, the angle aliases, the derived edge
// values, strings and LOGFONTW; the wrappers, the convenience readers and writers, the
// availability layer, and (user mode) the binding to the settings-access library.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "support/machine.h"
#include "support/own_module.h"
#include "support/setting_values.h"

namespace {

using Records = kavtest::SettingRecords;

using kavtest::dmaRead;
using kavtest::dmaWrite;
using kavtest::dmaWritePointer;
using Read = kavtest::AccessRead;

// Reads through the ddm wrapper, where strings and fonts arrive as pointers into the record.
// dmaRead instead gives their offset within the area.
kavtest::SettingRead ddmGet(Records& r, WORD id) {
    return kavtest::readSetting(id, r.devmode(), &r.pd);
}

// The length leaves out the NUL, so a text of n characters needs (n + 1) * 2 bytes in a field.
std::u16string repeat(char16_t c, size_t n) {
    return std::u16string(n, c);
}

// ---- The two operations ------------------------------------------------------------

TEST(SettingAccess, WriteThenReadEveryTypeAndArea) {
    struct Case {
        WORD id;
        WORD type; // written and read in its stored type
        DWORD value;
        WORD area;
        DWORD offset;
        DWORD bytes; // stored width
    };
    // Offsets written as a sum point at a later element of a repeated group: 1758 + 9 * 68 = 2370
    // is nine steps of 68 bytes after the first.
    const Case cases[] = {
        // type 1 outside the bit-flag ranges: a plain 32-bit value
        {5168, 1, 0x12345678, 2, 3980, 4},
        {8206, 1, 0x80000001, 2, 12, 4},
        {5648, 1, 0x00000002, 2, 880, 4},
        // type 2
        {7, 2, 0xFFFE, 0, 76, 2},
        {12, 2, 3, 0, 86, 2},
        {21, 2, 300, 0, 96, 2},
        {285, 2, 0x8001, 0, 350, 2},
        {461, 2, 0x7FFF, 0, 1512, 2},
        // type 3
        {2, 3, 0x0401, 0, 64, 2},
        {265, 3, 0xBEEF, 0, 302, 2},
        {389, 3, 0x1111, 0, 314, 2},
        {1796, 3, 0x1234, 1, 262, 2},
        {1853, 3, 0x2222, 1, 3190, 2},
        {5123, 3, 0x4321, 2, 884, 2},
        {5898, 3, 2100, 2, 1758 + 9 * 68, 2},
        {5899, 3, 2970, 2, 3156, 2},
        {6219, 3, 7, 2, 1616 + 14 * 10, 2},
        {8202, 3, 4480, 2, 0, 2},
        {8203, 3, 0x2145, 2, 4, 2},
        // type 4
        {1825, 4, 0x80000001, 1, 2052, 4},
        {1828, 4, 0x7FFFFFFF, 1, 2064, 4},
        // type 5
        {6, 5, 0xDEADBEEF, 0, 72, 4},
        {25, 5, 0x01020304, 0, 200, 4},
        {1855, 5, 0x99, 1, 3200, 4},
        {8205, 5, 0x01020304, 2, 1124, 4},
        // type 8 without a shown type
        {346, 8, 0xAB, 0, 797, 1},
        {465, 8, 0x5A, 0, 1540, 1},
        {1862, 8, 0x11, 1, 3808, 1},
        {4353, 8, 0x55, 2, 3048, 1},
        {4362, 8, 0x66, 2, 4460, 1},
        {5138, 8, 0x7F, 2, 1196, 1},
        {8211, 8, 0x33, 2, 3154, 1},
        // type 10
        {306, 10, 0xFFFFFFF0, 0, 588, 4},
        {372, 10, 0x00001234, 0, 820, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new record for each case, because the byte check below expects zero everywhere outside
        // the written field.
        auto r = std::make_unique<Records>();
        // The size has to match the type exactly: 2 bytes for types 2 and 3, 1 for type 8, and 4
        // for the other types in this table.
        const DWORD size = c.type == 2 || c.type == 3 ? 2 : c.type == 8 ? 1 : 4;
        ASSERT_EQ(dmaWrite(*r, c.id, c.type, size, c.value), DDM_OK);
        // Exactly the field's bytes changed, in every area.
        for (WORD a = 0; a < 3; ++a) {
            for (DWORD i = 0; i < r->sizeOf(a); ++i) {
                // All three areas are scanned, so a write that lands in the wrong area or runs
                // past its field is caught as well.
                const bool inField = a == c.area && i >= c.offset && i < c.offset + c.bytes;
                // The bytes are stored low byte first: 0x12345678 at offset 3980 puts 0x78 at 3980
                // and 0x12 at 3983.
                const BYTE expected = inField ? BYTE(c.value >> (8 * (i - c.offset))) : 0;
                ASSERT_EQ(r->area(a)[i], expected) << "area " << a << " offset " << i;
            }
        }
        const Read x = dmaRead(*r, c.id);
        EXPECT_EQ(x.error, DDM_OK);
        EXPECT_EQ(x.type, c.type);
        EXPECT_EQ(x.size, size);
        // Signed types are not sign-extended into the slot: 0xFFFE written to setting 7 reads back
        // as 0xFFFE, and the reader has to narrow it to get -2.
        EXPECT_EQ(x.value, DDMSLOT(c.value));
        EXPECT_EQ(x.area, c.area);
    }
}

TEST(SettingAccess, ShownTypesZeroExtendOnReadAndKeepLowBytesOnWrite) {
    struct Case {
        WORD type;
        DWORD size;
        DWORD value;
        WORD error;
        BYTE stored;
    };
    // Setting 264 is stored as one byte but shown as type 3. It accepts type 8 with size 1 or type
    // 3 with size 2; another type is a type error, and a wrong size for an accepted type is a size
    // error.
    const Case cases[] = {
        {8, 1, 0x42, DDM_OK, 0x42},       {3, 2, 0x0142, DDM_OK, 0x42}, // the low byte
        {3, 4, 0x42, DDM_ERR_SIZE, 0xEE}, {8, 2, 0x42, DDM_ERR_SIZE, 0xEE}, {2, 2, 0x42, DDM_ERR_TYPE, 0xEE},
        {5, 4, 0x42, DDM_ERR_TYPE, 0xEE}, {7, 4, 0x42, DDM_ERR_TYPE, 0xEE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
        Records r;
        // The filler 0xEE makes a refused write visible as an unchanged byte, and byte 301 shows
        // that a two-byte write does not spill over.
        r.put(0, 300, 1, 0xEE);
        EXPECT_EQ(dmaWrite(r, 264, c.type, c.size, c.value), c.error);
        EXPECT_EQ(r.at(0, 300, 1), c.stored);
        EXPECT_EQ(r.at(0, 301, 1), 0u);
    }

    // One byte shown as type 3: two bytes of the slot are written, the byte zero-extended.
    Records r;
    r.put(0, 300, 1, 0x9C);
    // A slot with all bits set reveals how many bytes a read fills, because the bytes it leaves
    // alone stay 0xFF.
    const DDMSLOT ones = ~DDMSLOT(0);
    Read x = dmaRead(r, 264, ones);
    EXPECT_EQ(x.error, DDM_OK);
    EXPECT_EQ(x.type, 3);
    EXPECT_EQ(x.size, 2u);
    // Two bytes are replaced by 0x009C and the upper ones keep the filler. A caller that does not
    // clear the slot first must look at the returned size.
    EXPECT_EQ(x.value, (ones << 16) | 0x009C);

    // Bit flags shown as a narrower type fill only that width of the slot.
    ASSERT_EQ(dmaWrite(r, 1296, 8, 1, 1), DDM_OK);
    x = dmaRead(r, 1296, ones);
    EXPECT_EQ(x.type, 8);
    EXPECT_EQ(x.size, 1u);
    EXPECT_EQ(x.value, (ones << 8) | 1);
    ASSERT_EQ(dmaWrite(r, 1322, 3, 2, 1), DDM_OK);
    x = dmaRead(r, 1322, ones);
    EXPECT_EQ(x.type, 3);
    EXPECT_EQ(x.size, 2u);
    EXPECT_EQ(x.value, (ones << 16) | 1);
    // 1284 is shown as type 5 and fills four bytes. It reads 1 here because its stored bit is
    // still clear.
    x = dmaRead(r, 1284, ones);
    EXPECT_EQ(x.type, 5);
    EXPECT_EQ(x.size, 4u);
    EXPECT_EQ(x.value, (ones << 32) | 1);

    // A flag with a shown type is written in its stored type with size 4, or in the shown
    // type with that type's size; only flags without a shown type ignore the size.
    EXPECT_EQ(dmaWrite(r, 1296, 1, 4, 0), DDM_OK);
    // Type 1 goes with size 4 and type 8 with size 1; mixing the two pairs gives a size error.
    EXPECT_EQ(dmaWrite(r, 1296, 8, 4, 0), DDM_ERR_SIZE);
    EXPECT_EQ(dmaWrite(r, 1296, 1, 1, 0), DDM_ERR_SIZE);
    // 1281 has no shown type, so sizes 0 and 77 are both accepted, but the type must still be 1.
    EXPECT_EQ(dmaWrite(r, 1281, 1, 0, 1), DDM_OK);
    EXPECT_EQ(dmaWrite(r, 1281, 1, 77, 1), DDM_OK);
    EXPECT_EQ(dmaWrite(r, 1281, 8, 1, 1), DDM_ERR_TYPE);
}

TEST(SettingAccess, BitFlags) {
    struct Case {
        WORD id;
        WORD area;
        DWORD offset;
        int bit;
    };
    // Ids run in step with the bits of a 32-bit word, so the bit is the id less the first id of
    // its word: 1322 - 1313 = 9 in the word at 292. The rows cover both ends of each word.
    const Case cases[] = {
        {1281, 0, 288, 0},   {1283, 0, 288, 2},   {1290, 0, 288, 9},   {1296, 0, 288, 15}, {1302, 0, 288, 21},
        {1312, 0, 288, 31},  {1313, 0, 292, 0},   {1322, 0, 292, 9},   {1332, 0, 292, 19}, {1344, 0, 292, 31},
        {1345, 0, 1516, 0},  {1376, 0, 1516, 31}, {4097, 2, 8, 0},     {4128, 2, 8, 31},   {4129, 2, 4444, 0},
        {4160, 2, 4444, 31}, {4609, 2, 2988, 0},  {4640, 2, 2988, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Records r;
        const DWORD mask = DWORD(1) << c.bit;
        ASSERT_EQ(dmaWrite(r, c.id, 1, 4, 1), DDM_OK);
        EXPECT_EQ(r.at(c.area, c.offset, 4), mask);
        EXPECT_EQ(DWORD(dmaRead(r, c.id).value), 1u);
        // Starting from a full word shows that clearing one flag leaves the other 31 alone, as the
        // first half did for setting one in an empty word.
        r.put(c.area, c.offset, 4, 0xFFFFFFFF);
        ASSERT_EQ(dmaWrite(r, c.id, 1, 4, 0), DDM_OK);
        EXPECT_EQ(r.at(c.area, c.offset, 4), ~mask);
        EXPECT_EQ(DWORD(dmaRead(r, c.id).value), 0u);
    }

    // Only the low byte of the value counts.
    Records r;
    ASSERT_EQ(dmaWrite(r, 1290, 1, 4, 1), DDM_OK);
    // 0x100 has a zero low byte and clears the flag, although the whole value is not zero. 0x180
    // has the low byte 0x80 and sets it as bit 9, not as bit 7 or 8.
    ASSERT_EQ(dmaWrite(r, 1290, 1, 4, 0x100), DDM_OK);
    EXPECT_EQ(r.at(0, 288, 4), 0u);
    ASSERT_EQ(dmaWrite(r, 1290, 1, 4, 0x180), DDM_OK);
    EXPECT_EQ(r.at(0, 288, 4), DWORD(1) << 9);

    // 1284 is inverted: it reads 1 when bit 3 is clear, and bit 0 of the value decides.
    struct Inverted {
        DWORD value;
        bool bitSet;
    };
    // Value 2 has bit 0 clear, so it counts as 0 and sets the stored bit, although a plain flag
    // would take 2 as on. 0x101 has bit 0 set and clears the stored bit.
    for (const Inverted& c :
         {Inverted{1, false}, Inverted{0, true}, Inverted{2, true}, Inverted{0x101, false}}) {
        SCOPED_TRACE(c.value);
        Records f;
        // The word begins in the opposite state, so the write has to change bit 3 to pass.
        f.put(0, 288, 4, c.bitSet ? 0 : 0xFFFFFFFF);
        ASSERT_EQ(dmaWrite(f, 1284, 5, 4, c.value), DDM_OK);
        EXPECT_EQ((f.at(0, 288, 4) & 8) != 0, c.bitSet);
        EXPECT_EQ(DWORD(dmaRead(f, 1284).value), c.bitSet ? 0u : 1u);
    }
    Records zero;
    // A record of zeros therefore reads 1 for this setting, which matters to code that treats a
    // cleared record as all off.
    EXPECT_EQ(DWORD(dmaRead(zero, 1284).value), 1u);

    // The whole words hold the flags.
    ASSERT_EQ(dmaWrite(zero, 1281, 1, 4, 1), DDM_OK);
    ASSERT_EQ(dmaWrite(zero, 1283, 1, 4, 1), DDM_OK);
    // Flag 1281 is bit 0 and 1283 is bit 2, so the word read through setting 260 is 1 + 4 = 5.
    EXPECT_EQ(dmaRead(zero, 260).value, 5u);
    ASSERT_EQ(dmaWrite(zero, 1313, 1, 4, 1), DDM_OK);
    EXPECT_EQ(dmaRead(zero, 261).value, 1u);
    ASSERT_EQ(dmaWrite(zero, 1376, 1, 4, 1), DDM_OK);
    EXPECT_EQ(dmaRead(zero, 462).value, 0x80000000u);
}

TEST(SettingAccess, PackedBytesAreMaskedInPlace) {
    struct Case {
        WORD id;
        DWORD wordOffset;
        DWORD mask;
    };
    // Each of these settings is one byte of a shared 32-bit word, and its mask tells which. The
    // ids keep the byte order, for example 392, 393 and 394 in the word at 356.
    const Case cases[] = {
        {392, 356, 0x000000FF}, {393, 356, 0x0000FF00}, {394, 356, 0x00FF0000}, {395, 360, 0x000000FF},
        {397, 360, 0x00FF0000}, {398, 364, 0x000000FF}, {400, 364, 0x00FF0000}, {401, 368, 0x000000FF},
        {402, 368, 0x0000FF00}, {403, 368, 0x00FF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Records r;
        r.put(0, c.wordOffset, 4, 0xA5A5A5A5);
        ASSERT_EQ(dmaWrite(r, c.id, 5, 4, 0x12345678), DDM_OK);
        // For 393 the mask is 0x0000FF00: the word 0xA5A5A5A5 becomes 0xA5A556A5, taking 0x56 from
        // the value and keeping the neighbours.
        EXPECT_EQ(r.at(0, c.wordOffset, 4), (0xA5A5A5A5 & ~c.mask) | (0x12345678 & c.mask));
        const Read x = dmaRead(r, c.id);
        EXPECT_EQ(x.type, 5);
        EXPECT_EQ(x.size, 4u);
        // The byte is not shifted down. Setting 393 reads 0x5600, not 0x56, and a writer has to
        // supply it in the same position.
        EXPECT_EQ(x.value, DDMSLOT(0x12345678 & c.mask));
    }
    Records r;
    ASSERT_EQ(dmaWrite(r, 393, 5, 4, 0x00001200), DDM_OK);
    EXPECT_EQ(r.at(0, 356, 4), 0x00001200u);
    EXPECT_EQ(dmaRead(r, 393).value, 0x1200u);
    // The size is that of the type, 4, although just one byte is stored.
    EXPECT_EQ(dmaWrite(r, 393, 5, 2, 0x1200), DDM_ERR_SIZE);
}

TEST(SettingAccess, ResolutionPair) {
    Records r;
    // The high half, 0x0258 = 600, goes to offset 90 and the low half, 0x012C = 300, to offset 96.
    // They are not adjacent, and the four bytes between them must stay zero.
    ASSERT_EQ(dmaWrite(r, 14, 5, 4, 0x0258012C), DDM_OK);
    EXPECT_EQ(r.at(0, 90, 2), 600u);
    EXPECT_EQ(r.at(0, 96, 2), 300u);
    EXPECT_EQ(r.at(0, 92, 4), 0u);
    Read x = dmaRead(r, 14);
    EXPECT_EQ(x.type, 5);
    EXPECT_EQ(x.size, 4u);
    EXPECT_EQ(x.value, 0x0258012Cu);
    // Settings 20 and 21 are the same two fields under their own ids, so either way of writing is
    // seen by the other.
    EXPECT_EQ(dmaRead(r, 20).value, 600u);
    EXPECT_EQ(dmaRead(r, 21).value, 300u);

    // Both halves are signed: a negative quality (-3) and a negative y resolution.
    ASSERT_EQ(dmaWrite(r, 20, 2, 2, 0xFFFD), DDM_OK);
    EXPECT_EQ(dmaRead(r, 14).value, 0xFFFD012Cu);
    ASSERT_EQ(dmaWrite(r, 14, 5, 4, 0xFFFD012C), DDM_OK);
    EXPECT_EQ(r.at(0, 90, 2), 0xFFFDu);
    EXPECT_EQ(r.at(0, 96, 2), 300u);
    ASSERT_EQ(dmaWrite(r, 20, 2, 2, 600), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 21, 2, 2, 0xFFFF), DDM_OK);
    // The halves are added as signed numbers, not joined bit by bit: 600 * 65536 - 1 is
    // 0x0257FFFF. With a negative low half the high half reads one less, so 20 and 21 are the
    // exact way to read them.
    EXPECT_EQ(dmaRead(r, 14).value, DDMSLOT(DWORD(600 * 65536 - 1)));
}

TEST(SettingAccess, AngleIdsWriteBothHalves) {
    Records r;
    // 311 has no field of its own. It stands for the escapement at 596 and the orientation at 600
    // and keeps the two equal.
    ASSERT_EQ(dmaWrite(r, 311, 10, 4, 450), DDM_OK);
    EXPECT_EQ(r.at(0, 596, 4), 450u);
    EXPECT_EQ(r.at(0, 600, 4), 450u);
    EXPECT_EQ(dmaRead(r, 309).value, 450u);
    EXPECT_EQ(dmaRead(r, 310).value, 450u);
    EXPECT_EQ(dmaRead(r, 311).value, 450u);
    // Halves that differ make the stamp angle unreadable until it is written again.
    ASSERT_EQ(dmaWrite(r, 309, 10, 4, 10), DDM_OK);
    // Setting 309 alone changed the escapement to 10 while the orientation is still 450, and there
    // is no single value to return.
    EXPECT_EQ(dmaRead(r, 311).error, DDM_ERR_OTHER);
    ASSERT_EQ(dmaWrite(r, 311, 10, 4, 900), DDM_OK);
    EXPECT_EQ(r.at(0, 600, 4), 900u);
    EXPECT_EQ(dmaRead(r, 311).value, 900u);

    // 364 does for the font at 816 what 311 does for the one at 588. Both angles lie 8 and 12
    // bytes into their structure, giving 824 and 828 here.
    ASSERT_EQ(dmaWrite(r, 364, 10, 4, 2700), DDM_OK);
    EXPECT_EQ(r.at(0, 824, 4), 2700u);
    EXPECT_EQ(r.at(0, 828, 4), 2700u);
    EXPECT_EQ(dmaRead(r, 362).value, 2700u);
    EXPECT_EQ(dmaRead(r, 363).value, 2700u);
    // The header/footer angle is read as its escapement alone.
    ASSERT_EQ(dmaWrite(r, 362, 10, 4, 10), DDM_OK);
    // The halves are now 10 and 2700, and yet the read succeeds, where 311 would fail.
    const Read x = dmaRead(r, 364);
    EXPECT_EQ(x.error, DDM_OK);
    EXPECT_EQ(x.value, 10u);
    // The stamp angle stays untouched by the header/footer one.
    EXPECT_EQ(r.at(0, 596, 4), 900u);
}

TEST(SettingAccess, MarginPositionSetsItsEdgeValue) {
    struct Case {
        DWORD position;
        DWORD edge;
    };
    // Position 0 gives edge 0, and each of the eight others has a fixed edge of 1 to 4.
    // Orientation plays no part, unlike for the staple and punch positions.
    const Case cases[] = {{0, 0}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 4}, {8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Records r;
        // Byte 686 holds setting 325. The filler proves that an edge of 0 is really written and
        // not just left over.
        r.put(0, 686, 1, 0xEE);
        ASSERT_EQ(dmaWrite(r, 267, 3, 2, c.position), DDM_OK);
        EXPECT_EQ(dmaRead(r, 267).value, c.position);
        EXPECT_EQ(dmaRead(r, 325).value, c.edge);
    }
    // No edge value for 9: the position stays written, the edge value as it was.
    Records r;
    r.put(0, 686, 1, 0xEE);
    // The position is stored before the edge is looked up, so this error does not mean that the
    // record is unchanged.
    EXPECT_EQ(dmaWrite(r, 267, 8, 1, 9), DDM_ERR_OTHER);
    EXPECT_EQ(dmaRead(r, 267).value, 9u);
    EXPECT_EQ(r.at(0, 686, 1), 0xEEu);
}

TEST(SettingAccess, StapleAndPunchPositionsSetTheirEdgeValues) {
    struct Case {
        WORD id;
        DWORD orientation;
        DWORD edgeCode;
        DWORD position;
        DWORD edge;
    };
    // The edge depends on orientation, on the edge code in DDMID_NUP and on the position. With
    // orientation 1 and code 4, staple position 3 gives 0x0101; with code 64 the same position
    // gives 0.
    const Case cases[] = {
        // No orientation: no edge value is found, 0 is written.
        {320, 0, 0, 3, 0},
        // Rows that are the same for every orientation.
        {320, 0, 0, 9, 0x0606},
        {320, 1, 4, 9, 0x0606},
        {320, 2, 1, 9, 0x0606},
        {320, 1, 4, 0, 0},
        // Portrait with a kind-1 edge code is "same", landscape "crossed".
        {320, 1, 4, 3, 0x0101},
        {320, 2, 4, 5, 0x0101},
        {320, 2, 2, 3, 0x0101},
        // An edge code without a kind.
        {320, 1, 64, 3, 0},
        {341, 1, 1, 2, 0x0101},
        {341, 1, 1, 4, 0x0202},
        {341, 2, 2, 5, 0x0606},
        {341, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " orientation " << c.orientation << " edge code "
                                        << c.edgeCode << " position " << c.position);
        Records r;
        // Orientation and edge code must be in the record before the position, because the edge
        // value is worked out from them during the position's write.
        ASSERT_EQ(dmaWrite(r, DDMID_ORIENTATION, 2, 2, c.orientation), DDM_OK);
        ASSERT_EQ(dmaWrite(r, DDMID_NUP, 3, 2, c.edgeCode), DDM_OK);
        r.put(0, 688, 2, 0xEEEE); // 326
        r.put(0, 794, 2, 0xEEEE); // 344
        // The write succeeds even in the rows that find no edge and store 0. The margin position
        // instead returns an error for a position without an edge.
        ASSERT_EQ(dmaWrite(r, c.id, 3, 2, c.position), DDM_OK);
        EXPECT_EQ(dmaRead(r, c.id).value, c.position);
        const WORD edgeId = c.id == 320 ? 326 : 344;
        // Staple (320) sets 326 and punch (341) sets 344. The filler in the other field shows that
        // neither touches its neighbour's edge value.
        const WORD otherId = c.id == 320 ? 344 : 326;
        EXPECT_EQ(dmaRead(r, edgeId).value, c.edge);
        EXPECT_EQ(dmaRead(r, otherId).value, 0xEEEEu);
    }
    // The position is taken as stored: the low byte of a wider value.
    Records r;
    ASSERT_EQ(dmaWrite(r, DDMID_ORIENTATION, 2, 2, 1), DDM_OK);
    ASSERT_EQ(dmaWrite(r, DDMID_NUP, 3, 2, 4), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 320, 3, 2, 0x0103), DDM_OK);
    // 0x0103 is stored as 3, and the edge is looked up for 3: orientation 1 and edge code 4 give
    // 0x0101, as in the table.
    EXPECT_EQ(dmaRead(r, 326).value, 0x0101u);
}

TEST(SettingAccess, StringsTravelAsPointersAndOffsets) {
    Records r;
    // Stamp name: 66 bytes, 32 characters and the NUL.
    const std::u16string longest = repeat(u'S', 32);
    ASSERT_EQ(dmaWritePointer(r, 297, 6, 66, longest.c_str()), DDM_OK);
    // 32 characters and the NUL are 33 * 2 = 66 bytes, which fills the field completely.
    EXPECT_EQ(std::memcmp(r.area(0) + 382, longest.c_str(), 66), 0);
    Read x = dmaRead(r, 297);
    EXPECT_EQ(x.error, DDM_OK);
    EXPECT_EQ(x.type, 6);
    EXPECT_EQ(x.size, 66u);
    EXPECT_EQ(x.value, 382u); // the offset within its area
    EXPECT_EQ(x.area, 0);
    // 298 names the same field.
    x = dmaRead(r, 298);
    EXPECT_EQ(x.value, 382u);
    EXPECT_EQ(x.size, 66u);

    const std::u16string tooLong = repeat(u'S', 33);
    // 33 characters and the NUL need 68 bytes. The text is refused as a whole and not shortened to
    // fit.
    EXPECT_EQ(dmaWritePointer(r, 297, 6, 66, tooLong.c_str()), DDM_ERR_TOOLONG);
    EXPECT_EQ(dmaWritePointer(r, 297, 6, 68, tooLong.c_str()), DDM_ERR_TOOLONG); // more than the field
    // A size below the string's bytes.
    EXPECT_EQ(dmaWritePointer(r, 297, 6, 10, u"Stamped"), DDM_ERR_TOOLONG);
    // "Stamped" needs (7 + 1) * 2 = 16 bytes, so 16 is the smallest size that passes. The size is
    // an upper limit on the text, not the number of bytes copied.
    EXPECT_EQ(dmaWritePointer(r, 297, 6, 16, u"Stamped"), DDM_OK);
    EXPECT_EQ(dmaWritePointer(r, 297, 6, 66, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dmaWritePointer(r, 297, 3, 2, u"x"), DDM_ERR_TYPE);
    x = dmaRead(r, 297);
    // The size read back is measured from the stored text and its NUL. It is not the field's 66
    // bytes.
    EXPECT_EQ(x.size, 16u);
    // Only the string and its NUL are written; the rest of the field keeps its bytes.
    EXPECT_EQ(r.area(0)[382 + 16], BYTE('S'));

    struct Case {
        WORD id;
        WORD area;
        DWORD offset;
        DWORD maxSize;
    };
    // The odd rows matter most: 329 has 49 bytes at the odd offset 693, and 1854 has 2 bytes, room
    // for the empty string alone.
    const Case cases[] = {
        {1, 0, 0, 64},
        {19, 0, 102, 64},
        {259, 0, 224, 64},
        {305, 0, 616, 64},
        {329, 0, 693, 49},
        {374, 0, 930, 258},
        {375, 0, 1188, 258},
        {436, 0, 1472, 10},
        {1795, 1, 4, 258},
        {1799, 1, 512, 522},
        {1854, 1, 3196, 2},
        {1858, 1, 3732, 58},
        {5121, 2, 18, 66},
        {5185, 2, 4394, 34},
        {5938, 2, 1762 + 9 * 68, 64},
        {5948, 2, 3160 + 9 * 68, 64},
        {6410, 2, 2484 + 9 * 50, 50},
        {8209, 2, 2440, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Records f;
        // The longest string that fits, with its NUL (an odd maximum leaves a byte).
        const std::u16string fits = repeat(u'a', c.maxSize / 2 - 1);
        // One character more than fits. For a maximum of 64 this is 32 characters, or 66 bytes
        // with the NUL; for 49 it is 24 characters, or 50 bytes.
        const std::u16string over = repeat(u'a', c.maxSize / 2);
        ASSERT_EQ(dmaWritePointer(f, c.id, 6, c.maxSize, fits.c_str()), DDM_OK);
        // The comparison goes byte by byte, because a field such as the one at offset 693 is not
        // aligned for 16-bit characters.
        EXPECT_EQ(std::memcmp(f.area(c.area) + c.offset, fits.c_str(), (fits.size() + 1) * 2), 0);
        EXPECT_EQ(dmaWritePointer(f, c.id, 6, c.maxSize, over.c_str()), DDM_ERR_TOOLONG);
        const Read y = dmaRead(f, c.id);
        EXPECT_EQ(y.error, DDM_OK);
        EXPECT_EQ(y.type, 6);
        EXPECT_EQ(y.size, (fits.size() + 1) * 2);
        EXPECT_EQ(y.value, c.offset);
        EXPECT_EQ(y.area, c.area);
    }

    // A field without a NUL reads as the whole field.
    Records u;
    // No zero character occurs in the 66 bytes. The read must stop at the field's end and not run
    // on into the next setting; the caller then gets text without a NUL.
    std::memset(u.area(0) + 382, 'A', 66);
    EXPECT_EQ(dmaRead(u, 297).size, 66u);
}

TEST(SettingAccess, LogFontsAndTheirMembers) {
    LOGFONTW font{};
    font.lfHeight = -20;
    font.lfWidth = 7;
    font.lfEscapement = 450;
    font.lfOrientation = 450;
    // The byte members all get different values, so that two swapped ids would show.
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfUnderline = 2;
    font.lfStrikeOut = 3;
    font.lfCharSet = 128;
    font.lfOutPrecision = 4;
    font.lfClipPrecision = 5;
    font.lfQuality = 6;
    font.lfPitchAndFamily = 0x31;
    // Copied as bytes, because the element type of lfFaceName need not be char16_t. sizeof takes
    // the NUL along.
    std::memcpy(font.lfFaceName, u"Arial", sizeof u"Arial");

    struct Family {
        // Only the first and last byte member are named here. The seven ids from underline to
        // pitch are consecutive in both families, which the loop below relies on.
        WORD font, face, height, width, escapement, orientation, weight, italic, underline, pitch;
        DWORD offset;
    };
    for (const Family& f : {Family{304, 305, 306, 319, 309, 310, 307, 308, 312, 318, 588},
                            Family{357, 358, 359, 372, 362, 363, 360, 361, 365, 371, 816}}) {
        SCOPED_TRACE(f.font);
        Records r;
        // 92 is the size of the whole structure: five 4-byte members, eight single bytes and 64
        // bytes of face name.
        ASSERT_EQ(dmaWritePointer(r, f.font, 9, 92, &font), DDM_OK);
        EXPECT_EQ(std::memcmp(r.area(0) + f.offset, &font, sizeof font), 0);
        Read x = dmaRead(r, f.font);
        EXPECT_EQ(x.type, 9);
        EXPECT_EQ(x.size, 92u);
        EXPECT_EQ(x.value, f.offset);

        // The cast drops the upper half of the slot, so the check is on the 32 stored bits of -20.
        EXPECT_EQ(DWORD(dmaRead(r, f.height).value), DWORD(-20));
        EXPECT_EQ(dmaRead(r, f.width).value, 7u);
        EXPECT_EQ(dmaRead(r, f.escapement).value, 450u);
        EXPECT_EQ(dmaRead(r, f.orientation).value, 450u);
        EXPECT_EQ(dmaRead(r, f.weight).value, 700u);
        EXPECT_EQ(dmaRead(r, f.italic).value, 1u);
        const DWORD bytes[] = {2, 3, 128, 4, 5, 6, 0x31}; // lfUnderline to lfPitchAndFamily
        // The ids follow the member order of LOGFONTW, so the id's distance from underline is the
        // index into bytes.
        for (WORD id = f.underline; id <= f.pitch; ++id) {
            x = dmaRead(r, id);
            EXPECT_EQ(x.type, 8) << id;
            EXPECT_EQ(x.value, bytes[id - f.underline]) << id;
        }
        x = dmaRead(r, f.face);
        EXPECT_EQ(x.type, 6);
        EXPECT_EQ(x.size, 12u);
        // The face name starts 28 bytes into the structure, after 5 * 4 + 8 bytes. For the first
        // family this is 588 + 28 = 616.
        EXPECT_EQ(x.value, f.offset + 28);

        // A member written by id is part of the structure.
        ASSERT_EQ(dmaWrite(r, f.weight, 10, 4, 400), DDM_OK);
        ASSERT_EQ(dmaWritePointer(r, f.face, 6, 64, u"Courier"), DDM_OK);
        // The structure is copied out of the record to show that single ids and the whole font
        // share the same bytes.
        LOGFONTW back{};
        std::memcpy(&back, r.area(0) + f.offset, sizeof back);
        EXPECT_EQ(back.lfWeight, 400);
        char16_t face[LF_FACESIZE];
        std::memcpy(face, r.area(0) + f.offset + offsetof(LOGFONTW, lfFaceName), sizeof face);
        EXPECT_EQ(kavtest::utf8(face), "Courier");

        // One byte more than the structure is too long, a null pointer is the general error, and
        // the string type 6 is not accepted for a font.
        EXPECT_EQ(dmaWritePointer(r, f.font, 9, 93, &font), DDM_ERR_TOOLONG);
        EXPECT_EQ(dmaWritePointer(r, f.font, 9, 92, nullptr), DDM_ERR_OTHER);
        EXPECT_EQ(dmaWritePointer(r, f.font, 6, 92, &font), DDM_ERR_TYPE);
    }
}

TEST(SettingAccess, Errors) {
    struct Case {
        const char* what;
        WORD id;
        WORD error;
    };
    // Two errors are kept apart: an id outside each known range gives DDM_ERR_NORANGE, while an id
    // inside a range but without a field, such as 289, gives DDM_ERR_OTHER.
    const Case cases[] = {
        {"id 0", 0, DDM_ERR_NORANGE},
        {"between devmode and private ids", 256, DDM_ERR_NORANGE},
        {"after the public devmode ids", 26, DDM_ERR_NORANGE},
        {"after the private ids", 466, DDM_ERR_NORANGE},
        {"after the bit flags", 1377, DDM_ERR_NORANGE},
        {"not a stored setting", 0x9001, DDM_ERR_NORANGE},
        {"last id", 0xFFFF, DDM_ERR_NORANGE},
        {"gap 289", 289, DDM_ERR_OTHER},
        {"gap 290", 290, DDM_ERR_OTHER},
        {"gap 337", 337, DDM_ERR_OTHER},
        {"gap 347", 347, DDM_ERR_OTHER},
        {"gap 378", 378, DDM_ERR_OTHER},
        {"gap 415", 415, DDM_ERR_OTHER},
        {"gap 434", 434, DDM_ERR_OTHER},
        {"gap 4161", 4161, DDM_ERR_OTHER},
        {"gap 4352", 4352, DDM_ERR_OTHER},
        {"gap 5122", 5122, DDM_ERR_OTHER},
        {"gap 5655", 5655, DDM_ERR_OTHER},
        {"gap 6220", 6220, DDM_ERR_OTHER},
        {"gap 8200", 8200, DDM_ERR_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records r;
        EXPECT_EQ(dmaRead(r, c.id).error, c.error);
        // The write reports the same error as the read, so the id is judged before the type and
        // size given here.
        EXPECT_EQ(dmaWrite(r, c.id, 3, 2, 1), c.error);
    }

    // The record of the id's area is missing.
    Records r;
    WORD type = 0;
    DWORD size = 0;
    // Starts at 1 because it is also the value written further down; reading 1 back shows that the
    // write took place.
    DDMSLOT value = 1;
    EXPECT_EQ(dma_GetValue(5123, r.devmode(), nullptr, &type, &size, &value, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_SetValue(5123, r.devmode(), nullptr, 3, 2, &value), DDM_ERR_OTHER);
    // Areas 0 and 1 are both reached through the devmode, so settings 7 and 1796 fail without it
    // even when printer data is given.
    EXPECT_EQ(dma_GetValue(7, nullptr, &r.pd, &type, &size, &value, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_GetValue(1796, nullptr, &r.pd, &type, &size, &value, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_SetValue(1796, nullptr, &r.pd, 3, 2, &value), DDM_ERR_OTHER);
    // Printer data alone is enough for printer data ids.
    EXPECT_EQ(dma_SetValue(5123, nullptr, &r.pd, 3, 2, &value), DDM_OK);
    // The last argument, the area, may be null. The type, size and value outputs may not, as the
    // next checks show.
    EXPECT_EQ(dma_GetValue(5123, nullptr, &r.pd, &type, &size, &value, nullptr), DDM_OK);
    EXPECT_EQ(value, 1u);

    // Missing outputs and value pointers.
    EXPECT_EQ(dma_GetValue(7, r.devmode(), &r.pd, nullptr, &size, &value, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_GetValue(7, r.devmode(), &r.pd, &type, nullptr, &value, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_GetValue(7, r.devmode(), &r.pd, &type, &size, nullptr, nullptr), DDM_ERR_OTHER);
    EXPECT_EQ(dma_SetValue(7, r.devmode(), &r.pd, 2, 2, nullptr), DDM_ERR_OTHER);

    // Type 7 is no valid type, and a type or size that does not match is refused.
    EXPECT_EQ(dmaWrite(r, 265, 7, 4, 1), DDM_ERR_TYPE);
    EXPECT_EQ(dmaWrite(r, 265, 2, 2, 1), DDM_ERR_TYPE);
    EXPECT_EQ(dmaWrite(r, 265, 3, 4, 1), DDM_ERR_SIZE);
    EXPECT_EQ(dmaWrite(r, 265, 3, 1, 1), DDM_ERR_SIZE);
    EXPECT_EQ(dmaWrite(r, 6, 5, 2, 1), DDM_ERR_SIZE);
    // A failed write leaves the record as it was.
    for (WORD a = 0; a < 3; ++a) {
        for (DWORD i = 0; i < r.sizeOf(a); ++i) {
            // Offset 884 of area 2 is left out because 5123 was successfully set to 1 there. Its
            // second byte stays 0 and is still checked.
            if (!(a == 2 && i == 884)) {
                ASSERT_EQ(r.area(a)[i], 0) << "area " << a << " offset " << i;
            }
        }
    }
}

// ---- The wrappers ------------------------------------------------------------------

constexpr char16_t kDriverDirectory[] = KAVPLAT_DRIVER_DIRECTORY;
#ifdef KAV_KERNEL
// Kernel builds use a different file name in the same directory. Neighbouring string literals are
// joined into one path.
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
// In user mode this path is handed to resource_startToUse, and its directory is where the
// settings-access library is then looked for.
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif

using kavtest::ownModule;

// Wrapper tests run in a machine; in user mode the settings-access library is installed
// and bound as a library's attach does.
class SettingAccessWrapperTest : public kavtest::MachineTest {
protected:
    // The order matters: the machine must exist before a file can be installed in it, and the
    // library and the driver path must be in place before ddm_AccessInit binds.
    void SetUp() override {
        MachineTest::SetUp();
        resource_ResetStateForTest();
#ifndef KAV_KERNEL
        // Clears the use count and the binding that an earlier test may have left, since both live
        // outside the fixture.
        ddm_ResetAccessForTest();
        installAsSettingsAccessLibrary(KAV_DRIVER_FILES_DIR "/libkavroddm.so");
        resource_startToUse(ownModule(), kDriverPath);
        ASSERT_TRUE(ddm_AccessInit(ownModule()));
#endif
    }
    void TearDown() override {
#ifndef KAV_KERNEL
        // The binding is dropped first, while the resource state and the machine that it was made
        // from still exist.
        ddm_ResetAccessForTest();
#endif
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }

    // Copies a built library into the driver directory under the name in string 32766.
    void installAsSettingsAccessLibrary(const std::string& built) {
        namespace fs = std::filesystem;
        // A failed ASSERT leaves just this helper; the calling test goes on, and its next binding
        // check fails too.
        ASSERT_TRUE(fs::exists(built)) << built;
        const std::string to = host(std::u16string(kDriverDirectory) + u"kavroddm.dll");
        std::error_code ec;
        fs::create_directories(fs::path(to).parent_path(), ec);
        // Overwriting lets one test replace the library by another build. An error in creating the
        // directory is not looked at by itself, but then this copy fails and reports it.
        fs::copy_file(built, to, fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
};

TEST_F(SettingAccessWrapperTest, GetValueTurnsOffsetsIntoPointers) {
    Records r;
    ASSERT_EQ(dmaWritePointer(r, 297, 6, 66, u"Confidential"), DDM_OK);
    ASSERT_EQ(dmaWritePointer(r, 1795, 6, 258, u"Area one"), DDM_OK);
    ASSERT_EQ(dmaWritePointer(r, 5121, 6, 66, u"Area two"), DDM_OK);
    LOGFONTW font{};
    font.lfWeight = 700;
    ASSERT_EQ(dmaWritePointer(r, 357, 9, 92, &font), DDM_OK);

    // The sizes are those of the stored text: "Confidential" takes (12 + 1) * 2 = 26 bytes and
    // "Area one" (8 + 1) * 2 = 18. Font 304 was never written and still gives a pointer and 92.
    struct Case {
        WORD id;
        WORD type;
        const BYTE* expected;
        DWORD size;
    };
    const Case cases[] = {
        {297, 6, r.area(0) + 382, 26}, {298, 6, r.area(0) + 382, 26}, {1795, 6, r.area(1) + 4, 18},
        {5121, 6, r.area(2) + 18, 18}, {357, 9, r.area(0) + 816, 92}, {304, 9, r.area(0) + 588, 92},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const kavtest::SettingRead x = ddmGet(r, c.id);
        EXPECT_EQ(x.error, DDM_OK);
        EXPECT_EQ(x.type, c.type);
        EXPECT_EQ(x.size, c.size);
        // The pointer leads into the record itself, not to a copy, so it holds as long as the
        // record does and shows later writes.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(x.value), c.expected);
    }
    EXPECT_EQ(kavtest::utf8(reinterpret_cast<LPCWSTR>(ddmGet(r, 297).value)), "Confidential");

    // Numbers as the operations give them; errors unchanged.
    DDMSLOT v = 0x0258012C;
    ASSERT_EQ(ddm_SetValue(14, r.devmode(), &r.pd, 5, 4, &v), DDM_OK);
    EXPECT_EQ(ddmGet(r, 14).value, 0x0258012Cu);
    EXPECT_EQ(ddmGet(r, 20).value, 600u);
    EXPECT_EQ(ddmGet(r, 0x9001).error, DDM_ERR_NORANGE);
    EXPECT_EQ(ddmGet(r, 289).error, DDM_ERR_OTHER);
    EXPECT_EQ(ddm_SetValue(265, r.devmode(), &r.pd, 3, 4, &v), DDM_ERR_SIZE);
    // The edge values are derived inside the operations.
    DDMSLOT position = 9;
    ASSERT_EQ(ddm_SetValue(320, r.devmode(), &r.pd, 3, 2, &position), DDM_OK);
    // Position 9 gives 0x0606 for any orientation, so this works on a record where nothing else is
    // set.
    EXPECT_EQ(ddmGet(r, 326).value, 0x0606u);
}

TEST_F(SettingAccessWrapperTest, SetValueBySizeOfType) {
    struct Case {
        WORD type;
        DWORD size;
        DWORD expected;
    };
    // For types of a fixed width the size passed in is ignored: type 3 with 99 gives 2. Types 7
    // and 0 are unknown and give 0, and a string keeps a size that was given.
    const Case cases[] = {
        {1, DDM_SIZE_OF_TYPE, 4},
        {2, DDM_SIZE_OF_TYPE, 2},
        {3, 99, 2},
        {4, 0, 4},
        {5, 1, 4},
        {8, DDM_SIZE_OF_TYPE, 1},
        {9, DDM_SIZE_OF_TYPE, 92},
        {10, 7, 4},
        {7, 4, 0},
        {0, 4, 0},
        {6, 30, 30}, // a string's size when given
    };
    DDMSLOT slot = 0;
    for (const Case& c : cases)
        EXPECT_EQ(cdmSetParamSize(&slot, c.type, c.size), c.expected) << c.type;
    const char16_t* text = u"Draft";
    slot = reinterpret_cast<DDMSLOT>(text);
    // With DDM_SIZE_OF_TYPE a string is measured through the slot: "Draft" is (5 + 1) * 2 = 12
    // bytes.
    EXPECT_EQ(cdmSetParamSize(&slot, 6, DDM_SIZE_OF_TYPE), 12u);
    slot = 0;
    // A null string and a null slot both give 0 and are not followed.
    EXPECT_EQ(cdmSetParamSize(&slot, 6, DDM_SIZE_OF_TYPE), 0u);
    EXPECT_EQ(cdmSetParamSize(nullptr, 6, DDM_SIZE_OF_TYPE), 0u);

    Records r;
    slot = reinterpret_cast<DDMSLOT>(text);
    // Here the size comes before the type, the reverse of ddm_SetValue. Both are plain numbers, so
    // the compiler does not notice a swap.
    EXPECT_TRUE(cdm_SetValue(297, r.devmode(), &r.pd, DDM_SIZE_OF_TYPE, 6, &slot));
    EXPECT_EQ(kavtest::utf8(reinterpret_cast<LPCWSTR>(ddmGet(r, 297).value)), "Draft");
    // "Draft" needs 12 bytes, so the explicit size 4 is refused as too short.
    EXPECT_FALSE(cdm_SetValue(297, r.devmode(), &r.pd, 4, 6, &slot));
    DDMSLOT number = 0x42;
    EXPECT_TRUE(cdm_SetValue(264, r.devmode(), &r.pd, DDM_SIZE_OF_TYPE, 3, &number));
    EXPECT_EQ(ddmGet(r, 264).value, 0x42u);
    // An explicit size is passed on as it is and not corrected: 4 does not fit type 3, although
    // cdmSetParamSize would answer 2 for it.
    EXPECT_FALSE(cdm_SetValue(264, r.devmode(), &r.pd, 4, 3, &number));
    EXPECT_FALSE(cdm_SetValue(0x9001, r.devmode(), &r.pd, DDM_SIZE_OF_TYPE, 3, &number));
}

TEST_F(SettingAccessWrapperTest, ConvenienceReaders) {
    Records r;
    ASSERT_EQ(dmaWrite(r, 265, 3, 2, 0xBEEF), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 264, 8, 1, 0x42), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 346, 8, 1, 0x17), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 7, 2, 2, 2), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 6, 5, 4, 0xDEADBEEF), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 1825, 4, 4, 0x80000001), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 5168, 1, 4, 0x12345678), DDM_OK);
    ASSERT_EQ(dmaWrite(r, 306, 10, 4, 0x99), DDM_OK);
    ASSERT_EQ(dmaWritePointer(r, 297, 6, 66, u"Stamp"), DDM_OK);

    struct Case {
        WORD id;
        WORD expectedType;
        DDMSLOT value;
    };
    // The reader compares the size returned with the size of the expected type. Setting 264 comes
    // back in 2 bytes, so asking for type 8 fails on the size although one byte is stored.
    const Case cases[] = {
        {265, 3, 0xBEEF},      {265, 2, 0xBEEF}, // the returned type is not compared, only the size
        {264, 3, 0x42},                          // one byte shown as type 3 comes in 2 bytes
        {264, 8, 0},                             // ... which is not the size of type 8
        {346, 8, 0x17},        {7, 2, 2},
        {6, 5, 0xDEADBEEF},    {1825, 4, 0x80000001},
        {5168, 1, 0x12345678}, {297, 6, reinterpret_cast<DDMSLOT>(r.area(0) + 382)},
        {306, 10, 0}, // types other than 1-6 and 8 are not read
        {304, 9, 0},           {265, 7, 0},
        {0x9001, 3, 0},        {289, 3, 0},
    };
    // Failure and a stored zero look alike here, since both return 0. Code that has to tell them
    // apart must read through ddm_GetValue's error code.
    for (const Case& c : cases)
        EXPECT_EQ(ctl_GetDDMValue(r.devmode(), &r.pd, c.id, c.expectedType), c.value)
            << c.id << " as " << c.expectedType;
    // 5168 lives in the printer data, and yet a null devmode gives 0: this reader insists on both
    // records, unlike dma_GetValue.
    EXPECT_EQ(ctl_GetDDMValue(nullptr, &r.pd, 5168, 1), 0u);
}

TEST_F(SettingAccessWrapperTest, ConvenienceWriters) {
    Records r;
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 265, 3, 0xBEEF), 0);
    EXPECT_EQ(r.at(0, 302, 2), 0xBEEFu);
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 346, 8, 0x17), 0);
    EXPECT_EQ(r.at(0, 797, 1), 0x17u);
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 1825, 4, 0x80000001), 0);
    EXPECT_EQ(r.at(1, 2052, 4), 0x80000001u);
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 5123, 3, 0x4321), 0);
    EXPECT_EQ(r.at(2, 884, 2), 0x4321u);
    // A string of more than one character is written whole.
    const char16_t* text = u"Confidential";
    // No size is passed in, so the writer has to measure the text itself: 12 characters and the
    // NUL are 26 bytes.
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 297, 6, reinterpret_cast<DDMSLOT>(text)), 0);
    EXPECT_EQ(std::memcmp(r.area(0) + 382, text, 26), 0);
    // Errors are ignored; types 9 and 10 are not written.
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 265, 2, 1), 0);
    // The call returns 0 as if it had worked, but the field at 588 stays 0.
    EXPECT_EQ(ctl_SetDDMValue(r.devmode(), &r.pd, 306, 10, 0x99), 0);
    EXPECT_EQ(r.at(0, 588, 4), 0u);
    // The write with the wrong type 2 was dropped just as silently, and the first value is still
    // there.
    EXPECT_EQ(r.at(0, 302, 2), 0xBEEFu);
    // A missing devmode is the one case here that is reported, with -1, even though 5123 is kept
    // in the printer data.
    EXPECT_EQ(ctl_SetDDMValue(nullptr, &r.pd, 5123, 3, 1), -1);
    EXPECT_EQ(r.at(2, 884, 2), 0x4321u);

#ifdef KAV_KERNEL
    // The kernel writer passes the operation's error code on, so the same mistakes that
    // ctl_SetDDMValue hides are visible here.
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 265, 3, 0x1234), DDM_OK);
    EXPECT_EQ(r.at(0, 302, 2), 0x1234u);
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 264, 8, 0x42), DDM_OK);
    EXPECT_EQ(r.at(0, 300, 1), 0x42u);
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 298, 6, reinterpret_cast<DDMSLOT>(u"Draft")), DDM_OK);
    EXPECT_EQ(kavtest::utf8(reinterpret_cast<LPCWSTR>(r.area(0) + 382)), "Draft");
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 265, 2, 1), DDM_ERR_TYPE);
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 306, 10, 1), DDM_ERR_SIZE); // no size for type 10
    EXPECT_EQ(CoreDDM_SetValue(r.devmode(), &r.pd, 0x9001, 3, 1), DDM_ERR_NORANGE);
#endif
}

TEST_F(SettingAccessWrapperTest, SetNumberWritesInTheSettingsOwnTypeAndSize) {
    struct Case {
        WORD id;
        WORD area;
        DWORD offset;
        DWORD bytes; // stored width
        DWORD value;
        DWORD stored; // what the field holds after the write
    };
    // The caller gives just a number, and type and size come from the setting. Too large a number
    // is cut to the field: 0x12345678 becomes 0x5678 in 265, and 0x1234 becomes 0x34 in 264.
    const Case cases[] = {
        {265, 0, 302, 2, 0x12345678, 0x5678},       // type 3: the low 16 bits
        {264, 0, 300, 1, 0x1234, 0x34},             // one byte shown as type 3 keeps its one byte
        {1825, 1, 2052, 4, 0x80000001, 0x80000001}, // type 4 in the non-device data
        {5123, 2, 884, 2, 0xABCD, 0xABCD},          // type 3 in the printer data
    };
    for (const Case& c : cases) {
        Records r;
        // One byte more than the field is filled, and that last byte guards against a write that
        // is too wide.
        std::memset(r.area(c.area) + c.offset, 0xEE, c.bytes + 1);
        EXPECT_TRUE(ddm_SetNumber(c.id, r.devmode(), &r.pd, c.value)) << c.id;
        EXPECT_EQ(r.at(c.area, c.offset, c.bytes), c.stored) << c.id;
        EXPECT_EQ(r.area(c.area)[c.offset + c.bytes], 0xEE) << c.id << ": the next byte is not touched";
    }

    // No number, no such id, or no record of its area: nothing is written.
    Records r;
    // The helper may fail with an ASSERT that leaves only the helper. This macro stops the test as
    // well, so the checks below never run on an unset name.
    ASSERT_NO_FATAL_FAILURE(kavtest::setSettingText(297, r.devmode(), &r.pd, u"Stamp"));
    // A number must never reach a string field, where the value would be taken as a pointer. The
    // name is checked afterwards to be whole.
    EXPECT_FALSE(ddm_SetNumber(297, r.devmode(), &r.pd, 0));
    EXPECT_EQ(kavtest::utf8(reinterpret_cast<LPCWSTR>(r.area(0) + 382)), "Stamp");
    EXPECT_FALSE(ddm_SetNumber(304, r.devmode(), &r.pd, 0));
    EXPECT_FALSE(ddm_SetNumber(0x9001, r.devmode(), &r.pd, 1));
    EXPECT_FALSE(ddm_SetNumber(5123, r.devmode(), nullptr, 1));
}

TEST_F(SettingAccessWrapperTest, AvailabilityFollowsColourAndIcmModes) {
    struct Modes {
        DWORD icm;    // 293
        DWORD colour; // 270
        DWORD s271;   // 271
    };
    struct Case {
        WORD id;
        Modes modes;
        bool available;
    };
    // Rows come in pairs that differ in one mode. Setting 278 needs 293 = 2 with 270 = 0 and is
    // off with 270 = 1; 1307 is on for 271 = 8 and equally for 0x0108, but off for 9.
    const Case cases[] = {
        {273, {2, 0, 0}, true},       {273, {4, 0, 0}, true},   {273, {1, 0, 0}, false},
        {274, {0, 0, 0}, false},      {277, {2, 1, 0}, true},   {282, {4, 0, 0}, true},
        {288, {3, 0, 0}, false},      {278, {2, 0, 0}, true},   {278, {2, 1, 0}, false},
        {281, {1, 0, 0}, false},      {291, {4, 2, 0}, true},   {291, {4, 1, 0}, false},
        {392, {0, 2, 0}, true},       {400, {0, 1, 0}, false},  {401, {0, 1, 0}, true},
        {454, {0, 1, 0}, true},       {454, {0, 0, 0}, false},  {1303, {2, 0, 0}, true},
        {1304, {0, 0, 0}, false},     {1832, {4, 0, 0}, true},  {1833, {0, 0, 0}, false},
        {1307, {0, 0, 0x0108}, true}, {1307, {0, 0, 8}, true},  {1307, {0, 0, 9}, false},
        {1308, {0, 1, 0}, true},      {1311, {0, 2, 0}, false}, {1318, {0, 0, 0}, false},
        {1317, {0, 1, 0}, false},     {1317, {0, 0, 0}, true},  {300, {0, 1, 0}, true},
        {265, {0, 0, 0}, true},       {5123, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " with 293=" << c.modes.icm << " 270=" << c.modes.colour
                                        << " 271=" << c.modes.s271);
        Records r;
        ASSERT_EQ(dmaWrite(r, 293, 3, 2, c.modes.icm), DDM_OK);
        ASSERT_EQ(dmaWrite(r, 270, 3, 2, c.modes.colour), DDM_OK);
        ASSERT_EQ(dmaWrite(r, 271, 3, 2, c.modes.s271), DDM_OK);
        // Give the setting a non-zero value in its own type.
        const Read stored = dmaRead(r, c.id);
        // The setting is read first just to learn its type, so that the write below can use a
        // matching size.
        ASSERT_EQ(stored.error, DDM_OK);
        if (stored.type == 6) {
            ASSERT_EQ(dmaWritePointer(r, c.id, 6, 8, u"abc"), DDM_OK);
        } else {
            const DWORD size = stored.type == 2 || stored.type == 3 ? 2 : stored.type == 8 ? 1 : 4;
            // The packed bytes 392 to 403 keep their value in place, so a 1 would be masked away
            // for 393 (mask 0xFF00). 0x00FFFFFF sets a bit in each of the three low bytes.
            ASSERT_EQ(dmaWrite(r, c.id, stored.type, size, c.id >= 392 && c.id <= 403 ? 0x00FFFFFF : 1),
                      DDM_OK);
        }
        const kavtest::SettingRead expected = ddmGet(r, c.id);
        // With a zero value, available and unavailable would look the same and the case would
        // prove nothing.
        ASSERT_NE(expected.value, 0u);

        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 0;
        ASSERT_EQ(CoreDDM_GetValue(c.id, r.devmode(), &r.pd, &type, &size, &value), COREDDM_OK);
        EXPECT_EQ(type, expected.type);
        EXPECT_EQ(size, expected.size);
        // An unavailable setting is no error: the call returns COREDDM_OK with the usual type and
        // size, and just the value is replaced by 0.
        EXPECT_EQ(value, c.available ? expected.value : 0);
        // The short form returns the value directly and takes the records before the id.
        EXPECT_EQ(CoreDDM_GetValueEx(r.devmode(), &r.pd, c.id, 0), c.available ? expected.value : 0);
    }
}

TEST_F(SettingAccessWrapperTest, AvailabilitySpecialCasesAndFailures) {
    Records r;
    ASSERT_EQ(dmaWrite(r, 346, 8, 1, 0x17), DDM_OK);
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
    // 346 counts only at 600 dpi.
    ASSERT_EQ(dmaWrite(r, DDMID_PRINTQUALITY, 2, 2, 600), DDM_OK);
    ASSERT_EQ(CoreDDM_GetValue(346, r.devmode(), &r.pd, &type, &size, &value), COREDDM_OK);
    EXPECT_EQ(value, 0x17u);
    ASSERT_EQ(dmaWrite(r, DDMID_PRINTQUALITY, 2, 2, 300), DDM_OK);
    ASSERT_EQ(CoreDDM_GetValue(346, r.devmode(), &r.pd, &type, &size, &value), COREDDM_OK);
    // The stored 0x17 is still in the record; at 300 dpi it is merely answered as 0, with success.
    EXPECT_EQ(value, 0u);

    // 8205 reads as 0x01010802 while 336 is 1.
    ASSERT_EQ(dmaWrite(r, 8205, 5, 4, 0x1234), DDM_OK);
    ASSERT_EQ(CoreDDM_GetValue(8205, r.devmode(), &r.pd, &type, &size, &value), COREDDM_OK);
    EXPECT_EQ(value, 0x1234u);
    ASSERT_EQ(dmaWrite(r, 336, 3, 2, 1), DDM_OK);
    ASSERT_EQ(CoreDDM_GetValue(8205, r.devmode(), &r.pd, &type, &size, &value), COREDDM_OK);
    // The stored value is still 0x1234. The fixed answer is put in its place on reading, as the
    // next read shows.
    EXPECT_EQ(value, 0x01010802u);
    // ... and as stored when 336 cannot be read.
    ASSERT_EQ(CoreDDM_GetValue(8205, nullptr, &r.pd, &type, &size, &value), COREDDM_OK);
    EXPECT_EQ(value, 0x1234u);

    EXPECT_EQ(CoreDDM_GetValue(289, r.devmode(), &r.pd, &type, &size, &value), COREDDM_FAILED);
    EXPECT_EQ(CoreDDM_GetValue(0x9001, r.devmode(), &r.pd, &type, &size, &value), COREDDM_FAILED);
    EXPECT_EQ(CoreDDM_GetValue(5123, r.devmode(), nullptr, &type, &size, &value), COREDDM_FAILED);
    // Each of the three outputs is required, and leaving one out fails the call.
    EXPECT_EQ(CoreDDM_GetValue(265, r.devmode(), &r.pd, nullptr, &size, &value), COREDDM_FAILED);
    EXPECT_EQ(CoreDDM_GetValue(265, r.devmode(), &r.pd, &type, nullptr, &value), COREDDM_FAILED);
    EXPECT_EQ(CoreDDM_GetValue(265, r.devmode(), &r.pd, &type, &size, nullptr), COREDDM_FAILED);
    // The short form has no error code, so failure has a value of its own, distinct from the 0 of
    // an unavailable setting.
    EXPECT_EQ(CoreDDM_GetValueEx(r.devmode(), &r.pd, 289, 0), DDMSLOT(DDM_VALUE_FAILED));
}

// ---- User-mode binding -------------------------------------------------------------

#ifndef KAV_KERNEL

class SettingAccessBindingTest : public SettingAccessWrapperTest {
protected:
    // Calls MachineTest::SetUp directly and passes over the parent's, so no library is installed
    // or bound yet. Each test does that itself; the inherited TearDown still clears the state.
    void SetUp() override {
        MachineTest::SetUp();
        resource_ResetStateForTest();
        ddm_ResetAccessForTest();
        resource_startToUse(ownModule(), kDriverPath);
    }
};

TEST_F(SettingAccessBindingTest, AMissingLibraryGivesTheCode) {
    // A failed call still counts as a use, which is why it needs its own ddm_AccessEnd below.
    EXPECT_FALSE(ddm_AccessInit(ownModule()));
    Records r;
    DDMSLOT v = 1;
    EXPECT_EQ(ddmGet(r, 265).error, DDM_ERR_OTHER);
    EXPECT_EQ(ddm_SetValue(265, r.devmode(), &r.pd, 3, 2, &v), DDM_ERR_OTHER);
    // The layers report a missing library in their own ways: an error code, a plain 0,
    // COREDDM_FAILED or DDM_VALUE_FAILED.
    EXPECT_EQ(ctl_GetDDMValue(r.devmode(), &r.pd, 265, 3), 0u);
    WORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(CoreDDM_GetValue(265, r.devmode(), &r.pd, &type, &size, &v), COREDDM_FAILED);
    EXPECT_EQ(CoreDDM_GetValueEx(r.devmode(), &r.pd, 265, 0), DDMSLOT(DDM_VALUE_FAILED));
    // Later users are told too, and installing the library later does not change that
    // until the last user has gone.
    installAsSettingsAccessLibrary(KAV_DRIVER_FILES_DIR "/libkavroddm.so");
    // The use count is now 2 and the failure is remembered. Both ends are needed before the next
    // call tries to load again and finds the installed file.
    EXPECT_FALSE(ddm_AccessInit(ownModule()));
    ddm_AccessEnd();
    ddm_AccessEnd();
    EXPECT_TRUE(ddm_AccessInit(ownModule()));
    EXPECT_EQ(ddm_SetValue(265, r.devmode(), &r.pd, 3, 2, &v), DDM_OK);
    ddm_AccessEnd();
}

TEST_F(SettingAccessBindingTest, NoModuleOrNoDriverDirectory) {
    installAsSettingsAccessLibrary(KAV_DRIVER_FILES_DIR "/libkavroddm.so");
    // The library is installed, so the missing module is the sole reason for this failure. The end
    // that follows brings the count back to zero so that the next call makes a fresh attempt.
    EXPECT_FALSE(ddm_AccessInit(nullptr));
    ddm_AccessEnd();
    // Without a known driver directory the name alone is not looked for elsewhere.
    resource_ResetStateForTest();
    EXPECT_FALSE(ddm_AccessInit(ownModule()));
    ddm_AccessEnd();
}

TEST_F(SettingAccessBindingTest, AMissingExportGivesTheCode) {
#if defined(KAV_DDM_DOUBLE_NOEXPORTS) && defined(KAV_DDM_DOUBLE_GETONLY)
    Records r;
    DDMSLOT v = 1;
    installAsSettingsAccessLibrary(KAV_DDM_DOUBLE_NOEXPORTS);
    // Loading succeeds even though the library has neither export. The lack shows up just when a
    // value is read or written.
    ASSERT_TRUE(ddm_AccessInit(ownModule()));
    EXPECT_EQ(ddmGet(r, 265).error, DDM_ERR_OTHER);
    EXPECT_EQ(ddm_SetValue(265, r.devmode(), &r.pd, 3, 2, &v), DDM_ERR_OTHER);
    ddm_AccessEnd();

    // Each export is bound on its own: reads go through the library that has one.
    installAsSettingsAccessLibrary(KAV_DDM_DOUBLE_GETONLY);
    ASSERT_TRUE(ddm_AccessInit(ownModule()));
    const kavtest::SettingRead x = ddmGet(r, 265);
    EXPECT_EQ(x.error, DDM_OK);
    // The record is still all zero, so 0x1234 can come only from the double. This proves that the
    // read went through the newly installed library.
    EXPECT_EQ(x.value, 0x1234u);
    // The second library has no export for writing, and nothing from the earlier binding is used
    // in its place.
    EXPECT_EQ(ddm_SetValue(265, r.devmode(), &r.pd, 3, 2, &v), DDM_ERR_OTHER);
    ddm_AccessEnd();
#else
    GTEST_SKIP() << "the test doubles of the settings-access library are not built";
#endif
}

TEST_F(SettingAccessBindingTest, UseIsCountedOverAttachAndDetach) {
    installAsSettingsAccessLibrary(KAV_DRIVER_FILES_DIR "/libkavroddm.so");
    ASSERT_TRUE(ddm_AccessInit(ownModule()));
    // The second use raises the count to 2 and shares the binding already made.
    ASSERT_TRUE(ddm_AccessInit(ownModule()));
    Records r;
    DDMSLOT v = 0x42;
    EXPECT_EQ(ddm_SetValue(264, r.devmode(), &r.pd, 3, 2, &v), DDM_OK);
    ddm_AccessEnd();
    // One use is left after the first end, so reads must still work.
    EXPECT_EQ(ddmGet(r, 264).value, 0x42u);
    ddm_AccessEnd();
    // The last detach freed the library and forgot its exports.
    EXPECT_EQ(ddmGet(r, 264).error, DDM_ERR_OTHER);
    EXPECT_EQ(ddm_SetValue(264, r.devmode(), &r.pd, 3, 2, &v), DDM_ERR_OTHER);
    ddm_AccessEnd(); // one too many is harmless
    // After the surplus end a single call binds again, so the count has not gone below zero.
    ASSERT_TRUE(ddm_AccessInit(ownModule()));
    // The value was kept in the record and not in the library, so it outlasts unloading and
    // loading.
    EXPECT_EQ(ddmGet(r, 264).value, 0x42u);
    ddm_AccessEnd();
}

#endif // !KAV_KERNEL

} // namespace
