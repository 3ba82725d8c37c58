// The setting-id field table: its ranges, the exact set of ids, the place and types of
// each id as the access functions write and read it, the bit-flag masks, and the
// consistency of the layout with the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "printer_data.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "settings_record.h"
#include "support/setting_values.h"

namespace {

// The ranges as documented: area, first and last id, number of ids with an entry.
struct DocumentedRange {
    WORD area;
    WORD first;
    WORD last;
    size_t count;
};
constexpr DocumentedRange kRanges[] = {
    {0, 0x0101, 0x012F, 45}, {0, 0x0130, 0x015F, 46}, {0, 0x0160, 0x018F, 47},  {0, 0x0190, 0x01BF, 28},
    {0, 0x01C0, 0x01D1, 18}, {0, 0x0501, 0x0560, 96}, {1, 0x0701, 0x0746, 70},  {2, 0x1001, 0x110A, 74},
    {2, 0x1201, 0x1220, 32}, {2, 0x1401, 0x1448, 65}, {2, 0x1601, 0x2013, 178}, {0, 0x0001, 0x0019, 25},
};

// Ids inside the spans that have no entry.
struct Span {
    unsigned first;
    unsigned last;
};
constexpr Span kGaps[] = {
    {289, 290},   {337, 337},   {347, 347},   {378, 378},   {415, 434},   {4161, 4352},
    {5122, 5122}, {5124, 5124}, {5128, 5128}, {5133, 5133}, {5139, 5140}, {5151, 5151},
    {5655, 5888}, {5949, 6144}, {6220, 6400}, {6411, 8200},
};

constexpr DWORD kAreaSize[] = {TVKDEVMODE_PUBLIC_SIZE, NONDEVDAT_SIZE, PRINTERDATA_SIZE};

bool l_inGap(unsigned id) {
    for (const Span& gap : kGaps) {
        if (id >= gap.first && id <= gap.last)
            return true;
    }
    return false;
}

// Expected ids of one range: its span without the gaps.
std::set<unsigned> l_expectedIds(const DocumentedRange& range) {
    std::set<unsigned> ids;
    for (unsigned id = range.first; id <= range.last; ++id) {
        if (!l_inGap(id))
            ids.insert(id);
    }
    return ids;
}

// Bytes a field takes in its area.
DWORD l_fieldSize(const DDMFieldEntry& e) {
    switch (e.type) {
        case 1:
        case 4:
        case 5:
        case 10:
            return 4;
        case 2:
        case 3:
            return 2;
        case 8:
            return 1;
        case 6:
        case 9:
            return e.maxSize;
        default:
            return 0;
    }
}

// Bit-flag ranges: first id, last id, offset of the word of each group of 32.
struct FlagRange {
    WORD first;
    WORD last;
    DWORD words[3];
};
constexpr FlagRange kFlagRanges[] = {
    {1281, 1376, {288, 292, 1516}},
    {4097, 4160, {8, 4444, 0}},
    {4609, 4640, {2988, 0, 0}},
};

const FlagRange* l_flagRange(unsigned id) {
    for (const FlagRange& r : kFlagRanges) {
        if (id >= r.first && id <= r.last)
            return &r;
    }
    return nullptr;
}

// All entries of the table in table order, with the area of their row.
struct Walked {
    const DDMFieldEntry* entry;
    WORD area;
};
std::vector<Walked> l_walk() {
    std::vector<Walked> all;
    for (const DDMFieldRange* range = aId_FuncTbl; range->entries != nullptr; ++range) {
        for (const DDMFieldEntry* e = range->entries; e->id != 0; ++e)
            all.push_back({e, range->area});
    }
    return all;
}

TEST(SettingFields, EveryDocumentedIdAndNoneElse) {
    size_t total = 0;
    for (size_t row = 0; row < DDM_FIELD_RANGE_COUNT; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row + 1);
        const std::set<unsigned> expected = l_expectedIds(kRanges[row]);
        EXPECT_EQ(expected.size(), kRanges[row].count); // the gap list agrees with the row counts
        std::multiset<unsigned> found;
        for (const DDMFieldEntry* e = aId_FuncTbl[row].entries; e->id != 0; ++e)
            found.insert(e->id);
        EXPECT_EQ(found.size(), kRanges[row].count);
        EXPECT_EQ(std::set<unsigned>(found.begin(), found.end()), expected);
        EXPECT_EQ(std::set<unsigned>(found.begin(), found.end()).size(), found.size()) << "an id twice";
        total += found.size();
    }
    EXPECT_EQ(total, 724u);
}

