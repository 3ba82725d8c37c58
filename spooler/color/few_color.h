// The few-colour count of a page: up to 15 distinct colours; more end the count.
#pragma once

#include <cstddef>

#include "winapi/windows.h"

#define FEWCOLOR_MAX_LIMIT 15u
#define FEWCOLOR_SLOTS 16u
#define FEWCOLOR_WHITE 0xFFFFFFu

// Modes: 0 white ignored; 1 nothing ignored; 2 white ignored and every gray counted as
// the one colour 0.
struct FewColorInfo {
    DWORD active;
    WORD count;
    WORD limit;
    DWORD mode;
    DWORD colors[FEWCOLOR_SLOTS]; // 24-bit values, 0xFFFFFF while unused
};
static_assert(sizeof(FewColorInfo) == 76 && offsetof(FewColorInfo, colors) == 12);

// 0, or -1 for a limit above 15 (the count is then left off).
int fewColor_init(FewColorInfo* info, DWORD active, WORD limit, DWORD mode);
// Counting stops; the count no longer says anything.
void fewColor_giveup(FewColorInfo* info);
// Counts one 24-bit colour.
void fewColor_countColorsOnPixel(FewColorInfo* info, DWORD color);
// Adds the colours of other to info (each counted as by fewColor_countColorsOnPixel);
// an inactive other ends info's count as well.
void fewColor_margeInfo(FewColorInfo* info, const FewColorInfo* other);
// A colour-mode value of 2 becomes count x 16 + 2 while the count is active; others are
// kept. 0, or -1 without an out byte.
int fewColor_addColorCountBits(const FewColorInfo* info, DWORD value, BYTE* out);
// Counts the colours of an image of unpadded lines, line by line, and stops after the
// line that ended the count. Pixels of 1, 4 and 8 bits (high bits first) are palette
// indexes: three bytes an entry with the colour flag 1, one gray byte v (v x 0x010101)
// with 0. 24-bit pixels are taken first byte high, or reversed with byte order 1.
// -1 for a missing info, pixels or palette, a zero size, another depth, a flag or byte
// order other than 0 and 1, or an index past the palette (the count then stops); else 0.
int fewColor_countColorsInDIB(FewColorInfo* info, LPCBYTE pixels, DWORD width, DWORD height, DWORD bits,
                              DWORD colorFlag, LPCBYTE palette, DWORD paletteEntries, DWORD byteOrder);

// Bytes of one unpadded line of width pixels at 1, 4, 8 or 24 bits; 0 for another depth.
size_t fewColor_lineBytes(DWORD bits, DWORD width);
// Bytes of an image of such lines; 0 for a zero size, another depth or a size that does
// not fit in memory.
size_t fewColor_imageBytes(DWORD bits, DWORD width, DWORD height);
// The palette index of pixel x of a line of 1, 4 or 8 bits.
inline BYTE fewColor_pixelIndex(LPCBYTE line, DWORD bits, DWORD x) {
    switch (bits) {
        case 1:
            return BYTE((line[x / 8] >> (7 - x % 8)) & 1);
        case 4:
            return BYTE(x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F);
        default:
            return line[x];
    }
}
