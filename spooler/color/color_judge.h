// Colour judgement: whether the objects of a page in automatic colour mode make it a
// colour page, and the few-colour count of their pixels.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;
struct FewColorInfo;

// The judgement of the last object.
#define COLORJUDGE_COLOR 1u
#define COLORJUDGE_GRAY 2u
#define COLORJUDGE_VAGUE_GRAY 3u
#define COLORJUDGE_NOT_JUDGED 4u

// One per job; 0 until the first object is judged, then a COLORJUDGE_* value.
struct ColorJudgeInfo {
    DWORD state;
};
static_assert(sizeof(ColorJudgeInfo) == 4);

// 0 success, -1 bad argument, -2 no memory. Disposing clears the pointer.
int ColorJudge_InitColorJudgeInfo(ColorJudgeInfo** info);
int ColorJudge_DisposeColorJudgeInfo(ColorJudgeInfo** info);

// Judges the pixels of an object unless the page's automatic colour mode is already fixed
// (state 4): kind 4 at 24 bits, or kind 11 at 1, 4 or 8 bits through its palette of
// three bytes an entry; strictly when the job asks so, else vaguely. A colour object
// makes the page colour. While fewColor is active the pixels are counted into it.
// 0, or -1 when the object cannot be judged (state 4).
int ColorJudge_JudgeObjectColor(ColorJudgeInfo* state, FewColorInfo* fewColor, INIDRIVER* ctx, LPCBYTE pixels,
                                DWORD width, DWORD height, LPCBYTE palette, DWORD paletteEntries,
                                DWORD colorKind, DWORD bits);
// Whether a text or graphics colour is gray: with the reuse flag a state of 1 or 2 is the
// answer; else 24-bit kind 4 pixels are judged strictly. 1 colour, 2 gray, -1 otherwise.
int ColorJudge_JudgeObjectColorForGrayH(const ColorJudgeInfo* state, LPCBYTE pixels, DWORD width,
                                        DWORD height, DWORD colorKind, DWORD bits, DWORD reuse);

// The three bytes are equal.
bool ColorJudge_IsStrictGray(BYTE r, BYTE g, BYTE b);
// Within 5 of the average of the three bytes (2 from an average of 192 up).
bool ColorJudge_IsVagueGray(BYTE r, BYTE g, BYTE b);
