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

void l_freeKept(INIDRIVER* ctx) {
    if (ctx->pKeptBlock != nullptr)
        HeapFree(ctx->hHeap, 0, ctx->pKeptBlock);
    ctx->pKeptBlock = nullptr;
}

// The kept block when it holds bytes; one too small is freed, so that it never lives
// beside the new block that replaces it.
void* l_takeKept(INIDRIVER* ctx, SIZE_T bytes) {
    if (ctx->pKeptBlock == nullptr || bytes < TVKOBJ_KEPT_BYTES)
        return nullptr;
    if (HeapSize(ctx->hHeap, 0, ctx->pKeptBlock) < bytes) {
        l_freeKept(ctx);
        return nullptr;
    }
    void* block = ctx->pKeptBlock;
    ctx->pKeptBlock = nullptr;
    return block;
}

// Bytes of a block of each pool class, header included.
constexpr SIZE_T kPoolBytes[TVKOBJ_POOL_CLASSES] = {64, 128, 256, 512};

// The smallest class that holds bytes, or TVKOBJ_POOL_CLASSES.
UINT l_poolClass(SIZE_T bytes) {
    UINT c = 0;
    while (c < TVKOBJ_POOL_CLASSES && kPoolBytes[c] < bytes)
        ++c;
    return c;
}

// A block with its header zeroed; its payload too unless the caller fills it (zero
// false), which lets a large part take the kept block. A small block comes from the
// job's record pool when its class has one.
TVKOBJHEADER_MEM* l_allocBlock(INIDRIVER* ctx, DWORD size, bool zero = true) {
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
    void* block = zero ? nullptr : l_takeKept(ctx, bytes);
    const DWORD flags = zero ? HEAP_ZERO_MEMORY : 0;
    if (block == nullptr)
        block = HeapAlloc(ctx->hHeap, flags, bytes);
    // Short of memory: the kept block goes, and what the image link holds goes on.
    if (block == nullptr && ctx->pKeptBlock != nullptr) {
        l_freeKept(ctx);
        block = HeapAlloc(ctx->hHeap, flags, bytes);
    }
    if (block == nullptr && VUQSpool_IsHolding(ctx) && VUQSpoolFlush(ctx) != 0)
        block = HeapAlloc(ctx->hHeap, flags, bytes);
    auto* header = static_cast<TVKOBJHEADER_MEM*>(block);
    if (header != nullptr && !zero)
        *header = TVKOBJHEADER_MEM{};
    if (header != nullptr && c < TVKOBJ_POOL_CLASSES)
        header->bPoolClass = BYTE(c + 1);
    return header;
}

// A small block back to its pool class while the class has room; a large one kept when
// it is larger than the kept one; else to the heap.
void l_freeBlock(INIDRIVER* ctx, TVKOBJHEADER_MEM* block) {
    const UINT c = UINT(block->bPoolClass) - 1;
    TVKOBJPOOL& pool = ctx->recordPool;
    if (block->bPoolClass != 0 && c < TVKOBJ_POOL_CLASSES && pool.awCount[c] < TVKOBJ_POOL_DEPTH) {
        block->pNext = pool.apFree[c];
        pool.apFree[c] = block;
        ++pool.awCount[c];
        return;
    }
    if (SIZE_T(block->dwLength) + sizeof(TVKOBJHEADER_MEM) >= TVKOBJ_KEPT_BYTES) {
        if (ctx->pKeptBlock == nullptr ||
            HeapSize(ctx->hHeap, 0, ctx->pKeptBlock) < HeapSize(ctx->hHeap, 0, block)) {
            l_freeKept(ctx);
            ctx->pKeptBlock = block;
            return;
        }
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

namespace {

LPBYTE l_allocMore(INIDRIVER* ctx, LPBYTE payload, DWORD size, bool zero) {
    if (payload == nullptr)
        return nullptr;
    TVKOBJHEADER_MEM* last = TVKObjHeader(payload);
    while (last->pNext != nullptr)
        last = last->pNext;
    TVKOBJHEADER_MEM* block = l_allocBlock(ctx, size, zero);
    if (block == nullptr)
        return nullptr;
    block->dwLength = size;
    block->pPrev = last;
    last->pNext = block;
    return l_payloadOf(block);
}

} // namespace

LPBYTE TVKAllocMore(INIDRIVER* ctx, LPBYTE payload, DWORD size) {
    return l_allocMore(ctx, payload, size, true);
}

LPBYTE TVKAllocPart(INIDRIVER* ctx, LPBYTE payload, DWORD size) {
    return l_allocMore(ctx, payload, size, false);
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
