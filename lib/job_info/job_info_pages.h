// The page list of the job information comment: one entry per printed page, numbered
// from 1, held in blocks of at most 64,000 bytes so that a long job never needs one
// large block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi/windows.h"

#define IJ_PAGE_SIZE_CHARS 15u     // paper size text, without its NUL
#define IJ_PAGE_BLOCK_BYTES 64000u // a block never passes this
#define IJ_PAGE_BLOCK_ENTRIES (IJ_PAGE_BLOCK_BYTES / sizeof(IJ_PageEntry))

// One printed page.
struct IJ_PageEntry {
    uint32_t colorMode;                // index in the page colour-mode words
    int32_t colors;                    // colour count; written only when 0 or more
    uint32_t inTray;                   // input tray code of the printer
    uint32_t orientation;              // never set in this system
    uint32_t position;                 // never set in this system
    char size[IJ_PAGE_SIZE_CHARS + 1]; // NUL-terminated
};
static_assert(sizeof(IJ_PageEntry) == 36 && offsetof(IJ_PageEntry, size) == 20);
static_assert(IJ_PAGE_BLOCK_ENTRIES == 1777);

struct IJ_PageBlock {
    IJ_PageEntry* entries; // zero-filled when made
    DWORD capacity;        // at most IJ_PAGE_BLOCK_ENTRIES
    DWORD used;
};

// Blocks fill in order: every block before the one being filled is full.
struct IJ_PageList {
    IJ_PageBlock* blocks;
    DWORD blockCount;
    DWORD blockSlots; // room in the table of blocks
    DWORD growth;     // entries added whenever the list is full
    DWORD count;      // entries used in all
    DWORD capacity;   // entries in all blocks
    // The current entry: its number (0 = none), block and index in the block.
    DWORD currentNumber;
    DWORD currentBlock;
    DWORD currentIndex;
};

// Makes an empty list with room for `initial` entries; FALSE when out of memory (the
// list is then empty and needs no IJ_aEnd).
BOOL IJ_aInit(IJ_PageList* list, DWORD initial, DWORD growth);
// Frees every block; the list is empty afterwards.
void IJ_aEnd(IJ_PageList* list);
// Takes the next free entry, growing the list by its growth count when it is full, and
// makes it current. Its number, or 0 when no room can be had.
DWORD IJ_aAppend(IJ_PageList* list);
// The entry of a page number, or NULL outside 1 to the count.
IJ_PageEntry* IJ_aGetEntry(IJ_PageList* list, DWORD number);
const IJ_PageEntry* IJ_aGetEntry(const IJ_PageList* list, DWORD number);
// The current entry, or NULL before the first append.
IJ_PageEntry* IJ_aGetCurrent(IJ_PageList* list);
