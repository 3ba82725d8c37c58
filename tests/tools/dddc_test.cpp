// dddc, the device description compiler: exact bytes of small sources, the layout of
// the file pair, and the errors of bad sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

const std::string dddc = std::string(KAV_TOOLS_DIR) + "/dddc/dddc";

// The fixed header: title 64 bytes, version 24, an 8-byte part that ends in the format version,
// model 64 and base file name 64, together 224. The printer-information items start right after
// it.
constexpr size_t kHeaderSize = 224;
// The category numbers in the order in which the category table holds them. Category 17 stands
// between 6 and 7, so a position can't be worked out from the number: 6 is at position 3, 17 at 4
// and 7 at 5.
constexpr int kCategoryOrder[] = {3,  4,  5,  6,  17, 7,  8,  9,  10, 11, 12,
                                  13, 14, 15, 16, 18, 19, 20, 21, 22, 23};

// Exit status and messages of one run. The tests below expect 0 for success, 1 for a compile that
// failed and 2 for a wrong command line.
struct Outcome {
    int status;
    std::string err;
};

// Runs dddc; what it printed on both streams is kept in err.
Outcome run(const std::string& args) {
    // runTool without an error file merges standard error into out, so the messages are found
    // there and the result's own err stays empty.
    kavtest::ToolResult r = kavtest::runTool(dddc + " " + args);
    return Outcome{r.status, r.out};
}

// The bytes become unsigned, so that 0xFF compares as 255 with the expected lists and not as a
// negative char.
Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Bounds-checked little-endian reads of the compiled files; a read past the end fails
// the test instead of reading out of the buffer.
uint32_t le(const Bytes& b, size_t at, int width) {
    // EXPECT_LE records the failure but lets the function go on, so the bound is checked again
    // before a byte is read. The caller then gets 0, which also ends a loop that uses the value as
    // its count.
    EXPECT_LE(at + width, b.size());
    if (at + width > b.size())
        return 0;
    uint32_t v = 0;
    // Starts at the highest byte: 34 12 with width 2 gives 0x12 first, then 0x12 << 8 | 0x34 =
    // 0x1234. The result has room for a width of at most 4.
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

// A range past the end gives an empty result besides the failure, so a comparison with expected
// bytes fails as well.
Bytes slice(const Bytes& b, size_t at, size_t n) {
    EXPECT_LE(at + n, b.size());
    if (at + n > b.size())
        return {};
    return Bytes(b.begin() + at, b.begin() + at + n);
}

// Item 0, the u32 right behind the header, holds the distance from its own end to the category
// table. Its end is at 224 + 4 = 228, so a distance of 109 puts the table at 337.
size_t category_table(const Bytes& b) {
    return 228 + le(b, kHeaderSize, 4);
}

// Shapes of printer-information items 0-39: {count (0: a u16 count in the file),
// element size (0: u16 length and string bytes)}.
constexpr std::pair<int, int> kItemShapes[40] = {
    {1, 4}, {1, 2}, {1, 4}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {1, 1}, {1, 4}, {1, 4},
    {1, 2}, {1, 4}, {1, 4}, {1, 0}, {0, 1}, {1, 4}, {1, 2}, {1, 0}, {1, 0}, {1, 0},
    {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 4}, {0, 2}, {0, 0}, {1, 0},
    {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 2}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 4}};

// Offset of item `id`, found by walking the items before it as a reader does.
size_t item_offset(const Bytes& b, int id) {
    // The items have no index, so an offset follows from the sizes of all items before it. Item 4
    // lies at 224 + 4 + 2 + 4 for items 0 to 2, plus 2 for the count of item 3 and its elements:
    // 236 when that list is empty.
    size_t at = kHeaderSize;
    for (int i = 0; i < id && at < b.size(); ++i) {
        auto [count, size] = kItemShapes[i];
        uint32_t n = count;
        if (!count) {
            n = le(b, at, 2);
            at += 2;
        }
        // A string can only be stepped over by reading its length, so the elements are visited one
        // by one. The check against the file size ends the walk when a wrong count would lead past
        // the end.
        for (uint32_t k = 0; k < n && at < b.size(); ++k)
            at += size ? size : 2 + le(b, at, 2);
    }
    return at;
}

// Offset of the data-offset table of a category, through the category table.
size_t data_table(const Bytes& b, int category) {
    // Finds the position of the category in the table. The search has no other end, so category
    // must be one of the numbers in kCategoryOrder.
    size_t pos = 0;
    while (kCategoryOrder[pos] != category)
        ++pos;
    // The table opens with 4 bytes and a u16 count, then has 7 bytes for each category: a u16, one
    // more byte and the u32 offset read here. For category 14, at position 12, that is 6 + 84 + 3
    // = 93 bytes into the table.
    return le(b, category_table(b) + 6 + 7 * pos + 3, 4);
}

// One 7-byte row of a category's table. The offset counts from the start of the file that the file
// byte selects, so it must be applied to the bytes of that file and no other.
struct Entry {
    uint8_t file;
    uint16_t id;
    uint32_t offset;
};

