// Description access: opening and closing pairs, freeing, header and printer
// information, records by category, and the queries by setting id on the sample models.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ddd_access_fixture.h"

namespace {

// AccessPair, AccessTest, BlockPtr, own, RecordPtr and text.
using namespace ddd_access_test;

// ---- opening and closing ----------------------------------------------------------

TEST_F(AccessTest, OpenRequiresADddExtensionInAnyCase) {
    // One compiled model supplies the bytes for each name in the table, so the contents are
    // identical and valid, and a refusal can come only from the name.
    compile(ddd_test::fullModel("0x1600"), "TEST.DDD");
    const std::string bytes = fileBytes("TEST.DDD");
    struct Case {
        const char* name;
        WORD error;
    };
    // The extension is what follows the last dot and must be exactly the three letters: A.DDD.BAK
    // is refused although .DDD occurs inside it, and TWO.DD and FOUR.DDDD are one letter short and
    // one letter long.
    const Case cases[] = {
        {"LOWER.ddd", DDD_OK},           {"MIXED.dDd", DDD_OK},      {"TWO.DD", DDD_ERR_ARGUMENT},
        {"FOUR.DDDD", DDD_ERR_ARGUMENT}, {"NONE", DDD_ERR_ARGUMENT}, {"DOT.", DDD_ERR_ARGUMENT},
        {"A.DDD.BAK", DDD_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putFileBytes(c.name, bytes);
        AccessPair pair;
        EXPECT_EQ(open(windowsPath(c.name), pair), c.error);
        // The open flag has to agree with the return value in both directions, so a refused name
        // must not leave a half-opened model context. The base context stays closed even on
        // success because this model names no base file.
        EXPECT_EQ(pair.model.open != FALSE, c.error == DDD_OK);
        EXPECT_FALSE(pair.base.open);
    }
}

TEST_F(AccessTest, OpenRefusesMissingArguments) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    // The contexts are zero-initialised so that open starts as FALSE. The EXPECT_FALSE checks
    // below then show that a refused call did not set it, where uninitialised contexts would make
    // them meaningless.
    DFileContext model{};
    DFileContext base{};
    EXPECT_EQ(ddd_OpenFile(nullptr, nullptr, &model, &base), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_OpenFile(path.c_str(), nullptr, nullptr, &base), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_OpenFile(path.c_str(), nullptr, &model, nullptr), DDD_ERR_ARGUMENT);
    // One context cannot serve as both model and base. This row passes two non-null pointers, so
    // it is the equality of the pointers that is refused and not a null argument.
    EXPECT_EQ(ddd_OpenFile(path.c_str(), nullptr, &model, &model), DDD_ERR_ARGUMENT);
    EXPECT_FALSE(model.open);
    // A well-formed name of a file that does not exist gives the same DDD_ERR_ARGUMENT as a null
    // argument, so callers cannot tell the two cases apart from the return value.
    EXPECT_EQ(ddd_OpenFile(windowsPath("ABSENT.DDD").c_str(), nullptr, &model, &base), DDD_ERR_ARGUMENT);
    EXPECT_FALSE(model.open);
}

TEST_F(AccessTest, OpenReadsTheBaseFileBesideTheModel) {
    AccessPair pair;
    // The second argument of fullModel names the base file. Opening the model then opens that file
    // too, without the caller passing its name.
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600", "BASE1.DDD")), pair), DDD_OK);
    EXPECT_TRUE(pair.model.open);
    ASSERT_TRUE(pair.base.open);
    // The base context points back to the model context and uses the same accel pointer. The two
    // contexts therefore belong together: they are opened as a pair and closed as a pair, and the
    // model context has to stay at its address while the base is open.
    EXPECT_EQ(pair.base.parent, &pair.model);
    EXPECT_EQ(pair.base.accel, pair.model.accel);
    EXPECT_EQ(pair.model.formatVersion, 0x1600u);
    EXPECT_EQ(pair.model.packedVersion, DFILE_PackVersion(1, 2, 3));
    EXPECT_EQ(pair.base.formatVersion, 0x1600u);
    // A record of the base file is reached through the model file's table.
    auto paper = own(nullptr);
    LPVOID record = nullptr;
    // Item number 0 asks for the record itself and not for one of its items. Paper 1 is stored in
    // the base file, and the result shows it: the record's context is the base context and its
    // fileSelector is 1, although the lookup started from the model.
    ASSERT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_PAPER, 1, 0, &record), DDD_OK);
    paper = own(record);
    EXPECT_EQ(paper->context, &pair.base);
    EXPECT_EQ(paper->fileSelector, 1);
    // The record holds a pointer to the base context, so it is released before the contexts are
    // closed.
    paper.reset();
    EXPECT_EQ(ddd_CloseFile(&pair.model, &pair.base), 0);
    EXPECT_FALSE(pair.model.open);
    EXPECT_FALSE(pair.base.open);
    // Closing a pair that is already closed answers 1 and not 0. Code that may close twice has to
    // accept that answer.
    EXPECT_EQ(ddd_CloseFile(&pair.model, &pair.base), 1);
}

TEST_F(AccessTest, ModelWithoutBaseOpensAloneAndClosesWithOne) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    EXPECT_TRUE(pair.model.open);
    EXPECT_FALSE(pair.base.open);
    // The base context was not open: its close answers 1.
    EXPECT_EQ(ddd_CloseFile(&pair.model, &pair.base), 1);
    // The answer 1 above does not mean that nothing happened: the model context was closed even
    // though the base context had nothing to close. Callers must not take 1 as a sign that the
    // model is still open.
    EXPECT_FALSE(pair.model.open);
    EXPECT_EQ(ddd_CloseFile(nullptr, nullptr), 1);
}

TEST_F(AccessTest, FailedOpenLeavesBothContextsClosed) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600", "GONE.DDD"));
    const std::string model = fileBytes("TEST.DDD");
    // TEST.DDD is overwritten in each turn of the loop below, so an untouched copy is kept under
    // another name for the step that needs a file which opens.
    putFileBytes("KEEP.DDD", model);
    // The header's base name, replaced in place.
    auto withBaseName = [&](const std::string& name) {
        std::string bytes = model;
        // The field is cleared first because memcpy copies the characters of the name without a
        // NUL. The zeros left behind them end the string, which holds as long as the name is
        // shorter than DDD_HEADER_BASE_SIZE; the longest name used here has 12 characters.
        std::memset(bytes.data() + DDD_HEADER_BASE_OFFSET, 0, DDD_HEADER_BASE_SIZE);
        std::memcpy(bytes.data() + DDD_HEADER_BASE_OFFSET, name.data(), name.size());
        return bytes;
    };
    // Files that the refused names would reach, so that only the name refuses them.
    writeHostFile(host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\GONE.DDD"), fileBytes("GONE.DDD"));
    std::filesystem::create_directories(hostFile("SUB"));
    writeHostFile(hostFile("SUB") + "/GONE.DDD", fileBytes("GONE.DDD"));
    struct Case {
        const char* what;
        std::string bytes;
        bool removeBase;
    };
    // The order of the rows matters. The first one removes GONE.DDD and nothing puts it back, so
    // the rows after it rely on the copies written to the other folders above.
    const Case cases[] = {
        {"missing base", model, true},
        {"base with a folder", withBaseName("SUB\\GONE.DDD"), false},
        {"base with a slash", withBaseName("SUB/GONE.DDD"), false},
        {"base going up", withBaseName("..\\GONE.DDD"), false},
        {"base with a drive", withBaseName("C:GONE.DDD"), false},
        {"unreadable model header", model.substr(0, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The path handed to open stays the same in each turn; the file behind it is what changes.
        putFileBytes("TEST.DDD", c.bytes);
        if (c.removeBase)
            std::filesystem::remove(hostFile("GONE.DDD"));
        AccessPair pair;
        // A context left open from an earlier use is closed by the failed open as well.
        ASSERT_EQ(DFILE_OpenFileX(nullptr, windowsPath("KEEP.DDD").c_str(), &pair.base, nullptr), DDD_OK);
        EXPECT_EQ(open(path, pair), DDD_ERR_ARGUMENT);
        EXPECT_FALSE(pair.model.open);
        EXPECT_FALSE(pair.base.open);
        // Besides the flag, the data pointer has to be null after a failed open, so nothing of the
        // refused file stays reachable through the context.
        EXPECT_EQ(pair.model.data, nullptr);
    }
}

TEST_F(AccessTest, LastOpenedFormatIsKeptProcessWide) {
    const std::u16string older = compile(ddd_test::fullModel("0x0400"), "OLD.DDD");
    const std::u16string newer = compile(ddd_test::fullModel("0x1000"), "NEW.DDD");
    {
        // Both pairs live in this inner scope so that they are open at the same time, and so that
        // they are gone when the process-wide value is read again below it.
        AccessPair a;
        ASSERT_EQ(open(older, a), DDD_OK);
        // The value follows the most recent successful open: 0x0400 after the older file, then
        // 0x1000 after the newer one, while the first pair is still open. Code that works on
        // several pairs therefore has to ask ddd_PairFormatVersion and not read this variable.
        EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x0400u);
        AccessPair b;
        ASSERT_EQ(open(newer, b), DDD_OK);
        EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x1000u);
        // Each pair gates by its own model file.
        EXPECT_EQ(ddd_PairFormatVersion(&a.model), 0x0400u);
        EXPECT_EQ(ddd_PairFormatVersion(&b.model), 0x1000u);
    }
    // Kept after the pairs are closed; a failed open does not change it.
    EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x1000u);
    AccessPair failed;
    EXPECT_NE(open(windowsPath("ABSENT.DDD"), failed), DDD_OK);
    EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x1000u);
    // A null context and a context that was not opened both give 0, which lies below the format
    // versions used here, so a comparison against a minimum version fails for them.
    EXPECT_EQ(ddd_PairFormatVersion(nullptr), 0u);
    EXPECT_EQ(ddd_PairFormatVersion(&failed.model), 0u);
}