TEST(SettingFields, LookupOfEveryId) {
    // The table has the documented rows and no more, and no two of them share an id.
    size_t rows = 0;
    for (const DDMFieldRange* range = aId_FuncTbl; range->entries != nullptr; ++range)
        ++rows;
    EXPECT_EQ(rows, std::size(kRanges));
    EXPECT_EQ(rows, size_t{DDM_FIELD_RANGE_COUNT});
    for (size_t a = 0; a < rows; ++a) {
        for (size_t b = a + 1; b < rows; ++b) {
            EXPECT_TRUE(aId_FuncTbl[a].lastId < aId_FuncTbl[b].firstId ||
                        aId_FuncTbl[b].lastId < aId_FuncTbl[a].firstId)
                << "rows " << a + 1 << " and " << b + 1 << " overlap";
        }
    }
    // Every 16-bit id: the range is the documented one of its span, in its area, and the
    // entry exists exactly when the id is documented.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const DocumentedRange* documented = nullptr;
        size_t row = 0;
        for (size_t i = 0; i < std::size(kRanges); ++i) {
            if (id >= kRanges[i].first && id <= kRanges[i].last) {
                documented = &kRanges[i];
                row = i;
                break;
            }
        }
        const DDMFieldRange* range = ddm_FindFieldRange(static_cast<WORD>(id));
        if (documented == nullptr) {
            ASSERT_EQ(range, nullptr) << id;
            ASSERT_EQ(ddm_GetBitFlagMask(static_cast<WORD>(id)), 0u) << id;
            continue;
        }
        ASSERT_EQ(range, &aId_FuncTbl[row]) << id;
        ASSERT_EQ(range->area, documented->area) << id;
        const DDMFieldEntry* entry = ddm_FindFieldEntry(range, static_cast<WORD>(id));
        if (l_inGap(id)) {
            ASSERT_EQ(entry, nullptr) << id;
        } else {
            ASSERT_NE(entry, nullptr) << id;
            ASSERT_EQ(entry->id, id);
        }
    }
}

TEST(SettingFields, DocumentedLookupCases) {
    EXPECT_EQ(ddm_FindFieldRange(0), nullptr);
    EXPECT_EQ(ddm_FindFieldRange(256), nullptr);
    EXPECT_EQ(ddm_FindFieldRange(0x9000), nullptr);
    EXPECT_EQ(ddm_FindFieldRange(0x9001), nullptr);
    EXPECT_EQ(ddm_FindFieldRange(0xFFFF), nullptr);
    const DDMFieldRange* row1 = ddm_FindFieldRange(300);
    ASSERT_EQ(row1, &aId_FuncTbl[0]);
    EXPECT_NE(ddm_FindFieldEntry(row1, 300), nullptr);
    EXPECT_EQ(ddm_FindFieldRange(289), row1);
    EXPECT_EQ(ddm_FindFieldEntry(row1, 289), nullptr);
    // Only the row found is consulted: an id of another row is not in this one.
    EXPECT_EQ(ddm_FindFieldEntry(row1, 1), nullptr);
    EXPECT_EQ(ddm_FindFieldEntry(nullptr, 300), nullptr);
    EXPECT_EQ(ddm_FindFieldEntry(row1, 0), nullptr); // the end-of-list id is no entry
}

struct EntryCase {
    WORD id;
    WORD area;
    DWORD offset;
    WORD type;
    WORD shown;
    DWORD maxSize;
};

