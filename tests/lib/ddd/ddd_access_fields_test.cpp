// Field accessors of the description records, the format gates of the accessors (by
// the format of the record's own file pair, with several pairs open at once), and
// damaged files read through the whole access layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ddd_access_fixture.h"

namespace {

// AccessPair, AccessTest, BlockPtr, own, RecordPtr and text.
using namespace ddd_access_test;

// Holds one file pair open around each test body. The model is of format 0x1600, above the highest
// threshold in the gate tests further down (0x1000), so what an accessor refuses here depends on
// the record's kind and the arguments, not on the format.
class FieldTest : public AccessTest {
protected:
    // A failed open is a fatal failure in SetUp, and GoogleTest then skips the test body. The
    // tests can therefore use pair_ without checking that it opened.
    void SetUp() override {
        AccessTest::SetUp();
        ASSERT_EQ(open(compile(ddd_test::fullModel("0x1600")), pair_), DDD_OK);
    }
    // GoogleTest also runs this after a fatal failure in SetUp, so ddd_CloseFile can meet a pair
    // that did not open. Records held by locals of a test body are gone by now, so the contexts
    // they refer to are closed after them.
    void TearDown() override {
        ddd_CloseFile(&pair_.model, &pair_.base);
        AccessTest::TearDown();
    }
    // T must be the struct that belongs to the category. The category is a plain WORD at run time,
    // so the compiler cannot catch a wrong combination.
    template <class T> RecordPtr<T> record(WORD category, WORD id) { return get<T>(pair_, category, id); }

