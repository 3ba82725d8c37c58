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