// ---- freeing ------------------------------------------------------------------------

TEST_F(AccessTest, FreeByKind) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    auto read = [&](WORD category, WORD id) {
        LPVOID record = nullptr;
        // A lambda that returns a value cannot use the ASSERT macros, which return without one. A
        // failed read is recorded here and the null record is passed on to the caller.
        EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, category, id, 0, &record), DDD_OK);
        return record;
    };
    // Both forms of nothing to free answer 1: a null address of the pointer, and a valid address
    // that holds a null pointer.
    EXPECT_EQ(ddd_Free(nullptr, 0), 1);
    LPVOID none = nullptr;
    EXPECT_EQ(ddd_Free(&none, DDD_FREE_OWN_KIND), 1);

    // The record's own kind, given or taken from the record.
    LPVOID tray = read(DDD_KIND_TRAY, 1);
    EXPECT_EQ(ddd_Free(&tray, DDD_KIND_TRAY), 0);
    // ddd_Free takes the address of the pointer so that it can clear it after freeing. A second
    // call with the same variable then meets null and answers 1 instead of freeing the block
    // twice.
    EXPECT_EQ(tray, nullptr);
    LPVOID paper = read(DDD_KIND_PAPER, 9);
    EXPECT_EQ(ddd_Free(&paper, DDD_FREE_OWN_KIND), 0);
    EXPECT_EQ(paper, nullptr);

    // A record given another record kind is refused and stays with the caller.
    LPVOID font = read(DDD_KIND_FONT, 1);
    EXPECT_EQ(ddd_Free(&font, DDD_KIND_TRAY), 1);
    // The refused call must leave the pointer as it was, because the caller still owns the record
    // and frees it in the next line with the right kind.
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(ddd_Free(&font, DDD_KIND_FONT), 0);

    // Plain blocks: kind 0 (or any kind without a free function), and a block too
    // small to be a record when its kind is asked from the block itself.
    LPVOID block = qdlib_MemAlloc(4);
    EXPECT_EQ(ddd_Free(&block, DDD_FREE_BLOCK), 0);
    EXPECT_EQ(block, nullptr);
    block = qdlib_MemAlloc(2);
    EXPECT_EQ(ddd_Free(&block, DDD_FREE_OWN_KIND), 0);
    block = qdlib_MemAlloc(2);
    // A kind that has its own free function is refused for a block of two bytes, which cannot be
    // such a record. The block stays allocated, so the next call can free it with kind 2, which
    // has no free function and is treated as a plain block.
    EXPECT_EQ(ddd_Free(&block, DDD_KIND_PAPER), 1);
    EXPECT_EQ(ddd_Free(&block, 2), 0);

    // Sub-record kinds that callers hold on their own.
    GUIData* gui = nullptr;
    ASSERT_EQ(ddma_GetGUIData(&pair.model, &pair.base, 4097, 1, &gui), DDD_OK);
    // ddd_Free needs the address of an LPVOID, and a GUIData** does not convert to that. The copy
    // is what gets cleared, so gui keeps the old address after the call and must not be used
    // again.
    LPVOID guiRecord = gui;
    EXPECT_EQ(ddd_Free(&guiRecord, DDD_KIND_GUIDATA), 0);
}

// ---- header and printer information -------------------------------------------------

TEST_F(AccessTest, FileInfoOfBothFiles) {
    installSamples();
    AccessPair pair;
    ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), pair), DDD_OK);
    FileInfo* info = nullptr;
    ASSERT_EQ(ddd_GetFileInfo(&pair.model, &info), DDD_OK);
    // The owner takes the record before the first check, so it is freed on every way out of the
    // test. It also leaves info free to receive the record of the base file further down.
    RecordPtr<FileInfo> model(info);
    EXPECT_EQ(text(model->modelName), "KAV C3520");
    EXPECT_EQ(text(model->baseName), "KAVBASE.DDD");
    EXPECT_EQ(text(model->title), "KAV C3520 Colour Laser Printer");
    EXPECT_EQ(model->formatVersion, 0x1600u);
    // The sum checks both numbers at once: version 2.10 gives 2 * 10000 + 10 * 100 = 21000.
    EXPECT_EQ(model->major * 10000 + model->minor * 100, 21000);
    EXPECT_EQ(model->build, 415);
    ASSERT_EQ(ddd_GetFileInfo(&pair.base, &info), DDD_OK);
    RecordPtr<FileInfo> base(info);
    EXPECT_EQ(text(base->modelName), "KAV Family");
    // Each file reports the format version of its own header, 0x1000 here against 0x1600 for the
    // model. The format that gates a pair is the one of the model file, so this value must not be
    // used for that.
    EXPECT_EQ(base->formatVersion, 0x1000u);
    EXPECT_EQ(ddd_GetFileInfo(nullptr, &info), DDD_ERR_ARGUMENT);
    // A failed call clears the output pointer. Nothing leaks by that, since the record it pointed
    // to already belongs to base.
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(ddd_GetFileInfo(&pair.model, nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, PrinterInformationNumbers) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    DFileContext* m = &pair.model;
    // numOfItem: the table's count or the u16 in the file.
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 4), 1);
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 3), 2);
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 14), 3);
    // Item 28 has three strings and the second one is empty. The count includes the empty string,
    // so a loop up to this count meets a string that cannot be fetched.
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 28), 3);
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 35), 0);
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(m, 40), 0);
    // A null context, an item without elements and item 40 all answer 0, so the count alone does
    // not tell why there is nothing to read.
    EXPECT_EQ(ddd_GetPrinterInfo_numOfItem(nullptr, 4), 0);

    struct Case {
        WORD item;
        WORD size;
        WORD n;
        DWORD value; // the indirect form; 0 also for an error
        WORD error;  // of the ordered form
    };
    // The number n counts from 0, and an n at or past the count falls back to element 0 without an
    // error. Item 3 holds 7 and 8: n = 1 reads 8 and n = 2 reads 7 again. Item 14 starts with 1
    // and ends with 3: n = 2 reads 3, while n = 0xFFFF reads 1.
    const Case cases[] = {
        {4, 2, 0, 999, DDD_OK},
        {2, 4, 0, 0xFFFFFFFBu, DDD_OK}, // -5
        {6, 4, 0, 65536, DDD_OK},
        {5, 1, 0, 2, DDD_OK},
        {5, 4, 0, 2, DDD_OK}, // a wider buffer is zero-filled past the element
        {6, 2, 0, 0, DDD_OK}, // a narrower buffer takes the low bytes
        {3, 2, 1, 8, DDD_OK},
        {3, 2, 2, 7, DDD_OK},  // n at the count reads element 0
        {27, 2, 1, 1, DDD_OK}, // one element: n = 1 reads element 0
        {14, 1, 2, 3, DDD_OK},
        {14, 1, 0xFFFF, 1, DDD_OK},
        {12, 4, 0, 0x41, DDD_OK},
        {39, 4, 0, 12, DDD_OK},
        {35, 2, 0, 0, DDD_ERR_ARGUMENT}, // no elements
        {28, 2, 0, 0, DDD_ERR_ARGUMENT}, // strings have no fixed elements
        {19, 2, 0, 0, DDD_ERR_ARGUMENT},
        {40, 2, 0, 0, DDD_ERR_ARGUMENT},
        {4, 0, 0, 0, DDD_ERR_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " size " << c.size << " n " << c.n);
        BYTE buffer[8];
        // The buffer is larger than the largest size in the table and filled with a pattern, so
        // the byte just behind the element still lies inside it and shows whether the call wrote
        // too far.
        std::memset(buffer, 0xCC, sizeof buffer);
        EXPECT_EQ(ddd_GetPrinterInfo_orderedItem(m, c.item, c.size, c.n, buffer), c.error);
        if (c.error == DDD_OK) {
            DWORD got = 0;
            std::memcpy(&got, buffer, c.size < 4 ? c.size : 4);
            // The expected value is cut to the bytes that fit: size 2 gives the mask 0xFFFF, so
            // 65536 becomes 0. Size 4 takes the value whole, because shifting a 32-bit 1 by 32 is
            // undefined in C++.
            EXPECT_EQ(got, c.size < 4 ? c.value & ((1u << (8 * c.size)) - 1) : c.value);
            EXPECT_EQ(buffer[c.size], 0xCC) << "wrote past the element size";
        }
        // The indirect form returns the element in a DWORD and so has room for at most four bytes.
        // The sizes 0 and 5, just outside that range, are checked after the loop.
        if (c.size >= 1 && c.size <= 4) {
            EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(m, c.item, c.size, c.n), c.value);
        }
    }
    DWORD out = 0;
    EXPECT_EQ(ddd_GetPrinterInfo_orderedItem(nullptr, 4, 2, 0, &out), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetPrinterInfo_orderedItem(m, 4, 2, 0, nullptr), DDD_ERR_ARGUMENT);
    // Item 6 holds 65536, so a result of 0 for the sizes 5 and 0 can come only from the refusal.
    // The indirect form has no error code, and an element that is really 0 looks the same to the
    // caller.
    EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(m, 6, 5, 0), 0u);
    EXPECT_EQ(ddd_GetPrinterInfo_orderedItem_Indirect(m, 6, 0, 0), 0u);
}

