// The constraint records of the sample model against settings records of the settings
// library: every condition group ends with its connector, the option items name the
// records that concern them, and a record applies exactly when its conditions hold.
#include <cstring>
#include <string>
#include <vector>

#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "settings/default_settings.h"
#include "printer_fixture.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;

constexpr WORD kDeviceConstraints = 7, kDocumentConstraints = 8;

struct Records {
    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData{};
    Records() { std::memset(&printerData, 0, sizeof printerData); }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() { dmDeleteTVKDEVMODE(devmode); }
    DWORD number(WORD id) { return kavtest::settingNumber(id, devmode, &printerData); }
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, devmode, &printerData, value); }
};

DWORD numberOf(const DevmodeValue& v) {
    DWORD n = 0;
    if (v.data != nullptr)
        std::memcpy(&n, v.data, std::min<size_t>(v.size, sizeof n));
    return n;
}

bool closesGroup(BYTE link) {
    return link == 3 || link == 4;
}

// One condition against the record: equality (operators 0 and 1) or difference (2), the
// only ones the records read here use.
bool holds(const ITEM& c, Records& r) {
    const DWORD actual = r.number(c.settingId);
    const DWORD expected = numberOf(c.value);
    return c.op == 2 ? actual != expected : actual == expected;
}

// The condition groups of a record as the constraints engine walks them: 2 joins a
// condition to the next by "or", 3 and 4 end a group, anything else joins by "and"; the
// record's conditions hold when one group is satisfied.
bool groupsSatisfied(const Constraints& k, Records& r) {
    const WORD n = k.conditionsCount;
    for (WORD i = 0; i < n;) {
        const ConditionEntry& c = k.conditions[i];
        if (!holds(c.item, r)) {
            if (c.link == 2) {
                ++i;
                continue;
            }
            while (i < n && !closesGroup(k.conditions[i].link))
                ++i;
            ++i;
            continue;
        }
        if (closesGroup(c.link))
            return true;
        if (c.link == 2) {
            while (i + 1 < n && k.conditions[i].link == 2)
                ++i;
            if (closesGroup(k.conditions[i].link))
                return true;
        }
        ++i;
    }
    return false;
}

class SampleConstraintsTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        handle_ = openDescription(u"KAV C3520");
        ASSERT_NE(handle_, nullptr);
        defaults(defaults_);
    }
    // The default records (in the graphics library's copy the walk of one list stops at
    // its missing header font, after every setting used here).
    void defaults(Records& r) {
        cdm_SetDefaultDevmode(handle_.get(), r.devmode, &r.printerData, u"KAV C3520");
        ASSERT_EQ(r.number(8205), 0x01020007u);
    }
    // Record n (1-based) of a constraint category, as the option items number them.
    Constraints* constraint(WORD category, WORD n) {
        LPVOID record = nullptr;
        EXPECT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, category, n,
                                      &record),
                  DDD_OK);
        held_.push_back(record);
        return static_cast<Constraints*>(record);
    }
    // Item n of a document option, with its constraint lists.
    OptionItem* item(WORD setting, WORD n) {
        LPVOID record = nullptr;
        WORD kind = 0;
        EXPECT_EQ(ddma_GetItemDataX(DDD_READ_ALL, handle_->mainContext, handle_->baseContext, setting, n,
                                    &kind, &record),
                  DDD_OK);
        held_.push_back(record);
        return static_cast<OptionItem*>(record);
    }
    void TearDown() override {
        for (LPVOID& r : held_)
            ddd_Free(&r, 0xFFFF);
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    FinfoPtr handle_;
    Records defaults_;
    std::vector<LPVOID> held_;
};

TEST_F(SampleConstraintsTest, EveryConditionGroupOfTheModelEndsWithItsConnector) {
    EXPECT_EQ(ddd_GetNumOfData(handle_->mainContext, kDeviceConstraints), 34);
    EXPECT_EQ(ddd_GetNumOfData(handle_->mainContext, kDocumentConstraints), 2);
    for (WORD category : {kDeviceConstraints, kDocumentConstraints}) {
        const WORD count = ddd_GetNumOfData(handle_->mainContext, category);
        for (WORD n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::to_string(category) + "/" + std::to_string(n));
            const Constraints* k = constraint(category, n);
            ASSERT_NE(k, nullptr);
            ASSERT_GT(k->conditionsCount, 0);
            EXPECT_TRUE(closesGroup(k->conditions[k->conditionsCount - 1].link));
        }
    }
}

