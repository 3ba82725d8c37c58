// The constraint state of a setting: the coded rules, the relation filter, mode 1 with a
// value and the changed-id list.
#include <gtest/gtest.h>

#include <string>

#include "constraints_fixture.h"
#include "printer_data/stamps.h"

namespace {

using namespace cnst_test;

// Every test reads its state through the inherited evaluate, so settings have to be written before
// the call whose answer depends on them.
class SettingStateTest : public EngineTest {
protected:
    // Stores stamps "Stamp 0", "Stamp 1", ... until `total` are stored (the first access
    // stores the built-in ones).
    void storeStamps(DWORD total) {
        // The count includes stamps that are already stored, so total is a target and not a number
        // to add. After storeStamps(31), a call with 32 registers exactly one more, and a target
        // at or below the count registers none.
        DWORD count = 0;
        ASSERT_EQ(qdStamp_GetEntryNum(printer_.h, &count, handle_.get()), 1);
        for (; count < total; ++count) {
            // The copies below bring no terminating zero with them; the zeroed struct supplies it.
            StampInfo s{};
            const std::u16string name = u"Stamp " + kavtest::utf16(std::to_string(next_++));
            std::copy(name.begin(), name.end(), s.name);
            std::copy(name.begin(), name.end(), s.text);
            ASSERT_EQ(qdStamp_Registration(printer_.h, &s, handle_.get()), 1) << count;
        }
    }
    // Counts on across calls within one test, so a later storeStamps registers a fresh name
    // instead of repeating "Stamp 0".
    int next_ = 0;
};

TEST_F(SettingStateTest, CodedRules) {
    struct Case {
        const char* what;
        WORD setting;
        // When false, the case passes type 0 and a null value, which asks for the state of the
        // setting as a whole; the value column is then ignored.
        bool withValue;
        DWORD value;
        const char16_t* stamp;
        DWORD layout; // setting 321
        WORD action;
        // Where a record of blame is expected, it lists the settings that cause the state first
        // and the tested setting last, as in 297, 8 for paper 307 with a stamp.
        std::vector<WORD> ids;
    } cases[] = {
        {"1284 always hidden", 1284, false, 0, u"", 0, 6, {}},
        {"paper 307 without stamp", 8, true, 307, u"", 0, 0, {}},
        {"paper 307 with stamp", 8, true, 307, u"Stamp 0", 0, 3, {297, 8}},
        {"paper 9 with stamp", 8, true, 9, u"Stamp 0", 0, 0, {}},
        {"poster with stamp", 321, true, 1, u"Stamp 0", 0, 3, {297, 321}},
        {"stamp edit without stamp", 36866, false, 0, u"", 0, 1, {296, 297, 36866}},
        {"stamp setting 1286 in a poster", 1286, false, 0, u"Stamp 0", 1, 1, {296, 297, 1286}},
        {"stamp edit with stamp", 36866, false, 0, u"Stamp 0", 0, 0, {}},
        {"stamp delete, a registered stamp", 36867, false, 0, u"Stamp 0", 0, 0, {}},
        {"stamp delete, a built-in or unknown stamp", 36867, false, 0, u"Nobody's", 0, 1, {296, 297, 36867}},
        {"stamp new in a poster", 36865, false, 0, u"", 1, 1, {296, 36865}},
        {"stamp new, 31 stored", 36865, false, 0, u"", 0, 0, {}},
        {"1333 never", 1333, false, 0, u"", 0, 0, {}},
    };
    storeStamps(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the stamp name and the layout are rewritten for each row, so no row inherits the
        // poster or stamp of the one before it.
        setText(297, c.stamp);
        set(321, c.layout);
        const kavtest::SettingRead r = kavtest::readSetting(c.setting, devmode_, &printerData_);
        const DDMSLOT v = c.value;
        Data data;
        std::vector<WORD> ids;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, c.setting, c.withValue ? r.type : 0, c.withValue ? &v : nullptr,
                           data.d, &ids),
                  CNST_OK);
        EXPECT_EQ(data->action, c.action);
        EXPECT_EQ(ids, c.ids);
        // The four stamp settings report 296 and 297 as related even when nothing constrains them:
        // 36866 with a stamp gives action 0 and no ids, yet still both related settings. The other
        // rows expect an empty list.
        const bool stampButton = c.setting == 1286 || (c.setting >= 36865 && c.setting <= 36867);
        EXPECT_EQ(wordsOf(data->related), stampButton ? std::vector<WORD>({296, 297}) : std::vector<WORD>{});
    }
    // The 32nd stored stamp closes the New button with a warning.
    storeStamps(32);
    set(321, 0);
    Data data;
    std::vector<WORD> ids;
    ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 36865, 0, nullptr, data.d, &ids), CNST_OK);
    EXPECT_EQ(data->action, CNST_ACTION_BUTTON_WARNING);
    EXPECT_EQ(ids, (std::vector<WORD>{297, 36865}));
}

