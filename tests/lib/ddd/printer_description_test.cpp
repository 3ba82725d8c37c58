// The printer description handle through printers of a fresh machine: opening and
// closing, the printers whose description cannot be opened, defaults, selection items,
// paper lookups and model facts, and the spooler information blocks behind them.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printer_fixture.h"

namespace {

using namespace printer_test;
using kavtest::utf16;
using kavtest::utf8;

// The trailing backslash lets a driver name be appended directly. The tests append the printer's
// name, which works because the driver of a test printer carries the same name as the printer.
constexpr char16_t kDriversKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\";

// The case lambdas receive a plain PrinterDescriptionTest&, while a test body is a class derived
// from it. C++ grants access to inherited protected members only through the derived type itself,
// so the helpers that the lambdas call are made public here.
class PrinterDescriptionTest : public PrinterTest {
public:
    // For the damage of the case tables.
    using PrinterTest::putFileBytes;
    using PrinterTest::removeDriverFile;
};

// ---- Lifetime -----------------------------------------------------------------------------

TEST_F(PrinterDescriptionTest, OpensThePairOfThePrintersDataFileAndClosesIt) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->mainContext->open);
    EXPECT_TRUE(handle->baseContext->open);
    // The base context points back to the main context of the same handle, so the two belong
    // together and cannot be exchanged between handles.
    EXPECT_EQ(handle->baseContext->parent, handle->mainContext);
    EXPECT_EQ(handle->preConfig, nullptr); // no preconfiguration file
    // release() gives up ownership first; otherwise the smart pointer would dispose of the handle
    // a second time at the end of the test.
    EXPECT_TRUE(cddd_Close(handle.release()));

    // The file name is looked up from the spooler's printer handle and not from the description,
    // so it can be asked for after the description is closed.
    PrinterHandle printer(openPrinter());
    Owned<WCHAR> path(cdddGetFileName(printer.h));
    EXPECT_EQ(text(path.get()), utf8(KAVPLAT_DRIVER_DIRECTORY) + "PTEST.DDD");
}

TEST_F(PrinterDescriptionTest, TheInstalledSampleModelOpensWithItsFacts) {
    addPrinter(u"KAV C3520", u"KAVC3520.DDD");
    FinfoPtr handle = openDescription(u"KAV C3520");
    ASSERT_NE(handle, nullptr);
    // The start value 9 makes the later check meaningful: success has to be written by the call
    // and cannot be left over from the initialisation.
    WORD error = 9;
    Owned<WCHAR> model(cdddGetModelName(handle.get(), &error));
    EXPECT_EQ(text(model.get()), "KAV C3520");
    EXPECT_EQ(error, CDDD_ERR_NONE);
    // These numbers differ from those of the generated model (250 copies and ICM version 3 in
    // ModelFacts), which shows that they are read from the opened file and are not fixed in the
    // library.
    EXPECT_EQ(cdddGetMaxCopies(handle.get()), 999);
    EXPECT_EQ(cdddGetPrinterColor(handle.get()), 2);
    EXPECT_EQ(cdddGetICMVersion(handle.get()), 2);
}

TEST_F(PrinterDescriptionTest, APrinterWithoutUsableDescriptionGivesNoHandle) {
    // A damage function gets the names of one installed printer and breaks a single thing about
    // it, so that a failed open can be traced to that one cause.
    struct Case {
        const char* what;
        std::function<void(PrinterDescriptionTest&, const std::u16string& printer, const std::string& model,
                           const std::string& base)>
            damage;
    };
    const std::vector<Case> cases = {
        {"no driver information",
         [](PrinterDescriptionTest&, const std::u16string& printer, const std::string&, const std::string&) {
             HKEY key = nullptr;
             // Printer name and driver name are the same in these tests, so the printer's name
             // also finds the driver's key.
             const std::u16string path = std::u16string(kDriversKey) + printer;
             ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key),
                       ERROR_SUCCESS);
             // Only the value that names the data file goes; the driver's key itself stays. The
             // printer can still be opened, and the failure comes from the missing file name.
             EXPECT_EQ(RegDeleteValueW(key, u"Data File"), ERROR_SUCCESS);
             RegCloseKey(key);
         }},
        {"missing model file", [](PrinterDescriptionTest& t, const std::u16string&, const std::string& model,
                                  const std::string&) { t.removeDriverFile(model); }},
        {"missing base file", [](PrinterDescriptionTest& t, const std::u16string&, const std::string&,
                                 const std::string& base) { t.removeDriverFile(base); }},
        {"model file that is no description",
         [](PrinterDescriptionTest& t, const std::u16string&, const std::string& model, const std::string&) {
             // The file still exists and has 300 bytes, so the open has to fail on the content and
             // not on a missing file.
             t.putFileBytes(model, std::string(300, '\x5a'));
         }},
        {"base file that is no description",
         [](PrinterDescriptionTest& t, const std::u16string&, const std::string&, const std::string& base) {
             // Here the model file is intact and only its base is unusable. The whole open must
             // still fail; a handle with just the model would hide the damage.
             t.putFileBytes(base, std::string(10, '\0'));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run on one machine, so each gets names of its own. The second case, for
        // example, uses printer "Broken 2" with BROKEN2.DDD and BBASE2.DDD, and the damage of one
        // case cannot cause the failure of the next.
        const std::string tag = std::to_string(++n);
        const std::u16string printer = u"Broken " + utf16(tag);
        ModelOptions options;
        options.base = "BBASE" + tag + ".DDD";
        makePrinter(options, printer, "BROKEN" + tag + ".DDD");
        // The damage has to follow makePrinter, which installs the intact printer, and come before
        // the description is opened.
        c.damage(*this, printer, "BROKEN" + tag + ".DDD", options.base);
        PrinterHandle handle(openPrinter(printer));
        // The spooler must still know the printer. With a null handle the next check would pass as
        // well, but for the wrong reason.
        ASSERT_NE(handle.h, nullptr);
        EXPECT_EQ(cddd_Open(handle.h), nullptr);
    }
}

