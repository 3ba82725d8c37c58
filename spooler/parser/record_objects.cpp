// Record objects on the job heap (large parts in global memory, left to the next job):
// allocation with one retry after the image-link queue is flushed, extension blocks,
// freeing of a whole chain, and _PutData.
#include <cstddef>
#include <cstring>
#include <new>

#include "color/color_conv.h"
#include "compress/image_compression.h"
#include "context/inidriver.h"
#include "output/job_output.h"
#include "parser/parse_table.h"
#include "parser/record_object.h"

namespace {

// bPoolClass of a large part's block, which is global memory rather than the heap's.
constexpr BYTE kLargeBlock = 0xFF;

bool l_isLarge(const void* block) {
    return static_cast<const TVKOBJHEADER_MEM*>(block)->bPoolClass == kLargeBlock;
}

SIZE_T l_blockBytes(INIDRIVER* ctx, void* block) {
    return l_isLarge(block) ? GlobalSize(block) : HeapSize(ctx->hHeap, 0, block);
}

// A large block the job no longer holds: freed during the job, so that it never lives
// beside the block that replaces it; left to the next job of the process at its end.
void l_dropLarge(INIDRIVER* ctx, void* block, bool jobEnds) {
    std::erase(ctx->largeBlocks, block);
    if (jobEnds)
        ImageComp_KeepSpare(static_cast<LPBYTE>(block));
    else
        GlobalFree(block);
}

void l_releaseBlock(INIDRIVER* ctx, void* block) {
    if (l_isLarge(block))
        l_dropLarge(ctx, block, false);
    else
        HeapFree(ctx->hHeap, 0, block);
}

void l_freeKept(INIDRIVER* ctx) {
    if (ctx->pKeptBlock != nullptr)
        l_releaseBlock(ctx, ctx->pKeptBlock);
    ctx->pKeptBlock = nullptr;
}

// The kept block when it holds bytes; one too small is freed, so that it never lives
// beside the new block that replaces it.
void* l_takeKept(INIDRIVER* ctx, SIZE_T bytes) {
    if (ctx->pKeptBlock == nullptr || bytes < TVKOBJ_KEPT_BYTES)
        return nullptr;
    if (l_blockBytes(ctx, ctx->pKeptBlock) < bytes) {
        l_freeKept(ctx);
        return nullptr;
    }
    void* block = ctx->pKeptBlock;
    ctx->pKeptBlock = nullptr;
    return block;
}

// A large part's block: one an earlier job left, else fresh global memory; NULL when
// memory is short.
void* l_newLarge(INIDRIVER* ctx, SIZE_T bytes) {
    void* block = ImageComp_TakeSpare(bytes);
    if (block == nullptr)
        block = GlobalAlloc(GMEM_FIXED, bytes);
    if (block == nullptr)
        return nullptr;
    try {
        ctx->largeBlocks.push_back(block);
    } catch (const std::bad_alloc&) {
        GlobalFree(block);
        return nullptr;
    }
    static_cast<TVKOBJHEADER_MEM*>(block)->bPoolClass = kLargeBlock;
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
    const bool large = !zero && bytes >= TVKOBJ_KEPT_BYTES;
    const auto fresh = [&] {
        return large ? l_newLarge(ctx, bytes) : HeapAlloc(ctx->hHeap, zero ? HEAP_ZERO_MEMORY : 0, bytes);
    };
    void* block = zero ? nullptr : l_takeKept(ctx, bytes);
    if (block == nullptr)
        block = fresh();
    // Short of memory: the kept block goes, and what the image link holds goes on.
    if (block == nullptr && ctx->pKeptBlock != nullptr) {
        l_freeKept(ctx);
        block = fresh();
    }
    if (block == nullptr && VUQSpool_IsHolding(ctx) && VUQSpoolFlush(ctx) != 0)
        block = fresh();
    auto* header = static_cast<TVKOBJHEADER_MEM*>(block);
    if (header != nullptr && !zero) {
        const BYTE kind = header->bPoolClass;
        *header = TVKOBJHEADER_MEM{};
        header->bPoolClass = kind == kLargeBlock ? kLargeBlock : 0;
    }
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
        if (ctx->pKeptBlock == nullptr || l_blockBytes(ctx, ctx->pKeptBlock) < l_blockBytes(ctx, block)) {
            l_freeKept(ctx);
            ctx->pKeptBlock = block;
            return;
        }
    }
    l_releaseBlock(ctx, block);
}

LPBYTE l_payloadOf(TVKOBJHEADER_MEM* header) {
    return reinterpret_cast<LPBYTE>(header) + sizeof(TVKOBJHEADER_MEM);
}

} // namespace

// Payloads follow the header at an 8-byte boundary.
static_assert(sizeof(TVKOBJHEADER_MEM) % 8 == 0);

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

void TVKReleaseLarge(INIDRIVER* ctx) {
    ctx->pKeptBlock = nullptr;
    while (!ctx->largeBlocks.empty())
        l_dropLarge(ctx, ctx->largeBlocks.back(), true);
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