std::vector<Entry> entries(const Bytes& b, int category) {
    size_t t = data_table(b, category);
    std::vector<Entry> out;
    // This table opens like the category table, with 4 bytes and a u16 count, so row i starts at 6
    // + 7 * i: row 2 at 20.
    uint32_t n = le(b, t + 4, 2);
    for (uint32_t i = 0; i < n; ++i) {
        size_t e = t + 6 + 7 * i;
        out.push_back({uint8_t(le(b, e, 1)), uint16_t(le(b, e + 1, 2)), le(b, e + 3, 4)});
    }
    return out;
}

// The bytes of the only record of `category`: up to the next record or the file end.
Bytes only_record(const Bytes& b, int category) {
    std::vector<Entry> e = entries(b, category);
    EXPECT_EQ(e.size(), 1u);
    if (e.size() != 1)
        return {};
    // The slice runs to the end of the file, so it is the record alone only when nothing is stored
    // behind it. In return, stray bytes after the record show up in the comparison.
    return slice(b, e[0].offset, b.size() - e[0].offset);
}

// A header line for sources: format version `fv`, no base file.
std::string header(const std::string& fv, const std::string& base = "") {
    // The text is a bare member without the outer braces, so that callers can add further members
    // after it. fv goes into quotes, as in "0x0400", and base names the base file when one is
    // wanted.
    return R"("header": {"title": "T", "version": "V:1.2.3", "formatVersion": ")" + fv +
           R"(", "model": "M", "base": ")" + base + "\"}";
}

// Turns a source text into bytes to compare: compile writes the source and runs the compiler,
// model and file read back what it wrote, and record does both for a source with a single record.
class Dddc : public kavtest::MachineTest {
protected:
    fs::path dir() const { return fs::path(root()); }

    // Compiles `source`; the model file is OUT.DDD in the test's folder.
    Outcome compile(const std::string& source, const std::string& extra = "") {
        // SourceErrorsNameTheirPlace looks for this file name in the messages. Source and output
        // keep their names from one compile to the next, so a test has to read the model before it
        // compiles again.
        fs::path src = dir() / "source.json";
        writeHostFile(src.string(), source);
        return run("-o " + (dir() / "OUT.DDD").string() + " " + extra + " " + src.string());
    }

    Bytes model() const { return bytes_of(readHostFile((dir() / "OUT.DDD").string())); }
    Bytes file(const std::string& name) const { return bytes_of(readHostFile((dir() / name).string())); }

    // Compiles a source of one record and returns that record's bytes.
    Bytes record(const std::string& fv, const std::string& category, const std::string& body) {
        // allowMissingRefs lets the record stand alone: a tray with sizeId 1 compiles although the
        // source has no sizeData record.
        Outcome r = compile("{" + header(fv) + R"(, "allowMissingRefs": true, "records": {")" + category +
                            "\": [" + body + "]}}");
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0)
            return {};
        std::string key = category;
        int cat = 0;
        // The source's category names with their numbers in the file. A category must be listed
        // here before record can be used for it; 0, the start value of cat, is no category.
        static const std::pair<const char*, int> names[] = {{"deviceOption", 3},
                                                            {"documentOption", 4},
                                                            {"tray", 5},
                                                            {"paper", 10},
                                                            {"font", 11},
                                                            {"image", 12},
                                                            {"documentOptionItem", 14},
                                                            {"vjcl", 15},
                                                            {"icon", 18},
                                                            {"paperType", 19},
                                                            {"groupedValues", 20},
                                                            {"favorite", 21},
                                                            {"adcQuery", 22}};
        for (const auto& [name, number] : names)
            if (key == name)
                cat = number;
        EXPECT_NE(cat, 0) << category;
        return only_record(model(), cat);
    }
};

// The 4 leading bytes and the id of a record.
Bytes record_head(uint16_t id) {
    // The id is stored low byte first: 7 gives 00 00 00 00 07 00.
    return {0, 0, 0, 0, uint8_t(id), uint8_t(id >> 8)};
}

// Joins the parts in order, so that an expected record can be put together from named pieces.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Dddc, HeaderFieldsAndBigEndianFormatVersion) {
    Outcome r =
        compile(R"({"header": {"title": "KAV Title", "version": "Ver:1.02.0300", "formatVersion": "0x1600",
                                   "model": "KAV M1", "base": ""}})");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes b = model();
    ASSERT_GE(b.size(), kHeaderSize);
    auto text = [&](size_t at, size_t field) {
        Bytes f = slice(b, at, field);
        return std::string(f.begin(), f.end());
    };
    // Text fields are compared over their full width, padding included: "KAV Title" has 9
    // characters, so 55 zero bytes must follow in the field of 64.
    EXPECT_EQ(text(0, 64), std::string("KAV Title") + std::string(55, '\0'));
    EXPECT_EQ(text(64, 24), std::string("Ver:1.02.0300") + std::string(11, '\0'));
    // The format version stands at the end of this part with its high byte first, so 0x1600 is 16
    // 00. The numbers in the items and tables have their low byte first.
    EXPECT_EQ(slice(b, 88, 8), (Bytes{0, 0, 0, 0, 0x00, 0x00, 0x16, 0x00}));
    EXPECT_EQ(text(96, 64), std::string("KAV M1") + std::string(58, '\0'));
    EXPECT_EQ(text(160, 64), std::string(64, '\0'));
    // A good compile must leave no file of this name beside the model.
    EXPECT_FALSE(hostFileExists((dir() / "OUT.DDD.tmp").string()));
}

