// The fresh pages of a large block mapped beside the work that fills it
// (kavplat_memory.h).
#include "kavplat_memory.h"

#include "base/base_internal.h"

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
constexpr uintptr_t kMappingStep = kavplat::base::kHugePageBytes;
constexpr uintptr_t kPage = 4096;

// Whether every page of [bottom, top) (at most a step) is mapped already, by the owner or
// by an earlier use of a kept block: a populate would only walk them, one by one where
// they are 4 KiB pages.
bool l_allMapped(uintptr_t bottom, uintptr_t top) {
    unsigned char in[kMappingStep / kPage];
    if (::mincore(reinterpret_cast<void*>(bottom), top - bottom, in) != 0)
        return false;
    for (uintptr_t i = 0; i < (top - bottom) / kPage; ++i)
        if ((in[i] & 1) == 0)
            return false;
    return true;
}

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
            // Steps on huge-page boundaries, from the end. The populate only maps what is
            // missing (writable, its bytes as they are); a step whose pages are all in
            // already (the owner's, or a kept block's) is only looked at, since walking
            // them costs more where they are 4 KiB pages. The first whole step that comes
            // dear (the kernel had no cheap huge page left) leaves the rest of the block
            // to 4 KiB pages.
            bool declined = false;
            uintptr_t top = end;
            while (top > start && !mapping->stop.load(std::memory_order_relaxed)) {
                uintptr_t bottom = (top - 1) & ~(kMappingStep - 1);
                if (bottom < start)
                    bottom = start;
                if (l_allMapped(bottom, top)) {
                    top = bottom;
                    continue;
                }
                const double before = kavplat::base::thread_cpu_ms();
                if (::madvise(reinterpret_cast<void*>(bottom), top - bottom, MADV_POPULATE_WRITE) != 0)
                    return; // a kernel without it, or memory short: the owner maps them
                if (!declined && top - bottom == kMappingStep &&
                    !kavplat::base::huge_page_was_cheap(kavplat::base::thread_cpu_ms() - before)) {
                    kavplat::base::decline_huge_pages(start, bottom);
                    declined = true;
                }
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
