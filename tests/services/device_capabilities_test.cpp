// Device capabilities: the fixed answers without inputs, and the paper, bin and
// resolution lists of a small model whose records each show one rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "device_capabilities.h"
#include "printer_fixture.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/settings_merge.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;

// Setting 8 lists A4 (the defaults need it), Narrow (100 x 400), the unlisted 311, Wide (300 x 200), an item
// that refers to a tray, the unlisted 312, the user paper Report (slot 0, whose form is registered by the
// test) and the user paper Formless (slot 1, no form of its name). Bins: 1 and 3 are also items of setting
// 265, whose value 3 is dimmed while setting 16 is 2; bin 2 has a name of 24 characters.
const char* kCapsModel = R"json({
  "header": {"title": "Caps Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Caps", "base": ""},
  "printerInfo": {"4": 250, "5": 2, "26": "0x0", "30": "SOFTWARE\\KavCapsTest\\",
                  "33": "Software\\KavCapsTest\\"},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [100, 400], "upper": [100, 400]},
      {"id": 2, "lower": [300, 200], "upper": [300, 200]},
      {"id": 3, "lower": [42, 42], "upper": [42, 42]},
      {"id": 4, "lower": [5000, 6000], "upper": [5000, 6000]},
      {"id": 5, "lower": [900, 1480], "upper": [2970, 4318]},
      {"id": 6, "lower": [2100, 2970], "upper": [2100, 2970]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "sizeId": 6, "imageableId": 6, "marginId": 3},
      {"id": 70, "name": "Narrow", "sizeId": 1, "imageableId": 1, "marginId": 3},
      {"id": 71, "name": "Wide", "sizeId": 2, "imageableId": 2, "marginId": 3},
      {"id": 311, "name": "Unlisted A", "sizeId": 4, "imageableId": 4, "marginId": 3},
      {"id": 312, "name": "Unlisted B", "sizeId": 4, "imageableId": 4, "marginId": 3},
      {"id": 262, "name": "Report", "sizeId": 5, "imageableId": 5, "marginId": 3},
      {"id": 263, "name": "Formless", "sizeId": 5, "imageableId": 5, "marginId": 3}
    ],
    "tray": [{"id": 1, "name": "Tray 1", "sizeId": 5, "trayArg": 1, "papers": [70, 71]}],
    "documentOption": [
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "A4", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}},
        {"name": "Narrow Item", "refCategory": 10, "refId": 70, "value": {"type": 2, "value": 70}},
        {"name": "Unlisted A", "refCategory": 10, "refId": 311, "value": {"type": 2, "value": 311}},
        {"name": "Wide Item", "refCategory": 10, "refId": 71, "value": {"type": 2, "value": 71}},
        {"name": "Not A Paper", "refCategory": 5, "refId": 1, "value": {"type": 2, "value": 99}},
        {"name": "Unlisted B", "refCategory": 10, "refId": 312, "value": {"type": 2, "value": 312}},
        {"name": "Report Item", "refCategory": 10, "refId": 262, "value": {"type": 2, "value": 262}},
        {"name": "Formless Item", "refCategory": 10, "refId": 263, "value": {"type": 2, "value": 263}}]},
      {"id": 13, "name": "Bin", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Upper", "value": {"type": 2, "value": 1}},
        {"name": "Manual Feed Tray Station", "value": {"type": 2, "value": 2}},
        {"name": "Middle", "value": {"type": 2, "value": 3}}]},
      {"id": 265, "name": "Paper Source", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Tray 1", "value": {"type": 3, "value": 1}},
        {"name": "Tray 3", "value": {"type": 3, "value": 3}, "list1": [1]}]},
      {"id": 14, "name": "Resolution", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "300 dpi", "value": {"type": 5, "value": "0x012C012C"}},
        {"name": "600 x 1200 dpi", "value": {"type": 5, "value": "0x04B00258"}}]},
      {"id": 270, "name": "Colour Mode", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Colour", "value": {"type": 8, "value": 2}}]},
      {"id": 345, "name": "Colour Printer", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Yes", "value": {"type": 8, "value": 2}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "defaultItem": 1, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "On", "value": {"type": 2, "value": 2}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 265, "value": {"type": 3, "value": 3}}, "code": 1, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]}
    ]
  }
})json";

constexpr DWORD kNone = 0xFFFFFFFFu;

std::u16string field(const WCHAR* chars, size_t n) {
    std::u16string s(chars, n);
    return s.substr(0, s.find(u'\0'));
}

class DeviceCapabilitiesTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        compile(kCapsModel, "CAPS.DDD");
        addPrinter(u"KAV Caps", u"CAPS.DDD");
        printer_.h = openPrinter(u"KAV Caps", PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
        devmode_ = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        ASSERT_NE(devmode_, nullptr);
        std::memset(&printerData_, 0, sizeof printerData_);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV Caps"));
        kavtest::setSettingText(DDMID_USERPAPERNAME_FIRST, devmode_, &printerData_, u"Report");
        kavtest::setSettingNumber(DDMID_USERPAPERWIDTH_FIRST, devmode_, &printerData_, 1111);
        kavtest::setSettingNumber(DDMID_USERPAPERLENGTH_FIRST, devmode_, &printerData_, 2222);
        kavtest::setSettingText(DDMID_USERPAPERNAME_FIRST + 1, devmode_, &printerData_, u"Second");
        kavtest::setSettingNumber(DDMID_USERPAPERWIDTH_FIRST + 1, devmode_, &printerData_, 1234);
        kavtest::setSettingNumber(DDMID_USERPAPERLENGTH_FIRST + 1, devmode_, &printerData_, 2345);
        // The user form "Report" of 210.5 x 297.9 mm, after the spooler's own forms.
        std::u16string name = u"Report";
        FORM_INFO_1W form{0, name.data(), {210500, 297900}, {0, 0, 210500, 297900}};
        ASSERT_TRUE(AddFormW(printer_.h, 1, reinterpret_cast<LPBYTE>(&form)));
    }
    void TearDown() override {
        dmDeleteTVKDEVMODE(devmode_);
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    DWORD ask(WORD capability, LPVOID output = nullptr, HANDLE printer = nullptr) {
        return DeviceCapabilitiesCom(printer != nullptr ? printer : printer_.h, capability, output,
                                     DEVCAPS_ALL_READY, devmode_, &printerData_, handle_.get());
    }
    // A list answer, asked without an output and then with a buffer of that many entries.
    template <class T> std::vector<T> list(WORD capability, HANDLE printer = nullptr) {
        const DWORD n = ask(capability, nullptr, printer);
        EXPECT_NE(n, kNone);
        if (n == kNone)
            return {};
        std::vector<T> entries(n + 1);
        EXPECT_EQ(ask(capability, entries.data(), printer), n);
        entries.resize(n);
        return entries;
    }
    // The 1-based position of a form in the spooler's list.
    WORD formPosition(const std::u16string& name) {
        DWORD needed = 0, count = 0;
        EnumFormsW(printer_.h, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(EnumFormsW(printer_.h, 1, block.data(), needed, &needed, &count));
        for (DWORD i = 0; i < count; ++i)
            if (name == reinterpret_cast<const FORM_INFO_1W*>(block.data())[i].pName)
                return WORD(i + 1);
        return 0;
    }

    PrinterHandle printer_;
    FinfoPtr handle_;
    TVKDEVMODE* devmode_ = nullptr;
    PrinterData printerData_{};
};

struct PaperName {
    WCHAR chars[DC_PAPERNAME_CHARS];
};
struct BinName {
    WCHAR chars[DC_BINNAME_CHARS];
};

// The papers are the paper-size items less 311, 312 and the item that names a tray; a
// user paper has its form's size and string 5174 filled with its slot's name and size,
// and without a form of its name the size of its slot's settings.
TEST_F(DeviceCapabilitiesTest, PapersAreTheListedItemsWithTheirFormsAndSizes) {
    const std::vector<WORD> numbers = list<WORD>(DC_PAPERS);
    const WORD a4 = formPosition(u"A4"), report = formPosition(u"Report");
    ASSERT_NE(a4, 0);
    ASSERT_NE(report, 0);
    // The printer's initialisation gave the papers their forms, a user paper the form of
    // its slot's default name: no form has the name Formless.
    ASSERT_EQ(formPosition(u"Formless"), 0);
    EXPECT_EQ(numbers, (std::vector<WORD>{a4, formPosition(u"Narrow"), formPosition(u"Wide"), report, 0}));
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0), 1);

    std::vector<std::pair<LONG, LONG>> sizes;
    for (const POINT& p : list<POINT>(DC_PAPERSIZE))
        sizes.emplace_back(p.x, p.y);
    EXPECT_EQ(sizes, (std::vector<std::pair<LONG, LONG>>{
                         {2100, 2970}, {100, 400}, {300, 200}, {2105, 2979}, {1234, 2345}}));

    std::vector<std::u16string> names;
    for (const PaperName& n : list<PaperName>(DC_PAPERNAMES))
        names.push_back(field(n.chars, DC_PAPERNAME_CHARS));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A4", u"Narrow Item", u"Wide Item",
                                                  u"Report (210 x 297 mm)", u"Second (123 x 234 mm)"}));
}

