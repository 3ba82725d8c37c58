// The TrueType substitution table: lookups and changes of tables in memory, the default
// table built from a description's font records, and the table stored in printer data.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "printer_data/printer_data_store.h"
#include "printer_fixture.h"
#include "qdlib/qdlib_memory.h"
#include "printer_data/tt_subst_table.h"

namespace {

using namespace printer_test;
using kavtest::utf16;
using kavtest::utf8;

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
using Bytes = std::vector<BYTE>;

// The table text of pairs: each string with its NUL, then the final NUL.
std::u16string tableText(const Pairs& pairs) {
    std::u16string text;
    for (const auto& [face, device] : pairs) {
        text += face;
        text += u'\0';
        text += device;
        text += u'\0';
    }
    text += u'\0';
    return text;
}

Bytes tableBytes(const Pairs& pairs) {
    const std::u16string text = tableText(pairs);
    Bytes bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// A table block of the library, freed when it goes.
struct TableFree {
    void operator()(BYTE* table) const { ttsb_FreeTrueTypeSubstTable(table); }
};
using Table = std::unique_ptr<BYTE, TableFree>;

Table makeTable(const Pairs& pairs) {
    const std::u16string text = tableText(pairs);
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(text.size() * 2));
    std::memcpy(block, text.data(), text.size() * 2);
    return Table(block);
}

// The pairs of a table, walked no further than its block.
Pairs pairsOf(LPCBYTE table) {
    Pairs pairs;
    const size_t chars = qdlib_MemSize(table) / 2;
    auto text = reinterpret_cast<const char16_t*>(table);
    auto next = [&](size_t& at) {
        std::u16string s;
        while (at < chars && text[at] != 0)
            s += text[at++];
        EXPECT_LT(at, chars) << "string runs past the block";
        ++at;
        return s;
    };
    size_t at = 0;
    while (at < chars && text[at] != 0) {
        std::u16string face = next(at);
        std::u16string device = next(at);
        pairs.emplace_back(std::move(face), std::move(device));
    }
    EXPECT_LT(at, chars) << "no final empty string within the block";
    return pairs;
}

std::string describe(const Pairs& pairs) {
    std::string s;
    for (const auto& [face, device] : pairs)
        s += "(" + utf8(face) + ", " + utf8(device) + ")";
    return s;
}

// ---- Tables in memory ---------------------------------------------------------------------

TEST(TrueTypeSubstTable, LookupFindsTheFirstExactKey) {
    const Table table = makeTable({{u"Arial", u"Dev Gothic"},
                                   {u"Times New Roman", u"Dev Mincho"},
                                   {u"Arial", u"Dev Second"},
                                   {u"Courier New", u""}});
    struct Case {
        const char16_t* face;
        const char* device; // nullptr: not found
    };
    const Case cases[] = {
        {u"Arial", "Dev Gothic"}, // the first of two pairs
        {u"Times New Roman", "Dev Mincho"},
        {u"Courier New", ""},
        {u"arial", nullptr},      // keys are compared with case
        {u"Arial ", nullptr},     // and exactly
        {u"Ari", nullptr},        // a prefix is no key
        {u"Dev Gothic", nullptr}, // only the first string of a pair is a key
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.face));
        LPCWSTR found = ttsb_FindTrueTypeSubstTable(table.get(), c.face);
        if (c.device == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(utf8(found), c.device);
        // The answer points into the table.
        EXPECT_GE(reinterpret_cast<LPCBYTE>(found), table.get());
        EXPECT_LT(reinterpret_cast<LPCBYTE>(found), table.get() + qdlib_MemSize(table.get()));
    }
    const Table empty = makeTable({});
    EXPECT_EQ(ttsb_FindTrueTypeSubstTable(empty.get(), u"Arial"), nullptr);
    EXPECT_EQ(ttsb_FindTrueTypeSubstTable(nullptr, u"Arial"), nullptr);
    EXPECT_EQ(ttsb_FindTrueTypeSubstTable(table.get(), nullptr), nullptr);
}

#ifndef KAV_KERNEL

