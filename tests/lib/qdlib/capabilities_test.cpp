// Capability codes against the two capability words, and the feature-version test.
#include <gtest/gtest.h>

#include "qdlib/qdlib.h"

namespace {

TEST(CheckCapability, BitNumbersAndMasks) {
    struct Case {
        DWORD word0;
        DWORD word1;
        DWORD code;
        BOOL expected;
    };
    const Case cases[] = {
        // 0xFFFF0000 + n names bit n: 0-31 in word 0 ...
        {0x00000001, 0, 0xFFFF0000, TRUE},
        {0x00000002, 0, 0xFFFF0000, FALSE},
        {0x80000000, 0, 0xFFFF001F, TRUE},
        {0x00400000, 0, 0xFFFF0016, TRUE},
        // ... 32-63 in word 1, whatever word 0 holds.
        {0x00000000, 0x00000001, 0xFFFF0020, TRUE},
        {0xFFFFFFFF, 0x00000002, 0xFFFF0020, FALSE},
        {0x00000000, 0x00000800, 0xFFFF002B, TRUE},
        {0x00000000, 0x80000000, 0xFFFF003F, TRUE},
        {0xFFFFFFFF, 0x7FFFFFFF, 0xFFFF003F, FALSE},
        // Bit numbers from 64 on fall back to the mask test of the whole code.
        {0x00000040, 0xFFFFFFFF, 0xFFFF0040, TRUE},
        {0x00010000, 0, 0xFFFF0040, TRUE},
        {0x00000001, 0xFFFFFFFF, 0xFFFF0040, FALSE},
        // Any other code is a mask on word 0: code 5 is bit 0 or bit 2.
        {0x00000001, 0, 5, TRUE},
        {0x00000004, 0, 5, TRUE},
        {0x00000002, 0xFFFFFFFF, 5, FALSE},
        {0x08000000, 0, 0x08000000, TRUE},
        {0x00000000, 0xFFFFFFFF, 0x08000000, FALSE},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "words " << c.word0 << "/" << c.word1 << " code " << c.code);
        const DWORD words[2] = {c.word0, c.word1};
        EXPECT_EQ(qdLib_CheckCapability(words, c.code), c.expected);
    }
}

TEST(CheckCapability, NoWordsAnswersFalse) {
    EXPECT_EQ(qdLib_CheckCapability(nullptr, 5), FALSE);
    EXPECT_EQ(qdLib_CheckCapability(nullptr, 0xFFFF0020), FALSE);
}

TEST(IsSupportFuncWithVersion, VersionAtLeastRequired) {
    EXPECT_TRUE(qdLib_IsSupportFuncWithVersion(0x1600, 0x1600));
    EXPECT_TRUE(qdLib_IsSupportFuncWithVersion(0x1601, 0x1600));
    EXPECT_FALSE(qdLib_IsSupportFuncWithVersion(0x15FF, 0x1600));
    EXPECT_TRUE(qdLib_IsSupportFuncWithVersion(0xFFFFFFFF, 0));
    EXPECT_FALSE(qdLib_IsSupportFuncWithVersion(0, 0xFFFFFFFF));
}

} // namespace
