// Stored strings: bit-inverted ANSI text, resource references to library 1 (kept loaded
// for the pair, given up for good after a failure) and to libraries n >= 2 (loaded per
// string), their fallback texts, the limits of names and paths, and the string pool.
#include <filesystem>
#include <string>
#include <vector>

#include "ddd_fixture.h"

namespace {

using ddd_test::DddTest;
using ddd_test::Pair;

// Each string of a counted string item, decoded; "<error N>" for a failed decode.
std::vector<std::string> decodeItem(DFileContext* context, DWORD id) {
    std::vector<std::string> out;
    const DDDPrinterInfoDef* row = ddd_GotoPrinterInfoDef(context, id);
    if (row == nullptr)
        return {"<no item>"};
    WORD count = 0;
    DFILE_ReadU16(context, &count);
    for (WORD k = 0; k < count; ++k) {
        WORD length = 0;
        if (DFILE_ReadU16(context, &length) != DDD_OK)
            return out;
        if (length == 0) {
            out.emplace_back("<empty>");
            continue;
        }
        LPWSTR text = nullptr;
        const WORD error = DFILE_ReadNegativeString(context, &text, &length);
        if (error != DDD_OK) {
            out.push_back("<error " + std::to_string(error) + ">");
            return out;
        }
        EXPECT_EQ(length, (std::u16string(text).size() + 1) * 2);
        out.push_back(ddd_test::text(text));
        qdlib_MemFree(text);
    }
    return out;
}

bool isLoaded(const char16_t* name) {
    return GetModuleHandleW(name) != nullptr;
}

class DddStringsTest : public DddTest {
protected:
    void SetUp() override {
        DddTest::SetUp();
        makeLibrary("res1.dll", "100 Library one\n101 Second of one\n");
        makeLibrary("res2.dll", "200 Library two\n");
        makeLibrary("base2.dll", "300 Base two\n");
    }
};

TEST_F(DddStringsTest, ReferencesResolveOrFallBackToTheirText) {
    // A copy of res2.dll in a folder below the driver directory: a name with a folder
    // must not reach it.
    std::filesystem::create_directories(hostFile("sub"));
    std::filesystem::copy_file(hostFile("res2.dll"), hostFile("sub/res2.dll"));
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M", "base": "SB.DDD"},
      "printerInfo": {
        "28": ["Plain text",
               {"text": "", "lib": 1, "id": 0},
               {"text": "Index 0", "lib": 0, "id": 100},
               {"text": "Fallback", "lib": 1, "id": 100},
               {"text": "Fallback", "lib": 1, "id": 999},
               {"text": "Fallback", "lib": 2, "id": 200},
               {"text": "Not loadable", "lib": 3, "id": 200},
               {"text": "No name", "lib": 9, "id": 200},
               {"text": "Name with folder", "lib": 4, "id": 200},
               {"text": "Empty name", "lib": 5, "id": 200},
               {"hex": "be bd bc"}],
        "35": ["res1.dll", "res2.dll", "missing.dll", "sub\\res2.dll", ""]
      },
      "base": {"printerInfo": {
        "28": [{"text": "Fb", "lib": 2, "id": 300}, {"text": "Fb", "lib": 1, "id": 101}],
        "35": ["ignored.dll", "base2.dll"]}}})json"),
                   pair),
              DDD_OK);

    const std::vector<std::string> expected = {
        "Plain text",
        "",             // length 6, index 1 and id 0: plain text, not a reference
        "Index 0",      // index 0
        "Library one",  // library 1
        "",             // library 1 lacks the id: an empty string
        "Library two",  // library 2 of the model file's item 35
        "Not loadable", // the library cannot be loaded
        "No name",      // item 35 has no string 8
        "Name with folder",
        "Empty name",
        "ABC", // no NUL of its own: all bytes are the text
    };
    EXPECT_FALSE(isLoaded(u"res1.dll"));
    EXPECT_EQ(decodeItem(&pair.model, 28), expected);
    // Library 1 stays loaded for the pair; libraries n >= 2 go after each string.
    EXPECT_TRUE(isLoaded(u"res1.dll"));
    EXPECT_NE(pair.model.accel->hResource, nullptr);
    EXPECT_FALSE(isLoaded(u"res2.dll"));
    EXPECT_TRUE(pair.model.accel->resourceAvailable);

    // A string of the base file: index 2 is string 1 of the base file's own item 35,
    // index 1 the model file's library 1.
    EXPECT_EQ(decodeItem(&pair.base, 28), (std::vector<std::string>{"Base two", "Second of one"}));
    EXPECT_FALSE(isLoaded(u"base2.dll"));

    // The pool is free again, and library 1 goes with the pair.
    for (const DFileStringBuffer& slot : pair.model.accel->strings)
        EXPECT_FALSE(slot.inUse);
    pair.close();
    EXPECT_FALSE(isLoaded(u"res1.dll"));
}