TEST_F(AccessTest, PrinterInformationAllItems) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    WORD count = 99;
    LPVOID block = nullptr;
    ASSERT_EQ(ddd_GetPrinterInfo_allItems(&pair.model, 34, 2, &count, &block), DDD_OK);
    BlockPtr<WORD> ids(static_cast<WORD*>(block));
    ASSERT_EQ(count, 2);
    // The block is exactly the elements and nothing more: two elements of the requested two bytes
    // make 4. Its length is therefore count times the requested size.
    EXPECT_EQ(qdlib_MemSize(block), 4u);
    EXPECT_EQ(ids.get()[0], 9);
    EXPECT_EQ(ids.get()[1], 1);
    // Elements widened to the caller's size.
    ASSERT_EQ(ddd_GetPrinterInfo_allItems(&pair.model, 14, 4, &count, &block), DDD_OK);
    // The first block already belongs to ids, so block could be reused for this call. Here the
    // requested size is 4, and the three elements have to be read as DWORDs whatever their size in
    // the file.
    BlockPtr<DWORD> wide(static_cast<DWORD*>(block));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(wide.get()[0], 1u);
    EXPECT_EQ(wide.get()[2], 3u);
    // In contrast to reading one element, where the error leaves no count, asking for the whole
    // list reports failure three ways: the error code, a count of 0 and a null block. Item 35 has
    // no elements and item 28 holds strings.
    for (WORD item : {WORD(35), WORD(28), WORD(40)}) {
        SCOPED_TRACE(item);
        count = 7;
        // The output starts with an address that is not from the heap, so the check for null below
        // proves that the failed call wrote to it.
        block = &count;
        EXPECT_EQ(ddd_GetPrinterInfo_allItems(&pair.model, item, 2, &count, &block), DDD_ERR_ARGUMENT);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(block, nullptr);
    }
    EXPECT_EQ(ddd_GetPrinterInfo_allItems(&pair.model, 34, 2, nullptr, &block), DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, PrinterInformationStrings) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    struct Case {
        WORD item;
        WORD n;
        const char* expected; // nullptr: error 1
    };
    // Strings do not fall back to element 0 as numbers do: n = 3 and n = 0xFFFF are errors for the
    // three strings of item 28. The empty string at n = 1 is an error as well, although it is
    // counted, so it cannot be told from an absent one.
    const Case cases[] = {
        {28, 0, "Form A"},       {28, 1, nullptr}, // a string of length 0
        {28, 2, "Form C"},       {28, 3, nullptr}, {28, 0xFFFF, nullptr}, {13, 0, "Unused"},
        {19, 0, "kavrodhm.dll"}, {19, 1, nullptr}, {18, 0, nullptr}, // absent item: length 0
        {36, 1, "adc1.cfg"},     {4, 0, nullptr},                    // not an item of strings
        {40, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " n " << c.n);
        // The pointer starts as the address of a local object. If a failing call did not clear it,
        // the owner below would try to free that address, so clearing the output on error is part
        // of what callers rely on.
        LPWSTR s = reinterpret_cast<LPWSTR>(&pair);
        const WORD error = ddd_GetPrinterInfo_orderedString(&pair.model, c.item, c.n, &s);
        BlockPtr<WCHAR> owned(s);
        EXPECT_EQ(error, c.expected != nullptr ? DDD_OK : DDD_ERR_ARGUMENT);
        EXPECT_EQ(text(s), c.expected != nullptr ? c.expected : "<none>");
        // This form returns the string itself and null for an error. It allocates its own block on
        // each call, which is why the result needs an owner separate from the one above.
        BlockPtr<WCHAR> indirect(ddd_GetPrinterInfo_orderedString_Indirect(&pair.model, c.item, c.n));
        EXPECT_EQ(text(indirect.get()), text(s));
    }
    EXPECT_EQ(ddd_GetPrinterInfo_orderedString(&pair.model, 28, 0, nullptr), DDD_ERR_ARGUMENT);
    LPWSTR s = nullptr;
    EXPECT_EQ(ddd_GetPrinterInfo_orderedString(nullptr, 28, 0, &s), DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, PrinterInformationStringThatDecodesEmpty) {
    // A stored string of just its NUL has a length but no text.
    std::string source = ddd_test::fullModel("0x1600");
    // The text from the key 13 to the closing quote of its value is 14 characters long, so the
    // whole entry is replaced. If the source model is reworded, find returns npos and replace
    // throws std::out_of_range, which fails the test instead of leaving it without effect.
    source.replace(source.find("\"13\": \"Unused\""), 14, R"("13": {"hex": "01 00 ff"})");
    AccessPair pair;
    ASSERT_EQ(open(compile(source), pair), DDD_OK);
    LPWSTR s = nullptr;
    // The check on the stored length alone would let this string through. The result is judged
    // after decoding too, so callers get either text or an error and not an empty string.
    EXPECT_EQ(ddd_GetPrinterInfo_orderedString(&pair.model, 13, 0, &s), DDD_ERR_ARGUMENT);
    EXPECT_EQ(s, nullptr);
}

