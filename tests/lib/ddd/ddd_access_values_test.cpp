// Description access by value: the option item of a stored value (comparison per value
// type), how an option's item list is read (item ids, not table positions), and the
// description's default value of a setting with its locale fix-ups.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ddd_access_fixture.h"
#include "qdlib/qdlib.h"

namespace {

// AccessPair, AccessTest, BlockPtr, own, RecordPtr and text.
using namespace ddd_access_test;

// A setting's current value as it travels: its bytes in an 8-byte slot, or a text.
struct Given {
    // Zero-initialised, so the bytes a shorter value leaves unset read as 0; a two-byte value
    // placed here is followed by six zero bytes.
    std::array<BYTE, 8> bytes{};
    std::u16string text;
    bool isText = false;
    // The pointer is worked out at each call instead of being stored, because it points into this
    // object and a copied Given must point at its own bytes or text. It is valid only while this
    // Given lives.
    const void* data() const { return isText ? static_cast<const void*>(text.c_str()) : bytes.data(); }
};

// Copies the value's own bytes to the front of the slot, so T must be trivially copyable and at
// most 8 bytes wide. given<SHORT>(-3), for instance, starts with FD FF and the other six bytes
// stay 0.
template <class T> Given given(T value) {
    Given g;
    std::memcpy(g.bytes.data(), &value, sizeof value);
    return g;
}

// Takes at most 8 bytes, since the copy does not check the slot's size. It lets a case put chosen
// bytes behind the value's real width, to show whether the comparison reads too far.
Given givenBytes(std::initializer_list<BYTE> bytes) {
    Given g;
    std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
    return g;
}

Given givenText(const char16_t* text) {
    Given g;
    g.text = text;
    g.isText = true;
    return g;
}

// One row of the comparison table. The row's index also fixes its option id, 500 plus the index,
// both when the model is built and when it is looked up.
struct ValueCase {
    const char* what;
    // JSON object text, pasted unchanged into the model as the item's "value", so it must be valid
    // JSON by itself.
    const char* dev; // the stored DEV value of the item
    Given value;
    // True expects the item named "match" to be returned; false expects DDD_ERR_NOT_FOUND with the
    // outputs cleared.
    bool match;
};

// One option per case (ids 500 on): an item without value first, which never matches,
// then the item under test.
std::string valuesModel(const std::vector<ValueCase>& cases) {
    std::string options;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (i > 0)
            options += ",\n";
        // The item without a value comes first so that a lookup which accepted it would return
        // "empty" and fail the name check, even in rows where the second item matches too.
        options += "{\"id\": " + std::to_string(500 + i) + ", \"name\": \"case\", \"items\": [" +
                   "{\"name\": \"empty\"}, {\"name\": \"match\", \"value\": " + cases[i].dev + "}]}";
    }
    // The grouped record with id 1 exists for the row whose stored value has type 128 and value 1,
    // so that row fails to match although a record with this number is present.
    return R"({"allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "Values"},
      "records": {"groupedValues": [{"id": 1, "type": 3, "elements": [7]}],
                  "documentOption": [)" +
           options + "]}}";
}

