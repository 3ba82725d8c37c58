// Global memory, private heaps, engine memory and the allocation-failure hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

// Compares byte by byte and stops at the first mismatch. With n of 0 it returns true without
// touching p, so the zero-sized cases below pass on their content check.
bool all_bytes(const void* p, SIZE_T n, BYTE value) {
    const auto* b = static_cast<const BYTE*>(p);
    for (SIZE_T i = 0; i < n; ++i)
        if (b[i] != value)
            return false;
    return true;
}

// Turns the allocation hook off again however the test ends.
struct HookReset {
    // A failed ASSERT returns from the test function early, and the destructor still runs then, so
    // failures left over from one test cannot reach the next test in the process.
    ~HookReset() { KavPlat_FailAllocations(0, 0); }
};

TEST(GlobalMemory, BlocksHaveTheirSizeAndZeroInitIsHonoured) {
    struct Case {
        UINT flags;
        SIZE_T size;
        bool zeroed;
    };
    // GPTR is GMEM_FIXED with GMEM_ZEROINIT and GHND is GMEM_MOVEABLE with GMEM_ZEROINIT. The last
    // two rows lack the zero flag, so nothing is expected of their contents.
    const Case cases[] = {
        {GPTR, 0, true},           {GPTR, 1, true},         {GPTR, 4096, true},        {GHND, 100, true},
        {GMEM_ZEROINIT, 33, true}, {GMEM_FIXED, 64, false}, {GMEM_MOVEABLE, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " size " << c.size);
        HGLOBAL h = GlobalAlloc(c.flags, c.size);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), c.size);
        if (c.zeroed) {
            EXPECT_TRUE(all_bytes(h, c.size, 0));
        }
        // Every block is fixed: the handle is the memory.
        EXPECT_EQ(GlobalLock(h), h);
        EXPECT_EQ(GlobalHandle(h), h);
        EXPECT_TRUE(GlobalUnlock(h));
        // Writes the full reported size, so a memory checker would notice a block shorter than
        // GlobalSize claims. The block of size 0 gets no write.
        std::memset(h, 0x5A, c.size);
        // GlobalFree returns null on success and the handle itself on failure.
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

// The handle is the address, so two live empty blocks at one address could not be told apart when
// one of them is freed.
TEST(GlobalMemory, ZeroSizedBlocksAreDistinct) {
    HGLOBAL a = GlobalAlloc(GPTR, 0);
    HGLOBAL b = GlobalAlloc(GPTR, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalFree(a), nullptr);
    EXPECT_EQ(GlobalFree(b), nullptr);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesTheGrowth) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(h, nullptr);
    std::memset(h, 0x5A, 16);
    // GMEM_MOVEABLE lets the block change its address, so h must not be used after this succeeds.
    // Bytes 0 to 15 keep 0x5A and the 4080 bytes after them must be zero.
    HGLOBAL grown = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(GlobalSize(grown), 4096u);
    EXPECT_TRUE(all_bytes(grown, 16, 0x5A));
    EXPECT_TRUE(all_bytes(static_cast<BYTE*>(grown) + 16, 4096 - 16, 0));

    // A fixed block shrinks where it is.
    HGLOBAL shrunk = GlobalReAlloc(grown, 8, 0);
    // Flags of 0 give no leave to move, so going from 4096 to 8 bytes has to return the same
    // address.
    EXPECT_EQ(shrunk, grown);
    EXPECT_EQ(GlobalSize(shrunk), 8u);
    EXPECT_TRUE(all_bytes(shrunk, 8, 0x5A));
    EXPECT_EQ(GlobalFree(shrunk), nullptr);
}

