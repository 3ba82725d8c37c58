// Printer events, driver upgrade and form registration.
#include <cstring>

#include "fax_blob.h"
#include "printer_data/current_user.h"
#include "printer_data/non_device_data.h"
#include "printer_events.h"
#include "services_fixture.h"

extern "C" {
// Sends printer events, driver upgrades and form registration to a test printer and reads the
// outcome back from its stored printer data and the spooler's form list. The helpers build stored
// records byte by byte; PrinterEventsTest puts them in the printer data before an upgrade, so that
// kept, raised and newly made values can be told apart. FormsTest replaces the sample model with
// one compiled in its set-up, whose extra papers lead to a renamed, a refused and an ordinary
// form. Many checks rest on a value being absent, so the printer data must be empty before the
// call under test.
BOOL DrvPrinterEvent(LPWSTR pPrinterName, INT DriverEvent, DWORD Flags, LPARAM lParam);
BOOL DrvUpgradePrinter(DWORD Level, LPBYTE pDriverUpgradeInfo);
}

namespace {

using namespace services_test;
using Bytes = std::vector<BYTE>;

// The map is ordered by key, so the names come out sorted and can be compared with a literal list.
std::vector<std::u16string> valueNames(const std::map<std::u16string, Bytes>& values) {
    std::vector<std::u16string> names;
    for (const auto& [name, data] : values)
        names.push_back(name);
    return names;
}

DWORD dwordOf(const Bytes& data) {
    DWORD v = 0;
    // Copies at most four bytes, low byte first: {1, 2} gives 0x0201, and empty data gives 0.
    std::memcpy(&v, data.data(), std::min<size_t>(4, data.size()));
    return v;
}

// A stored "N_Dev": the "NDEV001" record of that version with the data, then the blob.
Bytes ndevValue(WORD version, const Bytes& data, const Bytes& faxBlob) {
    Bytes v(NDEV_RECORD_HEAD, 0);
    const char16_t name[] = u"NDEV001";
    std::memcpy(v.data(), name, sizeof name);
    const DWORD head[2] = {version, NONDEVDAT_SIZE};
    // The name is seven characters and a terminator, 16 bytes in UTF-16, so the version lands at
    // offset 16 and the size at 20.
    std::memcpy(v.data() + 16, head, sizeof head);
    v.insert(v.end(), data.begin(), data.end());
    v.insert(v.end(), faxBlob.begin(), faxBlob.end());
    return v;
}

// A stored "KWZInfo" without hidden-mark data.
Bytes kwzValue() {
    Bytes v(KWZ_RECORD_HEAD, 0);
    const char16_t name[] = u"KWZINFO";
    std::memcpy(v.data(), name, sizeof name);
    return v;
}

// A fax address blob of n entries, entry i filled with byte i + 1.
Bytes faxBlob(WORD n) {
    Bytes b(dfax_BlobSize(n), 0);
    std::memcpy(b.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    // The entry count follows the magic directly, while the entries start only after the full
    // header.
    std::memcpy(b.data() + DFAX_MAGIC_BYTES, &n, 2);
    for (WORD i = 0; i < n; ++i)
        std::memset(b.data() + DFAX_HEADER_SIZE + DFAX_ENTRY_SIZE * i, i + 1, DFAX_ENTRY_SIZE);
    return b;
}

class PrinterEventsTest : public ServicesTest {
protected:
    std::map<std::u16string, Bytes> data() const { return printerDataOf(kTestPrinter); }
    // Takes the library's own defaults for the printer, so the records stored by the tests carry
    // data that it can read back.
    Bytes defaultNonDevice() {
        Bytes d(NONDEVDAT_SIZE);
        PrinterHandle p(openPrinter());
        EXPECT_TRUE(nonDev_SetDefaultData(p.h, d.data()));
        return d;
    }
    // Asks for a level 1 upgrade of the test printer. The structure only points to the name, so
    // both have to live until the call returns.
    BOOL upgrade() {
        std::u16string name = kTestPrinter;
        DRIVER_UPGRADE_INFO_1W info{name.data(), nullptr};
        return DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info));
    }
};