TEST_F(AccessTest, ItemOfAValueComparesByTheItemsValueType) {
    // Near misses show how many bytes each type compares. A flag uses four: 0x01000001 has the low
    // byte of 1 but a different top byte. A short uses two: FD FF is -3 and the 12 34 behind it is
    // ignored. The word 263 is 0x0107, so 7 shares only its low byte. A word stored in one byte
    // counts as zero-extended, so 7 matches 0x0007 but not 0x0107. Floats compare as numbers,
    // since -0.0f and 0 differ in their bits yet match.
    const std::vector<ValueCase> cases = {
        {"flag set", R"({"type": 1, "value": true})", given<DWORD>(1), true},
        {"flag clear", R"({"type": 1, "value": false})", given<DWORD>(0), true},
        {"flag: four bytes", R"({"type": 1, "value": true})", given<DWORD>(0x01000001), false},
        {"short", R"({"type": 2, "value": -3})", given<SHORT>(-3), true},
        {"short: two bytes only", R"({"type": 2, "value": -3})", givenBytes({0xFD, 0xFF, 0x12, 0x34}), true},
        {"word", R"({"type": 3, "value": 263})", given<WORD>(263), true},
        {"word: high byte", R"({"type": 3, "value": 263})", given<WORD>(7), false},
        {"word stored in one byte", R"({"type": 3, "value": 7, "size": 1})", given<WORD>(7), true},
        {"word stored in one byte: high byte", R"({"type": 3, "value": 7, "size": 1})", given<WORD>(0x0107),
         false},
        {"long", R"({"type": 4, "value": -70000})", given<LONG>(-70000), true},
        {"dword", R"({"type": 5, "value": "0x12345678"})", given<DWORD>(0x12345678), true},
        {"dword: top byte", R"({"type": 5, "value": "0x12345678"})", given<DWORD>(0x13345678), false},
        {"byte", R"({"type": 8, "value": 200})", givenBytes({200, 0xFF, 0xFF, 0xFF}), true},
        {"byte differs", R"({"type": 8, "value": 200})", givenBytes({201}), false},
        {"int", R"({"type": 10, "value": -5})", given<LONG>(-5), true},
        {"float", R"({"type": 7, "value": 1.5})", given<float>(1.5f), true},
        {"float: minus zero equals zero", R"({"type": 7, "value": 0})", given<float>(-0.0f), true},
        {"float differs", R"({"type": 7, "value": 1.5})", given<float>(1.5000001f), false},
        {"string", R"({"type": 6, "text": "Draft"})", givenText(u"Draft"), true},
        {"string: longer", R"({"type": 6, "text": "Draft"})", givenText(u"Drafts"), false},
        {"string: shorter", R"({"type": 6, "text": "Draft"})", givenText(u"Draf"), false},
        {"string: case", R"({"type": 6, "text": "Draft"})", givenText(u"draft"), false},
        // No comparison is defined for these: they never match.
        {"structure", R"({"type": 9, "hex": "01 02 03 04"})", givenBytes({1, 2, 3, 4}), false},
        {"unknown type", R"({"type": 11, "hex": "01 00"})", givenBytes({1, 0}), false},
        {"grouped reference", R"({"type": 128, "value": 1})", givenBytes({1, 0}), false},
        {"no data", R"({"type": 3})", givenBytes({0, 0}), false},
    };
    AccessPair pair;
    ASSERT_EQ(open(compile(valuesModel(cases)), pair), DDD_OK);
    for (size_t i = 0; i < cases.size(); ++i) {
        const ValueCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Both outputs start with values a failed lookup must not leave behind: a kind of 0xAAAA
        // and a non-null record pointer. The checks for 0 and null below then prove that the call
        // wrote them.
        WORD kind = 0xAAAA;
        LPVOID record = &kind;
        const WORD error = ddma_GetDataX(DDD_READ_ALL, &pair.model, &pair.base, WORD(500 + i), c.value.data(),
                                         &kind, &record);
        // Ownership is taken before any assertion, so a record that was returned is released even
        // when a check ends the test early.
        auto item = own(record);
        if (!c.match) {
            EXPECT_EQ(error, DDD_ERR_NOT_FOUND);
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(kind, 0);
            continue;
        }
        ASSERT_EQ(error, DDD_OK);
        EXPECT_EQ(kind, DDD_KIND_DOCUMENT_OPTION_ITEM);
        // The name tells the two items of the option apart: "match" means the item without a value
        // was passed over.
        EXPECT_EQ(text(ddd_GetNameFromData(item.get())), "match");
    }
}