// One item of each shape; every other item is written empty, in id order.
TEST_F(Dddc, PrinterInformationItemsOfEveryShape) {
    // Only some items are given, yet the expected list has bytes for each item from 1 to 39: a
    // reader finds an item by walking over those before it, so none may be left out.
    Outcome r = compile("{" + header("0x1600") + R"(, "printerInfo": {
        "2": -1, "4": 999, "5": 2, "14": [7], "19": "ab", "27": [1, "0x0102"],
        "28": ["x", ""], "39": ["0x12345678"]}})");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes b = model();
    const Bytes z2{0, 0}, z4{0, 0, 0, 0};
    // The bytes of strings are inverted: a is 0x61 and is stored as 0x9E, b as 0x9D and the NUL as
    // 0xFF. The length counts the NUL, so "ab" has length 3, but an empty string is a length of 0
    // with nothing behind it.
    Bytes items = cat({
        z2,                       // 1
        {0xFF, 0xFF, 0xFF, 0xFF}, // 2: s32 -1
        z2,                       // 3: empty list
        {0xE7, 0x03},             // 4: 999
        {0x02},                   // 5
        z4,
        {0},
        z4,
        z4,
        z2,
        z4,
        z4,                 // 6-12
        z2,                 // 13: string of length 0
        {0x01, 0x00, 0x07}, // 14: count 1, one byte
        z4,
        z2,
        z2,
        z2,                             // 15-18
        {0x03, 0x00, 0x9E, 0x9D, 0xFF}, // 19: "ab" inverted with its NUL
        z2,
        z2,
        z2,
        {0},
        z2,
        z2,
        z4,                                               // 20-26
        {0x02, 0x00, 0x01, 0x00, 0x02, 0x01},             // 27: two u16
        {0x02, 0x00, 0x02, 0x00, 0x87, 0xFF, 0x00, 0x00}, // 28: "x" and an empty string
        z2,
        z2,
        z2,
        z2,
        z2,
        z2,
        z2,
        z2,
        z2,
        z2,                                   // 29-38
        {0x01, 0x00, 0x78, 0x56, 0x34, 0x12}, // 39
    });
    // Items 1 to 39 take 109 bytes here, so the table starts at 224 + 4 + 109 = 337. The distance
    // is written as one byte and three zeros, which works while the items stay below 256 bytes.
    Bytes expected = cat({{uint8_t(items.size()), 0, 0, 0}, items}); // item 0: distance to the table
    EXPECT_EQ(slice(b, kHeaderSize, expected.size()), expected);
    EXPECT_EQ(category_table(b), kHeaderSize + expected.size());
}

// Without records all 21 categories still have a table, each with count 0, and the
// file ends after them.
TEST_F(Dddc, EmptyCategoryTables) {
    Outcome r = compile("{" + header("0x0400") + "}");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes b = model();
    size_t t = category_table(b);
    EXPECT_EQ(slice(b, t, 6), (Bytes{0, 0, 0, 0, 21, 0}));
    // The categories' own tables follow 6 + 21 * 7 = 153 bytes after the start of the category
    // table. An empty one takes 6 bytes, so table i lies at firstTable + 6 * i and the last ends
    // 126 bytes after firstTable, which must be the end of the file.
    size_t firstTable = t + 6 + 21 * 7;
    for (size_t i = 0; i < 21; ++i) {
        size_t e = t + 6 + 7 * i;
        EXPECT_EQ(le(b, e, 2), uint32_t(kCategoryOrder[i])) << i; // the unread bytes name the category
        EXPECT_EQ(le(b, e + 3, 4), firstTable + 6 * i) << i;
        EXPECT_EQ(le(b, firstTable + 6 * i + 4, 2), 0u) << i;
    }
    EXPECT_EQ(b.size(), firstTable + 21 * 6);
}

TEST_F(Dddc, StringsWithResourceReferences) {
    // A string with a reference ends in a 5-byte trailer: lib and id as u16 each, then a zero
    // byte. 1200 is 0x04B0 and is stored as B0 04. The length of item 31 is 2 letters + NUL + 5 =
    // 8.
    Outcome r = compile("{" + header("0x0400") + R"(, "printerInfo": {
        "31": {"text": "Hi", "lib": 1, "id": 1200},
        "32": {"text": "", "lib": 1, "id": 0},
        "35": ["a", {"hex": "01 02"}]}})");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes b = model();
    // Fallback text inverted with its inverted NUL, then the trailer as it is.
    EXPECT_EQ(slice(b, item_offset(b, 31), 10),
              (Bytes{0x08, 0x00, 0xB7, 0x96, 0xFF, 0x01, 0x00, 0xB0, 0x04, 0x00}));
    // With a reference even an empty text keeps its inverted NUL, so the length is 1 + 5 = 6 and
    // not 0.
    EXPECT_EQ(slice(b, item_offset(b, 32), 8), (Bytes{0x06, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00}));
    // Stored bytes given as they are.
    EXPECT_EQ(slice(b, item_offset(b, 35), 10),
              (Bytes{0x02, 0x00, 0x02, 0x00, 0x9E, 0xFF, 0x02, 0x00, 0x01, 0x02}));
}