TEST_F(DddStringsTest, AFailedLibraryOneDisablesEveryLaterReferenceOfThePair) {
    const std::string source = R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {
        "28": [{"text": "two first", "lib": 2, "id": 200},
               {"text": "one fails", "lib": 1, "id": 100},
               {"text": "two later", "lib": 2, "id": 200},
               {"text": "one again", "lib": 1, "id": 100}],
        "35": ["late1.dll", "res2.dll"]}})json";
    const std::u16string path = compile(source);
    {
        Pair pair;
        ASSERT_EQ(open(path, pair), DDD_OK);
        EXPECT_EQ(decodeItem(&pair.model, 28),
                  (std::vector<std::string>{"Library two", "one fails", "two later", "one again"}));
        EXPECT_FALSE(pair.model.accel->resourceAvailable);
        EXPECT_EQ(pair.model.accel->hResource, nullptr);
        EXPECT_FALSE(local_openResourceFileAccess(&pair.model));
    }
    // The failure belongs to that pair: a new pair tries again.
    std::filesystem::copy_file(hostFile("res1.dll"), hostFile("late1.dll"));
    Pair pair;
    ASSERT_EQ(open(path, pair), DDD_OK);
    EXPECT_EQ(decodeItem(&pair.model, 28),
              (std::vector<std::string>{"Library two", "Library one", "Library two", "Library one"}));

    // An empty item 35 fails library 1 as well, and every later reference with it.
    Pair empty;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {"28": [{"text": "one", "lib": 1, "id": 100}, {"text": "two", "lib": 2, "id": 200}]}})json",
                           "EMPTY35.DDD"),
                   empty),
              DDD_OK);
    EXPECT_EQ(decodeItem(&empty.model, 28), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(empty.model.accel->resourceAvailable);
}

TEST_F(DddStringsTest, LibraryPathsStayBelow260Characters) {
    // The driver directory and the name together: 259 characters load, 260 do not.
    const size_t directory = std::u16string(KAVPLAT_DRIVER_DIRECTORY).size();
    const std::string fits = std::string(MAX_PATH - 1 - directory - 4, 'f') + ".dll";
    const std::string tooLong = std::string(MAX_PATH - directory - 4, 'g') + ".dll";
    std::filesystem::copy_file(hostFile("res2.dll"), hostFile(fits));
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {
        "28": [{"text": "fits", "lib": 2, "id": 200}, {"text": "too long", "lib": 3, "id": 200}],
        "35": ["res1.dll", ")json" +
                           fits + "\", \"" + tooLong + "\"]}}"),
                   pair),
              DDD_OK);
    EXPECT_EQ(decodeItem(&pair.model, 28), (std::vector<std::string>{"Library two", "too long"}));
}

