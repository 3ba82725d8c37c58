// The description reader: opening and closing, bounded positioning and reads, the walk
// over the printer-information items, the category and data-offset tables, the option
// item lookup through its option, the header's version texts, and the names of files
// beside the model file.
#include <cstring>
#include <string>
#include <vector>

#include "ddd_fixture.h"

namespace {

using ddd_test::DddTest;
using ddd_test::Pair;

// Little-endian fields of a file image, for patching and checking.
DWORD u32At(const std::string& bytes, size_t at) {
    // Each char goes through BYTE first. Where char is signed, a byte such as 0x85 would otherwise
    // widen to 0xFFFFFF85 and overwrite the higher bytes when combined. The caller must leave four
    // bytes from the given offset.
    return DWORD(BYTE(bytes[at])) | (DWORD(BYTE(bytes[at + 1])) << 8) | (DWORD(BYTE(bytes[at + 2])) << 16) |
           (DWORD(BYTE(bytes[at + 3])) << 24);
}

class DddReaderTest : public DddTest {};

// Each refusal reuses the same context, so the checks after them also show that no failed open
// left it half filled.
TEST_F(DddReaderTest, OpenRefusesMissingArgumentsAndFiles) {
    DFileContext context{};
    DFileContext parent{};
    EXPECT_EQ(DFILE_OpenFileX(nullptr, nullptr, &context, nullptr), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_OpenFileX(nullptr, u"", &context, nullptr), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_OpenFileX(nullptr, u"C:\\x.DDD", nullptr, nullptr), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_OpenFileX(nullptr, windowsPath("MISSING.DDD").c_str(), &context, nullptr),
              DDD_ERR_ARGUMENT);
    EXPECT_FALSE(context.open);
    EXPECT_EQ(context.accel, nullptr);

    // A base file needs its model file open: it shares the model's string pool.
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    // The parent is zero-initialised and was not opened. The path is good this time, so the parent
    // alone causes the refusal.
    EXPECT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &context, &parent), DDD_ERR_ARGUMENT);
    EXPECT_FALSE(context.open);

    // Closing returns 1 when there was nothing to close, for a closed context as for null, and 0
    // after a real close.
    EXPECT_EQ(DFILE_CloseFileX(&context), 1);
    EXPECT_EQ(DFILE_CloseFileX(nullptr), 1);
}

// Follows a model and base pair through its life: open, read from the copy, share the pool,
// reopen, close. The same file plays both roles, since the parent argument alone makes a context
// the base.
TEST_F(DddReaderTest, OpenCopiesTheWholeFileAndCloseEmptiesTheContext) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    DFileContext model{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &model, nullptr), DDD_OK);
    EXPECT_TRUE(model.open);
    EXPECT_EQ(model.position, 0u);
    // Stops the test on a size mismatch, because the memcmp below would otherwise read past the
    // shorter buffer.
    ASSERT_EQ(model.size, bytes.size());
    EXPECT_EQ(std::memcmp(model.data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(model.parent, nullptr);
    ASSERT_NE(model.accel, nullptr);
    EXPECT_TRUE(model.accel->resourceAvailable);

    // The file is neither kept open nor mapped: it can be replaced while the copy lives.
    putFileBytes("TEST.DDD", "replaced");
    BYTE first = 0;
    // The read is served from memory, so it gives the byte of the original image although the disk
    // now holds other text.
    EXPECT_EQ(DFILE_ReadU8(&model, &first), DDD_OK);
    EXPECT_EQ(first, BYTE(bytes[0]));

    // The base file shares the pair's string pool.
    putFileBytes("TEST.DDD", bytes);
    DFileContext base{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &base, &model), DDD_OK);
    EXPECT_EQ(base.parent, &model);
    EXPECT_EQ(base.accel, model.accel);

    // Opening an open context again closes it first.
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &base, &model), DDD_OK);
    // The reopened base must again take the model's pool and not create one of its own.
    EXPECT_EQ(base.accel, model.accel);

    // The base goes first here; the opposite order has its own test below.
    EXPECT_EQ(DFILE_CloseFileX(&base), 0);
    EXPECT_EQ(DFILE_CloseFileX(&model), 0);
    EXPECT_FALSE(model.open);
    EXPECT_EQ(model.data, nullptr);
    EXPECT_EQ(model.accel, nullptr);
    // The first close cleared the open state, so a second one is harmless and reports 1.
    EXPECT_EQ(DFILE_CloseFileX(&model), 1);
}

#ifndef KAV_KERNEL
// MAPFILE has two output pointers but makes one mapping: both receive the same address, so a
// caller unmaps once.
TEST_F(DddReaderTest, MapFileGivesOneReadOnlyViewOfTheWholeFile) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    LPVOID view = nullptr;
    LPVOID view2 = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(MAPFILE(path.c_str(), &view, &view2, &size));
    EXPECT_EQ(view, view2);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(std::memcmp(view, bytes.data(), size), 0);
    // One call releases both pointers; view2 is stale from here on as well.
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The size is optional; a missing file maps nothing.
    ASSERT_TRUE(MAPFILE(path.c_str(), &view, &view2, nullptr));
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The outputs still hold the old address and the size from the first call, so the checks below
    // prove that a failure overwrites them with null and 0.
    EXPECT_FALSE(MAPFILE(windowsPath("MISSING.DDD").c_str(), &view, &view2, &size));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(view2, nullptr);
    EXPECT_EQ(size, 0u);
}
#endif

