// Allocation for the blocks the library hands out (see qdlib_memory.h).
//
// User mode: global memory (GPTR), whose size GlobalSize tells.
// Kernel mode: engine memory. The engine has no size query and keeps its blocks apart
// from global memory, so the sizes of the blocks handed out here are kept in a table
// of our own. A block stays a plain engine block (no header in front of it), so code
// of the graphics library that frees it with EngFreeMem directly still frees it; only
// its size entry then lingers until qdlib_MemAlloc hands out that address again.
#include "qdlib/qdlib_memory.h"

#ifdef KAV_KERNEL

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>

#include "winapi/engine.h"

namespace {

constexpr ULONG kEngineTag = 0x6c64716b; // "kqdl" as the engine shows it

// Block sizes by address. Addresses are kept disguised, so that the table does not
// make a block a caller lost look reachable to the leak checker.
struct SizeTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, SIZE_T> sizes;
};
// Never destroyed: static destructors of other modules may still free blocks at exit.
SizeTable& size_table() {
    static SizeTable* table = new SizeTable;
    return *table;
}
uintptr_t key_of(LPCVOID block) {
    return reinterpret_cast<uintptr_t>(block) ^ ~uintptr_t(0);
}

} // namespace

LPVOID qdlib_MemAlloc(SIZE_T bytes) {
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    LPVOID block = EngAllocMem(FL_ZERO_MEMORY, static_cast<ULONG>(bytes), kEngineTag);
    if (block == nullptr)
        return nullptr;
    SizeTable& table = size_table();
    try {
        std::lock_guard<std::mutex> guard(table.lock);
        table.sizes[key_of(block)] = bytes;
    } catch (const std::bad_alloc&) {
        EngFreeMem(block);
        return nullptr;
    }
    return block;
}

void qdlib_MemFree(LPVOID block) {
    if (block == nullptr)
        return;
    SizeTable& table = size_table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        table.sizes.erase(key_of(block));
    }
    EngFreeMem(block);
}

SIZE_T qdlib_MemSize(LPCVOID block) {
    if (block == nullptr)
        return 0;
    SizeTable& table = size_table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sizes.find(key_of(block));
    return it == table.sizes.end() ? 0 : it->second;
}

#else

LPVOID qdlib_MemAlloc(SIZE_T bytes) {
    return GlobalAlloc(GPTR, bytes);
}

void qdlib_MemFree(LPVOID block) {
    if (block != nullptr)
        GlobalFree(block);
}

SIZE_T qdlib_MemSize(LPCVOID block) {
    if (block == nullptr)
        return 0;
    return GlobalSize(const_cast<LPVOID>(block));
}

#endif