TEST_F(DddStringsTest, TheStringPoolHoldsFourStringsInDecoding) {
    makeLibrary("res3.dll", "300 res2.dll\n");
    makeLibrary("res4.dll", "400 res3.dll\n");
    makeLibrary("res5.dll", "500 Deeper text\n");
    makeLibrary("res6.dll", "600 res5.dll\n");
    makeLibrary("res7.dll", "700 res6.dll\n");
    makeLibrary("res8.dll", "800 res7.dll\n");
    // Chain A: a string of library 2, whose name refers to library 3, whose name refers
    // to library 4, whose name is plain: four strings in decoding at once. Chain B has
    // one level more, and its deepest name gets no buffer.
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {
        "28": [{"text": "A fallback", "lib": 2, "id": 200}, {"text": "B fallback", "lib": 5, "id": 500}],
        "35": ["res1.dll",
               {"text": "no2.dll", "lib": 3, "id": 300},
               {"text": "no3.dll", "lib": 4, "id": 400},
               "res4.dll",
               {"text": "no5.dll", "lib": 6, "id": 600},
               {"text": "no6.dll", "lib": 7, "id": 700},
               {"text": "no7.dll", "lib": 8, "id": 800},
               "res8.dll"]}})json"),
                   pair),
              DDD_OK);
    EXPECT_EQ(decodeItem(&pair.model, 28), (std::vector<std::string>{"Library two", "B fallback"}));
    for (const DFileStringBuffer& slot : pair.model.accel->strings)
        EXPECT_FALSE(slot.inUse);

    // The pool itself: four buffers, at least 1024 bytes, reused.
    DFileContext* c = &pair.model;
    LPBYTE buffers[4];
    for (LPBYTE& b : buffers) {
        b = local_getStringBuffer(c, 0);
        ASSERT_NE(b, nullptr);
    }
    EXPECT_EQ(local_getStringBuffer(c, 10), nullptr);
    for (const DFileStringBuffer& slot : c->accel->strings)
        EXPECT_GE(slot.capacity, DFILE_STRING_BUFFER_MIN);
    // With all four in use no string can be decoded, not even a plain one.
    ASSERT_NE(ddd_GotoPrinterInfoDef(c, 35), nullptr);
    WORD count = 0;
    WORD length = 0;
    ASSERT_EQ(DFILE_ReadU16(c, &count), DDD_OK);
    ASSERT_EQ(DFILE_ReadU16(c, &length), DDD_OK);
    const DWORD stringStart = c->position;
    LPWSTR text = nullptr;
    WORD inOut = length;
    EXPECT_EQ(DFILE_ReadNegativeString(c, &text, &inOut), DDD_ERR_MEMORY);
    EXPECT_EQ(text, nullptr);
    // A released buffer is handed out again; a larger wish replaces a smaller buffer.
    local_releaseStringBuffer(c, buffers[2]);
    c->position = stringStart;
    inOut = length;
    ASSERT_EQ(DFILE_ReadNegativeString(c, &text, &inOut), DDD_OK);
    EXPECT_EQ(ddd_test::text(text), "res1.dll");
    qdlib_MemFree(text);
    LPBYTE big = local_getStringBuffer(c, 5000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(c->accel->strings[2].capacity, 5000u);
    for (LPBYTE b : {buffers[0], buffers[1], buffers[3], big})
        local_releaseStringBuffer(c, b);
    EXPECT_EQ(local_getStringBuffer(nullptr, 1), nullptr);
}

TEST_F(DddStringsTest, TextsAreConvertedWithTheSystemCodePage) {
    setDword(u"AnsiCodePage", 932);
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "codePage": 932,
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {"28": ["\u65e5\u672c\u8a9e A4"]}})json"),
                   pair),
              DDD_OK);
    const std::vector<std::string> decoded = decodeItem(&pair.model, 28);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0], "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e A4");
}

TEST_F(DddStringsTest, StringSizesFitSixteenBits) {
    const std::string longest(32766, 'a');
    const std::string tooLong(32767, 'b');
    Pair pair;
    ASSERT_EQ(open(compile(R"json({
      "header": {"title": "T", "version": "V:1.0.0", "formatVersion": "0x0400", "model": "M"},
      "printerInfo": {"28": [")json" +
                           longest + "\", \"" + tooLong + "\"]}}"),
                   pair),
              DDD_OK);
    const std::vector<std::string> decoded = decodeItem(&pair.model, 28);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0], longest); // 65534 bytes with the NUL
    EXPECT_EQ(decoded[1], "<error 1>");
    for (const DFileStringBuffer& slot : pair.model.accel->strings)
        EXPECT_FALSE(slot.inUse);

    WORD length = 0;
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(DFILE_ReadNegativeString(&pair.model, &text, &length), DDD_ERR_ARGUMENT);
    EXPECT_EQ(text, nullptr);
    length = 10;
    pair.model.position = pair.model.size - 5;
    EXPECT_EQ(DFILE_ReadNegativeString(&pair.model, &text, &length), DDD_ERR_ARGUMENT);
    EXPECT_EQ(DFILE_ReadNegativeString(nullptr, &text, &length), DDD_ERR_ARGUMENT);
    for (const DFileStringBuffer& slot : pair.model.accel->strings)
        EXPECT_FALSE(slot.inUse);
}

} // namespace
