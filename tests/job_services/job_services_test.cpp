// The job-output services linked as the user-interface library links them: the static
// library and the settings library alone, with that library's own string table. A head
// of the generator, the hidden-mark library's handle inside its record, and the job
// monitor's texts of a fax destination.
#include <gtest/gtest.h>

#include <string>

#include "fax_blob.h"
#include "hidden_mark/hidden_mark.h"
#include "job_control_head/vjcl_model.h"
#include "monitor/job_monitor.h"
#include "outside/optional_components_fixture.h"
#include "clients/hidden_mark_client.h"

namespace spooltest {
namespace {

class UserInterfaceMachineTest : public PrinterMachineTest {
protected:
    UserInterfaceMachineTest() : PrinterMachineTest(KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll") {}
};

using JobServicesTest = VjclModelTest<optionaltest::WithOptionalComponents<UserInterfaceMachineTest>>;

TEST_F(JobServicesTest, TheGeneratorWritesAHeadOfTheRecordsAndSettings) {
    setNumber(12, 2);
    ASSERT_TRUE(openModel(0, {{0, "@JOB MODE=", "KELPO"}, {12, "@CPYS=", ""}, {8193, "@USER=", ""}}));
    EXPECT_EQ(head(), kUel + "@JOB MODE=KELPO\n@CPYS=2\n@USER=kavuser\n");
    EXPECT_EQ(tail(), kUel + "@EOJO\n");
}

TEST_F(JobServicesTest, TheHiddenMarkRecordHandsOutTheLibrarysHandle) {
    EXPECT_EQ(local_ExtractKWZHandle(nullptr), nullptr);
    registerHiddenMarks(KAV_HIDDEN_MARK_LIBRARY_FILE);
    KWZHandle* handle = nullptr;
    ASSERT_EQ(kwz_ctrl_GetHandle(kPrinterName, optionaltest::kModelName, 0, &handle), KWZ_DONE);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(local_ExtractKWZHandle(handle), nullptr);
    EXPECT_EQ(local_ExtractKWZHandle(handle), handle->hLibrary);
    EXPECT_EQ(kwz_ctrl_ReleaseHandle(handle), KWZ_DONE);
    EXPECT_EQ(kwzStub_LoadCountForTest(), 0u);
}

// Strings 7 to 11 of this library's own table, as the spooler side's table holds them.
TEST_F(JobServicesTest, TheMonitorsFaxFieldsComeFromTheOwnStringTable) {
    struct Case {
        const char* name;
        WORD numberKind;
        std::u16string recipient, number;
        WORD destinations;
        const char *to, *no;
    };
    const Case cases[] = {
        {"long recipient, speed dial", 1, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"0123", 3,
         "ABCDEFGHIJKLMNOPQRST..+2", "#0123.."},
        {"short recipient, long number", 0, u"Ann", std::u16string(30, u'9'), 2, "Ann+1",
         "9999999999999999999999999..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DFaxEntry entry{};
        entry.wNumberKind = c.numberKind;
        c.recipient.copy(entry.szRecipient, 40);
        c.number.copy(entry.szNumber, 128);
        char to[32] = {}, no[32] = {};
        _GetRecipNameForHB(kavtest::ownModule(), reinterpret_cast<LPCBYTE>(&entry), c.destinations, to, no);
        EXPECT_STREQ(to, c.to);
        EXPECT_STREQ(no, c.no);
    }
}

} // namespace
} // namespace spooltest
