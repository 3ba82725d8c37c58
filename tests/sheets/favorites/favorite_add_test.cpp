// The add dialog: a new favorite from the current settings at the lowest free number,
// the replacement of a user's favorite of the same name, the refusals (a preset's name,
// the maximum) and the byte limits of name and comment.
#include <gtest/gtest.h>

#include <algorithm>

#include "favorites_fixture.h"

namespace favorites_test {
namespace {

constexpr int kOK = 1092;
constexpr int kCancel = 1091;

TEST_F(FavoriteDialogsTest, AddStoresTheCurrentSettingsAtTheLowestFreeNumber) {
    ASSERT_EQ(storedIndex(), (std::vector<WORD>{1, 2, 3, 4}));
    ASSERT_TRUE(ddm_SetNumber(295, devmode_.get(), nullptr, 4));
    ASSERT_TRUE(ddm_SetNumber(442, devmode_.get(), nullptr, 2));
    area()->modified = 1;
    run(929, [](HWND d) {
        type(d, UI_UAD_NAME, u"Four up");
        type(d, UI_UAD_COMMENT, u"handouts");
        click(d, kOK);
    });
    EXPECT_EQ(boxes_.size(), 0u);
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{5, 1, 2, 3, 4}));
    EXPECT_EQ(storedName(5), "Four up");
    WCHAR comment[64] = {};
    DWORD flag = 9;
    RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
    ASSERT_TRUE(LoadCurrentUserUserSel(printer_.h, handle_.get(), devmode_.get(), nullptr, 5, stored.get(),
                                       nullptr, 0, comment, 64, &flag, WORD(maximum_)));
    EXPECT_EQ(utf8(comment), "handouts");
    EXPECT_EQ(flag, CU_FAVORITE_USER);
    EXPECT_EQ(setting(stored.get(), 295), 4u);
    // The new favorite heads the list and is the selected one.
    ASSERT_FALSE(items().empty());
    EXPECT_EQ(items()[0], "Four up/1/5");
    EXPECT_EQ(setting(result_.get(), 442), 0u);
    EXPECT_EQ(area()->modified, 0u);
}

TEST_F(FavoriteDialogsTest, AddingUnderAUserFavoritesNameReplacesIt) {
    const WORD old = storeFavorite(u"Mine");
    ASSERT_EQ(old, 5);
    run(929, [](HWND d) {
        // The combo lists the user's own favorites only.
        EXPECT_EQ(SendDlgItemMessageW(d, UI_UAD_NAME, CB_GETCOUNT, 0, 0), 1);
        type(d, UI_UAD_NAME, u"Mine");
        click(d, kOK);
    });
    // The replaced favorite gave up its number first: the new one takes it back as the
    // lowest free number, and no number is lost.
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{5, 1, 2, 3, 4}));
    const std::vector<std::string> list = items();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], "Mine/1/5");
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_NE(list[i].rfind("Mine/", 0), 0u) << list[i];
}

TEST_F(FavoriteDialogsTest, APresetsNameIsRefusedOnLeavingTheFieldAndAtOK) {
    run(929, [this](HWND d) {
        type(d, UI_UAD_NAME, u"Standard");
        focus(d, UI_UAD_COMMENT);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find(u"Favorite name"), std::u16string::npos);
        // The field has its last accepted text back (none yet).
        EXPECT_EQ(text(d, UI_UAD_NAME), u"");
        boxes_.clear();
        // At OK the name is refused with the same message, and nothing is stored.
        SetDlgItemTextW(d, UI_UAD_NAME, u"Standard");
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(kOK, BN_CLICKED), LPARAM(GetDlgItem(d, kOK)));
        EXPECT_TRUE(IsWindow(d));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].find(u"Favorite name"), std::u16string::npos);
        click(d, kCancel);
    });
    EXPECT_EQ(storedIndex(), (std::vector<WORD>{1, 2, 3, 4}));
}

TEST_F(FavoriteDialogsTest, AtTheMaximumNothingIsStored) {
    // The list at the maximum: the presets and as many of the user's own.
    ASSERT_NO_FATAL_FAILURE(fillToTheMaximum());
    run(929, [](HWND d) {
        type(d, UI_UAD_NAME, u"One more");
        click(d, kOK);
        EXPECT_TRUE(IsWindow(d));
        click(d, kCancel);
    });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(std::u16string(u"at most ") + char16_t(u'0' + maximum_ / 10) +
                             char16_t(u'0' + maximum_ % 10)),
              std::u16string::npos);
    EXPECT_EQ(LONG(storedIndex().size()), maximum_);
    EXPECT_EQ(LONG(items().size()), maximum_);
}

