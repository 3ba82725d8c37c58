// Settings check, merge and comparison: the own-record check over records of every
// size, the merge of application records field by field in both check modes and the
// favorites comparison.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "printer_fixture.h"
#include "common/resource_service.h"
#include "support/own_module.h"
#include "support/setting_values.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "settings/settings_merge.h"

namespace {

using namespace printer_test;

// Exercises the settings code through hand-built binary records instead of a live application. A
// Record starts zeroed with a valid header, a test changes a few settings in it, and outsideRecord
// cuts it down to the block an application would pass. That block goes to the own-record check or
// to the merge into a second Record, whose fields are then compared with a table. The fixture
// supplies the open printer, the model handle and the zeroed printer data that the calls share.
// Expected values differ between builds with and without KAV_KERNEL, because the first has a fixed
// system and no preconfiguration.
constexpr char16_t kModel[] = u"AB-12 C/X";

// A full settings record of the driver's own with the fixed header values.
struct Record {
    // Zero filling matters to the tests: a setting nobody wrote reads as 0, so a refused merge
    // shows up as 0 where the driver record was not given another value. The buffer exists before
    // the constructor body runs, so get() is already usable there.
    std::vector<BYTE> bytes = std::vector<BYTE>(TVKDEVMODE_FULL_SIZE, 0);
    Record() {
        TVKDEVMODE* r = get();
        r->dm.dmSpecVersion = TVK_DM_SPECVERSION;
        r->dm.dmSize = TVK_DM_SIZE;
        r->dm.dmDriverExtra = TVKDEVMODE_PRIVATE_SIZE;
        r->wStructVersion = TVK_STRUCT_VERSION;
        r->wDriverVersion = TVK_DRIVER_VERSION;
        // The size of the array includes the terminator, so 10 characters or 20 bytes are copied
        // for the 9-character name.
        std::memcpy(r->szModelName, kModel, sizeof kModel);
    }
    TVKDEVMODE* get() { return reinterpret_cast<TVKDEVMODE*>(bytes.data()); }
    // Writes through the driver's own setter, with the value passed by address. For text settings
    // the slot carries a pointer to the string. The type must suit the id; a refused write fails
    // the test but does not stop it, so the lines after it still run.
    void set(WORD id, DDMSLOT value, WORD type) {
        EXPECT_TRUE(cdm_SetValue(id, get(), nullptr, DDM_SIZE_OF_TYPE, type, &value)) << "id " << id;
    }
    DWORD number(WORD id) { return kavtest::settingNumber(id, get(), nullptr); }
};

// The record as an application hands it: the public header of dmSize bytes followed by
// dmDriverExtra bytes, in a block of exactly that size.
// An application's record in a block of just the bytes its sizes vouch for: the private
// part right after the public header (at 212 or 220), so a record whose dmSize is 1548
// has it at 220 and ends at 1548.
std::vector<BYTE> outsideRecord(Record& full, WORD dmSize, WORD dmDriverExtra) {
    // The sizes are written into the caller's record before copying, so the copy carries them. The
    // caller's record keeps the changed sizes afterwards.
    full.get()->dm.dmSize = dmSize;
    full.get()->dm.dmDriverExtra = dmDriverExtra;
    // The public header is at most 220 bytes long even when dmSize claims more: 212 gives 212,
    // while 220 and 1548 both give 220.
    const size_t publicBytes = dmSize < 220 ? dmSize : 220;
    const size_t privateBytes = dmDriverExtra < 1328 ? dmDriverExtra : 1328;
    // The block covers whichever is longer, the claimed dmSize or the parts copied. With 1328
    // private bytes, a dmSize of 212 gives 1540 bytes, and both 220 and 1548 give 1548, because in
    // the last case the private part already lies inside dmSize.
    std::vector<BYTE> out(std::max<size_t>(dmSize, publicBytes + privateBytes), 0);
    std::memcpy(out.data(), full.bytes.data(), publicBytes);
    // The source offset stays at 220 because the full record keeps its private part there, while
    // the target offset follows the shortened header. For a 212-byte header the private part
    // therefore moves down 8 bytes and the last 8 header bytes are dropped.
    std::memcpy(out.data() + publicBytes, full.bytes.data() + 220, privateBytes);
    return out;
}

// Gives each test an open printer and the model handle made from it. A test that needs different
// start conditions, such as a preconfiguration, replaces handle_ while printer_ stays open.
class SettingsMergeTest : public ServicedPrinterTest {
protected:
    // The order is fixed: the base services first, then the printer, then its handle, and last the
    // model handle that is opened from the printer handle. A fatal assertion here keeps the test
    // body from running with a null handle.
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        makePrinter(options_);
        printer_.h = openPrinter();
        ASSERT_NE(printer_.h, nullptr);
        handle_ = FinfoPtr(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
    }
    // Undoes SetUp in reverse: the model handle goes before the printer handle it was opened from,
    // and the base services go last. The null check covers a SetUp that failed before the printer
    // was opened.
    void TearDown() override {
        handle_.reset();
        if (printer_.h != nullptr)
            ClosePrinter(printer_.h);
        printer_.h = nullptr;
        ServicedPrinterTest::TearDown();
    }
    ModelOptions options_;
    PrinterHandle printer_;
    FinfoPtr handle_;
    // Printer data with every byte zero, so the results depend on the records and the model and
    // not on stored printer settings.
    std::vector<BYTE> printerData_ = std::vector<BYTE>(PRINTERDATA_SIZE, 0);
    PrinterData* pd() { return reinterpret_cast<PrinterData*>(printerData_.data()); }
};

// The first row is a record that passes; the other rows change one property of it, so a wrong
// answer points at the size, version or model comparison concerned.
TEST_F(SettingsMergeTest, OwnRecordsByTheirSizesAndHeader) {
    struct Case {
        const char* name;
        WORD dmSize;
        WORD dmDriverExtra;
        WORD specVersion;
        WORD driverVersion;
        const char16_t* model;
        BOOL own;
    };
    // Header sizes 212, 220 and 1548 are accepted, but 216, which lies between two of them, is
    // not: the sizes are matched one by one and not as a range. The private part must be there in
    // full, so 0 and 40 bytes both fail.
    const Case cases[] = {
        {"current", 220, 1328, 0x0401, 0x2145, kModel, TRUE},
        {"older 212-byte header", 212, 1328, 0x0401, 0x2145, kModel, TRUE},
        {"1548-byte header", 1548, 1328, 0x0401, 0x2145, kModel, TRUE},
        {"216-byte header", 216, 1328, 0x0401, 0x2145, kModel, FALSE},
        {"no private part", 220, 0, 0x0401, 0x2145, kModel, FALSE},
        {"short private part", 220, 40, 0x0401, 0x2145, kModel, FALSE},
        {"other dmSpecVersion", 220, 1328, 0x0400, 0x2145, kModel, FALSE},
        {"other driver", 220, 1328, 0x0401, 0x2146, kModel, FALSE},
        {"other model", 220, 1328, 0x0401, 0x2145, u"AB-12 C", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        r.get()->dm.dmSpecVersion = c.specVersion;
        r.get()->wDriverVersion = c.driverVersion;
        // The constructor has already stored the longer model name. Without clearing, copying the
        // 7 characters of "AB-12 C" over it would leave "/X" behind, and the "other model" row
        // would carry the right model after all.
        std::memset(r.get()->szModelName, 0, sizeof r.get()->szModelName);
        // Copies the characters without a terminator; the zeros written just before end the
        // string.
        std::memcpy(r.get()->szModelName, c.model, std::char_traits<char16_t>::length(c.model) * 2);
        std::vector<BYTE> outside = outsideRecord(r, c.dmSize, c.dmDriverExtra);
        // The block ends where the record's sizes say: a read past it is caught.
        EXPECT_EQ(cdm_IsDevmode(handle_.get(), reinterpret_cast<TVKDEVMODE*>(outside.data()), pd()), c.own);
    }
    EXPECT_FALSE(cdm_IsDevmode(handle_.get(), nullptr, pd()));
}

// Contrasts the two check modes on the same ids. Mode 2 holds a value to what the model offers,
// mode 16 to a wider range: 250 copies is the limit in mode 2 and 251 fails, while 9999 passes in
// mode 16. Zero copies fail in both.
TEST_F(SettingsMergeTest, ValueChecksOfBothModes) {
    struct Case {
        WORD id;
        DDMSLOT value;
        WORD type;
        WORD mode;
        BOOL ok;
    };
    const Case cases[] = {
        {DDMID_COPIES, 1, 2, 2, TRUE},          {DDMID_COPIES, 250, 2, 2, TRUE},
        {DDMID_COPIES, 251, 2, 2, FALSE},       {DDMID_COPIES, 0, 2, 2, FALSE},
        {DDMID_COPIES, 0, 2, 16, FALSE},        {DDMID_COPIES, 9999, 2, 16, TRUE},
        {DDMID_ORIENTATION, 2, 2, 16, TRUE},    {DDMID_ORIENTATION, 3, 2, 2, FALSE},
        {DDMID_SCALE, 0xFFFF, 2, 16, FALSE},    {DDMID_SCALE, 100, 2, 2, TRUE},
        {DDMID_DUPLEX, 3, 2, 16, TRUE},         {DDMID_DUPLEX, 4, 2, 16, FALSE},
        {DDMID_DUPLEX, 2, 2, 2, TRUE},          {DDMID_DUPLEX, 5, 2, 2, FALSE}, // items of the model
        {DDMID_TTOPTION, 4, 2, 2, TRUE},        {DDMID_TTOPTION, 5, 2, 16, FALSE},
        {DDMID_COLLATE, 1, 2, 16, TRUE},        {DDMID_COLLATE, 2, 2, 2, FALSE},
        {DDMID_COLOR, 2, 2, 16, TRUE},          {DDMID_COLOR, 0, 2, 16, FALSE},
        {DDMID_DEFAULTSOURCE, 7, 2, 16, TRUE},  {DDMID_MEDIATYPE, 12345, 5, 16, TRUE},
        {DDMID_PRINTQUALITY, 600, 2, 2, FALSE}, // never defaulted: no check passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value << " mode " << c.mode);
        // A fresh record for each row keeps a value set by an earlier row from influencing a later
        // check.
        Record r;
        r.set(c.id, c.value, c.type);
        EXPECT_EQ(cdmCheckData(handle_.get(), c.id, r.get(), pd(), c.mode), c.ok);
    }
}

// The check answers from the default lists: every id that has no entry there (never
// defaulted, or no setting at all) is refused whatever its value, and every id that has
// one gets an answer from its own check or from the model's items.
TEST_F(SettingsMergeTest, ValueChecksFollowTheDefaultLists) {
    Record r;
    int withoutEntry = 0;
    // The counter is wider than the WORD ids on purpose: a WORD would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (DWORD id = 1; id <= 0xFFFF; ++id) {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        // Ids that cannot be read from the record are skipped, so the refusals below concern
        // settings that the record does hold.
        if (ddm_GetValue(WORD(id), r.get(), pd(), &type, &size, &slot) != DDM_OK)
            continue;
        // Ids with an entry in the default lists are left out here, since their answer depends on
        // the value and the mode.
        if (cdmSerchDmDataFuncTbl(WORD(id)) != nullptr)
            continue;
        ++withoutEntry;
        SCOPED_TRACE(id);
        for (WORD mode : {WORD(2), WORD(16)})
            EXPECT_FALSE(cdmCheckData(handle_.get(), WORD(id), r.get(), pd(), mode));
    }
    EXPECT_GT(withoutEntry, 0); // the record has settings that are never defaulted
    // A check of the field's own answers the modes its entry lists: dmCopies 9999 is too
    // many for the model in mode 2 and acceptable to an application in mode 16.
    r.set(DDMID_COPIES, 9999, 2);
    // One record and one value get opposite answers, which shows that the mode alone decides here.
    EXPECT_FALSE(cdmCheckData(handle_.get(), DDMID_COPIES, r.get(), pd(), 2));
    EXPECT_TRUE(cdmCheckData(handle_.get(), DDMID_COPIES, r.get(), pd(), 16));
}

// Both values are out of range, and the same record is checked before and after the system
// changes. Only the system can therefore turn the refusal into acceptance.
TEST_F(SettingsMergeTest, ColourManagementValuesByTheSystem) {
    Record r;
    r.set(DDMID_ICMMETHOD, 9, 5);
    r.set(DDMID_ICMINTENT, 4, 5);
#ifndef KAV_KERNEL
    EXPECT_FALSE(cdmCheckData(handle_.get(), DDMID_ICMMETHOD, r.get(), pd(), 2));
    EXPECT_EQ(cdmPublicDataCheck(handle_.get(), r.get(), pd(), DDMID_ICMINTENT, 16), 0);
    // Switches the system to platform 2, version 4.0 while the model handle stays open. The later
    // checks see the change, so the system must not be remembered from the time the handle was
    // opened.
    setDword(u"OsPlatform", 2);
    setDword(u"OsMajor", 4);
    setDword(u"OsMinor", 0);
#endif
    // NT 4 (the graphics library's fixed system) takes any value.
    EXPECT_TRUE(cdmCheckData(handle_.get(), DDMID_ICMMETHOD, r.get(), pd(), 2));
    EXPECT_EQ(cdmPublicDataCheck(handle_.get(), r.get(), pd(), DDMID_ICMINTENT, 16), 1);
    // Ids outside the checked list are accepted as they come.
    EXPECT_EQ(cdmPublicDataCheck(handle_.get(), r.get(), pd(), DDMID_MEDIATYPE, 2), 1);
}

// Compares the whole field mask and not single bits, so a field added to or dropped from a
// system's set fails the test. The settable and the default fields are expected to be the same set
// on the starting system.
TEST_F(SettingsMergeTest, SupportedFieldsOfEachSystem) {
    DWORD settable = 0, defaults = 0;
    ASSERT_TRUE(cdmGetFields(handle_.get(), &settable, CDM_FIELDS_SETTABLE));
    ASSERT_TRUE(cdmGetFields(handle_.get(), &defaults, CDM_FIELDS_DEFAULT));
    EXPECT_EQ(settable, defaults);
    const DWORD base = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
                       DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE |
                       DM_FORMNAME;
#ifdef KAV_KERNEL
    EXPECT_EQ(settable, base); // NT 4: no colour management
#else
    // These four bits come and go together in the expectations, although media and dither type are
    // not colour management fields by name.
    const DWORD icm = DM_ICMMETHOD | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
    EXPECT_EQ(settable, base | icm);
    // Platform 1 with version 4.0 loses the four extra fields and the form name as well, leaving
    // the base set without DM_FORMNAME.
    setDword(u"OsPlatform", 1);
    setDword(u"OsMajor", 4);
    setDword(u"OsMinor", 0);
    ASSERT_TRUE(cdmGetFields(handle_.get(), &settable, CDM_FIELDS_SETTABLE));
    EXPECT_EQ(settable, base & ~DWORD(DM_FORMNAME));
    // With major version 3 the call fails outright instead of returning an empty or a guessed
    // mask.
    setDword(u"OsMajor", 3); // a system without a column
    EXPECT_FALSE(cdmGetFields(handle_.get(), &settable, CDM_FIELDS_SETTABLE));
#endif
    // A null result pointer is answered with FALSE and not written through.
    EXPECT_FALSE(cdmGetFields(handle_.get(), nullptr, CDM_FIELDS_SETTABLE));
}

// One application record merged into a driver record holding copies 3, portrait, A3.
struct MergeCase {
    const char* name;
    WORD mode;
    // The dmFields of the application's record. A value counts only when its bit is set here,
    // whatever the field holds.
    DWORD inputFields;
    WORD copies;
    WORD orientation;
    WORD printQuality;
    WORD expectedCopies;
    WORD expectedOrientation;
    WORD expectedPrintQuality;
    // Follows the expected print quality in every row, since the merge fills both fields or
    // neither.
    WORD expectedYResolution;
};

// Each row sets copies, orientation and print quality in the input but selects only some of them.
// For example, 7 copies with only the orientation bit leave the driver's 3 copies and take
// orientation 2, and 251 copies in mode 2 exceed 250 and leave 3 as well.
TEST_F(SettingsMergeTest, MergeTakesCheckedSelectedFields) {
    const MergeCase cases[] = {
        {"copies 0 in mode 16 keeps", 16, DM_COPIES, 0, 1, 0, 3, 1, 0, 0},
        {"copies 5 in mode 2 taken", 2, DM_COPIES, 5, 1, 0, 5, 1, 0, 0},
        {"copies beyond the maximum kept", 2, DM_COPIES, 251, 1, 0, 3, 1, 0, 0},
        {"copies at the maximum", 2, DM_COPIES, 250, 1, 0, 250, 1, 0, 0},
        {"copies without the bit kept", 2, DM_ORIENTATION, 7, 2, 0, 3, 2, 0, 0},
        {"orientation without the bit kept", 16, DM_COPIES, 4, 2, 0, 4, 1, 0, 0},
        {"bad orientation kept", 16, DM_ORIENTATION, 4, 9, 0, 3, 1, 0, 0},
        {"print quality into both fields", 16, DM_PRINTQUALITY, 1, 1, 600, 3, 1, 600, 600},
        {"print quality 0 ignored", 16, DM_PRINTQUALITY | DM_YRESOLUTION, 1, 1, 0, 3, 1, 0, 0},
        {"mode 2 takes no pair the model lacks", 2, DM_PRINTQUALITY, 1, 1, 600, 3, 1, 0, 0},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Record driver;
        // These are the values a refused or unselected field must still show after the merge; they
        // differ from the usual input values so that a wrong copy is noticed.
        driver.get()->dm.dmCopies = 3;
        driver.get()->dm.dmOrientation = 1;
        driver.get()->dm.dmPaperSize = 8;
        driver.get()->dm.dmFields = DM_COPIES | DM_ORIENTATION;
        // A foreign record of the public size only.
        Record in;
        in.get()->dm.dmFields = c.inputFields;
        in.get()->dm.dmCopies = SHORT(c.copies);
        in.get()->dm.dmOrientation = SHORT(c.orientation);
        in.get()->dm.dmPrintQuality = SHORT(c.printQuality);
        // No private part is passed, so the record fails the own-record check and only its public
        // fields can contribute.
        std::vector<BYTE> outside = outsideRecord(in, 220, 0);
        // The merge reports 1 even when every field of the input was refused; refusing a value is
        // not an error.
        ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(),
                                    reinterpret_cast<TVKDEVMODE*>(outside.data()), pd(), printer_.h, c.mode),
                  1);
        EXPECT_EQ(driver.get()->dm.dmCopies, c.expectedCopies);
        EXPECT_EQ(driver.get()->dm.dmOrientation, c.expectedOrientation);
        EXPECT_EQ(driver.get()->dm.dmPrintQuality, c.expectedPrintQuality);
        EXPECT_EQ(driver.get()->dm.dmYResolution, c.expectedYResolution);
        EXPECT_EQ(driver.get()->dm.dmPaperSize, 8) << "no paper bit: the paper stays";
        // The input may select print quality alone, yet the result must carry both resolution
        // bits, because 600 is written to both fields.
        if (c.expectedPrintQuality != 0) {
            EXPECT_EQ(driver.get()->dm.dmFields & (DM_PRINTQUALITY | DM_YRESOLUTION),
                      DM_PRINTQUALITY | DM_YRESOLUTION);
        }
    }
}