// The number in each name that the test expects is the library kind that returns it. Kinds 0 to 5
// read items 17 to 22. Kinds 6 to 11 read strings 0 to 5 of item 36, and kinds 14 and 15 read its
// strings 6 and 7. The ninth string, x16, is there to show that kind 16 does not reach it.
constexpr const char* kLibraryModel = R"json({
  "header": {"title": "Libraries", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "Libs"},
  "printerInfo": {
    "17": "lib0.dll", "18": "lib1.dat", "19": "lib2.dll", "20": "lib3.dll", "21": "lib4.dll",
    "22": "lib5.dll", "30": "SOFTWARE\\Machine\\Root\\", "33": "Software\\User\\Root\\",
    "36": ["adc6.dll", "adc7.cfg", "adc8.cfg", "x9", "x10", "x11", "x14", "x15", "x16"]
  }
})json";

TEST_F(AccessTest, LibraryNamesByKind) {
    AccessPair pair;
    ASSERT_EQ(open(compile(kLibraryModel), pair), DDD_OK);
    // The position in this array is the kind. Kinds 12 and 13 have no name and take no string of
    // item 36, so from kind 14 on the string number is the kind less 8 and not less 6: kind 14
    // reads string 6.
    const char* expected[] = {
        "lib0.dll", "lib1.dat", "lib2.dll", "lib3.dll", "lib4.dll", "lib5.dll",
        "adc6.dll", "adc7.cfg", "adc8.cfg", "x9",       "x10",      "x11",
        nullptr,    nullptr,    "x14",      "x15",      nullptr,    nullptr,
    };
    for (WORD kind = 0; kind < 18; ++kind) {
        SCOPED_TRACE(kind);
        LPWSTR name = reinterpret_cast<LPWSTR>(&pair);
        const WORD error = ddd_GetDLLName(&pair.model, kind, &name);
        BlockPtr<WCHAR> owned(name);
        EXPECT_EQ(error, expected[kind] != nullptr ? DDD_OK : DDD_ERR_ARGUMENT);
        EXPECT_EQ(text(name), expected[kind] != nullptr ? expected[kind] : "<none>");
    }
    EXPECT_EQ(ddd_GetDLLName(&pair.model, 2, nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, LibraryNamesAndRegistryRootsOfTheSampleModels) {
    installSamples();
    AccessPair colour;
    ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), colour), DDD_OK);
    AccessPair fax;
    ASSERT_EQ(open(windowsPath("KAVF200.DDD"), fax), DDD_OK);
    auto name = [](DFileContext* context, WORD kind) {
        LPWSTR s = nullptr;
        ddd_GetDLLName(context, kind, &s);
        BlockPtr<WCHAR> owned(s);
        return text(s);
    };
    EXPECT_EQ(name(&colour.model, DDD_DLL_COLOR_DATA), "kavvuq.dat");
    EXPECT_EQ(name(&colour.model, DDD_DLL_SPOOLER), "kavrodhm.dll");
    EXPECT_EQ(name(&colour.model, DDD_DLL_DOCUMENT_HOUSE), "kavdhous.dll");
    EXPECT_EQ(name(&colour.model, DDD_DLL_COLOR_ENGINE), "kavvuq.dll");
    EXPECT_EQ(name(&colour.model, DDD_DLL_COMPRESSION), "kavqdcmp.dll");
    EXPECT_EQ(name(&colour.model, DDD_DLL_DEVICE_CONFIG), "kavadc.dll");
    EXPECT_EQ(name(&colour.model, DDD_DLL_DEVICE_CONFIG_FILE1), "kavadc1.cfg");
    EXPECT_EQ(name(&colour.model, DDD_DLL_DEVICE_CONFIG_FILE2), "kavadc2.cfg");
    // Kind 9 reads string 3 of item 36, which this model does not supply, so a kind that is valid
    // in itself still gives an error when its string is absent.
    EXPECT_EQ(name(&colour.model, 9), "<none>");
    EXPECT_EQ(name(&colour.model, DDD_DLL_UNUSED), "<none>");
    // The fax model has no colour engine and no device configuration.
    EXPECT_EQ(name(&fax.model, DDD_DLL_COLOR_ENGINE), "<none>");
    EXPECT_EQ(name(&fax.model, DDD_DLL_DEVICE_CONFIG), "<none>");
    EXPECT_EQ(name(&fax.model, DDD_DLL_COMPRESSION), "kavqdcmp.dll");

    // The pointer starts as the context's address, and as with the other string queries a failing
    // call has to replace it by null before the owner takes it.
    auto root = [](DFileContext* context, WORD kind, WORD expectedError) {
        LPWSTR s = reinterpret_cast<LPWSTR>(context);
        EXPECT_EQ(ddd_GetRegistry(context, kind, &s), expectedError) << kind;
        BlockPtr<WCHAR> owned(s);
        return text(s);
    };
    EXPECT_EQ(root(&colour.model, DDD_REGISTRY_MACHINE, DDD_OK),
              "SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\");
    EXPECT_EQ(root(&colour.model, DDD_REGISTRY_USER, DDD_OK), "Software\\Solvi Dalmor\\KAV Printer Driver\\");
    // Just two kinds of registry root exist. The next number and the largest WORD are both
    // refused, so the kind is not used as an unchecked index.
    EXPECT_EQ(root(&colour.model, 2, DDD_ERR_ARGUMENT), "<none>");
    EXPECT_EQ(root(&colour.model, 0xFFFF, DDD_ERR_ARGUMENT), "<none>");
    EXPECT_EQ(ddd_GetRegistry(&colour.model, 0, nullptr), DDD_ERR_ARGUMENT);
    // A model without the items.
    AccessPair bare;
    ASSERT_EQ(open(compile(R"({"header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600",
                                          "model": "Bare"}})"),
                   bare),
              DDD_OK);
    EXPECT_EQ(root(&bare.model, DDD_REGISTRY_MACHINE, DDD_ERR_ARGUMENT), "<none>");
    EXPECT_EQ(name(&bare.model, DDD_DLL_SPOOLER), "<none>");
}

TEST_F(AccessTest, LogoBitmapIsTheImageNamedByItemOne) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    WORD first = 0;
    WORD second = 0;
    // The caller owns the returned block and frees it as a plain block. The two numbers come back
    // beside it, and they come from the image record and not from the bytes of the bitmap.
    BlockPtr<BYTE> bitmap(ddd_GetPrinterLogoBitmap(&pair.model, &pair.base, &first, &second));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(qdlib_MemSize(bitmap.get()), 6u);
    // Both strings are built with an explicit length of 6, since the bytes contain NULs and a
    // comparison as C strings would stop after the first byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap.get()), 6),
              std::string("\x28\0\0\0\x01\x02", 6));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 4);

    // Item 1 naming an image that does not exist.
    std::string source = ddd_test::fullModel("0x1600");
    // Seven characters cover the key, its value and the comma. Item 1 then names image 7, which
    // the model does not have.
    source.replace(source.find("\"1\": 1,"), 7, "\"1\": 7,");
    // Position 1 is just behind the opening brace, so this becomes the first member of the JSON
    // object. The compiler needs the flag to accept a model whose item 1 refers to no image.
    source.insert(1, "\"allowMissingRefs\": true,");
    AccessPair other;
    ASSERT_EQ(open(compile(source, "OTHER.DDD"), other), DDD_OK);
    // Starting from 9 shows that the failed call sets both numbers to 0 and does not just leave
    // them alone.
    first = second = 9;
    EXPECT_EQ(ddd_GetPrinterLogoBitmap(&other.model, &other.base, &first, &second), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(ddd_GetPrinterLogoBitmap(nullptr, nullptr, &first, &second), nullptr);
}

// ---- records by category --------------------------------------------------------------

