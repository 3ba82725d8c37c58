// The user-specific part of the printer data record (kept per user under the printer
// identifier's key, never in the stored record), the registry check of the
// spooler-side library's name and the size protocol of GetUpgradedPrinterData.
#ifndef KAV_KERNEL

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "printer_data/current_user.h"
#include "settings/default_settings.h"
#include "printer_data/printer_data_store.h"
#include "printer_fixture.h"
#include "common/resource_service.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;

constexpr WORD kUserName = 5150; // a string of the user's printer part

// Fixture for a printer whose model carries two additional entries. The helpers open their own
// handles on each call, so a record passed from write() to read() goes through the printer data
// and not through state held in the fixture.
class PrinterDataUserTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        ModelOptions options;
        options.base = "";
        std::string model = printerModel(options);
        // The closing brace is part of the searched text so that the new entries land inside the
        // same object as "7". The text must occur in the model: find() would otherwise give npos
        // and replace() would throw std::out_of_range.
        const std::string from = "\"7\": 3}";
        model.replace(model.find(from), from.size(),
                      "\"7\": 3, \"19\": \"ABCD.DLL\", \"33\": \"Software\\\\Kav Test\\\\\"}");
        compile(model, "PTEST.DDD");
        addPrinter(kTestPrinter, u"PTEST.DDD");
    }

    static std::u16string userName(PrinterData& record) {
        return kavtest::settingText(kUserName, nullptr, &record);
    }
    static void setUserName(PrinterData& record, const std::u16string& name) {
        kavtest::setSettingText(kUserName, nullptr, &record, name);
    }
    // The record the printer hands out to the current user.
    PrinterData read() {
        // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
        // failure the test goes on with whatever is in the record, which starts zeroed.
        FinfoPtr handle = openDescription();
        PrinterHandle p(openPrinter());
        PrinterData out{};
        EXPECT_TRUE(pd_GetPrinterData(p.h, &out, handle.get()));
        return out;
    }
    // The record kept in the printer data, as stored.
    static PrinterData stored() {
        // Reads through the registry function directly, bypassing pd_GetPrinterData, so the
        // current user's part is not merged into what the tests see.
        PrinterHandle p(openPrinter());
        PrinterData out{};
        DWORD size = sizeof out;
        EXPECT_TRUE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, &out, &size));
        return out;
    }
    // The record is not const because the call works on the caller's copy. A failed ASSERT leaves
    // just this helper; the calling test runs on.
    void write(PrinterData& record) {
        FinfoPtr handle = openDescription();
        PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        ASSERT_TRUE(pd_SetPrinterData(p.h, &record, handle.get(), TRUE));
    }
    // The array reference makes the compiler reject a buffer of another length.
    static bool identifier(BYTE (&prnid)[PRNID_SIZE]) {
        PrinterHandle p(openPrinter());
        return getPRNID(p.h, prnid);
    }
    // Returns the whole log since the start of the test, so later expectations must repeat the
    // earlier boxes. A log that does not exist yet gives an empty list.
    std::vector<std::string> messageBoxes() const {
        std::ifstream file(root() + "/messageboxes.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(PrinterDataUserTest, IdentifierIsMadeOnceAndReused) {
    BYTE prnid[PRNID_SIZE];
    // With no record stored yet there is no identifier to find.
    EXPECT_FALSE(identifier(prnid));
    PrinterData record = read();
    write(record); // a stored record of the current structure version
    ASSERT_TRUE(identifier(prnid));
    BYTE again[PRNID_SIZE];
    read();
    read();
    ASSERT_TRUE(identifier(again));
    EXPECT_EQ(std::memcmp(prnid, again, PRNID_SIZE), 0);
}

TEST_F(PrinterDataUserTest, UsersKeepTheirOwnPartAndTheStoredRecordNone) {
    // The user's part starts from its own defaults (the name is resource string 5052).
    WCHAR text[33] = {};
    ASSERT_GT(LoadStringW(resource_get_hInstance(), 5052, text, 33), 0);
    const std::u16string defaultName = text;
    PrinterData record = read();
    setUserName(record, u"Alice");
    write(record);
    EXPECT_EQ(userName(record), u"Alice"); // the caller's record gets its part back
    PrinterData kept = stored();
    EXPECT_EQ(userName(kept), defaultName);

    PrinterData alice = read();
    EXPECT_EQ(userName(alice), u"Alice");

    // The user is switched through this setting while the printer stays the same. Bob has saved
    // nothing yet, so he must get the default name and not Alice's.
    setString(u"UserName", u"bob");
    PrinterData bob = read();
    EXPECT_EQ(userName(bob), defaultName);
    setUserName(bob, u"Bob");
    write(bob);

    setString(u"UserName", u"kavuser");
    alice = read();
    EXPECT_EQ(userName(alice), u"Alice");
    setString(u"UserName", u"bob");
    bob = read();
    EXPECT_EQ(userName(bob), u"Bob");
    // Two users have now saved names, and the stored record must still hold the default.
    kept = stored();
    EXPECT_EQ(userName(kept), defaultName);
}

TEST_F(PrinterDataUserTest, OlderRecordGivesItsUserPartToTheUser) {
    PrinterData record = read();
    setUserName(record, u"Old Owner");
    record.wStructVersion = 0x4004; // before identifiers: the user's part lives in the record
    {
        PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        // Saved directly, since pd_SetPrinterData would split off the user's part and the old
        // layout would never reach the store.
        ASSERT_TRUE(qdSavePrinterDataToRegistry(p.h, &record, sizeof record, PD_KIND_PRINTER_DATA, nullptr));
    }
    // The result is dropped on purpose: the call is made for its side effect of handing the old
    // record's user part to the current user.
    read();
    FinfoPtr handle = openDescription();
    PrinterHandle p(openPrinter());
    UserSettingInfo info{};
    ASSERT_TRUE(CurrentUserSettingInfoRegCheck(p.h, handle.get()));
    ASSERT_TRUE(LoadCurrentUserSettingInfo(p.h, handle.get(), &info, nullptr, FALSE));
    // Starts zeroed, so the name found below can come from the loaded user settings alone.
    PrinterData fromUser{};
    ASSERT_TRUE(SetCurrentUserSettingInfo(&fromUser, &info, CU_PART_ALL));
    EXPECT_EQ(userName(fromUser), u"Old Owner");
}

TEST_F(PrinterDataUserTest, UserWithoutAdministratorRightsMakesNoIdentifier) {
    PrinterData record = read();
    {
        PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        // write() is avoided here because it leaves an identifier behind, as the first test shows,
        // and the final check needs there to be none.
        ASSERT_TRUE(qdSavePrinterDataToRegistry(p.h, &record, sizeof record, PD_KIND_PRINTER_DATA, nullptr));
    }
    setDword(u"IsAdministrator", 0);
    PrinterData got = read(); // still a record, from the stored one
    // The record starts zeroed in read(), so a matching version shows that it was really filled.
    EXPECT_EQ(got.wDriverVersion, PRINTERDATA_DRIVER_VERSION);
    BYTE prnid[PRNID_SIZE];
    EXPECT_FALSE(identifier(prnid));
    FinfoPtr handle = openDescription();
    PrinterHandle user(openPrinter());
    EXPECT_FALSE(pd_SetPrinterData(user.h, &record, handle.get(), TRUE)); // the spooler refuses the write
}

TEST_F(PrinterDataUserTest, RegistryCheckShowsTheBoxesOfTheUsersRights) {
    HMODULE resources = resource_get_hInstance();
    ASSERT_NE(resources, nullptr);
    WCHAR caption[48], first[512], second[512], adminFirst[512], adminSecond[512];
    ASSERT_GT(LoadStringW(resources, 265, caption, 48), 0);
    ASSERT_GT(LoadStringW(resources, 397, first, 512), 0);
    ASSERT_GT(LoadStringW(resources, 398, second, 512), 0);
    ASSERT_GT(LoadStringW(resources, 399, adminFirst, 512), 0);
    ASSERT_GT(LoadStringW(resources, 400, adminSecond, 512), 0);
    // Builds a line as the log holds it: flags, caption and text, separated by tabs.
    const auto line = [&](const WCHAR* text) {
        return "0x00000030\t" + kavtest::utf8(caption) + "\t" + kavtest::utf8(text);
    };

    PrinterHandle p(openPrinter());
    // The return value is the set of flags whose check failed, so the missing name gives the flag
    // back and a later success gives 0.
    EXPECT_EQ(CheckRegistryData(p.h, resources, PD_CHECK_SPL_NAME, nullptr), PD_CHECK_SPL_NAME);
    EXPECT_EQ(messageBoxes(), (std::vector<std::string>{line(adminFirst), line(adminSecond)}));

    setDword(u"IsAdministrator", 0);
    // The same failure without administrator rights picks strings 397 and 398 instead of 399 and
    // 400; the log grows from two lines to four.
    EXPECT_EQ(CheckRegistryData(p.h, resources, PD_CHECK_SPL_NAME, nullptr), PD_CHECK_SPL_NAME);
    EXPECT_EQ(messageBoxes(),
              (std::vector<std::string>{line(adminFirst), line(adminSecond), line(first), line(second)}));
    setDword(u"IsAdministrator", 1);

    EXPECT_EQ(CheckRegistryData(p.h, resources, 4, nullptr), 0); // other flags check nothing
    // A null printer reports nothing wrong here, while ValidateRegistryData below fails for it.
    EXPECT_EQ(CheckRegistryData(nullptr, resources, PD_CHECK_SPL_NAME, nullptr), 0);
    EXPECT_TRUE(ValidateRegistryData(p.h, 0));
    EXPECT_FALSE(ValidateRegistryData(nullptr, PD_CHECK_SPL_NAME));
    ASSERT_TRUE(ValidateRegistryData(p.h, PD_CHECK_SPL_NAME)); // writes the name
    EXPECT_EQ(CheckRegistryData(p.h, resources, PD_CHECK_SPL_NAME, nullptr), 0);
    // Two boxes from each of the two failed checks make four, so none of the calls after them
    // showed a box.
    EXPECT_EQ(messageBoxes().size(), 4u);
}

TEST_F(PrinterDataUserTest, UpgradedPrinterDataSizeProtocol) {
    PrinterHandle p(openPrinter());
    // Size 0 with no buffer is the query for the needed size. Any call reads the size first, so it
    // is set again before each step.
    DWORD size = 0;
    ASSERT_TRUE(GetUpgradedPrinterData(p.h, nullptr, &size, nullptr));
    EXPECT_EQ(size, PRINTERDATA_SIZE);
    // A nonzero size without a buffer is refused, not treated as a query.
    size = 100;
    EXPECT_FALSE(GetUpgradedPrinterData(p.h, nullptr, &size, nullptr));
    EXPECT_FALSE(GetUpgradedPrinterData(p.h, nullptr, nullptr, nullptr));
    std::vector<BYTE> buffer(PRINTERDATA_SIZE);
    // One byte short must fail; the exact size below must succeed.
    size = PRINTERDATA_SIZE - 1;
    EXPECT_FALSE(GetUpgradedPrinterData(p.h, buffer.data(), &size, nullptr));
    size = PRINTERDATA_SIZE;
    ASSERT_TRUE(GetUpgradedPrinterData(p.h, buffer.data(), &size, nullptr));
    // Both destinations start zeroed, so bytes that neither call writes still compare equal.
    PrinterData expected = read();
    EXPECT_EQ(std::memcmp(buffer.data(), &expected, PRINTERDATA_SIZE), 0);
}

} // namespace

#endif