TEST_F(Dddc, ListLengthsAndCounts) {
    // A list is a u32 length in bytes, a u16 count and u16 entries. The length covers the count,
    // so two entries give 2 + 2 * 2 = 6, and an empty or absent list gives 2. A source may state a
    // count or length that doesn't match its entries, and only that field changes: count 3 keeps
    // length 4, length 40 keeps count 1.
    struct Case {
        const char* papers;
        Bytes list;
    } cases[] = {
        {R"("papers": [9, 1])", {0x06, 0, 0, 0, 0x02, 0x00, 0x09, 0x00, 0x01, 0x00}},
        {R"("papers": [])", {0x02, 0, 0, 0, 0x00, 0x00}},
        {R"("#": "left out")", {0x02, 0, 0, 0, 0x00, 0x00}},
        {R"("papers": {"entries": [9], "count": 3})", {0x04, 0, 0, 0, 0x03, 0x00, 0x09, 0x00}},
        {R"("papers": {"entries": [9], "length": 40})", {0x28, 0, 0, 0, 0x01, 0x00, 0x09, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes rec = record("0x0100", "tray", std::string(R"({"id": 7, "sizeId": 1, )") + c.papers + "}");
        // Around the papers stand an empty name, sizeId 1 and a zero u16 before them, and a
        // second, empty list after them.
        Bytes expected = cat({record_head(7), {0, 0, 0x01, 0x00, 0x00, 0x00}, c.list, {0x02, 0, 0, 0, 0, 0}});
        EXPECT_EQ(rec, expected) << c.papers;
    }
}

// A gated field is in the file from its format version on and absent below it.
TEST_F(Dddc, FormatGatedFields) {
    // An empty list: length 2 for the count alone, then the count 0.
    const Bytes noList{0x02, 0, 0, 0, 0, 0};
    // Each head is the record as the lowest tested version of its category writes it; the cases
    // append the gated bytes. T is 0x54 and appears inverted as AB, S is 0x53 and appears as AC.
    const Bytes trayHead =
        cat({record_head(7), {0x02, 0x00, 0xAB, 0xFF, 0x01, 0x00, 0x02, 0x00}, noList, noList});
    const Bytes paperHead =
        cat({record_head(9), {0, 0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0, 0, 0, 0}});
    const Bytes optionHead =
        cat({record_head(8), {0, 0, 0x00, 0x00, 0x00, 0x00, 0x00}, noList, noList, noList, {0, 0}});
    const Bytes vjclHead = cat({record_head(1), {0x05, 0x00}, noList, {0x02, 0x00, 0xAB, 0xFF, 0, 0}});
    const Bytes fontHead = cat({record_head(3), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    // The cases of one category share their body and differ in the version, so a difference in the
    // bytes comes from the version alone. The tray has its duplex byte at 0x0200 and also the
    // second name at 0x0400; the paper has duplex and duplexSizeId at 0x0400 and also
    // additionalFlag at 0x0500.
    struct Case {
        const char* fv;
        const char* category;
        const char* body;
        Bytes expected;
    } cases[] = {
        {"0x0100", "tray",
         R"({"id": 7, "name": "T", "sizeId": 1, "trayArg": 2, "duplex": 1, "secondName": "S"})", trayHead},
        {"0x0200", "tray",
         R"({"id": 7, "name": "T", "sizeId": 1, "trayArg": 2, "duplex": 1, "secondName": "S"})",
         cat({trayHead, {0x01}})},
        {"0x0400", "tray",
         R"({"id": 7, "name": "T", "sizeId": 1, "trayArg": 2, "duplex": 1, "secondName": "S"})",
         cat({trayHead, {0x01, 0x02, 0x00, 0xAC, 0xFF}})},
        {"0x0100", "paper", R"({"id": 9, "sizeId": 1, "imageableId": 1, "marginId": 2, "duplex": 1,
                                "duplexSizeId": 3, "additionalFlag": 5})",
         paperHead},
        {"0x0400", "paper", R"({"id": 9, "sizeId": 1, "imageableId": 1, "marginId": 2, "duplex": 1,
                                "duplexSizeId": 3, "additionalFlag": 5})",
         cat({paperHead, {0x01, 0x03, 0x00}})},
        {"0x0500", "paper", R"({"id": 9, "sizeId": 1, "imageableId": 1, "marginId": 2, "duplex": 1,
                                "duplexSizeId": 3, "additionalFlag": 5})",
         cat({paperHead, {0x01, 0x03, 0x00, 0x05, 0x00}})},
        {"0x0300", "documentOption", R"({"id": 8, "secondName": "S"})", optionHead},
        {"0x0400", "documentOption", R"({"id": 8, "secondName": "S"})",
         cat({optionHead, {0x02, 0x00, 0xAC, 0xFF}})},
        {"0x0400", "vjcl", R"({"id": 1, "attribute": 5, "command": "T", "additionalFlag": 4})", vjclHead},
        {"0x0500", "vjcl", R"({"id": 1, "attribute": 5, "command": "T", "additionalFlag": 4})",
         cat({vjclHead, {0x04, 0x00}})},
        {"0x0300", "font", R"({"id": 3, "values": [{"type": 8, "value": 7}]})", fontHead},
        {"0x0400", "font", R"({"id": 3, "values": [{"type": 8, "value": 7}]})",
         cat({fontHead, {0x01, 0x00, 0x08, 0x01, 0x00, 0x07}})},
        {"0x0100", "paperType", R"({"id": 2, "name": "T", "duplex": 1, "secondName": "S"})",
         cat({record_head(2), {0x02, 0x00, 0xAB, 0xFF, 0x01}})},
        {"0x0400", "paperType", R"({"id": 2, "name": "T", "duplex": 1, "secondName": "S"})",
         cat({record_head(2), {0x02, 0x00, 0xAB, 0xFF, 0x01, 0x02, 0x00, 0xAC, 0xFF}})},
    };
    // record returns everything up to the end of the file, so a gated field written below its
    // version fails here as extra bytes at the end.
    for (const Case& c : cases)
        EXPECT_EQ(record(c.fv, c.category, c.body), c.expected) << c.category << " at " << c.fv;
}

