// The fresh pages of a large block mapped by a helper thread, from the block's end
// towards its start, while its owner fills it from the start: the kernel's zero-filling
// of tens of megabytes (a page's decoded pixels, the spooler side's copy of them, the
// JPEG coefficients) then runs beside the work that fills the block instead of in it.
// The block's bytes are never changed.
#pragma once

#include "winapi/windows.h"

typedef struct KAVPLAT_PAGE_MAPPING KAVPLAT_PAGE_MAPPING;

// Starts mapping the whole pages of the block; NULL (nothing started) for a block under
// 16 MiB, whose owner fills it faster than a thread starts, or when no thread can be had.
// The block must outlive the mapping.
KAVPLAT_API KAVPLAT_PAGE_MAPPING* WINAPI KavPlat_StartPageMapping(void* block, SIZE_T size);
// Stops the mapping where it is and joins its thread; takes NULL too.
KAVPLAT_API void WINAPI KavPlat_EndPageMapping(KAVPLAT_PAGE_MAPPING* mapping);

// Test hook: every huge page of a large block is taken to cost this many microseconds of
// CPU to map, in place of its measure (negative: measured again), so that a test sees
// both ways a block may take whatever the machine's memory holds. Blocks of 4 MiB and
// more (global memory, heaps, engine memory) ask for huge pages and time the first one
// they get: a dear one (over 1 ms) leaves the rest of the block to 4 KiB pages; the
// thread of KavPlat_StartPageMapping does the same from the first dear huge page it maps.
KAVPLAT_API void WINAPI KavPlat_SetHugePageCost(LONG microseconds);
