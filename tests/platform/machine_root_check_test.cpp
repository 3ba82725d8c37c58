// What KavPlat_CheckMachineRoot says of a directory, and that only the making of a
// machine creates a registry.db.
#include <filesystem>
#include <string>

#include "support/machine.h"

namespace fs = std::filesystem;

namespace {

class MachineRootCheck : public kavtest::MachineTest {
protected:
    std::string check(const std::string& dir, DWORD& state) const {
        char reason[256] = "unset";
        state = KavPlat_CheckMachineRoot(dir.c_str(), reason, sizeof reason);
        return reason;
    }
    // A machine root of its own below the fixture's, with a registry that has been
    // written to and closed again.
    std::string madeRoot(const std::string& name) const {
        const std::string dir = root() + "/" + name;
        EXPECT_TRUE(KavPlat_CreateMachineRoot(dir.c_str()));
        return dir;
    }
};

TEST_F(MachineRootCheck, TellsWhatIsWrongWithTheRoot) {
    const std::string good = madeRoot("good");
    const std::string registry = readHostFile(good + "/registry.db");
    ASSERT_GT(registry.size(), 8192u);
    auto rootWith = [&](const std::string& name, const std::string& bytes) {
        fs::create_directories(root() + "/" + name);
        writeHostFile(root() + "/" + name + "/registry.db", bytes);
        return root() + "/" + name;
    };
    // The layout version is the header's user_version, big-endian at offset 60.
    std::string newer = registry;
    newer[63] = char(9);
    std::string flipped = registry;
    for (size_t i = 4096; i < 4096 + 64; ++i)
        flipped[i] = char(0xA5);
    fs::create_directories(root() + "/empty-dir");
    fs::create_directories(root() + "/db-is-dir/registry.db");
    writeHostFile(root() + "/plain-file", "x");

    struct Case {
        std::string dir;
        DWORD state;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        {good, KAVPLAT_ROOT_USABLE, ""},
        {root() + "/no-such-dir", KAVPLAT_ROOT_NO_DIRECTORY, "No such file"},
        {root() + "/plain-file", KAVPLAT_ROOT_NO_DIRECTORY, "Not a directory"},
        {"", KAVPLAT_ROOT_NO_DIRECTORY, "no directory"},
        {root() + "/empty-dir", KAVPLAT_ROOT_NO_REGISTRY, "no registry.db"},
        {root() + "/db-is-dir", KAVPLAT_ROOT_UNREADABLE, "not a file"},
        {rootWith("empty-db", ""), KAVPLAT_ROOT_UNREADABLE, "empty"},
        {rootWith("text-db", "this is no database, just text\n"), KAVPLAT_ROOT_UNREADABLE, "not a database"},
        {rootWith("truncated-db", registry.substr(0, registry.size() / 2)), KAVPLAT_ROOT_UNREADABLE,
         "malformed"},
        {rootWith("flipped-db", flipped), KAVPLAT_ROOT_UNREADABLE, "damaged: Page 2"},
        {rootWith("newer-db", newer), KAVPLAT_ROOT_UNREADABLE, "version 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        DWORD state = 99;
        const std::string reason = check(c.dir, state);
        EXPECT_EQ(state, c.state) << reason;
        if (c.state == KAVPLAT_ROOT_USABLE) {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason, "") << "says why";
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
        EXPECT_EQ(reason.find('\n'), std::string::npos) << "one line";
    }
    EXPECT_FALSE(fs::exists(root() + "/empty-dir/registry.db")) << "a check creates nothing";

    // The reason is cut to the capacity, and may be left out.
    char small[6];
    EXPECT_EQ(KavPlat_CheckMachineRoot((root() + "/text-db").c_str(), small, sizeof small),
              DWORD(KAVPLAT_ROOT_UNREADABLE));
    EXPECT_EQ(std::string(small).size(), 5u);
    EXPECT_EQ(KavPlat_CheckMachineRoot(good.c_str(), nullptr, 0), DWORD(KAVPLAT_ROOT_USABLE));
}

// The registry of a checked root is the registry.db found there when it is first used,
// and a root checked but not used keeps no log or index files beside it.
TEST_F(MachineRootCheck, ARootIsUsedWithTheRegistryItHoldsThen) {
    const std::string a = madeRoot("a"), b = madeRoot("b");
    ASSERT_TRUE(KavPlat_SetMachineRoot(b.c_str()));
    ASSERT_TRUE(KavPlat_SetSettingDword(u"AnsiCodePage", 932));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(GetACP(), 1252u);

    DWORD state = 99;
    EXPECT_EQ(check(a, state), "");
    ASSERT_EQ(state, DWORD(KAVPLAT_ROOT_USABLE));
    // Another registry put in its place after the check, as an install does.
    writeHostFile(a + "/registry.new", readHostFile(b + "/registry.db"));
    fs::rename(a + "/registry.new", a + "/registry.db");
    ASSERT_TRUE(KavPlat_SetMachineRoot(a.c_str()));
    EXPECT_EQ(GetACP(), 932u);

    EXPECT_EQ(check(b, state), "");
    ASSERT_EQ(state, DWORD(KAVPLAT_ROOT_USABLE));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_FALSE(fs::exists(b + "/registry.db-wal"));
    EXPECT_FALSE(fs::exists(b + "/registry.db-shm"));
}

// Every call that reaches the registry of a directory that is no machine root fails
// and leaves the directory as it was; only KavPlat_CreateMachineRoot makes a registry.
TEST_F(MachineRootCheck, ADirectoryWithoutRegistryGetsNone) {
    const std::string plain = root() + "/plain";
    fs::create_directories(plain);
    ASSERT_TRUE(KavPlat_SetMachineRoot(plain.c_str()));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_CANTOPEN);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kelpo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_CANTOPEN);
    EXPECT_FALSE(KavPlat_SetSettingDword(u"AnsiCodePage", 932));
    EXPECT_EQ(GetACP(), 1252u) << "the default of a machine without settings";
    EXPECT_FALSE(fs::exists(plain + "/registry.db"));

    ASSERT_TRUE(KavPlat_CreateMachineRoot(plain.c_str()));
    EXPECT_TRUE(fs::exists(plain + "/registry.db"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
}

} // namespace