// Entries as the layout tables give them, at the ends of runs and at the special ids.
// (14, the resolution pair that writes two fields, has a test of its own.)
constexpr EntryCase kEntries[] = {
    // System devmode.
    {1, 0, 0, 6, 0, 64},
    {4, 0, 68, 3, 0, 0},
    {6, 0, 72, 5, 0, 0},
    {13, 0, 88, 2, 0, 0},
    {16, 0, 94, 2, 0, 0},
    {18, 0, 100, 2, 0, 0},
    {19, 0, 102, 6, 0, 64},
    {20, 0, 90, 2, 0, 0},
    {21, 0, 96, 2, 0, 0},
    {25, 0, 200, 5, 0, 0},
    // Private part.
    {257, 0, 220, 3, 0, 0},
    {258, 0, 222, 3, 0, 0},
    {259, 0, 224, 6, 0, 64},
    {260, 0, 288, 5, 0, 0},
    {261, 0, 292, 5, 0, 0},
    {264, 0, 300, 8, 3, 0},
    {266, 0, 304, 3, 0, 0},
    {267, 0, 308, 8, 3, 0},
    {272, 0, 321, 8, 3, 0},
    {285, 0, 350, 2, 0, 0},
    {288, 0, 374, 8, 3, 0},
    {291, 0, 375, 8, 3, 0},
    {295, 0, 379, 8, 3, 0},
    {297, 0, 382, 6, 0, 66},
    {298, 0, 382, 6, 0, 66}, // the same field as 297
    {299, 0, 448, 6, 0, 130},
    {303, 0, 586, 3, 0, 0},
    {304, 0, 588, 9, 0, 92},
    {305, 0, 616, 6, 0, 64},
    {306, 0, 588, 10, 0, 0},
    {307, 0, 604, 10, 0, 0},
    {308, 0, 608, 8, 0, 0},
    {309, 0, 596, 10, 0, 0},
    {310, 0, 600, 10, 0, 0},
    {311, 0, 596, 10, 0, 0}, // stamp angle, the word of 309
    {312, 0, 609, 8, 0, 0},
    {318, 0, 615, 8, 0, 0},
    {319, 0, 592, 10, 0, 0},
    {323, 0, 683, 8, 3, 0},
    {325, 0, 686, 8, 3, 0},
    {327, 0, 690, 3, 0, 0},
    {329, 0, 693, 6, 0, 49},
    {336, 0, 750, 8, 3, 0},
    {338, 0, 752, 6, 0, 18},
    {340, 0, 772, 6, 0, 18},
    {344, 0, 794, 3, 0, 0},
    {345, 0, 796, 8, 3, 0},
    {346, 0, 797, 8, 0, 0},
    {351, 0, 804, 3, 0, 0},
    {356, 0, 814, 3, 0, 0},
    {357, 0, 816, 9, 0, 92},
    {358, 0, 844, 6, 0, 64},
    {360, 0, 832, 10, 0, 0},
    {363, 0, 828, 10, 0, 0},
    {364, 0, 824, 10, 0, 0}, // header/footer angle, the word of 362
    {371, 0, 843, 8, 0, 0},
    {372, 0, 820, 10, 0, 0},
    {375, 0, 1188, 6, 0, 258},
    {387, 0, 1461, 8, 3, 0},
    {388, 0, 306, 3, 0, 0},
    {389, 0, 314, 3, 0, 0},
    {390, 0, 320, 8, 3, 0},
    {391, 0, 352, 8, 3, 0},
    {392, 0, 356, 5, 0, 0}, // packed bytes: three ids per word
    {394, 0, 356, 5, 0, 0},
    {395, 0, 360, 5, 0, 0},
    {399, 0, 364, 5, 0, 0},
    {400, 0, 364, 5, 0, 0},
    {401, 0, 368, 5, 0, 0},
    {403, 0, 368, 5, 0, 0},
    {410, 0, 922, 3, 0, 0},
    {411, 0, 926, 3, 0, 0},
    {413, 0, 925, 8, 3, 0},
    {414, 0, 928, 3, 0, 0},
    {436, 0, 1472, 6, 0, 10},
    {447, 0, 1492, 8, 0, 0},
    {450, 0, 1495, 8, 0, 0},
    {456, 0, 1504, 8, 3, 0},
    {457, 0, 1505, 8, 0, 0},
    {458, 0, 1508, 8, 0, 0},
    {461, 0, 1512, 2, 0, 0},
    {462, 0, 1516, 5, 0, 0},
    {463, 0, 1524, 8, 0, 0},
    {465, 0, 1540, 8, 0, 0},
    // Bit flags of the settings record.
    {1281, 0, 288, 1, 0, 0},
    {1284, 0, 288, 1, 5, 0}, // inverted flag
    {1296, 0, 288, 1, 8, 0},
    {1302, 0, 288, 1, 8, 0},
    {1303, 0, 288, 1, 0, 0},
    {1312, 0, 288, 1, 0, 0},
    {1313, 0, 292, 1, 0, 0},
    {1322, 0, 292, 1, 3, 0},
    {1332, 0, 292, 1, 3, 0},
    {1344, 0, 292, 1, 0, 0},
    {1345, 0, 1516, 1, 0, 0},
    {1376, 0, 1516, 1, 0, 0},
    // Non-device data.
    {1793, 1, 0, 3, 0, 0},
    {1794, 1, 2, 3, 0, 0},
    {1795, 1, 4, 6, 0, 258},
    {1804, 1, 1042, 3, 0, 0},
    {1818, 1, 1300, 6, 0, 42},
    {1820, 1, 1424, 6, 0, 82},
    {1823, 1, 1986, 6, 0, 62},
    {1828, 1, 2064, 4, 0, 0},
    {1833, 1, 2894, 6, 0, 258},
    {1853, 1, 3190, 3, 0, 0},
    {1854, 1, 3196, 6, 0, 2},
    {1857, 1, 3206, 6, 0, 522},
    {1860, 1, 3792, 3, 0, 0},
    {1861, 1, 3800, 8, 0, 0},
    {1862, 1, 3808, 8, 0, 0},
    // Printer data.
    {4097, 2, 8, 1, 0, 0},
    {4128, 2, 8, 1, 0, 0},
    {4129, 2, 4444, 1, 0, 0},
    {4160, 2, 4444, 1, 0, 0},
    {4355, 2, 3050, 8, 0, 0},
    {4360, 2, 4448, 8, 0, 0},
    {4362, 2, 4460, 8, 0, 0},
    {4609, 2, 2988, 1, 0, 0},
    {4640, 2, 2988, 1, 0, 0},
    {5121, 2, 18, 6, 0, 66},
    {5126, 2, 890, 3, 0, 0},
    {5127, 2, 16, 3, 0, 0},
    {5137, 2, 1188, 3, 0, 0},
    {5161, 2, 3120, 6, 0, 34},
    {5163, 2, 3844, 8, 0, 0},
    {5167, 2, 3914, 6, 0, 66},
    {5168, 2, 3980, 1, 0, 0},
    {5173, 2, 4000, 1, 0, 0},
    {5180, 2, 4224, 6, 0, 50},
    {5186, 2, 4452, 1, 0, 0},
    {5192, 2, 4472, 3, 0, 0},
    {5642, 2, 914, 3, 0, 0},
    {5647, 2, 1036, 6, 0, 30},
    {5648, 2, 880, 1, 0, 0},
    {5650, 2, 1072, 1, 0, 0},
    {5654, 2, 1206, 3, 0, 0},
    {5898, 2, 2370, 3, 0, 0}, // user paper slot 9
    {5908, 2, 3768, 3, 0, 0}, // user paper slot 19
    {5918, 2, 2372, 3, 0, 0},
    {5938, 2, 2374, 6, 0, 64},
    {5948, 2, 3772, 6, 0, 64},
    {6159, 2, 1748, 3, 0, 0},
    {6219, 2, 1756, 3, 0, 0},
    {6410, 2, 2934, 6, 0, 50},
    {8201, 2, 892, 1, 0, 0},
    {8202, 2, 0, 3, 0, 0},
    {8203, 2, 4, 3, 0, 0},
    {8204, 2, 2, 3, 0, 0},
    {8205, 2, 1124, 5, 0, 0},
    {8206, 2, 12, 1, 0, 0},
    {8209, 2, 2440, 6, 0, 44},
    {8211, 2, 3154, 8, 0, 0},
};

