// The setting-id field table aId_FuncTbl: twelve ranges of ids, each with the list of
// its entries (area, offset, stored type, shown type, maximum size), and the mask lists
// of the three bit-flag ranges.
//
// The lists are built at compile time from runs as the layout is documented: a run is a
// span of consecutive ids of one type whose fields follow each other (by the type's size,
// by a string's maximum size, or by an explicit step; step 0 for ids sharing one word).
// Each list is checked at compile time for its entry count, rising ids inside its range,
// and fields inside its area.
#include "settings/setting_fields.h"

#include "setting_ids.h"

#include <array>
#include <cstddef>

namespace {

constexpr DWORD kAreaSize[] = {1548, 3816, 4480}; // settings record (kind 1), non-device data, printer data

constexpr DWORD l_typeSize(WORD type, DWORD maxSize) {
    return type == DDM_TYPE_STRING || type == DDM_TYPE_LOGFONT ? maxSize : ddm_NumberSize(type);
}

constexpr DWORD kConsecutive = 0xFFFFFFFFu;

struct FieldRun {
    WORD first;
    WORD last;
    DWORD offset; // of the first id
    WORD type;
    WORD shown;
    DWORD maxSize;
    DWORD step; // offset between ids; kConsecutive: the field size
};

// Numbers: ids first..last of one type.
constexpr FieldRun l_run(WORD first, WORD last, DWORD offset, WORD type, WORD shown = 0,
                         DWORD step = kConsecutive) {
    return {first, last, offset, type, shown, 0, step};
}
// Strings of maxSize bytes each.
constexpr FieldRun l_str(WORD first, WORD last, DWORD offset, DWORD maxSize, DWORD step = kConsecutive) {
    return {first, last, offset, DDM_TYPE_STRING, 0, maxSize, step};
}
// A whole LOGFONTW.
constexpr FieldRun l_font(WORD id, DWORD offset) {
    return {id, id, offset, DDM_TYPE_LOGFONT, 0, 92, 0};
}
// Bit flags: every id names the same 32-bit word.
constexpr FieldRun l_bits(WORD first, WORD last, DWORD offset, WORD shown = 0) {
    return {first, last, offset, DDM_TYPE_FLAG, shown, 0, 0};
}
// Packed bytes: ids sharing one 32-bit word, one byte each.
constexpr FieldRun l_packed(WORD first, WORD last, DWORD offset) {
    return {first, last, offset, DDM_TYPE_DWORD, 0, 0, 0};
}

template <size_t R> constexpr size_t l_entryCount(const FieldRun (&runs)[R]) {
    size_t n = 0;
    for (const FieldRun& r : runs)
        n += static_cast<size_t>(r.last - r.first + 1);
    return n;
}

template <size_t N, size_t R>
constexpr std::array<DDMFieldEntry, N + 1> l_makeList(const FieldRun (&runs)[R]) {
    std::array<DDMFieldEntry, N + 1> list{};
    size_t i = 0;
    for (const FieldRun& r : runs) {
        const DWORD step = r.step == kConsecutive ? l_typeSize(r.type, r.maxSize) : r.step;
        for (unsigned id = r.first; id <= r.last; ++id)
            list[i++] = {static_cast<WORD>(id), r.type, r.shown, r.offset + step * (id - r.first), r.maxSize};
    }
    list[N] = {0, 0, 0, 0, 0};
    return list;
}

// Rising ids within first..last, every field inside its area.
template <size_t M>
constexpr bool l_listFits(const std::array<DDMFieldEntry, M>& list, WORD area, WORD first, WORD last) {
    unsigned previous = 0;
    for (size_t i = 0; i + 1 < M; ++i) {
        const DDMFieldEntry& e = list[i];
        if (e.id <= previous || e.id < first || e.id > last)
            return false;
        if (e.offset + l_typeSize(e.type, e.maxSize) > kAreaSize[area])
            return false;
        previous = e.id;
    }
    return list[M - 1].id == 0;
}

#define KAV_FIELD_LIST(name, runs, count, area, first, last)                                                 \
    constexpr auto name = l_makeList<l_entryCount(runs)>(runs);                                              \
    static_assert(l_entryCount(runs) == (count), #name ": entry count");                                     \
    static_assert(l_listFits(name, area, first, last), #name ": ids or offsets")

// clang-format off
// Settings record, ids 0x0101-0x012F.
constexpr FieldRun kPrivate1Runs[] = {
    l_run(257, 258, 220, DDM_TYPE_WORD),                 // structure version, driver version
    l_str(259, 259, 224, 64),                            // model name
    l_run(260, 261, 288, DDM_TYPE_DWORD),                // whole words of bit flags 1281-1312, 1313-1344
    l_run(262, 263, 296, DDM_TYPE_WORD),
    l_run(264, 264, 300, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(265, 266, 302, DDM_TYPE_WORD),                 // 265 private input tray
    l_run(267, 267, 308, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // device-side margin position
    l_run(268, 269, 310, DDM_TYPE_WORD),
    l_run(270, 270, 316, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // colour mode
    l_run(271, 271, 318, DDM_TYPE_WORD),
    l_run(272, 272, 321, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(273, 273, 324, DDM_TYPE_DWORD),                // object-kind mask
    l_run(274, 285, 328, DDM_TYPE_SHORT),                // adjustment values, three object kinds
    l_run(286, 288, 372, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    // 289-290: no entry
    l_run(291, 295, 375, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // 292 TrueType handling, 293 ICM mode, 295 edge code
    l_run(296, 296, 380, DDM_TYPE_WORD),
    l_str(297, 297, 382, 66),                            // stamp name
    l_str(298, 298, 382, 66),                            // the same field
    l_str(299, 299, 448, 130),                           // stamp text
    l_run(300, 300, 578, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(301, 301, 580, DDM_TYPE_DWORD),
    l_run(302, 302, 584, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(303, 303, 586, DDM_TYPE_WORD),
};
KAV_FIELD_LIST(DevmodeTblPrivate1, kPrivate1Runs, 45, 0, 0x0101, 0x012F);

// Settings record, ids 0x0130-0x015F.
constexpr FieldRun kPrivate2Runs[] = {
    l_font(304, 588),                                    // stamp font
    l_str(305, 305, 616, 64),                            // lfFaceName
    l_run(306, 307, 588, DDM_TYPE_INT, 0, 16),           // lfHeight, lfWeight
    l_run(308, 308, 608, DDM_TYPE_BYTE),                 // lfItalic
    l_run(309, 310, 596, DDM_TYPE_INT),                  // lfEscapement, lfOrientation
    l_run(311, 311, 596, DDM_TYPE_INT),                  // stamp angle
    l_run(312, 318, 609, DDM_TYPE_BYTE),                 // lfUnderline to lfPitchAndFamily
    l_run(319, 319, 592, DDM_TYPE_INT),                  // lfWidth
    l_run(320, 323, 680, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // 320 staple position
    l_run(324, 324, 684, DDM_TYPE_WORD),
    l_run(325, 325, 686, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // margin edge value
    l_run(326, 327, 688, DDM_TYPE_WORD),                 // 326 staple edge value
    l_run(328, 328, 692, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_str(329, 329, 693, 49),                            // odd size at an odd offset: accessed byte-wise
    l_run(330, 332, 742, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(333, 333, 746, DDM_TYPE_WORD),
    l_run(334, 336, 748, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    // 337: no entry
    l_str(338, 338, 752, 18),
    l_run(339, 339, 770, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_str(340, 340, 772, 18),
    l_run(341, 343, 790, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // 341 punch position
    l_run(344, 344, 794, DDM_TYPE_WORD),                 // punch edge value
    l_run(345, 345, 796, DDM_TYPE_BYTE, DDM_TYPE_WORD),  // colour capability
    l_run(346, 346, 797, DDM_TYPE_BYTE),
    // 347: no entry
    l_run(348, 351, 798, DDM_TYPE_WORD),
};
KAV_FIELD_LIST(DevmodeTblPrivate2, kPrivate2Runs, 46, 0, 0x0130, 0x015F);

// Settings record, ids 0x0160-0x018F.
constexpr FieldRun kPrivate3Runs[] = {
    l_run(352, 356, 806, DDM_TYPE_WORD),
    l_font(357, 816),                                    // header/footer font
    l_str(358, 358, 844, 64),                            // lfFaceName
    l_run(359, 360, 816, DDM_TYPE_INT, 0, 16),           // lfHeight, lfWeight
    l_run(361, 361, 836, DDM_TYPE_BYTE),                 // lfItalic
    l_run(362, 363, 824, DDM_TYPE_INT),                  // lfEscapement, lfOrientation
    l_run(364, 364, 824, DDM_TYPE_INT),                  // header/footer angle
    l_run(365, 371, 837, DDM_TYPE_BYTE),                 // lfUnderline to lfPitchAndFamily
    l_run(372, 372, 820, DDM_TYPE_INT),                  // lfWidth
    l_run(373, 373, 908, DDM_TYPE_DWORD),
    l_str(374, 375, 930, 258),
    l_run(376, 377, 1446, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    // 378: no entry
    l_run(379, 379, 1448, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(380, 380, 1450, DDM_TYPE_WORD),
    l_run(381, 383, 1452, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(384, 385, 1456, DDM_TYPE_WORD),
    l_run(386, 387, 1460, DDM_TYPE_BYTE, DDM_TYPE_WORD), // 387 per-paper application margins
    l_run(388, 389, 306, DDM_TYPE_WORD, 0, 8),
    l_run(390, 391, 320, DDM_TYPE_BYTE, DDM_TYPE_WORD, 32),
    l_packed(392, 394, 356),                             // bits 0-7, 8-15, 16-23 of one word
    l_packed(395, 397, 360),
    l_packed(398, 399, 364),                             // 400, the third byte, is in the next range
};
KAV_FIELD_LIST(DevmodeTblPrivate3, kPrivate3Runs, 47, 0, 0x0160, 0x018F);

// Settings record, ids 0x0190-0x01BF.
constexpr FieldRun kPrivate4Runs[] = {
    l_packed(400, 400, 364),
    l_packed(401, 403, 368),
    l_run(404, 406, 912, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(407, 410, 916, DDM_TYPE_WORD),
    l_run(411, 411, 926, DDM_TYPE_WORD),
    l_run(412, 413, 924, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(414, 414, 928, DDM_TYPE_WORD),
    // 415-434: no entries
    l_str(435, 436, 1462, 10),
    l_run(437, 447, 1482, DDM_TYPE_BYTE),
};
KAV_FIELD_LIST(DevmodeTblPrivate4, kPrivate4Runs, 28, 0, 0x0190, 0x01BF);

// Settings record, ids 0x01C0-0x01D1.
constexpr FieldRun kPrivate5Runs[] = {
    l_run(448, 450, 1493, DDM_TYPE_BYTE),
    l_run(451, 452, 1500, DDM_TYPE_BYTE),
    l_run(453, 453, 1502, DDM_TYPE_WORD),
    l_run(454, 455, 1506, DDM_TYPE_BYTE),
    l_run(456, 456, 1504, DDM_TYPE_BYTE, DDM_TYPE_WORD),
    l_run(457, 458, 1505, DDM_TYPE_BYTE, 0, 3),
    l_run(459, 459, 1509, DDM_TYPE_BYTE),
    l_run(460, 461, 1510, DDM_TYPE_SHORT),
    l_run(462, 462, 1516, DDM_TYPE_DWORD),               // whole word of bit flags 1345-1376
    l_run(463, 465, 1524, DDM_TYPE_BYTE, 0, 8),
};
KAV_FIELD_LIST(DevmodeTblPrivate5, kPrivate5Runs, 18, 0, 0x01C0, 0x01D1);

// Bit flags of the settings record, ids 0x0501-0x0560.
constexpr FieldRun kBitFlagRuns[] = {
    l_bits(1281, 1283, 288),
    l_bits(1284, 1284, 288, DDM_TYPE_DWORD),             // inverted flag
    l_bits(1285, 1295, 288),
    l_bits(1296, 1302, 288, DDM_TYPE_BYTE),
    l_bits(1303, 1312, 288),
    l_bits(1313, 1321, 292),
    l_bits(1322, 1322, 292, DDM_TYPE_WORD),
    l_bits(1323, 1331, 292),
    l_bits(1332, 1332, 292, DDM_TYPE_WORD),
    l_bits(1333, 1344, 292),
    l_bits(1345, 1376, 1516),
};
KAV_FIELD_LIST(DevmodeTblBitFlag, kBitFlagRuns, 96, 0, 0x0501, 0x0560);

// Non-device data, ids 0x0701-0x0746 (offsets from the start of the non-device data).
constexpr FieldRun kNonDevRuns[] = {
    l_run(1793, 1794, 0, DDM_TYPE_WORD),                 // 1793 structure version
    l_str(1795, 1795, 4, 258),
    l_run(1796, 1796, 262, DDM_TYPE_WORD),
    l_str(1797, 1797, 264, 82),
    l_str(1798, 1798, 346, 166),
    l_str(1799, 1799, 512, 522),
    l_run(1800, 1804, 1034, DDM_TYPE_WORD),
    l_str(1805, 1805, 1044, 10),
    l_str(1806, 1806, 1054, 58),
    l_run(1807, 1812, 1112, DDM_TYPE_WORD),
    l_str(1813, 1813, 1124, 10),
    l_run(1814, 1815, 1134, DDM_TYPE_WORD),
    l_str(1816, 1816, 1138, 120),
    l_str(1817, 1818, 1258, 42),
    l_str(1819, 1820, 1342, 82),
    l_str(1821, 1821, 1506, 418),
    l_str(1822, 1823, 1924, 62),
    l_run(1824, 1824, 2048, DDM_TYPE_WORD),
    l_run(1825, 1828, 2052, DDM_TYPE_LONG),
    l_str(1829, 1829, 2072, 256),
    l_str(1830, 1830, 2328, 258),
    l_str(1831, 1831, 2586, 50),
    l_str(1832, 1833, 2636, 258),
    l_run(1834, 1853, 3152, DDM_TYPE_WORD),
    l_str(1854, 1854, 3196, 2),                          // room for the NUL only
    l_run(1855, 1855, 3200, DDM_TYPE_DWORD),
    l_run(1856, 1856, 3204, DDM_TYPE_WORD),
    l_str(1857, 1857, 3206, 522),
    l_str(1858, 1858, 3732, 58),
    l_run(1859, 1860, 3790, DDM_TYPE_WORD),
    l_run(1861, 1862, 3800, DDM_TYPE_BYTE, 0, 8),
};
KAV_FIELD_LIST(NonDevDatTbl, kNonDevRuns, 70, 1, 0x0701, 0x0746);

// Printer data options, ids 0x1001-0x110A.
constexpr FieldRun kPdOptionRuns[] = {
    l_bits(4097, 4128, 8),
    l_bits(4129, 4160, 4444),
    // 4161-4352: no entries
    l_run(4353, 4355, 3048, DDM_TYPE_BYTE),
    l_run(4356, 4358, 4428, DDM_TYPE_BYTE),
    l_run(4359, 4360, 4436, DDM_TYPE_BYTE, 0, 12),
    l_run(4361, 4362, 4449, DDM_TYPE_BYTE, 0, 11),
};
KAV_FIELD_LIST(PrtDataTblOption, kPdOptionRuns, 74, 2, 0x1001, 0x110A);

// Printer data bit flags, ids 0x1201-0x1220.
constexpr FieldRun kPdBitFlagRuns[] = {
    l_bits(4609, 4640, 2988),
};
KAV_FIELD_LIST(PrtDataTblBitFlag, kPdBitFlagRuns, 32, 2, 0x1201, 0x1220);

// Printer data, ids 0x1401-0x1448.
constexpr FieldRun kPdInitRuns[] = {
    l_str(5121, 5121, 18, 66),
    // 5122: no entry
    l_run(5123, 5123, 884, DDM_TYPE_WORD),
    // 5124: no entry
    l_run(5125, 5126, 888, DDM_TYPE_WORD),
    l_run(5127, 5127, 16, DDM_TYPE_WORD),
    // 5128: no entry
    l_str(5129, 5129, 1134, 50),
    l_str(5130, 5130, 1098, 10),
    l_run(5131, 5132, 1108, DDM_TYPE_WORD),
    // 5133: no entry
    l_run(5134, 5135, 1120, DDM_TYPE_WORD),
    l_run(5136, 5137, 1132, DDM_TYPE_WORD, 0, 56),
    l_run(5138, 5138, 1196, DDM_TYPE_BYTE),
    // 5139-5140: no entries
    l_str(5141, 5141, 1208, 12),
    l_run(5142, 5142, 1220, DDM_TYPE_WORD),
    l_str(5143, 5143, 1222, 12),
    l_run(5144, 5145, 1234, DDM_TYPE_WORD),
    l_run(5146, 5146, 1244, DDM_TYPE_WORD),
    l_str(5147, 5147, 1246, 258),
    l_str(5148, 5148, 1508, 26),
    l_run(5149, 5149, 1534, DDM_TYPE_BYTE),
    l_str(5150, 5150, 1536, 66),
    // 5151: no entry
    l_str(5152, 5152, 2992, 26),
    l_run(5153, 5154, 3024, DDM_TYPE_BYTE, 0, 8),
    l_run(5155, 5158, 3034, DDM_TYPE_WORD),
    l_str(5159, 5161, 3052, 34),
    l_run(5162, 5163, 3836, DDM_TYPE_BYTE, 0, 8),
    l_run(5164, 5165, 3845, DDM_TYPE_BYTE),
    l_str(5166, 5167, 3848, 66),
    l_run(5168, 5173, 3980, DDM_TYPE_FLAG),              // plain 32-bit values
    l_str(5174, 5174, 4004, 66),
    l_str(5175, 5175, 4070, 34),
    l_str(5176, 5176, 4104, 66),
    l_run(5177, 5177, 4170, DDM_TYPE_BYTE),
    l_run(5178, 5178, 4172, DDM_TYPE_WORD),
    l_str(5179, 5180, 4174, 50),
    l_str(5181, 5182, 4274, 34),
    l_run(5183, 5183, 4342, DDM_TYPE_BYTE),
    l_str(5184, 5184, 4344, 50),
    l_str(5185, 5185, 4394, 34),
    l_run(5186, 5186, 4452, DDM_TYPE_FLAG),              // plain 32-bit value
    l_run(5187, 5192, 4462, DDM_TYPE_WORD),
};
KAV_FIELD_LIST(PrtDataTblInit, kPdInitRuns, 65, 2, 0x1401, 0x1448);

// Printer data, ids 0x1601-0x2013.
constexpr FieldRun kPdOtherRuns[] = {
    l_run(5633, 5642, 896, DDM_TYPE_WORD),
    l_str(5643, 5647, 916, 30),
    l_run(5648, 5648, 880, DDM_TYPE_FLAG),               // plain 32-bit value
    l_run(5649, 5649, 886, DDM_TYPE_WORD),
    l_run(5650, 5650, 1072, DDM_TYPE_FLAG),              // plain 32-bit value
    l_run(5651, 5651, 1112, DDM_TYPE_WORD),
    l_run(5652, 5652, 1602, DDM_TYPE_BYTE),
    l_run(5653, 5654, 1204, DDM_TYPE_WORD),
    // 5655-5888: no entries
    l_run(5889, 5898, 1758, DDM_TYPE_WORD, 0, 68),       // user paper width, slots 0-9
    l_run(5899, 5908, 3156, DDM_TYPE_WORD, 0, 68),       // user paper width, slots 10-19
    l_run(5909, 5918, 1760, DDM_TYPE_WORD, 0, 68),       // user paper length, slots 0-9
    l_run(5919, 5928, 3158, DDM_TYPE_WORD, 0, 68),       // user paper length, slots 10-19
    l_str(5929, 5938, 1762, 64, 68),                     // user paper name, slots 0-9
    l_str(5939, 5948, 3160, 64, 68),                     // user paper name, slots 10-19
    // 5949-6144: no entries
    l_run(6145, 6159, 1608, DDM_TYPE_WORD, 0, 10),
    l_run(6160, 6174, 1610, DDM_TYPE_WORD, 0, 10),
    l_run(6175, 6189, 1612, DDM_TYPE_WORD, 0, 10),
    l_run(6190, 6204, 1614, DDM_TYPE_WORD, 0, 10),
    l_run(6205, 6219, 1616, DDM_TYPE_WORD, 0, 10),
    // 6220-6400: no entries
    l_str(6401, 6410, 2484, 50),
    // 6411-8200: no entries
    l_run(8201, 8201, 892, DDM_TYPE_FLAG),               // plain 32-bit value
    l_run(8202, 8203, 0, DDM_TYPE_WORD, 0, 4),           // record size 4480, driver version 0x2145
    l_run(8204, 8204, 2, DDM_TYPE_WORD),                 // structure version 0x5040
    l_run(8205, 8205, 1124, DDM_TYPE_DWORD),
    l_run(8206, 8206, 12, DDM_TYPE_FLAG),                // plain 32-bit value
    l_run(8207, 8207, 1504, DDM_TYPE_DWORD),
    l_run(8208, 8208, 2438, DDM_TYPE_WORD),
    l_str(8209, 8209, 2440, 44),
    l_run(8210, 8210, 2984, DDM_TYPE_WORD),
    l_run(8211, 8211, 3154, DDM_TYPE_BYTE),
};
KAV_FIELD_LIST(PrtDataTblOther, kPdOtherRuns, 178, 2, 0x1601, 0x2013);

// System devmode, ids 0x0001-0x0019.
constexpr FieldRun kPublicRuns[] = {
    l_str(1, 1, 0, 64),                                  // dmDeviceName
    l_run(2, 5, 64, DDM_TYPE_WORD),                      // dmSpecVersion to dmDriverExtra
    l_run(6, 6, 72, DDM_TYPE_DWORD),                     // dmFields
    l_run(7, 13, 76, DDM_TYPE_SHORT),                    // dmOrientation to dmDefaultSource
    l_run(14, 14, 90, DDM_TYPE_DWORD),                   // resolution pair: dmPrintQuality and dmYResolution
    l_run(15, 16, 92, DDM_TYPE_SHORT),                   // dmColor, dmDuplex
    l_run(17, 18, 98, DDM_TYPE_SHORT),                   // dmTTOption, dmCollate
    l_str(19, 19, 102, 64),                              // dmFormName
    l_run(20, 21, 90, DDM_TYPE_SHORT, 0, 6),             // dmPrintQuality, dmYResolution
    l_run(22, 25, 188, DDM_TYPE_DWORD),                  // dmICMMethod to dmDitherType
};
KAV_FIELD_LIST(DevmodeTblPublic, kPublicRuns, 25, 0, 0x0001, 0x0019);

// clang-format on

#undef KAV_FIELD_LIST

} // namespace

const DDMFieldRange aId_FuncTbl[] = {
    {DDM_AREA_DEVMODE, 0x0101, 0x012F, DevmodeTblPrivate1.data()},
    {DDM_AREA_DEVMODE, 0x0130, 0x015F, DevmodeTblPrivate2.data()},
    {DDM_AREA_DEVMODE, 0x0160, 0x018F, DevmodeTblPrivate3.data()},
    {DDM_AREA_DEVMODE, 0x0190, 0x01BF, DevmodeTblPrivate4.data()},
    {DDM_AREA_DEVMODE, 0x01C0, 0x01D1, DevmodeTblPrivate5.data()},
    {DDM_AREA_DEVMODE, 0x0501, 0x0560, DevmodeTblBitFlag.data()},
    {DDM_AREA_NONDEVDAT, 0x0701, 0x0746, NonDevDatTbl.data()},
    {DDM_AREA_PRINTERDATA, 0x1001, 0x110A, PrtDataTblOption.data()},
    {DDM_AREA_PRINTERDATA, 0x1201, 0x1220, PrtDataTblBitFlag.data()},
    {DDM_AREA_PRINTERDATA, 0x1401, 0x1448, PrtDataTblInit.data()},
    {DDM_AREA_PRINTERDATA, 0x1601, 0x2013, PrtDataTblOther.data()},
    {DDM_AREA_DEVMODE, 0x0001, 0x0019, DevmodeTblPublic.data()},
    {0, 0, 0, nullptr},
};
static_assert(std::size(aId_FuncTbl) == DDM_FIELD_RANGE_COUNT + 1);

// Mask lists of the bit-flag ranges: the mask of an id is 1 << ((id - first id) mod 32).
#define KAV_FLAG(first, bit)                                                                                 \
    { static_cast<WORD>((first) + (bit)), DWORD{1} << (bit) }
#define KAV_FLAGS8(first, bit)                                                                               \
    KAV_FLAG(first, bit), KAV_FLAG(first, bit + 1), KAV_FLAG(first, bit + 2), KAV_FLAG(first, bit + 3),      \
        KAV_FLAG(first, bit + 4), KAV_FLAG(first, bit + 5), KAV_FLAG(first, bit + 6),                        \
        KAV_FLAG(first, bit + 7)
#define KAV_FLAGS32(first)                                                                                   \
    KAV_FLAGS8(first, 0), KAV_FLAGS8(first, 8), KAV_FLAGS8(first, 16), KAV_FLAGS8(first, 24)

const DDMBitFlag DevmodeBitFlagTbl[] = {KAV_FLAGS32(1281), KAV_FLAGS32(1313), KAV_FLAGS32(1345), {0, 0}};
const DDMBitFlag OptionTbl[] = {KAV_FLAGS32(4097), KAV_FLAGS32(4129), {0, 0}};
const DDMBitFlag PrinterDataBitFlagTbl[] = {KAV_FLAGS32(4609), {0, 0}};

#undef KAV_FLAGS32
#undef KAV_FLAGS8
#undef KAV_FLAG

static_assert(std::size(DevmodeBitFlagTbl) == 97 && std::size(OptionTbl) == 65 &&
              std::size(PrinterDataBitFlagTbl) == 33);

const DDMFieldRange* ddm_FindFieldRange(WORD id) {
    for (const DDMFieldRange* range = aId_FuncTbl; range->entries != nullptr; ++range) {
        if (id >= range->firstId && id <= range->lastId)
            return range;
    }
    return nullptr;
}

const DDMFieldEntry* ddm_FindFieldEntry(const DDMFieldRange* range, WORD id) {
    if (range == nullptr || range->entries == nullptr || id == 0)
        return nullptr;
    for (const DDMFieldEntry* entry = range->entries; entry->id != 0; ++entry) {
        if (entry->id == id)
            return entry;
    }
    return nullptr;
}

DWORD ddm_GetBitFlagMask(WORD id) {
    for (const DDMBitFlag* list : {DevmodeBitFlagTbl, OptionTbl, PrinterDataBitFlagTbl}) {
        for (const DDMBitFlag* flag = list; flag->id != 0; ++flag) {
            if (flag->id == id)
                return flag->mask;
        }
    }
    return 0;
}

DWORD ddm_GetPackedByteMask(WORD id) {
    if (id < DDMID_PACKED_FIRST || id > DDMID_PACKED_LAST)
        return 0;
    return DWORD{0xFF} << (8 * ((id - DDMID_PACKED_FIRST) % 3));
}

WORD dmGetDevmodeTableKind(WORD table, WORD* area) {
    if (table >= DDM_FIELD_RANGE_COUNT)
        return 0;
    if (area != nullptr)
        *area = aId_FuncTbl[table].area;
    return 1;
}

WORD dmGetDevmodeDdmID(WORD table, WORD entry) {
    if (table >= DDM_FIELD_RANGE_COUNT)
        return 0;
    // Callers walk from 0 until they get 0; an entry number past the end answers 0
    // instead of reading behind the list.
    const DDMFieldEntry* list = aId_FuncTbl[table].entries;
    for (WORD i = 0; list[i].id != 0; ++i) {
        if (i == entry)
            return list[i].id;
    }
    return 0;
}

BOOL ddm_IsStampDdmId(WORD id) {
    return (id >= DDMID_STAMPNAME && id <= DDMID_STAMP_LFWIDTH) ||
           (id >= DDMID_STAMPFIRSTPAGE && id <= DDMID_STAMPREPEAT);
}
