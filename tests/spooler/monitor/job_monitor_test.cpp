// Job-monitor readiness over the monitor double: the argument and id checks of the
// preparation, the records handed to the monitor, the fax fields, the user name, the delay
// of a delayed print, and go and reset.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ddd/printer_description.h"
#include "fax_blob.h"
#include "monitor/job_monitor.h"
#include "monitor/monitor_fixture.h"
#include "support/setting_values.h"

namespace spooltest {
namespace {

class JobMonitorTest : public MonitorTest {
protected:
    void SetUp() override {
        MonitorTest::SetUp();
        installVariantModel();
        useDouble();
        setString(u"UserName", u"kavuser");
        records_.dm.tvk.wStructVersion = TVK_STRUCT_VERSION;
        set(266, 1); // output tray "Face Down"
    }
    void TearDown() override {
        if (description_ != nullptr)
            cddd_Close(description_);
        MonitorTest::TearDown();
    }
    void set(WORD id, DWORD value) {
        ASSERT_TRUE(ddm_SetNumber(id, records_.devmode(), &records_.pd, value)) << id;
    }
    void setText(WORD id, const std::u16string& value) {
        ASSERT_EQ(kavtest::dmaWritePointer(records_, id, 6, DWORD((value.size() + 1) * 2), value.c_str()), 0)
            << id;
    }
    HarbendReadiness input() {
        if (description_ == nullptr)
            description_ = cddd_Open(printer_.get());
        HarbendReadiness in{};
        in.hResource = kavtest::ownModule();
        in.hPrinter = printer_.get();
        in.description = description_;
        in.pDevmode = records_.devmode();
        in.pPrinterData = &records_.pd;
        in.pDocName = u"letter";
        return in;
    }
    // Readiness, then the destination record handed over (empty when none was).
    HANDLE ready(const HarbendReadiness& in, std::string& id) {
        char text[HBDM_JOBID_BYTES] = "x";
        HANDLE h = Harbend_Ready(&in, text);
        id = text;
        return h;
    }

