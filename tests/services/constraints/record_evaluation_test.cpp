// Constraint records against a settings record: comparisons, condition groups, the
// evaluation modes, category-8 records and solutions.
#include <gtest/gtest.h>

#include "constraints_fixture.h"

namespace {

using namespace cnst_test;

TEST(ConstCompare, OperatorsTypesAndRefusals) {
    struct Case {
        WORD op;
        WORD type;
        DWORD expected;
        DWORD actual;
        WORD actualType;
        WORD result;
    } cases[] = {
        {0, 2, 5, 5, 2, 9},
        {1, 2, 5, 6, 2, 10},
        {7, 3, 5, 5, 3, 9},
        {12, 5, 5, 5, 5, 9},
        {2, 2, 5, 6, 2, 9},
        {2, 2, 5, 5, 2, 10},
        {3, 2, 5, 4, 2, 9},
        {3, 2, 5, 5, 2, 10},
        {4, 2, 5, 5, 2, 9},
        {5, 2, 5, 6, 2, 9},
        {6, 2, 5, 4, 2, 10},
        {6, 4, 5, 5, 4, 9},
        {3, 2, 1, 0xFFFF, 2, 9},  // signed 16-bit: -1 < 1
        {3, 3, 1, 0xFFFF, 3, 10}, // unsigned 16-bit: 65535 > 1
        {3, 10, 1, 0xFFFFFFFF, 10, 9},
        {3, 5, 1, 0xFFFFFFFF, 5, 10},
        {3, 8, 1, 0xFF, 8, 10}, // type 8 is unsigned
        {1, 1, 1, 1, 1, 9},
        {2, 1, 1, 0, 1, 9},
        {3, 1, 1, 0, 1, 11},
        {9, 2, 5, 5, 2, 11},
        {13, 2, 5, 5, 2, 11},
        {1, 2, 5, 5, 3, 7},
        {1, 7, 5, 5, 7, 8},
        {1, 9, 5, 5, 9, 8},
    };
    for (const Case& c : cases) {
        DDMSLOT e = c.expected, a = c.actual;
        EXPECT_EQ(cnstUtil_CompareDevmodeValue(c.op, c.type, &e, c.actualType, &a), c.result)
            << "op " << c.op << " type " << c.type << " " << c.expected << " vs " << c.actual;
    }
    DDMSLOT v = 1;
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(1, 2, nullptr, 2, &v), CNST_CMP_NULL);
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(1, 2, &v, 2, nullptr), CNST_CMP_NULL);
    const char16_t* one = u"On";
    const char16_t* same = u"On";
    const char16_t* other = u"Off";
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(1, 6, &one, 6, &same), CNST_CMP_TRUE);
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(2, 6, &one, 6, &other), CNST_CMP_TRUE);
    EXPECT_EQ(cnstUtil_CompareDevmodeValue(5, 6, &one, 6, &other), CNST_CMP_BAD_OPERATOR);
}

// Records 1-5 of the engine model (A = 16 is 2, B = 270 is 1, C = 7 is 2).
TEST_F(EngineTest, ConditionGroups) {
    struct Case {
        const char* what;
        BYTE probe;
        DWORD a, b, c;
        WORD action;
    } cases[] = {
        {"A or B, and C: A false, B true, C false", 1, 1, 1, 1, 0},
        {"A or B, and C: A false, B true, C true", 1, 1, 1, 2, 2},
        {"A or B, and C: B false", 1, 1, 0, 2, 0},
        // B cannot be decided when read: with A true it is not read.
        {"A true, C true: B not read", 2, 2, 0, 2, 2},
        {"A false: B read, undecided", 2, 1, 0, 2, 0},
        {"a group off the end of the list", 3, 2, 1, 2, 0},
        {"operator 2 with 1 and 2 against 2", 4, 2, 0, 0, 0},
        {"operator 2 with 1 and 2 against 3", 4, 3, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(16, c.a);
        set(270, c.b);
        set(7, c.c);
        EXPECT_EQ(probe(c.probe), c.action);
        EXPECT_EQ(lastMatched_, c.action != 0 ? std::vector<WORD>{c.probe} : std::vector<WORD>{});
    }
}

// A record's number wider than its setting is compared in the wider type: 256 in a
// record never equals a byte setting at 0 (records 20 and 21 test setting 437).
TEST_F(EngineTest, ARecordValueWiderThanItsSettingIsComparedWhole) {
    struct Case {
        BYTE probe;
        DWORD setting437;
        WORD action;
    } cases[] = {{20, 0, 0}, {20, 255, 0}, {21, 1, 2}, {21, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.probe) + " with 437 = " + std::to_string(c.setting437));
        set(437, c.setting437);
        EXPECT_EQ(probe(c.probe), c.action);
    }
}

// Both groups of record 5 hold: the ids of both come back, 7 once, then the setting's own.
TEST_F(EngineTest, TwoSatisfiedGroupsGiveTheIdsOfBothOnce) {
    set(16, 2);
    set(270, 1);
    set(7, 2);
    std::vector<WORD> ids;
    EXPECT_EQ(probe(5, CNST_MODE_NORMAL, &ids), CNST_ACTION_WARNING);
    EXPECT_EQ(ids, (std::vector<WORD>{16, 7, 270, 341}));
    set(270, 0);
    EXPECT_EQ(probe(5, CNST_MODE_NORMAL, &ids), CNST_ACTION_WARNING);
    EXPECT_EQ(ids, (std::vector<WORD>{16, 7, 341}));
}

