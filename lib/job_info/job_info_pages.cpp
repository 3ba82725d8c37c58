// The comment's page list: blocks of entries that grow by a fixed count.
#include "job_info/job_info_pages.h"

#include <algorithm>
#include <cstring>

#include "qdlib/qdlib_memory.h"

namespace {

// Keeps page entries in blocks reached through a table, so growth touches at most the last block
// and the table. IJ_aInit and IJ_aAppend both get room from l_addRoom, and IJ_aAppend then hands
// out the next entry and records it as current. Lookups walk the blocks by their used counts.
// Growth can move the last block's entries, so entry pointers fetched before an append may go
// stale.
constexpr DWORD kBlockLimit = DWORD(IJ_PAGE_BLOCK_ENTRIES);

IJ_PageEntry* l_newEntries(DWORD n) {
    return static_cast<IJ_PageEntry*>(qdlib_MemAlloc(SIZE_T(n) * sizeof(IJ_PageEntry)));
}

// Adds room for n entries: the last block is enlarged up to the block limit and the
// rest goes into new blocks. Everything is allocated before anything changes, so a
// failure leaves the list as it was.
bool l_addRoom(IJ_PageList* list, DWORD n) {
    // A growth count of 0 therefore makes a list of fixed size: once it is full, IJ_aAppend
    // returns 0.
    if (n == 0 || list->capacity > 0xFFFFFFFFu - n)
        return false;
    IJ_PageBlock* last = list->blockCount > 0 ? &list->blocks[list->blockCount - 1] : nullptr;
    const DWORD enlarge = last != nullptr ? std::min(n, kBlockLimit - last->capacity) : 0;
    const DWORD rest = n - enlarge;
    // Rounds up. With 1700 entries in the last block and n = 200, 77 enlarge it to 1777 and the
    // other 123 need one new block.
    const DWORD newBlocks = (rest + kBlockLimit - 1) / kBlockLimit;

    IJ_PageEntry* enlarged = nullptr;
    if (enlarge > 0 && (enlarged = l_newEntries(last->capacity + enlarge)) == nullptr)
        return false;
    IJ_PageBlock* table = list->blocks;
    const DWORD slots = std::max(list->blockSlots, list->blockCount + newBlocks);
    if (slots > list->blockSlots) {
        table = static_cast<IJ_PageBlock*>(qdlib_MemAlloc(SIZE_T(slots) * sizeof(IJ_PageBlock)));
        if (table == nullptr) {
            qdlib_MemFree(enlarged);
            return false;
        }
        if (list->blockCount > 0)
            std::memcpy(table, list->blocks, list->blockCount * sizeof(IJ_PageBlock));
    }
    DWORD made = 0;
    for (; made < newBlocks; ++made) {
        // Only the final block can be short: a rest of 4000 gives 1777, 1777 and 446.
        const DWORD size = std::min(kBlockLimit, rest - made * kBlockLimit);
        IJ_PageBlock& block = table[list->blockCount + made];
        block = {l_newEntries(size), size, 0};
        if (block.entries == nullptr)
            break;
    }
    if (made < newBlocks) {
        for (DWORD i = 0; i < made; ++i)
            qdlib_MemFree(table[list->blockCount + i].entries);
        if (table != list->blocks)
            qdlib_MemFree(table);
        qdlib_MemFree(enlarged);
        return false;
    }

    if (enlarged != nullptr) {
        // Goes through table, not last: last points into the old table, which is freed below when
        // a larger one was made, and the change would be lost with it.
        IJ_PageBlock& block = table[list->blockCount - 1];
        std::memcpy(enlarged, block.entries, block.used * sizeof(IJ_PageEntry));
        qdlib_MemFree(block.entries);
        block.entries = enlarged;
        block.capacity += enlarge;
    }
    if (table != list->blocks) {
        qdlib_MemFree(list->blocks);
        list->blocks = table;
        list->blockSlots = slots;
    }
    list->blockCount += newBlocks;
    list->capacity += n;
    return true;
}

} // namespace

BOOL IJ_aInit(IJ_PageList* list, DWORD initial, DWORD growth) {
    if (list == nullptr)
        return FALSE;
    *list = {};
    // The list was overwritten without freeing anything, so one already in use must go through
    // IJ_aEnd first.
    list->growth = growth;
    return initial == 0 || l_addRoom(list, initial) ? TRUE : FALSE;
}

void IJ_aEnd(IJ_PageList* list) {
    if (list == nullptr)
        return;
    for (DWORD i = 0; i < list->blockCount; ++i)
        qdlib_MemFree(list->blocks[i].entries);
    qdlib_MemFree(list->blocks);
    *list = {};
}

DWORD IJ_aAppend(IJ_PageList* list) {
    if (list == nullptr || list->count == 0xFFFFFFFFu)
        return 0;
    if (list->count == list->capacity && !l_addRoom(list, list->growth))
        return 0;
    // Blocks before the current one are full; the free entry is in it or after it.
    DWORD b = list->currentNumber != 0 ? list->currentBlock : 0;
    // Ends inside the table because count is now below capacity, so some block has a free entry.
    while (list->blocks[b].used == list->blocks[b].capacity)
        ++b;
    IJ_PageBlock& block = list->blocks[b];
    list->currentBlock = b;
    list->currentIndex = block.used++;
    list->currentNumber = ++list->count;
    return list->currentNumber;
}

const IJ_PageEntry* IJ_aGetEntry(const IJ_PageList* list, DWORD number) {
    if (list == nullptr || number == 0 || number > list->count)
        return nullptr;
    // With a full first block, page 1800 starts as index 1799 and becomes index 22 of the second
    // block.
    DWORD index = number - 1;
    for (DWORD b = 0; b < list->blockCount; ++b) {
        if (index < list->blocks[b].used)
            return &list->blocks[b].entries[index];
        index -= list->blocks[b].used;
    }
    return nullptr;
}

IJ_PageEntry* IJ_aGetEntry(IJ_PageList* list, DWORD number) {
    return const_cast<IJ_PageEntry*>(IJ_aGetEntry(static_cast<const IJ_PageList*>(list), number));
}

IJ_PageEntry* IJ_aGetCurrent(IJ_PageList* list) {
    if (list == nullptr || list->currentNumber == 0)
        return nullptr;
    return &list->blocks[list->currentBlock].entries[list->currentIndex];
}