TEST_F(AccessTest, ItemOfAValueIsTheFirstEqualItem) {
    AccessPair pair;
    ASSERT_EQ(open(compile(R"json({"allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "First"},
      "records": {"documentOption": [
        {"id": 700, "name": "Twice", "items": [{"name": "one", "value": {"type": 3, "value": 1}},
                                               {"name": "first", "value": {"type": 3, "value": 2}},
                                               {"name": "second", "value": {"type": 3, "value": 2}}]},
        {"id": 701, "name": "No items"},
        {"id": 702, "name": "Missing item", "items": [99]}]}})json"),
                   pair),
              DDD_OK);
    // Option 700 holds the values 1, 2, 2. A search for 2 has to pass over "one" and stop at
    // "first", without going on to the equal "second".
    RecordPtr<Option> twice = get<Option>(pair, DDD_KIND_DOCUMENT_OPTION, 700);
    const WORD two = 2;
    LPVOID item = nullptr;
    ASSERT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, twice.get(), &two, &item), DDD_OK);
    auto first = own(item);
    // The record's owner is `first`, not `item`, so `item` can be overwritten below without losing
    // the record.
    EXPECT_EQ(text(ddd_GetNameFromData(first.get())), "first");
    // Read with everything.
    EXPECT_EQ(static_cast<OptionItem*>(item)->header.kind, DDD_KIND_DOCUMENT_OPTION_ITEM);

    const WORD five = 5;
    // Any non-null address will do here; it makes the null check after the failed search
    // meaningful.
    item = &item;
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, twice.get(), &five, &item),
              DDD_ERR_NOT_FOUND);
    EXPECT_EQ(item, nullptr);
    RecordPtr<Option> empty = get<Option>(pair, DDD_KIND_DOCUMENT_OPTION, 701);
    // An option without items is a valid argument with nothing to find, so the expected error is
    // the same as for a value that no item has.
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, empty.get(), &two, &item),
              DDD_ERR_NOT_FOUND);
    // An entry naming no item record: the read's error.
    RecordPtr<Option> missing = get<Option>(pair, DDD_KIND_DOCUMENT_OPTION, 702);
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, missing.get(), &two, &item),
              DDD_ERR_NOT_FOUND);
    // Arguments.
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, twice.get(), nullptr, &item),
              DDD_ERR_ARGUMENT);
    // A null record and a record of the wrong kind are both refused: `first` is an option item,
    // while the call expects the option that lists it.
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, nullptr, &two, &item), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, first.get(), &two, &item), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, twice.get(), &two, nullptr),
              DDD_ERR_ARGUMENT);
}

// The item table of category 14 lists "Twenty" (id 20) at position 1 and "Ten" (id 10)
// at position 2. Option 600 lists the ids 10, 20; option 601 lists 2, which is a table
// position but no item id.
constexpr const char* kIdsNotPositions = R"json({"allowMissingRefs": true,
  "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "Ids"},
  "records": {
    "documentOptionItem": [
      {"id": 20, "name": "Twenty", "value": {"type": 3, "value": 20}},
      {"id": 10, "name": "Ten", "value": {"type": 3, "value": 10}}],
    "documentOption": [
      {"id": 600, "name": "By id", "defaultItem": 1, "items": [10, 20]},
      {"id": 601, "name": "Position only", "items": [2]}]}})json";