// The pool is shared by both contexts, and neither may take it away from the other. Closing the
// model must therefore leave what the base still uses.
TEST_F(DddReaderTest, ClosingTheModelFirstLeavesTheBaseUsable) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    DFileContext model{};
    DFileContext base{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &model, nullptr), DDD_OK);
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &base, &model), DDD_OK);
    // The pool lives as long as either context of the pair.
    EXPECT_EQ(DFILE_CloseFileX(&model), 0);
    // Borrowing and returning a buffer through the base exercises the pool after the model has let
    // go of it.
    LPBYTE buffer = local_getStringBuffer(&base, 10);
    EXPECT_NE(buffer, nullptr);
    local_releaseStringBuffer(&base, buffer);
    EXPECT_EQ(DFILE_CloseFileX(&base), 0);
}

// Opening does not judge contents: zero bytes give an open context of size 0. Refusal is left to
// the version check, the item walk and the table lookup, each of which has to cope with an empty
// copy.
TEST_F(DddReaderTest, AnEmptyFileOpensButNothingCanBeRead) {
    putFileBytes("EMPTY.DDD", "");
    Pair pair;
    ASSERT_EQ(DFILE_OpenFileX(nullptr, windowsPath("EMPTY.DDD").c_str(), &pair.model, nullptr), DDD_OK);
    EXPECT_EQ(pair.model.size, 0u);
    BYTE b = 0;
    EXPECT_EQ(DFILE_ReadU8(&pair.model, &b), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_VersionCheck(&pair.model), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GotoPrinterInfoDef(&pair.model, 0), nullptr);
    EXPECT_EQ(DFILE_GotoDataOffsetTable(&pair.model, 3, 4), DDD_ERR_ARGUMENT);
}

// Checks the bounds rules one by one. A read must fit completely between the position and the end,
// and a refused one changes nothing; a seek may go beyond the end but must not wrap around 32
// bits.
TEST_F(DddReaderTest, ReadsAndPositionsStayInsideTheCopy) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    DFileContext* c = &pair.model;
    BYTE buffer[8] = {};
    const DWORD size = c->size;

    // A read of zero bytes counts as a bad argument, unlike a skip of zero bytes, which succeeds
    // further down even at the end of the file.
    EXPECT_EQ(DFILE_ReadFile(c, buffer, 0), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_ReadFile(c, nullptr, 1), DDD_ERR_ARGUMENT);

    // Four bytes remain, so a read of 5 must fail and a read of 4 must end exactly at the end.
    ASSERT_EQ(DFILE_Seek(c, DFILE_SEEK_SET, size - 4), DDD_OK);
    EXPECT_EQ(DFILE_ReadFile(c, buffer, 5), DDD_ERR_ARGUMENT);
    EXPECT_EQ(c->position, size - 4); // a refused read does not move
    EXPECT_EQ(DFILE_ReadFile(c, buffer, 4), DDD_OK);
    EXPECT_EQ(c->position, size);
    EXPECT_EQ(DFILE_ReadU8(c, buffer), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_Skip(c, 1), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_Skip(c, 0), DDD_OK);

    // Positions past the end can be set; reads there fail.
    ASSERT_EQ(DFILE_Seek(c, DFILE_SEEK_SET, 0xFFFFFFF0u), DDD_OK);
    // Near the top of the 32-bit range, position plus length can wrap to a small number, so a
    // plain comparison of that sum with the size would be a trap here.
    EXPECT_EQ(DFILE_ReadU16(c, reinterpret_cast<LPWORD>(buffer)), DDD_ERR_ARGUMENT);
    const BYTE* bytes = nullptr;
    EXPECT_EQ(DFILE_ReferBytes(c, 1, &bytes), DDD_ERR_ARGUMENT);
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, which would land inside the file and make later reads
    // look valid.
    EXPECT_EQ(DFILE_Seek(c, DFILE_SEEK_ADD, 0x20), DDD_ERR_ARGUMENT); // would wrap
    EXPECT_EQ(c->position, 0xFFFFFFF0u);

    ASSERT_EQ(DFILE_Seek(c, DFILE_SEEK_SET, 10), DDD_OK);
    EXPECT_EQ(DFILE_Seek(c, DFILE_SEEK_ADD, 5), DDD_OK);
    EXPECT_EQ(c->position, 15u);
    // The position is 10 + 5 = 15, so going back 15 reaches exactly 0. One more step has no
    // unsigned value to go to and is refused.
    EXPECT_EQ(DFILE_SeekBack(c, 15), DDD_OK);
    EXPECT_EQ(c->position, 0u);
    EXPECT_EQ(DFILE_SeekBack(c, 1), DDD_ERR_ARGUMENT);

    // A context that is not open refuses even moves that change nothing, such as seeking to 0 or
    // going back by 0.
    DFileContext closed{};
    EXPECT_EQ(DFILE_Seek(&closed, DFILE_SEEK_SET, 0), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_SeekBack(&closed, 0), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_ReadFile(&closed, buffer, 1), DDD_ERR_ARGUMENT);
}