TEST_F(PrinterDescriptionTest, HandlesThatNameNoPrinterGiveNoHandle) {
    makePrinter();
    EXPECT_EQ(cddd_Open(nullptr), nullptr);
    // The print server's handle has no printer behind it.
    HANDLE server = nullptr;
    ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
    EXPECT_EQ(cddd_Open(server), nullptr);
    ClosePrinter(server);
    // A handle that was closed.
    HANDLE closed = openPrinter();
    ASSERT_NE(closed, nullptr);
    // The variable keeps its value after the close, so the calls below receive a stale handle that
    // is not null, which a plain null check would let through.
    ClosePrinter(closed);
    EXPECT_EQ(cddd_Open(closed), nullptr);
    EXPECT_EQ(cdddGetFileName(closed), nullptr);
}

TEST_F(PrinterDescriptionTest, ReadingNeedsNoRightsBeyondUse) {
    makePrinter();
    setDword(u"IsAdministrator", 0);
    // Only the right to use the printer is requested. An open of the description that needed
    // administrative access to the printer would fail on this handle.
    PrinterHandle printer(openPrinter(kTestPrinter, PRINTER_ACCESS_USE));
    ASSERT_NE(printer.h, nullptr);
    FinfoPtr handle(cddd_Open(printer.h));
    EXPECT_NE(handle, nullptr);
}

TEST_F(PrinterDescriptionTest, ClosingAModelWithoutBaseFileReportsFalseAndFreesTheHandle) {
    ModelOptions options;
    // An empty name means that the model has no base at all. That is different from a named base
    // file that is missing: there the open gives no handle, here it succeeds with the base context
    // left closed.
    options.base = "";
    makePrinter(options);
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->baseContext->open);
    // FALSE says that not both files were closed; it does not leave the handle with the caller.
    // Closing it again after a FALSE would free it twice.
    EXPECT_FALSE(cddd_Close(handle.release())); // freed all the same (the sanitizer build checks)
    EXPECT_FALSE(cddd_Close(nullptr));
}

TEST_F(PrinterDescriptionTest, AnAllocatedHandleIsEmptyUntilOpened) {
    Finfo* handle = cdddAllocFinfo();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->mainContext->open);
    EXPECT_FALSE(handle->baseContext->open);
    EXPECT_EQ(handle->preConfig, nullptr);
    // Closing also disposes of a handle that was only allocated. The result is FALSE for the same
    // reason as with a model without base: there was no open pair to close.
    EXPECT_FALSE(cddd_Close(handle)); // nothing was open
    cddd_HandleFree(nullptr);
}