    AccessPair pair_;
};

// Eight kinds answer with a name and four with null. A paper type is among the four, although a
// source text can give it a name, as gateModel further down does.
TEST_F(FieldTest, NamesOfTheKindsThatHaveThem) {
    struct Case {
        WORD category;
        WORD id;
        const char* name; // nullptr: the kind has none
    };
    const Case cases[] = {
        {DDD_KIND_DEVICE_OPTION, 4097, "Duplex Unit"},
        {DDD_KIND_DOCUMENT_OPTION, 8, "Paper Size"},
        {DDD_KIND_TRAY, 1, "Tray 1"},
        {DDD_KIND_TRAY2, 2, "Manual"},
        {DDD_KIND_PAPER, 9, "A4"},
        {DDD_KIND_FONT, 1, "Dev Gothic"},
        {DDD_KIND_DEVICE_OPTION_ITEM, 1, "Absent"},
        {DDD_KIND_DOCUMENT_OPTION_ITEM, 2, "Letter"},
        {DDD_KIND_PAPERTYPE, 1, nullptr},
        {DDD_KIND_FAVORITE, 1, nullptr},
        {DDD_KIND_IMAGE, 1, nullptr},
        {DDD_KIND_VJCL, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << " id " << c.id);
        // The common header type serves all twelve kinds in the table. The accessor receives an
        // untyped pointer, so it has to tell the kind from the record itself.
        auto r = record<DRecordHeader>(c.category, c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(text(ddd_GetNameFromData(r.get())), c.name != nullptr ? c.name : "<none>");
    }
    EXPECT_EQ(ddd_GetNameFromData(nullptr), nullptr);
}

TEST_F(FieldTest, TrayFields) {
    auto tray = record<Tray>(DDD_KIND_TRAY, 1);
    // The limits come from size record 4.
    ASSERT_EQ(ddd_GetTrayLowerPaper(tray.get()), &tray->lower);
    // The limits are returned as pointers into the record, so they are valid only as long as tray
    // holds it.
    EXPECT_EQ(ddd_GetTrayLowerPaper(tray.get())->width, 1000);
    EXPECT_EQ(ddd_GetTrayUpperPaper(tray.get())->length, 4200);
    struct Case {
        WORD n;
        WORD error;
        WORD paper;
    };
    // Positions count from 1 and the list has two entries. Position 3 is past the end and gives
    // DDD_ERR_NOT_FOUND, while 0 is no position at all and gives DDD_ERR_ARGUMENT.
    const Case papers[] = {
        {1, DDD_OK, 9}, {2, DDD_OK, 1}, {3, DDD_ERR_NOT_FOUND, 0}, {0, DDD_ERR_ARGUMENT, 0}};
    for (const Case& c : papers) {
        SCOPED_TRACE(c.n);
        ID* id = nullptr;
        EXPECT_EQ(ddd_GetAcceptablePaperID(tray.get(), c.n, &id), c.error);
        if (c.error == DDD_OK) {
            ASSERT_NE(id, nullptr);
            EXPECT_EQ(id->id, c.paper);
            // Position 2 must yield &papers[1]. The caller gets a view into the record, so there
            // is nothing to free, and the pointer dies with the record.
            EXPECT_EQ(id, &tray->papers[c.n - 1]); // inside the record
        }
    }
    // Unlike a paper ID, a feed ID is copied into the caller's WORD. The list holds one entry, so
    // position 2 is already past its end.
    WORD feed = 0;
    EXPECT_EQ(ddd_GetAcceptableFeedID(tray.get(), 1, &feed), DDD_OK);
    EXPECT_EQ(feed, 3);
    EXPECT_EQ(ddd_GetAcceptableFeedID(tray.get(), 2, &feed), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(ddd_GetAcceptableFeedID(tray.get(), 0, &feed), DDD_ERR_ARGUMENT);
    // A tray without lists, and records of other kinds.
    auto manual = record<Tray>(DDD_KIND_TRAY2, 2);
    // An empty list makes position 1 "not found", whereas a record of the wrong kind is an
    // argument error. Accessors that return a pointer have no code to give and answer null for a
    // wrong kind or a null record.
    ID* id = nullptr;
    EXPECT_EQ(ddd_GetAcceptablePaperID(manual.get(), 1, &id), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(ddd_GetAcceptableFeedID(manual.get(), 1, &feed), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(ddd_GetTrayLowerPaper(manual.get())->width, 2100);
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    EXPECT_EQ(ddd_GetTrayLowerPaper(paper.get()), nullptr);
    EXPECT_EQ(ddd_GetTrayUpperPaper(nullptr), nullptr);
    EXPECT_EQ(ddd_GetAcceptablePaperID(paper.get(), 1, &id), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetAcceptableFeedID(nullptr, 1, &feed), DDD_ERR_ARGUMENT);
}

TEST_F(FieldTest, PaperFields) {
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    EXPECT_EQ(ddd_GetPaperLower(paper.get())->width, 2100);
    EXPECT_EQ(ddd_GetPaperUpper(paper.get())->length, 2970);
    EXPECT_EQ(ddd_GetImageableSizeLower(paper.get())->width, 2016);
    EXPECT_EQ(ddd_GetImageableSizeUpper(paper.get())->length, 2887);
    DDD_POINT* lower = nullptr;
    DDD_POINT* upper = nullptr;
    ASSERT_EQ(ddd_GetMarginDefault(paper.get(), &lower, &upper), DDD_OK);
    // Four different values, 42 to 45, so exchanging lower with upper or width with length cannot
    // go unnoticed.
    EXPECT_EQ(lower->width, 42);
    EXPECT_EQ(lower->length, 43);
    EXPECT_EQ(upper->width, 44);
    EXPECT_EQ(upper->length, 45);
    auto tray = record<Tray>(DDD_KIND_TRAY, 1);
    EXPECT_EQ(ddd_GetPaperLower(tray.get()), nullptr);
    EXPECT_EQ(ddd_GetPaperUpper(tray.get()), nullptr);
    EXPECT_EQ(ddd_GetImageableSizeLower(tray.get()), nullptr);
    EXPECT_EQ(ddd_GetImageableSizeUpper(nullptr), nullptr);
    EXPECT_EQ(ddd_GetMarginDefault(tray.get(), &lower, &upper), DDD_ERR_ARGUMENT);
    // A null output pointer is refused in the same way as a wrong kind, even though the record
    // itself fits.
    EXPECT_EQ(ddd_GetMarginDefault(paper.get(), nullptr, &upper), DDD_ERR_ARGUMENT);
}

TEST_F(FieldTest, FontFields) {
    auto font = record<Font>(DDD_KIND_FONT, 1);
    struct Case {
        WORD n;
        WORD error;
        const char* name;
    };
    // The empty entry 2 is an error of its own but still keeps its number: Helvetica stays at
    // position 3 instead of moving up to 2. Only position 4 is past the end.
    const Case cases[] = {
        {1, DDD_OK, "Arial"},     {2, DDD_ERR_ARGUMENT, nullptr}, // an empty entry
        {3, DDD_OK, "Helvetica"}, {4, DDD_ERR_NOT_FOUND, nullptr}, {0, DDD_ERR_ARGUMENT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        LPWSTR name = reinterpret_cast<LPWSTR>(this);
        EXPECT_EQ(ddd_GetSubstFontName(font.get(), c.n, &name), c.error);
        EXPECT_EQ(text(name), c.name != nullptr ? c.name : "<none>");
    }
    ASSERT_NE(ddd_GetVFMData(font.get()), nullptr);
    EXPECT_EQ(std::memcmp(ddd_GetVFMData(font.get()), "\x0a\x0b\x0c", 3), 0);
#ifndef KAV_KERNEL
    EXPECT_EQ(ddd_GetVFMSize(font.get()), 3u);
    EXPECT_EQ(ddd_GetVFMSize(nullptr), 0u);
#endif
    // Read for the head only, a font has no metric block.
    LPVOID head = nullptr;
    // The kind is right and the record is valid here, yet ddd_GetVFMData must still answer null.
    // Callers that want the metric block have to read the font with DDD_READ_ALL.
    ASSERT_EQ(ddd_GetDataByIDX(DDD_READ_HEAD_ONLY, &pair_.model, &pair_.base, DDD_KIND_FONT, 1, 0, &head),
              DDD_OK);
    // headOnly takes over the release; head stays usable as a plain alias while headOnly lives.
    auto headOnly = own(head);
    EXPECT_EQ(ddd_GetVFMData(head), nullptr);
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    LPWSTR name = nullptr;
    EXPECT_EQ(ddd_GetSubstFontName(paper.get(), 1, &name), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetVFMData(paper.get()), nullptr);
#ifndef KAV_KERNEL
    EXPECT_EQ(ddd_GetVFMSize(paper.get()), 0u);
#endif
}

// Fonts and queries share one pair of accessors for their value entries, so both kinds go through
// the same table. A paper has no such entries and is refused with DDD_ERR_ARGUMENT.
TEST_F(FieldTest, ValueEntriesOfFontsAndQueries) {
    auto font = record<Font>(DDD_KIND_FONT, 1);
    auto query = record<AdcQuery>(DDD_KIND_ADCQUERY, 1);
    WORD count = 0;
    EXPECT_EQ(ddd_GetNumOfDataEx(font.get(), &count), DDD_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ddd_GetNumOfDataEx(query.get(), &count), DDD_OK);
    EXPECT_EQ(count, 2);
    struct Case {
        // Borrowed from font and query, which must outlive the table.
        LPVOID record;
        WORD n;
        WORD error;
        WORD size;
        WORD type;
        const char* value; // the string of type 6, else the inline value in decimal
    };
    // For strings the size is in bytes and includes the terminator: "Val" is 4 UTF-16 units of 2
    // bytes, so 8, and "x" is 2 units, so 4. Position 0 gives DDD_ERR_NOT_FOUND here, not the
    // DDD_ERR_ARGUMENT of the tray lists.
    const Case cases[] = {
        {font.get(), 1, DDD_OK, 2, 3, "7"},
        {font.get(), 2, DDD_OK, 8, 6, "Val"},
        {query.get(), 1, DDD_OK, 4, 10, "77"},
        {query.get(), 2, DDD_OK, 4, 6, "x"},
        {font.get(), 3, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
        {font.get(), 0, DDD_ERR_NOT_FOUND, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n);
        // Recognisable start values: on an error this accessor must leave its outputs as they
        // were, in contrast to ddd_GetSubstFontName, which clears its output.
        WORD size = 0xAAAA;
        WORD type = 0xAAAA;
        LPVOID value = this;
        EXPECT_EQ(ddd_GetDataEx(c.record, c.n, &size, &type, &value), c.error);
        if (c.error != DDD_OK) {
            // Outputs untouched.
            EXPECT_EQ(size, 0xAAAA);
            EXPECT_EQ(type, 0xAAAA);
            EXPECT_EQ(value, this);
            continue;
        }
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(type, c.type);
        // For type 6 the value is the string pointer itself. For the other types in the table it
        // points at the inline bytes of the entry.
        if (type == 6) {
            EXPECT_EQ(text(static_cast<LPCWSTR>(value)), c.value);
        } else {
            // Four bytes are copied even for the font's first entry, whose size is 2. The
            // comparison with "7" therefore also needs the two bytes after the value to be zero.
            DWORD n = 0;
            std::memcpy(&n, value, 4);
            EXPECT_EQ(std::to_string(n), c.value);
        }
    }
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    WORD size = 0;
    WORD type = 0;
    LPVOID value = nullptr;
    EXPECT_EQ(ddd_GetNumOfDataEx(paper.get(), &count), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetDataEx(paper.get(), 1, &size, &type, &value), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetNumOfDataEx(nullptr, &count), DDD_ERR_ARGUMENT);
}

TEST_F(FieldTest, JobControlAndQueryStrings) {
    auto vjcl = record<VJCL>(DDD_KIND_VJCL, 1);
    EXPECT_EQ(text(ddd_GetVJCLCommand(vjcl.get())), "@PJL SET");
    EXPECT_EQ(text(ddd_GetVJCLArgument(vjcl.get())), "COLOR");
    auto query = record<AdcQuery>(DDD_KIND_ADCQUERY, 1);
    EXPECT_EQ(ddd_GetVJCLCommand(query.get()), nullptr);
    EXPECT_EQ(ddd_GetVJCLArgument(nullptr), nullptr);
    struct Case {
        WORD n;
        const char* string;
    };
    // A position past the end gives DDD_ERR_ARGUMENT here, the same as position 0, where the tray
    // lists answer DDD_ERR_NOT_FOUND. Callers cannot use one end-of-list test for both.
    const Case cases[] = {{1, "a"}, {2, "bc"}, {3, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        LPWSTR s = reinterpret_cast<LPWSTR>(this);
        EXPECT_EQ(ddd_GetQueryString(query.get(), c.n, &s), c.string != nullptr ? DDD_OK : DDD_ERR_ARGUMENT)
            << c.n;
        EXPECT_EQ(text(s), c.string != nullptr ? c.string : "<none>");
    }
    LPWSTR s = nullptr;
    EXPECT_EQ(ddd_GetQueryString(vjcl.get(), 1, &s), DDD_ERR_ARGUMENT);
}

TEST_F(FieldTest, ImageOfAnImageCondition) {
    auto condition = record<ImCondition>(DDD_KIND_IMCONDITION, 1);
    WORD first = 0;
    WORD second = 0;
    LPBYTE bitmap = nullptr;
    // The condition only names its image by ID, so the call needs both contexts to look the image
    // up and read it.
    ASSERT_EQ(
        ddd_GetImageFromImageCondition(&pair_.model, &pair_.base, condition.get(), &first, &second, &bitmap),
        DDD_OK);
    // The bitmap is a block of its own, not a view into the condition record, and the caller has
    // to free it.
    BlockPtr<BYTE> owned(bitmap);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, 20);
    ASSERT_NE(bitmap, nullptr);
    // The block is exactly as long as the image, 6 bytes. The content contains zero bytes, which
    // is why it is compared by length and not as a string.
    EXPECT_EQ(qdlib_MemSize(bitmap), 6u);
    EXPECT_EQ(std::memcmp(bitmap, "\x28\0\0\0\x01\x02", 6), 0);
    // Another kind: outputs cleared.
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    // Start values that differ from the expected zeros and null. Overwriting bitmap loses nothing,
    // because owned still holds the real block.
    first = second = 5;
    bitmap = reinterpret_cast<LPBYTE>(this);
    EXPECT_EQ(
        ddd_GetImageFromImageCondition(&pair_.model, &pair_.base, paper.get(), &first, &second, &bitmap),
        DDD_ERR_ARGUMENT);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(FieldTest, ImageConditionNamingAMissingImage) {
    std::string source = ddd_test::fullModel("0x1600");
    // The text being replaced, "imageId": 1 with its quotes, is 12 characters long, and the new
    // text has the same length. Only the first occurrence changes; the length must follow if the
    // pattern is edited.
    source.replace(source.find("\"imageId\": 1"), 12, "\"imageId\": 5");
    // Position 1 lies directly behind the opening brace, so the flag becomes the first member of
    // the outer object. Without it the dangling image ID would not be an accepted part of the
    // source.
    source.insert(1, "\"allowMissingRefs\": true,");
    // A second pair under its own file name leaves TEST.DDD, which the fixture has open as pair_,
    // alone.
    AccessPair pair;
    ASSERT_EQ(open(compile(source, "MISSING.DDD"), pair), DDD_OK);
    auto condition = get<ImCondition>(pair, DDD_KIND_IMCONDITION, 1);
    WORD first = 7;
    WORD second = 7;
    LPBYTE bitmap = nullptr;
    // The record is of the right kind, so this is "not found" and not an argument error. The
    // outputs are cleared all the same: first goes from 7 to 0.
    EXPECT_EQ(
        ddd_GetImageFromImageCondition(&pair.model, &pair.base, condition.get(), &first, &second, &bitmap),
        DDD_ERR_NOT_FOUND);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(FieldTest, FavoriteEntries) {
    auto favorite = record<Favorite>(DDD_KIND_FAVORITE, 1);
    WORD count = 0;
    ASSERT_EQ(ddd_GetFavoriteSettingNum(favorite.get(), &count), DDD_OK);
    EXPECT_EQ(count, 3);
    WORD setting = 0;
    WORD size = 0;
    WORD type = 0;
    DValueSlot* slot = nullptr;
    ASSERT_EQ(ddd_GetFavoriteSetting(favorite.get(), 1, &setting, &size, &type, &slot), DDD_OK);
    EXPECT_EQ(setting, 8);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(size, 2);
    // The slot holds the raw bytes of the value. With type 2 and size 2, the 9 is in the first
    // byte, as little-endian order puts it.
    EXPECT_EQ(slot->bytes[0], 9);
    ASSERT_EQ(ddd_GetFavoriteSetting(favorite.get(), 2, &setting, &size, &type, &slot), DDD_OK);
    EXPECT_EQ(setting, 5000);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(text(slot->string), "Hello");
    // Position 2 is entries[1], and the slot is a pointer into the record. The string it leads to
    // is therefore not freed separately.
    EXPECT_EQ(slot, &favorite->entries[1].value.value);
    // There are three entries, so 4 is the first position past the end and 0 is an invalid one,
    // with the same two codes as in the tray lists.
    EXPECT_EQ(ddd_GetFavoriteSetting(favorite.get(), 4, &setting, &size, &type, &slot), DDD_ERR_NOT_FOUND);
    EXPECT_EQ(ddd_GetFavoriteSetting(favorite.get(), 0, &setting, &size, &type, &slot), DDD_ERR_ARGUMENT);
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    EXPECT_EQ(ddd_GetFavoriteSettingNum(paper.get(), &count), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetFavoriteSetting(paper.get(), 1, &setting, &size, &type, &slot), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetFavoriteSetting(favorite.get(), 1, nullptr, &size, &type, &slot), DDD_ERR_ARGUMENT);
}

#ifdef KAV_KERNEL
TEST_F(FieldTest, KernelTrayAndPaperFields) {
    auto tray = record<Tray>(DDD_KIND_TRAY, 1);
    WORD arg = 0;
    EXPECT_EQ(ddd_GetTrayTVKArg(tray.get(), &arg), DDD_OK);
    EXPECT_EQ(arg, 7);
    auto manual = record<Tray>(DDD_KIND_TRAY2, 2);
    EXPECT_EQ(ddd_GetTrayTVKArg(manual.get(), &arg), DDD_ERR_ARGUMENT); // category-6 trays have none
    BYTE duplex = 0;
    EXPECT_EQ(ddd_GetTrayDuplexAvailability(tray.get(), &duplex), DDD_OK);
    EXPECT_EQ(duplex, 1);
    auto paper = record<Paper>(DDD_KIND_PAPER, 9);
    // This accessor returns the value directly and has no error code: a record of the wrong kind
    // gives 0, which a caller cannot tell from a stored 0.
    EXPECT_EQ(ddd_GetPortraitArg(paper.get()), 26);
    EXPECT_EQ(ddd_GetPortraitArg(tray.get()), 0);
    DDD_POINT* upper = nullptr;
    DDD_POINT* lower = nullptr;
    // The outputs come as upper, then lower, the reverse of ddd_GetMarginDefault. Both have the
    // same type, so the compiler accepts them in the wrong order.
    ASSERT_EQ(ddd_GetPaperDuplexAvailability(paper.get(), &duplex, &upper, &lower), DDD_OK);
    EXPECT_EQ(duplex, 1);
    EXPECT_EQ(lower->width, 1000); // size record 4
    EXPECT_EQ(upper->length, 4200);
    EXPECT_EQ(ddd_GetPaperDuplexAvailability(tray.get(), &duplex, &upper, &lower), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetTrayDuplexAvailability(paper.get(), &duplex), DDD_ERR_ARGUMENT);
}
#endif

// ---- format gates ------------------------------------------------------------------------

// A model file of the given format whose records all lie in a base file of format
// 0x1600, so that every gated field is read and only the gate decides.
std::string gateModel(const std::string& format, const std::string& baseName,
                      const std::string& baseFormat = "0x1600") {
    // The flags differ by kind (paper 5, font 6, job control 9, query 4), so a value taken from
    // the wrong record shows up in gateAnswers. The query's number is written under "flags" but is
    // read through the same ddd_GetAdditionalFlag. Changing a value here means changing its check
    // there.
    return R"json({
      "header": {"title": "Gate", "version": "V:1.0.0", "formatVersion": ")json" +
           format + R"json(", "model": "Gate", "base": ")json" + baseName + R"json("},
      "base": {"header": {"formatVersion": ")json" +
           baseFormat + R"json("}},
      "records": {
        "sizeData": [{"id": 1, "file": "base", "lower": [10, 20], "upper": [30, 40]}],
        "tray": [{"id": 1, "file": "base", "name": "T", "sizeId": 1, "duplex": 1}],
        "paper": [{"id": 1, "file": "base", "name": "P", "sizeId": 1, "imageableId": 1, "marginId": 1,
                   "duplex": 1, "duplexSizeId": 1, "additionalFlag": 5}],
        "font": [{"id": 1, "file": "base", "name": "F", "additionalFlag": 6}],
        "vjcl": [{"id": 1, "file": "base", "command": "C", "additionalFlag": 9}],
        "adcQuery": [{"id": 1, "file": "base", "flags": 4}],
        "paperType": [{"id": 1, "file": "base", "name": "PT", "duplex": 1}],
        "favorite": [{"id": 1, "file": "base", "name": "Fav",
                      "settings": [{"setting": 8, "value": {"type": 2, "value": 9}}]}]}})json";
}

// The answers of every gated accessor for the records of a pair: 0 or the error.
struct GateAnswers {
    WORD paperFlag, fontFlag, vjclFlag, queryFlag, paperTypeDuplex, favoriteNum, favoriteEntry;
#ifdef KAV_KERNEL
    WORD trayDuplex, paperDuplex;
#endif
};

// Reads record 1 of each gated kind and collects the return codes without judging them; the caller
// compares them with its thresholds. The value that comes with a code is checked here, and only if
// the call succeeded.
GateAnswers gateAnswers(AccessPair& pair) {
    // The checks are EXPECT and not ASSERT because GoogleTest's fatal assertions return without a
    // value and so do not compile in a function that returns one.
    auto read = [&](WORD category) {
        LPVOID record = nullptr;
        EXPECT_EQ(ddd_GetDataByIDX(DDD_READ_ALL, &pair.model, &pair.base, category, 1, 0, &record), DDD_OK)
            << category;
        EXPECT_NE(record, nullptr);
        return own(record);
    };
    GateAnswers a{};
    // Shared by four calls. Since the expected values 5, 6, 9 and 4 all differ, a number left over
    // from the previous call cannot satisfy the next check.
    WORD flag = 0;
    auto paper = read(DDD_KIND_PAPER);
    a.paperFlag = ddd_GetAdditionalFlag(paper.get(), &flag);
    // Reads as "if the call succeeded, the flag is 5". A refused call passes here and is judged by
    // the caller.
    EXPECT_TRUE(a.paperFlag != DDD_OK || flag == 5);
    auto font = read(DDD_KIND_FONT);
    a.fontFlag = ddd_GetAdditionalFlag(font.get(), &flag);
    EXPECT_TRUE(a.fontFlag != DDD_OK || flag == 6);
    auto vjcl = read(DDD_KIND_VJCL);
    a.vjclFlag = ddd_GetAdditionalFlag(vjcl.get(), &flag);
    EXPECT_TRUE(a.vjclFlag != DDD_OK || flag == 9);
    auto query = read(DDD_KIND_ADCQUERY);
    a.queryFlag = ddd_GetAdditionalFlag(query.get(), &flag);
    EXPECT_TRUE(a.queryFlag != DDD_OK || flag == 4);
    BYTE duplex = 0;
    auto paperType = read(DDD_KIND_PAPERTYPE);
    a.paperTypeDuplex = ddd_GetPaperTypeDuplexAvailability(paperType.get(), &duplex);
    EXPECT_TRUE(a.paperTypeDuplex != DDD_OK || duplex == 1);
    auto favorite = read(DDD_KIND_FAVORITE);
    WORD count = 0;
    a.favoriteNum = ddd_GetFavoriteSettingNum(favorite.get(), &count);
    EXPECT_TRUE(a.favoriteNum != DDD_OK || count == 1);
    WORD setting = 0;
    WORD size = 0;
    WORD type = 0;
    DValueSlot* slot = nullptr;
    a.favoriteEntry = ddd_GetFavoriteSetting(favorite.get(), 1, &setting, &size, &type, &slot);
    EXPECT_TRUE(a.favoriteEntry != DDD_OK || setting == 8);
#ifdef KAV_KERNEL
    auto tray = read(DDD_KIND_TRAY);
    a.trayDuplex = ddd_GetTrayDuplexAvailability(tray.get(), &duplex);
    DDD_POINT* upper = nullptr;
    DDD_POINT* lower = nullptr;
    a.paperDuplex = ddd_GetPaperDuplexAvailability(paper.get(), &duplex, &upper, &lower);
    // 10 is the lower width of size record 1 in gateModel, which the paper names as its
    // duplexSizeId.
    EXPECT_TRUE(a.paperDuplex != DDD_OK || lower->width == 10);
#endif
    return a;
}

TEST_F(AccessTest, FormatGatesFollowTheRecordsOwnPair) {
    // Contains each threshold used below, where the gate must just open, and in 0x0400 and 0x1600
    // also values that lie beyond a threshold.
    const DWORD formats[] = {0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x1000, 0x1600};
    // All pairs open at once, each of its own model format; the last one opened is of
    // format 0x0100, the process-wide value that the accessors do not use.
    std::vector<std::unique_ptr<AccessPair>> pairs;
    // Counts down so that 0x0100 is opened last. The index is signed because the loop ends when it
    // drops below 0.
    for (int i = int(std::size(formats)) - 1; i >= 0; --i) {
        char format[8];
        std::snprintf(format, sizeof format, "0x%04X", unsigned(formats[i]));
        const std::string name = "G" + std::to_string(i);
        // On the heap because a record keeps the address of its context. When the vector grows or
        // shifts, only the pointers move and the contexts stay where they are.
        auto pair = std::make_unique<AccessPair>();
        ASSERT_EQ(open(compile(gateModel(format, name + "B.DDD"), name + ".DDD"), *pair), DDD_OK) << format;
        ASSERT_TRUE(pair->base.open);
        // Inserting at the front undoes the reversed opening order, so that pairs[i] has the
        // format formats[i].
        pairs.insert(pairs.begin(), std::move(pair));
    }
    // Makes the test meaningful: an accessor that went by this value would refuse the paper flag
    // of the 0x1600 pair, since 0x0100 is below 0x0500.
    ASSERT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x0100u);
    for (size_t i = 0; i < std::size(formats); ++i) {
        const DWORD f = formats[i];
        SCOPED_TRACE(testing::Message() << "model format 0x" << std::hex << f);
        // A gate opens at its own threshold. For model format 0x0400, gate(0x0300) expects DDD_OK
        // and gate(0x0500) expects DDD_ERR_ARGUMENT.
        auto gate = [f](DWORD required) { return f >= required ? WORD(DDD_OK) : WORD(DDD_ERR_ARGUMENT); };
        const GateAnswers a = gateAnswers(*pairs[i]);
        EXPECT_EQ(a.paperFlag, gate(0x0500));
        // The threshold equals the lowest format in the table, so this accessor must succeed for
        // all seven pairs.
        EXPECT_EQ(a.fontFlag, gate(0x0100));
        EXPECT_EQ(a.vjclFlag, gate(0x0500));
        EXPECT_EQ(a.queryFlag, gate(0x1000));
        EXPECT_EQ(a.paperTypeDuplex, gate(0x0200));
        EXPECT_EQ(a.favoriteNum, gate(0x0300));
        EXPECT_EQ(a.favoriteEntry, gate(0x0300));
#ifdef KAV_KERNEL
        EXPECT_EQ(a.trayDuplex, gate(0x0200));
        EXPECT_EQ(a.paperDuplex, gate(0x0200));
#endif
    }
}

TEST_F(AccessTest, NewerBaseUnderAnOlderModelAnswersByTheModel) {
    // A paper of a base file of format 0x0600 under a model file of format 0x0400, read
    // while a newer model, opened later, is open too.
    AccessPair older;
    // The paper flag needs 0x0500. The base file with 0x0600 would pass that and the model with
    // 0x0400 does not, so a refusal shows which of the two counts.
    ASSERT_EQ(open(compile(gateModel("0x0400", "OLDB.DDD", "0x0600"), "OLD.DDD"), older), DDD_OK);
    AccessPair newer;
    ASSERT_EQ(open(compile(gateModel("0x1600", "NEWB.DDD", "0x1600"), "NEW.DDD"), newer), DDD_OK);
    // Here the process-wide value would let the older pair through, the opposite of the test
    // above, where it would wrongly refuse.
    EXPECT_EQ(dwDACCESSSTATICPackedDDDFormatVersion, 0x1600u);
    auto oldPaper = get<Paper>(older, DDD_KIND_PAPER, 1);
    // The record belongs to the base context, yet its format is reported further down as the
    // model's 0x0400. The gate must not simply take the format of the file that the record came
    // from.
    ASSERT_EQ(oldPaper->header.context, &older.base);
    // Reading fills the field whatever the gate says; only the accessor refuses. Code that takes
    // the field directly bypasses the gate.
    EXPECT_EQ(oldPaper->additionalFlag, 5); // read from the base file
    WORD flag = 0;
    EXPECT_EQ(ddd_GetAdditionalFlag(oldPaper.get(), &flag), DDD_ERR_ARGUMENT);
    auto newPaper = get<Paper>(newer, DDD_KIND_PAPER, 1);
    EXPECT_EQ(ddd_GetAdditionalFlag(newPaper.get(), &flag), DDD_OK);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(ddd_RecordFormatVersion(oldPaper.get()), 0x0400u);
    EXPECT_EQ(ddd_RecordFormatVersion(newPaper.get()), 0x1600u);
    // A null record has format 0, which is below every threshold of the gate test.
    EXPECT_EQ(ddd_RecordFormatVersion(nullptr), 0u);
    EXPECT_EQ(ddd_GetAdditionalFlag(nullptr, &flag), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddd_GetAdditionalFlag(newPaper.get(), nullptr), DDD_ERR_ARGUMENT);
    auto tray = get<Tray>(newer, DDD_KIND_TRAY, 1);
    EXPECT_EQ(ddd_GetAdditionalFlag(tray.get(), &flag), DDD_ERR_ARGUMENT);
}

// ---- damaged files ---------------------------------------------------------------------------

// Every access operation on a pair: whatever the bytes, each ends in one of the codes
// and never reads outside the file copy (the sanitizer build shows that).
void readThroughAccess(DFileContext* model, DFileContext* base) {
    // Damaged input may make a call fail, but only with one of these codes. Which one is not
    // checked, since it depends on where the file was cut.
    auto code = [](WORD error) {
        EXPECT_TRUE(error == DDD_OK || error == DDD_ERR_ARGUMENT || error == DDD_ERR_NOT_FOUND ||
                    error == DDD_ERR_MEMORY)
            << error;
    };
    auto release = [](LPVOID record) { ddd_Free(&record, DDD_FREE_OWN_KIND); };
    for (WORD item = 0; item <= DDD_PRINTERINFO_ITEMS; ++item) {
        ddd_GetPrinterInfo_numOfItem(model, item);
        BYTE buffer[4];
        code(ddd_GetPrinterInfo_orderedItem(model, item, 4, 1, buffer));
        ddd_GetPrinterInfo_orderedItem_Indirect(model, item, 2, 0);
        WORD count = 0;
        LPVOID block = nullptr;
        code(ddd_GetPrinterInfo_allItems(model, item, 2, &count, &block));
        qdlib_MemFree(block);
        for (WORD n = 0; n < 3; ++n)
            qdlib_MemFree(ddd_GetPrinterInfo_orderedString_Indirect(model, item, n));
    }
    for (WORD kind = 0; kind < 16; ++kind) {
        LPWSTR name = nullptr;
        code(ddd_GetDLLName(model, kind, &name));
        qdlib_MemFree(name);
        code(ddd_GetRegistry(model, kind, &name));
        qdlib_MemFree(name);
    }
    WORD first = 0;
    WORD second = 0;
    qdlib_MemFree(ddd_GetPrinterLogoBitmap(model, base, &first, &second));
    for (WORD category : DFILE_CategoryOrder) {
        const WORD count = ddd_GetNumOfData(model, category);
        // Goes one past the reported count to try the first missing position as well. The limit of
        // 8 keeps a damaged count, up to 65535, from stretching the loop.
        for (WORD n = 1; n <= count + 1 && n <= 8; ++n) {
            LPVOID record = nullptr;
            code(ddd_GetDataByIndexX(DDD_READ_ALL, model, base, category, n, &record));
            // A record that cannot be read is a normal outcome for a cut file, so the loop goes on
            // with the next position.
            if (record == nullptr)
                continue;
            // Every accessor on every record.
            WORD w = 0;
            BYTE b = 0;
            LPWSTR s = nullptr;
            LPVOID v = nullptr;
            DDD_POINT* p1 = nullptr;
            DDD_POINT* p2 = nullptr;
            ID* id = nullptr;
            DValueSlot* slot = nullptr;
            // The calls ignore the record's kind on purpose, so accessors also meet records that
            // are not theirs. Pointers they hand out lie inside the record and are not freed here.
            ddd_GetNameFromData(record);
            ddd_GetTrayLowerPaper(record);
            ddd_GetPaperUpper(record);
            ddd_GetAcceptablePaperID(record, 1, &id);
            ddd_GetAcceptableFeedID(record, 1, &w);
            ddd_GetMarginDefault(record, &p1, &p2);
            ddd_GetSubstFontName(record, 1, &s);
            ddd_GetNumOfDataEx(record, &w);
            ddd_GetDataEx(record, 1, &w, &w, &v);
            ddd_GetAdditionalFlag(record, &w);
            ddd_GetPaperTypeDuplexAvailability(record, &b);
            ddd_GetFavoriteSetting(record, 1, &w, &w, &w, &slot);
            ddd_GetQueryString(record, 1, &s);
            LPBYTE bitmap = nullptr;
            // Bitmap and icon are the caller's, but they are freed differently: the bitmap as a
            // plain block, the icon as a record through ddd_Free.
            code(ddd_GetImageFromImageCondition(model, base, record, &first, &second, &bitmap));
            qdlib_MemFree(bitmap);
            IconRawData* icon = nullptr;
            code(ddma_GetIconData(model, base, record, &icon));
            release(icon);
            LPVOID item = nullptr;
            // The next two calls start from the parent record, which is why it is released last.
            code(ddd_GetItemDataByIndexX(DDD_READ_ALL, TRUE, model, base, record, 0, &w, &item));
            release(item);
            code(ddma_GetRefDataX(DDD_READ_ALL, model, base, record, &w, &item));
            release(item);
            release(record);
        }
    }
    const WORD settings[] = {1, 7, 8, 16, 259, 275, 4097, 4103, 4129, 32769, 32770, 32771, 32779};
    for (WORD setting : settings) {
        const DWORD value = 1;
        // Runs once without a value and once with the value 1, because the setting functions
        // accept a null pointer in this place.
        for (const DWORD* given : {static_cast<const DWORD*>(nullptr), &value}) {
            LPVOID record = nullptr;
            WORD kind = 0;
            code(ddma_GetDataX(DDD_READ_ALL, model, base, setting, given, &kind, &record));
            // The result for settings 1 and 259 is freed as a plain block, for the others as a
            // record of its own kind. A new setting in the list has to be put on the right side of
            // this choice.
            if (record != nullptr)
                ddd_Free(&record, setting == 1 || setting == 259 ? DDD_FREE_BLOCK : DDD_FREE_OWN_KIND);
            LPWSTR name = nullptr;
            code(ddma_GetNameFromDDD(model, base, setting, given, &name));
            qdlib_MemFree(name);
        }
        for (WORD n = 0; n < 3; ++n) {
            LPWSTR name = nullptr;
            LPVOID value2 = nullptr;
            WORD type = 0;
            code(ddma_GetNameAndDEVMODE(model, base, setting, n, &name, &value2, &type));
            qdlib_MemFree(name);
            qdlib_MemFree(value2);
            GUIData* gui = nullptr;
            code(ddma_GetGUIData(model, base, setting, n, &gui));
            release(gui);
        }
        LPVOID value3 = nullptr;
        WORD type = 0;
        code(ddma_GetDefaultPDEV(model, base, setting, &value3, &type));
        qdlib_MemFree(value3);
        ddma_IsDefaultOption(model, base, setting);
    }
}

TEST_F(AccessTest, EveryCutOfTheModelFileReadsThroughTheAccessLayer) {
    compile(ddd_test::fullModel("0x1600"));
    const std::string bytes = fileBytes("TEST.DDD");
    // Lengths from 0 to 400 are tried one by one, longer ones in steps of 3. For a file over 400
    // bytes, the uncut length is therefore tried only if it falls on a step.
    for (size_t n = 0; n <= bytes.size(); n += (n < 400 ? 1 : 3)) {
        SCOPED_TRACE(testing::Message() << "cut at " << n);
        DFileContext model{};
        // Stays zeroed and is never opened, so the access layer also has to cope with a model that
        // has no base file.
        DFileContext base{};
        // Opening has to succeed for any length, even 0; the damage is left for the reading
        // functions to find.
        ASSERT_TRUE(ddd_fuzz::openBytes(bytes.data(), n, &model, nullptr));
        // Set by hand so that the format gates stay open however little of the header the cut
        // left. Otherwise short cuts would be turned away before the gated fields were reached.
        model.formatVersion = 0x1600;
        readThroughAccess(&model, &base);
        DFILE_CloseFileX(&model);
        // Stops at the first bad length, which the trace message names. The check comes after the
        // close, so the context is closed on this way out too.
        if (HasFailure())
            break;
    }
}

TEST_F(AccessTest, EveryCutOfTheBaseFileReadsThroughTheAccessLayer) {
    compile(ddd_test::fullModel("0x1600", "CUTB.DDD"));
    const std::string model = fileBytes("TEST.DDD");
    const std::string base = fileBytes("CUTB.DDD");
    for (size_t n = 0; n <= base.size(); n += (n < 400 ? 1 : 5)) {
        SCOPED_TRACE(testing::Message() << "cut at " << n);
        DFileContext modelContext{};
        DFileContext baseContext{};
        // The model is whole here and only the base is cut. It is opened first because opening the
        // base takes the model's context, and the two are closed in reverse order.
        ASSERT_TRUE(ddd_fuzz::openBytes(model.data(), model.size(), &modelContext, nullptr));
        ASSERT_TRUE(ddd_fuzz::openBytes(base.data(), n, &baseContext, &modelContext));
        // Both contexts get the format, since records can come from either file.
        modelContext.formatVersion = baseContext.formatVersion = 0x1600;
        readThroughAccess(&modelContext, &baseContext);
        DFILE_CloseFileX(&baseContext);
        DFILE_CloseFileX(&modelContext);
        if (HasFailure())
            break;
    }
}

} // namespace