TEST_F(SettingStateTest, ColourManagementValueWithoutIcmIsDimmed) {
    // The value and its type code are both 3 here. The second argument of evaluate is the setting,
    // the third the type, and this variable is only the value.
    const WORD three = 3;
    for (DWORD major : {4u, 5u}) {
        setDword(u"OsPlatform", 2);
        setDword(u"OsMajor", major);
        setDword(u"OsMinor", 0);
        Data data;
        ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 293, 3, &three, data.d), CNST_OK);
        EXPECT_EQ(data->action, major == 4 ? CNST_ACTION_DIM : 0) << major;
    }
    Data data;
    EXPECT_EQ(evaluate(CNST_MODE_NORMAL, 293, 2, &three, data.d), CNST_ERR); // the value must be of type 3
}

// Setting 16 has no coded rule and an option without constraints.
TEST_F(SettingStateTest, TheRelationFilterKeepsThePreviousState) {
    // This object plays the previous state: action HIDE and related setting 7. It goes through
    // both calls, so the second one starts from what the first left.
    Data data;
    data->action = CNST_ACTION_HIDE;
    ASSERT_EQ(cnstUtil_AddWordArray(7, &data->related), CNST_OK);
    // Setting 341 is not in the related list, which holds only 7, so the call succeeds without
    // recomputing anything. The ids stay empty although the kept action is HIDE.
    const WORD elsewhere[] = {341, 0};
    std::vector<WORD> ids;
    ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 16, 0, nullptr, data.d, &ids, elsewhere), CNST_OK);
    EXPECT_EQ(data->action, CNST_ACTION_HIDE);
    EXPECT_EQ(wordsOf(data->related), std::vector<WORD>{7});
    EXPECT_EQ(ids, std::vector<WORD>{});
    // A filter naming a related setting re-evaluates: nothing constrains setting 16.
    const WORD related[] = {7, 0};
    // Setting 7 is in both lists, so the old action and the old related list are replaced, not
    // added to.
    ASSERT_EQ(evaluate(CNST_MODE_NORMAL, 16, 0, nullptr, data.d, &ids, related), CNST_OK);
    EXPECT_EQ(data->action, 0);
    EXPECT_EQ(wordsOf(data->related), std::vector<WORD>{});
    EXPECT_EQ(ids, std::vector<WORD>{});
}

// Setting 1286 is dimmed as a whole without a stamp: its value reports action 0 and the
// whole setting's related settings.
TEST_F(SettingStateTest, ModeOneValueOfASettingDimmedAsAWhole) {
    setText(297, u"");
    const kavtest::SettingRead r = kavtest::readSetting(1286, devmode_, &printerData_);
    const DDMSLOT one = 1;
    Data data;
    ASSERT_EQ(evaluate(CNST_MODE_DEFAULT_BUTTON, 1286, r.type, &one, data.d), CNST_OK);
    EXPECT_EQ(data->action, 0);
    EXPECT_EQ(wordsOf(data->related), std::vector<WORD>({296, 297}));
}

// The two calls share one preset action and their order matters: the first must leave HIDE in
// place, while the second resets it to 0 before failing. After CNST_ERR a caller can therefore
// rely on neither the old state nor a cleared one.
TEST_F(SettingStateTest, RequiredArguments) {
    Data data;
    data->action = CNST_ACTION_HIDE;
    EXPECT_EQ(const_UpdateConstDataX(0, printer_.h, nullptr, devmode_, &printerData_, nullptr, 16, 0, nullptr,
                                     data.d, nullptr, 0),
              CNST_ERR);
    EXPECT_EQ(data->action, CNST_ACTION_HIDE); // untouched
    EXPECT_EQ(const_UpdateConstDataX(0, nullptr, handle_.get(), devmode_, &printerData_, nullptr, 16, 0,
                                     nullptr, data.d, nullptr, 0),
              CNST_ERR);
    EXPECT_EQ(data->action, 0); // cleared first
}

} // namespace
