// uiGetUserPermission: the Administrators group in the process token, as the machine
// setting "IsAdministrator" gives it.
#ifndef KAV_KERNEL

#include "common/user_permission.h"

#include <gtest/gtest.h>

#include "support/machine.h"

namespace {

class UserPermission : public kavtest::MachineTest {};

TEST_F(UserPermission, AnswersTheAdministratorSetting) {
    struct Case {
        const char* name;
        bool deleteSetting;
        DWORD setting;
        BOOL expected;
    };
    const Case cases[] = {
        {"administrator", false, 1, TRUE},           {"user", false, 0, FALSE},
        {"administrator again", false, 1, TRUE},     {"no setting: the default administrator", true, 0, TRUE},
        {"user after the default", false, 0, FALSE},
    };
    for (const Case& c : cases) {
        if (c.deleteSetting)
            deleteSetting(u"IsAdministrator");
        else
            setDword(u"IsAdministrator", c.setting);
        EXPECT_EQ(uiGetUserPermission(), c.expected) << c.name;
    }
}

// A setting of another type is no setting: the default, an administrator.
TEST_F(UserPermission, SettingOfAnotherTypeIsTheDefault) {
    setString(u"IsAdministrator", u"0");
    EXPECT_TRUE(uiGetUserPermission());
}

// When the SID to look for cannot be made, the answer is FALSE, never a crash.
TEST_F(UserPermission, FailedAllocationAnswersFalse) {
    setDword(u"IsAdministrator", 1);
    KavPlat_FailAllocations(0, 100);
    EXPECT_FALSE(uiGetUserPermission());
    KavPlat_FailAllocations(0, 0);
    EXPECT_TRUE(uiGetUserPermission());
}

} // namespace

#endif // KAV_KERNEL