// DEV values in all their forms, as the entries of a favorite record.
TEST_F(Dddc, DevValueForms) {
    // A DEV value is a type byte, a u16 size and the value's bytes. The type sets the width of a
    // number: -1 in type 2 takes 2 bytes, FF FF, and 1.5 in type 7 is the float 0x3FC00000, stored
    // as 00 00 C0 3F. A size in the source goes into the size field: with size 9 the field says 9
    // though only the two given bytes follow.
    struct Case {
        const char* value;
        Bytes dev;
    } cases[] = {
        {R"({"type": 2, "value": -1})", {0x02, 0x02, 0x00, 0xFF, 0xFF}},
        {R"({"type": 2, "value": 9})", {0x02, 0x02, 0x00, 0x09, 0x00}},
        {R"({"type": 1, "value": true})", {0x01, 0x01, 0x00, 0x01}},
        {R"({"type": 8, "value": 200})", {0x08, 0x01, 0x00, 0xC8}},
        {R"({"type": 5, "value": "0x01020304"})", {0x05, 0x04, 0x00, 0x04, 0x03, 0x02, 0x01}},
        {R"({"type": 10, "value": 7, "size": 2})", {0x0A, 0x02, 0x00, 0x07, 0x00}},
        {R"({"type": 7, "value": 1.5})", {0x07, 0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F}},
        {R"({"type": 128, "value": 1})", {0x80, 0x02, 0x00, 0x01, 0x00}},
        {R"({"type": 6, "text": "ab"})", {0x06, 0x03, 0x00, 0x9E, 0x9D, 0xFF}},
        {R"({"type": 6, "text": "a", "lib": 2, "id": 5})",
         {0x06, 0x07, 0x00, 0x9E, 0xFF, 0x02, 0x00, 0x05, 0x00, 0x00}},
        {R"({"type": 9, "hex": "00 11"})", {0x09, 0x02, 0x00, 0x00, 0x11}},
        {R"({"type": 9, "hex": "00 11", "size": 9})", {0x09, 0x09, 0x00, 0x00, 0x11}},
        {R"({"type": 3})", {0x03, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes rec =
            record("0x0300", "favorite",
                   std::string(R"({"id": 4, "settings": [{"setting": 8, "value": )") + c.value + "}]}");
        // Six zero bytes, the count 1 and the setting number 8 come before the value, the last two
        // as u16.
        EXPECT_EQ(rec, cat({record_head(4), {0x00, 0x00, 0, 0, 0, 0, 0x01, 0x00, 0x08, 0x00}, c.dev}))
            << c.value;
    }
}

TEST_F(Dddc, RawRecordAndGroupedValues) {
    // raw takes the place of the whole body: its bytes follow the id directly.
    EXPECT_EQ(record("0x0400", "paper", R"({"id": 9, "raw": "de ad"})"), cat({record_head(9), {0xDE, 0xAD}}));
    // Each element takes elementSize bytes, so 256 becomes 00 01 and 0 becomes 00 00, behind their
    // u16 count of 2.
    EXPECT_EQ(record("0x0400", "groupedValues", R"({"id": 1, "attribute": 3, "type": 1, "elementSize": 2,
                                                    "elements": [256, 0]})"),
              cat({record_head(1),
                   {0x03, 0x00, 0x01, 0x02, 0x00, 0, 0, 0, 0, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00}}));
}

// An icon from a picture: header height twice the picture's, palette, colour rows
// bottom-up and the AND mask after them, rows padded to 4 bytes.
TEST_F(Dddc, IconAndImagePictures) {
    const char* picture = R"({"width": 2, "height": 2, "bitCount": 1, "palette": ["000000", "ff8000"],
                              "rows": ["10", "01"])";
    // A bitmap header of 40 bytes. Its height is 4 for a picture of 2 rows because the mask rows
    // count too, and its image size is 0x10 = 16: two colour rows and two mask rows of 4 bytes
    // each.
    Bytes info = {0x28, 0, 0, 0, 0x02, 0,    0, 0, 0x04, 0,    0, 0, 0x01, 0, 0x01, 0, 0, 0, 0, 0,
                  0x10, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0x02, 0, 0,    0, 0, 0, 0, 0};
    // Colours are stored as blue, green, red and a zero byte, so ff8000 becomes 00 80 FF 00.
    Bytes palette = {0, 0, 0, 0, 0x00, 0x80, 0xFF, 0};
    // The bottom row 01 comes first and has its second pixel in bit 6, which gives 0x40; the top
    // row 10 gives 0x80. Three zero bytes pad each row.
    Bytes bits = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
    Bytes mask = {0x00, 0, 0, 0, 0xC0, 0, 0, 0}; // top row transparent
    Bytes dib = cat({info, palette, bits, mask});
    Bytes icon = record("0x0400", "icon",
                        std::string(R"({"id": 1, "picture": )") + picture + R"(, "mask": ["11", "00"]}})");
    // The u16 before the icon's data is the size of the DIB: 40 + 8 + 8 + 8 = 64.
    EXPECT_EQ(icon, cat({record_head(1), {uint8_t(dib.size()), 0}, dib}));

    Bytes image =
        record("0x0400", "image", std::string(R"({"id": 2, "attr1": 5, "picture": )") + picture + "}}");
    // info is changed in place for the image, so the icon's dib has to be built before this.
    info[8] = 0x02;  // height
    info[20] = 0x08; // no mask
    Bytes imageDib = cat({info, palette, bits});
    // The image is kept as a complete BMP file: 14 bytes of file header and a DIB of 40 + 8 + 8 =
    // 56 make 70. The size stands in the record as well as in the file header, and the pixel rows
    // start at 14 + 40 + 8 = 62.
    uint8_t total = uint8_t(14 + imageDib.size());
    Bytes fileHeader = {'B', 'M', total, 0, 0, 0, 0, 0, 0, 0, 14 + 40 + 8, 0, 0, 0};
    EXPECT_EQ(image, cat({record_head(2),
                          {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, total, 0, 0, 0},
                          fileHeader,
                          imageDib}));
}