// Records 7-9 (bits 0x100, 0x200, 0x4000) and record 1's plain kind, all satisfied.
TEST_F(EngineTest, TheModesTakeRecordsByTheirKindBits) {
    set(16, 2);
    set(270, 1);
    set(7, 2);
    struct Case {
        BYTE probe;
        bool taken[4]; // modes 0, 1, 2, 3
    } cases[] = {
        {1, {true, true, true, false}},
        {7, {true, true, false, false}},
        {8, {true, false, true, false}},
        {9, {true, false, false, true}}, // mode 0 takes every record
    };
    for (const Case& c : cases) {
        LPVOID item = nullptr;
        const DDMSLOT key = c.probe;
        ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, 341, &key, nullptr,
                                &item),
                  DDD_OK);
        for (WORD mode = 0; mode < 4; ++mode) {
            const bool expected = c.taken[mode];
            Data data;
            const CnstTested tested{341, 8, &c.probe};
            ASSERT_EQ(
                cnstUtil_CheckConstAcceptX(mode, TRUE, 0, &context_, &tested, data.d, item, nullptr, nullptr),
                CNST_OK);
            EXPECT_EQ(data->action != 0, expected) << "value " << int(c.probe) << " mode " << mode;
        }
        ddd_Free(&item, DDD_FREE_OWN_KIND);
    }
}

// Record 18 names setting 1286, which the coded rules dim without a stamp name: the
// default-button and reset modes drop its group then, the ordinary mode does not.
TEST_F(EngineTest, ModesOneAndThreeDropAGroupOnADimmedSetting) {
    set(1286, 0);
    for (bool stamp : {false, true}) {
        setText(297, stamp ? u"Mine" : u"");
        for (WORD mode : {CNST_MODE_NORMAL, CNST_MODE_DEFAULT_BUTTON}) {
            const WORD expected = mode == CNST_MODE_NORMAL || stamp ? CNST_ACTION_ERROR : 0;
            EXPECT_EQ(probe(18, mode), expected) << "stamp " << stamp << " mode " << mode;
        }
    }
}

// A category-8 record applies exactly when its own item does not hold.
TEST_F(EngineTest, ACategoryEightRecordAppliesWhenItsItemDoesNotHold) {
    const BYTE mono = 2;
    for (DWORD current : {0u, 2u}) {
        set(270, current);
        Data data;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 270, 8, &mono, data.d), CNST_OK);
        EXPECT_EQ(data->action, current == 2 ? 0 : CNST_ACTION_ERROR) << current;
        EXPECT_EQ(wordsOf(data->matchedDocument), current == 2 ? std::vector<WORD>{} : std::vector<WORD>{1});
        EXPECT_EQ(wordsOf(data->related), std::vector<WORD>{270});
    }
}

// The description file's default of setting 8 (A4, or Letter where the locale wants it).
DWORD paperDefault(Finfo* handle) {
    LPVOID block = nullptr;
    WORD type = 0;
    EXPECT_EQ(ddma_GetDefaultPDEV(handle->mainContext, handle->baseContext, 8, &block, &type), DDD_OK);
    WORD paper = 0;
    if (block != nullptr)
        std::memcpy(&paper, block, sizeof paper);
    ddd_Free(&block, DDD_FREE_BLOCK);
    return paper;
}

// Record 6: 0x8000 writes the setting's own default (265: the third item, 2), 0x8001
// the default of setting 8; the same by record id, and as ready-made values.
TEST_F(EngineTest, SolutionsWriteTheFileDefaultsForTheSpecialValues) {
    const BYTE six = 6;
    LPVOID item = nullptr;
    const DDMSLOT key = six;
    ASSERT_EQ(
        ddma_GetDataX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, 341, &key, nullptr, &item),
        DDD_OK);
    CnstIdList ids;
    cnstInitWordArray(&ids);
    const CnstTested tested{341, 8, &six};
    ASSERT_EQ(cnstUtil_CheckConstAcceptX(CNST_MODE_NORMAL, FALSE, 0, &context_, &tested, nullptr, item, &ids,
                                         nullptr),
              CNST_OK);
    ddd_Free(&item, DDD_FREE_OWN_KIND);
    EXPECT_EQ(get(265), 2u);
    EXPECT_EQ(get(262), paperDefault(handle_.get()));
    EXPECT_EQ(wordsOf(ids), (std::vector<WORD>{265, 262}));
    cnstUtil_ResetWordArray(cnstRef(&ids));

    set(265, 0);
    const WORD six16 = 6, one = 1;
    EXPECT_EQ(cnstDDD_ApplySolution(TRUE, &context_, &ids, 1, &six16), CNST_SOLUTION_APPLIED);
    EXPECT_EQ(get(265), 2u);
    EXPECT_EQ(cnstDDD_ApplySolution(TRUE, &context_, &ids, 1, &one), CNST_SOLUTION_NONE);

    const WORD tray = 1;
    const CnstSolutionEntry entry{265, 3, 2, &tray};
    EXPECT_EQ(cnstDDD_ApplySolutionData(&context_, &ids, 1, &entry), CNST_SOLUTION_APPLIED);
    EXPECT_EQ(get(265), 1u);
    EXPECT_EQ(cnstDDD_ApplySolutionData(&context_, &ids, 0, nullptr), CNST_SOLUTION_NONE);
    const CnstTested held{265, 3, &tray}, other{265, 3, &six16};
    EXPECT_EQ(cnstUtil_IsDevmodeUpdated(&context_, &held), CNST_CMP_TRUE);
    EXPECT_EQ(cnstUtil_IsDevmodeUpdated(&context_, &other), CNST_CMP_FALSE);
    cnstUtil_ResetWordArray(cnstRef(&ids));
}

} // namespace