TEST_F(PrinterDescriptionTest, OpeningSurvivesEveryFailingAllocation) {
    makePrinter();
    // The section name is the model name "AB-12 C/X" with the hyphen, the space and the slash each
    // written as an underscore. With another section name the entries would not belong to this
    // model.
    writePreConfig("[AB_12_C_X]\nColorMode.enforced=gray\nMONOCOLOR_PRINT=1\n");
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    // Every allocation of the open in turn fails once; the last rounds fail none.
    bool lastOpened = false, lastWithPreConfig = false;
    // The limit must stay above the number of allocations that one open makes. If the open ever
    // needs 300 or more, the last round still fails one of them and the checks after the loop
    // report it.
    for (DWORD successes = 0; successes < 300; ++successes) {
        // The first argument is the number of allocations that still succeed, the second how many
        // fail after them. Round 0 fails the very first allocation, round 5 the sixth.
        KavPlat_FailAllocations(successes, 1);
        Finfo* handle = cddd_Open(printer.h);
        // Switched off before anything is checked. When the open made fewer allocations than the
        // round allows, the failure is still pending and would otherwise hit the reads below.
        KavPlat_FailAllocations(0, 0);
        lastOpened = handle != nullptr;
        // A round may give a handle without preconfiguration, because losing that part to a failed
        // allocation need not fail the open. Only the last round, where nothing fails, decides
        // whether it has to be there.
        lastWithPreConfig = handle != nullptr && handle->preConfig != nullptr;
        if (handle == nullptr)
            continue;
        WORD error = 0;
        Owned<WCHAR> model(cdddGetModelName(handle, &error));
        // A handle that survived a failed allocation must be fully usable: either the open gives
        // nothing or the description can be read.
        EXPECT_EQ(text(model.get()), "AB-12 C/X");
        cddd_Close(handle);
    }
    EXPECT_TRUE(lastOpened);
#ifdef KAV_KERNEL
    EXPECT_FALSE(lastWithPreConfig); // the graphics library reads no preconfiguration
#else
    EXPECT_TRUE(lastWithPreConfig);
#endif
}

#ifdef KAV_KERNEL
TEST_F(PrinterDescriptionTest, AConvertedHandleSharesTheCallersPair) {
    const std::u16string path = makePrinter();
    DFileContext model{}, base{};
    ASSERT_EQ(ddd_OpenFile(path.c_str(), nullptr, &model, &base), DDD_OK);
    Finfo* handle = cddd_ConvertHandle(&model, &base);
    ASSERT_NE(handle, nullptr);
    // Equal data pointers show that the new handle uses the caller's loaded files and has not read
    // them again.
    EXPECT_EQ(handle->mainContext->data, model.data);
    EXPECT_EQ(handle->baseContext->data, base.data);
    EXPECT_EQ(handle->preConfig, nullptr);
    DDMSLOT value = 0;
    WORD type = 0, error = 9;
    EXPECT_TRUE(cdddGetDefaultDataInfo(handle, 8, &value, &type, &error));
    EXPECT_EQ(value, 8u);
    Owned<WCHAR> name(cdddGetDefaultPaperName(handle, 8, &error));
    EXPECT_EQ(text(name.get()), "A3"); // a paper of the base file
    // The handle is freed and not closed, since the open files behind it belong to the caller.
    // cddd_Close would close them under the caller's contexts.
    cddd_HandleFree(handle);
    // The caller's pair is still open and closes as usual.
    EXPECT_TRUE(model.open);
    EXPECT_EQ(ddd_CloseFile(&model, &base), DDD_OK);
    EXPECT_EQ(cddd_ConvertHandle(nullptr, &base), nullptr);
    EXPECT_EQ(cddd_ConvertHandle(&model, nullptr), nullptr);
}
#endif

// ---- Defaults -----------------------------------------------------------------------------

TEST_F(PrinterDescriptionTest, DefaultsComeInTheirValueType) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    struct Case {
        WORD id;
        WORD type;
        DWORD value;
    };
    const Case cases[] = {
        {8, DDM_TYPE_SHORT, 8},   // the third item
        {16, DDM_TYPE_SHORT, 1},  // the first item when the option names none
        {270, DDM_TYPE_BYTE, 2},  // a one-byte value arrives zero-extended
        {4097, DDM_TYPE_FLAG, 1}, // a device option
        {265, DDM_TYPE_WORD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The slot starts with a pattern in all its bytes, and the whole slot is compared
        // afterwards. For setting 270 a call that stored only its one byte would leave
        // 0xDEADBEEFDEADBE02 in place of 2.
        DDMSLOT value = 0xDEADBEEFDEADBEEFull;
        WORD type = 0, error = 9;
        ASSERT_TRUE(cdddGetDefaultDataInfo(handle.get(), c.id, &value, &type, &error));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, DDMSLOT(c.value)); // nothing of the slot beyond the value is left over
        EXPECT_EQ(error, CDDD_ERR_NONE);
        // Freeing succeeds for plain numbers too, so a caller can free every default it got
        // without looking at the type first.
        EXPECT_TRUE(cdddGetDefaultDataFree(&value, type));
    }
}

TEST_F(PrinterDescriptionTest, AStringDefaultIsTheStringItselfAlsoWhenEmpty) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    for (auto [id, expected] : {std::pair<WORD, const char*>{297, "Confidential"}, {5121, ""}}) {
        SCOPED_TRACE(id);
        DDMSLOT value = 0;
        WORD type = 0, error = 9;
        ASSERT_TRUE(cdddGetDefaultDataInfo(handle.get(), id, &value, &type, &error));
        EXPECT_EQ(type, DDM_TYPE_STRING);
        // For a string the slot holds a pointer. An empty string is still a pointer to a
        // terminator, so it can be told from a slot without a string, which is 0.
        ASSERT_NE(value, 0u);
        EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(value)), expected);
        // The type is passed along because the slot alone does not tell a pointer from a number.
        // The slot is cleared afterwards, so no dangling pointer stays with the caller.
        EXPECT_TRUE(cdddGetDefaultDataFree(&value, type));
        EXPECT_EQ(value, 0u);
    }
    EXPECT_FALSE(cdddGetDefaultDataFree(nullptr, DDM_TYPE_STRING));
}