using kavtest::SettingRecords;

using kavtest::dmaRead;
using kavtest::dmaWrite;
using kavtest::dmaWritePointer;
using Read = kavtest::AccessRead;

DWORD l_bytesOf(const std::u16string& text) {
    return DWORD(2 * (text.size() + 1));
}

// A number whose bytes all differ, cut to the width of the type.
DWORD l_numberFor(WORD type) {
    const DWORD width = ddm_NumberSize(type);
    return width == 4 ? 0x04030201u : 0x04030201u & ((DWORD{1} << (8 * width)) - 1);
}

// A setting written by its id lands at its documented place, in its documented width,
// and reads back in its documented type: the layout tables hold for the access functions.
TEST(SettingFields, EachIdWritesAndReadsItsDocumentedField) {
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        auto r = std::make_unique<SettingRecords>();
        const WORD shown = c.shown != 0 ? c.shown : c.type;
        if (c.type == DDM_TYPE_STRING) {
            // The longest string that fits with its NUL is stored at the offset; one
            // character more is refused, whatever size the caller gives.
            const std::u16string fits(c.maxSize / 2 - 1, u'a');
            const std::u16string over(c.maxSize / 2, u'a');
            ASSERT_EQ(dmaWritePointer(*r, c.id, DDM_TYPE_STRING, c.maxSize, fits.c_str()), DDM_OK);
            EXPECT_EQ(std::memcmp(r->area(c.area) + c.offset, fits.c_str(), l_bytesOf(fits)), 0);
            EXPECT_EQ(dmaWritePointer(*r, c.id, DDM_TYPE_STRING, l_bytesOf(over), over.c_str()),
                      DDM_ERR_TOOLONG);
            // A field without a NUL reads as exactly its maximum size.
            const DWORD end = std::min<DWORD>(c.offset + c.maxSize + 2, SettingRecords::sizeOf(c.area));
            std::memset(r->area(c.area) + c.offset, 'A', end - c.offset);
            const Read x = dmaRead(*r, c.id);
            EXPECT_EQ(x.error, DDM_OK);
            EXPECT_EQ(x.type, DDM_TYPE_STRING);
            EXPECT_EQ(x.size, c.maxSize);
            EXPECT_EQ(x.value, DDMSLOT(c.offset));
            EXPECT_EQ(x.area, c.area);
            continue;
        }
        if (c.type == DDM_TYPE_LOGFONT) {
            LOGFONTW font{};
            font.lfHeight = -21;
            font.lfWeight = 700;
            std::memcpy(font.lfFaceName, u"Face", sizeof u"Face");
            ASSERT_EQ(dmaWritePointer(*r, c.id, DDM_TYPE_LOGFONT, c.maxSize, &font), DDM_OK);
            EXPECT_EQ(std::memcmp(r->area(c.area) + c.offset, &font, sizeof font), 0);
            const Read x = dmaRead(*r, c.id);
            EXPECT_EQ(x.type, DDM_TYPE_LOGFONT);
            EXPECT_EQ(x.size, sizeof font);
            EXPECT_EQ(x.value, DDMSLOT(c.offset));
            EXPECT_EQ(x.area, c.area);
            continue;
        }
        const DWORD mask = ddm_GetBitFlagMask(c.id);
        if (mask != 0) {
            // A flag is one bit of the word at the offset: writing it set and clear
            // changes exactly that bit (either way round for an inverted flag).
            ASSERT_EQ(dmaWrite(*r, c.id, c.type, 4, 1), DDM_OK);
            const DWORD set = r->at(c.area, c.offset, 4);
            EXPECT_EQ(dmaRead(*r, c.id).value, 1u);
            ASSERT_EQ(dmaWrite(*r, c.id, c.type, 4, 0), DDM_OK);
            EXPECT_EQ(set ^ r->at(c.area, c.offset, 4), mask);
            EXPECT_EQ(dmaRead(*r, c.id).value, 0u);
        } else {
            const DWORD width = ddm_NumberSize(c.type);
            const DWORD packed = ddm_GetPackedByteMask(c.id);
            const DWORD value = l_numberFor(c.type);
            const DWORD stored = packed != 0 ? value & packed : value;
            ASSERT_EQ(dmaWrite(*r, c.id, c.type, width, value), DDM_OK);
            EXPECT_EQ(r->at(c.area, c.offset, width), stored);
            EXPECT_EQ(dmaRead(*r, c.id).value, DDMSLOT(stored));
        }
        const Read x = dmaRead(*r, c.id);
        EXPECT_EQ(x.error, DDM_OK);
        EXPECT_EQ(x.type, shown);
        EXPECT_EQ(x.size, ddm_NumberSize(shown));
        EXPECT_EQ(x.area, c.area);
    }
}