// Items have no stored offsets; one is reached by stepping over those before it, using the row's
// count and element size. The lookup returns the row and leaves the position at the item's data,
// which the loop then reads.
TEST_F(DddReaderTest, PrinterInfoItemsAreFoundByWalkingTheirShapes) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    DFileContext* c = &pair.model;

    // id, shape of the row, and the first element as a number or string.
    struct Case {
        DWORD id;
        // 0 means that the file itself stores the count, as a WORD in front of the elements.
        WORD rowCount;
        // 0 marks strings, each with its own length in front; other values are the bytes of one
        // number.
        WORD elementSize;
        WORD count; // the file's count for rows of count 0
        // Compared when text is null; string items leave it 0.
        DWORD number;
        const char* text;
    };
    // The expected values are those of the fixture's full model and must change together with it.
    // Between them the rows cover fixed and counted items, numbers of 1, 2 and 4 bytes, and
    // strings.
    const Case cases[] = {
        {1, 1, 2, 1, 1, nullptr},         {2, 1, 4, 1, DWORD(-5), nullptr},   {3, 0, 2, 2, 7, nullptr},
        {4, 1, 2, 1, 999, nullptr},       {5, 1, 1, 1, 2, nullptr},           {6, 1, 4, 1, 65536, nullptr},
        {12, 1, 4, 1, 0x41, nullptr},     {13, 1, 0, 1, 0, "Unused"},         {14, 0, 1, 3, 1, nullptr},
        {19, 1, 0, 1, 0, "kavrodhm.dll"}, {26, 1, 4, 1, 0x00400010, nullptr}, {28, 0, 0, 3, 0, "Form A"},
        {34, 0, 2, 2, 9, nullptr},        {36, 0, 0, 2, 0, "adc.dll"},        {38, 1, 0, 1, 0, "Product"},
        {39, 0, 4, 1, 12, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("item " + std::to_string(k.id));
        const DDDPrinterInfoDef* row = ddd_GotoPrinterInfoDef(c, k.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, k.id);
        EXPECT_EQ(row->count, k.rowCount);
        EXPECT_EQ(row->elementSize, k.elementSize);
        WORD count = row->count;
        // Reading the stored count also moves the position to the first element. Without this step
        // the count would be taken for the element: item 3 would yield 2 instead of 7.
        if (count == 0) {
            ASSERT_EQ(DFILE_ReadU16(c, &count), DDD_OK);
        }
        EXPECT_EQ(count, k.count);
        if (k.text != nullptr) {
            WORD length = 0;
            LPWSTR s = nullptr;
            // The length comes before the characters and has to be read first, because
            // ReadNegativeString takes it as input.
            ASSERT_EQ(DFILE_ReadU16(c, &length), DDD_OK);
            ASSERT_EQ(DFILE_ReadNegativeString(c, &s, &length), DDD_OK);
            EXPECT_EQ(ddd_test::text(s), k.text);
            // The string is allocated for the caller, who has to free it.
            qdlib_MemFree(s);
        } else {
            // Starts at zero because a 1- or 2-byte element fills just the low bytes on a
            // little-endian machine; the rest must be 0 for the comparison.
            DWORD value = 0;
            ASSERT_EQ(DFILE_ReadFile(c, &value, k.elementSize), DDD_OK);
            EXPECT_EQ(value, k.number);
        }
    }
    // Item 0 is the first: at 224, the distance to the category table.
    ASSERT_NE(ddd_GotoPrinterInfoDef(c, 0), nullptr);
    EXPECT_EQ(c->position, DDD_PRINTERINFO_OFFSET);

    // 40 is one past the highest item checked above, and 0xFFFFFFFF would overrun any table
    // indexed without a bounds check.
    for (DWORD id : {40u, 41u, 0xFFFFFFFFu})
        EXPECT_EQ(ddd_GotoPrinterInfoDef(c, id), nullptr) << id;
    EXPECT_EQ(ddd_GotoPrinterInfoDef(nullptr, 1), nullptr);
    // The offset counts from the start of the printer information: 224 + 8 = 232.
    EXPECT_EQ(DFILE_GotoPrinterInfo(c, 8), DDD_OK);
    EXPECT_EQ(c->position, 232u);
}

// A count read from the file steers the walk, so a corrupt one must end it rather than lead to
// reads outside the copy.
TEST_F(DddReaderTest, AWalkThatRunsOutOfTheFileFindsNothing) {
    compile(ddd_test::fullModel("0x1600"));
    std::string bytes = fileBytes("TEST.DDD");
    // Item 3 is the first counted item, at 224 + 4 + 2 + 4: a huge count makes every
    // later item lie past the end.
    const size_t count3 = 234;
    // Confirms that the computed offset really hits the count, whose low byte is 2 in the full
    // model, before the patch relies on it.
    ASSERT_EQ(BYTE(bytes[count3]), 2);
    // The count becomes 0xFFFF. With elements of 2 bytes, stepping over item 3 now takes 131070
    // bytes, far beyond the end.
    bytes[count3] = char(0xFF);
    bytes[count3 + 1] = char(0xFF);
    putFileBytes("TEST.DDD", bytes);
    Pair pair;
    ASSERT_EQ(DFILE_OpenFileX(nullptr, windowsPath("TEST.DDD").c_str(), &pair.model, nullptr), DDD_OK);
    // Item 3 is still found, since reaching it needs just the items before it. Item 4 is the first
    // that requires the step over the bad count.
    EXPECT_NE(ddd_GotoPrinterInfoDef(&pair.model, 3), nullptr);
    EXPECT_EQ(ddd_GotoPrinterInfoDef(&pair.model, 4), nullptr);
    EXPECT_EQ(ddd_GotoPrinterInfoDef(&pair.model, 38), nullptr);
}

