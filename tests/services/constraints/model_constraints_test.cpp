// The constraint records of the sample model KAVC3520 through the engine: every action,
// both categories, the paper/tray kinds and the user-size range on the model's papers and
// trays, the solutions with their special defaults, and the walks over a whole record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "constraints_fixture.h"
#include "qdlib/qdlib_memory.h"
#include "constraints/select_items.h"

namespace {

using namespace cnst_test;

constexpr WORD kFavorites = 0x9018;
constexpr DWORD k1200Dpi = 0x04B004B0;
// Custom size slot 0 (User Defined1, paper 262): width and length settings.
constexpr WORD kUserWidth = 5889, kUserLength = 5909;

class ModelConstraintsTest : public EngineTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openSampleModel());
        ASSERT_NO_FATAL_FAILURE(defaults());
    }
    void defaults() {
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
    }

    // A value of a setting against the defaults with some settings changed.
    struct Case {
        const char* what;
        std::vector<std::pair<WORD, DWORD>> changes;
        WORD setting;
        DWORD value;
        WORD action;
        std::vector<WORD> device;   // matched category-7 records
        std::vector<WORD> document; // matched category-8 records
        std::vector<WORD> ids;      // the changed-id list
        WORD detail;
    };
    void expectCase(const Case& c) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(defaults());
        for (const auto& [id, v] : c.changes)
            set(id, v);
        // The favorites are no setting of the record: their value has the type of their items.
        const kavtest::SettingRead r = kavtest::readSetting(c.setting, devmode_, &printerData_);
        ASSERT_TRUE(r.error == DDM_OK || c.setting == kFavorites);
        const WORD type = r.error == DDM_OK ? r.type : 3;
        const DDMSLOT v = c.value;
        Data data;
        std::vector<WORD> ids;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, c.setting, type, &v, data.d, &ids), CNST_OK);
        EXPECT_EQ(data->action, c.action);
        EXPECT_EQ(wordsOf(data->matchedDevice), c.device);
        EXPECT_EQ(wordsOf(data->matchedDocument), c.document);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(data->detail, c.detail);
        // The settings of the satisfied conditions are among those the state depends on.
        const std::vector<WORD> related = wordsOf(data->related);
        for (WORD id : c.ids) {
            if (id != c.setting) {
                EXPECT_NE(std::find(related.begin(), related.end(), id), related.end()) << id;
            }
        }
    }
    int walk(LPWORD* changed, CdmSkipEntry* skip, LPWORD last) {
        return cdmAllDataConstUpdate(resource_get_hInstance(), printer_.h, handle_.get(), devmode_,
                                     &printerData_, changed, nullptr, skip, last);
    }
    // The whole-record check as a sheet opening makes it; the text it made, or "".
    WORD checkRecord(std::u16string* told) {
        const WORD mm[2] = {0, 0};
        LPWSTR text = nullptr;
        const WORD e = const_CheckAndSolveDEVMODE(TRUE, resource_get_hInstance(), printer_.h, handle_.get(),
                                                  devmode_, nullptr, &printerData_, 711, mm, &text);
        told->clear();
        if (text != nullptr)
            told->assign(reinterpret_cast<const char16_t*>(text));
        qdlib_MemFree(text);
        return e;
    }
};