// Every entry of the table can be written and read back by its id in its own type, and
// the write stays inside the id's area.
TEST(SettingFields, EveryEntryIsWrittenAndReadBackInItsOwnArea) {
    const std::u16string text = u"ab";
    for (const Walked& w : l_walk()) {
        const DDMFieldEntry& e = *w.entry;
        SCOPED_TRACE(testing::Message() << "id " << e.id);
        auto r = std::make_unique<SettingRecords>();
        const Read before = dmaRead(*r, e.id);
        ASSERT_EQ(before.error, DDM_OK);
        EXPECT_EQ(before.area, w.area);
        EXPECT_EQ(before.type, e.shownType != 0 ? e.shownType : e.type);

        const auto untouched = std::make_unique<SettingRecords>();
        if (e.type == DDM_TYPE_STRING) {
            const std::u16string value = e.maxSize >= l_bytesOf(text) ? text : u"";
            ASSERT_EQ(dmaWritePointer(*r, e.id, DDM_TYPE_STRING, l_bytesOf(value), value.c_str()), DDM_OK);
            const Read x = dmaRead(*r, e.id);
            EXPECT_EQ(x.size, l_bytesOf(value));
            EXPECT_EQ(std::memcmp(r->area(w.area) + x.value, value.c_str(), l_bytesOf(value)), 0);
        } else if (e.type == DDM_TYPE_LOGFONT) {
            LOGFONTW font{};
            font.lfWeight = 400;
            ASSERT_EQ(dmaWritePointer(*r, e.id, DDM_TYPE_LOGFONT, sizeof font, &font), DDM_OK);
            EXPECT_EQ(std::memcmp(r->area(w.area) + dmaRead(*r, e.id).value, &font, sizeof font), 0);
        } else {
            const bool flag = ddm_GetBitFlagMask(e.id) != 0;
            const DWORD packed = ddm_GetPackedByteMask(e.id);
            const DWORD value = flag ? 1 : l_numberFor(e.type);
            ASSERT_EQ(dmaWrite(*r, e.id, e.type, ddm_NumberSize(e.type), value), DDM_OK);
            EXPECT_EQ(dmaRead(*r, e.id).value, DDMSLOT(packed != 0 ? value & packed : value));
        }
        for (WORD a = 0; a < 3; ++a) {
            if (a == w.area)
                continue;
            EXPECT_EQ(std::memcmp(r->area(a), untouched->area(a), SettingRecords::sizeOf(a)), 0)
                << "area " << a << " changed";
        }
    }
}

