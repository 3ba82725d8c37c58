// The printer glyph cache: a mirror of the printer's glyph memory that decides where a
// new glyph goes, remembers which glyph lies where, and chooses what is overwritten when
// the memory is full. The printer is never told of evictions: a new registration simply
// overwrites what lay at its address.
#pragma once

#include "winapi/windows.h"

// Return codes.
#define FTS_OK 0
#define FTS_NO_CACHE 1
#define FTS_NO_MEMORY 2
#define FTS_NO_ROOM 4
#define FTS_NOT_FOUND 5

#define FTS_GRANULE 64u

#define FTS_MODE_ESTIMATE 0
#define FTS_MODE_PUT 1

// One region of the glyph memory. A block whose three keys are 0 holds no glyph. The
// font key is the font's whole unique id, so that two fonts whose ids share their low
// 16 bits never share a glyph.
struct FtsBlock {
    DWORD address; // byte offset in the glyph memory, a multiple of 64
    DWORD size;    // a multiple of 64
    DWORD fontKey;
    WORD charKey;
    BYTE kindKey;
    FtsBlock* towardLru; // the next less recently used block
    FtsBlock* towardMru; // the next more recently used block
    // The lookup index: the next block of the same bucket that holds a glyph, and the
    // block's place in the recency order (higher is more recent).
    FtsBlock* nextInBucket;
    long long recency;
};

// Buckets of the lookup index of the blocks that hold a glyph.
#define FTS_BUCKETS 256u

// The blocks partition [0, capacity) without gaps or overlaps; all of them, free or
// used, are in one list ordered by recency.
struct FtsCache {
    DWORD capacity; // rounded down to a multiple of 64
    FtsBlock* mru;
    FtsBlock* lru;
    // The blocks that hold a glyph by their keys, so that a lookup does not walk the
    // recency list; the recency of the newest and of the oldest block.
    FtsBlock* buckets[FTS_BUCKETS];
    long long newest, oldest;
};

// A new cache of the capacity in *cache: 0, or 2 without memory (*cache then NULL).
WORD fts_init(FtsCache** cache, DWORD capacity);
// Frees every block and the control: 0, or 4 without a cache.
WORD fts_release(FtsCache* cache);
// The address of a glyph: 0 found (it becomes the most recently used), 5 not found,
// 1 without a cache.
WORD fts_get_char(FtsCache* cache, WCHAR character, DWORD fontKey, BYTE kind, DWORD* address);
// Mode 0: where a glyph of size bytes would go; mode 1: enters it there. 0 with the
// address, 4 when it can never fit (or without a cache), 2 without memory. The move
// list is always empty: registered glyphs are never relocated.
WORD fts_regist_char(FtsCache* cache, WCHAR character, DWORD fontKey, BYTE kind, DWORD* address,
                     DWORD* moveCount, DWORD size, int mode);
