// The edit dialog: the states of its buttons by selection, moving lines, deleting,
// renaming, and what OK and Cancel leave in the store and the work area.
#include <gtest/gtest.h>

#include "favorites_fixture.h"

namespace favorites_test {
namespace {

constexpr int kOK = 1092;
constexpr int kCancel = 1091;

// Enabled states of up, down, delete, name, comment, read, write.
std::string states(HWND d) {
    std::string s;
    for (int id :
         {UI_UED_UP, UI_UED_DOWN, UI_UED_DELETE, UI_UED_NAME, UI_UED_COMMENT, UI_UED_READ, UI_UED_WRITE})
        s += FavoriteDialogsTest::enabled(d, id) ? '1' : '0';
    return s;
}

void select(HWND d, int line) {
    FavoriteDialogsTest::choose(d, UI_UED_LIST, line);
}

TEST_F(FavoriteDialogsTest, ButtonStatesFollowTheSelection) {
    storeFavorite(u"Mine"); // line 0; the presets follow
    run(930, [](HWND d) {
        EXPECT_EQ(lines(d, UI_UED_LIST), (std::vector<std::string>{"Mine", "Standard", "Last Used Settings",
                                                                   "Eco Printing", "Stapled Handout"}));
        struct Case {
            int line;
            const char* states; // up, down, delete, name, comment, read, write
        } cases[] = {
            {0, "0111111"}, // the user's favorite, on the first line
            {1, "1100010"}, // a preset in the middle
            {4, "1000010"}, // a preset on the last line
        };
        for (const Case& c : cases) {
            select(d, c.line);
            EXPECT_EQ(states(d), c.states) << "line " << c.line;
        }
        // No selection: only reading a file.
        SendDlgItemMessageW(d, UI_UED_LIST, LB_SETCURSEL, WPARAM(-1), 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(UI_UED_LIST, LBN_SELCHANGE),
                     LPARAM(GetDlgItem(d, UI_UED_LIST)));
        EXPECT_EQ(states(d), "0000010");
        EXPECT_EQ(text(d, UI_UED_NAME), u"");
        click(d, kCancel);
    });
}

TEST_F(FavoriteDialogsTest, ASingleLineCanGoDownOnlyAndTheMaximumStopsReading) {
    // One line: up off, down on.
    std::vector<WORD> one(size_t(maximum_), 0);
    one[0] = 1;
    ASSERT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), one.data(), WORD(maximum_)));
    reload();
    run(930, [](HWND d) {
        select(d, 0);
        EXPECT_EQ(states(d).substr(0, 2), "01");
        EXPECT_TRUE(enabled(d, UI_UED_READ));
        click(d, kCancel);
    });
    // As many lines as the maximum: no file can be read.
    area()->maximum = 1;
    run(930, [](HWND d) {
        select(d, 0);
        EXPECT_FALSE(enabled(d, UI_UED_READ));
        click(d, kCancel);
    });
}

TEST_F(FavoriteDialogsTest, UpAndDownMoveTheLineAndKeepItSelected) {
    storeFavorite(u"Mine");
    run(930, [](HWND d) {
        select(d, 3);
        click(d, UI_UED_UP);
        EXPECT_EQ(selection(d, UI_UED_LIST), 2);
        EXPECT_EQ(lines(d, UI_UED_LIST)[2], "Eco Printing");
        click(d, UI_UED_UP);
        click(d, UI_UED_UP);
        EXPECT_EQ(selection(d, UI_UED_LIST), 0);
        EXPECT_FALSE(enabled(d, UI_UED_UP));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, UI_UED_DOWN));
        for (int i = 0; i < 4; ++i)
            click(d, UI_UED_DOWN);
        EXPECT_EQ(selection(d, UI_UED_LIST), 4);
        EXPECT_FALSE(enabled(d, UI_UED_DOWN));
        EXPECT_EQ(GetFocus(), GetDlgItem(d, UI_UED_UP));
        EXPECT_EQ(lines(d, UI_UED_LIST), (std::vector<std::string>{"Mine", "Standard", "Last Used Settings",
                                                                   "Stapled Handout", "Eco Printing"}));
        click(d, kOK);
    });
    // OK writes the order.
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{5, 1, 2, 4, 3}));
    EXPECT_EQ(items()[4], "Eco Printing/0/3");
}

