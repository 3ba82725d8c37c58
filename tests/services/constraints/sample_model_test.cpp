// The engine on the sample model KAVC3520 and its default settings: the punch, staple
// and 2-sided records, read as the settings library gives those settings (the items
// store type 8, the settings read as type 3).
#include <gtest/gtest.h>

#include "constraints_fixture.h"

namespace {

using namespace cnst_test;

class SampleModelTest : public EngineTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openSampleModel());
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
    }
};

TEST_F(SampleModelTest, PunchStapleAndTwoSidedRecords) {
    struct Case {
        const char* what;
        WORD setting;
        DWORD value;
        WORD changed; // a setting changed from the defaults, 0 for none
        DWORD to;
        WORD action;
        std::vector<WORD> matched;
        std::vector<WORD> ids;
    } cases[] = {
        {"staple with the finisher", 320, 1, 0, 0, 0, {}, {}},
        {"staple without the finisher", 320, 1, 4101, 0, 1, {2}, {4101, 320}},
        {"staple on an envelope", 320, 4, 8, 27, 1, {3}, {8, 320}},
        {"staple off", 320, 0, 4101, 0, 0, {}, {}},
        {"punch without the punch unit", 341, 2, 4102, 0, 1, {1}, {4102, 341}},
        {"2-sided on labels", 16, 2, 24, 261, 2, {4}, {24, 16}},
        {"2-sided on an envelope", 16, 3, 8, 20, 2, {4}, {8, 16}},
        {"2-sided on plain paper", 16, 2, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
        if (c.changed != 0)
            set(c.changed, c.to);
        const kavtest::SettingRead r = kavtest::readSetting(c.setting, devmode_, &printerData_);
        const DDMSLOT v = c.value;
        Data data;
        std::vector<WORD> ids;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, c.setting, r.type, &v, data.d, &ids), CNST_OK);
        EXPECT_EQ(data->action, c.action);
        EXPECT_EQ(wordsOf(data->matchedDevice), c.matched);
        EXPECT_EQ(ids, c.ids);
    }
}

// Apply mode carries out the staple record's solution: the position goes off.
TEST_F(SampleModelTest, TheSolutionOfAnApplyingRecordIsWritten) {
    set(4101, 0);
    set(320, 1);
    const DDMSLOT topLeft = 1;
    LPVOID item = nullptr;
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, 320, &topLeft, nullptr,
                            &item),
              DDD_OK);
    CnstIdList ids;
    cnstInitWordArray(&ids);
    const kavtest::SettingRead r = kavtest::readSetting(320, devmode_, &printerData_);
    const CnstTested tested{320, r.type, &topLeft};
    EXPECT_EQ(cnstUtil_CheckConstAcceptX(CNST_MODE_NORMAL, FALSE, 0, &context_, &tested, nullptr, item, &ids,
                                         nullptr),
              CNST_OK);
    ddd_Free(&item, DDD_FREE_OWN_KIND);
    EXPECT_EQ(get(320), 0u);
    EXPECT_EQ(wordsOf(ids), std::vector<WORD>{320});
    cnstUtil_ResetWordArray(cnstRef(&ids));
}

// The option lists number the constraint records as the n-th record of their category;
// the solutions are read by id. In the sample model both readings name the same record.
TEST_F(SampleModelTest, RecordNumbersAreRecordIds) {
    for (WORD category : {7, 8}) {
        const WORD count = ddd_GetNumOfData(handle_->mainContext, category);
        if (category == 7) {
            EXPECT_GT(count, 0);
        }
        for (WORD n = 1; n <= count; ++n) {
            LPVOID byIndex = nullptr, byId = nullptr;
            ASSERT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, category,
                                          n, &byIndex),
                      DDD_OK);
            ASSERT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, category, n,
                                       0, &byId),
                      DDD_OK);
            const auto* a = static_cast<const Constraints*>(byIndex);
            const auto* b = static_cast<const Constraints*>(byId);
            EXPECT_EQ(a->header.id, n) << category << "/" << n;
            EXPECT_EQ(b->header.id, n);
            EXPECT_EQ(a->item.settingId, b->item.settingId);
            EXPECT_EQ(a->code, b->code);
            ddd_Free(&byIndex, DDD_FREE_OWN_KIND);
            ddd_Free(&byId, DDD_FREE_OWN_KIND);
        }
    }
}

} // namespace
