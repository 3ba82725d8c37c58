// Character widths of a printer-resident font through the width cursor.
#include "printer_language/char_widths.h"

#include <cstring>

#include "byte_order.h"

namespace {

// A little-endian value of width bytes at pos (counted from the read offset); 0 and the
// cursor marked invalid when it does not lie inside the block.
DWORD l_read(TvkFontInfo* c, uint64_t pos, unsigned width) {
    const uint64_t at = uint64_t(c->readOffset) + pos;
    uint32_t v = 0;
    if (!kav_get_le({c->block, size_t(c->blockSize)}, size_t(at), width, &v)) {
        c->valid = FALSE;
        return 0;
    }
    return v;
}

BYTE l_u8(TvkFontInfo* c, uint64_t pos) {
    return BYTE(l_read(c, pos, 1));
}
WORD l_u16(TvkFontInfo* c, uint64_t pos) {
    return WORD(l_read(c, pos, 2));
}
DWORD l_u32(TvkFontInfo* c, uint64_t pos) {
    return l_read(c, pos, 4);
}

// The value of the hexadecimal text at pos, accumulated in 16 bits; 0xFFFF when a
// character other than a hexadecimal digit comes before the terminator.
WORD l_hexText(TvkFontInfo* c, DWORD pos) {
    WORD value = 0;
    for (uint64_t p = pos;; ++p) {
        const BYTE ch = l_u8(c, p);
        if (ch == 0)
            return value;
        unsigned digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            return 0xFFFF;
        value = WORD((value << 4) | digit);
    }
}

// The offset just past the terminator of the text at pos, or the block's end.
DWORD l_textEnd(TvkFontInfo* c, DWORD pos) {
    uint64_t p = pos;
    while (uint64_t(c->readOffset) + p < c->blockSize && l_u8(c, p) != 0)
        ++p;
    return DWORD(p < c->blockSize ? p + 1 : c->blockSize);
}

} // namespace

int setTvkFontInfo(const BYTE* block, TvkFontInfo* cursor, DWORD blockSize) {
    if (block == nullptr || cursor == nullptr || blockSize == 0)
        return -1;
    std::memset(cursor, 0, sizeof *cursor);
    TvkFontInfo* c = cursor;
    c->block = block;
    c->blockSize = blockSize;
    c->valid = TRUE;
    c->variablePitch = BYTE(l_u8(c, VFM_PITCH_OFFSET) & 1u);
    c->averageWidth = l_u16(c, VFM_AVGWIDTH_OFFSET);
    c->firstCode = l_u8(c, VFM_FIRSTCODE_OFFSET);
    c->lastCode = l_u8(c, VFM_LASTCODE_OFFSET);
    c->faceName = l_u16(c, VFM_FACENAME_OFFSET);
    c->faceNameEnd = l_textEnd(c, c->faceName);
    c->extMetrics = l_u16(c, VFM_EXTMETRICS_OFFSET);
    if (c->extMetrics == 0)
        c->extMetrics = VFM_DEFAULT_EXTMETRICS;
    c->directTable = l_u16(c, VFM_DIRECTTABLE_OFFSET);
    c->fontNumber = l_hexText(c, l_u16(c, VFM_FONTNUMBER_OFFSET));
    c->extTables = l_u16(c, VFM_EXTTABLES_OFFSET);
    if (c->extTables != 0) {
        c->defaultRanges = l_u32(c, uint64_t(c->extTables) + VFM_EXT_DEFAULTRANGES);
        c->defaultRangeCount = l_u16(c, c->defaultRanges);
        c->areas = l_u32(c, uint64_t(c->extTables) + VFM_EXT_AREAS);
        c->areaCount = l_u16(c, uint64_t(c->areas) + 4);
        c->explicitWidths = l_u32(c, uint64_t(c->extTables) + VFM_EXT_EXPLICIT);
        c->explicitCount = l_u16(c, c->explicitWidths);
    }
    return 0;
}

SHORT vfm_getCharWidth(TvkFontInfo* cursor, WORD code) {
    if (cursor == nullptr || cursor->block == nullptr)
        return -1;
    TvkFontInfo* c = cursor;
    if (code >= c->firstCode && code <= c->lastCode) {
        if (c->directTable == 0)
            return -1;
        return SHORT(l_u16(c, uint64_t(c->directTable) + 2u * (code - c->firstCode)));
    }
    if (c->extTables == 0)
        return -1;

    // Explicit widths: {u16 code, u16 width} in ascending code order.
    if (c->explicitCount != 0) {
        const uint64_t entries = uint64_t(c->explicitWidths) + 2;
        DWORD lo = 0, hi = DWORD(c->explicitCount) - 1;
        while (lo < hi) {
            const DWORD mid = (lo + hi) / 2;
            const WORD at = l_u16(c, entries + 4u * mid);
            if (at == code)
                return SHORT(l_u16(c, entries + 4u * mid + 2));
            if (at < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (l_u16(c, entries + 4u * lo) == code)
            return SHORT(l_u16(c, entries + 4u * lo + 2));
    }
    // Default ranges: {u16 first, u16 last, u16 width}.
    for (DWORD i = 0; i < c->defaultRangeCount; ++i) {
        const uint64_t e = uint64_t(c->defaultRanges) + 2 + 6u * i;
        if (code >= l_u16(c, e) && code <= l_u16(c, e + 2))
            return SHORT(l_u16(c, e + 4));
    }
    // Areas: {u16 first, u16 last, u32 offset of the u16 widths of first .. last}.
    for (DWORD i = 0; i < c->areaCount; ++i) {
        const uint64_t e = uint64_t(c->areas) + 6 + 8u * i;
        const WORD first = l_u16(c, e);
        if (code >= first && code <= l_u16(c, e + 2))
            return SHORT(l_u16(c, uint64_t(l_u32(c, e + 4)) + 2u * (code - first)));
    }
    return -1;
}
