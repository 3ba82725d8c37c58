// The circular list the image-link queue keeps its records in: first in, first out, and
// an empty head that links to itself.
#include <gtest/gtest.h>

#include "context/inidriver.h"

namespace {

TEST(ListOperationsTest, EntriesLeaveInTheOrderTheyCameAndTheEmptyHeadLinksToItself) {
    LIST_ENTRY head, a, b, c;
    InitializeListHead(&head);
    EXPECT_TRUE(IsListEmpty(&head));
    EXPECT_EQ(RemoveHeadList(&head), &head);
    EXPECT_TRUE(IsListEmpty(&head));
    for (LIST_ENTRY* e : {&a, &b, &c})
        InsertTailList(&head, e);
    EXPECT_FALSE(IsListEmpty(&head));
    EXPECT_EQ(head.Blink, &c);
    EXPECT_EQ(RemoveHeadList(&head), &a);
    EXPECT_EQ(RemoveHeadList(&head), &b);
    InsertTailList(&head, &a);
    EXPECT_EQ(RemoveHeadList(&head), &c);
    EXPECT_EQ(RemoveHeadList(&head), &a);
    EXPECT_TRUE(IsListEmpty(&head));
    EXPECT_EQ(head.Flink, &head);
    EXPECT_EQ(head.Blink, &head);
}

} // namespace