TEST_F(PrinterDescriptionTest, SettingsWithoutDefaultFailWithTheMappedError) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    struct Case {
        Finfo* handle;
        WORD id;
        WORD error;
    };
    // Both ways of reading a default run through the same cases and must report the same error. A
    // missing setting is told apart from one that exists but cannot have a default.
    const Case cases[] = {
        {handle.get(), 7, CDDD_ERR_NOT_FOUND}, // no option in this model
        {handle.get(), 1, CDDD_ERR_FAILURE},   // the header's model name has no default
        {nullptr, 8, CDDD_ERR_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        DDMSLOT value = 0;
        WORD type = 0, error = 0;
        EXPECT_FALSE(cdddGetDefaultDataInfo(c.handle, c.id, &value, &type, &error));
        EXPECT_EQ(error, c.error);
        // A pointer that is not null and is never followed. It has to come back as null, so a
        // caller who frees or tests the output after a failure does not meet a stale value.
        LPVOID block = reinterpret_cast<LPVOID>(1);
        EXPECT_FALSE(cdddGetDefaultPDEV(c.handle, c.id, &block, &error));
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(PrinterDescriptionTest, TheDefaultAsABlock) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    LPVOID block = nullptr;
    WORD error = 9;
    ASSERT_TRUE(cdddGetDefaultPDEV(handle.get(), 8, &block, &error));
    EXPECT_EQ(error, CDDD_ERR_NONE);
    WORD paper = 0;
    // The block holds the value in its own type, here the two bytes of a short. Copying them
    // avoids any assumption about the alignment of the block.
    std::memcpy(&paper, block, 2);
    EXPECT_EQ(paper, 8);
    EXPECT_TRUE(cdddGetDefaultPDEVFree(block));
    EXPECT_FALSE(cdddGetDefaultPDEVFree(nullptr));
}

// ---- Selection items ------------------------------------------------------------------------

TEST_F(PrinterDescriptionTest, TheOptionOfASettingGivesMethodCountAndName) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    WORD method = 0, count = 0, error = 9;
    LPWSTR name = nullptr;
    LPVOID record = nullptr;
    ASSERT_TRUE(cdddGetSelectItemInfo(handle.get(), 8, &method, &count, &name, &record, &error));
    EXPECT_EQ(method, 1);
    EXPECT_EQ(count, 5);
    // The name has no release of its own, so it is read while the record is still held; only the
    // record is given back.
    EXPECT_EQ(text(name), "Paper Size");
    EXPECT_EQ(error, CDDD_ERR_NONE);
    EXPECT_TRUE(cdddSelectItemInfoFree(record));
    EXPECT_FALSE(cdddSelectItemInfoFree(nullptr));

    // The outputs other than the record and the error are optional.
    ASSERT_TRUE(cdddGetSelectItemInfo(handle.get(), 16, nullptr, nullptr, nullptr, &record, &error));
    EXPECT_TRUE(cdddSelectItemInfoFree(record));
    // Setting 16 was found just above, so these two calls fail only because a required output is
    // missing: first the error, then the record.
    EXPECT_FALSE(cdddGetSelectItemInfo(handle.get(), 16, &method, &count, &name, &record, nullptr));
    EXPECT_FALSE(cdddGetSelectItemInfo(handle.get(), 16, &method, &count, &name, nullptr, &error));
}

