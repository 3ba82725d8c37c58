// Paper and form matching against the spooler's forms database of a fresh machine: by
// paper number, by form name and by size with the 1 mm tolerance, the custom-size
// range, the printer's default paper, and the user-defined paper slots.
#include <cstring>
#include <string>
#include <vector>

#include "settings/paper_matching.h"
#include "printer_fixture.h"
#include "qdlib/qdlib.h"
#include "common/resource_service.h"
#include "setting_ids.h"
#include "settings/settings_merge.h"
#include "support/own_module.h"

namespace {

using namespace printer_test;

// The paper whose sizes give the custom range.
constexpr char kRangePaper[] =
    R"(, {"id": 262, "name": "Range", "sizeId": 6, "imageableId": 6, "marginId": 5})";
// Lists paper 262 under the paper-size setting; refId must equal the id of the paper above. The
// leading comma lets the text follow entries that are already in the list.
constexpr char kRangeItem[] =
    R"(, {"name": "Range", "refCategory": 10, "refId": 262, "value": {"type": 2, "value": 262}})";

// Positions of the machine's default forms.
constexpr WORD kFormLetter = 1;
// Nine is also the description's number for A4, so the tests use it both as a form number and as
// the expected dmPaperSize.
constexpr WORD kFormA4 = 9;

// A settings record in its own zeroed buffer, A3 by default, with sizes in tenths of a millimetre
// (2970 is 297 mm). dmFields stays 0, so a test that depends on a field bit has to set it.
struct Record {
    std::vector<BYTE> bytes = std::vector<BYTE>(TVKDEVMODE_FULL_SIZE, 0);
    Record(WORD paper = 8, WORD width = 2970, WORD length = 4200, const char16_t* form = u"A3") {
        TVKDEVMODE* r = get();
        r->dm.dmSpecVersion = TVK_DM_SPECVERSION;
        r->dm.dmSize = TVK_DM_SIZE;
        r->dm.dmDriverExtra = TVKDEVMODE_PRIVATE_SIZE;
        r->dm.dmPaperSize = SHORT(paper);
        r->dm.dmPaperWidth = SHORT(width);
        r->dm.dmPaperLength = SHORT(length);
        // Copies the characters without a terminator; the zeroed buffer supplies it, so the name
        // must be shorter than the field.
        std::memcpy(r->dm.dmFormName, form, std::char_traits<char16_t>::length(form) * 2);
    }
    TVKDEVMODE* get() { return reinterpret_cast<TVKDEVMODE*>(bytes.data()); }
    std::string form() { return text(get()->dm.dmFormName); }
};

// Opens a printer whose model has the extra range paper, then its description, and reads the
// custom-size limits from that paper for the tests to use.
class PaperMatchingTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        ModelOptions options;
        options.extraPaper = kRangePaper;
        options.extraItem = kRangeItem;
        makePrinter(options);
        printer_ = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_, nullptr);
        handle_ = FinfoPtr(cddd_Open(printer_));
        ASSERT_NE(handle_, nullptr);
        // The limits are read from the description, so the bounds test follows the sample paper
        // instead of repeating its numbers.
        ASSERT_EQ(cdmGetPaperSize(handle_.get(), 262, &minW_, &minL_, &maxW_, &maxL_), 1);
    }
    void TearDown() override {
        // Released here because the member's own destructor would run only after the base class
        // has torn down its services, and after the printer is closed.
        handle_.reset();
        // TearDown also runs when an assertion in SetUp failed, so the printer may never have been
        // opened.
        if (printer_ != nullptr)
            ClosePrinter(printer_);
        ServicedPrinterTest::TearDown();
    }
    // Adds a user form to the print server. Form sizes are in thousandths of a millimetre, so
    // 210000 here matches 2100 in a record. A failed assertion leaves just this helper, and the
    // calling test goes on.
    void addForm(const char16_t* name, LONG cx, LONG cy) {
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, SERVER_ALL_ACCESS};
        HANDLE server = nullptr;
        ASSERT_TRUE(OpenPrinterW(nullptr, &server, &defaults));
        FORM_INFO_1W form = {};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name);
        form.Size = {cx, cy};
        form.ImageableArea = {0, 0, cx, cy};
        EXPECT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&form)));
        ClosePrinter(server);
    }
    HANDLE printer_ = nullptr;
    FinfoPtr handle_;
    WORD minW_ = 0, minL_ = 0, maxW_ = 0, maxL_ = 0;
    std::vector<BYTE> printerData_ = std::vector<BYTE>(PRINTERDATA_SIZE, 0);
    PrinterData* pd() { return reinterpret_cast<PrinterData*>(printerData_.data()); }
};