TEST(SettingFields, ShownTypes) {
    // 47 one-byte settings shown as type 3 and ten bit flags shown as 5, 8 or 3; no other
    // entry has a shown type.
    const std::map<unsigned, WORD> flagShown = {{1284, 5}, {1296, 8}, {1297, 8}, {1298, 8}, {1299, 8},
                                                {1300, 8}, {1301, 8}, {1302, 8}, {1322, 3}, {1332, 3}};
    size_t bytesShownAsWord = 0;
    size_t flagsShown = 0;
    for (const Walked& w : l_walk()) {
        const DDMFieldEntry& e = *w.entry;
        SCOPED_TRACE(testing::Message() << "id " << e.id);
        if (e.shownType == 0)
            continue;
        if (e.type == 8) {
            EXPECT_EQ(e.shownType, 3);
            ++bytesShownAsWord;
        } else {
            ASSERT_EQ(e.type, 1);
            ASSERT_TRUE(flagShown.count(e.id));
            EXPECT_EQ(e.shownType, flagShown.at(e.id));
            ++flagsShown;
        }
    }
    EXPECT_EQ(bytesShownAsWord, 47u);
    EXPECT_EQ(flagsShown, flagShown.size());
}

TEST(SettingFields, TypesAndMaximumSizes) {
    const std::set<unsigned> plainType1 = {5168, 5169, 5170, 5171, 5172, 5173, 5186, 5648, 5650, 8201, 8206};
    for (const Walked& w : l_walk()) {
        const DDMFieldEntry& e = *w.entry;
        SCOPED_TRACE(testing::Message() << "id " << e.id);
        EXPECT_TRUE(e.type >= 1 && e.type <= 10 && e.type != 7);
        if (e.type == 6)
            EXPECT_GT(e.maxSize, 0u);
        else if (e.type == 9)
            EXPECT_EQ(e.maxSize, 92u);
        else
            EXPECT_EQ(e.maxSize, 0u);
        // Type 1 is a bit flag inside the three ranges and a plain 32-bit value elsewhere.
        if (l_flagRange(e.id) != nullptr)
            EXPECT_EQ(e.type, 1);
        else
            EXPECT_EQ(e.type == 1, plainType1.count(e.id) == 1);
    }
}

TEST(SettingFields, BitFlagMasksAndWords) {
    for (const FlagRange& r : kFlagRanges) {
        for (unsigned id = r.first; id <= r.last; ++id) {
            SCOPED_TRACE(testing::Message() << "id " << id);
            const unsigned index = id - r.first;
            EXPECT_EQ(ddm_GetBitFlagMask(static_cast<WORD>(id)), DWORD{1} << (index % 32));
            const DDMFieldEntry* e =
                ddm_FindFieldEntry(ddm_FindFieldRange(static_cast<WORD>(id)), static_cast<WORD>(id));
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->offset, r.words[index / 32]);
        }
    }
    // The documented corners.
    EXPECT_EQ(ddm_GetBitFlagMask(1312), 0x80000000u);
    EXPECT_EQ(ddm_GetBitFlagMask(1313), 0x00000001u);
    EXPECT_EQ(ddm_GetBitFlagMask(1284), 0x00000008u); // the inverted flag has an ordinary mask
    for (WORD i = 0; i < 32; ++i)
        EXPECT_EQ(ddm_GetBitFlagMask(4609 + i), ddm_GetBitFlagMask(4097 + i));
    // Plain type-1 values, whole flag words and neighbours of the ranges are no bit flags.
    for (WORD id : {1280, 1377, 4096, 4161, 4608, 4641, 260, 261, 462, 5168, 5186, 8201, 8206})
        EXPECT_EQ(ddm_GetBitFlagMask(id), 0u) << id;
}

TEST(SettingFields, BitFlagListsInOrder) {
    struct List {
        const DDMBitFlag* flags;
        WORD first;
        size_t count;
    };
    const List lists[] = {
        {DevmodeBitFlagTbl, 1281, 96}, {OptionTbl, 4097, 64}, {PrinterDataBitFlagTbl, 4609, 32}};
    for (const List& list : lists) {
        size_t n = 0;
        for (const DDMBitFlag* f = list.flags; f->id != 0; ++f, ++n) {
            ASSERT_LT(n, list.count);
            EXPECT_EQ(f->id, list.first + n);
        }
        EXPECT_EQ(n, list.count);
    }
}

