// Global memory, private heaps and the allocation-failure hook that all of the
// platform's allocators ask.
//
// Every global block is fixed: the HGLOBAL is the block's address. Each allocator
// keeps a table of its live blocks, so that sizes are exact and a pointer that is
// not ours (callers ask the size of arbitrary pointers) fails cleanly.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "base/base_internal.h"
#include "winapi/memory.h"
#include "winapi/kavplat.h"

namespace kavplat {

namespace {
struct FailureHook {
    std::mutex lock;
    bool armed = false;
    DWORD successes = 0;
    DWORD failures = 0;
};
// The process-wide objects below are never destroyed: other static destructors
// may still free memory while the process ends.
FailureHook& failure_hook() {
    static FailureHook* hook = new FailureHook;
    return *hook;
}
} // namespace

bool allocation_fails() {
    FailureHook& hook = failure_hook();
    std::lock_guard<std::mutex> guard(hook.lock);
    if (!hook.armed)
        return false;
    if (hook.successes > 0) {
        --hook.successes;
        return false;
    }
    if (hook.failures > 0) {
        if (--hook.failures == 0)
            hook.armed = false; // the failures are spent: normal again
        return true;
    }
    hook.armed = false;
    return false;
}

namespace base {

void* host_alloc(SIZE_T size) {
    return std::malloc(size ? size : 1);
}
void* host_realloc(void* p, SIZE_T size) {
    return std::realloc(p, size ? size : 1);
}
void host_free(void* p) {
    std::free(p);
}

void BlockTable::free_all() {
    for (auto& [k, size] : blocks_)
        host_free(address(k));
    blocks_.clear();
}

} // namespace base
} // namespace kavplat

KAVPLAT_API void KavPlat_FailAllocations(DWORD successes, DWORD failures) {
    kavplat::FailureHook& hook = kavplat::failure_hook();
    std::lock_guard<std::mutex> guard(hook.lock);
    hook.successes = successes;
    hook.failures = failures;
    hook.armed = failures != 0;
}

using kavplat::base::BlockTable;
using kavplat::base::kMaxBlockSize;

// ---- global memory ------------------------------------------------------------------