// An entry belongs to a category through its place in DFILE_CategoryOrder. The test plants
// misleading numbers in the entries and expects the lookups to be unaffected.
TEST_F(DddReaderTest, CategoriesAreFoundByTheirPositionNotByAStoredNumber) {
    compile(ddd_test::fullModel("0x1600"));
    std::string bytes = fileBytes("TEST.DDD");
    // The distance stored at 224 counts from DDD_CATEGORY_BASE_OFFSET. The table has 6 bytes in
    // front, then entries of 7 bytes: 3 that are not interpreted and a 4-byte offset. The offset
    // of entry 1 is thus at table + 6 + 7 + 3 = table + 16.
    const size_t table = DDD_CATEGORY_BASE_OFFSET + u32At(bytes, DDD_PRINTERINFO_OFFSET);
    // Fill the 3 bytes of every entry that the reader does not interpret with numbers of
    // other categories.
    for (size_t i = 0; i < DDD_CATEGORY_COUNT; ++i)
        for (size_t k = 0; k < 3; ++k)
            bytes[table + 6 + 7 * i + k] = char(DFILE_CategoryOrder[(i + 5) % DDD_CATEGORY_COUNT]);
    putFileBytes("TEST.DDD", bytes);

    Pair pair;
    ASSERT_EQ(open(windowsPath("TEST.DDD"), pair), DDD_OK);
    ASSERT_EQ(DFILE_GotoCategoryOffset(&pair.model), DDD_OK);
    EXPECT_EQ(pair.model.position, table);
    for (size_t i = 0; i < DDD_CATEGORY_COUNT; ++i) {
        const WORD category = DFILE_CategoryOrder[i];
        ASSERT_EQ(DFILE_GotoDataOffsetTable(&pair.model, category, 0), DDD_OK) << category;
        // The bytes were patched before this comparison, but the 4-byte offsets were left alone,
        // so they still say where each data table begins.
        EXPECT_EQ(pair.model.position, u32At(bytes, table + 6 + 7 * i + 3)) << category;
    }
    // The records still are those of their categories.
    auto paper = byId<Paper>(pair, 10, 9);
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(ddd_test::text(paper->name), "A4");
    // A second category at another place in the order: a reader trusting the planted numbers would
    // load a record of the wrong kind.
    auto tray = byId<Tray>(pair, 6, 2);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(ddd_test::text(tray->name), "Manual");

    // Categories outside the fixed order have no table.
    for (WORD category : {0, 1, 2, 24, 515})
        EXPECT_EQ(DFILE_GotoDataOffsetTable(&pair.model, category, 4), DDD_ERR_NOT_FOUND) << category;
}

// Two ways into the same table: an id finds the first match, while an index counts entries from 1
// and can reach a duplicate that the id cannot. The widths 1 to 4 tell the four records apart.
TEST_F(DddReaderTest, EntriesByIdTakeTheFirstAndByIndexStayInTheTable) {
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "records": {"sizeData": [
        {"id": 5, "lower": [1, 1], "upper": [1, 1]},
        {"id": 6, "lower": [2, 2], "upper": [2, 2]},
        {"id": 5, "lower": [3, 3], "upper": [3, 3]},
        {"id": 7, "lower": [4, 4], "upper": [4, 4]}]}})json"),
                   pair),
              DDD_OK);
    // Id 5 occurs twice, with widths 1 and 3; the first in file order wins.
    auto first = byId<SizeData>(pair, 17, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lower.width, 1);

    // Index 3 must give width 3, the second record with id 5. Indexes 0 and 5 lie just outside the
    // four entries, and 0xFFFF is the largest WORD.
    struct Case {
        WORD index;
        WORD error;
        WORD width;
    };
    for (const Case& k :
         {Case{0, DDD_ERR_NOT_FOUND, 0}, Case{1, DDD_OK, 1}, Case{3, DDD_OK, 3}, Case{4, DDD_OK, 4},
          Case{5, DDD_ERR_NOT_FOUND, 0}, Case{0xFFFF, DDD_ERR_NOT_FOUND, 0}}) {
        LPVOID record = nullptr;
        EXPECT_EQ(readByIndex(pair, 17, k.index, DDD_READ_ALL, &record), k.error) << k.index;
        // The smart pointer takes the record before anything is checked, so it is freed even when
        // an ASSERT leaves the test early.
        ddd_test::RecordPtr<SizeData> size(static_cast<SizeData*>(record));
        if (k.error == DDD_OK) {
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(size->lower.width, k.width);
        } else {
            EXPECT_EQ(size, nullptr);
        }
    }
    EXPECT_EQ(DFILE_GotoDataOffsetByID(&pair.model, 17, 8), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(DFILE_GotoDataOffsetByID(&pair.model, 10, 5), DDD_ERR_NOT_FOUND); // empty table
    // By id the position is the entry's first byte.
    ASSERT_EQ(DFILE_GotoDataOffsetByID(&pair.model, 17, 6), DDD_OK);
    // An entry starts with a byte for the file selector, followed by the id as a WORD. Reading
    // them in this order shows that the position was at the very start of the entry.
    BYTE file = 0;
    WORD id = 0;
    ASSERT_EQ(DFILE_ReadU8(&pair.model, &file), DDD_OK);
    ASSERT_EQ(DFILE_ReadU16(&pair.model, &id), DDD_OK);
    EXPECT_EQ(file, DFILE_MODEL_FILE);
    EXPECT_EQ(id, 6);
}