// Every merged public field with a value out of its range, in both modes: a checked
// field keeps the driver's value, the fields taken as they come (media and dither type,
// any dmScale above 0) are taken.
TEST_F(SettingsMergeTest, MergeChecksEveryCheckedPublicField) {
#ifdef KAV_KERNEL
    constexpr bool icm = false; // the graphics library's fixed system has no colour management
#else
    constexpr bool icm = true;
#endif
    struct Case {
        DWORD bit;
        WORD id, type;
        DWORD value;
        // The expected outcome is kept per mode because some values are refused only by the model:
        // 1000 copies and source 9999 fail in mode 2 and pass in mode 16.
        bool takenInMode2, takenInMode16;
    };
    const Case cases[] = {
        {DM_ORIENTATION, DDMID_ORIENTATION, 2, 3, false, false},
        {DM_SCALE, DDMID_SCALE, 2, 0, false, false},
        {DM_SCALE, DDMID_SCALE, 2, 0xFFFB, false, false}, // -5
        {DM_SCALE, DDMID_SCALE, 2, 5199, true, true},
        {DM_COPIES, DDMID_COPIES, 2, 1000, false, true},
        {DM_COPIES, DDMID_COPIES, 2, 0, false, false},
        {DM_DEFAULTSOURCE, DDMID_DEFAULTSOURCE, 2, 0, false, false},
        {DM_DEFAULTSOURCE, DDMID_DEFAULTSOURCE, 2, 9999, false, true}, // no tray of the model
        {DM_DUPLEX, DDMID_DUPLEX, 2, 7, false, false},
        {DM_TTOPTION, DDMID_TTOPTION, 2, 5, false, false},
        {DM_COLLATE, DDMID_COLLATE, 2, 2, false, false},
        {DM_ICMINTENT, DDMID_ICMINTENT, 5, 9, false, false},
        {DM_MEDIATYPE, DDMID_MEDIATYPE, 5, 0xFFFFFFFF, icm, icm},   // supported fields only with
        {DM_DITHERTYPE, DDMID_DITHERTYPE, 5, 0xFFFFFFFF, icm, icm}, // colour management
    };
    for (const Case& c : cases)
        for (WORD mode : {WORD(2), WORD(16)}) {
            SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value << " mode " << mode);
            Record driver;
            // Read before the merge so that a kept field is compared with the driver's real
            // starting value.
            const DWORD before = driver.number(c.id);
            Record in;
            in.set(c.id, c.value, c.type);
            // Assigned after the setter has run, so that exactly the one field under test is
            // selected whatever dmFields held before.
            in.get()->dm.dmFields = c.bit;
            std::vector<BYTE> outside = outsideRecord(in, 220, 0);
            ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(),
                                        reinterpret_cast<TVKDEVMODE*>(outside.data()), pd(), printer_.h,
                                        mode),
                      1);
            const bool taken = mode == 2 ? c.takenInMode2 : c.takenInMode16;
            // Both sides are read through the same getter, so width and sign conversions are
            // alike: a 16-bit 0xFFFB is compared in the same form on both.
            EXPECT_EQ(driver.number(c.id), taken ? in.number(c.id) : before);
        }
}