TEST(TrueTypeSubstTable, ModifyMakesANewTableOfExactlyItsContent) {
    const Pairs ax_bz = {{u"A", u"X"}, {u"B", u"Z"}};
    struct Case {
        const char* what;
        Pairs table;
        const char16_t* face;
        const char16_t* device; // nullptr removes
        Pairs expected;
    };
    const Case cases[] = {
        {"empty table, new pair", {}, u"A", u"X", {{u"A", u"X"}}},
        {"empty table, removal", {}, u"A", nullptr, {}},
        {"change keeps the place", ax_bz, u"A", u"Y", {{u"A", u"Y"}, {u"B", u"Z"}}},
        {"change of the last pair to a longer name",
         ax_bz,
         u"B",
         u"Longer Name",
         {{u"A", u"X"}, {u"B", u"Longer Name"}}},
        {"change to an empty device name", ax_bz, u"A", u"", {{u"A", u""}, {u"B", u"Z"}}},
        {"removal of the first", ax_bz, u"A", nullptr, {{u"B", u"Z"}}},
        {"removal of the last", ax_bz, u"B", nullptr, {{u"A", u"X"}}},
        {"removal of an absent face copies", ax_bz, u"C", nullptr, ax_bz},
        {"a device name is no key", ax_bz, u"X", nullptr, ax_bz},
        {"absent face appended", ax_bz, u"C", u"W", {{u"A", u"X"}, {u"B", u"Z"}, {u"C", u"W"}}},
        {"case makes another face", ax_bz, u"a", u"Q", {{u"A", u"X"}, {u"B", u"Z"}, {u"a", u"Q"}}},
        {"only the first of duplicates changes",
         {{u"A", u"X"}, {u"A", u"Q"}},
         u"A",
         u"Y",
         {{u"A", u"Y"}, {u"A", u"Q"}}},
        {"only the first of duplicates goes", {{u"A", u"X"}, {u"A", u"Q"}}, u"A", nullptr, {{u"A", u"Q"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Table old = makeTable(c.table);
        const Bytes before(old.get(), old.get() + qdlib_MemSize(old.get()));
        const Table changed(ttsb_ModifyTrueTypeSubstTable(old.get(), c.face, c.device));
        ASSERT_NE(changed, nullptr);
        EXPECT_NE(changed.get(), old.get());
        EXPECT_EQ(describe(pairsOf(changed.get())), describe(c.expected));
        EXPECT_EQ(qdlib_MemSize(changed.get()), tableText(c.expected).size() * 2);
        EXPECT_EQ(Bytes(old.get(), old.get() + qdlib_MemSize(old.get())), before) << "old table changed";
    }
}

TEST(TrueTypeSubstTable, ModifyRefusesMissingArguments) {
    const Table table = makeTable({{u"A", u"X"}});
    EXPECT_EQ(ttsb_ModifyTrueTypeSubstTable(nullptr, u"A", u"X"), nullptr);
    EXPECT_EQ(ttsb_ModifyTrueTypeSubstTable(table.get(), nullptr, u"X"), nullptr);
    // An empty face would end the table in front of its pairs.
    EXPECT_EQ(ttsb_ModifyTrueTypeSubstTable(table.get(), u"", u"X"), nullptr);
    EXPECT_EQ(describe(pairsOf(table.get())), "(A, X)");
}

#endif

// ---- Tables of a printer ------------------------------------------------------------------

// A font record of the test model: its device font name and substitute faces, in the
// model file or the base file.
struct FontRecord {
    std::string name;
    std::vector<std::string> substitutes;
    bool inBase = false;
};

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

class TrueTypeSubstPrinterTest : public PrinterTest {
protected:
    // Compiles the test model with these font records and makes a printer of it.
    void makeModel(const std::vector<FontRecord>& fonts, const std::u16string& printer = kTestPrinter,
                   const std::string& modelFile = "PTEST.DDD") {
        std::string records;
        int id = 1;
        for (const FontRecord& f : fonts) {
            if (!records.empty())
                records += ",\n";
            records += "{\"id\": " + std::to_string(id++) + ", \"name\": " + jsonString(f.name);
            if (f.inBase)
                records += ", \"file\": \"base\"";
            records += ", \"substitutes\": [";
            for (size_t i = 0; i < f.substitutes.size(); ++i)
                records += (i ? ", " : "") + jsonString(f.substitutes[i]);
            records += "]}";
        }
        std::string model = printerModel(ModelOptions{});
        const std::string anchor = "\"records\": {";
        if (!fonts.empty())
            model.replace(model.find(anchor), anchor.size(), anchor + "\n\"font\": [" + records + "],");
        compile(model, modelFile);
        addPrinter(printer, utf16(modelFile));
    }

    Table defaultTable(const std::u16string& printer = kTestPrinter) {
        FinfoPtr handle = openDescription(printer);
        EXPECT_NE(handle, nullptr);
        return Table(handle ? ttsb_DefaultTrueTypeSubstTable(handle.get()) : nullptr);
    }

    // Stores bytes as "FontSubTable" in the chunked form, without the library's writer.
    static void storeTableBytes(const Bytes& bytes) { storeChunks(u"FontSubTable", bytes); }
    // The stored "FontSubTable": its size value and its pieces joined.
    static std::pair<DWORD, Bytes> storedTable() {
        PrinterHandle p(openPrinter());
        DWORD size = 0, type = 0, needed = 0;
        std::u16string sizeName = u"FontSubTableSize";
        if (GetPrinterDataW(p.h, sizeName.data(), &type, reinterpret_cast<LPBYTE>(&size), 4, &needed) !=
            ERROR_SUCCESS)
            return {0, {}};
        Bytes joined;
        for (int piece = 1;; ++piece) {
            std::u16string name = u"FontSubTable" + utf16(std::to_string(piece));
            BYTE buffer[PD_CHUNK_BYTES + 1];
            if (GetPrinterDataW(p.h, name.data(), &type, buffer, sizeof buffer, &needed) != ERROR_SUCCESS)
                break;
            joined.insert(joined.end(), buffer, buffer + needed);
        }
        return {size, joined};
    }

    // The stored table of the printer, or the default (kernel: from the same printer).
    static Table currentTable(HANDLE h) {
#ifdef KAV_KERNEL
        return Table(ttsb_CurrentTrueTypeSubstTable(h, nullptr, h));
#else
        return Table(ttsb_CurrentTrueTypeSubstTable(h, nullptr));
#endif
    }
};

TEST_F(TrueTypeSubstPrinterTest, DefaultTableFollowsTheFontRecords) {
    makeModel({
        {"Dev Gothic", {"Arial", "", "Helvetica"}}, // an empty entry names no face
        {"Dev Mincho", {}},
        {"Dev Serif", {"Times New Roman", "Arial"}, true}, // from the base file
    });
    const Table table = defaultTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(describe(pairsOf(table.get())),
              "(Arial, Dev Gothic)(Helvetica, Dev Gothic)(Times New Roman, Dev Serif)(Arial, Dev Serif)");
    EXPECT_EQ(qdlib_MemSize(table.get()), 1279u);
    // A face of two records: the first pair wins.
    EXPECT_EQ(utf8(ttsb_FindTrueTypeSubstTable(table.get(), u"Arial")), "Dev Gothic");
    EXPECT_EQ(ttsb_FindTrueTypeSubstTable(table.get(), u"arial"), nullptr);
    EXPECT_EQ(ttsb_DefaultTrueTypeSubstTable(nullptr), nullptr);
}

TEST_F(TrueTypeSubstPrinterTest, NoFontRecordsGiveTheEmptyTable) {
    makeModel({});
    const Table table = defaultTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<const char16_t*>(table.get())[0], u'\0');
    EXPECT_TRUE(pairsOf(table.get()).empty());
}

TEST_F(TrueTypeSubstPrinterTest, DefaultTableGrowsInStepsOf1280Bytes) {
    struct Case {
        const char* what;
        std::vector<FontRecord> fonts;
        size_t blockBytes;
    };
    // A pair of two 15-character names takes 64 bytes; 19 of them (1216 bytes) fit the
    // first block, the 20th (1280 bytes, more than 1279 - 2) needs one step.
    auto shortFonts = [](int n) {
        std::vector<FontRecord> fonts;
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Device Font %03d", i);
            char face[32];
            std::snprintf(face, sizeof face, "TrueType F %04d", i);
            fonts.push_back({name, {face}});
        }
        return fonts;
    };
    // One pair of 2,814 bytes: one step of 1280 bytes would not hold it.
    const std::string longName(1400, 'L');
    const Case cases[] = {
        {"19 pairs fit", shortFonts(19), 1279},
        {"the 20th pair grows once", shortFonts(20), 1279 + 1280},
        {"39 pairs fit two blocks", shortFonts(39), 1279 + 1280},
        {"the 40th pair grows again", shortFonts(40), 1279 + 2 * 1280},
        {"a long pair at once", {{longName, {"Arial"}}}, 1279 + 2 * 1280},
        {"a long pair after short ones",
         [&] {
             auto fonts = shortFonts(19);
             fonts.push_back({longName, {"Arial"}});
             return fonts;
         }(),
         1279 + 3 * 1280},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string number = std::to_string(++n);
        const std::u16string printer = u"Growth " + utf16(number);
        makeModel(c.fonts, printer, "GROW" + number + ".DDD");
        const Table table = defaultTable(printer);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(qdlib_MemSize(table.get()), c.blockBytes);
        const Pairs pairs = pairsOf(table.get());
        size_t expectedPairs = 0;
        for (const FontRecord& f : c.fonts)
            expectedPairs += f.substitutes.size();
        ASSERT_EQ(pairs.size(), expectedPairs);
        EXPECT_EQ(utf8(pairs.back().second), c.fonts.back().name);
        EXPECT_EQ(utf8(pairs.back().first), c.fonts.back().substitutes.back());
    }
}

TEST_F(TrueTypeSubstPrinterTest, WithoutAStoredTableTheDefaultIsCurrent) {
    makeModel({{"Dev Gothic", {"Arial"}}});
    PrinterHandle p(openPrinter());
    const Table current = currentTable(p.h);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(describe(pairsOf(current.get())), "(Arial, Dev Gothic)");
    EXPECT_EQ(ttsb_CurrentTrueTypeSubstTableNODEFAULT(p.h, nullptr), nullptr);
#ifdef KAV_KERNEL
    // Without the printer of the description no default is built.
    EXPECT_EQ(ttsb_CurrentTrueTypeSubstTable(p.h, nullptr, nullptr), nullptr);
#endif
    EXPECT_EQ(currentTable(nullptr), nullptr);
}

TEST_F(TrueTypeSubstPrinterTest, StoredTableIsReadAsStored) {
    makeModel({{"Dev Gothic", {"Arial"}}});
    // More than one piece of 768 bytes.
    Pairs pairs;
    for (int i = 0; i < 30; ++i)
        pairs.push_back({u"Face " + utf16(std::to_string(i)), u"Device Font " + utf16(std::to_string(i))});
    storeTableBytes(tableBytes(pairs));
    PrinterHandle p(openPrinter());
    const Table current = currentTable(p.h);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(describe(pairsOf(current.get())), describe(pairs));
    const Table stored(ttsb_CurrentTrueTypeSubstTableNODEFAULT(p.h, nullptr));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(describe(pairsOf(stored.get())), describe(pairs));
}

// The registry is outside input: a stored table without its final empty string ends
// after its last complete pair, and every walk stays inside the block.
TEST_F(TrueTypeSubstPrinterTest, StoredTableWithoutItsEndIsEndedAfterTheLastPair) {
    makeModel({{"Dev Gothic", {"Arial"}}});
    struct Case {
        const char* what;
        std::u16string text; // stored without a final NUL of its own
        bool oddByte;        // one byte more
        Pairs expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"no final NUL", u"A\0X\0"s, false, {{u"A", u"X"}}},
        {"cut in a device name", u"A\0X\0B\0Zed"s, false, {{u"A", u"X"}}},
        {"cut after a face", u"A\0X\0B\0"s, false, {{u"A", u"X"}}},
        {"one unterminated string", u"Arial"s, false, {}},
        {"odd byte count", u"A\0X\0"s, true, {{u"A", u"X"}}},
        {"bytes after the end are kept out", u"A\0X\0\0B\0Z"s, false, {{u"A", u"X"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes(c.text.size() * 2);
        std::memcpy(bytes.data(), c.text.data(), bytes.size());
        if (c.oddByte)
            bytes.push_back(0x41);
        storeTableBytes(bytes);
        PrinterHandle p(openPrinter());
        const Table table = currentTable(p.h);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(describe(pairsOf(table.get())), describe(c.expected));
        EXPECT_EQ(ttsb_FindTrueTypeSubstTable(table.get(), u"Missing"), nullptr);
    }
}

#ifndef KAV_KERNEL

TEST_F(TrueTypeSubstPrinterTest, StoredBytesEndWithTheFinalNul) {
    makeModel({{"Dev Gothic", {"Arial"}}});
    PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    // The default block is 1279 bytes; only the table's bytes are stored.
    const Table table = defaultTable();
    ASSERT_TRUE(ttsb_SetTrueTypeSubstTable(p.h, nullptr, table.get()));
    const Bytes expected = tableBytes({{u"Arial", u"Dev Gothic"}});
    auto [size, bytes] = storedTable();
    EXPECT_EQ(size, expected.size());
    EXPECT_EQ(bytes, expected);

    // The round trip through a change.
    const Table changed(ttsb_ModifyTrueTypeSubstTable(table.get(), u"Symbol", u"Dev Symbol"));
    ASSERT_TRUE(ttsb_SetTrueTypeSubstTable(p.h, nullptr, changed.get()));
    const Table read = currentTable(p.h);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(describe(pairsOf(read.get())), "(Arial, Dev Gothic)(Symbol, Dev Symbol)");
    EXPECT_EQ(storedTable().first,
              tableBytes({{u"Arial", u"Dev Gothic"}, {u"Symbol", u"Dev Symbol"}}).size());

    // The empty table is stored as its single NUL.
    const Table empty = makeTable({});
    ASSERT_TRUE(ttsb_SetTrueTypeSubstTable(p.h, nullptr, empty.get()));
    EXPECT_EQ(storedTable(), std::make_pair(DWORD(2), Bytes{0, 0}));

    EXPECT_FALSE(ttsb_SetTrueTypeSubstTable(nullptr, nullptr, table.get()));
    EXPECT_FALSE(ttsb_SetTrueTypeSubstTable(p.h, nullptr, nullptr));
}

TEST_F(TrueTypeSubstPrinterTest, UpgradeKeepsAStoredTableAndStoresTheDefaultOtherwise) {
    makeModel({{"Dev Gothic", {"Arial", "Helvetica"}}});
    PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    FinfoPtr handle = openDescription();

    // Nothing stored: the default is stored.
    ASSERT_TRUE(UpgradeTrueTypeSubstTable(p.h, nullptr, handle.get()));
    EXPECT_EQ(storedTable().second, tableBytes({{u"Arial", u"Dev Gothic"}, {u"Helvetica", u"Dev Gothic"}}));

    // A user's table stays as it is.
    const Bytes users = tableBytes({{u"Arial", u"Dev Mincho"}});
    storeTableBytes(users);
    ASSERT_TRUE(UpgradeTrueTypeSubstTable(p.h, nullptr, handle.get()));
    EXPECT_EQ(storedTable().second, users);
    EXPECT_TRUE(UpgradeTrueTypeSubstTable(p.h, nullptr, nullptr)); // kept without a description

    // Without a stored table and without a description there is nothing to store.
    std::u16string sizeName = u"FontSubTableSize";
    ASSERT_EQ(DeletePrinterDataW(p.h, sizeName.data()), DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(UpgradeTrueTypeSubstTable(p.h, nullptr, nullptr));
}

#endif

} // namespace