// Without the spooler's forms the entries keep their names and sizes; only the form
// numbers are 0, and a user paper takes its slot's size.
TEST_F(DeviceCapabilitiesTest, WithoutFormsOnlyTheFormNumbersAreMissing) {
    const HANDLE noPrinter = reinterpret_cast<HANDLE>(uintptr_t(0xBAD));
    EXPECT_EQ(list<WORD>(DC_PAPERS, noPrinter), (std::vector<WORD>{0, 0, 0, 0, 0}));
    std::vector<std::pair<LONG, LONG>> sizes;
    for (const POINT& p : list<POINT>(DC_PAPERSIZE, noPrinter))
        sizes.emplace_back(p.x, p.y);
    EXPECT_EQ(sizes, (std::vector<std::pair<LONG, LONG>>{
                         {2100, 2970}, {100, 400}, {300, 200}, {1111, 2222}, {1234, 2345}}));
    std::vector<std::u16string> names;
    for (const PaperName& n : list<PaperName>(DC_PAPERNAMES, noPrinter))
        names.push_back(field(n.chars, DC_PAPERNAME_CHARS));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A4", u"Narrow Item", u"Wide Item",
                                                  u"Report (111 x 222 mm)", u"Second (123 x 234 mm)"}));
}

// The slot's name fills string 5174 as an argument, the rest of the field zeros; without
// the string the name is the slot's name alone.
TEST_F(DeviceCapabilitiesTest, AUserPapersNameFillsItsFieldAndNeedsNoString) {
    const std::u16string longName(28, u'R');
    kavtest::setSettingText(DDMID_USERPAPERNAME_FIRST, devmode_, &printerData_, longName + u"%1s");
    std::vector<PaperName> names = list<PaperName>(DC_PAPERNAMES);
    ASSERT_EQ(names.size(), 5u);
    // The name is an argument, never a format: its "%1s" stays as it is.
    const std::u16string filled = longName + u"%1s (210 x 297 mm)";
    EXPECT_EQ(std::u16string(names[3].chars, DC_PAPERNAME_CHARS),
              filled + std::u16string(DC_PAPERNAME_CHARS - filled.size(), u'\0'));
    kavtest::setSettingText(DDMID_USERPAPERNAME_FIRST, devmode_, &printerData_, u"Report");
    removeDriverFile("kavrodhr.vrz");
    resource_unload();
    names = list<PaperName>(DC_PAPERNAMES);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(field(names[3].chars, DC_PAPERNAME_CHARS), u"Report");
    EXPECT_EQ(field(names[4].chars, DC_PAPERNAME_CHARS), u"Second");
}

// Widths and lengths are taken apart: the smallest width of one paper with the smallest
// length of another; the unlisted papers of 500 x 600 mm change no extent.
TEST_F(DeviceCapabilitiesTest, ExtentsTakeWidthsAndLengthsApart) {
    EXPECT_EQ(ask(DC_MINEXTENT), (DWORD(200) << 16) | 100);
    EXPECT_EQ(ask(DC_MAXEXTENT), (DWORD(2979) << 16) | 2105);
}

// The bins are setting 13's items that the constraints allow; a bin that is also an
// item of setting 265 is judged by that setting's records, so bin 3 goes while setting
// 16 is 2. A name of 24 characters fills its field without a terminator.
TEST_F(DeviceCapabilitiesTest, BinsAreTheAllowedItemsJudgedByTheirSetting) {
    const struct {
        DWORD duplex;
        std::vector<WORD> bins;
    } cases[] = {
        {1, {1, 2, 3}},
        {2, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duplex);
        kavtest::setSettingNumber(DDMID_DUPLEX, devmode_, &printerData_, c.duplex);
        EXPECT_EQ(list<WORD>(DC_BINS), c.bins);
        const std::vector<BinName> names = list<BinName>(DC_BINNAMES);
        ASSERT_EQ(names.size(), c.bins.size());
        EXPECT_EQ(field(names[0].chars, DC_BINNAME_CHARS), u"Upper");
        EXPECT_EQ(std::u16string(names[1].chars, DC_BINNAME_CHARS), u"Manual Feed Tray Station");
    }
}

TEST_F(DeviceCapabilitiesTest, ResolutionsAreTheHalvesOfThePrintQualityItems) {
    std::vector<std::pair<LONG, LONG>> pairs;
    for (const POINT& p : list<POINT>(DC_ENUMRESOLUTIONS))
        pairs.emplace_back(p.x, p.y);
    EXPECT_EQ(pairs, (std::vector<std::pair<LONG, LONG>>{{300, 300}, {600, 1200}}));
}