// The paper can be named by number, by size or by form. The driver starts with A3, number 8, and
// the number and form name must change together: 2100 by 2970 tenths of a millimetre yields 9 and
// "A4" even though the record also names paper 1.
TEST_F(SettingsMergeTest, MergeTakesThePaperTheApplicationNames) {
    struct Case {
        const char* name;
        DWORD fields;
        WORD paper, width, length;
        const char16_t* form;
        WORD expectedPaper;
        const char* expectedForm;
    };
    const Case cases[] = {
        {"by number", DM_PAPERSIZE, 9, 0, 0, u"", 9, "A4"},
        {"by size, final over the number", DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, 1, 2100, 2970, u"",
         9, "A4"},
        {"size fields alone are no supported field", DM_PAPERWIDTH | DM_PAPERLENGTH, 1, 2100, 2970, u"", 8,
         "A3"},
        {"by form name", DM_FORMNAME, 1, 0, 0, u"A4", 9, "A4"},
        {"unknown form", DM_FORMNAME, 1, 0, 0, u"Unknown", 8, "A3"},
        {"paper bits not set", DM_COPIES, 9, 2100, 2970, u"A4", 8, "A3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record driver;
        driver.get()->dm.dmPaperSize = 8;
        std::memcpy(driver.get()->dm.dmFormName, u"A3", 6);
        Record in;
        in.get()->dm.dmFields = c.fields;
        // A valid copy count, needed by the row that selects only DM_COPIES, so that this row
        // tests unselected paper fields and nothing else.
        in.get()->dm.dmCopies = 1;
        in.get()->dm.dmPaperSize = SHORT(c.paper);
        in.get()->dm.dmPaperWidth = SHORT(c.width);
        in.get()->dm.dmPaperLength = SHORT(c.length);
        std::memcpy(in.get()->dm.dmFormName, c.form, std::char_traits<char16_t>::length(c.form) * 2);
        std::vector<BYTE> outside = outsideRecord(in, 220, 0);
        ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(),
                                    reinterpret_cast<TVKDEVMODE*>(outside.data()), pd(), printer_.h, 16),
                  1);
        EXPECT_EQ(driver.get()->dm.dmPaperSize, c.expectedPaper);
        // The form name is compared in every row because it must match the number even when the
        // application gave no name.
        EXPECT_EQ(text(driver.get()->dm.dmFormName), c.expectedForm);
    }
}

