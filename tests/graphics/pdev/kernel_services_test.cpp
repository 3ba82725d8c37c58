// The graphics library's kernel services: block heap, rounding, halftone size and the
// code-page tables.
#include <gtest/gtest.h>

#include <cstring>

#include "pdev/kernel_services.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"

namespace {

// Checks small helpers against fixed values: scaled rounding, the halftone pattern size, code-page
// lookups, the linked block heap and reallocation. The heap tests walk the list from heap->first,
// which has to match the blocks still allocated. Tests that force an allocation to fail switch the
// failure off again before they go on, since the switch lies outside the heap under test.
TEST(W40cRound, RoundsHalfUpOnTheFirstDecimal) {
    struct Case {
        LONG a, b, c, expected;
    };
    const Case cases[] = {
        {2100, 600, 254, 4961}, // 4960.63 -> up
        {42, 600, 254, 99},     // 99.21 -> down
        {127, 1, 254, 1},       // 0.5 -> up
        {126, 1, 254, 0},       // 0.496 -> down (first decimal 4)
        {2970, 10, 100, 297},   // exact
        {10, 3, 0, 0},          // a zero scale divides by nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(w40c_Round(c.a, c.b, c.c), c.expected) << c.a << " x " << c.b << " / " << c.c;
}

// The smaller resolution decides, so 1200 x 600 gives the same 7 as 600 x 600. With TRUE as third
// argument 600 x 600 drops from 7 to 5.
TEST(PickDefaultHTPatSize, StepsByTheSmallerResolution) {
    EXPECT_EQ(PickDefaultHTPatSize(600, 600, FALSE), 7u);
    EXPECT_EQ(PickDefaultHTPatSize(1200, 600, FALSE), 7u);
    EXPECT_EQ(PickDefaultHTPatSize(1200, 1200, FALSE), 11u);
    EXPECT_EQ(PickDefaultHTPatSize(2400, 2400, FALSE), 15u);
    EXPECT_EQ(PickDefaultHTPatSize(300, 300, FALSE), 5u);
    EXPECT_EQ(PickDefaultHTPatSize(179, 400, FALSE), 3u);
    EXPECT_EQ(PickDefaultHTPatSize(600, 600, TRUE), 5u);
}

TEST(MyTranslateCharsetInfo, PairsBothWaysAndRefusesTheRest) {
    CharsetInfo info{};
    ASSERT_EQ(MyTranslateCharsetInfo(128, &info, TCI_SRCCHARSET), 1);
    EXPECT_EQ(info.codePage, 932u);
    ASSERT_EQ(MyTranslateCharsetInfo(874, &info, TCI_SRCCODEPAGE), 1);
    EXPECT_EQ(info.charSet, 222u);
    ASSERT_EQ(MyTranslateCharsetInfo(1361, &info, TCI_SRCCODEPAGE), 1);
    EXPECT_EQ(info.charSet, 130u);
    EXPECT_EQ(MyTranslateCharsetInfo(1, &info, TCI_SRCCHARSET), 0);
    // The source kind 3 is neither of the two supported ones, so even a known value is refused.
    EXPECT_EQ(MyTranslateCharsetInfo(0, &info, 3), 0);
}

// Pins both edges of the gap in 932: 0xA0 and 0xDF count as lead bytes, 0xA1 and 0xDE do not.
TEST(MyIsDBCSLeadByteEx, ShiftJisHasAGapForHalfWidthKana) {
    EXPECT_EQ(MyIsDBCSLeadByteEx(932, 0x81), 1);
    EXPECT_EQ(MyIsDBCSLeadByteEx(932, 0xA0), 1);
    EXPECT_EQ(MyIsDBCSLeadByteEx(932, 0xA1), 0);
    EXPECT_EQ(MyIsDBCSLeadByteEx(932, 0xDE), 0);
    EXPECT_EQ(MyIsDBCSLeadByteEx(932, 0xDF), 1);
    EXPECT_EQ(MyIsDBCSLeadByteEx(936, 0x80), 1);
    EXPECT_EQ(MyIsDBCSLeadByteEx(949, 0x7F), 0);
    EXPECT_EQ(MyIsDBCSLeadByteEx(1252, 0x81), 0);
}

TEST(BlockHeap, FreesItsBlocksAndIgnoresStrangers) {
    PdevHeap* heap = HEAPCREATE();
    ASSERT_NE(heap, nullptr);
    auto* a = static_cast<LPBYTE>(_HEAPALLOC(heap, 16));
    auto* b = static_cast<LPBYTE>(_HEAPALLOC(heap, 32));
    auto* c = static_cast<LPBYTE>(_HEAPALLOC(heap, 8));
    ASSERT_TRUE(a && b && c);
    std::memset(b, 0x5A, 32);
    BYTE stranger[16];
    HEAPFREE(heap, stranger); // not in the list: nothing changes
    HEAPFREE(heap, b);        // the middle of the list
    HEAPFREE(heap, b);        // a second time: no longer in the list
    // Three blocks less the one freed leave two; a damaged link around the middle block would
    // change the count.
    int left = 0;
    for (PdevHeapBlock* link = heap->first; link != nullptr; link = link->next)
        ++left;
    EXPECT_EQ(left, 2);
    HEAPDESTROY(heap); // a and c go with the head (ASan reports a leak otherwise)
}

TEST(BlockHeap, AFailedAllocationLeavesTheListAsItWas) {
    PdevHeap* heap = HEAPCREATE();
    ASSERT_NE(heap, nullptr);
    ASSERT_NE(_HEAPALLOC(heap, 4), nullptr);
    PdevHeapBlock* before = heap->first;
    // Switched on only now, so that the heap already holds one block whose link could be lost.
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(_HEAPALLOC(heap, 4), nullptr);
    KavPlat_FailAllocations(0, 0);
    EXPECT_EQ(heap->first, before);
    HEAPDESTROY(heap);
}

TEST(MemRealloc, KeepsTheShorterPrefixAndZeroesTheRest) {
    auto* old = static_cast<LPBYTE>(NTKernel_MAlloc(4));
    ASSERT_NE(old, nullptr);
    std::memcpy(old, "abcd", 4);
    // Takes the old size and then the new one. On success the old pointer is given up: only grown
    // is freed below.
    auto* grown = static_cast<LPBYTE>(MEMREALLOC(old, 4, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcd\0\0\0\0", 8), 0);
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(MEMREALLOC(grown, 8, 16), nullptr); // the old block stays the caller's
    KavPlat_FailAllocations(0, 0);
    // Reading the block shows that the failed call did not free it.
    EXPECT_EQ(grown[0], 'a');
    EngFreeMem(grown);
}

} // namespace