TEST_F(AccessTest, RecordsByIndexAndId) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600", "B.DDD")), pair), DDD_OK);
    // The count covers the pair and not just the model file: of the two papers, one is held by the
    // model file and one by the base file. An index up to this count is valid for
    // ddd_GetDataByIndexX.
    EXPECT_EQ(ddd_GetNumOfData(&pair.model, DDD_KIND_PAPER), 2);
    EXPECT_EQ(ddd_GetNumOfData(&pair.model, DDD_KIND_SIZEDATA), 4);
    EXPECT_EQ(ddd_GetNumOfData(&pair.model, DDD_KIND_DOCUMENT_OPTION_ITEM), 3);
    EXPECT_EQ(ddd_GetNumOfData(&pair.model, DDD_KIND_FILEINFO), 0);
    EXPECT_EQ(ddd_GetNumOfData(&pair.model, 99), 0);
    EXPECT_EQ(ddd_GetNumOfData(nullptr, DDD_KIND_PAPER), 0);

    struct Case {
        WORD category;
        WORD n;
        WORD error;
        WORD id;
        WORD selector;
    };
    // The index counts from 1. With two papers, 0 is a wrong argument while 3 is not found, so a
    // loop can run until DDD_ERR_NOT_FOUND. The records keep the order of the table, which is why
    // paper 9 comes before paper 1.
    const Case byIndex[] = {
        {DDD_KIND_PAPER, 1, DDD_OK, 9, DFILE_MODEL_FILE},
        {DDD_KIND_PAPER, 2, DDD_OK, 1, 1}, // held by the base file
        {DDD_KIND_PAPER, 3, DDD_ERR_NOT_FOUND, 0, 0},
        {DDD_KIND_PAPER, 0, DDD_ERR_ARGUMENT, 0, 0},
        {DDD_KIND_TRAY2, 1, DDD_OK, 2, DFILE_MODEL_FILE},
        {DDD_KIND_FILEINFO, 1, DDD_ERR_NOT_FOUND, 0, 0},
    };
    for (const Case& c : byIndex) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << " index " << c.n);
        // The start value is the address of a local object, which own would try to free if a
        // failing call left it in place.
        LPVOID record = &pair;
        EXPECT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, &pair.model, &pair.base, c.category, c.n, &record),
                  c.error);
        auto r = own(record);
        if (c.error != DDD_OK) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, c.category);
        EXPECT_EQ(r->id, c.id);
        EXPECT_EQ(r->fileSelector, c.selector);
    }

    // By id; with an item number, item n of the option.
    LPVOID record = nullptr;
    ASSERT_EQ(
        ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_DOCUMENT_OPTION, 8, 2, &record),
        DDD_OK);
    auto item = own(record);
    EXPECT_EQ(item->kind, DDD_KIND_DOCUMENT_OPTION_ITEM);
    EXPECT_EQ(text(ddd_GetNameFromData(item.get())), "Letter");
    // The option has three items, so item 4 is not found. The block that record pointed to before
    // belongs to item and outlives the change of the pointer.
    EXPECT_EQ(
        ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_DOCUMENT_OPTION, 8, 4, &record),
        DDD_ERR_NOT_FOUND);
    // An item number for a kind that has no items is a wrong argument, even though paper 9 exists.
    // An id that does not exist, with item number 0, is reported as not found instead.
    EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_PAPER, 9, 1, &record),
              DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_PAPER, 77, 0, &record),
              DDD_ERR_NOT_FOUND);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, nullptr, &pair.base, DDD_KIND_PAPER, 9, 0, &record),
              DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_PAPER, 1, nullptr),
              DDD_ERR_ARGUMENT);

    // Flags 0 read the head only.
    ASSERT_EQ(ddd_GetDataByIDX(DDD_READ_HEAD_ONLY, &pair.model, &pair.base, DDD_KIND_IMAGE, 1, 0, &record),
              DDD_OK);
    RecordPtr<Image> head(static_cast<Image*>(record));
    // The head-only read still returns a complete structure that has to be freed like any other;
    // what it leaves out is the data behind its pointers. Code that reads with this flag has to
    // expect null there.
    EXPECT_EQ(head->bitmap, nullptr);
    ASSERT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_IMAGE, 1, &record), DDD_OK);
    RecordPtr<Image> whole(static_cast<Image*>(record));
    EXPECT_NE(whole->bitmap, nullptr);
}

TEST_F(AccessTest, OptionItemsByPositionAndDefault) {
    AccessPair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    RecordPtr<Option> duplex = get<Option>(pair, DDD_KIND_DEVICE_OPTION, 4097);
    ASSERT_NE(duplex, nullptr);
    struct Case {
        BOOL useDefault;
        WORD n;
        WORD error;
        const char* name;
    };
    // Items count from 1. Asking for the default makes n irrelevant, so n = 0 succeeds there,
    // while the same n without the default is a wrong argument.
    const Case cases[] = {
        {FALSE, 1, DDD_OK, "Absent"},           {FALSE, 2, DDD_OK, "Present"},
        {TRUE, 0, DDD_OK, "Present"}, // default item 2
        {TRUE, 1, DDD_OK, "Present"}, // n is not used for the default
        {FALSE, 3, DDD_ERR_NOT_FOUND, nullptr}, {FALSE, 0, DDD_ERR_ARGUMENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.useDefault << " n " << c.n);
        // Both outputs start with values the call would not produce, so the failing rows prove
        // that the kind is set to 0 and the record to null.
        WORD kind = 77;
        LPVOID record = &kind;
        EXPECT_EQ(ddd_GetItemDataByIndexX(DDD_READ_ALL, c.useDefault, &pair.model, &pair.base, duplex.get(),
                                          c.n, &kind, &record),
                  c.error);
        auto item = own(record);
        if (c.name == nullptr) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(kind, 0);
            continue;
        }
        EXPECT_EQ(kind, DDD_KIND_DEVICE_OPTION_ITEM);
        EXPECT_EQ(text(ddd_GetNameFromData(item.get())), c.name);
    }
    // Not an option.
    RecordPtr<Tray> tray = get<Tray>(pair, DDD_KIND_TRAY, 1);
    WORD kind = 0;
    LPVOID record = nullptr;
    EXPECT_EQ(
        ddd_GetItemDataByIndexX(DDD_READ_ALL, FALSE, &pair.model, &pair.base, tray.get(), 1, &kind, &record),
        DDD_ERR_ARGUMENT);
    EXPECT_EQ(
        ddd_GetItemDataByIndexX(DDD_READ_ALL, FALSE, &pair.model, &pair.base, nullptr, 1, &kind, &record),
        DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, DefaultItemNumberOutsideTheList) {
    AccessPair pair;
    // Default item numbers count from 1, so with a single item the number 0 lies before the list
    // and 3 lies behind it, while option 604 has no items at all. The flag at the top lets such a
    // model compile.
    ASSERT_EQ(open(compile(R"json({"allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "D"},
      "records": {"documentOption": [
        {"id": 602, "name": "Zero", "defaultItem": 0, "items": [{"name": "A", "value": {"type": 3, "value": 1}}]},
        {"id": 603, "name": "Beyond", "defaultItem": 3, "items": [{"name": "B", "value": {"type": 3, "value": 2}}]},
        {"id": 604, "name": "Empty"}]}})json"),
                   pair),
              DDD_OK);
    for (WORD id : {WORD(602), WORD(603), WORD(604)}) {
        SCOPED_TRACE(id);
        LPVOID option = nullptr;
        ASSERT_EQ(
            ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, DDD_KIND_DOCUMENT_OPTION, id, 0, &option),
            DDD_OK);
        auto o = own(option);
        LPVOID item = nullptr;
        // The output for the kind may be null when the caller does not need it. The error differs
        // from the one below: the item lookup says not found, and the lookup of the default value
        // turns the same situation into a wrong argument.
        EXPECT_EQ(
            ddd_GetItemDataByIndexX(DDD_READ_ALL, TRUE, &pair.model, &pair.base, option, 0, nullptr, &item),
            DDD_ERR_NOT_FOUND);
        // The default value of such a setting: error 1.
        LPVOID value = nullptr;
        WORD type = 0;
        EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, id, &value, &type), DDD_ERR_ARGUMENT);
        EXPECT_EQ(value, nullptr);
    }
}

// ---- setting ids ------------------------------------------------------------------------