TEST_F(AccessTest, ItemListHoldsItemIdsEverywhere) {
    AccessPair pair;
    ASSERT_EQ(open(compile(kIdsNotPositions), pair), DDD_OK);
    // Gives the name as a comparable text while the record is still alive. In the calls below the
    // temporary owner lasts until the end of the full expression, so the record is freed only
    // after the comparison.
    auto name = [](LPVOID record) { return text(ddd_GetNameFromData(record)); };

    // Item 1 of the list is id 10, whichever way it is reached.
    RecordPtr<Option> option = get<Option>(pair, DDD_KIND_DOCUMENT_OPTION, 600);
    LPVOID record = nullptr;
    // With FALSE the index counts from 1, so 1 is the first entry, id 10. Taken as a table
    // position, 10 would lie outside the two-row item table.
    ASSERT_EQ(ddd_GetItemDataByIndexX(DDD_READ_ALL, FALSE, &pair.model, &pair.base, option.get(), 1, nullptr,
                                      &record),
              DDD_OK);
    EXPECT_EQ(name(own(record).get()), "Ten");
    ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, &pair.model, &pair.base, 600, 1, nullptr, &record), DDD_OK);
    EXPECT_EQ(name(own(record).get()), "Ten");
    // With TRUE and index 0 the expected record is again "Ten", which is both the first entry of
    // the list and the option's default item.
    ASSERT_EQ(ddd_GetItemDataByIndexX(DDD_READ_ALL, TRUE, &pair.model, &pair.base, option.get(), 0, nullptr,
                                      &record),
              DDD_OK);
    EXPECT_EQ(name(own(record).get()), "Ten");
    LPVOID value = nullptr;
    WORD type = 0;
    // The default goes through the list as well: defaultItem 1 selects the first entry, that entry
    // is id 10, and the item with id 10 stores the value 10. The first table row would have given
    // 20.
    ASSERT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, 600, &value, &type), DDD_OK);
    BlockPtr<WORD> defaultValue(static_cast<WORD*>(value));
    EXPECT_EQ(*defaultValue, 10);

    // The item of a stored value is found through the same ids: the default value leads
    // back to the default item, and every item's value to that item.
    for (WORD n = 1; n <= 2; ++n) {
        // n is a position in the option's list, counted from 1, so the loop visits id 10 and then
        // id 20.
        SCOPED_TRACE(n);
        ASSERT_EQ(ddma_GetItemDataX(DDD_READ_ALL, &pair.model, &pair.base, 600, n, nullptr, &record), DDD_OK);
        auto item = own(record);
        // A reference into the record that `item` owns, so `item` must stay alive until the lookup
        // has read the bytes.
        const DevmodeValue& stored = reinterpret_cast<OptionItem*>(item.get())->value;
        WORD kind = 0;
        ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, &pair.model, &pair.base, 600, stored.data, &kind, &record),
                  DDD_OK);
        auto found = own(record);
        // The id is compared along with the name, so that finding another record which happens to
        // have the same name would not pass.
        EXPECT_EQ(found->id, item->id);
        EXPECT_EQ(name(found.get()), name(item.get()));
    }
    const WORD twenty = 20;
    // The kind output may be null when the caller does not need it; the record is still returned.
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, &pair.model, &pair.base, 600, &twenty, nullptr, &record), DDD_OK);
    EXPECT_EQ(name(own(record).get()), "Twenty");

    // Option 601 lists 2: a table position (of "Ten") but no item id. Read as ids, the
    // entry names nothing in every lookup.
    const WORD ten = 10;
    // The value 10 belongs to the item at table position 2, so a lookup that took the entry 2 as a
    // position would succeed here with "Ten".
    EXPECT_EQ(ddma_GetDataX(DDD_READ_ALL, &pair.model, &pair.base, 601, &ten, nullptr, &record),
              DDD_ERR_NOT_FOUND);
    EXPECT_EQ(ddma_GetItemDataX(DDD_READ_ALL, &pair.model, &pair.base, 601, 1, nullptr, &record),
              DDD_ERR_NOT_FOUND);
    // `defaultValue` already owns the earlier block, so reusing `value` for this call loses
    // nothing.
    EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, 601, &value, &type), DDD_ERR_NOT_FOUND);
}

