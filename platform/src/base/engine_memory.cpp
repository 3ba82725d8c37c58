// Engine memory as a kernel-mode driver sees it: EngAllocMem/EngFreeMem.
#include <cstring>

#include "base/base_internal.h"
#include "winapi/engine.h"

namespace {

// Uninitialised engine memory is filled with this byte, so that a read of memory
// the driver never wrote shows up as a recognisable pattern instead of zeros.
constexpr int kUninitialisedFill = 0xA5;

struct EngineBlocks {
    std::mutex lock;
    kavplat::base::BlockTable table;
};
// Never destroyed: other static destructors may still free memory at exit.
EngineBlocks& engine_blocks() {
    static EngineBlocks* blocks = new EngineBlocks;
    return *blocks;
}

} // namespace

KAVPLAT_API PVOID APIENTRY EngAllocMem(ULONG Flags, ULONG MemSize, ULONG Tag) {
    (void)Tag;
    // A ULONG size is always below the size limit: only the test hook can refuse it.
    void* p = kavplat::base::new_block(MemSize);
    if (p == nullptr)
        return nullptr;
    std::memset(p, (Flags & FL_ZERO_MEMORY) ? 0 : kUninitialisedFill, MemSize);
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    blocks.table.add(p, MemSize);
    return p;
}

KAVPLAT_API void APIENTRY EngFreeMem(PVOID Mem) {
    if (Mem == nullptr)
        return;
    EngineBlocks& blocks = engine_blocks();
    std::lock_guard<std::mutex> guard(blocks.lock);
    // A pointer that is not an engine block is left alone rather than freed.
    if (blocks.table.remove(Mem))
        kavplat::base::host_free(Mem);
}
