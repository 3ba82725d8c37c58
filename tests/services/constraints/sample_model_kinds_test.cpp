// The sample model KAVC3520's records of the cover, insert and cover-sheet trays and of
// the custom-size conditions: each a settings change on the default record and the state
// of the constrained paper type or paper size that follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "constraints_fixture.h"

namespace {

using namespace cnst_test;

// Custom size slot 0 (User Defined1, paper 262): width and length settings.
constexpr WORD kUserWidth = 5889, kUserLength = 5909;
// Paper types (setting 24).
constexpr DWORD kRecycled = 258, kThick = 259, kTransparency = 260, kLabels = 261, kEnvelope = 262;
// Papers: A4, A3, A5, Envelope #10, User Defined1.
constexpr DWORD kA4 = 9, kA3 = 8, kA5 = 11, kEnvelope10 = 20, kUser1 = 262;

class SampleModelKindsTest : public EngineTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openSampleModel());
    }

    struct Case {
        const char* what;
        std::vector<std::pair<WORD, DWORD>> changes; // against the default record
        WORD setting;
        DWORD value;
        WORD action;
        std::vector<WORD> matched; // category-7 records
        std::vector<WORD> ids;     // the changed-id list
        WORD detail;
    };
    void expectCase(const Case& c) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
        for (const auto& [id, v] : c.changes)
            set(id, v);
        const kavtest::SettingRead r = kavtest::readSetting(c.setting, devmode_, &printerData_);
        ASSERT_EQ(r.error, DDM_OK);
        const DDMSLOT v = c.value;
        Data data;
        std::vector<WORD> ids;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, c.setting, r.type, &v, data.d, &ids), CNST_OK);
        EXPECT_EQ(data->action, c.action);
        EXPECT_EQ(wordsOf(data->matchedDevice), c.matched);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(data->detail, c.detail);
        const std::vector<WORD> related = wordsOf(data->related);
        for (WORD id : c.ids) {
            if (id != c.setting) {
                EXPECT_NE(std::find(related.begin(), related.end(), id), related.end()) << id;
            }
        }
    }
};

// Covers (404, tray 407, paper 410) and insert sheets (406, tray 409, paper 411) against
// the manual feed (tray 4), the interposer (tray 264) and the output tray (266); the
// cover sheet (332, tray 333) against the paper.
TEST_F(SampleModelKindsTest, CoverInsertAndCoverSheetTrays) {
    const Case cases[] = {
        {"0x1400: an A5 front cover from the manual feed",
         {{404, 1}, {407, 4}, {410, kA5}},
         24,
         kThick,
         2,
         {17},
         {404, 407, 24},
         0x140},
        {"0x1400: an A4 front cover from the manual feed",
         {{404, 1}, {407, 4}, {410, kA4}},
         24,
         kThick,
         0,
         {},
         {404, 407, 24},
         0},
        // Record 20 comes next: the face-down tray takes the A5 cover, and a paper that fits
        // clears the detail word, the bits of record 17 with it.
        {"0x1400, then 0x2000 fitting",
         {{404, 1}, {407, 4}, {410, kA5}, {266, 1}},
         24,
         kThick,
         2,
         {17},
         {404, 407, 24},
         0},
        {"0x1800: A3 insert sheets from the interposer",
         {{406, 1}, {409, 264}, {411, kA3}},
         24,
         kTransparency,
         2,
         {18},
         {406, 409, 24},
         0x480},
        {"0x1800: A4 insert sheets from the interposer",
         {{406, 1}, {409, 264}, {411, kA4}},
         24,
         kTransparency,
         0,
         {},
         {406, 409, 24},
         0},
        {"0x1C00: A5 insert sheets to the finisher tray",
         {{406, 1}, {411, kA5}, {266, 2}},
         24,
         kTransparency,
         2,
         {19},
         {406, 24},
         0xA0},
        {"0x1C00: A5 insert sheets face down",
         {{406, 1}, {411, kA5}, {266, 1}},
         24,
         kTransparency,
         0,
         {},
         {406, 24},
         0},
        {"0x2000: an envelope front cover to the finisher tray",
         {{404, 1}, {410, kEnvelope10}, {266, 2}},
         24,
         kThick,
         2,
         {20},
         {404, 24},
         0x60},
        {"0x2000: an A4 front cover to the finisher tray",
         {{404, 1}, {410, kA4}, {266, 2}},
         24,
         kThick,
         0,
         {},
         {404, 24},
         0},
        {"0x2400: an envelope with a cover sheet from Tray 2",
         {{332, 1}, {333, 3}},
         8,
         kEnvelope10,
         2,
         {21},
         {332, 8},
         0x801},
        {"0x2400: an envelope with a cover sheet from the bypass tray",
         {{332, 1}, {333, 1}},
         8,
         kEnvelope10,
         0,
         {},
         {332, 8},
         0},
        {"0x2400: no cover sheet", {{333, 3}}, 8, kEnvelope10, 0, {}, {}, 0},
    };
    for (const Case& c : cases)
        expectCase(c);
}