// Item ids 1, 2 and 4 (none is 3) stand at table positions 1, 2 and 3. The item of every
// stored value is found through the list's ids, as every other lookup reads them: read as
// a table position, the entry 4 would name no record and the value of "Four" no item.
TEST_F(AccessTest, ItemOfAStoredValueIsFoundByItsIdWhenTheIdsHaveAGap) {
    AccessPair pair;
    ASSERT_EQ(open(compile(R"json({"allowMissingRefs": true,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "Gap"},
      "records": {
        "documentOptionItem": [
          {"id": 1, "name": "One", "value": {"type": 3, "value": 1}},
          {"id": 2, "name": "Two", "value": {"type": 3, "value": 2}},
          {"id": 4, "name": "Four", "value": {"type": 3, "value": 4}}],
        "documentOption": [{"id": 600, "name": "Gap", "defaultItem": 3, "items": [1, 2, 4]}]}})json"),
                   pair),
              DDD_OK);
    RecordPtr<Option> option = get<Option>(pair, DDD_KIND_DOCUMENT_OPTION, 600);
    // The pair is typed with WORD so that &value points at a two-byte value, the width of the type
    // 3 items it is compared with.
    for (const auto& [value, name] : {std::pair<WORD, const char*>{1, "One"}, {2, "Two"}, {4, "Four"}}) {
        SCOPED_TRACE(name);
        LPVOID item = nullptr;
        ASSERT_EQ(ddma_GetItemDataByDEVMODE(&pair.model, &pair.base, option.get(), &value, &item), DDD_OK);
        EXPECT_EQ(text(ddd_GetNameFromData(own(item).get())), name);
    }
    LPVOID value = nullptr;
    WORD type = 0;
    // defaultItem 3 is the third list entry, which is id 4, so the block should hold 4, the value
    // of "Four".
    ASSERT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, 600, &value, &type), DDD_OK);
    BlockPtr<WORD> defaultValue(static_cast<WORD*>(value));
    LPVOID record = nullptr;
    // The default block is passed straight back as the value to look up, so this step checks the
    // round trip from default value to item across the gap in the ids.
    ASSERT_EQ(ddma_GetDataX(DDD_READ_ALL, &pair.model, &pair.base, 600, defaultValue.get(), nullptr, &record),
              DDD_OK);
    EXPECT_EQ(text(ddd_GetNameFromData(own(record).get())), "Four");
}

// ---- default values ---------------------------------------------------------------------

TEST_F(AccessTest, DefaultValuesOfTheSampleModel) {
    installSamples();
    // The country is set before the cache is cleared and before any default is read, so the paper
    // size is worked out from this country and not from one left by an earlier test.
    setString(u"Country", u"81"); // no fix-up of the paper size
    qdlib_ResetLocaleCacheForTest();
    AccessPair pair;
    ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), pair), DDD_OK);
    struct Case {
        WORD setting;
        WORD error;
        WORD type;
        DWORD value;
        size_t size;
    };
    // The columns are setting, error, type, value and block size in bytes. The size goes with the
    // type: types 1 and 5 take four bytes, type 2 takes two and type 8 takes one. Failing rows
    // expect type 0.
    const Case cases[] = {
        {7, DDD_OK, 2, 1, 2},
        {8, DDD_OK, 2, 9, 2},
        {16, DDD_OK, 2, 1, 2},
        {4101, DDD_OK, 1, 1, 4},
        {4103, DDD_OK, 1, 1, 4},
        {4355, DDD_OK, 8, 2, 1},
        {24, DDD_OK, 5, 257, 4},
        {32770, DDD_ERR_ARGUMENT, 0, 0, 0}, // not an option setting
        {259, DDD_ERR_ARGUMENT, 0, 0, 0},
        {4200, DDD_ERR_NOT_FOUND, 0, 0, 0}, // no such option
        {0, DDD_ERR_NOT_FOUND, 0, 0, 0},    // record id 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The address of the test object serves as a non-null start value; a failing call has to
        // replace it with null and the type 0xAAAA with 0.
        LPVOID value = this;
        WORD type = 0xAAAA;
        EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, c.setting, &value, &type), c.error);
        BlockPtr<BYTE> owned(static_cast<BYTE*>(value));
        EXPECT_EQ(type, c.type);
        if (c.error != DDD_OK) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        // This must hold before the copy below, which writes c.size bytes into a four-byte DWORD.
        ASSERT_EQ(qdlib_MemSize(value), c.size);
        // Starts at 0 so that values of one or two bytes read as the same number, with the upper
        // bytes clear.
        DWORD got = 0;
        std::memcpy(&got, value, c.size);
        EXPECT_EQ(got, c.value);
        // Freed as the access layer's plain block.
        LPVOID block = owned.release();
        EXPECT_EQ(ddd_Free(&block, DDD_FREE_BLOCK), 0);
    }
    LPVOID value = nullptr;
    WORD type = 0;
    // Setting 8 succeeds in the table above, so the error in each of these three calls can come
    // only from the null argument.
    EXPECT_EQ(ddma_GetDefaultPDEV(nullptr, &pair.base, 8, &value, &type), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, 8, nullptr, &type), DDD_ERR_ARGUMENT);
    EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, 8, &value, nullptr), DDD_ERR_ARGUMENT);
}

