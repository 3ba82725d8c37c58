// The job-data record of the graphics library and its growable page-information array.
#include "stream_writers/page_store_record.h"

#include <cstring>

#include "pdev/kernel_services.h"
#include "winapi/engine.h"

namespace {

// Both factors must be nonzero: a zero growth would leave variableArray_expand unable to add room.
// The first block holds growth items, and the fields are set after the allocation succeeds, so a
// failure leaves the array as it was.
int variableArray_create(VariableArray* array, WORD itemSize, WORD growth) {
    if (itemSize == 0 || growth == 0)
        return -1;
    array->items = static_cast<BYTE*>(NTKernel_MAlloc(size_t(itemSize) * growth));
    if (array->items == nullptr)
        return -1;
    array->capacity = growth;
    array->itemSize = itemSize;
    array->growth = growth;
    return 0;
}

// Clearing the whole struct leaves items NULL, so a second release frees nothing.
void variableArray_release(VariableArray* array) {
    if (array->items != nullptr)
        EngFreeMem(array->items);
    *array = {};
}

// Capacity + growth items, the old ones kept and the new ones zero; the capacity is a
// 16-bit count, so an expansion past 65535 items fails.
int variableArray_expand(VariableArray* array) {
    // The sum is taken in 32 bits so that it can't wrap: 65530 items and a growth of 10 give
    // 65540, which is refused.
    const DWORD capacity = DWORD(array->capacity) + array->growth;
    if (capacity > 0xFFFFu)
        return -1;
    BYTE* items = static_cast<BYTE*>(MEMREALLOC(array->items, size_t(array->capacity) * array->itemSize,
                                                size_t(capacity) * array->itemSize));
    if (items == nullptr)
        return -1;
    // The block may have moved, so a pointer got from variableArray_item before an expansion must
    // not be used after it.
    array->items = items;
    array->capacity = WORD(capacity);
    return 0;
}

BYTE* variableArray_item(VariableArray* array, DWORD index) {
    return array->items + size_t(index) * array->itemSize;
}

// The item index of a page of the store; -1 outside the array.
long l_pageIndex(const JobData* state, WORD page, DWORD size) {
    // The test against firstPage comes before the subtraction below, which would otherwise wrap to
    // a huge index.
    if (!state->pageStoreInUse || page < state->firstPage || size != state->pageInfo.itemSize)
        return -1;
    // The bound is the capacity, not storedCount: with firstPage 5 and capacity 4, pages 5 to 8
    // are accepted whether stored yet or not.
    const DWORD index = DWORD(page) - state->firstPage;
    return index < state->pageInfo.capacity ? long(index) : -1;
}

} // namespace

// Sets no field itself: jobData_disable and jobData_page_startToUse read the flags, so they rely
// on the memory coming back zeroed.
JobData* jobData_enable() {
    return static_cast<JobData*>(NTKernel_MAlloc(sizeof(JobData)));
}

// Ends the page store before freeing the record, since the item array is a separate block. The
// pointer is dead afterwards.
int jobData_disable(JobData* state) {
    if (state == nullptr)
        return -1;
    if (state->opened)
        jobData_close(state, 0);
    const int result = state->pageStoreInUse ? jobData_page_endToUse(state) : 0;
    EngFreeMem(state);
    return result;
}

int jobData_open(JobData* state, HANDLE printer) {
    if (state == nullptr || printer == nullptr)
        return -1;
    state->printer = printer;
    state->opened = TRUE;
    return 0;
}

// Leaves the page store alone and succeeds on a record that isn't open; the flag argument is
// ignored.
int jobData_close(JobData* state, int) {
    if (state == nullptr)
        return -1;
    state->printer = nullptr;
    state->opened = FALSE;
    return 0;
}

int jobData_page_startToUse(JobData* state, WORD firstPage, WORD itemSize, WORD growth) {
    // A second start is refused while the store is in use, as it would overwrite the pointer to
    // the first array.
    if (state == nullptr || state->pageStoreInUse)
        return -1;
    if (variableArray_create(&state->pageInfo, itemSize, growth) != 0)
        return -1;
    state->firstPage = firstPage;
    state->storedCount = 0;
    state->storing = FALSE;
    state->pageStoreInUse = TRUE;
    return 0;
}

int jobData_page_endToUse(JobData* state) {
    if (state == nullptr || !state->pageStoreInUse)
        return -1;
    variableArray_release(&state->pageInfo);
    state->pageStoreInUse = FALSE;
    state->storing = FALSE;
    state->storedCount = 0;
    return 0;
}

// Pages are stored strictly in sequence, one at a time: with firstPage 3 and two pages stored,
// page 5 alone is accepted and gets index 2.
int jobData_page_startToStore(JobData* state, WORD page) {
    if (state == nullptr || !state->pageStoreInUse || state->storing)
        return -1;
    if (DWORD(page) != DWORD(state->firstPage) + state->storedCount)
        return -1;
    const DWORD index = state->storedCount;
    if (index >= state->pageInfo.capacity && variableArray_expand(&state->pageInfo) != 0)
        return -1;
    // Wipes anything set for this page earlier, so page information belongs after this call.
    std::memset(variableArray_item(&state->pageInfo, index), 0, state->pageInfo.itemSize);
    state->storing = TRUE;
    return 0;
}

int jobData_page_endToStore(JobData* state) {
    if (state == nullptr || !state->storing)
        return -1;
    state->storing = FALSE;
    // The page counts as stored from here on, and the next startToStore expects the page after it.
    ++state->storedCount;
    return 0;
}

int jobData_page_setPageInfo(JobData* state, WORD page, DWORD size, const void* item) {
    if (state == nullptr || item == nullptr)
        return -1;
    const long index = l_pageIndex(state, page, size);
    if (index < 0)
        return -1;
    // l_pageIndex has checked that size equals the item size, so the copy stays within one item.
    std::memcpy(variableArray_item(&state->pageInfo, DWORD(index)), item, size);
    return 0;
}

int jobData_page_getPageInfo(JobData* state, WORD page, DWORD size, void* item) {
    if (state == nullptr || item == nullptr)
        return -1;
    const long index = l_pageIndex(state, page, size);
    if (index < 0)
        return -1;
    std::memcpy(item, variableArray_item(&state->pageInfo, DWORD(index)), size);
    return 0;
}