TEST_F(PrinterDescriptionTest, SettingsWithoutAnOptionHaveNoSelectionList) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    struct Case {
        WORD id;
        WORD error;
    };
    // 259: the model name in place of a record; 32770: a tray record, not an option.
    for (const Case& c :
         {Case{7, CDDD_ERR_NOT_FOUND}, Case{259, CDDD_ERR_FAILURE}, Case{32770, CDDD_ERR_NOT_FOUND}}) {
        SCOPED_TRACE(c.id);
        WORD error = 0;
        LPVOID record = reinterpret_cast<LPVOID>(1);
        LPWSTR name = reinterpret_cast<LPWSTR>(1);
        // Setting 7 is absent, while 259 exists in a form that cannot be read as an option; hence
        // the two different errors. Both pointer outputs are cleared in every case.
        EXPECT_FALSE(cdddGetSelectItemInfo(handle.get(), c.id, nullptr, nullptr, &name, &record, &error));
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(PrinterDescriptionTest, ItemsOfASelectionListAndTheirData) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    GUIData* data = nullptr;
    WORD error = 9;
    // Items count from 1, and the position is not the value: item 2 is Letter with the value 1,
    // while A3 with the value 8 is item 3.
    ASSERT_TRUE(cdddGetSelectItemData(handle.get(), 8, 2, &data, &error));
    LPVOID value = nullptr;
    LPWSTR name = nullptr;
    WORD type = 0;
    // Starts as a pointer that is not null, so the null found below must have been written by the
    // call for an item without an icon.
    IconRawData* icon = reinterpret_cast<IconRawData*>(1);
    ASSERT_TRUE(cdddGetSelectItemForDataTbl(data, &value, &name, &type, &icon));
    EXPECT_EQ(text(name), "Letter");
    EXPECT_EQ(type, DDM_TYPE_SHORT);
    ASSERT_NE(value, nullptr);
    WORD paper = 0;
    std::memcpy(&paper, value, 2);
    EXPECT_EQ(paper, 1);
    EXPECT_EQ(icon, nullptr);
    // The outputs are all optional; only the item data itself is required.
    EXPECT_TRUE(cdddGetSelectItemForDataTbl(data, nullptr, nullptr, nullptr, nullptr));
    // The function takes the address of the pointer in order to clear it. That makes a second free
    // harmless, while a missing address is refused.
    EXPECT_TRUE(cdddSelectItemDataFree(&data));
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(cdddSelectItemDataFree(&data)); // already none
    EXPECT_FALSE(cdddSelectItemDataFree(nullptr));
    EXPECT_FALSE(cdddGetSelectItemForDataTbl(nullptr, &value, &name, &type, &icon));

    // Item 0 is the setting's own record; an item beyond the list is not found.
    ASSERT_TRUE(cdddGetSelectItemData(handle.get(), 8, 0, &data, &error));
    EXPECT_EQ(text(data->name), "Paper Size");
    EXPECT_EQ(data->valueType, 0);
    cdddSelectItemDataFree(&data);
    // The list of setting 8 has five items, so 6 is the first index beyond its end.
    EXPECT_FALSE(cdddGetSelectItemData(handle.get(), 8, 6, &data, &error));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(error, CDDD_ERR_NOT_FOUND);
}

TEST_F(PrinterDescriptionTest, SearchingAnItemByItsValue) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    // Numbers are passed by address and must have the width of the setting's type, here two bytes.
    const WORD a3 = 8, unknown = 77;
    EXPECT_TRUE(cdddSearchItemData(handle.get(), 8, &a3));
    EXPECT_FALSE(cdddSearchItemData(handle.get(), 8, &unknown));
    // For a string setting the argument is the text itself and not the address of a pointer to it.
    // The setting decides how the untyped argument is read, so a wrong kind of argument would not
    // be noticed by the compiler.
    EXPECT_TRUE(cdddSearchItemData(handle.get(), 297, u"Confidential"));
    EXPECT_FALSE(cdddSearchItemData(handle.get(), 297, u"Secret"));
    EXPECT_TRUE(cdddSearchItemData(handle.get(), 259, nullptr)); // the model name
    EXPECT_FALSE(cdddSearchItemData(nullptr, 8, &a3));
}

// ---- Papers ---------------------------------------------------------------------------------