TEST(DddAccessIds, SettingIdToCategory) {
    struct Case {
        WORD setting;
        bool withItem; // an item id 77 given
        WORD category;
        WORD recordId;
    };
    // Several settings share one record: 275 and 277 lead to option 274, 279 and 281 to 278, and
    // 283 and 285 to 282. The device options end at 4362, and 4129 is an exception inside their
    // range that goes to category 4. For 32769, 32770, 32771 and 32779 the record id is the item
    // given, or 0 without one; elsewhere the item has no influence.
    const Case cases[] = {
        {4129, false, 4, 4129}, {4097, false, 3, 4097},     {4100, false, 3, 4100}, {4128, false, 3, 4128},
        {4130, false, 3, 4130}, {4362, false, 3, 4362},     {4363, false, 4, 4363}, {4096, false, 4, 4096},
        {1, false, 1, 1},       {259, false, 1, 259},       {259, true, 1, 259},    {274, false, 4, 274},
        {275, false, 4, 274},   {277, false, 4, 274},       {278, false, 4, 278},   {279, false, 4, 278},
        {281, true, 4, 278},    {282, false, 4, 282},       {283, false, 4, 282},   {285, false, 4, 282},
        {273, false, 4, 273},   {286, false, 4, 286},       {32769, false, 10, 0},  {32769, true, 10, 77},
        {32770, false, 5, 0},   {32770, true, 5, 77},       {32771, true, 6, 77},   {32779, false, 19, 0},
        {32779, true, 19, 77},  {32772, true, 4, 32772},    {5, false, 4, 5},       {8, true, 4, 8},
        {0, false, 4, 0},       {0xFFFF, false, 4, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << (c.withItem ? " with item" : ""));
        const WORD item = 77;
        // The fill value is no valid category or id, so a row passes only if the call wrote both
        // outputs.
        WORD category = 0xAAAA;
        WORD recordId = 0xAAAA;
        EXPECT_EQ(DDMIDtoCategory(c.setting, c.withItem ? &item : nullptr, &category, &recordId), DDD_OK);
        EXPECT_EQ(category, c.category);
        EXPECT_EQ(recordId, c.recordId);
    }
    // Both outputs are optional, so a caller can ask for one of them or for neither.
    EXPECT_EQ(DDMIDtoCategory(8, nullptr, nullptr, nullptr), DDD_OK);
    // A one-byte value (type 8) of a setting that names no record is not read past.
    const BYTE oneByte = 2;
    WORD category = 0;
    EXPECT_EQ(DDMIDtoCategory(270, &oneByte, &category, nullptr), DDD_OK);
    EXPECT_EQ(category, 4);
}

TEST(DddAccessIds, DeviceOptionBits) {
    struct Case {
        WORD setting;
        DWORD bit;
    };
    // Two ranges of 32 settings share the same 32 bits: 4097 + k and 4129 + k both take bit k. For
    // example 4103 - 4097 = 6 and 4135 - 4129 = 6, so both give 1 << 6. Settings outside the
    // ranges give 0, which means no bit.
    const Case cases[] = {
        {4096, 0},       {4097, 1},        {4103, 1u << 6}, {4128, 1u << 31}, {4129, 1},
        {4135, 1u << 6}, {4160, 1u << 31}, {4161, 0},       {4362, 0},        {8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(optionID2optionFlag(c.setting), c.bit) << c.setting;
}

TEST_F(AccessTest, DefaultDeviceOptionsOfItemTwelve) {
    installSamples();
    AccessPair pair;
    ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), pair), DDD_OK);
    // Item 12 is 0x870: bits 4-6 (finisher 4101, punch unit 4102, duplex unit 4103) and 11
    // (hard disk 4108); the paper feeder 4105 is not installed by default.
    struct Case {
        WORD setting;
        WORD answer;
    };
    // The answer is reversed from what the name suggests: 0 means that the option is installed by
    // default and 1 that it is not. For example 4101 - 4097 = 4, bit 4 of 0x870 is set, and the
    // answer is 0.
    const Case cases[] = {
        {4097, 1},
        {4099, 1},
        {4100, 1},
        {4101, 0},
        {4102, 0},
        {4103, 0},
        {4105, 1},
        {4108, 0},
        {4135, 0},
        {4133, 0},
        {4140, 0}, // 4129 + k takes bit k: the bit of 4103, 4101,
                   // 4108
        {4129, 1},
        {4130, 1},
        {4161, 1}, // beyond 4160: no bit
        {4362, 1},
        {4096, 1},
        {4363, 1},
        {8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ddma_IsDefaultOption(&pair.model, &pair.base, c.setting), c.answer) << c.setting;
    // Without contexts the answer is 1, the same as for an option that is not installed, so a
    // caller cannot detect the error from it.
    EXPECT_EQ(ddma_IsDefaultOption(nullptr, nullptr, 4097), 1);
}

// ---- records by setting id on the sample model ---------------------------------------

class SampleModelTest : public AccessTest {
protected:
    // The fixture's own SetUp runs first because the samples are installed into what it prepares.
    // If the open fails, the ASSERT is a fatal failure in SetUp, and googletest then skips the
    // test body, so the tests can use the pair without checking it.
    void SetUp() override {
        AccessTest::SetUp();
        installSamples();
        ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), pair_), DDD_OK);
    }
    void TearDown() override {
        // The pair is a member and would be destroyed only after TearDown has returned. It is
        // closed here so that its files are no longer in use when the fixture's TearDown runs.
        ddd_CloseFile(&pair_.model, &pair_.base);
        AccessTest::TearDown();
    }
    DFileContext* model() { return &pair_.model; }
    DFileContext* base() { return &pair_.base; }

    AccessPair pair_;
};

TEST_F(SampleModelTest, RecordOfASetting) {
    struct Case {
        WORD setting;
        bool withValue;
        DWORD value; // the current value (or item id), as its slot holds it
        WORD error;
        WORD kind;
        WORD id;
        const char* name;
    };
    // Without a value the result is the option itself (kind 3 or 4); with a value it is the item
    // that carries this value (kind 13 or 14). For 32769, 32770 and 32779 the value is a record
    // id: paper 9 is found and paper 4 is not. An id of 0 in a row means that the id is not
    // checked.
    const Case cases[] = {
        {8, false, 0, DDD_OK, 4, 8, "Paper Size"},
        {8, true, 5, DDD_OK, 14, 0, "Legal"},
        {8, true, 99, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {16, true, 3, DDD_OK, 14, 0, "Short Edge"},
        {4103, true, 1, DDD_OK, 13, 0, "Installed"},
        {4103, false, 0, DDD_OK, 3, 4103, "Duplex Unit"},
        {4355, true, 3, DDD_OK, 13, 0, "1024 MB"},
        {270, true, 0x0201, DDD_OK, 14, 0, "Black and White"}, // one byte compared
        {24, true, 260, DDD_OK, 14, 0, "Transparency"},
        {32769, true, 9, DDD_OK, 10, 9, "A4"},
        {32769, true, 4, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {32770, true, 3, DDD_OK, 5, 3, "Tray 2"},
        {32779, true, 2, DDD_OK, 19, 2, nullptr},
        {4200, false, 0, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {4200, true, 1, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " value " << c.value);
        WORD kind = 0xAAAA;
        LPVOID record = &kind;
        // The value is passed by address and without a size; the type of the item decides how many
        // bytes are compared. For setting 270 that is one byte, so of 0x0201 just the low byte 1
        // counts on this little-endian platform and the item with value 1 is found.
        EXPECT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), base(), c.setting, c.withValue ? &c.value : nullptr,
                                &kind, &record),
                  c.error);
        auto r = own(record);
        EXPECT_EQ(kind, c.kind);
        if (c.error != DDD_OK) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, c.kind);
        if (c.id != 0) {
            EXPECT_EQ(r->id, c.id);
        }
        if (c.name != nullptr) {
            EXPECT_EQ(text(ddd_GetNameFromData(r.get())), c.name);
        }
    }
}

