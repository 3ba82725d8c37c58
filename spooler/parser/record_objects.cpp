// Record objects on the job heap: allocation with one retry after the image-link queue
// is flushed, extension blocks, freeing of a whole chain, and _PutData.
#include <cstddef>
#include <cstring>

#include "color/color_conv.h"
#include "context/inidriver.h"
#include "output/job_output.h"
#include "parser/parse_table.h"
#include "parser/record_object.h"

namespace {

// Bytes of a block of each pool class, header included.
constexpr SIZE_T kPoolBytes[TVKOBJ_POOL_CLASSES] = {64, 128, 256, 512};

// The smallest class that holds bytes, or TVKOBJ_POOL_CLASSES.
UINT l_poolClass(SIZE_T bytes) {
    UINT c = 0;
    while (c < TVKOBJ_POOL_CLASSES && kPoolBytes[c] < bytes)
        ++c;
    return c;
}

TVKOBJHEADER_MEM* l_allocBlock(INIDRIVER* ctx, DWORD size) {
    if (ctx == nullptr || ctx->hHeap == nullptr || size > PARSER_MAX_PAYLOAD)
        return nullptr;
    SIZE_T bytes = sizeof(TVKOBJHEADER_MEM) + SIZE_T(size);
    const UINT c = l_poolClass(bytes);
    if (c < TVKOBJ_POOL_CLASSES) {
        TVKOBJPOOL& pool = ctx->recordPool;
        if (TVKOBJHEADER_MEM* kept = pool.apFree[c]) {
            pool.apFree[c] = kept->pNext;
            --pool.awCount[c];
            std::memset(static_cast<void*>(kept), 0, bytes);
            kept->bPoolClass = BYTE(c + 1);
            return kept;
        }
        bytes = kPoolBytes[c];
    }
    void* block = HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, bytes);
    if (block == nullptr && VUQSpool_IsHolding(ctx) && VUQSpoolFlush(ctx) != 0)
        block = HeapAlloc(ctx->hHeap, HEAP_ZERO_MEMORY, bytes);
    auto* header = static_cast<TVKOBJHEADER_MEM*>(block);
    if (header != nullptr && c < TVKOBJ_POOL_CLASSES)
        header->bPoolClass = BYTE(c + 1);
    return header;
}

// A block back to its pool class while the class has room, else to the heap.
void l_freeBlock(INIDRIVER* ctx, TVKOBJHEADER_MEM* block) {
    const UINT c = UINT(block->bPoolClass) - 1;
    TVKOBJPOOL& pool = ctx->recordPool;
    if (block->bPoolClass != 0 && c < TVKOBJ_POOL_CLASSES && pool.awCount[c] < TVKOBJ_POOL_DEPTH) {
        block->pNext = pool.apFree[c];
        pool.apFree[c] = block;
        ++pool.awCount[c];
        return;
    }
    HeapFree(ctx->hHeap, 0, block);
}

LPBYTE l_payloadOf(TVKOBJHEADER_MEM* header) {
    return reinterpret_cast<LPBYTE>(header) + sizeof(TVKOBJHEADER_MEM);
}

} // namespace

// Payloads follow the header at an 8-byte boundary.
static_assert(sizeof(TVKOBJHEADER_MEM) % 8 == 0);

TVKOBJHEADER_MEM* TVKObjHeader(LPBYTE payload) {
    return reinterpret_cast<TVKOBJHEADER_MEM*>(payload - sizeof(TVKOBJHEADER_MEM));
}

LPBYTE TVKObjPart(LPBYTE payload, UINT i) {
    if (payload == nullptr || i >= TVKOBJ_MAX_PARTS)
        return nullptr;
    return TVKObjHeader(payload)->apParts[i];
}

LPBYTE TVKAllocObj(INIDRIVER* ctx, DWORD length, WORD opcode, TVKOutputOperation output) {
    TVKOBJHEADER_MEM* header = l_allocBlock(ctx, length);
    if (header == nullptr)
        return nullptr;
    header->dwLength = length;
    header->wOpcode = opcode;
    header->pfnOutput = output;
    return l_payloadOf(header);
}

LPBYTE TVKAllocMore(INIDRIVER* ctx, LPBYTE payload, DWORD size) {
    if (payload == nullptr)
        return nullptr;
    TVKOBJHEADER_MEM* last = TVKObjHeader(payload);
    while (last->pNext != nullptr)
        last = last->pNext;
    TVKOBJHEADER_MEM* block = l_allocBlock(ctx, size);
    if (block == nullptr)
        return nullptr;
    block->dwLength = size;
    block->pPrev = last;
    last->pNext = block;
    return l_payloadOf(block);
}

void TVKFreeObj(INIDRIVER* ctx, LPBYTE payload) {
    if (ctx == nullptr || payload == nullptr)
        return;
    TVKOBJHEADER_MEM* block = TVKObjHeader(payload);
    while (block != nullptr) {
        TVKOBJHEADER_MEM* next = block->pNext;
        l_freeBlock(ctx, block);
        block = next;
    }
}

BOOL _PutData(INIDRIVER* ctx, LPCVOID bytes, DWORD count) {
    return jobOutput_spool_write(ctx, count, bytes) == 0;
}
