// The document-monitor client: how the registry and the library decide whether a monitor
// can be used, the use count of the process-wide table, and the older record layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "monitor/job_monitor.h"
#include "monitor/monitor_fixture.h"

namespace spooltest {
namespace {

using MonitorClientTest = MonitorTest;

// Every road on which the monitor is absent answers no handle, loads nothing and leaves
// the table empty.
TEST_F(MonitorClientTest, AMonitorThatIsNotWhollyInstalledIsNotUsed) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"no key", [] {}},
        {"program file missing", [this] { registerMonitor(KAV_MONITOR_DOUBLE, u"kavwvnapi.dll", false); }},
        {"library file missing", [this] { registerMonitor("", u"missing.dll"); }},
        {"library path missing", [this] { registerMonitor("", u"C:\\nowhere\\api.dll"); }},
        {"a needed export missing", [this] { registerMonitor(KAV_MONITOR_DOUBLE_NO_EXEC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, PANDOR_KEY);
        std::filesystem::remove_all(host(optionaltest::kMonitorFolder));
        c.setUp();
        EXPECT_EQ(InitializePandor(0), nullptr);
        EXPECT_FALSE(hbdm_IsValid());
        EXPECT_EQ(Pandor_UserCountForTest(), 0u);
        EXPECT_FALSE(Pandor_TableFilledForTest());
    }
    // The library without its export was loaded, found wanting and freed again.
    const std::u16string path = std::u16string(optionaltest::kMonitorFolder) + u"kavwvnapi.dll";
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(MonitorClientTest, TheTableLivesFromTheFirstUserToTheLast) {
    useDouble();
    EXPECT_TRUE(hbdm_IsValid());
    WVNHANDLE first = InitializePandor(0), second = InitializePandor(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Pandor_UserCountForTest(), 2u);
    EXPECT_EQ(UnInitializePandor(first), 1);
    EXPECT_TRUE(Pandor_TableFilledForTest());
    char id[WVN_ID_BYTES] = {};
    EXPECT_EQ(CreateJobId(second, id), 1);
    EXPECT_EQ(UnInitializePandor(second), 1);
    EXPECT_FALSE(Pandor_TableFilledForTest());
    // Nothing is forwarded to a library that is no longer held.
    EXPECT_EQ(CreateJobId(second, id), 0);
    EXPECT_EQ(ExecPandor(second), 0);
    EXPECT_EQ(UnInitializePandor(second), 0);
    EXPECT_EQ(UnInitializePandor(nullptr), 0);
}

// A library that gives no handle leaves no user behind.
TEST_F(MonitorClientTest, ALibraryThatGivesNoHandleCountsNoUser) {
    useDouble();
    setAnswers(0, 1, 1);
    EXPECT_EQ(InitializePandor(0), nullptr);
    EXPECT_FALSE(Pandor_TableFilledForTest());
}

// Without "WvnSetWvnDataEx" the records go in the older layout: 532 + 660 bytes per
// destination, a kind 3 job made 2, a delayed fax made 1 and any other kind 0.
TEST_F(MonitorClientTest, ALibraryWithoutTheExtendedDataGetsTheOlderLayout) {
    useDouble(KAV_MONITOR_DOUBLE_OLDER);
    std::vector<BYTE> current(WVNJOB_SIZE + 2 * WVNDEST_SIZE, 0);
    auto put = [&](size_t at, DWORD v) { std::memcpy(current.data() + at, &v, 4); };
    put(WVNJOB_OFF_SIZE, WVNJOB_SIZE);
    put(WVNJOB_OFF_COUNT, 2);
    put(WVNJOB_OFF_KIND, 3);
    put(WVNJOB_OFF_STYLE, 11);
    std::memcpy(current.data() + WVNJOB_OFF_PORT, "PORT1:", 6);
    std::memcpy(current.data() + WVNJOB_OFF_PRINTER, "Printer", 7);
    const DWORD kinds[2] = {WVNKIND_FAX_DELAYED, WVNKIND_FAX};
    for (size_t i = 0; i < 2; ++i) {
        const size_t d = WVNJOB_SIZE + i * WVNDEST_SIZE;
        put(d + WVNDEST_OFF_SIZE, WVNDEST_SIZE);
        put(d + WVNDEST_OFF_KIND, kinds[i]);
        put(d + WVNDEST_OFF_TIME, 1000 + DWORD(i));
        const std::string n = std::to_string(i);
        std::memcpy(current.data() + d + WVNDEST_OFF_PORT, ("port" + n).c_str(), 5);
        std::memcpy(current.data() + d + WVNDEST_OFF_JOBID, ("id" + n).c_str(), 3);
        std::memcpy(current.data() + d + WVNDEST_OFF_DOCUMENT, ("doc" + n).c_str(), 4);
        std::memcpy(current.data() + d + WVNDEST_OFF_RECIPIENT, ("to" + n).c_str(), 3);
        std::memcpy(current.data() + d + WVNDEST_OFF_NUMBER, ("012" + n).c_str(), 4);
    }
    WVNHANDLE monitor = InitializePandor(0);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(SetWvnDataEx(monitor, current.data()), 1);
    UnInitializePandor(monitor);

    const std::vector<BYTE> older = data();
    ASSERT_EQ(older.size(), 1852u);
    EXPECT_EQ(u32(older, WVNOLD_OFF_COUNT), 2u);
    EXPECT_EQ(u32(older, WVNOLD_OFF_KIND), 2u);
    EXPECT_EQ(u32(older, WVNOLD_OFF_STYLE), 11u);
    EXPECT_EQ(text(older, WVNOLD_OFF_PORT, 260), "PORT1:");
    EXPECT_EQ(text(older, WVNOLD_OFF_PRINTER, 256), "Printer");
    EXPECT_EQ(u32(older, WVNOLD_OFF_FIRST), 0u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const size_t d = WVNOLD_HEADER_SIZE + i * WVNOLD_DEST_SIZE;
        const std::string n = std::to_string(i);
        EXPECT_EQ(u32(older, d + WVNOLD_DEST_OFF_SIZE), 660u);
        EXPECT_EQ(u32(older, d + WVNOLD_DEST_OFF_KIND), i == 0 ? 1u : 0u);
        EXPECT_EQ(u32(older, d + WVNOLD_DEST_OFF_TIME), 1000 + i);
        EXPECT_EQ(text(older, d + WVNOLD_DEST_OFF_PORT, 260), "port" + n);
        EXPECT_EQ(text(older, d + WVNOLD_DEST_OFF_JOBID, 64), "id" + n);
        EXPECT_EQ(text(older, d + WVNOLD_DEST_OFF_DOCUMENT, 260), "doc" + n);
        EXPECT_EQ(text(older, d + WVNOLD_DEST_OFF_RECIPIENT, 32), "to" + n);
        EXPECT_EQ(text(older, d + WVNOLD_DEST_OFF_NUMBER, 32), "012" + n);
    }
}

} // namespace
} // namespace spooltest