// One record per action code; each value is free on the defaults and constrained once
// the settings its conditions name are changed.
TEST_F(ModelConstraintsTest, EachActionOfTheModel) {
    const Case cases[] = {
        {"1 dim: colour without the colour capability", {{345, 1}}, 270, 2, 1, {12}, {}, {345, 270}, 0},
        {"an envelope on its own is free", {}, 8, 20, 0, {}, {}, {}, 0},
        {"2 error: 2-sided on an envelope", {{8, 20}}, 16, 2, 2, {4}, {}, {8, 16}, 0},
        {"3 warning: 1200 dpi with 256 MB", {{4355, 1}}, 14, k1200Dpi, 3, {5}, {}, {4355, 14}, 0},
        {"4 silent: envelopes in a cassette", {{265, 3}}, 24, 262, 4, {6}, {}, {265, 24}, 0},
        {"5 margin: punch on A5 in landscape", {{8, 11}, {7, 2}}, 341, 1, 5, {7}, {}, {8, 7, 341}, 0},
        {"5 margin: B5 read after A5 fails", {{8, 13}, {7, 2}}, 341, 3, 5, {7}, {}, {8, 7, 341}, 0},
        {"margin: B5 in portrait is free", {{8, 13}}, 341, 3, 0, {}, {}, {}, 0},
        {"6 hide: Tray 2 without the paper feeder", {{4105, 0}}, 265, 3, 6, {8}, {}, {4105, 265}, 0},
        {"7 not open: a stapled favorite without the finisher",
         {{4101, 0}},
         kFavorites,
         3,
         7,
         {9},
         {},
         {4101, kFavorites},
         0},
        {"8 button warning: soft fonts with 256 MB and no disk",
         {{4355, 1}, {4108, 0}},
         292,
         2,
         8,
         {10},
         {},
         {4355, 4108, 292},
         0},
        {"button warning: 256 MB with the disk is free", {{4355, 1}}, 292, 2, 0, {}, {}, {}, 0},
        {"9 silent report: transparencies printed 2-sided", {{16, 3}}, 24, 260, 9, {11}, {}, {16, 24}, 0},
        // Eight pages also meet the silent record that gives four pages and more their order.
        {"category 8: on the way to 8 pages per sheet", {}, 295, 8, 3, {28}, {1}, {264, 295}, 0},
        {"category 8: already at 16 pages per sheet", {{295, 16}, {264, 3}}, 295, 32, 0, {}, {}, {}, 0},
        {"4 silent: four pages per sheet take an order", {}, 295, 4, 4, {28}, {}, {264, 295}, 0},
        {"4 silent: four pages per sheet keep their own page order", {{264, 5}}, 295, 4, 0, {}, {}, {}, 0},
        {"3 warning: a booklet turns 2-sided printing on", {}, 321, 2, 3, {31}, {}, {16, 321}, 0},
        {"3 warning: a 2-sided booklet asks nothing", {{16, 2}}, 321, 2, 0, {}, {}, {}, 0},
        {"category 8: image compression off", {}, 330, 0, 3, {}, {2}, {}, 0},
    };
    for (const Case& c : cases) {
        expectCase(c);
        // The defaults install every unit: a value constrained by other settings is free there.
        if (c.action != 0 && !c.changes.empty()) {
            Case plain = c;
            plain.changes.clear();
            plain.action = 0;
            plain.device.clear();
            plain.ids.clear();
            expectCase(plain);
        }
    }
}

// The paper/tray kinds decide on the model's papers, trays and custom-size limits.
TEST_F(ModelConstraintsTest, PaperAndTrayKindsOnTheModel) {
    const Case cases[] = {
        {"0x400: an envelope in a cassette", {{8, 20}}, 265, 2, 2, {13}, {}, {8, 265}, 0x9},
        {"0x400: an envelope in the bypass tray", {{8, 20}}, 265, 1, 0, {}, {}, {}, 0},
        {"0x400: A3 in a cassette", {{8, 8}}, 265, 3, 0, {}, {}, {}, 0},
        {"0x400: a custom size below the cassette's range",
         {{8, 262}, {kUserWidth, 1000}, {kUserLength, 1500}},
         265,
         2,
         2,
         {13},
         {},
         {8, 265},
         0x9},
        // The settings of a satisfied condition group are named even when the paper fits.
        {"0x400: a custom size within the cassette's range",
         {{8, 262}, {kUserWidth, 2100}, {kUserLength, 2970}},
         265,
         2,
         0,
         {},
         {},
         {8, 265},
         0},
        {"0x800: separator sheets of an envelope from Tray 1",
         {{8, 20}, {1313, 1}, {389, 2}},
         24,
         260,
         2,
         {14},
         {},
         {1313, 24},
         0x11},
        {"0x800: separator sheets of A4 from Tray 1",
         {{8, 9}, {1313, 1}, {389, 2}},
         24,
         260,
         0,
         {},
         {},
         {1313, 24},
         0},
        {"0x800: without separator sheets", {{8, 20}, {389, 2}}, 24, 260, 0, {}, {}, {}, 0},
        {"0xC00: a stapled custom size below the output tray's range",
         {{8, 262}, {kUserWidth, 800}, {kUserLength, 1400}, {266, 1}},
         320,
         1,
         2,
         {15},
         {},
         {8, 320},
         0x21},
        {"0xC00: stapled A4", {{8, 9}, {266, 1}}, 320, 1, 0, {}, {}, {}, 0},
        {"0x1000: a custom size outside its paper's range",
         {{kUserWidth, 800}, {kUserLength, 1400}},
         8,
         262,
         2,
         {16},
         {},
         {262, 8},
         0},
        {"0x1000: a custom size within it",
         {{kUserWidth, 900}, {kUserLength, 4318}},
         8,
         262,
         0,
         {},
         {},
         {262, 8},
         0},
    };
    for (const Case& c : cases)
        expectCase(c);
}