TEST_F(PrinterEventsTest, AddConnectionOnlyNamesTheSpoolerSideLibrary) {
    std::u16string name = kTestPrinter;
    PrinterHandle p(openPrinter());
    // Taken before the event, to show at the end that adding a connection registers no forms.
    const std::vector<std::string> forms = formNames(p.h);
    EXPECT_TRUE(DrvPrinterEvent(name.data(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
    const auto values = data();
    ASSERT_EQ(valueNames(values), std::vector<std::u16string>{u"SPLUserModePrinterDriver"});
    EXPECT_EQ(kavtest::utf8(std::u16string(reinterpret_cast<const char16_t*>(values.begin()->second.data()),
                                           values.begin()->second.size() / 2)),
              "kavrodhm.dll");
    EXPECT_EQ(formNames(p.h), forms);
    // Other events, and a printer that does not open, change nothing.
    clearPrinterData(kTestPrinter);
    std::u16string missing = u"No Such Printer";
    // The data was cleared just before, so the one emptiness check at the end covers these events,
    // the missing printer and the null name together.
    for (INT event :
         {PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_DELETE, PRINTER_EVENT_ATTRIBUTES_CHANGED})
        EXPECT_TRUE(DrvPrinterEvent(name.data(), event, 0, 0));
    EXPECT_TRUE(DrvPrinterEvent(missing.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_TRUE(DrvPrinterEvent(nullptr, PRINTER_EVENT_ADD_CONNECTION, 0, 0));
    EXPECT_TRUE(data().empty());
}

TEST_F(PrinterEventsTest, InitializeMakesThePrinterReady) {
    std::u16string name = kTestPrinter;
    EXPECT_TRUE(DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
    const auto values = data();
    // Records are stored as numbered chunks beside a size value, so a name ending in 1 stands for
    // the first chunk of its record.
    for (const char16_t* value : {u"SPLUserModePrinterDriver", u"PrinterData1", u"PrinterDataSize", u"N_Dev1",
                                  u"KWZInfo1", u"SupportJobOwnerTool", u"FontSubTable1"})
        EXPECT_EQ(values.count(value), 1u) << kavtest::utf8(value);
    // The sample model lacks capability 43.
    EXPECT_EQ(values.at(u"SupportJobOwnerTool"), (Bytes{0, 0, 0, 0}));
    PrinterHandle p(openPrinter());
    const std::vector<std::string> forms = formNames(p.h);
    for (const char* user :
         {"User Defined1", "User Defined2", "User Defined3", "User Defined4", "User Defined5"})
        EXPECT_NE(std::find(forms.begin(), forms.end(), user), forms.end()) << user;
    // Every form there now: adding again adds nothing and succeeds.
    PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    EXPECT_TRUE(AddPrinterForms(admin.h, handle_.get()));
    EXPECT_EQ(formNames(p.h), forms);
}

TEST_F(PrinterEventsTest, UpgradeRefusesOtherLevelsAndTouchesNothing) {
    std::u16string missing = u"No Such Printer";
    DRIVER_UPGRADE_INFO_1W unknown{missing.data(), nullptr};
    std::u16string name = kTestPrinter;
    DRIVER_UPGRADE_INFO_1W info{name.data(), nullptr};
    // Each case breaks one condition: a level other than 1, no structure, and a printer that does
    // not open.
    struct Case {
        DWORD level;
        DRIVER_UPGRADE_INFO_1W* info;
    } cases[] = {{2, &info}, {1, nullptr}, {1, &unknown}};
    for (const Case& c : cases) {
        // Cleared for each case, so that the error code of the case before cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(DrvUpgradePrinter(c.level, reinterpret_cast<LPBYTE>(c.info)));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_TRUE(data().empty());
}

TEST_F(PrinterEventsTest, UpgradeKeepsTheIdentifierAndBringsStoredRecordsUp) {
    const BYTE prnid[PRNID_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    writePrinterData(u"PRNID", REG_BINARY, Bytes(prnid, prnid + PRNID_SIZE));
    // A record of zeros has driver version 0, so the current version found after the upgrade must
    // come from the upgrade.
    Bytes otherDriver(PRINTERDATA_SIZE, 0);
    storeChunks(u"PrinterData", otherDriver);
    // Stored under version 0x5030 with two fax entries: the upgrade has to raise the version and
    // still carry the list over.
    storeChunks(u"N_Dev", ndevValue(0x5030, defaultNonDevice(), faxBlob(2)));
    storeChunks(u"KWZInfo", kwzValue());
    EXPECT_TRUE(upgrade());
    auto values = data();
    EXPECT_EQ(values.at(u"PRNID"), Bytes(prnid, prnid + PRNID_SIZE));
    PrinterHandle p(openPrinter());
    PrinterData stored{};
    DWORD size = sizeof stored;
    ASSERT_TRUE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, &stored, &size));
    EXPECT_EQ(stored.wDriverVersion, PRINTERDATA_DRIVER_VERSION);
    // Skips the 16 bytes of the record name to reach its version.
    EXPECT_EQ(dwordOf(Bytes(values.at(u"N_Dev1").begin() + 16, values.at(u"N_Dev1").end())), NDEV_VERSION);
    LPBYTE fax = nullptr;
    Bytes nonDev(NONDEVDAT_SIZE);
    LPBYTE mark = nullptr;
    DWORD markSize = 0;
    ASSERT_TRUE(nonDev_LoadNonDevDat(p.h, nullptr, nullptr, nullptr, &fax, nonDev.data(), &mark, &markSize));
    ASSERT_NE(fax, nullptr);
    EXPECT_EQ(Bytes(fax, fax + dfax_BlobSize(2)), faxBlob(2));
    // The loader hands over global memory that the caller must free; the hidden-mark block may be
    // null.
    GlobalFree(fax);
    if (mark != nullptr)
        GlobalFree(mark);

    // Without an identifier the upgrade makes one.
    clearPrinterData(kTestPrinter);
    EXPECT_TRUE(upgrade());
    values = data();
    ASSERT_EQ(values.count(u"PRNID"), 1u);
    EXPECT_EQ(values.at(u"PRNID").size(), PRNID_SIZE);
    // The old identifier was cleared, so getting the same bytes again would mean that it was not
    // newly made.
    EXPECT_NE(values.at(u"PRNID"), Bytes(prnid, prnid + PRNID_SIZE));
}

// A stored fax list of 87 entries has no 16-bit size: the stored non-device data with
// its list stays as it is, and the rest of the upgrade goes on.
TEST_F(PrinterEventsTest, AFaxListBeyondSixteenBitsStaysAsStored) {
    // By the blob size of 1442 + 742 n bytes, 86 entries take 65254 and still fit in 16 bits,
    // while 87 take 65996 and pass the limit of 65535.
    const Bytes stored =
        ndevValue(NDEV_VERSION, defaultNonDevice(), faxBlob(PRINTER_FAX_BLOB_MAX_ENTRIES + 1));
    storeChunks(u"N_Dev", stored);
    storeChunks(u"KWZInfo", kwzValue());
    const auto before = data();
    PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    EXPECT_TRUE(UpgradePrinterProperties(admin.h, handle_.get(), TRUE));
    const auto after = data();
    // Goes through the values of before, so additions are allowed, but a lost value makes at()
    // throw and fails the test.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.at(name), bytes) << kavtest::utf8(name);
    EXPECT_EQ(after.count(u"SupportJobOwnerTool"), 1u);
}

TEST_F(PrinterEventsTest, UpgradeWithoutFullOnlyStoresTheSubstitutionTable) {
    PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    // FALSE leaves out the full upgrade: no non-device record and no job-owner value may appear.
    EXPECT_TRUE(UpgradePrinterProperties(admin.h, handle_.get(), FALSE));
    const auto values = data();
    EXPECT_EQ(values.count(u"FontSubTable1"), 1u);
    EXPECT_EQ(values.count(u"SupportJobOwnerTool"), 0u);
    EXPECT_EQ(values.count(u"N_Dev1"), 0u);
    EXPECT_FALSE(UpgradePrinterProperties(nullptr, handle_.get(), TRUE));
    EXPECT_FALSE(UpgradePrinterProperties(admin.h, nullptr, TRUE));
}

// A model of the settings library's tests with a user-defined paper, a paper whose
// margins leave no imageable area (the spooler refuses its form) and one after it, and
// capability 43.
class FormsTest : public printer_test::ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        printer_test::ModelOptions options;
        options.base = "";
        options.extraPaper =
            R"(, {"id": 262, "name": "Own Name", "sizeId": 4, "imageableId": 4, "marginId": 7},
                {"id": 400, "name": "Refused", "sizeId": 1, "imageableId": 1, "marginId": 6},
                {"id": 401, "name": "After Refused", "sizeId": 4, "imageableId": 4, "marginId": 5})";
        std::string model = printer_test::printerModel(options);
        // Changes the first match only, and reports a failure when the text is not found, so a
        // changed base model cannot quietly lose the addition.
        const auto replace = [&model](const std::string& from, const std::string& to) {
            const size_t at = model.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            model.replace(at, from.size(), to);
        };
        replace(R"({"id": 6, "lower": [1000, 1480], "upper": [3000, 4500]})",
                R"({"id": 6, "lower": [1000, 1480], "upper": [3000, 4500]},
                   {"id": 7, "lower": [50, 60], "upper": [70, 80]})");
        replace(R"("7": 3})", R"("7": 3, "39": ["0x00000800"]})");
        compile(model, "FORMS.DDD");
        addPrinter(kTestPrinter, u"FORMS.DDD");
        // Cleared last, so that anything stored while the printer was being added does not count
        // as a result of the test.
        clearPrinterData(kTestPrinter);
    }
    // Returns the form, or nothing when the spooler does not have it. The first GetFormW call only
    // asks for the size. The pointers in the returned copy lead into block, so they hold only
    // until block is reused; the tests read just the numbers.
    std::optional<FORM_INFO_1W> form(HANDLE h, const char16_t* name, std::vector<BYTE>& block) {
        std::u16string n = name;
        DWORD needed = 0;
        GetFormW(h, n.data(), 1, nullptr, 0, &needed);
        block.resize(needed);
        if (needed == 0 || !GetFormW(h, n.data(), 1, block.data(), needed, &needed))
            return std::nullopt;
        return *reinterpret_cast<const FORM_INFO_1W*>(block.data());
    }
};

TEST_F(FormsTest, MissingPapersBecomeFormsAndARefusedOneDoesNotStopTheOthers) {
    PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    printer_test::FinfoPtr description(cddd_Open(admin.h));
    ASSERT_NE(description, nullptr);
    // FALSE reports the one refused form, although the papers around it are registered.
    EXPECT_FALSE(AddPrinterForms(admin.h, description.get()));
    std::vector<BYTE> block;
    const std::optional<FORM_INFO_1W> user = form(admin.h, u"User Defined1", block);
    ASSERT_TRUE(user.has_value());
    // Paper 262 is registered as User Defined1 in A4 size, not under its model name or in the 148
    // by 210 mm of size 4.
    EXPECT_EQ(user->Size.cx, 210000);
    EXPECT_EQ(user->Size.cy, 297000);
    // Margins count in tenths of a millimetre and forms in thousandths, hence a factor of 100.
    // Margin 7 has lower [50, 60] and upper [70, 80]: left 5000, bottom 6000, right 7000, top
    // 8000.
    EXPECT_EQ(user->ImageableArea.left, 5000);
    EXPECT_EQ(user->ImageableArea.top, 8000);
    EXPECT_EQ(user->ImageableArea.right, 210000 - 7000);
    EXPECT_EQ(user->ImageableArea.bottom, 297000 - 6000);
    EXPECT_FALSE(form(admin.h, u"Own Name", block).has_value());
    EXPECT_FALSE(form(admin.h, u"Refused", block).has_value());
    // This paper follows the refused one in the model, so finding its form shows that the loop
    // went on.
    const std::optional<FORM_INFO_1W> after = form(admin.h, u"After Refused", block);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->Size.cx, 148000);
    EXPECT_EQ(after->Size.cy, 210000);
    EXPECT_EQ(after->ImageableArea.left, 4200);
    EXPECT_EQ(after->ImageableArea.bottom, 210000 - 4200);
    EXPECT_TRUE(form(admin.h, u"Custom", block).has_value());
    EXPECT_FALSE(AddPrinterForms(nullptr, description.get()));
}

TEST_F(FormsTest, SupportJobOwnerToolFollowsCapability43) {
    PrinterHandle admin(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    printer_test::FinfoPtr description(cddd_Open(admin.h));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(UpgradePrinterProperties(admin.h, description.get(), TRUE));
    // The value is a DWORD with its low byte first, so these bytes are 1; the sample model without
    // the capability stores 0.
    EXPECT_EQ(printerDataOf(kTestPrinter).at(u"SupportJobOwnerTool"), (Bytes{1, 0, 0, 0}));
}

} // namespace