TEST_F(PrinterDescriptionTest, ThePaperThatAnItemStandsFor) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    const WORD letter = 1;
    WORD kind = 0, error = 9;
    // The lookup goes through two records: the value 1 selects the item "Letter" of setting 8, and
    // that item refers to the paper with id 1. The name below is therefore the paper's own
    // "LETTER" and not the label of the item.
    Paper* paper = cdddGetPaperSizeInfo(handle.get(), 8, &letter, &kind, &error);
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(kind, DDD_KIND_PAPER);
    EXPECT_EQ(paper->header.id, 1);
    EXPECT_EQ(text(paper->name), "LETTER"); // from the base file
    EXPECT_TRUE(cdddGetPaperSizeInfoFree(paper));
    EXPECT_FALSE(cdddGetPaperSizeInfoFree(nullptr));

    struct Case {
        WORD id;
        WORD value;
        WORD error;
    };
    // 265's item refers to a tray; 77 is no item of setting 8.
    for (const Case& c : {Case{265, 1, CDDD_ERR_FAILURE}, Case{8, 77, CDDD_ERR_NOT_FOUND}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cdddGetPaperSizeInfo(handle.get(), c.id, &c.value, &kind, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(cdddGetPaperSizeInfo(handle.get(), 8, nullptr, &kind, &error), nullptr); // the option itself
}

TEST_F(PrinterDescriptionTest, PaperSizesAndTheDefaultPaper) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    const WORD custom = 256;
    WORD lw = 0, ll = 0, uw = 0, ul = 0, error = 9;
    // The outputs come as lower width, lower length, upper width and upper length, in tenths of a
    // millimetre. This custom paper may be anything from 100 x 148 mm to 300 x 450 mm.
    ASSERT_TRUE(cdddGetPaperSize(handle.get(), 8, &custom, &lw, &ll, &uw, &ul, &error));
    EXPECT_EQ(std::vector<WORD>({lw, ll, uw, ul}), std::vector<WORD>({1000, 1480, 3000, 4500}));
    EXPECT_TRUE(cdddGetPaperSize(handle.get(), 8, &custom, nullptr, nullptr, nullptr, nullptr, &error));

    WORD width = 0, length = 0;
    // The default of setting 8 is the value 8, which leads to A3: 297 x 420 mm, again in tenths.
    ASSERT_TRUE(cdddGetDefaultPaperSize(handle.get(), 8, &width, &length, &error));
    EXPECT_EQ(width, 2970);
    EXPECT_EQ(length, 4200);
    Owned<WCHAR> name(cdddGetDefaultPaperName(handle.get(), 8, &error));
    EXPECT_EQ(text(name.get()), "A3");
    EXPECT_EQ(error, CDDD_ERR_NONE);

    // A setting whose default selects no paper.
    EXPECT_FALSE(cdddGetDefaultPaperSize(handle.get(), 16, &width, &length, &error));
    // Setting 7 has no option in this model, so the lookup ends before any paper is involved.
    EXPECT_EQ(cdddGetDefaultPaperName(handle.get(), 7, &error), nullptr);
    EXPECT_EQ(error, CDDD_ERR_NOT_FOUND);
}

TEST(PaperSizeTolerance, SideBySideOrCrossedWithinOneMillimetre) {
    struct Case {
        int w1, l1, w2, l2, same;
    };
    // Sizes are in tenths of a millimetre and a difference of exactly 10 still counts as the same.
    // In the first case a portrait paper meets a landscape one, so width is compared with length:
    // 2100 with 2105 and 2970 with 2975, both 5 apart. Sizes of zero get no special treatment.
    const Case cases[] = {
        {2100, 2970, 2975, 2105, 1}, // different orientations: crossed
        {2100, 2970, 2111, 2970, 0}, // same orientation, 11 apart
        {2100, 2970, 2110, 2980, 1}, // same orientation, 10 apart each
        {2970, 2100, 2960, 2090, 1}, // both landscape
        {2000, 2000, 2005, 1995, 1}, // a square first paper compares crossed
        {2000, 2000, 1990, 2011, 0}, {2100, 2970, 2100, 2970, 1},
        {2970, 2100, 2100, 2970, 1}, // the same paper turned
        {0, 0, 10, 10, 1},           {0, 0, 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "x" << c.l1 << " / " << c.w2 << "x" << c.l2);
        EXPECT_EQ(cdddIsSamePaperSize(c.w1, c.l1, c.w2, c.l2), c.same);
    }
}

TEST_F(PrinterDescriptionTest, SamePaperByIdSizeAndName) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    // The expected probe is compared field by field. Left empty, it demands that a failed search
    // clears the result.
    struct Case {
        const char* what;
        WORD mode;
        PaperSizeProbe probe;
        BOOL found;
        WORD error;
        PaperSizeProbe expected;
        const char* name;
    };
    // The name field of a probe is a pointer to writable characters, so a string literal cannot be
    // used directly. The arrays have to outlive the cases that point to them.
    WCHAR letterUpper[] = u"LETTER";
    WCHAR letterMixed[] = u"Letter";
    // The mode alone decides which field is searched. The last two cases carry the id and size of
    // A4 and still fail. A match returns the stored paper and not the probe: 2975 x 2105 finds A4
    // within 5 tenths and comes back as 2100 x 2970, upright.
    const Case cases[] = {
        {"id", CDDD_SAME_PAPER_ID, {11, 0, 0, nullptr}, TRUE, CDDD_ERR_NONE, {11, 1480, 2100, nullptr}, "A5"},
        {"size",
         CDDD_SAME_PAPER_SIZE,
         {0, 2105, 2975, nullptr},
         TRUE,
         CDDD_ERR_NONE,
         {9, 2100, 2970, nullptr},
         "A4"},
        {"size turned",
         CDDD_SAME_PAPER_SIZE,
         {0, 2975, 2105, nullptr},
         TRUE,
         CDDD_ERR_NONE,
         {9, 2100, 2970, nullptr},
         "A4"},
        {"name",
         CDDD_SAME_PAPER_NAME,
         {0, 0, 0, letterUpper},
         TRUE,
         CDDD_ERR_NONE,
         {1, 2159, 2794, nullptr},
         "LETTER"},
        {"name compared exactly",
         CDDD_SAME_PAPER_NAME,
         {0, 0, 0, letterMixed},
         FALSE,
         CDDD_ERR_NOT_FOUND,
         {},
         nullptr},
        {"no such id", CDDD_SAME_PAPER_ID, {77, 0, 0, nullptr}, FALSE, CDDD_ERR_NOT_FOUND, {}, nullptr},
        {"no such size",
         CDDD_SAME_PAPER_SIZE,
         {0, 100, 100, nullptr},
         FALSE,
         CDDD_ERR_NOT_FOUND,
         {},
         nullptr},
        {"name mode without name",
         CDDD_SAME_PAPER_NAME,
         {9, 2100, 2970, nullptr},
         FALSE,
         CDDD_ERR_FAILURE,
         {},
         nullptr},
        {"unknown mode", 4, {9, 2100, 2970, nullptr}, FALSE, CDDD_ERR_FAILURE, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sevens are no expected value of any case, so a field that the call leaves untouched
        // is noticed, also on failure.
        PaperSizeProbe result{7, 7, 7, nullptr};
        WORD error = 9;
        EXPECT_EQ(cdddSamePaper(handle.get(), 8, c.mode, &c.probe, &result, &error), c.found);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result.paperId, c.expected.paperId);
        EXPECT_EQ(result.width, c.expected.width);
        EXPECT_EQ(result.length, c.expected.length);
        if (c.name != nullptr)
            EXPECT_EQ(text(result.name), c.name);
        else
            EXPECT_EQ(result.name, nullptr);
        // The name of a match is released here. The call succeeds on the emptied result of a
        // failed search too, so callers need not distinguish the two.
        EXPECT_TRUE(cdddSamePaperFree(&result));
    }
    // A setting without a selection list, and missing arguments.
    PaperSizeProbe probe{9, 0, 0, nullptr}, result{};
    WORD error = 0;
    // The missing selection list is reported as a failure here, although cdddGetSelectItemInfo
    // reports the same setting as not found.
    EXPECT_FALSE(cdddSamePaper(handle.get(), 7, CDDD_SAME_PAPER_ID, &probe, &result, &error));
    EXPECT_EQ(error, CDDD_ERR_FAILURE);
    EXPECT_FALSE(cdddSamePaper(handle.get(), 8, CDDD_SAME_PAPER_ID, nullptr, &result, &error));
    EXPECT_FALSE(cdddSamePaper(handle.get(), 8, CDDD_SAME_PAPER_ID, &probe, nullptr, &error));
    EXPECT_FALSE(cdddSamePaperFree(nullptr));
}