TEST_F(AccessTest, DefaultValueBlocksHoldTheirTypesSize) {
    AccessPair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "Blocks"},
      "records": {"documentOption": [
        {"id": 900, "name": "String", "items": [{"name": "s", "value": {"type": 6, "text": "Hello"}}]},
        {"id": 901, "name": "Short stored", "items": [{"name": "w", "value": {"type": 3, "value": 7, "size": 1}}]},
        {"id": 902, "name": "Empty", "items": [{"name": "e", "value": {"type": 4}}]},
        {"id": 903, "name": "Empty string", "items": [{"name": "e", "value": {"type": 6}}]},
        {"id": 904, "name": "Structure", "items": [{"name": "f", "value": {"type": 9, "hex": "01 02"}}]}]}})json"),
                   pair),
              DDD_OK);
    // Returns the block with its owner, so each result is freed when its variable goes out of
    // scope. It uses EXPECT_EQ because a fatal assertion cannot be used in a function that returns
    // a value.
    auto read = [&](WORD setting, WORD& type) {
        LPVOID value = nullptr;
        EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, setting, &value, &type), DDD_OK) << setting;
        return BlockPtr<BYTE>(static_cast<BYTE*>(value));
    };
    WORD type = 0;
    auto s = read(900, type);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(s.get())), "Hello");
    // Shorter stored values are widened to their type's size, zero-extended.
    auto w = read(901, type);
    EXPECT_EQ(type, 3);
    ASSERT_EQ(qdlib_MemSize(w.get()), 2u);
    // The item stores 7 in a single byte, yet type 3 is two bytes wide, so the block must read 07
    // 00.
    EXPECT_EQ(w.get()[0], 7);
    EXPECT_EQ(w.get()[1], 0);
    auto e = read(902, type);
    EXPECT_EQ(type, 4);
    // An item with a type but no value still gives a block of the type's full width, here four
    // zero bytes, not an error or a null pointer.
    ASSERT_EQ(qdlib_MemSize(e.get()), 4u);
    EXPECT_EQ(std::memcmp(e.get(), "\0\0\0\0", 4), 0);
    auto es = read(903, type);
    EXPECT_EQ(type, 6);
    // A string item without text gives a readable, terminated empty string, so a caller can use
    // the block as text without a special case.
    EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(es.get())), "");
    auto f = read(904, type);
    EXPECT_EQ(type, 9);
    // The size is five four-byte fields, eight single bytes and a face name of 32 two-byte
    // characters: 20 + 8 + 64 = 92. The item itself stores only two bytes, and the second is
    // checked next.
    EXPECT_EQ(qdlib_MemSize(f.get()), 92u); // a whole LOGFONTW
    EXPECT_EQ(f.get()[1], 2);
}

// A model with the options that have default fix-ups: paper size 8 (default A4 = 9),
// paper-size group 4356 (default 2), 8K/16K 4358 (default 5), 1804 (default 256, a u16),
// and 16 (no fix-up). @CAP26@ and @CAP39@ are the two capability words.
std::string fixUpModel(const std::string& cap26, const std::string& cap39) {
    // Options without a defaultItem use their first item, which is why A4 stands before Letter in
    // option 8. Group 4356 names item 3 and so stores the default 2.
    std::string s = R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x1600", "model": "FixUps"},
      "printerInfo": {"26": "@CAP26@", "39": ["@CAP39@"]},
      "records": {
        "deviceOption": [
          {"id": 4356, "name": "Group", "defaultItem": 3, "items": [
            {"name": "g0", "value": {"type": 8, "value": 0}}, {"name": "g1", "value": {"type": 8, "value": 1}},
            {"name": "g2", "value": {"type": 8, "value": 2}}]},
          {"id": 4358, "name": "8K16K", "items": [{"name": "k", "value": {"type": 8, "value": 5}}]}],
        "documentOption": [
          {"id": 8, "name": "Paper Size", "items": [{"name": "A4", "value": {"type": 2, "value": 9}},
                                                    {"name": "Letter", "value": {"type": 2, "value": 1}}]},
          {"id": 1804, "name": "Switch", "items": [{"name": "x", "value": {"type": 3, "value": 256}}]},
          {"id": 16, "name": "Duplex", "items": [{"name": "d", "value": {"type": 2, "value": 2}}]}]}})json";
    // Each placeholder is 7 characters long and occurs once, which is what the fixed length relies
    // on. A renamed placeholder must keep that length, and if it were not found, replace would
    // throw.
    s.replace(s.find("@CAP26@"), 7, cap26);
    s.replace(s.find("@CAP39@"), 7, cap39);
    return s;
}