// An item has no id of its own that can be looked up across the file; the caller names the option
// by category and id, then the item within it. Item 0 asks for the option record.
TEST_F(DddReaderTest, OptionItemsAreReachedThroughTheirOption) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair), DDD_OK);
    struct Case {
        WORD category;
        WORD id;
        WORD item;
        WORD error;
        const char* name;
    };
    const Case cases[] = {
        {4, 8, 1, DDD_OK, "A4"},
        {4, 8, 3, DDD_OK, "Grouped"},
        {4, 8, 4, DDD_ERR_NOT_FOUND, nullptr},
        {3, 4097, 2, DDD_OK, "Present"},
        {3, 4098, 1, DDD_ERR_NOT_FOUND, nullptr},
        {10, 9, 1, DDD_ERR_ARGUMENT, nullptr}, // only options have items
        {4, 8, 0, DDD_OK, "Paper Size"},       // item 0: the option itself
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.category) + "/" + std::to_string(k.id) + "/" + std::to_string(k.item));
        LPVOID record = nullptr;
        ASSERT_EQ(
            DFILE_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, k.category, k.id, k.item, &record),
            k.error);
        // Ownership is taken before the name is examined. For the failing cases the pointer must
        // have stayed null.
        ddd_test::RecordPtr<DRecordHeader> r(static_cast<DRecordHeader*>(record));
        if (k.name == nullptr) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->fileSelector, DFILE_MODEL_FILE);
        if (k.item == 0) {
            EXPECT_EQ(r->kind, k.category);
            // The cast has to match the record that was asked for: item 0 yields an Option, other
            // items an OptionItem. The kind in the common header tells which one arrived.
            EXPECT_EQ(ddd_test::text(reinterpret_cast<Option*>(r.get())->name), k.name);
        } else {
            // Items of category 3 options are records of kind 13, those of category 4 options of
            // kind 14.
            EXPECT_EQ(r->kind, k.category == 3 ? 13 : 14);
            EXPECT_EQ(ddd_test::text(reinterpret_cast<OptionItem*>(r.get())->name), k.name);
        }
    }
}

