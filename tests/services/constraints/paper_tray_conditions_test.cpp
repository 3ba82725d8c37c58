// Paper, tray and size conditions of the engine model: tray 1 takes 1000-2970 x
// 1480-4320, tray 2 has no size range, output tray 1 is ranged like tray 1; paper 262 is
// user-defined (900-2970 x 1480-4318), A4 is 2100 x 2970.
#include <gtest/gtest.h>

#include "constraints_fixture.h"

namespace {

using namespace cnst_test;

class PaperTrayTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        set(262, 267); // the paper follows setting 8
        set(8, 9);
        set(265, 1);
        set(266, 1);
        set(389, 1);
    }
    void userPaper(DWORD width, DWORD length) {
        set(8, 262);
        set(5889, width);
        set(5909, length);
    }
};

TEST_F(PaperTrayTest, PaperTrayKindsOfARecord) {
    struct Case {
        const char* what;
        BYTE probe; // 10: kind 0x800, 11: 0x400, 12: 0xC00, 13: 0x1000
        DWORD setting1313;
        DWORD tray; // of the kind: 389, 265 or 266
        DWORD outputPaper;
        DWORD width, length; // user paper; 0: A4
        WORD action;
        WORD detail;
    } cases[] = {
        {"0x800 with 1313 = 0, tray without range", 10, 0, 2, 267, 0, 0, 0, 0},
        {"0x800 with 1313 = 0, paper too long", 10, 0, 1, 267, 2000, 5000, 0, 0},
        {"0x800, A4 fits", 10, 1, 1, 267, 0, 0, 0, 0},
        {"0x800, tray without range", 10, 1, 2, 267, 0, 0, 2, 0x11},
        {"0x800, paper too long", 10, 1, 1, 267, 2000, 5000, 2, 0x11},
        {"0x400, paper of setting 8 too long", 11, 0, 1, 267, 2000, 5000, 2, 0x9},
        {"0x400, paper of setting 262 too long", 11, 0, 1, 262, 2000, 5000, 2, 0xA},
        {"0x400, user paper fits", 11, 0, 1, 267, 2000, 3000, 0, 0},
        {"0xC00, paper too long", 12, 0, 1, 267, 2000, 5000, 2, 0x21},
        {"0xC00, A4 fits", 12, 0, 1, 267, 0, 0, 0, 0},
        {"0x1000, outside its paper's range", 13, 0, 1, 267, 2000, 5000, 2, 0},
        {"0x1000, inside", 13, 0, 1, 267, 2000, 3000, 0, 0},
        {"0x1000, not a user paper", 13, 0, 1, 267, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(1313, c.setting1313);
        set(c.probe == 10 ? 389 : c.probe == 12 ? 266 : 265, c.tray);
        if (c.width != 0)
            userPaper(c.width, c.length);
        else
            set(8, 9);
        set(262, c.outputPaper == 262 ? 262 : 267);
        if (c.outputPaper == 262)
            set(8, 9);
        EXPECT_EQ(probe(c.probe), c.action);
        EXPECT_EQ(lastDetail_, c.detail);
    }
}

// A user paper of 2000 x 3000 lies straight in tray 1, not turned.
TEST_F(PaperTrayTest, TraySizeConditionsByOperator) {
    struct Case {
        BYTE probe; // 14: operator 7, 15: 10, 16: 11
        DWORD tray;
        DWORD width, length;
        WORD action;
        WORD detail;
    } cases[] = {
        {14, 1, 2000, 3000, 0, 0},
        {15, 1, 2000, 3000, 0, 0},
        {16, 1, 2000, 3000, 2, 0x9},
        {14, 1, 2000, 5000, 2, 0x9},
        {16, 1, 3000, 2000, 0, 0},
        {14, 2, 2000, 3000, 2, 0x9}, // a tray without a size range takes no paper
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "record " << int(c.probe) << " tray " << c.tray << " " << c.width << "x" << c.length);
        set(265, c.tray);
        userPaper(c.width, c.length);
        EXPECT_EQ(probe(c.probe), c.action);
        EXPECT_EQ(lastDetail_, c.detail);
    }
    // Not a user paper: the condition is false.
    set(8, 9);
    set(265, 2);
    EXPECT_EQ(probe(14), 0);
}