// Records of both files are indexed by the model file's tables (file byte 2 = model,
// 1 = base); the base file has its own header, items and tables.
TEST_F(Dddc, BaseFileRecordsAndTables) {
    const std::string records = R"("records": {"sizeData": [
        {"id": 1, "lower": [1, 2], "upper": [3, 4]},
        {"id": 2, "file": "base", "lower": [5, 6], "upper": [7, 8]}]})";
    // With mirror the base file's table lists both records, like the model's; with own it lists
    // only the record that lies in the base file.
    for (const char* tables : {"mirror", "own"}) {
        SCOPED_TRACE(tables);
        Outcome r =
            compile("{" + header("0x0400", "BASE.DDD") + R"(, "base": {"header": {"formatVersion": "0x0200"},
                        "printerInfo": {"35": ["a.dll", "b.dll"]}, "tables": ")" +
                    tables + "\"}, " + records + "}");
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes m = model();
        Bytes b = file("BASE.DDD");
        std::vector<Entry> e = entries(m, 17);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].file, 2);
        EXPECT_EQ(e[1].file, 1);
        // A sizeData record has 6 bytes of head and four u16, 14 in all. It is the last thing in
        // its file, which the two size checks below rely on.
        EXPECT_EQ(slice(m, e[0].offset, 14), (Bytes{0, 0, 0, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
        EXPECT_EQ(slice(b, e[1].offset, 14), (Bytes{0, 0, 0, 0, 2, 0, 5, 0, 6, 0, 7, 0, 8, 0}));
        EXPECT_EQ(m.size(), e[0].offset + 14u);
        EXPECT_EQ(b.size(), e[1].offset + 14u);

        EXPECT_EQ(slice(m, 160, 9), bytes_of(std::string("BASE.DDD") + '\0'));
        // The source's base header gives only a format version. The title T is the one of the
        // model header, while the version 0x0200 is the base file's own.
        EXPECT_EQ(slice(b, 0, 2), bytes_of(std::string("T\0", 2)));
        EXPECT_EQ(slice(b, 92, 4), (Bytes{0, 0, 0x02, 0x00}));
        EXPECT_EQ(slice(b, 160, 64), Bytes(64, 0)); // a base file names no base file
        std::vector<Entry> own = entries(b, 17);
        if (std::string(tables) == "mirror") {
            // The mirrored table keeps the order of the model's, so the base record is entry 1
            // there; in the file's own table it is entry 0.
            ASSERT_EQ(own.size(), 2u);
            EXPECT_EQ(own[1].offset, e[1].offset);
        } else {
            ASSERT_EQ(own.size(), 1u);
            EXPECT_EQ(own[0].file, 1);
            EXPECT_EQ(own[0].offset, e[1].offset);
        }
    }
    // --base-out puts the base file elsewhere.
    Outcome r = compile("{" + header("0x0400", "BASE.DDD") + ", " + records + "}",
                        "--base-out " + (dir() / "other.ddd").string());
    // This source has no base member: the file name in the header and a record for the base file
    // are enough to get one.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hostFileExists((dir() / "other.ddd").string()));
}

// Inline option items follow the explicit items of their category and get their
// 1-based table position as id, which the option's item list then holds.
TEST_F(Dddc, InlineOptionItemsTakeTheirTablePosition) {
    // The explicit item takes position 1, so P and L of option 7 become 2 and 3, and A4 of option
    // 8 becomes 4. Option 8 also names the explicit item by its id, so its list is 1, 4.
    Outcome r = compile("{" + header("0x0400") + R"(, "records": {
        "documentOptionItem": [{"id": 1, "name": "explicit"}],
        "documentOption": [
            {"id": 7, "items": [{"name": "P"}, {"name": "L"}]},
            {"id": 8, "defaultItem": 2, "items": [1, {"name": "A4"}]}]}})");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes m = model();
    std::vector<Entry> items = entries(m, 14);
    ASSERT_EQ(items.size(), 4u);
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].id, i + 1);
    std::vector<Entry> options = entries(m, 4);
    ASSERT_EQ(options.size(), 2u);
    // name length 0, method, default item, reference id, then the item list.
    EXPECT_EQ(slice(m, options[0].offset + 6, 17),
              (Bytes{0, 0, 0, 0x01, 0x00, 0, 0, 0x06, 0, 0, 0, 0x02, 0x00, 0x02, 0x00, 0x03, 0x00}));
    // The default item is the 2 that the source gives, where option 7 gives none and gets 1. The
    // length 6 is the count and two ids.
    EXPECT_EQ(slice(m, options[1].offset + 6, 17),
              (Bytes{0, 0, 0, 0x02, 0x00, 0, 0, 0x06, 0, 0, 0, 0x02, 0x00, 0x01, 0x00, 0x04, 0x00}));
}

