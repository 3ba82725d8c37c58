// The fresh pages of a large block mapped beside the work that fills it
// (kavplat_memory.h).
#include "kavplat_memory.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Blocks below this size fill faster than a thread starts and maps them.
constexpr SIZE_T kMappingMinBytes = SIZE_T(16) << 20;
// A huge page: each step maps one where the block has them.
constexpr uintptr_t kMappingStep = uintptr_t(2) << 20;
constexpr uintptr_t kPage = 4096;

} // namespace

struct KAVPLAT_PAGE_MAPPING {
    std::atomic<bool> stop{false};
    std::thread thread;
};

KAVPLAT_API KAVPLAT_PAGE_MAPPING* WINAPI KavPlat_StartPageMapping(void* block, SIZE_T size) {
    if (block == nullptr || size < kMappingMinBytes)
        return nullptr;
    // The whole pages inside the block; the partial ones at its ends are the owner's.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kPage - 1);
    auto* mapping = new (std::nothrow) KAVPLAT_PAGE_MAPPING;
    if (mapping == nullptr)
        return nullptr;
    try {
        mapping->thread = std::thread([mapping, start, end] {
            // Steps on huge-page boundaries, from the end; the populate only maps what is
            // missing (writable, its bytes as they are), so pages the owner reached first
            // cost it nothing but a look.
            uintptr_t top = end;
            while (top > start && !mapping->stop.load(std::memory_order_relaxed)) {
                uintptr_t bottom = (top - 1) & ~(kMappingStep - 1);
                if (bottom < start)
                    bottom = start;
                if (::madvise(reinterpret_cast<void*>(bottom), top - bottom, MADV_POPULATE_WRITE) != 0)
                    return; // a kernel without it, or memory short: the owner maps them
                top = bottom;
            }
        });
    } catch (const std::system_error&) {
        delete mapping;
        return nullptr;
    }
    return mapping;
}

KAVPLAT_API void WINAPI KavPlat_EndPageMapping(KAVPLAT_PAGE_MAPPING* mapping) {
    if (mapping == nullptr)
        return;
    mapping->stop.store(true, std::memory_order_relaxed);
    mapping->thread.join();
    delete mapping;
}