    kavtest::SettingRecords records_;
    Finfo* description_ = nullptr;
};

TEST_F(JobMonitorTest, AnOrdinaryJobIsHandedOverInTheCurrentLayout) {
    setIds("client", "42");
    set(320, 2);
    std::string id;
    HANDLE h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(id, "client.42");
    EXPECT_EQ(calls(), "init;client;job;dataex;");
    const std::vector<BYTE> b = data();
    ASSERT_EQ(b.size(), WVNJOB_SIZE + WVNDEST_SIZE);
    EXPECT_EQ(u32(b, 0), 600u);
    EXPECT_EQ(u32(b, 4), 1u);
    EXPECT_EQ(u32(b, 8), 3u);
    EXPECT_EQ(u32(b, 12), 11u);
    EXPECT_EQ(text(b, WVNJOB_OFF_PRINTER, 256), "KAV C3520");
    EXPECT_EQ(text(b, WVNJOB_OFF_PORT, 260), "FILE:");
    EXPECT_EQ(text(b, WVNJOB_OFF_USER, 64), "kavuser");
    EXPECT_EQ(u32(b, WVNJOB_OFF_FIRST), 0u);
    const size_t d = WVNJOB_SIZE;
    EXPECT_EQ(u32(b, d + WVNDEST_OFF_SIZE), 812u);
    EXPECT_EQ(u32(b, d + WVNDEST_OFF_KIND), WVNKIND_PRINT);
    EXPECT_GT(u32(b, d + WVNDEST_OFF_TIME), 1700000000u);
    EXPECT_EQ(text(b, d + WVNDEST_OFF_PORT, 260), "FILE:");
    EXPECT_EQ(text(b, d + WVNDEST_OFF_JOBID, 64), "client.42");
    EXPECT_EQ(text(b, d + WVNDEST_OFF_DOCUMENT, 260), "letter");
    EXPECT_EQ(u32(b, d + WVNDEST_OFF_STAPLE), 2u);
    EXPECT_EQ(text(b, d + WVNDEST_OFF_NAME, 80), "Face Down");
    EXPECT_EQ(hbdm_Go(h), HBDM_DONE);
    EXPECT_EQ(calls(), "init;client;job;dataex;exec;uninit;");
}

// The kind and name of the other jobs: a form registration names its form; a secure
// print is kind 3; a delayed print carries the seconds until its time.
TEST_F(JobMonitorTest, TheKindOfJobAndItsName) {
    set(336, 1);
    setText(338, u"Form1");
    std::string id;
    HANDLE h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(u32(data(), WVNJOB_SIZE + WVNDEST_OFF_KIND), WVNKIND_FORM);
    EXPECT_EQ(text(data(), WVNJOB_SIZE + WVNDEST_OFF_NAME, 80), "Form1");
    hbdm_Reset(h);

    set(336, 0);
    set(334, 1);
    h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(u32(data(), WVNJOB_SIZE + WVNDEST_OFF_KIND), WVNKIND_SECURE);
    hbdm_Reset(h);

    // 2026-01-31 09:30:00 UTC on a machine whose local time is UTC; the print at 09:00.
    setQword(u"FixedTime", 134143254000000000ull);
    set(334, 4);
    set(451, 9);
    set(452, 0);
    h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(u32(data(), WVNJOB_SIZE + WVNDEST_OFF_KIND), WVNKIND_DELAYED);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(u32(data(), WVNJOB_SIZE + WVNDEST_OFF_DELAY),
              hbdm_DelaySeconds(now.wHour, now.wMinute, now.wSecond, 9, 0));
    hbdm_Reset(h);
}

TEST_F(JobMonitorTest, TheDelayIsCountedToTheNextTimeOfDay) {
    EXPECT_EQ(hbdm_DelaySeconds(10, 0, 0, 9, 0), 82800u);
    EXPECT_EQ(hbdm_DelaySeconds(8, 59, 30, 9, 0), 30u);
    EXPECT_EQ(hbdm_DelaySeconds(9, 0, 0, 9, 0), 86400u);
}

// The ids come from the monitor: each must end within its 64 bytes and be shorter than 64
// characters, and the joined text shorter than 48. Every refusal releases the monitor and
// leaves the job without an id.
TEST_F(JobMonitorTest, IdsTheHeadCannotCarryAreRefused) {
    struct Case {
        const char* name;
        std::string client, job;
        int result;
    };
    const Case cases[] = {
        {"48 characters joined", std::string(30, 'c'), std::string(17, 'j'), HBDM_TOO_LONG},
        {"47 characters joined", std::string(30, 'c'), std::string(16, 'j'), HBDM_DONE},
        {"client id without its end", std::string(64, 'c'), "1", HBDM_MONITOR_FAILED},
        {"job id without its end", "c", std::string(64, 'j'), HBDM_MONITOR_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control<void (*)()>("MonitorDouble_Reset")();
        setIds(c.client, c.job);
        HANDLE h = nullptr;
        char id[HBDM_JOBID_BYTES] = "unchanged";
        EXPECT_EQ(
            hbdm_ReadyEx(&h, id, 0, 0, 0, "port", "doc", "tray", "printer", "user", nullptr, nullptr, 0),
            c.result);
        if (c.result == HBDM_DONE) {
            EXPECT_EQ(std::string(id), c.client + "." + c.job);
            EXPECT_EQ(hbdm_Reset(h), HBDM_DONE);
        } else {
            EXPECT_EQ(h, nullptr);
            EXPECT_STREQ(id, "unchanged");
            EXPECT_EQ(Pandor_UserCountForTest(), 0u);
        }
    }
}

TEST_F(JobMonitorTest, ArgumentsArePassedOrRefusedBeforeTheMonitorIsAsked) {
    const std::string port260(260, 'p'), user64(64, 'u'), name80(80, 'n'), fax32(32, 'f');
    struct Case {
        const char* what;
        int fax;
        const char *port, *name, *user, *recipient, *number;
        int result;
    };
    const Case cases[] = {
        {"fax flag 2", 2, "port", "tray", "user", "to", "012", HBDM_BAD_FAX_FLAG},
        {"no port", 0, nullptr, "tray", "user", nullptr, nullptr, HBDM_MISSING},
        {"no name", 0, "port", nullptr, "user", nullptr, nullptr, HBDM_MISSING},
        {"fax without number", 1, "port", nullptr, "user", "to", nullptr, HBDM_MISSING},
        {"port of 260", 0, port260.c_str(), "tray", "user", nullptr, nullptr, HBDM_TOO_LONG},
        {"user of 64", 0, "port", "tray", user64.c_str(), nullptr, nullptr, HBDM_TOO_LONG},
        {"name of 80", 0, "port", name80.c_str(), "user", nullptr, nullptr, HBDM_TOO_LONG},
        {"recipient of 32", 1, "port", nullptr, "user", fax32.c_str(), "012", HBDM_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HANDLE h = nullptr;
        char id[HBDM_JOBID_BYTES] = {};
        EXPECT_EQ(hbdm_ReadyEx(&h, id, c.fax, 0, 0, c.port, "doc", c.name, "printer", c.user, c.recipient,
                               c.number, 0),
                  c.result);
    }
    EXPECT_EQ(calls(), "");
}

// A monitor that takes the ids but refuses the records, or fails to start, is released.
TEST_F(JobMonitorTest, GoAndResetReleaseTheMonitor) {
    setAnswers(1, 0, 1);
    std::string id;
    EXPECT_EQ(ready(input(), id), nullptr);
    EXPECT_EQ(id, "");
    EXPECT_EQ(calls(), "init;client;job;dataex;uninit;");

    control<void (*)()>("MonitorDouble_Reset")();
    setAnswers(1, 1, 0);
    HANDLE h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(hbdm_Go(h), HBDM_MONITOR_FAILED);
    EXPECT_EQ(calls(), "init;client;job;dataex;exec;uninit;");
    EXPECT_EQ(hbdm_Go(nullptr), HBDM_MISSING);
    EXPECT_EQ(hbdm_Reset(nullptr), HBDM_MISSING);
}

// The user name: the account unless it is "SYSTEM", which is never reported; settings
// 5127 1 and 4 take setting 5121.
TEST_F(JobMonitorTest, TheUserNameIsNeverSystem) {
    setString(u"UserName", u"SYSTEM");
    std::string id;
    HANDLE h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(text(data(), WVNJOB_OFF_USER, 64), "UnknownUser");
    hbdm_Reset(h);

    set(5127, 4);
    setText(5121, u"owner");
    h = ready(input(), id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(text(data(), WVNJOB_OFF_USER, 64), "owner");
    hbdm_Reset(h);
}

// A fax to three destinations: a recipient of 26 bytes keeps its first 20 and gets
// string 7 with the two others; a speed-dial number gets string 11 first and string 10
// after.
TEST_F(JobMonitorTest, TheFaxFieldsOfADestination) {
    DFaxEntry entry{};
    entry.wNumberKind = 1;
    const std::u16string recipient = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", number = u"0123";
    recipient.copy(entry.szRecipient, 40);
    number.copy(entry.szNumber, 128);
    char to[32] = {}, no[32] = {};
    _GetRecipNameForHB(kavtest::ownModule(), reinterpret_cast<LPCBYTE>(&entry), 3, to, no);
    EXPECT_STREQ(to, "ABCDEFGHIJKLMNOPQRST..+2");
    EXPECT_STREQ(no, "#0123..");

    // One destination: the texts as they are, a long number cut to 31 bytes.
    entry.wNumberKind = 0;
    const std::u16string longNumber(40, u'9');
    longNumber.copy(entry.szNumber, 128);
    _GetRecipNameForHB(kavtest::ownModule(), reinterpret_cast<LPCBYTE>(&entry), 1, to, no);
    EXPECT_STREQ(to, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(std::string(no), std::string(31, '9'));

    HarbendReadiness in = input();
    in.bFax = TRUE;
    in.pFaxEntry = reinterpret_cast<LPCBYTE>(&entry);
    in.wDestinationCount = 1;
    std::string id;
    HANDLE h = ready(in, id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(u32(data(), WVNJOB_SIZE + WVNDEST_OFF_KIND), WVNKIND_FAX);
    EXPECT_EQ(text(data(), WVNJOB_SIZE + WVNDEST_OFF_RECIPIENT, 32), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    hbdm_Reset(h);
}

} // namespace
} // namespace spooltest
