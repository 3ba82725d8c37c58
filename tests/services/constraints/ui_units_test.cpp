// The sheets' value conversions and unit pair, and the lookup of the sheet behind a window
// with and without a framework.
#include <gtest/gtest.h>

#include "constraints_fixture.h"
#include "helpers/ui_units.h"

namespace {

using namespace cnst_test;

// Direction 1 multiplies a tenfold setting by ten and direction 0 divides, dropping the remainder:
// for 268, 25 becomes 250 and 255 becomes 25. Setting 392 shifts by four instead, so -3 becomes 1
// and 3 becomes -1.
TEST(SheetUnits, CalcSetDataConvertsTenfoldAndLevelSettings) {
    struct Case {
        WORD direction, id;
        DWORD value; // read as u32 for 392-403, else as s16
        BOOL converted;
        // Written even when converted is FALSE: setting 500 hands its 7 back unchanged.
        LONG out;
    } cases[] = {
        {1, 392, DWORD(-3), TRUE, 1}, {1, 393, 0, TRUE, 2048},      {0, 394, 65536, TRUE, -3},
        {0, 392, 0, TRUE, -4},        {1, 268, 25, TRUE, 250},      {0, 268, 255, TRUE, 25},
        {1, 500, 7, FALSE, 7},        {1, 395, DWORD(-5), TRUE, 0}, {0, 395, 8, TRUE, 0},
        {1, 311, 0xFFFF, TRUE, -10},  {0, 392, 3, TRUE, -1},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a call that leaves the output unwritten fails the comparison.
        LONG out = 12345;
        EXPECT_EQ(uiCalcSetData(c.direction, c.id, nullptr, &c.value, &out), c.converted) << c.id;
        EXPECT_EQ(out, c.out) << c.direction << " " << c.id << " " << LONG(c.value);
    }
    // 2100 tenths of a millimetre are 2100 * 100 / 254 = 826.8 hundredths of an inch, rounded to
    // 827.
    EXPECT_EQ(uiMMToInchByDdmId(2100, 8), 827);
    EXPECT_EQ(uiMMToInchByDdmId(2100, 268), 19) << "clamped";
    EXPECT_EQ(uiMMToInchByDdmId(-2100, 324), -19);
}

class SheetUnitPair : public EngineTest {};

TEST_F(SheetUnitPair, UnitPairAndTheSheetBehindAWindow) {
    // The nines show that a successful call writes both zeros.
    WORD pair[2] = {9, 9};
    const uiUnitData inch{handle_.get(), UI_UNIT_INCH};
    ASSERT_TRUE(uiCom_GetPaperSizeUnit(&inch, pair));
    EXPECT_EQ(pair[0], 0) << "without capability 0xFFFF0022 sizes stay in millimetres";
    EXPECT_EQ(pair[1], 0);
    EXPECT_FALSE(uiCom_GetPaperSizeUnit(nullptr, pair));

    const HWND page = reinterpret_cast<HWND>(0x33);
    EXPECT_FALSE(uiSheet_GetPaperSizeUnit(nullptr, pair));
    // Without a lookup a window still gets a unit pair, but finding an edit control fails.
    ASSERT_TRUE(uiSheet_GetPaperSizeUnit(page, pair));
    EXPECT_EQ(pair[0], 0);
    DWORD decimals = 0;
    WORD flags = 0;
    EXPECT_FALSE(uiSheet_FindEditControl(page, 268, FALSE, &decimals, &flags));
    // Static storage keeps the address valid even if a fatal assertion ends the test before the
    // lookup is reset.
    static const uiSheetLookup lookup{[](HWND, LPWORD p) -> BOOL {
                                          p[0] = 1;
                                          p[1] = 1;
                                          return TRUE;
                                      },
                                      [](HWND, WORD id, BOOL, LPDWORD d, LPWORD f) -> BOOL {
                                          *d = 1;
                                          *f = UI_EDIT_CONVERTED;
                                          // The outputs are filled for any id; only the return
                                          // value tells 268 from 12.
                                          return id == 268;
                                      }};
    uiSheet_SetLookup(&lookup);
    ASSERT_TRUE(uiSheet_GetPaperSizeUnit(page, pair));
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 1);
    EXPECT_TRUE(uiSheet_FindEditControl(page, 268, FALSE, &decimals, &flags));
    EXPECT_EQ(decimals, 1u);
    EXPECT_EQ(flags, UI_EDIT_CONVERTED);
    EXPECT_FALSE(uiSheet_FindEditControl(page, 12, FALSE, &decimals, &flags));
    // The lookup is set without a handle or window, so it would otherwise outlast this test.
    uiSheet_SetLookup(nullptr);
    EXPECT_FALSE(uiSheet_HasLookup());
}

} // namespace
