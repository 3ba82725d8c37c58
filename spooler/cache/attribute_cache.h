// The attribute cache: the only way out for record objects. It drops repeated state
// records of a page and calls each record's output operation.
#pragma once

#include "cache/attribute_cache_state.h"
#include "winapi/windows.h"

struct INIDRIVER;

// Slots 0-17 of the state (slot 6 is never used, CGS_SLOT_COUNT); GetAttrID's other
// answers.
#define CGS_NOT_CACHED 18u
#define CGS_COLOR_OTHER_TARGET 19u // "AM"/"AN"/"AO"/"AP" and float forms, target neither 1 nor 2
#define CGS_BACK_OTHER_TARGET 20u  // "AQ", target neither 1 nor 2
#define CGS_SLOT_COLOR_STROKE 10u
#define CGS_SLOT_COLOR_FILL 11u
#define CGS_SLOT_BACK_STROKE 12u
#define CGS_SLOT_BACK_FILL 13u
#define CGS_SLOT_ROP 9u

// Non-zero on success. The cache owns the record from here on.
BOOL CGSPutObject(INIDRIVER* ctx, LPBYTE payload);
// Keeps the record in slot n (0-20, see GetAttrID) unless it equals the one there, and
// writes it when it is kept; non-zero on success.
BOOL CGSPutAttrObject(INIDRIVER* ctx, LPBYTE payload, UINT slot);
// The slot of a record, 0-20.
UINT GetAttrID(LPBYTE payload);
// True when the new record equals the one held (NULL: never equal).
BOOL IsSameAttr(LPBYTE held, LPBYTE candidate);
// Copies of a record with its header values, payload and variable parts; NULL when the
// job heap is short.
LPBYTE MakeCopyHatchPatternObj(INIDRIVER* ctx, LPBYTE payload);
LPBYTE MakeCopyMaskPatternObj(INIDRIVER* ctx, LPBYTE payload);
LPBYTE MakeCopyMaskPatternFObj(INIDRIVER* ctx, LPBYTE payload);
LPBYTE MakeCopyRasterPatternObj(INIDRIVER* ctx, LPBYTE payload);
LPBYTE MakeCopyRasterPatternFObj(INIDRIVER* ctx, LPBYTE payload);
// Empty the slots at a page start / when page storing stops; the records they held are
// freed, as nothing else refers to them. The page start also forgets the last palette
// and the current raster operation.
void cgs_init_atPage(INIDRIVER* ctx);
void cgs_dispose_atPage(INIDRIVER* ctx);

// Glyph definitions of "DL"/"DH": bit 22 of the first big-endian u32 marks a bitmap.
BOOL bIsBmpFont(LPCBYTE definition, DWORD size);
// Compresses a bitmap glyph in place when a compression library is loaded; the record's
// glyph-byte count at countField (u32, stream byte order) is rewritten with it.
// 0 success or unchanged.
WORD wCmpBmpFont(INIDRIVER* ctx, LPBYTE definition, DWORD size, LPBYTE countField);
// The head rule of a compressed bitmap glyph: the first u32 of the head, given the
// original first u32 and the compressed size of the bits. Bits 22-31 stay, bit 25 is
// set, and bits 0-21 hold the 18-byte head plus the compressed bits rounded up to a
// multiple of 4.
DWORD cgs_CompressedGlyphHead(DWORD first, DWORD compressedSize);