// The same settings are sent with each accepted header size. The staple position lives in the
// private part, so it arrives only if the merge finds that part at 212 for the short header and at
// 220 for the others.
TEST_F(SettingsMergeTest, OwnRecordsOfEverySizeBringTheirPrivatePart) {
    for (WORD dmSize : {WORD(212), WORD(220), WORD(1548)}) {
        SCOPED_TRACE(dmSize);
        Record driver;
        Record in;
        in.set(DDMID_STAPLEPOSITION, 1, 8);
        in.set(1324, 1, 1); // application zoom: dmScale may be taken
        in.get()->dm.dmFields = DM_SCALE;
        in.get()->dm.dmScale = 150;
        // The full 1328 private bytes make this an own record, unlike the 220-byte blocks of the
        // public field tests.
        std::vector<BYTE> outside = outsideRecord(in, dmSize, 1328);
        ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(),
                                    reinterpret_cast<TVKDEVMODE*>(outside.data()), pd(), printer_.h, 2),
                  1);
        EXPECT_EQ(driver.number(DDMID_STAPLEPOSITION), 1u);
        EXPECT_EQ(driver.get()->dm.dmScale, 150);
        EXPECT_NE(driver.get()->dm.dmFields & DM_SCALE, 0u);
    }
    // Without application zoom an own record's dmScale is not taken.
    Record driver;
    driver.get()->dm.dmScale = 100;
    Record in;
    // Setting 1324 is left at 0 here. A record without a private part has its dmScale taken
    // without that setting, as the row with 5199 shows; an own record needs it.
    in.get()->dm.dmFields = DM_SCALE;
    in.get()->dm.dmScale = 150;
    std::vector<BYTE> outside = outsideRecord(in, 220, 1328);
    ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(), reinterpret_cast<TVKDEVMODE*>(outside.data()),
                                pd(), printer_.h, 2),
              1);
    EXPECT_EQ(driver.get()->dm.dmScale, 100);
    // The selection bit must stay clear too, otherwise the unchanged 100 would look like a
    // requested scale.
    EXPECT_EQ(driver.get()->dm.dmFields & DM_SCALE, 0u);
}