// The size condition (operator 9) reads the size data of User Defined1; the tray size
// conditions compare the custom size with the input tray (7, 10 straight, 11 turned, 12
// either way) or with the separator tray of 389 (8).
TEST_F(SampleModelKindsTest, CustomSizeConditions) {
    const auto custom = [](WORD tray, DWORD width, DWORD length) {
        return std::vector<std::pair<WORD, DWORD>>{
            {265, tray}, {8, kUser1}, {kUserWidth, width}, {kUserLength, length}};
    };
    auto withSeparators = [&](WORD tray, DWORD width, DWORD length) {
        auto changes = custom(0, width, length);
        changes.push_back({1313, 1});
        changes.push_back({389, tray});
        return changes;
    };
    const Case cases[] = {
        {"9: thick A3-sized custom paper from the bypass tray",
         custom(1, 2970, 4200),
         24,
         kThick,
         2,
         {22},
         {265, 8, 24},
         0x2},
        {"9: thick A4-sized custom paper from the bypass tray",
         custom(1, 2100, 2970),
         24,
         kThick,
         0,
         {},
         {},
         0},
        {"7: labels below Tray 1's range", custom(2, 1000, 1500), 24, kLabels, 2, {23}, {8, 24}, 0x9},
        {"7: the same labels in the bypass tray", custom(1, 1000, 1500), 24, kLabels, 0, {}, {}, 0},
        {"7: a landscape custom size does not fit Tray 1 straight",
         custom(2, 2500, 1600),
         24,
         kLabels,
         2,
         {23},
         {8, 24},
         0x9},
        {"10: transparencies below Tray 1's range",
         custom(2, 1000, 1500),
         24,
         kTransparency,
         2,
         {24},
         {8, 24},
         0x9},
        {"11: a narrow custom envelope turned in the bypass tray",
         custom(1, 1100, 2200),
         24,
         kEnvelope,
         2,
         {25},
         {265, 8, 24},
         0x9},
        {"11: a wider one fits turned", custom(1, 1600, 2200), 24, kEnvelope, 0, {}, {}, 0},
        {"12: the landscape size fits Tray 1 turned", custom(2, 2500, 1600), 24, kRecycled, 0, {}, {}, 0},
        {"12: a size Tray 1 takes neither way", custom(2, 1000, 1500), 24, kRecycled, 2, {26}, {8, 24}, 0x9},
        // The input tray stays Auto Select: the operator-7 record of labels cannot be decided.
        {"8: labels with separator sheets from Tray 1",
         withSeparators(2, 1000, 1500),
         24,
         kLabels,
         2,
         {27},
         {1313, 8, 24},
         0x11},
        {"8: separator sheets from the bypass tray",
         withSeparators(1, 1000, 1500),
         24,
         kLabels,
         0,
         {},
         {},
         0},
        {"a paper that is no custom size", {{265, 2}, {8, kA5}}, 24, kLabels, 0, {}, {}, 0},
    };
    for (const Case& c : cases)
        expectCase(c);
}

// The trays and papers that a kind compares become settings the value depends on, even on
// the default record where no record applies: a sheet asks again when a cover's paper,
// the output tray or the cover-sheet tray changes.
TEST_F(SampleModelKindsTest, TheTraysAndPapersOfTheKindsAreRelatedSettings) {
    const struct {
        WORD setting;
        DWORD value;
        std::vector<WORD> related;
    } cases[] = {
        {24, kThick, {404, 407, 410, 266, 265, 8}},
        {24, kTransparency, {406, 409, 411, 266}},
        {8, kEnvelope10, {332, 262, 8, 333}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
        const kavtest::SettingRead r = kavtest::readSetting(c.setting, devmode_, &printerData_);
        const DDMSLOT v = c.value;
        Data data;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, c.setting, r.type, &v, data.d), CNST_OK);
        EXPECT_EQ(data->action, 0);
        const std::vector<WORD> related = wordsOf(data->related);
        for (WORD id : c.related)
            EXPECT_NE(std::find(related.begin(), related.end(), id), related.end()) << id;
    }
}

} // namespace