// Record 17: operator 9 against the size data of the item 262 of setting 8 (1000-2500 x
// 1000-3500).
TEST_F(PaperTrayTest, SizeConditionAgainstTheItemsSizeData) {
    userPaper(2000, 3000);
    EXPECT_EQ(probe(17), 0);
    userPaper(2000, 4000);
    EXPECT_EQ(probe(17), CNST_ACTION_ERROR);
    EXPECT_EQ(lastDetail_, 0x2);
    set(8, 9);
    EXPECT_EQ(probe(17), 0);
}

TEST_F(PaperTrayTest, TrayRangesAndPrintableAreas) {
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    EXPECT_EQ(cnstUtil_getTrayAcceptableSize(handle_.get(), 5, 1, &minW, &minL, &maxW, &maxL), CNST_OK);
    EXPECT_EQ(std::vector<WORD>({minW, minL, maxW, maxL}), std::vector<WORD>({1000, 1480, 2970, 4320}));
    EXPECT_EQ(cnstUtil_getTrayAcceptableSize(handle_.get(), 5, 2, &minW, &minL, &maxW, &maxL),
              CNST_TRAY_NO_RANGE);
    EXPECT_EQ(cnstUtil_getTrayAcceptableSize(handle_.get(), 5, 9, &minW, &minL, &maxW, &maxL), CNST_ERR);

    struct Case {
        WORD paper;
        DWORD width, length; // stored size of the user paper
        WORD areaWidth, areaLength;
    } cases[] = {
        {9, 0, 0, 2016, 2886},
        {262, 2000, 3000, 1916, 2916}, // less both margins
        {262, 3000, 5000, 2886, 4234}, // limited to the imageable range
        {262, 850, 1400, 816, 1396},
    };
    for (const Case& c : cases) {
        set(5889, c.width);
        set(5909, c.length);
        WORD w = 0, l = 0;
        EXPECT_EQ(cnstUtil_GetRealImageableArea(&context_, c.paper, &w, &l), CNST_OK);
        EXPECT_EQ(w, c.areaWidth) << c.paper << " " << c.width;
        EXPECT_EQ(l, c.areaLength) << c.paper << " " << c.length;
    }
    WORD w = 0, l = 0;
    EXPECT_EQ(cnstUtil_GetPaperSize(&context_, 9, &w, &l), 1);
    EXPECT_EQ(std::vector<WORD>({w, l}), std::vector<WORD>({2100, 2970}));
}

// A4 on A4 (printable 2016 x 2886), poster page layout with the zoom on.
TEST_F(PaperTrayTest, PosterProblems) {
    set(321, 1);
    set(1281, 1);
    struct Case {
        DWORD division;
        DWORD zoom;
        WORD problem;
    } cases[] = {
        {0x202, 100, CNST_POSTER_TOO_MANY}, // X = 100 w2, Y = 100 l2
        {0x202, 250, CNST_POSTER_TOO_SMALL},
        {0x202, 150, 0},
        {0x102, 100, 0},                   // turned: X = l2 B - w1 Z, Y = w2 A - l1 Z
        {0x102, 50, CNST_POSTER_TOO_MANY}, // Y above 100 w2
        {0x102, 150, CNST_POSTER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        set(296, c.division);
        set(263, c.zoom);
        LPWORD list = nullptr;
        EXPECT_EQ(cnst_HardCheckPOSTERCheck(&context_, nullptr, &list), c.problem)
            << std::hex << c.division << std::dec << " at " << c.zoom;
        EXPECT_EQ(takeList(list),
                  c.problem != 0 ? std::vector<WORD>({8, 262, 296, 1281, 263}) : std::vector<WORD>{});
    }
    // The tested change stands for the record's value and leaves the list.
    set(263, 100);
    const kavtest::SettingRead zoom = kavtest::readSetting(263, devmode_, &printerData_);
    const DDMSLOT big = 250;
    const CnstTested tested{263, zoom.type, &big};
    LPWORD list = nullptr;
    EXPECT_EQ(cnst_HardCheckPOSTERCheck(&context_, &tested, &list), CNST_POSTER_TOO_SMALL);
    EXPECT_EQ(takeList(list), std::vector<WORD>({8, 262, 296, 1281}));
    set(321, 0);
    EXPECT_EQ(cnst_HardCheckPOSTERCheck(&context_, &tested, &list), 0);
    EXPECT_EQ(list, nullptr);
}

} // namespace