class DefaultFixUpTest : public AccessTest {
protected:
    // The locale is cached between reads, so a country read by an earlier test could still be in
    // force; clearing it after the base set-up starts each test from its own settings.
    void SetUp() override {
        AccessTest::SetUp();
        qdlib_ResetLocaleCacheForTest();
    }
    // Undoes SetUp in reverse order, so that no country chosen by these tests stays cached for the
    // tests that follow.
    void TearDown() override {
        qdlib_ResetLocaleCacheForTest();
        AccessTest::TearDown();
    }
    // The default of a setting as a number of its type's size.
    static DWORD defaultOf(AccessPair& pair, WORD setting) {
        // If the call fails, the expectation is recorded and the result is 0, so the caller's
        // comparison still runs.
        LPVOID value = nullptr;
        WORD type = 0;
        EXPECT_EQ(ddma_GetDefaultPDEV(&pair.model, &pair.base, setting, &value, &type), DDD_OK) << setting;
        BlockPtr<BYTE> owned(static_cast<BYTE*>(value));
        DWORD n = 0;
        // Copies no more than the block holds and no more than n can take; a one-byte or two-byte
        // default is zero-extended because n starts at 0.
        if (value != nullptr)
            std::memcpy(&n, value, qdlib_MemSize(value) < 4 ? qdlib_MemSize(value) : 4);
        return n;
    }
    // Changing the setting alone is not enough: without the reset, a country cached by an earlier
    // read would still decide the defaults.
    void useCountry(const char16_t* country) {
        setString(u"Country", country);
        qdlib_ResetLocaleCacheForTest();
    }
};

TEST_F(DefaultFixUpTest, PaperSizeIsLetterOnALetterMachineWithCapabilityTwentyTwo) {
    struct Case {
        const char* cap26;
        const char16_t* country;
        DWORD paperSize;
    };
    // 0x00400000 is 1 shifted left by 22. Letter (1) needs both this bit and a letter country:
    // country 1 without the bit keeps 9, and country 81 with the bit keeps 9 too.
    const Case cases[] = {
        {"0x00400000", u"1", 1},  {"0x00400000", u"55", 1}, {"0x00000000", u"1", 9},
        {"0x00400000", u"81", 9}, {"0x00400000", u"", 9}, // unreadable locale: A4 family
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cap26 << " country '" << kavtest::utf8(c.country) << "'");
        AccessPair pair;
        // The counter gives each case a model file of its own, FIX0.DDD, FIX1.DDD and so on, so no
        // case opens a model compiled for another.
        ASSERT_EQ(open(compile(fixUpModel(c.cap26, "0x0"), "FIX" + std::to_string(k++) + ".DDD"), pair),
                  DDD_OK);
        useCountry(c.country);
#ifdef KAV_KERNEL
        // The graphics library takes the letter flag it was sent.
        driver_put_letter_flag(c.country[0] == u'1' || c.country[0] == u'5' ? 1 : 2);
#endif
        EXPECT_EQ(defaultOf(pair, 8), c.paperSize);
        // Setting 16 is the control: it has no fix-up and must keep its stored 2 whatever the
        // country and the capability word are.
        EXPECT_EQ(defaultOf(pair, 16), 2u);
    }
}