TEST_F(PrinterDescriptionTest, SamePaperFailsOnAnItemThatIsNoPaper) {
    ModelOptions options;
    // An item after the papers that stands for a tray.
    options.extraItem =
        R"(, {"name": "Tray", "refCategory": 5, "refId": 1, "value": {"type": 2, "value": 500}})";
    makePrinter(options);
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    // No paper before the tray item has this name, so the search runs on until it reaches that
    // item.
    WCHAR name[] = u"B4";
    PaperSizeProbe probe{0, 0, 0, name}, result{};
    WORD error = 0;
    // The search does not skip an item that it cannot resolve to a paper. It stops with a failure,
    // so the caller is not told that the paper does not exist when the list was not searched to
    // its end.
    EXPECT_FALSE(cdddSamePaper(handle.get(), 8, CDDD_SAME_PAPER_NAME, &probe, &result, &error));
    EXPECT_EQ(error, CDDD_ERR_FAILURE);
    EXPECT_EQ(result.name, nullptr);
    // A match before that item is still found.
    WCHAR a5[] = u"A5";
    // A5 comes before the tray item. The search goes in list order and ends at the first match, so
    // the unsuitable item is never reached.
    probe.name = a5;
    EXPECT_TRUE(cdddSamePaper(handle.get(), 8, CDDD_SAME_PAPER_NAME, &probe, &result, &error));
    cdddSamePaperFree(&result);
}

TEST_F(PrinterDescriptionTest, PaperLookupsSurviveEveryFailingAllocation) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    WCHAR name[] = u"Custom";
    const PaperSizeProbe probe{0, 0, 0, name};
    bool lastFound = false;
    // As with the open, the limit must exceed the allocations of one round, here those of both
    // lookups together; the check after the loop notices when it does not.
    for (DWORD successes = 0; successes < 300; ++successes) {
        PaperSizeProbe result{};
        WORD error = 0;
        KavPlat_FailAllocations(successes, 1);
        const BOOL found = cdddSamePaper(handle.get(), 8, CDDD_SAME_PAPER_NAME, &probe, &result, &error);
        // The second lookup shares the allowance of the first, so in later rounds the failure
        // falls into this one. Its name may then be null, which is accepted; only its release
        // matters here.
        Owned<WCHAR> defaultName(cdddGetDefaultPaperName(handle.get(), 8, &error));
        KavPlat_FailAllocations(0, 0);
        lastFound = found;
        // A search under a failed allocation gives either the complete paper with its name or no
        // name at all, never a match with parts missing.
        if (found) {
            EXPECT_EQ(result.paperId, 256);
            EXPECT_EQ(text(result.name), "Custom");
        } else {
            EXPECT_EQ(result.name, nullptr);
        }
        // Called in every round, because an earlier success must not leak its name and an empty
        // result is accepted.
        cdddSamePaperFree(&result);
    }
    EXPECT_TRUE(lastFound);
}

