// The attribute cache's state of the current page, held by the job context. Data only,
// so that the context can hold it without the cache's operations.
#pragma once

#include "winapi/windows.h"

// Slots 0-17 of the state (slot 6 is never used); attribute_cache.h gives their kinds.
#define CGS_SLOT_COUNT 18u
// Bytes of the last "AV" palette that the state keeps.
#define CGS_PALETTE_KEPT 768u

struct AttributeCacheState {
    LPBYTE apSlots[CGS_SLOT_COUNT];       // the last state record of each kind on the page
    BYTE abLastPalette[CGS_PALETTE_KEPT]; // up to CGS_PALETTE_KEPT bytes of the last "AV" palette
    WORD wLastPaletteLength;              // its full length (it may be longer than the copy kept)
    SHORT sLastPaletteId;
    BYTE bLastPaletteKind;
    BOOL bLastPaletteValid; // an "AV" was written on this page
};