TEST_F(SampleModelTest, ModelNameStandsInForTheHeaderSettings) {
    for (WORD setting : {WORD(1), WORD(259)}) {
        SCOPED_TRACE(setting);
        WORD kind = 0xAAAA;
        LPVOID record = nullptr;
        ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), base(), setting, nullptr, &kind, &record), DDD_OK);
        // For these settings the result is a plain string and not a record, so it has no record
        // head. It must go to an owner for blocks, because own expects a record.
        BlockPtr<WCHAR> name(static_cast<LPWSTR>(record));
        EXPECT_EQ(text(name), "KAV C3520");
        EXPECT_EQ(kind, 0xAAAA); // not set
        // The owner gives up the block before ddd_Free gets it; otherwise the block would be freed
        // a second time when name goes out of scope.
        LPVOID copy = name.release();
        EXPECT_EQ(ddd_Free(&copy, DDD_FREE_BLOCK), 0);
    }
    // Also from a model without a base file.
    AccessPair fax;
    ASSERT_EQ(open(windowsPath("KAVF200.DDD"), fax), DDD_OK);
    ASSERT_FALSE(fax.base.open);
    LPVOID record = nullptr;
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, &fax.model, &fax.base, 259, nullptr, nullptr, &record), DDD_OK);
    BlockPtr<WCHAR> name(static_cast<LPWSTR>(record));
    EXPECT_EQ(text(name), "KAV F200 Fax");

    // Both contexts are required here, even for a name that comes from the model file. A base
    // context that is closed is accepted, as the fax model shows, but a null one is not.
    EXPECT_EQ(ddma_GetDataX(DDD_READ_ALL, nullptr, base(), 259, nullptr, nullptr, &record), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), nullptr, 259, nullptr, nullptr, &record),
              DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), base(), 259, nullptr, nullptr, nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(SampleModelTest, ItemNOfASetting) {
    struct Case {
        WORD setting;
        WORD n;
        WORD error;
        WORD kind;
        WORD id;
        const char* name;
    };
    // For an option, n is the position of the item; for 32769, 32770 and 32771 it is the position
    // of a record in its category. So 32769 with n = 1 gives paper 9, the first paper, and not
    // paper 1. Setting 32779 finds its record by id but offers no list by position.
    const Case cases[] = {
        {8, 2, DDD_OK, 14, 0, "Letter"},
        {8, 14, DDD_OK, 14, 0, "User Defined5"},
        {8, 15, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {4103, 1, DDD_OK, 13, 0, "Not Installed"},
        {289, 1, DDD_ERR_NOT_FOUND, 0, 0, nullptr},   // option 289 does not exist
        {32770, 2, DDD_OK, 5, 2, "Tray 1"},           // the second tray record
        {32770, 6, DDD_ERR_NOT_FOUND, 0, 0, nullptr}, // five trays
        {32769, 1, DDD_OK, 10, 9, "A4"},
        {32771, 1, DDD_OK, 6, 1, "Face Down"}, // the first of two output trays
        {32771, 3, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {32779, 1, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {259, 1, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {8, 0, DDD_ERR_ARGUMENT, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " n " << c.n);
        WORD kind = 0xAAAA;
        LPVOID record = &kind;
        EXPECT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), c.setting, c.n, &kind, &record), c.error);
        auto r = own(record);
        EXPECT_EQ(kind, c.kind);
        if (c.error != DDD_OK) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        EXPECT_EQ(r->kind, c.kind);
        if (c.id != 0) {
            EXPECT_EQ(r->id, c.id);
        }
        EXPECT_EQ(text(ddd_GetNameFromData(r.get())), c.name);
    }
}

TEST_F(SampleModelTest, NameAndValueOfItems) {
    struct Case {
        WORD setting;
        WORD n;
        WORD error;
        const char* name;
        WORD type;
        DWORD value;
        size_t size;
    };
    // The type decides the size of the value block: types 2 and 3 take two bytes, types 1 and 5
    // take four, and type 8 takes one. Callers have to read the value by its type and not as a
    // fixed DWORD.
    const Case cases[] = {
        {8, 3, DDD_OK, "Legal", 2, 5, 2},           {4103, 2, DDD_OK, "Installed", 1, 1, 4},
        {4355, 1, DDD_OK, "256 MB", 8, 1, 1},       {24, 6, DDD_OK, "Envelope", 5, 262, 4},
        {32770, 3, DDD_OK, "Tray 2", 3, 3, 2}, // trays and papers: their id, type 3
        {32769, 2, DDD_OK, "Letter", 3, 1, 2},      {32779, 1, DDD_ERR_NOT_FOUND, nullptr, 0, 0, 0},
        {8, 0, DDD_ERR_ARGUMENT, nullptr, 0, 0, 0}, {8, 40, DDD_ERR_NOT_FOUND, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " n " << c.n);
        // All three outputs start with values that must not survive. On an error the name and the
        // value have to be null before the owners below take them, and the type has to be 0.
        LPWSTR name = reinterpret_cast<LPWSTR>(this);
        LPVOID value = this;
        WORD type = 0xAAAA;
        EXPECT_EQ(ddma_GetNameAndDEVMODE(model(), base(), c.setting, c.n, &name, &value, &type), c.error);
        BlockPtr<WCHAR> ownedName(name);
        BlockPtr<BYTE> ownedValue(static_cast<BYTE*>(value));
        EXPECT_EQ(type, c.type);
        if (c.error != DDD_OK) {
            EXPECT_EQ(name, nullptr);
            EXPECT_EQ(value, nullptr);
            continue;
        }
        EXPECT_EQ(text(name), c.name);
        ASSERT_NE(value, nullptr);
        ASSERT_EQ(qdlib_MemSize(value), c.size);
        // The variable starts at 0 and receives just the bytes of the block, so values of one, two
        // and four bytes can be compared with the same DWORD.
        DWORD got = 0;
        std::memcpy(&got, value, c.size);
        EXPECT_EQ(got, c.value);
    }
    LPWSTR name = nullptr;
    LPVOID value = nullptr;
    EXPECT_EQ(ddma_GetNameAndDEVMODE(model(), base(), 8, 1, nullptr, &value, nullptr), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetNameAndDEVMODE(model(), base(), 8, 1, &name, nullptr, nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(SampleModelTest, NamesBySettingId) {
    struct Case {
        WORD setting;
        bool withValue;
        DWORD value;
        WORD error;
        const char* name;
    };
    // Without a value the name is that of the setting, and with one it is that of the matching
    // item or record. An unknown value of a known setting gives an error and does not fall back to
    // the name of the setting.
    const Case cases[] = {
        {8, false, 0, DDD_OK, "Paper Size"},       {8, true, 11, DDD_OK, "A5"},
        {16, true, 2, DDD_OK, "Long Edge"},        {4105, false, 0, DDD_OK, "Paper Feeder (Tray 2)"},
        {32770, true, 1, DDD_OK, "Bypass Tray"},   {259, false, 0, DDD_OK, "KAV C3520"},
        {8, true, 77, DDD_ERR_NOT_FOUND, nullptr}, {4200, false, 0, DDD_ERR_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " value " << c.value);
        LPWSTR name = reinterpret_cast<LPWSTR>(this);
        EXPECT_EQ(ddma_GetNameFromDDD(model(), base(), c.setting, c.withValue ? &c.value : nullptr, &name),
                  c.error);
        BlockPtr<WCHAR> owned(name);
        EXPECT_EQ(text(name), c.name != nullptr ? c.name : "<none>");
    }
    EXPECT_EQ(ddma_GetNameFromDDD(model(), base(), 8, nullptr, nullptr), DDD_ERR_ARGUMENT);
}

// The device options carry the ids the libraries read for their units: the duplex unit is
// 4103 (the sheets and escapes), the finisher 4101, the paper feeder 4105 and the memory
// 4355 (the printer-data upgrade); the punch unit and the hard disk have ids no library
// reads, and 4099 ("do not collate copies by storing") is none of them.
TEST_F(SampleModelTest, TheDuplexUnitTheModelInstallsIsSetting4103) {
    struct Case {
        WORD setting;
        const char* name;
    } cases[] = {
        {4101, "Finisher"},  {4102, "Punch Unit"}, {4103, "Duplex Unit"}, {4105, "Paper Feeder (Tray 2)"},
        {4108, "Hard Disk"}, {4355, "Memory"},
    };
    // The count is checked first so that the loop over the table covers the device options of the
    // model completely; an additional option would otherwise go unnoticed.
    ASSERT_EQ(ddd_GetNumOfData(model(), DDD_KIND_DEVICE_OPTION), std::size(cases));
    for (WORD n = 1; n <= std::size(cases); ++n) {
        // The index of the records starts at 1 and the array at 0. The table therefore has to list
        // the options in the order in which the model stores them.
        const Case& c = cases[n - 1];
        SCOPED_TRACE(c.name);
        LPVOID record = nullptr;
        ASSERT_EQ(ddd_GetDataByIndexX(DDD_READ_ALL, model(), base(), DDD_KIND_DEVICE_OPTION, n, &record),
                  DDD_OK);
        RecordPtr<Option> option(static_cast<Option*>(record));
        EXPECT_EQ(option->header.id, c.setting);
        EXPECT_EQ(text(option->name), c.name);
    }
    for (WORD unused : {4097, 4098, 4099, 4100}) {
        LPVOID record = nullptr;
        EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, model(), base(), DDD_KIND_DEVICE_OPTION, unused, 0, &record),
                  DDD_ERR_NOT_FOUND)
            << unused;
        // After the expected failure the pointer is null and this call has nothing to free. It
        // matters when the check above fails because a record was found.
        ddd_Free(&record, 0xFFFF);
    }
}

TEST_F(SampleModelTest, RecordAnItemRefersTo) {
    LPVOID record = nullptr;
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), 8, 2, nullptr, &record), DDD_OK);
    auto letter = own(record);
    WORD kind = 0;
    // The item's own reference selects the category and the id, so the caller learns from kind
    // which type the record has and must look at it before casting. The item stays with its owner
    // and is not changed into the record.
    ASSERT_EQ(ddma_GetRefDataX(DDD_READ_ALL, model(), base(), letter.get(), &kind, &record), DDD_OK);
    RecordPtr<Paper> paper(static_cast<Paper*>(record));
    EXPECT_EQ(kind, DDD_KIND_PAPER);
    EXPECT_EQ(paper->header.id, 1);
    EXPECT_EQ(paper->header.context, base()); // the papers are in the base file
    EXPECT_EQ(paper->sizeLower.width, 2159);

    // An item that refers to a tray of the model file.
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), 265, 3, nullptr, &record), DDD_OK);
    auto tray1 = own(record);
    ASSERT_EQ(ddma_GetRefDataX(DDD_READ_HEAD_ONLY, model(), base(), tray1.get(), &kind, &record), DDD_OK);
    auto tray = own(record);
    // The third item of setting 265 leads to tray 2: the position of the item and the id of the
    // record it refers to are independent. The head is enough to read the kind and the id.
    EXPECT_EQ(kind, DDD_KIND_TRAY);
    EXPECT_EQ(tray->id, 2);

    // An item without a reference, and records that are no option items.
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), 265, 1, nullptr, &record), DDD_OK);
    auto automatic = own(record);
    kind = 0xAAAA;
    EXPECT_EQ(ddma_GetRefDataX(DDD_READ_ALL, model(), base(), automatic.get(), &kind, &record),
              DDD_ERR_NOT_FOUND);
    // A kind left over from an earlier call is reset to 0 when the item has no reference, so it
    // cannot be mistaken for the type of a record.
    EXPECT_EQ(kind, 0);
    // The two errors separate two situations: an item that refers to nothing is not found, while a
    // record that is not an option item is a wrong argument.
    EXPECT_EQ(ddma_GetRefDataX(DDD_READ_ALL, model(), base(), paper.get(), &kind, &record), DDD_ERR_ARGUMENT);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(ddma_GetRefDataX(DDD_READ_ALL, model(), base(), nullptr, &kind, &record), DDD_ERR_ARGUMENT);
}