TEST_F(PaperMatchingTest, CustomRangeIsTheImageableSizeWithTheMargins) {
    EXPECT_LT(minW_, maxW_);
    EXPECT_LT(minL_, maxL_);
    EXPECT_GE(minW_, 1000);
    EXPECT_GE(maxL_, 4500);
    WORD a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(cdmGetPaperSize(handle_.get(), 999, &a, &b, &c, &d), 0);
    EXPECT_EQ(cdmGetPaperSize(nullptr, 262, &a, &b, &c, &d), 0);
    // A custom paper needs number 256 and a size without zeros. The range plays no part here: 1 x
    // 1 passes although the smallest width is at least 1000.
    EXPECT_TRUE(cdmCheckDmPaperUser(256, 1, 1));
    EXPECT_FALSE(cdmCheckDmPaperUser(256, 0, 1));
    EXPECT_FALSE(cdmCheckDmPaperUser(9, 100, 100));
}

// An application's paper merged into a driver record holding A3.
TEST_F(PaperMatchingTest, SearchByNumberNameAndSize) {
    struct Case {
        const char* name;
        DWORD fields;
        WORD paper, width, length;
        const char16_t* form;
        WORD expectedPaper, expectedWidth, expectedLength;
        const char* expectedForm;
        DWORD expectedFieldBits; // of the paper bits
    };
    const WORD a3 = 8;
    // The tolerance is 10 tenths of a millimetre: 2110 against A4's 2100 still matches, 2111 does
    // not and becomes custom. Letter is a spooler form, but the description has no paper of
    // exactly that name, so the form's size is taken over as custom paper 256, 2159 x 2794. Where
    // nothing matches, the driver record keeps its A3.
    const Case cases[] = {
        {"by number", DM_PAPERSIZE, kFormA4, 0, 0, u"", kFormA4, 2100, 2970, "A4", DM_PAPERSIZE},
        {"by form name", DM_FORMNAME, 1, 0, 0, u"A4", kFormA4, 2100, 2970, "A4", DM_FORMNAME},
        {"unknown form name", DM_FORMNAME, 1, 0, 0, u"Nope", a3, 2970, 4200, "A3", 0},
        {"unknown number", DM_PAPERSIZE, 500, 0, 0, u"", a3, 2970, 4200, "A3", 0},
        {"size of a form that is a description paper, number differs",
         DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, kFormLetter, 2100, 2970, u"Letter", kFormA4, 2100,
         2970, "A4", DM_PAPERSIZE},
        {"size within 1 mm", DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2110, 2960, u"", kFormA4, 2100, 2970, "A4",
         0},
        {"size beyond 1 mm is a custom size", DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 2111, 2970, u"", 256, 2111,
         2970, "A3", DM_PAPERWIDTH | DM_PAPERLENGTH},
        {"custom size", DM_PAPERSIZE, 256, 2000, 3000, u"", 256, 2000, 3000, "A3",
         DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
        {"form known by size only becomes custom", DM_PAPERSIZE, kFormLetter, 0, 0, u"", 256, 2159, 2794,
         "A3", DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
        {"no paper bit", DM_ORIENTATION, kFormA4, 0, 0, u"A4", a3, 2970, 4200, "A3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record driver;
        // The bit is set beforehand so that the last check can see it being cleared.
        driver.get()->dm.dmFields = DM_FORMNAME;
        Record in(c.paper, c.width, c.length, c.form);
        in.get()->dm.dmFields = c.fields;
        // The call returns 1 even when no paper matched; only the driver record tells the outcomes
        // apart.
        ASSERT_EQ(cdmCheckAndModifyPaper(handle_.get(), driver.get(), in.get(), pd(), printer_, c.fields), 1);
        EXPECT_EQ(WORD(driver.get()->dm.dmPaperSize), c.expectedPaper);
        EXPECT_EQ(WORD(driver.get()->dm.dmPaperWidth), c.expectedWidth);
        EXPECT_EQ(WORD(driver.get()->dm.dmPaperLength), c.expectedLength);
        EXPECT_EQ(driver.form(), c.expectedForm);
        // The mask drops the DM_FORMNAME listed in the form-name row, which therefore expects no
        // paper bit at all.
        const DWORD paperBits = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
        EXPECT_EQ(driver.get()->dm.dmFields & paperBits, c.expectedFieldBits & paperBits);
        // A custom size has no form, so its bit goes, while the old name "A3" stays behind in the
        // record.
        EXPECT_EQ((driver.get()->dm.dmFields & DM_FORMNAME) != 0, c.expectedPaper != 256);
    }
}

TEST_F(PaperMatchingTest, CustomRangeBoundsAreIncluded) {
    struct Case {
        WORD width, length;
        bool taken;
    };
    // Each refused size breaks one limit by a tenth of a millimetre and keeps the other side on
    // its limit, so a failure points to a single comparison.
    const Case cases[] = {{minW_, minL_, true},
                          {maxW_, maxL_, true},
                          {WORD(minW_ - 1), minL_, false},
                          {minW_, WORD(minL_ - 1), false},
                          {WORD(maxW_ + 1), maxL_, false},
                          {maxW_, WORD(maxL_ + 1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.length);
        Record driver;
        Record in(256, c.width, c.length, u"");
        // DM_PAPERSIZE alone is enough: with number 256 the width and length are read without
        // their own bits.
        ASSERT_EQ(cdmCheckAndModifyPaper(handle_.get(), driver.get(), in.get(), pd(), printer_, DM_PAPERSIZE),
                  1);
        EXPECT_EQ(WORD(driver.get()->dm.dmPaperSize), c.taken ? 256 : 8);
        EXPECT_EQ(WORD(driver.get()->dm.dmPaperWidth), c.taken ? c.width : 2970);
    }
}

TEST_F(PaperMatchingTest, SizeSearchPrefersTheNumberAmongSameSizeForms) {
    // A second form of A4 size whose name is no description paper, then one named like
    // a description paper.
    addForm(u"A4 Copy", 210000, 297000);
    // Only the count is wanted: forms are numbered from 1, so it is also the number of the last
    // form. The list belongs to the caller and is freed at once.
    FORM_INFO_1W* forms = nullptr;
    DWORD size = 0, count = 0;
    ASSERT_EQ(MyEnumForms(printer_, &forms, &size, &count), 1);
    qdlib_MemFree(forms);
    Record driver;
    Record in(WORD(count), 2100, 2970, u"A4 Copy");
    const DWORD fields = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH;
    ASSERT_EQ(cdmCheckAndModifyPaper(handle_.get(), driver.get(), in.get(), pd(), printer_, fields), 1);
    // Neither the number nor the name is a description paper: the first same-size form
    // that is one answers.
    EXPECT_EQ(driver.get()->dm.dmPaperSize, kFormA4);
    EXPECT_EQ(driver.form(), "A4");
}

// Without a driver record the incoming record is itself corrected, and the replacement comes from
// the printer's stored defaults.
TEST_F(PaperMatchingTest, InPlaceCorrectionFallsBackToThePrintersDefaultPaper) {
    // The printer's default settings record as the spooler keeps it.
    Record defaults(kFormA4, 2100, 2970, u"A4");
    HKEY key = nullptr;
    // The last part of the path has to name the printer that SetUp opened, or the stored defaults
    // are not found.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Test Printer", 0,
                              nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(key, u"Default DevMode", 0, REG_BINARY, defaults.bytes.data(), TVKDEVMODE_PUBLIC_SIZE),
        ERROR_SUCCESS);
    RegCloseKey(key);

    // Only the form name counts, since DM_FORMNAME is the one bit passed; the number 1 does not
    // rescue the unknown name.
    Record in(1, 0, 0, u"Nope");
    ASSERT_EQ(cdmCheckAndModifyPaper(handle_.get(), nullptr, in.get(), pd(), printer_, DM_FORMNAME), 1);
    EXPECT_EQ(in.get()->dm.dmPaperSize, kFormA4);
    EXPECT_EQ(in.get()->dm.dmPaperWidth, 2100);
    EXPECT_EQ(in.form(), "A4");

    // Form name from the paper number, then the in-place check.
    Record byNumber(9, 0, 0, u"");
    ASSERT_EQ(cdmConvertPaperSize_NT(handle_.get(), printer_, byNumber.get(), pd()), 1);
    EXPECT_EQ(byNumber.form(), "A4");
    EXPECT_EQ(byNumber.get()->dm.dmPaperSize, kFormA4);
    Record unknown(77, 0, 0, u"");
    EXPECT_EQ(cdmConvertPaperSize_NT(handle_.get(), printer_, unknown.get(), pd()), 0);
}

// Slot k keeps its width in setting 5888 + k, its length in 5908 + k and its name in 5928 + k, so
// the sixth slot has width 5894. The paper numbers are not consecutive: 287 is slot 6, not 26, so
// a slot cannot be computed from its number.
TEST_F(PaperMatchingTest, UserPaperSlots) {
    WORD w = 0, l = 0, n = 0;
    WCHAR name[CDM_USER_PAPER_NAME_CHARS] = {};
    const WORD first = 262, sixth = 287, other = 9;
    EXPECT_TRUE(cdmSearchDefineId(&first, DDM_TYPE_WORD, &w, &l, &n, name));
    EXPECT_EQ(w, 5889);
    EXPECT_EQ(l, 5909);
    EXPECT_EQ(n, 5929);
    EXPECT_EQ(text(name), "User Defined1");
    EXPECT_TRUE(cdmSearchDefineId(&sixth, DDM_TYPE_WORD, &w, &l, &n, name));
    EXPECT_EQ(w, 5894);
    EXPECT_FALSE(cdmSearchDefineId(&other, DDM_TYPE_WORD, &w, &l, &n, name));
    EXPECT_EQ(cdmGetMaxDefineNum(), 20);

    Record r;
    const char16_t mine[] = u"Mine";
    // For a string setting the slot carries the address of the text; for the numbers below, the
    // same variable carries the value itself.
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(mine);
    ASSERT_TRUE(cdm_SetValue(5930, r.get(), pd(), DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &slot));
    slot = 2100;
    ASSERT_TRUE(cdm_SetValue(5890, r.get(), pd(), DDM_SIZE_OF_TYPE, DDM_TYPE_WORD, &slot));
    slot = 2970;
    ASSERT_TRUE(cdm_SetValue(5910, r.get(), pd(), DDM_SIZE_OF_TYPE, DDM_TYPE_WORD, &slot));
    CdmDefinePaper info{};
    const WORD second = 263;
    // Finds the slot of paper 263 and reads its three settings back from the record, which must
    // therefore be set first.
    ASSERT_TRUE(cdmSearchDefineInfo(r.get(), pd(), &second, DDM_TYPE_WORD, &info, name));
    EXPECT_EQ(info.width, 2100);
    EXPECT_EQ(info.length, 2970);
    EXPECT_EQ(text(info.name), "Mine");

    // Names begin with a slot name; the other slots are empty and match nothing.
    EXPECT_EQ(cdmSearchDefineFormName(r.get(), pd(), u"Mine 2", 1), 1);
    EXPECT_EQ(cdmSearchDefineFormName(r.get(), pd(), u"Min", 1), 0);
    // An empty name is the beginning of every name, so "A4" would match if unused slots were not
    // passed over.
    EXPECT_EQ(cdmSearchDefineFormName(r.get(), pd(), u"A4", 1), 0);
    EXPECT_EQ(cdmSearchDefineFormName(r.get(), pd(), u"User Defined20", 2), 1);
    EXPECT_EQ(cdmSearchDefineFormName(r.get(), pd(), u"Mine", 2), 0);

    // Display names in millimetres and inches.
    struct Case {
        DWORD inch, oneDigit;
        const char* expected;
    };
    // 210 mm is 8.267 inches: two digits are rounded to 8.27, but one digit is cut to 8.2, not
    // rounded to 8.3. Likewise 297 mm gives 11.69 and 11.6.
    for (const Case& c : {Case{0, 0, "Mine 210 x 297 mm"}, Case{1, 1, "Mine 8.2 x 11.6 in"},
                          Case{1, 0, "Mine 8.27 x 11.69 in"}}) {
        const CdmPaperUnit unit{c.inch, c.oneDigit};
        // The returned text is allocated for the caller, who frees it with qdlib_MemFree.
        LPWSTR display = cdmGetDefinePaperName(resource_get_hInstance(), r.get(), pd(), &info, &unit);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(text(display), c.expected);
        qdlib_MemFree(display);
    }
}

} // namespace