namespace {

struct GlobalBlocks {
    std::mutex lock;
    BlockTable table;
};
GlobalBlocks& global_blocks() {
    static GlobalBlocks* blocks = new GlobalBlocks;
    return *blocks;
}

// Whether a new block of `size` bytes may be handed out (size limit and test hook);
// sets ERROR_NOT_ENOUGH_MEMORY when not.
bool may_allocate(SIZE_T size) {
    if (size > kMaxBlockSize || kavplat::allocation_fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

} // namespace

KAVPLAT_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    if (!may_allocate(dwBytes))
        return nullptr;
    void* p = kavplat::base::host_alloc(dwBytes);
    if (p == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (uFlags & GMEM_ZEROINIT)
        std::memset(p, 0, dwBytes);
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.table.add(p, dwBytes);
    return p;
}

KAVPLAT_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    SIZE_T oldSize = 0;
    if (!blocks.table.size_of(hMem, oldSize)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!may_allocate(dwBytes))
        return nullptr;
    void* p = hMem;
    if (dwBytes > oldSize || (uFlags & GMEM_MOVEABLE)) {
        // The table forgets the old address before the host may free it.
        blocks.table.remove(hMem);
        p = kavplat::base::host_realloc(hMem, dwBytes);
        if (p == nullptr) {
            // The old block stays valid, as on Windows.
            blocks.table.add(hMem, oldSize);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // A fixed block shrinks in place: its address stays what the caller holds.
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > oldSize)
        std::memset(static_cast<BYTE*>(p) + oldSize, 0, dwBytes - oldSize);
    blocks.table.add(p, dwBytes);
    return p;
}

KAVPLAT_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    if (hMem == nullptr)
        return nullptr;
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (!blocks.table.remove(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    kavplat::base::host_free(hMem);
    return nullptr;
}

KAVPLAT_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    SIZE_T size = 0;
    if (!blocks.table.size_of(hMem, size)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return size;
}

KAVPLAT_API LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (!blocks.table.contains(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return hMem;
}

KAVPLAT_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (!blocks.table.contains(hMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

KAVPLAT_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (!blocks.table.contains(pMem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<LPVOID>(pMem);
}

// ---- private heaps ------------------------------------------------------------------

namespace {

struct Heap {
    SIZE_T maximum = 0; // 0: the heap grows as needed
    SIZE_T used = 0;    // bytes in live blocks
    BlockTable blocks;
};

// All heaps behind one lock: a heap handle is checked against the set of live
// heaps before it is used, so a destroyed or foreign handle fails cleanly.
struct Heaps {
    std::mutex lock;
    std::unordered_map<HANDLE, std::unique_ptr<Heap>> live;
};
Heaps& heaps() {
    static Heaps* h = new Heaps;
    return *h;
}

Heap* find_heap(Heaps& all, HANDLE hHeap) {
    auto it = all.live.find(hHeap);
    return it == all.live.end() ? nullptr : it->second.get();
}

bool heap_has_room(const Heap& heap, SIZE_T oldSize, SIZE_T newSize) {
    return heap.maximum == 0 || heap.used - oldSize + newSize <= heap.maximum;
}

} // namespace

KAVPLAT_API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
    (void)flOptions;
    if (dwMaximumSize != 0 && dwInitialSize > dwMaximumSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto heap = std::make_unique<Heap>();
    heap->maximum = dwMaximumSize;
    HANDLE h = heap.get();
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    all.live.emplace(h, std::move(heap));
    return h;
}

KAVPLAT_API BOOL WINAPI HeapDestroy(HANDLE hHeap) {
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    auto it = all.live.find(hHeap);
    if (it == all.live.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    it->second->blocks.free_all();
    all.live.erase(it);
    return TRUE;
}

KAVPLAT_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    Heap* heap = find_heap(all, hHeap);
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!heap_has_room(*heap, 0, dwBytes) || !may_allocate(dwBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = kavplat::base::host_alloc(dwBytes);
    if (p == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (dwFlags & HEAP_ZERO_MEMORY)
        std::memset(p, 0, dwBytes);
    heap->blocks.add(p, dwBytes);
    heap->used += dwBytes;
    return p;
}

KAVPLAT_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    Heap* heap = find_heap(all, hHeap);
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    SIZE_T oldSize = 0;
    if (!heap->blocks.size_of(lpMem, oldSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!heap_has_room(*heap, oldSize, dwBytes) || !may_allocate(dwBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = lpMem;
    if (dwBytes > oldSize) {
        if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        heap->blocks.remove(lpMem);
        p = kavplat::base::host_realloc(lpMem, dwBytes);
        if (p == nullptr) {
            heap->blocks.add(lpMem, oldSize);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (dwFlags & HEAP_ZERO_MEMORY)
            std::memset(static_cast<BYTE*>(p) + oldSize, 0, dwBytes - oldSize);
    }
    // A smaller block stays where it is.
    heap->blocks.add(p, dwBytes);
    heap->used = heap->used - oldSize + dwBytes;
    return p;
}

KAVPLAT_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
    (void)dwFlags;
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    Heap* heap = find_heap(all, hHeap);
    if (heap == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpMem == nullptr)
        return TRUE;
    SIZE_T size = 0;
    if (!heap->blocks.size_of(lpMem, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    heap->blocks.remove(lpMem);
    heap->used -= size;
    kavplat::base::host_free(lpMem);
    return TRUE;
}

KAVPLAT_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
    (void)dwFlags;
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    Heap* heap = find_heap(all, hHeap);
    SIZE_T size = 0;
    if (heap == nullptr || !heap->blocks.size_of(lpMem, size)) {
        SetLastError(heap == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return static_cast<SIZE_T>(-1);
    }
    return size;
}
