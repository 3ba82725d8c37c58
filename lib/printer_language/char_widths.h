// Character widths of a printer-resident font, read from the font's metric record
// (VFM) through a width cursor, shared by the graphics and the spooler-side library.
#pragma once

#include "winapi/windows.h"

// The metric block is the VFM record from its byte 6 on; every offset below and every
// offset the block holds counts from the block's first byte.
#define VFM_PITCH_OFFSET 24       // u8, bit 0: variable pitch
#define VFM_AVGWIDTH_OFFSET 25    // u16
#define VFM_FIRSTCODE_OFFSET 29   // u8, first code of the direct width table
#define VFM_LASTCODE_OFFSET 30    // u8, last code of the direct width table
#define VFM_FACENAME_OFFSET 39    // u16 offset of the face name (zero-terminated)
#define VFM_EXTMETRICS_OFFSET 53  // u16 offset of the extended metrics; 0 means 81
#define VFM_DIRECTTABLE_OFFSET 57 // u16 offset of the direct width table; 0 = none
#define VFM_FONTNUMBER_OFFSET 73  // u16 offset of the font number, hexadecimal text
#define VFM_EXTTABLES_OFFSET 77   // u16 offset of the extended width tables; 0 = none
#define VFM_DEFAULT_EXTMETRICS 81

// Inside the extended width tables: u32 offsets of the three tables.
#define VFM_EXT_DEFAULTRANGES 6 // u16 count, {u16 first, u16 last, u16 width}
#define VFM_EXT_AREAS 10        // u32 (kept), u16 count, {u16 first, u16 last, u32 widths}
#define VFM_EXT_EXPLICIT 14     // u16 count, {u16 code, u16 width} in ascending code order

// Reads into a metric block. A read at or past the block size yields 0 and clears the
// valid flag, so a damaged record gives widths of 0 instead of reads past its end.
struct TvkFontInfo {
    const BYTE* block;
    DWORD readOffset; // added to every read position
    DWORD blockSize;  // bytes of the block
    BOOL valid;
    DWORD faceName;    // offset of the face name
    DWORD faceNameEnd; // offset just past its terminator (or the block's end)
    WORD fontNumber;   // the hexadecimal text's value; 0xFFFF for a text with a non-digit
    BYTE variablePitch;
    WORD averageWidth;
    BYTE firstCode;
    BYTE lastCode;
    DWORD extMetrics;
    DWORD directTable; // 0 = none
    DWORD extTables;   // 0 = none
    DWORD defaultRanges;
    WORD defaultRangeCount;
    DWORD areas;
    WORD areaCount;
    DWORD explicitWidths;
    WORD explicitCount;
};

// Fills the cursor over a metric block of blockSize bytes: -1 for a missing block or
// cursor, or a block size of 0 (a size-less block cannot be read safely), else 0.
int setTvkFontInfo(const BYTE* block, TvkFontInfo* cursor, DWORD blockSize);
// The width of a code, or -1 when the font lists none for it.
SHORT vfm_getCharWidth(TvkFontInfo* cursor, WORD code);
