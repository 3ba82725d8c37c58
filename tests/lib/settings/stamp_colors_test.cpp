// The stamp colour table: a colour by row and by selection value.
#include <gtest/gtest.h>

#include "settings/stamp_colors.h"

namespace {

TEST(StampColors, ByIndexAndBySelection) {
    COLORREF c = 0x123456;
    EXPECT_EQ(cdmStampColorGet(0, &c, 6), 1);
    EXPECT_EQ(c, RGB(0, 0, 0));
    EXPECT_EQ(cdmStampColorGet(0, &c, 0), 1);
    EXPECT_EQ(c, RGB(255, 51, 0));
    EXPECT_EQ(cdmStampColorGet(5, &c, -1), 1);
    EXPECT_EQ(c, RGB(51, 102, 204));
    EXPECT_EQ(cdmStampColorGet(8, &c, -1), 0);
    EXPECT_EQ(cdmStampColorGet(0, &c, 7), 0);
}

} // namespace
