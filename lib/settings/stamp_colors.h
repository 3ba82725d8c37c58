// The stamp colour table: the seven colours a stamp's text may take, with the selection
// value that chooses each.
#pragma once

#include "winapi/windows.h"

#ifndef RGB
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#endif
typedef DWORD COLORREF;

#define CDM_STAMP_COLOR_COUNT 7
extern const COLORREF cdmStampColorTbl[CDM_STAMP_COLOR_COUNT];
extern const WORD cdmStampSelectTbl[CDM_STAMP_COLOR_COUNT + 1];
// With index 0-6 the colour of that row; with index -1 the row of the selection value.
// 1 found, 0 not.
int cdmStampColorGet(WORD selection, COLORREF* color, int index);