// Solutions read by record id, the special values resolved to the description's defaults.
TEST_F(ModelConstraintsTest, SolutionsOfTheModelRecords) {
    constexpr DWORD kDefault = 0xFFFFFFFF; // the setting's value in the default record
    struct Solution {
        WORD record;
        WORD setting; // the one setting the record's solution writes
        DWORD before;
        DWORD after;
    } cases[] = {
        {6, 265, 3, 1},         // envelopes to the bypass tray
        {11, 16, 2, 1},         // transparencies one-sided
        {12, 270, 2, 1},        // black and white
        {13, 265, 2, kDefault}, // 0x8000: the description's default of 265, Auto Select
        {16, 8, 262, kDefault}, // 0x8001: the description's default paper
    };
    for (const Solution& s : cases) {
        SCOPED_TRACE(s.record);
        ASSERT_NO_FATAL_FAILURE(defaults());
        const DWORD after = s.after == kDefault ? get(s.setting) : s.after;
        set(s.setting, s.before);
        CnstIdList ids;
        cnstInitWordArray(&ids);
        EXPECT_EQ(cnstDDD_ApplySolution(TRUE, &context_, &ids, 1, &s.record), CNST_SOLUTION_APPLIED);
        EXPECT_EQ(get(s.setting), after);
        EXPECT_EQ(wordsOf(ids), std::vector<WORD>{s.setting});
        cnstUtil_ResetWordArray(cnstRef(&ids));
    }
    const WORD warning = 5;
    EXPECT_EQ(cnstDDD_ApplySolution(TRUE, &context_, nullptr, 1, &warning), CNST_SOLUTION_NONE);
}

// The defaults break no record. A record that breaks the colour record is reported by
// the walk twice in a row, then skipped.
TEST_F(ModelConstraintsTest, WalkOverTheSettingsReportsTheColourRecordTwiceThenSkipsIt) {
    const std::vector<BYTE> before(reinterpret_cast<const BYTE*>(devmode_),
                                   reinterpret_cast<const BYTE*>(devmode_) + sizeof(TVKDEVMODE));
    WORD last = 0;
    EXPECT_EQ(walk(nullptr, nullptr, &last), 1);
    std::u16string told;
    EXPECT_EQ(checkRecord(&told), 3);
    EXPECT_EQ(told, u"");
    EXPECT_EQ(std::memcmp(before.data(), devmode_, before.size()), 0);

    set(345, 1);
    set(270, 2);
    CdmSkipEntry* skip = cdmNewSkipArray();
    ASSERT_NE(skip, nullptr);
    last = 0;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        LPWORD changed = nullptr;
        const int result = walk(&changed, skip, &last);
        if (call < 2) {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(last, 270);
            EXPECT_EQ(takeList(changed), (std::vector<WORD>{345, 270}));
            EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 270, 0), call == 1 ? 1 : 0);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(changed, nullptr);
            EXPECT_EQ(skip[0].id, 270);
            EXPECT_EQ(skip[0].met, 1u);
        }
    }
    cdmFreeSkipArray(skip);
}

// The whole-record check carries out the solutions of the model records that the record
// breaks, the special defaults among them, and names what it changed.
TEST_F(ModelConstraintsTest, RecordCheckAppliesTheModelSolutions) {
    struct Check {
        const char* what;
        std::vector<std::pair<WORD, DWORD>> changes;
        WORD setting;
        DWORD after;
        const char16_t* line;
    } cases[] = {
        {"an envelope in Tray 1", {{8, 20}, {265, 2}}, 265, 0, u"Paper Source: Auto Select"},
        {"2-sided transparencies", {{24, 260}, {16, 2}}, 16, 1, u"2-Sided Printing: Off"},
    };
    for (const Check& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(defaults());
        for (const auto& [id, v] : c.changes)
            set(id, v);
        std::u16string told;
        EXPECT_EQ(checkRecord(&told), 4);
        EXPECT_EQ(told.rfind(u"These settings were changed:\n", 0), 0u) << kavtest::utf8(told);
        EXPECT_NE(told.find(c.line), std::u16string::npos) << kavtest::utf8(told);
        EXPECT_EQ(get(c.setting), c.after);
        WORD last = 0;
        EXPECT_EQ(walk(nullptr, nullptr, &last), 1);
    }
}

} // namespace