// The text after the first ':' is read as three decimal numbers, each ended by one arbitrary
// non-digit character. Major and minor must fit a byte and build a WORD, and something must follow
// the character that ends minor.
TEST(DddVersionText, ParsesMajorMinorAndBuild) {
    struct Case {
        const char* text;
        WORD error;
        WORD major, minor, build;
    };
    // Tracing "x:y:1-2-3": parsing starts at 'y', which ends major without digits, so 0; the next
    // ':' ends minor, also 0; build reads 1 and stops at '-'. Leading zeros stay decimal, so
    // "0300" is 300. The number with twenty nines exceeds even 64 bits and must be refused, not
    // wrapped.
    const Case cases[] = {
        {"Ver:1.02.0300", DDD_OK, 1, 2, 300},
        {"Version:2.10.0415", DDD_OK, 2, 10, 415},
        {"V:255.255.65535", DDD_OK, 255, 255, 65535},
        {"x:y:1-2-3", DDD_OK, 0, 0, 1}, // only the first ':' counts; separators are any non-digit
        {"V:1a2b3c", DDD_OK, 1, 2, 3},  // build ends at the first non-digit
        {"V:1.2.x", DDD_OK, 1, 2, 0},   // a build without digits is 0
        {"V:.", DDD_ERR_ARGUMENT, 0, 0, 0},
        {"1.2.3", DDD_ERR_ARGUMENT, 0, 0, 0},  // no ':'
        {"V:1", DDD_ERR_ARGUMENT, 0, 0, 0},    // NUL right after major
        {"V:1.2", DDD_ERR_ARGUMENT, 0, 0, 0},  // minor ends at the NUL: no build
        {"V:1.2.", DDD_ERR_ARGUMENT, 0, 0, 0}, // NUL after the character that ends minor
        {"V:256.0.0", DDD_ERR_ARGUMENT, 0, 0, 0},
        {"V:0.256.0", DDD_ERR_ARGUMENT, 0, 0, 0},
        {"V:0.0.65536", DDD_ERR_ARGUMENT, 0, 0, 0},
        {"V:99999999999999999999.0.0", DDD_ERR_ARGUMENT, 0, 0, 0},
    };
    for (const Case& k : cases) {
        // 0xAAAA matches no expected value, so an output that was not written shows up. After an
        // error the outputs are not examined.
        WORD major = 0xAAAA, minor = 0xAAAA, build = 0xAAAA;
        EXPECT_EQ(DFILE_strToVersion(k.text, &major, &minor, &build), k.error) << k.text;
        if (k.error == DDD_OK) {
            EXPECT_EQ(major, k.major) << k.text;
            EXPECT_EQ(minor, k.minor) << k.text;
            EXPECT_EQ(build, k.build) << k.text;
        }
    }
    WORD w = 0;
    EXPECT_EQ(DFILE_strToVersion(nullptr, &w, &w, &w), DDD_ERR_ARGUMENT);

    // Major goes to the top byte, minor to the next and build to the low 16 bits: 300 is 0x012C,
    // giving 0x0102012C. Packed versions thus compare in version order as plain numbers.
    EXPECT_EQ(DFILE_PackVersion(1, 2, 300), 0x0102012Cu);
    EXPECT_EQ(DFILE_PackVersion(255, 255, 65535), 0xFFFFFFFFu);

    DWORD format = 0;
    // The four format bytes are read most significant first, unlike the little-endian numbers
    // elsewhere in the file: 00 00 16 00 is 0x1600.
    const BYTE v1600[4] = {0, 0, 0x16, 0};
    EXPECT_EQ(DFILE_strToDDDFormatVersion(v1600, &format), DDD_OK);
    EXPECT_EQ(format, 0x1600u);
    // 0x7F is the highest byte value accepted; 0x80 in one place is enough to refuse the whole
    // format below.
    const BYTE all7F[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(DFILE_strToDDDFormatVersion(all7F, &format), DDD_OK);
    EXPECT_EQ(format, 0x7F7F7F7Fu);
    const BYTE high[4] = {0, 0, 0x80, 0};
    EXPECT_EQ(DFILE_strToDDDFormatVersion(high, &format), DDD_ERR_ARGUMENT);
}

// Opening the pair already parses the header and stores both versions in the context;
// ddd_GetFileInfo then delivers the same header as a separate record.
TEST_F(DddReaderTest, TheHeaderGivesTheVersionsOfTheContext) {
    Pair pair;
    ASSERT_EQ(open(compile(ddd_test::fullModel("0x0500")), pair), DDD_OK);
    EXPECT_EQ(pair.model.formatVersion, 0x0500u);
    EXPECT_EQ(pair.model.packedVersion, DFILE_PackVersion(1, 2, 3));
    FileInfo* info = nullptr;
    ASSERT_EQ(ddd_GetFileInfo(&pair.model, &info), DDD_OK);
    EXPECT_EQ(info->header.kind, DDD_KIND_FILEINFO);
    EXPECT_EQ(ddd_test::text(info->title), "KAV Test Model");
    EXPECT_EQ(ddd_test::text(info->modelName), "KAV Test");
    EXPECT_EQ(ddd_test::text(info->baseName), "");
    EXPECT_EQ(info->major, 1);
    EXPECT_EQ(info->minor, 2);
    EXPECT_EQ(info->build, 3);
    // The record belongs to the caller and goes back through its own free function.
    EXPECT_TRUE(DFREE_FreeFileInfo(info));

    // An unreadable version text or a format byte above 0x7F makes the header unreadable.
    const std::string good = fileBytes("TEST.DDD");
    // One replacement in an otherwise good file, at a header offset. Length is kept, so nothing
    // after the header moves.
    struct Patch {
        size_t at;
        std::string bytes;
    };
    // The explicit lengths matter: 4 for "V:1" and 14 for the longer text include the closing NUL,
    // which cuts off the old version text. The format bytes contain NULs and would be lost without
    // a length. In the second patch the build 3456789 exceeds 65535.
    for (const Patch& p : {Patch{DDD_HEADER_VERSION_OFFSET, std::string("V:1", 4)},
                           Patch{DDD_HEADER_VERSION_OFFSET, std::string("V:1.2.3456789", 14)},
                           Patch{DDD_HEADER_FORMAT_OFFSET, std::string("\x00\x00\x85\x00", 4)}}) {
        // Starts from the good image each time, so the patches do not add up and each must cause
        // the failure alone.
        std::string bytes = good;
        bytes.replace(p.at, p.bytes.size(), p.bytes);
        putFileBytes("BAD.DDD", bytes);
        Pair bad;
        EXPECT_EQ(open(windowsPath("BAD.DDD"), bad), DDD_ERR_ARGUMENT) << p.at;
    }
}

// The base name comes from inside a description file, so it may name a file just in the model's
// own folder. Separators, drive colons and ".." are refused.
TEST(DddFileNames, OnlyPlainNamesMakePathsBesideTheModel) {
    struct Case {
        const char16_t* name;
        bool plain;
    };
    // Single dots are fine, as in "a.b.c", but two in a row are refused even in "x..DDD", which
    // has no folder part.
    const Case cases[] = {
        {u"KAVBASE.DDD", true}, {u"a.b.c", true},       {u"", false},          {u"..", false},
        {u"..\\x.DDD", false},  {u"sub\\x.DDD", false}, {u"sub/x.DDD", false}, {u"C:x.DDD", false},
        {u"x..DDD", false},     {u"\\\\srv\\x", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DFILE_IsPlainFileName(k.name) != FALSE, k.plain) << kavtest::utf8(k.name);
    EXPECT_FALSE(DFILE_IsPlainFileName(nullptr));

    WCHAR out[MAX_PATH];
    // The model's path is kept up to its last backslash and the new name takes the place of what
    // follows.
    ASSERT_TRUE(DFILE_MakeSiblingPath(u"C:\\drivers\\3\\MODEL.DDD", u"BASE.DDD", out));
    EXPECT_EQ(kavtest::utf8(out), "C:\\drivers\\3\\BASE.DDD");
    EXPECT_FALSE(DFILE_MakeSiblingPath(u"C:\\drivers\\3\\MODEL.DDD", u"..\\BASE.DDD", out));
    // The buffer held the previous path, so this shows that a refusal empties it and leaves no old
    // path to be used by mistake.
    EXPECT_EQ(out[0], 0);

    // The joined path must stay below 260 characters; it is never cut.
    std::u16string directory = u"C:\\";
    // The directory has 3 + 240 + 1 = 244 characters. A name of 259 - 244 = 15 characters gives
    // 259, which with the NUL fills the 260 places; a name of 16 leaves no place for the NUL.
    directory += std::u16string(240, u'd') + u"\\";
    const std::u16string model = directory + u"M.DDD";
    const std::u16string fits(size_t(MAX_PATH - 1 - directory.size()), u'n');
    const std::u16string tooLong = fits + u"n";
    EXPECT_TRUE(DFILE_MakeSiblingPath(model.c_str(), fits.c_str(), out));
    EXPECT_EQ(std::u16string(out).size(), size_t(MAX_PATH - 1));
    EXPECT_FALSE(DFILE_MakeSiblingPath(model.c_str(), tooLong.c_str(), out));
    // Here the new name is short, but the model path alone exceeds the buffer and must be refused
    // before it is copied.
    const std::u16string longModel(400, u'x');
    EXPECT_FALSE(DFILE_MakeSiblingPath(longModel.c_str(), u"B.DDD", out));
}

TEST_F(DddReaderTest, ABaseNameThatLeavesTheFolderFailsTheOpenOfThePair) {
    // Compiled with a proper base name first, so that both files exist; the name is then patched
    // in the finished bytes.
    compile(ddd_test::fullModel("0x0400", "TESTBASE.DDD"));
    std::string bytes = fileBytes("TEST.DDD");
    // The base file is there one folder up, but a name with a folder is refused.
    const std::string base = fileBytes("TESTBASE.DDD");
    writeHostFile(driverDir() + "/../TESTBASE.DDD", base);
    // "..\\TESTBASE.DDD" has 15 characters. The zeros fill up the rest of the field, so the
    // replacement neither changes the file size nor leaves parts of the old name.
    const std::string escape = std::string("..\\TESTBASE.DDD") + std::string(DDD_HEADER_BASE_SIZE - 15, '\0');
    bytes.replace(DDD_HEADER_BASE_OFFSET, DDD_HEADER_BASE_SIZE, escape);
    putFileBytes("TEST.DDD", bytes);
    Pair pair;
    EXPECT_EQ(open(windowsPath("TEST.DDD"), pair), DDD_ERR_ARGUMENT);
    // The failure lies in the base, but the model must not remain open either: the pair opens as a
    // whole or not at all.
    EXPECT_FALSE(pair.model.open);
    EXPECT_FALSE(pair.base.open);
}

} // namespace

#ifndef KAV_KERNEL
namespace {

// Sets a file's last-write time to the given number of seconds before now.
void ageFile(const std::u16string& path, ULONGLONG seconds) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // ASSERT returns from this helper alone, not from the test that called it, which goes on with
    // the file's old time.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts units of 100 ns, 10,000,000 to a second; an hour is 36,000,000,000. The two
    // halves are joined to 64 bits first, so the subtraction can borrow across them.
    const ULONGLONG ticks = (ULONGLONG(now.dwHighDateTime) << 32 | now.dwLowDateTime) - seconds * 10000000;
    const FILETIME then{DWORD(ticks), DWORD(ticks >> 32)};
    // The null pointers leave the creation and last-access times as they are.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then));
    CloseHandle(file);
}

} // namespace