TEST_F(DefaultFixUpTest, SampleModelPaperSizeFollowsTheLocale) {
    installSamples();
    AccessPair pair;
    ASSERT_EQ(open(windowsPath("KAVC3520.DDD"), pair), DDD_OK); // item 26 has bit 22
    useCountry(u"1");
#ifdef KAV_KERNEL
    driver_put_letter_flag(1);
#endif
    EXPECT_EQ(defaultOf(pair, 8), 1u);
    // The model stays open while the country changes, so a return to 9 shows that the fix-up is
    // worked out at each read and does not alter the stored default.
    useCountry(u"44");
    EXPECT_EQ(defaultOf(pair, 8), 9u);
}

TEST_F(DefaultFixUpTest, PaperSizeGroupAndEightKSixteenKFromTheLocale) {
    struct Case {
        const char* cap39; // bit 32 = 0x1, bit 33 = 0x2, bit 39 = 0x80
        const char16_t* country;
        DWORD group;  // default of 4356 (stored 2)
        DWORD eightK; // default of 4358 (stored 5)
    };
#ifdef KAV_KERNEL
    // The graphics library has no locale: the stored defaults stay.
    const Case cases[] = {{"0x83", u"52", 2, 5}, {"0x3", u"86", 2, 5}};
#else
    // Bit 32 enables the fix-up of 4356 and bit 33 that of 4358, each without the other. 0x83 is
    // 0x80 + 0x2 + 0x1, so both are on along with bit 39, which lowers China's group from 2 to 1.
    // With 0x1 and China the 8K/16K default stays at its stored 5; with 0x2 it becomes 1.
    const Case cases[] = {
        {"0x3", u"52", 3, 0},                                              // Mexico: group 3
        {"0x83", u"52", 0, 0},                                             // bit 39 turns group 3 into 0
        {"0x3", u"86", 2, 1},                                              // China: group 2, 16K
        {"0x83", u"86", 1, 1}, {"0x3", u"81", 1, 0}, {"0x1", u"86", 2, 5}, // only bit 32
        {"0x2", u"86", 2, 1},                                              // only bit 33
        {"0x0", u"52", 2, 5},  {"0x3", u"", 2, 5},                         // locale unknown (0xFE): unchanged
    };
#endif
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cap39 << " country '" << kavtest::utf8(c.country) << "'");
        AccessPair pair;
        ASSERT_EQ(open(compile(fixUpModel("0x0", c.cap39), "GRP" + std::to_string(k++) + ".DDD"), pair),
                  DDD_OK);
        useCountry(c.country);
        EXPECT_EQ(defaultOf(pair, 4356), c.group);
        // Set again so that the second default also starts from an empty locale cache and does not
        // lean on what the first read left there.
        useCountry(c.country);
        EXPECT_EQ(defaultOf(pair, 4358), c.eightK);
    }
}

TEST_F(DefaultFixUpTest, SettingEighteenOFourIsOneUnlessTheLanguageIsJapanese) {
    installSamples();
    struct Case {
        const char* strings; // of the resource file
        DWORD value;         // default of 1804 (stored 256)
    };
    // String 5146 carries the language id as decimal text: 1033 is US English and 1041 is
    // Japanese. The stored 256 is 0x0100, so writing 1 to the low byte alone would give 0x0101,
    // which is 257, and the first case would fail.
    const Case cases[] = {
        {"5146 1033\n", 1}, // the whole u16 becomes 1, not only its low byte
        {"5146 1041\n", 256},
        {"5145 other\n", 256}, // no language string
    };
    // Compiled once for all cases, because only the resource file differs between them, not the
    // model.
    const std::u16string path = compile(fixUpModel("0x0", "0x0"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strings);
        // The order matters: the library is written first, the resources are restarted so that its
        // strings are the ones in use, and only then is the default read.
        makeLibrary("kavrodhr.vrz", c.strings);
        restartResources();
        AccessPair pair;
        ASSERT_EQ(open(path, pair), DDD_OK);
        EXPECT_EQ(defaultOf(pair, 1804), c.value);
    }
}

} // namespace