TEST_F(SettingsMergeTest, MergeArgumentsAndColourFromTheDriverSettings) {
    Record driver;
    // A missing driver record or missing printer data makes the merge return 0. A missing
    // application record is no error: the call returns 1 and the driver's copies stay at 3.
    EXPECT_EQ(cdm_ModifyDevmode(handle_.get(), nullptr, driver.get(), pd(), printer_.h, 2), 0);
    EXPECT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(), driver.get(), nullptr, printer_.h, 2), 0);
    driver.get()->dm.dmCopies = 3;
    EXPECT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(), nullptr, pd(), printer_.h, 2), 1);
    EXPECT_EQ(driver.get()->dm.dmCopies, 3);

    // An application asking for colour gets what the driver's colour settings say.
    struct Case {
        DWORD mode270, capability345;
        SHORT dmColor;
    };
    // The application asks for colour, value 2, each time. The result is 1 only when both driver
    // settings are 1; a 2 in either of them gives 2.
    for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{1, 2, 2}}) {
        Record d;
        d.set(DDMID_COLORMODE, c.mode270, 8);
        d.set(DDMID_COLORCAPABILITY, c.capability345, 8);
        Record in;
        in.get()->dm.dmFields = DM_COLOR;
        in.get()->dm.dmColor = 2;
        std::vector<BYTE> outside = outsideRecord(in, 220, 0);
        ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), d.get(), reinterpret_cast<TVKDEVMODE*>(outside.data()),
                                    pd(), printer_.h, 16),
                  1);
        EXPECT_EQ(d.get()->dm.dmColor, c.dmColor);
        EXPECT_NE(d.get()->dm.dmFields & DM_COLOR, 0u);
    }
}

