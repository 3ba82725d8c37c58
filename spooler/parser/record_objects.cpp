// Record objects on the job heap: allocation with one retry after the image-link queue
// is flushed, extension blocks, freeing of a whole chain, and _PutData.
#include <cstddef>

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

// A block with its header zeroed; its payload too unless the caller fills it (zero
// false), which lets a large part take the kept block.
TVKOBJHEADER_MEM* l_allocBlock(INIDRIVER* ctx, DWORD size, bool zero = true) {
    if (ctx == nullptr || ctx->hHeap == nullptr || size > PARSER_MAX_PAYLOAD)
        return nullptr;
    const SIZE_T bytes = sizeof(TVKOBJHEADER_MEM) + SIZE_T(size);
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
    if (block != nullptr && !zero)
        *static_cast<TVKOBJHEADER_MEM*>(block) = TVKOBJHEADER_MEM{};
    return static_cast<TVKOBJHEADER_MEM*>(block);
}

// Frees a block, or keeps it when it is large and larger than the kept one.
void l_freeBlock(INIDRIVER* ctx, TVKOBJHEADER_MEM* block) {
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
