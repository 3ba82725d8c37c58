// A large block's fresh pages mapped by another thread while its owner fills it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kavplat_memory.h"

namespace {

BYTE l_byteAt(size_t i) {
    return BYTE(i * 7 + i / 4099 + 3);
}

// The bytes written before the mapping (at the block's end, where it begins) and while
// it runs (from the start, in fresh pages) are the bytes read after it.
TEST(PageMapping, TheBlocksBytesAreTheOnesItsOwnerWrote) {
    constexpr size_t kSize = (size_t(40) << 20) + 12345, kWrittenBefore = size_t(8) << 20;
    auto* block = static_cast<BYTE*>(std::malloc(kSize));
    ASSERT_NE(block, nullptr);
    for (size_t i = kSize - kWrittenBefore; i < kSize; ++i)
        block[i] = l_byteAt(i);
    KAVPLAT_PAGE_MAPPING* mapping = KavPlat_StartPageMapping(block + 1, kSize - 1);
    EXPECT_NE(mapping, nullptr);
    for (size_t i = 0; i < kSize - kWrittenBefore; ++i)
        block[i] = l_byteAt(i);
    KavPlat_EndPageMapping(mapping);
    size_t wrong = 0;
    for (size_t i = 0; i < kSize; ++i)
        wrong += block[i] != l_byteAt(i);
    EXPECT_EQ(wrong, 0u);
    std::free(block);
}

} // namespace
