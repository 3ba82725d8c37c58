// The attribute cache: the only way out for record objects. It drops repeated state
// records of a page and calls each record's output operation.
#pragma once

#include "winapi/windows.h"

struct INIDRIVER;

// Non-zero on success. The cache owns the record from here on.
BOOL CGSPutObject(INIDRIVER* ctx, LPBYTE payload);
// Empty the slots at a page start / when page storing stops (records are not freed).
void cgs_init_atPage(INIDRIVER* ctx);
void cgs_dispose_atPage(INIDRIVER* ctx);
// Glyph definitions of "DL"/"DH": bit 22 of the first big-endian u32 marks a bitmap.
BOOL bIsBmpFont(LPCBYTE definition, DWORD size);
// Compresses a bitmap glyph in place when a compression library is loaded; the record's
// glyph-byte count at countField is rewritten with it. 0 success or unchanged.
WORD wCmpBmpFont(INIDRIVER* ctx, LPBYTE definition, DWORD size, LPBYTE countField);
