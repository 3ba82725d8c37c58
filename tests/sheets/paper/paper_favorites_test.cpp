// The parts of the Paper tab that decide without a window: the copies edit's limit and
// the favorites list after a driver upgrade.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tabs/paper_tab_internal.h"

namespace {

TEST(PaperTabCopies, TheLimitIsTheDigitsOfTheMaximum) {
    const std::pair<LONG, DWORD> cases[] = {{1, 1}, {9, 1}, {10, 2}, {99, 2}, {999, 3}, {1000, 4}, {9999, 4}};
    for (const auto& [maximum, digits] : cases)
        EXPECT_EQ(uiPap_CopiesDigits(maximum), digits) << maximum;
}

// A probe over a table: numbers missing from it do not load; kept says whether a loaded
// one stays (a user's favorite, or a preset whose name is still one).
struct Table {
    std::map<WORD, bool> favorites;
    static int probe(LPVOID context, WORD number, int* keep) {
        const auto& f = static_cast<Table*>(context)->favorites;
        const auto it = f.find(number);
        if (it == f.end())
            return 0;
        *keep = it->second ? 1 : 0;
        return 1;
    }
};

TEST(PaperTabFavorites, AnUpgradeDropsGonePresetsAndMovesTheSelection) {
    struct Case {
        const char* what;
        std::vector<WORD> list;
        std::map<WORD, bool> favorites;
        BYTE position;
        std::vector<WORD> kept;
        BYTE expected;
    } cases[] = {
        {"nothing gone", {1, 2, 3}, {{1, true}, {2, true}, {3, true}}, 2, {1, 2, 3}, 2},
        {"a preset before the selection goes", {1, 2, 3}, {{1, true}, {2, false}, {3, true}}, 2, {1, 3}, 1},
        {"the selected preset goes",
         {1, 2, 3, 4},
         {{1, true}, {2, true}, {3, false}, {4, true}},
         2,
         {1, 2, 4},
         1},
        {"a preset after the selection goes", {1, 2, 3}, {{1, true}, {2, true}, {3, false}}, 0, {1, 2}, 0},
        // A favorite that does not load was never shown: the positions stay.
        {"an unloadable number goes", {1, 5, 2, 3}, {{1, true}, {2, true}, {3, true}}, 2, {1, 2, 3}, 2},
        {"two presets before the selection go",
         {1, 2, 3, 4},
         {{1, false}, {2, false}, {3, true}, {4, true}},
         3,
         {3, 4},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<WORD> list = c.list;
        list.resize(8, 0);
        Table table{c.favorites};
        const uiPapFavoriteProbe probe{&table, Table::probe};
        BYTE position = c.position;
        ASSERT_EQ(uiPap_VersionUpList(list.data(), WORD(list.size()), &position, &probe), 1);
        std::vector<WORD> kept(list.begin(), list.begin() + c.kept.size());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(list[c.kept.size()], 0);
        EXPECT_EQ(position, c.expected);
    }
}

} // namespace