TEST(SettingFields, PackedBytes) {
    for (unsigned id = 392; id <= 403; ++id) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        const unsigned group = (id - 392) / 3;
        const unsigned position = (id - 392) % 3;
        const DDMFieldEntry* e =
            ddm_FindFieldEntry(ddm_FindFieldRange(static_cast<WORD>(id)), static_cast<WORD>(id));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->offset, 356 + 4 * group);
        EXPECT_EQ(e->type, 5);
        EXPECT_EQ(ddm_GetPackedByteMask(static_cast<WORD>(id)), DWORD{0xFF} << (8 * position));
    }
    EXPECT_EQ(ddm_GetPackedByteMask(393), 0x0000FF00u);
    EXPECT_EQ(ddm_GetPackedByteMask(400), 0x00FF0000u); // the third byte, in the next range
    for (WORD id : {0, 391, 404, 1284})
        EXPECT_EQ(ddm_GetPackedByteMask(id), 0u) << id;
}

// Ids that share bytes on purpose: one group each; any other overlap is an error.
int l_aliasGroup(unsigned id) {
    if (id == 14 || id == 15 || id == 20)
        return 1; // the resolution pair reads dmPrintQuality as part of its word
    if (id == 297 || id == 298)
        return 2;
    if (id >= 304 && id <= 319)
        return 3; // the stamp LOGFONTW and its members
    if (id >= 357 && id <= 372)
        return 4; // the header/footer LOGFONTW and its members
    if (id >= 392 && id <= 403)
        return 5 + static_cast<int>((id - 392) / 3); // packed words
    if (id == 260 || (id >= 1281 && id <= 1312))
        return 10;
    if (id == 261 || (id >= 1313 && id <= 1344))
        return 11;
    if (id == 462 || (id >= 1345 && id <= 1376))
        return 12;
    if (id >= 4097 && id <= 4128)
        return 13;
    if (id >= 4129 && id <= 4160)
        return 14;
    if (id >= 4609 && id <= 4640)
        return 15;
    return 0;
}

TEST(SettingFields, FieldsInsideTheirAreaAndOverlapOnlyAsDocumented) {
    std::vector<std::vector<unsigned>> owner(3);
    for (WORD area = 0; area < 3; ++area)
        owner[area].assign(kAreaSize[area], 0);
    for (const Walked& w : l_walk()) {
        const DDMFieldEntry& e = *w.entry;
        SCOPED_TRACE(testing::Message() << "id " << e.id);
        ASSERT_LT(w.area, 3);
        const DWORD size = l_fieldSize(e);
        ASSERT_GT(size, 0u);
        ASSERT_LE(e.offset + size, kAreaSize[w.area]);
        for (DWORD b = e.offset; b < e.offset + size; ++b) {
            const unsigned other = owner[w.area][b];
            if (other == 0) {
                owner[w.area][b] = e.id;
                continue;
            }
            ASSERT_NE(l_aliasGroup(e.id), 0) << "overlaps " << other << " at byte " << b;
            ASSERT_EQ(l_aliasGroup(e.id), l_aliasGroup(other)) << "overlaps " << other << " at byte " << b;
        }
    }
}