// Opens of an unchanged file share one copy; a file that changed since, or that was
// written a moment ago, is read anew (the user-mode library only).
TEST_F(DddReaderTest, AnUnchangedFileIsSharedAndAChangedOneIsReadAgain) {
    const std::u16string path = compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    // Made an hour old, because a file written a moment ago is not shared and the pointer
    // comparison below would fail.
    ageFile(path, 3600);
    DFileContext first{};
    DFileContext second{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &first, nullptr), DDD_OK);
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &second, nullptr), DDD_OK);
    // Equal pointers prove sharing; equal contents would also hold for two separate copies.
    EXPECT_EQ(second.data, first.data);
    EXPECT_EQ(second.size, bytes.size());
    // Closing one leaves the other's copy whole.
    EXPECT_EQ(DFILE_CloseFileX(&first), 0);
    EXPECT_EQ(std::memcmp(second.data, bytes.data(), bytes.size()), 0);

    // The same size, another last-write time: read again.
    std::string changed = bytes;
    // One flipped bit in the title keeps the size, so the last-write time is what gives the change
    // away.
    changed[DDD_HEADER_TITLE_OFFSET] ^= 0x01;
    putFileBytes("TEST.DDD", changed);
    // Half an hour differs from the first time but is still old enough for sharing, so the new
    // read must come from the changed time.
    ageFile(path, 1800);
    DFileContext third{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &third, nullptr), DDD_OK);
    // The second context is still open, so its memory cannot have been reused and different
    // pointers do mean different copies.
    EXPECT_NE(third.data, second.data);
    ASSERT_EQ(third.size, changed.size());
    EXPECT_EQ(std::memcmp(third.data, changed.data(), changed.size()), 0);
    EXPECT_EQ(std::memcmp(second.data, bytes.data(), bytes.size()), 0);

    // Written just now: two writes may share a time, so each open reads the file.
    putFileBytes("TEST.DDD", bytes);
    DFileContext fourth{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &fourth, nullptr), DDD_OK);
    // Rewritten with the same size right after the fourth open, without ageing. The two opens must
    // see different contents, even if both writes carry the same time.
    putFileBytes("TEST.DDD", changed);
    DFileContext fifth{};
    ASSERT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &fifth, nullptr), DDD_OK);
    EXPECT_EQ(std::memcmp(fourth.data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(std::memcmp(fifth.data, changed.data(), changed.size()), 0);

    // A file gone no longer opens.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    DFileContext sixth{};
    // Other contexts still hold copies of this file, yet an open has to find the file itself and
    // must not be answered from memory.
    EXPECT_EQ(DFILE_OpenFileX(nullptr, path.c_str(), &sixth, nullptr), DDD_ERR_ARGUMENT);
    // The first context was closed above and the sixth did not open; closing either would return
    // 1, not 0.
    for (DFileContext* context : {&second, &third, &fourth, &fifth})
        EXPECT_EQ(DFILE_CloseFileX(context), 0);
}
#endif

// The index of a file's tables answers every lookup by id as the scan of the tables does:
// the same result and the same position, for the first of duplicate ids, missing ids,
// empty tables, and tables cut by the end of the file (which stay out of the index).
TEST_F(DddReaderTest, LookupsByIdEndAsTheScanOfTheTablesEnds) {
    // The ids include a duplicate and both ends of the WORD range, 0 and 65535, which an index
    // might confuse with an empty slot.
    compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "records": {"sizeData": [
        {"id": 5, "lower": [1, 1], "upper": [1, 1]},
        {"id": 6, "lower": [2, 2], "upper": [2, 2]},
        {"id": 5, "lower": [3, 3], "upper": [3, 3]},
        {"id": 65535, "lower": [4, 4], "upper": [4, 4]},
        {"id": 0, "lower": [5, 5], "upper": [5, 5]}]}})json");
    const std::string whole = fileBytes("TEST.DDD");
    // Fifth in the order means entry 4, so the offset is at category table + 6 + 7 * 4 + 3. It
    // points to the data table of category 17.
    const DWORD table = u32At(whole, DDD_CATEGORY_BASE_OFFSET + u32At(whole, DDD_PRINTERINFO_OFFSET) + 6 +
                                         7 * 4 + 3); // category 17 is fifth in the order
    // The table takes 4 + 2 bytes and five entries of 7, 41 in all. It must end before the file
    // does, so that the loop covers cuts inside it as well as cuts behind it.
    ASSERT_LT(table + 4 + 2 + 5 * 7, whole.size());
    int indexedCuts = 0;
    // Cuts the file at each length from the start of the table to the full size, so the end falls
    // once at every byte of the entries.
    for (size_t cut = table; cut <= whole.size(); ++cut) {
        const std::string bytes = whole.substr(0, cut);
        DFileContext scanned{};
        DFileContext indexed{};
        ASSERT_TRUE(ddd_fuzz::openBytes(bytes.data(), bytes.size(), &scanned, nullptr));
        // Both contexts get the same bytes; the index built for this one is the sole difference
        // between them.
        ASSERT_TRUE(ddd_fuzz::openBytes(bytes.data(), bytes.size(), &indexed, nullptr));
        ASSERT_EQ(DFILE_BuildIndex(&indexed), DDD_OK);
        ASSERT_EQ(DFILE_BuildIndex(&indexed), DDD_OK); // once is enough
        // image stays null without an index, which confirms that the first context really takes
        // the scan.
        EXPECT_EQ(scanned.image, nullptr);
        ASSERT_NE(indexed.image, nullptr);
        // 17 holds the records, 10 and 3 were given none, and 2 is not in the fixed order. Id 7
        // below is the missing one.
        for (WORD category : {WORD(17), WORD(10), WORD(3), WORD(2)}) {
            for (WORD id : {WORD(5), WORD(6), WORD(0), WORD(65535), WORD(7)}) {
                const WORD byScan = DFILE_GotoDataOffsetByID(&scanned, category, id);
                EXPECT_EQ(DFILE_GotoDataOffsetByID(&indexed, category, id), byScan)
                    << "cut " << cut << " category " << category << " id " << id;
                // The position is compared after failures too, since a caller could go on from
                // wherever the lookup stopped.
                EXPECT_EQ(indexed.position, scanned.position)
                    << "cut " << cut << " category " << category << " id " << id;
            }
        }
        // Adds 1 for each cut at which the last but one entry, id 65535, was found. Without this
        // count the loop could pass with every lookup failing on both sides.
        indexedCuts += DFILE_GotoDataOffsetByID(&indexed, 17, 65535) == DDD_OK;
        DFILE_CloseFileX(&scanned);
        DFILE_CloseFileX(&indexed);
        // Closing must also drop the index and clear the pointer.
        EXPECT_EQ(indexed.image, nullptr);
    }
    EXPECT_GT(indexedCuts, 0);
    EXPECT_EQ(DFILE_BuildIndex(nullptr), DDD_ERR_ARGUMENT);
    DFileContext closed{};
    EXPECT_EQ(DFILE_BuildIndex(&closed), DDD_ERR_ARGUMENT);
}