// A category-8 record is read through its own item alone (it applies when that item does
// not hold), so records with conditions on other settings are category-7 records: the
// model's category-8 records hold their own item as their condition, and the envelope
// and paper records are category 7, named by the items they constrain.
TEST_F(SampleConstraintsTest, RecordsWithConditionsOnOtherSettingsAreCategorySeven) {
    for (WORD n = 1; n <= ddd_GetNumOfData(handle_->mainContext, kDocumentConstraints); ++n) {
        SCOPED_TRACE("8/" + std::to_string(n));
        const Constraints* k = constraint(kDocumentConstraints, n);
        ASSERT_NE(k, nullptr);
        for (WORD j = 0; j < k->conditionsCount; ++j)
            EXPECT_EQ(k->conditions[j].item.settingId, k->item.settingId);
    }
    struct Case {
        WORD setting; // the constrained option
        WORD n;       // its item
        std::vector<WORD> records;
    } cases[] = {
        {320, 1, {}}, {320, 2, {2, 3, 15}}, {320, 6, {2, 3, 15}}, {341, 2, {1, 7}},
        {16, 1, {}},  {16, 2, {4}},         {16, 3, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " item " + std::to_string(c.n));
        const OptionItem* it = item(c.setting, c.n);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->list2Count, 0);
        ASSERT_EQ(it->list1Count, c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(it->list1[i].id, c.records[i]);
            const Constraints* k = constraint(kDeviceConstraints, c.records[i]);
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->item.settingId, c.setting);
            for (WORD j = 0; j < k->conditionsCount; ++j)
                EXPECT_NE(k->conditions[j].item.settingId, c.setting);
        }
    }
}

// Stapling and punching are constrained by the finisher and the punch unit: their items
// name those records (category 7), which apply once the unit is not installed.
TEST_F(SampleConstraintsTest, AStapleOrPunchRecordOfTheModelAppliesWithoutItsUnit) {
    struct Case {
        WORD setting; // staple or punch position
        WORD items;   // the option's items, "Off" first
        WORD unit;    // the device option of the unit
        WORD record;  // the category-7 record
    } cases[] = {{320, 6, 4101, 2}, {341, 4, 4102, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // "Off" is never constrained; every position is.
        EXPECT_EQ(item(c.setting, 1)->list1Count, 0);
        for (WORD n = 2; n <= c.items; ++n) {
            const OptionItem* it = item(c.setting, n);
            ASSERT_GE(it->list1Count, 1) << n;
            EXPECT_EQ(it->list1[0].id, c.record) << n;
        }
        const Constraints* k = constraint(kDeviceConstraints, c.record);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->item.settingId, c.setting);
        EXPECT_EQ(k->item.op, 2); // any position but "Off"
        EXPECT_EQ(numberOf(k->item.value), 0u);

        // The defaults install the unit: the record does not apply.
        EXPECT_EQ(defaults_.number(c.unit), 1u);
        EXPECT_FALSE(groupsSatisfied(*k, defaults_));
        // Without the unit it does, and its solution turns the position off.
        Records without;
        defaults(without);
        without.set(c.unit, 0);
        EXPECT_TRUE(groupsSatisfied(*k, without));
        ASSERT_EQ(k->solutionsCount, 1);
        EXPECT_EQ(k->solutions[0].settingId, c.setting);
        EXPECT_EQ(numberOf(k->solutions[0].value), 0u);
    }
}

// The envelope record's alternatives: any one envelope satisfies its group.
TEST_F(SampleConstraintsTest, TheEnvelopeConditionsHoldForEveryEnvelopeAndNoOtherPaper) {
    const Constraints* k = constraint(kDeviceConstraints, 3);
    ASSERT_NE(k, nullptr);
    for (DWORD paper : {20u, 27u, 28u, 9u, 1u, 262u}) {
        SCOPED_TRACE(paper);
        Records r;
        defaults(r);
        r.set(8, paper);
        EXPECT_EQ(groupsSatisfied(*k, r), paper == 20 || paper == 27 || paper == 28);
    }
}

} // namespace
