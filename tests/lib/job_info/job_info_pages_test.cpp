// The comment's page list: growth by the growth count across the block limit, the
// current entry, and a failed growth that keeps every page.
#include <gtest/gtest.h>

#include <vector>

#include "job_info/job_info_pages.h"
#include "winapi/kavplat.h"

namespace {

// Drives a list of page entries kept in blocks through initialising, appending, lookup by number
// and release, and compares the block capacities with worked-out sizes. Every test starts from a
// zeroed list, and numbers run from 1, so 0 can mean failure. TearDown switches simulated
// allocation failures off before it releases the list, so a test stopped by an ASSERT leaves
// neither behind.
class PageList : public ::testing::Test {
protected:
    void TearDown() override {
        KavPlat_FailAllocations(0, 0);
        IJ_aEnd(&list_);
    }
    std::vector<DWORD> capacities() const {
        std::vector<DWORD> sizes;
        for (DWORD b = 0; b < list_.blockCount; ++b)
            sizes.push_back(list_.blocks[b].capacity);
        return sizes;
    }
    IJ_PageList list_{};
};

TEST_F(PageList, FourThousandPagesKeepTheirEntriesAcrossBlocks) {
    ASSERT_TRUE(IJ_aInit(&list_, 10, 10));
    for (DWORD n = 1; n <= 4000; ++n) {
        ASSERT_EQ(IJ_aAppend(&list_), n);
        IJ_PageEntry* page = IJ_aGetCurrent(&list_);
        ASSERT_EQ(page, IJ_aGetEntry(&list_, n));
        page->inTray = n;
        // The negated number tells this field apart from inTray, so mixed-up fields would show as
        // well as lost entries.
        page->colors = -int32_t(n);
        EXPECT_EQ(list_.capacity % 10, 0u) << "the capacity grows by the growth count";
    }
    for (DWORD n = 1; n <= 4000; ++n) {
        ASSERT_NE(IJ_aGetEntry(&list_, n), nullptr);
        EXPECT_EQ(IJ_aGetEntry(&list_, n)->inTray, n);
        EXPECT_EQ(IJ_aGetEntry(&list_, n)->colors, -int32_t(n));
    }
    EXPECT_EQ(IJ_aGetEntry(&list_, 0), nullptr);
    EXPECT_EQ(IJ_aGetEntry(&list_, 4001), nullptr);
    // 1,770 entries grow to 1,780: 7 more fill the first block, 3 start the next.
    EXPECT_EQ(capacities(), (std::vector<DWORD>{1777, 1777, 446}));
}

struct GrowthCase {
    const char* name;
    DWORD initial, growth, appends;
    std::vector<DWORD> blocks; // capacities after the appends
};

TEST_F(PageList, GrowthEnlargesTheLastBlockUpToTheLimitThenAddsBlocks) {
    const GrowthCase cases[] = {
        {"first growth past the limit", 10, 10, 1771, {1777, 3}},
        {"last block full: all new", 1777, 10, 1778, {1777, 10}},
        {"initial room split", 3000, 10, 1, {1777, 1223}},
        {"growth larger than a block", 0, 4000, 1, {1777, 1777, 446}},
        {"room left: no growth", 5, 10, 5, {5}},
    };
    for (const GrowthCase& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case needs an empty list; in the first round this releases a list that was never
        // initialised.
        IJ_aEnd(&list_);
        ASSERT_TRUE(IJ_aInit(&list_, t.initial, t.growth));
        for (DWORD n = 1; n <= t.appends; ++n)
            ASSERT_EQ(IJ_aAppend(&list_), n);
        EXPECT_EQ(capacities(), t.blocks);
    }
}

TEST_F(PageList, WithoutGrowthOrMemoryAnAppendFailsAndKeepsThePages) {
    ASSERT_TRUE(IJ_aInit(&list_, 2, 0));
    EXPECT_EQ(IJ_aAppend(&list_), 1u);
    EXPECT_EQ(IJ_aAppend(&list_), 2u);
    EXPECT_EQ(IJ_aAppend(&list_), 0u);
    EXPECT_EQ(list_.currentNumber, 2u);

    IJ_aEnd(&list_);
    // One entry plus 1777 makes 1778: the first block is enlarged to 1777 and a second takes 1.
    // That needs three allocations, so letting 0, 1 or 2 succeed fails a different one each time.
    ASSERT_TRUE(IJ_aInit(&list_, 1, 1777));
    ASSERT_EQ(IJ_aAppend(&list_), 1u);
    IJ_aGetCurrent(&list_)->inTray = 77;
    // Enlarging the block, the block table or a new block: each failure leaves the list.
    for (DWORD successes = 0; successes < 3; ++successes) {
        KavPlat_FailAllocations(successes, 1);
        EXPECT_EQ(IJ_aAppend(&list_), 0u);
        // Failures go off before the checks, so that the next round starts its own count.
        KavPlat_FailAllocations(0, 0);
        EXPECT_EQ(list_.count, 1u);
        EXPECT_EQ(list_.capacity, 1u);
        EXPECT_EQ(IJ_aGetEntry(&list_, 1)->inTray, 77u);
        EXPECT_EQ(IJ_aGetCurrent(&list_), IJ_aGetEntry(&list_, 1));
    }
    // The same append now succeeds, so the failed attempts left the list able to grow.
    EXPECT_EQ(IJ_aAppend(&list_), 2u);
    EXPECT_EQ(IJ_aGetEntry(&list_, 1)->inTray, 77u) << "kept through the block's move";
    EXPECT_EQ(capacities(), (std::vector<DWORD>{1777, 1}));
}

TEST_F(PageList, AFailedInitialAllocationLeavesAnEmptyList) {
    KavPlat_FailAllocations(0, 1);
    EXPECT_FALSE(IJ_aInit(&list_, 10, 10));
    KavPlat_FailAllocations(0, 0);
    // No block may remain counted after the failure, since TearDown still releases this list.
    EXPECT_EQ(list_.blockCount, 0u);
    EXPECT_EQ(IJ_aGetCurrent(&list_), nullptr);
}

} // namespace
