// HKEY_CURRENT_USER per user: each "UserName" has a hive of its own, a switch of the
// setting switches the hive for later calls, open handles keep their key, a user
// without a hive reads an empty one, and HKEY_LOCAL_MACHINE is shared by all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/machine.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf8;

constexpr const char16_t* kPath = u"Software\\KavTest\\Settings";

class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h_)
            RegCloseKey(h_);
    }
    HKEY get() const { return h_; }
    HKEY* out() { return &h_; }

private:
    HKEY h_ = nullptr;
};

LONG write_text(HKEY key, const char16_t* name, std::u16string_view text) {
    std::u16string withNul(text);
    withNul += u'\0';
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(withNul.data()),
                          DWORD(withNul.size() * sizeof(char16_t)));
}

// The REG_SZ value `name` of `path` below `root`, or nothing when the key or the value
// cannot be read.
std::optional<std::u16string> read_text(HKEY root, const char16_t* path, const char16_t* name) {
    Key k;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, k.out()) != ERROR_SUCCESS)
        return std::nullopt;
    WCHAR buffer[256] = {};
    DWORD size = sizeof buffer - sizeof(WCHAR);
    DWORD type = 0;
    if (RegQueryValueExW(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::u16string(buffer);
}

std::vector<std::u16string> subkeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD n = 256;
        LONG e = RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (e != ERROR_SUCCESS) {
            EXPECT_EQ(e, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, n);
    }
    return names;
}

class CurrentUserRegistry : public kavtest::MachineTest {
protected:
    void writeAs(const char16_t* user, std::u16string_view text) {
        setString(u"UserName", user);
        Key k;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(write_text(k.get(), u"Who", text), ERROR_SUCCESS);
    }
};

TEST_F(CurrentUserRegistry, EachUserReadsBackTheirOwnValue) {
    writeAs(u"alice", u"alice's");
    writeAs(u"bob", u"bob's");
    writeAs(u"", u"nobody's");
    // A write of HKEY_LOCAL_MACHINE by one user is seen by every other.
    Key shared;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kPath, shared.out()), ERROR_SUCCESS);
    ASSERT_EQ(write_text(shared.get(), u"Who", u"machine's"), ERROR_SUCCESS);

    struct Case {
        const char16_t* user; // nullptr: the setting deleted
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {u"alice", u"alice's"},     {u"BOB", u"bob's"}, // user names ignore case, as key names do
        {u"bob", u"bob's"},         {u"", u"nobody's"},
        {nullptr, std::nullopt}, // a missing name is "kavuser", as GetUserNameW says
        {u"kavuser", std::nullopt}, {u".DEFAULT", u"nobody's"}, // an empty name's hive
        {u"carol", std::nullopt},   {u"alice", u"alice's"},
    };
    for (const Case& c : cases) {
        if (c.user)
            setString(u"UserName", c.user);
        else
            deleteSetting(u"UserName");
        const std::string who = c.user ? utf8(c.user) : "(no setting)";
        EXPECT_EQ(read_text(HKEY_CURRENT_USER, kPath, u"Who"), c.expected) << who;
        EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, kPath, u"Who"), u"machine's") << who;
        // The hive holds the user's keys, never the other users.
        EXPECT_EQ(subkeys(HKEY_CURRENT_USER),
                  c.expected ? std::vector<std::u16string>{u"Software"} : std::vector<std::u16string>{})
            << who;
    }
    // The machine's own keys stay where they are.
    EXPECT_EQ(read_text(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat\\Machine", u"UserName"), u"alice");
}

TEST_F(CurrentUserRegistry, OpenHandlesKeepTheirKeyAfterASwitch) {
    writeAs(u"alice", u"alice's");
    Key settings, hive;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPath, 0, KEY_ALL_ACCESS, settings.out()), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_ALL_ACCESS, hive.out()), ERROR_SUCCESS);
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, HKEY_CURRENT_USER) << "the predefined handle itself, which follows the user";

    setString(u"UserName", u"bob");
    EXPECT_EQ(read_text(settings.get(), u"", u"Who"), u"alice's");
    ASSERT_EQ(write_text(settings.get(), u"Later", u"still alice's"), ERROR_SUCCESS);
    EXPECT_EQ(read_text(hive.get(), kPath, u"Later"), u"still alice's");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, kPath, u"Later"), std::nullopt) << "bob has no such key";
    EXPECT_EQ(subkeys(same), std::vector<std::u16string>{});

    // Bob's keys made through the predefined handle go to bob's hive.
    Key bobs;
    ASSERT_EQ(RegCreateKeyW(same, u"Software\\Bob", bobs.out()), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(hive.get()), std::vector<std::u16string>{u"Software"});
    Key aliceSoftware;
    ASSERT_EQ(RegOpenKeyExW(hive.get(), u"Software", 0, KEY_READ, aliceSoftware.out()), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(aliceSoftware.get()), std::vector<std::u16string>{u"KavTest"});

    setString(u"UserName", u"alice");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, kPath, u"Later"), u"still alice's");
}