TEST_F(Dddc, CodePages) {
    // Without a codePage the bytes are those of code page 1252, where € is 0x80 and é is 0xE9;
    // inverted they are 7F and 16.
    Outcome r = compile("{" + header("0x0400") + R"(, "printerInfo": {"13": "€é"}})");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes m = model();
    EXPECT_EQ(slice(m, item_offset(m, 13), 5), (Bytes{0x03, 0x00, 0x7F, 0x16, 0xFF}));

    // The length counts bytes, not characters: two characters of two bytes each and the NUL make
    // 5. The first character is 93 FA in code page 932 and is stored inverted as 6C 05.
    r = compile(R"({"codePage": 932, )" + header("0x0400") + R"(, "printerInfo": {"13": "日本"}})");
    ASSERT_EQ(r.status, 0) << r.err;
    m = model();
    EXPECT_EQ(slice(m, item_offset(m, 13), 7), (Bytes{0x05, 0x00, 0x6C, 0x05, 0x69, 0x84, 0xFF}));
}

TEST_F(Dddc, SourceErrorsNameTheirPlace) {
    // where is the path of the faulty value and what is a part of the reason; the message must
    // contain both. The second case defines sizeData 1 so that its sizeId has a record and the
    // missing marginId is what gets reported.
    struct Case {
        std::string source;
        const char* where;
        const char* what;
    } cases[] = {
        {"{" + header("0x0400") + R"(, "records": {"tray": [{"id": 1, "sizeId": 5}]}})",
         "$.records.tray[0].sizeId", "id 5"},
        {"{" + header("0x0400") + R"(, "records": {"paper": [{"id": 1, "sizeId": 1, "imageableId": 1}],
            "sizeData": [{"id": 1, "lower": [1, 1], "upper": [1, 1]}]}})",
         "$.records.paper[0]", "marginId"},
        {"{" + header("0x0400") + R"(, "records": {"documentOption": [{"id": 8, "items": [3]}]}})",
         "$.records.documentOption[0].items[0]", "id 3"},
        {"{" + header("0x0400") + R"(, "records": {"paper": [{"id": 1, "nmae": "A4"}]}})",
         "$.records.paper[0].nmae", "unknown member"},
        {"{" + header("0x0400") + R"(, "records": {"paper": [{"id": 1, "name": "Ω"}]}})",
         "$.records.paper[0].name", "U+03A9"},
        {"{" + header("0x0400") + R"(, "records": {"sizeData": [{"id": 1, "file": "base"}]}})",
         "$.records.sizeData[0].file", "no base file"},
        {"{" + header("0x0400") + R"(, "records": {"papers": []}})", "$.records.papers", "unknown category"},
        {"{" + header("0x0400") + R"(, "printerInfo": {"0": 1}})", "$.printerInfo[\"0\"]", "computes"},
        {"{" + header("0x0400") + R"(, "printerInfo": {"5": 256}})", "$.printerInfo[\"5\"]", "outside"},
        {"{" + header("0x0400") + R"(, "printerInfo": {"27": 1}})", "$.printerInfo[\"27\"]", "list"},
        {"{" + header("0x0400") + R"(, "records": {"favorite": [{"id": 1, "settings": [{"setting": 8,
            "value": {"type": 6, "value": 1}}]}]}})",
         "$.records.favorite[0].settings[0].value.value", "text"},
        {R"({"header": {"title": "T", "version": "V1.2.3", "formatVersion": 1024, "model": "M"}})",
         "$.header.version", "major"},
        {R"({"header": {"title": "T", "version": "V:1.2.3", "formatVersion": "0x8000", "model": "M"}})",
         "$.header.formatVersion", "0x7F"},
        {R"({"header": {"title": "T", "version": "V:1.2.3", "model": "M"}})", "$.header", "formatVersion"},
        {R"({"header": {"title": "T", "version": "V:1.2.3", "formatVersion": 1024, "model": "M"},})",
         "line 1", "parse error"},
    };
    for (const Case& c : cases) {
        // Ties the last check to this compile: a model file from an earlier one would look like
        // the output of a refused source.
        fs::remove(dir() / "OUT.DDD");
        Outcome r = compile(c.source);
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.err.find(std::string("source.json: ")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
        EXPECT_FALSE(hostFileExists((dir() / "OUT.DDD").string())) << c.source;
    }
}