TEST_F(FavoriteDialogsTest, DeletingAUserFavoriteSelectsFavoriteOneAndWritesAtOKOnly) {
    storeFavorite(u"Mine");
    const std::vector<WORD> before = storedIndex();
    run(930, [&](HWND d) {
        select(d, 0);
        boxAnswer_ = IDCANCEL;
        click(d, UI_UED_DELETE);
        EXPECT_EQ(lines(d, UI_UED_LIST).size(), 5u); // not confirmed
        boxAnswer_ = IDOK;
        click(d, UI_UED_DELETE);
        EXPECT_EQ(lines(d, UI_UED_LIST).size(), 4u);
        EXPECT_EQ(selection(d, UI_UED_LIST), 0); // favorite 1, "Standard"
        EXPECT_EQ(text(d, UI_UED_NAME), u"Standard");
        EXPECT_EQ(storedIndex(), before); // nothing written yet
        // A preset is not deleted: its button is off.
        EXPECT_FALSE(enabled(d, UI_UED_DELETE));
        click(d, kOK);
    });
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].find(u"delete"), std::u16string::npos);
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{1, 2, 3, 4}));
    EXPECT_EQ(items().size(), 4u);
}

TEST_F(FavoriteDialogsTest, RenamingToAnotherLinesNameIsRefused) {
    storeFavorite(u"Mine");
    run(930, [this](HWND d) {
        select(d, 0);
        type(d, UI_UED_NAME, u"Standard");
        focus(d, UI_UED_COMMENT);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find(u"\"Standard\" already exists"), std::u16string::npos);
        EXPECT_EQ(text(d, UI_UED_NAME), u"Mine");
        // A name of its own is taken into the line.
        type(d, UI_UED_NAME, u"Ours");
        type(d, UI_UED_COMMENT, u"two\r\nlines");
        focus(d, UI_UED_LIST);
        EXPECT_EQ(lines(d, UI_UED_LIST)[0], "Ours");
        EXPECT_EQ(selection(d, UI_UED_LIST), 0);
        click(d, kOK);
    });
    EXPECT_EQ(storedName(5), "Ours");
    WCHAR comment[64] = {};
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), devmode_.get(), nullptr, 5, nullptr,
                                       nullptr, 0, comment, 64, nullptr, WORD(maximum_)));
    EXPECT_EQ(std::u16string(comment), u"two\r\nlines");
    EXPECT_EQ(items()[0], "Ours/1/5");
}

TEST_F(FavoriteDialogsTest, OKKeepsTheSelectedFavoriteAtItsNewPlace) {
    storeFavorite(u"Mine"); // list: Mine, Standard, Last Used, Eco, Stapled
    struct Case {
        DWORD selectedBefore; // position in the work area's list
        bool deleteMine;
        DWORD selectedAfter;
    } cases[] = {
        {2, false, 3}, // Last Used Settings moves one place down
        {0, true, 0},  // Mine goes: favorite 1 is selected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selectedBefore);
        ASSERT_TRUE(ddm_SetNumber(442, devmode_.get(), nullptr, c.selectedBefore));
        run(930, [&](HWND d) {
            if (c.deleteMine) {
                select(d, 0);
                click(d, UI_UED_DELETE);
            } else {
                select(d, 2);
                click(d, UI_UED_DOWN);
            }
            click(d, kOK);
        });
        EXPECT_EQ(setting(result_.get(), 442), c.selectedAfter);
    }
}

TEST_F(FavoriteDialogsTest, CancelWritesNothing) {
    storeFavorite(u"Mine");
    const std::vector<WORD> before = storedIndex();
    const std::vector<std::string> listed = items();
    run(930, [](HWND d) {
        select(d, 0);
        click(d, UI_UED_DOWN);
        type(d, UI_UED_NAME, u"Other");
        focus(d, UI_UED_LIST);
        click(d, kCancel);
    });
    EXPECT_EQ(storedIndex(), before);
    EXPECT_EQ(items(), listed);
    EXPECT_EQ(storedName(5), "Mine");
}

} // namespace
} // namespace favorites_test