// Reads of a user without a hive see an empty one and make none; a failed write makes
// none either (its transaction is not committed). The hive's last write time tells
// whether it exists: an empty hive reports 0.
TEST_F(CurrentUserRegistry, UserWithoutAHiveReadsAnEmptyOne) {
    writeAs(u"alice", u"alice's");
    setString(u"UserName", u"newcomer");

    auto hive_written = [] {
        FILETIME ft{1, 1};
        DWORD subkeyCount = 99, valueCount = 99;
        EXPECT_EQ(RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subkeyCount, nullptr,
                                   nullptr, &valueCount, nullptr, nullptr, nullptr, &ft),
                  ERROR_SUCCESS);
        EXPECT_EQ(subkeyCount, 0u);
        EXPECT_EQ(valueCount, 0u);
        return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    };
    EXPECT_EQ(hive_written(), 0u);

    Key k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kPath, k.out()), ERROR_FILE_NOT_FOUND);
    WCHAR name[256];
    DWORD n = 256;
    EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &n, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    n = 256;
    EXPECT_EQ(RegEnumValueW(HKEY_CURRENT_USER, 0, name, &n, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"Who", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(HKEY_CURRENT_USER, u"Who"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(hive_written(), 0u) << "nothing above made the hive";

    // The first write makes it.
    ASSERT_EQ(write_text(HKEY_CURRENT_USER, u"First", u"value"), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(HKEY_CURRENT_USER, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
}

// Opening HKEY_CURRENT_USER itself gives a handle on the user's hive, making it when
// needed; the hive stays, like the other hives, whatever handle asks to delete it.
TEST_F(CurrentUserRegistry, HiveItselfCanBeOpenedButNotDeleted) {
    setString(u"UserName", u"dave");
    Key hive;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, KEY_ALL_ACCESS, hive.out()), ERROR_SUCCESS);
    ASSERT_EQ(write_text(hive.get(), u"Direct", u"in the hive"), ERROR_SUCCESS);
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"", u"Direct"), u"in the hive");
    EXPECT_EQ(RegDeleteKeyW(hive.get(), u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(read_text(hive.get(), u"", u"Direct"), u"in the hive");

    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"", 0, nullptr, 0, KEY_READ, nullptr, created.out(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(read_text(created.get(), u"", u"Direct"), u"in the hive");
}

// A registry.db of the layout with one HKEY_CURRENT_USER for everybody becomes, when
// opened, the hive of the user its settings name. The old layout is made here from a
// new database with the sqlite3 shell.
TEST_F(CurrentUserRegistry, SharedCurrentUserOfAnOlderDatabaseBecomesTheUsersHive) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no sqlite3 shell to write the older layout";
    // What will be the one HKEY_CURRENT_USER is written as alice; the settings of the
    // old database name erin.
    writeAs(u"alice", u"kept");
    {
        // A key of the old HKEY_CURRENT_USER that has the user's own name.
        Key k;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Erin\\Inner", k.out()), ERROR_SUCCESS);
        ASSERT_EQ(write_text(k.get(), u"Deep", u"deep"), ERROR_SUCCESS);
        ASSERT_EQ(write_text(HKEY_CURRENT_USER, u"Top", u"top"), ERROR_SUCCESS);
    }
    setString(u"UserName", u"erin");

    // Away from the machine its database is closed; then its one hive moves back into
    // row 2 and the database says version 1.
    const std::string other = root() + "-other";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    const std::string sql = "CREATE TEMP TABLE h AS SELECT id FROM keys WHERE parent = 2;"
                            "UPDATE keys SET folded = X'5C00' WHERE id IN (SELECT id FROM h);"
                            "UPDATE keys SET parent = 2 WHERE parent IN (SELECT id FROM h);"
                            "UPDATE vals SET key = 2 WHERE key IN (SELECT id FROM h);"
                            "DELETE FROM keys WHERE id IN (SELECT id FROM h);"
                            "PRAGMA user_version = 1;";
    const std::string script = other + "/old-layout.sql";
    writeHostFile(script, sql);
    const std::string command = "sqlite3 '" + root() + "/registry.db' < '" + script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));

    EXPECT_EQ(read_text(HKEY_CURRENT_USER, kPath, u"Who"), u"kept");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"erin\\Inner", u"Deep"), u"deep");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, u"", u"Top"), u"top");
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER), (std::vector<std::u16string>{u"Software", u"Erin"}));
    setString(u"UserName", u"alice");
    EXPECT_EQ(subkeys(HKEY_CURRENT_USER), std::vector<std::u16string>{});
    // Written again, the database stays as it is now.
    writeAs(u"alice", u"alice's");
    setString(u"UserName", u"erin");
    EXPECT_EQ(read_text(HKEY_CURRENT_USER, kPath, u"Who"), u"kept");
    std::error_code ec;
    fs::remove_all(other, ec);
}

} // namespace
