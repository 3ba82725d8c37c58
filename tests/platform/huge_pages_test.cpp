// Large blocks and huge pages: a block of 4 MiB and more maps its first huge page at once
// and leaves the rest of it to 4 KiB pages when that one came dear; the page mapping of a
// block does the same from the first dear huge page it meets. The pages a block takes
// are read back from the kernel's view of the process (/proc/self/smaps).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "kavplat_memory.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;
constexpr LONG kCheapUs = 0, kDearUs = 5000;

// Puts the cost of huge pages back to measured however the test ends.
struct CostReset {
    ~CostReset() { KavPlat_SetHugePageCost(-1); }
};

// What the kernel says of the mapping that holds the address.
struct Mapping {
    bool found = false;
    bool huge = false;   // advised to take huge pages
    bool noHuge = false; // advised not to
    unsigned long hugeKb = 0;
};

Mapping l_mappingAt(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    Mapping m;
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(' ') > line.find('-')) {
            if (m.found)
                break;
            inside = lo <= at && at < hi;
            m.found = inside;
            continue;
        }
        if (!inside)
            continue;
        unsigned long kb = 0;
        if (std::sscanf(line.c_str(), "AnonHugePages: %lu kB", &kb) == 1)
            m.hugeKb = kb;
        if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) {
                m.huge = m.huge || flag == "hg";
                m.noHuge = m.noHuge || flag == "nh";
            }
        }
    }
    return m;
}

bool l_hugePagesKnown() {
    return ::access("/sys/kernel/mm/transparent_hugepage/enabled", R_OK) == 0;
}

uintptr_t l_firstHugePage(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
}

BYTE l_byteAt(size_t i) {
    return BYTE(i * 13 + i / 5003 + 1);
}

size_t l_wrongBytes(const BYTE* block, size_t size) {
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i)
        wrong += block[i] != l_byteAt(i);
    return wrong;
}

// Each allocator's large block: its first huge page asked for and mapped, the rest asked
// for huge pages when that one came cheap and for 4 KiB pages when it came dear; its bytes
// what the allocator promises, and what its owner writes.
TEST(HugePages, ALargeBlockTakesHugePagesOnlyWhenItsFirstOneCameCheap) {
    if (!l_hugePagesKnown())
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    CostReset reset;
    enum Kind { Global, HeapBlock, Engine };
    struct Case {
        Kind kind;
        LONG costUs;
    };
    constexpr size_t kSize = (size_t(24) << 20) + 4321;
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    for (const Case c : {Case{Global, kCheapUs}, Case{Global, kDearUs}, Case{HeapBlock, kCheapUs},
                         Case{HeapBlock, kDearUs}, Case{Engine, kCheapUs}, Case{Engine, kDearUs}}) {
        SCOPED_TRACE(testing::Message() << "allocator " << int(c.kind) << ", cost " << c.costUs << " us");
        KavPlat_SetHugePageCost(c.costUs);
        BYTE* block = nullptr;
        BYTE fill = 0;
        if (c.kind == Global)
            block = static_cast<BYTE*>(GlobalAlloc(GPTR, kSize));
        else if (c.kind == HeapBlock)
            block = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kSize));
        else {
            block = static_cast<BYTE*>(EngAllocMem(0, ULONG(kSize), 0x6B766174));
            fill = 0xA5;
        }
        ASSERT_NE(block, nullptr);
        size_t unfilled = 0;
        for (size_t i = 0; i < kSize; ++i)
            unfilled += block[i] != fill;
        EXPECT_EQ(unfilled, 0u);
        for (size_t i = 0; i < kSize; ++i)
            block[i] = l_byteAt(i);

        const uintptr_t first = l_firstHugePage(block);
        const Mapping head = l_mappingAt(reinterpret_cast<void*>(first));
        const Mapping rest = l_mappingAt(reinterpret_cast<void*>(first + kHuge));
        ASSERT_TRUE(head.found && rest.found);
        EXPECT_TRUE(head.huge && !head.noHuge);
        if (c.costUs == kCheapUs) {
            EXPECT_TRUE(rest.huge && !rest.noHuge);
        } else {
            EXPECT_TRUE(rest.noHuge && !rest.huge);
            EXPECT_EQ(rest.hugeKb, 0u) << "every byte written, none in a huge page";
        }
        EXPECT_EQ(l_wrongBytes(block, kSize), 0u);
        if (c.kind == Global)
            EXPECT_EQ(GlobalFree(block), nullptr);
        else if (c.kind == HeapBlock)
            EXPECT_TRUE(HeapFree(heap, 0, block));
        else
            EngFreeMem(block);
    }
    EXPECT_TRUE(HeapDestroy(heap));
}

