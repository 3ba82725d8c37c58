// The favorites work area of a sheet: made and freed with its favorites, and favorite 2
// holding the settings of the last sheet closed after OK or Apply, with its per-paper
// margins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddd/ddd_access.h"
#include "framework/ui_favorites_work.h"
#include "framework/ui_page_tables.h"
#include "helpers_sheet_fixture.h"
#include "printer_data/current_user.h"
#include "printer_data/paper_margins.h"
#include "qdlib/wide_string.h"

namespace {

using namespace sheet_helpers_test;
using kavtest::utf8;

// Builds on the shared sheet fixture, which supplies the printer, the open description, the
// sheet's record and data_. The two helpers reach the current user's stored state directly, so a
// test can prepare margins before a sheet closes and read favorite 2 back afterwards without going
// through the code under test.
class SheetFavoritesTest : public SheetHelpersTest {
protected:
    // Favorite 2's record, or NULL when it has none.
    RecordPtr favoriteTwo() {
        RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        if (!LoadCurrentUserUserSel(printer_.h, handle_.get(), devmode_.get(), &printerData_, 2, record.get(),
                                    nullptr, 0, nullptr, 0, nullptr, 26))
            return nullptr;
        return record;
    }
    // Gives one paper the same margin on all four sides. The helper returns void because the
    // ASSERT macros leave a function with a plain return.
    void setUserMargins(WORD paperId, DWORD margin) {
        // ddd_GetRegistry hands out the registry root as a block, which goes back through ddd_Free
        // once the margins are stored.
        LPWSTR root = nullptr;
        ASSERT_EQ(ddd_GetRegistry(handle_->mainContext, DDD_REGISTRY_MACHINE, &root), DDD_OK);
        DWORD ui[4] = {margin, margin, margin, margin};
        ASSERT_EQ(PpMgn_SetUiMargin(printer_.h, handle_.get(), paperId, ui, root, 1), PPMGN_OK);
        ddd_Free(reinterpret_cast<LPVOID*>(&root), DDD_FREE_BLOCK);
    }
};

TEST_F(SheetFavoritesTest, WorkAreaIsMadeEmptyAndFreedWithItsFavorites) {
    EXPECT_EQ(uiUedAllocUserSelWorkArea(nullptr), 0);
    ASSERT_EQ(uiUedAllocUserSelWorkArea(&data_), 1);
    uiUserSelWorkArea* area = data_.userSelWorkArea;
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->favorites, nullptr);
    EXPECT_EQ(area->addName[0], 0);
    EXPECT_EQ(area->maximum, 0);

    // Favorites with and without comments; the sanitizer's leak check sees every block.
    area->favorites = uiComChainListCreate();
    ASSERT_NE(area->favorites, nullptr);
    // The numbers have a gap and favorite 2 carries no comment, so freeing has to follow the list
    // itself and accept a null comment.
    for (DWORD number : {DWORD(1), DWORD(2), DWORD(5)}) {
        auto* item = static_cast<UserSelInfo*>(qdlib_MemAlloc(sizeof(UserSelInfo)));
        ASSERT_NE(item, nullptr);
        item->number = number;
        item->comment = number == 2 ? nullptr : qdlib_WideDup(u"a comment");
        ASSERT_TRUE(uiComChainListAdd(area->favorites, number, 0, item));
    }
    uiUedFreeUserSelWorkArea(&data_);
    EXPECT_EQ(data_.userSelWorkArea, nullptr);
    // The first call cleared the field, so this one finds no work area; the next has no sheet data
    // at all. Both must return quietly.
    uiUedFreeUserSelWorkArea(&data_);
    uiUedFreeUserSelWorkArea(nullptr);
}

TEST_F(SheetFavoritesTest, ClosingWithoutApplyLeavesFavoriteTwo) {
    ASSERT_EQ(uiUedAllocUserSelWorkArea(&data_), 1);
    uiUedCloseUserSel(&data_, devmode_.get(), FALSE);
    EXPECT_EQ(data_.userSelWorkArea, nullptr) << "freed in every case";
    EXPECT_EQ(favoriteTwo(), nullptr);
}

TEST_F(SheetFavoritesTest, ClosingAfterApplyStoresTheSettingsAndTheirMargins) {
    struct Case {
        DWORD perPaper; // setting 387
        DWORD marginsStored;
    } cases[] = {{1, 1}, {0, 0}};
    // Set once before the loop: both cases see the same margins for paper 9, so setting 387 alone
    // decides whether they go into the favorite.
    setUserMargins(9, 100); // A4 gets margins of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perPaper);
        kavtest::setSettingNumber(387, devmode_.get(), &printerData_, c.perPaper);
        kavtest::setSettingNumber(8, devmode_.get(), &printerData_, 9); // form index of "A4"
        kavtest::setSettingNumber(16, devmode_.get(), &printerData_, 2);
        // A margin key left from before.
        ASSERT_TRUE(SaveCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 2, 7));
        // A byte copy of the whole record, compared after closing. Storing a favorite turns the
        // form index into a paper id, and that change must not reach the sheet's own record.
        std::vector<BYTE> before(reinterpret_cast<BYTE*>(devmode_.get()),
                                 reinterpret_cast<BYTE*>(devmode_.get()) +
                                     dmGetSizeTVKDEVMODE(TVKDEVMODE_KIND_FULL));

        // Closing frees the work area, so each pass needs a new one.
        ASSERT_EQ(uiUedAllocUserSelWorkArea(&data_), 1);
        uiUedCloseUserSel(&data_, devmode_.get(), TRUE);
        EXPECT_EQ(data_.userSelWorkArea, nullptr);

        RecordPtr stored = favoriteTwo();
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(kavtest::settingNumber(8, stored.get(), nullptr), 9u) << "the paper id of form A4";
        EXPECT_EQ(kavtest::settingNumber(16, stored.get(), nullptr), 2u);
        // The count was preset to 7, so 1 and 0 both prove that closing rewrote it. With setting
        // 387 at 0 the old count must drop to 0, or the favorite would claim margins it does not
        // have.
        EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 2), c.marginsStored);
        EXPECT_EQ(std::memcmp(before.data(), devmode_.get(), before.size()), 0)
            << "the sheet's record is kept";
    }
}

} // namespace