// ---- Model facts ----------------------------------------------------------------------------

TEST_F(PrinterDescriptionTest, ModelFacts) {
    makePrinter();
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    WORD error = 9;
    Owned<WCHAR> model(cdddGetModelName(handle.get(), &error));
    EXPECT_EQ(text(model.get()), "AB-12 C/X");
    EXPECT_EQ(error, CDDD_ERR_NONE);
    EXPECT_EQ(cdddGetMaxCopies(handle.get()), 250);
    EXPECT_EQ(cdddGetICMVersion(handle.get()), 3);

    EXPECT_EQ(cdddGetModelName(nullptr, &error), nullptr);
    EXPECT_EQ(error, CDDD_ERR_FAILURE);
    // The answers for a null handle are not uniform: the copies give 0, while colour and ICM
    // version give 0xFFFF. A caller has to test for the value that belongs to the function.
    EXPECT_EQ(cdddGetMaxCopies(nullptr), 0);
    EXPECT_EQ(cdddGetPrinterColor(nullptr), 0xFFFF);
    EXPECT_EQ(cdddGetICMVersion(nullptr), 0xFFFF);
}

TEST_F(PrinterDescriptionTest, PrinterColourFromItemFive) {
    struct Case {
        int item;
        int color;
    };
    // Item 2 gives 2, the items 1 and 3 both give 1, and item 0 gives -1. That last value is not
    // the 0xFFFF returned for a null handle, so a caller that tests for one of them misses the
    // other.
    for (const Case& c : {Case{2, 2}, Case{1, 1}, Case{3, 1}, Case{0, -1}}) {
        SCOPED_TRACE(c.item);
        ModelOptions options;
        options.color = c.item;
        const std::u16string printer = u"Colour " + utf16(std::to_string(c.item));
        // Each round installs its own printer and model file, since all rounds share one machine
        // and a reused name could show the colour of an earlier round.
        makePrinter(options, printer, "COLOR" + std::to_string(c.item) + ".DDD");
        FinfoPtr handle = openDescription(printer);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(cdddGetPrinterColor(handle.get()), c.color);
    }
}

// ---- Spooler information blocks -------------------------------------------------------------

TEST_F(PrinterDescriptionTest, PrinterAndDriverInformationInBlocksOfTheirOwn) {
    makePrinter();
    PrinterHandle printer(openPrinter());
    ASSERT_NE(printer.h, nullptr);
    // The structure and the strings it points to lie in this one block, so it must be held as long
    // as any of the names is used.
    Owned<BYTE> info(MyGetPrinter(printer.h, 2));
    ASSERT_NE(info, nullptr);
    const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.get());
    EXPECT_EQ(text(printerInfo->pPrinterName), "Test Printer");
    // The driver bears the printer's name. The case without driver information depends on this
    // when it builds the registry path from the printer's name.
    EXPECT_EQ(text(printerInfo->pDriverName), "Test Printer");
    Owned<BYTE> level1(MyGetPrinter(printer.h, 1));
    ASSERT_NE(level1, nullptr);
    // The level decides the layout of the block, so the cast must match the number passed to the
    // call.
    EXPECT_EQ(text(reinterpret_cast<const PRINTER_INFO_1W*>(level1.get())->pName), "Test Printer");

    Owned<BYTE> driver(MyGetPrinterDriver(printer.h, 2));
    ASSERT_NE(driver, nullptr);
    // This is the path that cdddGetFileName returns for the same printer, the starting point for
    // opening its description.
    EXPECT_EQ(text(reinterpret_cast<const DRIVER_INFO_2W*>(driver.get())->pDataFile),
              utf8(KAVPLAT_DRIVER_DIRECTORY) + "PTEST.DDD");

    // Levels the spooler does not have, handles without printer, and no memory: NULL.
    EXPECT_EQ(MyGetPrinter(printer.h, 9), nullptr);
    EXPECT_EQ(MyGetPrinterDriver(printer.h, 1), nullptr);
    EXPECT_EQ(MyGetPrinter(nullptr, 2), nullptr);
    EXPECT_EQ(MyGetPrinterDriver(nullptr, 2), nullptr);
    // The very next allocation fails, so the call cannot get its block. The handle and the level
    // are valid, which leaves the lack of memory as the only cause of the null.
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(MyGetPrinterDriver(printer.h, 2), nullptr);
    KavPlat_FailAllocations(0, 0);
}

} // namespace