TEST_F(SampleModelTest, IconsOfOptionsAndItems) {
    LPVOID record = nullptr;
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), base(), 7, nullptr, nullptr, &record), DDD_OK);
    auto orientation = own(record);
    IconRawData* icon = nullptr;
    ASSERT_EQ(ddma_GetIconData(model(), base(), orientation.get(), &icon), DDD_OK);
    // From here on copy owns the record, and icon is just a second pointer to it for the checks.
    // Freeing the record also frees the picture that belongs to it.
    RecordPtr<IconRawData> copy(icon);
    ASSERT_NE(icon->picture, nullptr);
    EXPECT_EQ(icon->header.kind, DDD_KIND_ICONRAWDATA);
    // The copy is the icon record's picture, in a block of its own.
    LPVOID iconRecord = nullptr;
    ASSERT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, model(), base(), DDD_KIND_ICON, 1, 0, &iconRecord), DDD_OK);
    RecordPtr<Icon> original(static_cast<Icon*>(iconRecord));
    ASSERT_EQ(icon->size, original->raw->size);
    // The pictures must be different blocks because both records are freed at the end of the test;
    // a shared block would be freed twice.
    EXPECT_NE(icon->picture, original->raw->picture);
    EXPECT_EQ(std::memcmp(icon->picture, original->raw->picture, icon->size), 0);
    EXPECT_EQ(qdlib_MemSize(icon->picture), icon->size);

    // Without an icon id, and for kinds that have no icon.
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, model(), base(), 8, nullptr, nullptr, &record), DDD_OK);
    auto paperSize = own(record);
    icon = reinterpret_cast<IconRawData*>(this);
    // An option may simply have no icon, which is reported as not found and leaves null. The tray
    // further down gives a wrong argument instead, because its kind cannot have an icon in this
    // query.
    EXPECT_EQ(ddma_GetIconData(model(), base(), paperSize.get(), &icon), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(icon, nullptr);
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), 8, 1, nullptr, &record), DDD_OK);
    auto a4 = own(record);
    EXPECT_EQ(ddma_GetIconData(model(), base(), a4.get(), &icon), DDD_ERR_NOT_FOUND);
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, model(), base(), 32770, 1, nullptr, &record), DDD_OK);
    auto tray = own(record);
    EXPECT_EQ(ddma_GetIconData(model(), base(), tray.get(), &icon), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetIconData(model(), base(), nullptr, &icon), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetIconData(model(), base(), a4.get(), nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(SampleModelTest, SelectionListEntries) {
    struct Case {
        WORD setting;
        WORD n;
        WORD error;
        const char* name;
        WORD type;
        DWORD value;
        bool icon;
    };
    // Here n = 0 is valid and stands for the setting itself, in contrast to ddma_GetItemDataX,
    // where it is a wrong argument. From n = 1 on the entries are the items, so one list can be
    // filled with its title first and its choices after it.
    const Case cases[] = {
        {7, 0, DDD_OK, "Orientation", 0, 0, true}, // the option: no value, its icon
        {16, 0, DDD_OK, "2-Sided Printing", 0, 0, true},
        {8, 0, DDD_OK, "Paper Size", 0, 0, false}, // no icon is not an error
        {8, 2, DDD_OK, "Letter", 2, 1, false},
        {32770, 2, DDD_OK, "Tray 1", 3, 2, false},
        {259, 0, DDD_OK, "KAV C3520", 0, 0, false},
        {32779, 1, DDD_ERR_NOT_FOUND, nullptr, 0, 0, false},
        {4200, 0, DDD_ERR_NOT_FOUND, nullptr, 0, 0, false},
        {8, 15, DDD_ERR_NOT_FOUND, nullptr, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " n " << c.n);
        GUIData* data = reinterpret_cast<GUIData*>(this);
        EXPECT_EQ(ddma_GetGUIData(model(), base(), c.setting, c.n, &data), c.error);
        RecordPtr<GUIData> owned(data);
        if (c.error != DDD_OK) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->header.kind, DDD_KIND_GUIDATA);
        EXPECT_EQ(text(data->name), c.name);
        EXPECT_EQ(data->valueType, c.type);
        // A value type of 0 and a null value go together. Code that uses an entry has to test one
        // of them before reading the value, since the entry for the setting itself has none.
        if (c.type == 0) {
            EXPECT_EQ(data->value, nullptr);
        } else {
            ASSERT_NE(data->value, nullptr);
            DWORD got = 0;
            // Two bytes are read because the rows that have a value use the types 2 and 3, whose
            // values are two bytes long. A row with a type of one byte would read past the block,
            // and one of four bytes would be cut.
            std::memcpy(&got, data->value, 2);
            EXPECT_EQ(got, c.value);
        }
        // The icon is optional: ddma_GetIconData reports its absence as not found, but here the
        // entry is still delivered with DDD_OK and a null icon.
        EXPECT_EQ(data->icon != nullptr, c.icon);
    }
    EXPECT_EQ(ddma_GetGUIData(model(), base(), 8, 1, nullptr), DDD_ERR_ARGUMENT);
}

} // namespace