TEST(SettingFields, PlacesMatchTheRecords) {
    struct Case {
        WORD id;
        size_t offset;
    };
    const Case cases[] = {
        {1, offsetof(DEVMODEW, dmDeviceName)},
        {2, offsetof(DEVMODEW, dmSpecVersion)},
        {3, offsetof(DEVMODEW, dmDriverVersion)},
        {4, offsetof(DEVMODEW, dmSize)},
        {5, offsetof(DEVMODEW, dmDriverExtra)},
        {6, offsetof(DEVMODEW, dmFields)},
        {7, offsetof(DEVMODEW, dmOrientation)},
        {8, offsetof(DEVMODEW, dmPaperSize)},
        {11, offsetof(DEVMODEW, dmScale)},
        {12, offsetof(DEVMODEW, dmCopies)},
        {13, offsetof(DEVMODEW, dmDefaultSource)},
        {15, offsetof(DEVMODEW, dmColor)},
        {16, offsetof(DEVMODEW, dmDuplex)},
        {17, offsetof(DEVMODEW, dmTTOption)},
        {18, offsetof(DEVMODEW, dmCollate)},
        {19, offsetof(DEVMODEW, dmFormName)},
        {20, offsetof(DEVMODEW, dmPrintQuality)},
        {21, offsetof(DEVMODEW, dmYResolution)},
        {22, offsetof(DEVMODEW, dmICMMethod)},
        {23, offsetof(DEVMODEW, dmICMIntent)},
        {24, offsetof(DEVMODEW, dmMediaType)},
        {25, offsetof(DEVMODEW, dmDitherType)},
        {257, offsetof(TVKDEVMODE, wStructVersion)},
        {258, offsetof(TVKDEVMODE, wDriverVersion)},
        {259, offsetof(TVKDEVMODE, szModelName)},
        {260, offsetof(TVKDEVMODE, dwBitFlags1)},
        {261, offsetof(TVKDEVMODE, dwBitFlags2)},
        {304, offsetof(TVKDEVMODE, lfStamp)},
        {357, offsetof(TVKDEVMODE, lfHeaderFooter)},
        {462, offsetof(TVKDEVMODE, dwBitFlags3)},
        {1793, offsetof(NONDEVDAT, wStructVersion)},
        {4097, offsetof(PrinterData, dwOptionFlags)},
        {8202, offsetof(PrinterData, wSize)},
        {8203, offsetof(PrinterData, wDriverVersion)},
        {8204, offsetof(PrinterData, wStructVersion)},
        {8206, offsetof(PrinterData, dwFlags8206)},
    };
    for (const Case& c : cases) {
        const DDMFieldEntry* e = ddm_FindFieldEntry(ddm_FindFieldRange(c.id), c.id);
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_EQ(e->offset, c.offset) << c.id;
    }

    // The ids after each LOGFONTW name its members one by one.
    struct Member {
        WORD step; // id - id of the structure
        size_t offset;
        WORD type;
    };
    const Member members[] = {
        {1, offsetof(LOGFONTW, lfFaceName), 6},      {2, offsetof(LOGFONTW, lfHeight), 10},
        {3, offsetof(LOGFONTW, lfWeight), 10},       {4, offsetof(LOGFONTW, lfItalic), 8},
        {5, offsetof(LOGFONTW, lfEscapement), 10},   {6, offsetof(LOGFONTW, lfOrientation), 10},
        {7, offsetof(LOGFONTW, lfEscapement), 10},   {8, offsetof(LOGFONTW, lfUnderline), 8},
        {9, offsetof(LOGFONTW, lfStrikeOut), 8},     {10, offsetof(LOGFONTW, lfCharSet), 8},
        {11, offsetof(LOGFONTW, lfOutPrecision), 8}, {12, offsetof(LOGFONTW, lfClipPrecision), 8},
        {13, offsetof(LOGFONTW, lfQuality), 8},      {14, offsetof(LOGFONTW, lfPitchAndFamily), 8},
        {15, offsetof(LOGFONTW, lfWidth), 10},
    };
    for (const auto& [font, base] : {std::pair<WORD, size_t>{304, offsetof(TVKDEVMODE, lfStamp)},
                                     std::pair<WORD, size_t>{357, offsetof(TVKDEVMODE, lfHeaderFooter)}}) {
        for (const Member& m : members) {
            const WORD id = static_cast<WORD>(font + m.step);
            const DDMFieldEntry* e = ddm_FindFieldEntry(ddm_FindFieldRange(id), id);
            ASSERT_NE(e, nullptr) << id;
            EXPECT_EQ(e->offset, base + m.offset) << id;
            EXPECT_EQ(e->type, m.type) << id;
        }
    }
    // The face name fields hold exactly LF_FACESIZE characters.
    EXPECT_EQ(ddm_FindFieldEntry(ddm_FindFieldRange(305), 305)->maxSize, LF_FACESIZE * sizeof(WCHAR));
}

TEST(SettingFields, TableWalkByNumber) {
    // Walking every row by number and entry until the id 0 gives the table in order.
    std::vector<unsigned> walked;
    for (WORD table = 0;; ++table) {
        WORD area = 0xFFFF;
        if (dmGetDevmodeTableKind(table, &area) == 0)
            break;
        EXPECT_EQ(area, aId_FuncTbl[table].area);
        for (WORD entry = 0;; ++entry) {
            const WORD id = dmGetDevmodeDdmID(table, entry);
            if (id == 0)
                break;
            walked.push_back(id);
        }
    }
    std::vector<unsigned> direct;
    for (const Walked& w : l_walk())
        direct.push_back(w.entry->id);
    EXPECT_EQ(walked, direct);
    EXPECT_EQ(walked.size(), 724u);

    WORD area = 7;
    EXPECT_EQ(dmGetDevmodeTableKind(12, &area), 0);
    EXPECT_EQ(area, 7);
    EXPECT_EQ(dmGetDevmodeTableKind(0xFFFF, &area), 0);
    EXPECT_EQ(dmGetDevmodeDdmID(12, 0), 0);
    // Entry numbers past the end of a list answer 0 rather than reading behind it.
    EXPECT_EQ(dmGetDevmodeDdmID(4, 17), 465);
    EXPECT_EQ(dmGetDevmodeDdmID(4, 18), 0);
    EXPECT_EQ(dmGetDevmodeDdmID(4, 19), 0);
    EXPECT_EQ(dmGetDevmodeDdmID(4, 0xFFFF), 0);
}

TEST(SettingFields, StampIds) {
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const bool stamp = (id >= 297 && id <= 319) || (id >= 1286 && id <= 1288);
        ASSERT_EQ(ddm_IsStampDdmId(static_cast<WORD>(id)) != FALSE, stamp) << id;
    }
}

} // namespace