// A large block grown to another place keeps its bytes whichever pages its new place
// takes (its first huge page is mapped over the bytes moved there), and its growth is
// zeroed when asked.
TEST(HugePages, AGrownLargeBlockKeepsItsBytes) {
    CostReset reset;
    constexpr size_t kOld = (size_t(9) << 20) + 77, kNew = (size_t(30) << 20) + 5;
    for (const LONG costUs : {kCheapUs, kDearUs}) {
        SCOPED_TRACE(testing::Message() << "cost " << costUs << " us");
        KavPlat_SetHugePageCost(costUs);
        auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kOld));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < kOld; ++i)
            block[i] = l_byteAt(i);
        auto* grown = static_cast<BYTE*>(GlobalReAlloc(block, kNew, GMEM_MOVEABLE | GMEM_ZEROINIT));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(l_wrongBytes(grown, kOld), 0u);
        size_t notZero = 0;
        for (size_t i = kOld; i < kNew; ++i)
            notZero += grown[i] != 0;
        EXPECT_EQ(notZero, 0u);
        EXPECT_EQ(GlobalFree(grown), nullptr);
    }
}

// The mapping of a block that came cheap at first: from the first dear huge page it maps,
// the rest of the block below it is left to 4 KiB pages; while huge pages stay cheap, the
// block keeps asking for them. The bytes are the owner's either way.
TEST(HugePages, TheMappingLeavesTheRestToSmallPagesFromTheFirstDearHugePage) {
    if (!l_hugePagesKnown())
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    CostReset reset;
    constexpr size_t kSize = (size_t(40) << 20) + 999;
    for (const LONG costUs : {kCheapUs, kDearUs}) {
        SCOPED_TRACE(testing::Message() << "cost " << costUs << " us");
        KavPlat_SetHugePageCost(kCheapUs);
        auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kSize));
        ASSERT_NE(block, nullptr);
        const uintptr_t first = l_firstHugePage(block);
        std::memset(block, 0, first + kHuge - reinterpret_cast<uintptr_t>(block));
        KavPlat_SetHugePageCost(costUs);
        KAVPLAT_PAGE_MAPPING* mapping = KavPlat_StartPageMapping(block, kSize);
        ASSERT_NE(mapping, nullptr);
        // The mapping goes from the block's end to its start; once the page after the
        // first huge page is in, it has met every huge page but the first.
        auto* second = reinterpret_cast<BYTE*>(first + kHuge);
        for (;;) {
            unsigned char in = 0;
            ASSERT_EQ(::mincore(second, 4096, &in), 0);
            if ((in & 1) != 0)
                break;
            ::usleep(1000);
        }
        KavPlat_EndPageMapping(mapping);
        for (size_t i = 0; i < kSize; ++i)
            block[i] = l_byteAt(i);
        const Mapping low = l_mappingAt(second);
        ASSERT_TRUE(low.found);
        if (costUs == kCheapUs)
            EXPECT_TRUE(low.huge && !low.noHuge);
        else
            EXPECT_TRUE(low.noHuge && !low.huge);
        EXPECT_EQ(l_wrongBytes(block, kSize), 0u);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

} // namespace