TEST(GlobalMemory, PointersThatAreNotOursFailWithoutBeingRead) {
    int onStack = 0;
    void* fromMalloc = std::malloc(32);
    HGLOBAL block = GlobalAlloc(GPTR, 64);
    ASSERT_NE(block, nullptr);
    // Only the start address of a block counts as its handle; 8 bytes into a live block is as
    // foreign as a stack address.
    void* inside = static_cast<BYTE*>(block) + 8;
    HGLOBAL freed = GlobalAlloc(GPTR, 16);
    ASSERT_EQ(GlobalFree(freed), nullptr);

    // No global block may be allocated between freeing the last one and the end of this loop, or
    // the address in freed could be handed out again and become valid. The address 0x10 would most
    // likely crash a lookup that reads memory in front of the pointer.
    const void* foreign[] = {&onStack, fromMalloc, inside, freed, reinterpret_cast<void*>(uintptr_t(0x10))};
    for (const void* p : foreign) {
        SCOPED_TRACE(p);
        HGLOBAL h = const_cast<void*>(p);
        // Clearing the last error first shows that the code checked below was set by this call and
        // is not left from the pointer before.
        SetLastError(0);
        EXPECT_EQ(GlobalSize(h), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(GlobalFree(h), h);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_FALSE(GlobalUnlock(h));
        EXPECT_EQ(GlobalHandle(p), nullptr);
        EXPECT_EQ(GlobalReAlloc(h, 128, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    // For GlobalFree a null handle gives null back, the same value as success.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    // The real block was not disturbed.
    EXPECT_EQ(GlobalSize(block), 64u);
    EXPECT_EQ(GlobalFree(block), nullptr);
    std::free(fromMalloc);
}

TEST(GlobalMemory, ImpossibleSizesFailInsteadOfAborting) {
    // The largest size wraps to a small number if bookkeeping bytes are added to it. Half of it
    // and 1 << 40, one tebibyte, do not wrap but are still too large to grant.
    for (SIZE_T size : {SIZE_T(-1), SIZE_T(-1) / 2, (SIZE_T(1) << 40)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalAlloc(GPTR, size), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    }
    HGLOBAL h = GlobalAlloc(GPTR, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalReAlloc(h, SIZE_T(-1), GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 8u); // the old block is still there
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, TheTableHoldsUpUnderThreads) {
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed as long as the vector is not
    // resized while they run. The slots are read after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<HGLOBAL> mine;
            for (int i = 0; i < 500; ++i) {
                // Sizes run from 1 to 300 and differ between threads at the same step: i = 2 gives
                // 15 for t = 0 and 18 for t = 3. A record mixed up between threads would show as a
                // wrong size.
                SIZE_T size = SIZE_T(1 + (i * 7 + t) % 300);
                HGLOBAL h = GlobalAlloc(GPTR, size);
                if (h == nullptr || GlobalSize(h) != size)
                    ++failures[t];
                mine.push_back(h);
                // Frees the oldest block at i = 0, 3, up to 498, which is 167 frees among 500
                // allocations. The other 333 stay live until the loop below, so the table grows
                // and shrinks at the same time.
                if (i % 3 == 0) {
                    if (GlobalFree(mine.front()) != nullptr)
                        ++failures[t];
                    mine.erase(mine.begin());
                }
            }
            for (HGLOBAL h : mine)
                if (GlobalFree(h) != nullptr)
                    ++failures[t];
        });
    }
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

TEST(PrivateHeap, AllocZeroSizeAndReAlloc) {
    // A maximum size of 0 makes a heap that can grow.
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto* p = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, p), 100u);
    EXPECT_TRUE(all_bytes(p, 100, 0));
    std::memset(p, 0x33, 100);

    // The block may move here, so p is dead once this succeeds. HEAP_ZERO_MEMORY applies to the
    // 900 added bytes only; the first 100 keep 0x33.
    auto* q = static_cast<BYTE*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 1000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), 1000u);
    EXPECT_TRUE(all_bytes(q, 100, 0x33));
    EXPECT_TRUE(all_bytes(q + 100, 900, 0));

    // In place only: shrinking works, growing fails and leaves the block alone.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 10), q);
    EXPECT_EQ(HeapSize(heap, 0, q), 10u);
    SetLastError(0);
    // A failed reallocation returns null but does not free q, which still has its 10 bytes and
    // must be freed by the caller.
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 5000), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapSize(heap, 0, q), 10u);

    EXPECT_TRUE(HeapFree(heap, 0, q));
    EXPECT_TRUE(HeapFree(heap, 0, nullptr));
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(PrivateHeap, BlocksOfAnotherHeapOrNoHeapAreRefused) {
    HANDLE a = HeapCreate(0, 0, 0);
    HANDLE b = HeapCreate(0, 0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void* p = HeapAlloc(a, 0, 16);
    ASSERT_NE(p, nullptr);
    int onStack = 0;

    // HeapSize reports failure as SIZE_T(-1), because 0 is a possible size of a real block.
    EXPECT_EQ(HeapSize(b, 0, p), SIZE_T(-1));
    EXPECT_FALSE(HeapFree(b, 0, p));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(HeapReAlloc(b, 0, p, 32), nullptr);
    EXPECT_EQ(HeapSize(a, 0, &onStack), SIZE_T(-1));
    EXPECT_FALSE(HeapFree(a, 0, &onStack));
    EXPECT_EQ(GlobalSize(p), 0u); // heap blocks are not global blocks

    // Handles that are not live heaps.
    EXPECT_EQ(HeapAlloc(&onStack, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HeapDestroy(&onStack));
    EXPECT_TRUE(HeapDestroy(b));
    // The second destroy finds a dead handle. No heap may be created between the two calls, since
    // it could be given the same handle value.
    EXPECT_FALSE(HeapDestroy(b));
    EXPECT_EQ(HeapAlloc(b, 0, 16), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // The refused calls through heap b left the block in a untouched. Destroying a then frees p as
    // well.
    EXPECT_EQ(HeapSize(a, 0, p), 16u);
    EXPECT_TRUE(HeapDestroy(a));
}

// Nothing is freed by hand here: the leak checker reports the blocks if HeapDestroy
// does not free them.
TEST(PrivateHeap, DestroyFreesEveryBlockStillInTheHeap) {
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    for (int i = 0; i < 200; ++i) {
        void* p = HeapAlloc(heap, 0, SIZE_T(16 + i));
        ASSERT_NE(p, nullptr);
        // Every tenth block, 20 of the 200, grows to over 4096 bytes and may move. The new address
        // is dropped, so only the heap's own record can free it; a record that kept the old
        // address would leak or free wrongly.
        if (i % 10 == 0) {
            ASSERT_NE(HeapReAlloc(heap, 0, p, SIZE_T(4096 + i)), nullptr);
        }
    }
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(PrivateHeap, AHeapWithAMaximumSizeStaysWithinIt) {
    HANDLE heap = HeapCreate(0, 0, 1024);
    ASSERT_NE(heap, nullptr);
    void* big = HeapAlloc(heap, 0, 1000);
    ASSERT_NE(big, nullptr);
    SetLastError(0);
    // 1000 bytes are in use, and 100 more would make 1100, over the maximum of 1024.
    EXPECT_EQ(HeapAlloc(heap, 0, 100), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapReAlloc(heap, 0, big, 2000), nullptr);
    ASSERT_TRUE(HeapFree(heap, 0, big));
    // Freeing the 1000 bytes must give them back to the limit, or this request would fail like the
    // one before.
    void* again = HeapAlloc(heap, 0, 100);
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(EngineMemory, ZeroedOrFilledWithAPattern) {
    auto* zeroed = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, 256, 0x6B766174));
    // Without FL_ZERO_MEMORY the block is filled with 0xA5, so code that reads it before writing
    // gets the same non-zero bytes on each run.
    auto* raw = static_cast<BYTE*>(EngAllocMem(0, 256, 0x6B766174));
    ASSERT_NE(zeroed, nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(all_bytes(zeroed, 256, 0));
    EXPECT_TRUE(all_bytes(raw, 256, 0xA5));
    EngFreeMem(zeroed);
    EngFreeMem(raw);
    EngFreeMem(nullptr);
}

TEST(EngineMemory, EngineAndGlobalBlocksAreNotMixedUp) {
    void* eng = EngAllocMem(0, 32, 0);
    HGLOBAL global = GlobalAlloc(GPTR, 32);
    ASSERT_NE(eng, nullptr);
    ASSERT_NE(global, nullptr);
    // Neither allocator frees the other's block.
    EXPECT_EQ(GlobalFree(eng), eng);
    // EngFreeMem returns nothing, so its refusal shows only in the global block still having its
    // size afterwards.
    EngFreeMem(global);
    EXPECT_EQ(GlobalSize(global), 32u);
    EXPECT_EQ(GlobalFree(global), nullptr);
    EngFreeMem(eng);
}

TEST(AllocationHook, SuccessesThenFailuresThenNormalAgain) {
    HookReset reset;
    enum Kind { Global, HeapBlock, Engine };
    // The heap is made before the hook is set, so making it cannot use up one of the counted
    // allocations.
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    auto allocate = [heap](Kind kind) -> void* {
        switch (kind) {
            case Global:
                return GlobalAlloc(GPTR, 8);
            case HeapBlock:
                return HeapAlloc(heap, 0, 8);
            case Engine:
                return EngAllocMem(0, 8, 0);
        }
        return nullptr;
    };
    struct Step {
        Kind kind;
        bool succeeds;
    };
    // The three allocators share one count. Steps 0 and 1 succeed, steps 2 to 4 fail whichever
    // allocator is asked, and from step 5 on all is normal; a count for each allocator would let
    // step 2 through.
    const Step steps[] = {{Global, true},     {HeapBlock, true}, {Engine, false}, {Global, false},
                          {HeapBlock, false}, {Engine, true},    {Global, true},  {HeapBlock, true}};
    KavPlat_FailAllocations(2, 3);
    std::vector<std::pair<Kind, void*>> made;
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "allocation " << index++);
        SetLastError(0);
        void* p = allocate(s.kind);
        EXPECT_EQ(p != nullptr, s.succeeds);
        if (p == nullptr) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
        } else {
            made.emplace_back(s.kind, p);
        }
    }
    // Heap blocks are passed over because HeapDestroy frees them.
    for (auto& [kind, p] : made) {
        if (kind == Global)
            GlobalFree(p);
        else if (kind == Engine)
            EngFreeMem(p);
    }
    EXPECT_TRUE(HeapDestroy(heap));
}

TEST(AllocationHook, OffTurnsItOffAndReAllocCountsAndKeepsTheBlock) {
    HookReset reset;
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
    ASSERT_NE(h, nullptr);
    std::memcpy(h, "abcd", 4);
    // No successes come first, so the very next allocation fails.
    KavPlat_FailAllocations(0, 100);
    EXPECT_EQ(GlobalReAlloc(h, 400, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_EQ(std::memcmp(h, "abcd", 4), 0);
    // One of the 100 failures has been used; setting both counts to 0 drops the other 99, and the
    // same reallocation now works.
    KavPlat_FailAllocations(0, 0);
    HGLOBAL grown = GlobalReAlloc(h, 400, GMEM_MOVEABLE);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd", 4), 0);
    EXPECT_EQ(GlobalFree(grown), nullptr);
}

} // namespace
