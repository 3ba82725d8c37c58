// Engine memory as a kernel-mode driver sees it: EngAllocMem/EngFreeMem, with a live
// count per tag and a hook that fails the n-th allocation, for leak and failure tests.
#include <cstring>
#include <unordered_map>

#include "base/base_internal.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"

namespace {

// Uninitialised engine memory is filled with this byte, so that a read of memory
// the driver never wrote shows up as a recognisable pattern instead of zeros.
constexpr int kUninitialisedFill = 0xA5;

struct EngineBlocks {
    std::mutex lock;
    kavplat::base::BlockTable table;
    // Tag of each live block (keyed like the table: disguised addresses) and the
    // live count of each tag.
    std::unordered_map<uintptr_t, ULONG> tagOf;
    std::unordered_map<ULONG, DWORD> liveByTag;
    DWORD live = 0;
    DWORD calls = 0;    // EngAllocMem calls so far
    DWORD failCall = 0; // the call number that fails; 0: none
};
// Never destroyed: other static destructors may still free memory at exit.
EngineBlocks& engine_blocks() {
    static EngineBlocks* blocks = new EngineBlocks;
    return *blocks;
}

uintptr_t disguised(const void* p) {
    return reinterpret_cast<uintptr_t>(p) ^ ~uintptr_t(0);
}

} // namespace

KAVPLAT_API PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    EngineBlocks& blocks = engine_blocks();
    {
        std::lock_guard<std::mutex> guard(blocks.lock);
        ++blocks.calls;
        if (blocks.failCall != 0 && blocks.calls == blocks.failCall) {
            blocks.failCall = 0;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    // A ULONG size is always below the size limit: only the test hooks can refuse it.
    void* p = kavplat::base::new_block(MemSize);
    if (p == nullptr)
        return nullptr;
    std::memset(p, (Flags & FL_ZERO_MEMORY) ? 0 : kUninitialisedFill, MemSize);
    std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.table.add(p, MemSize);
    blocks.tagOf[disguised(p)] = Tag;
    ++blocks.liveByTag[Tag];
    ++blocks.live;
    return p;
}

KAVPLAT_API void APIENTRY EngFreeMem(PVOID Mem) {
    if (Mem == nullptr)
        return;
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    // A pointer that is not an engine block is left alone rather than freed.
    if (!blocks.table.remove(Mem))
        return;
    auto it = blocks.tagOf.find(disguised(Mem));
    if (it != blocks.tagOf.end()) {
        --blocks.liveByTag[it->second];
        blocks.tagOf.erase(it);
    }
    --blocks.live;
    kavplat::base::host_free(Mem);
}

KAVPLAT_API DWORD KavPlat_EngineLiveBlocks(ULONG tag) {
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (tag == 0)
        return blocks.live;
    auto it = blocks.liveByTag.find(tag);
    return it == blocks.liveByTag.end() ? 0 : it->second;
}

KAVPLAT_API void KavPlat_FailEngineAllocation(DWORD n) {
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.failCall = n == 0 ? 0 : blocks.calls + n;
}

KAVPLAT_API DWORD KavPlat_EngineAllocations(void) {
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    return blocks.calls;
}