// With every number taken, a user's favorite can still be replaced: it gives up its
// number to the favorite that replaces it, and the dialog closes.
TEST_F(FavoriteDialogsTest, AtTheMaximumAUsersFavoriteIsStillReplacedUnderItsNumber) {
    ASSERT_NO_FATAL_FAILURE(fillToTheMaximum());
    bool closed = false;
    run(929, [&closed](HWND d) {
        type(d, UI_UAD_NAME, u"U05");
        click(d, kOK);
        closed = !IsWindowVisible(d); // the OK ended the dialog
        if (!closed)
            click(d, kCancel);
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(boxes_.size(), 0u);
    const std::vector<WORD> index = storedIndex();
    ASSERT_EQ(LONG(index.size()), maximum_);
    EXPECT_EQ(index[0], 5);
    EXPECT_EQ(std::count(index.begin(), index.end(), WORD(5)), 1);
    EXPECT_EQ(LONG(items().size()), maximum_);
    EXPECT_EQ(items()[0], "U05/1/5");
}

TEST_F(FavoriteDialogsTest, AnEmptyOrBlankNameIsRefused) {
    for (const char16_t* name : {u"", u"   "}) {
        boxes_.clear();
        run(929, [name](HWND d) {
            type(d, UI_UAD_NAME, name);
            click(d, kOK);
            EXPECT_TRUE(IsWindow(d));
            click(d, kCancel);
        });
        EXPECT_EQ(boxes_.size(), 1u) << utf8(name);
        EXPECT_EQ(storedIndex(), (std::vector<WORD>{1, 2, 3, 4}));
    }
}

TEST_F(FavoriteDialogsTest, FavoriteTwoTakesTheLastSettingsOfEverySheetClosedAfterOkOrApply) {
    ASSERT_TRUE(ddm_SetNumber(295, devmode_.get(), nullptr, 4));
    struct Case {
        WORD sheetKind;
        DWORD pagesPerSheet; // of favorite 2 afterwards
    } cases[] = {{UI_SHEET_KIND_PRINTER, 4}, {UI_SHEET_KIND_APP_DOC, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheetKind);
        data_.sheetKind = c.sheetKind;
        ASSERT_EQ(uiUedAllocUserSelWorkArea(&data_), 1);
        uiUedCloseUserSel(&data_, devmode_.get(), TRUE);
        RecordPtr stored(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_EQ(uiFav_LoadRecord(&data_, devmode_.get(), 2, stored.get()), 1);
        EXPECT_EQ(setting(stored.get(), 295), c.pagesPerSheet);
        EXPECT_EQ(storedName(2), "Last Used Settings");
    }
}

class FavoriteDialogsCp932Test : public FavoriteDialogsTest {
protected:
    void SetUp() override {
        FavoriteDialogsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(KavPlat_SetSettingDword(u"AnsiCodePage", 932));
    }
};

TEST_F(FavoriteDialogsCp932Test, TwentyDoubleByteCharactersLeaveSixteen) {
    // Full-width digits: two bytes each in code page 932.
    const std::u16string twenty(20, char16_t(0xFF11));
    run(929, [&](HWND d) {
        type(d, UI_UAD_NAME, twenty);
        EXPECT_EQ(text(d, UI_UAD_NAME), std::u16string(16, char16_t(0xFF11)));
        click(d, kOK);
    });
    EXPECT_EQ(boxes_.size(), 0u);
    EXPECT_EQ(storedIndex().size(), 5u);
}

TEST_F(FavoriteDialogsCp932Test, ACommentOverItsBytesIsUndone) {
    // 128 double-byte characters are 256 bytes: the typing is undone.
    run(929, [](HWND d) {
        type(d, UI_UAD_COMMENT, std::u16string(100, u'c'));
        type(d, UI_UAD_COMMENT, std::u16string(128, char16_t(0xFF11)));
        EXPECT_EQ(text(d, UI_UAD_COMMENT), std::u16string(100, u'c'));
        type(d, UI_UAD_COMMENT, std::u16string(127, char16_t(0xFF11)));
        EXPECT_EQ(text(d, UI_UAD_COMMENT).size(), 127u);
        click(d, kCancel);
    });
}

} // namespace
} // namespace favorites_test