// The single answers with every input ready, read from the record, the printer data and
// the description.
TEST_F(DeviceCapabilitiesTest, SingleAnswersComeFromTheInputs) {
    kavtest::setSettingNumber(DDMID_DUPLEXOPTION, devmode_, &printerData_, 1);
    const DWORD fields = kavtest::settingNumber(DDMID_FIELDS, devmode_, &printerData_);
    const struct {
        WORD capability;
        DWORD answer;
    } cases[] = {
        {DC_FIELDS, fields},  {DC_DUPLEX, 1},      {DC_SIZE, 220},         {DC_EXTRA, 1328},
        {DC_VERSION, 0x0401}, {DC_DRIVER, 0x2145}, {DC_COPIES, 250},       {DC_TRUETYPE, 6},
        {DC_ORIENTATION, 90}, {DC_COLLATE, kNone}, {DC_MEDIATYPES, kNone}, {0, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capability);
        EXPECT_EQ(ask(c.capability), c.answer);
    }
    kavtest::setSettingNumber(DDMID_DUPLEXOPTION, devmode_, &printerData_, 0);
    EXPECT_EQ(ask(DC_DUPLEX), 0u);
    WCHAR files[2] = {u'x', u'x'};
    EXPECT_EQ(ask(DC_FILEDEPENDENCIES, files), 0u);
    EXPECT_EQ(files[0], 0);
    EXPECT_EQ(files[1], u'x');
}

// A printer whose description cannot be opened gets the fixed answers through the
// entry's worker; a caller's record that cannot be merged leaves only the description
// ready: the record's answers are fixed, the lists away and the fields the description's.
TEST_F(DeviceCapabilitiesTest, MissingInputsGiveTheFixedAnswers) {
    compile(kCapsModel, "GONE.DDD");
    addPrinter(u"No Description", u"GONE.DDD");
    removeDriverFile("GONE.DDD");
    PrinterHandle missing(openPrinter(u"No Description"));
    ASSERT_NE(missing.h, nullptr);
    DWORD supported = 0;
    ASSERT_TRUE(cdmGetFields(handle_.get(), &supported, CDM_FIELDS_SETTABLE));
    const struct {
        WORD capability;
        DWORD withoutDescription;
        DWORD notMerged;
    } cases[] = {
        {DC_COPIES, 999, 250},
        {DC_SIZE, 220, 220},
        {DC_EXTRA, 1328, 1328},
        {DC_VERSION, 0x0401, 0x0401},
        {DC_DRIVER, 0x2145, 0x2145},
        {DC_FIELDS, 0x1FF13, supported},
        {DC_TRUETYPE, 6, 6},
        {DC_ORIENTATION, 90, 90},
        {DC_PAPERS, kNone, kNone},
        {DC_PAPERSIZE, kNone, kNone},
        {DC_PAPERNAMES, kNone, kNone},
        {DC_BINS, kNone, kNone},
        {DC_BINNAMES, kNone, kNone},
        {DC_MINEXTENT, kNone, kNone},
        {DC_MAXEXTENT, kNone, kNone},
        {DC_DUPLEX, kNone, kNone},
        {DC_ENUMRESOLUTIONS, kNone, 2},
        {DC_COLLATE, kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capability);
        EXPECT_EQ(DDI_DrvDeviceCapabilities(missing.h, nullptr, c.capability, nullptr, nullptr),
                  c.withoutDescription);
        EXPECT_EQ(DeviceCapabilitiesCom(printer_.h, c.capability, nullptr, DEVCAPS_DDD_OPEN, nullptr, nullptr,
                                        handle_.get()),
                  c.notMerged);
    }
}

// The worker builds the printer's default record and merges the caller's public fields
// into it: the caller's orientation field is in the answer's dmFields, and every input is
// ready.
TEST_F(DeviceCapabilitiesTest, TheCallersRecordIsMergedIntoThePrintersDefault) {
    std::vector<BYTE> caller(TVKDEVMODE_PUBLIC_SIZE, 0);
    auto* record = reinterpret_cast<DEVMODEW*>(caller.data());
    record->dmSpecVersion = 0x0401;
    record->dmSize = sizeof(DEVMODEW);
    record->dmFields = DM_ORIENTATION;
    record->dmOrientation = 2; // landscape
    EXPECT_EQ(DDI_DrvDeviceCapabilities(printer_.h, nullptr, DC_FIELDS, nullptr, record) & DM_ORIENTATION,
              DM_ORIENTATION);
    EXPECT_EQ(DDI_DrvDeviceCapabilities(printer_.h, nullptr, DC_PAPERS, nullptr, record), 5u);
    EXPECT_EQ(DDI_DrvDeviceCapabilities(printer_.h, nullptr, DC_SIZE, nullptr, record), 220u);
}

} // namespace
