// The setting-id field table: for every setting id its area (settings record,
// non-device data or printer data), byte offset, stored type, shown type and maximum
// size, and the masks of the bit-flag ids. Setting value access is the only code that
// turns an id into a place; other code walks the table to enumerate ids.
#pragma once

#include "winapi/base.h"

// Value types of a setting.
enum DDMValueType : WORD {
    DDM_TYPE_FLAG = 1,    // 32-bit flag; in the bit-flag ranges one bit of a 32-bit word
    DDM_TYPE_SHORT = 2,   // signed 16-bit
    DDM_TYPE_WORD = 3,    // unsigned 16-bit
    DDM_TYPE_LONG = 4,    // 32-bit
    DDM_TYPE_DWORD = 5,   // unsigned 32-bit
    DDM_TYPE_STRING = 6,  // NUL-terminated UTF-16 string in a field of the maximum size
    DDM_TYPE_INVALID = 7, // not valid; every access fails
    DDM_TYPE_BYTE = 8,    // unsigned 8-bit
    DDM_TYPE_LOGFONT = 9, // LOGFONTW, 92 bytes
    DDM_TYPE_INT = 10,    // 32-bit
};

// Bytes of a number value of the type: 4 for flags, LONG, DWORD and INT, 2 for SHORT and
// WORD, 1 for BYTE; 0 for the others (strings, LOGFONTW, invalid and unknown types).
constexpr DWORD ddm_NumberSize(WORD type) {
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
            return 4;
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            return 2;
        case DDM_TYPE_BYTE:
            return 1;
        default:
            return 0;
    }
}

// Areas: where the value of an id lives.
#define DDM_AREA_DEVMODE 0     // the settings record (devmode and private part)
#define DDM_AREA_NONDEVDAT 1   // the non-device data, from offset 1548 of the settings record
#define DDM_AREA_PRINTERDATA 2 // the printer data record

struct DDMFieldEntry {
    WORD id; // 0 ends a list
    WORD type;
    WORD shownType; // 0 = none
    DWORD offset;   // from the start of the area
    DWORD maxSize;  // strings and LOGFONTW; 0 otherwise
};

struct DDMFieldRange {
    WORD area;
    WORD firstId;
    WORD lastId;
    const DDMFieldEntry* entries; // nullptr ends the table
};

// Twelve rows, searched in order, and a closing row.
#define DDM_FIELD_RANGE_COUNT 12
extern const DDMFieldRange aId_FuncTbl[];

struct DDMBitFlag {
    WORD id; // 0 ends a list
    DWORD mask;
};

extern const DDMBitFlag DevmodeBitFlagTbl[], OptionTbl[], PrinterDataBitFlagTbl[];

// The first row whose span holds the id (the only one consulted), or nullptr.
const DDMFieldRange* ddm_FindFieldRange(WORD id);
// The entry of id in that row's list, or nullptr (a gap).
const DDMFieldEntry* ddm_FindFieldEntry(const DDMFieldRange* range, WORD id);
// The bit mask of a bit-flag id (from the three lists), or 0 when the id is no bit flag.
DWORD ddm_GetBitFlagMask(WORD id);

// The byte of a packed id (392-403, three to a 32-bit word) within its word:
// 0x000000FF, 0x0000FF00 or 0x00FF0000; 0 for any other id.
DWORD ddm_GetPackedByteMask(WORD id);

// Row `table` (0-11) of aId_FuncTbl: 1 and its area in *area; 0 for 12 or more.
WORD dmGetDevmodeTableKind(WORD table, WORD* area);
// The id of entry `entry` of row `table`'s list; 0 at the end of the list (and for any
// entry number past it) and for a table number of 12 or more.
WORD dmGetDevmodeDdmID(WORD table, WORD entry);
// TRUE for the stamp settings 297-319 and 1286-1288.
BOOL ddm_IsStampDdmId(WORD id);