TEST_F(SettingsMergeTest, ConversionsBetweenPublicAndPrivateSettings) {
    struct TtCase {
        DWORD ttOption, fontType, expectedFontType;
    };
    // The conversion is not reversible for every value: option 1 gives font type 1 and returns as
    // 1, but option 2 gives font type 2 and returns as 3, as does font type 0.
    for (const TtCase& c : {TtCase{1, 0, 1}, TtCase{2, 1, 2}, TtCase{3, 0, 0}}) {
        Record r;
        r.set(DDMID_TTOPTION, c.ttOption, 2);
        r.set(DDMID_TRUETYPEHANDLING, c.fontType, 8);
        // The last argument names the setting that is the source; the other one is overwritten
        // from it.
        ASSERT_TRUE(cdmConvertTTOptionAndFontType(r.get(), nullptr, DDMID_TTOPTION));
        EXPECT_EQ(r.number(DDMID_TRUETYPEHANDLING), c.expectedFontType);
        ASSERT_TRUE(cdmConvertTTOptionAndFontType(r.get(), nullptr, DDMID_TRUETYPEHANDLING));
        EXPECT_EQ(r.number(DDMID_TTOPTION), c.expectedFontType == 1 ? 1u : 3u);
    }

    // Trays follow each other only while setting 457 links them.
    Record r;
    // The steps from here on share one record and build on each other, so their order matters: the
    // first copy is tried with setting 457 still 0, and the input tray stays 0.
    r.set(DDMID_DEFAULTSOURCE, 7, 2);
    ASSERT_TRUE(cdmDefaultSourceToInputBin(r.get(), nullptr));
    EXPECT_EQ(r.number(DDMID_INPUTTRAY), 0u);
    r.set(457, 1, 8);
    ASSERT_TRUE(cdmDefaultSourceToInputBin(r.get(), nullptr));
    EXPECT_EQ(r.number(DDMID_INPUTTRAY), 7u);
    r.set(DDMID_DEFAULTSOURCE, 15, 2); // the value that is never copied
    ASSERT_TRUE(cdmDefaultSourceToInputBin(r.get(), nullptr));
    // The tray still holds 7 from the previous copy: the call succeeds but leaves the target alone
    // when the source is 15.
    EXPECT_EQ(r.number(DDMID_INPUTTRAY), 7u);
    // In the other direction tray 258 has no direct counterpart and becomes source 15, while tray
    // 4 is carried over unchanged.
    r.set(DDMID_INPUTTRAY, 258, 3);
    ASSERT_TRUE(cdmInputBinToDefaultSource(r.get(), nullptr));
    EXPECT_EQ(r.number(DDMID_DEFAULTSOURCE), 15u);
    r.set(DDMID_INPUTTRAY, 4, 3);
    ASSERT_TRUE(cdmInputBinToDefaultSource(r.get(), nullptr));
    EXPECT_EQ(r.number(DDMID_DEFAULTSOURCE), 4u);

    r.set(DDMID_ICMMODE, 3, 8);
    ASSERT_TRUE(cdmIcmModeToIcmMethod(r.get(), nullptr));
    EXPECT_EQ(r.get()->dm.dmICMMethod, 2u);
    r.set(1324, 0, 1);
    // The bit is set beforehand so that its removal can be observed; with application zoom off,
    // dmScale must not stay selected.
    r.get()->dm.dmFields |= DM_SCALE;
    ASSERT_TRUE(cdmApplicationZoomToDmScale(r.get()));
    EXPECT_EQ(r.get()->dm.dmFields & DM_SCALE, 0u);
    r.set(1331, 1, 1);
    ASSERT_TRUE(cdmEnableDmPaperWidthLength(r.get()));
    EXPECT_EQ(r.get()->dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    EXPECT_EQ(cdmGetPrinterColor(handle_.get()), 2);
    // A null handle gives 0xFFFF, which cannot be confused with the 2 reported for this model.
    EXPECT_EQ(cdmGetPrinterColor(nullptr), 0xFFFF);
}

// With setting 1314 on, one changed setting raises only the bit of its own group: 275 gives 1, 280
// gives 2 and 285 gives 4. With it off, a shared setting such as 278 or 282 raises all three bits,
// 7. Ids 274 and 283 raise none.
TEST_F(SettingsMergeTest, ObjectKindMask) {
    struct Case {
        DWORD perKind;
        WORD setId; // 0: none
        DWORD mask;
    };
    const Case cases[] = {{1, 0, 0}, {1, 275, 1}, {1, 280, 2}, {1, 285, 4}, {1, 274, 0},
                          {0, 0, 0}, {0, 278, 7}, {0, 282, 7}, {0, 283, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perKind << " / " << c.setId);
        Record r;
        r.set(1314, c.perKind, 1);
        // Any nonzero value will do here, since the record starts at zero; without an id the mask
        // is expected to stay 0.
        if (c.setId != 0)
            r.set(c.setId, 5, 2);
        ASSERT_TRUE(cdmAdjustObjectSet(r.get(), nullptr));
        EXPECT_EQ(r.number(DDMID_OBJECTKINDMASK), c.mask);
    }
}

// The comparison returns 1 for records that count as equal and 0 for different ones. Records a and
// b collect changes step by step, so each expectation includes the differences made before it.
TEST_F(SettingsMergeTest, FavoriteComparisonSettingBySetting) {
    Record a, b;
    EXPECT_EQ(ddm_CompFavoriteDevmode(a.get(), b.get(), pd()), 1);

    // Ignored settings.
    std::memcpy(b.get()->dm.dmDeviceName, u"Other", 12);
    std::memcpy(b.get()->dm.dmFormName, u"Letter", 14);
    b.get()->dm.dmPrintQuality = 300;
    EXPECT_EQ(ddm_CompFavoriteDevmode(a.get(), b.get(), pd()), 1);

    // Stamp settings count only with a stamp name.
    b.set(DDMID_STAMPTEXT, reinterpret_cast<DDMSLOT>(u"Draft"), 6);
    EXPECT_EQ(ddm_CompFavoriteDevmode(a.get(), b.get(), pd()), 1);
    // Only the first record gets a name, yet that is enough for the pair to count as different.
    a.set(DDMID_STAMPNAME, reinterpret_cast<DDMSLOT>(u"Mine"), 6);
    EXPECT_EQ(ddm_CompFavoriteDevmode(a.get(), b.get(), pd()), 0);

    // Every compared type.
    struct Case {
        WORD id;
        DDMSLOT value;
        WORD type;
    };
    const Case cases[] = {{DDMID_ORIENTATION, 2, 2},    {DDMID_COPIES, 9, 2}, {DDMID_COLORMODE, 2, 8},
                          {DDMID_STAPLEPOSITION, 1, 8}, {1324, 1, 1},         {DDMID_OBJECTKINDMASK, 7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Record x, y;
        y.set(c.id, c.value, c.type);
        // Confirms that the value really reached the record, so that a failed write is not
        // mistaken for a setting the comparison ignores.
        EXPECT_EQ(y.number(c.id), DWORD(c.value));
        EXPECT_EQ(ddm_CompFavoriteDevmode(x.get(), y.get(), pd()), 0);
        // Giving the other record the same value must restore equality, which shows that the
        // difference came from this setting alone.
        x.set(c.id, c.value, c.type);
        EXPECT_EQ(ddm_CompFavoriteDevmode(x.get(), y.get(), pd()), 1);
    }
    EXPECT_EQ(ddm_CompFavoriteDevmode(nullptr, b.get(), pd()), 0);
}

} // namespace

namespace {

TEST_F(SettingsMergeTest, EnforcedPreconfigurationValuesWinOverMergedValues) {
    // The section name is the model name with the hyphen, the space and the slash each replaced by
    // an underscore. It must be written before the handle is opened again below.
    writePreConfig("[AB_12_C_X]\nduplex.enforced=1\n");
    handle_ = FinfoPtr(cddd_Open(printer_.h)); // the preconfiguration is read at open
    ASSERT_NE(handle_, nullptr);
    Record driver;
    // Driver and application both say 1, so a 2 after the merge can come only from the enforced
    // entry.
    driver.get()->dm.dmDuplex = 1;
    driver.get()->dm.dmFields = DM_DUPLEX;
    Record in;
    in.get()->dm.dmFields = DM_DUPLEX;
    in.get()->dm.dmDuplex = 1; // the application asks for one-sided printing
    std::vector<BYTE> outside = outsideRecord(in, 220, 0);
    ASSERT_EQ(cdm_ModifyDevmode(handle_.get(), driver.get(), reinterpret_cast<TVKDEVMODE*>(outside.data()),
                                pd(), printer_.h, 2),
              1);
#ifdef KAV_KERNEL
    EXPECT_EQ(driver.get()->dm.dmDuplex, 1); // no preconfiguration in the graphics library
#else
    // The entry's 1 is not a dmDuplex value as such: it results in dmDuplex 2, replacing the 1
    // that the application selected.
    EXPECT_EQ(driver.get()->dm.dmDuplex, 2);
#endif
}

} // namespace
