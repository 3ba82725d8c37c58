// The margin sheet over the sample printer: the binding margin, the print position with
// its offsets by value, and the user's per-paper margins of the full-scale page.
#include <gtest/gtest.h>

#include "dialogs/margin_sheet.h"
#include "print_types_fixture.h"
#include "printer_data/paper_margins.h"
#include "winapi/gdi_drawing.h"

namespace print_types_test {
namespace {

class MarginSheetTest : public PrintTypesTest {
protected:
    // The helpers below return steps that run later, when the sheet is open. The line is captured
    // by value so that its characters still exist at that time.
    static Step choose(int id, const std::u16string& line) {
        return [id, line](HWND w) {
            KAVUI_ACTION a{KAVUI_CHOOSE, id, -1, 0, line.c_str()};
            EXPECT_TRUE(KavUi_Do(page(w), &a)) << "choose on " << id;
        };
    }
    // The index counts from 0. With a null page handle the property sheet goes by the index.
    static Step toPage(int index) {
        return [index](HWND w) { PropSheet_SetCurSel(w, nullptr, index); };
    }
    // The OK button belongs to the sheet and not to a page, so the action goes to w itself, where
    // choose goes to page(w).
    static Step sheetOk() {
        return [](HWND w) {
            KAVUI_ACTION a{KAVUI_CLICK, IDOK, 0, 0, nullptr};
            EXPECT_TRUE(KavUi_Do(w, &a));
        };
    }
    // Like readOnly, this looks at the page given by page(sheet), so a test moves to the right
    // page first. IsWindowVisible is also false when a parent is hidden.
    static bool visible(HWND sheet, int id) { return IsWindowVisible(GetDlgItem(page(sheet), id)) != FALSE; }
    // Reads the style bit and says nothing about whether the edit is enabled.
    static bool readOnly(HWND sheet, int id) {
        return (GetWindowLongPtrW(GetDlgItem(page(sheet), id), GWL_STYLE) & ES_READONLY) != 0;
    }
    // Takes the page and not the sheet. The icon is compared by resource id because handle values
    // differ from run to run.
    static DWORD iconOf(HWND dialog, int id) {
        return KavPlat_IconResourceId(
            reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, id, STM_GETICON, 0, 0)));
    }
    LPCWSTR templateRoot() const { return u"SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\"; }
    // The values are tenths of a millimetre with the left margin first. A failed read gives an
    // empty vector, which can never equal the four expected numbers, so the comparison fails
    // instead of passing on zeros.
    std::vector<DWORD> storedUiMargins(WORD paper) {
        DWORD ui[4] = {};
        if (PpMgn_GetUiMargin(printer_.h, handle_.get(), paper, ui, templateRoot(), 1) != PPMGN_OK)
            return {};
        return {ui[0], ui[1], ui[2], ui[3]};
    }
};

TEST_F(MarginSheetTest, BindingMarginOfTenMillimetresOnTheLeft) {
    // Declared before the sheet opens, because steps may look at the boxes while it runs and the
    // test counts them afterwards.
    Boxes boxes;
    const INT_PTR r = openMarginSheet({
        check([](HWND s) { EXPECT_FALSE(visible(s, 1205)); }),
        choose(1006, u"Left"),
        check([](HWND s) { EXPECT_TRUE(visible(s, 1205)); }),
        click(1201),
        enter(1204, u"10", 1010),
        check([](HWND s) { EXPECT_EQ(windowText(page(s), 1208), u"mm"); }),
        picture("margin-binding"),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(setting(267), 1u);
    EXPECT_EQ(setting(1283), 1u);
    // 10 mm is stored as 100, in tenths of a millimetre.
    EXPECT_EQ(setting(268), 100u);
}

TEST_F(MarginSheetTest, OffsetsByValueAreShownWithTheChoiceAndKeepTheirSign) {
    Boxes boxes;
    const INT_PTR r = openMarginSheet({
        toPage(1),
        check([](HWND s) {
            // The controls for the two values stay hidden until 2786 is clicked, and the same six
            // ids are checked again after the click.
            for (int id : {2781, 2782, 2785, 2784, 2771, 2772})
                EXPECT_FALSE(visible(s, id)) << id;
        }),
        click(2786),
        check([](HWND s) {
            for (int id : {2781, 2782, 2785, 2784, 2771, 2772})
                EXPECT_TRUE(visible(s, id)) << id;
        }),
        enter(2774, u"-5", 2778),
        enter(2778, u"12.5", 2774),
        picture("margin-print-position"),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(setting(459), 1u);
    // setting returns an unsigned DWORD. Taking the low 16 bits as a SHORT brings the sign back:
    // -5 mm is stored as -50, which is 0xFFCE.
    EXPECT_EQ(SHORT(setting(460)), -50);
    EXPECT_EQ(SHORT(setting(461)), 125);
}

// Calls the choice of the icon directly, without a sheet. The result is 0 when an icon was found
// and 1 when there is none.
TEST_F(MarginSheetTest, PositionPicturesFollowThePictureRowAndTheSides) {
    struct Case {
        DWORD row437, position382;
        int control, icon; // icon 0: none
    } cases[] = {
        {2, 3, 1645, 1004}, {2, 3, 1646, 895},  {2, 0, 1645, 896}, {2, 0, 1646, 894}, {0, 1, 1645, 893},
        {0, 1, 1646, 892},  {4, 2, 1645, 1005}, {4, 2, 1646, 885}, {5, 0, 1645, 0},   {1, 0, 1647, 0},
    };
    for (const Case& c : cases) {
        int icon = 0;
        // The second argument is the number of rows to search. Value 5 finds nothing in five rows,
        // although value 4 does find an icon.
        const int r = local_DecidePrpIconIDbySetting(c.row437, 5, c.position382, c.control, &icon);
        EXPECT_EQ(r, c.icon != 0 ? 0 : 1) << c.row437 << " " << c.position382 << " " << c.control;
        if (c.icon != 0) {
            EXPECT_EQ(icon, c.icon) << c.row437 << " " << c.position382 << " " << c.control;
        }
    }
    // Only as many rows are searched as the position has items.
    int icon = 0;
    // Three rows take in the values 0 to 2, so value 3 is not reached.
    EXPECT_EQ(local_DecidePrpIconIDbySetting(3, 3, 0, 1645, &icon), 1);
}

TEST_F(MarginSheetTest, PerPaperMarginsAreEditedOnlyWhenOnAndStoredForTheUserAtOk) {
    set(8, 9);
    Boxes boxes;
    const INT_PTR r = openMarginSheet({
        toPage(2),
        check([](HWND s) {
            // Setting 387 is still off at this point, so the four edits can be read but not
            // changed. Clicking 1658 switches it on.
            for (int id : {1666, 1681, 1676, 1686})
                EXPECT_TRUE(readOnly(s, id)) << id;
        }),
        click(1658),
        check([](HWND s) {
            for (int id : {1666, 1681, 1676, 1686})
                EXPECT_FALSE(readOnly(s, id)) << id;
            // The default margin is 46 tenths of a millimetre, shown with one decimal.
            EXPECT_EQ(windowText(page(s), 1666), u"4.6");
        }),
        enter(1666, u"100", 1681),
        check([&](HWND s) {
            // A fatal assertion, because the next line reads the first box. The count also shows
            // that leaving the edit brought up one message and not several.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0], u"Left Margin must lie between 0.0 and 99.9.");
            // A refused value is replaced by the last accepted one, and the focus returns to the
            // edit although the step was moving on to 1681.
            EXPECT_EQ(windowText(page(s), 1666), u"4.6");
            EXPECT_EQ(GetFocus(), GetDlgItem(page(s), 1666));
        }),
        // The limits in the sheet's unit.
        click(1690),
        enter(1666, u"4", 1681),
        check([&](HWND s) {
            // The upper limit is 99.9 mm divided by 25.4, which is 3.93 inches, so an entry of 4
            // inches is refused.
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[1], u"Left Margin must lie between 0.00 and 3.93.");
            EXPECT_EQ(windowText(page(s), 1668), u"inch");
        }),
        click(1674),
        enter(1666, u"5", 1681),
        enter(1681, u"5", 1676),
        enter(1676, u"5", 1686),
        enter(1686, u"5", 1666),
        picture("margin-full-scale"),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
    // Still two: the four entries of 5 mm, made after 1674 switched back to millimetres, were
    // accepted without a message.
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(setting(387), 1u);
    // 5 mm in each edit gives 50 four times. The refused entries of 100 mm and 4 inches left
    // nothing behind.
    EXPECT_EQ(storedUiMargins(9), (std::vector<DWORD>{50, 50, 50, 50}));
    // The other papers of the list keep the defaults.
    EXPECT_EQ(storedUiMargins(1), (std::vector<DWORD>{46, 46, 46, 46}));
}

// The check takes both margins across the page together. The first 80 mm leaves 148 - 80 - 4.6 =
// 63.4 mm and is accepted. The second makes 160 mm, more than the 148 mm of the paper, and is
// refused.
TEST_F(MarginSheetTest, MarginsThatLeaveNoPrintableAreaAreRefused) {
    set(8, 11); // A5, 148 mm across
    set(387, 1);
    Boxes boxes;
    const INT_PTR r = openMarginSheet({
        toPage(2),
        enter(1666, u"80", 1681),
        enter(1681, u"80", 1676),
        check([&](HWND s) {
            // One box after two entries shows that the first 80 mm passed.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0],
                      u"These margins leave no printable area on this paper. Choose smaller margins.");
            EXPECT_EQ(windowText(page(s), 1681), u"4.6");
        }),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
    // The accepted 80 mm is stored as 800. The refused edit went back to 4.6 mm, so its place
    // holds 46.
    EXPECT_EQ(storedUiMargins(11), (std::vector<DWORD>{800, 46, 46, 46}));
}

TEST_F(MarginSheetTest, SidePicturesAndPositionPicturesFollowTheSettings) {
    set(7, 2);   // landscape
    set(437, 2); // the third row of the position pictures
    set(382, 3); // centred both ways
    const INT_PTR r = openMarginSheet({
        toPage(1),
        check([](HWND s) {
            // The same pair that the table of the test above gives for row 2 and position 3, this
            // time read from the controls of the page.
            EXPECT_EQ(iconOf(page(s), 1645), 1004u);
            EXPECT_EQ(iconOf(page(s), 1646), 895u);
        }),
        toPage(2),
        check([](HWND s) {
            // Read in a step after toPage(2), because page(s) has to be the page that owns these
            // four controls.
            const std::vector<DWORD> icons = {iconOf(page(s), 1661), iconOf(page(s), 1662),
                                              iconOf(page(s), 1663), iconOf(page(s), 1664)};
            EXPECT_EQ(icons, (std::vector<DWORD>{900, 881, 883, 879}));
        }),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
}

TEST_F(MarginSheetTest, DefaultThenOkErasesTheStoredMargins) {
    DWORD ui[4] = {100, 100, 100, 100};
    // Margins of 10.0 mm are stored for paper 1 first, so that there is something to erase.
    ASSERT_EQ(PpMgn_SetUiMargin(printer_.h, handle_.get(), 1, ui, templateRoot(), 1), PPMGN_OK);
    set(387, 1);
    Boxes boxes;
    const INT_PTR r = openMarginSheet({
        toPage(2),
        check([](HWND s) { EXPECT_FALSE(readOnly(s, 1666)); }),
        click(UI_ID_DEFAULT),
        sheetOk(),
    });
    EXPECT_EQ(r, 1);
    DWORD stored[4] = {};
    // This read has no default to fall back on, so its failure proves that the entry is gone. The
    // priority read below succeeds all the same and gives the default 46. A stored default would
    // pass the second check but not this one.
    EXPECT_NE(PpMgn_GetMargin(printer_.h, handle_.get(), templateRoot(), 1, stored), PPMGN_OK);
    DWORD shown[4] = {};
    EXPECT_EQ(PpMgn_GetUiMargin_Priority(printer_.h, handle_.get(), 1, shown, templateRoot(), 1), PPMGN_OK);
    EXPECT_EQ(std::vector<DWORD>(shown, shown + 4), (std::vector<DWORD>{46, 46, 46, 46}));
}

} // namespace
} // namespace print_types_test
