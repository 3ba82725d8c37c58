// Global memory, private heaps and the allocation-failure hook that all of the
// platform's allocators ask.
//
// Every global block is fixed: the HGLOBAL is the block's address. Each allocator
// keeps a table of its live blocks, so that sizes are exact and a pointer that is
// not ours (callers ask the size of arbitrary pointers) fails cleanly.
#include <atomic>
#include <ctime>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "base/base_internal.h"
#include "kavplat_memory.h"
#include "winapi/memory.h"
#include "winapi/kavplat.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kavplat {

namespace {
struct FailureHook {
    std::mutex lock;
    // Written under the lock; read without it first, so that an allocation of a process
    // whose hook is not armed takes no lock.
    std::atomic<bool> armed{false};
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
    if (!hook.armed.load(std::memory_order_acquire))
        return false;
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

namespace {

// Blocks of this size and more ask the kernel for huge pages: the fresh memory of a page's
// image then costs a few dozen faults, each mapping 2 MiB, instead of one per 4 KiB.
constexpr SIZE_T kHugeBlockBytes = SIZE_T(4) << 20;

// What the test hook makes every huge page cost, in microseconds; negative: measured.
std::atomic<LONG> g_hugePageCostUs{-1};

// Only advice. The block's first huge page is mapped at once (its bytes as they are) and
// timed: when it came dear, the rest of the block takes 4 KiB pages, which then cost less.
// A free huge page is cheap when the kernel has one ready; it is dear when the kernel must
// first compact memory for it, or when the machine's host must first map it again (a
// virtual machine hands its free 2 MiB blocks back to its host after a while).
void advise_huge_pages(void* p, SIZE_T size) {
    if (p == nullptr || size < kHugeBlockBytes)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHugePageBytes - 1);
    if (end <= start)
        return;
    auto* first = reinterpret_cast<void*>(start);
    auto* rest = reinterpret_cast<void*>(start + kHugePageBytes);
    const SIZE_T restBytes = end - start - kHugePageBytes;
    ::madvise(first, kHugePageBytes, MADV_HUGEPAGE);
    const double before = thread_cpu_ms();
    const bool mapped = ::madvise(first, kHugePageBytes, MADV_POPULATE_WRITE) == 0;
    // A kernel that cannot map ahead leaves its cost unknown: the advice stands.
    const bool cheap = !mapped || huge_page_was_cheap(thread_cpu_ms() - before);
    if (restBytes != 0)
        ::madvise(rest, restBytes, cheap ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

} // namespace

double thread_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

bool huge_page_was_cheap(double cpuMs) {
    const LONG fixed = g_hugePageCostUs.load(std::memory_order_relaxed);
    if (fixed >= 0)
        cpuMs = double(fixed) / 1e3;
    return cpuMs <= kCheapHugePageMs;
}

void decline_huge_pages(uintptr_t start, uintptr_t end) {
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_NOHUGEPAGE);
}

void* host_alloc(SIZE_T size) {
    void* p = std::malloc(size ? size : 1);
    advise_huge_pages(p, size);
    return p;
}
void* host_realloc(void* p, SIZE_T size) {
    void* moved = std::realloc(p, size ? size : 1);
    advise_huge_pages(moved, size);
    return moved;
}
void host_free(void* p) {
    std::free(p);
}

bool may_allocate(SIZE_T size) {
    if (size > kMaxBlockSize || allocation_fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

void* new_block(SIZE_T size) {
    if (!may_allocate(size))
        return nullptr;
    void* p = host_alloc(size);
    if (p == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

void* resize_block(BlockTable& table, void* p, SIZE_T oldSize, SIZE_T newSize, bool zeroGrowth) {
    // The table forgets the old address before the host may free it.
    table.remove(p);
    void* moved = host_realloc(p, newSize);
    if (moved == nullptr) {
        // The old block stays valid, as on Windows.
        table.add(p, oldSize);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (zeroGrowth && newSize > oldSize)
        std::memset(static_cast<BYTE*>(moved) + oldSize, 0, newSize - oldSize);
    return moved;
}

void BlockTable::free_all() {
    for (auto& [k, size] : blocks_)
        host_free(address(k));
    blocks_.clear();
}

} // namespace base
} // namespace kavplat

KAVPLAT_API void WINAPI KavPlat_SetHugePageCost(LONG microseconds) {
    kavplat::base::g_hugePageCostUs.store(microseconds < 0 ? -1 : microseconds, std::memory_order_relaxed);
}

KAVPLAT_API void KavPlat_FailAllocations(DWORD successes, DWORD failures) {
    kavplat::FailureHook& hook = kavplat::failure_hook();
    std::lock_guard<std::mutex> guard(hook.lock);
    hook.successes = successes;
    hook.failures = failures;
    hook.armed = failures != 0;
}

using kavplat::base::BlockTable;
using kavplat::base::may_allocate;
using kavplat::base::new_block;
using kavplat::base::resize_block;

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

// Whether p is a live global block, with its size; sets ERROR_INVALID_HANDLE when not.
bool find_global(LPCVOID p, SIZE_T& size) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (!blocks.table.size_of(p, size)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

} // namespace

KAVPLAT_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    void* p = new_block(dwBytes);
    if (p == nullptr)
        return nullptr;
    if (uFlags & GMEM_ZEROINIT)
        std::memset(p, 0, dwBytes);
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.table.add(p, dwBytes);
    return p;
}

KAVPLAT_API DWORD KavPlat_LiveGlobalBlocks(void) {
    GlobalBlocks& blocks = global_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    return DWORD(blocks.table.count());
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
    // A fixed block shrinks in place: its address stays what the caller holds.
    if (dwBytes > oldSize || (uFlags & GMEM_MOVEABLE)) {
        p = resize_block(blocks.table, hMem, oldSize, dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
        if (p == nullptr)
            return nullptr;
    }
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
    SIZE_T size = 0;
    return find_global(hMem, size) ? size : 0;
}

KAVPLAT_API LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    SIZE_T size = 0;
    return find_global(hMem, size) ? hMem : nullptr;
}

KAVPLAT_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    SIZE_T size = 0;
    return find_global(hMem, size) ? TRUE : FALSE;
}

KAVPLAT_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    SIZE_T size = 0;
    return find_global(pMem, size) ? const_cast<LPVOID>(pMem) : nullptr;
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

// The live heap of a handle; NULL with ERROR_INVALID_HANDLE when there is none.
Heap* checked_heap(Heaps& all, HANDLE hHeap) {
    Heap* heap = find_heap(all, hHeap);
    if (heap == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return heap;
}

// Size of a live block of the heap; false with ERROR_INVALID_PARAMETER when p is not one.
bool heap_block_size(const Heap& heap, LPCVOID p, SIZE_T& size) {
    if (!heap.blocks.size_of(p, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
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
    Heap* heap = checked_heap(all, hHeap);
    if (heap == nullptr)
        return nullptr;
    if (!heap_has_room(*heap, 0, dwBytes)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* p = new_block(dwBytes);
    if (p == nullptr)
        return nullptr;
    if (dwFlags & HEAP_ZERO_MEMORY)
        std::memset(p, 0, dwBytes);
    heap->blocks.add(p, dwBytes);
    heap->used += dwBytes;
    return p;
}

KAVPLAT_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
    Heaps& all = heaps();
    std::lock_guard<std::mutex> guard(all.lock);
    Heap* heap = checked_heap(all, hHeap);
    if (heap == nullptr)
        return nullptr;
    SIZE_T oldSize = 0;
    if (!heap_block_size(*heap, lpMem, oldSize))
        return nullptr;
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
        p = resize_block(heap->blocks, lpMem, oldSize, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
        if (p == nullptr)
            return nullptr;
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
    Heap* heap = checked_heap(all, hHeap);
    if (heap == nullptr)
        return FALSE;
    if (lpMem == nullptr)
        return TRUE;
    SIZE_T size = 0;
    if (!heap->blocks.take(lpMem, size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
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