TEST_F(Dddc, EscapeHatchesForErrorTests) {
    // Missing references are allowed on request, and a header that no reader accepts.
    Outcome r = compile("{" + header("0x0400") + R"(, "allowMissingRefs": true,
                    "records": {"tray": [{"id": 1, "sizeId": 5}]}})");
    EXPECT_EQ(r.status, 0) << r.err;
    // SourceErrorsNameTheirPlace has 0x8000 refused as a format version. With unchecked it is
    // written as given, high byte first, so that a test can make a file with a header that a
    // reader must turn down.
    r = compile(R"({"header": {"title": "T", "version": "bad", "formatVersion": "0x8000", "model": "M",
                               "unchecked": true}})");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slice(model(), 92, 4), (Bytes{0, 0, 0x80, 0x00}));
}

TEST_F(Dddc, UsageErrors) {
    // The four wrong command lines have, in order, no arguments, -o without a name, no source and
    // an unknown option.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("-o").status, 2);
    EXPECT_EQ(run("-o a.DDD").status, 2);
    EXPECT_EQ(run("-o a.DDD --bogus x.json").status, 2);
    // A well-formed command line whose source doesn't exist is a failed compile, not a usage
    // error, so the status is 1.
    Outcome missing = run("-o " + (dir() / "a.DDD").string() + " " + (dir() / "none.json").string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
    // --base-out for a source without base file.
    Outcome r = compile("{" + header("0x0400") + "}", "--base-out " + (dir() / "B.DDD").string());
    // Only the source tells whether there is a base file, so this too ends with status 1 and not
    // 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no base file"), std::string::npos) << r.err;
}

// A source that is no regular file, or one larger than a source can be, is refused
// before it is read (a directory threw, /dev/zero was read until memory ran out).
TEST_F(Dddc, SourceThatIsNoFileOrTooLargeIsRefused) {
    fs::create_directories(dir() / "folder.json");
    const fs::path big = dir() / "big.json";
    // The temporary stream is closed at the end of the statement, so the file exists and is
    // written before resize_file extends it.
    std::ofstream(big).put(' ');
    // 8 << 20 is 8388608, the largest size the message allows, so this is the smallest file that
    // must be refused.
    fs::resize_file(big, (8u << 20) + 1);
    const struct {
        std::string source;
        const char* reason;
    } cases[] = {
        {(dir() / "folder.json").string(), "Is a directory"},
        {"/dev/zero", "Not a regular file (a device, a pipe or a socket)"},
        {big.string(), "File too large: 8388609 bytes, where a model source has at most 8388608"},
    };
    for (const auto& c : cases) {
        Outcome r = run("-o " + (dir() / "a.DDD").string() + " " + c.source);
        EXPECT_EQ(r.status, 1) << c.source;
        // The whole output is compared, so a further line from the compiler would fail the test as
        // well.
        EXPECT_EQ(r.err, c.source + ": error: cannot read: " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(dir() / "a.DDD"));
    }
}

// The sample models of the build: every listed option item id is also the item's
// 1-based position in the model file's table, so both readings of an item list agree.
TEST_F(Dddc, SampleModelsListItemsByTablePosition) {
    for (const char* name : {"KAVC3520.DDD", "KAVF200.DDD"}) {
        SCOPED_TRACE(name);
        Bytes m = bytes_of(readHostFile(std::string(KAV_DRIVER_FILES_DIR) + "/" + name));
        ASSERT_GT(m.size(), kHeaderSize);
        for (int optionCat : {3, 4}) {
            // Device options (3) take their items from category 13, document options (4) from 14.
            std::vector<Entry> items = entries(m, optionCat == 3 ? 13 : 14);
            for (const Entry& option : entries(m, optionCat)) {
                // The offset is applied to the model file below, so a record that lies in the base
                // file has to stop the test here.
                ASSERT_EQ(option.file, 2) << option.id;
                // Skips the 4 leading bytes and the id of the record.
                size_t at = option.offset + 6;
                // Steps over the name by its own length and then over 9 bytes of fixed fields:
                // with a name of 5 bytes the count lies 6 + 2 + 5 + 9 = 22 bytes into the record.
                at += 2 + le(m, at, 2) + 1 + 2 + 2 + 4; // name, method, default, reference id, list length
                uint32_t count = le(m, at, 2);
                EXPECT_GT(count, 0u) << option.id;
                for (uint32_t k = 0; k < count; ++k) {
                    uint32_t id = le(m, at + 2 + 2 * k, 2);
                    // The two assertions keep the index id - 1 inside items; an id of 0 would wrap
                    // around.
                    ASSERT_GE(id, 1u);
                    ASSERT_LE(id, items.size());
                    // If the entry at position id carries another id, a reader that goes by
                    // position and one that searches by id would pick different items.
                    EXPECT_EQ(items[id - 1].id, id) << "option " << option.id;
                }
            }
        }
    }
    EXPECT_TRUE(hostFileExists(std::string(KAV_DRIVER_FILES_DIR) + "/KAVBASE.DDD"));
    EXPECT_TRUE(hostFileExists(std::string(KAV_DRIVER_FILES_DIR) + "/kavrdres.dll"));
}

} // namespace
