// The owners of scoped.h: each thing is freed exactly once, by whoever holds it last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdlib/scoped.h"

namespace {

std::vector<int> g_freed;

void l_free(int* p) {
    g_freed.push_back(*p);
}

using Owned = qdlib_Owned<int*, l_free>;

TEST(ScopedOwner, FreesOnceWhateverRoadTheThingTakes) {
    int a = 1, b = 2, c = 3, d = 4;
    g_freed.clear();
    {
        Owned owner(&a);
        Owned moved = std::move(owner); // the moved-from owner frees nothing
        // NOLINTNEXTLINE(bugprone-use-after-move): checked on purpose, the moved-from owner is empty
        EXPECT_EQ(owner, nullptr);
        *moved.out() = &b; // lending the slot frees what it held
        EXPECT_EQ(g_freed, std::vector<int>({1}));
        Owned other(&c);
        int* kept = other.release(); // handed on, not freed
        EXPECT_EQ(kept, &c);
        other.reset(&d);
        other = std::move(moved); // d goes, b comes
        EXPECT_EQ(g_freed, std::vector<int>({1, 4}));
        EXPECT_EQ(other.get(), &b);
    }
    EXPECT_EQ(g_freed, std::vector<int>({1, 4, 2}));
}

TEST(ScopedOwner, ABlockOfTheLibraryIsFreedAndIndexed) {
    qdlib_Block<WCHAR> text(static_cast<LPWSTR>(qdlib_MemAlloc(3 * sizeof(WCHAR))));
    ASSERT_TRUE(text);
    text[0] = u'o';
    text[1] = u'k';
    EXPECT_EQ(std::u16string(text.get()), u"ok");
    EXPECT_EQ(qdlib_MemSize(text.get()), 3 * sizeof(WCHAR));
    qdlib_Block<WCHAR> none = nullptr;
    EXPECT_FALSE(none);
}

} // namespace
