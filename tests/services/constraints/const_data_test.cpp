// ConstData: its word arrays, copies and the ranking of action codes.
#include <gtest/gtest.h>

#include <vector>

#include "constraints/constraints.h"
#include "qdlib/qdlib_memory.h"

namespace {

std::vector<WORD> words(const CnstWordArray<8>& a) {
    return std::vector<WORD>(a.words, a.words + a.count);
}

// An array of 8 inline words grows by 5: at 9 and again at 14 words it moves to a new
// block; its words stay in order and duplicates are not added. A copy of an outgrown
// array owns its own block (the sanitizers see a shared or leaked block).
TEST(ConstWordArray, GrowsPastItsInlineAreaInStepsOfFive) {
    ConstData* data = const_AllocConstData();
    ASSERT_NE(data, nullptr);
    std::vector<WORD> expected;
    WORD* block = nullptr;
    for (WORD n = 1; n <= 14; ++n) {
        ASSERT_EQ(cnstUtil_WriteConstInfo(0, data, WORD(100 + n)), CNST_OK);
        ASSERT_EQ(cnstUtil_WriteConstInfo(0, data, 101), CNST_OK); // present: ignored
        expected.push_back(WORD(100 + n));
        EXPECT_EQ(words(data->matchedDevice), expected) << n;
        EXPECT_EQ(data->matchedDevice.words == data->matchedDevice.area, n <= 8) << n;
        if (n == 9 || n == 14) {
            EXPECT_NE(data->matchedDevice.words, block) << n; // a new block at 9 and at 14
            block = data->matchedDevice.words;
        } else if (n > 9) {
            EXPECT_EQ(data->matchedDevice.words, block) << n;
        }
        if (n == 8 || n == 9 || n == 13 || n == 14) {
            ConstData* copy = const_AllocConstData();
            ASSERT_EQ(cnstUtil_CopyConstInfo(copy, data), CNST_OK);
            EXPECT_EQ(words(copy->matchedDevice), expected);
            EXPECT_EQ(copy->matchedDevice.words == copy->matchedDevice.area, n <= 8);
            EXPECT_NE(copy->matchedDevice.words, data->matchedDevice.words);
            EXPECT_EQ(const_FreeConstData(copy), 1);
        }
    }
    EXPECT_EQ(cnstUtil_WordArrayCapacity(8, 14), 18);
    EXPECT_EQ(cnstUtil_ClearConstInfo(data), CNST_OK);
    EXPECT_EQ(data->matchedDevice.count, 0);
    EXPECT_EQ(data->matchedDevice.words, data->matchedDevice.area);
    EXPECT_EQ(const_FreeConstData(data), 1);
    EXPECT_EQ(const_FreeConstData(nullptr), 0);
    EXPECT_EQ(cnstUtil_AddWordArray(1, 8, CnstWordArrayRef{}), CNST_ERR);
}

// Whether a setting is constrained is read through the accessor: the action decides.
TEST(ConstData, TheConstrainedAccessorReadsTheAction) {
    ConstData* data = const_AllocConstData();
    EXPECT_FALSE(const_IsConstrained(data));
    ASSERT_EQ(cnstUtil_WriteConstInfo(0, data, 3), CNST_OK); // a match alone does not say it
    EXPECT_FALSE(const_IsConstrained(data));
    data->action = CNST_ACTION_DIM;
    EXPECT_TRUE(const_IsConstrained(data));
    EXPECT_EQ(const_GetConstAction(data), CNST_ACTION_DIM);
    const_FreeConstData(data);
}

TEST(ConstAction, AHigherPriorityReplacesTheCurrentAction) {
    struct Case {
        WORD current;
        WORD fresh;
        WORD result;
    } cases[] =
        {
            {3, 2, 2},  {2, 3, 2},    {4, 9, 9},    {9, 4, 9},    {1, 6, 6}, {6, 1, 6},
            {0, 4, 4},  {12, 10, 12}, {13, 11, 13}, {15, 14, 15}, {8, 7, 7}, {5, 5, 5},
            {3, 16, 3}, {0, 99, 0},   {99, 0, 0}, // a current code outside the table counts as priority 0
        };
    for (const Case& c : cases) {
        WORD action = c.current;
        cnstUtil_UpdateAction(&action, c.fresh);
        EXPECT_EQ(action, c.result) << c.current << " then " << c.fresh;
    }
}

} // namespace
